/*
 * Tests streamLightFrame, CommandChannel's frame streaming and FrameBackOff, using virtual HID
 * devices whose reports a RecordingModel captures. Each test plugs in a cable keyboard and a
 * receiver. A test either opens the cable channel in mode 0 or opens the receiver. The 378-byte
 * frame holds a pattern, so each packet's payload can be checked against its offset.
 */
#include "core/debug_log.h"
#include "protocol/command_channel.h"
#include "protocol/command_report.h"
#include "lighting/light_stream.h"
#include "sim/virtual_catalogue.h"
#include "transport/recording_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace zarvix::lighting {
namespace {

using namespace std::chrono_literals;
using transport::HidChannel;

constexpr const char* kKeyboardCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";

class LightStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<testing::RecordingModel>();
    cable = sim::plugVirtualDevice("keyboard", model);
    receiver = sim::plugVirtualDevice("keyboard-receiver", model);
    // i × 7 wraps in a byte, which gives each 56-byte chunk its own content.
    for (int i = 0; i < 378; ++i) frame[std::size_t(i)] = std::uint8_t(i * 7);
  }
  void TearDown() override {
    core::setDebugLogCapture(false);
    transport::VirtualBus::instance().unplugAll();
  }
  void openCable() {
    ASSERT_TRUE(channel.wiredDevice().open(kKeyboardCommand, true, true, true, false));
    channel.setOpen(true);
    channel.setMode(0);
  }

  std::shared_ptr<testing::RecordingModel> model;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  HidChannel channel;
  std::array<std::uint8_t, 512> frame{};
};

TEST_F(LightStreamTest, ByCableTheFrameGoesOutInChunksWithOffsetsAndChecksums) {
  openCable();
  // Returns 1 once every packet has been sent and accepted.
  ASSERT_EQ(streamLightFrame(channel, std::span(frame).first(378)), 1);
  const auto sent = model->received();
  // 378 bytes go out as six 56-byte chunks plus one chunk of 42.
  ASSERT_EQ(sent.size(), 7u);  // 6 x 56 + 42
  for (std::size_t k = 0; k < sent.size(); ++k) {
    const auto& r = sent[k].bytes;
    ASSERT_EQ(r.size(), 64u);
    const std::size_t offset = k * 56;
    const std::size_t n = k < 6 ? 56 : 42;
    // Packet layout: report ID 0x04; bytes 1–2 hold a little-endian sum of bytes 3–63; byte 3 is
    // the command; byte 4 is the chunk length; bytes 5–6 hold the little-endian offset; the
    // payload starts at byte 8.
    EXPECT_EQ(r[0], 0x04);
    EXPECT_EQ(r[3], uint8_t(protocol::Command::StreamFrame));
    EXPECT_EQ(r[4], n);
    EXPECT_EQ(r[5] | r[6] << 8, int(offset));
    EXPECT_TRUE(std::equal(r.begin() + 8, r.begin() + 8 + long(n), frame.begin() + long(offset))) << k;
    unsigned sum = 0;
    for (std::size_t i = 3; i < 64; ++i) sum += r[i];
    EXPECT_EQ(r[1] | r[2] << 8, int(sum & 0xFFFF)) << k;
  }
}

TEST_F(LightStreamTest, ThroughTheReceiverOrOnAClosedChannelNothingIsSent) {
  // A closed channel returns kFrameNotSent without writing anything.
  EXPECT_EQ(streamLightFrame(channel, std::span(frame).first(378)), kFrameNotSent) << "closed";
  ASSERT_TRUE(channel.receiverDevice().open(kReceiverCommand, true, true, true, false));
  channel.setOpen(true);
  channel.setMode(transport::kSetModeReceiver);
  // In receiver mode the frame is also refused, and nothing is written to either device.
  EXPECT_EQ(streamLightFrame(channel, std::span(frame).first(378)), kFrameNotSent) << "receiver";
  EXPECT_TRUE(model->received().empty());
}

TEST_F(LightStreamTest, AnErrorStatusStopsAtTheFirstPacket) {
  openCable();
  model->answerWith([](transport::VirtualDevice& device, std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> reply(report.begin(), report.end());
    // A reply with 0xFE at byte 7 counts as an error status.
    reply[7] = 0xFE;
    device.reply(reply);
  });
  // The error gives -103, and no packet after the first is sent.
  EXPECT_EQ(streamLightFrame(channel, std::span(frame).first(378)), -103);
  EXPECT_EQ(model->received().size(), 1u);
}

TEST_F(LightStreamTest, AFrameOrPacketsMetByARunningCommandAreDropped) {
  openCable();
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  // The 300 ms reply delay keeps the begin command in flight, so busy() stays true while the frame
  // is tried.
  cable->setReplyDelay(300);
  std::thread command([this] {
    const auto begin = testing::commandFrame(0x01);
    std::array<std::uint8_t, 64> reply{};
    channel.exchange(begin.data(), begin.size(), reply.data(), reply.size(), nullptr);
  });
  while (!channel.busy()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(streamLightFrame(channel, std::span(frame).first(378)), kFrameDropped) << "the whole frame";
  // A command that comes while the frame goes out drops the packets it meets.
  protocol::CommandChannel commands(channel);
  // streamFrame still returns 1, but each of the seven packets meets the busy channel and is
  // dropped with a log line.
  EXPECT_EQ(commands.streamFrame(std::span(frame).first(378)), 1);
  command.join();
  const auto sent = model->received();
  // Only the begin command, byte 3 = 0x01, reaches the device.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[3], 0x01);
  const auto lines = core::debugLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("放弃灯光数据")), 7);
}

TEST(FrameBackOffTest, HoldsSendsBackForTwoHundredMillisecondsAfterAFailure) {
  FrameBackOff backOff;
  const FrameBackOff::Clock::time_point t0 = FrameBackOff::Clock::now();
  EXPECT_TRUE(backOff.allows(t0));
  backOff.failed(t0);
  // After a failure, sends are held until exactly 200 ms have passed; clear() lifts the hold at
  // once.
  EXPECT_FALSE(backOff.allows(t0 + 199ms));
  EXPECT_TRUE(backOff.allows(t0 + 200ms));
  backOff.clear();
  EXPECT_TRUE(backOff.allows(t0));
}

}  // namespace
}  // namespace zarvix::lighting
