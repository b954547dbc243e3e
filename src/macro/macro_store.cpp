/*
 * Keeps the macro list of one device kind in two forms that change together: `entries_` for
 * lookups and `document_`, the JSON written back, so that unknown keys of the file survive. Each
 * change first reloads the list from disk, edits both forms, then writes it; on a failed write
 * both are restored from copies, so memory matches the file. The list's state from the last load
 * decides whether writing is allowed: an unreadable file blocks it, and a damaged one is moved
 * aside first.
 */
#include "macro/macro_store.h"

#include "core/debug_log.h"
#include "profile/json_file_store.h"
#include "profile/kept_copies.h"
#include "profile/profile_data.h"


#include <filesystem>

namespace zarvix::macro {

namespace fs = std::filesystem;

namespace {

// Only 'A' to 'Z' are changed, so bytes of UTF-8 text compare as they are.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a view into the same text, so the caller's string must outlive it.
std::string_view trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A missing or non-string field and a non-object item all give an empty string, so a damaged item
// still becomes an entry in its place.
std::string textField(const Json::Value& object, const char* key) {
  if (!object.isObject()) return {};
  const Json::Value& value = object.get(key, Json::Value());
  return value.isString() ? value.asString() : std::string();
}

Json::Value entryObject(const MacroEntry& entry) {
  Json::Value object(Json::objectValue);
  object["MacroName"] = entry.name;
  object["Guid"] = entry.guid;
  return object;
}

// The file name without folder and extension.
std::string baseNameOf(const std::string& path) { return fs::path(path).stem().string(); }

// A list document is an object whose "MacroInfo" is absent, null or an array; anything else counts
// as damaged.
bool isListDocument(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& list = document.get("MacroInfo", Json::Value());
  return list.isNull() || list.isArray();
}

}  // namespace

// Lowering keeps the length, so unequal sizes never match; "Fire" and "FIRE" do.
bool sameMacroName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

const char* listStateTextKey(ListState state) {
  switch (state) {
    case ListState::Usable: return "";
    case ListState::Damaged: return "macro_list_damaged_text";
    case ListState::Unreadable: return "macro_list_unreadable_text";
  }
  return "";
}

// An empty path is no failure the user caused, so it has no message, like success.
std::string importProblemTextKey(const ImportResult& result) {
  switch (result.problem) {
    case ImportProblem::None:
    case ImportProblem::EmptyPath:
      return {};
    case ImportProblem::ListFull:
      return "macro_import_full_text";
    case ImportProblem::Unreadable:
      return "macro_import_unreadable_text";
    case ImportProblem::NotMacroFile:
      return result.fileProblem == MacroFileProblem::TooManyEvents ? "macro_import_too_long_text"
                                                                    : "macro_import_broken_text";
    case ImportProblem::WriteFailed:
      return "macro_import_write_failed_text";
  }
  return {};
}

// Example: "a/b" becomes "a/b/"; an empty folder stays empty, so the list path is the bare file
// name.
void MacroStore::SetMacroFolder(const std::string& folder) {
  folder_ = folder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

// Everything is reset first, so a failed read leaves an empty list with no entries from an earlier
// read.
void MacroStore::LoadMacroList() {
  entries_.clear();
  document_ = Json::Value(Json::objectValue);
  state_ = ListState::Usable;
  identity_ = {};
  const std::string path = ListPath();
  profile::JsonRead read = profile::JsonFileStore().Read(path);
  if (read.status == profile::ReadStatus::Missing) return;
  if (read.status == profile::ReadStatus::Unreadable) {
    state_ = ListState::Unreadable;
    // Nothing was read: the file's own identity tells this version from the next.
    identity_ = profile::fileIdentity(path).value_or(profile::FileIdentity{});
    ZARVIX_DEBUG_LOG("macro list cannot be read: " + path + ": " + read.reason);
    return;
  }
  // An empty file holds nothing to lose; like a broken one it names no macros.
  if (!read.ok() || !isListDocument(read.value)) {
    state_ = ListState::Damaged;
    identity_ = read.identity;
    ZARVIX_DEBUG_LOG("macro list is damaged: " + path);
    return;
  }
  document_ = std::move(read.value);
  // An absent or null "MacroInfo" is made an array so that appending and removing always work on
  // one.
  if (!document_["MacroInfo"].isArray()) document_["MacroInfo"] = Json::Value(Json::arrayValue);
  // Every element gives an entry, even one that is not an object, because positions are the macro
  // numbers.
  for (Json::ArrayIndex i = 0; i < document_["MacroInfo"].size(); ++i) {
    const Json::Value& item = document_["MacroInfo"][i];
    entries_.push_back({textField(item, "MacroName"), textField(item, "Guid")});
  }
}

// Example: the entry with identifier G was at 3 and another page deleted entry 1; after the reload
// G is found at 2, which is returned.
int MacroStore::Refresh(int index) {
  const bool known = index >= 0 && index < Count();
  const MacroEntry was = known ? entries_[static_cast<std::size_t>(index)] : MacroEntry{};
  LoadMacroList();
  if (!known) return -1;
  if (!was.guid.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].guid == was.guid) return static_cast<int>(i);
    return -1;
  }
  // An entry without identifier is known only by its place and name.
  return index < Count() && entries_[static_cast<std::size_t>(index)] == was ? index : -1;
}

std::vector<std::string> MacroStore::GetMacroNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const MacroEntry& entry : entries_) names.push_back(entry.name);
  return names;
}

int MacroStore::FindByName(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (sameMacroName(entries_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The identifier must be a plain file name, so a list entry cannot name a path outside the folder.
std::string MacroStore::EventFilePath(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& guid = entries_[static_cast<std::size_t>(index)].guid;
  if (!profile::isPlainFileName(guid)) return {};
  return folder_ + guid + kMacroFileExtension;
}

// Every change of the list ends here; false means nothing on disk changed.
bool MacroStore::storeList() {
  const std::string path = ListPath();
  // What cannot be read is not ours to replace: the user may still get it back.
  if (state_ == ListState::Unreadable) return false;
  if (state_ == ListState::Damaged) {
    std::error_code ec;
    // If the damaged file cannot be moved aside but nothing is at the path any more (a dangling
    // link counts as something), writing goes ahead.
    if (!profile::keepAside(path, ".corrupt") && fs::exists(fs::symlink_status(path, ec))) return false;
    state_ = ListState::Usable;
    identity_ = {};
  }
  std::error_code ec;
  // A failure to create the folder is not reported here; the store that follows then fails.
  if (!folder_.empty()) fs::create_directories(folder_, ec);
  return profile::JsonFileStore().Store(path, document_);
}

// The entry goes to the end of both forms, so its number is Count() - 1.
void MacroStore::appendEntry(const MacroEntry& entry) {
  entries_.push_back(entry);
  if (!document_["MacroInfo"].isArray()) document_["MacroInfo"] = Json::Value(Json::arrayValue);
  document_["MacroInfo"].append(entryObject(entry));
}

// Only undoes the last appendEntry, and needs a non-empty list.
void MacroStore::removeLastEntry() {
  entries_.pop_back();
  Json::Value removed;
  document_["MacroInfo"].removeIndex(document_["MacroInfo"].size() - 1, &removed);
}

std::string MacroStore::NewMacro() {
  Refresh();
  if (IsFull()) return {};
  // The name is formatted again on every try; a free one is found within Count() + 1 tries.
  int n = 1;
  std::string name = "macro_1";
  while (FindByName(name) >= 0) name = "macro_" + std::to_string(++n);
  appendEntry({name, profile::JsonFileStore().NewTimeName(folder_)});
  // The entry is taken back so the memory again matches the unchanged file.
  if (!storeList()) {
    removeLastEntry();
    return {};
  }
  return name;
}

// A bad index leaves the default outcome, NoSelection. A blank name is refused before the list is
// read again.
RenameResult MacroStore::RenameMacro(int index, std::string_view name) {
  RenameResult result;
  if (index < 0 || index >= Count()) return result;
  const std::string_view wanted = trimmed(name);
  if (wanted.empty()) {
    result.outcome = RenameOutcome::BlankName;
    return result;
  }
  index = Refresh(index);
  if (index < 0) return result;
  result.index = index;
  if (FindByName(wanted) >= 0) {
    result.outcome = RenameOutcome::NameInUse;
    return result;
  }
  const auto at = static_cast<std::size_t>(index);
  Json::Value& item = document_["MacroInfo"][static_cast<Json::ArrayIndex>(index)];
  // Copies of the item and the name let a failed write restore both forms exactly.
  const Json::Value itemBefore = item;
  const std::string before = entries_[at].name;
  entries_[at].name = std::string(wanted);
  // A damaged entry (not an object) becomes one, keeping its place.
  if (!item.isObject()) item = entryObject(entries_[at]);
  item["MacroName"] = entries_[at].name;
  if (!storeList()) {
    entries_[at].name = before;
    document_["MacroInfo"][static_cast<Json::ArrayIndex>(index)] = itemBefore;
    result.outcome = RenameOutcome::WriteFailed;
    return result;
  }
  result.outcome = RenameOutcome::Renamed;
  result.name = entries_[at].name;
  return result;
}

bool MacroStore::RemoveMacro(int index) {
  // Keys were renumbered by this number: an entry that moved meanwhile is not removed.
  if (index < 0 || Refresh(index) != index) return false;
  // The path is taken before the erase, which shifts every later index.
  const std::string eventFile = EventFilePath(index);
  // Whole copies are kept because removing shifts every later element of both forms.
  const Json::Value before = document_;
  const std::vector<MacroEntry> entriesBefore = entries_;
  Json::Value removed;
  document_["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  entries_.erase(entries_.begin() + index);
  if (!storeList()) {
    document_ = before;
    entries_ = entriesBefore;
    return false;
  }
  // The list no longer names it; a file that cannot be removed is only left over.
  if (!eventFile.empty()) {
    std::error_code ec;
    fs::remove(eventFile, ec);
  }
  return true;
}

// All checks come before any file is written, and the copy is written before the list so the list
// never names a file that is missing.
ImportResult MacroStore::ImportMacro(const std::string& path) {
  ImportResult result;
  if (path.empty()) {
    result.problem = ImportProblem::EmptyPath;
    return result;
  }
  Refresh();
  if (IsFull()) {
    result.problem = ImportProblem::ListFull;
    return result;
  }
  std::error_code ec;
  // An error from file_size only skips this check; the read below then decides.
  const auto size = fs::file_size(path, ec);
  if (!ec && size > kMaxImportBytes) {
    result.problem = ImportProblem::NotMacroFile;
    result.fileProblem = MacroFileProblem::TooLarge;
    return result;
  }
  const profile::JsonFileStore files;
  const std::string text = files.ReadText(path);
  if (text.empty()) {
    // An empty file and an unreadable one are both of no use; say which.
    result.problem = (!ec && size == 0) ? ImportProblem::NotMacroFile : ImportProblem::Unreadable;
    result.fileProblem = (!ec && size == 0) ? MacroFileProblem::NotJson : MacroFileProblem::None;
    return result;
  }
  const MacroFileCheck check = checkMacroEventText(text);
  if (!check.ok()) {
    result.problem = ImportProblem::NotMacroFile;
    result.fileProblem = check.problem;
    result.detail = check.detail;
    return result;
  }

  // Example: "/x/Fire.mac" gives "Fire"; when that is taken, the first try is "Fire_2".
  std::string base = baseNameOf(path);
  // A stem of blanks only, as in "   .mac", gives "macro".
  if (trimmed(base).empty()) base = "macro";
  std::string name = base;
  for (int n = 1; FindByName(name) >= 0;) name = base + "_" + std::to_string(++n);

  const MacroEntry entry{name, files.NewTimeName(folder_)};
  // A failure here is left to the write below, which then fails.
  fs::create_directories(folder_, ec);
  const std::string copy = folder_ + entry.guid + kMacroFileExtension;
  if (!profile::writeFileAtomically(copy, text)) {
    result.problem = ImportProblem::WriteFailed;
    return result;
  }
  appendEntry(entry);
  if (!storeList()) {
    removeLastEntry();
    // The copy goes too, so no file is left that the list does not name.
    fs::remove(copy, ec);
    result.problem = ImportProblem::WriteFailed;
    return result;
  }
  result.name = name;
  result.index = Count() - 1;
  return result;
}

// A missing, unreadable or empty source file is exported as an empty macro under the entry's name
// and identifier.
bool MacroStore::ExportMacro(int index, const std::string& path) const {
  if (index < 0 || index >= Count() || path.empty()) return false;
  const std::string source = EventFilePath(index);
  std::string text = source.empty() ? std::string() : profile::JsonFileStore().ReadText(source);
  if (text.empty()) {
    const MacroEntry& entry = entries_[static_cast<std::size_t>(index)];
    text = profile::styledText(macroEventDocument({entry.name, entry.guid, {}}));
  }
  return profile::writeFileAtomically(path, text);
}

// The report is cleared on a bad index so the caller sees no counts from an earlier read.
MacroEventFile MacroStore::LoadMacroEvents(int index, EventReadReport* report) const {
  const std::string path = EventFilePath(index);
  if (path.empty()) {
    if (report != nullptr) *report = {};
    return {};
  }
  return readMacroEventFile(path, report);
}

SaveEventsResult MacroStore::SaveMacroEvents(int index, std::vector<MacroRow>& rows) {
  SaveEventsResult result;
  // The path is checked first because eventsFromRows rewrites the rows; with no file to write, the
  // rows are left untouched and saved stays false.
  if (EventFilePath(index).empty()) return result;
  const std::vector<MacroEvent> events = eventsFromRows(rows, &result.rows);
  result.saved = SaveMacroEvents(index, events);
  return result;
}

// The list is not read again here, and the file gets the entry's current name, so a save brings
// "MacroName" in line after a rename. More than 4000 events are cut to the first 4000.
bool MacroStore::SaveMacroEvents(int index, const std::vector<MacroEvent>& events) {
  const std::string path = EventFilePath(index);
  if (path.empty()) return false;
  const MacroEntry& entry = entries_[static_cast<std::size_t>(index)];
  MacroEventFile file{entry.name, entry.guid, events};
  if (file.events.size() > kMaxMacroEvents) file.events.resize(kMaxMacroEvents);
  std::error_code ec;
  fs::create_directories(folder_, ec);
  return profile::JsonFileStore().Store(path, macroEventDocument(file));
}

}  // namespace zarvix::macro
