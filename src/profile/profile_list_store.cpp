/*
 * Carries out the profile operations on the files of a user folder: each public operation reads
 * the list through load(), checks the identifier, changes a copy and writes it through storeList,
 * while storeDocument stamps the list's name and identifier into each document it writes. Failure
 * outcomes carry the list as read. init() alone repairs: it sets a damaged list aside and rebuilds
 * from the documents found, or starts with one profile from the default document.
 */
#include "profile/profile_list_store.h"

#include "core/debug_log.h"
#include "profile/data_folders.h"
#include "profile/profile_data.h"
#include "profile/json_fields.h"
#include "profile/kept_copies.h"
#include "profile/profile_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zarvix::profile {
namespace fs = std::filesystem;

namespace {

constexpr char kBrokenListTag[] = ".broken";
constexpr char kDamagedCopyTag[] = ".corrupt";

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) ZARVIX_DEBUG_LOG("profile file not removed: " + path + ": " + ec.message());
}

// Failure outcomes keep the list given, so callers that pass the list as read still show it; index
// stays -1 and uuid empty.
ProfileOutcome failed(ProfileStatus status, ProfileList list = {}) {
  ProfileOutcome outcome;
  outcome.status = status;
  outcome.list = std::move(list);
  return outcome;
}

ProfileOutcome failedOn(ProfileStatus status, std::string file, ProfileList list = {}) {
  ProfileOutcome outcome = failed(status, std::move(list));
  outcome.file = std::move(file);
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
  // The trailing '/' lets paths be built by appending; an empty folder stays empty, which load()
  // and storeList treat as having no list.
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
  return !folder_.empty() && ensureFolderOf(listPath()) && files_.Store(listPath(), profileListDocument(list));
}

bool ProfileListStore::storeDocument(const std::string& uuid, Json::Value document, const ProfileEntry& entry) const {
  const std::string path = documentPath(uuid);
  if (path.empty()) return false;
  // A non-object document becomes an empty object, so a missing source still yields a file holding
  // name and identifier.
  if (!document.isObject()) document = Json::Value(Json::objectValue);
  // The list's name and identifier overwrite what the document held, so an imported or copied file
  // never carries its source's identifier.
  document["profilename"] = entry.name;
  document["profileUUID"] = entry.uuid;
  return ensureFolderOf(path) && files_.Store(path, document);
}

ProfileOutcome ProfileListStore::append(ProfileList list, const ProfileEntry& entry, const Json::Value& document) {
  if (!storeDocument(entry.uuid, document, entry)) return failed(ProfileStatus::DocumentNotWritten, std::move(list));
  // The caller's list is copied so a failure can return it unchanged, as the file still holds it.
  ProfileList changed = list;
  changed.entries.push_back(entry);
  if (!storeList(changed)) {
    // Takes back the document already written; a failure to remove it is only logged.
    removeQuietly(documentPath(entry.uuid));
    return failed(ProfileStatus::ListNotWritten, std::move(list));
  }
  const int index = changed.size() - 1;
  return succeeded(std::move(changed), index);
}

ProfileList ProfileListStore::adoptDocuments() const {
  std::vector<ProfileEntry> found;
  std::error_code ec;
  // An error opening or advancing the directory ends the scan with what was found so far.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const std::string extension = kProfileDocumentExtension;
    if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    const std::string uuid = file.substr(0, file.size() - extension.size());
    if (!isPlainFileName(uuid)) continue;
    const Json::Value document = files_.Load(documentPath(uuid));
    // Only files whose stored "profileUUID" matches their file name are adopted, so a copy under
    // another name is not listed twice.
    if (readString(field(document, "profileUUID")) != uuid) continue;
    found.push_back({readString(field(document, "profilename")), uuid});
  }
  // Time-stamp identifiers: creation order.
  std::sort(found.begin(), found.end(), [](const ProfileEntry& a, const ProfileEntry& b) { return a.uuid < b.uuid; });
  ProfileList list;
  for (ProfileEntry& entry : found) {
    // Names are made unique in identifier order: two documents named "Game" become "Game" and
    // "Game(1)", and blank ones become "profile<n>".
    entry.name = isBlankName(entry.name) ? newProfileName(list, equals_) : importProfileName(list, entry.name, equals_);
    list.entries.push_back(std::move(entry));
  }
  return list;
}

ProfileOutcome ProfileListStore::init() {
  if (folder_.empty()) return failed(ProfileStatus::ListUnreadable);
  const JsonRead read = files_.Read(listPath());
  if (read.status == ReadStatus::Unreadable) {
    // Rebuilt, it would replace the user's list the moment it can be read again.
    ZARVIX_DEBUG_LOG("profile list cannot be read, left as it is: " + listPath() + " (" + read.reason + ")");
    return failedOn(ProfileStatus::ListUnreadable, listPath());
  }
  std::optional<ProfileList> list = parseProfileList(read.value);
  // A list with entries is taken as it is; its select was already brought into range by
  // parseProfileList.
  if (list && !list->entries.empty()) {
    const int selected = list->select;
    return succeeded(std::move(*list), selected);
  }

  // Ok here means the file parsed but held no usable list or no entries; only then and for
  // Malformed is there content to set aside, while Missing and Empty skip this step.
  if (read.status == ReadStatus::Ok || read.status == ReadStatus::Malformed) {
    ZARVIX_DEBUG_LOG("profile list unusable, rebuilt: " + listPath());
    // Rebuilding stops if the old file cannot be set aside, so its content is never overwritten.
    if (!keepAside(listPath(), kBrokenListTag)) return failedOn(ProfileStatus::ListNotWritten, listPath());
  }
  ProfileList rebuilt = adoptDocuments();
  if (!rebuilt.entries.empty()) {
    if (!storeList(rebuilt)) return failed(ProfileStatus::ListNotWritten, std::move(rebuilt));
    return succeeded(std::move(rebuilt), 0);
  }
  // No documents were adopted: one profile is made under a fresh identifier from NewTimeName.
  const ProfileEntry first{"profile1", files_.NewTimeName(folder_)};
  rebuilt.entries.push_back(first);
  // Here the list is written before the document, so a DocumentNotWritten outcome still leaves
  // "profile1" listed without its file.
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
  // The status reports the failed write, but the outcome still carries the list and index as
  // changed in memory.
  if (!stored) outcome.status = ProfileStatus::ListNotWritten;
  return outcome;
}

ProfileOutcome ProfileListStore::add() {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  // The limit counts all entries, including copies and imports, so 50 profiles made any way block
  // "new".
  if (list->size() >= kMaxNewProfiles) return failed(ProfileStatus::LimitReached, std::move(*list));
  const ProfileEntry entry{newProfileName(*list, equals_), files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, files_.Load(defaultPath_));
}

ProfileOutcome ProfileListStore::copy(const std::string& uuid) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  JsonRead source = files_.Read(documentPath(uuid));
  // Only Unreadable stops the copy; the path goes into the outcome's file for the message.
  if (source.status == ReadStatus::Unreadable)
    return failedOn(ProfileStatus::DocumentUnreadable, documentPath(uuid), std::move(*list));
  // A source whose file is gone or damaged would be repaired from the defaults when loaded.
  Json::Value document = source.ok() && source.value.isObject() ? std::move(source.value) : files_.Load(defaultPath_);
  const ProfileEntry entry{copyProfileName(*list, list->entries[std::size_t(index)].name, equals_),
                           files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, document);
}

ProfileOutcome ProfileListStore::remove(const std::string& uuid) {
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  // At least one profile always remains.
  if (list->size() < 2) return failed(ProfileStatus::TooFew, std::move(*list));
  ProfileList changed = *list;
  changed.entries.erase(changed.entries.begin() + index);
  // The neighbour is the entry before the removed one, or the new first entry when the first was
  // removed: removing index 2 of four selects index 1, removing index 0 selects the former second.
  changed.select = index == 0 ? 0 : index - 1;
  // The list first: a list that names a deleted file would lose the profile's settings.
  if (!storeList(changed)) return failed(ProfileStatus::ListNotWritten, std::move(*list));
  // Runs only after the list no longer names the profile; a document that cannot be removed is
  // left and only logged.
  removeQuietly(documentPath(uuid));
  const int neighbour = changed.select;
  return succeeded(std::move(changed), neighbour);
}

ProfileOutcome ProfileListStore::rename(const std::string& uuid, const std::string& name) {
  // Checked before the list is read, so a blank name fails even when the list is unreadable.
  if (isBlankName(name)) return failed(ProfileStatus::NameBlank);
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  const int index = list->indexOf(uuid);
  if (index < 0) return failed(ProfileStatus::NotFound, std::move(*list));
  // The profile's own identifier is excluded, so renaming "Game" to "GAME" is allowed while
  // another profile's "game" blocks it under the default compare.
  if (nameTaken(*list, name, equals_, uuid)) return failed(ProfileStatus::NameTaken, std::move(*list));
  ProfileList changed = *list;
  ProfileEntry& entry = changed.entries[std::size_t(index)];
  entry.name = name;
  if (!storeList(changed)) return failed(ProfileStatus::ListNotWritten, std::move(*list));
  ProfileOutcome outcome = succeeded(changed, index);
  // A missing document keeps its new name; its settings come from the defaults at load.
  // A damaged one is repaired at load under the list's name, and one that cannot be read
  // is never written over: the list alone holds the name.
  const JsonRead read = files_.Read(documentPath(uuid));
  const bool missing = read.status == ReadStatus::Missing || read.status == ReadStatus::Empty;
  if (!missing && !(read.ok() && read.value.isObject())) return outcome;
  // The document's other records are kept; storeDocument only replaces its name and identifier.
  if (!storeDocument(uuid, read.value, entry)) outcome.status = ProfileStatus::DocumentNotWritten;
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
  const std::string path = documentPath(uuid);
  const JsonRead stored = files_.Read(path);
  if (stored.status == ReadStatus::Unreadable)
    return failedOn(ProfileStatus::DocumentUnreadable, path, std::move(*list));
  // When the stored file reports repairable(), a copy is set aside with the ".corrupt" tag before
  // the defaults replace it; if that fails the document stays untouched.
  if (stored.repairable() && !keepAside(path, kDamagedCopyTag))
    return failedOn(ProfileStatus::DocumentNotWritten, path, std::move(*list));
  // Only the two custom equaliser records are carried over, and only when the stored section holds
  // a non-null value for them; otherwise the default's records stand.
  if (keepCustomEqualiser) {
    const Json::Value& storedSection = item(field(stored.value, "Device"), 0);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
      const Json::Value& kept = field(storedSection, key);
      if (!kept.isNull()) document["Device"][0][key] = kept;
    }
  }
  const ProfileEntry& entry = list->entries[std::size_t(index)];
  // The list is not written: name, identifier and selection stay as they are.
  if (!storeDocument(uuid, document, entry)) return failed(ProfileStatus::DocumentNotWritten, std::move(*list));
  return succeeded(std::move(*list), index);
}

std::vector<Json::Value> ProfileListStore::otherKindDefaults() const {
  std::vector<Json::Value> others;
  const fs::path own(defaultPath_);
  std::error_code ec;
  for (fs::directory_iterator it(own.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    // The kind's own default is skipped by file name, so only defaults in the same folder as this
    // kind's take part in the comparison.
    if (it->path().extension() != kProfileDocumentExtension || it->path().filename() == own.filename()) continue;
    Json::Value document = files_.Load(it->path().string());
    if (item(field(document, "Device"), 0).isObject()) others.push_back(std::move(document));
  }
  return others;
}

ProfileOutcome ProfileListStore::import(const std::string& path) {
  if (path.empty()) return failed(ProfileStatus::Unchanged);
  JsonRead read = files_.Read(path);
  switch (read.status) {
    case ReadStatus::Ok: break;
    case ReadStatus::Missing:
    case ReadStatus::Unreadable: return failedOn(ProfileStatus::ImportUnreadable, path);
    case ReadStatus::Empty:
    case ReadStatus::Malformed: return failedOn(ProfileStatus::ImportDamaged, path);
  }
  Json::Value document = std::move(read.value);
  const Json::Value kindDefault = files_.Load(defaultPath_);
  // The check runs before the list is read, so a rejected file fails with its own status even when
  // the list is unreadable.
  switch (checkImportedProfile(document, kindDefault, otherKindDefaults())) {
    case ImportCheck::Accepted: break;
    case ImportCheck::NotAProfile: return failedOn(ProfileStatus::ImportNotProfile, path);
    case ImportCheck::NoSettings: return failedOn(ProfileStatus::ImportNoSettings, path);
    case ImportCheck::OtherDevice: return failedOn(ProfileStatus::ImportOtherDevice, path);
  }
  completeImportedProfile(document, kindDefault);
  std::optional<ProfileList> list = load();
  if (!list) return failed(ProfileStatus::ListUnreadable);
  std::string base = importBaseName(path);
  // Falls back to the name inside the document when the file name is blank, and to "profile<n>"
  // when that is blank too: "/x/Game.json" with "Game" already listed becomes "Game(1)".
  if (isBlankName(base)) base = readString(field(document, "profilename"));
  const ProfileEntry entry{isBlankName(base) ? newProfileName(*list, equals_) : importProfileName(*list, base, equals_),
                           files_.NewTimeName(folder_)};
  return append(std::move(*list), entry, document);
}

ProfileOutcome ProfileListStore::exportTo(const std::string& uuid, const std::string& path) const {
  if (path.empty()) return failed(ProfileStatus::Unchanged);
  // The list is not read, so any identifier with a readable document is exported; the outcome's
  // list stays empty and its index -1.
  const Json::Value document = files_.Load(documentPath(uuid));
  if (!document.isObject()) return failedOn(ProfileStatus::ExportSourceMissing, documentPath(uuid));
  if (!files_.Store(path, document)) return failedOn(ProfileStatus::ExportNotWritten, path);
  ProfileOutcome outcome;
  outcome.uuid = uuid;
  return outcome;
}

}  // namespace zarvix::profile
