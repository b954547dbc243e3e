/*
 * Drives the macro page of one keyboard: the page object lives as a direct child of the keyboard
 * object, finds the skin's controls among the keyboard's children by name, and keeps the macro
 * list and event files through its `MacroStore`. Filling the name list selects a macro, which
 * reloads its action rows; each row carries its event as text in its user data plus a delay edit,
 * and saving collects both back into the store. Each list change first copies the shown entries
 * and selection; on success the names are refilled, otherwise `followList` matches them to what
 * the store read again.
 */
#include "pages/macro_page.h"

#include "core/debug_log.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_deletion.h"
#include "pages/device_profile.h"
#include "pages/key_assignment_page.h"
#include "pages/macro_page_rows.h"
#include "profile/json_file_store.h"
#include "profile/keyboard_profile_data.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/message_window.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"

#include <json/json.h>

#include <algorithm>
#include <optional>

namespace zarvix::pages {

namespace {

// Applies each attribute macroRowStyle gives for the style name to the control.
void applyStyle(ui::Control* control, const std::string& style) {
  for (const StyleAttribute& attribute : macroRowStyle(style))
    control->setAttribute(QString::fromLatin1(attribute.name), QString::fromLatin1(attribute.value));
}

// Wraps a language key in the "%[...]" form, e.g. "macro_action_up" becomes "%[macro_action_up]".
QString keyText(const std::string& key) { return QStringLiteral("%[") + QString::fromStdString(key) + u']'; }

// A macro name shown as it is: a name that looks like "%[key]" is not a language text.
class MacroNameEntry : public ui::ListLabelElement {
 public:
  MacroNameEntry(const QString& name, const QString& guid) {
    text_ = name;
    setUserData(guid);
    setSkinHeight(kMacroRowHeight);
  }
};

// Indexed by the move variant, so the order must stay left, right, up, down for InsertMouseAction
// to read the matching distance edit.
constexpr const char* kMoveDistanceEdits[] = {"mouse_x_left_edit", "mouse_x_right_edit", "mouse_y_up_edit",
                                             "mouse_y_down_edit"};
constexpr int kDefaultMoveDistance = 10;

// Text that does not parse as JSON gives no event; otherwise the lenient event reading decides
// whether an event results.
std::optional<macro::MacroEvent> parseEventText(const QString& text) {
  const Json::Value value = profile::JsonFileStore().Parse(text.toStdString());
  if (value.isNull()) return std::nullopt;
  return macro::eventFromJson(value, macro::EventReading::Lenient);
}

// A missing edit, non-numeric text or a value of zero or less all give 0; surrounding spaces are
// ignored, so " 12 " gives 12.
int editNumber(ui::Edit* edit) {
  bool ok = false;
  const int value = edit ? edit->text().trimmed().toInt(&ok) : 0;
  return ok && value > 0 ? value : 0;
}

}  // namespace

// A page already living directly under the keyboard is reused; otherwise the new one is parented
// to the keyboard, so later calls find it instead of creating another.
CMacroControlUI* CMacroControlUI::of(device::CZarvixUSBDevice* device) {
  auto* keyboardDevice = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device);
  if (!keyboardDevice) return nullptr;
  if (auto* page = keyboardDevice->findChild<CMacroControlUI*>(QString(), Qt::FindDirectChildrenOnly)) return page;
  return new CMacroControlUI(keyboardDevice);
}

CMacroControlUI::CMacroControlUI(keyboard::CZarvixKeyboardDevice* device) : QObject(device), device_(device) {
  if (auto* start = find<ui::Control>("macro_btn_starredio")) {
    start->setEnabled(false);
    start->setToolTipText(QStringLiteral("%[macro_record_later_tip]"));
  }
  if (auto* stop = find<ui::Control>("macro_btn_stopredio")) stop->setVisible(false);
  // Defaults go only into empty edits, so values already present in the skin's controls are kept.
  if (auto* delay = find<ui::Edit>("macro_fixed_time_edit"); delay && delay->text().isEmpty())
    delay->setText(QString::number(kDefaultConstantDelay));
  for (const char* name : kMoveDistanceEdits) {
    if (auto* distance = find<ui::Edit>(name); distance && distance->text().isEmpty())
      distance->setText(QString::number(kDefaultMoveDistance));
  }
  // The folder must be set before the list loads; loading also selects the first macro and reads
  // its rows.
  SetMacroFolder(device->macroFolder());
  LoadMacroList();
  // Queued: the keyboard finds it in the middle of loading or applying a profile, which
  // a modal message must not interrupt.
  connect(device, &keyboard::CZarvixKeyboardDevice::macroListUnusable, this, &CMacroControlUI::tellUnusableList,
          Qt::QueuedConnection);
}

void CMacroControlUI::tellUnusableList(const QString& path, bool unreadable) {
  // An unreadable list and a damaged one get different texts; the path is shown as the message
  // argument.
  const macro::ListState state = unreadable ? macro::ListState::Unreadable : macro::ListState::Damaged;
  ask(macro::listStateTextKey(state), false, path);
}

QObject* CMacroControlUI::findNamed(const char* name) const {
  // Searches all descendants of the keyboard object; null once the keyboard is gone, as the
  // QPointer then reports.
  return device_ ? device_->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
}

ui::List* CMacroControlUI::nameList() const { return find<ui::List>(kMacroNameList); }
ui::List* CMacroControlUI::actionList() const { return find<ui::List>(kMacroActionList); }

void CMacroControlUI::SetMacroFolder(const QString& folder) { store_.SetMacroFolder(folder.toStdString()); }

void CMacroControlUI::LoadMacroList() {
  store_.LoadMacroList();
  // Selects the first macro, or none when the list is empty, which clears the rows.
  fillNameList(store_.Count() > 0 ? 0 : -1);
}

int CMacroControlUI::indexOf(const macro::MacroEntry& entry) const {
  const std::vector<macro::MacroEntry>& entries = store_.Entries();
  // Entries are compared whole; -1 when none is equal.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == entry) return int(i);
  return -1;
}

void CMacroControlUI::followList(const std::vector<macro::MacroEntry>& shown, const macro::MacroEntry& selected) {
  // Unchanged list: names, selection and rows stay as they are, unsaved rows included.
  if (store_.Entries() == shown) return;
  // Otherwise the names are refilled and `selected` is picked at its new position, or nothing when
  // it is gone.
  fillNameList(indexOf(selected));
}

void CMacroControlUI::fillNameList(int select) {
  if (ui::List* list = nameList()) {
    list->removeAll();
    for (const macro::MacroEntry& entry : store_.Entries())
      list->add(new MacroNameEntry(QString::fromStdString(entry.name), QString::fromStdString(entry.guid)));
  }
  // Selecting always reloads the rows, so rows not yet saved are dropped.
  selectMacro(select);
}

int CMacroControlUI::GetSelectedMacro() const {
  const ui::List* list = nameList();
  const int index = list ? list->currentIndex() : -1;
  // An index the list shows beyond the store's entries counts as no selection.
  return index >= 0 && index < store_.Count() ? index : -1;
}

void CMacroControlUI::selectMacro(int index) {
  if (ui::List* list = nameList()) list->selectItem(index >= 0 && index < store_.Count() ? index : -1);
  LoadMacroEvents();
}

void CMacroControlUI::setMacroControlsEnabled(bool enabled) {
  for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_export", "macro_btn_name_sub",
                           "macro_btn_name_edit"}) {
    if (auto* control = find<ui::Control>(name)) control->setEnabled(enabled);
  }
}

void CMacroControlUI::LoadMacroEvents() {
  ui::List* rows = actionList();
  if (rows) rows->removeAll();
  rowsUnsaved_ = false;
  const int index = GetSelectedMacro();
  // An entry with an empty guid cannot be edited: its controls are disabled and no rows are read.
  const bool usable = index >= 0 && !store_.Entries()[std::size_t(index)].guid.empty();
  setMacroControlsEnabled(usable);
  if (!usable) return;
  macro::EventReadReport report;
  const macro::MacroEventFile file = store_.LoadMacroEvents(index, &report);
  // Rows the store skipped or cut at the limit are only logged, not shown to the user.
  if (report.skippedRows || report.rowsPastLimit)
    ZARVIX_DEBUG_LOG("macro " + std::to_string(index) + ": " + std::to_string(report.skippedRows) + " rows skipped, " +
                     std::to_string(report.rowsPastLimit) + " past the limit");
  for (std::size_t i = 0; i < file.events.size(); ++i) insertRow(int(i), file.events[i]);
}

void CMacroControlUI::insertRow(int index, const macro::MacroEvent& event) {
  ui::List* rows = actionList();
  if (!rows) return;
  const MacroRowLook look = macroRowLook(event);
  auto* row = new ui::HorizontalLayout;
  row->setObjectName(QString::fromLatin1(kMacroRowName));
  row->setSkinHeight(kMacroRowHeight);
  // The event text in user data is what saving, moving and rowEvents read back; the label texts
  // are only for display.
  row->setUserData(QString::fromStdString(macro::eventText(event)));

  auto* name = new ui::Label;
  applyStyle(name, look.nameStyle);
  name->setAttribute(QStringLiteral("textpadding"), QStringLiteral("3,0,0,0"));
  name->setText(look.nameKey.empty() ? QString() : keyText(look.nameKey));
  auto* action = new ui::Label;
  applyStyle(action, look.actionStyle);
  if (!look.actionText.empty()) action->setText(QString::fromStdString(look.actionText));
  else action->setText(keyText(event.down ? "macro_action_down" : "macro_action_up"));
  auto* delay = new ui::Edit;
  delay->setObjectName(QString::fromLatin1(kMacroDelayEdit));
  applyStyle(delay, "macro_label_text_style");
  delay->setAttribute(QStringLiteral("bkcolor"), QStringLiteral("#FF444444"));
  delay->setSkinHeight(25);
  delay->setMaxChar(6);
  delay->setNumberOnly(true);
  // The range fits the 16-bit delay that InsertMouseAction stores.
  delay->setNumberRange(0, 65535);
  delay->setText(QString::number(event.delay));
  row->add(name);
  row->add(action);
  row->add(delay);
  // The position is clamped into the list, e.g. index 7 in a list of 3 rows appends at 3.
  rows->addAt(row, std::clamp(index, 0, rows->count()));
}

int CMacroControlUI::rowCount() const {
  const ui::List* rows = actionList();
  return rows ? rows->count() : 0;
}

int CMacroControlUI::selectedRow() const {
  const ui::List* rows = actionList();
  return rows ? rows->currentIndex() : -1;
}

std::vector<macro::MacroEvent> CMacroControlUI::rowEvents() const {
  std::vector<macro::MacroEvent> events;
  for (int i = 0; i < rowCount(); ++i) {
    // Rows whose text does not parse are skipped, so the result can be shorter than rowCount.
    if (auto event = parseEventText(actionList()->itemAt(i)->userData())) events.push_back(*event);
  }
  return events;
}

bool CMacroControlUI::SaveMacroEvents() {
  const int index = GetSelectedMacro();
  if (index < 0) return false;
  ui::List* list = actionList();
  std::vector<macro::MacroRow> rows;
  std::vector<ui::Edit*> delays;
  for (int i = 0; list && i < list->count(); ++i) {
    ui::Control* row = list->itemAt(i);
    auto* delay = row->findChild<ui::Edit*>(QString::fromLatin1(kMacroDelayEdit));
    rows.push_back({row->userData().toStdString(), delay ? delay->text().toStdString() : std::string()});
    delays.push_back(delay);
  }
  // The row texts written back below are the ones the store left in `rows`.
  const macro::SaveEventsResult result = store_.SaveMacroEvents(index, rows);
  // The rows show what was saved (an empty delay reads 0).
  for (std::size_t i = 0; i < rows.size(); ++i) {
    list->itemAt(int(i))->setUserData(QString::fromStdString(rows[i].eventText));
    if (delays[i]) delays[i]->setText(QString::fromStdString(rows[i].delayText));
  }
  // Success clears the unsaved flag; failure sets it and shows the event file path, or the list
  // path when the store gives no event file path.
  rowsUnsaved_ = !result.saved;
  if (!result.saved) {
    ZARVIX_DEBUG_LOG("macro " + std::to_string(index) + ": event file not written");
    const std::string path = store_.EventFilePath(index);
    ask(kMacroWriteFailedTextKey, false, QString::fromStdString(path.empty() ? store_.ListPath() : path));
  }
  return result.saved;
}

void CMacroControlUI::moveSelectedRow(int target) {
  ui::List* list = actionList();
  const int s = selectedRow();
  if (!list || s < 0) return;
  ui::Control* row = list->itemAt(s);
  // The row is rebuilt from its event text, so a row whose text does not parse stays where it is.
  const std::optional<macro::MacroEvent> event = parseEventText(row->userData());
  if (!event) return;
  list->selectItem(-1);
  list->remove(row);
  // The target counts rows before removal, e.g. 5 rows with row 1 moved to the bottom: target 4,
  // four rows remain, insertRow appends at 4, and the row is placed and selected at index 4.
  insertRow(target, *event);
  const int placed = std::clamp(target, 0, list->count() - 1);
  list->selectItem(placed);
  list->ensureVisible(placed);
}

void CMacroControlUI::MoveRowTop() {
  if (selectedRow() > 0) moveSelectedRow(0);
}
void CMacroControlUI::MoveRowUp() {
  if (selectedRow() > 0) moveSelectedRow(selectedRow() - 1);
}
void CMacroControlUI::MoveRowDown() {
  const int s = selectedRow();
  if (s >= 0 && s + 1 < rowCount()) moveSelectedRow(s + 1);
}
void CMacroControlUI::MoveRowBottom() {
  const int s = selectedRow();
  // The bottom target is taken before removal: the last index of the current rows.
  if (s >= 0 && s + 1 < rowCount()) moveSelectedRow(rowCount() - 1);
}

void CMacroControlUI::DeleteRow() {
  ui::List* list = actionList();
  const int s = selectedRow();
  if (!list || s < 0) return;
  // Only the list changes; the event file follows on the next save, as afterRowChange does.
  list->remove(list->itemAt(s));
}

void CMacroControlUI::DeleteAllRows() {
  if (ui::List* list = actionList()) {
    list->selectItem(-1);
    list->removeAll();
  }
}

int CMacroControlUI::constantDelay() const {
  auto* edit = find<ui::Edit>("macro_fixed_time_edit");
  if (!edit) return kDefaultConstantDelay;
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  // Anything not a number from 0 to 65535 uses the default 50, e.g. "70000" or "-5".
  return ok && value >= 0 && value <= 65535 ? value : kDefaultConstantDelay;
}

void CMacroControlUI::InsertMouseAction(MouseAction action, int variant) {
  ui::List* list = actionList();
  // Needs a selected macro; a list holding kMaxMacroRows rows takes no more.
  if (!list || GetSelectedMacro() < 0) return;
  if (list->count() >= kMaxMacroRows) {
    ZARVIX_DEBUG_LOG("macro rows full: insertion refused");
    return;
  }
  macro::MacroEvent event;
  event.type = macro::kMouseButtonEvent;
  switch (action) {
    case MouseAction::LeftDown: event = {1, 1, true, 0}; break;
    case MouseAction::LeftUp: event = {1, 1, false, 0}; break;
    case MouseAction::RightDown: event = {1, 2, true, 0}; break;
    case MouseAction::RightUp: event = {1, 2, false, 0}; break;
    case MouseAction::MiddleDown: event = {1, 4, true, 0}; break;
    case MouseAction::MiddleUp: event = {1, 4, false, 0}; break;
    // Variant 0 picks button code 16, any other variant 8.
    case MouseAction::ExtraDown: event = {1, variant == 0 ? 16 : 8, true, 0}; break;
    case MouseAction::ExtraUp: event = {1, variant == 0 ? 16 : 8, false, 0}; break;
    case MouseAction::Move: {
      // Only variants 0 to 3 exist; others insert nothing.
      if (variant < 0 || variant > 3) return;
      // Variants 0 and 1 move horizontally, 2 and 3 vertically; the even ones set `down`.
      event.type = variant < 2 ? macro::kHorizontalMoveEvent : macro::kVerticalMoveEvent;
      event.down = variant % 2 == 0;
      // The device carries one byte of distance.
      event.button = editNumber(find<ui::Edit>(kMoveDistanceEdits[variant])) & 0xFF;
      break;
    }
  }
  event.delay = uint16_t(constantDelay());
  // Inserts after the selected row; with no selection after the first row, and at 0 into an empty
  // list.
  const int s = std::max(selectedRow(), 0);
  const int at = list->count() > 0 ? s + 1 : 0;
  list->selectItem(-1);
  insertRow(at, event);
  list->selectItem(at);
  list->ensureVisible(at);
}

void CMacroControlUI::afterRowChange() { SaveMacroEvents(); }

QString CMacroControlUI::NewMacro() {
  // The shown entries and selection are copied before the store rereads and changes the list.
  const std::vector<macro::MacroEntry> shown = store_.Entries();
  const int selected = GetSelectedMacro();
  const macro::MacroEntry selectedEntry = selected >= 0 ? shown[std::size_t(selected)] : macro::MacroEntry{};
  const std::string name = store_.NewMacro();
  // An empty name means no macro was made; the names only follow what the store read.
  if (name.empty()) {
    followList(shown, selectedEntry);
    return {};
  }
  // The new macro is the last entry and gets selected; macro numbers did not move, so the key page
  // only refills its list.
  fillNameList(store_.Count() - 1);
  tellKeyPage(false);
  return QString::fromStdString(name);
}

macro::RenameResult CMacroControlUI::RenameMacro(const QString& name) {
  const std::vector<macro::MacroEntry> shown = store_.Entries();
  const int index = GetSelectedMacro();
  // An index of -1 goes to the store as well, which decides the outcome.
  macro::RenameResult result = store_.RenameMacro(index, name.toStdString());
  if (result.outcome != macro::RenameOutcome::Renamed) {
    if (index >= 0) followList(shown, shown[std::size_t(index)]);
    return result;
  }
  fillNameList(result.index);
  if (auto* edit = find<ui::Edit>(kMacroNameEdit)) edit->setText(QString());
  tellKeyPage(false);
  return result;
}

std::vector<std::string> CMacroControlUI::profilePaths() const {
  // A source set through setProfilePathsSource wins; otherwise the paths come from the first
  // profile bar found under the keyboard, or there are none.
  if (profilePaths_) return profilePaths_();
  std::vector<std::string> paths;
  if (auto* bar = device_ ? device_->findChild<CDeviceProfileUI*>() : nullptr) {
    for (int i = 0; i < bar->ProfileCount(); ++i) paths.push_back(bar->ProfilePathAt(i).toStdString());
  }
  return paths;
}

int CMacroControlUI::ask(const char* textKey, bool withCancel, const QString& argument) const {
  dialogs::MessageRequest request;
  request.text = QString::fromLatin1(textKey);
  request.buttonMode = withCancel ? dialogs::kConfirmAndCancel : dialogs::kConfirmOnly;
  request.argument = argument;
  QWidget* owner = device_ ? device_->window() : nullptr;
  // Returns the message window's result; DeleteMacro takes 1 as confirmation.
  return dialogs::CMsgWnd::ShowMessage(owner, request);
}

int CMacroControlUI::DeleteMacro() {
  const int selected = GetSelectedMacro();
  if (selected < 0 || !device_) return -1;
  if (ask(kDeleteMacroTextKey, true) != 1) return -1;
  const std::vector<macro::MacroEntry> shown = store_.Entries();
  const macro::MacroEntry entry = shown[std::size_t(selected)];
  // Its number now: another page or device may have changed the list since it was shown.
  const int index = store_.Refresh(selected);
  profile::CKeyboardProfiledata* profile = device_->keyboardProfile();
  std::vector<profile::KeyListEntry> keys = profile ? profile->GetKeyList() : std::vector<profile::KeyListEntry>{};
  // A second confirmation is asked only when the keyboard profile's key list uses the macro;
  // declining keeps everything.
  if (index >= 0 && macro::keyListUsesMacro(keys, index) && ask(kMacroInUseTextKey, true) != 1) {
    followList(shown, entry);
    return -1;
  }
  // The store, the key list, the profile documents and the keyboard's own profile path all go to
  // the deletion.
  const macro::MacroDeletion deletion =
      macro::deleteMacroEverywhere(store_, index, keys, profilePaths(), device_->profilePath().toStdString());
  if (!deletion.deleted) {
    followList(shown, entry);
    // An entry another page deleted already is no failure.
    if (!deletion.failedPath.empty()) {
      ZARVIX_DEBUG_LOG("macro delete failed: " + deletion.failedPath);
      ask(kMacroWriteFailedTextKey, false, QString::fromStdString(deletion.failedPath));
    }
    return -1;
  }
  // When keys on the key list changed, the list is written back, the profile saved and the
  // keyboard's own key list updated.
  if (deletion.activeKeysChanged && profile) {
    profile->WriteKeyList(keys);
    device_->saveProfile();
    device_->updateOwnKeyList();
  }
  fillNameList(store_.Count() > 0 ? 0 : -1);
  // Macro numbers may have moved, so the key page is reset rather than refilled.
  tellKeyPage(true);
  // The keyboard's macro memory and key table follow the new numbers.
  if (deletion.activeKeysChanged || deletion.index < store_.Count()) {
    if (CKeySetControlUI* keyPage = CKeySetControlUI::of(device_)) keyPage->onSaveToDevice();
  }
  return deletion.index;
}

macro::ImportResult CMacroControlUI::ImportMacro(const QString& path) {
  const std::vector<macro::MacroEntry> shown = store_.Entries();
  const int selected = GetSelectedMacro();
  const macro::MacroEntry selectedEntry = selected >= 0 ? shown[std::size_t(selected)] : macro::MacroEntry{};
  macro::ImportResult result = store_.ImportMacro(path.toStdString());
  if (result.ok()) {
    // A successful import selects the imported entry; a refused one only lets the names follow the
    // reread list.
    fillNameList(result.index);
    tellKeyPage(false);
  } else {
    followList(shown, selectedEntry);
  }
  return result;
}

bool CMacroControlUI::ExportMacro(const QString& path) {
  const int index = GetSelectedMacro();
  if (index < 0 || path.isEmpty()) return false;
  return store_.ExportMacro(index, path.toStdString());
}

void CMacroControlUI::tellKeyPage(bool macroNumbersChanged) {
  if (CKeySetControlUI* keys = CKeySetControlUI::of(device_)) {
    // Changed numbers reset the key page; otherwise it only refills its macro list. The signal
    // goes out even when no key page exists.
    if (macroNumbersChanged)
      keys->reset();
    else
      keys->fillMacroList();
  }
  emit macroListChanged();
}

void CMacroControlUI::onNewClicked() {
  if (!NewMacro().isEmpty()) return;
  // The store read the list again for it: full now, or not writable.
  if (store_.IsFull())
    ask(kMacroListFullTextKey, false);
  else
    ask(kMacroWriteFailedTextKey, false, QString::fromStdString(store_.ListPath()));
}

void CMacroControlUI::onDeleteClicked() { DeleteMacro(); }

void CMacroControlUI::onRenameClicked() {
  auto* edit = find<ui::Edit>(kMacroNameEdit);
  const macro::RenameResult result = RenameMacro(edit ? edit->text() : QString());
  // Only a name in use and a failed write are told; other outcomes pass silently.
  if (result.outcome == macro::RenameOutcome::NameInUse)
    ask(kMacroNameUsedTextKey, false);
  else if (result.outcome == macro::RenameOutcome::WriteFailed)
    ask(kMacroWriteFailedTextKey, false, QString::fromStdString(store_.ListPath()));
}

void CMacroControlUI::onImportClicked() {
  const std::optional<QString> path = dialogs::openFile(device_ ? device_->window() : nullptr, dialogs::macroFileFilter());
  if (!path || path->isEmpty()) return;
  const macro::ImportResult result = ImportMacro(*path);
  if (!result.ok()) {
    ZARVIX_DEBUG_LOG("macro import refused: " + result.detail);
    // The text key comes from the import result, with its detail shown as the argument.
    ask(macro::importProblemTextKey(result).c_str(), false, QString::fromStdString(result.detail));
  }
}

void CMacroControlUI::onExportClicked() {
  if (GetSelectedMacro() < 0) return;
  const std::optional<QString> path = dialogs::saveFile(device_ ? device_->window() : nullptr, dialogs::macroFileFilter());
  if (!path || path->isEmpty()) return;
  if (!ExportMacro(*path)) ask(kMacroWriteFailedTextKey, false, *path);
}

}  // namespace zarvix::pages
