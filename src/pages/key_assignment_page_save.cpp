// "Save to device": the macros the keys play go to the keyboard's macro memory first, then
// the key table that refers to them by their place in that memory. Both run on the
// device's sender thread, so a keyboard that does not answer never freezes the window.

#include "pages/key_assignment_page.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"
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
  upload_ = keyboard::prepareDeviceUpload(keys, device_->keySlotMap(), device_->macroFolder().toStdString());
  setSaving(true);
  if (upload_.macroList.empty()) {
    writeKeyTable(true);
    return true;
  }
  connect(
      device_, &keyboard::CZarvixKeyboardDevice::macrosUploaded, this,
      [this](int overflowEvents, int result) {
        core::runGuarded("macro upload result", [&] { macrosWritten(overflowEvents, result); });
      },
      Qt::SingleShotConnection);
  device_->uploadMacrosInBackground(upload_.macros);
  return true;
}

void CKeySetControlUI::macrosWritten(int overflowEvents, int result) {
  if (overflowEvents > 0) {
    // Nothing was sent. The key being edited gives up its (last) choice.
    setSaving(false);
    report(kOverflowTextKey, QString::number(overflowEvents));
    onRestoreDefault();
    return;
  }
  const bool written = result == protocol::kCommandOk;
  if (!written) {
    report(kMacroUploadFailedTextKey);
    // The keyboard's macro memory is not what these keys refer to: they keep their
    // default there instead of playing whatever the memory holds.
    std::vector<profile::KeyListEntry> deviceKeys = uploadKeys_;
    for (profile::KeyListEntry& entry : deviceKeys) {
      if (macro::isMacroAssignment(entry.current)) entry.current = entry.defaultCode;
    }
    upload_.assignments = keyboard::packedAssignments(deviceKeys);
  }
  writeKeyTable(written);
}

void CKeySetControlUI::writeKeyTable(bool macrosWritten) {
  if (!device_) return;
  connect(
      device_, &keyboard::CZarvixKeyboardDevice::keyTableUploaded, this,
      [this, macrosWritten](int result) {
        core::runGuarded("key table upload result", [&] { keyTableWritten(result, macrosWritten); });
      },
      Qt::SingleShotConnection);
  device_->uploadKeyTableInBackground(0, upload_.assignments);
}

void CKeySetControlUI::keyTableWritten(int result, bool macrosWritten) {
  setSaving(false);
  if (result != protocol::kCommandOk) {
    report(kUploadFailedTextKey);
    return;
  }
  device_->saveProfile();
  emit savedToDevice();
  // A failed macro write leaves the page unsaved, so that the user can try again.
  if (!macrosWritten) return;
  savedKeys_ = uploadKeys_;
  // Keys changed while the upload ran are still unsaved.
  setSaved(keyList() == savedKeys_);
}

void CKeySetControlUI::setSaving(bool saving) {
  saving_ = saving;
  if (auto* button = find<ui::Control>(kSaveToDeviceButtonName)) button->setEnabled(!saving && !saved_);
}

}  // namespace zarvix::pages
