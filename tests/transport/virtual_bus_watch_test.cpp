/*
 * Checks that a VirtualBus watch becomes readable after each change in which devices are plugged,
 * that drain reports and clears that state, and that calls leaving the bus unchanged do not wake
 * it.
 */
#include "transport/virtual_bus.h"

#include "sim/virtual_catalogue.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <functional>

namespace zarvix::transport {
namespace {

bool readable(const VirtualBusWatch& watch) {
  pollfd fd{watch.fd(), POLLIN, 0};
  // A zero timeout makes poll only check, never wait.
  return ::poll(&fd, 1, 0) == 1;
}

class VirtualBusWatchTest : public ::testing::Test {
 protected:
  // The bus is a singleton, so emptying it keeps tests independent.
  void TearDown() override { VirtualBus::instance().unplugAll(); }
};

// Every way a device comes or goes wakes a watcher; the discovery thread sleeps on this.
TEST_F(VirtualBusWatchTest, EveryPlugAndUnplugMakesTheWatchReadableOnce) {
  auto& bus = VirtualBus::instance();
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"plug", [] { sim::plugVirtualDevice("mouse"); }},
      {"plug over a present device", [] { sim::plugVirtualDevice("keyboard"); }},
      {"unplug", [&] { bus.unplug("keyboard"); }},
      {"unplug all", [&] { bus.unplugAll(); }},
      {"a device that vanishes by itself",
       [] {
         auto device = sim::plugVirtualDevice("headset");
         device->setFault(VirtualFault::VanishOnWrite);
         const uint8_t report[17] = {};
         // This case expects the write to take the device off the bus, which must wake the watch
         // like any unplug.
         device->takeReport(report, false, 0, -1);
       }},
  };
  // Plugged first so the second case plugs over a present device and "unplug" has one to remove.
  sim::plugVirtualDevice("keyboard");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh watch per case starts unreadable, as the first check requires.
    const auto watch = bus.watch();
    EXPECT_FALSE(readable(*watch));
    c.change();
    EXPECT_TRUE(readable(*watch));
    EXPECT_TRUE(watch->drain());
    EXPECT_FALSE(readable(*watch)) << "a drain clears it";
    EXPECT_FALSE(watch->drain());
  }
}

TEST_F(VirtualBusWatchTest, NothingThatLeavesTheBusAsItWasWakesAWatcher) {
  auto& bus = VirtualBus::instance();
  auto device = sim::plugVirtualDevice("mousepad");
  const auto watch = bus.watch();
  // An unknown name returns false and must not wake the watch.
  EXPECT_FALSE(bus.unplug("no-such-device"));
  device->unplug();
  ASSERT_TRUE(watch->drain());
  device->unplug();  // already gone
  EXPECT_FALSE(readable(*watch));
}

}  // namespace
}  // namespace zarvix::transport
