// "Save to device": the macros the keys play go to the keyboard's macro memory first, then
// the key table that refers to them by their place in that memory. Both run on the
// device's sender thread in one turn, so a keyboard that does not answer never freezes the
// window and no other write (a profile selection's) comes between them.

#include "pages/key_assignment_page.h"

#include "core/debug_log.h"
#include "protocol/command_report.h"
#include "keyboard/key_macro_upload.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_references.h"
#include "profile/keyboard_profile_data.h"
#include "ui/control.h"

namespace zarvix::pages {

bool CKeySetControlUI::onSaveToDevice() {
  if (!device_ || !profile() || saving_) return false;
  const std::vector<profile::KeyListEntry> keys = keyList();
  if (!device_->tablesRead()) {
    // Without the keyboard's own table there is nothing to write into.
    report(kUploadFailedTextKey);
    return false;
  }
  uploadKeys_ = keys;
  const keyboard::DeviceKeyUpload upload =
      keyboard::prepareDeviceUpload(keys, device_->keySlotMap(), device_->macroFolder().toStdString());
  if (upload.refused) {
    // Keys play macros that an unusable list cannot name: the keyboard keeps what it has.
    report(macro::listStateTextKey(upload.listState), QString::fromStdString(upload.listPath));
    return false;
  }
  // When the keyboard's macro memory does not take the macros, the keys that play one keep
  // their default there instead of playing whatever the memory holds.
  std::vector<profile::KeyListEntry> withoutMacros = keys;
  for (profile::KeyListEntry& entry : withoutMacros) {
    if (macro::isMacroAssignment(entry.current)) entry.current = entry.defaultCode;
  }
  setSaving(true);
  QPointer<CKeySetControlUI> self(this);
  device_->uploadMacrosAndKeyTableInBackground(
      0, upload.macros, upload.assignments, keyboard::packedAssignments(withoutMacros),
      [self](const keyboard::CZarvixKeyboardDevice::KeyUpload& result) {
        if (self) self->uploaded(result.macros, result.keyTable);
      });
  return true;
}

void CKeySetControlUI::uploaded(const std::optional<protocol::MacroUpload>& macros, std::optional<int> keyTable) {
  if (macros && macros->overflowEvents > 0) {
    // Nothing was sent. The key being edited gives up its (last) choice.
    setSaving(false);
    report(kOverflowTextKey, QString::number(macros->overflowEvents));
    onRestoreDefault();
    return;
  }
  const bool macrosWritten = !macros || macros->result == protocol::kCommandOk;
  if (!macrosWritten) report(kMacroUploadFailedTextKey);
  keyTableWritten(keyTable.value_or(protocol::kCommandChannelClosed), macrosWritten);
}

void CKeySetControlUI::keyTableWritten(int result, bool macrosWritten) {
  setSaving(false);
  if (result != protocol::kCommandOk) {
    report(kUploadFailedTextKey);
    return;
  }
  const bool stored = device_->storeProfile();
  emit savedToDevice();
  // A failed macro write leaves the page unsaved, so that the user can try again.
  if (!macrosWritten) return;
  savedKeys_ = uploadKeys_;
  // Keys changed while the upload ran are still unsaved, and so is a profile file that
  // did not take the key list.
  setSaved(stored && keyList() == savedKeys_);
}

void CKeySetControlUI::setSaving(bool saving) {
  saving_ = saving;
  if (auto* button = find<ui::Control>(kSaveToDeviceButtonName)) button->setEnabled(!saving && !saved_);
}

}  // namespace zarvix::pages
