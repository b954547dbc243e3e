#include "profile/profile_data.h"

#include "core/debug_log.h"
#include "profile/json_fields.h"
#include "profile/record_fields.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

namespace zarvix::profile {

namespace {

using LightInfoField = RecordField<LightInfo, uint8_t>;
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
constexpr StepWordField kStepWordFields[] = {{"Time", &LightEffectStep::time}, {"Cyle", &LightEffectStep::cycle}};

enum class DocumentState { Missing, Empty, Unreadable, Object };
struct DocumentRead {
  DocumentState state = DocumentState::Missing;
  Json::Value value;
  FileIdentity identity;
};

DocumentRead readDocument(const JsonFileStore& files, const std::string& path) {
  DocumentRead read;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    read.state = (errno == ENOENT || errno == ENOTDIR) ? DocumentState::Missing : DocumentState::Unreadable;
    return read;
  }
  if (S_ISREG(info.st_mode) && info.st_size == 0) {
    read.state = DocumentState::Empty;
    return read;
  }
  read.value = files.Load(path, &read.identity);
  read.state = read.value.isObject() ? DocumentState::Object : DocumentState::Unreadable;
  return read;
}

// Renames the file to "<path>.corrupt-<time>", a name not yet taken.
bool moveAside(const std::string& path) {
  const auto now = std::chrono::system_clock::now();
  for (int step = 0; step < 1000; ++step) {
    const std::string aside = path + ".corrupt-" + formatTimeName(now + std::chrono::milliseconds(step));
    struct stat info {};
    if (::lstat(aside.c_str(), &info) == 0) continue;
    if (std::rename(path.c_str(), aside.c_str()) != 0) break;
    ZARVIX_DEBUG_LOG("profile: unreadable document " + path + " kept as " + aside);
    return true;
  }
  ZARVIX_DEBUG_LOG("profile: cannot move the unreadable document " + path + " aside; left unchanged");
  return false;
}

// The document that "Device"[index] is to be written into: the file's own object when it
// has one. Before anything the file holds is dropped (unparsable text, a "Device" that is
// no array, or with `replacingElement` an element that is not null) the file is renamed
// aside; false when that fails, and then nothing may be written.
bool documentForUpdate(const std::string& path, DocumentRead&& read, Json::ArrayIndex index, bool replacingElement,
                       Json::Value& document) {
  document = Json::Value(Json::objectValue);
  switch (read.state) {
    case DocumentState::Missing:
    case DocumentState::Empty:
      return true;
    case DocumentState::Unreadable:
      return moveAside(path);
    case DocumentState::Object:
      break;
  }
  document = std::move(read.value);
  const Json::Value& devices = field(document, "Device");
  const bool badDevices = !devices.isNull() && !devices.isArray();
  const bool badElement = replacingElement && !item(devices, index).isNull();
  if (!badDevices && !badElement) return true;
  if (!moveAside(path)) return false;
  if (badDevices) document.removeMember("Device");
  return true;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

void writeKeyListInto(Json::Value& section, const std::vector<KeyListEntry>& list) {
  Json::Value& keys = objectField(section, "KeyList");
  const std::size_t count = std::min(list.size(), kMaxListEntries);
  for (std::size_t i = 0; i < count; ++i)
    objectField(arrayItem(keys, static_cast<Json::ArrayIndex>(i)), "Assignment") = assignmentValue(list[i].current);
}

}  // namespace

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

void CBasicProfiledata::SetProfilePath(const std::string& path) {
  if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultProfilePath(const std::string& path) {
  if (!path.empty()) defaultProfilePath_ = path;
}

void CBasicProfiledata::SetLightConfigPath(const std::string& path) {
  if (!path.empty()) lightConfigPath_ = path;
}

void CBasicProfiledata::SetSectionIndex(int index) {
  if (index >= 0 && index <= kMaxSectionIndex) sectionIndex_ = index;
}

const Json::Value& CBasicProfiledata::DefaultSection() {
  const std::optional<FileIdentity> identity =
      defaultProfilePath_.empty() ? std::nullopt : fileIdentity(defaultProfilePath_);
  if (!identity) {
    defaultDocument_ = Json::Value();
    defaultDocumentPath_.clear();
    return Json::Value::nullSingleton();
  }
  if (defaultDocumentPath_ != defaultProfilePath_ || defaultDocumentIdentity_ != *identity) {
    defaultDocument_ = files_.Load(defaultProfilePath_, &defaultDocumentIdentity_);
    defaultDocumentPath_ = defaultProfilePath_;
  }
  return item(field(defaultDocument_, "Device"), static_cast<Json::ArrayIndex>(sectionIndex_));
}

void CBasicProfiledata::rememberDocument(const std::string& path, Json::Value&& document, const FileIdentity& identity) {
  rememberedPath_ = path;
  rememberedIndex_ = sectionIndex_;
  rememberedIdentity_ = identity;
  rememberedDocument_ = std::move(document);
}

bool CBasicProfiledata::takeRememberedDocument(const std::string& path, Json::Value& document) {
  if (rememberedPath_.empty() || rememberedPath_ != path || rememberedIndex_ != sectionIndex_) return false;
  const std::optional<FileIdentity> now = fileIdentity(path);
  const bool unchanged = now && *now == rememberedIdentity_;
  if (unchanged) document = std::move(rememberedDocument_);
  rememberedPath_.clear();
  rememberedDocument_ = Json::Value();
  return unchanged;
}

Json::Value CBasicProfiledata::loadSectionFrom(const std::string& path) {
  const auto index = static_cast<Json::ArrayIndex>(sectionIndex_);
  DocumentRead read = readDocument(files_, path);
  if (item(field(read.value, "Device"), index).isObject()) {
    // Taken out of the document rather than copied; the rest is kept for the next save.
    Json::Value section;
    section.swap(read.value["Device"][index]);
    rememberDocument(path, std::move(read.value), read.identity);
    return section;
  }

  const Json::Value defaults = DefaultSection();
  if (!defaults.isObject()) {
    ZARVIX_DEBUG_LOG("profile: no section in " + path + " and no default section in " + defaultProfilePath_);
    return Json::Value();
  }
  Json::Value document;
  if (documentForUpdate(path, std::move(read), index, true, document)) {
    Json::Value& slot = arrayItem(objectField(document, "Device"), index);
    slot = defaults;
    FileIdentity written;
    if (files_.Store(path, document, &written)) {
      slot = Json::Value();
      rememberDocument(path, std::move(document), written);
    }
  }
  return defaults;
}

const Json::Value& CBasicProfiledata::LoadSection(const std::string& path) {
  section_ = loadSectionFrom(path);
  return section_;
}

const Json::Value& CBasicProfiledata::LoadOtherSection(const std::string& path) {
  otherSection_ = loadSectionFrom(path);
  return otherSection_;
}

const Json::Value& CBasicProfiledata::LoadLightConfig(const std::string& path) {
  lightConfig_ = files_.Load(path);
  lightConfigFolder_ = folderOf(path);
  return lightConfig_;
}

bool CBasicProfiledata::storeSection(const std::string& path, Json::Value& section) {
  // A section never loaded must not wipe the one on disk.
  if (path.empty() || section.isNull()) return false;
  const auto index = static_cast<Json::ArrayIndex>(sectionIndex_);
  Json::Value document;
  if (!takeRememberedDocument(path, document) &&
      !documentForUpdate(path, readDocument(files_, path), index, false, document))
    return false;
  // The section is lent to the document for the write and taken back, not copied.
  Json::Value& slot = arrayItem(objectField(document, "Device"), index);
  slot = Json::Value();
  slot.swap(section);
  FileIdentity written;
  const bool stored = files_.Store(path, document, &written);
  slot.swap(section);
  if (stored) rememberDocument(path, std::move(document), written);
  return stored;
}

bool CBasicProfiledata::Save() { return storeSection(profilePath_, section_); }

bool CBasicProfiledata::SaveSection(const std::string& path, const Json::Value& value) {
  Json::Value section = value;
  return storeSection(path, section);
}

bool CBasicProfiledata::SaveOtherSection(const std::string& path) { return storeSection(path, otherSection_); }

bool CBasicProfiledata::WriteDocument(const std::string& path, const Json::Value& value) {
  if (path == rememberedPath_) rememberedPath_.clear();
  return files_.Store(path, value);
}

LightInfo CBasicProfiledata::ReadLightInfo() {
  const Json::Value& object = field(section_, "LightInfo");
  if (!object.isObject()) {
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
  writeFields(objectField(section_, "AudioLightInfo"), kAudioLightFields, info);
}

std::vector<LightListEntry> CBasicProfiledata::ReadLightList() {
  const Json::Value& array = field(section_, "LightList");
  const std::size_t count = std::min<std::size_t>(arraySize(array), kMaxLightPoints);
  std::vector<LightListEntry> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json::Value& element = array[static_cast<Json::ArrayIndex>(i)];
    if (!element.isObject()) continue;  // no effect for this key
    readFields(element, kLightListFields, list[i]);
    list[i].present = 1;
  }
  lightList_ = list;
  return list;
}

std::vector<LightEffectStep> CBasicProfiledata::ReadLightEffect() {
  lightEffect_.clear();
  if (lightConfig_.isNull() || lightInfo_.selectItem < userEffectBase_) return {};
  const long long effect = static_cast<long long>(lightInfo_.selectItem) - userEffectBase_;
  if (effect > static_cast<long long>(kMaxListEntries)) return {};
  const Json::Value& effects = item(field(lightConfig_, "LightInfo"), static_cast<Json::ArrayIndex>(sectionIndex_));
  const std::string guid = readString(field(item(effects, static_cast<Json::ArrayIndex>(effect)), "Guid"));
  if (!isPlainFileName(guid)) {
    if (!guid.empty()) ZARVIX_DEBUG_LOG("profile: light effect name refused: " + guid);
    return {};
  }
  // Effect files sit beside the light configuration, whatever the working folder is.
  const Json::Value document = files_.Load(lightConfigFolder_ + "/" + guid + ".light");
  const Json::Value& steps = field(document, "LEDEffectList");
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
  const std::size_t count = std::min<std::size_t>(arraySize(effects), kMaxLightPoints);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i)
    names[i] = readString(field(item(effects, static_cast<Json::ArrayIndex>(i)), "LightName"));
  return names;
}

std::vector<KeyListEntry> CBasicProfiledata::ReadKeyList() {
  keyList_ = readKeyListOf(section_);
  return keyList_;
}

void CBasicProfiledata::WriteKeyList(const std::vector<KeyListEntry>& list) {
  keyList_ = list;
  writeKeyListInto(section_, list);
}

std::vector<KeyListEntry> CBasicProfiledata::ReadOtherKeyList() {
  otherKeyList_ = readKeyListOf(otherSection_);
  return otherKeyList_;
}

void CBasicProfiledata::WriteOtherKeyList(const std::vector<KeyListEntry>& list) {
  otherKeyList_ = list;
  writeKeyListInto(otherSection_, list);
}

}  // namespace zarvix::profile
