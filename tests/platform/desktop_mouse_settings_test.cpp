/*
 * Checks which desktop mouse settings program DesktopMouseSettings starts and when it refuses.
 * SetUp replaces PATH with one temporary folder, so the class can only find the scripts a test
 * writes there, and TearDown restores the old PATH. Each script records its own path and arguments
 * in a file that `startedWith` waits for.
 */
#include "platform/desktop_mouse_settings.h"

#include "core/debug_log.h"
#include "platform/pump_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zarvix::platform {
namespace {

// PATH points at a folder of stand-in settings programs that write down how they
// were started.
class DesktopMouseSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    savedPath = qgetenv("PATH");
    // Only this folder is on PATH, so no real settings program on the machine can be found.
    qputenv("PATH", QFile::encodeName(bin.path()));
  }
  void TearDown() override { qputenv("PATH", savedPath); }

  void addProgram(const QString& name) {
    QFile script(bin.filePath(name));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The record is written to a .tmp file and then moved into place. The move makes the record
    // appear whole, so `startedWith`, which polls for the file's existence, never reads a
    // half-written one.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + QFile::encodeName(record()) + ".tmp\"\n/bin/mv \"" +
                 QFile::encodeName(record()) + ".tmp\" \"" + QFile::encodeName(record()) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString record() const { return bin.filePath(QStringLiteral("started")); }
  QStringList startedWith() {
    // Waits up to 3000 ms; if the program never ran, opening fails and an empty list is returned.
    pumpUntil([&] { return QFile::exists(record()); }, 3000);
    QFile file(record());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir bin;
  QByteArray savedPath;
};

TEST_F(DesktopMouseSettingsTest, StartsTheFirstSettingsProgramFoundForPagesZeroAndOne) {
  addProgram(QStringLiteral("xfce4-mouse-settings"));
  addProgram(QStringLiteral("kcmshell6"));
  DesktopMouseSettings settings;
  for (int page : {0, 1}) {
    // Removing the record first keeps the second page from passing on the first page's leftover
    // file.
    QFile::remove(record());
    ASSERT_TRUE(settings.open(page)) << page;
    // Two programs are present, yet the one added second is expected, so the choice follows the
    // class's own search order, not the order of the files. The first recorded line is the full
    // path because the shell was started through the PATH lookup.
    EXPECT_EQ(startedWith(), (QStringList{bin.filePath(QStringLiteral("kcmshell6")), QStringLiteral("kcm_mouse")}))
        << page;
  }
}

TEST_F(DesktopMouseSettingsTest, OtherPagesStartNothing) {
  addProgram(QStringLiteral("gnome-control-center"));
  DesktopMouseSettings settings;
  EXPECT_FALSE(settings.open(2));
  EXPECT_FALSE(settings.open(-1));
  // Waits 200 ms so a program started by mistake would have had time to write its record.
  pumpUntil([] { return false; }, 200);
  EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(DesktopMouseSettingsTest, NoKnownProgramIsReported) {
  // Nothing is added to bin, so the search finds nothing and must say so in the log.
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  DesktopMouseSettings settings;
  EXPECT_FALSE(settings.find().has_value());
  EXPECT_FALSE(settings.open(0));
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("mouse settings") != std::string::npos; }));
}

}  // namespace
}  // namespace zarvix::platform
