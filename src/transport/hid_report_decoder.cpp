#include "transport/hid_report_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvix::transport {
namespace {

uint32_t rangeLength(uint16_t min, uint16_t max) { return max >= min ? uint32_t{max} - min + 1 : 1; }

// A value range gives one item per usage that has an element of its own; the parser
// counts the same number against its per-collection limit.
uint32_t valueItemCount(const HidValueCap& cap) {
  if (!cap.isRange) return 1;
  return std::max<uint32_t>(1, std::min<uint32_t>(rangeLength(cap.usageMin, cap.usageMax), cap.reportCount));
}

// Little-endian bit order: bit 0 of the field is the lowest bit of its first byte.
uint32_t readBits(std::span<const uint8_t> data, uint64_t bitPos, unsigned width) {
  uint32_t value = 0;
  unsigned got = 0;
  while (got < width) {
    const uint8_t byte = data[static_cast<std::size_t>(bitPos >> 3)];
    const unsigned shift = static_cast<unsigned>(bitPos & 7);
    const unsigned take = std::min(8 - shift, width - got);
    value |= ((uint32_t{byte} >> shift) & ((1u << take) - 1)) << got;
    got += take;
    bitPos += take;
  }
  return value;
}

// One element of a field; fields wider than 32 bits give their low 32 bits.
// The caller has checked that the whole element lies inside `data`.
int64_t readElement(std::span<const uint8_t> data, uint64_t bitPos, uint16_t bitSize, bool isSigned) {
  const unsigned width = std::min<unsigned>(bitSize, 32);
  const uint32_t raw = readBits(data, bitPos, width);
  if (!isSigned || width == 0) return raw;
  if (width == 32) return static_cast<int32_t>(raw);
  const uint32_t signBit = 1u << (width - 1);
  return static_cast<int64_t>(raw ^ signBit) - signBit;
}

bool fits(uint64_t bitPos, uint16_t bitSize, uint64_t dataBits) { return bitPos + bitSize <= dataBits; }

// Usage 0 is reserved on every page (the keyboard's "no event"), so it never counts as on.
void decodeButtons(const HidButtonCap& cap, std::span<const uint8_t> data, HidDataItem& item) {
  const uint64_t dataBits = uint64_t{data.size()} * 8;
  item.usages.clear();
  if (cap.isArray) {
    const bool isSigned = cap.logicalMin < 0;
    for (uint32_t i = 0; i < cap.reportCount; ++i) {
      const uint64_t pos = cap.bitOffset + uint64_t{i} * cap.bitSize;
      if (!fits(pos, cap.bitSize, dataBits)) break;
      const int64_t index = readElement(data, pos, cap.bitSize, isSigned);
      if (index < cap.logicalMin || index > cap.logicalMax) continue;  // out of range: no usage
      const int64_t usage = int64_t{cap.usageMin} + (index - cap.logicalMin);
      if (usage == 0 || usage > cap.usageMax) continue;
      item.usages.push_back(static_cast<uint16_t>(usage));
    }
  } else {
    // Elements past the end of a short report count as off.
    for (uint32_t i = 0; i < cap.reportCount; ++i) {
      const uint64_t pos = cap.bitOffset + uint64_t{i} * cap.bitSize;
      const uint32_t usage = uint32_t{cap.usageMin} + i;
      if (usage > cap.usageMax || !fits(pos, cap.bitSize, dataBits)) break;
      if (usage != 0 && readBits(data, pos, 1)) item.usages.push_back(static_cast<uint16_t>(usage));
    }
  }
  if (item.usages.size() < item.maxUsages) item.usages.push_back(0);
}

int32_t clampToInt32(double v) {
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lround(v));
}

// Linear map from the logical onto the physical range, rounded to the nearest integer.
int32_t scaled(const HidValueCap& cap, int64_t raw) {
  const int64_t logicalSpan = int64_t{cap.logicalMax} - cap.logicalMin;
  const int64_t physicalSpan = int64_t{cap.physicalMax} - cap.physicalMin;
  if (physicalSpan == 0 || logicalSpan == 0) return static_cast<int32_t>(raw);
  const double v = static_cast<double>(cap.physicalMin) +
                   static_cast<double>(raw - cap.logicalMin) * static_cast<double>(physicalSpan) /
                       static_cast<double>(logicalSpan);
  return clampToInt32(v);
}

bool decodeValue(const HidValueCap& cap, uint32_t element, std::span<const uint8_t> data, HidDataItem& item) {
  // The last usage of a range shorter than the field stands for the remaining elements;
  // it is decoded from its own (first) element.
  const uint64_t pos = cap.bitOffset + uint64_t{element} * cap.bitSize;
  if (!fits(pos, cap.bitSize, uint64_t{data.size()} * 8)) return false;
  const int64_t raw = readElement(data, pos, cap.bitSize, cap.logicalMin < 0);
  item.rawValue = static_cast<int32_t>(raw);
  item.scaledValue = scaled(cap, raw);
  return true;
}

}  // namespace

std::vector<HidDataItem> buildDataList(const HidCollectionCaps& caps, ReportType type) {
  const int t = static_cast<int>(type);
  std::size_t count = caps.buttonCaps[t].size();
  for (const HidValueCap& cap : caps.valueCaps[t]) count += valueItemCount(cap);

  std::vector<HidDataItem> items;
  items.reserve(count);
  for (const HidButtonCap& cap : caps.buttonCaps[t]) {
    HidDataItem item;
    item.isButton = true;
    item.usagePage = cap.usagePage;
    item.reportId = cap.reportId;
    item.usageMin = cap.usageMin;
    item.usageMax = cap.usageMax;
    item.maxUsages = cap.isArray ? cap.reportCount : rangeLength(cap.usageMin, cap.usageMax);
    items.push_back(std::move(item));
  }
  for (const HidValueCap& cap : caps.valueCaps[t]) {
    const uint32_t n = valueItemCount(cap);
    for (uint32_t k = 0; k < n; ++k) {
      HidDataItem item;
      item.usagePage = cap.usagePage;
      item.reportId = cap.reportId;
      item.usage = static_cast<uint16_t>(cap.usageMin + k);
      items.push_back(std::move(item));
    }
  }
  return items;
}

bool decodeReport(const HidCollectionCaps& caps, ReportType type, std::span<const uint8_t> report,
                  std::vector<HidDataItem>& items) {
  if (report.empty()) return false;
  const int t = static_cast<int>(type);

  // Items are matched to caps by position, so the list must be the one buildDataList gave.
  std::size_t expected = caps.buttonCaps[t].size();
  for (const HidValueCap& cap : caps.valueCaps[t]) expected += valueItemCount(cap);
  if (items.size() != expected) return false;

  const uint8_t id = report[0];
  const std::span<const uint8_t> data = report.subspan(1);
  bool complete = true;
  std::size_t at = 0;
  for (const HidButtonCap& cap : caps.buttonCaps[t]) {
    HidDataItem& item = items[at++];
    if (cap.reportId != id) continue;
    decodeButtons(cap, data, item);
    item.status = 1;
    item.isSet = true;
  }
  for (const HidValueCap& cap : caps.valueCaps[t]) {
    const uint32_t n = valueItemCount(cap);
    for (uint32_t k = 0; k < n; ++k) {
      HidDataItem& item = items[at++];
      if (cap.reportId != id) continue;
      if (decodeValue(cap, k, data, item)) {
        item.status = 1;
        item.isSet = true;
      } else {
        item.status = -1;
        item.isSet = false;
        complete = false;
      }
    }
  }
  return complete;
}

}  // namespace zarvix::transport
