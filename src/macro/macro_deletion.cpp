/*
 * Deletes a macro after renumbering its references in every profile document except the active
 * one. All documents are read and renumbered in memory first, then written one by one while each
 * written document's old key list is remembered; a failed write or a failed removal from the store
 * writes the remembered lists back. The active key list changes only in memory, and only after the
 * store removal succeeded.
 */
#include "macro/macro_deletion.h"

#include "core/debug_log.h"
#include "profile/profile_data.h"

#include <filesystem>

namespace zarvix::macro {

namespace {

// The key list of a profile document other than the active one.
class OtherProfileKeys : public profile::CBasicProfiledata {
 public:
  std::vector<KeyListEntry> read(const std::string& path) {
    LoadOtherSection(path);
    return ReadOtherKeyList();
  }
  // write saves the section that read loaded, so each write below follows a read of the same path.
  bool write(const std::string& path, const std::vector<KeyListEntry>& keys) {
    WriteOtherKeyList(keys);
    return SaveOtherSection(path);
  }
};

bool samePath(const std::string& a, const std::string& b) {
  // Lexical comparison only: "a/./b" equals "a/b", but symbolic links are not followed.
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

struct Rewrite {
  std::string path;
  std::vector<KeyListEntry> before;
  std::vector<KeyListEntry> after;
};

void putBack(const std::vector<Rewrite>& written) {
  for (const Rewrite& rewrite : written) {
    OtherProfileKeys document;
    document.read(rewrite.path);
    if (!document.write(rewrite.path, rewrite.before))
      ZARVIX_DEBUG_LOG("macro deletion: could not put back " + rewrite.path);
  }
}

}  // namespace

MacroDeletion deleteMacroEverywhere(MacroStore& store, int index, std::vector<KeyListEntry>& activeKeys,
                                    const std::vector<std::string>& profilePaths,
                                    const std::string& activeProfilePath) {
  MacroDeletion result;
  // The numbers to renumber by are those of the list as it is now, not as it was loaded.
  index = store.Refresh(index);
  if (index < 0) {
    // An empty failedPath means the entry is gone; a set one means the list itself cannot be used.
    result.failedPath = store.ListUsable() ? std::string() : store.ListPath();
    return result;
  }

  std::vector<Rewrite> rewrites;
  for (const std::string& path : profilePaths) {
    if (!activeProfilePath.empty() && samePath(path, activeProfilePath)) continue;
    OtherProfileKeys document;
    Rewrite rewrite{path, document.read(path), {}};
    rewrite.after = rewrite.before;
    // Only documents whose key list actually changed are rewritten.
    if (dropMacroReferences(rewrite.after, index)) rewrites.push_back(std::move(rewrite));
  }

  std::vector<Rewrite> written;
  for (const Rewrite& rewrite : rewrites) {
    OtherProfileKeys document;
    document.read(rewrite.path);
    if (!document.write(rewrite.path, rewrite.after)) {
      putBack(written);
      result.failedPath = rewrite.path;
      return result;
    }
    written.push_back(rewrite);
  }

  if (!store.RemoveMacro(index)) {
    putBack(written);
    result.failedPath = store.ListPath();
    return result;
  }
  for (const Rewrite& rewrite : written) result.changedProfiles.push_back(rewrite.path);
  result.activeKeysChanged = dropMacroReferences(activeKeys, index);
  result.deleted = true;
  result.index = index;
  return result;
}

}  // namespace zarvix::macro
