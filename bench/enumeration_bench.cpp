// The enumeration part of a discovery pass over a sysfs tree of 32 hidraw nodes; the
// program runs a pass on every hidraw hotplug event (every 100 ms where no monitor opens).

#include "sim/virtual_descriptors.h"
#include "transport/hid_enumerator.h"
#include "transport/sysfs_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zarvix;

void addNodes(testing::SysfsFixture& fixture, int count) {
  for (int i = 0; i < count; ++i) {
    auto descriptor = i % 3 == 0 ? sim::keyboardInterfaceDescriptor()
                      : i % 3 == 1 ? sim::mouseInterfaceDescriptor()
                                   : sim::headsetInterfaceDescriptor();
    fixture.addNode("hidraw" + std::to_string(i), 3, 0x320F, static_cast<uint16_t>(0x1000 + i), i % 4,
                    descriptor);
  }
}

// Steady state: the same devices stay plugged between scans.
void BM_EnumerateSteadyState(benchmark::State& state) {
  testing::SysfsFixture fixture;
  addNodes(fixture, static_cast<int>(state.range(0)));
  transport::HidEnumerator enumerator(fixture.roots());
  for (auto _ : state) {
    enumerator.enumerate();
    benchmark::DoNotOptimize(enumerator.paths().data());
  }
  state.counters["paths"] = static_cast<double>(enumerator.paths().size());
}
BENCHMARK(BM_EnumerateSteadyState)->Arg(32)->Unit(benchmark::kMicrosecond);

// First scan: every node's uevent, interface number and descriptor are read and parsed.
void BM_EnumerateCold(benchmark::State& state) {
  testing::SysfsFixture fixture;
  addNodes(fixture, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    transport::HidEnumerator enumerator(fixture.roots());
    enumerator.enumerate();
    benchmark::DoNotOptimize(enumerator.paths().data());
  }
}
BENCHMARK(BM_EnumerateCold)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
