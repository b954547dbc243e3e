// The keyboard's own records: slot maps and the settings block.

#include "keyboard/keyboard_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvix::keyboard {
namespace {

using protocol::setKeyCodeAt;

// Each default key code is searched for in the device's key table of 3 bytes per slot. The first
// matching slot below the key count becomes keySlots, and that slot's entry in the LED table
// becomes ledSlots.
TEST(SlotMaps, MatchFirstSlotAndLeaveMissingKeysUnmapped) {
  // Four slots of three bytes each, all zero until set below.
  std::vector<uint8_t> table(4 * 3, 0);
  protocol::setKeyCodeAt(table, 0, {0x20, 0, 0x29});
  protocol::setKeyCodeAt(table, 1, {0x20, 0, 0x04});
  protocol::setKeyCodeAt(table, 2, {0x20, 0, 0x29});  // duplicate: the first slot wins
  protocol::setKeyCodeAt(table, 3, {0x20, 0, 0x05});  // beyond the key count below
  const std::vector<uint8_t> leds = {9, 8, 7, 6};
  const std::vector<KeyCode> defaults = {{0x20, 0, 0x04}, {0x20, 0, 0x29}, {0x20, 0, 0x05}, {0x30, 0xE9, 0}};
  // Key count 3 limits the search to slots 0 to 2, so the code stored only in slot 3 is never
  // matched.
  const SlotMaps maps = buildSlotMaps(defaults, table, leds, 3);
  // Trace: position 0 matches slot 1, which has LED 8. Position 1 matches slot 0 before its
  // duplicate in slot 2, which gives LED 9. Position 2 exists only past the key count, and
  // position 3 appears nowhere.
  EXPECT_EQ(maps.keySlots, (std::vector<uint8_t>{1, 0, kNoSlot, kNoSlot}));
  EXPECT_EQ(maps.ledSlots, (std::vector<uint8_t>{8, 9, kNoSlot, kNoSlot}));
}

TEST(SlotMaps, ShortTablesNeverReadPastTheirEnd) {
  const std::vector<uint8_t> table = {0x20, 0, 0x04, 0x20};  // one whole slot and a stub
  const std::vector<uint8_t> leds;                            // no LED table at all
  const std::vector<KeyCode> defaults = {{0x20, 0, 0x04}, {0x20, 0, 0}};
  // Key count 170 is far larger than the table, so the search stops at the one whole slot. With an
  // empty LED table, even the matched position 0 gets no LED slot.
  const SlotMaps maps = buildSlotMaps(defaults, table, leds, 170);
  EXPECT_EQ(maps.keySlots, (std::vector<uint8_t>{0, kNoSlot}));
  EXPECT_EQ(maps.ledSlots, (std::vector<uint8_t>{kNoSlot, kNoSlot}));
  // Slot 1 would need bytes 3 to 5 of a 4-byte table, so it reads as an empty KeyCode.
  EXPECT_EQ(protocol::keyCodeAt(table, 1), KeyCode{});
  std::vector<uint8_t> writable(4, 0);
  // The same bound makes the write fail, and it leaves every byte untouched.
  EXPECT_FALSE(protocol::setKeyCodeAt(writable, 1, {1, 2, 3}));
  EXPECT_EQ(writable, (std::vector<uint8_t>(4, 0)));
}

// ---- Settings block ------------------------------------------------------------------------

TEST(KeyboardSettingsBlock, EncodesEveryByteAtItsPlace) {
  KeyboardSettings s;
  s.modeCode = 7;
  s.brightness = 3;
  s.speed = 1;
  s.direction = 1;
  s.multiColour = 1;
  s.red = 10;
  s.green = 20;
  s.blue = 30;
  s.secondMode = 5;
  s.wFlag = 1;
  s.key6Flag = 1;
  s.winLock = 1;
  s.pollingRate = 2;
  s.customGroup = 3;
  // Each field has one fixed byte: mode 1, brightness 2, inverted speed 3, direction 4,
  // multi-colour 5, red, green and blue 6 to 8, second mode 18, the three flags 19 to 21, polling
  // rate 22 and custom group 25. Byte 0 and all other bytes stay zero.
  KeyboardSettingsBlock expected{};
  expected[1] = 7;
  expected[2] = 3;
  expected[3] = 3;  // 4 - speed
  expected[4] = expected[5] = 1;
  expected[6] = 10;
  expected[7] = 20;
  expected[8] = 30;
  expected[18] = 5;
  expected[19] = expected[20] = expected[21] = 1;
  expected[22] = 2;
  expected[25] = 3;
  EXPECT_EQ(encodeSettings(s), expected);
}

// Mode codes 29 and 30 are written as 0xFE, and other codes pass through unchanged. Speed and
// brightness above 4 are clamped to 4 before the speed is inverted, so speed 9 gives byte 0 and
// speed 0 gives byte 4.
TEST(KeyboardSettingsBlock, ModeCodeAndLevelsOnTheWayOut) {
  struct Case {
    uint8_t mode, speed, brightness;
    uint8_t byte1, byte2, byte3;
  } cases[] = {
      {0, 0, 0, 0, 0, 4},     {7, 4, 4, 7, 4, 0},
      {28, 2, 2, 28, 2, 2},   {29, 2, 2, 0xFE, 2, 2},   // streamed by the program
      {30, 2, 2, 0xFE, 2, 2}, {31, 9, 9, 31, 4, 0},    // hand-edited levels
  };
  for (const Case& c : cases) {
    KeyboardSettings s;
    s.modeCode = c.mode;
    s.speed = c.speed;
    s.brightness = c.brightness;
    const auto b = encodeSettings(s);
    EXPECT_EQ(b[1], c.byte1) << int(c.mode);
    EXPECT_EQ(b[2], c.byte2) << int(c.mode);
    EXPECT_EQ(b[3], c.byte3) << int(c.mode);
  }
}

// Decoding reverses the encoding field by field, including the 4-minus speed. Fields that were
// never set, such as key6Flag, read back as 0.
TEST(KeyboardSettingsBlock, DecodeRoundTripsAndKeepsModeOnFe) {
  KeyboardSettings s;
  s.modeCode = 12;
  s.brightness = 2;
  s.speed = 3;
  s.red = 1;
  s.green = 2;
  s.blue = 3;
  s.secondMode = 4;
  s.wFlag = 1;
  s.winLock = 1;
  s.customGroup = 2;
  auto block = encodeSettings(s);
  DecodedSettings d = decodeSettings(block);
  EXPECT_EQ(d.modeCode, std::optional<uint8_t>(12));
  EXPECT_EQ(d.brightness, 2);
  EXPECT_EQ(d.speed, 3);
  EXPECT_EQ(d.red, 1);
  EXPECT_EQ(d.blue, 3);
  EXPECT_EQ(d.secondMode, 4);
  EXPECT_EQ(d.wFlag, 1);
  EXPECT_EQ(d.key6Flag, 0);
  EXPECT_EQ(d.winLock, 1);
  EXPECT_EQ(d.customGroup, 2);

  // A mode byte of 0xFE decodes to no mode code, and resolveModeIndex then keeps the current mode.
  block[1] = 0xFE;
  EXPECT_FALSE(decodeSettings(block).modeCode.has_value());
}

// Brightness bytes above 4 read back as 4. The speed byte is clamped to 4 before it is inverted,
// so 9 and 255 both give speed 0 and 0 gives speed 4.
TEST(KeyboardSettingsBlock, LevelsReadBackAreClampedBeforeTheyIndexAnything) {
  struct Case {
    uint8_t byte2, byte3, brightness, speed;
  } cases[] = {{0, 4, 0, 0}, {4, 0, 4, 4}, {200, 9, 4, 0}, {5, 255, 4, 0}};
  for (const Case& c : cases) {
    KeyboardSettingsBlock b{};
    b[2] = c.byte2;
    b[3] = c.byte3;
    const DecodedSettings d = decodeSettings(b);
    EXPECT_EQ(d.brightness, c.brightness) << int(c.byte2);
    EXPECT_EQ(d.speed, c.speed) << int(c.byte3);
  }
}

// A three-byte block decodes the bytes it has and treats the rest as zero, so the missing speed
// byte 0 becomes speed 4.
TEST(KeyboardSettingsBlock, ShortBlockDecodesAsZeros) {
  const std::vector<uint8_t> stub = {0, 5, 3};
  const DecodedSettings d = decodeSettings(stub);
  EXPECT_EQ(d.modeCode, std::optional<uint8_t>(5));
  EXPECT_EQ(d.brightness, 3);
  EXPECT_EQ(d.speed, 4);
  EXPECT_EQ(d.customGroup, 0);
}

// The code is searched for in the list and its index is returned. A code no entry carries becomes
// the index itself, and no code at all returns the current index.
TEST(KeyboardSettingsBlock, ModeCodeResolvesToListIndex) {
  const std::vector<uint8_t> values = {0, 3, 1, 2, 29, 30};
  struct Case {
    std::optional<uint8_t> code;
    uint8_t current;
    uint8_t index;
  } cases[] = {
      {3, 0, 1},             // found
      {30, 0, 5},            // found, last entry
      {17, 0, 17},           // no entry carries it: the code is the index
      {std::nullopt, 4, 4},  // 0xFE: the current mode stays
  };
  for (const Case& c : cases) EXPECT_EQ(resolveModeIndex(c.code, values, c.current), c.index);
}

}  // namespace
}  // namespace zarvix::keyboard
