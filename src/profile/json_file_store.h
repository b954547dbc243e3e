#pragma once

// The one way the program reads and writes its JSON files. Read() tells a missing file
// from one that cannot be read (left alone) and from one that was read but is no JSON
// document (the only kind a caller may repair); Load() is the quiet form, null on any
// failure. Writing replaces the file through a flushed temporary sibling and a rename,
// so a crash (of the program or of the machine) leaves the old or the new document,
// never a torn one.

#include <json/json.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Writes `bytes` to `path` crash-safely: temporary file ".<name>.<pid>-<n>.tmp" in the
// same folder, flushed to disk, renamed over the target. The target keeps its permission
// bits. `written` receives the identity of the new file. A crash leaves its temporary
// file behind; a later successful write of the same target removes those whose process
// is gone and that are over a minute old.
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileIdentity* written = nullptr);

// The steps of writeFileAtomically, in order.
enum class WriteStep {
  TemporaryCreated,  // the temporary file exists, empty
  TemporaryWritten,  // it holds every byte
  TemporaryFlushed,  // they are on the disk
  Renamed,           // it has replaced the target
};
// Called after each step of every write with the target's path, so that tests can stop a
// writing process between any two steps (or within the write of the bytes). Null, the
// default, calls nothing.
using WriteStepObserver = void (*)(WriteStep step, const std::string& path);
void setWriteStepObserver(WriteStepObserver observer);

// The styled text that Store writes (indented, one member per line, UTF-8 as it is) and
// one line end.
std::string styledText(const Json::Value& value);

// "year_month_day_hour_minute_second_milliseconds" of `when` in local time.
std::string formatTimeName(std::chrono::system_clock::time_point when);

enum class ReadStatus {
  Ok,          // read in full and, for Read(), one JSON document
  Missing,     // no such file
  Empty,       // a regular file of no bytes
  Unreadable,  // cannot be opened or read, not a regular file, or over kMaxJsonFileBytes
  Malformed,   // read in full, but not one JSON document (Read() only)
};
const char* readStatusName(ReadStatus status);

struct TextRead {
  ReadStatus status = ReadStatus::Missing;
  std::string text;
  FileIdentity identity;
  std::string reason;  // why it is not Ok, for the debug log and messages
};

struct JsonRead {
  ReadStatus status = ReadStatus::Missing;
  Json::Value value;
  FileIdentity identity;
  std::string reason;
  bool ok() const { return status == ReadStatus::Ok; }
  // Read in full and not what was expected: the one state that may be moved aside and
  // written anew. A file that could not be read is never written over.
  bool repairable() const { return status == ReadStatus::Malformed; }
};

class JsonFileStore {
 public:
  // The whole file. Opened without blocking and refused unless it is a regular file of
  // at most kMaxJsonFileBytes, so a FIFO or a device node never hangs the caller.
  TextRead ReadFile(const std::string& path) const;
  // ReadFile(path).text; empty on any failure. `identity` receives the identity of the
  // file that was read.
  std::string ReadText(const std::string& path, FileIdentity* identity = nullptr) const;

  // Parsed document (comments allowed, a leading byte order mark skipped); null when
  // `text` is not exactly one JSON value: trailing content after it is refused, so a
  // second document can never be dropped silently by the next save.
  Json::Value Parse(std::string_view text, std::string* error = nullptr) const;

  // ReadFile, then Parse: Ok, or why not.
  JsonRead Read(const std::string& path) const;

  // Read(path).value: null on any failure.
  Json::Value Load(const std::string& path, FileIdentity* identity = nullptr) const;

  // Styled text of `value`, written crash-safely; false when it could not be written.
  bool Store(const std::string& path, const Json::Value& value, FileIdentity* written = nullptr) const;

  // A time-stamp identifier that this process has not handed out before and that no
  // entry of `folder` (when given) uses as its name or as the stem before a '.'.
  std::string NewTimeName(const std::string& folder = {}) const;
  std::string NewTimeName(const std::string& folder, std::chrono::system_clock::time_point now) const;
};

}  // namespace zarvix::profile
