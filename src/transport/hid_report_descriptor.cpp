#include "transport/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::transport {

bool HidCollectionCaps::hasReportId(ReportType type, uint8_t id) const {
  const auto& ids = reportIds[static_cast<int>(type)];
  return std::binary_search(ids.begin(), ids.end(), id);
}

namespace {

constexpr std::size_t kMaxGlobalStackDepth = 16;

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : uint8_t { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };

enum GlobalTag : uint8_t {
  kUsagePage = 0x0, kLogicalMin = 0x1, kLogicalMax = 0x2, kPhysicalMin = 0x3, kPhysicalMax = 0x4,
  kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB,
};

enum LocalTag : uint8_t { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2, kDelimiter = 0xA };

constexpr uint8_t kLongItemPrefix = 0xFE;

struct Item {
  uint8_t type = 0;
  uint8_t tag = 0;
  uint8_t size = 0;  // data bytes: 0, 1, 2 or 4
  uint32_t udata = 0;
  int32_t sdata = 0;
};

// A maximum as written. Many descriptors write e.g. 0x25 0xFF meaning 255 next to a
// non-negative minimum; such a maximum is read unsigned, decided when the field is
// declared so the order of the minimum and maximum items does not matter.
struct Maximum {
  int32_t sdata = 0;
  uint32_t udata = 0;
  uint8_t size = 0;

  int32_t resolve(int32_t minimum) const {
    if (minimum >= 0 && sdata < 0 && size < 4) return static_cast<int32_t>(udata);
    return sdata;
  }
};

struct GlobalState {
  uint16_t usagePage = 0;
  int32_t logicalMin = 0;
  Maximum logicalMax;
  int32_t physicalMin = 0;
  Maximum physicalMax;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

struct Usage {
  uint16_t id = 0;
  uint16_t page = 0;
  bool pageGiven = false;  // a 4-byte usage carries its own page
};

Usage usageOf(const Item& item) {
  Usage u;
  u.id = static_cast<uint16_t>(item.udata & 0xFFFF);
  if (item.size == 4) {
    u.page = static_cast<uint16_t>(item.udata >> 16);
    u.pageGiven = true;
  }
  return u;
}

// Consecutive usages of one page, in declaration order.
struct UsageRun {
  uint16_t page = 0;
  bool pageGiven = false;
  uint16_t min = 0;
  uint16_t max = 0;

  uint32_t length() const { return uint32_t{max} - min + 1; }
};

struct LocalState {
  std::vector<UsageRun> runs;
  std::optional<Usage> pendingMin;
  std::optional<Usage> pendingMax;
  bool inDelimiter = false;
  std::size_t delimiterStart = 0;

  void addSingle(const Usage& u) { runs.push_back({u.page, u.pageGiven, u.id, u.id}); }

  bool addRange(const Usage& min, const Usage& max) {
    if (max.id < min.id) return false;
    // A range cannot span pages; the minimum's page stands for both.
    runs.push_back({min.page, min.pageGiven, min.id, max.id});
    return true;
  }

  // A lone minimum or maximum counts as a single usage.
  void flushPending() {
    if (pendingMin) addSingle(*pendingMin);
    if (pendingMax) addSingle(*pendingMax);
    pendingMin.reset();
    pendingMax.reset();
  }

  // Usages of a delimited set are alternatives for one usage: only the first is kept.
  void closeDelimiter() {
    flushPending();
    if (runs.size() > delimiterStart + 1) runs.resize(delimiterStart + 1);
    inDelimiter = false;
  }

  void clear() {
    runs.clear();
    pendingMin.reset();
    pendingMax.reset();
    inDelimiter = false;
    delimiterStart = 0;
  }
};

// Items a value capability with a usage range gives in a data list: one per usage that
// has an element of its own (the decoder's buildDataList follows the same rule).
uint32_t valueItemCost(uint32_t rangeLength, uint32_t reportCount) {
  return std::max<uint32_t>(1, std::min(rangeLength, reportCount));
}

struct CollectionIds {
  std::array<std::bitset<256>, kReportTypeCount> seen;
};

class Parser {
 public:
  explicit Parser(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<HidReportDescriptor> run(std::string* error) {
    if (!parseItems()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    if (!finish()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    return std::move(result_);
  }

 private:
  bool fail(std::string why) {
    error_ = std::move(why) + " at offset " + std::to_string(itemOffset_);
    return false;
  }

  bool parseItems() {
    if (bytes_.size() > kMaxDescriptorBytes) {
      error_ = "descriptor longer than " + std::to_string(kMaxDescriptorBytes) + " bytes";
      return false;
    }
    std::size_t pos = 0;
    while (pos < bytes_.size()) {
      itemOffset_ = pos;
      const uint8_t prefix = bytes_[pos];
      if (prefix == kLongItemPrefix) {
        // No long item tags are defined; their data is skipped.
        if (bytes_.size() - pos < 3) return fail("truncated long item");
        const std::size_t length = 3 + std::size_t{bytes_[pos + 1]};
        if (bytes_.size() - pos < length) return fail("truncated long item");
        pos += length;
        continue;
      }
      Item item;
      item.type = (prefix >> 2) & 0x3;
      item.tag = prefix >> 4;
      const uint8_t sizeCode = prefix & 0x3;
      item.size = sizeCode == 3 ? 4 : sizeCode;
      if (bytes_.size() - pos - 1 < item.size) return fail("truncated item");
      for (uint8_t i = 0; i < item.size; ++i)
        item.udata |= uint32_t{bytes_[pos + 1 + i]} << (8 * i);
      item.sdata = signExtend(item.udata, item.size);
      pos += 1 + std::size_t{item.size};

      bool ok = true;
      switch (item.type) {
        case kMain: ok = mainItem(item); break;
        case kGlobal: ok = globalItem(item); break;
        case kLocal: ok = localItem(item); break;
        default: break;  // reserved item type: nothing to do
      }
      if (!ok) return false;
    }
    itemOffset_ = bytes_.size();
    return true;
  }

  static int32_t signExtend(uint32_t value, uint8_t size) {
    switch (size) {
      case 1: return static_cast<int8_t>(value);
      case 2: return static_cast<int16_t>(value);
      case 4: return static_cast<int32_t>(value);
      default: return 0;
    }
  }

  bool globalItem(const Item& item) {
    switch (item.tag) {
      case kUsagePage: global_.usagePage = static_cast<uint16_t>(item.udata & 0xFFFF); break;
      case kLogicalMin: global_.logicalMin = item.sdata; break;
      case kLogicalMax: global_.logicalMax = {item.sdata, item.udata, item.size}; break;
      case kPhysicalMin: global_.physicalMin = item.sdata; break;
      case kPhysicalMax: global_.physicalMax = {item.sdata, item.udata, item.size}; break;
      case kReportSize: global_.reportSize = item.udata; break;
      case kReportCount: global_.reportCount = item.udata; break;
      case kReportId:
        if (item.udata == 0 || item.udata > 0xFF) return fail("invalid report ID " + std::to_string(item.udata));
        global_.reportId = static_cast<uint8_t>(item.udata);
        usesReportIds_ = true;
        break;
      case kPush:
        if (globalStack_.size() >= kMaxGlobalStackDepth) return fail("push stack overflow");
        globalStack_.push_back(global_);
        break;
      case kPop:
        if (globalStack_.empty()) return fail("pop without push");
        global_ = globalStack_.back();
        globalStack_.pop_back();
        break;
      default: break;  // unit, unit exponent and reserved tags: not carried by the caps
    }
    return true;
  }

  bool localItem(const Item& item) {
    switch (item.tag) {
      case kUsage:
        local_.addSingle(usageOf(item));
        break;
      case kUsageMin: {
        const Usage u = usageOf(item);
        if (local_.pendingMax) {
          if (!local_.addRange(u, *local_.pendingMax)) return fail("usage minimum above maximum");
          local_.pendingMax.reset();
        } else {
          if (local_.pendingMin) local_.addSingle(*local_.pendingMin);
          local_.pendingMin = u;
        }
        break;
      }
      case kUsageMax: {
        const Usage u = usageOf(item);
        if (local_.pendingMin) {
          if (!local_.addRange(*local_.pendingMin, u)) return fail("usage minimum above maximum");
          local_.pendingMin.reset();
        } else {
          if (local_.pendingMax) local_.addSingle(*local_.pendingMax);
          local_.pendingMax = u;
        }
        break;
      }
      case kDelimiter:
        if (item.udata == 1 && !local_.inDelimiter) {
          local_.flushPending();
          local_.inDelimiter = true;
          local_.delimiterStart = local_.runs.size();
        } else if (item.udata == 0 && local_.inDelimiter) {
          local_.closeDelimiter();
        }
        break;
      default: break;  // designators and strings
    }
    return true;
  }

  // Local usages with their pages settled. The usage page in force at the main item
  // applies, not the one at the usage item: some keyboards set the page after the usages.
  void settleUsages() {
    if (local_.inDelimiter) local_.closeDelimiter();
    local_.flushPending();
    for (UsageRun& run : local_.runs)
      if (!run.pageGiven) run.page = global_.usagePage;
  }

  bool mainItem(const Item& item) {
    bool ok = true;
    switch (item.tag) {
      case kInput: ok = field(ReportType::Input, item.udata); break;
      case kOutput: ok = field(ReportType::Output, item.udata); break;
      case kFeature: ok = field(ReportType::Feature, item.udata); break;
      case kCollection: ok = openCollection(); break;
      case kEndCollection:
        if (depth_ == 0) return fail("end of collection without a collection");
        --depth_;
        break;
      default: return true;  // reserved tags (trailing zero bytes of some devices)
    }
    local_.clear();
    return ok;
  }

  bool openCollection() {
    if (depth_ == 0) {
      settleUsages();
      HidCollectionCaps caps;
      if (!local_.runs.empty()) {
        caps.usagePage = local_.runs.front().page;
        caps.usage = local_.runs.front().min;
      } else {
        caps.usagePage = global_.usagePage;
      }
      result_.collections.push_back(std::move(caps));
      ids_.emplace_back();
      capCost_ = 0;
    }
    if (depth_ >= kMaxCollectionDepth) return fail("collections nested too deep");
    ++depth_;
    return true;
  }

  bool field(ReportType type, uint32_t flags) {
    if (depth_ == 0) return fail("main item outside a collection");
    const uint32_t size = global_.reportSize;
    const uint32_t count = global_.reportCount;
    if (size > 0xFFFF) return fail("report size too large");
    if (count > 0xFFFF) return fail("report count too large");
    const int t = static_cast<int>(type);
    const uint8_t id = global_.reportId;
    if (id == 0) fieldWithoutId_ = true;
    uint32_t& offset = reportBits_[t][id];
    const uint64_t bits = uint64_t{size} * count;
    if (offset + bits > kMaxReportBits) return fail("report longer than " + std::to_string(kMaxReportBits) + " bits");

    auto& seen = ids_.back().seen[t];
    if (!seen.test(id)) {
      seen.set(id);
      result_.collections.back().reportIds[t].push_back(id);
    }
    const uint32_t base = offset;
    offset += static_cast<uint32_t>(bits);

    const bool constant = flags & 0x1;
    const bool variable = flags & 0x2;
    if (constant || bits == 0) return true;

    settleUsages();
    FieldShape shape{type, id, base, static_cast<uint16_t>(size), static_cast<uint16_t>(count),
                     global_.logicalMin, global_.logicalMax.resolve(global_.logicalMin)};
    if (!variable) return arrayCap(shape);
    if (size == 1) return buttonCaps(shape);
    return valueCaps(shape);
  }

  struct FieldShape {
    ReportType type;
    uint8_t reportId;
    uint32_t bitOffset;
    uint16_t bitSize;
    uint16_t reportCount;
    int32_t logicalMin;
    int32_t logicalMax;
  };

  static void place(HidFieldPlacement& p, const FieldShape& f, uint32_t firstElement, uint32_t count) {
    p.reportId = f.reportId;
    p.bitOffset = f.bitOffset + firstElement * f.bitSize;
    p.bitSize = f.bitSize;
    p.reportCount = static_cast<uint16_t>(count);
    p.logicalMin = f.logicalMin;
    p.logicalMax = f.logicalMax;
  }

  bool spend(uint32_t cost) {
    capCost_ += cost;
    if (capCost_ > kMaxCapsPerCollection) return fail("too many capabilities in one collection");
    return true;
  }

  // One cap whose range spans every usage listed; elements carry indices into it.
  bool arrayCap(const FieldShape& f) {
    if (!spend(1)) return false;
    HidButtonCap cap;
    place(cap, f, 0, f.reportCount);
    if (local_.runs.empty()) {
      cap.usagePage = global_.usagePage;
    } else {
      cap.usagePage = local_.runs.front().page;
      cap.usageMin = local_.runs.front().min;
      cap.usageMax = local_.runs.front().max;
      for (const UsageRun& run : local_.runs) {
        cap.usageMin = std::min(cap.usageMin, run.min);
        cap.usageMax = std::max(cap.usageMax, run.max);
      }
    }
    cap.isRange = cap.usageMin != cap.usageMax;
    cap.isArray = true;
    result_.collections.back().buttonCaps[static_cast<int>(f.type)].push_back(cap);
    return true;
  }

  // Elements are handed out to the runs in order; the last run takes whatever elements
  // remain and usages without an element of their own are dropped.
  template <typename Emit>
  bool distribute(const FieldShape& f, const std::vector<UsageRun>& runs, Emit emit) {
    if (runs.empty()) return emit(UsageRun{global_.usagePage, false, 0, 0}, 0, f.reportCount);
    uint32_t next = 0;
    for (std::size_t i = 0; i < runs.size() && next < f.reportCount; ++i) {
      const uint32_t left = f.reportCount - next;
      const uint32_t count = i + 1 == runs.size() ? left : std::min(runs[i].length(), left);
      if (!emit(runs[i], next, count)) return false;
      next += count;
    }
    return true;
  }

  // Explicit usages that follow each other become one range cap, so a bitmap listed
  // usage by usage costs one cap; a break in the sequence (or a page change) starts a new cap.
  bool buttonCaps(const FieldShape& f) {
    std::vector<UsageRun> merged;
    merged.reserve(local_.runs.size());
    for (const UsageRun& run : local_.runs) {
      if (!merged.empty() && merged.back().page == run.page && merged.back().max != 0xFFFF &&
          run.min == merged.back().max + 1) {
        merged.back().max = run.max;
      } else {
        merged.push_back(run);
      }
    }
    auto& caps = result_.collections.back().buttonCaps[static_cast<int>(f.type)];
    return distribute(f, merged, [&](const UsageRun& run, uint32_t first, uint32_t count) {
      if (!spend(1)) return false;
      HidButtonCap cap;
      place(cap, f, first, count);
      cap.usagePage = run.page;
      cap.usageMin = run.min;
      cap.usageMax = run.max;
      cap.isRange = run.min != run.max;
      caps.push_back(cap);
      return true;
    });
  }

  // One cap per explicit usage, one range cap per usage minimum/maximum pair.
  bool valueCaps(const FieldShape& f) {
    auto& caps = result_.collections.back().valueCaps[static_cast<int>(f.type)];
    const int32_t physicalMax = global_.physicalMax.resolve(global_.physicalMin);
    return distribute(f, local_.runs, [&](const UsageRun& run, uint32_t first, uint32_t count) {
      if (!spend(valueItemCost(run.length(), count))) return false;
      HidValueCap cap;
      place(cap, f, first, count);
      cap.usagePage = run.page;
      cap.usageMin = run.min;
      cap.usageMax = run.max;
      cap.isRange = run.min != run.max;
      cap.physicalMin = global_.physicalMin;
      cap.physicalMax = physicalMax;
      caps.push_back(cap);
      return true;
    });
  }

  bool finish() {
    if (depth_ != 0) return fail("collection left open");
    if (result_.collections.empty()) return fail("no top-level collection");
    // With report IDs every report starts with its ID byte, so a field declared before
    // the first ID could never be addressed.
    if (usesReportIds_ && fieldWithoutId_) return fail("main item without a report ID");
    for (HidCollectionCaps& caps : result_.collections) {
      caps.usesReportIds = usesReportIds_;
      for (int t = 0; t < kReportTypeCount; ++t) {
        auto& ids = caps.reportIds[t];
        std::sort(ids.begin(), ids.end());
        uint32_t longest = 0;
        for (uint8_t id : ids) longest = std::max(longest, (reportBits_[t][id] + 7) / 8 + 1);
        caps.reportLength[t] = static_cast<uint16_t>(longest);
      }
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  std::size_t itemOffset_ = 0;
  std::string error_;

  GlobalState global_;
  std::vector<GlobalState> globalStack_;
  LocalState local_;
  int depth_ = 0;
  bool usesReportIds_ = false;
  bool fieldWithoutId_ = false;

  HidReportDescriptor result_;
  std::vector<CollectionIds> ids_;  // parallel to result_.collections
  std::size_t capCost_ = 0;          // of the current top-level collection
  // Bit offsets per report type and ID, over the whole descriptor.
  uint32_t reportBits_[kReportTypeCount][256] = {};
};

}  // namespace

std::optional<HidReportDescriptor> parseReportDescriptor(std::span<const uint8_t> bytes, std::string* error) {
  Parser parser(bytes);
  return parser.run(error);
}

}  // namespace zarvix::transport
