/*
 * Tests the profile bar (CDeviceProfileUI) through the ProfileBarTest fixture. Each test builds
 * pages with makePage, drives the bar's click handlers and selection calls, then checks the combo
 * texts, the selected index, and what is stored, read back from ProfileList.ini through list() and
 * from each profile's .Json document through document(). The fixture stands in for the file dialog
 * and the message box: chosenFile gives the dialog's answer, and dialogs, messages and
 * messageArguments record what was asked. Several tests build two pages over one folder, so one
 * bar can act on entries that another bar has already changed.
 */
#include "pages/profile_bar_fixture.h"

#include "ui/resource_manager.h"

#include <QFile>
#include <QCoreApplication>
#include <QLineEdit>

namespace zarvix::pages {
namespace {

using testing::ProfileBarTest;

// On an empty folder the first page creates one profile, profile1, selects it at index 0 and
// stores its UUID as entry 0 of profilelist.
TEST_F(ProfileBarTest, FirstStartShowsProfile1) {
  Page page = makePage();
  EXPECT_EQ(comboTexts(page), QStringList{QStringLiteral("profile1")});
  EXPECT_EQ(page.bar->GetSelectedIndex(), 0);
  EXPECT_EQ(page.bar->GetNameEditText(), QStringLiteral("profile1"));
  const QString uuid = page.bar->GetCurrentProfileUuid();
  EXPECT_FALSE(uuid.isEmpty());
  EXPECT_EQ(QString::fromStdString(list()["profilelist"][0]["profileUUID"].asString()), uuid);
  EXPECT_EQ(document(uuid)["profilename"], "profile1");
  EXPECT_EQ(page.bar->ProfileCount(), 1);
  // A profile's path is folder_ followed by its UUID and ".Json". With a single entry, index 1 is
  // out of range and gives an empty string.
  EXPECT_EQ(page.bar->ProfilePathAt(0), folder_ + uuid + QStringLiteral(".Json"));
  EXPECT_EQ(page.bar->ProfilePathAt(1), QString());
}

// Two profiles exist and the stored profileselect of 7 points past them, so the next page falls
// back to index 0 and writes 0 back into the list.
TEST_F(ProfileBarTest, ASelectionOutsideTheListSelectsTheFirstProfile) {
  makePage();
  Page first = makePage();
  first.bar->NewProfile();
  Json::Value stored = list();
  stored["profileselect"] = 7;
  // The tampered list is written straight through the store, not through a bar, so only the next
  // page's start reads it.
  profile::JsonFileStore().Store((folder_ + QStringLiteral("ProfileList.ini")).toStdString(), stored);
  Page page = makePage();
  EXPECT_EQ(page.bar->GetSelectedIndex(), 0);
  EXPECT_EQ(page.bar->GetCurrentProfileUuid(), page.bar->entryUuids().front());
  EXPECT_EQ(list()["profileselect"], 0);
}

TEST_F(ProfileBarTest, TabsFollowTheDeviceType) {
  struct Case {
    int typeCode;
    std::vector<bool> visible;  // tabs 1..8; a type the table does not name changes nothing
  };
  // Each row gives the expected visibility of the eight tabs in kTabNames order. For example, type
  // 2 shows all eight, and types 3 and 7 show only tabs 1, 6, 7 and 8.
  const Case cases[] = {
      {1, {true, true, true, true, false, true, true, true}},
      {2, {true, true, true, true, true, true, true, true}},
      {3, {true, false, false, false, false, true, true, true}},
      {4, {true, false, false, true, false, true, true, true}},
      {7, {true, false, false, false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    Page page = makePage(c.typeCode);
    for (int n = 0; n < 8; ++n)
      EXPECT_EQ(tab(page, kTabNames[n])->isShownInLayout(), c.visible[std::size_t(n)])
          << "type " << c.typeCode << " " << kTabNames[n];
  }
  // The headset's own tabs come back even where the page hid them.
  Page hidden = makePage(1);
  // Tab magic_Op_tab is hidden by hand on a type 1 page. Setting type 7 and calling InitProfiles
  // again must show it, so the table is applied both ways, not only to hide tabs.
  tab(hidden, "magic_Op_tab")->setVisible(false);
  hidden.bar->SetDeviceType(7);
  hidden.bar->InitProfiles();
  EXPECT_TRUE(tab(hidden, "magic_Op_tab")->isShownInLayout());
}

TEST_F(ProfileBarTest, SelectingAFeatureTabUnselectsTheOthersOfItsPage) {
  Page page = makePage();
  // Tab numbers given to SelectFeatureTab count from 1, so selecting 2 after 8 leaves only
  // kTabNames[1] selected.
  page.bar->SelectFeatureTab(8);
  page.bar->SelectFeatureTab(2);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(tab(page, kTabNames[n])->isSelected(), n == 1) << kTabNames[n];

  // An unknown number unselects tabs 1 to 7 and leaves tab 8 as it is.
  page.bar->SelectFeatureTab(8);
  page.bar->SelectFeatureTab(0);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(tab(page, kTabNames[n])->isSelected(), n == 7) << kTabNames[n];

  // A page that carries only some of the tabs.
  Page keyboard = makePage(1, "keyboard", {"deng_Op_tab", "key_Op_tab", "system_Op_tab"});
  keyboard.bar->SelectFeatureTab(4);
  EXPECT_TRUE(tab(keyboard, "system_Op_tab")->isSelected());
  EXPECT_FALSE(tab(keyboard, "deng_Op_tab")->isSelected());
  EXPECT_FALSE(tab(page, "system_Op_tab")->isSelected());
}

// Add, copy and two imports each append one entry while index 0 stays selected. The copy is named
// "profile1 copy". The second import of Game.json becomes "Game(1)" because "Game" is taken.
TEST_F(ProfileBarTest, NewCopyAndImportAppendWithoutChangingTheSelection) {
  Page page = makePage();
  const QString active = page.bar->GetCurrentProfileUuid();
  page.bar->onAddClicked();
  page.bar->onCopyClicked();
  // The file to import is a copy of the active profile's own document, so it belongs to this
  // device kind and is accepted.
  QFile::copy(folder_ + active + QStringLiteral(".Json"), dir_.path() + QStringLiteral("/Game.json"));
  chosenFile = dir_.path() + QStringLiteral("/Game.json");
  page.bar->onImportClicked();
  page.bar->onImportClicked();
  EXPECT_EQ(comboTexts(page), (QStringList{QStringLiteral("profile1"), QStringLiteral("profile2"),
                                           QStringLiteral("profile1 copy"), QStringLiteral("Game"),
                                           QStringLiteral("Game(1)")}));
  EXPECT_EQ(page.bar->GetSelectedIndex(), 0);
  EXPECT_EQ(page.bar->GetCurrentProfileUuid(), active);
  EXPECT_EQ(list()["profileselect"], 0);
  // Only the two imports open a file dialog; add and copy ask for no file.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].filter.displayName, QStringLiteral("Profile Files(*.json)"));
  EXPECT_TRUE(messages.empty());
  // Every entry has its document on disk, including the copy and both imports.
  for (const QString& uuid : page.bar->entryUuids()) EXPECT_TRUE(documentExists(uuid)) << uuid.toStdString();
}

TEST_F(ProfileBarTest, NewDoesNothingAtFiftyProfiles) {
  Page page = makePage();
  // kMaxNewProfiles counts the first profile too. The loop adds kMaxNewProfiles - 1 more, and the
  // click after that is ignored without a message.
  for (int i = 1; i < profile::kMaxNewProfiles; ++i) page.bar->onAddClicked();
  EXPECT_EQ(comboTexts(page).size(), profile::kMaxNewProfiles);
  page.bar->onAddClicked();
  EXPECT_EQ(comboTexts(page).size(), profile::kMaxNewProfiles);
  EXPECT_TRUE(messages.empty());
}

// Each case types a name for profile2 at index 1 and saves it. A name equal to profile1 ignoring
// case gives message_text_5; a blank one gives message_text_25; an empty edit is ignored silently;
// a new spelling of the profile's own name is accepted.
TEST_F(ProfileBarTest, RenameReportsTakenAndBlankNamesWithTheirMessages) {
  Page page = makePage();
  page.bar->onAddClicked();
  page.bar->SelectProfile(1, false);
  auto* edit = page.bar->findChild<ui::Edit*>(QStringLiteral("device_profile_name_edit"));
  struct Case {
    QString typed;
    std::vector<QString> messages;
    QString name;
  };
  const Case cases[] = {
      {QStringLiteral("PROFILE1"), {QStringLiteral("message_text_5")}, QStringLiteral("profile2")},
      {QStringLiteral("  "), {QStringLiteral("message_text_25")}, QStringLiteral("profile2")},
      {QString(), {}, QStringLiteral("profile2")},
      {QStringLiteral("Profile2"), {}, QStringLiteral("Profile2")},
      {QStringLiteral("Ärger"), {}, QStringLiteral("Ärger")},
  };
  for (const Case& c : cases) {
    messages.clear();
    // The text goes into the inner line edit, as typing would.
    edit->lineEdit()->setText(c.typed);
    page.bar->onSaveNameClicked();
    EXPECT_EQ(messages, c.messages) << c.typed.toStdString();
    EXPECT_EQ(comboTexts(page).at(1), c.name) << c.typed.toStdString();
  }
  // Case is ignored beyond ASCII too.
  page.bar->SelectProfile(0, false);
  // Profile 0 is profile1. "äRGER" collides with "Ärger" at index 1 only when case folding covers
  // non-ASCII letters.
  edit->lineEdit()->setText(QStringLiteral("äRGER"));
  messages.clear();
  page.bar->onSaveNameClicked();
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("message_text_5")});
  // RenameProfile returns 2 for a whitespace-only name, where a successful rename returns 1 and a
  // bar without controls returns 0.
  EXPECT_EQ(page.bar->RenameProfile(QStringLiteral("\t")), 2);
}

// A name in the %[key] form is stored and shown exactly as typed, not looked up as a language key,
// and a fresh page reads it back unchanged.
TEST_F(ProfileBarTest, NamesAreShownAsTypedEvenWhenTheyLookLikeLanguageKeys) {
  Page page = makePage();
  const QString name = QStringLiteral("%[tip_close]");
  ASSERT_EQ(page.bar->RenameProfile(name), 1);
  EXPECT_EQ(comboTexts(page), QStringList{name});
  EXPECT_EQ(page.bar->GetNameEditText(), name);
  EXPECT_EQ(document(page.bar->GetCurrentProfileUuid())["profilename"].asString(), name.toStdString());
  Page again = makePage();
  EXPECT_EQ(comboTexts(again), QStringList{name});
}

// B is built after A has made three profiles. A then deletes one, so B's combo is stale, and B's
// select, rename and delete must land on the profile B shows, found by its UUID.
TEST_F(ProfileBarTest, TwoPagesOfOneKindNeverActOnAStaleIndex) {
  Page keyboardA = makePage();
  keyboardA.bar->onAddClicked();
  keyboardA.bar->onAddClicked();
  Page keyboardB = makePage();
  const QStringList uuids = keyboardB.bar->entryUuids();
  ASSERT_EQ(uuids.size(), 3);

  // A deletes profile2 (its index 1); B still shows it at index 1 and has profile3 at 2.
  keyboardA.bar->SelectProfile(1, false);
  keyboardA.bar->onDeleteClicked();
  keyboardB.bar->SelectProfile(2, false);
  EXPECT_EQ(keyboardB.bar->GetCurrentProfileUuid(), uuids[2]);
  EXPECT_EQ(keyboardB.bar->RenameProfile(QStringLiteral("Shooter")), 1);
  // After A's delete the list holds two entries, so the profile B shows at index 2 is list entry
  // 1.
  EXPECT_EQ(QString::fromStdString(list()["profilelist"][1]["profilename"].asString()), QStringLiteral("Shooter"));
  EXPECT_EQ(comboTexts(keyboardB), (QStringList{QStringLiteral("profile1"), QStringLiteral("Shooter")}));

  // B deletes what it shows; the file that A shows as profile1 stays.
  keyboardB.bar->onDeleteClicked();
  // Only the document of the profile B deleted is gone.
  EXPECT_FALSE(documentExists(uuids[2]));
  EXPECT_TRUE(documentExists(uuids[0]));
  EXPECT_EQ(comboTexts(keyboardB), QStringList{QStringLiteral("profile1")});

  // A, still showing "Shooter", cannot delete the last profile through its stale entry.
  keyboardA.bar->SelectProfile(1, false);
  EXPECT_EQ(keyboardA.bar->GetCurrentProfileUuid(), uuids[0]);
  keyboardA.bar->onDeleteClicked();
  EXPECT_TRUE(documentExists(uuids[0]));
}

// There are three imports. A default mouse document gives profile_error_import_device_text; a
// truncated JSON gives profile_import_damaged_text; a dialog with no chosen file gives nothing.
// Both messages carry the file's path, and the list stays unchanged.
TEST_F(ProfileBarTest, ImportOfAForeignFileSaysSoAndChangesNothing) {
  Page page = makePage();
  QFile::copy(QString::fromStdString(testing::sourceFile("data/DefaultData/mouse.Json")),
              dir_.path() + QStringLiteral("/Mouse.json"));
  QFile broken(dir_.path() + QStringLiteral("/broken.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // An object cut off after its first key, so parsing fails.
  broken.write("{ \"profilename\": ");
  broken.close();
  const Json::Value before = list();
  chosenFile = dir_.path() + QStringLiteral("/Mouse.json");
  page.bar->onImportClicked();
  chosenFile = broken.fileName();
  page.bar->onImportClicked();
  chosenFile.reset();
  page.bar->onImportClicked();
  EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("profile_error_import_device_text"),
                                            QStringLiteral("profile_import_damaged_text")}));
  EXPECT_EQ(messageArguments, (std::vector<QString>{dir_.path() + QStringLiteral("/Mouse.json"), broken.fileName()}))
      << "each message names the file";
  EXPECT_EQ(list(), before);
  EXPECT_EQ(comboTexts(page), QStringList{QStringLiteral("profile1")});
}

// The first export has no chosen file and writes nothing. The second writes the stored document
// exactly. A target in a folder that does not exist gives profile_error_export_text.
TEST_F(ProfileBarTest, ExportWritesTheStoredProfileAndACancelWritesNothing) {
  Page page = makePage();
  const QString target = dir_.path() + QStringLiteral("/out.json");
  page.bar->onExportClicked();
  EXPECT_FALSE(QFile::exists(target));
  chosenFile = target;
  page.bar->onExportClicked();
  EXPECT_EQ(profile::JsonFileStore().Load(target.toStdString()), document(page.bar->GetCurrentProfileUuid()));
  ASSERT_EQ(dialogs.size(), 2u);
  // dialogs[1] belongs to the export that succeeded; its dialog runs in Save mode.
  EXPECT_EQ(dialogs[1].mode, dialogs::FileDialogRequest::Mode::Save);
  chosenFile = dir_.path() + QStringLiteral("/missing/out.json");
  page.bar->onExportClicked();
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("profile_error_export_text")});
}

// Each click on the spread button flips the profile menu between shown and hidden.
TEST_F(ProfileBarTest, ProfileMenuToggles) {
  Page page = makePage();
  EXPECT_FALSE(page.bar->IsProfileMenuShown());
  page.bar->onSpreadClicked();
  EXPECT_TRUE(page.bar->IsProfileMenuShown());
  page.bar->onSpreadClicked();
  EXPECT_FALSE(page.bar->IsProfileMenuShown());
}

TEST_F(ProfileBarTest, WithoutItsControlsEveryOperationDoesNothing) {
  CDeviceProfileUI bare;
  bare.removeAll();
  // Sends pending deferred-delete events, so any control removeAll scheduled for deletion is
  // really gone before the calls below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bare.SetFolders(folder_, QString::fromStdString(testing::sourceFile("data/DefaultData/keyboard.Json")));
  bare.InitProfiles();
  // With no combo, the selection reads -1. No operation shows a message, and InitProfiles does not
  // even create ProfileList.ini.
  EXPECT_EQ(bare.GetSelectedIndex(), -1);
  EXPECT_EQ(bare.GetNameEditText(), QString());
  EXPECT_FALSE(bare.NewProfile());
  EXPECT_FALSE(bare.DeleteProfile());
  EXPECT_EQ(bare.RenameProfile(QStringLiteral("x")), 0);
  bare.onResetClicked();
  bare.onSelectTimer();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("ProfileList.ini")));
}

}  // namespace
}  // namespace zarvix::pages
