// The command layer against the virtual keyboard, over a real HidChannel.

#include "protocol/command_channel.h"
#include "core/debug_log.h"
#include "keyboard/keyboard_records.h"
#include "sim/keyboard_firmware.h"
#include "support/virtual_keyboard_channel.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace zarvix::protocol {
namespace {

using namespace zarvix::test_support;
using Clock = std::chrono::steady_clock;
using transport::VirtualFault;
using KeyboardCommandsTest = VirtualKeyboardChannelTest;

// Fills n bytes with seed + 7·i, wrapping at 256, so that neighbouring bytes differ; for seed 3,
// byte 37 is 262 mod 256 = 6.
std::vector<uint8_t> pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// ---- Chunking ------------------------------------------------------------------------------

TEST_F(KeyboardCommandsTest, ChunksFollowTheChannelExceptFixedChunks) {
  // Each case runs one command by one attachment and lists the {length, offset} packets that
  // command code produced. Cable packets carry up to 56 bytes and receiver packets up to 24, but
  // fixed chunks are always 56 bytes. Custom colours start at group × 512 (groups 1 → 512), and a
  // frame by receiver sends nothing yet still returns kCommandOk.
  struct Case {
    Via via;
    const char* what;
    uint8_t code;
    int (*run)(CommandChannel&);
    Packets expected;
  } cases[] = {
      {Via::Cable, "info", 0x03, [](CommandChannel& c) { DeviceInfoBlock i; return c.readDeviceInfo(i); },
       {{34, 0}}},
      {Via::Receiver, "info", 0x03, [](CommandChannel& c) { DeviceInfoBlock i; return c.readDeviceInfo(i); },
       {{24, 0}, {10, 24}}},
      {Via::Receiver, "settings at 25", 0x06,
       [](CommandChannel& c) { return c.writeSettings(std::vector<uint8_t>(26, 1), 25); }, {{24, 25}, {2, 49}}},
      {Via::Cable, "colours group 1", 0x0B,
       [](CommandChannel& c) { return c.writeCustomColours(std::vector<uint8_t>(120, 1), 1); },
       {{56, 512}, {56, 568}, {8, 624}}},
      {Via::Receiver, "fixed chunks", 0x17,
       [](CommandChannel& c) { return c.writeFixedChunks(std::vector<uint8_t>(120, 1)); },
       {{56, 0}, {56, 56}, {8, 112}}},
      {Via::Cable, "frame", 0x12,
       [](CommandChannel& c) { return c.streamFrame(LightFrame{}); },
       {{56, 0}, {56, 56}, {56, 112}, {56, 168}, {56, 224}, {56, 280}, {42, 336}}},
      {Via::Receiver, "frame", 0x12, [](CommandChannel& c) { return c.streamFrame(LightFrame{}); }, {}},
      {Via::Receiver, "led slots", 0x1B,
       [](CommandChannel& c) { std::vector<uint8_t> b(512); return c.readLedSlots(b); },
       {{24, 0}, {24, 24}, {24, 48}, {24, 72}, {24, 96}, {6, 120}}},
  };
  // A fresh bus and fixture for each case makes packets() count only that case's traffic. Both
  // devices are closed before open so that the chosen attachment is the only one in use.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(viaName(c.via)) + " " + c.what);
    transport::VirtualBus::instance().unplugAll();
    SetUp();
    channel.wiredDevice().close();
    channel.receiverDevice().close();
    open(c.via);
    EXPECT_EQ(c.run(commands), kCommandOk);
    // LED slots read only 126 bytes (5 × 24 + 6) even though the buffer holds 512, and a 378-byte
    // frame by cable is 6 × 56 + 42.
    EXPECT_EQ(packets(c.code), c.expected);
  }
}

// Runs several multi-packet reads and writes by receiver, where packets are smallest, so the
// firmware's per-request checksum check covers more than ten requests.
TEST_F(KeyboardCommandsTest, EveryRequestCarriesAValidChecksum) {
  open(Via::Receiver);
  DeviceInfoBlock info;
  ASSERT_EQ(commands.readDeviceInfo(info), kCommandOk);
  std::vector<uint8_t> table(kMaxTableBytes);
  ASSERT_EQ(commands.readKeyTable(table), kCommandOk);
  ASSERT_EQ(commands.readLedSlots(table), kCommandOk);
  ASSERT_EQ(commands.writeSettings(std::vector<uint8_t>(26, 0xAB), 0), kCommandOk);
  ASSERT_TRUE(commands.linkQuery());
  const auto requests = firmware->requests();
  ASSERT_GT(requests.size(), 10u);
  for (const auto& r : requests) EXPECT_TRUE(r.checksumOk) << "command " << int(r.code) << " offset " << r.offset;
}

// ---- Round trips ---------------------------------------------------------------------------

class KeyboardRoundTrip : public KeyboardCommandsTest, public ::testing::WithParamInterface<Via> {};

// The settings block for profile 0 goes to settingsOffset(0), and the firmware stores the mode
// code at byte 1 of that block.
TEST_P(KeyboardRoundTrip, SettingsWrittenAreReadBackPerProfile) {
  open(GetParam());
  keyboard::KeyboardSettings s;
  s.modeCode = 9;
  s.brightness = 1;
  s.speed = 4;
  s.red = 0x12;
  s.customGroup = 2;
  const auto block = keyboard::encodeSettings(s);
  ASSERT_EQ(commands.writeSettings(block, keyboard::settingsOffset(0)), kCommandOk);
  EXPECT_EQ(firmware->settingsBlock(0)[1], 9);

  // Switching on the device changes the byte at offset 0, which the one-byte read uses to find the
  // active profile. That profile's block is then read from its own offset.
  firmware->switchProfileOnDevice(2);
  uint8_t active = 0xEE;
  ASSERT_EQ(commands.readSettings({&active, 1}, 0), kCommandOk);
  ASSERT_EQ(active, 2);
  keyboard::KeyboardSettingsBlock readBack{};
  ASSERT_EQ(commands.readSettings(readBack, keyboard::settingsOffset(active)), kCommandOk);
  EXPECT_EQ(readBack, firmware->settingsBlock(2));
  EXPECT_EQ(keyboard::decodeSettings(readBack).brightness, 2) << "profile 2 of the firmware has brightness 4 - 2";
}

// Sends the key table, macros, custom colours, a status read and light control through the
// parameterised attachment, and checks each result against the firmware's state.
TEST_P(KeyboardRoundTrip, KeyTableMacrosColoursAndStatusReachTheDevice) {
  const Via via = GetParam();
  open(via);
  std::vector<uint8_t> table = firmware->keyTable();
  // Only key slot 5 changes, so the equality check shows the whole 378-byte table was written back
  // in the right order.
  setKeyCodeAt(table, 5, {0x70, 0, 1});
  ASSERT_EQ(commands.writeKeyTable(table, 0), kCommandOk);
  EXPECT_EQ(firmware->keyTable(), table);

  const std::vector<MacroEvents> macros = {{{10, 1, true, 4}, {20, 1, false, 4}}, {{30, 2, true, 1}}};
  // The uploaded memory must begin with the blob that buildMacroBlob makes from the same macros,
  // and no event may overflow the capacity the firmware reports.
  const MacroUpload upload = uploadMacroBlob(commands, firmware->info().macroCapacity(), macros);
  EXPECT_EQ(upload.overflowEvents, 0);
  EXPECT_EQ(upload.result, kCommandOk);
  const auto blob = buildMacroBlob(macros);
  const auto memory = firmware->macroMemory();
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), memory.begin()));

  // 378 bytes go into group 2. Group 1 must stay all zero across its 512 bytes, which shows the
  // group offset keeps the groups apart.
  const auto colours = pattern(378, 3);
  ASSERT_EQ(commands.writeCustomColours(colours, 2), kCommandOk);
  const auto group2 = firmware->customColours(2);
  EXPECT_TRUE(std::equal(colours.begin(), colours.end(), group2.begin()));
  EXPECT_EQ(firmware->customColours(1), std::vector<uint8_t>(512, 0));

  firmware->setBatteryLevel(42);
  StatusBlock status;
  ASSERT_EQ(commands.readStatus(status.bytes, 0), kCommandOk);
  EXPECT_EQ(status.batteryLevel(), 42);

  ASSERT_EQ(commands.lightControlOn(), kCommandOk);
  EXPECT_TRUE(firmware->lightControl());
}

// Runs each round trip once by cable and once by receiver, with viaName in the test name.
INSTANTIATE_TEST_SUITE_P(Attachments, KeyboardRoundTrip, ::testing::Values(Via::Cable, Via::Receiver),
                         [](const auto& info) { return std::string(viaName(info.param)); });

TEST_F(KeyboardCommandsTest, FrameIsStreamedByCableOnly) {
  open(Via::Cable);
  LightFrame frame{};
  // Every slot receives its own index as one value, so a frame whose slots were shifted or swapped
  // would not match.
  for (std::size_t s = 0; s < kFrameSlots; ++s) setFrameSlot(frame, s, 255, static_cast<uint8_t>(s), 0, 128);
  ASSERT_EQ(commands.streamFrame(frame), kCommandOk);
  EXPECT_EQ(firmware->frame(), frame);
}

TEST_F(KeyboardCommandsTest, FramePacketsAreDroppedWhileAnotherCommandIsOnTheWire) {
  open(Via::Cable);
  // With a 200 ms reply delay, beginAccess in the other thread keeps the channel busy. The loop
  // waits up to 500 ms for that, so streamFrame starts only once the wire is taken.
  cable->setReplyDelay(200);
  std::thread slow([&] { EXPECT_EQ(commands.beginAccess(), kCommandOk); });
  const auto waitFrom = Clock::now();
  while (!channel.busy() && Clock::now() - waitFrom < std::chrono::milliseconds(500)) std::this_thread::yield();
  ASSERT_TRUE(channel.busy());
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  // Returning in under 150 ms shows the frame was not queued behind the 200 ms reply.
  const auto started = Clock::now();
  EXPECT_EQ(commands.streamFrame(LightFrame{}), kCommandOk);
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(150)) << "dropped, not queued";
  // Capture is turned off before the join so that only lines from this frame are counted.
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  slow.join();
  EXPECT_TRUE(packets(0x12).empty());
  // Seven drop lines, one for each of the seven cable packets of a frame, and no 0x12 packet
  // reached the firmware.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("放弃灯光数据")), 7);
}

TEST_F(KeyboardCommandsTest, CableAndReceiverShareOneKeyboard) {
  open(Via::Cable);
  // Writing the single byte 3 at offset 0 by cable sets the active-profile byte. A second
  // HidChannel by receiver must read that same value from the same firmware.
  ASSERT_EQ(commands.writeSettings(std::vector<uint8_t>{3}, 0), kCommandOk);
  transport::HidChannel other;
  ASSERT_TRUE(other.receiverDevice().open(kReceiverCommand, true, true, true, false));
  other.setMode(transport::kSetModeReceiver);
  other.setOpen(true);
  CommandChannel viaReceiver(other);
  uint8_t active = 0;
  ASSERT_EQ(viaReceiver.readSettings({&active, 1}, 0), kCommandOk);
  EXPECT_EQ(active, 3);
}

// ---- Link ----------------------------------------------------------------------------------

TEST_F(KeyboardCommandsTest, LinkQueryByCableSendsNothing) {
  // By cable, a link query succeeds without sending any request to the firmware.
  open(Via::Cable);
  EXPECT_TRUE(commands.linkQuery());
  EXPECT_TRUE(firmware->requests().empty());
}

TEST_F(KeyboardCommandsTest, ReceiverReportsAKeyboardSwitchedOff) {
  open(Via::Receiver);
  EXPECT_TRUE(commands.linkQuery());
  firmware->setPoweredOn(false);
  EXPECT_FALSE(commands.linkQuery());
  DeviceInfoBlock info;
  // Byte 5 holds the key count, so its value shows whether the failed read touched the block.
  info.bytes[5] = 99;
  EXPECT_EQ(commands.readDeviceInfo(info), kCommandDeviceAbsent);
  EXPECT_EQ(info.keyCount(), 99) << "a failed read leaves the kept block alone";
  EXPECT_EQ(commands.writeSettings(std::vector<uint8_t>(26, 1), 0), kCommandDeviceAbsent);
  EXPECT_EQ(packets(0x06).size(), 1u) << "stops at the first packet";
  firmware->setPoweredOn(true);
  EXPECT_TRUE(commands.linkQuery());
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(KeyboardCommandsTest, StatusErrorsStopAtTheFirstPacket) {
  // The firmware's status byte 0xFF maps to kCommandStatusFailed and 0xFE to
  // kCommandStatusRejected. Requests are cleared for each case, so the 0x07 and 0x15 counts show
  // each command stopped after one packet.
  struct Case {
    uint8_t status;
    int result;
  } cases[] = {{0xFF, kCommandStatusFailed}, {0xFE, kCommandStatusRejected}};
  open(Via::Receiver);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.status));
    firmware->setForcedStatus(c.status);
    firmware->clearRequests();
    std::vector<uint8_t> table(512, 0x5A);
    EXPECT_EQ(commands.readKeyTable(table), c.result);
    EXPECT_EQ(table, std::vector<uint8_t>(512, 0x5A)) << "an error reply's payload is not taken";
    EXPECT_EQ(commands.writeMacros(std::vector<uint8_t>(100, 1)), c.result);
    EXPECT_EQ(commands.beginAccess(), c.result);
    StatusBlock status;
    EXPECT_EQ(commands.readStatus(status.bytes, 0), c.result);
    EXPECT_FALSE(commands.linkQuery());
    EXPECT_EQ(packets(0x07).size(), 1u);
    EXPECT_EQ(packets(0x15).size(), 1u);
  }
  // Once the forced status is cleared, the link query succeeds again, so an error status does not
  // leave the channel unusable.
  firmware->setForcedStatus(0);
  EXPECT_TRUE(commands.linkQuery());
}

TEST_F(KeyboardCommandsTest, ABadChecksumIsRejectedByTheFirmware) {
  open(Via::Cable);
  // Flipping one bit of byte 1 after makeCommand has built the frame leaves the checksum stale.
  // The exchange itself succeeds, but the firmware replies with kStatusRejected and stores
  // nothing.
  ReportFrame request = makeCommand(Command::WriteSettings, 1, 0, std::vector<uint8_t>{7});
  request[1] ^= 0x01;
  ReportFrame reply{};
  std::size_t got = 0;
  ASSERT_EQ(channel.exchange(request.data(), request.size(), reply.data(), reply.size(), &got), 1);
  EXPECT_EQ(reply[kStatusByte], kStatusRejected);
  EXPECT_EQ(firmware->settingsArea()[0], 0) << "nothing written";
}

// A keyboard that misbehaves after `goodPackets` packets of a 7-packet key table read.
TEST_F(KeyboardCommandsTest, MisbehavingReplyMidTransferNeverOverrunsTheBuffer) {
  // A 378-byte table by cable takes seven 56-byte packets. Once goodPackets have arrived, the
  // firmware sends a wrong echo, a short reply, or drops the device when written to.
  struct Case {
    const char* name;
    VirtualFault fault;
    std::size_t goodPackets;
    int result;
  } cases[] = {
      {"wrong echo", VirtualFault::WrongEcho, 2, kCommandNoMatchingReply},
      {"short reply", VirtualFault::ShortReply, 3, kCommandShortReply},
      {"vanished", VirtualFault::VanishOnWrite, 1, kCommandChannelClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport::VirtualBus::instance().unplugAll();
    SetUp();
    channel.wiredDevice().close();
    open(Via::Cable);
    firmware->setFaultAfter(c.goodPackets, c.fault);
    // The table sits in a larger buffer so a write past its end would show.
    std::vector<uint8_t> buffer(600, 0xEE);
    const auto started = Clock::now();
    // Only the first 378 bytes are passed as the table; bytes 378 to 599 keep 0xEE unless
    // something writes past the span.
    const int result = commands.readKeyTable(std::span<uint8_t>(buffer).first(378));
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
    // A vanished device may be noticed when the next packet is sent or when the channel reports
    // closed, so either code is accepted.
    if (c.fault == VirtualFault::VanishOnWrite) {
      EXPECT_TRUE(result == kCommandChannelClosed || result == kCommandWriteFailed) << result;
    } else {
      EXPECT_EQ(result, c.result);
    }
    const auto keys = firmware->keyTable();
    // Bytes before goodPackets × 56 must match the firmware. From there to the end of the buffer
    // every byte must stay 0xEE, so a partly received packet is not copied either. With two good
    // packets, bytes 0–111 match and 112–599 are untouched.
    const std::size_t good = c.goodPackets * 56;
    EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(good), buffer.begin()));
    for (std::size_t i = good; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
  }
}

TEST_F(KeyboardCommandsTest, RequestsThatCannotBeExpressedSendNothing) {
  open(Via::Cable);
  std::vector<uint8_t> small(100);
  std::vector<uint8_t> big(57);
  // The calls run while the array is being initialised, before any request count is checked. Key
  // tables exist only in bank 0 and need 378 bytes, a status read may not exceed 56 bytes, and
  // 0xFFF0 plus 100 bytes passes 0xFFFF.
  struct Case {
    const char* what;
    int result;
    int got;
  } cases[] = {
      {"bank 1", kCommandBadBank, commands.writeKeyTable(std::vector<uint8_t>(378), 1)},
      {"bank -1", kCommandBadBank, commands.writeKeyTable(std::vector<uint8_t>(378), -1)},
      {"short key table source", kCommandBadRequest, commands.writeKeyTable(small, 0)},
      {"short key table buffer", kCommandBadRequest, commands.readKeyTable(small)},
      {"status of 57 bytes", kCommandBadRequest, commands.readStatus(big, 0)},
      {"settings past 16-bit offsets", kCommandBadRequest, commands.readSettings(small, 0xFFF0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << c.what;
  // The firmware must have received no request at all, so every one of these calls failed before
  // anything was sent.
  EXPECT_TRUE(firmware->requests().empty());
}

TEST_F(KeyboardCommandsTest, ClosedChannelSendsNothing) {
  open(Via::Cable);
  // Marks the channel closed without closing the device, so each command must check the channel's
  // open flag before sending.
  channel.setOpen(false);
  DeviceInfoBlock info;
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(commands.beginAccess(), kCommandChannelClosed);
  EXPECT_EQ(commands.readDeviceInfo(info), kCommandChannelClosed);
  EXPECT_EQ(commands.readKeyTable(buffer), kCommandChannelClosed);
  EXPECT_EQ(commands.streamFrame(LightFrame{}), kCommandChannelClosed);
  EXPECT_EQ(commands.readStatus(std::span<uint8_t>(buffer).first(6), 0), kCommandChannelClosed);
  EXPECT_FALSE(commands.linkQuery());
  EXPECT_TRUE(firmware->requests().empty());
}

// ---- Operations built on the commands -------------------------------------------------------

TEST_F(KeyboardCommandsTest, OversizedMacrosSendNothing) {
  open(Via::Cable);
  // Setting the firmware to zero macro units gives a capacity of zero. The eight events are
  // reported as 16 overflow events, and the upload is refused before any packet is sent.
  firmware->setMacroUnits(0);
  const std::vector<MacroEvents> macros = {MacroEvents(3), MacroEvents(5)};
  const MacroUpload upload = uploadMacroBlob(commands, firmware->info().macroCapacity(), macros);
  EXPECT_EQ(upload.overflowEvents, 16);
  EXPECT_TRUE(firmware->requests().empty());
}

TEST_F(KeyboardCommandsTest, EndAccessWaitsTenMilliseconds) {
  open(Via::Cable);
  const auto started = Clock::now();
  // endAccess must not return before kEndAccessDelay has passed.
  EXPECT_EQ(commands.endAccess(), kCommandOk);
  EXPECT_GE(Clock::now() - started, kEndAccessDelay);
}

// ---- Firmware extras -----------------------------------------------------------------------

TEST_F(KeyboardCommandsTest, FirmwareTablesAreRealisticPermutations) {
  // The key table holds 126 three-byte codes (378 bytes). The LED slots must contain each value
  // 0–125 once, but not in order, and every key code must be distinct.
  const auto keys = firmware->keyTable();
  const auto leds = firmware->ledSlots();
  ASSERT_EQ(keys.size(), 378u);
  ASSERT_EQ(leds.size(), 126u);
  std::vector<uint8_t> sorted = leds;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint8_t> identity(126);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity) << "every LED slot used once";
  EXPECT_NE(leds, identity);
  std::vector<KeyCode> codesSeen;
  for (std::size_t k = 0; k < 126; ++k) codesSeen.push_back(keyCodeAt(keys, k));
  for (std::size_t k = 0; k < 126; ++k)
    EXPECT_EQ(std::count(codesSeen.begin(), codesSeen.end(), codesSeen[k]), 1) << "slot " << k;
  EXPECT_NE(keyCodeAt(keys, 0), (KeyCode{0x20, 0, 0x29})) << "slot 0 is not Esc: not the program's order";
}

TEST_F(KeyboardCommandsTest, NotificationsArriveAsConsumerReports) {
  // Notifications come on the cable's event interface as 3-byte reports: report id 0x03 followed
  // by a little-endian 16-bit usage.
  transport::HidDevice events;
  ASSERT_TRUE(events.open(kCableEvents, true, true, true, false));
  struct Case {
    uint16_t usage;
    bool viaSwitch;
  } cases[] = {{0x401, false}, {0x402, false}, {0x1123, false}, {0x1002, true}};
  for (const Case& c : cases) {
    if (c.viaSwitch) {
      firmware->switchProfileOnDevice(static_cast<uint8_t>(c.usage & 0x0F));
    } else {
      firmware->sendUsage(c.usage);
    }
    uint8_t report[64] = {};
    std::size_t got = 0;
    // Each report must arrive within 500 ms, or the read fails.
    ASSERT_TRUE(events.read(report, sizeof report, &got, 500));
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(report[0], 0x03);
    EXPECT_EQ(readLe16(&report[1]), c.usage);
  }
  EXPECT_EQ(firmware->settingsArea()[0], 2);
}

TEST_F(KeyboardCommandsTest, UsbLatencySlowsEveryReport) {
  open(Via::Cable);
  firmware->setUsbLatency(true);
  const auto started = Clock::now();
  ASSERT_EQ(commands.streamFrame(LightFrame{}), kCommandOk);
  // Seven reports, each answered at the end of its 1 ms frame: the first may come at once.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(6));
}

}  // namespace
}  // namespace zarvix::protocol
