#include "profile/profile_list_store.h"

#include "core/debug_log.h"
#include "profile/data_folders.h"
#include "profile/profile_data.h"
#include "profile/json_fields.h"
#include "profile/profile_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zarvix::profile {
namespace fs = std::filesystem;

namespace {

constexpr char kBrokenListSuffix[] = ".broken";

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) ZARVIX_DEBUG_LOG("profile file not removed: " + path + ": " + ec.message());
}

ProfileOutcome failed(ProfileStatus status, ProfileList list = {}) {
  ProfileOutcome outcome;
  outcome.status = status;
  outcome.list = std::move(list);
  return outcome;
}

ProfileOutcome succeeded(ProfileList list, int index) {
  ProfileOutcome outcome;
  outcome.list = std::move(list);
  outcome.index = index;
  if (index >= 0 && index < outcome.list.size()) outcome.uuid = outcome.list.entries[std::size_t(index)].uuid;
  return outcome;
}

}  // namespace

ProfileListStore::ProfileListStore(std::string userFolder, std::string defaultProfilePath, NameEquals equals)
    : folder_(std::move(userFolder)), defaultPath_(std::move(defaultProfilePath)), equals_(std::move(equals)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  if (!equals_) equals_ = asciiNameEquals;
}

std::string ProfileListStore::listPath() const { return profileListPath(folder_); }

std::string ProfileListStore::documentPath(const std::string& uuid) const { return profileDocumentPath(folder_, uuid); }

std::optional<ProfileList> ProfileListStore::load() const {
  if (folder_.empty()) return std::nullopt;
  return parseProfileList(files_.Load(listPath()));
}

bool ProfileListStore::storeList(const ProfileList& list) const {
  return !folder_.empty() && files_.Store(listPath(), profileListDocument(list));
}

bool ProfileListStore::storeDocument(const std::string& uuid, Json::Value document, const ProfileEntry& entry) const {
  const std::string path = documentPath(uuid);
  if (path.empty()) return false;
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  document["profilename"] = entry.name;
  document["profileUUID"] = entry.uuid;
  return files_.Store(path, document);
}

ProfileOutcome ProfileListStore::append(ProfileList list, const ProfileEntry& entry, const Json::Value& document) {
  if (!storeDocument(entry.uuid, document, entry)) return failed(ProfileStatus::DocumentNotWritten, std::move(list));
  ProfileList changed = list;
  changed.entries.push_back(entry);
  if (!storeList(changed)) {
    removeQuietly(documentPath(entry.uuid));
    return failed(ProfileStatus::ListNotWritten, std::move(list));
  }
  const int index = changed.size() - 1;
  return succeeded(std::move(changed), index);
}

ProfileList ProfileListStore::adoptDocuments() const {
  std::vector<ProfileEntry> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const std::string extension = kProfileDocumentExtension;
    if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    const std::string uuid = file.substr(0, file.size() - extension.size());
    if (!isPlainFileName(uuid)) continue;
    const Json::Value document = files_.Load(documentPath(uuid));
    if (readString(field(document, "profileUUID")) != uuid) continue;
    found.push_back({readString(field(document, "profilename")), uuid});
  }
  // Time-stamp identifiers: creation order.
  std::sort(found.begin(), found.end(), [](const ProfileEntry& a, const ProfileEntry& b) { return a.uuid < b.uuid; });
  ProfileList list;
  for (ProfileEntry& entry : found) {
    entry.name = isBlankName(entry.name) ? newProfileName(list, equals_) : importProfileName(list, entry.name, equals_);
    list.entries.push_back(std::move(entry));
  }
  return list;
}

ProfileOutcome ProfileListStore::init() {
  if (folder_.empty()) return failed(ProfileStatus::ListUnreadable);
  const std::string text = files_.ReadText(listPath());
  std::optional<ProfileList> list = parseProfileList(files_.Parse(text));
  if (list && !list->entries.empty()) {
    const int selected = list->select;
    return succeeded(std::move(*list), selected);
  }

  if (!text.empty() && !list) {
    ZARVIX_DEBUG_LOG("profile list unreadable, rebuilt: " + listPath());
    writeFileAtomically(listPath() + kBrokenListSuffix, text);
  }
  ProfileList rebuilt = adoptDocuments();
  if (!rebuilt.entries.empty()) {
    if (!storeList(rebuilt)) return failed(ProfileStatus::ListNotWritten, std::move(rebuilt));
    return succeeded(std::move(rebuilt), 0);
  }
  const ProfileEntry first{"profile1", files_.NewTimeName(folder_)};
  rebuilt.entries.push_back(first);
  if (!storeList(rebuilt)) return failed(ProfileStatus::ListNotWritten, std::move(rebuilt));
  if (!storeDocument(first.uuid, files_.Load(defaultPath_), first))
    return failed(ProfileStatus::DocumentNotWritten, std::move(rebuilt));
  return succeeded(std::move(rebuilt), 0);
}

ProfileOutcome ProfileListStore::select(const std::string& uuid) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  // Stored even when unchanged: a selection the file held outside the list is replaced.
  list->select = index;
  const bool stored = storeList(*list);
  ProfileOutcome outcome = succeeded(std::move(*list), index);
  if (!stored) outcome.status = ProfileStatus::ListNotWritten;
  return outcome;
}

ProfileOutcome ProfileListStore::add() {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  if (list->size() >= kMaxNewProfiles) return failed(ProfileStatus::LimitReached, std::move(*list));
  const ProfileEntry entry{newProfileName(*list, equals_), files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, files_.Load(defaultPath_));
}

ProfileOutcome ProfileListStore::copy(const std::string& uuid) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  Json::Value document = files_.Load(documentPath(uuid));
  // A source whose file is gone would be repaired from the defaults when loaded.
  if (!document.isObject()) document = files_.Load(defaultPath_);
  const ProfileEntry entry{copyProfileName(*list, list->entries[std::size_t(index)].name, equals_),
                           files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, document);
}

ProfileOutcome ProfileListStore::remove(const std::string& uuid) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  if (list->size() < 2) return failed(ProfileStatus::TooFew, std::move(*list));
  ProfileList changed = *list;
  changed.entries.erase(changed.entries.begin() + index);
  changed.select = index == 0 ? 0 : index - 1;
  // The list first: a list that names a deleted file would lose the profile's settings.
  if (!storeList(changed)) return failed(ProfileStatus::ListNotWritten, std::move(*list));
  removeQuietly(documentPath(uuid));
  const int neighbour = changed.select;
  return succeeded(std::move(changed), neighbour);
}

ProfileOutcome ProfileListStore::rename(const std::string& uuid, const std::string& name) {
  if (isBlankName(name)) return failed(ProfileStatus::NameBlank);
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  if (nameTaken(*list, name, equals_, uuid)) return failed(ProfileStatus::NameTaken, std::move(*list));
  ProfileList changed = *list;
  ProfileEntry& entry = changed.entries[std::size_t(index)];
  entry.name = name;
  if (!storeList(changed)) return failed(ProfileStatus::ListNotWritten, std::move(*list));
  ProfileOutcome outcome = succeeded(changed, index);
  // A missing document keeps its new name; its settings come from the defaults at load.
  if (!storeDocument(uuid, files_.Load(documentPath(uuid)), entry)) outcome.status = ProfileStatus::DocumentNotWritten;
  return outcome;
}

ProfileOutcome ProfileListStore::reset(const std::string& uuid, bool keepCustomEqualiser) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  Json::Value document = files_.Load(defaultPath_);
  // Without defaults a reset would leave the profile with no settings at all.
  if (!item(field(document, "Device"), 0).isObject()) return failed(ProfileStatus::DefaultMissing, std::move(*list));
  if (keepCustomEqualiser) {
    const Json::Value stored = files_.Load(documentPath(uuid));
    const Json::Value& storedSection = item(field(stored, "Device"), 0);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
      const Json::Value& kept = field(storedSection, key);
      if (!kept.isNull()) document["Device"][0][key] = kept;
    }
  }
  const ProfileEntry& entry = list->entries[std::size_t(index)];
  if (!storeDocument(uuid, document, entry)) return failed(ProfileStatus::DocumentNotWritten, std::move(*list));
  return succeeded(std::move(*list), index);
}

ProfileOutcome ProfileListStore::import(const std::string& path) {
  if (path.empty()) return failed(ProfileStatus::Unchanged);
  const Json::Value document = files_.Load(path);
  if (document.isNull()) return failed(ProfileStatus::ImportUnreadable);
  switch (checkImportedProfile(document, files_.Load(defaultPath_))) {
    case ImportCheck::Accepted: break;
    case ImportCheck::NotAProfile: return failed(ProfileStatus::ImportNotProfile);
    case ImportCheck::OtherDevice: return failed(ProfileStatus::ImportOtherDevice);
  }
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  std::string base = importBaseName(path);
  if (isBlankName(base)) base = readString(field(document, "profilename"));
  const ProfileEntry entry{isBlankName(base) ? newProfileName(*list, equals_) : importProfileName(*list, base, equals_),
                           files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, document);
}

ProfileOutcome ProfileListStore::exportTo(const std::string& uuid, const std::string& path) const {
  if (path.empty()) return failed(ProfileStatus::Unchanged);
  const Json::Value document = files_.Load(documentPath(uuid));
  if (!document.isObject()) return failed(ProfileStatus::ExportSourceMissing);
  if (!files_.Store(path, document)) return failed(ProfileStatus::ExportNotWritten);
  ProfileOutcome outcome;
  outcome.uuid = uuid;
  return outcome;
}

}  // namespace zarvix::profile
