/*
 * Implements the profile data base class: it loads one element of a JSON document's "Device" array
 * as the working section, fills in the default document's section when that element is missing,
 * and writes the section back into the document. LoadSection and LoadOtherSection go through
 * loadSectionFrom, which takes the section out of the parsed document and remembers the rest with
 * the file's identity. The Save calls go through storeSection, which reuses that remembered
 * document while the file is unchanged and otherwise reads it again. documentForUpdate decides
 * whether a file that was read may be rewritten, keeping a damaged file aside first. The record
 * readers and writers map JSON keys to struct members through the field tables below.
 */
#include "profile/profile_data.h"

#include "core/debug_log.h"
#include "profile/data_folders.h"
#include "profile/json_fields.h"
#include "profile/kept_copies.h"
#include "profile/profile_list.h"
#include "profile/record_fields.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zarvix::profile {

namespace {

// Tag given to keepAside for the copy of a damaged document that is made before it is rewritten.
constexpr char kDamagedCopyTag[] = ".corrupt";

using LightInfoField = RecordField<LightInfo, uint8_t>;
// Key-to-member table for "LightInfo", read and written whole by readFields and writeFields.
constexpr LightInfoField kLightInfoFields[] = {
    {"SelectItem", &LightInfo::selectItem},   {"Light", &LightInfo::light},
    {"Speed", &LightInfo::speed},             {"Fx", &LightInfo::fx},
    {"MultiColor", &LightInfo::multiColor, true},
    {"Red", &LightInfo::red},                 {"Green", &LightInfo::green},
    {"Blue", &LightInfo::blue},               {"ZZCCLedMode", &LightInfo::zzccLedMode},
    {"CustomGroup", &LightInfo::customGroup}, {"OldLedmode", &LightInfo::oldLedmode},
};

using AudioField = RecordField<AudioLightInfo, uint8_t>;
constexpr AudioField kAudioLightFields[] = {
    {"AudioMode", &AudioLightInfo::audioMode},
    {"BkColorR", &AudioLightInfo::bkColorR},
    {"BkColorG", &AudioLightInfo::bkColorG},
    {"BkColorB", &AudioLightInfo::bkColorB},
    {"FgColorR", &AudioLightInfo::fgColorR},
    {"FgColorG", &AudioLightInfo::fgColorG},
    {"FgColorB", &AudioLightInfo::fgColorB},
    {"7ColorFlags", &AudioLightInfo::sevenColorFlags, true},
    {"ColorTypeFlags", &AudioLightInfo::colorTypeFlags, true},
};

using LightListField = RecordField<LightListEntry, uint8_t>;
constexpr LightListField kLightListFields[] = {
    {"LEDREGMode", &LightListEntry::mode},
    {"LEDBrightness", &LightListEntry::brightness},
    {"LEDSpeed", &LightListEntry::speed},
    {"LEDDirection", &LightListEntry::direction, true},
    {"LEDMultiColor", &LightListEntry::multiColor, true},
    {"red", &LightListEntry::red},
    {"green", &LightListEntry::green},
    {"blue", &LightListEntry::blue},
};

using StepByteField = RecordField<LightEffectStep, uint8_t>;
constexpr StepByteField kStepByteFields[] = {
    {"LEDREGMode", &LightEffectStep::mode},   {"LEDBrightness", &LightEffectStep::brightness},
    {"LEDSpeed", &LightEffectStep::speed},    {"LEDDirection", &LightEffectStep::direction},
    {"LEDMultiColor", &LightEffectStep::multiColor},
    {"red", &LightEffectStep::red},           {"green", &LightEffectStep::green},
    {"blue", &LightEffectStep::blue},
};
using StepWordField = RecordField<LightEffectStep, int32_t>;
// Time and Cyle are 32-bit values, so they have their own table and are read into the same step as
// the byte fields.
constexpr StepWordField kStepWordFields[] = {{"Time", &LightEffectStep::time}, {"Cyle", &LightEffectStep::cycle}};

// A document read for an update: what may be written, and the copy of a damaged file.
struct DocumentUpdate {
  // Starts as an empty object, so a missing, empty or malformed file still yields a document that
  // can be filled and written.
  Json::Value document{Json::objectValue};
  bool allowed = true;      // false: nothing may be written over the file
  bool unreadable = false;  // the file could not be read (left as it is)
  bool created = false;     // there was nothing to keep
  // Set only when a damaged file was kept aside; callers use it to give the document its identity
  // and to post a repair notice after the write.
  std::optional<std::string> keptAs;
  std::string reason;
};

// The document that "Device"[index] is to be written into: the file's own object when it
// has one. Only a file that was read and is damaged (no JSON document, no object, a
// "Device" that is no array, or with `replacingElement` an element that is not null) is
// kept aside first, and then nothing may be written unless that worked. A file that
// could not be read is never written over.
DocumentUpdate documentForUpdate(const std::string& path, JsonRead&& read, Json::ArrayIndex index,
                                 bool replacingElement) {
  DocumentUpdate update;
  bool damaged = false;
  switch (read.status) {
    // Missing and Empty mean there is nothing to keep: the update is created from the empty object
    // and may be written.
    case ReadStatus::Missing:
    case ReadStatus::Empty:
      update.created = true;
      return update;
    // An unreadable file is never damaged or kept aside; it is simply refused.
    case ReadStatus::Unreadable:
      update.allowed = false;
      update.unreadable = true;
      update.reason = read.reason;
      return update;
    // Malformed: the document stays the empty object, so the file's content survives only in the
    // copy kept aside.
    case ReadStatus::Malformed:
      damaged = true;
      update.reason = read.reason;
      break;
    case ReadStatus::Ok: {
      // Valid JSON that is not an object, such as an array, is treated like malformed input.
      if (!read.value.isObject()) {
        damaged = true;
        update.reason = "not a JSON object";
        break;
      }
      // Moved rather than copied; all other top-level keys of the file are kept in the rewritten
      // document.
      update.document = std::move(read.value);
      const Json::Value& devices = field(update.document, "Device");
      if (!devices.isNull() && !devices.isArray()) {
        damaged = true;
        update.reason = "\"Device\" is no array";
        // The wrong-typed "Device" is dropped so that objectField and arrayItem can build a fresh
        // array in its place.
        update.document.removeMember("Device");
      } else if (replacingElement && !item(devices, index).isNull()) {
        damaged = true;
        update.reason = "the section is no object";
      }
      break;
    }
  }
  if (!damaged) return update;
  // The copy must exist before any write; if keeping it aside fails, allowed becomes false so the
  // damaged content is not overwritten.
  update.keptAs = keepAside(path, kDamagedCopyTag);
  if (!update.keptAs) {
    update.allowed = false;
    update.reason += "; the damaged file could not be kept aside";
  }
  return update;
}

// "<folder>/<uuid>.Json" -> "<uuid>".
std::string uuidOfDocument(const std::string& path) {
  // Example: "p/abc" followed by the extension gives "abc". The strict size check leaves a name
  // that is only the extension unchanged.
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string extension = kProfileDocumentExtension;
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.erase(name.size() - extension.size());
  return name;
}

std::string folderOf(const std::string& path) {
  // Examples: "a/b/c.Json" gives "a/b", "/c.Json" gives "/", and a bare "c.Json" gives ".".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name that "ProfileList.ini" beside the document gives the profile; "" when none.
std::string listedName(const JsonFileStore& files, const std::string& path, const std::string& uuid) {
  const std::optional<ProfileList> list = parseProfileList(files.Load(folderOf(path) + "/" + kProfileListFileName));
  // -1 when the list cannot be parsed or does not contain the uuid, which gives an empty name.
  const int index = list ? list->indexOf(uuid) : -1;
  return index < 0 ? std::string() : list->entries[std::size_t(index)].name;
}

// A document written anew carries what every profile document has, so that a rebuilt
// list finds it again and its export imports: the name the list gives it (else the one it
// had) and the identifier its file name gives.
void giveIdentity(const JsonFileStore& files, const std::string& path, Json::Value& document) {
  const std::string uuid = uuidOfDocument(path);
  std::string name = listedName(files, path, uuid);
  // A listed name wins; otherwise the name already in the document is kept, which is empty for a
  // document built from the empty object.
  if (name.empty()) name = readString(field(document, "profilename"));
  document["profilename"] = name;
  document["profileUUID"] = uuid;
}

// Each element yields one entry; both position fields take the element's index, and the list is
// capped at kMaxListEntries.
std::vector<KeyListEntry> readKeyListOf(const Json::Value& section) {
  const Json::Value& keys = field(section, "KeyList");
  const std::size_t count = std::min<std::size_t>(arraySize(keys), kMaxListEntries);
  std::vector<KeyListEntry> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json::Value& element = keys[static_cast<Json::ArrayIndex>(i)];
    const auto position = static_cast<uint16_t>(i);
    list.push_back({position, keyCodeFromAssignment(readInteger(field(element, "Assignment"))), position,
                    keyCodeFromAssignment(readInteger(field(element, "DefaultAssignment")))});
  }
  return list;
}

// Only "Assignment" is written; other keys of each element, and elements past the list's length,
// stay as they are. Entries past kMaxListEntries are dropped.
void writeKeyListInto(Json::Value& section, const std::vector<KeyListEntry>& list) {
  Json::Value& keys = objectField(section, "KeyList");
  const std::size_t count = std::min(list.size(), kMaxListEntries);
  for (std::size_t i = 0; i < count; ++i)
    objectField(arrayItem(keys, static_cast<Json::ArrayIndex>(i)), "Assignment") = assignmentValue(list[i].current);
}

}  // namespace

bool ensureFolderOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and counts as present; errors from is_directory are
  // captured in ec and not thrown.
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  if (ec) ZARVIX_DEBUG_LOG("profile: cannot create " + folder.string() + ": " + ec.message());
  // The final check decides the result, so a folder that exists after a failed create still counts
  // as present.
  return std::filesystem::is_directory(folder, ec);
}

bool isPlainFileName(const std::string& name) {
  // The explicit length 3 is needed so the NUL character is part of the set. ".." is refused
  // anywhere in the name, even inside "a..b".
  return !name.empty() && name != "." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

void CBasicProfiledata::SetProfilePath(const std::string& path) {
  // An empty path keeps the previous value instead of clearing it.
  if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultProfilePath(const std::string& path) {
  if (!path.empty()) defaultProfilePath_ = path;
}

void CBasicProfiledata::SetLightConfigPath(const std::string& path) {
  if (!path.empty()) lightConfigPath_ = path;
}

void CBasicProfiledata::SetSectionIndex(int index) {
  // Out-of-range values leave the current index in place.
  if (index >= 0 && index <= kMaxSectionIndex) sectionIndex_ = index;
}

const Json::Value& CBasicProfiledata::DefaultSection() {
  const std::optional<FileIdentity> identity =
      defaultProfilePath_.empty() ? std::nullopt : fileIdentity(defaultProfilePath_);
  // Without a default path or an identity for the file, the cache is cleared and the shared null
  // value is returned.
  if (!identity) {
    defaultDocument_ = Json::Value();
    defaultDocumentPath_.clear();
    return Json::Value::nullSingleton();
  }
  // Reloads only when the path changed or the file's identity differs from the last load; Load
  // updates defaultDocumentIdentity_.
  if (defaultDocumentPath_ != defaultProfilePath_ || defaultDocumentIdentity_ != *identity) {
    defaultDocument_ = files_.Load(defaultProfilePath_, &defaultDocumentIdentity_);
    defaultDocumentPath_ = defaultProfilePath_;
  }
  // The returned reference points into the cached document, so the next reload invalidates it.
  return item(field(defaultDocument_, "Device"), static_cast<Json::ArrayIndex>(sectionIndex_));
}

void CBasicProfiledata::rememberDocument(const std::string& path, Json::Value&& document, const FileIdentity& identity) {
  rememberedPath_ = path;
  // The index is recorded because the remembered document lacks only this element's section, and
  // it is useless for another index.
  rememberedIndex_ = sectionIndex_;
  rememberedIdentity_ = identity;
  rememberedDocument_ = std::move(document);
}

bool CBasicProfiledata::takeRememberedDocument(const std::string& path, Json::Value& document) {
  // Reused only for the same path and the same index.
  if (rememberedPath_.empty() || rememberedPath_ != path || rememberedIndex_ != sectionIndex_) return false;
  const std::optional<FileIdentity> now = fileIdentity(path);
  // Compares identities, so a file that someone else rewrote after this object's last read or
  // write is parsed again.
  const bool unchanged = now && *now == rememberedIdentity_;
  if (unchanged) document = std::move(rememberedDocument_);
  // One-shot: the remembered document is cleared whether or not it was used.
  rememberedPath_.clear();
  rememberedDocument_ = Json::Value();
  return unchanged;
}

Json::Value CBasicProfiledata::loadSectionFrom(const std::string& path) {
  const auto index = static_cast<Json::ArrayIndex>(sectionIndex_);
  // Loading again ends the refusal of saves set below for an unreadable file.
  standIns_.erase(path);
  JsonRead read = files_.Read(path);
  if (read.ok() && item(field(read.value, "Device"), index).isObject()) {
    // Taken out of the document rather than copied; the rest is kept for the next save.
    Json::Value section;
    // Swapping leaves null in the document's slot, so the remembered document is kept without its
    // section, ready for storeSection to fill.
    section.swap(read.value["Device"][index]);
    rememberDocument(path, std::move(read.value), read.identity);
    return section;
  }

  // A copy, because DefaultSection returns a reference into a cache that a later call can reload.
  const Json::Value defaults = DefaultSection();
  if (read.status == ReadStatus::Unreadable) {
    // The defaults stand in for the device; the file stays as it is and takes no save.
    ZARVIX_DEBUG_LOG("profile: cannot read " + path + " (" + read.reason + "); left unchanged");
    notices_.post({ProfileNotice::Kind::Unreadable, path, {}, {}, read.reason});
    // Only an object default is marked as standing in; a null result is refused by storeSection
    // anyway.
    if (defaults.isObject()) standIns_.insert(path);
    return defaults;
  }
  if (!defaults.isObject()) {
    ZARVIX_DEBUG_LOG("profile: no section in " + path + " and no default section in " + defaultProfilePath_);
    return Json::Value();
  }
  DocumentUpdate update = documentForUpdate(path, std::move(read), index, true);
  if (!update.allowed) {
    notices_.post({ProfileNotice::Kind::NotSaved, path, {}, {}, update.reason});
    return defaults;
  }
  Json::Value& document = update.document;
  // A freshly built or repaired document gets its name and identifier; a malformed file's name can
  // then come only from the profile list.
  if (update.created || update.keptAs) giveIdentity(files_, path, document);
  Json::Value& slot = arrayItem(objectField(document, "Device"), index);
  // The defaults are copied into the slot just for the write.
  slot = defaults;
  FileIdentity written;
  if (writeDocument(path, document, &written)) {
    if (update.keptAs) noteRepair(path, document, *update.keptAs, update.reason);
    // After a successful write, the slot is emptied so the remembered document has no section, as
    // on the read path. If the write fails, nothing is remembered but the defaults are still
    // returned.
    slot = Json::Value();
    rememberDocument(path, std::move(document), written);
  }
  return defaults;
}

bool CBasicProfiledata::writeDocument(const std::string& path, const Json::Value& document, FileIdentity* written) {
  // The user folders come back when they were deleted while the program runs.
  if (ensureFolderOf(path) && files_.Store(path, document, written)) return true;
  ZARVIX_DEBUG_LOG("profile: cannot write " + path);
  notices_.post({ProfileNotice::Kind::NotSaved, path, {}, {}, "the file could not be written"});
  return false;
}

void CBasicProfiledata::noteRepair(const std::string& path, const Json::Value& document, const std::string& keptAs,
                                   const std::string& reason) {
  ZARVIX_DEBUG_LOG("profile: " + path + " was damaged (" + reason + "), repaired; kept as " + keptAs);
  // The notice carries the name from the written document, that is, the one giveIdentity chose.
  notices_.post({ProfileNotice::Kind::Repaired, path, readString(field(document, "profilename")), keptAs, reason});
}

const Json::Value& CBasicProfiledata::LoadSection(const std::string& path) {
  // Kept in a member so that the returned reference stays valid after the call.
  section_ = loadSectionFrom(path);
  return section_;
}

const Json::Value& CBasicProfiledata::LoadOtherSection(const std::string& path) {
  otherSection_ = loadSectionFrom(path);
  return otherSection_;
}

const Json::Value& CBasicProfiledata::LoadLightConfig(const std::string& path) {
  lightConfig_ = files_.Load(path);
  // Records the folder for ReadLightEffect; lightConfigPath_ is neither read nor set here.
  lightConfigFolder_ = folderOf(path);
  return lightConfig_;
}

bool CBasicProfiledata::storeSection(const std::string& path, Json::Value& section) {
  // A section never loaded must not wipe the one on disk.
  if (path.empty() || section.isNull()) return false;
  if (standIns_.count(path) != 0) {
    // The defaults stood in for a file that could not be read: written, they would
    // replace the user's settings once it can be read again. Loading it again ends this.
    notices_.post({ProfileNotice::Kind::Unreadable, path, {}, {}, "could not be read when it was loaded"});
    return false;
  }
  const auto index = static_cast<Json::ArrayIndex>(sectionIndex_);
  DocumentUpdate update;
  // A remembered document avoids parsing the file again; otherwise the file is re-read with
  // replacingElement false, since the slot is overwritten anyway.
  if (!takeRememberedDocument(path, update.document)) {
    update = documentForUpdate(path, files_.Read(path), index, false);
    if (!update.allowed) {
      const auto kind = update.unreadable ? ProfileNotice::Kind::Unreadable : ProfileNotice::Kind::NotSaved;
      ZARVIX_DEBUG_LOG("profile: not saved to " + path + " (" + update.reason + ")");
      notices_.post({kind, path, {}, {}, update.reason});
      return false;
    }
    if (update.created || update.keptAs) giveIdentity(files_, path, update.document);
  }
  Json::Value& document = update.document;
  // The section is lent to the document for the write and taken back, not copied.
  Json::Value& slot = arrayItem(objectField(document, "Device"), index);
  // Clearing first means the second swap leaves null in the slot, so the document that is
  // remembered afterwards does not keep a copy of the section.
  slot = Json::Value();
  slot.swap(section);
  FileIdentity written;
  const bool stored = writeDocument(path, document, &written);
  // Swapped back whether or not the write worked, so the caller's section is unchanged in every
  // case.
  slot.swap(section);
  if (stored && update.keptAs) noteRepair(path, document, *update.keptAs, update.reason);
  // When the write fails nothing is remembered, because takeRememberedDocument has already cleared
  // it, and the next save reads the file.
  if (stored) rememberDocument(path, std::move(document), written);
  return stored;
}

// Lends section_ itself, so no copy is made.
bool CBasicProfiledata::Save() { return storeSection(profilePath_, section_); }

bool CBasicProfiledata::SaveSection(const std::string& path, const Json::Value& value) {
  // Copied, because storeSection needs a section it can lend to the document by swapping.
  Json::Value section = value;
  return storeSection(path, section);
}

bool CBasicProfiledata::SaveOtherSection(const std::string& path) { return storeSection(path, otherSection_); }

bool CBasicProfiledata::WriteDocument(const std::string& path, const Json::Value& value) {
  // The whole document is replaced, so a remembered copy of it would be out of date.
  if (path == rememberedPath_) rememberedPath_.clear();
  if (files_.ReadFile(path).status == ReadStatus::Unreadable) {
    notices_.post({ProfileNotice::Kind::Unreadable, path, {}, {}, "cannot be read"});
    return false;
  }
  standIns_.erase(path);
  // No identity is requested, and the result is not remembered, so the next save reads the file.
  return writeDocument(path, value, nullptr);
}

LightInfo CBasicProfiledata::ReadLightInfo() {
  const Json::Value& object = field(section_, "LightInfo");
  if (!object.isObject()) {
    // fallbackLightInfo_ is not changed anywhere in this file. lightInfo_ is updated in both
    // branches because ReadLightEffect reads its selectItem.
    lightInfo_ = fallbackLightInfo_;
    return lightInfo_;
  }
  LightInfo info;
  readFields(object, kLightInfoFields, info);
  lightInfo_ = info;
  return lightInfo_;
}

void CBasicProfiledata::WriteLightInfo(const LightInfo& info) {
  lightInfo_ = info;
  Json::Value object(Json::objectValue);
  writeFields(object, kLightInfoFields, info);
  // Replaces the whole object, dropping any keys the table does not list.
  objectField(section_, "LightInfo") = std::move(object);
}

AudioLightInfo CBasicProfiledata::ReadAudioLightInfo() {
  AudioLightInfo info;
  readFields(field(section_, "AudioLightInfo"), kAudioLightFields, info);
  audioLightInfo_ = info;
  return info;
}

void CBasicProfiledata::WriteAudioLightInfo(const AudioLightInfo& info) {
  audioLightInfo_ = info;
  // Unlike WriteLightInfo, this writes into the existing object, so keys outside the table
  // survive.
  writeFields(objectField(section_, "AudioLightInfo"), kAudioLightFields, info);
}

std::vector<LightListEntry> CBasicProfiledata::ReadLightList() {
  const Json::Value& array = field(section_, "LightList");
  const std::size_t count = std::min<std::size_t>(arraySize(array), kMaxLightPoints);
  std::vector<LightListEntry> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json::Value& element = array[static_cast<Json::ArrayIndex>(i)];
    // The entry stays default-constructed with present unset, so indexes still match the array.
    if (!element.isObject()) continue;  // no effect for this key
    readFields(element, kLightListFields, list[i]);
    list[i].present = 1;
  }
  lightList_ = list;
  return list;
}

std::vector<LightEffectStep> CBasicProfiledata::ReadLightEffect() {
  lightEffect_.clear();
  // Needs LoadLightConfig and ReadLightInfo to have run first; a selectItem below the base selects
  // no user effect.
  if (lightConfig_.isNull() || lightInfo_.selectItem < userEffectBase_) return {};
  // Example: base 32 and selectItem 35 give effect 3, element 3 of "LightInfo"[SectionIndex] in
  // the configuration.
  const long long effect = static_cast<long long>(lightInfo_.selectItem) - userEffectBase_;
  if (effect > static_cast<long long>(kMaxListEntries)) return {};
  const Json::Value& effects = item(field(lightConfig_, "LightInfo"), static_cast<Json::ArrayIndex>(sectionIndex_));
  const std::string guid = readString(field(item(effects, static_cast<Json::ArrayIndex>(effect)), "Guid"));
  // A Guid with a separator, NUL or ".." is refused, so the effect file is looked up only inside
  // the configuration's folder.
  if (!isPlainFileName(guid)) {
    if (!guid.empty()) ZARVIX_DEBUG_LOG("profile: light effect name refused: " + guid);
    return {};
  }
  // Effect files sit beside the light configuration, whatever the working folder is.
  const Json::Value document = files_.Load(lightConfigFolder_ + "/" + guid + ".light");
  const Json::Value& steps = field(document, "LEDEffectList");
  // Steps are capped at kMaxListEntries; each step is read by both tables.
  const std::size_t count = std::min<std::size_t>(arraySize(steps), kMaxListEntries);
  std::vector<LightEffectStep> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json::Value& step = steps[static_cast<Json::ArrayIndex>(i)];
    readFields(step, kStepByteFields, list[i]);
    readFields(step, kStepWordFields, list[i]);
  }
  lightEffect_ = list;
  return list;
}

std::vector<std::string> CBasicProfiledata::ReadLightEffectNames() const {
  const Json::Value& effects = item(field(lightConfig_, "LightInfo"), static_cast<Json::ArrayIndex>(sectionIndex_));
  // Capped at kMaxLightPoints; the index of a name matches the element's position in the
  // configuration.
  const std::size_t count = std::min<std::size_t>(arraySize(effects), kMaxLightPoints);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i)
    names[i] = readString(field(item(effects, static_cast<Json::ArrayIndex>(i)), "LightName"));
  return names;
}

std::vector<KeyListEntry> CBasicProfiledata::ReadKeyList() {
  // Cached so that GetKeyList returns the last list read or written.
  keyList_ = readKeyListOf(section_);
  return keyList_;
}

void CBasicProfiledata::WriteKeyList(const std::vector<KeyListEntry>& list) {
  keyList_ = list;
  // Changes only the section in memory; nothing reaches the disk until a save.
  writeKeyListInto(section_, list);
}

std::vector<KeyListEntry> CBasicProfiledata::ReadOtherKeyList() {
  // Same as ReadKeyList, but for the other section that LoadOtherSection filled.
  otherKeyList_ = readKeyListOf(otherSection_);
  return otherKeyList_;
}

void CBasicProfiledata::WriteOtherKeyList(const std::vector<KeyListEntry>& list) {
  otherKeyList_ = list;
  // Written into otherSection_, which only SaveOtherSection stores.
  writeKeyListInto(otherSection_, list);
}

}  // namespace zarvix::profile
