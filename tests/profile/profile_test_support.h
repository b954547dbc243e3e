/*
 * Gives each test a private empty folder under the gtest temporary directory, named from the
 * process id and the running test, which is cleared before use and removed afterwards. Byte-exact
 * file helpers and JSON parsing and loading through JsonFileStore go with it, so tests can set up
 * and check profile files directly.
 */
#pragma once

// A private folder per test, and small file helpers for the profile tests.

#include "profile/json_file_store.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarvix::profile::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  // The pid and suite.test name keep test processes and tests apart; '/' is replaced because gtest
  // parameterised names contain it, and outside a test the name falls back to "profile".
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "profile";
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::path(::testing::TempDir()) / ("zarvix-profile-" + std::to_string(::getpid()) + "-" + name);
    // Clears anything left by an earlier run that used the same pid and name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
  }
  // Not copyable: two owners would remove the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Names of the entries in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// Binary and trunc, so the file holds exactly these bytes; an empty string leaves a zero-byte
// file. Failures are not reported.
inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Json::Value parse(const std::string& text) {
  // A null result counts as a parse failure; the test fails without stopping, and the null is
  // still returned.
  Json::Value value = JsonFileStore().Parse(text);
  EXPECT_FALSE(value.isNull()) << "test document does not parse:\n" << text;
  return value;
}

inline Json::Value loadFile(const std::string& path) { return JsonFileStore().Load(path); }

}  // namespace zarvix::profile::testing
