/*
 * Decides whether the user should be told about an unusable macro list. Each version of the file
 * is remembered as a key in one process-wide set, so only the first call for it answers true.
 */
#include "macro/macro_list_notices.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace zarvix::macro {

namespace {

using NoticeKey = std::tuple<std::string, int, uint64_t, uint64_t, int64_t, int64_t, int64_t>;

// Guards the set, as calls may come from several threads.
std::mutex gLock;
std::set<NoticeKey> gTold;

}  // namespace

// Two paths that differ only lexically, such as "a//b" and "a/b", give the same key, and a new
// state, size or modification time gives a new one.
bool firstNoticeOfUnusableList(const MacroStore& store) {
  if (store.ListUsable()) return false;
  const profile::FileIdentity& id = store.ListIdentity();
  const std::string path = std::filesystem::path(store.ListPath()).lexically_normal().string();
  NoticeKey key{path,      static_cast<int>(store.State()), id.device, id.inode, id.size, id.modifiedSeconds,
                id.modifiedNanoseconds};
  std::lock_guard lock(gLock);
  return gTold.insert(std::move(key)).second;
}

}  // namespace zarvix::macro
