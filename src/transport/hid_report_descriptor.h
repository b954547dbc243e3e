#pragma once

// Parser of HID report descriptors: the top-level collections of one interface with
// their report IDs, report lengths and button/value capabilities.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvix::transport {

enum class ReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };
inline constexpr int kReportTypeCount = 3;

// Fields common to both kinds of capability: where the field sits in its report.
struct HidFieldPlacement {
  uint8_t reportId = 0;      // 0 when the descriptor declares no report IDs
  uint32_t bitOffset = 0;    // offset of the field's first bit, counted from the byte after the report ID byte
  uint16_t bitSize = 0;      // report size of one element
  uint16_t reportCount = 0;  // number of elements
  int32_t logicalMin = 0;
  int32_t logicalMax = 0;
};

// A button capability: a variable field of one-bit elements, or an array (selector) field
// whose elements carry indices into its usage range.
struct HidButtonCap : HidFieldPlacement {
  uint16_t usagePage = 0;
  uint16_t usageMin = 0;
  uint16_t usageMax = 0;     // equal to usageMin for a single usage
  bool isRange = false;
  bool isArray = false;
};

// A value capability: a variable field of multi-bit elements.
struct HidValueCap : HidFieldPlacement {
  uint16_t usagePage = 0;
  uint16_t usageMin = 0;
  uint16_t usageMax = 0;     // equal to usageMin for a single usage
  bool isRange = false;
  int32_t physicalMin = 0;
  int32_t physicalMax = 0;
};

struct HidCollectionCaps {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  bool usesReportIds = false;  // true when any report ID item appears in the descriptor
  // Report IDs per report type that occur in this collection (sorted, unique);
  // {0} when the descriptor declares no report IDs and the collection has reports of that type.
  std::vector<uint8_t> reportIds[kReportTypeCount];
  // Byte length of the longest report of each type, including the report ID byte
  // (which is counted even when the descriptor declares no IDs); 0 when there is none.
  uint16_t reportLength[kReportTypeCount] = {0, 0, 0};
  std::vector<HidButtonCap> buttonCaps[kReportTypeCount];
  std::vector<HidValueCap> valueCaps[kReportTypeCount];

  bool hasReportId(ReportType type, uint8_t id) const;
};

struct HidReportDescriptor {
  std::vector<HidCollectionCaps> collections;  // top-level collections in descriptor order
};

// Limits that keep hostile descriptors from costing unbounded time or memory.
inline constexpr std::size_t kMaxDescriptorBytes = 4096;  // the kernel's HID_MAX_DESCRIPTOR_SIZE
inline constexpr int kMaxCollectionDepth = 32;
// A value cap with a usage range counts once per data item it gives (see buildDataList).
inline constexpr std::size_t kMaxCapsPerCollection = 1024;
inline constexpr uint32_t kMaxReportBits = 8 * 8192;

// Returns nothing when the descriptor is malformed (truncated item, bad nesting,
// a limit exceeded); `error`, when given, then says why.
std::optional<HidReportDescriptor> parseReportDescriptor(std::span<const uint8_t> bytes,
                                                         std::string* error = nullptr);

}  // namespace zarvix::transport
