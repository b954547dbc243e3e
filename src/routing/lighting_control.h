#pragma once

// Whether the program drives the devices' lighting (1) or leaves it to the devices or
// to another program (0), and whether the system is awake.
//
// The user flips it with "control_light_status" (the program announces the new value
// with MsgEBF16), another program sets it with MsgEBF17. Every mouse, mouse pad and
// keyboard object gets the value; headsets have no lighting control. While the system
// sleeps the devices get 0; on resume they get the value again. A change that arrives
// while the system sleeps is kept and handed out on resume, so no device is woken.

#include "device/device_catalogue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::platform {
class IpcBus;
}

namespace zarvix::routing {

inline constexpr char kLightingStatusControl[] = "control_light_status";

struct DeviceOfKind {
  device::CZarvixUSBDevice* device = nullptr;
  device::DeviceKind kind = device::DeviceKind::Mouse;
};

class LightingControl : public QObject {
  Q_OBJECT
 public:
  using DeviceList = std::function<std::vector<DeviceOfKind>()>;

  // msgEbf16: the bus's number of MsgEBF16 (announcements are broadcast with it).
  LightingControl(platform::IpcBus& bus, uint msgEbf16, DeviceList devices, QObject* parent = nullptr);

  int value() const { return value_; }
  bool awake() const { return awake_; }
  // The language text the status control shows, as a "%[key]" reference so that the
  // control follows language switches: "light_control_on" while the program drives the
  // lighting, "light_control_off" otherwise.
  QString statusText() const;

  // Click on "control_light_status": flips the value and announces it.
  void toggleFromStatusButton();
  // MsgEBF17: wParam 1 with lParam 0 or 1; anything else is ignored (false).
  bool takeRequest(quintptr wParam, qintptr lParam);
  void suspend();
  void resume();

 signals:
  // The text "control_light_status" is to show (see statusText()).
  void statusTextChanged(const QString& text);

 private:
  void setValue(int value);
  void distribute(int value);

  platform::IpcBus& bus_;
  uint msgEbf16_;
  DeviceList devices_;
  int value_ = 1;
  bool awake_ = true;
};

}  // namespace zarvix::routing
