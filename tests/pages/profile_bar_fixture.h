/*
 * Builds device pages whose profile bar works in a fresh temporary folder, with message boxes and
 * file dialogs answered by the test instead of a user. RecordingDevice overrides the device steps
 * the bar triggers and appends each one's name to `calls` on the UI thread. Its write jobs, which
 * run on the sender thread, append to a separate locked list read through `sent()`. ProfileBarTest
 * installs the two dialog hooks in its constructor and puts the previous ones back in its
 * destructor. makePage wires a bar into a device and calls InitProfiles, after which tests inspect
 * the combo, the profile list and the per-profile documents on disk.
 */
#pragma once

// A device page with its profile bar, in a private data folder, with the message window
// and the file dialogs answered by the test. The device records the operations the bar
// has it run, and apart from them the writes that reached "the device" (its sender thread).

#include "device/zarvix_usb_device.h"
#include "pages/device_profile.h"
#include "profile/json_file_store.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/message_window.h"
#include "support/device_writes.h"
#include "ui/controls.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::pages::testing {

class RecordingDevice : public device::CZarvixUSBDevice {
 public:
  // Threads must stop here and not in the base destructor: by the time the base destructor runs,
  // `sent_` and `sentLock_` have already been destroyed while a queued job could still call
  // `send`.
  ~RecordingDevice() override { stopAllThreads(); }  // its jobs write into `sent_`

  std::vector<std::string> calls;  // UI thread, in the order the bar ran them
  // Captured by value when `macrosJob` builds the job, so changing it after a job is queued does
  // not change what that job returns.
  int macroResult = 0;
  // Holds the uuid the bar reports at the moment `loadProfile` runs, so a test can check which
  // profile was current when loading began; it stays unchanged if the device has no bar child.
  QString uuidAtLoad;

  // Returns a copy taken under the lock, since sender-thread jobs may be appending at the same
  // time.
  std::vector<std::string> sent() const {
    std::lock_guard lock(sentLock_);
    return sent_;
  }

  void updateProfilePaths() override { calls.push_back("updateProfilePaths"); }
  void loadProfile() override {
    calls.push_back("loadProfile");
    if (auto* bar = findChild<CDeviceProfileUI*>()) uuidAtLoad = bar->GetCurrentProfileUuid();
  }
  void refreshPage() override { calls.push_back("refreshPage"); }
  void dropStaleMacroAssignments() override { calls.push_back("dropStaleMacroAssignments"); }
  std::vector<int> collectMacrosInUse() override {
    calls.push_back("collectMacrosInUse");
    return {};
  }
  // Records all five arguments in one entry, e.g. profile 2, first 0, fixed 1, width 3, height 4
  // gives "writeSettingsBlock 2,0,1,3,4", then queues a real write so `done` is reached through
  // the base class's queue.
  void writeSettingsBlock(int profile, int first, int fixed, int width, int height, WriteDone done) override {
    calls.push_back("writeSettingsBlock " + std::to_string(profile) + "," + std::to_string(first) + "," +
                    std::to_string(fixed) + "," + std::to_string(width) + "," + std::to_string(height));
    queueWrite([this] { return send("settings block"); }, std::move(done));
  }

 protected:
  // Only the bank number reaches the record; the key list itself is ignored.
  WriteJob keyAssignmentsJob(int bank, const std::vector<std::uint32_t>&) override {
    return [this, bank] { return send("key list " + std::to_string(bank)); };
  }
  // Unlike the other jobs, which return `send`'s 1, this one reports `macroResult`, letting a test
  // choose the macro write's outcome.
  WriteJob macrosJob() override {
    return [this, result = macroResult] {
      send("macros");
      return result;
    };
  }

 private:
  int send(const std::string& what) {
    std::lock_guard lock(sentLock_);
    sent_.push_back(what);
    return 1;
  }
  mutable std::mutex sentLock_;
  std::vector<std::string> sent_;
};

// ZARVIX_SOURCE_DIR comes from the build; the result is an absolute path into the source tree,
// used for the default data files.
inline std::string sourceFile(const std::string& relative) { return std::string(ZARVIX_SOURCE_DIR) + "/" + relative; }

class ProfileBarTest : public ::testing::Test {
 protected:
  // One page of a device kind; several pages share the folder as devices of one kind do.
  struct Page {
    // The Page deletes only the manager; `device` and `bar` are raw pointers used for lookups.
    std::unique_ptr<ui::PaintManager> manager = std::make_unique<ui::PaintManager>();
    RecordingDevice* device = nullptr;
    CDeviceProfileUI* bar = nullptr;
  };

  ProfileBarTest() {
    // The trailing slash matters: `list`, `document` and `documentExists` append file names to
    // `folder_` directly.
    folder_ = dir_.path() + QStringLiteral("/keyboard/");
    QDir().mkpath(folder_);
    // The hooks capture `this`, so the destructor must restore the previous ones before the
    // fixture goes away. Each message's text and argument are pushed together, so index i of
    // `messages` and of `messageArguments` describes the same call. `answer` is read at call time,
    // so a test can set it just before the action.
    previousPresenter_ = dialogs::CMsgWnd::setPresenter([this](QWidget*, const dialogs::MessageRequest& request) {
      messages.push_back(request.text);
      messageArguments.push_back(request.argument);
      return answer;
    });
    // Whatever `chosenFile` holds at call time is returned, including an empty optional.
    previousRunner_ = dialogs::setFileDialogRunner([this](const dialogs::FileDialogRequest& request) {
      dialogs.push_back(request);
      return chosenFile;
    });
  }
  ~ProfileBarTest() override {
    dialogs::CMsgWnd::setPresenter(previousPresenter_);
    dialogs::setFileDialogRunner(previousRunner_);
  }

  static constexpr const char* kTabNames[] = {"deng_Op_tab",   "key_Op_tab",        "macro_Op_tab",
                                              "system_Op_tab", "cursor_Op_tab",     "7120_voice_Op_tab",
                                              "magic_Op_tab",  "Virtual7.1_Op_tab"};

  // A page with the profile bar and, as the page skins lay them out, its feature tabs.
  Page makePage(int typeCode = 1, const char* kind = "keyboard", std::vector<const char*> tabs = {std::begin(kTabNames), std::end(kTabNames)}) {
    Page page;
    // The feature tabs are added before the bar, matching the order in which the page skins lay
    // them out.
    page.device = new RecordingDevice;
    page.manager->setRoot(page.device);
    for (const char* name : tabs) {
      auto* tab = new ui::Option;
      tab->setName(QString::fromLatin1(name));
      page.device->add(tab);
    }
    page.bar = new CDeviceProfileUI;
    // The bar gets the fixed item name so it can be found the way a skinned page would find it.
    page.bar->setName(QString::fromLatin1(kDeviceProfileItemName));
    page.device->add(page.bar);
    page.bar->setScreenSize(QSize(1920, 1080));
    page.bar->SetDeviceType(typeCode);
    // The folder is always `keyboard/`, whatever kind is passed; `kind` only selects the default
    // file, e.g. "keyboard" gives `<source>/data/DefaultData/keyboard.Json`.
    page.bar->SetFolders(folder_, QString::fromStdString(sourceFile(std::string("data/DefaultData/") + kind + ".Json")));
    // Runs last, once the type, screen size and folders are set.
    page.bar->InitProfiles();
    return page;
  }

  static ui::Option* tab(const Page& page, const char* name) {
    // Returns null when the page was built without that tab.
    return page.device->findChild<ui::Option*>(QString::fromLatin1(name));
  }
  static QStringList comboTexts(const Page& page) {
    QStringList texts;
    auto* combo = page.bar->findChild<ui::Combo*>(QStringLiteral("device_profile_combo"));
    // If the combo is missing, the `combo &&` test ends the loop at once and the list comes back
    // empty.
    for (int i = 0; combo && i < combo->count(); ++i) texts << combo->itemAt(i)->text();
    return texts;
  }
  // The profile list is stored as JSON despite its .ini name, so it is read with the same store as
  // the documents.
  Json::Value list() const { return profile::JsonFileStore().Load((folder_ + QStringLiteral("ProfileList.ini")).toStdString()); }
  Json::Value document(const QString& uuid) const {
    return profile::JsonFileStore().Load((folder_ + uuid + QStringLiteral(".Json")).toStdString());
  }
  // Checks only that the file exists, without parsing it, for tests that delete or create
  // profiles.
  bool documentExists(const QString& uuid) const { return QFile::exists(folder_ + uuid + QStringLiteral(".Json")); }

  QTemporaryDir dir_;
  QString folder_;
  std::vector<QString> messages;
  std::vector<QString> messageArguments;
  int answer = 1;
  std::optional<QString> chosenFile;
  std::vector<dialogs::FileDialogRequest> dialogs;

 private:
  dialogs::CMsgWnd::Presenter previousPresenter_;
  dialogs::FileDialogRunner previousRunner_;
};

}  // namespace zarvix::pages::testing
