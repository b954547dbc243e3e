// Parses the input as a report descriptor, then decodes the same bytes as a report of
// every type of every collection, once as they are and once per report ID the
// collection declares (byte 0 replaced). Aborts when the parser's output breaks
// an invariant the decoder and the transport layer rely on.

#include "transport/hid_report_decoder.h"
#include "transport/hid_report_descriptor.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

using namespace zarvix::transport;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

template <typename Cap>
void checkPlacement(const HidCollectionCaps& caps, int t, const Cap& cap) {
  require(cap.reportCount > 0 && cap.bitSize > 0);
  require(caps.hasReportId(static_cast<ReportType>(t), cap.reportId));
  require(cap.usageMin <= cap.usageMax);
  const uint64_t end = uint64_t{cap.bitOffset} + uint64_t{cap.bitSize} * cap.reportCount;
  require(end <= kMaxReportBits);
  require((end + 7) / 8 + 1 <= caps.reportLength[t]);
}

void checkCollection(const HidCollectionCaps& caps) {
  for (int t = 0; t < kReportTypeCount; ++t) {
    const auto& ids = caps.reportIds[t];
    for (std::size_t i = 1; i < ids.size(); ++i) require(ids[i - 1] < ids[i]);
    for (uint8_t id : ids) require(caps.usesReportIds == (id != 0));
    require(ids.empty() == (caps.reportLength[t] == 0));
    for (const auto& cap : caps.buttonCaps[t]) checkPlacement(caps, t, cap);
    for (const auto& cap : caps.valueCaps[t]) checkPlacement(caps, t, cap);
  }
}

void decode(const HidCollectionCaps& caps, ReportType type, const std::vector<uint8_t>& report,
            std::vector<HidDataItem>& items) {
  decodeReport(caps, type, report, items);
  for (const HidDataItem& item : items) {
    if (item.reportId != report[0]) continue;
    require(item.status == 1 || (item.status < 0 && !item.isButton));
    require(item.isSet == (item.status == 1));
    if (item.isButton) require(item.usages.size() <= item.maxUsages);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  const auto descriptor = parseReportDescriptor(bytes, &error);
  if (!descriptor) {
    require(!error.empty());
    return 0;
  }
  require(!descriptor->collections.empty());
  require(size > 0);  // an accepted descriptor holds at least one collection
  std::vector<uint8_t> report(data, data + size);
  const uint8_t firstByte = report[0];
  for (const HidCollectionCaps& caps : descriptor->collections) {
    checkCollection(caps);
    for (int t = 0; t < kReportTypeCount; ++t) {
      const auto type = static_cast<ReportType>(t);
      // One list for every report of the type, as a reader of the device keeps it.
      std::vector<HidDataItem> items = buildDataList(caps, type);
      require(items.size() <= kMaxCapsPerCollection);
      report[0] = firstByte;
      decode(caps, type, report, items);
      for (uint8_t id : caps.reportIds[t]) {
        report[0] = id;
        decode(caps, type, report, items);
      }
    }
  }
  return 0;
}
