#pragma once

// The profile list of a device kind ("ProfileList.ini", a JSON document despite its
// name): the profiles in display order and the one last selected, plus the rules that
// make new names unique.

#include <json/json.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::profile {

// "new" stops at this many profiles; copy and import have no limit.
inline constexpr int kMaxNewProfiles = 50;

struct ProfileEntry {
  std::string name;  // "profilename", UTF-8
  std::string uuid;  // "profileUUID", always a plain file name
  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

struct ProfileList {
  std::vector<ProfileEntry> entries;
  int select = 0;  // "profileselect", always a valid index while there are entries

  int size() const { return int(entries.size()); }
  // Index of the entry with this identifier, -1 when there is none.
  int indexOf(std::string_view uuid) const;
};

// Display names are unique without regard to case. The default compares ASCII letters
// without case and every other byte as it is; the window passes a full Unicode compare.
using NameEquals = std::function<bool(std::string_view, std::string_view)>;
bool asciiNameEquals(std::string_view a, std::string_view b);

// The list held by `document`; none when it is not a list document (not an object, or
// "profilelist" is not an array). Entries that are not objects, whose identifier is not a
// plain file name or repeats an earlier one are left out (they name no usable file); a
// "profileselect" outside the list reads as 0.
std::optional<ProfileList> parseProfileList(const Json::Value& document);
// The document to store; every entry gets "profileislink" 0 and "profilelinkmame" "".
Json::Value profileListDocument(const ProfileList& list);

// True when `name` holds nothing but white space.
bool isBlankName(std::string_view name);
bool nameTaken(const ProfileList& list, std::string_view name, const NameEquals& equals,
               std::string_view exceptUuid = {});

// "profile<n>" with the smallest n >= 1 that no entry uses.
std::string newProfileName(const ProfileList& list, const NameEquals& equals);
// "<source> copy", with " copy" added again while the name is taken.
std::string copyProfileName(const ProfileList& list, const std::string& source, const NameEquals& equals);
// `base`, then base(1), base(1)(2), ... while the name is taken.
std::string importProfileName(const ProfileList& list, const std::string& base, const NameEquals& equals);

}  // namespace zarvix::profile
