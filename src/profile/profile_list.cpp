/*
 * Converts the profile list between its JSON form and ProfileList, dropping entries whose
 * identifier cannot name a file, and generates display names that nameTaken, given a caller's
 * NameEquals, finds unused.
 */
#include "profile/profile_list.h"

#include "core/debug_log.h"
#include "profile/profile_data.h"
#include "profile/json_fields.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zarvix::profile {

int ProfileList::indexOf(std::string_view uuid) const {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].uuid == uuid) return int(i);
  return -1;
}

bool asciiNameEquals(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal with three iterators reads as many bytes of b as
  // a has. Bytes from 0x80 up, the parts of multi-byte UTF-8 characters, only match themselves, so
  // "Ä" and "ä" differ.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto ux = static_cast<unsigned char>(x), uy = static_cast<unsigned char>(y);
           return ux == uy || (ux < 0x80 && uy < 0x80 && std::tolower(ux) == std::tolower(uy));
         });
}

std::optional<ProfileList> parseProfileList(const Json::Value& document) {
  if (!document.isObject()) return std::nullopt;
  const Json::Value& array = field(document, "profilelist");
  if (!array.isArray()) return std::nullopt;
  ProfileList list;
  std::set<std::string> seen;
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    const Json::Value& entry = array[i];
    const std::string at = "profile list entry " + std::to_string(i);
    if (!entry.isObject()) {
      ZARVIX_DEBUG_LOG(at + " is no object; left out");
      continue;
    }
    std::string uuid = readString(field(entry, "profileUUID"));
    // The set keeps the first entry with an identifier; a later one with the same identifier is
    // dropped even when its name differs.
    if (!isPlainFileName(uuid) || !seen.insert(uuid).second) {
      ZARVIX_DEBUG_LOG(at + ": identifier missing, not a plain file name or repeated; left out");
      continue;
    }
    const Json::Value& name = field(entry, "profilename");
    if (!name.isString()) ZARVIX_DEBUG_LOG(at + ": name is no text; read as \"\"");
    list.entries.push_back({readString(name), std::move(uuid)});
  }
  const Json::Value& selectValue = field(document, "profileselect");
  const int64_t select = readInteger(selectValue);
  // With no entries any value gives 0. Example: "profileselect" 5 with three entries gives 0, and
  // since 0 != 5 the warning below is logged.
  list.select = select >= 0 && select < int64_t(list.entries.size()) ? int(select) : 0;
  if (!selectValue.isNull() && (!selectValue.isIntegral() || list.select != select))
    ZARVIX_DEBUG_LOG("profile list selection " + selectValue.toStyledString() + " unusable; the first profile is taken");
  return list;
}

Json::Value profileListDocument(const ProfileList& list) {
  Json::Value document(Json::objectValue);
  Json::Value& array = document["profilelist"] = Json::Value(Json::arrayValue);
  for (const ProfileEntry& entry : list.entries) {
    Json::Value item(Json::objectValue);
    item["profilename"] = entry.name;
    item["profileUUID"] = entry.uuid;
    item["profileislink"] = 0;
    item["profilelinkmame"] = "";
    array.append(std::move(item));
  }
  document["profileselect"] = list.select;
  return document;
}

bool isBlankName(std::string_view name) {
  // An empty name counts as blank, since all_of holds on an empty range.
  return std::all_of(name.begin(), name.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool nameTaken(const ProfileList& list, std::string_view name, const NameEquals& equals, std::string_view exceptUuid) {
  return std::any_of(list.entries.begin(), list.entries.end(), [&](const ProfileEntry& entry) {
    // An empty exceptUuid excludes no entry; rename passes the profile's own identifier so a
    // change of case only in its own name is allowed.
    return (exceptUuid.empty() || entry.uuid != exceptUuid) && equals(entry.name, name);
  });
}

std::string newProfileName(const ProfileList& list, const NameEquals& equals) {
  // Ends because the list is finite: with profile1 and profile2 taken, n=3 returns "profile3".
  for (int n = 1;; ++n) {
    std::string name = "profile" + std::to_string(n);
    if (!nameTaken(list, name, equals)) return name;
  }
}

std::string copyProfileName(const ProfileList& list, const std::string& source, const NameEquals& equals) {
  std::string name = source + " copy";
  while (nameTaken(list, name, equals)) name += " copy";
  return name;
}

std::string importProfileName(const ProfileList& list, const std::string& base, const NameEquals& equals) {
  std::string name = base;
  // Suffixes accumulate instead of replacing: with Game and Game(1) taken, Game(1)(2) is tried
  // next.
  for (int n = 1; nameTaken(list, name, equals); ++n) name += "(" + std::to_string(n) + ")";
  return name;
}

}  // namespace zarvix::profile
