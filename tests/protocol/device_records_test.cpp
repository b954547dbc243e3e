#include "keyboard/command_report.h"
#include "keyboard/device_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvix::keyboard {
namespace {

// ---- Command report ----------------------------------------------------------------------

TEST(CommandReport, BeginAccessCarriesChecksumOneZero) {
  const ReportFrame frame = makeCommand(Command::BeginAccess);
  EXPECT_EQ(frame[0], 0x04);
  EXPECT_EQ(frame[1], 0x01);
  EXPECT_EQ(frame[2], 0x00);
  EXPECT_EQ(frame[3], 0x01);
  for (std::size_t i = 4; i < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << "byte " << i;
}

TEST(CommandReport, ChecksumSumsBytesThreeToEndLittleEndian) {
  ReportFrame frame{};
  frame[0] = 0x04;           // not summed
  frame[1] = frame[2] = 0x77;  // the checksum's own bytes are not summed
  EXPECT_EQ(commandChecksum(frame), 0);
  frame.fill(0xFF);
  EXPECT_EQ(commandChecksum(frame), 61 * 0xFF);
  // Bytes 3..63 at 0xFF sum to 15555 = 0x3CC3: stored C3 3C.
  sealCommand(frame);
  EXPECT_EQ(frame[1], 15555 & 0xFF);
  EXPECT_EQ(frame[2], 15555 >> 8);
  EXPECT_TRUE(checksumMatches(frame));
  frame[40] ^= 1;
  EXPECT_FALSE(checksumMatches(frame));
}

TEST(CommandReport, MakeCommandPlacesLengthOffsetAndPayloadAndSealsLast) {
  const std::vector<uint8_t> payload = {1, 2, 3};
  const ReportFrame frame = makeCommand(Command::WriteSettings, 3, 0x0119, payload);
  EXPECT_EQ(frame[3], 0x06);
  EXPECT_EQ(frame[4], 3);
  EXPECT_EQ(frame[5], 0x19);
  EXPECT_EQ(frame[6], 0x01);
  EXPECT_EQ(frame[7], 0);
  EXPECT_EQ(frame[8], 1);
  EXPECT_EQ(frame[10], 3);
  EXPECT_EQ(readLe16(&frame[1]), 0x06 + 3 + 0x19 + 0x01 + 1 + 2 + 3);
}

TEST(CommandReport, LocksFollowTheCommand) {
  EXPECT_EQ(lockOf(Command::WriteCustomColours), CommandLock::Lighting);
  EXPECT_EQ(lockOf(Command::StreamFrame), CommandLock::Lighting);
  EXPECT_EQ(lockOf(Command::WriteFixedChunks), CommandLock::None);
  for (Command c : {Command::BeginAccess, Command::EndAccess, Command::ReadDeviceInfo, Command::WriteKeyTable,
                    Command::WriteMacros, Command::ReadStatus, Command::LinkQuery})
    EXPECT_EQ(lockOf(c), CommandLock::Command) << int(c);
}

// ---- Device info and key tables ------------------------------------------------------------

TEST(DeviceInfoBlock, ReadsEveryTabledField) {
  DeviceInfoBlock info;
  info.bytes[5] = 126;
  info.bytes[6] = 32;
  info.bytes[9] = 0x34;
  info.bytes[10] = 0x12;
  info.bytes[11] = 50;
  info.bytes[12] = 0x20;
  info.bytes[13] = 0x03;
  info.bytes[14] = 0x64;
  info.bytes[15] = 0x00;
  EXPECT_EQ(info.keyCount(), 126);
  EXPECT_EQ(info.macroCapacity(), 4096u);
  EXPECT_EQ(info.modelCode(), 0x1234);
  EXPECT_EQ(info.dpiStep(), 50);
  EXPECT_EQ(info.largestDpiPosition(), 0x0320);
  EXPECT_EQ(info.lowestDpi(), 100);
  EXPECT_EQ(info.tableLength(), 378u);
}

TEST(DeviceInfoBlock, KeyCountAbove170IsRefused) {
  struct Case {
    uint8_t keys;
    bool accepted;
  } cases[] = {{0, true}, {126, true}, {170, true}, {171, false}, {255, false}};
  for (const Case& c : cases) {
    DeviceInfoBlock info;
    info.bytes[5] = c.keys;
    EXPECT_EQ(info.tableLengthAccepted(), c.accepted) << int(c.keys);
  }
}

TEST(SlotMaps, MatchFirstSlotAndLeaveMissingKeysUnmapped) {
  std::vector<uint8_t> table(4 * 3, 0);
  setKeyCodeAt(table, 0, {0x20, 0, 0x29});
  setKeyCodeAt(table, 1, {0x20, 0, 0x04});
  setKeyCodeAt(table, 2, {0x20, 0, 0x29});  // duplicate: the first slot wins
  setKeyCodeAt(table, 3, {0x20, 0, 0x05});  // beyond the key count below
  const std::vector<uint8_t> leds = {9, 8, 7, 6};
  const std::vector<KeyCode> defaults = {{0x20, 0, 0x04}, {0x20, 0, 0x29}, {0x20, 0, 0x05}, {0x30, 0xE9, 0}};
  const SlotMaps maps = buildSlotMaps(defaults, table, leds, 3);
  EXPECT_EQ(maps.keySlots, (std::vector<uint8_t>{1, 0, kNoSlot, kNoSlot}));
  EXPECT_EQ(maps.ledSlots, (std::vector<uint8_t>{8, 9, kNoSlot, kNoSlot}));
}

TEST(SlotMaps, ShortTablesNeverReadPastTheirEnd) {
  const std::vector<uint8_t> table = {0x20, 0, 0x04, 0x20};  // one whole slot and a stub
  const std::vector<uint8_t> leds;                            // no LED table at all
  const std::vector<KeyCode> defaults = {{0x20, 0, 0x04}, {0x20, 0, 0}};
  const SlotMaps maps = buildSlotMaps(defaults, table, leds, 170);
  EXPECT_EQ(maps.keySlots, (std::vector<uint8_t>{0, kNoSlot}));
  EXPECT_EQ(maps.ledSlots, (std::vector<uint8_t>{kNoSlot, kNoSlot}));
  EXPECT_EQ(keyCodeAt(table, 1), KeyCode{});
  std::vector<uint8_t> writable(4, 0);
  EXPECT_FALSE(setKeyCodeAt(writable, 1, {1, 2, 3}));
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

  block[1] = 0xFE;
  EXPECT_FALSE(decodeSettings(block).modeCode.has_value());
}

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

TEST(KeyboardSettingsBlock, ShortBlockDecodesAsZeros) {
  const std::vector<uint8_t> stub = {0, 5, 3};
  const DecodedSettings d = decodeSettings(stub);
  EXPECT_EQ(d.modeCode, std::optional<uint8_t>(5));
  EXPECT_EQ(d.brightness, 3);
  EXPECT_EQ(d.speed, 4);
  EXPECT_EQ(d.customGroup, 0);
}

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

// ---- Macro blob ----------------------------------------------------------------------------

std::vector<MacroEvents> macrosWithEvents(std::initializer_list<std::size_t> counts) {
  std::vector<MacroEvents> macros;
  for (std::size_t n : counts) {
    MacroEvents events;
    for (std::size_t i = 0; i < n; ++i)
      events.push_back({static_cast<uint16_t>(100 + i), 1, i % 2 == 0, static_cast<uint8_t>(0x04 + i)});
    macros.push_back(events);
  }
  return macros;
}

TEST(MacroBlob, TwoMacrosOfThreeAndFiveEventsLayout) {
  const auto macros = macrosWithEvents({3, 5});
  EXPECT_EQ(macroBlobSize(macros), 60u);
  const std::vector<uint8_t> blob = buildMacroBlob(macros);
  ASSERT_EQ(blob.size(), 60u);
  EXPECT_EQ(blob[0], 0xAA);
  EXPECT_EQ(blob[1], 0x55);
  EXPECT_EQ(readLe16(&blob[2]), 60);
  EXPECT_EQ(readLe16(&blob[4]), 2);
  for (std::size_t i = 6; i < 16; ++i) EXPECT_EQ(blob[i], 0) << "reserved byte " << i;
  EXPECT_EQ(readLe16(&blob[16]), 20);
  EXPECT_EQ(readLe16(&blob[18]), 36);
  EXPECT_EQ(readLe16(&blob[20]), 3);
  EXPECT_EQ(readLe16(&blob[36]), 5);
  // First event of the second macro: delay 100, type 1 with the down bit, button 0x04.
  EXPECT_EQ(readLe16(&blob[40]), 100);
  EXPECT_EQ(blob[42], 0x81);
  EXPECT_EQ(blob[43], 0x04);
  // Second event: an up event keeps bit 7 clear.
  EXPECT_EQ(blob[46], 0x01);
  EXPECT_EQ(blob[47], 0x05);
}

TEST(MacroBlob, TypeKeepsOnlySevenBits) {
  const std::vector<MacroEvents> macros = {{{0x1234, 0xFF, false, 9}}};
  const auto blob = buildMacroBlob(macros);
  ASSERT_EQ(blob.size(), 26u);
  EXPECT_EQ(readLe16(&blob[22]), 0x1234);
  EXPECT_EQ(blob[24], 0x7F);
}

TEST(MacroBlob, OverflowCountsEventsToRemove) {
  struct Case {
    std::size_t size, capacity;
    int overflow;
  } cases[] = {{60, 0, 16}, {60, 60, 0}, {60, 4096, 0}, {61, 60, 1}, {64, 60, 2}, {4200, 4096, 27}};
  for (const Case& c : cases) EXPECT_EQ(macroOverflow(c.size, c.capacity), c.overflow) << c.size << "/" << c.capacity;
}

TEST(MacroBlob, TooLargeForItsSizeFieldIsNotBuilt) {
  const auto macros = macrosWithEvents({16400});
  EXPECT_GT(macroBlobSize(macros), 0xFFFFu);
  EXPECT_TRUE(buildMacroBlob(macros).empty());
}

// ---- Frames and colours --------------------------------------------------------------------

TEST(LightFrame, SlotsAreScaledByIntensityAndBounded) {
  LightFrame frame{};
  EXPECT_TRUE(setFrameSlot(frame, 0, 255, 128, 10, 255));
  EXPECT_EQ(frame[0], 254);
  EXPECT_EQ(frame[1], 127);
  EXPECT_EQ(frame[2], 9);
  EXPECT_TRUE(setFrameSlot(frame, 125, 200, 200, 200, 128));
  EXPECT_EQ(frame[375], 100);
  EXPECT_FALSE(setFrameSlot(frame, 126, 1, 1, 1, 255));
  std::vector<uint8_t> table(6, 0);
  EXPECT_TRUE(setColourSlot(table, 1, 1, 2, 3));
  EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 1, 2, 3}));
  EXPECT_FALSE(setColourSlot(table, 2, 1, 2, 3));
}

TEST(StatusBlock, AttachmentMarkAndBattery) {
  StatusBlock status;
  status.bytes = {1, 2, 3, 4, 77, 6};
  status.markAttachment(true);
  EXPECT_EQ(status.bytes[3], 1);
  status.markAttachment(false);
  EXPECT_EQ(status.bytes[3], 0);
  EXPECT_EQ(status.batteryLevel(), 77);
}

}  // namespace
}  // namespace zarvix::keyboard
