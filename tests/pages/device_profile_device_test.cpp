/*
 * Tests the profile bar CDeviceProfileUI against the recording fake device of ProfileBarTest.
 * Selecting, deleting and resetting a profile load it into the device at once and queue writes,
 * which writesAnswered then completes. kSelectCalls is the call order of a selection and
 * kAllWrites the writes it sends. A folder that cannot be written, or a list that cannot be read,
 * shows one message per action and leaves the profiles as they were. Reports from the device's
 * profile data are shown from the event loop, not from inside a load.
 */
#include "pages/profile_bar_fixture.h"

#include "profile/profile_data.h"
#include "profile_list/write_blocker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace zarvix::pages {
namespace {

using testing::ProfileBarTest;
using test_support::writesAnswered;
using Calls = std::vector<std::string>;

// Compared as a whole list, so any change in call order fails every test that uses it.
const Calls kSelectCalls{"updateProfilePaths",        "loadProfile",
                         "dropStaleMacroAssignments", "refreshPage",
                         "writeSettingsBlock 0,0,1,1920,1080", "collectMacrosInUse"};
// The settings block, then the macros and the key table that names them.
const Calls kAllWrites{"settings block", "macros", "key list 0"};

TEST_F(ProfileBarTest, TheSelectTimerLoadsTheComboProfileIntoTheDevice) {
  Page page = makePage();
  page.bar->onAddClicked();
  std::vector<QString> announced;
  QObject::connect(page.bar, &CDeviceProfileUI::activeProfileChanged, [&](const QString& uuid) { announced.push_back(uuid); });
  int applied = 0;
  QObject::connect(page.bar, &CDeviceProfileUI::profileApplied,
                   [&](CDeviceProfileUI::ApplyReason reason) { applied += reason == CDeviceProfileUI::ApplyReason::Selected; });

  auto* combo = page.bar->findChild<ui::Combo*>(QStringLiteral("device_profile_combo"));
  // Choosing a combo item only starts kProfileSelectTimer; nothing reaches the device until
  // onSelectTimer runs.
  combo->selectItem(1, false);
  page.bar->onComboItemSelect();
  EXPECT_TRUE(page.manager->hasTimer(page.bar, kProfileSelectTimer));
  EXPECT_TRUE(page.device->calls.empty());
  page.bar->onSelectTimer();
  EXPECT_EQ(page.device->calls, kSelectCalls) << "loaded at once, the writes are queued";
  // profileApplied waits until the queued writes are answered, so it is still 0 here and 1
  // afterwards.
  EXPECT_EQ(applied, 0);
  ASSERT_TRUE(writesAnswered(*page.device));

  EXPECT_FALSE(page.manager->hasTimer(page.bar, kProfileSelectTimer));
  const QString second = page.bar->entryUuids()[1];
  EXPECT_EQ(page.bar->GetCurrentProfileUuid(), second);
  EXPECT_EQ(page.bar->GetNameEditText(), QStringLiteral("profile2"));
  // The list's profileselect key holds the selected index.
  EXPECT_EQ(list()["profileselect"], 1);
  EXPECT_EQ(page.device->sent(), kAllWrites);
  EXPECT_EQ(page.device->uuidAtLoad, second);
  EXPECT_EQ(announced, std::vector<QString>{second});
  EXPECT_EQ(applied, 1) << "once the writes answered";
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProfileBarTest, MacrosThatDidNotReachTheDeviceAreNotNamedByItsKeyTable) {
  struct Case {
    int result;
    std::vector<QString> messages;
    QString argument;
  };
  // When the macro write fails, the key table is not sent. A result of -1 shows message_text_7
  // with no argument, while 23 and -102 show message_text_16 with the code as its argument.
  const Case cases[] = {
      {-1, {QStringLiteral("message_text_7")}, QString()},
      {23, {QStringLiteral("message_text_16")}, QStringLiteral("23")},
      {-102, {QStringLiteral("message_text_16")}, QStringLiteral("-102")},
  };
  for (const Case& c : cases) {
    Page page = makePage();
    page.device->macroResult = c.result;
    messages.clear();
    messageArguments.clear();
    page.bar->onSelectTimer();
    ASSERT_TRUE(writesAnswered(*page.device));
    EXPECT_EQ(messages, c.messages) << c.result;
    EXPECT_EQ(messageArguments.at(0), c.argument) << c.result;
    EXPECT_EQ(page.device->sent(), (Calls{"settings block", "macros"})) << c.result;
  }
}

TEST_F(ProfileBarTest, DeletingTheActiveProfileSelectsAndLoadsItsNeighbour) {
  Page page = makePage();
  page.bar->onAddClicked();
  page.bar->onAddClicked();
  const QStringList uuids = page.bar->entryUuids();
  page.bar->SelectProfile(2, false);
  page.device->calls.clear();

  // Deleting the active profile removes its document and selects the entry before it, which is
  // then loaded the way a selection would be.
  page.bar->onDeleteClicked();
  EXPECT_FALSE(documentExists(uuids[2]));
  EXPECT_EQ(comboTexts(page), (QStringList{QStringLiteral("profile1"), QStringLiteral("profile2")}));
  EXPECT_EQ(page.bar->GetSelectedIndex(), 1);
  EXPECT_EQ(page.bar->GetCurrentProfileUuid(), uuids[1]);
  EXPECT_EQ(page.device->uuidAtLoad, uuids[1]);
  EXPECT_EQ(page.device->calls, kSelectCalls);
  ASSERT_TRUE(writesAnswered(*page.device));
  EXPECT_EQ(page.device->sent(), kAllWrites);
  EXPECT_EQ(list()["profileselect"], 1);

  // Entry 0: its neighbour is the new entry 0. The last one cannot go.
  page.bar->SelectProfile(0, false);
  page.bar->onDeleteClicked();
  EXPECT_EQ(page.bar->GetCurrentProfileUuid(), uuids[1]);
  page.device->calls.clear();
  page.bar->onDeleteClicked();
  EXPECT_TRUE(documentExists(uuids[1]));
  EXPECT_TRUE(page.device->calls.empty());
}

TEST_F(ProfileBarTest, ResetAsksFirstAndThenReloadsTheDevice) {
  Page page = makePage();
  const QString uuid = page.bar->GetCurrentProfileUuid();
  Json::Value changed = document(uuid);
  changed["Device"][0]["LightInfo"]["Light"] = 1;
  profile::JsonFileStore().Store((folder_ + uuid + QStringLiteral(".Json")).toStdString(), changed);

  // answer is the reply to the confirmation: with 0 the document and the device stay untouched.
  answer = 0;
  page.bar->onResetClicked();
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("message_text_22")});
  EXPECT_EQ(document(uuid), changed);
  EXPECT_TRUE(page.device->calls.empty());

  // With 1 the Device section is replaced by the default keyboard data and reloaded. Unlike a
  // selection, reset makes no dropStaleMacroAssignments call.
  answer = 1;
  page.bar->onResetClicked();
  EXPECT_EQ(document(uuid)["Device"],
            profile::JsonFileStore().Load(testing::sourceFile("data/DefaultData/keyboard.Json"))["Device"]);
  const Calls expected{"updateProfilePaths", "loadProfile", "refreshPage", "writeSettingsBlock 0,0,1,1920,1080",
                       "collectMacrosInUse"};
  EXPECT_EQ(page.device->calls, expected);
  ASSERT_TRUE(writesAnswered(*page.device));
  EXPECT_EQ(page.device->sent(), kAllWrites);
}

TEST_F(ProfileBarTest, ResetOfAMousePadWritesNoKeys) {
  // A mouse pad's reset stops after the settings block: no macros are collected and no keys are
  // sent.
  Page page = makePage(3, "MousePad");
  page.bar->onResetClicked();
  const Calls expected{"updateProfilePaths", "loadProfile", "refreshPage", "writeSettingsBlock 0,0,1,1920,1080"};
  EXPECT_EQ(page.device->calls, expected);
  ASSERT_TRUE(writesAnswered(*page.device));
  EXPECT_EQ(page.device->sent(), Calls{"settings block"});
}

TEST_F(ProfileBarTest, AReadOnlyFolderFailsVisiblyAndKeepsTheProfiles) {
  Page page = makePage();
  page.bar->onAddClicked();
  const QStringList before = comboTexts(page);
  const Json::Value listBefore = list();
  {
    // The folder is unwritable for this scope, so each of the four actions shows
    // profile_error_write_text and changes nothing.
    zarvix::testing::WriteBlocker blocked(folder_.toStdString());
    page.bar->onAddClicked();
    page.bar->onCopyClicked();
    page.bar->RenameProfile(QStringLiteral("New name"));
    page.bar->onDeleteClicked();
  }
  EXPECT_EQ(messages, std::vector<QString>(4, QStringLiteral("profile_error_write_text")));
  EXPECT_EQ(comboTexts(page), before);
  EXPECT_EQ(list(), listBefore);
  for (const QString& uuid : page.bar->entryUuids()) EXPECT_TRUE(documentExists(uuid));
  EXPECT_TRUE(page.device->calls.empty());
}

TEST_F(ProfileBarTest, AnUnreadableListStopsTheOperation) {
  Page page = makePage();
  const QStringList before = comboTexts(page);
  QFile::remove(folder_ + QStringLiteral("ProfileList.ini"));
  // A folder at the list path makes the list unreadable, so add and delete each stop with
  // profile_error_list_text.
  QDir().mkpath(folder_ + QStringLiteral("ProfileList.ini"));
  page.bar->onAddClicked();
  page.bar->onDeleteClicked();
  EXPECT_EQ(messages, std::vector<QString>(2, QStringLiteral("profile_error_list_text")));
  EXPECT_EQ(comboTexts(page), before);
  EXPECT_TRUE(documentExists(page.bar->GetCurrentProfileUuid()));
}

TEST_F(ProfileBarTest, WhatTheDevicesProfileReportsIsShownOnceFromTheEventLoop) {
  Page page = makePage();
  // Gives the device a real profile data object, so its reports reach the bar.
  page.device->setProfileData(std::make_unique<profile::CBasicProfiledata>());
  page.bar->setDevice(page.device);
  profile::CBasicProfiledata* data = page.device->profileData();
  data->SetDefaultProfilePath(testing::sourceFile("data/DefaultData/keyboard.Json"));
  ASSERT_EQ(page.bar->RenameProfile(QStringLiteral("Work")), 1);
  const QString path = folder_ + page.bar->GetCurrentProfileUuid() + QStringLiteral(".Json");
  data->SetProfilePath(path.toStdString());

  // Damaged: repaired, and the message names the profile and the kept copy.
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("{ damaged");
  damaged.close();
  // Loading a damaged file repairs it and keeps a .corrupt- copy, but the message is queued and
  // appears only after processEvents.
  data->LoadSection(path.toStdString());
  EXPECT_TRUE(messages.empty()) << "not from inside the load";
  QCoreApplication::processEvents();
  const QStringList kept = QDir(folder_).entryList({QFileInfo(path).fileName() + QStringLiteral(".corrupt-*")});
  ASSERT_EQ(kept.size(), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("“Work”"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(folder_ + kept[0])) << messages[0].toStdString();
  EXPECT_EQ(document(page.bar->GetCurrentProfileUuid())["profilename"], "Work");

  // Cannot be written: one message for the failing saves of one turn.
  messages.clear();
  {
    zarvix::testing::WriteBlocker blocked(folder_.toStdString());
    // Two failing saves in one turn give a single message naming the path.
    EXPECT_FALSE(data->Save());
    EXPECT_FALSE(data->Save());
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("profile_not_saved_text")});
  EXPECT_EQ(messageArguments.back(), path);

  // Cannot be read: left alone, and said once, not once more for each refused save.
  messages.clear();
  QFile::remove(path);
  // A folder at the profile path cannot be read; the load leaves it in place, and the refused save
  // adds no second message.
  QDir().mkpath(path);
  data->LoadSection(path.toStdString());
  EXPECT_FALSE(data->Save());
  QCoreApplication::processEvents();
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("profile_unreadable_text")});
  EXPECT_EQ(messageArguments.back(), path);
  EXPECT_TRUE(QFileInfo(path).isDir());
}

}  // namespace
}  // namespace zarvix::pages
