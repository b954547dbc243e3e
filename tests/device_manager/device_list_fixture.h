#pragma once

// A window with the main skin that hands the device list its messages, device objects
// whose link and work can be watched, and the virtual devices' interface paths.

#include "device/zarvix_usb_device.h"
#include "shell/device_manager.h"
#include "ui/window_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace zarvix::shell::testing {

// The base device object with its entry-timer operations counted, and its link and
// its readiness at connect switchable.
class ProbeDevice : public device::CZarvixUSBDevice {
 public:
  ~ProbeDevice() override { stopBackgroundWork(); }
  // On the background worker.
  int checkLink() override {
    ++linkChecks;
    return link.load();
  }
  int sendLightFrame() override {
    ++frames;
    return device::CZarvixUSBDevice::sendLightFrame();
  }
  void openPage(std::function<void(bool)> done) override {
    ++pagesOpened;
    done(answersAtConnect);
  }
  void readPowerStatus() override { ++powerReads; }

  std::atomic<int> link{1};
  std::atomic<int> linkChecks{0};
  bool answersAtConnect = true;
  int frames = 0;
  int pagesOpened = 0;
  int powerReads = 0;
};

// The control classes and device classes the skins name (once per test program is
// enough; again changes nothing).
void registerProgramClasses();

class HostWindow : public ui::WindowBase {
 public:
  QString skinFile() override { return QStringLiteral("XML_MAIN"); }
  qintptr handleMessage(uint message, quintptr wParam, qintptr lParam, bool& handled) override {
    if (devices && devices->handleMessage(message, wParam, lParam)) handled = true;
    return 0;
  }
  void notify(ui::Notification& n) override {
    if (devices && n.type == QLatin1String("selectchanged") && n.sender &&
        n.sender->name() == QLatin1String("device_select"))
      devices->onSelectChanged();
  }
  DeviceManager* devices = nullptr;
};

// Interface paths of the virtual devices, by slot.
std::string slotPath(int slot);

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs the named virtual device and reports its command (and event) interface.
  void plugAndAttach(const char* name, int commandSlot, int eventSlot = -1);
  void unplugAndDetach(const char* name, int commandSlot, int eventSlot = -1);
  // Each reports the slot and waits until the interfaces being opened have opened (or not).
  void attach(int slot);
  void detach(int slot);
  void settle();
  // Fires an entry timer and waits for the device's answers to arrive.
  void fire(int entryIndex, int timer);
  // Waits until the device's background worker ran what was posted to it and its
  // outcomes were handled.
  void drainBackground(device::CZarvixUSBDevice* device);

  ProbeDevice* probe(int entryIndex) const;
  controls::CDeviceOptionUI* entry(int index) const { return devices->entry(index); }
  bool controlVisible(const char* name) const;

  // Set before SetUp: the keyboard is the program's own keyboard object, not a probe.
  bool realKeyboard = false;
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<DeviceManager> devices;
  int secondaryWindowsClosed = 0;
  int macroRecordingsEnded = 0;
  int windowShown = 0;
};

}  // namespace zarvix::shell::testing
