#pragma once

// Game events from other programs ("Game_Start", "Game_End", "Game_Kill", "Game_Death"):
// wParam is the event kind, lParam a lighting mode. The selected device shows that mode
// for a while; 5 s after the last event every device that took one goes back to the
// mode it kept in "OldLedmode".
//
// The mode comes from another program, so it is checked (0..30, and the device's own
// mode list when the modeKnown hook is given); an event with a mode the device does
// not know changes nothing. The restore goes to the devices that took the
// events, not to whatever device is selected when the timer fires.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::platform {
class IpcBus;
}

namespace zarvix::routing {

inline constexpr int kGameRestoreTimer = 1066;
inline constexpr int kGameRestoreDelayMs = 5000;
inline constexpr int kHighestLightMode = 30;
// "OldLedmode" keeps modes 1..20; any other mode is remembered as 1.
inline constexpr int kHighestRememberedMode = 20;

class GameEvents {
 public:
  struct Hooks {
    std::function<device::CZarvixUSBDevice*()> selectedDevice;
    // Starts (or restarts) a main window timer; the window calls restoreTimerFired()
    // when kGameRestoreTimer expires, after killing it.
    std::function<void(int id, int ms)> startTimer;
    // The lighting page of the device shows this mode; may be empty.
    std::function<void(device::CZarvixUSBDevice* device, int mode)> showModeOnLightingPage;
    // Whether the device has this mode (0..30 is checked before); may be empty.
    std::function<bool(device::CZarvixUSBDevice* device, int mode)> modeKnown;
    // Width and height in physical pixels written into the settings block; when empty,
    // the primary screen's.
    std::function<QSize()> screenPixels;
  };

  explicit GameEvents(Hooks hooks);

  static const QStringList& messageNames();
  // Registers the four names on the bus so that their messages arrive there.
  void registerMessages(platform::IpcBus& bus);
  // True when message is one of the four; then the event is handled.
  bool takeMessage(uint message, quintptr wParam, qintptr lParam);

  void handleEvent(quintptr kind, qintptr mode);
  void restoreTimerFired();

  // Devices waiting for their restore.
  int pendingRestores() const;

 private:
  bool knownMode(device::CZarvixUSBDevice* device, qintptr mode) const;
  void writeLighting(device::CZarvixUSBDevice& device);
  QSize screenPixels() const;

  Hooks hooks_;
  std::vector<uint> messages_;
  std::vector<QPointer<device::CZarvixUSBDevice>> pending_;
};

}  // namespace zarvix::routing
