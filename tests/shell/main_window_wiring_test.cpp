// The main window wired to its pieces: real keyboard objects on the virtual keyboard
// firmware, a second bus client standing for other programs.

#include "shell/main_window.h"

#include "controls/device_option.h"
#include "core/program_folder.h"
#include "protocol/command_report.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/device_profile.h"
#include "pages/lighting_page.h"
#include "pages/system_settings_page.h"
#include "platform/ipc_bus.h"
#include "profile/json_file_store.h"
#include "profile/keyboard_profile_data.h"
#include "platform/settings_store.h"
#include "platform/sleep_watcher.h"
#include "platform/tray_icon.h"
#include "shell/device_manager.h"
#include "routing/game_events.h"
#include "routing/lighting_control.h"
#include "dialogs/message_window.h"
#include "routing/supported_device_report.h"
#include "sim/keyboard_firmware.h"
#include "sim/virtual_catalogue.h"
#include "support/device_writes.h"
#include "support/event_timing.h"
#include "transport/virtual_bus.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/container.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace zarvix::shell {
namespace {

// The connection names are fixed: TearDown closes each one by name, and the next test's SetUp
// opens a fresh connection under the same name.
constexpr char kPeerConnection[] = "main-window-wiring-peer";
constexpr char kOwnConnection[] = "main-window-wiring-own";

// Two session-bus clients take part: the window's bus on ownConnection, and peer on a separate
// connection that plays the other programs. firmware is the shared virtual keyboard, whose
// received requests the tests read.
class WiredWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real D-Bus session is needed, so this is checked before anything is built.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run under dbus-run-session";
    ASSERT_TRUE(dir.isValid());
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    ASSERT_FALSE(folder.root.empty());
    auto& resources = ui::ResourceManager::instance();
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey), dir.filePath("settings.ini"));
    // A connection of its own per test: names and objects of earlier windows are gone.
    ownConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kOwnConnection)));
    // The messages are registered on the window's own bus. When the peer registers the same name,
    // it gets the same id, which one test asserts.
    bus = std::make_unique<platform::IpcBus>(*ownConnection);
    messages = *registerInstanceMessage(*bus);
    registerGuidMessages(*bus, messages);
    peerConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kPeerConnection)));
    peer = std::make_unique<platform::IpcBus>(*peerConnection);
    firmware = sim::sharedVirtualKeyboard();
  }

  // The order matters. The window goes while its bus still exists, the virtual devices are
  // unplugged so the next test starts with none, and each IpcBus goes before the connection it
  // uses. Resetting a QDBusConnection object does not close a named connection; disconnectFromBus
  // does.
  void TearDown() override {
    window.reset();
    transport::VirtualBus::instance().unplugAll();
    peer.reset();
    peerConnection.reset();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kPeerConnection));
    bus.reset();
    ownConnection.reset();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kOwnConnection));
  }

  void makeWindow() {
    window = std::make_unique<MainWindow>(folder, *bus, *settings, messages);
    // A failed ASSERT here ends only this helper, not the calling test; window is already set
    // either way.
    ASSERT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572)) << qPrintable(window->lastError());
  }

  // Takes the first keyboard the device manager lists. Returns null when there is none or when it
  // is not a CZarvixKeyboardDevice.
  keyboard::CZarvixKeyboardDevice* keyboardObject() const {
    const auto list = window->deviceManager().devices(device::DeviceKind::Keyboard);
    return list.empty() ? nullptr : qobject_cast<keyboard::CZarvixKeyboardDevice*>(list.front());
  }

  // Plugs the keyboard by cable (or its receiver) and waits until it is selected and has
  // read its tables.
  keyboard::CZarvixKeyboardDevice* plugKeyboardAndWait(bool viaReceiver = false) {
    sim::plugVirtualKeyboard(viaReceiver);
    // Both conditions are needed: the object appears before its tables are read, and it may be
    // selected later still.
    const bool connected = QTest::qWaitFor(
        [this] {
          auto* kb = keyboardObject();
          return kb && kb->tablesRead() && window->deviceManager().selectedDevice() == kb;
        },
        3000);
    EXPECT_TRUE(connected) << "the keyboard did not connect";
    return connected ? keyboardObject() : nullptr;
  }

  // findChildren searches the whole subtree of the device object and returns the first control
  // whose name matches; T narrows the search by type.
  template <class T = ui::Control>
  static T* inPage(device::CZarvixUSBDevice* device, const char* name) {
    for (T* c : device->findChildren<T*>())
      if (c->name() == QLatin1String(name)) return c;
    return nullptr;
  }

  // The command is queued on the keyboard: counted once its writes have answered.
  // Runs `action` as an event of its own and the event loop, woken every millisecond, for
  // at least `minimum` and until `done` (at most 3 s); returns the longest time the UI
  // thread spent on one event: the longest the window was frozen.
  static std::chrono::steady_clock::duration longestEventAround(const std::function<void()>& action,
                                                                std::chrono::milliseconds minimum,
                                                                const std::function<bool()>& done) {
    // The recorded maximum is reset first, so only events from this stretch of time count.
    zarvix::testing::resetEventHandling();
    // Queued with a delay of 0 so the action itself is timed as one event.
    QTimer::singleShot(0, action);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    const auto begin = std::chrono::steady_clock::now();
    // Both must hold: at least minimum must pass even when done is already true, so that work
    // arriving late still falls inside the measurement.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::chrono::steady_clock::now() - begin >= minimum && done(); }, 3000));
    return zarvix::testing::longestEventHandling();
  }

  // Waits for the keyboard's writes to be answered first, then counts the LightControlOn requests
  // the firmware has logged since its last clearRequests.
  std::size_t lightControlCommands(keyboard::CZarvixKeyboardDevice& kb) const {
    EXPECT_TRUE(test_support::writesAnswered(kb));
    const auto requests = firmware->requests();
    return std::size_t(std::count_if(requests.begin(), requests.end(), [](const sim::FirmwareRequest& r) {
      return r.code == std::uint8_t(protocol::Command::LightControlOn);
    }));
  }

  QTemporaryDir dir;
  core::ProgramFolder folder;
  std::unique_ptr<platform::SettingsStore> settings;
  std::unique_ptr<QDBusConnection> ownConnection;
  std::unique_ptr<platform::IpcBus> bus;
  RegisteredMessages messages;
  std::unique_ptr<QDBusConnection> peerConnection;
  std::unique_ptr<platform::IpcBus> peer;
  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::unique_ptr<MainWindow> window;
};

TEST_F(WiredWindowTest, KeyboardPageIsTheRealKeyboardAndItsTabsSelectPages) {
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  auto* bar = inPage<pages::CDeviceProfileUI>(kb, pages::kDeviceProfileItemName);
  ASSERT_TRUE(bar) << "no profile bar in the keyboard page";
  EXPECT_GE(bar->ProfileCount(), 1);
  EXPECT_FALSE(bar->GetCurrentProfileUuid().isEmpty());

  auto* keyTab = inPage<ui::Option>(kb, "key_Op_tab");
  ASSERT_TRUE(keyTab);
  keyTab->setSelected(true, /*notify=*/true);  // as a click does
  // Tab key_Op_tab selects page 2, which shows index 1 of the key-function switch.
  EXPECT_EQ(kb->selectedPage(), 2);
  auto* keySwitch = inPage<ui::TabLayout>(kb, device::kKeyFunctionSwitchName);
  ASSERT_TRUE(keySwitch);
  EXPECT_EQ(keySwitch->currentIndex(), 1);
  EXPECT_TRUE(keyTab->isSelected());

  // A settings change on the keyboard has its entry read the settings soon after.
  auto* entry = window->deviceManager().entry(window->deviceManager().entryIndexOf(kb));
  ASSERT_TRUE(entry);
  // The timer is killed first, so the check below shows that the request started it, not an
  // earlier one.
  entry->killEntryTimer(controls::kEntrySettingsTimer);
  emit kb->requestSettingsRead(keyboard::kSettingsReadDelayMs);
  EXPECT_TRUE(entry->hasEntryTimer(controls::kEntrySettingsTimer));
}

TEST_F(WiredWindowTest, StatusButtonAnnouncesTheLightingControlAndTellsTheKeyboardOnlyWhenItIsOn) {
  // The peer registers the same name and gets the window's id, so it receives the window's
  // broadcasts under it.
  ASSERT_EQ(peer->registerMessage(QString::fromLatin1(kMsgEBF16Name)), messages.ebf16);
  // English is stored so that the status texts can be compared.
  ASSERT_TRUE(settings->writeLanguage(1033));
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  QSignalSpy announced(peer.get(), &platform::IpcBus::messageReceived);
  auto* status = window->findControl(QString::fromLatin1(routing::kLightingStatusControl));
  ASSERT_TRUE(status);
  // Requests from the connection are cleared, so only the writes caused by the clicks are counted.
  firmware->clearRequests();

  // Control starts on. The first click turns it off and sends no LightControlOn; the second turns
  // it back on and sends exactly one.
  window->manager()->sendNotify(status, QStringLiteral("click"));
  EXPECT_EQ(kb->lightingControl(), 0);
  EXPECT_EQ(status->text(), QStringLiteral("Lighting control off"));
  EXPECT_EQ(lightControlCommands(*kb), 0u);

  window->manager()->sendNotify(status, QStringLiteral("click"));
  EXPECT_EQ(kb->lightingControl(), 1);
  EXPECT_EQ(status->text(), QStringLiteral("Lighting control on"));
  EXPECT_EQ(lightControlCommands(*kb), 1u);

  // Each click is announced on the bus. Among the ebf16 messages with wParam 1, the lParams must
  // be 0 and then 1, in click order.
  ASSERT_TRUE(QTest::qWaitFor([&] { return announced.count() >= 2; }, 2000));
  std::vector<qintptr> lParams;
  for (const auto& args : announced)
    if (args.at(0).toUInt() == messages.ebf16 && args.at(1).value<quintptr>() == 1)
      lParams.push_back(args.at(2).value<qintptr>());
  EXPECT_EQ(lParams, (std::vector<qintptr>{0, 1}));
}

TEST_F(WiredWindowTest, AnotherProgramSetsTheLightingControl) {
  makeWindow();
  ASSERT_TRUE(peer->registerMessage(QString::fromLatin1(kMsgEBF17Name)));
  // wParam 1 with lParam 0 asks for control to be turned off.
  ASSERT_TRUE(peer->broadcast(messages.ebf17, 1, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->lightingControl().value() == 0; }, 2000));
  // Not a request: wParam other than 1.
  ASSERT_TRUE(peer->broadcast(messages.ebf17, 2, 1));
  // A fixed 100 ms lets the ignored broadcast arrive before the value is checked again.
  QTest::qWait(100);
  EXPECT_EQ(window->lightingControl().value(), 0);
}

TEST_F(WiredWindowTest, SupportedDeviceRequestIsAnsweredToTheWindowTitledZoreZezi) {
  makeWindow();
  // The answer goes to the window that holds this title, so the peer claims it before asking.
  ASSERT_TRUE(peer->claimWindowTitle(QString::fromLatin1(routing::kSupportedDeviceWindowTitle)));
  ASSERT_TRUE(peer->registerMessage(QString::fromLatin1(kMsgEBF18Name)));
  QSignalSpy received(peer.get(), &platform::IpcBus::copyDataReceived);
  ASSERT_TRUE(peer->broadcast(messages.ebf18, 0, 0));
  // The reply arrives as a copy-data block carrying kSupportedDeviceDataType and exactly the bytes
  // that supportedDeviceBlock returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() >= 1; }, 3000));
  EXPECT_EQ(received.at(0).at(0).toUInt(), routing::kSupportedDeviceDataType);
  EXPECT_EQ(received.at(0).at(1).toByteArray(), routing::supportedDeviceBlock());
}

TEST_F(WiredWindowTest, GameStartFromAnotherProgramChangesTheKeyboardModeUntilTheRestore) {
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  // The current mode is the low byte of the first word of the lighting record.
  const auto modeOf = [kb] { return int(kb->lightingRecord()[0] & 0xFF); };
  const int before = modeOf();
  // A mode of the keyboard's list (any of 1..20 when it has none) other than the current.
  std::vector<std::uint8_t> modes = kb->modeValues();
  if (modes.empty())
    for (int m = 1; m <= routing::kHighestRememberedMode; ++m) modes.push_back(std::uint8_t(m));
  // With no list and a current mode of 1, for example, mode 2 is picked.
  const auto other = std::find_if(modes.begin(), modes.end(), [&](std::uint8_t m) {
    return m >= 1 && m <= routing::kHighestRememberedMode && m != before;
  });
  ASSERT_NE(other, modes.end());

  const uint gameStart = peer->registerMessage(QStringLiteral("Game_Start"));
  ASSERT_TRUE(gameStart);
  // The mode travels in lParam. The change also starts the restore timer and counts one pending
  // restore.
  ASSERT_TRUE(peer->broadcast(gameStart, 0, *other));
  ASSERT_TRUE(QTest::qWaitFor([&] { return modeOf() == *other; }, 2000));
  ui::PaintManager* pm = window->manager();
  EXPECT_TRUE(pm->hasTimer(pm->root(), routing::kGameRestoreTimer));
  EXPECT_EQ(window->gameEvents().pendingRestores(), 1);

  // A mode the keyboard does not have changes nothing.
  ASSERT_TRUE(peer->broadcast(gameStart, 0, 31));
  // The wait lets the refused request arrive.
  QTest::qWait(100);
  EXPECT_EQ(modeOf(), *other);

  // The timer is fired by hand instead of being waited for.
  pm->sendNotify(pm->root(), QStringLiteral("timer"), routing::kGameRestoreTimer);
  EXPECT_FALSE(pm->hasTimer(pm->root(), routing::kGameRestoreTimer));
  // The restore goes back to the earlier mode, or to mode 1 when that mode was 0 or above
  // kHighestRememberedMode. A keyboard that started in mode 0 comes back in mode 1.
  EXPECT_EQ(modeOf(), before == 0 || before > routing::kHighestRememberedMode ? 1 : before);
}

TEST_F(WiredWindowTest, SleepKeepsDeviceChangesAndResumeRestoresTheLightingControl) {
  makeWindow();
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  // The suspend is emitted by hand, after which the lighting control reports itself as not awake.
  emit window->sleepWatcher().suspending();
  EXPECT_FALSE(window->lightingControl().awake());

  // Plugged while the system sleeps: the entry still comes.
  sim::plugVirtualKeyboard(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->deviceManager().visibleEntryCount() == 1; }, 3000));
  auto* kb = keyboardObject();
  ASSERT_TRUE(kb);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kb->tablesRead(); }, 3000));
  // Cleared after the tables are read, so only the resume's writes are counted.
  firmware->clearRequests();
  // Messages of other kinds wait for the resume.
  const int language = window->currentLanguage();
  // The other index is asked for; during sleep the current one is kept.
  window->sendMessage(kLanguageChangeMessage, language == 0 ? 1 : 0, 0);
  EXPECT_EQ(window->currentLanguage(), language);

  // On resume the lighting control is awake again, set to 1 on the keyboard, and sent exactly
  // once.
  emit window->sleepWatcher().resumed();
  EXPECT_TRUE(window->lightingControl().awake());
  EXPECT_EQ(kb->lightingControl(), 1);
  EXPECT_EQ(lightControlCommands(*kb), 1u);
}

TEST_F(WiredWindowTest, ProfileBarButtonsReachTheSelectedKeyboardsBar) {
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  auto* bar = inPage<pages::CDeviceProfileUI>(kb, pages::kDeviceProfileItemName);
  ASSERT_TRUE(bar);
  const int before = bar->ProfileCount();
  auto* add = inPage(kb, "device_add_btn");
  ASSERT_TRUE(add);
  // The click goes through the paint manager to the selected keyboard's bar, which gains one
  // profile.
  window->manager()->sendNotify(add, QStringLiteral("click"));
  EXPECT_EQ(bar->ProfileCount(), before + 1);
  // The keyboard reads the profile the bar now shows.
  EXPECT_TRUE(kb->profilePath().contains(bar->GetCurrentProfileUuid())) << qPrintable(kb->profilePath());
}

TEST_F(WiredWindowTest, SelectingAProfileSendsItsCustomColoursToTheKeyboardAgain) {
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  auto* bar = inPage<pages::CDeviceProfileUI>(kb, pages::kDeviceProfileItemName);
  ASSERT_TRUE(bar);
  // NewProfile appends, so the added profile has the last index.
  ASSERT_TRUE(bar->NewProfile());
  const int added = bar->ProfileCount() - 1;
  // The new profile runs mode 1 at brightness level 2 (intensity 160) and keeps colours
  // in custom group 3: only the selection, not the lighting change, sends them.
  const std::string path = bar->ProfilePathAt(added).toStdString();
  profile::JsonFileStore store;
  Json::Value document = store.Load(path);
  Json::Value& section = document["Device"][0];
  section["LightInfo"]["SelectItem"] = 1;
  section["LightInfo"]["Light"] = 2;
  section["LightInfo"]["CustomGroup"] = 3;
  // All 170 colour entries of group 3 get the same colour, so whatever slot the first key uses
  // holds it.
  for (Json::ArrayIndex k = 0; k < 170; ++k) {
    Json::Value& c = section["CustomLightMode"]["LightColorInfo"][3][k];
    c["Red"] = 200;
    c["Green"] = 100;
    c["Blue"] = 50;
    c["Alpha"] = 0;
  }
  ASSERT_TRUE(store.Store(path, document));

  // Each slot takes three bytes in the firmware's table; the first key's slot comes from
  // ledSlotMap.
  const std::size_t at = std::size_t(kb->ledSlotMap()[0]) * 3;
  const auto sent = [&] {
    const std::vector<std::uint8_t> table = firmware->customColours(3);
    // The stored colour is scaled down by the profile's intensity: 200, 100 and 50 arrive as 125,
    // 62 and 31.
    return at + 2 < table.size() && table[at] == 125 && table[at + 1] == 62 && table[at + 2] == 31;
  };
  // Editing the file alone sends nothing.
  ASSERT_FALSE(sent());
  // The item is selected without notifying, then onSelectTimer is called directly, so the
  // selection runs now instead of after the combo's timer.
  inPage<ui::Combo>(kb, "device_profile_combo")->selectItem(added, false);
  bar->onSelectTimer();
  EXPECT_TRUE(QTest::qWaitFor(sent, 3000)) << "the group's colours at the profile's brightness";
}

TEST_F(WiredWindowTest, TheMousePageHasItsOwnProfileList) {
  makeWindow();
  sim::plugVirtualDevice("mouse");
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        const auto mice = window->deviceManager().devices(device::DeviceKind::Mouse);
        return !mice.empty() && window->deviceManager().selectedDevice() == mice.front();
      },
      3000));
  device::CZarvixUSBDevice* mouse = window->deviceManager().devices(device::DeviceKind::Mouse).front();
  auto* bar = inPage<pages::CDeviceProfileUI>(mouse, pages::kDeviceProfileItemName);
  ASSERT_TRUE(bar);
  const int before = bar->ProfileCount();
  EXPECT_GE(before, 1) << "a first profile from the mouse's defaults";
  auto* add = inPage(mouse, "device_add_btn");
  ASSERT_TRUE(add);
  window->manager()->sendNotify(add, QStringLiteral("click"));
  EXPECT_EQ(bar->ProfileCount(), before + 1);
  // The mouse's bar keeps its profiles in a folder of its own, recognised by a /Mouse part or by
  // the device's kind name.
  EXPECT_TRUE(bar->userDataFolder().contains(QStringLiteral("/Mouse")) ||
              bar->userDataFolder().contains(mouse->kindName()))
      << qPrintable(bar->userDataFolder());
}

TEST_F(WiredWindowTest, DefaultButtonWritesTheKeyboardOnlyWhenConfirmed) {
  makeWindow();
  auto* kb = plugKeyboardAndWait();
  ASSERT_TRUE(kb);
  // No skin carries the button yet: the notification goes straight to the router.
  const auto clickDefault = [this] {
    // route returns an Outcome; Handled means the router took the click.
    ui::Notification n{QStringLiteral("click"), nullptr, 0, 0};
    return window->router().route(QStringLiteral("click"), QStringLiteral("default_btn"), n);
  };

  struct Case {
    int answer;
    bool written;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.answer);
    QString asked;
    // The presenter is replaced so that no box opens: it records the text it was asked to show and
    // returns the case's answer.
    const auto previous = dialogs::CMsgWnd::setPresenter([&](QWidget*, const dialogs::MessageRequest& r) {
      asked = r.text;
      return c.answer;
    });
    // Earlier writes are waited out before the log is cleared, so only the click's writes are
    // counted.
    ASSERT_TRUE(test_support::writesAnswered(*kb));
    firmware->clearRequests();
    EXPECT_EQ(clickDefault(), routing::NotificationRouter::Outcome::Handled);
    // The previous presenter is put back right after the click.
    dialogs::CMsgWnd::setPresenter(previous);
    EXPECT_EQ(asked, QStringLiteral("message_text_22"));
    ASSERT_TRUE(test_support::writesAnswered(*kb));
    const auto requests = firmware->requests();
    const auto wrote = [&](protocol::Command code) {
      return std::any_of(requests.begin(), requests.end(),
                         [code](const sim::FirmwareRequest& r) { return r.code == std::uint8_t(code); });
    };
    // Answer 0 writes neither the key table nor the settings; answer 1 writes both.
    EXPECT_EQ(wrote(protocol::Command::WriteKeyTable), c.written);
    EXPECT_EQ(wrote(protocol::Command::WriteSettings), c.written);
  }
}

TEST_F(WiredWindowTest, AReceiverWhoseKeyboardStallsNeverFreezesTheWindow) {
  makeWindow();
  // true plugs the keyboard through its receiver, the device that the stall is applied to.
  auto* kb = plugKeyboardAndWait(true);
  ASSERT_TRUE(kb);
  auto* bar = inPage<pages::CDeviceProfileUI>(kb, pages::kDeviceProfileItemName);
  auto* combo = inPage<ui::Combo>(kb, "device_profile_combo");
  auto* winLock = inPage<ui::Option>(kb, "winlockflag_option");
  ASSERT_TRUE(bar && combo && winLock);
  // A new profile gives the selection action something to switch to; its id is the last entry.
  ASSERT_TRUE(bar->NewProfile());
  const QString chosen = bar->entryUuids().back();
  QSignalSpy applied(bar, &pages::CDeviceProfileUI::profileApplied);
  std::vector<QString> shown;
  // Every message box is answered 1 at once, so the default restore goes ahead and its writes
  // queue up.
  const auto previous = dialogs::CMsgWnd::setPresenter([&](QWidget*, const dialogs::MessageRequest& r) {
    shown.push_back(r.text);
    return 1;
  });
  // Writes already in flight are answered before the stall, so only the actions' writes run into
  // it.
  ASSERT_TRUE(test_support::writesAnswered(*kb));
  // Every report to the keyboard now waits out the receiver's 5 s time-out.
  const auto receiver = transport::VirtualBus::instance().find("keyboard-receiver");
  ASSERT_TRUE(receiver);
  receiver->setFault(transport::VirtualFault::Stall);

  ui::PaintManager* pm = window->manager();
  // Reads the win-lock flag as the keyboard's profile holds it, so the third action counts as done
  // once the profile has changed.
  const auto winLockInProfile = [kb] { return kb->keyboardProfile()->GetKeyboardSystemStages().winFlag; };
  const int winLockBefore = winLockInProfile();
  struct Action {
    const char* what;
    std::function<void()> run;
    std::function<bool()> done;
  };
  const Action actions[] = {
      {"profile selection",
       [&] {
         combo->selectItem(combo->count() - 1, false);
         pm->sendNotify(combo, QStringLiteral("itemselect"));  // timer 1055 selects it
       },
       [&] { return bar->GetCurrentProfileUuid() == chosen; }},
      {"restore defaults",
       [&] {
         ui::Notification n{QStringLiteral("click"), nullptr, 0, 0};
         window->router().route(QStringLiteral("click"), QStringLiteral("default_btn"), n);
       },
       [&] { return !shown.empty(); }},
      {"system settings change",
       [&] {
         // Sets the opposite of the starting flag, so any change shows.
         winLock->setSelected(winLockBefore == 0);
         pm->sendNotify(winLock, QStringLiteral("selectchanged"));
       },
       [&] { return winLockInProfile() != winLockBefore; }},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    // Each action is measured over at least 300 ms. A single UI event of 10 ms or more fails it,
    // and the value in microseconds goes into the test report.
    const auto longest = longestEventAround(a.run, std::chrono::milliseconds(300), a.done);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(longest).count();
    RecordProperty(std::string("longest_ui_event_us_") + a.what, int(us));
    EXPECT_LT(longest, std::chrono::milliseconds(10));
  }
  // While the writes still wait, only the restore's confirmation has been shown and no profile has
  // been applied.
  EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("message_text_22")}) << "the answers are still to come";
  EXPECT_EQ(applied.count(), 0);

  // The receiver is pulled out: every write still waiting answers, and the settings
  // change is reported as not taken.
  transport::VirtualBus::instance().unplug("keyboard-receiver");
  // After the unplug, one profile is applied and a second message follows, the settings-failed
  // text.
  EXPECT_TRUE(QTest::qWaitFor([&] { return applied.count() == 1 && shown.size() == 2; }, 3000));
  dialogs::CMsgWnd::setPresenter(previous);
  EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("message_text_22"),
                                         QString::fromLatin1(pages::kSettingsFailedTextKey)}));
}

TEST_F(WiredWindowTest, ExternalColourFromAnotherProgramReachesTheKeyboard) {
  makeWindow();
  ASSERT_TRUE(bus->claimWindowTitle(QString::fromLatin1(kProgramKey)));
  auto* kb = keyboardObject();  // the start-up entry: no light thread runs
  ASSERT_TRUE(kb);
  pages::LightingPage* page = pages::lightingPageOf(kb);
  ASSERT_TRUE(page);
  // External-colour mode with light 4 is applied first, so colours sent over the bus drive the
  // picture.
  keyboard::LightSettings external;
  external.info.selectItem = keyboard::kExternalColourMode;
  external.info.light = 4;
  page->engine().applyLightSettings(external);

  // Packs r, g and b as 32-bit little-endian values into a zeroed block of the given size. For 24
  // bytes, bytes 0 to 11 hold the three colours and bytes 12 to 23 stay zero; a value that does
  // not fit in the size is left out.
  const auto colourBlock = [](std::int32_t r, std::int32_t g, std::int32_t b, int bytes) {
    QByteArray block(bytes, '\0');
    const std::int32_t values[3] = {r, g, b};
    for (int i = 0; i < 3 && (i + 1) * 4 <= bytes; ++i)
      for (int k = 0; k < 4; ++k) block[i * 4 + k] = char((values[i] >> (8 * k)) & 0xFF);
    return block;
  };
  // Runs one 100 ms engine tick, then reads the first key's colour from the resulting picture.
  const auto firstKey = [&] {
    page->engine().tick(100);
    return page->engine().picture()[0];
  };
  // Sent by window title, which the window claimed above.
  ASSERT_TRUE(peer->copyDataToWindow(QString::fromLatin1(kProgramKey), routing::kExternalColourDataType,
                                     colourBlock(200, 10, 30, 24)));
  const lighting::KeyColour shown = firstKey();
  EXPECT_EQ(std::tie(shown.red, shown.green, shown.blue), std::make_tuple(200, 10, 30));

  // Longer than the six values: refused whole, the colour stays.
  peer->copyDataToWindow(QString::fromLatin1(kProgramKey), routing::kExternalColourDataType, colourBlock(1, 2, 3, 28));
  const lighting::KeyColour kept = firstKey();
  EXPECT_EQ(std::tie(kept.red, kept.green, kept.blue), std::make_tuple(200, 10, 30));
}

TEST_F(WiredWindowTest, TrayLeftClickTogglesTheWindowAndRightClickLeavesTheMenuToTheDesktop) {
  makeWindow();
  // Shown once discovery has looked for devices.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 3000));
  // Two left clicks on the tray icon hide the window and then show it again.
  window->sendMessage(platform::TrayIcon::kCallbackMessage, 0, platform::TrayIcon::kLeftButtonUp);
  EXPECT_FALSE(window->isVisible());
  window->sendMessage(platform::TrayIcon::kCallbackMessage, 0, platform::TrayIcon::kLeftButtonUp);
  EXPECT_TRUE(window->isVisible());

  // The desktop opens the icon's menu: the window neither changes nor opens a pop-up.
  ASSERT_NE(window->trayIcon()->contextMenu(), nullptr);
  window->sendMessage(platform::TrayIcon::kCallbackMessage, 0, platform::TrayIcon::kRightButtonUp);
  QTest::qWait(50);
  EXPECT_TRUE(window->isVisible());
  // No other top-level widget may be visible after the right click.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != window.get()) EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

TEST_F(WiredWindowTest, ActivationAndHoverSetWindowActiveOnTheDevices) {
  makeWindow();
  auto* kb = keyboardObject();
  ASSERT_TRUE(kb);
  struct Case {
    QEvent::Type type;
    int active;
  };
  for (const Case c : {Case{QEvent::WindowActivate, 1}, Case{QEvent::WindowDeactivate, 0}, Case{QEvent::Enter, 1},
                       Case{QEvent::Leave, 0}}) {
    SCOPED_TRACE(int(c.type));
    // The flag is first set to the opposite value, so the event must change it.
    kb->setWindowActive(1 - c.active);
    // Enter needs a QEnterEvent; the other cases are plain QEvents of the given type.
    if (c.type == QEvent::Enter) {
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QCoreApplication::sendEvent(window.get(), &enter);
    } else {
      QEvent e(c.type);
      QCoreApplication::sendEvent(window.get(), &e);
    }
    EXPECT_EQ(kb->windowActive(), c.active);
  }
}

}  // namespace
}  // namespace zarvix::shell
