#pragma once

// The one way the program reads and writes its JSON files. Reading never fails loudly:
// a missing, unreadable or unparsable file is a null value. Writing replaces the file
// through a flushed temporary sibling and a rename, so a crash (of the program or of the
// machine) leaves the old or the new document, never a torn one.

#include <json/json.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zarvix::profile {

// Larger files are not profile documents; reading them as empty keeps memory bounded.
inline constexpr std::size_t kMaxJsonFileBytes = 64u << 20;

// One version of a file: a file replaced by a rename or written again differs.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` now; none when it cannot be looked at.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Writes `bytes` to `path` crash-safely: temporary file in the same folder, flushed to
// disk, renamed over the target. The target keeps its permission bits.
// `written` receives the identity of the new file. `stopAfterBytes` stands in for a crash
// (tests only): the temporary file is left with that many bytes and nothing is renamed
// or removed.
inline constexpr std::size_t kNoStop = std::numeric_limits<std::size_t>::max();
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileIdentity* written = nullptr,
                         std::size_t stopAfterBytes = kNoStop);

// The styled text that Store writes (indented, one member per line, UTF-8 as it is) and
// one line end.
std::string styledText(const Json::Value& value);

// "year_month_day_hour_minute_second_milliseconds" of `when` in local time.
std::string formatTimeName(std::chrono::system_clock::time_point when);

class JsonFileStore {
 public:
  // Whole file as bytes; empty when it cannot be opened or read in full. `identity`
  // receives the identity of the file that was read.
  std::string ReadText(const std::string& path, FileIdentity* identity = nullptr) const;

  // Parsed document (comments allowed); null when `text` is not one JSON value.
  Json::Value Parse(std::string_view text) const;

  // Parse(ReadText(path)); null on any failure.
  Json::Value Load(const std::string& path, FileIdentity* identity = nullptr) const;

  // Styled text of `value`, written crash-safely; false when it could not be written.
  bool Store(const std::string& path, const Json::Value& value, FileIdentity* written = nullptr) const;

  // A time-stamp identifier that this process has not handed out before and that no
  // entry of `folder` (when given) uses as its name or as the stem before a '.'.
  std::string NewTimeName(const std::string& folder = {}) const;
  std::string NewTimeName(const std::string& folder, std::chrono::system_clock::time_point now) const;
};

}  // namespace zarvix::profile
