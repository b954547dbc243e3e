// One command exchange against a virtual device that answers at once: the program's own
// cost per command (framing, locking, poll, socket round trip, echo check, dump).

#include "core/debug_log.h"
#include "sim/virtual_catalogue.h"
#include "transport/hid_channel.h"
#include "transport/virtual_bus.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zarvix;

// Plugs the virtual keyboard, opens its cable interface and times channel.exchange on one fixed
// 64-byte command; debugLogOn only switches log capture, so the two benchmarks below differ in
// that alone.
void exchangeLoop(benchmark::State& state, bool debugLogOn) {
  sim::plugVirtualDevice("keyboard");
  transport::HidChannel channel;
  if (!channel.wiredDevice().open("virtual:keyboard#vid_320f&pid_505b&mi_01&col04", true, true, true, false)) {
    state.SkipWithError("cannot open the virtual keyboard");
    return;
  }
  channel.setMode(1);
  channel.setOpen(true);
  // Stderr output is off in both variants, so any gap between them comes from capture and not from
  // terminal writes.
  core::setDebugLogToStderr(false);
  core::setDebugLogCapture(debugLogOn);

  uint8_t command[64] = {0x04, 0x00, 0x00, 0x05, 0x1A};
  uint8_t reply[64];
  for (auto _ : state) {
    int result = channel.exchange(command, sizeof command, reply, sizeof reply, nullptr);
    // A result other than kExchangeOk stops the run with an error instead of timing failed
    // exchanges.
    if (result != transport::kExchangeOk) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  // Capture is switched back off and every virtual device unplugged before the next benchmark
  // runs.
  core::setDebugLogCapture(false);
  transport::VirtualBus::instance().unplugAll();
}

void BM_ExchangeDebugLogOff(benchmark::State& state) { exchangeLoop(state, false); }
void BM_ExchangeDebugLogOn(benchmark::State& state) { exchangeLoop(state, true); }
BENCHMARK(BM_ExchangeDebugLogOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExchangeDebugLogOn)->Unit(benchmark::kMicrosecond);

}  // namespace
