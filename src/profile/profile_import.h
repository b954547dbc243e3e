#pragma once

// What a file must be before the program takes it as a profile: a profile document
// ("profilename", "profileUUID" and a "Device" array whose first element is an object)
// whose section holds only settings that the device kind's default document knows, so a
// mouse profile is not taken by a keyboard. Nothing from the file reaches a file name.

#include <json/json.h>

#include <string>

namespace zarvix::profile {

enum class ImportCheck {
  Accepted,
  NotAProfile,   // not a profile document at all
  OtherDevice,   // a profile of another device kind
};

// `defaultDocument` is the kind's default profile; when it is null, any profile document
// is accepted.
ImportCheck checkImportedProfile(const Json::Value& document, const Json::Value& defaultDocument);

// The file name of `path` without folder and last extension ("Game" for "/x/Game.json").
std::string importBaseName(const std::string& path);

}  // namespace zarvix::profile
