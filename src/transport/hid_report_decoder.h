#pragma once

// Data lists of a collection and the decoding of one report into them.

#include "transport/hid_report_descriptor.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zarvix::transport {

struct HidDataItem {
  bool isButton = false;
  uint16_t usagePage = 0;
  int status = 0;         // 0 until decoded; 1 after a successful decoding; negative on failure
  uint8_t reportId = 0;
  bool isSet = false;     // set by a successful decoding of this item

  // Button items: the usages found on, bounded by min/max, 0-terminated when shorter than maxUsages.
  uint16_t usageMin = 0;
  uint16_t usageMax = 0;
  uint32_t maxUsages = 0;
  std::vector<uint16_t> usages;

  // Value items: one usage.
  uint16_t usage = 0;
  int32_t rawValue = 0;    // sign-extended when the logical minimum is negative
  int32_t scaledValue = 0; // raw mapped from the logical onto the physical range (raw when no physical range)
};

// One button item per button capability, then one value item per value usage
// (a value capability with a usage range gives one item per usage of the range).
std::vector<HidDataItem> buildDataList(const HidCollectionCaps& caps, ReportType type);

// Decodes `report` (byte 0 = report ID, 0 when the descriptor declares none) into the items
// whose report ID equals byte 0. Returns false when the report is empty or too short for
// a value item it has to decode. `items` must be the list buildDataList gave for the same
// caps and type (items are matched to caps by position); a list of another length is
// left alone and false returned.
bool decodeReport(const HidCollectionCaps& caps, ReportType type, std::span<const uint8_t> report,
                  std::vector<HidDataItem>& items);

}  // namespace zarvix::transport
