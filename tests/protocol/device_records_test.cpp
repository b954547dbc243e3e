/*
 * Checks the byte layouts for talking to the device: command frames with their checksum, the
 * device-info block, the macro blob, the lighting and colour tables, and the status block. Each
 * test fills bytes by hand or through a builder and reads them back at fixed offsets. Multi-byte
 * fields are little-endian throughout, and readLe16 decodes them.
 */
#include "protocol/command_report.h"
#include "protocol/device_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvix::protocol {
namespace {

// ---- Command report ----------------------------------------------------------------------

TEST(CommandReport, BeginAccessCarriesChecksumOneZero) {
  // BeginAccess frames carry report byte 0x04 and command byte 0x01 with nothing else set, so the
  // checksum is just the command byte: 01 00.
  const ReportFrame frame = makeCommand(Command::BeginAccess);
  EXPECT_EQ(frame[0], 0x04);
  EXPECT_EQ(frame[1], 0x01);
  EXPECT_EQ(frame[2], 0x00);
  EXPECT_EQ(frame[3], 0x01);
  // Every byte after the command byte must stay zero when no length, offset or payload is given.
  for (std::size_t i = 4; i < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << "byte " << i;
}

TEST(CommandReport, ChecksumSumsBytesThreeToEndLittleEndian) {
  ReportFrame frame{};
  // Byte 0 is the report byte, and bytes 1 and 2 hold the checksum, so all three must stay out of
  // the sum; with them alone set it is zero.
  frame[0] = 0x04;           // not summed
  frame[1] = frame[2] = 0x77;  // the checksum's own bytes are not summed
  EXPECT_EQ(commandChecksum(frame), 0);
  frame.fill(0xFF);
  // Filling the whole frame with 0xFF counts 61 bytes (3 through 63), which pins the frame at 64
  // bytes.
  EXPECT_EQ(commandChecksum(frame), 61 * 0xFF);
  // Bytes 3..63 at 0xFF sum to 15555 = 0x3CC3: stored C3 3C.
  sealCommand(frame);
  EXPECT_EQ(frame[1], 15555 & 0xFF);
  EXPECT_EQ(frame[2], 15555 >> 8);
  EXPECT_TRUE(checksumMatches(frame));
  // Flipping one summed byte must break the match.
  frame[40] ^= 1;
  EXPECT_FALSE(checksumMatches(frame));
}

TEST(CommandReport, MakeCommandPlacesLengthOffsetAndPayloadAndSealsLast) {
  const std::vector<uint8_t> payload = {1, 2, 3};
  // The layout is command at 3, length at 4, offset at 5..6 little-endian (0x0119 stored as 19
  // 01), byte 7 zero, and the payload from 8.
  const ReportFrame frame = makeCommand(Command::WriteSettings, 3, 0x0119, payload);
  EXPECT_EQ(frame[3], 0x06);
  EXPECT_EQ(frame[4], 3);
  EXPECT_EQ(frame[5], 0x19);
  EXPECT_EQ(frame[6], 0x01);
  EXPECT_EQ(frame[7], 0);
  EXPECT_EQ(frame[8], 1);
  EXPECT_EQ(frame[10], 3);
  // The checksum is taken after the fields are placed, so it covers command, length, both offset
  // bytes and the payload.
  EXPECT_EQ(readLe16(&frame[1]), 0x06 + 3 + 0x19 + 0x01 + 1 + 2 + 3);
}

TEST(CommandReport, LocksFollowTheCommand) {
  // Lighting commands take the lighting lock, fixed-chunk writes take none, and the listed
  // remaining commands take the command lock.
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
  // Byte 5 is the key count and byte 6 is the macro capacity field, which is read as 4096 when set
  // to 32.
  info.bytes[5] = 126;
  info.bytes[6] = 32;
  info.bytes[9] = 0x34;
  // Bytes 9..10 are the model code, byte 11 is the DPI step, 12..13 the largest DPI position and
  // 14..15 the lowest DPI, each pair little-endian.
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
  // The table length is three bytes per key: 126 keys give 378.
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
  // 60 bytes is a 16-byte header, two 2-byte offsets (20), the first macro's 4-byte head and 3
  // four-byte events (to 36), then 4 + 5*4 for the second.
  EXPECT_EQ(macroBlobSize(macros), 60u);
  const std::vector<uint8_t> blob = buildMacroBlob(macros);
  ASSERT_EQ(blob.size(), 60u);
  EXPECT_EQ(blob[0], 0xAA);
  EXPECT_EQ(blob[1], 0x55);
  EXPECT_EQ(readLe16(&blob[2]), 60);
  EXPECT_EQ(readLe16(&blob[4]), 2);
  // Bytes 6..15 of the header are reserved zeros.
  for (std::size_t i = 6; i < 16; ++i) EXPECT_EQ(blob[i], 0) << "reserved byte " << i;
  // The offset table starts at 16 and points at each macro's head, whose first two bytes are its
  // event count.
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
  // One macro of one event: 16 + 2 + 4 + 4 = 26 bytes, with the event at 22.
  const std::vector<MacroEvents> macros = {{{0x1234, 0xFF, false, 9}}};
  const auto blob = buildMacroBlob(macros);
  ASSERT_EQ(blob.size(), 26u);
  EXPECT_EQ(readLe16(&blob[22]), 0x1234);
  // A type of 0xFF loses its top bit because bit 7 is the down flag, which is false here.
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
  // 16 + 2 + 4 + 16400*4 = 65622, which does not fit the 16-bit size field, so the builder returns
  // an empty blob.
  const auto macros = macrosWithEvents({16400});
  EXPECT_GT(macroBlobSize(macros), 0xFFFFu);
  EXPECT_TRUE(buildMacroBlob(macros).empty());
}

// ---- Frames and colours --------------------------------------------------------------------

TEST(LightFrame, SlotsAreScaledByIntensityAndBounded) {
  LightFrame frame{};
  // Each channel is scaled as value * intensity / 256, rounded down: 255 gives 254, 128 gives 127
  // and 10 gives 9.
  EXPECT_TRUE(setFrameSlot(frame, 0, 255, 128, 10, 255));
  EXPECT_EQ(frame[0], 254);
  EXPECT_EQ(frame[1], 127);
  EXPECT_EQ(frame[2], 9);
  // Slot 125 starts at byte 375, three bytes per slot, and 200 at intensity 128 gives 100; slot
  // 126 lies past the end and is refused.
  EXPECT_TRUE(setFrameSlot(frame, 125, 200, 200, 200, 128));
  EXPECT_EQ(frame[375], 100);
  EXPECT_FALSE(setFrameSlot(frame, 126, 1, 1, 1, 255));
  std::vector<uint8_t> table(6, 0);
  // A colour slot is written unscaled at three bytes per slot; a slot past the table's end is
  // refused and leaves the table as it was.
  EXPECT_TRUE(setColourSlot(table, 1, 1, 2, 3));
  EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 1, 2, 3}));
  EXPECT_FALSE(setColourSlot(table, 2, 1, 2, 3));
}

TEST(StatusBlock, AttachmentMarkAndBattery) {
  StatusBlock status;
  status.bytes = {1, 2, 3, 4, 77, 6};
  // Attachment is recorded as 1 or 0 in byte 3, and the battery level is read from byte 4.
  status.markAttachment(true);
  EXPECT_EQ(status.bytes[3], 1);
  status.markAttachment(false);
  EXPECT_EQ(status.bytes[3], 0);
  EXPECT_EQ(status.batteryLevel(), 77);
}

}  // namespace
}  // namespace zarvix::protocol
