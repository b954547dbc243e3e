/*
 * Drives the key assignment page of a keyboard device as one QObject child of that device,
 * obtained through of(). Clicking a key button makes it currentKey_. Every control change is then
 * read into state_, encoded with EncodeAssignment, written into the profile's key list and stored
 * to the profile file at once. savedKeys_ is the key list the keyboard last got: setSaved enables
 * the save-to-device button while the stored list differs from it, and onCancel writes it back.
 * shownKeys_ is the list the page itself last wrote; on pageRefreshed, a different list resets the
 * page. A KeyCaptureFilter on the capture field reports captured keys and focus changes.
 */
#include "pages/key_assignment_page.h"

#include "core/debug_log.h"
#include "keyboard/key_assignment_codec.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_store.h"
#include "pages/key_assignment_page_controls.h"
#include "pages/key_capture_filter.h"
#include "profile/keyboard_profile_data.h"
#include "dialogs/message_window.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/window_base.h"

#include <QLineEdit>

namespace zarvix::pages {

using namespace key_page;
using keyboard::FunctionKind;

// Devices that are not keyboards give null. An existing direct child page is reused; otherwise a
// new page is created with the device as its parent, which owns it.
CKeySetControlUI* CKeySetControlUI::of(device::CZarvixUSBDevice* device) {
  auto* keyboardDevice = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device);
  if (!keyboardDevice) return nullptr;
  if (auto* page = keyboardDevice->findChild<CKeySetControlUI*>(QString(), Qt::FindDirectChildrenOnly)) return page;
  return new CKeySetControlUI(keyboardDevice);
}

// reset runs last, after the filter, the field and the refresh connection are set up, so the first
// state is built on a finished page.
CKeySetControlUI::CKeySetControlUI(keyboard::CZarvixKeyboardDevice* device) : QObject(device), device_(device) {
  captureFilter_ = new KeyCaptureFilter([this](int row) { onKeyCaptured(row); },
                                        [this](bool focused) { onCaptureFocus(focused); }, this);
  if (auto* field = find<ui::Edit>(kKeyCaptureFieldName)) {
    field->lineEdit()->installEventFilter(captureFilter_);
    // The field shows the captured key's name; typing into it means nothing.
    field->lineEdit()->setReadOnly(true);
  }
  hideKeyboardOnlyKinds();
  // A key list the page did not write (another profile, a reload) starts without a key;
  // any other refresh keeps the selection and the unsaved edits.
  connect(device, &keyboard::CZarvixKeyboardDevice::pageRefreshed, this, [this] {
    // A failed refresh is logged and swallowed, so the exception does not leave the signal
    // handler.
    try {
      if (keyList() != shownKeys_)
        reset();
      else
        refreshKeyButtons();
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("key page refresh failed: ") + e.what());
    }
  });
  reset();
}

CKeySetControlUI::~CKeySetControlUI() = default;

// Controls are found by object name anywhere under the device, not only among direct children.
QObject* CKeySetControlUI::findNamed(const char* name) const {
  return device_ ? device_->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
}

profile::CKeyboardProfiledata* CKeySetControlUI::profile() const {
  return device_ ? device_->keyboardProfile() : nullptr;
}

std::vector<profile::KeyListEntry> CKeySetControlUI::keyList() const {
  const profile::CBasicProfiledata* data = profile();
  return data ? data->GetKeyList() : std::vector<profile::KeyListEntry>{};
}

// Every edit handler checks this first, because the handlers index the current key list with
// currentKey_.
bool CKeySetControlUI::hasKey() const {
  const profile::CBasicProfiledata* data = profile();
  return currentKey_ >= 0 && data && std::size_t(currentKey_) < data->GetKeyList().size();
}

QString CKeySetControlUI::macroFolder() const { return device_ ? device_->GetUserDataFolder() : QString(); }

// The macro list is reloaded on each call, so the count follows the macro page. A device without a
// folder counts 0.
int CKeySetControlUI::macroCount() const {
  const QString folder = macroFolder();
  if (folder.isEmpty()) return 0;
  macro::MacroStore store(folder.toStdString());
  store.LoadMacroList();
  return store.Count();
}

bool CKeySetControlUI::assignmentViewShown() const {
  const auto* view = find<ui::TabLayout>(kFunctionViewSwitch);
  const auto* keys = find<ui::TabLayout>(kKeyFunctionSwitch);
  // A page without the switches (a bare test page) always shows the assignment view.
  return (!view || view->currentIndex() == 0) && (!keys || keys->currentIndex() == kKeyAssignmentView);
}

bool CKeySetControlUI::isCapturing() const { return captureFilter_->isActive(); }

// --- events ------------------------------------------------------------------------------

void CKeySetControlUI::onKeyClicked(int position) {
  if (!device_ || !assignmentViewShown()) return;
  const std::vector<profile::KeyListEntry> keys = keyList();
  if (position < 0 || std::size_t(position) >= keys.size()) return;
  // The old button is deselected before currentKey_ moves, so only one key shows as selected.
  if (auto* old = device_->keyButton(currentKey_)) old->setSelected(false);
  currentKey_ = position;
  fillMacroList();  // the macro page may have changed the list meanwhile
  if (auto* button = device_->keyButton(position)) button->setSelected(true);
  showEntry(keys[std::size_t(position)]);
}

void CKeySetControlUI::onFunctionSelected() {
  if (!hasKey()) return;
  readControls();
  // Choosing the keyboard-key function clears the key held before, so a key has to be captured
  // again.
  if (state_.kind == FunctionKind::KeyboardKey) keyboard::clearKeyboardKey(state_);
  showState();
  store();
}

void CKeySetControlUI::onListSelected() {
  if (!hasKey()) return;
  store();
}

void CKeySetControlUI::onMacroModeSelected() {
  if (!hasKey()) return;
  readControls();
  // The repeat-count layout is visible only for the repeat-count mode.
  state_.macroRepeatShown = state_.macroMode == keyboard::kRepeatCountItem;
  if (auto* layout = find<ui::Control>(kMacroRepeatLayout)) layout->setVisible(state_.macroRepeatShown);
  store();
}

void CKeySetControlUI::onModifierSelected(int option) {
  // Valid options run from 0 to kModifierOptions - 1.
  if (!hasKey() || option < 0 || option >= kModifierOptions) return;
  readControls();
  state_.modifierOption = option;
  showState();
  store();
}

void CKeySetControlUI::onFieldEdited() {
  if (!hasKey()) return;
  store();
}

void CKeySetControlUI::onCaptureFocus(bool focused) {
  const bool capture = focused && hasKey();
  // Nothing happens when the capture state is unchanged, so the hook message and captureChanged
  // are sent only on a change.
  if (capture == captureFilter_->isActive()) return;
  captureFilter_->setActive(capture);
  // The main window's hook message (1054) follows the capture.
  if (auto* window = device_ ? qobject_cast<ui::WindowBase*>(device_->mainWindow()) : nullptr)
    window->sendMessage(kKeyCaptureMessage, capture ? 1 : 0);
  emit captureChanged(capture);
}

void CKeySetControlUI::onKeyCaptured(int captureRow) {
  if (!hasKey()) return;
  readControls();
  // A row that CaptureKey does not accept leaves the assignment as it was.
  if (!keyboard::CaptureKey(state_, captureRow)) return;
  state_.kind = FunctionKind::KeyboardKey;
  showState();
  store();
}

void CKeySetControlUI::onStore() {
  if (!hasKey()) return;
  store();
}

void CKeySetControlUI::onRestoreDefault() {
  if (!hasKey()) return;
  // Stored at once: a restored key that the profile still held reassigned would be
  // written to the keyboard as it was.
  const profile::KeyListEntry entry = keyList()[std::size_t(currentKey_)];
  storeCode(entry.defaultCode);
  profile::KeyListEntry restored = entry;
  restored.current = entry.defaultCode;
  showEntry(restored);
}

void CKeySetControlUI::onCancel() {
  // Every choice was stored as it was made; cancel returns to the key list the keyboard
  // last got, not just to what the profile holds now.
  bool stored = true;
  // Nothing is written when no saved list exists or when the profile already holds it. A failed
  // write leaves the save button enabled.
  if (!savedKeys_.empty() && savedKeys_ != keyList()) stored = storeKeyList(savedKeys_);
  refreshKeyButtons();
  if (hasKey()) showEntry(keyList()[std::size_t(currentKey_)]);
  setSaved(stored);
}

// --- storing -------------------------------------------------------------------------------

void CKeySetControlUI::store() {
  // Relies on hasKey having been checked by the caller.
  readControls();
  const profile::KeyListEntry entry = keyList()[std::size_t(currentKey_)];
  storeCode(keyboard::EncodeAssignment(state_, entry, macroCount()));
  showSelectedKeyInfo();
}

void CKeySetControlUI::storeCode(const core::KeyCode& code) {
  std::vector<profile::KeyListEntry> keys = keyList();
  if (currentKey_ < 0 || std::size_t(currentKey_) >= keys.size()) return;
  keys[std::size_t(currentKey_)].current = code;
  // A choice the profile file did not take is not kept, whatever the keyboard has.
  const bool stored = storeKeyList(keys);
  // Example: changing a key and then changing it back makes the list equal savedKeys_ again, which
  // disables the save button.
  setSaved(stored && keys == savedKeys_);
}

bool CKeySetControlUI::storeKeyList(const std::vector<profile::KeyListEntry>& keys) {
  profile::CKeyboardProfiledata* data = profile();
  if (!data) return false;
  data->WriteKeyList(keys);
  // shownKeys_ is set before the device stores and updates, so a pageRefreshed raised during those
  // calls matches it and does not reset the page.
  shownKeys_ = keys;
  const bool stored = device_->storeProfile();
  device_->updateOwnKeyList();
  refreshKeyButtons();
  return stored;
}

void CKeySetControlUI::setSaved(bool saved) {
  // The button is updated on every call; savedChanged is emitted only when the value changes.
  if (auto* button = find<ui::Control>(kSaveToDeviceButtonName)) button->setEnabled(!saved && !saving_);
  if (saved == saved_) return;
  saved_ = saved;
  emit savedChanged(saved);
}

// Drops the selection and edits, stops any capture, and takes the current key list as both the
// saved and the shown list.
void CKeySetControlUI::reset() {
  if (auto* old = device_ ? device_->keyButton(currentKey_) : nullptr) old->setSelected(false);
  currentKey_ = -1;
  state_ = {};
  onCaptureFocus(false);
  fillMacroList();
  savedKeys_ = keyList();
  shownKeys_ = savedKeys_;
  showState();
  refreshKeyButtons();
  saved_ = false;  // so that setSaved tells the window
  setSaved(true);
}

// Logs the key, shows the message over the device's window and emits messageRequested with the
// same text key and argument.
void CKeySetControlUI::report(const char* textKey, const QString& argument) {
  ZARVIX_DEBUG_LOG(std::string("key page message ") + textKey);
  dialogs::MessageRequest request;
  request.text = QString::fromLatin1(textKey);
  request.argument = argument;
  dialogs::CMsgWnd::ShowMessage(device_ ? device_->window() : nullptr, request);
  emit messageRequested(QString::fromLatin1(textKey), argument);
}

}  // namespace zarvix::pages
