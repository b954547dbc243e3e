/*
 * Tests SettingsStore, which keeps a numeric language id under one INI group in a settings file.
 * Each test gets a fresh temporary folder, and the file path points into a subfolder that does not
 * exist yet. The tests cover a missing file, round trips, malformed and binary content, leaving
 * other groups alone, unwritable targets and replacing the file whole. Most stores are built fresh
 * or read again after a write, so each result comes from disk and not from memory. The last test
 * sets XDG_CONFIG_HOME to check the default location and group, then restores it.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zarvix::platform {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // The subfolder is absent at first, so a successful write means the store made it.
  QString path() const { return dir_.filePath(QStringLiteral("zarvix-center/settings.ini")); }

  // Puts a raw value under the store's key, the way a hand edit would.
  void writeRaw(const QString& value) {
    // Bypasses SettingsStore so the test can plant any text, including values the store would
    // never write.
    QSettings settings(path(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(SettingsStore::kDefaultGroup));
    settings.setValue(QLatin1String(SettingsStore::kLanguageKey), value);
    settings.endGroup();
    // Flushing and checking the status means a setup failure cannot pass for the store rejecting
    // the value.
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
  }

  QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, MissingFileReadsAsNothingAndStaysMissing) {
  SettingsStore store(QLatin1String(SettingsStore::kDefaultGroup), path());
  EXPECT_EQ(store.readLanguage(), std::nullopt);
  // Reading must not create the file or its folder.
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsStoreTest, WrittenLanguageReadsBack) {
  // Covers both ends of the 32-bit unsigned range and two values in between; a new store reads
  // each value, so it comes back from the file.
  for (uint32_t id : {0u, 1033u, 2052u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(SettingsStore(QLatin1String(SettingsStore::kDefaultGroup), path()).writeLanguage(id));
    EXPECT_EQ(SettingsStore(QLatin1String(SettingsStore::kDefaultGroup), path()).readLanguage(), id);
  }
}

TEST_F(SettingsStoreTest, ValuesThatAreNotALanguageNumberReadAsNothing) {
  // One store object serves every value, so each readLanguage call has to read the file again.
  SettingsStore store(QLatin1String(SettingsStore::kDefaultGroup), path());
  // Rejects empty text, letters, a sign, hex, 2^32 (one above the largest 32-bit value), a far
  // overflow, trailing junk, a fraction and an explicit plus.
  for (const char* value : {"", "abc", "-1", "0x804", "4294967296", "99999999999999999999", "12abc", "2052.5", "+2052"}) {
    SCOPED_TRACE(value);
    writeRaw(QString::fromLatin1(value));
    EXPECT_EQ(store.readLanguage(), std::nullopt);
  }
}

TEST_F(SettingsStoreTest, BinaryJunkFileReadsAsNothing) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray junk(4096, '\0');
  // A fixed formula fills the bytes, so a failure repeats the same way on every run.
  for (int i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251);
  file.write(junk);
  file.close();
  EXPECT_EQ(SettingsStore(QLatin1String(SettingsStore::kDefaultGroup), path()).readLanguage(), std::nullopt);
}

TEST_F(SettingsStoreTest, GroupsAreKeptApartAndOtherKeysSurviveAWrite) {
  {
    // In QSettings a "/" in a key names the group. The block ends before the store opens the file,
    // so the destructor has already synced these values to disk.
    QSettings settings(path(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Other window/LANGUAGE"), 1041);
    settings.setValue(QStringLiteral("TALMO RT510X keyboard/SKIN"), QStringLiteral("dark"));
  }
  SettingsStore store(QLatin1String(SettingsStore::kDefaultGroup), path());
  // A LANGUAGE key in another group must not show through under the default group.
  EXPECT_EQ(store.readLanguage(), std::nullopt);
  ASSERT_TRUE(store.writeLanguage(2052));

  QSettings settings(path(), QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("Other window/LANGUAGE")).toInt(), 1041);
  EXPECT_EQ(settings.value(QStringLiteral("TALMO RT510X keyboard/SKIN")).toString(), QStringLiteral("dark"));
  // The group is chosen by the constructor, so the same file serves both stores.
  EXPECT_EQ(SettingsStore(QStringLiteral("Other window"), path()).readLanguage(), 1041u);
}

TEST_F(SettingsStoreTest, UnwritableLocationFailsTheWrite) {
  QFile blocker(dir_.filePath(QStringLiteral("a-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString cases[] = {
      blocker.fileName() + QStringLiteral("/settings.ini"),  // parent is a file
      dir_.path(),                                           // the path is a folder
  };
  for (const QString& where : cases) {
    SCOPED_TRACE(where.toStdString());
    SettingsStore store(QLatin1String(SettingsStore::kDefaultGroup), where);
    EXPECT_FALSE(store.writeLanguage(2052));
    // A failed write leaves nothing to read back.
    EXPECT_EQ(store.readLanguage(), std::nullopt);
  }
}

TEST_F(SettingsStoreTest, WriteReplacesTheFileInsteadOfRewritingIt) {
  SettingsStore store(QLatin1String(SettingsStore::kDefaultGroup), path());
  ASSERT_TRUE(store.writeLanguage(1033));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);

  ASSERT_TRUE(store.writeLanguage(2052));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
  // A new inode means a temporary file was renamed over the old one: a reader
  // or a crash never meets a half-written file.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Hidden files count as well: no temporary file may remain beside the settings file.
  EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("settings.ini")});
  EXPECT_EQ(store.readLanguage(), 2052u);
}

TEST(SettingsStoreLocation, FollowsXdgConfigHome) {
  // The environment is shared by the whole process, so the old value is saved here and put back at
  // the end.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/tmp/zarvix-config-test");
  EXPECT_EQ(SettingsStore::defaultFilePath(), QStringLiteral("/tmp/zarvix-config-test/zarvix-center/settings.ini"));
  EXPECT_EQ(SettingsStore().filePath(), SettingsStore::defaultFilePath());
  EXPECT_EQ(SettingsStore().group(), QStringLiteral("TALMO RT510X keyboard"));
  // Keeps "was unset" apart from "was set to empty" when restoring.
  if (had)
    qputenv("XDG_CONFIG_HOME", saved);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zarvix::platform
