// The frame sender and the picture hand-over against the virtual keyboard, which takes
// frames with the lighting stream command. No Qt: this suite also runs under the thread
// sanitizer.

#include "lighting/frame_sender.h"

#include "core/debug_log.h"
#include "protocol/command_channel.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvix::lighting {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Device path of the cable connection on the virtual bus. The next line is the receiver's path.
constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";
// The request code the firmware logs for each stream packet; streamPackets counts requests
// carrying it.
constexpr auto kStreamCode = static_cast<std::uint8_t>(protocol::Command::StreamFrame);
// 126 points of 3 bytes fill the keyboard's 378-byte frame.
constexpr std::size_t kPoints = protocol::kFrameSlots;

// Every point gets the same colour at intensity 200. Different values differ in red, so each value
// makes a distinct picture.
std::vector<KeyColour> uniformPicture(std::uint8_t value, std::size_t points = kPoints) {
  return std::vector<KeyColour>(points, {value, std::uint8_t(value / 2), std::uint8_t(255 - value), 200});
}

// The bytes the device should hold after this picture has been streamed with the default encoder.
std::vector<std::uint8_t> pointBytes(const std::vector<KeyColour>& picture) {
  std::vector<std::uint8_t> bytes;
  encodeScaledPoints(picture, bytes);
  return bytes;
}

// The points in reverse order: stands for an encoder of another layout.
void reversedPoints(std::span<const KeyColour> picture, std::vector<std::uint8_t>& bytes) {
  // Copies the points in reverse order, so the encoded result differs from the default unless the
  // picture reads the same both ways.
  std::vector<KeyColour> reversed(picture.rbegin(), picture.rend());
  encodeScaledPoints(reversed, bytes);
}

// Polls every 1 ms and returns false once the limit has passed, so callers can ASSERT on a timeout
// instead of hanging.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(PictureBufferTest, OnlyADifferentPictureIsNews) {
  PictureBuffer buffer;
  std::vector<KeyColour> out;
  // A new buffer reports generation 0 and an empty picture.
  EXPECT_EQ(buffer.snapshot(out), 0u);
  EXPECT_TRUE(out.empty());
  struct Step {
    std::vector<KeyColour> picture;
    bool news;
  };
  const Step steps[] = {
      {{}, false},                       // the empty picture is already there
      {uniformPicture(1, 3), true},
      {uniformPicture(1, 3), false},     // the same again
      {uniformPicture(2, 3), true},
      {uniformPicture(2, 4), true},      // another size
  };
  std::uint64_t generation = 0;
  for (const Step& s : steps) {
    // publish reports news only when the picture differs from the current one. Only news raises
    // the generation that snapshot returns.
    EXPECT_EQ(buffer.publish(s.picture), s.news);
    if (s.news) ++generation;
    EXPECT_EQ(buffer.snapshot(out), generation);
    EXPECT_EQ(out, s.picture);
  }
}

TEST(PictureBufferTest, ReadersNeverSeeHalfAPicture) {
  PictureBuffer buffer;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Consecutive pictures always differ, even when the uint8_t value wraps from 255 to 0. That is
    // why all 3000 publishes count and the final generation is exactly 3000.
    for (int v = 1; v <= 3000; ++v) buffer.publish(uniformPicture(std::uint8_t(v), kKeyColourCount));
    done = true;
  });
  std::vector<KeyColour> seen;
  std::uint64_t last = 0;
  int torn = 0;
  while (!done.load()) {
    const std::uint64_t generation = buffer.snapshot(seen);
    EXPECT_GE(generation, last);
    last = generation;
    // A torn copy would mix two uniform pictures, so any point unequal to the first one counts as
    // torn.
    if (std::any_of(seen.begin(), seen.end(), [&](const KeyColour& c) { return !(c == seen[0]); })) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(buffer.generation(), 3000u);
}

TEST(PictureBufferTest, ScaledPointsAreThreeBytesEachInPointOrder) {
  const std::vector<KeyColour> picture = {{200, 100, 50, 128}, {10, 20, 30, 255}, {255, 255, 255, 0}};
  // The 99 pre-filled bytes show that encoding replaces the buffer's contents: exactly nine bytes
  // are left.
  std::vector<std::uint8_t> bytes(99, 0xEE);
  encodeScaledPoints(picture, bytes);
  // For example, 200 × 128 >> 8 = 100. Intensity 0 blanks the point.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{100, 50, 25, 9, 19, 29, 0, 0, 0})) << "value x intensity >> 8";
}

class FrameSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both virtual devices share one firmware, so the frame and request log are the same whichever
    // path is opened.
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    receiver = sim::plugVirtualKeyboard(true, firmware);
  }
  void TearDown() override {
    // The sender stops before the bus is unplugged, so its thread is no longer using the devices.
    // Unplugging the singleton bus leaves it empty for the next test.
    if (sender) sender->stop();
    core::setDebugLogCapture(false);
    transport::VirtualBus::instance().unplugAll();
  }
  void open(bool viaReceiver) {
    if (viaReceiver) {
      // The receiver path also switches the channel into receiver mode, which the receiver tests
      // rely on.
      ASSERT_TRUE(channel.receiverDevice().open(kReceiverCommand, true, true, true, false));
      channel.setMode(transport::kSetModeReceiver);
    } else {
      ASSERT_TRUE(channel.wiredDevice().open(kCableCommand, true, true, true, false));
      channel.setMode(0);
    }
    channel.setOpen(true);
  }
  // A sender that streams with command 0x12 on the channel, as the keyboard's, the mouse's
  // and the pad's do.
  void start(FrameTiming timing = {}, bool withSend = true) {
    // The second argument cancels pending I/O on both devices. This is how a job blocked on a
    // silent device can be ended in the stop test.
    sender = std::make_unique<FrameSender>(picture, [this] {
      channel.wiredDevice().cancelPendingIo();
      channel.receiverDevice().cancelPendingIo();
    }, timing);
    // Without setSend the sender has nothing to stream with, and setStreaming(true) does not take
    // effect.
    if (withSend)
      sender->setSend([this](std::span<const std::uint8_t> bytes) { return streamLightFrame(channel, bytes); });
    sender->start();
  }
  // What the light thread does with a new picture.
  void publish(std::uint8_t value) {
    // The sender is notified only when publish reports news.
    if (picture.publish(uniformPicture(value))) sender->notifyPictureChanged();
  }
  std::size_t streamPackets() const {
    const auto requests = firmware->requests();
    return std::size_t(std::count_if(requests.begin(), requests.end(),
                                     [](const sim::FirmwareRequest& r) { return r.code == kStreamCode; }));
  }
  bool deviceShows(const std::vector<std::uint8_t>& bytes) const {
    const protocol::LightFrame frame = firmware->frame();
    // Compares only the leading bytes of the firmware's frame with the expected ones.
    return std::equal(bytes.begin(), bytes.end(), frame.begin());
  }
  // Returns once the sender has run a turn with a frame due after everything done so far:
  // jobs posted from here run a turn apart, and the first outlasts the frame period.
  void waitForAFullTurn() {
    // The first job sleeps a little longer than a frame period, so a frame falls due while it
    // runs. The second, empty job can only run on a later turn. Once it has run, that due frame
    // has been handled.
    for (auto work : {FrameTiming{}.period + 2ms, 0ms}) {
      std::atomic<bool> ran{false};
      ASSERT_TRUE(sender->post([&ran, work] {
        std::this_thread::sleep_for(work);
        ran = true;
      }));
      ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    }
  }

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  transport::HidChannel channel;
  PictureBuffer picture;
  std::unique_ptr<FrameSender> sender;
};

TEST_F(FrameSenderTest, StreamsEveryChangedPictureWithoutWaitingForTheKeepAlive) {
  open(false);
  // With a one-hour keep-alive, any frame seen here can only come from a change.
  start({.keepAlive = 1h});  // only a change can bring a frame
  sender->setStreaming(true);
  for (std::uint8_t v : {100, 40, 41}) {
    SCOPED_TRACE(int(v));
    publish(v);
    EXPECT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(v))); }));
  }
  // A count divisible by 7 means every frame went out whole, in 7 packets.
  EXPECT_EQ(streamPackets() % 7, 0u) << "378 bytes go as 7 packets of 56";
  EXPECT_EQ(sender->lastFrame(), pointBytes(uniformPicture(41)));
  EXPECT_EQ(sender->stats().keepAlives, 0u);
}

TEST_F(FrameSenderTest, AnUnchangedPictureGoesAgainOnlyAtTheKeepAlive) {
  open(false);
  constexpr auto keepAlive = 40ms;
  start({.keepAlive = keepAlive});
  sender->setStreaming(true);
  publish(100);
  ASSERT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(100))); }));
  // The same picture is not news, so neither publish nor notify happens.
  publish(100);  // the same picture again is no change

  const auto before = sender->stats();
  const auto begin = Clock::now();
  ASSERT_TRUE(waitFor([&] { return sender->stats().keepAlives >= before.keepAlives + 3; }));
  const auto elapsed = Clock::now() - begin;
  const auto after = sender->stats();
  EXPECT_EQ(after.framesSent - before.framesSent, after.keepAlives - before.keepAlives)
      << "every frame of an unchanged picture must be a keep-alive";
  // Three keep-alives counted from begin span at least two intervals.
  EXPECT_GE(elapsed, 2 * keepAlive);
  EXPECT_EQ(after.framesFailed, 0u);
}

TEST_F(FrameSenderTest, ANewEncoderSendsThePictureAgain) {
  open(false);
  start({.keepAlive = 1h});
  sender->setStreaming(true);
  publish(30);
  ASSERT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(30))); }));
  // A ramp in red makes the point order visible, so a reversed encoding cannot match the
  // unreversed bytes.
  auto ramp = uniformPicture(0);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i].red = std::uint8_t(i);
  if (picture.publish(ramp)) sender->notifyPictureChanged();
  ASSERT_TRUE(waitFor([&] { return deviceShows(pointBytes(ramp)); }));

  // The picture is unchanged and the keep-alive is an hour, so only the encoder change can cause
  // the new frame.
  sender->setEncoder(reversedPoints);
  std::vector<std::uint8_t> expected;
  reversedPoints(ramp, expected);
  EXPECT_TRUE(waitFor([&] { return deviceShows(expected); }));
}

TEST_F(FrameSenderTest, SendsNothingUntilStreamingIsOn) {
  open(false);
  start();
  publish(100);
  // After a full turn with streaming off, the published picture has produced no packets. Turning
  // streaming on then sends the picture already waiting.
  waitForAFullTurn();
  EXPECT_EQ(streamPackets(), 0u);
  sender->setStreaming(true);
  EXPECT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(100))); }));
}

TEST_F(FrameSenderTest, WithoutASendFunctionNothingIsStreamedButJobsRun) {
  open(false);
  start({}, false);
  sender->setStreaming(true);
  EXPECT_FALSE(sender->streaming());
  publish(100);
  waitForAFullTurn();
  EXPECT_EQ(streamPackets(), 0u);
  // A sender without a send function does not count frames as not sent.
  EXPECT_EQ(sender->stats().framesNotSent, 0u);
}

TEST_F(FrameSenderTest, NothingIsStreamedThroughTheReceiverAndTheSenderRestsThere) {
  open(true);
  start({.keepAlive = 1h});
  sender->setStreaming(true);
  // Through the receiver each new picture is counted once as not sent: first the initial picture,
  // then picture 7. A further full turn adds no retries.
  ASSERT_TRUE(waitFor([&] { return sender->stats().framesNotSent >= 1; }));
  publish(7);
  ASSERT_TRUE(waitFor([&] { return sender->stats().framesNotSent >= 2; }));
  waitForAFullTurn();
  const auto stats = sender->stats();
  EXPECT_EQ(stats.framesNotSent, 2u) << "a picture with nowhere to go is not tried again at every turn";
  EXPECT_EQ(stats.framesSent, 0u);
  EXPECT_EQ(stats.framesFailed, 0u) << "nothing to send is no failure: no back-off";
  EXPECT_EQ(streamPackets(), 0u);
}

TEST_F(FrameSenderTest, AFailedFrameHoldsTheStreamBackBeforeTheNextTry) {
  open(false);
  // Every request now gets a failed status, so each frame fails at its first packet.
  firmware->setForcedStatus(protocol::kStatusFailed);
  start();
  sender->setStreaming(true);
  publish(200);
  ASSERT_TRUE(waitFor([&] { return sender->stats().framesFailed >= 1; }));
  const auto firstFailure = Clock::now();
  // Without the back-off a new picture every 5 ms would be tried ~90 times here.
  for (std::uint8_t v = 0; Clock::now() - firstFailure < 450ms; ++v) {
    publish(v);
    std::this_thread::sleep_for(5ms);
  }
  const auto elapsed = Clock::now() - firstFailure;
  const auto failed = sender->stats().framesFailed;
  EXPECT_GE(failed, 2u);
  // After the first failure, at most one more try fits into each kFailedFrameBackOff, plus one for
  // rounding.
  EXPECT_LE(failed, 2 + std::uint64_t(elapsed / kFailedFrameBackOff));
  EXPECT_EQ(streamPackets(), failed) << "a failing frame stops at its first packet";

  // Once the status is cleared, a new picture gets through.
  firmware->setForcedStatus(0);
  publish(7);
  EXPECT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(7))); }));
}

TEST_F(FrameSenderTest, DropsFramesWhileACommandIsOnTheWire) {
  open(false);
  // USB latency keeps each readSettings on the wire long enough for a frame to arrive while it is
  // in flight.
  firmware->setUsbLatency(true);
  core::setDebugLogCapture(true);
  start({.keepAlive = 1h});
  sender->setStreaming(true);
  std::atomic<bool> stop{false};
  std::thread commands([&] {
    protocol::CommandChannel c(channel);
    std::array<std::uint8_t, 26> block{};
    while (!stop.load()) c.readSettings(block, 0);
  });
  std::uint8_t last = 0;
  // Pictures are published until the sender reports a drop, giving up after 199.
  for (int v = 1; v < 200 && sender->stats().framesDropped == 0; ++v) {
    last = std::uint8_t(v);
    publish(last);
    std::this_thread::sleep_for(5ms);
  }
  stop = true;
  commands.join();
  EXPECT_GT(sender->stats().framesDropped, 0u);
  const auto lines = core::debugLogLines();
  // Each drop is also written to the debug log as kFrameDroppedLine.
  EXPECT_NE(std::find(lines.begin(), lines.end(), kFrameDroppedLine), lines.end());
  // A dropped picture is not lost: it goes out once the wire is free (no keep-alive here).
  EXPECT_TRUE(waitFor([&] { return deviceShows(pointBytes(uniformPicture(last))); }));
}

TEST_F(FrameSenderTest, JobsRunInOrderOnTheSenderThread) {
  // No device is opened, because these jobs only record order and thread.
  start();
  std::vector<int> order;
  std::mutex mutex;
  std::atomic<int> done{0};
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> otherThread{true};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(sender->post([&, i] {
      // Any job that runs on the posting thread clears the flag.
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
  // The receiver never answers, so readStatus blocks inside the job.
  receiver->setFault(transport::VirtualFault::NoAnswer);
  start();
  std::atomic<bool> started{false};
  std::atomic<int> result{99};
  sender->post([&] {
    started = true;
    std::array<std::uint8_t, 6> status{};
    result = protocol::CommandChannel(channel).readStatus(status, 0);  // would wait 5 s
  });
  ASSERT_TRUE(waitFor([&] { return started.load(); }));
  std::this_thread::sleep_for(20ms);
  const auto begin = Clock::now();
  // Stop must end the blocked job within a second and report Ended. After that, post refuses new
  // jobs.
  EXPECT_EQ(sender->stop(), core::StopOutcome::Ended);
  EXPECT_LT(Clock::now() - begin, 1000ms);
  EXPECT_NE(result.load(), protocol::kCommandOk);
  EXPECT_FALSE(sender->post([] {}));
}

}  // namespace
}  // namespace zarvix::lighting
