/*
 * Tests the HID report decoder in steps: parseReportDescriptor turns a descriptor into
 * per-collection caps, buildDataList makes one HidDataItem per button cap or per value usage of a
 * report type, and decodeReport fills those items from one raw report, returning false when the
 * report is cut short or the list does not match the caps. ListView and Decoded flatten items so
 * gmock can compare whole lists with readable failure output. Every report handed in starts with
 * its report ID byte, or a zero byte when the descriptor uses none. Decoding the same list again
 * replaces what an earlier report left.
 */
#include "transport/hid_report_decoder.h"

#include "sim/virtual_descriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace zarvix::transport {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;
using Usages = std::vector<uint16_t>;

// The left operand is taken by value and extended, so chains like a + b + c build new vectors.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An application collection of a vendor page around `body`.
Bytes inCollection(const Bytes& body) { return Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01} + body + Bytes{0xC0}; }

// A refused descriptor or an index past the last collection adds a failure and returns default
// caps, so the test carries on and fails on its comparisons instead of indexing out of range.
HidCollectionCaps collectionOf(std::span<const uint8_t> descriptor, std::size_t index = 0) {
  std::string error;
  const auto parsed = parseReportDescriptor(descriptor, &error);
  if (!parsed || index >= parsed->collections.size()) {
    ADD_FAILURE() << "no collection " << index << ": " << error;
    return {};
  }
  return parsed->collections[index];
}

// What a data list item says about itself before decoding.
struct ListView {
  bool isButton;
  uint16_t page;
  uint8_t id;
  uint16_t usageOrMin, usageMax;  // value items: usage, usage
  // For a bitmap this is the length of its usage range, for an array its element count; listViews
  // writes 0 for value items.
  uint32_t maxUsages;
  bool operator==(const ListView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ListView& v) {
  return os << std::hex << (v.isButton ? "{button page " : "{value page ") << v.page << " id " << +v.id
            << " usages " << v.usageOrMin << ".." << v.usageMax << std::dec << " max " << v.maxUsages << "}";
}

// Copies only the list-shape fields of each item, so these comparisons ignore decoding state.
std::vector<ListView> listViews(const std::vector<HidDataItem>& items) {
  std::vector<ListView> out;
  for (const HidDataItem& i : items) {
    if (i.isButton)
      out.push_back({true, i.usagePage, i.reportId, i.usageMin, i.usageMax, i.maxUsages});
    else
      out.push_back({false, i.usagePage, i.reportId, i.usage, i.usage, 0});
  }
  return out;
}

// What decoding left in an item.
struct Decoded {
  bool isSet;
  // 0 before any decode, 1 once a report filled the item, -1 when the report ended before a value
  // field, as kUntouched, buttonsOn and kTooShort below use it.
  int status;
  Usages usages;
  int32_t raw;
  int32_t scaled;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
  os << "{" << (d.isSet ? "set" : "unset") << " status " << d.status << " usages" << std::hex;
  for (uint16_t u : d.usages) os << " " << u;
  return os << std::dec << " raw " << d.raw << " scaled " << d.scaled << "}";
}

std::vector<Decoded> decodedViews(const std::vector<HidDataItem>& items) {
  std::vector<Decoded> out;
  for (const HidDataItem& i : items) out.push_back({i.isSet, i.status, i.usages, i.rawValue, i.scaledValue});
  return out;
}

// Usage lists hold the usages that are on, followed by one 0 unless they already fill maxUsages.
Decoded buttonsOn(Usages usages) { return {true, 1, std::move(usages), 0, 0}; }
Decoded value(int32_t raw, int32_t scaled) { return {true, 1, {}, raw, scaled}; }
// Scaled equals raw when the physical minimum equals the maximum, as it does when no physical
// items are given.
Decoded value(int32_t raw) { return value(raw, raw); }
// An item whose report was not in the data, or whose list was refused, keeps its initial state.
const Decoded kUntouched{false, 0, {}, 0, 0};
// Only value items end up this way; buttons of a short report decode as released.
const Decoded kTooShort{false, -1, {}, 0, 0};

// ---------------------------------------------------------------------------------------
// Data lists.

struct ListCase {
  const char* name;
  std::function<Bytes()> descriptor;
  std::size_t collection;
  ReportType type;
  std::vector<ListView> items;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

Bytes bytesOf(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }
Bytes keyboard() { return bytesOf(sim::keyboardInterfaceDescriptor()); }
Bytes mouse() { return bytesOf(sim::mouseInterfaceDescriptor()); }
Bytes headset() { return bytesOf(sim::headsetInterfaceDescriptor()); }

// Rows give descriptor, collection index, report type and expected items in list order;
// BitmapRangeLongerThanField shows a bitmap's maxUsages is its usage-range length, 8, though the
// field has only 4 bits.
const ListCase kLists[] = {
    // Bitmaps may report every usage of their range.
    {"KeyboardKeys", keyboard, 0, ReportType::Input,
     {{true, 0x07, 1, 0xE0, 0xE7, 8}, {true, 0x07, 1, 0x00, 0x77, 120}}},
    {"BitmapRangeLongerThanField",
     [] { return inCollection({0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x75, 0x01, 0x95, 0x04, 0x81, 0x02}); }, 0,
     ReportType::Input, {{true, 0x09, 0, 1, 8, 8}}},
    // An array reports at most one usage per element.
    {"ConsumerArray", keyboard, 2, ReportType::Input, {{true, 0x0C, 3, 0x0000, 0x1FFF, 1}}},
    {"VendorCommandIn", keyboard, 3, ReportType::Input, {{false, 0xFF1C, 4, 1, 1, 0}}},
    {"MouseMotion", mouse, 0, ReportType::Input,
     {{true, 0x09, 1, 1, 5, 5}, {false, 0x01, 1, 0x30, 0x30, 0}, {false, 0x01, 1, 0x31, 0x31, 0},
      {false, 0x01, 1, 0x38, 0x38, 0}}},
    {"HeadsetOutputs", headset, 0, ReportType::Output, {{false, 0xFF1C, 4, 2, 2, 0}, {false, 0xFF1C, 0xFF, 3, 3, 0}}},
    {"NoFeatureReports", headset, 0, ReportType::Feature, {}},
    // One item per usage of a value range...
    {"ValueRange", [] { return inCollection({0x19, 0x10, 0x29, 0x13, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02}); }, 0,
     ReportType::Input,
     {{false, 0xFF00, 0, 0x10, 0x10, 0}, {false, 0xFF00, 0, 0x11, 0x11, 0}, {false, 0xFF00, 0, 0x12, 0x12, 0},
      {false, 0xFF00, 0, 0x13, 0x13, 0}}},
    // ...but only for usages that have an element: 65536 usages over 3 elements give 3 items.
    {"HugeValueRange", [] { return inCollection({0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02}); },
     0, ReportType::Input,
     {{false, 0xFF00, 0, 0, 0, 0}, {false, 0xFF00, 0, 1, 1, 0}, {false, 0xFF00, 0, 2, 2, 0}}},
};

class DataListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DataListTest, Items) {
  const ListCase& c = GetParam();
  const HidCollectionCaps caps = collectionOf(c.descriptor(), c.collection);
  const std::vector<HidDataItem> items = buildDataList(caps, c.type);
  EXPECT_THAT(listViews(items), ElementsAreArray(c.items));
  // buildDataList leaves every item undecoded, just as kUntouched describes it.
  for (const HidDataItem& item : items) {
    EXPECT_FALSE(item.isSet);
    EXPECT_EQ(item.status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Decoder, DataListTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Reports of the supported interfaces.

struct ReportCase {
  const char* name;
  std::function<Bytes()> descriptor;
  std::size_t collection;
  ReportType type;
  Bytes report;
  bool complete;
  std::vector<Decoded> items;  // in data list order
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// 17 bytes: ID 1, a modifier byte, then a 120-bit key bitmap. Key k sets bit k%8 of byte 2 + k/8,
// so key 0x04 sets bit 4 of byte 2 and key 0x77 sets bit 7 of byte 16.
Bytes keyboardReport(uint8_t modifiers, std::initializer_list<uint8_t> keys) {
  Bytes r(17, 0);
  r[0] = 1;
  r[1] = modifiers;
  for (uint8_t key : keys) r[2 + key / 8] |= static_cast<uint8_t>(1u << (key % 8));
  return r;
}

// A 64-byte frame with report ID 4 and `first` as data byte 0; the 0xEE filler fills the rest.
Bytes vendorFrame(uint8_t first) {
  Bytes r(64, 0xEE);
  r[0] = 4;
  r[1] = first;
  return r;
}

// KeyboardShiftA sets modifier bit 1, decoded as 0xE0 + 1 = 0xE1, plus key 0x04. In MouseMotion
// the buttons byte 0x03 gives buttons 1 and 2, X and Y read 16 bits little-endian from bytes 2-3
// and 4-5, so 0x8001 is -32767 and 0x7FFF is 32767, and the wheel byte 0xFF is -1.
const ReportCase kReports[] = {
    {"KeyboardShiftA", keyboard, 0, ReportType::Input, keyboardReport(0x02, {0x04}), true,
     {buttonsOn({0xE1, 0}), buttonsOn({0x04, 0})}},
    // Bit 0 of the key bitmap is usage 0 ("no event") and never counts; all eight
    // modifiers fill their item, which then has no terminator.
    {"KeyboardAllModifiersAndLastKey", keyboard, 0, ReportType::Input, keyboardReport(0xFF, {0x00, 0x77}), true,
     {buttonsOn({0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7}), buttonsOn({0x77, 0})}},
    {"KeyboardNothingPressed", keyboard, 0, ReportType::Input, keyboardReport(0, {}), true,
     {buttonsOn({0}), buttonsOn({0})}},
    {"SystemControl", keyboard, 1, ReportType::Input, {2, 0x05}, true, {buttonsOn({0x81, 0x83, 0})}},
    // Device notifications arrive as consumer usages such as 0x0401.
    {"ConsumerNotification", keyboard, 2, ReportType::Input, {3, 0x01, 0x04}, true, {buttonsOn({0x0401})}},
    {"ConsumerRelease", keyboard, 2, ReportType::Input, {3, 0x00, 0x00}, true, {buttonsOn({0})}},
    {"ConsumerPastLogicalMaximum", keyboard, 2, ReportType::Input, {3, 0x00, 0x20}, true, {buttonsOn({0})}},
    {"ReportOfAnotherCollection", keyboard, 2, ReportType::Input, {2, 0x01, 0x04}, true, {kUntouched}},
    {"VendorFrame", keyboard, 3, ReportType::Input, vendorFrame(0xAB), true, {value(0xAB)}},
    {"MouseMotion", mouse, 0, ReportType::Input, {1, 0x03, 0x01, 0x80, 0xFF, 0x7F, 0xFF}, true,
     {buttonsOn({1, 2, 0}), value(-32767), value(32767), value(-1)}},
    // Buttons of a short report count as released; values that are cut off fail.
    {"MouseCutAfterButtons", mouse, 0, ReportType::Input, {1, 0x10, 0x01}, false,
     {buttonsOn({5, 0}), kTooShort, kTooShort, kTooShort}},
    {"MouseCutBeforeWheel", mouse, 0, ReportType::Input, {1, 0x00, 0x01, 0x00, 0x02, 0x00}, false,
     {buttonsOn({0}), value(1), value(2), kTooShort}},
    {"HeadsetVolumeAndMute", headset, 0, ReportType::Input, {1, 0x07}, true,
     {buttonsOn({0xE9, 0xEA}), buttonsOn({0xE2}), kUntouched}},
    {"HeadsetCommandReply", headset, 0, ReportType::Input, vendorFrame(0x05), true,
     {kUntouched, kUntouched, value(5)}},
    {"HeadsetLightOutput", headset, 0, ReportType::Output, Bytes(17, 0xFF), true, {kUntouched, value(255)}},
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, Decodes) {
  const ReportCase& c = GetParam();
  const HidCollectionCaps caps = collectionOf(c.descriptor(), c.collection);
  std::vector<HidDataItem> items = buildDataList(caps, c.type);
  // In ConsumerPastLogicalMaximum 0x2000 lies past the array's logical maximum 0x1FFF, so no usage
  // is on and only the terminator remains; ReportOfAnotherCollection sends ID 2 to the ID 3
  // collection, which leaves the item untouched yet still counts as complete.
  EXPECT_EQ(decodeReport(caps, c.type, c.report, items), c.complete);
  // In HeadsetVolumeAndMute bits 0 and 1 fill the two-usage volume item with no terminator, bit 2
  // sets mute, and the ID 4 vendor item stays untouched because the report is ID 1.
  EXPECT_THAT(decodedViews(items), ElementsAreArray(c.items));
}

INSTANTIATE_TEST_SUITE_P(VirtualDescriptors, ReportTest, ::testing::ValuesIn(kReports),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Value fields.

struct ValueCase {
  const char* name;
  uint8_t padBits;  // constant bits before the field
  uint8_t size;
  Bytes bounds;     // logical and physical range items
  Bytes data;       // report after the ID byte
  int32_t raw;
  int32_t scaled;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Each row becomes one input field after an optional constant pad. In TwelveBitsAcrossBytes the
// bytes 0xE0 0x55 read little-endian as 0x55E0, and shifted past the 3 pad bits they give 0xABC;
// with a negative logical minimum the same width makes 0x800 read as -2048.
const ValueCase kValues[] = {
    {"TwelveBitsAcrossBytes", 3, 12, {0x15, 0x00, 0x26, 0xFF, 0x0F}, {0xE0, 0x55}, 0xABC, 0xABC},
    {"TwelveBitsSignExtended", 3, 12, {0x16, 0x00, 0xF8, 0x26, 0xFF, 0x07}, {0x00, 0x40}, -2048, -2048},
    {"HighBitWithoutNegativeMinimum", 0, 8, {0x15, 0x00, 0x26, 0xFF, 0x00}, {0x81}, 129, 129},
    {"HighBitWithNegativeMinimum", 0, 8, {0x15, 0x81, 0x25, 0x7F}, {0x81}, -127, -127},
    {"ThirtyTwoBitsSigned", 5, 32, {0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F},
     {0xE0, 0xFF, 0xFF, 0xFF, 0x1F}, -1, -1},
    {"ThirtyTwoBitsSignedScaled", 0, 32, {0x15, 0x9C, 0x25, 0x64, 0x35, 0x00, 0x46, 0xC8, 0x00},
     {0xFF, 0xFF, 0xFF, 0xFF}, -1, 99},
    // A field wider than 32 bits gives its low 32 bits.
    {"WiderThanThirtyTwoBits", 0, 40, {}, {0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030201, 0x04030201},
    {"ScaledToPhysicalTop", 0, 8, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x35, 0x00, 0x45, 0x64}, {0xFF}, 255, 100},
    {"ScaledRoundsToNearest", 0, 8, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x35, 0x00, 0x45, 0x64}, {0x7F}, 127, 50},
    {"ScaledSignedRanges", 0, 8, {0x15, 0x81, 0x25, 0x7F, 0x36, 0x18, 0xFC, 0x46, 0xE8, 0x03}, {0x40}, 64, 504},
    {"ScaledSignedBottom", 0, 8, {0x15, 0x81, 0x25, 0x7F, 0x36, 0x18, 0xFC, 0x46, 0xE8, 0x03}, {0x81}, -127, -1000},
    {"ScaledOffsetPhysical", 0, 8, {0x15, 0x00, 0x25, 0x0A, 0x35, 0x64, 0x46, 0xC8, 0x00}, {0x05}, 5, 150},
    {"EqualPhysicalBoundsLeaveRaw", 0, 8, {0x15, 0x00, 0x25, 0x0A, 0x35, 0x05, 0x45, 0x05}, {0x07}, 7, 7},
};

class ValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, RawAndScaled) {
  const ValueCase& c = GetParam();
  Bytes body = {0x85, 0x01};
  // The pad is a constant field of padBits bits, so the value starts at that bit offset.
  if (c.padBits) body = body + Bytes{0x75, c.padBits, 0x95, 0x01, 0x81, 0x03};
  body = body + Bytes{0x75, c.size, 0x95, 0x01} + c.bounds + Bytes{0x09, 0x30, 0x81, 0x02};
  const HidCollectionCaps caps = collectionOf(inCollection(body));
  std::vector<HidDataItem> items = buildDataList(caps, ReportType::Input);
  ASSERT_EQ(items.size(), 1u);
  // Report ID 1 goes first, matching the report ID item at the start of the body.
  EXPECT_TRUE(decodeReport(caps, ReportType::Input, Bytes{0x01} + c.data, items));
  // Scaled values map the logical range onto the physical one and round: 127 of 0..255 onto 0..100
  // is 49.8, giving 50; 64 of -127..127 onto -1000..1000 is -1000 + 191 * 2000 / 254 = 503.9,
  // giving 504.
  EXPECT_EQ(decodedViews(items)[0], value(c.raw, c.scaled));
}

INSTANTIATE_TEST_SUITE_P(Decoder, ValueTest, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Array fields: an element is an index into the usage range, counted from the logical minimum.

struct ArrayCase {
  const char* name;
  Bytes locals;  // logical range and usages
  Bytes elements;
  Usages on;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

// In IndexPastUsageRangeDropped the logical minimum is 0 and the usages are 0x10-0x12, so element
// 2 is 0x12, 5 would be 0x15 and is dropped, and 0 is 0x10; in SignedIndices 0xFF reads -1, the
// minimum, giving 0x30, while 127 lies past the maximum and is dropped.
const ArrayCase kArrays[] = {
    // 0 lies below the logical minimum: an empty slot.
    {"IndexCountedFromLogicalMinimum", {0x15, 0x01, 0x25, 0x03, 0x19, 0x20, 0x29, 0x22}, {1, 3, 0}, {0x20, 0x22, 0}},
    {"IndexPastUsageRangeDropped", {0x15, 0x00, 0x25, 0x0A, 0x19, 0x10, 0x29, 0x12}, {2, 5, 0}, {0x12, 0x10, 0}},
    {"SignedIndices", {0x15, 0xFF, 0x25, 0x01, 0x19, 0x30, 0x29, 0x32}, {0xFF, 0x01, 0x7F}, {0x30, 0x32, 0}},
    {"FullArrayWithoutTerminator", {0x15, 0x00, 0x26, 0xFF, 0x00, 0x19, 0x00, 0x29, 0xFF}, {4, 5, 4}, {4, 5, 4}},
    // The usage range comes from explicit usages, first to last.
    {"ExplicitUsages", {0x15, 0x00, 0x25, 0x02, 0x09, 0x40, 0x09, 0x41, 0x09, 0x42}, {2, 0, 9}, {0x42, 0x40, 0}},
};

class ArrayTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayTest, UsagesOn) {
  const ArrayCase& c = GetParam();
  // Three 8-bit elements with flags 0x00, an array field, after each row's logical range and
  // usages.
  const HidCollectionCaps caps = collectionOf(inCollection(c.locals + Bytes{0x75, 0x08, 0x95, 0x03, 0x81, 0x00}));
  std::vector<HidDataItem> items = buildDataList(caps, ReportType::Input);
  ASSERT_EQ(items.size(), 1u);
  // An array item can turn on at most one usage per element.
  EXPECT_EQ(items[0].maxUsages, 3u);
  // There is no report ID here, so byte 0 is a zero placeholder.
  EXPECT_TRUE(decodeReport(caps, ReportType::Input, Bytes{0x00} + c.elements, items));
  EXPECT_EQ(decodedViews(items)[0], buttonsOn(c.on));
}

INSTANTIATE_TEST_SUITE_P(Decoder, ArrayTest, ::testing::ValuesIn(kArrays),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Decoding one list report after report.

class MouseDecodeTest : public ::testing::Test {
 protected:
  HidCollectionCaps caps = collectionOf(sim::mouseInterfaceDescriptor());
  // Every decode in a test reuses this one list, which the tests below rely on.
  std::vector<HidDataItem> items = buildDataList(caps, ReportType::Input);
};

TEST_F(MouseDecodeTest, LaterReportReplacesEarlierUsages) {
  ASSERT_TRUE(decodeReport(caps, ReportType::Input, Bytes{1, 0x1F, 0, 0, 0, 0, 0}, items));
  ASSERT_TRUE(decodeReport(caps, ReportType::Input, Bytes{1, 0x04, 0, 0, 0, 0, 0}, items));
  // 0x1F turned on buttons 1-5; the next report, 0x04, leaves only button 3 and its terminator.
  EXPECT_THAT(items[0].usages, ElementsAre(3, 0));
}

TEST_F(MouseDecodeTest, ValueRecoversAfterShortReport) {
  // Two bytes hold the buttons but not X, so decoding fails.
  ASSERT_FALSE(decodeReport(caps, ReportType::Input, Bytes{1, 0}, items));
  ASSERT_TRUE(decodeReport(caps, ReportType::Input, Bytes{1, 0, 0x10, 0, 0, 0, 0}, items));
  // The short report does not spoil the list: the next full report reads X as 0x0010.
  EXPECT_EQ(decodedViews(items)[1], value(16));
}

TEST_F(MouseDecodeTest, EmptyReportRefused) {
  EXPECT_FALSE(decodeReport(caps, ReportType::Input, Bytes{}, items));
  // An empty report is refused before any item changes, so status stays 0 rather than -1.
  EXPECT_THAT(decodedViews(items), ElementsAre(kUntouched, kUntouched, kUntouched, kUntouched));
}

TEST_F(MouseDecodeTest, ListOfAnotherShapeRefused) {
  // The mouse has no output fields, so the output list cannot match the input caps.
  std::vector<HidDataItem> other = buildDataList(caps, ReportType::Output);
  EXPECT_FALSE(decodeReport(caps, ReportType::Input, Bytes{1, 0x01, 0, 0, 0, 0, 0}, other));
  items.pop_back();
  // A list one item short is refused too, and none of its items are written.
  EXPECT_FALSE(decodeReport(caps, ReportType::Input, Bytes{1, 0x01, 0, 0, 0, 0, 0}, items));
  EXPECT_THAT(decodedViews(items), ElementsAre(kUntouched, kUntouched, kUntouched));
}

// ---------------------------------------------------------------------------------------
// Descriptors without report IDs, value ranges.

TEST(DecoderWithoutReportIds, ByteZeroIsZero) {
  // Three 1-bit buttons, five constant pad bits, then one 8-bit value, with no report ID.
  const HidCollectionCaps caps =
      collectionOf(inCollection({0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05,
                                 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}));
  std::vector<HidDataItem> items = buildDataList(caps, ReportType::Input);
  // 0x02 is button 2 and 0x2A the value, both read after the zero placeholder.
  EXPECT_TRUE(decodeReport(caps, ReportType::Input, Bytes{0, 0x02, 0x2A}, items));
  EXPECT_THAT(decodedViews(items), ElementsAre(buttonsOn({2, 0}), value(0x2A)));
}

struct RangeCase {
  const char* name;
  Bytes usages;
  Bytes data;
  std::vector<std::pair<uint16_t, int32_t>> values;  // usage, raw
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

// In FewerUsagesThanElements the last usage, 0x11, covers elements 2-4, but its item reads only
// element 2, so values 3 and 4 are not listed.
const RangeCase kRanges[] = {
    {"OneElementPerUsage", {0x19, 0x10, 0x29, 0x13}, {1, 2, 3, 4}, {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}},
    // The last usage stands for the elements left over and reads its own.
    {"FewerUsagesThanElements", {0x19, 0x10, 0x29, 0x11}, {1, 2, 3, 4}, {{0x10, 1}, {0x11, 2}}},
    {"RangeOf65536Usages", {0x19, 0x00, 0x2A, 0xFF, 0xFF}, {1, 2, 3, 4}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
};

class ValueRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ValueRangeTest, EachUsageReadsItsElement) {
  const RangeCase& c = GetParam();
  const HidCollectionCaps caps = collectionOf(
      inCollection(c.usages + Bytes{0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02}));
  std::vector<HidDataItem> items = buildDataList(caps, ReportType::Input);
  // Four 8-bit elements of range 0..255 follow the zero placeholder byte.
  EXPECT_TRUE(decodeReport(caps, ReportType::Input, Bytes{0} + c.data, items));
  std::vector<std::pair<uint16_t, int32_t>> got;
  for (const HidDataItem& item : items) {
    EXPECT_TRUE(item.isSet);
    got.emplace_back(item.usage, item.rawValue);
  }
  EXPECT_EQ(got, c.values);
}

INSTANTIATE_TEST_SUITE_P(Decoder, ValueRangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvix::transport
