// How fast the keyboard's light frame reaches the virtual keyboard by cable, and what
// the sender thread costs while it streams a program-rendered mode.

#include "protocol/command_channel.h"
#include "lighting/frame_sender.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace zarvix;
using namespace std::chrono_literals;

constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr double kPacketsPerFrame = 7;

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

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Whole frames streamed back to back: the ceiling of the frame rate. Arg: 1 ms latency per report.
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
  if (state.range(0) != 0) state.counters["bound_frames_per_s"] = 1000.0 / kPacketsPerFrame;
}
BENCHMARK(BM_StreamFrameCable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sender streaming mode 30 for 3 s with a new picture every 16 ms (the light thread's
// tick): frames sent per second and the process's CPU use (sender, and the virtual
// keyboard that answers it in-process). Arg: 1 ms latency per report.
void BM_SenderStreamingCpu(benchmark::State& state) {
  CableKeyboard keyboard(state.range(0) != 0);
  if (!keyboard.ok) {
    state.SkipWithError("virtual keyboard did not open");
    return;
  }
  lighting::KeyPictureBuffer picture;
  lighting::FrameSender sender(keyboard.channel, picture);
  std::vector<std::uint8_t> map(lighting::kKeyPositionCount);
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = std::uint8_t(i);
  sender.setLedSlotMap(map);
  double cpu = 0, wall = 0;
  lighting::FrameSender::Stats stats;
  for (auto _ : state) {
    sender.start();
    sender.setStreaming(true);
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    lighting::KeyColourList colours{};
    for (int step = 0; std::chrono::steady_clock::now() - wallStart < 3s; ++step) {
      colours.fill({std::uint8_t(step), std::uint8_t(255 - step), 80, 200});
      picture.publish(colours);
      std::this_thread::sleep_for(16ms);
    }
    cpu = processCpuSeconds() - cpuStart;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    sender.stop();
    stats = sender.stats();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["frames_per_s"] = double(stats.framesSent) / wall;
  state.counters["keep_alives"] = double(stats.keepAlives);
  state.counters["dropped"] = double(stats.framesDropped);
}
BENCHMARK(BM_SenderStreamingCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
