#pragma once

// What a file must be before the program takes it as a profile of a device kind, and how
// an older export is completed. Nothing from the file reaches a file name.

#include <json/json.h>

#include <string>
#include <vector>

namespace zarvix::profile {

enum class ImportCheck {
  Accepted,
  NotAProfile,  // not a profile document ("profilename", "profileUUID", "Device"[0] object)
  NoSettings,   // a profile document whose section holds nothing
  OtherDevice,  // a profile of another device kind
};

// `kindDefault` is the kind's default document, `otherDefaults` those of the other kinds.
// The section must hold only records the kind's default section has, and at least one
// of the kind's own records: those that not every other kind has too ("KeyList" is a
// keyboard's, while the lighting every kind has proves nothing). A kind with no record
// of its own (the mouse pad) needs one of its records. Without a kind default, any
// profile document is accepted.
ImportCheck checkImportedProfile(const Json::Value& document, const Json::Value& kindDefault,
                                 const std::vector<Json::Value>& otherDefaults = {});

// Adds to "Device"[0] of an accepted `document` the records of the kind's default
// section that it lacks, so an export from an older version gets today's records.
void completeImportedProfile(Json::Value& document, const Json::Value& kindDefault);

// The file name of `path` without folder and last extension ("Game" for "/x/Game.json").
std::string importBaseName(const std::string& path);

}  // namespace zarvix::profile
