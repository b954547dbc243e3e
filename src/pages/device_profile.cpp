/*
 * Runs the profile bar of a device page: the combo box of profile names, the name edit, the
 * profile menu and the page's feature tabs. Each file operation builds a fresh ProfileListStore
 * from the folders given to SetFolders and calls one store operation. It then shows any failure
 * through report and messageFor, and refills the combo from the list the store returned;
 * entryUuids_ holds the identifier behind each combo entry. Choosing a profile makes it
 * currentUuid_, and applyToDevice has the device reload the profile and write it, then emits
 * profileApplied. Notices from the device's profile data are posted back to this object and shown
 * by ShowProfileNotices. The device sets it up with SetDeviceType, then SetFolders, then
 * InitProfiles.
 */
#include "pages/device_profile.h"

#include "core/guarded_call.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "profile/data_folders.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/message_window.h"
#include "profile/profile_data.h"
#include "ui/builder.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace zarvix::pages {

namespace {

// Tab n (1-based) is the entry at n - 1, so tab 3 is "macro_Op_tab"; featureTab looks names up by
// this order.
constexpr std::array<const char*, kFeatureTabCount> kFeatureTabNames{
    "deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab",
    "cursor_Op_tab", "7120_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};

// Tab numbers (1-based) hidden and shown by device type code; other types change nothing.
struct TabVisibility {
  int typeCode;
  std::vector<int> hidden;
  std::vector<int> shown;
};
// A function-local static built on first use. Example: type 7 hides tabs 5, 3, 4 and 2, then shows
// 6, 7 and 8; type 2 has no row, so its tabs stay as the skin made them.
const std::vector<TabVisibility>& tabVisibility() {
  static const std::vector<TabVisibility> table{
      {1, {5}, {}},
      {3, {5, 3, 4, 2}, {}},
      {4, {5, 3, 2}, {}},
      {5, {5, 3, 4, 2}, {}},
      {7, {5, 3, 4, 2}, {6, 7, 8}},
  };
  return table;
}

// A combo entry that shows a profile name as it is: a name that looks like "%[key]" is
// a name, not a language text.
class ProfileNameEntry : public ui::ListLabelElement {
 public:
  // Sets text_ directly and also uses the name as the tooltip, so a long name can still be read in
  // full.
  explicit ProfileNameEntry(const QString& name) {
    text_ = name;
    setToolTip(name);
    setSkinHeight(kComboEntryHeight);
  }
};

// Decodes both names from UTF-8 and compares them ignoring case, so the store treats "Game" and
// "GAME" as the same name when it checks for duplicates.
bool unicodeNameEquals(std::string_view a, std::string_view b) {
  return QString::fromUtf8(a.data(), qsizetype(a.size()))
             .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Returns the message window's answer; onResetClicked goes ahead only when that answer is 1.
int showMessage(QWidget* parent, const char* key, int buttons = dialogs::kConfirmOnly, const QString& argument = {}) {
  dialogs::MessageRequest request;
  request.text = QString::fromLatin1(key);
  request.buttonMode = buttons;
  request.argument = argument;
  return dialogs::CMsgWnd::ShowMessage(parent, request);
}

// A null key means no message is shown for that status; several statuses share one text.
const char* messageFor(profile::ProfileStatus status) {
  using profile::ProfileStatus;
  switch (status) {
    case ProfileStatus::ListUnreadable: return "profile_error_list_text";
    case ProfileStatus::ListNotWritten:
    case ProfileStatus::DocumentNotWritten: return "profile_error_write_text";
    case ProfileStatus::DocumentUnreadable: return "profile_unreadable_text";
    case ProfileStatus::DefaultMissing: return "profile_error_default_text";
    case ProfileStatus::ImportUnreadable: return "profile_import_unreadable_text";
    case ProfileStatus::ImportDamaged: return "profile_import_damaged_text";
    case ProfileStatus::ImportNotProfile: return "profile_error_import_text";
    case ProfileStatus::ImportNoSettings: return "profile_import_empty_text";
    case ProfileStatus::ImportOtherDevice: return "profile_error_import_device_text";
    case ProfileStatus::ExportSourceMissing:
    case ProfileStatus::ExportNotWritten: return "profile_error_export_text";
    case ProfileStatus::NameTaken: return "message_text_5";
    case ProfileStatus::NameBlank: return "message_text_25";
    // The rules' own limits do nothing, and a profile that another page removed only
    // needs the refreshed list.
    case ProfileStatus::Done:
    case ProfileStatus::Unchanged:
    case ProfileStatus::NotFound:
    case ProfileStatus::LimitReached:
    case ProfileStatus::TooFew: return nullptr;
  }
  // Reached only by a value outside the enumerators listed above.
  return nullptr;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Each call hands the factory a lambda that creates a new, parentless bar for the skin builder.
void registerProfileControl() {
  ui::ControlFactory::instance().registerClass(QString::fromLatin1(kDeviceProfileClass),
                                               []() -> ui::Control* { return new CDeviceProfileUI(); });
}

// The skin is built with a scratch paint manager. If the build fails, the bar stays empty:
// combo(), nameEdit() and menuLayout() find nothing, so the operations that need them return
// early.
CDeviceProfileUI::CDeviceProfileUI(QWidget* parent) : ui::HorizontalLayout(parent) {
  setClassName(QStringLiteral("DeviceProfileUI"));
  ui::PaintManager scratch;
  QString error;
  if (ui::Control* content = ui::Builder().build(QString::fromLatin1(kDeviceProfileSkin), &scratch, nullptr, &error)) {
    add(content);
  } else {
    ZARVIX_DEBUG_LOG("profile bar skin: " + error.toStdString());
  }
}

CDeviceProfileUI::~CDeviceProfileUI() {
  // Stops the selection timer so it cannot fire for a control that no longer exists.
  if (manager()) manager()->killTimer(this, kProfileSelectTimer);
}

ui::Combo* CDeviceProfileUI::combo() const { return findChild<ui::Combo*>(QStringLiteral("device_profile_combo")); }

ui::Edit* CDeviceProfileUI::nameEdit() const {
  return findChild<ui::Edit*>(QStringLiteral("device_profile_name_edit"));
}

ui::Control* CDeviceProfileUI::menuLayout() const {
  return findChild<ui::Control*>(QStringLiteral("profile_menu_layout"));
}

// Numbers outside 1..8 give null. The bar's own children are searched before the device page.
ui::Option* CDeviceProfileUI::featureTab(int tab) const {
  if (tab < 1 || tab > kFeatureTabCount) return nullptr;
  const QString name = QString::fromLatin1(kFeatureTabNames[std::size_t(tab - 1)]);
  if (auto* own = findChild<ui::Option*>(name)) return own;
  // The tabs of this device's page, never those of another device's page.
  const device::CZarvixUSBDevice* page = device();
  return page ? page->findChild<ui::Option*>(name) : nullptr;
}

// Registers with the new device's profile data, so its notices reach this bar.
void CDeviceProfileUI::setDevice(device::CZarvixUSBDevice* device) {
  device_ = device;
  listenForProfileNotices();
}

device::CZarvixUSBDevice* CDeviceProfileUI::device() const {
  // A device set through setDevice wins; otherwise the nearest ancestor widget that is a device
  // page is used.
  if (device_) return device_;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* found = qobject_cast<device::CZarvixUSBDevice*>(w)) return found;
  return nullptr;
}

// A new store on every call, so no list is kept between operations and each one reads the file
// again.
profile::ProfileListStore CDeviceProfileUI::store() const {
  return profile::ProfileListStore(userDataFolder_.toStdString(), defaultProfilePath_.toStdString(),
                                   unicodeNameEquals);
}

void CDeviceProfileUI::SetFolders(const QString& userDataFolder, const QString& defaultProfilePath) {
  userDataFolder_ = userDataFolder;
  // A trailing slash is added so that file names can be appended directly, for example "C:/data"
  // becomes "C:/data/". An empty folder stays empty, so hasFolders stays false.
  if (!userDataFolder_.isEmpty() && !userDataFolder_.endsWith(QLatin1Char('/'))) userDataFolder_ += QLatin1Char('/');
  defaultProfilePath_ = defaultProfilePath;
}

QString CDeviceProfileUI::selectedUuid() const {
  const int index = GetSelectedIndex();
  // No selection (-1) or an index past the identifiers gives an empty string, which the callers
  // treat as "no profile selected".
  return index >= 0 && index < entryUuids_.size() ? entryUuids_[index] : QString();
}

// Keeps entryUuids_ in step with the combo entries, one identifier per entry and in the same
// order.
void CDeviceProfileUI::refill(const profile::ProfileList& list, const QString& uuid) {
  ui::Combo* box = combo();
  if (!box) return;
  box->removeAll();
  entryUuids_.clear();
  for (const profile::ProfileEntry& entry : list.entries) {
    box->addElement(new ProfileNameEntry(QString::fromStdString(entry.name)));
    entryUuids_.push_back(QString::fromStdString(entry.uuid));
  }
  // If the identifier is empty or no longer in the list, the list's own selection is used instead.
  // Selecting with notify false does not start the selection timer.
  int index = int(entryUuids_.indexOf(uuid));
  if (index < 0) index = list.select;
  if (index >= 0 && index < box->count()) box->selectItem(index, false);
}

// On a failure that still carries a list, the combo is refilled from it while keeping the active
// profile selected, so the box matches the file. Failures that have no message still return false.
bool CDeviceProfileUI::report(const profile::ProfileOutcome& outcome) {
  if (outcome.ok()) return true;
  if (!outcome.list.entries.empty()) refill(outcome.list, currentUuid_);
  if (const char* key = messageFor(outcome.status))
    showMessage(window(), key, dialogs::kConfirmOnly, fromUtf8(outcome.file));
  return false;
}

void CDeviceProfileUI::listenForProfileNotices() {
  device::CZarvixUSBDevice* target = device();
  profile::CBasicProfiledata* data = target ? target->profileData() : nullptr;
  if (!data) return;
  // Guarded pointer: a notice that arrives after the bar is destroyed does nothing.
  QPointer<CDeviceProfileUI> self(this);
  // Posted: the profile layer may report from inside a load or a save, and from any thread.
  data->SetNoticeListener([self] {
    QMetaObject::invokeMethod(
        self.data(), [self] { if (self) self->ShowProfileNotices(); }, Qt::QueuedConnection);
  });
}

void CDeviceProfileUI::ShowProfileNotices() {
  device::CZarvixUSBDevice* target = device();
  profile::CBasicProfiledata* data = target ? target->profileData() : nullptr;
  if (!data) return;
  using Kind = profile::ProfileNotice::Kind;
  // TakeNotices empties the queue, so each notice is shown once.
  const std::vector<profile::ProfileNotice> notices = data->TakeNotices();
  // Tells whether the same batch also reported this path as unreadable.
  const auto unreadable = [&](const std::string& path) {
    return std::any_of(notices.begin(), notices.end(), [&](const profile::ProfileNotice& n) {
      return n.kind == Kind::Unreadable && n.path == path;
    });
  };
  for (const profile::ProfileNotice& notice : notices) {
    switch (notice.kind) {
      case Kind::Repaired: {
        // Two places to fill, so the text is resolved here.
        const QString name = notice.profileName.empty() ? fromUtf8(notice.path) : fromUtf8(notice.profileName);
        dialogs::MessageRequest request;
        request.text = ui::ResourceManager::instance()
                           .text(QStringLiteral("profile_repaired_text"))
                           .arg(name, fromUtf8(notice.keptAs));
        // The text is already resolved, so the message window must not look it up as a key.
        request.textIsKey = false;
        dialogs::CMsgWnd::ShowMessage(window(), request);
        break;
      }
      case Kind::Unreadable:
        showMessage(window(), "profile_unreadable_text", dialogs::kConfirmOnly, fromUtf8(notice.path));
        break;
      case Kind::NotSaved:
        // A file that cannot be read already says that nothing reaches it.
        if (!unreadable(notice.path))
          showMessage(window(), "profile_not_saved_text", dialogs::kConfirmOnly, fromUtf8(notice.path));
        break;
    }
  }
}

// Starts listening first, so the notices raised by init are shown.
void CDeviceProfileUI::InitProfiles() {
  listenForProfileNotices();
  if (!combo() || !hasFolders()) return;
  const profile::ProfileOutcome outcome = store().init();
  // Without a list there is nothing to fill: the failure is shown and the combo is left as it was.
  if (outcome.list.entries.empty()) {
    report(outcome);
    return;
  }
  refill(outcome.list, QString::fromStdString(outcome.uuid));
  // A partial failure is shown only after the combo has been filled.
  if (!outcome.ok()) report(outcome);
  // Makes the list's selection the active profile with notify false, so nothing is sent to the
  // device here.
  SelectProfile(outcome.list.select, false);
  showTabsOfDeviceType();
}

void CDeviceProfileUI::showTabsOfDeviceType() {
  for (const TabVisibility& row : tabVisibility()) {
    if (row.typeCode != deviceType_) continue;
    for (int tab : row.hidden)
      if (ui::Option* option = featureTab(tab)) option->setVisible(false);
    for (int tab : row.shown)
      if (ui::Option* option = featureTab(tab)) option->setVisible(true);
  }
}

// Example: tab 3 selects tab 3 and unselects tabs 1, 2 and 4 to 8. Tab 0 unselects tabs 1 to 7 and
// leaves tab 8 as it is. Tabs the page lacks are skipped.
void CDeviceProfileUI::SelectFeatureTab(int tab) {
  // A page carries only the tabs its device has; those it has are kept consistent.
  const bool known = tab >= 1 && tab <= kFeatureTabCount;
  for (int n = 1; n <= kFeatureTabCount; ++n) {
    if (!known && n == kFeatureTabCount) continue;
    if (ui::Option* option = featureTab(n)) option->setSelected(known && n == tab, false);
  }
}

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
  ui::Combo* box = combo();
  if (!box || box->count() == 0) return;
  // An index the list does not have selects its first profile.
  if (index < 0 || index >= box->count()) index = 0;
  // Guards against the combo and entryUuids_ falling out of step.
  if (index >= entryUuids_.size()) return;
  const QString uuid = entryUuids_[index];
  // Without folders the outcome stays default and no file is read.
  profile::ProfileOutcome outcome = hasFolders() ? store().select(uuid.toStdString()) : profile::ProfileOutcome{};
  // The list is refilled with no preferred identifier, so the file's selection is taken and its
  // identifier is then selected in the store.
  if (outcome.status == profile::ProfileStatus::NotFound && !outcome.list.entries.empty()) {
    // Another page removed it: show the file's list and take its selection.
    const int select = outcome.list.select;
    const std::string selected = outcome.list.entries[std::size_t(select)].uuid;
    refill(outcome.list, QString());
    outcome = store().select(selected);
    index = select;
  }
  // notify decides whether the combo reports this selection.
  box->selectItem(index, notify);
  if (ui::ListLabelElement* entry = box->itemAt(index)) SetNameEditText(entry->text());
  // The profile becomes active even when "profileselect" could not be read or recorded:
  // only the choice at the next start is lost, and the next change of the list says so.
  if (outcome.status != profile::ProfileStatus::NotFound && index < entryUuids_.size())
    currentUuid_ = entryUuids_[index];
}

int CDeviceProfileUI::GetSelectedIndex() const {
  const ui::Combo* box = combo();
  return box ? box->currentIndex() : -1;
}

QString CDeviceProfileUI::GetNameEditText() const {
  const ui::Edit* edit = nameEdit();
  return edit ? edit->text() : QString();
}

void CDeviceProfileUI::SetNameEditText(const QString& text) {
  // The line edit itself: a name is shown as typed, never read as a language key.
  if (ui::Edit* edit = nameEdit()) edit->lineEdit()->setText(text);
}

// The refill keeps the active profile selected, so the new profile only appears in the list and
// the device is not reloaded. onAddClicked checks the limit first.
bool CDeviceProfileUI::NewProfile() {
  if (!combo() || !hasFolders()) return false;
  const profile::ProfileOutcome outcome = store().add();
  if (!report(outcome)) return false;
  refill(outcome.list, currentUuid_);
  return true;
}

bool CDeviceProfileUI::CopyProfile() {
  const QString uuid = selectedUuid();
  if (uuid.isEmpty() || !hasFolders()) return false;
  const profile::ProfileOutcome outcome = store().copy(uuid.toStdString());
  if (!report(outcome)) return false;
  refill(outcome.list, currentUuid_);
  return true;
}

// The store returns the neighbour's identifier. If it is missing from the refilled list, indexOf
// gives -1 and SelectProfile falls back to the first profile.
bool CDeviceProfileUI::DeleteProfile() {
  const QString uuid = selectedUuid();
  if (uuid.isEmpty() || !hasFolders()) return false;
  const profile::ProfileOutcome outcome = store().remove(uuid.toStdString());
  if (!report(outcome)) return false;
  const QString neighbour = QString::fromStdString(outcome.uuid);
  refill(outcome.list, neighbour);
  SelectProfile(int(entryUuids_.indexOf(neighbour)), false);
  return true;
}

bool CDeviceProfileUI::ResetProfile() {
  const QString uuid = selectedUuid();
  if (uuid.isEmpty() || !hasFolders()) return false;
  // The last argument is true only for headset devices. On success the combo is not refilled.
  return report(store().reset(uuid.toStdString(), deviceType_ == device::kHeadset));
}

int CDeviceProfileUI::RenameProfile(const QString& name) {
  // A whitespace-only name is rejected before any file is touched.
  if (name.trimmed().isEmpty()) return 2;
  const QString uuid = selectedUuid();
  if (uuid.isEmpty() || !hasFolders()) return 0;
  const profile::ProfileOutcome outcome = store().rename(uuid.toStdString(), name.toStdString());
  switch (outcome.status) {
    case profile::ProfileStatus::Done: break;
    case profile::ProfileStatus::NameTaken: return 0;
    case profile::ProfileStatus::NameBlank: return 2;
    // Another page removed the profile: only the refreshed list is shown.
    case profile::ProfileStatus::NotFound:
      refill(outcome.list, currentUuid_);
      return 0;
    default:
      report(outcome);
      return -1;
  }
  refill(outcome.list, currentUuid_);
  // The edit keeps the name exactly as given, untrimmed.
  SetNameEditText(name);
  return 1;
}

bool CDeviceProfileUI::ImportProfile(const QString& path) {
  // Needs the combo because a successful import refills it, keeping the active profile selected.
  if (path.isEmpty() || !hasFolders() || !combo()) return false;
  const profile::ProfileOutcome outcome = store().import(path.toStdString());
  if (!report(outcome)) return false;
  refill(outcome.list, currentUuid_);
  return true;
}

bool CDeviceProfileUI::ExportProfile(const QString& path) {
  const QString uuid = selectedUuid();
  if (path.isEmpty() || uuid.isEmpty() || !hasFolders()) return false;
  return report(store().exportTo(uuid.toStdString(), path.toStdString()));
}

int CDeviceProfileUI::ProfileCount() {
  if (!hasFolders()) return 0;
  // A list that cannot be loaded counts as no profiles.
  const auto list = store().load();
  return list ? list->size() : 0;
}

QString CDeviceProfileUI::ProfilePathAt(int index) {
  if (!hasFolders()) return {};
  const auto list = store().load();
  // An index outside the list, or a list that cannot be read, gives an empty path.
  if (!list || index < 0 || index >= list->size()) return {};
  return QString::fromStdString(profile::profileDocumentPath(userDataFolder_.toStdString(),
                                                             list->entries[std::size_t(index)].uuid));
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
  if (ui::Control* menu = menuLayout()) menu->setVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuShown() const {
  const ui::Control* menu = menuLayout();
  return menu && menu->isShownInLayout();
}

// --- buttons ---------------------------------------------------------------------

void CDeviceProfileUI::onAddClicked() {
  core::runGuarded("profile new", [&] {
    // At or above the limit of new profiles, the click does nothing and shows nothing.
    if (ui::Combo* box = combo(); box && box->count() >= profile::kMaxNewProfiles) return;
    NewProfile();
  });
}

void CDeviceProfileUI::onCopyClicked() {
  core::runGuarded("profile copy", [&] { CopyProfile(); });
}

void CDeviceProfileUI::onDeleteClicked() {
  core::runGuarded("profile delete", [&] {
    // DeleteProfile already made the neighbour the active profile; this loads it to the device.
    if (DeleteProfile()) applyToDevice(ApplyReason::Selected);
  });
}

void CDeviceProfileUI::onResetClicked() {
  core::runGuarded("profile reset", [&] {
    if (selectedUuid().isEmpty()) return;
    // Only the answer 1 from the confirmation goes on to the reset.
    if (showMessage(window(), "message_text_22", dialogs::kConfirmAndCancel) != 1) return;
    if (ResetProfile()) applyToDevice(ApplyReason::Reset);
  });
}

void CDeviceProfileUI::onSaveNameClicked() {
  core::runGuarded("profile rename", [&] {
    const QString name = GetNameEditText();
    // A whitespace-only name reaches RenameProfile, which returns 2. A result of -1 was already
    // shown by report.
    if (name.isEmpty() || selectedUuid().isEmpty()) return;
    const int result = RenameProfile(name);
    if (result == 0) showMessage(window(), "message_text_5");
    if (result == 2) showMessage(window(), "message_text_25");
  });
}

void CDeviceProfileUI::onImportClicked() {
  core::runGuarded("profile import", [&] {
    if (selectedUuid().isEmpty()) return;
    // A cancelled dialog gives no path, so nothing is imported.
    if (const auto path = dialogs::openFile(window(), dialogs::profileFileFilter())) ImportProfile(*path);
  });
}

void CDeviceProfileUI::onExportClicked() {
  core::runGuarded("profile export", [&] {
    if (selectedUuid().isEmpty()) return;
    if (const auto path = dialogs::saveFile(window(), dialogs::profileFileFilter())) ExportProfile(*path);
  });
}

void CDeviceProfileUI::onSpreadClicked() {
  core::runGuarded("profile menu", [&] { ShowProfileMenu(!IsProfileMenuShown()); });
}

void CDeviceProfileUI::onFeatureTabClicked(int tab) {
  core::runGuarded("profile tab", [&] { SelectFeatureTab(tab); });
}

void CDeviceProfileUI::onComboItemSelect() {
  core::runGuarded("profile select", [&] {
    // Each item select (re)starts the 400 ms timer, so a quick run of choices applies only the
    // last one.
    if (manager()) manager()->setTimer(this, kProfileSelectTimer, kProfileSelectDelayMs);
  });
}

void CDeviceProfileUI::onSelectTimer() {
  core::runGuarded("profile select", [&] {
    // Kills the timer first so that it fires once per selection.
    if (manager()) manager()->killTimer(this, kProfileSelectTimer);
    if (GetSelectedIndex() < 0) return;
    SelectProfile(GetSelectedIndex(), false);
    applyToDevice(ApplyReason::Selected);
  });
}

// --- the device ----------------------------------------------------------------------

QSize CDeviceProfileUI::screenSize() const {
  // A size set through setScreenSize wins; without a primary screen the size is 0 x 0.
  if (screenSize_.isValid()) return screenSize_;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(0, 0);
}

void CDeviceProfileUI::reportMacros(int result) {
  // Both -1 and 0 are handled here: -1 shows its own message, 0 shows nothing, and any other value
  // is shown as a number in the second message.
  if (result == -1) {
    showMessage(window(), "message_text_7");
  } else if (result != 0) {
    showMessage(window(), "message_text_16", dialogs::kConfirmOnly, QString::number(result));
  }
}

void CDeviceProfileUI::applyToDevice(ApplyReason reason) {
  if (currentUuid_.isEmpty()) return;
  // Guarded pointer: the slots connected to activeProfileChanged may destroy this bar.
  QPointer<CDeviceProfileUI> self(this);
  emit activeProfileChanged(currentUuid_);
  QPointer<device::CZarvixUSBDevice> target = device();
  if (!self || !target) return;
  // Read before the device calls, while the bar is known to exist.
  const QSize screen = screenSize();
  target->updateProfilePaths();
  target->loadProfile();
  // Macro assignments are dropped only after a selection, not after a reset.
  if (reason == ApplyReason::Selected) target->dropStaleMacroAssignments();
  target->refreshPage();
  // The writes are queued on the device, which answers later: the window goes on.
  target->writeSettingsBlock(0, 0, 1, screen.width(), screen.height());
  // After a selection the macros and key list are always written; after a reset only wired
  // keyboards and mice get them. For any other reset, profileApplied is emitted at once.
  const bool hasKeys = reason == ApplyReason::Selected || deviceType_ == device::kKeyboardWired ||
                       deviceType_ == device::kMouseWired;
  if (!hasKeys) {
    emit profileApplied(reason);
    return;
  }
  target->collectMacrosInUse();
  // Macros that did not reach the device must not be named by its key table: it keeps
  // the table that matches the macros it still holds.
  target->writeMacrosAndOwnKeyList(0, [self, reason](const device::CZarvixUSBDevice::MacrosAndKeys& written) {
    if (!self) return;
    self->reportMacros(written.macros);
    if (self) emit self->profileApplied(reason);
  });
}

}  // namespace zarvix::pages
