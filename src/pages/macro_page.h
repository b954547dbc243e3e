#pragma once

// The macro page of a keyboard: the list of the keyboard kind's macros and the event rows
// of the selected one. The rows are the working copy; every row operation ends with a
// save, so the event file follows them. Every change of the list starts from the list on
// disk, so changes another page or device made meanwhile survive. Works on the controls of
// the device page by name (skin "XML/Pages/keyboard_macros.xml"); one page object lives
// under each keyboard object, and tells the user when the keyboard finds the list unusable.

#include "macro/macro_event.h"
#include "macro/macro_store.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zarvix::device {
class CZarvixUSBDevice;
}
namespace zarvix::keyboard {
class CZarvixKeyboardDevice;
}
namespace zarvix::ui {
class Control;
class List;
}  // namespace zarvix::ui

namespace zarvix::pages {

inline constexpr char kMacroNameList[] = "macro_name_list";
inline constexpr char kMacroActionList[] = "macro_action_list";
inline constexpr char kMacroRowName[] = "macro_action";
inline constexpr char kMacroDelayEdit[] = "macro_delay";
inline constexpr char kMacroNameEdit[] = "macro_edit_macroname";
inline constexpr char kDeleteMacroTextKey[] = "message_text_4";
inline constexpr char kMacroInUseTextKey[] = "message_text_2";
inline constexpr char kMacroNameUsedTextKey[] = "message_text_5";
inline constexpr char kMacroListFullTextKey[] = "macro_list_full_text";
inline constexpr char kMacroWriteFailedTextKey[] = "macro_write_failed_text";
inline constexpr int kMacroRowHeight = 30;
inline constexpr int kDefaultConstantDelay = 50;
// Rows the menu and the move buttons may add: as many as a recording may hold.
inline constexpr int kMaxMacroRows = 4000;

enum class MouseAction { LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, ExtraDown, ExtraUp, Move };

class CMacroControlUI : public QObject {
  Q_OBJECT
 public:
  // The page of a keyboard object, created (and its list loaded) on first use; null for
  // anything else.
  static CMacroControlUI* of(device::CZarvixUSBDevice* device);

  explicit CMacroControlUI(keyboard::CZarvixKeyboardDevice* device);

  // --- the macro list -------------------------------------------------------------------
  void SetMacroFolder(const QString& folder);
  void LoadMacroList();
  std::vector<std::string> GetMacroNames() const { return store_.GetMacroNames(); }
  int GetSelectedMacro() const;
  void selectMacro(int index);  // and loads its rows
  QString NewMacro();           // "" when the list is full or cannot be written
  macro::RenameResult RenameMacro(const QString& name);
  // Asks before deleting; -1 when nothing was deleted, else the deleted index.
  int DeleteMacro();
  macro::ImportResult ImportMacro(const QString& path);
  bool ExportMacro(const QString& path);

  // --- the rows of the selected macro ---------------------------------------------------
  void LoadMacroEvents();
  // A failed save is told and leaves the rows unsaved, as the user made them.
  bool SaveMacroEvents();
  bool hasUnsavedRows() const { return rowsUnsaved_; }
  void MoveRowTop();
  void MoveRowUp();
  void MoveRowDown();
  void MoveRowBottom();
  void DeleteRow();
  void DeleteAllRows();
  // Variant: extra buttons 0 forward / 1 back; moves 0 left, 1 right, 2 up, 3 down.
  void InsertMouseAction(MouseAction action, int variant);
  int rowCount() const;
  int selectedRow() const;
  // The events the rows hold now (their attached event texts).
  std::vector<macro::MacroEvent> rowEvents() const;

  // --- what the routed notifications do -------------------------------------------------
  void onNewClicked();
  void onDeleteClicked();
  void onRenameClicked();
  void onImportClicked();  // open dialog
  void onExportClicked();  // save dialog
  // Row operations that end with a save.
  void afterRowChange();

  // The profile documents of the keyboard kind (the active one among them); by default
  // those of the device page's profile bar.
  void setProfilePathsSource(std::function<std::vector<std::string>()> source) { profilePaths_ = std::move(source); }

 signals:
  // The list of names changed: the key assignment page refills its macro list.
  void macroListChanged();

 private:
  QObject* findNamed(const char* name) const;
  template <class T>
  T* find(const char* name) const {
    return qobject_cast<T*>(findNamed(name));
  }
  ui::List* nameList() const;
  ui::List* actionList() const;
  void fillNameList(int select);
  // After a change of the list was tried: the store read the list again, so the names
  // follow it when it changed; `selected` stays selected while it is there.
  void followList(const std::vector<macro::MacroEntry>& shown, const macro::MacroEntry& selected);
  int indexOf(const macro::MacroEntry& entry) const;
  void tellUnusableList(const QString& path, bool unreadable);
  void setMacroControlsEnabled(bool enabled);
  void insertRow(int index, const macro::MacroEvent& event);
  void moveSelectedRow(int target);
  std::vector<std::string> profilePaths() const;
  void tellKeyPage(bool macroNumbersChanged);
  int ask(const char* textKey, bool withCancel, const QString& argument = {}) const;
  int constantDelay() const;

  QPointer<keyboard::CZarvixKeyboardDevice> device_;
  macro::MacroStore store_;
  std::function<std::vector<std::string>()> profilePaths_;
  bool rowsUnsaved_ = false;
};

}  // namespace zarvix::pages
