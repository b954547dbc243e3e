// The tray icon's menu: the desktop's own QMenu, built from the skin's tray menu.

#include "shell/tray_menu.h"

#include "core/program_folder.h"
#include "dialogs/about_window.h"
#include "dialogs/dialog_test_support.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/ui_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

using ui::test::Recorded;

// Includes every action, hidden ones too, in menu order.
QStringList actionTexts(const QMenu& menu) {
  QStringList out;
  for (const QAction* action : menu.actions()) out << action->text();
  return out;
}

// The "menu" notifications among everything the manager tells.
std::vector<Recorded> menuNotifications(ui::test::Recorder& recorder) {
  // Keeps only records of type "menu", so other notifications from the manager do not disturb the
  // comparisons.
  std::vector<Recorded> out;
  for (const Recorded& r : recorder.take())
    if (r.type == QLatin1String("menu")) out.push_back(r);
  return out;
}

// Builds a real MainWindow from the source tree's program folder. ResourceManager::instance() is
// shared by the whole process, so its paths stay set for later tests too.
class TrayMenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    ASSERT_FALSE(folder.root.empty());
    auto& resources = ui::ResourceManager::instance();
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    // Settings go to a file in the temporary folder, so no test reads or changes the user's own.
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey), dir.filePath("settings.ini"));
    messages = *registerInstanceMessage(bus);
    registerGuidMessages(bus, messages);
  }

  // Uses EXPECT, not ASSERT, because gtest's fatal assertions can only be used in functions
  // returning void.
  std::unique_ptr<MainWindow> makeWindow() {
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    EXPECT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572)) << qPrintable(window->lastError());
    return window;
  }

  QTemporaryDir dir;
  core::ProgramFolder folder;
  platform::IpcBus bus;
  std::unique_ptr<platform::SettingsStore> settings;
  RegisteredMessages messages;
};

TEST_F(TrayMenuWindowTest, TheIconCarriesTheMenuInTheChosenLanguageAndItsName) {
  // The language is stored before the window is created. The cases then switch it with language
  // messages: 0 gives the Chinese texts, 1 the English ones, and the final 0 checks that switching
  // back rebuilds them again.
  ASSERT_TRUE(settings->writeLanguage(2052));
  auto window = makeWindow();
  platform::TrayIcon* tray = window->trayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), QString::fromLatin1(kProgramKey));
  QMenu* menu = tray->contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->styleSheet().isEmpty());

  struct Case {
    int language;
    QStringList texts;
  };
  const Case cases[] = {
      {0, {QStringLiteral("设置"), QStringLiteral("关于"), QStringLiteral("退出")}},
      {1, {QStringLiteral("Settings"), QStringLiteral("About"), QStringLiteral("Exit")}},
      {0, {QStringLiteral("设置"), QStringLiteral("关于"), QStringLiteral("退出")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    window->sendMessage(kLanguageChangeMessage, quintptr(c.language), 0);
    EXPECT_EQ(actionTexts(*menu), c.texts);
  }
}

TEST_F(TrayMenuWindowTest, EachItemSendsTheSkinItemsNotification) {
  auto window = makeWindow();
  // The spy is made before waiting, and the recorder is added only after ready, so notifications
  // from startup are not recorded.
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  ui::test::Recorder recorder;
  window->manager()->addNotifier(&recorder);
  TrayMenu* trayMenu = window->trayMenu();
  ASSERT_NE(trayMenu, nullptr);

  // "about" opens the about window (modal: the test closes it as the user would).
  bool aboutShown = false;
  // The about window is modal. Closing it from the shown callback lets trigger() return.
  testing::whenShown<dialogs::CAboutWnd>([&aboutShown](dialogs::CAboutWnd& about) {
    aboutShown = true;
    about.close();
  });
  for (const char* name : {"setwnd_menu", "about_menu"}) {
    SCOPED_TRACE(name);
    QAction* action = trayMenu->action(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr);
    action->trigger();
    // Notifications are delivered only after events are processed, so each item must yield exactly
    // one, named after the item.
    QCoreApplication::processEvents();
    EXPECT_EQ(menuNotifications(recorder), (std::vector<Recorded>{{QStringLiteral("menu"), QString::fromLatin1(name)}}));
  }
  EXPECT_TRUE(aboutShown);
  window->manager()->removeNotifier(&recorder);
}

TEST_F(TrayMenuWindowTest, ExitTakesTheExitPath) {
  auto window = makeWindow();
  // Forces the tray to count as available, so the test does not depend on the machine's desktop.
  window->setTrayAvailableCheck([] { return true; });
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  QAction* exit = window->trayMenu()->action(QStringLiteral("exit"));
  ASSERT_NE(exit, nullptr);

  // Triggered from inside the event loop, so that the exit path has a running loop to end.
  QTimer::singleShot(0, window.get(), [exit] { exit->trigger(); });
  // Tied to the window: a timer left over must not end an event loop of a later test.
  QTimer::singleShot(3000, window.get(), [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0) << "exit did not end the event loop";
  EXPECT_TRUE(window->exiting());
  EXPECT_FALSE(window->trayIcon()->isVisible());
}

// --- the menu on its own, from a skin file of the test's ---------------------------------

class TrayMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Every TrayMenu here is owned by this PaintManager. The recorder sees what it is told.
    owner.addNotifier(&recorder);
  }

  // Returns the path even when writing failed; the EXPECT reports the failure.
  QString writeSkin(const char* name, const QByteArray& xml) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size());
    return path;
  }

  QTemporaryDir dir;
  ui::PaintManager owner;
  ui::test::Recorder recorder;
};

TEST_F(TrayMenuTest, ItemsAndColoursFollowTheSkinMenu) {
  const QString path = writeSkin("menu.xml", R"(<Menu bkcolor="#FF101112" bordercolor="#FF303132">
  <MenuElement name="one" text="One" textcolor="#FFABCDEF"/>
  <MenuElement name="off" text="Off" enabled="false"/>
  <MenuElement name="gone" text="Gone" visible="false"/>
</Menu>)");
  TrayMenu tray(&owner);
  QString error;
  ASSERT_TRUE(tray.load(path, &error)) << error.toStdString();

  struct Case {
    const char* name;
    const char* text;
    bool enabled;
    bool visible;
  };
  // A hidden item cannot be chosen either.
  const Case cases[] = {{"one", "One", true, true}, {"off", "Off", false, true}, {"gone", "Gone", false, false}};
  // The hidden item is still an action in the menu, so the count is 3.
  ASSERT_EQ(tray.menu()->actions().size(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* action = tray.action(QString::fromLatin1(c.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(action->isEnabled(), c.enabled);
    EXPECT_EQ(action->isVisible(), c.visible);
  }

  // What the skin sets wins; the hover comes from the skin's lists.
  const TrayMenuColours colours = tray.colours();
  EXPECT_EQ(colours.background, QColor(0x10, 0x11, 0x12));
  EXPECT_EQ(colours.border, QColor(0x30, 0x31, 0x32));
  EXPECT_EQ(colours.text, QColor(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(colours.hotBackground, skinListColours().hotBackground);
  const QString sheet = tray.menu()->styleSheet();
  // The style sheet is checked for the lowercase #aarrggbb form of each colour the skin set.
  for (const char* colour : {"#ff101112", "#ff303132", "#ffabcdef"})
    EXPECT_TRUE(sheet.contains(QLatin1String(colour))) << colour << " not in " << sheet.toStdString();

  // A disabled item sends nothing; an enabled one only once the desktop's menu has closed.
  tray.action(QStringLiteral("off"))->trigger();
  tray.action(QStringLiteral("one"))->trigger();
  // Nothing arrives before events are processed, which shows that delivery is deferred.
  EXPECT_TRUE(menuNotifications(recorder).empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(menuNotifications(recorder), (std::vector<Recorded>{{QStringLiteral("menu"), QStringLiteral("one")}}));
}

// Three loads fail in turn: a window skin, unparsable XML and a missing file. Each must return
// false with an error, keep the loaded items, and leave "exit" still sending its notification.
TEST_F(TrayMenuTest, AFileThatIsNoMenuKeepsTheMenuItHad) {
  const QString good = writeSkin("menu.xml", R"(<Menu><MenuElement name="exit" text="Exit"/></Menu>)");
  TrayMenu tray(&owner);
  ASSERT_TRUE(tray.load(good));

  const struct {
    const char* what;
    QString path;
  } cases[] = {
      {"a window", writeSkin("window.xml", R"(<Window size="10,10"><Control/></Window>)")},
      {"broken XML", writeSkin("broken.xml", "<Menu><MenuElement name=")},
      {"missing", dir.filePath(QStringLiteral("none.xml"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    EXPECT_FALSE(tray.load(c.path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(actionTexts(*tray.menu()), QStringList{QStringLiteral("Exit")});
  }
  tray.action(QStringLiteral("exit"))->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(menuNotifications(recorder), (std::vector<Recorded>{{QStringLiteral("menu"), QStringLiteral("exit")}}));
}

}  // namespace
}  // namespace zarvix::shell
