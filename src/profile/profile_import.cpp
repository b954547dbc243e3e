#include "profile/profile_import.h"

#include "profile/json_fields.h"

namespace zarvix::profile {

ImportCheck checkImportedProfile(const Json::Value& document, const Json::Value& defaultDocument) {
  if (!document.isObject() || !field(document, "profilename").isString() ||
      !field(document, "profileUUID").isString())
    return ImportCheck::NotAProfile;
  const Json::Value& section = item(field(document, "Device"), 0);
  if (!section.isObject()) return ImportCheck::NotAProfile;
  const Json::Value& known = item(field(defaultDocument, "Device"), 0);
  if (!known.isObject()) return ImportCheck::Accepted;
  for (const std::string& key : section.getMemberNames())
    if (!known.isMember(key)) return ImportCheck::OtherDevice;
  return ImportCheck::Accepted;
}

std::string importBaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace zarvix::profile
