/*
 * Adapts a device list entry's option target interface to one CZarvixUSBDevice. Each call goes on
 * to the device while it exists. Once the device object is destroyed, the call falls back to a
 * neutral answer: false, 0, the wired frame period, or doing nothing.
 */
#pragma once

// Lets a device list entry's timers drive the device object it stands for.

#include "controls/device_option.h"
#include "device/zarvix_usb_device.h"

#include <QPointer>

namespace zarvix::shell {

class DeviceEntryTarget final : public controls::DeviceOptionTarget {
 public:
  // The pointer is a QPointer, so it becomes null when the device object is destroyed; every
  // method below checks it first.
  explicit DeviceEntryTarget(device::CZarvixUSBDevice* device) : device_(device) {}

  bool commandChannelOpen() const override { return device_ && device_->commandChannel().isOpen(); }
  bool receiverMode() const override {
    return device_ && device_->commandChannel().mode() == transport::ChannelMode::Receiver;
  }
  bool powerPanelFlag() const override { return device_ && device_->powerPanelFlag() != 0; }
  // The answer callback is called in both cases: by the device when its background check ends, or
  // at once with false when no device is left.
  void checkLink(Answer done) override {
    if (device_)
      device_->checkLinkInBackground(std::move(done));
    else
      done(false);
  }
  // Without a device, 0 is returned in place of the device's result.
  int sendLightFrame() override { return device_ ? device_->sendLightFrame() : 0; }
  int frameTimerMs() const override {
    // Without a device, the entry's timer keeps the wired frame period.
    return device_ ? device_->frameTimerPeriodMs() : device::kWiredFrameTimerMs;
  }
  // As with checkLink, `done` gets false at once when the device is gone, so the entry never waits
  // on an answer that cannot come.
  void openPage(Answer done) override {
    if (device_)
      device_->openPage(std::move(done));
    else
      done(false);
  }
  // A page that is not ready is shown disabled: nothing on it reaches the device yet.
  void setPageReady(bool ready) override {
    if (device_) device_->setEnabled(ready);
  }
  void readDeviceSettings() override {
    if (device_) device_->readDeviceSettings();
  }
  void readPowerStatus() override {
    if (device_) device_->readPowerStatus();
  }
  void deferredActionA() override {
    if (device_) device_->deferredActionA();
  }
  void deferredActionB() override {
    if (device_) device_->deferredActionB();
  }

 private:
  // Not owned here: the device belongs to its page and layout, and this target only watches it.
  QPointer<device::CZarvixUSBDevice> device_;
};

}  // namespace zarvix::shell
