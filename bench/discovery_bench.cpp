// One discovery pass as the discovery thread runs it every 100 ms: the enumeration of
// sysfs and of the virtual devices, and the presence check of the slots in use.

#include "device/device_discovery.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zarvix;

void BM_DiscoveryScan(benchmark::State& state) {
  const bool withDevices = state.range(0) != 0;
  if (withDevices)
    for (auto name : {"keyboard", "mouse", "mousepad", "headset"}) sim::plugVirtualDevice(name);
  device::DeviceDiscovery discovery({});  // this machine's real /sys as well
  discovery.scanOnce();                   // attach what is there: the steady state follows
  for (auto _ : state) discovery.scanOnce();
  transport::VirtualBus::instance().unplugAll();
}
BENCHMARK(BM_DiscoveryScan)->Arg(0)->Arg(1)->ArgName("four_devices")->Unit(benchmark::kMicrosecond);

}  // namespace
