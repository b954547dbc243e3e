// The main window in this process, on the offscreen platform, with the real skins.

#include "shell/main_window.h"

#include "core/debug_log.h"
#include "core/program_folder.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "ui/control.h"
#include "ui/resource_manager.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zarvix::shell {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    ASSERT_FALSE(folder.root.empty());
    auto& resources = ui::ResourceManager::instance();
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey),
                                                         dir.filePath("settings.ini"));
    messages = *registerInstanceMessage(bus);
    registerGuidMessages(bus, messages);
  }

  std::unique_ptr<MainWindow> makeWindow() {
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    EXPECT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572))
        << qPrintable(window->lastError());
    return window;
  }

  QString textOf(MainWindow& w, const char* name) {
    ui::Control* c = w.findControl(QString::fromLatin1(name));
    return c ? c->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
  }

  QTemporaryDir dir;
  core::ProgramFolder folder;
  platform::IpcBus bus;
  std::unique_ptr<platform::SettingsStore> settings;
  RegisteredMessages messages;
};

TEST_F(MainWindowTest, HiddenAtInitThenLaidOutAndShown) {
  auto window = makeWindow();
  EXPECT_TRUE(window->initialised());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromLatin1(kProgramKey));

  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  EXPECT_TRUE(window->isVisible());
  // The offscreen screen is small: the 100 % layout.
  EXPECT_EQ(window->size(), QSize(1000, 800));
}

TEST_F(MainWindowTest, DiscoveryReportsDevicesAndShowsTheWindowAfterItsFirstScan) {
  core::setDebugLogCapture(true);
  sim::plugVirtualDevice("keyboard");
  auto window = makeWindow();
  EXPECT_FALSE(window->isVisible());
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  EXPECT_TRUE(window->isVisible());
  auto lines = core::debugLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "添加一个键盘设备"), lines.end());

  transport::VirtualBus::instance().unplug("keyboard");
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        auto l = core::debugLogLines();
        return std::find(l.begin(), l.end(), "删除一个键盘设备") != l.end();
      },
      2000));
  core::setDebugLogCapture(false);
}

TEST_F(MainWindowTest, LanguageFollowsTheStoreAndTheChangeMessage) {
  ASSERT_TRUE(settings->writeLanguage(1033));
  auto window = makeWindow();
  EXPECT_EQ(window->currentLanguage(), 1);
  EXPECT_EQ(textOf(*window, "no_device_title"), QStringLiteral("No device connected"));

  window->sendMessage(kLanguageChangeMessage, 0, 0);
  EXPECT_EQ(window->currentLanguage(), 0);
  EXPECT_EQ(textOf(*window, "no_device_title"), QStringLiteral("未检测到设备"));
  EXPECT_EQ(settings->readLanguage(), 2052u);

  // The language in use again: nothing is reloaded or stored.
  ASSERT_TRUE(settings->writeLanguage(7));
  window->applyLanguage(0);
  EXPECT_EQ(settings->readLanguage(), 7u);
}

TEST_F(MainWindowTest, AnUnknownStoredLanguageSelectsTheFirst) {
  ASSERT_TRUE(settings->writeLanguage(4242));
  auto window = makeWindow();
  EXPECT_EQ(window->currentLanguage(), 0);
  EXPECT_EQ(settings->readLanguage(), 2052u);
}

// Runs `act` from the event loop; true when the window's exit path then ends the loop.
bool exitPathEndsTheLoop(MainWindow& window, std::function<void()> act) {
  QTimer::singleShot(0, &window, std::move(act));
  // Tied to the window: a timer left over must not end an event loop of a later test.
  QTimer::singleShot(3000, &window, [] { QCoreApplication::exit(1); });
  return QCoreApplication::exec() == 0;
}

TEST_F(MainWindowTest, WithATrayClosingHidesAndExitEnds) {
  auto window = makeWindow();
  window->setTrayAvailableCheck([] { return true; });
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));

  window->manager()->sendNotify(window->findControl("closebtn"), "click");
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  EXPECT_FALSE(window->exiting());
  window->bringToFront();
  EXPECT_TRUE(window->isVisible() && !window->isMinimized());
  window->close();  // the desktop's close acts like the button
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->exiting());

  EXPECT_TRUE(exitPathEndsTheLoop(*window, [&] { window->exitProgram(); })) << "exit did not end the event loop";
}

TEST_F(MainWindowTest, WithoutATrayClosingEndsTheProgram) {
  struct Case {
    const char* how;
    std::function<void(MainWindow&)> close;
  };
  const Case cases[] = {
      {"close button", [](MainWindow& w) { w.manager()->sendNotify(w.findControl("closebtn"), "click"); }},
      {"desktop's close", [](MainWindow& w) { w.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto window = makeWindow();
    bool trayAvailable = true;
    window->setTrayAvailableCheck([&trayAvailable] { return trayAvailable; });
    QSignalSpy ready(window.get(), &MainWindow::ready);
    ASSERT_TRUE(ready.wait(2000));
    // The tray went away while the program ran: the close follows what is there now.
    trayAvailable = false;
    EXPECT_TRUE(exitPathEndsTheLoop(*window, [&] { c.close(*window); })) << "the close did not end the program";
    EXPECT_TRUE(window->exiting());
    EXPECT_FALSE(window->isVisible());
  }
}

TEST_F(MainWindowTest, HiddenStartStaysInTheTrayOrMinimisedUntilASecondStart) {
  core::setDebugLogCapture(true);
  sim::plugVirtualDevice("keyboard");
  for (bool tray : {true, false}) {
    SCOPED_TRACE(tray ? "tray" : "no tray");
    core::clearDebugLog();
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    window->setStartHidden(true);
    window->setTrayAvailableCheck([tray] { return tray; });
    ASSERT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572));
    QSignalSpy ready(window.get(), &MainWindow::ready);
    ASSERT_TRUE(ready.wait(2000));
    // The keyboard's attachment and the first scan would each show the window otherwise.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          auto l = core::debugLogLines();
          return std::any_of(l.begin(), l.end(), [](const std::string& s) { return s.rfind("软件标示", 0) == 0; });
        },
        2000));
    QTest::qWait(50);
    if (tray) {
      EXPECT_FALSE(window->isVisible());
    } else {
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isMinimized());
    }
    window->sendMessage(messages.instance, 0, 1);  // a second start
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
  }
  transport::VirtualBus::instance().unplug("keyboard");
  core::setDebugLogCapture(false);
}

}  // namespace
}  // namespace zarvix::shell
