/*
 * Tests HidChannel's exchange of 64-byte command frames with a simulated keyboard reached by cable
 * or through a receiver. Each test plugs both virtual devices with one RecordingModel behind them,
 * opens one side with the helpers and scripts the model's answers; the model records every frame
 * it receives. The expectations cover mode and chunk switching, padding and cutting of commands,
 * the echo check on byte 3 of replies with at most two reads, the receiver's absent-device reply,
 * late and concurrent replies, device faults turned into result codes, debug-log dumps and output
 * reports. Tests that loop over cases unplug and call SetUp again so each case gets fresh devices.
 */
#include "transport/hid_channel.h"

#include "core/debug_log.h"
#include "sim/virtual_catalogue.h"
#include "transport/recording_model.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace zarvix::transport {
namespace {

using Clock = std::chrono::steady_clock;
using testing::commandFrame;

// These paths only open while the devices plugged in SetUp are on the bus.
constexpr const char* kKeyboardCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";

long long elapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

class HidChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<testing::RecordingModel>();
    cable = sim::plugVirtualDevice("keyboard", model);
    receiver = sim::plugVirtualDevice("keyboard-receiver", model);
  }
  void TearDown() override {
    core::setDebugLogCapture(false);
    VirtualBus::instance().unplugAll();
  }

  // Opening the device is not enough, because exchanges also check the channel's open flag, so
  // setMode and setOpen have to follow.
  void openWired() {
    ASSERT_TRUE(channel.wiredDevice().open(kKeyboardCommand, true, true, true, false));
    channel.setMode(1);
    channel.setOpen(true);
  }
  void openReceiver() {
    ASSERT_TRUE(channel.receiverDevice().open(kReceiverCommand, true, true, true, false));
    channel.setMode(kSetModeReceiver);
    channel.setOpen(true);
  }
  // Fills reply with 0xEE first so a test can tell whether the exchange wrote into it; returns the
  // channel's result code and drops the byte count.
  int exchange(const std::vector<uint8_t>& command, std::vector<uint8_t>& reply) {
    reply.assign(64, 0xEE);
    std::size_t got = 0;
    return channel.exchange(command.data(), command.size(), reply.data(), reply.size(), &got);
  }

  std::shared_ptr<testing::RecordingModel> model;
  std::shared_ptr<VirtualDevice> cable, receiver;
  HidChannel channel;
};

// setMode takes a kind number. In the cases, 2 gives Receiver with 24-byte chunks, while 1, 0 and
// the unlisted 9 all give Wired with 56. The channel starts as Wired with 24, a chunk size that no
// later Wired setting shows, so the start is checked before the loop.
TEST_F(HidChannelTest, StartsWiredWithChunk24AndSwitchesByMode) {
  EXPECT_EQ(channel.mode(), ChannelMode::Wired);
  EXPECT_EQ(channel.chunkSize(), 24);
  EXPECT_EQ(channel.tableLength(), 512);
  EXPECT_FALSE(channel.isOpen());
  struct {
    int kind;
    ChannelMode mode;
    uint8_t chunk;
  } cases[] = {{2, ChannelMode::Receiver, 24}, {1, ChannelMode::Wired, 56}, {0, ChannelMode::Wired, 56},
               {9, ChannelMode::Wired, 56}, {2, ChannelMode::Receiver, 24}};
  for (const auto& c : cases) {
    channel.setMode(c.kind);
    EXPECT_EQ(channel.mode(), c.mode) << c.kind;
    EXPECT_EQ(channel.chunkSize(), c.chunk) << c.kind;
  }
}

// A refused length leaves the previous one in place: 510 is accepted, 513 fails and 510 stays, and
// 512 is the largest accepted.
TEST_F(HidChannelTest, TableLengthAbove512IsRefused) {
  EXPECT_TRUE(channel.setTableLength(510));
  EXPECT_FALSE(channel.setTableLength(513));
  EXPECT_EQ(channel.tableLength(), 510);
  EXPECT_TRUE(channel.setTableLength(512));
  EXPECT_EQ(channel.tableLength(), 512);
}

TEST_F(HidChannelTest, ClosedChannelReturnsZeroAndSendsNothing) {
  ASSERT_TRUE(channel.wiredDevice().open(kKeyboardCommand, true, true, true, false));  // open flag left clear
  std::vector<uint8_t> reply;
  // Both exchange forms return kExchangeChannelClosed without writing anything. The model stays
  // empty and the 0xEE fill is untouched.
  EXPECT_EQ(exchange(commandFrame(0x01), reply), kExchangeChannelClosed);
  EXPECT_EQ(channel.quietExchange(commandFrame(0x12).data(), 64, reply.data(), 64, nullptr), kExchangeChannelClosed);
  EXPECT_TRUE(model->received().empty());
  EXPECT_EQ(reply, std::vector<uint8_t>(64, 0xEE));
  // A refused exchange must not leave the channel marked busy, or later exchanges would find it
  // taken.
  EXPECT_FALSE(channel.busy());
}

// Every command goes out as exactly 64 bytes. The 10-byte command is zero-padded to 64, and the
// 80-byte one keeps only its first 64.
TEST_F(HidChannelTest, ShortCommandIsPaddedAndLongOneCut) {
  openWired();
  const uint8_t shortCommand[10] = {0x04, 0x11, 0x22, 0x03, 1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> longCommand(80, 0x5A);
  longCommand[0] = 0x04;
  longCommand[3] = 0x07;
  uint8_t reply[64];
  ASSERT_EQ(channel.exchange(shortCommand, sizeof shortCommand, reply, sizeof reply, nullptr), kExchangeOk);
  ASSERT_EQ(channel.exchange(longCommand.data(), longCommand.size(), reply, sizeof reply, nullptr), kExchangeOk);

  auto received = model->received();
  ASSERT_EQ(received.size(), 2u);
  std::vector<uint8_t> padded(64, 0);
  std::copy(std::begin(shortCommand), std::end(shortCommand), padded.begin());
  EXPECT_EQ(received[0].bytes, padded);
  EXPECT_EQ(received[1].bytes, std::vector<uint8_t>(longCommand.begin(), longCommand.begin() + 64));
}

TEST_F(HidChannelTest, EchoedReplyIsCopiedOut) {
  openWired();
  // The answer echoes the command byte at index 3 and carries 0x77, which the test expects at byte
  // 8 of what the caller gets.
  model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
    auto reply = commandFrame(cmd[3], 0x77);
    d.reply(reply);
  });
  std::vector<uint8_t> reply;
  std::size_t got = 0;
  auto command = commandFrame(0x03);
  reply.assign(64, 0);
  EXPECT_EQ(channel.exchange(command.data(), 64, reply.data(), reply.size(), &got), kExchangeOk);
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(reply[8], 0x77);
  EXPECT_FALSE(channel.busy());
}

// The device answers with a scripted list of command bytes at byte 3, in order.
struct EchoCase {
  const char* name;
  bool viaReceiver;
  uint8_t command;
  std::vector<uint8_t> replies;  // byte 3 of each reply the device sends
  // The kExchange result code that exchange() must return for this script.
  int result;
  std::size_t leftUnread;        // replies still waiting after the exchange
};

// The channel reads at most twice for a reply whose byte 3 echoes the command. In the third case,
// 0x06 and 0x07 use up both reads and 0x05 stays queued, so one report is left over. Through the
// receiver, 0xAA ends the exchange as device absent unless the command itself is 0xAA. Over the
// cable, 0xAA is just another foreign reply.
TEST_F(HidChannelTest, EchoCheckReadsAtMostTwice) {
  const EchoCase cases[] = {
      {"echo first", false, 0x05, {0x05}, kExchangeOk, 0},
      {"stale reply, then echo", false, 0x05, {0x06, 0x05}, kExchangeOk, 0},
      {"two foreign replies: read exactly once more", false, 0x05, {0x06, 0x07, 0x05}, kExchangeNoMatchingReply, 1},
      {"receiver: 0xAA means out of reach", true, 0x05, {0xAA, 0x05}, kExchangeReceiverDeviceAbsent, 1},
      {"receiver: 0xAA after a stale reply", true, 0x05, {0x06, 0xAA}, kExchangeReceiverDeviceAbsent, 0},
      {"receiver: link query echoes 0xAA", true, 0xAA, {0xAA}, kExchangeOk, 0},
      {"cable: 0xAA is just a foreign reply", false, 0x05, {0xAA, 0xAA}, kExchangeNoMatchingReply, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh bus: the previous case's devices are unplugged and SetUp is
    // called by hand to plug new ones.
    VirtualBus::instance().unplugAll();
    SetUp();
    c.viaReceiver ? openReceiver() : openWired();
    // All scripted replies are queued at once, when the command arrives, so the channel's reads
    // find them already waiting.
    model->answerWith([&c](VirtualDevice& d, std::span<const uint8_t>) {
      for (uint8_t b : c.replies) d.reply(commandFrame(b, 0x33));
    });
    std::vector<uint8_t> reply;
    EXPECT_EQ(exchange(commandFrame(c.command), reply), c.result);
    // A mismatch must leave the caller's buffer as it was filled, so a foreign reply is never
    // handed out as the answer.
    if (c.result == kExchangeNoMatchingReply) {
      EXPECT_EQ(reply, std::vector<uint8_t>(64, 0xEE)) << "foreign reply handed out";
    }

    HidDevice& device = c.viaReceiver ? channel.receiverDevice() : channel.wiredDevice();
    std::size_t unread = 0;
    uint8_t buffer[64];
    while (device.read(buffer, sizeof buffer, nullptr, 10)) ++unread;
    EXPECT_EQ(unread, c.leftUnread);
    // Both sides are closed so the next case opens from closed devices.
    channel.setOpen(false);
    channel.wiredDevice().close();
    channel.receiverDevice().close();
  }
}

// A reply that comes after its exchange gave up, echoing the same command byte as the
// next command, must not be taken as that command's answer.
TEST_F(HidChannelTest, AReplyArrivingAfterItsExchangeGaveUpIsNotTheNextCommandsAnswer) {
  struct Case {
    const char* name;
    bool quiet;
    int lateByMs;  // past every read of the first exchange
  } cases[] = {
      {"exchange: two reads", false, 2 * kWiredTimeoutMs + 150},
      {"quiet exchange: one read", true, kWiredTimeoutMs + 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualBus::instance().unplugAll();
    SetUp();
    openWired();
    std::atomic<int> answered{0};
    // The first answer is held back past every read of the first exchange: two wired time-outs
    // plus 150 ms for exchange, and one plus 150 ms for quietExchange, which reads only once.
    model->answerWith([&](VirtualDevice& d, std::span<const uint8_t> cmd) {
      const int n = ++answered;
      // Each answer carries its command's sequence number; only the first one is late.
      d.reply(commandFrame(cmd[3], cmd[8]), n == 1 ? c.lateByMs : 0);
    });
    // Sees every report the device sends, as a second hidraw handle would.
    HidDevice observer;
    // This handle's open flags differ from the channel's. It still receives the late answer,
    // because on the virtual bus every handle gets every report.
    ASSERT_TRUE(observer.open(kKeyboardCommand, true, false, true, false));

    auto send = [&](uint8_t sequence, uint8_t* reply) {
      auto command = commandFrame(0x05, sequence);
      return c.quiet ? channel.quietExchange(command.data(), 64, reply, 64, nullptr)
                     : channel.exchange(command.data(), 64, reply, 64, nullptr);
    };
    uint8_t reply[64] = {};
    // With no answer inside its reads, the exchange reports kExchangeChannelClosed.
    EXPECT_EQ(send(1, reply), kExchangeChannelClosed) << "the first answer is late";
    uint8_t late[64] = {};
    // Waiting here makes sure the late reply with sequence 1 is already queued before the second
    // command goes out, so it really lies in that command's way.
    ASSERT_TRUE(observer.read(late, sizeof late, nullptr, 3000)) << "the late answer arrives";
    ASSERT_EQ(late[8], 1);

    std::fill(std::begin(reply), std::end(reply), 0);
    EXPECT_EQ(send(2, reply), kExchangeOk);
    // Byte 8 carries the sequence number, so a 2 shows the channel passed over the stale reply
    // even though its byte 3 also echoed 0x05.
    EXPECT_EQ(reply[8], 2) << "the second command got the first one's late answer";
    channel.setOpen(false);
    channel.wiredDevice().close();
  }
}

// Two event reports and a stale reply come before the echo. The exchange still succeeds, so the
// events do not use up either of its two reads.
TEST_F(HidChannelTest, EventReportsDoNotUseUpAReplyRead) {
  openWired();
  model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
    const uint8_t event[] = {0x03, 0x02, 0x04};
    d.sendInputReport(event);
    d.sendInputReport(event);
    d.reply(commandFrame(0x09));  // stale
    d.reply(commandFrame(cmd[3]));
  });
  std::vector<uint8_t> reply;
  EXPECT_EQ(exchange(commandFrame(0x1A), reply), kExchangeOk);
}

// Each fault must become a result code within a time bound. A device that vanishes on write gives
// channel closed within 200 ms, and a wrong echo twice gives no matching reply within 1900 ms.
TEST_F(HidChannelTest, FailuresOfTheDeviceBecomeResults) {
  struct Case {
    const char* name;
    VirtualFault fault;
    int result;
    long long maxMs;
  } cases[] = {
      {"vanishes mid transfer", VirtualFault::VanishOnWrite, kExchangeChannelClosed, 200},
      {"wrong echo twice", VirtualFault::WrongEcho, kExchangeNoMatchingReply, 1900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualBus::instance().unplugAll();
    SetUp();
    openWired();
    cable->setFault(c.fault);
    // Two replies, so that both of the channel's reads find something to take.
    model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
      d.reply(cmd);
      d.reply(cmd);
    });
    std::vector<uint8_t> reply;
    auto start = Clock::now();
    EXPECT_EQ(exchange(commandFrame(0x05), reply), c.result);
    EXPECT_LT(elapsedMs(start), c.maxMs);
    channel.setOpen(false);
    channel.wiredDevice().close();
  }
}

TEST_F(HidChannelTest, WriteFailureIsMinusOne) {
  // The open flag gets past the closed check, but with no device behind it the write fails, so the
  // result is kExchangeWriteFailed.
  channel.setOpen(true);  // open flag set, but no device behind it
  std::vector<uint8_t> reply;
  EXPECT_EQ(exchange(commandFrame(0x01), reply), kExchangeWriteFailed);
}

// With no answer, both reads run to the full wired time-out, so the exchange takes at least two
// kWiredTimeoutMs, with 500 ms of slack allowed.
TEST_F(HidChannelTest, SilentDeviceTimesOutAfterTwoReads) {
  openWired();
  cable->setFault(VirtualFault::NoAnswer);
  std::vector<uint8_t> reply;
  auto start = Clock::now();
  EXPECT_EQ(exchange(commandFrame(0x05), reply), kExchangeChannelClosed);
  EXPECT_GE(elapsedMs(start), 2 * kWiredTimeoutMs);
  EXPECT_LT(elapsedMs(start), 2 * kWiredTimeoutMs + 500);
}

// A stalled device fails at the write after one time-out, before any read starts, so the result is
// a write failure and not channel closed.
TEST_F(HidChannelTest, StalledDeviceFailsTheWriteAtItsTimeOut) {
  openWired();
  cable->setFault(VirtualFault::Stall);
  std::vector<uint8_t> reply;
  auto start = Clock::now();
  EXPECT_EQ(exchange(commandFrame(0x05), reply), kExchangeWriteFailed);
  EXPECT_GE(elapsedMs(start), kWiredTimeoutMs);
  EXPECT_LT(elapsedMs(start), kWiredTimeoutMs + 500);
}

// With ShortReply, got must equal kShortReplyLength. Byte 7 still holds the 0x5A fill, and bytes 8
// to 63, 56 of them, must be zero instead of the 0xEE put there before the call.
TEST_F(HidChannelTest, ShortReplyLeavesNoStaleBytes) {
  openWired();
  cable->setFault(VirtualFault::ShortReply);
  model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
    std::vector<uint8_t> full(cmd.begin(), cmd.end());
    std::fill(full.begin() + 4, full.end(), 0x5A);
    d.reply(full);
  });
  std::vector<uint8_t> reply(64, 0xEE);
  std::size_t got = 0;
  auto command = commandFrame(0x05);
  ASSERT_EQ(channel.exchange(command.data(), 64, reply.data(), reply.size(), &got), kExchangeOk);
  EXPECT_EQ(got, kShortReplyLength);
  EXPECT_EQ(reply[7], 0x5A);
  EXPECT_EQ(std::count(reply.begin() + 8, reply.end(), 0), 56);
}

TEST_F(HidChannelTest, ConcurrentExchangesNeverTakeEachOthersReplies) {
  openWired();
  cable->setReplyDelay(1);  // widen the window between write and read
  model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
    d.reply(commandFrame(cmd[3], cmd[8]));
  });
  // Each thread sends 40 frames with its own command byte and the loop index at byte 8. A failed
  // exchange, the other thread's command or a different index counts as a mismatch, so zero means
  // replies never crossed.
  auto worker = [this](uint8_t command, int& mismatches) {
    for (int i = 0; i < 40; ++i) {
      auto frame = commandFrame(command, static_cast<uint8_t>(i));
      uint8_t reply[64] = {};
      int result = channel.exchange(frame.data(), 64, reply, 64, nullptr);
      if (result != kExchangeOk || reply[3] != command || reply[8] != i) ++mismatches;
    }
  };
  int mismatchesA = 0, mismatchesB = 0;
  // std::thread copies its arguments, so std::ref is needed for the worker to update the caller's
  // counters.
  std::thread a(worker, 0x05, std::ref(mismatchesA));
  std::thread b(worker, 0x1A, std::ref(mismatchesB));
  a.join();
  b.join();
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
}

// Each exchange logs a header line, then the 64 bytes as two lines of 32, first for the command
// and then for the reply. The reply lines expected here equal the command lines, so the model
// answers with the command itself.
TEST_F(HidChannelTest, DumpsCommandAndReplyInTheDebugLog) {
  openWired();
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  std::vector<uint8_t> command(64);
  for (int i = 0; i < 64; ++i) command[i] = static_cast<uint8_t>(i);
  command[0] = 0x04;
  std::vector<uint8_t> reply;
  ASSERT_EQ(exchange(command, reply), kExchangeOk);

  // Formats the 32 bytes starting at from as the log does: four-byte groups with three spaces
  // between the first four groups and two spaces after that.
  auto line = [&](int from) {
    char text[200];
    const uint8_t* b = command.data() + from;
    std::snprintf(text, sizeof text,
                  "%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x  "
                  "%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27],
                  b[28], b[29], b[30], b[31]);
    return std::string(text);
  };
  EXPECT_EQ(core::debugLogLines(),
            (std::vector<std::string>{"命令", line(0), line(32), "返回", line(0), line(32)}));

  // The lighting stream's exchange stays quiet.
  core::clearDebugLog();
  // quietExchange succeeds but adds nothing to the debug log.
  EXPECT_EQ(channel.quietExchange(command.data(), 64, reply.data(), 64, nullptr), kExchangeOk);
  EXPECT_TRUE(core::debugLogLines().empty());
}

// Even with the receiver open and the mode set to Receiver, quietExchange takes the cable and
// reads only once. The stale 0x09 uses up that one read, so the result is no matching reply and
// the receiver's report count stays 0.
TEST_F(HidChannelTest, QuietExchangeGoesOverTheCableWithOneRead) {
  openReceiver();
  ASSERT_TRUE(channel.wiredDevice().open(kKeyboardCommand, true, true, true, false));
  model->answerWith([](VirtualDevice& d, std::span<const uint8_t> cmd) {
    d.reply(commandFrame(0x09));
    d.reply(cmd);
  });
  auto command = commandFrame(0x12);
  uint8_t reply[64];
  EXPECT_EQ(channel.quietExchange(command.data(), 64, reply, 64, nullptr), kExchangeNoMatchingReply);
  EXPECT_EQ(cable->reportsTaken(), 1u);
  EXPECT_EQ(receiver->reportsTaken(), 0u);
}

// An output report needs no setOpen. The model records the 17 bytes unpadded and flagged as an
// output report.
TEST_F(HidChannelTest, HeadsetLightReportsGoOutAsOutputReports) {
  auto headsetModel = std::make_shared<testing::RecordingModel>();
  sim::plugVirtualDevice("headset", headsetModel);
  ASSERT_TRUE(channel.wiredDevice().open("virtual:headset#vid_0c76&pid_1630&mi_03", true, true, true, false));
  std::vector<uint8_t> report(17, 0);
  report[0] = 0xFF;
  EXPECT_TRUE(channel.outputReport(report.data(), report.size()));
  auto received = headsetModel->received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].outputReport);
  EXPECT_EQ(received[0].bytes.size(), 17u);
}

}  // namespace
}  // namespace zarvix::transport
