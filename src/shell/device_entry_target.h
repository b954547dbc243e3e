#pragma once

// Lets a device list entry's timers drive the device object it stands for.

#include "controls/device_option.h"
#include "device/zarvix_usb_device.h"

#include <QPointer>

namespace zarvix::shell {

class DeviceEntryTarget final : public controls::DeviceOptionTarget {
 public:
  explicit DeviceEntryTarget(device::CZarvixUSBDevice* device) : device_(device) {}

  bool commandChannelOpen() const override { return device_ && device_->commandChannel().isOpen(); }
  bool receiverMode() const override {
    return device_ && device_->commandChannel().mode() == transport::ChannelMode::Receiver;
  }
  bool powerPanelFlag() const override { return device_ && device_->powerPanelFlag() != 0; }
  int checkLink() override { return device_ ? device_->checkLink() : 0; }
  int sendLightFrame() override { return device_ ? device_->sendLightFrame() : 0; }
  int frameTimerMs() const override {
    return device_ ? device_->frameTimerPeriodMs() : device::kWiredFrameTimerMs;
  }
  void openPage() override {
    if (device_) device_->openPage();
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
  QPointer<device::CZarvixUSBDevice> device_;
};

}  // namespace zarvix::shell
