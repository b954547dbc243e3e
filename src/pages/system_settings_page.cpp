/*
 * Keeps the controls of a keyboard's system settings page and the profile's system stages in step.
 * of finds or creates one page object as a direct QObject child of a keyboard device. The page
 * looks up its controls by object name among the device's children and redraws them from the
 * profile on each pageRefreshed. Each on* handler reads the user's choice and passes it to change,
 * which writes a modified copy of the stages back to the profile and saves it. For the polling
 * rate and the three flags, change also queues a background upload. Upload results are matched
 * against a request counter, so only the newest upload's failure is reported.
 */
#include "pages/system_settings_page.h"

#include "core/debug_log.h"
#include "protocol/command_report.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "profile/keyboard_profile_data.h"
#include "dialogs/message_window.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/resource_manager.h"
#include "ui/slider.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdint>

namespace zarvix::pages {

namespace {

constexpr char kPollingRateOption[] = "polling_rate_option_";
constexpr char kRepeatDelayOption[] = "repeat_delay_check_";
constexpr char kWinLockOption[] = "winlockflag_option";
constexpr char kWFlagOption[] = "wflag_option";
constexpr char kSixKeyOption[] = "6flag_option";
constexpr char kRepeatRateSlider[] = "repeat_rate_slider";
constexpr char kRepeatDelayLabel[] = "repeat_delay_time_label1";
constexpr char kRepeatTestField[] = "repeat_input_richedit";

// Values outside the option group show as its first option.
int optionOf(int value) { return value >= 0 && value < kSystemOptionCount ? value : 0; }

}  // namespace

// Returns null for devices that are not keyboards; otherwise it reuses an existing direct child
// page, so repeated calls give the same object, and only the first call creates one with the
// device as its QObject parent.
CKeyboardSystemSettings* CKeyboardSystemSettings::of(device::CZarvixUSBDevice* device) {
  auto* keyboardDevice = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device);
  if (!keyboardDevice) return nullptr;
  if (auto* page = keyboardDevice->findChild<CKeyboardSystemSettings*>(QString(), Qt::FindDirectChildrenOnly))
    return page;
  return new CKeyboardSystemSettings(keyboardDevice);
}

CKeyboardSystemSettings::CKeyboardSystemSettings(keyboard::CZarvixKeyboardDevice* device)
    : QObject(device), device_(device) {
  if (auto* field = find<ui::Edit>(QString::fromLatin1(kRepeatTestField))) {
    field->lineEdit()->setPlaceholderText(
        ui::ResourceManager::instance().text(QStringLiteral("Repeat_input_text")));
  }
  // With this as the context, the connection ends when the page is destroyed; exceptions from show
  // are logged so a refresh never throws out of the signal.
  connect(device, &keyboard::CZarvixKeyboardDevice::pageRefreshed, this, [this] {
    try {
      show();
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("system page refresh failed: ") + e.what());
    }
  });
  // Not shown from the profile here: when made by a routed click, the controls already
  // hold the user's choice and the profile not yet.
}

template <class T>
T* CKeyboardSystemSettings::find(const QString& name) const {
  // device_ is a QPointer, so once the keyboard object is gone every lookup gives null and callers
  // skip their control.
  return device_ ? device_->findChild<T*>(name) : nullptr;
}

// A missing control counts as not selected, so its flag is then written as 0.
bool CKeyboardSystemSettings::selected(const char* option) const {
  const auto* control = find<ui::Option>(QString::fromLatin1(option));
  return control && control->isSelected();
}

// Selects control prefix+option and clears the other members of the group, skipping missing ones;
// for example, prefix "polling_rate_option_" with option 2 selects "polling_rate_option_2".
void CKeyboardSystemSettings::selectOption(const char* prefix, int option) {
  for (int n = 0; n < kSystemOptionCount; ++n) {
    if (auto* control = find<ui::Option>(QString::fromLatin1(prefix) + QString::number(n)))
      control->setSelected(n == option);
  }
}

// The delay grows by whole steps from the first value; for example, option 2 shows 250 + 250 * 2 =
// 750 ms.
void CKeyboardSystemSettings::showRepeatDelay(int option) {
  if (auto* label = find<ui::Control>(QString::fromLatin1(kRepeatDelayLabel))) {
    label->setText(ui::ResourceManager::instance().text(QStringLiteral("Repeat_Delay_Time")) + QLatin1Char(' ') +
                   QString::number(kFirstRepeatDelayMs + kRepeatDelayStepMs * option) + QStringLiteral(" ms"));
  }
}

void CKeyboardSystemSettings::show() {
  if (!device_) return;
  const profile::KeyboardSystemStages& stages = device_->keyboardProfile()->GetKeyboardSystemStages();
  // Out-of-range stored values, such as -1 or kSystemOptionCount, show as option 0.
  selectOption(kPollingRateOption, optionOf(stages.pollingRate));
  if (auto* o = find<ui::Option>(QString::fromLatin1(kWinLockOption))) o->setSelected(stages.winFlag != 0);
  if (auto* o = find<ui::Option>(QString::fromLatin1(kWFlagOption))) o->setSelected(stages.wFlag != 0);
  if (auto* o = find<ui::Option>(QString::fromLatin1(kSixKeyOption))) o->setSelected(stages.key6Flag != 0);
  if (auto* slider = find<ui::Slider>(QString::fromLatin1(kRepeatRateSlider))) slider->setValue(stages.repeat);
  // The same clamped option drives both the delay option group and the delay label, so the two
  // always agree.
  const int delay = optionOf(stages.repeatDelay);
  selectOption(kRepeatDelayOption, delay);
  showRepeatDelay(delay);
}

// Works on a copy of the stages: apply sets one field, and then the whole struct is written back
// and saved before any upload starts. Returns false only when the device is gone; upload failures
// arrive later through uploadDone.
bool CKeyboardSystemSettings::change(void (*apply)(profile::KeyboardSystemStages&, int), int value, bool upload) {
  if (!device_) return false;
  profile::CKeyboardProfiledata* data = device_->keyboardProfile();
  profile::KeyboardSystemStages stages = data->GetKeyboardSystemStages();
  apply(stages, value);
  data->WriteKeyboardSystemStages(stages);
  device_->saveProfile();
  if (!upload) return true;
  // Each upload gets the next number, and uploadsAsked_ keeps the newest one.
  const std::uint64_t request = ++uploadsAsked_;
  // If the page is destroyed before the upload answers, the callback finds self null and does
  // nothing.
  QPointer<CKeyboardSystemSettings> self(this);
  device_->uploadSettingsInBackground(0, 0, [self, request](int result) {
    if (self) self->uploadDone(request, result);
  });
  return true;
}

// lastUpload_ records every result that arrives, including results of uploads that were already
// superseded.
void CKeyboardSystemSettings::uploadDone(std::uint64_t request, int result) {
  lastUpload_ = result;
  // A newer change is on its way with a block that carries this one too: its result tells.
  if (request != uploadsAsked_ || result == protocol::kCommandOk) return;
  ZARVIX_DEBUG_LOG("system settings not written: " + std::to_string(result));
  // Stored in the profile, but the keyboard works on as before: say so.
  dialogs::MessageRequest message;
  message.text = QString::fromLatin1(kSettingsFailedTextKey);
  // If the device is already gone, the message is shown with a null parent window.
  dialogs::CMsgWnd::ShowMessage(device_ ? device_->window() : nullptr, message);
  emit uploadFailed(result);
}

// Out-of-range options are ignored without touching the controls or the profile.
void CKeyboardSystemSettings::onPollingRate(int option) {
  if (option < 0 || option >= kSystemOptionCount) return;
  selectOption(kPollingRateOption, option);
  change([](profile::KeyboardSystemStages& s, int v) { s.pollingRate = uint16_t(v); }, option, true);
}

void CKeyboardSystemSettings::onWinLock() {
  // selected gives a bool, so the flag is stored as 0 or 1.
  change([](profile::KeyboardSystemStages& s, int v) { s.winFlag = uint16_t(v); }, selected(kWinLockOption), true);
}

void CKeyboardSystemSettings::onWFlag() {
  change([](profile::KeyboardSystemStages& s, int v) { s.wFlag = uint16_t(v); }, selected(kWFlagOption), true);
}

void CKeyboardSystemSettings::onSixKeyFlag() {
  change([](profile::KeyboardSystemStages& s, int v) { s.key6Flag = uint16_t(v); }, selected(kSixKeyOption), true);
}

void CKeyboardSystemSettings::onRepeatRate() {
  const auto* slider = find<ui::Slider>(QString::fromLatin1(kRepeatRateSlider));
  if (!slider) return;
  // Negative slider values are stored as 0; the repeat rate stays in the profile and is not
  // uploaded.
  change([](profile::KeyboardSystemStages& s, int v) { s.repeat = uint16_t(v); }, std::max(slider->value(), 0), false);
}

void CKeyboardSystemSettings::onRepeatDelay(int option) {
  if (option < 0 || option >= kSystemOptionCount) return;
  selectOption(kRepeatDelayOption, option);
  showRepeatDelay(option);
  // The delay is saved to the profile only, because upload is false.
  change([](profile::KeyboardSystemStages& s, int v) { s.repeatDelay = uint16_t(v); }, option, false);
}

// Only empties the test field; the profile is not changed.
void CKeyboardSystemSettings::onResetRepeatTest() {
  if (auto* field = find<ui::Edit>(QString::fromLatin1(kRepeatTestField))) field->setText(QString());
}

}  // namespace zarvix::pages
