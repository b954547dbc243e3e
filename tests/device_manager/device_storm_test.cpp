// The main window with discovery running for real on virtual devices.

#include "shell/main_window.h"

#include "core/debug_log.h"
#include "core/program_folder.h"
#include "device_manager/device_list_fixture.h"
#include "device/zarvix_usb_device.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "shell/device_manager.h"
#include "sim/keyboard_firmware.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"
#include "ui/resource_manager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace zarvix::shell {
namespace {

// Counts the entries of `folder` without throwing: the error_code overloads set `ec` instead, and
// the loop stops on the first error, so a folder that cannot be opened gives 0 and a failure
// partway through gives a partial count.
std::size_t entriesIn(const char* folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}
// Reads the first line of the thread's `comm` file under /proc, which holds the thread's name; if
// the file cannot be read, the result is an empty string.
std::string threadName(const std::filesystem::path& task) {
  std::ifstream comm(task / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}
// Qt's pooled helper threads come and go on their own: only the others count.
std::size_t threadCount() {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    n += threadName(it->path()) != "Thread (pooled)";
  return n;
}
// Each entry under /proc/self/fd is one open descriptor of this process; the count is compared
// only with another count taken the same way.
std::size_t descriptorCount() { return entriesIn("/proc/self/fd"); }

// What the open descriptors and the threads are, for a failure message.
std::string describeProcess() {
  using std::filesystem::directory_iterator;
  std::string text = "descriptors:";
  std::error_code ec;
  // Each descriptor is shown by its link target, such as a file path, socket or pipe.
  // `read_symlink` shares `ec` with the loop, so a descriptor that closes between listing and
  // reading ends the listing early; the thread loop after it starts again because a successful
  // directory_iterator constructor clears `ec`.
  for (auto it = directory_iterator("/proc/self/fd", ec); !ec && it != directory_iterator(); it.increment(ec))
    text += " " + std::filesystem::read_symlink(it->path(), ec).string();
  text += "\nthreads:";
  for (auto it = directory_iterator("/proc/self/task", ec); !ec && it != directory_iterator(); it.increment(ec))
    text += " " + threadName(it->path());
  return text;
}

// Each test builds a real main window on top of the source tree's program folder and skin, a
// settings file in a temporary folder, and freshly registered instance and GUID messages. TearDown
// unplugs every virtual device, so no device stays plugged into the next test.
class RunningDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::testing::registerProgramClasses();
    ASSERT_TRUE(dir.isValid());
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    auto& resources = ui::ResourceManager::instance();
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey), dir.filePath("s.ini"));
    auto registered = registerInstanceMessage(bus);
    ASSERT_TRUE(registered);
    messages = *registered;
    registerGuidMessages(bus, messages);
  }
  void TearDown() override { transport::VirtualBus::instance().unplugAll(); }

  std::unique_ptr<MainWindow> makeWindow() {
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // that return void; `lastError()` is printed when create fails.
    EXPECT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572)) << qPrintable(window->lastError());
    return window;
  }

  // Catalogue indexes of the visible entries' devices, in entry order.
  static std::vector<int> visibleKinds(DeviceManager& m) {
    // Walks the entries in index order and skips hidden ones, so the vector's length equals the
    // number of visible entries and its order is entry order, not plug order.
    std::vector<int> kinds;
    for (int i = 0; i < m.entryCount(); ++i)
      if (m.entry(i)->entryVisible()) kinds.push_back(m.deviceOfEntry(i)->catalogueIndex());
    return kinds;
  }

  QTemporaryDir dir;
  core::ProgramFolder folder;
  platform::IpcBus bus;
  std::unique_ptr<platform::SettingsStore> settings;
  RegisteredMessages messages;
};

TEST_F(RunningDiscoveryTest, NothingPluggedShowsTheHintAfterTheFirstScanThenTheKeyboardConnects) {
  auto window = makeWindow();
  DeviceManager& devices = window->deviceManager();
  // Before anything is plugged, both entries already exist and neither is visible, so the hint
  // control is laid out.
  EXPECT_EQ(devices.entryCount(), 2);
  EXPECT_EQ(devices.visibleEntryCount(), 0);
  EXPECT_TRUE(window->findControl("No_device_Link")->isShownInLayout());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000)) << "shown after the first scan";

  // The real keyboard firmware behind the cable.
  auto firmware = std::make_shared<sim::KeyboardFirmware>();
  sim::plugVirtualKeyboard(false, firmware);
  ASSERT_TRUE(QTest::qWaitFor([&] { return devices.entry(1)->entryVisible(); }, 2000));
  device::CZarvixUSBDevice* keyboard = devices.deviceOfEntry(1);
  EXPECT_EQ(devices.selectedDevice(), keyboard);
  EXPECT_TRUE(keyboard->commandChannel().isOpen());
  EXPECT_EQ(keyboard->commandChannel().mode(), transport::ChannelMode::Wired);
  EXPECT_FALSE(window->findControl("No_device_Link")->isShownInLayout());
  // The connect timer opens the page and the frame timer starts.
  EXPECT_TRUE(QTest::qWaitFor([&] { return devices.entry(1)->hasEntryTimer(controls::kEntryFrameTimer); }, 2000));

  // Only the virtual bus is told; the test sends no detach of its own, so hiding the entry and
  // closing the channel depend on discovery noticing the device is gone.
  transport::VirtualBus::instance().unplug("keyboard");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !devices.entry(1)->entryVisible(); }, 2000));
  EXPECT_FALSE(keyboard->commandChannel().isOpen());
  EXPECT_TRUE(window->findControl("No_device_Link")->isShownInLayout());
}

TEST_F(RunningDiscoveryTest, PlugStormLeavesAConsistentListAndNothingBehind) {
  auto window = makeWindow();
  DeviceManager& devices = window->deviceManager();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
  // Qt's pooled helper threads come and go on their own; let idle ones end soon.
  QThreadPool::globalInstance()->setExpiryTimeout(50);
  QTest::qWait(100);
  const std::size_t threadsBefore = threadCount();
  const std::size_t descriptorsBefore = descriptorCount();
  const std::string before = describeProcess();

  const char* const names[] = {"keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mousepad", "headset"};
  // A fixed seed replays the same 200 steps on every run, so a failure can be reproduced: each
  // step picks one of the six names and then pauses 0 to 30 ms.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> pick(0, 5), pause(0, 30);
  auto& bus = transport::VirtualBus::instance();
  for (int cycle = 0; cycle < 200; ++cycle) {
    const char* name = names[pick(random)];
    // Toggles one device per step: if the name is on the bus it is unplugged, otherwise it is
    // plugged.
    if (bus.find(name))
      bus.unplug(name);
    else
      sim::plugVirtualDevice(name);
    QTest::qWait(pause(random));
  }

  // Settled with a known set: cable devices show at once, receivers after their link check.
  bus.unplugAll();
  for (const char* name : {"keyboard", "mouse-receiver", "headset"}) sim::plugVirtualDevice(name);
  const std::vector<int> expected{0, 1, 3};
  EXPECT_TRUE(QTest::qWaitFor([&] { return visibleKinds(devices) == expected; }, 3000))
      << ::testing::PrintToString(visibleKinds(devices));

  bus.unplugAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return devices.visibleEntryCount() == 0; }, 3000));
  const auto all = devices.allDevices();
  // After everything is unplugged, the device list, the tab layout and the power panels must all
  // have the same count, however many plugs happened before.
  EXPECT_EQ(int(all.size()), devices.entryCount());
  EXPECT_LE(devices.entryCount(), 4) << "one entry per device kind at most";
  EXPECT_EQ(window->find<ui::TabLayout>("device_switch")->count(), devices.entryCount());
  EXPECT_EQ(int(devices.powerPanels().size()), devices.entryCount());
  for (device::CZarvixUSBDevice* d : all) {
    EXPECT_FALSE(d->commandChannel().isOpen()) << d->kindName().toStdString();
    EXPECT_FALSE(d->inputThreadRunning(device::CZarvixUSBDevice::Connection::Cable));
    EXPECT_FALSE(d->inputThreadRunning(device::CZarvixUSBDevice::Connection::Receiver));
  }
  // Every interface slot must be released, with `inUse` back to 0.
  for (int slot = 0; slot < device::kInterfaceSlotCount; ++slot) EXPECT_EQ(devices.slot(slot).inUse, 0) << slot;
  EXPECT_TRUE(window->findControl("No_device_Link")->isShownInLayout());

  // Waits up to 2 s for the thread and descriptor counts to drop to their baselines; on failure,
  // both process listings are printed side by side.
  EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= threadsBefore; }, 2000))
      << "before\n" << before << "\nafter\n" << describeProcess();
  EXPECT_TRUE(QTest::qWaitFor([&] { return descriptorCount() <= descriptorsBefore; }, 2000))
      << "before\n" << before << "\nafter\n" << describeProcess();
}

TEST_F(RunningDiscoveryTest, ClosingTheWindowStopsDiscovery) {
  const auto runOnce = [&] {
    auto window = makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
    sim::plugVirtualDevice("mouse");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->deviceManager().entry(0)->entryVisible(); }, 2000));
    window.reset();
    transport::VirtualBus::instance().unplugAll();
  };
  runOnce();  // Qt starts threads of its own for the first shown window; they stay
  QTest::qWait(50);
  // The baseline is taken after the first run, so threads Qt keeps from its first shown window do
  // not count against the second run.
  const std::size_t threadsBefore = threadCount();
  // Log capture covers only the second run and is switched off before the thread wait, so the
  // checked lines come from that run's window being destroyed.
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  runOnce();
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= threadsBefore; }, 2000))
      << threadCount() << " threads, " << threadsBefore << " before";
  // The second run's log must contain both of these exact lines.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "抓取设备线程设定退出"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "所有对象处于激发状态"), lines.end());
}

}  // namespace
}  // namespace zarvix::shell
