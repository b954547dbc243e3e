/*
 * Lists the profile documents named in "ProfileList.ini" in a folder, one path per valid profile
 * identifier.
 */
#include "macro/profile_document_paths.h"

#include "profile/json_file_store.h"
#include "profile/profile_data.h"

#include <algorithm>

namespace zarvix::macro {

std::vector<std::string> profileDocumentPaths(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  // A missing or damaged list file gives no object, so the result is empty.
  const Json::Value list = profile::JsonFileStore().Load(base + "ProfileList.ini");
  std::vector<std::string> paths;
  if (!list.isObject()) return paths;
  const Json::Value& profiles = list.get("profilelist", Json::Value());
  if (!profiles.isArray()) return paths;
  for (Json::ArrayIndex i = 0; i < profiles.size(); ++i) {
    const Json::Value& entry = profiles[i];
    if (!entry.isObject()) continue;
    const Json::Value& uuid = entry.get("profileUUID", Json::Value());
    // Identifiers that are not plain file names are skipped, so no path leaves the folder.
    if (!uuid.isString() || !profile::isPlainFileName(uuid.asString())) continue;
    std::string path = base + uuid.asString() + ".Json";
    // A profile listed twice gives one path, in the order first seen.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace zarvix::macro
