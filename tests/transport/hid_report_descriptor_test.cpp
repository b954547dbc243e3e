/*
 * Tests parseReportDescriptor, which turns a HID report descriptor into one HidCollectionCaps per
 * top-level collection: its page and usage, the report IDs and longest length per report type, and
 * button and value caps carrying page, usage range, report ID, bit offset, size, count and bounds.
 * Tables feed parameterised suites: the virtual device descriptors, refused descriptors with the
 * reason that must appear in the error, limits accepted at their value and refused one above, and
 * small bodies wrapped by inCollection. ButtonView and ValueView copy caps into aggregates so
 * whole lists compare with one matcher. Bit offsets count from after the report ID byte, while
 * lengths include it.
 */
#include "transport/hid_report_descriptor.h"

#include "sim/virtual_descriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// Report types as indexes into the per-type arrays of caps, IDs and lengths.
constexpr int kIn = static_cast<int>(ReportType::Input);
constexpr int kOut = static_cast<int>(ReportType::Output);
constexpr int kFeat = static_cast<int>(ReportType::Feature);

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Concatenates `times` copies of part; zero or fewer gives an empty vector.
Bytes repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out = out + part;
  return out;
}

// An application collection of a vendor page around `body`.
Bytes inCollection(const Bytes& body) { return Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01} + body + Bytes{0xC0}; }

// A refusal adds a failure and returns empty caps; a descriptor with several collections fails the
// size check and yields the first.
HidCollectionCaps parseOne(const Bytes& bytes) {
  std::string error;
  auto parsed = parseReportDescriptor(bytes, &error);
  if (!parsed) {
    ADD_FAILURE() << "refused: " << error;
    return {};
  }
  EXPECT_EQ(parsed->collections.size(), 1u);
  return parsed->collections.empty() ? HidCollectionCaps{} : parsed->collections.front();
}

// Comparable views of the caps; field order as in the brace lists of the tables below.
struct ButtonView {
  uint16_t page, min, max;
  uint8_t id;
  uint32_t offset;
  uint16_t size, count;
  int32_t logicalMin, logicalMax;
  // range: the cap covers usageMin..usageMax; array: each element holds an index into that range.
  bool range, array;
  bool operator==(const ButtonView&) const = default;
};

struct ValueView {
  uint16_t page, min, max;
  uint8_t id;
  uint32_t offset;
  uint16_t size, count;
  // Physical bounds stay 0 when no physical items are given, as most rows show.
  int32_t logicalMin, logicalMax, physicalMin, physicalMax;
  bool range;
  bool operator==(const ValueView&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ButtonView& b) {
  return os << std::hex << "{page " << b.page << " usages " << b.min << ".." << b.max << " id " << +b.id << std::dec
            << " bits " << b.offset << "+" << b.size << "x" << b.count << " logical " << b.logicalMin << ".."
            << b.logicalMax << (b.range ? " range" : "") << (b.array ? " array" : "") << "}";
}

std::ostream& operator<<(std::ostream& os, const ValueView& v) {
  return os << std::hex << "{page " << v.page << " usages " << v.min << ".." << v.max << " id " << +v.id << std::dec
            << " bits " << v.offset << "+" << v.size << "x" << v.count << " logical " << v.logicalMin << ".."
            << v.logicalMax << " physical " << v.physicalMin << ".." << v.physicalMax << (v.range ? " range" : "")
            << "}";
}

std::vector<ButtonView> buttons(const HidCollectionCaps& caps, int type) {
  std::vector<ButtonView> out;
  for (const HidButtonCap& c : caps.buttonCaps[type])
    out.push_back({c.usagePage, c.usageMin, c.usageMax, c.reportId, c.bitOffset, c.bitSize, c.reportCount,
                   c.logicalMin, c.logicalMax, c.isRange, c.isArray});
  return out;
}

std::vector<ValueView> values(const HidCollectionCaps& caps, int type) {
  std::vector<ValueView> out;
  for (const HidValueCap& c : caps.valueCaps[type])
    out.push_back({c.usagePage, c.usageMin, c.usageMax, c.reportId, c.bitOffset, c.bitSize, c.reportCount,
                   c.logicalMin, c.logicalMax, c.physicalMin, c.physicalMax, c.isRange});
  return out;
}

// ---------------------------------------------------------------------------------------
// The interfaces of the supported devices.

struct CollectionShape {
  uint16_t usagePage;
  uint16_t usage;
  // IDs in order of first use; lengths in bytes, including the ID byte.
  std::vector<uint8_t> ids[kReportTypeCount];
  uint16_t length[kReportTypeCount];
};

struct InterfaceCase {
  const char* name;
  std::function<std::span<const uint8_t>()> descriptor;
  std::vector<CollectionShape> collections;
};

void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.name; }

// The system control, consumer and vendor collections the keyboard and mouse share.
const CollectionShape kSystemControl{0x0001, 0x80, {{2}, {}, {}}, {2, 0, 0}};
// Vendor command reports use ID 4 in both directions, 64 bytes each including the ID.
const CollectionShape kConsumerEvents{0x000C, 0x01, {{3}, {}, {}}, {3, 0, 0}};
const CollectionShape kVendorCommands{0xFF1C, 0x92, {{4}, {4}, {}}, {64, 64, 0}};

// Keyboard input is 17 bytes: the ID, one modifier byte and 15 bytes of key bitmap; the mouse's 7
// are the ID, the buttons byte, two 16-bit axes and the wheel.
const InterfaceCase kInterfaces[] = {
    {"Keyboard",
     sim::keyboardInterfaceDescriptor,
     {{0x0001, 0x06, {{1}, {1}, {}}, {17, 2, 0}}, kSystemControl, kConsumerEvents, kVendorCommands}},
    {"Mouse",
     sim::mouseInterfaceDescriptor,
     {{0x0001, 0x02, {{1}, {}, {}}, {7, 0, 0}}, kSystemControl, kConsumerEvents, kVendorCommands}},
    // The light output report (ID 0xFF) is 17 bytes; the command frames make the longest.
    {"Headset", sim::headsetInterfaceDescriptor, {{0x000C, 0x01, {{1, 4}, {4, 0xFF}, {}}, {64, 64, 0}}}},
};

class SupportedInterfaceTest : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(SupportedInterfaceTest, CollectionsReportIdsAndLengths) {
  const InterfaceCase& c = GetParam();
  std::string error;
  const auto parsed = parseReportDescriptor(c.descriptor(), &error);
  ASSERT_TRUE(parsed) << error;
  ASSERT_EQ(parsed->collections.size(), c.collections.size());
  for (std::size_t i = 0; i < c.collections.size(); ++i) {
    SCOPED_TRACE("collection " + std::to_string(i));
    const HidCollectionCaps& got = parsed->collections[i];
    const CollectionShape& want = c.collections[i];
    EXPECT_EQ(got.usagePage, want.usagePage);
    EXPECT_EQ(got.usage, want.usage);
    // All three devices number their reports, so every collection sets usesReportIds.
    EXPECT_TRUE(got.usesReportIds);
    for (int t = 0; t < kReportTypeCount; ++t) {
      EXPECT_EQ(got.reportIds[t], want.ids[t]) << "type " << t;
      EXPECT_EQ(got.reportLength[t], want.length[t]) << "type " << t;
      // Every possible ID is probed, so hasReportId must answer false for all IDs not listed, not
      // only for nearby ones.
      for (int id = 0; id < 256; ++id) {
        const bool listed = std::find(want.ids[t].begin(), want.ids[t].end(), id) != want.ids[t].end();
        EXPECT_EQ(got.hasReportId(static_cast<ReportType>(t), static_cast<uint8_t>(id)), listed)
            << "type " << t << " id " << id;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VirtualDescriptors, SupportedInterfaceTest, ::testing::ValuesIn(kInterfaces),
                         [](const auto& info) { return std::string(info.param.name); });

// One report type of one collection, with the expected button and value caps in cap order.
struct CapsCase {
  const char* name;
  std::function<std::span<const uint8_t>()> descriptor;
  std::size_t collection;
  int type;
  std::vector<ButtonView> buttons;
  std::vector<ValueView> values;
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

// Bit offsets start after the ID byte: the keys sit at 8 after eight modifier bits, and the mouse
// axes at 8, 24 and 40 after the first byte, which holds the five buttons.
const CapsCase kSupportedCaps[] = {
    {"KeyboardKeys", sim::keyboardInterfaceDescriptor, 0, kIn,
     {{0x07, 0xE0, 0xE7, 1, 0, 1, 8, 0, 1, true, false}, {0x07, 0x00, 0x77, 1, 8, 1, 120, 0, 1, true, false}},
     {}},
    // The three padding bits after the LEDs make no cap.
    {"KeyboardLeds", sim::keyboardInterfaceDescriptor, 0, kOut, {{0x08, 1, 5, 1, 0, 1, 5, 0, 1, true, false}}, {}},
    {"SystemControl", sim::keyboardInterfaceDescriptor, 1, kIn,
     {{0x01, 0x81, 0x83, 2, 0, 1, 3, 0, 1, true, false}}, {}},
    {"ConsumerEventArray", sim::keyboardInterfaceDescriptor, 2, kIn,
     {{0x0C, 0, 0x1FFF, 3, 0, 16, 1, 0, 0x1FFF, true, true}}, {}},
    {"VendorCommandIn", sim::keyboardInterfaceDescriptor, 3, kIn, {},
     {{0xFF1C, 1, 1, 4, 0, 8, 63, 0, 255, 0, 0, false}}},
    {"VendorCommandOut", sim::keyboardInterfaceDescriptor, 3, kOut, {},
     {{0xFF1C, 2, 2, 4, 0, 8, 63, 0, 255, 0, 0, false}}},
    // X and Y share one item: one cap each, Y right after X.
    {"MouseMotion", sim::mouseInterfaceDescriptor, 0, kIn, {{0x09, 1, 5, 1, 0, 1, 5, 0, 1, true, false}},
     {{0x01, 0x30, 0x30, 1, 8, 16, 1, -32767, 32767, 0, 0, false},
      {0x01, 0x31, 0x31, 1, 24, 16, 1, -32767, 32767, 0, 0, false},
      {0x01, 0x38, 0x38, 1, 40, 8, 1, -127, 127, 0, 0, false}}},
    // Volume up/down follow each other and share a cap; mute does not.
    {"HeadsetButtons", sim::headsetInterfaceDescriptor, 0, kIn,
     {{0x0C, 0xE9, 0xEA, 1, 0, 1, 2, 0, 1, true, false}, {0x0C, 0xE2, 0xE2, 1, 2, 1, 1, 0, 1, false, false}},
     {{0xFF1C, 1, 1, 4, 0, 8, 63, 0, 255, 0, 0, false}}},
    {"HeadsetOutputs", sim::headsetInterfaceDescriptor, 0, kOut, {},
     {{0xFF1C, 2, 2, 4, 0, 8, 63, 0, 255, 0, 0, false}, {0xFF1C, 3, 3, 0xFF, 0, 8, 16, 0, 255, 0, 0, false}}},
};

class SupportedCapsTest : public ::testing::TestWithParam<CapsCase> {};

TEST_P(SupportedCapsTest, Caps) {
  const CapsCase& c = GetParam();
  // Called without an error string, which the parser accepts.
  const auto parsed = parseReportDescriptor(c.descriptor());
  ASSERT_TRUE(parsed);
  ASSERT_LT(c.collection, parsed->collections.size());
  const HidCollectionCaps& caps = parsed->collections[c.collection];
  EXPECT_THAT(buttons(caps, c.type), ElementsAreArray(c.buttons));
  EXPECT_THAT(values(caps, c.type), ElementsAreArray(c.values));
  // None of the supported interfaces declare feature reports.
  EXPECT_THAT(caps.buttonCaps[kFeat], IsEmpty());
  EXPECT_THAT(caps.valueCaps[kFeat], IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(VirtualDescriptors, SupportedCapsTest, ::testing::ValuesIn(kSupportedCaps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Refused descriptors.

struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* why;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// Each row must be refused with `why` somewhere in the message. ReportIdAboveOneByte writes 256 in
// a two-byte item; SizeTimesCountPastLimit multiplies 65535 by 65535 bits; FieldsAddUpPastLimit
// has two fields of 2048 16-bit elements, 32768 bits each and accepted together at 65536 bits,
// before a third adds 16 more.
const MalformedCase kMalformed[] = {
    {"Empty", {}, "no top-level collection"},
    {"OnlyGlobalItems", {0x05, 0x01, 0x75, 0x08}, "no top-level collection"},
    {"TruncatedShortItem", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x26, 0xFF}, "truncated item"},
    {"TruncatedFourByteItem", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x27, 0x01, 0x02, 0x03}, "truncated item"},
    {"TruncatedLongItemHeader", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xFE, 0x05}, "truncated long item"},
    {"LongItemDataPastEnd", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xFE, 0x10, 0x00, 0x01, 0x02, 0x03, 0xC0},
     "truncated long item"},
    {"EndCollectionFirst", {0xC0}, "end of collection without a collection"},
    {"EndCollectionTwice", inCollection({}) + Bytes{0xC0}, "end of collection without a collection"},
    {"CollectionLeftOpen", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xA1, 0x00, 0xC0}, "collection left open"},
    {"InputBeforeCollection", Bytes{0x75, 0x08, 0x95, 0x01, 0x81, 0x02} + inCollection({}), "outside a collection"},
    {"OutputAfterCollection", inCollection({0x75, 0x08, 0x95, 0x01}) + Bytes{0x91, 0x02}, "outside a collection"},
    {"FeatureBetweenCollections", inCollection({0x75, 0x08, 0x95, 0x01}) + Bytes{0xB1, 0x02} + inCollection({}),
     "outside a collection"},
    {"ReportIdZero", inCollection({0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}), "invalid report ID 0"},
    {"ReportIdAboveOneByte", inCollection({0x86, 0x00, 0x01}), "invalid report ID 256"},
    {"PopWithoutPush", inCollection({0xB4}), "pop without push"},
    {"PopPastPush", inCollection({0xA4, 0xB4, 0xB4}), "pop without push"},
    {"UsageMinimumAboveMaximum", inCollection({0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x05, 0x81, 0x02}),
     "usage minimum above maximum"},
    // Zero bits, but the count cannot be stored.
    {"ReportCountAboveField", inCollection({0x75, 0x00, 0x97, 0x00, 0x00, 0x01, 0x00, 0x81, 0x02}),
     "report count too large"},
    {"ReportSizeAboveField", inCollection({0x77, 0x00, 0x00, 0x01, 0x00, 0x95, 0x00, 0x81, 0x02}),
     "report size too large"},
    {"SizeTimesCountPastLimit", inCollection({0x76, 0xFF, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x02}), "report longer than"},
    // Each item fits; the third takes report 1 past the limit.
    {"FieldsAddUpPastLimit",
     inCollection({0x85, 0x01, 0x75, 0x10, 0x96, 0x00, 0x08, 0x81, 0x02, 0x81, 0x02, 0x95, 0x01, 0x81, 0x02}),
     "report longer than"},
    {"FieldBeforeFirstReportId", inCollection({0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02}),
     "main item without a report ID"},
    // The pop takes the report ID back to "none".
    {"FieldAfterPopToNoReportId",
     inCollection({0x75, 0x08, 0x95, 0x01, 0xA4, 0x85, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02}),
     "main item without a report ID"},
};

class MalformedDescriptorTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptorTest, RefusedWithReason) {
  std::string error;
  // Nesting must balance, a surplus end or an unclosed inner collection is refused, and so is any
  // main item outside every collection; once any report ID appears, a field with no ID in force,
  // before the first ID or after a pop back to none, is refused.
  EXPECT_FALSE(parseReportDescriptor(GetParam().bytes, &error));
  EXPECT_THAT(error, HasSubstr(GetParam().why));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, MalformedDescriptorTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// The error pointer may be omitted; refusal then shows only as the empty result.
TEST(MalformedDescriptor, ErrorIsOptional) {
  EXPECT_FALSE(parseReportDescriptor(Bytes{0xC0}));
}

// ---------------------------------------------------------------------------------------
// Limits: the limit itself is accepted, one more is refused.

struct LimitCase {
  const char* name;
  std::function<Bytes(std::size_t)> build;
  std::size_t limit;
  const char* why;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Each builder makes a descriptor of size n, so n = limit passes and limit + 1 fails; the push
// stack limit is written out as 16, while the others come from the parser's constants.
const LimitCase kLimits[] = {
    {"CollectionDepth",
     [](std::size_t n) {
       // n nested collections under one usage and no usage page; the outermost of them is the
       // top-level one, so n is the whole depth.
       return Bytes{0x09, 0x01} + repeat({0xA1, 0x00}, static_cast<int>(n)) + repeat({0xC0}, static_cast<int>(n));
     },
     static_cast<std::size_t>(kMaxCollectionDepth), "nested too deep"},
    {"PushStack",
     [](std::size_t n) {
       // n pushes with no pop between them, then n pops.
       return inCollection(repeat({0xA4}, static_cast<int>(n)) + repeat({0xB4}, static_cast<int>(n)));
     },
     16, "push stack overflow"},
    // One cap per two-byte Input item.
    {"ButtonCaps",
     [](std::size_t n) { return inCollection(Bytes{0x75, 0x01, 0x95, 0x01} + repeat({0x81, 0x02}, static_cast<int>(n))); },
     kMaxCapsPerCollection, "too many capabilities"},
    // A single value cap whose range gives one data item per element.
    {"ValueRangeItems",
     [](std::size_t n) {
       // Report count n is written as a two-byte little-endian item; with 65536 usages each
       // element gets its own data item, so n elements count n toward the caps limit although
       // there is one cap.
       return inCollection({0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x75, 0x08, 0x96, static_cast<uint8_t>(n & 0xFF),
                            static_cast<uint8_t>(n >> 8), 0x81, 0x02});
     },
     kMaxCapsPerCollection, "too many capabilities"},
    {"ReportBits",
     [](std::size_t n) {
       // Report 7 gets one 65535-bit field and one of n - 65535 bits, n bits in all.
       return inCollection({0x85, 0x07, 0x75, 0x01, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0x96,
                            static_cast<uint8_t>((n - 0xFFFF) & 0xFF), static_cast<uint8_t>((n - 0xFFFF) >> 8), 0x81,
                            0x02});
     },
     kMaxReportBits, "report longer than"},
    // Some devices pad their descriptor with zero bytes; those are ignored.
    {"DescriptorBytes",
     [](std::size_t n) {
       // Trailing zero bytes bring the descriptor to n bytes without changing what it holds.
       Bytes d = inCollection({0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
       d.resize(n, 0x00);
       return d;
     },
     kMaxDescriptorBytes, "descriptor longer than"},
};

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTest, LimitAcceptedOneMoreRefused) {
  const LimitCase& c = GetParam();
  std::string error;
  EXPECT_TRUE(parseReportDescriptor(c.build(c.limit), &error)) << error;
  // Cleared so the second message is checked on its own.
  error.clear();
  EXPECT_FALSE(parseReportDescriptor(c.build(c.limit + 1), &error));
  EXPECT_THAT(error, HasSubstr(c.why));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, LimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Item rules.

TEST(DescriptorItems, LongItemIsSkipped) {
  const Bytes field = {0x75, 0x08, 0x95, 0x02, 0x09, 0x05, 0x81, 0x02};
  // Size byte 4 and tag 0xF0, then four data bytes the parser must step over whole.
  const Bytes longItem = {0xFE, 0x04, 0xF0, 0x09, 0x06, 0x81, 0x02};  // data that would look like items
  const HidCollectionCaps plain = parseOne(inCollection(field));
  const HidCollectionCaps withLong = parseOne(inCollection(longItem + field + longItem));
  EXPECT_EQ(values(withLong, kIn), values(plain, kIn));
  // The ID byte plus the two 8-bit elements.
  EXPECT_EQ(withLong.reportLength[kIn], 3);
}

TEST(DescriptorItems, FourByteUsageCarriesItsPage) {
  // Generic desktop collection holding the consumer page's AC Pan (0x000C:0238).
  const HidCollectionCaps caps = parseOne({0x0B, 0x02, 0x00, 0x01, 0x00, 0xA1, 0x01, 0x0B, 0x38, 0x02, 0x0C, 0x00,
                                           0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0});
  // A four-byte usage puts the page in its high half: the collection takes page 1, usage 2.
  EXPECT_EQ(caps.usagePage, 0x0001);
  EXPECT_EQ(caps.usage, 0x0002);
  // The field's four-byte usage keeps page 0x0C though the usage page in force is 1; there are no
  // report IDs, so it has ID 0 at offset 0.
  EXPECT_THAT(values(caps, kIn), ElementsAre(ValueView{0x0C, 0x238, 0x238, 0, 0, 8, 1, -127, 127, 0, 0, false}));
}

TEST(DescriptorItems, UsagePageInForceAtMainItemApplies) {
  // The usage comes before its page, as some keyboards write it.
  const HidCollectionCaps caps =
      parseOne(inCollection({0x09, 0x30, 0x05, 0x01, 0x75, 0x08, 0x95, 0x01, 0x15, 0x00, 0x25, 0x7F, 0x81, 0x02}));
  ASSERT_EQ(caps.valueCaps[kIn].size(), 1u);
  EXPECT_EQ(caps.valueCaps[kIn][0].usagePage, 0x01);
  EXPECT_EQ(caps.valueCaps[kIn][0].usageMin, 0x30);
}

TEST(DescriptorItems, PopRestoresGlobalsPushedBefore) {
  const HidCollectionCaps caps = parseOne(inCollection({
      0x85, 0x01, 0x05, 0x09, 0x75, 0x01, 0x95, 0x02, 0x15, 0x00, 0x25, 0x01,  // report 1, buttons
      0xA4,                                                                     // push
      0x85, 0x02, 0x05, 0x01, 0x75, 0x08, 0x95, 0x01, 0x15, 0x81, 0x25, 0x7F,  // report 2, a value
      0x09, 0x38, 0x81, 0x06,                                                   //
      0xB4,                                                                     // pop
      0x19, 0x01, 0x29, 0x02, 0x81, 0x02,
  }));
  // After the pop, report ID 1, the button page, 1-bit size and count 2 are back, so the usage
  // range 1-2 lands in report 1 at offset 0.
  EXPECT_THAT(buttons(caps, kIn), ElementsAre(ButtonView{0x09, 1, 2, 1, 0, 1, 2, 0, 1, true, false}));
  EXPECT_THAT(values(caps, kIn), ElementsAre(ValueView{0x01, 0x38, 0x38, 2, 0, 8, 1, -127, 127, 0, 0, false}));
  // Both IDs are listed for input, in the order they were first used.
  EXPECT_EQ(caps.reportIds[kIn], (std::vector<uint8_t>{1, 2}));
}

TEST(DescriptorItems, UsagesDoNotCarryOverToTheNextMainItem) {
  const HidCollectionCaps caps =
      parseOne(inCollection({0x75, 0x08, 0x95, 0x01, 0x09, 0x05, 0x81, 0x02, 0x81, 0x02, 0x09, 0x06, 0x91, 0x02}));
  ASSERT_EQ(caps.valueCaps[kIn].size(), 2u);
  EXPECT_EQ(caps.valueCaps[kIn][0].usageMin, 0x05);
  // The second Input item got no usage: 0x05 was spent by the first main item.
  EXPECT_EQ(caps.valueCaps[kIn][1].usageMin, 0x00);
  ASSERT_EQ(caps.valueCaps[kOut].size(), 1u);
  // The Output item takes only the usage written after the last Input item.
  EXPECT_EQ(caps.valueCaps[kOut][0].usageMin, 0x06);
}

TEST(DescriptorItems, ConstantFieldAdvancesOffsetWithoutCap) {
  const HidCollectionCaps caps =
      parseOne(inCollection({0x75, 0x08, 0x95, 0x03, 0x09, 0x05, 0x81, 0x03, 0x95, 0x01, 0x09, 0x06, 0x81, 0x02}));
  // The three constant bytes take bits 0-23 and make no cap, so the value sits at 24 with default
  // bounds 0..0.
  EXPECT_THAT(values(caps, kIn), ElementsAre(ValueView{0xFF00, 6, 6, 0, 24, 8, 1, 0, 0, 0, 0, false}));
  // ID byte, three pad bytes, one value byte.
  EXPECT_EQ(caps.reportLength[kIn], 5);
}

TEST(DescriptorItems, WithoutReportIdsEveryReportIsIdZero) {
  const HidCollectionCaps caps = parseOne(
      inCollection({0x75, 0x08, 0x95, 0x03, 0x09, 0x05, 0x81, 0x02, 0x95, 0x05, 0xB1, 0x02}));
  EXPECT_FALSE(caps.usesReportIds);
  // Everything is filed under ID 0 for each type that has a field, so feature is listed and output
  // is not.
  EXPECT_EQ(caps.reportIds[kIn], std::vector<uint8_t>{0});
  EXPECT_THAT(caps.reportIds[kOut], IsEmpty());
  EXPECT_EQ(caps.reportIds[kFeat], std::vector<uint8_t>{0});
  // The ID byte is counted even though the device sends none.
  EXPECT_EQ(caps.reportLength[kIn], 4);
  // No output field, so no output report length.
  EXPECT_EQ(caps.reportLength[kOut], 0);
  // Five feature bytes plus the ID byte.
  EXPECT_EQ(caps.reportLength[kFeat], 6);
}

TEST(DescriptorItems, OffsetsRunPerReportTypeAndId) {
  const auto parsed = parseReportDescriptor(
      inCollection({0x75, 0x08, 0x95, 0x01, 0x85, 0x01, 0x81, 0x02, 0x91, 0x02, 0x85, 0x02, 0x81, 0x02, 0x85, 0x01,
                    0x81, 0x02}) +
      // A second collection reusing ID 1 continues where the first left off.
      inCollection({0x75, 0x08, 0x95, 0x01, 0x85, 0x01, 0x81, 0x02}));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->collections.size(), 2u);
  const HidCollectionCaps& first = parsed->collections[0];
  const HidCollectionCaps& second = parsed->collections[1];
  // Offsets run separately per type and ID: report 1 input takes 0 and then 8, report 2 starts at
  // 0 again, and output report 1 starts at 0; the second collection's report 1 input continues at
  // 16.
  EXPECT_THAT(values(first, kIn),
              ElementsAre(ValueView{0xFF00, 0, 0, 1, 0, 8, 1, 0, 0, 0, 0, false},
                          ValueView{0xFF00, 0, 0, 2, 0, 8, 1, 0, 0, 0, 0, false},
                          ValueView{0xFF00, 0, 0, 1, 8, 8, 1, 0, 0, 0, 0, false}));
  EXPECT_THAT(values(first, kOut), ElementsAre(ValueView{0xFF00, 0, 0, 1, 0, 8, 1, 0, 0, 0, 0, false}));
  EXPECT_THAT(values(second, kIn), ElementsAre(ValueView{0xFF00, 0, 0, 1, 16, 8, 1, 0, 0, 0, 0, false}));
  // Both collections give 4: the ID byte plus the three bytes that report 1 spans across the
  // descriptor.
  EXPECT_EQ(first.reportLength[kIn], 4);
  EXPECT_EQ(second.reportLength[kIn], 4);
  // Output report 1 has one byte after the ID.
  EXPECT_EQ(first.reportLength[kOut], 2);
}

// ---------------------------------------------------------------------------------------
// How usages and elements become caps.

struct UsageCase {
  const char* name;
  Bytes usages;  // local items before the field
  uint8_t reportSize;
  uint8_t reportCount;
  uint8_t flags;
  std::vector<ButtonView> buttons;
  std::vector<ValueView> values;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Each row is one input field on the default vendor page 0xFF00 from inCollection; flags 0x02 make
// a variable field, 0x00 an array. In LastValueUsageTakesExtraElements two usages over four
// elements leave 3 elements on the second cap; ButtonUsageGapsSplit merges 1 and 2 but not 7 or
// the later 3.
const UsageCase kUsageCases[] = {
    {"ValueUsagesOneCapEach", {0x09, 0x30, 0x09, 0x31, 0x09, 0x32}, 8, 3, 0x02, {},
     {{0xFF00, 0x30, 0x30, 0, 0, 8, 1, 0, 0, 0, 0, false},
      {0xFF00, 0x31, 0x31, 0, 8, 8, 1, 0, 0, 0, 0, false},
      {0xFF00, 0x32, 0x32, 0, 16, 8, 1, 0, 0, 0, 0, false}}},
    {"LastValueUsageTakesExtraElements", {0x09, 0x30, 0x09, 0x31}, 8, 4, 0x02, {},
     {{0xFF00, 0x30, 0x30, 0, 0, 8, 1, 0, 0, 0, 0, false}, {0xFF00, 0x31, 0x31, 0, 8, 8, 3, 0, 0, 0, 0, false}}},
    {"ValueUsagesWithoutElementsDropped", {0x09, 0x30, 0x09, 0x31, 0x09, 0x32}, 8, 2, 0x02, {},
     {{0xFF00, 0x30, 0x30, 0, 0, 8, 1, 0, 0, 0, 0, false}, {0xFF00, 0x31, 0x31, 0, 8, 8, 1, 0, 0, 0, 0, false}}},
    {"ValueRangeIsOneCap", {0x19, 0x10, 0x29, 0x13}, 16, 4, 0x02, {},
     {{0xFF00, 0x10, 0x13, 0, 0, 16, 4, 0, 0, 0, 0, true}}},
    {"ValueRangeThenUsage", {0x19, 0x10, 0x29, 0x11, 0x09, 0x20}, 8, 3, 0x02, {},
     {{0xFF00, 0x10, 0x11, 0, 0, 8, 2, 0, 0, 0, 0, true}, {0xFF00, 0x20, 0x20, 0, 16, 8, 1, 0, 0, 0, 0, false}}},
    {"ValueWithoutUsage", {}, 8, 2, 0x02, {}, {{0xFF00, 0, 0, 0, 0, 8, 2, 0, 0, 0, 0, false}}},
    // Usage maximum written before the minimum still pairs.
    {"RangeMaximumFirst", {0x29, 0x08, 0x19, 0x01}, 1, 8, 0x02, {{0xFF00, 1, 8, 0, 0, 1, 8, 0, 0, true, false}}, {}},
    {"ConsecutiveButtonUsagesMerge", {0x09, 0x01, 0x09, 0x02, 0x09, 0x03}, 1, 3, 0x02,
     {{0xFF00, 1, 3, 0, 0, 1, 3, 0, 0, true, false}}, {}},
    {"ButtonUsageGapsSplit", {0x09, 0x01, 0x09, 0x02, 0x09, 0x07, 0x09, 0x03}, 1, 4, 0x02,
     {{0xFF00, 1, 2, 0, 0, 1, 2, 0, 0, true, false},
      {0xFF00, 7, 7, 0, 2, 1, 1, 0, 0, false, false},
      {0xFF00, 3, 3, 0, 3, 1, 1, 0, 0, false, false}}, {}},
    // Consecutive numbers on different pages are different buttons.
    {"ButtonPageChangeSplits", {0x0B, 0x01, 0x00, 0x09, 0x00, 0x0B, 0x02, 0x00, 0x0C, 0x00}, 1, 2, 0x02,
     {{0x09, 1, 1, 0, 0, 1, 1, 0, 0, false, false}, {0x0C, 2, 2, 0, 1, 1, 1, 0, 0, false, false}}, {}},
    {"ArrayRangeFromUsageMinMax", {0x19, 0x04, 0x29, 0x65}, 8, 6, 0x00,
     {{0xFF00, 0x04, 0x65, 0, 0, 8, 6, 0, 0, true, true}}, {}},
    {"ArrayRangeFromExplicitUsages", {0x09, 0x20, 0x09, 0x21, 0x09, 0x24}, 8, 1, 0x00,
     {{0xFF00, 0x20, 0x24, 0, 0, 8, 1, 0, 0, true, true}}, {}},
    {"ArrayUsagesOutOfOrder", {0x09, 0x24, 0x09, 0x20, 0x09, 0x21}, 8, 1, 0x00,
     {{0xFF00, 0x20, 0x24, 0, 0, 8, 1, 0, 0, true, true}}, {}},
    {"ArrayOf65536Usages", {0x19, 0x00, 0x2A, 0xFF, 0xFF}, 16, 2, 0x00,
     {{0xFF00, 0x0000, 0xFFFF, 0, 0, 16, 2, 0, 0, true, true}}, {}},
    // Alternatives inside a delimited set stand for one usage: the first is kept.
    {"DelimitedAlternatives", {0xA9, 0x01, 0x09, 0x40, 0x09, 0x41, 0xA9, 0x00, 0x09, 0x50}, 8, 2, 0x02, {},
     {{0xFF00, 0x40, 0x40, 0, 0, 8, 1, 0, 0, 0, 0, false}, {0xFF00, 0x50, 0x50, 0, 8, 8, 1, 0, 0, 0, 0, false}}},
};

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, Caps) {
  const UsageCase& c = GetParam();
  // Report size and count come after each row's local items, so only the usages differ.
  const HidCollectionCaps caps =
      parseOne(inCollection(c.usages + Bytes{0x75, c.reportSize, 0x95, c.reportCount, 0x81, c.flags}));
  // For arrays the cap range runs from the smallest to the largest usage given, with gaps and
  // order ignored: 0x20, 0x21, 0x24 give 0x20-0x24, and so do 0x24, 0x20, 0x21.
  EXPECT_THAT(buttons(caps, kIn), ElementsAreArray(c.buttons));
  // Value fields get one cap per usage and drop usages beyond the element count, while a usage
  // range stays one cap.
  EXPECT_THAT(values(caps, kIn), ElementsAreArray(c.values));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, UsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoundsCase {
  const char* name;
  Bytes items;
  // Physical bounds stay 0 when the row gives none.
  int32_t logicalMin, logicalMax, physicalMin, physicalMax;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

// A maximum that reads negative next to a non-negative minimum is meant unsigned.
const BoundsCase kBounds[] = {
    {"SignedPair", {0x15, 0x81, 0x25, 0x7F, 0x35, 0x9C, 0x45, 0x64}, -127, 127, -100, 100},
    {"OneByteMaximumUnsigned", {0x15, 0x00, 0x25, 0xFF, 0x35, 0x00, 0x45, 0xC8}, 0, 255, 0, 200},
    {"TwoByteMaximumUnsigned", {0x15, 0x00, 0x26, 0xFF, 0xFF}, 0, 65535, 0, 0},
    {"MaximumBeforeMinimum", {0x25, 0xFF, 0x15, 0x00}, 0, 255, 0, 0},
    {"NegativeMinimumKeepsSignedMaximum", {0x15, 0xFF, 0x25, 0xFF}, -1, -1, 0, 0},
    {"FourByteValues", {0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F}, INT32_MIN, INT32_MAX, 0, 0},
};

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsTest, LogicalAndPhysicalRange) {
  const BoundsCase& c = GetParam();
  const HidCollectionCaps caps =
      parseOne(inCollection(c.items + Bytes{0x09, 0x30, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02}));
  ASSERT_EQ(caps.valueCaps[kIn].size(), 1u);
  const HidValueCap& cap = caps.valueCaps[kIn][0];
  EXPECT_EQ(cap.logicalMin, c.logicalMin);
  EXPECT_EQ(cap.logicalMax, c.logicalMax);
  EXPECT_EQ(cap.physicalMin, c.physicalMin);
  // In OneByteMaximumUnsigned 0xFF would read -1, but the minimum is 0, so it becomes 255, and
  // physical 0xC8 becomes 200 the same way; with minimum -1, as in
  // NegativeMinimumKeepsSignedMaximum, it stays -1.
  EXPECT_EQ(cap.physicalMax, c.physicalMax);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, BoundsTest, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptorCollections, TopLevelCollectionOfAnyTypeWithNesting) {
  // A physical collection at the top, then an application one holding a logical collection.
  const auto parsed = parseReportDescriptor(Bytes{0x05, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x01,
                                                  0x81, 0x02, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                                  0xA1, 0x02, 0x09, 0xE9, 0x81, 0x02, 0xC0, 0xC0});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->collections.size(), 2u);
  EXPECT_EQ(parsed->collections[0].usagePage, 0x01);
  // The physical collection at the top counts as a top-level collection, just like the application
  // one.
  EXPECT_EQ(parsed->collections[0].usage, 0x01);
  EXPECT_EQ(parsed->collections[1].usagePage, 0x0C);
  EXPECT_EQ(parsed->collections[1].usage, 0x01);
  // The nested logical collection adds no caps of its own: its value belongs to the second
  // collection, at offset 8 because the first collection's 8-bit field already used report 0.
  EXPECT_THAT(values(parsed->collections[1], kIn),
              ElementsAre(ValueView{0x0C, 0xE9, 0xE9, 0, 8, 8, 1, 0, 0, 0, 0, false}));
}

}  // namespace
}  // namespace zarvix::transport
