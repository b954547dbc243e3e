/*
 * Reads, parses and writes the program's JSON files and hands out time-stamp names. Reading goes
 * ReadFile → Parse inside Read; ReadText and Load are thin wrappers that keep only the text or
 * value, and report the identity only on Ok. Writing goes Store → styledText →
 * writeFileAtomically, which creates an exclusive temporary sibling, writes and flushes it,
 * records its identity, closes it and renames it over the target. Each of those steps is reported
 * to the optional observer, and leftovers of crashed writes are swept afterwards. NewTimeName
 * checks candidates against the folder's entries and against a process-wide set of issued names
 * guarded by a mutex.
 */
#include "profile/json_file_store.h"

#include "core/debug_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

namespace zarvix::profile {

namespace {

// Gives a folder that can always be opened: "a/b/c.json" gives "a/b", "c.json" gives "." and
// "/c.json" gives "/".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "a/b/c.json" gives "c.json"; a path without '/' is returned whole.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and any
// other error returns false with errno left for the caller's log.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A fresh, exclusively created sibling of `path`; -1 when none could be created.
int createTemporarySibling(const std::string& path, std::string& tempPath) {
  // Shared by all threads, so two concurrent writes from one process get different names even
  // though the pid is the same.
  static std::atomic<unsigned> counter{0};
  // For "a/doc.json" the base is "a/.doc.json.", giving names like "a/.doc.json.1234-0.tmp", the
  // pattern temporaryWriter parses back.
  const std::string base = folderOf(path) + "/." + fileNameOf(path) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = base + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    // O_EXCL makes creation fail with EEXIST instead of reusing another writer's file. Mode 0666
    // is reduced by the umask and later replaced by the target's bits.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash leads to another attempt; any other error returns -1 at once, with errno
    // kept for the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Atomic because setWriteStepObserver may run while other threads write; reachedStep needs only
// the pointer value, hence its relaxed load.
std::atomic<WriteStepObserver> gWriteStepObserver{nullptr};

void reachedStep(WriteStep step, const std::string& path) {
  if (const WriteStepObserver observer = gWriteStepObserver.load(std::memory_order_relaxed)) observer(step, path);
}

// Empty text is refused, so a middle like "-5", whose first half is empty, yields no pid.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is a temporary file of a write of the file named
// `target` ("." + target + ".<pid>-<n>.tmp"); 0 otherwise.
pid_t temporaryWriter(std::string_view name, const std::string& target) {
  // prefix counts the leading '.' and the '.' after the target: for target "doc.json" the pid
  // starts at index 10.
  constexpr std::string_view kSuffix = ".tmp";
  const std::size_t prefix = target.size() + 2;
  // At least one byte must lie between the prefix and ".tmp", so ".doc.json..tmp" is refused.
  if (name.size() <= prefix + kSuffix.size() || name[0] != '.' || name.substr(1, target.size()) != target ||
      name[prefix - 1] != '.' || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return 0;
  const std::string_view middle = name.substr(prefix, name.size() - prefix - kSuffix.size());
  const std::size_t dash = middle.find('-');
  // Both halves must be digits and the pid at most nine digits, so std::stol can neither overflow
  // nor throw; ".doc.json.12-x.tmp" gives 0.
  if (dash == std::string_view::npos || !allDigits(middle.substr(0, dash)) || !allDigits(middle.substr(dash + 1)) ||
      dash > 9)
    return 0;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

// Left by writes that crashed. The age spares a write in progress whose process only
// looks gone from here (another pid namespace, another machine on a shared folder).
constexpr int64_t kStaleTemporarySeconds = 60;

// Removes an entry only when it matches this target's temporary pattern and belongs to another
// pid. That pid must be gone (kill with signal 0 gives ESRCH), and the entry must be a regular
// file at least kStaleTemporarySeconds old.
void removeStaleTemporaries(const std::string& path) {
  const std::string target = fileNameOf(path);
  DIR* dir = ::opendir(folderOf(path).c_str());
  if (dir == nullptr) return;
  const pid_t self = ::getpid();
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = temporaryWriter(entry->d_name, target);
    // A temporary with this process's own pid may belong to a concurrent write in another thread.
    if (writer <= 0 || writer == self) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to signal
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW inspects a link itself, so a symbolic link is skipped rather than judged
    // by its target.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    // A file modified 59 seconds ago is kept; one 60 or more seconds old is removed.
    if (now - info.st_mtim.tv_sec < kStaleTemporarySeconds) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
      ZARVIX_DEBUG_LOG(std::string("JsonFileStore: removed the leftover of a crashed write: ") + entry->d_name);
  }
  ::closedir(dir);
}

// gIssuedMutex guards the set from issuedNames; the set lives as long as the process and only
// grows, by one name per NewTimeName call.
std::mutex gIssuedMutex;
std::set<std::string>& issuedNames() {
  static std::set<std::string> names;
  return names;
}

// Names in `folder` and their stems before the first '.'.
std::unordered_set<std::string> namesInFolder(const std::string& folder) {
  std::unordered_set<std::string> names;
  // An empty or unopenable folder yields no names, so only the issued names are avoided.
  if (folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    names.insert(name);
    // dot > 0 keeps a hidden name like ".x.json" from adding an empty stem; "abc.json" adds both
    // "abc.json" and "abc".
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) names.insert(name.substr(0, dot));
  }
  ::closedir(dir);
  return names;
}

// Device and inode tell files apart; size and nanosecond modification time tell versions of one
// file apart.
FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

// stat follows symbolic links, so a link yields the identity of the file it points to.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

void setWriteStepObserver(WriteStepObserver observer) { gWriteStepObserver.store(observer); }

// The order create, write, fsync, close, rename means the target is replaced only once its new
// bytes are on disk. Every failure unlinks the temporary and leaves the target as it was.
bool writeFileAtomically(const std::string& path, std::string_view bytes, FileIdentity* written) {
  std::string tempPath;
  const int fd = createTemporarySibling(path, tempPath);
  if (fd < 0) {
    ZARVIX_DEBUG_LOG("JsonFileStore: cannot create a file beside " + path + ": " + std::strerror(errno));
    return false;
  }
  reachedStep(WriteStep::TemporaryCreated, path);

  struct stat target {};
  // Copies only the permission bits (07777) of an existing regular target; a new target keeps the
  // mode open() gave it, and a failing fchmod is ignored.
  if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) ::fchmod(fd, target.st_mode & 07777);

  auto fail = [&](const char* step) {
    ZARVIX_DEBUG_LOG(std::string("JsonFileStore: ") + step + " failed for " + path + ": " + std::strerror(errno));
    ::unlink(tempPath.c_str());
    return false;
  };
  // close may change errno, so the write or fsync error is saved and restored for fail's log line.
  auto failOpen = [&](const char* step) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return fail(step);
  };
  if (!writeAll(fd, bytes.data(), bytes.size())) return failOpen("write");
  reachedStep(WriteStep::TemporaryWritten, path);
  if (::fsync(fd) != 0) return failOpen("flush");
  reachedStep(WriteStep::TemporaryFlushed, path);
  if (written != nullptr) {
    // The rename keeps the inode and the modification time, so this is the target's identity.
    struct stat info {};
    // If fstat fails, *written keeps whatever it held before.
    if (::fstat(fd, &info) == 0) *written = identityOf(info);
  }
  // A failing close can report a failed write-back, so the temporary is not renamed in.
  if (::close(fd) != 0) return fail("close");
  // The folder is not flushed: after a power loss the rename may be undone, which leaves
  // the old document, whole; flushing it would cost every save a second disk wait.
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail("rename");
  reachedStep(WriteStep::Renamed, path);
  // Runs only after a successful rename, so a failed write never deletes anything.
  removeStaleTemporaries(path);
  return true;
}

std::string styledText(const Json::Value& value) {
  // The builder's styled writer rather than Json::StyledWriter: that one cuts member names
  // at a NUL byte and rewrites bytes that are not valid UTF-8, so a document would not
  // come back as it was read.
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "   ";
    // Writes back the comments the reader kept, so comments in an edited file survive a save.
    b["commentStyle"] = "All";
    b["emitUTF8"] = true;
    // Seventeen significant digits let every double be read back as the same value.
    b["precision"] = 17;
    b["precisionType"] = "significant";
    return b;
  }();
  std::string text = Json::writeString(builder, value);
  text += '\n';
  return text;
}

std::string formatTimeName(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  long long seconds = ms / 1000;
  long long millis = ms % 1000;
  // Before the epoch, C++ division leaves a negative remainder: -1500 ms gives -1 s and -500,
  // corrected here to -2 s and 500 ms.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return buffer;
}

const char* readStatusName(ReadStatus status) {
  switch (status) {
    case ReadStatus::Ok: return "ok";
    case ReadStatus::Missing: return "missing";
    case ReadStatus::Empty: return "empty";
    case ReadStatus::Unreadable: return "unreadable";
    case ReadStatus::Malformed: return "malformed";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

// Type and size are checked with fstat on the open descriptor, so they describe the file that is
// actually read, not whatever the path names later.
TextRead JsonFileStore::ReadFile(const std::string& path) const {
  TextRead read;
  // Clears any partly read text, so a refused read never carries bytes. A Missing file is not
  // logged because an absent file is an ordinary case.
  auto refuse = [&](ReadStatus status, std::string reason) {
    read.status = status;
    read.reason = std::move(reason);
    read.text.clear();
    if (status != ReadStatus::Missing) ZARVIX_DEBUG_LOG("readjsonFile: " + path + ": " + read.reason);
    return read;
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ZARVIX_DEBUG_LOG("readjsonFile 错误吗：：" + std::to_string(error));
    // ENOTDIR, where a component of the path is a file, is reported as Missing just like ENOENT.
    if (error == ENOENT || error == ENOTDIR) return refuse(ReadStatus::Missing, "no such file");
    return refuse(ReadStatus::Unreadable, std::strerror(error));
  }
  ZARVIX_DEBUG_LOG("readjsonFile 错误吗：：0");
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return refuse(ReadStatus::Unreadable, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(ReadStatus::Unreadable, "not a regular file");
  }
  // Checked before the resize, so an oversized file never allocates its size.
  if (static_cast<std::size_t>(info.st_size) > kMaxJsonFileBytes) {
    ::close(fd);
    return refuse(ReadStatus::Unreadable, "larger than " + std::to_string(kMaxJsonFileBytes) + " bytes");
  }
  read.text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  int error = 0;
  // Reads until st_size bytes are in; EINTR retries, while an error or end of file (0) stops
  // early.
  while (done < read.text.size()) {
    const ssize_t n = ::read(fd, read.text.data() + done, read.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank while being read ends here as Unreadable; one that grew is read only up to
  // its fstat size.
  if (done != read.text.size())  // a short read is no document
    return refuse(ReadStatus::Unreadable, error != 0 ? std::strerror(error) : "shorter than its size");
  // The identity comes from the fstat taken before the read, so a later replacement shows as a
  // different identity.
  read.identity = identityOf(info);
  read.status = ReadStatus::Ok;
  if (read.text.empty()) {
    read.status = ReadStatus::Empty;
    read.reason = "no bytes";
  }
  return read;
}

// The text is empty on every failure: refuse clears it, and an Empty read has none.
std::string JsonFileStore::ReadText(const std::string& path, FileIdentity* identity) const {
  TextRead read = ReadFile(path);
  if (identity != nullptr && read.status == ReadStatus::Ok) *identity = read.identity;
  return std::move(read.text);
}

Json::Value JsonFileStore::Parse(std::string_view text, std::string* error) const {
  // Files edited with some Windows editors start with a byte order mark.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Text that is only a byte order mark also counts as no text.
  if (text.empty()) {
    if (error != nullptr) *error = "no text";
    return Json::Value();
  }
  // Built once, on first use; C++ makes that initialisation thread-safe. Each call still creates
  // its own CharReader.
  static const Json::CharReaderBuilder builder = [] {
    Json::CharReaderBuilder b;
    b["allowComments"] = true;
    b["failIfExtra"] = true;  // "{} {}" is no document
    // Nesting deeper than this makes the reader throw, which the catch below turns into an error.
    b["stackLimit"] = 1000;
    return b;
  }();
  Json::Value root;
  std::string errors;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      if (error != nullptr) *error = errors.empty() ? "not JSON" : errors;
      return Json::Value();
    }
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();  // nesting beyond the reader's depth limit
    return Json::Value();
  }
  return root;
}

JsonRead JsonFileStore::Read(const std::string& path) const {
  TextRead text = ReadFile(path);
  JsonRead read;
  read.status = text.status;
  read.identity = text.identity;
  read.reason = std::move(text.reason);
  if (text.status != ReadStatus::Ok) return read;
  std::string error;
  read.value = Parse(text.text, &error);
  // A file holding just null stays Ok with a null value, since Parse sets no error for it.
  if (read.value.isNull() && !error.empty()) {
    read.status = ReadStatus::Malformed;
    read.reason = std::move(error);
    ZARVIX_DEBUG_LOG("readjsonFile: " + path + " is no JSON document: " + read.reason);
  }
  return read;
}

Json::Value JsonFileStore::Load(const std::string& path, FileIdentity* identity) const {
  JsonRead read = Read(path);
  // On failure the caller's previous identity is left untouched.
  if (identity != nullptr && read.ok()) *identity = read.identity;
  return std::move(read.value);
}

bool JsonFileStore::Store(const std::string& path, const Json::Value& value, FileIdentity* written) const {
  return writeFileAtomically(path, styledText(value), written);
}

std::string JsonFileStore::NewTimeName(const std::string& folder) const {
  return NewTimeName(folder, std::chrono::system_clock::now());
}

// The folder is listed before taking the lock, so a slow directory read does not hold up other
// callers.
std::string JsonFileStore::NewTimeName(const std::string& folder, std::chrono::system_clock::time_point now) const {
  const std::unordered_set<std::string> taken = namesInFolder(folder);
  std::lock_guard lock(gIssuedMutex);
  std::set<std::string>& issued = issuedNames();
  // Within one millisecond, or after the clock went back, the next free millisecond is used.
  std::string name = formatTimeName(now);
  // If the name for `now` is issued or present in the folder, now+1 ms is tried, then now+2 ms,
  // until a name is free.
  for (int step = 1; issued.count(name) != 0 || taken.count(name) != 0; ++step)
    name = formatTimeName(now + std::chrono::milliseconds(step));
  // Recorded before any file exists, so a second call in the same millisecond gets the next name.
  issued.insert(name);
  return name;
}

}  // namespace zarvix::profile
