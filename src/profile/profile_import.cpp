/*
 * Checks an imported JSON document against the record names of its kind's default "Device"[0]
 * section and those of the other kinds, fills in what an accepted document lacks, and turns an
 * import path into a display name; the check must come before completion, which would otherwise
 * give a foreign document this kind's records.
 */
#include "profile/profile_import.h"

#include "profile/json_fields.h"

#include <algorithm>

namespace zarvix::profile {

namespace {

const Json::Value& firstSection(const Json::Value& document) { return item(field(document, "Device"), 0); }

// The records of `known` that not every other kind's section has; all of them when none
// is the kind's alone.
std::vector<std::string> ownRecords(const Json::Value& known, const std::vector<Json::Value>& otherDefaults) {
  const std::vector<std::string> all = known.getMemberNames();
  std::vector<std::string> own;
  for (const std::string& key : all) {
    // A section that is not an object counts as having the key, so a broken other default cannot
    // make a record look unique. Example: known {KeyList, Light}, other kinds having only Light:
    // own is {KeyList}.
    const bool everyKindHasIt = std::all_of(otherDefaults.begin(), otherDefaults.end(), [&](const Json::Value& other) {
      const Json::Value& section = firstSection(other);
      return !section.isObject() || section.isMember(key);
    });
    if (!everyKindHasIt) own.push_back(key);
  }
  return own.empty() ? all : own;
}

}  // namespace

ImportCheck checkImportedProfile(const Json::Value& document, const Json::Value& kindDefault,
                                 const std::vector<Json::Value>& otherDefaults) {
  if (!document.isObject() || !field(document, "profilename").isString() ||
      !field(document, "profileUUID").isString())
    return ImportCheck::NotAProfile;
  const Json::Value& section = firstSection(document);
  if (!section.isObject()) return ImportCheck::NotAProfile;
  if (section.empty()) return ImportCheck::NoSettings;
  const Json::Value& known = firstSection(kindDefault);
  if (!known.isObject()) return ImportCheck::Accepted;
  for (const std::string& key : section.getMemberNames())
    if (!known.isMember(key)) return ImportCheck::OtherDevice;
  const std::vector<std::string> own = ownRecords(known, otherDefaults);
  const bool hasOwn = std::any_of(own.begin(), own.end(), [&](const std::string& key) { return section.isMember(key); });
  return hasOwn ? ImportCheck::Accepted : ImportCheck::OtherDevice;
}

void completeImportedProfile(Json::Value& document, const Json::Value& kindDefault) {
  const Json::Value& known = firstSection(kindDefault);
  if (!known.isObject() || !firstSection(document).isObject()) return;
  // Reached only when "Device"[0] is an object, so operator[] creates nothing; records the
  // document already has keep their values.
  Json::Value& section = document["Device"][0];
  for (const std::string& key : known.getMemberNames())
    if (!section.isMember(key)) section[key] = known[key];
}

std::string importBaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // dot > 0 keeps a name that only starts with a dot whole: ".cfg" stays ".cfg", while "a.b.json"
  // becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace zarvix::profile
