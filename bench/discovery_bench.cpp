// What the discovery thread costs: one pass (enumeration of sysfs and of the virtual
// devices, probes of free candidates, presence check of the slots in use), which it now
// runs once per hotplug event; how soon a plug is reported; and what the thread costs
// while nothing comes or goes.

#include "device/device_discovery.h"
#include "sim/virtual_catalogue.h"
#include "sim/virtual_descriptors.h"
#include "transport/sysfs_fixture.h"
#include "transport/virtual_bus.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

using namespace zarvix;
using namespace std::chrono_literals;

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

// A desktop's dozen hidraw nodes, one of them our keyboard (attached, so its slots are
// checked for presence). replugged=0: a pass that finds nothing new, as after an event of
// another device; replugged=1: a pass after one node came again, whose uevent, interface
// number and descriptor are read anew and whose collections are probed.
void BM_DiscoveryPassOnSysfs(benchmark::State& state) {
  const bool replugged = state.range(0) != 0;
  testing::SysfsFixture fixture;
  const auto saved = transport::hidRoots();
  transport::setHidRoots(fixture.roots());
  fixture.addNode("hidraw0", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  for (int i = 1; i < 12; ++i) {
    const auto descriptor = i % 3 == 0 ? sim::keyboardInterfaceDescriptor()
                            : i % 3 == 1 ? sim::mouseInterfaceDescriptor()
                                         : sim::headsetInterfaceDescriptor();
    fixture.addNode("hidraw" + std::to_string(i), 3, 0x046D, static_cast<uint16_t>(0xC000 + i), i % 3, descriptor);
  }
  device::DeviceDiscovery discovery({}, fixture.roots());
  discovery.scanOnce();
  for (auto _ : state) {
    if (replugged) {
      state.PauseTiming();
      fixture.replugNode("hidraw0", sim::keyboardInterfaceDescriptor());
      discovery.scanOnce();  // the unplug: slots freed
      state.ResumeTiming();
    }
    discovery.scanOnce();
  }
  transport::setHidRoots(saved);
}
BENCHMARK(BM_DiscoveryPassOnSysfs)->Arg(0)->Arg(1)->ArgName("replugged")->Unit(benchmark::kMicrosecond);

// From a virtual plug to the attachment report, with the thread asleep before it.
void BM_DiscoveryPlugToAttach(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int attached = 0, detached = 0;
  std::chrono::steady_clock::time_point reportedAt;
  device::DiscoveryEvents events;
  events.attach = [&](int, const std::string&) {
    std::lock_guard lock(mutex);
    if (++attached % 2 == 0) reportedAt = std::chrono::steady_clock::now();
    changed.notify_all();
  };
  events.detach = [&](int) {
    std::lock_guard lock(mutex);
    ++detached;
    changed.notify_all();
  };
  device::DeviceDiscovery discovery(std::move(events), transport::HidRoots{"/nonexistent", "/nonexistent"});
  discovery.start();
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    const int want = attached + 2, gone = detached + 2;
    lock.unlock();
    const auto plugged = std::chrono::steady_clock::now();
    sim::plugVirtualDevice("mousepad");  // two interfaces
    lock.lock();
    if (!changed.wait_for(lock, 2s, [&] { return attached >= want; })) {
      state.SkipWithError("no attachment within 2 s");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(reportedAt - plugged).count());
    lock.unlock();
    transport::VirtualBus::instance().unplug("mousepad");
    lock.lock();
    changed.wait_for(lock, 2s, [&] { return detached >= gone; });
  }
  discovery.stop();
}
BENCHMARK(BM_DiscoveryPlugToAttach)->UseManualTime()->Unit(benchmark::kMicrosecond);

double cpuSeconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The thread alone for two seconds with nothing plugged. hotplug=1: woken by events;
// hotplug=0: the 100 ms polling left for systems where no monitor opens. The main thread
// sleeps meanwhile, so the process's CPU time less its own is the thread's.
void BM_DiscoveryIdle(benchmark::State& state) {
  const bool hotplug = state.range(0) != 0;
  for (auto _ : state) {
    device::DeviceDiscovery discovery({});
    hotplug ? discovery.start() : discovery.startPolling();
    while (discovery.scanCount() == 0) std::this_thread::sleep_for(1ms);  // past the start
    const uint64_t scansBefore = discovery.scanCount();
    // Main's own clock read inside the process's window: an error counts against us.
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double mainBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::this_thread::sleep_for(2s);
    const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
    const double threadCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - mainCpu;
    state.counters["scans_per_s"] = double(discovery.scanCount() - scansBefore) / 2.0;
    state.counters["thread_cpu_us_per_s"] = threadCpu * 1e6 / 2.0;
    discovery.stop();
  }
}
BENCHMARK(BM_DiscoveryIdle)->Arg(1)->Arg(0)->ArgName("hotplug")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
