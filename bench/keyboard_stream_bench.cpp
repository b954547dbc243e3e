// How fast the keyboard's light frame reaches the virtual keyboard by cable, and what
// the sender thread costs while it streams a program-rendered mode.

#include "keyboard/keyboard_frame_encoder.h"
#include "lighting/frame_sender.h"
#include "protocol/command_channel.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace {

using namespace zarvix;
using namespace std::chrono_literals;

constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr double kPacketsPerFrame = 7;
// 7 reports of 1 ms each.
constexpr double kBoundFramesPerSecond = 1000.0 / kPacketsPerFrame;

struct CableKeyboard {
  explicit CableKeyboard(bool latency) {
    firmware = std::make_shared<sim::KeyboardFirmware>();
    device = sim::plugVirtualKeyboard(false, firmware);
    firmware->setUsbLatency(latency);
    ok = channel.wiredDevice().open(kCableCommand, true, true, true, false);
    channel.setMode(0);
    channel.setOpen(ok);
  }
  ~CableKeyboard() { transport::VirtualBus::instance().unplugAll(); }
  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> device;
  transport::HidChannel channel;
  bool ok = false;
};

// The keyboard's sender as the device object sets it up: every key on its own LED slot,
// frames with command 0x12.
struct KeyboardSender {
  explicit KeyboardSender(transport::HidChannel& channel) : sender(picture) {
    std::vector<std::uint8_t> map(lighting::kKeyPositionCount);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = std::uint8_t(i);
    sender.setEncoder(keyboard::keyboardFrameEncoder(map));
    sender.setSend([&channel](std::span<const std::uint8_t> bytes) { return lighting::streamLightFrame(channel, bytes); });
  }
  // What the light thread does with each new picture.
  void publish(int step) {
    colours.fill({std::uint8_t(step), std::uint8_t(255 - step), std::uint8_t(step >> 8), 200});
    if (picture.publish(colours)) sender.notifyPictureChanged();
  }
  lighting::PictureBuffer picture;
  lighting::FrameSender sender;
  lighting::KeyColourList colours{};
};

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Whole frames streamed back to back from the calling thread: the ceiling of the frame
// rate. Arg: 1 ms latency per report.
void BM_StreamFrameCable(benchmark::State& state) {
  CableKeyboard keyboard(state.range(0) != 0);
  if (!keyboard.ok) {
    state.SkipWithError("virtual keyboard did not open");
    return;
  }
  protocol::CommandChannel commands(keyboard.channel);
  protocol::LightFrame frame{};
  std::uint8_t v = 0;
  for (auto _ : state) {
    frame.fill(v++);
    if (commands.streamFrame(frame) != protocol::kCommandOk) {
      state.SkipWithError("frame not taken");
      break;
    }
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (state.range(0) != 0) state.counters["bound_frames_per_s"] = kBoundFramesPerSecond;
}
BENCHMARK(BM_StreamFrameCable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One report written and its answer read straight on the device, without the channel,
// the next written as soon as the answer is in: with the virtual keyboard answering at
// the end of each 1 ms frame, what the two threads that hand the answer over (the
// device's reply timer, the reader) leave of the frame. Seven of these are the floor of a
// frame. Arg: 1 ms latency per report.
void BM_ReportRoundTrip(benchmark::State& state) {
  CableKeyboard keyboard(state.range(0) != 0);
  if (!keyboard.ok) {
    state.SkipWithError("virtual keyboard did not open");
    return;
  }
  transport::HidDevice& device = keyboard.channel.wiredDevice();
  const protocol::ReportFrame request = protocol::makeCommand(protocol::Command::StreamFrame, 1, 0);
  protocol::ReportFrame reply{};
  for (auto _ : state) {
    std::size_t n = 0;
    if (!device.write(request.data(), request.size(), &n, 1000) ||
        !device.read(reply.data(), reply.size(), &n, 1000)) {
      state.SkipWithError("no answer");
      break;
    }
  }
}
BENCHMARK(BM_ReportRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The sender with a new picture always waiting (one every 2 ms: several per frame of a
// device with 1 ms per report): how close its frame rate comes to what the device allows.
// Arg: 1 ms latency per report.
void BM_SenderThroughput(benchmark::State& state) {
  CableKeyboard keyboard(state.range(0) != 0);
  if (!keyboard.ok) {
    state.SkipWithError("virtual keyboard did not open");
    return;
  }
  KeyboardSender s(keyboard.channel);
  double wall = 0;
  lighting::FrameSender::Stats stats;
  for (auto _ : state) {
    s.sender.start();
    s.sender.setStreaming(true);
    const auto wallStart = std::chrono::steady_clock::now();
    for (int step = 0; std::chrono::steady_clock::now() - wallStart < 3s; ++step) {
      s.publish(step);
      std::this_thread::sleep_for(2ms);
    }
    s.sender.stop();
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    stats = s.sender.stats();
  }
  const double fps = double(stats.framesSent) / wall;
  state.counters["frames_per_s"] = fps;
  if (state.range(0) != 0) state.counters["share_of_bound_pct"] = 100.0 * fps / kBoundFramesPerSecond;
  state.counters["dropped"] = double(stats.framesDropped);
  state.counters["failed"] = double(stats.framesFailed);
}
BENCHMARK(BM_SenderThroughput)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sender streaming mode 30 for 3 s with a new picture every 16 ms (the light thread's
// tick): frames per second, how many of them were new pictures rather than keep-alives,
// and the process's CPU use (sender, the publishing thread, and the virtual keyboard that
// answers in-process). Arg: 1 ms latency per report.
void BM_SenderStreamingCpu(benchmark::State& state) {
  CableKeyboard keyboard(state.range(0) != 0);
  if (!keyboard.ok) {
    state.SkipWithError("virtual keyboard did not open");
    return;
  }
  KeyboardSender s(keyboard.channel);
  double cpu = 0, wall = 0;
  int published = 0;
  lighting::FrameSender::Stats stats;
  for (auto _ : state) {
    s.sender.start();
    s.sender.setStreaming(true);
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (published = 0; std::chrono::steady_clock::now() - wallStart < 3s; ++published) {
      s.publish(published);
      std::this_thread::sleep_for(16ms);
    }
    cpu = processCpuSeconds() - cpuStart;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    s.sender.stop();
    stats = s.sender.stats();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["pictures_per_s"] = double(published) / wall;
  state.counters["frames_per_s"] = double(stats.framesSent) / wall;
  // A sender that missed the new pictures would show only keep-alives (4/s) here.
  state.counters["new_picture_frames_per_s"] = double(stats.framesSent - stats.keepAlives) / wall;
  state.counters["keep_alives"] = double(stats.keepAlives);
  state.counters["dropped"] = double(stats.framesDropped);
}
BENCHMARK(BM_SenderStreamingCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
