// The macro page against the virtual keyboard, driven through the main window's routes with
// the notifications the controls send, on real macro files in a temporary folder.

#include "controls/register_controls.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_event_file.h"
#include "macro/macro_store.h"
#include "pages/key_assignment_page.h"
#include "pages/key_assignment_routes.h"
#include "pages/macro_page.h"
#include "pages/macro_routes.h"
#include "profile/json_file_store.h"
#include "profile/keyboard_profile_data.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/message_window.h"
#include "routing/name_routing.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"
#include "ui/builder.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "pages/keyboard_page_setup.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zarvix::pages {
namespace {

using macro::MacroEvent;

// Key positions of the two key buttons in kPage, key_42 and key_64, also used as indexes into a
// profile's key list.
constexpr int kTab = 42;
constexpr int kA = 64;

// A minimal window: two keys in a select panel, the key function tab switched to the keys page,
// and the macro page included beside it.
const char kPage[] =
    "<Window size=\"998,598\"><ZarvixKeyboardDevice><VerticalLayout>"
    "<TabLayout name=\"device_function_switch\"><VerticalLayout>"
    "<SelectPanel name=\"device_key_light\" width=\"300\" height=\"60\">"
    "<DeviceKeyButton name=\"key_42\" userdata=\"light_42\" pos=\"30,0,20,20\"/>"
    "<DeviceKeyButton name=\"key_64\" userdata=\"light_64\" pos=\"60,0,20,20\"/>"
    "</SelectPanel>"
    "<TabLayout name=\"device_key_function_switch\" selectedid=\"1\"><Control/>"
    "<Include source=\"XML/Pages/keyboard_keys.xml\"/></TabLayout>"
    "</VerticalLayout><Include source=\"XML/Pages/keyboard_macros.xml\"/></TabLayout>"
    "</VerticalLayout></ZarvixKeyboardDevice></Window>";

// Returns the whole file as text, or "<missing>" when it cannot be opened.
std::string readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// Builds the page on a virtual cabled keyboard with two profile copies and registers the key and
// macro routes. The message and file dialogs are replaced by recorders that answer from the fields
// answers and dialogAnswer.
class MacroPageTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // XDG_DATA_HOME points into the temporary folder for the test's run and is restored in
    // TearDown.
    oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    profilePath = folder.filePath(QStringLiteral("profile.Json"));
    otherProfilePath = folder.filePath(QStringLiteral("other.Json"));
    for (const QString& path : {profilePath, otherProfilePath}) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/keyboard.Json"), path));
      // Set to owner read and write so the tests can rewrite the copies.
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    controls::registerProgramControls();
    keyboard::registerKeyboardDeviceClass();
    // Records each message and its argument. Each message gets the answer at the same turn, and
    // the last answer repeats: with answers {1, 0}, the first message gets 1 and the second and
    // any later ones get 0. With no answers, every message gets 1.
    previousPresenter = dialogs::CMsgWnd::setPresenter([this](QWidget*, const dialogs::MessageRequest& request) {
      messages.push_back(request.text);
      messageArguments.push_back(request.argument);
      return answers.empty() ? 1 : answers.at(std::min(messages.size(), answers.size()) - 1);
    });
    // Records the dialog's mode; an empty dialogAnswer stands for a cancelled dialog.
    previousDialogs = dialogs::setFileDialogRunner([this](const dialogs::FileDialogRequest& request) -> std::optional<QString> {
      dialogModes.push_back(request.mode);
      if (dialogAnswer.isEmpty()) return std::nullopt;
      return dialogAnswer;
    });

    manager = std::make_unique<ui::PaintManager>();
    ASSERT_NO_FATAL_FAILURE(testing::buildCabledKeyboardPage(
        *manager, QByteArray(kPage), QStringLiteral("macro_page_test.xml"),
        QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/"), profilePath, device));

    // The device counts as present only while the field is non-null.
    router = std::make_unique<routing::NotificationRouter>(
        routing::NotificationRouter::withProgramTable([this] { return device != nullptr; }));
    // Both route sets read the field at each call, so later changes to it reach them.
    ASSERT_TRUE(registerKeyAssignmentRoutes(*router, [this]() -> device::CZarvixUSBDevice* { return device; }));
    ASSERT_TRUE(registerMacroRoutes(*router, [this]() -> device::CZarvixUSBDevice* { return device; }));
    // The pages are attached before connect, and the macro page is fetched from the device
    // afterwards.
    attachKeyboardPages(device);
    attachMacroPage(device);
    ASSERT_EQ(device->connect(), protocol::kCommandOk);
    page = CMacroControlUI::of(device);
    ASSERT_NE(page, nullptr);
    // Both profiles are listed, so a macro deletion also reaches keys in the other profile.
    page->setProfilePathsSource([this] {
      return std::vector<std::string>{profilePath.toStdString(), otherProfilePath.toStdString()};
    });
  }

  // Any key upload is allowed to finish first. The router and the paint manager go before device
  // is cleared, and the hooks and environment are restored last.
  void TearDown() override {
    waitForUpload();
    router.reset();
    manager.reset();
    device = nullptr;
    dialogs::CMsgWnd::setPresenter(previousPresenter);
    dialogs::setFileDialogRunner(previousDialogs);
    transport::VirtualBus::instance().unplugAll();
    qputenv("XDG_DATA_HOME", oldDataHome);
  }

  // Polls the key page's saving flag for up to 3 s, running events in 5 ms slices with a 1 ms
  // sleep. A timeout returns silently and leaves the following checks to decide.
  void waitForUpload() {
    CKeySetControlUI* keys = device ? CKeySetControlUI::of(device) : nullptr;
    QElapsedTimer waited;
    waited.start();
    while (keys && keys->isSaving() && waited.elapsed() < 3000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
  }

  // Sends a notification the way a control would: the sender is found by object name and the
  // notification is routed by type and name. An unknown name gives a null sender.
  void send(const QString& type, const QString& name) {
    ui::Notification n;
    n.type = type;
    n.sender = device->findChild<ui::Control*>(name);
    router->route(type, name, n);
  }
  void click(const char* button) { send(QStringLiteral("click"), QString::fromLatin1(button)); }
  void menu(const char* item) { send(QString::fromLatin1(routing::kMenuCommandType), QString::fromLatin1(item)); }
  // Selecting a row does not notify by itself, so the itemselect the list would send is routed
  // afterwards.
  void selectMacro(int index) {
    ASSERT_TRUE(list(kMacroNameList)->selectItem(index));
    send(QStringLiteral("itemselect"), QString::fromLatin1(kMacroNameList));
  }
  // Only moves the selection; no notification is sent.
  void selectRow(int index) { ASSERT_TRUE(list(kMacroActionList)->selectItem(index)); }
  void type(const char* edit, const QString& text) { control<ui::Edit>(edit)->setText(text); }
  // Finds the delay edit inside the given row of the action list.
  ui::Edit* delayEdit(int row) const {
    return list(kMacroActionList)->itemAt(row)->findChild<ui::Edit*>(QString::fromLatin1(kMacroDelayEdit));
  }

  template <typename T = ui::Control>
  T* control(const char* name) const {
    return device->findChild<T*>(QString::fromLatin1(name));
  }
  ui::List* list(const char* name) const { return control<ui::List>(name); }
  QStringList names() const {
    QStringList out;
    for (int i = 0; i < list(kMacroNameList)->count(); ++i) out << list(kMacroNameList)->itemAt(i)->text();
    return out;
  }
  QStringList keyPageMacros() const {
    QStringList out;
    auto* combo = control<ui::Combo>("keyset_macro_combo");
    for (int i = 0; i < combo->count(); ++i) out << combo->itemAt(i)->text();
    return out;
  }
  // A fresh store loaded from disk on each call, so checks see the files rather than the page's
  // memory.
  macro::MacroStore store() const {
    macro::MacroStore s(device->macroFolder().toStdString());
    s.LoadMacroList();
    return s;
  }
  std::vector<MacroEvent> eventsOnDisk(int index) const { return store().LoadMacroEvents(index).events; }
  // A saved macro with these events, made as the page makes it.
  void addMacro(const std::vector<MacroEvent>& events) {
    // Adds the macro through the page, writes the events into the new last entry's file, then
    // selects it so the page loads the rows.
    click("macro_btn_name_add");
    macro::MacroStore s = store();
    ASSERT_TRUE(s.SaveMacroEvents(s.Count() - 1, events));
    selectMacro(s.Count() - 1);
  }
  // Rewrites the current code of the given key positions in a profile file; at() throws on an
  // out-of-range position.
  void setKeys(const QString& path, const std::vector<std::pair<int, core::KeyCode>>& assignments) {
    profile::CKeyboardProfiledata data;
    data.LoadSection(path.toStdString());
    std::vector<profile::KeyListEntry> keys = data.ReadKeyList();
    for (const auto& [position, code] : assignments) keys.at(std::size_t(position)).current = code;
    data.WriteKeyList(keys);
    ASSERT_TRUE(data.SaveSection(path.toStdString(), data.GetSection()));
  }
  // The key list as stored on disk.
  std::vector<profile::KeyListEntry> keysIn(const QString& path) const {
    profile::CKeyboardProfiledata data;
    data.LoadSection(path.toStdString());
    return data.ReadKeyList();
  }

  QTemporaryDir folder;
  QByteArray oldDataHome;
  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable;
  QString profilePath, otherProfilePath;
  std::unique_ptr<ui::PaintManager> manager;
  keyboard::CZarvixKeyboardDevice* device = nullptr;
  CMacroControlUI* page = nullptr;
  std::unique_ptr<routing::NotificationRouter> router;
  std::vector<QString> messages;
  std::vector<QString> messageArguments;
  std::vector<int> answers;  // the message window's answers in turn; empty: always confirm
  QString dialogAnswer;
  std::vector<dialogs::FileDialogRequest::Mode> dialogModes;
  dialogs::CMsgWnd::Presenter previousPresenter;
  dialogs::FileDialogRunner previousDialogs;
};

// The fourth field is the delay shown in the row's edit: 20 here and 40 for kShift.
const MacroEvent kAdown{10, 0x04, true, 20};
const MacroEvent kAup{10, 0x04, false, 30};
const MacroEvent kShift{9, 0x02, true, 40};

// --- the macro list ---------------------------------------------------------------------------

TEST_F(MacroPageTest, NewAndRenameKeepListFileAndKeyPageInStep) {
  EXPECT_FALSE(control("macro_action_layout")->isEnabled()) << "nothing to edit without a macro";
  // After each add and rename, the names, the list file and the key page's macro combo must agree.
  click("macro_btn_name_add");
  click("macro_btn_name_add");
  EXPECT_EQ(names(), (QStringList{"macro_1", "macro_2"}));
  EXPECT_EQ(page->GetSelectedMacro(), 1);
  EXPECT_TRUE(control("macro_action_layout")->isEnabled());
  // Each list item carries its macro's guid from the list file as user data.
  EXPECT_EQ(list(kMacroNameList)->itemAt(1)->userData().toStdString(), store().Entries()[1].guid);
  EXPECT_EQ(keyPageMacros(), names());

  // Surrounding spaces are dropped from the new name, and the edit is emptied after a successful
  // rename.
  type(kMacroNameEdit, QStringLiteral("  Fire  "));
  click("macro_btn_name_edit");
  EXPECT_EQ(names(), (QStringList{"macro_1", "Fire"}));
  EXPECT_EQ(store().GetMacroNames(), (std::vector<std::string>{"macro_1", "Fire"}));
  EXPECT_TRUE(control<ui::Edit>(kMacroNameEdit)->text().isEmpty());
  EXPECT_EQ(keyPageMacros(), names());

  // A name in use (case ignored) is refused with a message and changes nothing.
  selectMacro(0);
  // FIRE clashes with Fire despite the case, and the edit keeps the refused text.
  type(kMacroNameEdit, QStringLiteral("FIRE"));
  click("macro_btn_name_edit");
  EXPECT_EQ(messages, std::vector<QString>{kMacroNameUsedTextKey});
  EXPECT_EQ(store().GetMacroNames(), (std::vector<std::string>{"macro_1", "Fire"}));
  EXPECT_EQ(control<ui::Edit>(kMacroNameEdit)->text(), QStringLiteral("FIRE"));
}

// Importing the same file twice gives the second copy a _2 suffix; a truncated file is refused
// without touching the list or the folder.
TEST_F(MacroPageTest, ImportTakesAGoodFileTwiceAndRefusesABrokenOne) {
  const QString good = folder.filePath(QStringLiteral("Fire.mac"));
  ASSERT_TRUE(profile::writeFileAtomically(
      good.toStdString(), profile::styledText(macro::macroEventDocument({"Fire", "x", {kAdown, kAup}}))));
  dialogAnswer = good;
  click("macro_btn_import");
  click("macro_btn_import");
  EXPECT_EQ(names(), (QStringList{"Fire", "Fire_2"}));
  EXPECT_EQ(keyPageMacros(), names());
  EXPECT_EQ(page->rowEvents(), (std::vector<MacroEvent>{kAdown, kAup})) << "the imported rows are shown";
  EXPECT_EQ(readText(QString::fromStdString(store().EventFilePath(1))), readText(good)) << "copied unchanged";
  EXPECT_TRUE(messages.empty());

  const QString broken = folder.filePath(QStringLiteral("Broken.mac"));
  // Truncated JSON, so the file cannot be parsed.
  ASSERT_TRUE(profile::writeFileAtomically(broken.toStdString(), "{\"Events\": [{\"Type\": \"x\"}"));
  const std::string listBefore = readText(QString::fromStdString(store().ListPath()));
  // The file count is taken first to show that the refused import leaves no file behind.
  const int filesBefore = int(QDir(device->macroFolder()).entryList(QDir::Files).size());
  dialogAnswer = broken;
  click("macro_btn_import");
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("macro_import_broken_text")});
  EXPECT_EQ(names(), (QStringList{"Fire", "Fire_2"}));
  EXPECT_EQ(readText(QString::fromStdString(store().ListPath())), listBefore);
  EXPECT_EQ(int(QDir(device->macroFolder()).entryList(QDir::Files).size()), filesBefore);

  // A cancelled dialog does nothing.
  dialogAnswer.clear();
  click("macro_btn_import");
  EXPECT_EQ(names().size(), 2);
}

// Export asks for a save path once and copies the event file unchanged.
TEST_F(MacroPageTest, ExportCopiesTheSelectedMacrosFile) {
  addMacro({kShift, kAdown, kAup});
  dialogAnswer = folder.filePath(QStringLiteral("out.mac"));
  click("macro_btn_export");
  ASSERT_EQ(dialogModes, std::vector<dialogs::FileDialogRequest::Mode>{dialogs::FileDialogRequest::Mode::Save});
  EXPECT_EQ(readText(dialogAnswer), readText(QString::fromStdString(store().EventFilePath(0))));
  EXPECT_EQ(macro::readMacroEventFile(dialogAnswer.toStdString()).events, (std::vector<MacroEvent>{kShift, kAdown, kAup}));
}

// Macro 1 of 0, 1, 2 is deleted: keys that play it get their default back in both profiles,
// keys that play macro 2 now play macro 1, and only a confirmed deletion changes anything.
TEST_F(MacroPageTest, DeletingAMacroAKeyUsesAsksAndRenumbersEveryProfile) {
  // answers feeds the message window in turn: the first answer goes to the delete question and the
  // second to the in-use question.
  struct Case {
    const char* what;
    std::vector<int> answers;
    bool deleted;
  };
  for (const Case& c : {Case{"refused at the first question", {0}, false},
                        Case{"refused because a key uses it", {1, 0}, false}, Case{"confirmed", {1, 1}, true}}) {
    SCOPED_TRACE(c.what);
    // The macros and keys are set up only once. The two refused cases leave them as they were, so
    // the confirmed case starts from the same state.
    if (store().Count() == 0) {
      for (int i = 0; i < 3; ++i) addMacro({kAdown});
      // The middle field of these codes carries the macro number: {0x71, 2, 3} plays macro 2 and
      // is expected as {0x71, 1, 3} once macro 1 is gone.
      setKeys(otherProfilePath, {{kA, {0x70, 1, 0}}, {kTab, {0x71, 2, 3}}});
      setKeys(profilePath, {{kA, {0x70, 1, 0}}, {kTab, {0x70, 0, 0}}});
      device->reloadProfileFile();
      // The device rereads both the file and the profile so it sees the new keys.
      device->loadProfile();
    }
    const std::vector<profile::KeyListEntry> activeBefore = keysIn(profilePath);
    const std::vector<profile::KeyListEntry> otherBefore = keysIn(otherProfilePath);
    const std::vector<macro::MacroEntry> entriesBefore = store().Entries();
    selectMacro(1);
    messages.clear();
    answers = c.answers;
    click("macro_btn_name_sub");
    // Any key upload started by the deletion is allowed to finish before the checks.
    waitForUpload();
    // One message per answer: a refusal at the first question stops before the in-use question.
    EXPECT_EQ(messages.size(), c.answers.size());
    EXPECT_EQ(messages.front(), QString::fromLatin1(kDeleteMacroTextKey));
    if (messages.size() > 1) {
      EXPECT_EQ(messages[1], QString::fromLatin1(kMacroInUseTextKey));
    }
    if (!c.deleted) {
      EXPECT_EQ(store().Entries(), entriesBefore);
      EXPECT_EQ(keysIn(profilePath), activeBefore);
      EXPECT_EQ(keysIn(otherProfilePath), otherBefore);
      continue;
    }
    EXPECT_EQ(store().Entries(), (std::vector<macro::MacroEntry>{entriesBefore[0], entriesBefore[2]}));
    // Event files live in the macro folder, named by the guid plus .mac.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(device->macroFolder().toStdString() + entriesBefore[1].guid + ".mac")));
    EXPECT_EQ(names(), (QStringList{"macro_1", "macro_3"}));
    EXPECT_EQ(keyPageMacros(), names());
    const auto active = keysIn(profilePath);
    const auto other = keysIn(otherProfilePath);
    EXPECT_EQ(active[kA].current, active[kA].defaultCode);
    EXPECT_EQ(active[kTab].current, (core::KeyCode{0x70, 0, 0})) << "macro 0 is untouched";
    EXPECT_EQ(other[kA].current, other[kA].defaultCode);
    EXPECT_EQ(other[kTab].current, (core::KeyCode{0x71, 1, 3})) << "macro 2 is now macro 1";
    // The device's loaded profile gets the default too, not only the file.
    EXPECT_EQ(device->keyboardProfile()->GetKeyList()[kA].current, active[kA].defaultCode);
  }
}

// Another keyboard of the kind (or its page) changes the list between this page's changes:
// every change starts from the list on disk, and the page shows what is there.
TEST_F(MacroPageTest, ChangesOfAnotherPageOnTheSameListSurvive) {
  // A second store on the same files stands for the other page, and each page action must start
  // from the list on disk.
  click("macro_btn_name_add");
  click("macro_btn_name_add");
  macro::MacroStore other = store();
  // The other store adds macro_3 unseen; the page's next add then becomes macro_4, and all four
  // are listed.
  ASSERT_EQ(other.NewMacro(), "macro_3");
  click("macro_btn_name_add");
  EXPECT_EQ(names(), (QStringList{"macro_1", "macro_2", "macro_3", "macro_4"}));

  ASSERT_EQ(other.RenameMacro(0, "Fire").outcome, macro::RenameOutcome::Renamed);
  selectMacro(1);
  type(kMacroNameEdit, QStringLiteral("Jump"));
  click("macro_btn_name_edit");
  EXPECT_EQ(names(), (QStringList{"Fire", "Jump", "macro_3", "macro_4"}));
  EXPECT_EQ(store().GetMacroNames(), (std::vector<std::string>{"Fire", "Jump", "macro_3", "macro_4"}));
  EXPECT_EQ(keyPageMacros(), names());

  // The page still shows Fire first when the other page deletes it; a key plays macro_3,
  // number 1 now.
  ASSERT_TRUE(other.RemoveMacro(other.Refresh(0)));
  // After Fire's removal the list is Jump, macro_3, macro_4: A plays macro_3 at number 1 and Tab
  // plays macro_4 at number 2.
  ASSERT_NO_FATAL_FAILURE(setKeys(profilePath, {{kA, {0x70, 1, 0}}, {kTab, {0x70, 2, 0}}}));
  device->reloadProfileFile();
  device->loadProfile();
  selectMacro(0);
  type(kMacroNameEdit, QStringLiteral("Back"));
  click("macro_btn_name_edit");
  // The page's rename of its row 0 finds Fire gone and renames nothing; the page then shows the
  // list on disk.
  EXPECT_EQ(store().GetMacroNames(), (std::vector<std::string>{"Jump", "macro_3", "macro_4"})) << "Fire stays deleted";
  EXPECT_EQ(names(), (QStringList{"Jump", "macro_3", "macro_4"}));

  // The page deletes macro_3 (shown as number 1) after the other page deleted Jump.
  selectMacro(1);
  // With Jump also gone, the disk holds macro_3 and macro_4, while the page still lists macro_3 at
  // row 1. The deletion goes by the disk, where macro_3 is number 0, so A's macro 1 drops to 0.
  ASSERT_TRUE(other.RemoveMacro(other.Refresh(0)));
  messages.clear();
  click("macro_btn_name_sub");
  waitForUpload();
  EXPECT_EQ(messages, (std::vector<QString>{kDeleteMacroTextKey})) << "macro_3 is number 0 now: no key plays it";
  EXPECT_EQ(store().GetMacroNames(), std::vector<std::string>{"macro_4"});
  EXPECT_EQ(names(), QStringList{"macro_4"});
  EXPECT_EQ(keysIn(profilePath)[kA].current, (core::KeyCode{0x70, 0, 0})) << "renumbered by 0, not by 1";
}

// A damaged list file is reported once across repeated loads and again when the key page is asked
// to save. The save sends nothing and leaves the profile's keys unchanged.
TEST_F(MacroPageTest, AnUnusableListIsToldOnceAndHoldsBackSavingKeysToTheKeyboard) {
  addMacro({kAdown});
  ASSERT_NO_FATAL_FAILURE(setKeys(profilePath, {{kA, {0x70, 0, 0}}}));
  const std::string list = store().ListPath();
  // Cut off after the opening bracket, so the file cannot be parsed.
  ASSERT_TRUE(profile::writeFileAtomically(list, "{\"MacroInfo\": ["));
  messages.clear();
  for (int i = 0; i < 3; ++i) {
    device->reloadProfileFile();
    device->loadProfile();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(messages, std::vector<QString>{QStringLiteral("macro_list_damaged_text")});
  // The message's argument is the list file's path.
  EXPECT_EQ(messageArguments.back().toStdString(), list);

  firmware->clearRequests();
  EXPECT_FALSE(CKeySetControlUI::of(device)->onSaveToDevice());
  EXPECT_EQ(messages.back(), QStringLiteral("macro_list_damaged_text")) << "asked for, so said again";
  EXPECT_TRUE(firmware->requests().empty());
  EXPECT_EQ(keysIn(profilePath)[kA].current, (core::KeyCode{0x70, 0, 0}));
}

// --- the rows of a macro ----------------------------------------------------------------------

TEST_F(MacroPageTest, AFailedSaveOfTheRowsIsToldAndLeavesThemUnsaved) {
  // A failed save is reported each time and keeps the rows with their unsaved flag; once the path
  // is free, the same rows are saved.
  addMacro({kAdown, kAup});
  const std::string eventFile = store().EventFilePath(0);
  // A folder where the event file goes: it cannot be replaced.
  std::filesystem::remove(eventFile);
  // A directory stands where the file goes, with a child so it is not empty.
  std::filesystem::create_directories(eventFile + "/inner");
  messages.clear();
  delayEdit(0)->setText(QStringLiteral("77"));
  click("macro_btn_save");
  // Adding the left click rows also saves and fails the same way, which gives the second message.
  menu("left_click");
  EXPECT_EQ(messages, (std::vector<QString>{kMacroWriteFailedTextKey, kMacroWriteFailedTextKey}));
  EXPECT_EQ(messageArguments.back().toStdString(), eventFile);
  EXPECT_TRUE(page->hasUnsavedRows());
  EXPECT_EQ(delayEdit(0)->text(), QStringLiteral("77"));
  // The macro's two rows plus the left click's down and up.
  EXPECT_EQ(page->rowCount(), 4) << "the rows stay as the user made them";

  std::filesystem::remove_all(eventFile);
  // With the directory gone, the next save writes all four rows, the first with delay 77, and adds
  // no new message.
  click("macro_btn_save");
  EXPECT_FALSE(page->hasUnsavedRows());
  EXPECT_EQ(eventsOnDisk(0).size(), 4u);
  EXPECT_EQ(eventsOnDisk(0)[0].delay, 77);
  EXPECT_EQ(messages.size(), 2u);
}

// Leaving a delay edit saves the row at once, an empty delay becomes 0, and cancel reloads the
// rows from disk.
TEST_F(MacroPageTest, ADelayEditIsSavedWhenTheFocusLeavesAndCancelDropsUnsavedEdits) {
  addMacro({kShift, kAdown, kAup});
  ASSERT_EQ(list(kMacroActionList)->count(), 3);
  EXPECT_EQ(delayEdit(1)->text(), QStringLiteral("20"));
  EXPECT_EQ(list(kMacroActionList)->itemAt(1)->objectName(), QString::fromLatin1(kMacroRowName));

  delayEdit(1)->setText(QStringLiteral("1234"));
  // Routed by the edit's object name, which the delay edit in every row shares.
  send(QStringLiteral("killfocus"), QString::fromLatin1(kMacroDelayEdit));
  EXPECT_EQ(eventsOnDisk(0)[1].delay, 1234);
  const std::string saved = readText(QString::fromStdString(store().EventFilePath(0)));
  // The file stores the delay as a quoted string.
  EXPECT_NE(saved.find("\"Delay\" : \"1234\""), std::string::npos) << saved;

  delayEdit(2)->setText(QString());
  click("macro_btn_save");
  EXPECT_EQ(eventsOnDisk(0)[2].delay, 0);
  EXPECT_EQ(delayEdit(2)->text(), QStringLiteral("0")) << "an empty delay is saved and shown as 0";

  delayEdit(0)->setText(QStringLiteral("999"));
  click("macro_btn_cancel");
  // Cancel shows the saved 40 again, and the file keeps it.
  EXPECT_EQ(delayEdit(0)->text(), QStringLiteral("40"));
  EXPECT_EQ(eventsOnDisk(0)[0].delay, 40);
}

// Each case restores a, b, c on disk and cancels so the page reloads them, then applies one button
// to one selected row. For example, up-to-top on row 2 gives c, a, b with row 0 selected, while up
// on row 0 and down on the last row change nothing.
TEST_F(MacroPageTest, RowMovesRebuildTheRowAtItsTargetAndSave) {
  const MacroEvent a{10, 0x04, true, 1}, b{10, 0x05, true, 2}, c{10, 0x06, true, 3};
  struct Case {
    const char* button;
    int selected;
    std::vector<MacroEvent> expected;
    int selectedAfter;
  };
  const std::vector<Case> cases = {
      {"macro_btn_uptop", 2, {c, a, b}, 0},     {"macro_btn_up", 1, {b, a, c}, 0},
      {"macro_btn_down", 0, {b, a, c}, 1},      {"macro_btn_downbottom", 0, {b, c, a}, 2},
      {"macro_btn_up", 0, {a, b, c}, 0},        {"macro_btn_down", 2, {a, b, c}, 2},
      {"macro_btn_delete", 1, {a, c}, -1},      {"macro_btn_deleteall", 1, {}, -1},
  };
  addMacro({a, b, c});
  for (const Case& m : cases) {
    SCOPED_TRACE(std::string(m.button) + " on row " + std::to_string(m.selected));
    ASSERT_TRUE(store().SaveMacroEvents(0, std::vector<MacroEvent>{a, b, c}));
    click("macro_btn_cancel");
    selectRow(m.selected);
    click(m.button);
    EXPECT_EQ(page->rowEvents(), m.expected);
    EXPECT_EQ(eventsOnDisk(0), m.expected) << "the file follows the rows";
    EXPECT_EQ(page->selectedRow(), m.selectedAfter);
  }
  // After delete-all, the event file holds an empty Events array.
  const std::string empty = readText(QString::fromStdString(store().EventFilePath(0)));
  EXPECT_NE(empty.find("\"Events\" : []"), std::string::npos) << empty;
}

// Each menu entry or move button inserts after the selected row and selects what it inserted, so
// the four inserts made after row 0 land between the left click's two rows.
TEST_F(MacroPageTest, MouseActionsFromTheMenuAndTheMoveButtons) {
  click("macro_btn_name_add");
  menu("left_click");
  // A left click is a down and an up with delay 50 each, with the up selected.
  EXPECT_EQ(page->rowEvents(), (std::vector<MacroEvent>{{1, 1, true, 50}, {1, 1, false, 50}}));
  EXPECT_EQ(page->selectedRow(), 1);
  EXPECT_EQ(eventsOnDisk(0), page->rowEvents());

  selectRow(0);
  // The typed 300 is expected back in the move row as 44, which is 300 − 256.
  type("mouse_x_left_edit", QStringLiteral("300"));
  click("macro_inset_moveleftkey_btn");
  type("mouse_y_down_edit", QStringLiteral("7"));
  click("macro_inset_movedownkey_btn");
  menu("back_up");
  // The fixed time typed here applies to the next insert: forward_down gets delay 5, while
  // back_up, added before, kept 50.
  type("macro_fixed_time_edit", QStringLiteral("5"));
  menu("forward_down");
  EXPECT_EQ(page->rowEvents(), (std::vector<MacroEvent>{{1, 1, true, 50},
                                                        {4, 44, true, 50},
                                                        {5, 7, false, 50},
                                                        {1, 8, false, 50},
                                                        {1, 16, true, 5},
                                                        {1, 1, false, 50}}));
  EXPECT_EQ(eventsOnDisk(0), page->rowEvents());
  // The move row shows its distance; named rows their language text.
  auto* moveRow = list(kMacroActionList)->itemAt(1);
  // Direct child labels only; the second one shows the move distance.
  const auto labels = moveRow->findChildren<ui::Label*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_GE(labels.size(), 2);
  EXPECT_EQ(labels[1]->text(), QStringLiteral("44"));
  EXPECT_FALSE(labels[0]->text().isEmpty());
}

}  // namespace
}  // namespace zarvix::pages
