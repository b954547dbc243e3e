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

TEST_F(MainWindowTest, CloseButtonKeepsTheProgramAndExitEndsIt) {
  auto window = makeWindow();
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));

  window->manager()->sendNotify(window->findControl("closebtn"), "click");
  EXPECT_TRUE(!window->isVisible() || window->isMinimized());
  window->bringToFront();
  EXPECT_TRUE(window->isVisible() && !window->isMinimized());
  window->close();  // the desktop's close acts like the button
  EXPECT_TRUE(!window->isVisible() || window->isMinimized());

  bool loopEnded = false;
  QTimer::singleShot(0, window.get(), [&] { window->exitProgram(); });
  // Tied to the window: a timer left over must not end an event loop of a later test.
  QTimer::singleShot(3000, window.get(), [] { QCoreApplication::exit(1); });
  loopEnded = QCoreApplication::exec() == 0;
  EXPECT_TRUE(loopEnded) << "exit did not end the event loop";
}

}  // namespace
}  // namespace zarvix::shell
