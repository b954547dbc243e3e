/*
 * Moves an unusable file aside under a time-stamped name without overwriting any existing file,
 * trying numbered variants while a name is taken.
 */
#include "profile/kept_copies.h"

#include "core/debug_log.h"
#include "profile/json_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zarvix::profile {

namespace {

constexpr int kMaxCounter = 1000;

// Renames without replacing: false with EEXIST when `to` exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the existence check and the rename one step; EINVAL or ENOSYS mean the
  // flag is not supported there.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: look first (only this process names kept copies).
  struct stat info {};
  // lstat does not follow links, so a dangling link at `to` also counts as taken.
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::optional<std::string> keepAside(const std::string& path, const std::string& tag,
                                     std::chrono::system_clock::time_point now) {
  const std::string stem = path + tag + "-" + formatTimeName(now);
  // Try 1 uses the bare stem and later tries add "-2" up to "-1000". Any error other than EEXIST
  // stops at once, and errno then holds the reason logged.
  for (int counter = 1; counter <= kMaxCounter; ++counter) {
    const std::string aside = counter == 1 ? stem : stem + "-" + std::to_string(counter);
    if (renameNoReplace(path, aside)) {
      ZARVIX_DEBUG_LOG("kept " + path + " as " + aside);
      return aside;
    }
    if (errno != EEXIST) break;
  }
  ZARVIX_DEBUG_LOG("cannot keep " + path + " aside (" + std::strerror(errno) + "); left unchanged");
  return std::nullopt;
}

std::optional<std::string> keepAside(const std::string& path, const std::string& tag) {
  return keepAside(path, tag, std::chrono::system_clock::now());
}

}  // namespace zarvix::profile
