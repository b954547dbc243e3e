#pragma once

// The key assignment page of a keyboard: pick a key on the keyboard picture and give it a
// function. The page works on the controls of the device page by name (the skin is
// "XML/Pages/keyboard_keys.xml") and on the key list of the device's profile: every choice
// is stored into the profile at once; only "save to device" writes the keyboard.
//
// One page object lives under each keyboard object (see of()). All of it runs on the UI
// thread, driven by the main window's notification routes.

#include "keyboard/key_assignment_state.h"
#include "profile/profile_records.h"
#include "protocol/command_channel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace zarvix::device {
class CZarvixUSBDevice;
}
namespace zarvix::keyboard {
class CZarvixKeyboardDevice;
}
namespace zarvix::macro {
class MacroStore;
}
namespace zarvix::profile {
class CKeyboardProfiledata;
}
namespace zarvix::ui {
class Control;
}

namespace zarvix::pages {

class KeyCaptureFilter;

inline constexpr char kKeySetLayoutName[] = "keyset_layout";
inline constexpr char kKeyCaptureFieldName[] = "keyset_keyboard_text_edit";
inline constexpr char kSaveToDeviceButtonName[] = "key_butt_prosave";
inline constexpr char kUploadFailedTextKey[] = "keyset_upload_failed_text";
inline constexpr char kOverflowTextKey[] = "message_text_16";
inline constexpr char kMacroUploadFailedTextKey[] = "message_text_7";
// The message the main window gets when key capture starts (wParam 1) or ends (wParam 0).
inline constexpr unsigned kKeyCaptureMessage = 1054;
inline constexpr int kKeyAssignmentView = 1;  // tab of "device_key_function_switch"
inline constexpr int kMacroItemHeight = 30;

class CKeySetControlUI : public QObject {
  Q_OBJECT
 public:
  // The page of a keyboard object, created and bound on first use; null for anything else.
  static CKeySetControlUI* of(device::CZarvixUSBDevice* device);

  explicit CKeySetControlUI(keyboard::CZarvixKeyboardDevice* device);
  ~CKeySetControlUI() override;

  // --- what the routed notifications do -----------------------------------------------
  void onKeyClicked(int position);       // "key_" n
  void onFunctionSelected();             // "keyset_function_combo"
  void onListSelected();                 // the function lists
  void onMacroModeSelected();            // "keyset_macro_over_combo"
  void onModifierSelected(int option);   // "key_ComBox_check_" m
  void onFieldEdited();                  // killfocus of a number field
  // The capture field gained or lost the focus (its own focus events, and the routed
  // "setfocus" / "killfocus"); tells the main window with message 1054.
  void onCaptureFocus(bool focused);
  void onKeyCaptured(int captureRow);    // a key pressed while capturing
  void onStore();                        // "key_butt_keysave"
  void onRestoreDefault();               // "key_butt_keydefalut"
  void onCancel();                       // "key_butt_keycancel"
  // "key_butt_prosave": macros first, then the key table, in the background; the page
  // is marked saved when both reached the keyboard (savedToDevice()); failures are shown
  // and leave it unsaved. False when nothing was started.
  bool onSaveToDevice();
  bool isSaving() const { return saving_; }

  // --- page state ------------------------------------------------------------------
  // Forgets the selected key, hides the assignment area, refills the macro list, takes the
  // profile's key list as the state a cancel returns to and shows every key's label.
  void reset();
  void refreshKeyButtons();
  void fillMacroList();
  int currentKey() const { return currentKey_; }
  bool isSaved() const { return saved_; }
  bool isCapturing() const;
  const keyboard::AssignmentState& state() const { return state_; }
  // What the key's current assignment is called on the page ("Volume Up", "Ctrl+A").
  QString assignmentText(int position);
  QString ownNameText(int position);

 signals:
  // Unsaved edits exist (false) or everything reached the keyboard (true).
  void savedChanged(bool saved);
  // The capture field got or lost the focus: the main window's message 1054.
  void captureChanged(bool capturing);
  // The key table reached the keyboard.
  void savedToDevice();
  // Something the user has to read: a language key, with "%1" filled by `argument`.
  void messageRequested(const QString& textKey, const QString& argument);

 private:
  profile::CKeyboardProfiledata* profile() const;
  std::vector<profile::KeyListEntry> keyList() const;
  bool hasKey() const;
  int macroCount() const;
  macro::MacroStore loadMacros() const;
  QString assignmentTextOf(const profile::KeyListEntry& entry, const macro::MacroStore& macros) const;
  QString macroFolder() const;
  QObject* findNamed(const char* name) const;
  template <class T>
  T* find(const char* name) const {
    return qobject_cast<T*>(findNamed(name));
  }
  bool assignmentViewShown() const;

  void showState();      // state_ -> controls
  void readControls();   // controls -> state_ (what the user can change)
  void showEntry(const profile::KeyListEntry& entry);
  void storeCode(const core::KeyCode& code);
  // Into the profile and its file; false when the file did not take it (the profile bar
  // names the file).
  bool storeKeyList(const std::vector<profile::KeyListEntry>& keys);
  void store();
  void setSaved(bool saved);
  void showSelectedKeyInfo();
  void hideKeyboardOnlyKinds();
  void report(const char* textKey, const QString& argument = {});
  // The macros' result (none: no macros to write) and the key table's (none: not sent).
  void uploaded(const std::optional<protocol::MacroUpload>& macros, std::optional<int> keyTable);
  void keyTableWritten(int result, bool macrosWritten);
  void setSaving(bool saving);

  QPointer<keyboard::CZarvixKeyboardDevice> device_;
  KeyCaptureFilter* captureFilter_ = nullptr;
  int currentKey_ = -1;
  keyboard::AssignmentState state_;
  bool saved_ = true;
  bool saving_ = false;
  std::vector<profile::KeyListEntry> uploadKeys_;  // the key list being saved
  // The key list as the keyboard last got it (or as loaded): what a cancel restores.
  std::vector<profile::KeyListEntry> savedKeys_;
  // The key list as the page last wrote or read it.
  std::vector<profile::KeyListEntry> shownKeys_;
};

}  // namespace zarvix::pages
