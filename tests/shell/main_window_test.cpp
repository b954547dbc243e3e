// The main window in this process, on the offscreen platform, with the real skins.

#include "shell/main_window.h"

#include "core/debug_log.h"
#include "core/program_folder.h"
#include "dialogs/about_window.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/display_watcher.h"
#include "platform/tray_icon.h"
#include "shell/window_fit.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zarvix::shell {
namespace {

// Each test gets a window built on the shared resource index, a settings file in its own temporary
// folder, and an IPC bus whose message ids are registered before any window exists, because the
// window's constructor takes them. Members are built in declaration order, so dir already exists
// when SetUp runs, and settings.ini goes away with it.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The skins and resources are read from the source tree, not from an installed copy; an empty
    // root stops the test here.
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    ASSERT_FALSE(folder.root.empty());
    // ResourceManager is one instance for the whole process, so each test sets its paths again and
    // reloads the index before it creates a window.
    auto& resources = ui::ResourceManager::instance();
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey),
                                                         dir.filePath("settings.ini"));
    // The instance message id is registered first, and registerGuidMessages adds the rest to the
    // same struct, which every window of the test shares.
    messages = *registerInstanceMessage(bus);
    registerGuidMessages(bus, messages);
  }

  // EXPECT is used instead of ASSERT because ASSERT cannot return a value from this function; a
  // failed create still returns the window and prints its lastError.
  std::unique_ptr<MainWindow> makeWindow() {
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    EXPECT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572))
        << qPrintable(window->lastError());
    return window;
  }

  // A missing control yields a marked text such as "<missing closebtn>" instead of a null
  // dereference, so comparisons fail with a readable value.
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

// The screen's free area in device pixels.
QSize devicePixelsOf(const QRect& area, double ratio) { return (QSizeF(area.size()) * ratio).toSize(); }

// Creating the window does not show it. The ready signal, which can come well after create, marks
// the point where the window has been fitted and shown.
TEST_F(MainWindowTest, HiddenAtInitThenLaidOutToFitItsScreenAndShown) {
  auto window = makeWindow();
  EXPECT_TRUE(window->initialised());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromLatin1(kProgramKey));

  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  EXPECT_TRUE(window->isVisible());
  QScreen* screen = window->screen();
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  EXPECT_TRUE(area.contains(window->frameGeometry())) << qPrintable(QStringLiteral("%1x%2 on %3x%4")
      .arg(window->width()).arg(window->height()).arg(area.width()).arg(area.height()));
  EXPECT_LE(window->minimumWidth(), area.width());
  EXPECT_LE(window->minimumHeight(), area.height());
  // The expected size is recomputed by fitWindow from the same 1000x800 design, the free area in
  // device pixels and the ratio. The window must match that function exactly, including the DPI it
  // gives the paint managers.
  const WindowFit fit = fitWindow(QSize(1000, 800), devicePixelsOf(area, screen->devicePixelRatio()),
                                  screen->devicePixelRatio());
  EXPECT_EQ(window->size(), fit.logicalSize);
  EXPECT_EQ(ui::PaintManager::allDpi(), fit.managerDpi);
}

TEST_F(MainWindowTest, TheUsersSizeStaysUnlessTheWindowNoLongerFits) {
  auto window = makeWindow();
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  const QRect area = window->screen()->availableGeometry();
  // The size sits 20x10 above the minimum, so it is a choice of the user that the refits below
  // must keep.
  const QSize users = window->minimumSize() + QSize(20, 10);
  ASSERT_TRUE(users.width() <= area.width() && users.height() <= area.height());
  window->resize(users);
  window->move(area.topLeft());

  // The display and DPI changes are emitted by hand; a window that still fits its screen keeps
  // both its size and its position.
  emit window->displayWatcher().displayChanged();
  emit window->displayWatcher().dpiChanged(96);
  EXPECT_EQ(window->size(), users);
  EXPECT_EQ(window->pos(), area.topLeft());
  // A close-button click, followed by a tray left click that toggles the window, also leaves the
  // user's size alone.
  window->manager()->sendNotify(window->findControl("closebtn"), "click");
  window->setTrayAvailableCheck([] { return true; });
  window->sendMessage(platform::TrayIcon::kCallbackMessage, 0, platform::TrayIcon::kLeftButtonUp);
  EXPECT_EQ(window->size(), users);

  // Larger than the screen (the area shrank, say): cut to it and moved inside.
  window->resize(area.size() + QSize(300, 200));
  window->move(area.topLeft() + QPoint(40, 40));
  // Only now does the refit cut the window to the area and move it inside. The check is on the
  // frame, not just the client part.
  emit window->displayWatcher().displayChanged();
  EXPECT_TRUE(area.contains(window->frameGeometry()));
}

// Runs the test named by the filter in a process of its own, on the screen `config`
// describes, with `environment` set on top.
QString runOnScreen(const QString& filter, const QByteArray& config, const QStringList& environment,
                    QTemporaryDir& dir) {
  // The offscreen platform reads the child's screen layout from this JSON file; a short write
  // reports "no config" rather than starting a child on a partial file.
  QFile file(dir.filePath("screen.json"));
  if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) return QStringLiteral("no config");
  file.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // configfile= passes that file to the offscreen platform. ZARVIX_SCREEN_CHILD lets the
  // child-only test run instead of skipping.
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName());
  env.insert("ZARVIX_SCREEN_CHILD", "1");
  // Each entry is NAME=VALUE split at its first '=', so a value may itself contain '='. For
  // "QT_SCALE_FACTOR=2" the name is QT_SCALE_FACTOR and the value is 2.
  for (const QString& pair : environment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child is this same test binary filtered to one test, so it runs main() again and gets its
  // own temporary data folder.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
  // After 30 s the child is killed and waited for, so no process outlives the test.
  if (!child.waitForFinished(30000)) {
    child.kill();
    child.waitForFinished();
    return QStringLiteral("timed out");
  }
  const QString output = QString::fromLocal8Bit(child.readAll());
  // Exit code 0 alone is not enough: the summary line shows that exactly one test ran and passed,
  // so a filter that matches nothing fails. An empty result means success; otherwise the caller
  // prints the child's merged output.
  if (child.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test")) return output;
  return {};
}

// Each case needs a process of its own because the offscreen screens and QT_SCALE_FACTOR are fixed
// when the application starts.
TEST_F(MainWindowTest, OnRealScreensTheWindowFitsAtOneScale) {
  struct Case {
    const char* screen;  // the offscreen platform's screen
    QStringList environment;
    // The DPI the child must find, computed as the paint managers' DPI times the screen's device
    // pixel ratio.
    int layoutDpi;
  };
  // For 1920x1080 the expected 120 makes the window 1000x800 times 1.25, which is 1250x1000 device
  // pixels. With QT_SCALE_FACTOR=2 the ratio is 2, so 192 means the managers stay at 96: the
  // window is 1000x800 logical and 2000x1600 device pixels.
  const Case cases[] = {
      {R"({"screens":[{"name":"a","x":0,"y":0,"width":1366,"height":768,"logicalDpi":96,"dpr":1}]})", {}, 72},
      {R"({"screens":[{"name":"a","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"dpr":1}]})", {}, 120},
      {R"({"screens":[{"name":"a","x":0,"y":0,"width":2560,"height":1440,"logicalDpi":96,"dpr":1}]})", {}, 144},
      // Qt's own scale on top of a 4K screen: the window grows by it once.
      {R"({"screens":[{"name":"a","x":0,"y":0,"width":3840,"height":2160,"logicalDpi":96,"dpr":1}]})",
       {"QT_SCALE_FACTOR=2"}, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    QStringList environment = c.environment;
    // The expected DPI reaches the child through its environment.
    environment << QStringLiteral("ZARVIX_EXPECT_LAYOUT_DPI=%1").arg(c.layoutDpi);
    const QString failure = runOnScreen("MainWindowOnScreen.*", c.screen, environment, dir);
    EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
  }
}

// The half of the test above that runs in the child process.
class MainWindowOnScreen : public MainWindowTest {};

TEST_F(MainWindowOnScreen, FitsAtOneScale) {
  // Skipped in the normal run, where the screen is whatever the parent process has.
  if (qEnvironmentVariableIsEmpty("ZARVIX_SCREEN_CHILD")) GTEST_SKIP() << "runs in a process of its own";
  auto window = makeWindow();
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  QScreen* screen = window->screen();
  ASSERT_TRUE(screen);
  const double ratio = screen->devicePixelRatio();
  const QRect area = screen->availableGeometry();
  EXPECT_TRUE(area.contains(window->frameGeometry()));
  // The result is rounded because allDpi times a fractional ratio need not be a whole number.
  const int layoutDpi = qRound(ui::PaintManager::allDpi() * ratio);
  EXPECT_EQ(layoutDpi, qEnvironmentVariableIntValue("ZARVIX_EXPECT_LAYOUT_DPI"));
  // In device pixels the window is the design at that one scale.
  EXPECT_EQ(window->size() * ratio, QSize(1000, 800) * (layoutDpi / 96.0));
}

// Capture is switched on before the window exists so that discovery's first lines are kept. The
// keyboard is plugged first so the first scan finds it.
TEST_F(MainWindowTest, DiscoveryReportsDevicesAndShowsTheWindowAfterItsFirstScan) {
  core::setDebugLogCapture(true);
  sim::plugVirtualDevice("keyboard");
  auto window = makeWindow();
  EXPECT_FALSE(window->isVisible());
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));
  EXPECT_TRUE(window->isVisible());
  auto lines = core::debugLogLines();
  // One captured line must equal the expected keyboard line verbatim.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "添加一个键盘设备"), lines.end());

  // The unplug is picked up asynchronously, so the removal line is polled for up to 2 s.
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
  // The store is written before the window exists, so create reads 1033 and picks index 1, whose
  // title is English.
  ASSERT_TRUE(settings->writeLanguage(1033));
  auto window = makeWindow();
  EXPECT_EQ(window->currentLanguage(), 1);
  EXPECT_EQ(textOf(*window, "no_device_title"), QStringLiteral("No device connected"));

  // wParam carries the language index. Index 0 reloads the Chinese texts and stores 2052 in place
  // of 1033.
  window->sendMessage(kLanguageChangeMessage, 0, 0);
  EXPECT_EQ(window->currentLanguage(), 0);
  EXPECT_EQ(textOf(*window, "no_device_title"), QStringLiteral("未检测到设备"));
  EXPECT_EQ(settings->readLanguage(), 2052u);

  // The language in use again: nothing is reloaded or stored.
  ASSERT_TRUE(settings->writeLanguage(7));
  // applyLanguage with the index already in use does nothing. The stored 7 staying put shows that
  // nothing was written.
  window->applyLanguage(0);
  EXPECT_EQ(settings->readLanguage(), 7u);
}

TEST_F(MainWindowTest, AnUnknownStoredLanguageSelectsTheFirst) {
  // 4242 matches no language, so index 0 is chosen and its value 2052 is written back over the
  // unknown one.
  ASSERT_TRUE(settings->writeLanguage(4242));
  auto window = makeWindow();
  EXPECT_EQ(window->currentLanguage(), 0);
  EXPECT_EQ(settings->readLanguage(), 2052u);
}

// Sets environment variables for its lifetime and puts the old values back.
class ScopedEnvironment {
 public:
  // Each name is saved together with whether it was set at all, because an unset variable and an
  // empty one are restored differently. Names are kept as pointers, so they must outlive the
  // object, as string literals do.
  explicit ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      qputenv(name, value);
    }
  }
  // Restores in the order the names were set; a variable that was unset before is removed again,
  // not set to empty.
  ~ScopedEnvironment() {
    for (const Saved& s : saved_) s.wasSet ? qputenv(s.name, s.value) : qunsetenv(s.name);
  }

 private:
  struct Saved {
    const char* name;
    bool wasSet;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

TEST_F(MainWindowTest, WithNothingStoredTheLanguageFollowsTheSystem) {
  struct Case {
    const char* lang;
    int index;
    const char* title;
    uint32_t stored;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", 0, "未检测到设备", 2052},
      {"en_US.UTF-8", 1, "No device connected", 1033},
      {"C", 1, "No device connected", 1033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // Removing the file leaves nothing stored, so each case starts from the system locale; the
    // SettingsStore from SetUp is kept.
    QFile::remove(dir.filePath("settings.ini"));
    // LANGUAGE, LC_ALL and LC_MESSAGES are set empty so that LANG alone decides. Per the table,
    // "C" ends at index 1 and stores 1033. The old values come back as each iteration ends.
    ScopedEnvironment env{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", c.lang}};
    auto window = makeWindow();
    EXPECT_EQ(window->currentLanguage(), c.index);
    EXPECT_EQ(textOf(*window, "no_device_title"), QString::fromUtf8(c.title));
    EXPECT_EQ(settings->readLanguage(), c.stored);
  }
  // A stored choice wins over the system.
  ScopedEnvironment env{{"LANGUAGE", "zh_CN"}};
  // Even with LANGUAGE pointing at zh_CN, the stored 1033 selects index 1.
  ASSERT_TRUE(settings->writeLanguage(1033));
  EXPECT_EQ(makeWindow()->currentLanguage(), 1);
}

// Another window of the program, as the settings window will be: it hears the switch.
class ListeningWindow : public ui::WindowBase {
 public:
  // Borrows the about window's skin so that create has a layout to load.
  QString skinFile() override { return QString::fromLatin1(dialogs::kAboutSkin); }
  std::vector<quintptr> languages;
  int languageEvents = 0;

 protected:
  // Records the wParam of each language-change message before the base class handles it, so the
  // test sees what the main window passed on.
  qintptr handleMessage(uint message, quintptr wParam, qintptr lParam, bool& handled) override {
    if (message == kLanguageChangeMessage) languages.push_back(wParam);
    return ui::WindowBase::handleMessage(message, wParam, lParam, handled);
  }
  // Counts Qt's LanguageChange events apart from the program's own message.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) ++languageEvents;
    ui::WindowBase::changeEvent(event);
  }
};

TEST_F(MainWindowTest, ALanguageSwitchReachesTheOtherWindows) {
  ASSERT_TRUE(settings->writeLanguage(2052));
  auto window = makeWindow();
  // A plain listener and a real about window play the program's other top-level windows.
  ListeningWindow listener;
  ASSERT_TRUE(listener.create(nullptr, QStringLiteral("listener"), 800, 572));
  dialogs::CAboutWnd about(QStringLiteral("1.2.3"));
  ASSERT_TRUE(about.create(nullptr, QStringLiteral("about"), dialogs::kAboutWidth, dialogs::kAboutHeight));
  EXPECT_EQ(textOf(*window, "no_device_title"), QStringLiteral("未检测到设备"));

  // The stored 2052 gave index 0, so index 1 is a real switch: the listener gets the message once
  // with wParam 1, plus one LanguageChange event.
  window->sendMessage(kLanguageChangeMessage, 1, 0);
  EXPECT_EQ(listener.languages, std::vector<quintptr>{1});
  EXPECT_EQ(listener.languageEvents, 1);
  // The about window puts its version line together itself.
  ui::Control* version = about.findControl(QStringLiteral("software_ver_label"));
  ASSERT_TRUE(version);
  // The label is built from the new language's text and the version given to the constructor.
  EXPECT_EQ(version->text(), QStringLiteral("Software version: 1.2.3"));

  // The language in use again: nobody is told.
  window->sendMessage(kLanguageChangeMessage, 1, 0);
  // An index that is already in use sends nothing more, so the listener's list is still {1}.
  EXPECT_EQ(listener.languages, std::vector<quintptr>{1});
}

// Runs `act` from the event loop; true when the window's exit path then ends the loop.
bool exitPathEndsTheLoop(MainWindow& window, std::function<void()> act) {
  // act runs from the loop, so exec is already running when the exit path ends it. exec returns 0
  // only if that path leaves the loop with code 0.
  QTimer::singleShot(0, &window, std::move(act));
  // Tied to the window: a timer left over must not end an event loop of a later test.
  QTimer::singleShot(3000, &window, [] { QCoreApplication::exit(1); });
  // The fallback exits with 1 after 3 s, so a path that never ends the loop yields false instead
  // of hanging.
  return QCoreApplication::exec() == 0;
}

TEST_F(MainWindowTest, WithATrayClosingHidesAndExitEnds) {
  auto window = makeWindow();
  // The tray check is replaced before ready, so every close in this test sees a tray.
  window->setTrayAvailableCheck([] { return true; });
  QSignalSpy ready(window.get(), &MainWindow::ready);
  ASSERT_TRUE(ready.wait(2000));

  // With a tray, the close button hides the window without minimising it and does not start the
  // exit.
  window->manager()->sendNotify(window->findControl("closebtn"), "click");
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  EXPECT_FALSE(window->exiting());
  // bringToFront shows the hidden window again, not minimised.
  window->bringToFront();
  EXPECT_TRUE(window->isVisible() && !window->isMinimized());
  window->close();  // the desktop's close acts like the button
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->exiting());

  // Only exitProgram ends the loop here.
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
    // The check reads trayAvailable at each call, so flipping it after ready changes what the next
    // close sees.
    bool trayAvailable = true;
    window->setTrayAvailableCheck([&trayAvailable] { return trayAvailable; });
    QSignalSpy ready(window.get(), &MainWindow::ready);
    ASSERT_TRUE(ready.wait(2000));
    // The tray went away while the program ran: the close follows what is there now.
    trayAvailable = false;
    // Both ways of closing end the loop and leave the window hidden with exiting set.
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
    // Cleared each round so that the previous window's line cannot satisfy the wait below.
    core::clearDebugLog();
    auto window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
    // Both settings must be in place before create, which starts discovery.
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
    // With a tray, a hidden start stays hidden; without one, the window is shown but minimised.
    if (tray) {
      EXPECT_FALSE(window->isVisible());
    } else {
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isMinimized());
    }
    // lParam 1 on the instance message marks another start of the program, which brings the window
    // up in both cases.
    window->sendMessage(messages.instance, 0, 1);  // a second start
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
  }
  transport::VirtualBus::instance().unplug("keyboard");
  core::setDebugLogCapture(false);
}

}  // namespace
}  // namespace zarvix::shell
