#pragma once

// The operations on a device kind's profiles: the list in "ProfileList.ini" and one
// document per profile in the device user folder.
//
// All devices of one kind share the folder, and every page keeps its own selection, so
// each operation names its profile by identifier, re-reads the list first and works on
// what the file holds now. A list that cannot be read stops every operation except
// init(); a write that fails leaves the files as they were (the operation's status says
// what failed), and files are only ever replaced crash-safely.

#include "profile/json_file_store.h"
#include "profile/profile_list.h"

#include <string>
#include <vector>

namespace zarvix::profile {

enum class ProfileStatus {
  Done,
  Unchanged,           // nothing to do (a blank path)
  ListUnreadable,      // the list file is missing or broken: nothing changed
  ListNotWritten,      // the list could not be stored: nothing changed
  DocumentNotWritten,  // a profile document could not be stored
  DocumentUnreadable,  // a profile document cannot be read; it was left as it is
  NotFound,            // no profile with this identifier (another page removed it)
  LimitReached,        // "new" with kMaxNewProfiles profiles
  TooFew,              // delete with fewer than two profiles
  NameTaken,           // rename: another profile has this name (case ignored)
  NameBlank,           // rename: the name is empty or white space
  DefaultMissing,      // reset: the kind's default document cannot be read
  ImportUnreadable,    // import: the file cannot be read
  ImportDamaged,       // import: the file holds no JSON document
  ImportNotProfile,    // import: the file is not a profile document
  ImportNoSettings,    // import: a profile without settings
  ImportOtherDevice,   // import: a profile of another device kind
  ExportSourceMissing, // export: the stored profile document cannot be read
  ExportNotWritten,    // export: the target cannot be written
};

struct ProfileOutcome {
  ProfileStatus status = ProfileStatus::Done;
  // The list as the file holds it after the operation (as read, when it failed after
  // reading); empty when the list could not be read.
  ProfileList list;
  // The profile the operation is about: the new one for new, copy and import, the
  // neighbour to select after a delete, the selected one for init and select.
  std::string uuid;
  int index = -1;  // of `uuid` in `list`
  // The file a failure is about, for the message (DocumentUnreadable, import, export).
  std::string file;

  bool ok() const { return status == ProfileStatus::Done; }
};

class ProfileListStore {
 public:
  // `userFolder`: the device user folder (with or without a trailing '/');
  // `defaultProfilePath`: the kind's default document.
  ProfileListStore(std::string userFolder, std::string defaultProfilePath, NameEquals equals = asciiNameEquals);

  const std::string& userFolder() const { return folder_; }
  const std::string& defaultProfilePath() const { return defaultPath_; }
  std::string listPath() const;
  // "" when the identifier is not a plain file name.
  std::string documentPath(const std::string& uuid) const;

  // The list as the file holds it; none when it is missing or broken.
  std::optional<ProfileList> load() const;

  // Loads the list. A missing, broken or empty list is rebuilt: from the profile
  // documents in the folder when there are any (none is lost), else with "profile1"
  // made from the default document. A broken list is kept beside as
  // "ProfileList.ini.broken-<time>"; a list that cannot be read is left alone
  // (ListUnreadable). The outcome names the selected profile.
  ProfileOutcome init();
  // Records the profile as "profileselect".
  ProfileOutcome select(const std::string& uuid);
  // "profile<n>" from the default document; the selection stays.
  ProfileOutcome add();
  // "<name> copy" from the stored document of `uuid`; the selection stays.
  ProfileOutcome copy(const std::string& uuid);
  // Removes the profile and its document (only while two or more exist); the outcome
  // names the neighbour, which becomes "profileselect".
  ProfileOutcome remove(const std::string& uuid);
  ProfileOutcome rename(const std::string& uuid, const std::string& name);
  // The document becomes the default document, keeping name and identifier; with
  // `keepCustomEqualiser` the custom equaliser names and bands of the stored document stay.
  // A document that cannot be read is not replaced.
  ProfileOutcome reset(const std::string& uuid, bool keepCustomEqualiser);
  // Adds the profile document at `path` under a fresh identifier, named after the file,
  // when it is a profile of this kind (see checkImportedProfile); the records it lacks
  // come from the default document.
  ProfileOutcome import(const std::string& path);
  // Writes the stored document of `uuid` to `path`.
  ProfileOutcome exportTo(const std::string& uuid, const std::string& path) const;

 private:
  bool storeList(const ProfileList& list) const;
  bool storeDocument(const std::string& uuid, Json::Value document, const ProfileEntry& entry) const;
  // Appends `entry` with `document` as its file: document first, so the list never names
  // a profile that could not be written; the document goes again if the list fails.
  ProfileOutcome append(ProfileList list, const ProfileEntry& entry, const Json::Value& document);
  ProfileList adoptDocuments() const;
  // The default documents of the other kinds, beside this kind's.
  std::vector<Json::Value> otherKindDefaults() const;

  std::string folder_;
  std::string defaultPath_;
  NameEquals equals_;
  JsonFileStore files_;
};

}  // namespace zarvix::profile
