#pragma once

// The keyboard's system settings page ("XML/Pages/keyboard_system.xml"): polling rate,
// Windows-key lock, W flag, 6-key flag, key repeat rate and delay. Every change is stored
// in the profile's "SystemStages" and saved; the flags and the polling rate are then
// written to the keyboard's settings block, queued on the keyboard: its result comes back
// later and a failure is shown then. The keyboard has no place for the repeat values:
// they stay in the profile.

#include <QObject>
#include <QPointer>

#include "profile/profile_records.h"

#include <cstdint>

namespace zarvix::device {
class CZarvixUSBDevice;
}
namespace zarvix::keyboard {
class CZarvixKeyboardDevice;
}
namespace zarvix::profile {
struct KeyboardSystemStages;
}

namespace zarvix::pages {

inline constexpr int kSystemOptionCount = profile::kKeyboardOptionCount;
inline constexpr char kSettingsFailedTextKey[] = "system_upload_failed_text";
inline constexpr int kFirstRepeatDelayMs = 250;
inline constexpr int kRepeatDelayStepMs = 250;

class CKeyboardSystemSettings : public QObject {
  Q_OBJECT
 public:
  // The settings page of a keyboard object, created on first use; null for anything else.
  // Create it with the device object (see attachKeyboardPages), so that it shows the
  // profile from the first refresh on.
  static CKeyboardSystemSettings* of(device::CZarvixUSBDevice* device);

  explicit CKeyboardSystemSettings(keyboard::CZarvixKeyboardDevice* device);

  void onPollingRate(int option);     // "polling_rate_option_" n
  void onWinLock();                   // "winlockflag_option"
  void onWFlag();                     // "wflag_option"
  void onSixKeyFlag();                // "6flag_option"
  void onRepeatRate();                // "repeat_rate_slider"
  void onRepeatDelay(int option);     // "repeat_delay_check_" n
  void onResetRepeatTest();           // "reset_repeat_btn"

  // Shows the profile's values (also whenever the device refreshes its page).
  void show();

  // The result of the settings block that answered last (a CommandResult).
  int lastUploadResult() const { return lastUpload_; }

 signals:
  // Writing the settings block of the newest change failed (a CommandResult other than
  // success); the change stays in the profile.
  void uploadFailed(int result);

 private:
  template <class T>
  T* find(const QString& name) const;
  bool selected(const char* option) const;
  void selectOption(const char* prefix, int option);
  void showRepeatDelay(int option);
  // Stores the change and, when `upload`, queues the settings block.
  bool change(void (*apply)(profile::KeyboardSystemStages&, int), int value, bool upload);
  void uploadDone(std::uint64_t request, int result);

  QPointer<keyboard::CZarvixKeyboardDevice> device_;
  int lastUpload_ = 1;
  std::uint64_t uploadsAsked_ = 0;
};

}  // namespace zarvix::pages
