// The keyboard's frame sender and picture hand-over against the virtual keyboard.
// No Qt: this suite also runs under the thread sanitizer.

#include "lighting/frame_sender.h"

#include "core/debug_log.h"
#include "protocol/command_channel.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zarvix::lighting {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";
constexpr auto kStreamCode = static_cast<std::uint8_t>(protocol::Command::StreamFrame);

KeyColourList uniformPicture(std::uint8_t value, std::uint8_t intensity = 255) {
  KeyColourList picture;
  picture.fill({value, std::uint8_t(value / 2), std::uint8_t(255 - value), intensity});
  return picture;
}

// Every UI key on its own LED slot, in reverse, except key 5 which has none.
std::vector<std::uint8_t> reversedMap() {
  std::vector<std::uint8_t> map(kKeyPositionCount);
  for (int i = 0; i < kKeyPositionCount; ++i) map[std::size_t(i)] = std::uint8_t(kKeyPositionCount - 1 - i);
  map[5] = protocol::kNoSlot;
  return map;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(LightFrameTest, KeysLightTheirLedSlotScaledAndUnmappedKeysStayDark) {
  KeyColourList picture{};
  picture[0] = {200, 100, 50, 128};
  picture[5] = {255, 255, 255, 255};  // no LED slot
  picture[125] = {10, 20, 30, 255};
  picture[130] = {255, 255, 255, 255};  // beyond the key positions: never streamed
  protocol::LightFrame frame;
  frame.fill(0xEE);
  buildLightFrame(picture, reversedMap(), frame);

  EXPECT_EQ(frame[3 * 125], 100);  // 200 * 128 >> 8
  EXPECT_EQ(frame[3 * 125 + 1], 50);
  EXPECT_EQ(frame[3 * 125 + 2], 25);
  EXPECT_EQ(frame[0], 9);  // full intensity is 255/256
  EXPECT_EQ(frame[1], 19);
  EXPECT_EQ(frame[2], 29);
  const auto lit = std::count_if(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
  EXPECT_EQ(lit, 6) << "only the two mapped, coloured keys may light anything";
}

TEST(LightFrameTest, AShortSlotMapLightsOnlyTheKeysItCovers) {
  protocol::LightFrame frame;
  KeyColourList picture;
  picture.fill({255, 255, 255, 255});
  buildLightFrame(picture, std::vector<std::uint8_t>{7}, frame);
  EXPECT_EQ(frame[21], 254);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), long(frame.size()) - 3);
}

TEST(KeyPictureBufferTest, ReadersNeverSeeHalfAPicture) {
  KeyPictureBuffer buffer;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int v = 1; v <= 3000; ++v) buffer.publish(uniformPicture(std::uint8_t(v)));
    done = true;
  });
  KeyColourList seen;
  std::uint64_t last = 0;
  int torn = 0;
  while (!done.load()) {
    const std::uint64_t generation = buffer.snapshot(seen);
    EXPECT_GE(generation, last);
    last = generation;
    if (std::any_of(seen.begin(), seen.end(), [&](const KeyColour& c) { return !(c == seen[0]); })) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(buffer.generation(), 3000u);
}

class FrameSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    receiver = sim::plugVirtualKeyboard(true, firmware);
  }
  void TearDown() override {
    sender.stop();
    core::setDebugLogCapture(false);
    transport::VirtualBus::instance().unplugAll();
  }
  void open(bool viaReceiver) {
    if (viaReceiver) {
      ASSERT_TRUE(channel.receiverDevice().open(kReceiverCommand, true, true, true, false));
      channel.setMode(transport::kSetModeReceiver);
    } else {
      ASSERT_TRUE(channel.wiredDevice().open(kCableCommand, true, true, true, false));
      channel.setMode(0);
    }
    channel.setOpen(true);
  }
  std::size_t streamPackets() const {
    const auto requests = firmware->requests();
    return std::size_t(std::count_if(requests.begin(), requests.end(),
                                     [](const sim::FirmwareRequest& r) { return r.code == kStreamCode; }));
  }
  protocol::LightFrame expectedFrame(const KeyColourList& picture) const {
    protocol::LightFrame frame;
    buildLightFrame(picture, reversedMap(), frame);
    return frame;
  }

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  transport::HidChannel channel;
  KeyPictureBuffer picture;
  FrameSender sender{channel, picture};
};

TEST_F(FrameSenderTest, StreamsAChangedPictureAndOnlyKeepAlivesWhileItStaysTheSame) {
  open(false);
  sender.setLedSlotMap(reversedMap());
  picture.publish(uniformPicture(100));
  sender.start();
  sender.setStreaming(true);
  ASSERT_TRUE(waitFor([&] { return firmware->frame() == expectedFrame(uniformPicture(100)); }));

  picture.publish(uniformPicture(40));
  ASSERT_TRUE(waitFor([&] { return firmware->frame() == expectedFrame(uniformPicture(40)); }));
  EXPECT_EQ(streamPackets() % 7, 0u) << "378 bytes go as 7 packets of 56";

  // 600 ms of an unchanged picture at a 5 ms cadence: two or three keep-alives, not 120 frames.
  const auto before = sender.stats();
  std::this_thread::sleep_for(600ms);
  const auto after = sender.stats();
  EXPECT_GE(after.keepAlives - before.keepAlives, 2u);
  EXPECT_LE(after.framesSent - before.framesSent, 3u);
  EXPECT_EQ(after.framesFailed, 0u);
}

TEST_F(FrameSenderTest, NothingIsStreamedThroughTheReceiverAndNothingBacksOff) {
  open(true);
  sender.setLedSlotMap(reversedMap());
  picture.publish(uniformPicture(100));
  sender.start();
  sender.setStreaming(true);
  for (int v = 0; v < 20; ++v) {
    picture.publish(uniformPicture(std::uint8_t(v)));
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(streamPackets(), 0u);
  EXPECT_EQ(sender.stats().framesFailed, 0u);
  EXPECT_EQ(sender.stats().framesSent, 0u);
}

TEST_F(FrameSenderTest, SendsNothingUntilStreamingIsOn) {
  open(false);
  picture.publish(uniformPicture(100));
  sender.start();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(streamPackets(), 0u);
  sender.setStreaming(true);
  EXPECT_TRUE(waitFor([&] { return streamPackets() >= 7; }));
}

TEST_F(FrameSenderTest, AFailedFrameHoldsTheStreamBackBeforeTheNextTry) {
  open(false);
  firmware->setForcedStatus(protocol::kStatusFailed);
  sender.start();
  sender.setStreaming(true);
  ASSERT_TRUE(waitFor([&] { return sender.stats().framesFailed >= 1; }));
  const auto firstFailure = Clock::now();
  // Without the back-off a new picture every 5 ms would be tried ~90 times here.
  for (std::uint8_t v = 0; Clock::now() - firstFailure < 450ms; ++v) {
    picture.publish(uniformPicture(v));
    std::this_thread::sleep_for(5ms);
  }
  const auto elapsed = Clock::now() - firstFailure;
  const auto failed = sender.stats().framesFailed;
  EXPECT_GE(failed, 2u);
  EXPECT_LE(failed, 2 + std::uint64_t(elapsed / 200ms));
  EXPECT_EQ(streamPackets(), failed) << "a failing frame stops at its first packet";

  firmware->setForcedStatus(0);
  picture.publish(uniformPicture(7));
  EXPECT_TRUE(waitFor([&] { return sender.stats().framesSent >= 1; }));
}

TEST_F(FrameSenderTest, DropsFramesWhileACommandIsOnTheWire) {
  open(false);
  firmware->setUsbLatency(true);
  core::setDebugLogCapture(true);
  sender.start();
  sender.setStreaming(true);
  std::atomic<bool> stop{false};
  std::thread commands([&] {
    protocol::CommandChannel c(channel);
    std::array<std::uint8_t, 26> block{};
    while (!stop.load()) c.readSettings(block, 0);
  });
  for (int v = 0; v < 60 && sender.stats().framesDropped == 0; ++v) {
    picture.publish(uniformPicture(std::uint8_t(v)));
    std::this_thread::sleep_for(5ms);
  }
  stop = true;
  commands.join();
  EXPECT_GT(sender.stats().framesDropped, 0u);
  const auto lines = core::debugLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), kFrameDroppedLine), lines.end());
}

TEST_F(FrameSenderTest, JobsRunInOrderOnTheSenderThread) {
  sender.start();
  std::vector<int> order;
  std::mutex mutex;
  std::atomic<int> done{0};
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> otherThread{true};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(sender.post([&, i] {
      if (std::this_thread::get_id() == caller) otherThread = false;
      std::lock_guard lock(mutex);
      order.push_back(i);
      ++done;
    }));
  }
  ASSERT_TRUE(waitFor([&] { return done.load() == 5; }));
  EXPECT_TRUE(otherThread.load());
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(FrameSenderTest, StopEndsAJobWaitingOnASilentReceiverAndRefusesLaterJobs) {
  open(true);
  receiver->setFault(transport::VirtualFault::NoAnswer);
  sender.start();
  std::atomic<bool> started{false};
  std::atomic<int> result{99};
  sender.post([&] {
    started = true;
    std::array<std::uint8_t, 6> status{};
    result = protocol::CommandChannel(channel).readStatus(status, 0);  // would wait 5 s
  });
  ASSERT_TRUE(waitFor([&] { return started.load(); }));
  std::this_thread::sleep_for(20ms);
  const auto begin = Clock::now();
  EXPECT_EQ(sender.stop(), core::StopOutcome::Ended);
  EXPECT_LT(Clock::now() - begin, 1000ms);
  EXPECT_NE(result.load(), protocol::kCommandOk);
  EXPECT_FALSE(sender.post([] {}));
}

}  // namespace
}  // namespace zarvix::lighting
