// The real program in real processes, on Qt's offscreen platform.

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/process_output.h"

namespace {

using zarvix::testing::waitForLine;

// Each test gets a fresh temporary home. The instances one test starts share its run, config and
// data folders, and different tests never share them.
class ProgramTest : public ::testing::Test {
 protected:
  // A fatal assertion here skips the test body, so no process starts when the temporary folder
  // could not be made.
  void SetUp() override { ASSERT_TRUE(home.isValid()); }

  // Inherits the caller's environment and adds to it. The offscreen platform lets the program make
  // windows without a display. ZARVIX_DEBUG=1 turns on the progress lines the tests look for on
  // stderr. The variable is removed so that a ZARVIX_QUIT_WHEN_READY inherited from the shell
  // cannot end an instance early; only the test that wants it sets it again.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("ZARVIX_DEBUG", "1");
    env.remove("ZARVIX_QUIT_WHEN_READY");
    return env;
  }

  // The run folder is made first because XDG_RUNTIME_DIR points at it and the temporary home
  // starts empty. A failed ASSERT here returns only from this helper, so the calling test goes on
  // after the failure is recorded.
  void start(QProcess& p, const QProcessEnvironment& env) {
    QDir().mkpath(home.filePath("run"));
    p.setProcessEnvironment(env);
    p.setProgram(ZARVIX_CENTER_EXE);
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
  }


  // A later start with plug options; its stderr lands in `err`. -1 when it hangs.
  int runPlugCommand(const QStringList& arguments, QString& err) {
    // Unlike start(), this does not make the run folder. When no instance has started, the folder
    // is missing, which is the case the no-running-instance test checks.
    QProcess p;
    QProcessEnvironment env = environment();
    env.remove("ZARVIX_DEBUG");  // only what the user would see
    p.setProcessEnvironment(env);
    p.start(ZARVIX_CENTER_EXE, arguments);
    // Waits up to 15 s. A hang is killed and reported as -1, so the caller's comparison fails
    // instead of blocking the suite.
    if (!p.waitForFinished(15000)) {
      p.kill();
      p.waitForFinished(1000);
      return -1;
    }
    // Stderr is read only once the process has ended, so it holds the whole message.
    err = QString::fromUtf8(p.readAllStandardError());
    // A crash also gives -1, which differs from the 0 and 2 the tests expect.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // Destroyed after the test body, so the folder outlives the QProcess locals that use it.
  QTemporaryDir home;
};

// ZARVIX_QUIT_WHEN_READY=1 makes the instance leave on its own after starting up. The test needs
// exit code 0 within 10 s.
TEST_F(ProgramTest, StartsHiddenComesUpAndEndsCleanly) {
  QProcess program;
  QProcessEnvironment env = environment();
  env.insert("ZARVIX_QUIT_WHEN_READY", "1");
  start(program, env);
  ASSERT_TRUE(program.waitForFinished(10000));
  const QString err = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << qPrintable(err);
  // The steps of a start, in their order.
  const QStringList expected = {"InitWindow", "写成功！", "main window ready", "退出测试"};
  // Each search starts where the previous line was found, so the lines must appear in this order.
  // A missing line leaves `at` unchanged, so the later lines are still checked. For example, with
  // "InitWindow" at 10, the next line is searched for from 10.
  qsizetype at = 0;
  for (const QString& line : expected) {
    qsizetype found = err.indexOf(line, at);
    EXPECT_GE(found, 0) << qPrintable(line) << " missing or out of order in:\n" << qPrintable(err);
    if (found >= 0) at = found;
  }
}

TEST_F(ProgramTest, SecondStartWakesTheFirstAndEnds) {
  QProcess first;
  start(first, environment());
  QString seen;
  // The second instance is started only once the first has finished starting up.
  ASSERT_TRUE(waitForLine(first, "main window ready", 10000, seen)) << qPrintable(seen);

  QProcess second;
  start(second, environment());
  QElapsedTimer elapsed;
  elapsed.start();
  // The second start must end by itself within 2 s; the first instance keeps running.
  ASSERT_TRUE(second.waitForFinished(2000)) << "the second start must end within 2 s";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_LT(elapsed.elapsed(), 2000);
  EXPECT_TRUE(waitForLine(first, "woken by a second start", 2000, seen)) << qPrintable(seen);

  // terminate() asks politely first; kill() follows so that a stuck instance does not outlive the
  // test.
  first.terminate();
  if (!first.waitForFinished(3000)) first.kill();
}

// ZARVIX_DATA_DIR points the program at a folder holding the real res.xml and a main.xml that does
// not parse. The program must leave normally with a nonzero code, and name the file followed by a
// colon.
TEST_F(ProgramTest, BrokenSkinStopsTheStartWithFileAndLine) {
  // A program folder whose main window skin is not well-formed.
  const QString root = home.filePath("broken");
  QDir().mkpath(root + "/skin/XML");
  QDir().mkpath(root + "/DefaultData");
  QFile::copy(QStringLiteral(ZARVIX_SOURCE_DIR) + "/skin/res.xml", root + "/skin/res.xml");
  QFile broken(root + "/skin/XML/main.xml");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The Label start tag is never closed with '>' before </Window>, so this XML does not parse.
  broken.write("<Window size=\"1000,640\">\n  <VerticalLayout name=\"root\">\n    <Label text=\"x\"\n</Window>\n");
  broken.close();

  QProcess program;
  QProcessEnvironment env = environment();
  env.insert("ZARVIX_DATA_DIR", root);
  start(program, env);
  ASSERT_TRUE(program.waitForFinished(10000));
  const QString err = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  EXPECT_TRUE(err.contains("main.xml:")) << qPrintable(err);
}

// With ZARVIX_VIRTUAL_DEVICES=none, the instance has virtual devices but none plugged. With the
// variable unset, plug commands are refused, as the next test shows.
TEST_F(ProgramTest, PlugCommandsChangeTheVirtualDevicesOfTheRunningInstance) {
  QProcess first;
  QProcessEnvironment env = environment();
  env.insert("ZARVIX_VIRTUAL_DEVICES", "none");
  start(first, env);
  QString seen;
  ASSERT_TRUE(waitForLine(first, "main window ready", 10000, seen)) << qPrintable(seen);

  // The order of the steps matters. Faults on the keyboard work only while it is plugged (from
  // step one until step four), so a later fault on a device that is not plugged must fail.
  struct Step {
    QStringList arguments;
    int exitCode;
    const char* firstSays;  // a line the running instance writes, or what the error says
  } steps[] = {
      {{"--virtual-plug", "keyboard"}, 0, "添加一个键盘设备"},
      {{"--virtual-fault", "keyboard", "stall"}, 0, "virtual devices: fault keyboard stall"},
      {{"--virtual-fault", "keyboard", "none"}, 0, "virtual devices: fault keyboard none"},
      {{"--virtual-unplug", "keyboard"}, 0, "删除一个键盘设备"},
      {{"--virtual-plug", "toaster"}, 2, "unknown virtual device \"toaster\""},
      {{"--virtual-fault", "keyboard", "melt"}, 2, "unknown fault \"melt\""},
      {{"--virtual-fault", "keyboard", "link-off"}, 2, "behind a receiver"},
      {{"--virtual-fault", "headset", "stall"}, 2, "headset is not plugged"},
      {{"--virtual-plug"}, 2, "needs a device name"},
      {{"--virtual-plug", "mouse", "--hidden"}, 2, "unexpected argument \"--hidden\""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(qPrintable(step.arguments.join(' ')));
    QString err;
    // ASSERT stops at the first wrong exit code, because every later step depends on the state the
    // earlier ones left.
    ASSERT_EQ(runPlugCommand(step.arguments, err), step.exitCode) << qPrintable(err);
    // On success, the plug command prints nothing and the running instance logs the change. On
    // failure, the command exits 2 with its own message.
    if (step.exitCode == 0) {
      EXPECT_TRUE(err.isEmpty()) << qPrintable(err);
      EXPECT_TRUE(waitForLine(first, step.firstSays, 5000, seen)) << qPrintable(seen);
    } else {
      // The message is exactly one line: prefixed with the program name and ending in its only
      // newline.
      EXPECT_TRUE(err.startsWith("zarvix-center: ") && err.endsWith('\n') && err.count('\n') == 1) << qPrintable(err);
      EXPECT_TRUE(err.contains(step.firstSays)) << qPrintable(err);
    }
  }

  // A plain second start wakes the window; none of the plug commands before it did.
  QProcess second;
  start(second, environment());
  ASSERT_TRUE(second.waitForFinished(5000));
  ASSERT_TRUE(waitForLine(first, "woken by a second start", 5000, seen)) << qPrintable(seen);
  EXPECT_EQ(seen.count("woken by a second start"), 1) << qPrintable(seen);

  first.terminate();
  if (!first.waitForFinished(3000)) first.kill();
}

// First with no instance at all, then with one started without virtual devices; both cases exit 2.
TEST_F(ProgramTest, PlugCommandsNeedARunningInstanceWithVirtualDevices) {
  QString err;
  EXPECT_EQ(runPlugCommand({"--virtual-plug", "keyboard"}, err), 2);
  EXPECT_TRUE(err.contains("no running instance")) << qPrintable(err);

  QProcess first;
  QProcessEnvironment env = environment();
  // Removing the variable, rather than setting it to "none", leaves the instance with no virtual
  // devices at all.
  env.remove("ZARVIX_VIRTUAL_DEVICES");
  start(first, env);
  QString seen;
  ASSERT_TRUE(waitForLine(first, "main window ready", 10000, seen)) << qPrintable(seen);
  EXPECT_EQ(runPlugCommand({"--virtual-plug", "keyboard"}, err), 2);
  EXPECT_TRUE(err.contains("started without virtual devices")) << qPrintable(err);

  first.terminate();
  if (!first.waitForFinished(3000)) first.kill();
}

// Without a platform or display variables, opening any window would fail. Help, version and option
// errors must finish before the program needs a window system.
TEST_F(ProgramTest, HelpVersionAndAMistakeNeedNoDisplay) {
  QProcessEnvironment env = environment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* out;  // on stdout, or "" for nothing there
    const char* err;  // on stderr, or "" for nothing there
  } cases[] = {
      {{"--help"}, 0, "Usage: zarvix-center [options]", ""},
      {{"--version"}, 0, "zarvix-center ", ""},
      {{"--hidden", "--no-such-option"}, 2, "", "Unknown option 'no-such-option'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZARVIX_CENTER_EXE, c.arguments);
    ASSERT_TRUE(p.waitForFinished(5000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode) << qPrintable(err);
    // An empty expectation string means the stream must stay empty.
    if (*c.out) EXPECT_TRUE(out.contains(c.out)) << qPrintable(out);
    else EXPECT_TRUE(out.isEmpty()) << qPrintable(out);
    // A wrong option also prints the usage text on stderr.
    if (*c.err) EXPECT_TRUE(err.contains(c.err) && err.contains("Usage:")) << qPrintable(err);
    else EXPECT_TRUE(err.isEmpty()) << qPrintable(err);
  }
}

// The keyboard is plugged at start through the environment, so a clean exit must also save its
// profiles. On Unix, QProcess::terminate() sends SIGTERM.
TEST_F(ProgramTest, TerminationSignalEndsThroughTheExitPath) {
  QProcess first;
  QProcessEnvironment env = environment();
  env.insert("ZARVIX_VIRTUAL_DEVICES", "keyboard");
  start(first, env);
  QString seen;
  ASSERT_TRUE(waitForLine(first, "main window ready", 10000, seen)) << qPrintable(seen);
  ASSERT_TRUE(waitForLine(first, "添加一个键盘设备", 5000, seen)) << qPrintable(seen);

  // A mistyped option neither wakes the running instance nor starts another.
  QString err;
  EXPECT_EQ(runPlugCommand({"--bogus"}, err), 2);
  EXPECT_TRUE(err.contains("Unknown option 'bogus'")) << qPrintable(err);

  first.terminate();  // SIGTERM
  ASSERT_TRUE(first.waitForFinished(10000));
  // Adds whatever is still unread on stderr, so the checks below cover the output up to the end.
  seen += QString::fromUtf8(first.readAllStandardError());
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0) << qPrintable(seen);
  EXPECT_TRUE(seen.contains("退出测试")) << qPrintable(seen);
  EXPECT_FALSE(seen.contains("woken by a second start")) << qPrintable(seen);

  // The keyboard's profiles were written in full: documents there, no half-written files.
  QDirIterator files(home.filePath("data"), QDir::Files, QDirIterator::Subdirectories);
  int documents = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    EXPECT_FALSE(path.endsWith(".tmp")) << qPrintable(path);
    // The match is case-sensitive: only ".Json" files inside a keyboard folder count.
    if (path.endsWith(".Json") && path.contains("/keyboard/")) ++documents;
  }
  EXPECT_GT(documents, 0);
}

}  // namespace
