/*
 * Keeps the lighting control value and hands it to every non-headset device that devices_ returns
 * at the time of the call. The status button and a bus request both go through setValue(), which
 * emits the new status text, and then distribute(). distribute() does nothing while awake_ is
 * false. suspend() sends 0 directly, and resume() sets awake_ and distributes the kept value.
 */
#include "routing/lighting_control.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "platform/ipc_bus.h"

#include <exception>
#include <string>

namespace zarvix::routing {

namespace {
constexpr quintptr kLightingWParam = 1;
}

LightingControl::LightingControl(platform::IpcBus& bus, uint msgEbf16, DeviceList devices, QObject* parent)
    : QObject(parent), bus_(bus), msgEbf16_(msgEbf16), devices_(std::move(devices)) {}

QString LightingControl::statusText() const {
  return value_ ? QStringLiteral("%[light_control_on]") : QStringLiteral("%[light_control_off]");
}

void LightingControl::toggleFromStatusButton() {
  // Flips strictly between 0 and 1.
  const int value = value_ ? 0 : 1;
  setValue(value);
  // A failed broadcast is only logged; local devices still get the value below.
  if (!bus_.broadcast(msgEbf16_, kLightingWParam, value))
    ZARVIX_DEBUG_LOG("lighting control: announcement " + std::to_string(value) + " not sent");
  distribute(value);
}

bool LightingControl::takeRequest(quintptr wParam, qintptr lParam) {
  // Only 0 and 1 are taken. Unlike the button, an accepted request is not broadcast back on the
  // bus.
  if (wParam != kLightingWParam || (lParam != 0 && lParam != 1)) {
    ZARVIX_DEBUG_LOG("lighting control: ignored request " + std::to_string(wParam) + ", " + std::to_string(lParam));
    return false;
  }
  setValue(int(lParam));
  distribute(value_);
  return true;
}

void LightingControl::suspend() {
  awake_ = false;
  // While asleep nothing may drive the lights; the value itself stays.
  for (const DeviceOfKind& d : devices_ ? devices_() : std::vector<DeviceOfKind>{})
    if (d.device && d.kind != device::DeviceKind::Headset) d.device->setLightingControl(0);
}

void LightingControl::resume() {
  awake_ = true;
  distribute(value_);
}

void LightingControl::setValue(int value) {
  value_ = value;
  // Emitted even when the value did not change.
  emit statusTextChanged(statusText());
}

void LightingControl::distribute(int value) {
  if (!awake_) return;  // resume() hands it out
  // With no device list hook, only value_ and the status text change.
  if (!devices_) return;
  for (const DeviceOfKind& d : devices_()) {
    if (!d.device || d.kind == device::DeviceKind::Headset) continue;
    try {
      d.device->setLightingControl(value);
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("lighting control: device failed: ") + e.what());
    }
  }
}

}  // namespace zarvix::routing
