// The real program on a Wayland desktop: a headless weston in a private runtime folder.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "support/process_output.h"

#include <atomic>

namespace {

using zarvix::testing::waitForLine;

// A compositor for the length of one test; stopped on every way out of it.
class HeadlessWeston {
 public:
  HeadlessWeston() {
    static std::atomic<int> counter{0};
    socket_ = QStringLiteral("zarvix-wl-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
  }
  ~HeadlessWeston() {
    if (weston_.state() == QProcess::NotRunning) return;
    weston_.terminate();
    if (!weston_.waitForFinished(3000)) {
      weston_.kill();
      weston_.waitForFinished(1000);
    }
  }
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;

  // Empty when the compositor runs; otherwise why it does not.
  QString start() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (exe.isEmpty()) return QStringLiteral("weston is not installed");
    if (!runtime_.isValid()) return QStringLiteral("no temporary folder");
    // Wayland clients refuse a runtime folder others can read.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}) env.remove(name);
    weston_.setProcessEnvironment(env);
    weston_.setProcessChannelMode(QProcess::MergedChannels);
    weston_.start(exe, {"--no-config", "--backend=headless-backend.so", "--idle-time=0", "--socket=" + socket_});
    if (!weston_.waitForStarted(3000)) return QStringLiteral("weston did not start: ") + weston_.errorString();
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
      if (QFileInfo::exists(runtime_.filePath(socket_))) return {};
      if (weston_.state() == QProcess::NotRunning) break;
      QThread::msleep(50);
    }
    return QStringLiteral("weston's socket never appeared:\n") + QString::fromUtf8(weston_.readAll());
  }

  QString socket() const { return socket_; }
  QString runtimeDir() const { return runtime_.path(); }

 private:
  QTemporaryDir runtime_;
  QString socket_;
  QProcess weston_;
};

class WaylandStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    const QString reason = weston.start();
    if (!reason.isEmpty()) GTEST_SKIP() << qPrintable(reason);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No X server to fall back on: whatever runs here runs on Wayland.
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("WAYLAND_DISPLAY", weston.socket());
    env.insert("XDG_RUNTIME_DIR", weston.runtimeDir());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("ZARVIX_DEBUG", "1");
    env.insert("ZARVIX_VIRTUAL_DEVICES", "keyboard");
    env.remove("ZARVIX_QUIT_WHEN_READY");
    return env;
  }

  static void start(QProcess& p, const QProcessEnvironment& env) {
    p.setProcessEnvironment(env);
    p.setProgram(ZARVIX_CENTER_EXE);
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
  }

  // Ends a program that outlived its test so that it does not hold the compositor.
  static void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished(1000);
  }


  // What Qt says when the program asks the window system for something it lacks.
  static void expectNoWindowSystemComplaints(const QString& err) {
    for (const char* sign : {"qt.qpa.xcb", "could not connect to display", "does not support", "wrong permissions"})
      EXPECT_FALSE(err.contains(QLatin1String(sign), Qt::CaseInsensitive)) << sign << " in:\n" << qPrintable(err);
  }

  QTemporaryDir home;
  HeadlessWeston weston;  // declared last: ends after the fixture's processes
};

TEST_F(WaylandStartTest, ComesUpWithAKeyboardAndEndsCleanly) {
  QProcess program;
  QProcessEnvironment env = environment();
  env.insert("ZARVIX_QUIT_WHEN_READY", "1");
  start(program, env);
  const bool finished = program.waitForFinished(20000);
  const QString err = QString::fromUtf8(program.readAllStandardError());
  stop(program);
  ASSERT_TRUE(finished) << "still running after 20 s:\n" << qPrintable(err);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(err);
  EXPECT_EQ(program.exitCode(), 0) << qPrintable(err);
  const QStringList expected = {"InitWindow", "添加一个键盘设备", "main window ready", "退出测试"};
  qsizetype at = 0;
  for (const QString& line : expected) {
    const qsizetype found = err.indexOf(line, at);
    EXPECT_GE(found, 0) << qPrintable(line) << " missing or out of order in:\n" << qPrintable(err);
    if (found >= 0) at = found;
  }
  expectNoWindowSystemComplaints(err);
}

TEST_F(WaylandStartTest, SecondStartShowsTheWindowWhereItCannotBePlaced) {
  // Showing, raising and centring the window: Wayland leaves the place to the compositor.
  QProcess first;
  start(first, environment());
  QString seen;
  ASSERT_TRUE(waitForLine(first, "main window ready", 20000, seen)) << qPrintable(seen);

  QProcess second;
  start(second, environment());
  const bool secondEnded = second.waitForFinished(5000);
  stop(second);
  EXPECT_TRUE(secondEnded);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitForLine(first, "woken by a second start", 5000, seen)) << qPrintable(seen);

  first.terminate();
  const bool firstEnded = first.waitForFinished(10000);
  seen += QString::fromUtf8(first.readAllStandardError());
  stop(first);
  ASSERT_TRUE(firstEnded) << qPrintable(seen);
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << qPrintable(seen);
  EXPECT_EQ(first.exitCode(), 0) << qPrintable(seen);
  expectNoWindowSystemComplaints(seen);
}

}  // namespace
