/*
 * Checks how a program folder holding skins, default data and fonts is located: a data-directory
 * environment variable first, then a share folder beside an installed executable, then a source
 * tree. SetUp builds both layouts under a temporary folder, and TearDown removes it and clears the
 * variable. Every returned directory ends in a slash.
 */
#include "core/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zarvix::core {
namespace {
namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the test binary apart, and remove_all clears
    // whatever an earlier run left behind.
    base = fs::path(::testing::TempDir()) / ("zarvix-folder-" + std::to_string(::getpid()));
    fs::remove_all(base);
    // Installed: prefix/bin/zarvix-center and prefix/share/zarvix-center/...
    fs::create_directories(base / "prefix/bin");
    fs::create_directories(base / "prefix/share/zarvix-center/skin");
    fs::create_directories(base / "prefix/share/zarvix-center/DefaultData");
    // A source tree.
    fs::create_directories(base / "src/skin");
    fs::create_directories(base / "src/data/DefaultData");
    ::unsetenv(kDataDirVariable);
  }
  void TearDown() override {
    ::unsetenv(kDataDirVariable);
    fs::remove_all(base);
  }
  fs::path base;
};

TEST_F(ProgramFolderTest, PrefersVariableThenInstalledThenSourceTree) {
  const std::string exe = (base / "prefix/bin/zarvix-center").string();
  const std::string source = (base / "src").string();

  ProgramFolder installed = locateProgramFolder(exe, source);
  EXPECT_EQ(installed.skinDir, (base / "prefix/share/zarvix-center/skin/").string());
  EXPECT_EQ(installed.defaultDataDir, (base / "prefix/share/zarvix-center/DefaultData/").string());

  // No share folder lies beside this build path, so the lookup falls back to the source tree.
  ProgramFolder fromBuild = locateProgramFolder((base / "build/zarvix-center").string(), source);
  EXPECT_EQ(fromBuild.skinDir, (base / "src/skin/").string());
  EXPECT_EQ(fromBuild.defaultDataDir, (base / "src/data/DefaultData/").string());
  // Font is never created, so fontDir comes from the root and is not looked up on disk.
  EXPECT_EQ(fromBuild.fontDir, (base / "src/data/Font/").string());

  ::setenv(kDataDirVariable, source.c_str(), 1);
  // The variable alone finds the folder, even though the source argument is empty.
  EXPECT_EQ(locateProgramFolder(exe, "").root, (base / "src/").string());

  // A variable naming no program folder is passed over.
  ::setenv(kDataDirVariable, (base / "nowhere").c_str(), 1);
  EXPECT_EQ(locateProgramFolder(exe, source).root, (base / "prefix/share/zarvix-center/").string());
}

TEST_F(ProgramFolderTest, NothingWhenNoFolderHasSkins) {
  EXPECT_TRUE(programFolderAt("").root.empty());
  // prefix holds bin and share but no skin folder of its own, so it is not a program folder.
  EXPECT_TRUE(programFolderAt((base / "prefix").string()).root.empty());
  EXPECT_TRUE(locateProgramFolder("", (base / "nowhere").string()).skinDir.empty());
}

}  // namespace
}  // namespace zarvix::core
