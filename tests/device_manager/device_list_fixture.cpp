/*
 * Builds each device-list test: registers the control and device classes, points the resource
 * manager at the source tree's skin, installs probe device makers, and creates the host window and
 * a DeviceManager whose hooks only count calls, then the start-up entries. Tests drive attachment
 * by noting a slot's virtual interface path and posting an attach or detach message, then waiting
 * until no interface open is pending. TearDown unlinks the manager from the window before
 * destroying both, unplugs every virtual device and clears the makers.
 */
#include "device_manager/device_list_fixture.h"

#include "controls/register_controls.h"
#include "core/program_folder.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "shell/device_object_factory.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"
#include "ui/builder.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QTest>

namespace zarvix::shell::testing {

// Maps a slot number to its virtual interface path, in the order of the table (0 to 10); attach
// notes this path before posting the message.
std::string slotPath(int slot) {
  static const char* const paths[device::kInterfaceSlotCount] = {
      "virtual:keyboard#vid_320f&pid_505b&mi_01&col04",
      "virtual:keyboard#vid_320f&pid_505b&mi_01&col03",
      "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04",
      "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col03",
      "virtual:mouse#vid_320f&pid_221c&mi_01&col04",
      "virtual:mouse#vid_320f&pid_221c&mi_01&col03",
      "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col04",
      "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col03",
      "virtual:mousepad#vid_320f&pid_1004&mi_01&col04",
      "virtual:mousepad#vid_320f&pid_1004&mi_01&col03",
      "virtual:headset#vid_0c76&pid_1630&mi_03",
  };
  return paths[slot];
}

void registerProgramClasses() {
  controls::registerProgramControls();
  device::registerDeviceClasses();
  // Keeps the application from quitting when a test's window closes.
  QApplication::setQuitOnLastWindowClosed(false);
}

void DeviceListTest::SetUp() {
  registerProgramClasses();
  const core::ProgramFolder folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
  ASSERT_FALSE(folder.root.empty());
  auto& resources = ui::ResourceManager::instance();
  resources.setInstancePath(QString::fromStdString(folder.root));
  resources.setResourcePath(QString::fromStdString(folder.skinDir));
  ASSERT_TRUE(resources.loadResourceIndex());
  // A main window made by an earlier test registers the keyboard's class, which would be
  // built before the makers are asked.
  ui::ControlFactory::instance().unregisterClass(QString::fromLatin1(keyboard::kKeyboardDeviceClassName));
  // Every catalogue kind gets a ProbeDevice maker, so tests can count each device's timer work.
  for (int kind = 0; kind < device::kCatalogueCount; ++kind)
    setDeviceMaker(device::DeviceKind(kind), [] { return new ProbeDevice; });
  // A null maker for the keyboard leaves it to the program's own keyboard object.
  if (realKeyboard) setDeviceMaker(device::DeviceKind::Keyboard, nullptr);

  window = std::make_unique<HostWindow>();
  ASSERT_TRUE(window->create(nullptr, QStringLiteral("device list"), 1000, 640)) << qPrintable(window->lastError());
  DeviceManagerHooks hooks;
  hooks.showMainWindow = [this] { ++windowShown; };
  hooks.closeSecondaryWindows = [this] { ++secondaryWindowsClosed; };
  hooks.endMacroRecording = [this] { ++macroRecordingsEnded; };
  devices = std::make_unique<DeviceManager>(*window, std::move(hooks));
  // With this link set, HostWindow forwards messages and select-change notifications to the
  // manager.
  window->devices = devices.get();
  devices->createStartupEntries();
}

void DeviceListTest::TearDown() {
  // The manager is unlinked first, so no message or notification reaches it after it is destroyed
  // while the window is being torn down.
  if (window) window->devices = nullptr;
  devices.reset();
  window.reset();
  // Unplugging everything leaves the virtual bus empty for the next test.
  transport::VirtualBus::instance().unplugAll();
  for (int kind = 0; kind < device::kCatalogueCount; ++kind) setDeviceMaker(device::DeviceKind(kind), nullptr);
}

void DeviceListTest::attach(int slot) {
  // The path must be noted first: an attach for a slot with no noted path is ignored.
  devices->notePresentPath(slot, slotPath(slot));
  window->sendMessage(kDeviceAttach, quintptr(slot), 0);
  settle();
}

void DeviceListTest::detach(int slot) {
  window->sendMessage(kDeviceDetach, quintptr(slot), 0);
  settle();
}

void DeviceListTest::settle() {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !devices->attachmentsPending(); }, 3000)) << "an open never ended";
}

void DeviceListTest::drainBackground(device::CZarvixUSBDevice* device) {
  ASSERT_TRUE(device);
  // The shared flag outlives this call, so the marker job can still set it safely after a timeout.
  auto done = std::make_shared<std::atomic<bool>>(false);
  device->runInBackground([done] { done->store(true); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 3000));
  // What the jobs before the marker posted is in the queue now.
  QCoreApplication::processEvents();
}

void DeviceListTest::fire(int entryIndex, int timer) {
  controls::CDeviceOptionUI* e = entry(entryIndex);
  ASSERT_TRUE(e);
  e->onEntryTimer(timer);
  // Returns only once the entry no longer awaits the device, failing after 3 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !e->awaitingDevice(); }, 3000)) << "no answer from the device";
}

void DeviceListTest::plugAndAttach(const char* name, int commandSlot, int eventSlot) {
  ASSERT_TRUE(sim::plugVirtualDevice(name)) << name;
  // The event interface is reported before the command interface.
  if (eventSlot >= 0) attach(eventSlot);
  attach(commandSlot);
}

void DeviceListTest::unplugAndDetach(const char* name, int commandSlot, int eventSlot) {
  transport::VirtualBus::instance().unplug(name);
  if (eventSlot >= 0) detach(eventSlot);
  detach(commandSlot);
}

ProbeDevice* DeviceListTest::probe(int entryIndex) const {
  // Null when the entry's device is not a ProbeDevice, as with realKeyboard set for entry 1.
  return dynamic_cast<ProbeDevice*>(devices->deviceOfEntry(entryIndex));
}

bool DeviceListTest::controlVisible(const char* name) const {
  const ui::Control* c = window->findControl(QString::fromLatin1(name));
  // A missing control counts as not visible.
  return c && c->isShownInLayout();
}

}  // namespace zarvix::shell::testing
