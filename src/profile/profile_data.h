#pragma once

// The profile data object of a device: holds the section of the active profile document
// in memory, converts its parts to and from records, and writes it back. The mouse pad
// uses this base class as it is; the keyboard, mouse and headset add their sections.
//
// Readers never change the section (except where noted: the custom colours and the
// equaliser rows create their zeros); writers change only the section in memory, and
// nothing reaches the disk before Save, SaveSection or SaveOtherSection.

#include "profile/json_file_store.h"
#include "profile/profile_notices.h"
#include "profile/profile_records.h"

#include <json/json.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zarvix::profile {

class CBasicProfiledata {
 public:
  CBasicProfiledata() = default;
  CBasicProfiledata(const CBasicProfiledata&) = default;
  CBasicProfiledata& operator=(const CBasicProfiledata&) = default;
  virtual ~CBasicProfiledata() = default;

  // Empty paths are ignored.
  void SetProfilePath(const std::string& path);
  const std::string& GetProfilePath() const { return profilePath_; }
  void SetDefaultProfilePath(const std::string& path);
  const std::string& GetDefaultProfilePath() const { return defaultProfilePath_; }
  void SetLightConfigPath(const std::string& path);
  const std::string& GetLightConfigPath() const { return lightConfigPath_; }
  // Element of "Device" in use; values outside 0..kMaxSectionIndex are ignored.
  static constexpr int kMaxSectionIndex = 255;
  void SetSectionIndex(int index);
  int GetSectionIndex() const { return sectionIndex_; }
  // First "SelectItem" that names a user light effect.
  void SetUserEffectBase(int base) { userEffectBase_ = base; }
  int GetUserEffectBase() const { return userEffectBase_; }

  // Loads "Device"[SectionIndex] of the document at `path`. When the document has no such
  // object, the section of the default document is put in and the file rewritten, keeping
  // its other keys. A file that was read but is damaged (no JSON document, no object,
  // "Device" or the section of the wrong type) is first renamed aside to
  // "<path>.corrupt-<time>" so nothing in it is lost, and the new document keeps the
  // profile's name (from "ProfileList.ini") and identifier (from the file name). A file
  // that cannot be read is left alone: the default section stands in, and saves to it are
  // refused until it is loaded again. Without a usable default document the section
  // stays null and the file is left alone. Each of these is posted as a notice.
  const Json::Value& LoadSection(const std::string& path);
  const Json::Value& LoadOtherSection(const std::string& path);
  // The light configuration document, whole; null when missing. Effect files are looked
  // for in the folder of this document.
  const Json::Value& LoadLightConfig(const std::string& path);

  // What happened to the documents since the last take (repairs, files that cannot be
  // read, saves that failed). The listener is called on the thread that posts the first
  // notice of a batch; the notices stay with this object, not with its copies.
  std::vector<ProfileNotice> TakeNotices() { return notices_.take(); }
  void SetNoticeListener(std::function<void()> listener) { notices_.setListener(std::move(listener)); }

  // Save: SaveSection(ProfilePath, Section). Every write creates the document's folder
  // when it is missing; a failed one is posted as a notice.
  virtual bool Save();
  // Re-reads the document at `path`, puts `value` in as "Device"[SectionIndex], stores it.
  // A null value is not written. (The document is not read again when the file is still
  // the one this object last read or wrote.)
  virtual bool SaveSection(const std::string& path, const Json::Value& value);
  virtual bool SaveOtherSection(const std::string& path);
  // Stores `value` as the whole document (never over a file that cannot be read).
  virtual bool WriteDocument(const std::string& path, const Json::Value& value);

  // "LightInfo"; all zeros when the section has none. The writer replaces the object.
  LightInfo ReadLightInfo();
  void WriteLightInfo(const LightInfo& info);
  AudioLightInfo ReadAudioLightInfo();
  void WriteAudioLightInfo(const AudioLightInfo& info);
  // "LightList" (read only); at most kMaxLightPoints entries.
  std::vector<LightListEntry> ReadLightList();
  // The steps of the user light effect that "SelectItem" selects; empty when none.
  std::vector<LightEffectStep> ReadLightEffect();
  // "LightName" of every user light effect of the light configuration, in order (at most
  // kMaxLightPoints: a mode number is a byte); empty without a configuration.
  std::vector<std::string> ReadLightEffectNames() const;

  const Json::Value& GetSection() const { return section_; }
  const Json::Value& GetOtherSection() const { return otherSection_; }
  const Json::Value& GetLightConfig() const { return lightConfig_; }
  const LightInfo& GetLightInfo() const { return lightInfo_; }
  const AudioLightInfo& GetAudioLightInfo() const { return audioLightInfo_; }
  const std::vector<LightListEntry>& GetLightList() const { return lightList_; }
  const std::vector<LightEffectStep>& GetLightEffect() const { return lightEffect_; }
  const std::vector<KeyListEntry>& GetKeyList() const { return keyList_; }
  const std::vector<KeyListEntry>& GetOtherKeyList() const { return otherKeyList_; }
  const JsonFileStore& Files() const { return files_; }

 protected:
  // "KeyList" of the section or of the other section (keyboard and mouse); at most
  // kMaxListEntries entries. The writer sets only "Assignment" of the first list-size
  // elements and leaves the rest of the array as it is.
  std::vector<KeyListEntry> ReadKeyList();
  void WriteKeyList(const std::vector<KeyListEntry>& list);
  std::vector<KeyListEntry> ReadOtherKeyList();
  void WriteOtherKeyList(const std::vector<KeyListEntry>& list);

  // "Device"[SectionIndex] of the default document (cached while the file is unchanged).
  const Json::Value& DefaultSection();

  Json::Value section_;
  Json::Value otherSection_;

 private:
  Json::Value loadSectionFrom(const std::string& path);
  bool storeSection(const std::string& path, Json::Value& section);
  bool writeDocument(const std::string& path, const Json::Value& document, FileIdentity* written);
  void noteRepair(const std::string& path, const Json::Value& document, const std::string& keptAs,
                  const std::string& reason);
  void rememberDocument(const std::string& path, Json::Value&& document, const FileIdentity& identity);
  bool takeRememberedDocument(const std::string& path, Json::Value& document);

  std::string profilePath_;
  std::string defaultProfilePath_;
  int userEffectBase_ = 0;
  LightInfo lightInfo_;
  LightInfo fallbackLightInfo_;
  AudioLightInfo audioLightInfo_;
  std::vector<LightListEntry> lightList_;
  JsonFileStore files_;
  std::string lightConfigPath_;
  std::string lightConfigFolder_;
  std::vector<LightEffectStep> lightEffect_;
  Json::Value lightConfig_;
  std::vector<KeyListEntry> keyList_;
  std::vector<KeyListEntry> otherKeyList_;
  int sectionIndex_ = 0;
  ProfileNotices notices_;
  // Documents whose loaded section is the defaults standing in for an unreadable file.
  std::set<std::string> standIns_;

  // The default document as last read, and the file it came from.
  Json::Value defaultDocument_;
  std::string defaultDocumentPath_;
  FileIdentity defaultDocumentIdentity_;

  // The profile document last read or written, without its section, so that saving
  // does not parse the file again while nobody else has changed it.
  std::string rememberedPath_;
  int rememberedIndex_ = -1;
  FileIdentity rememberedIdentity_;
  Json::Value rememberedDocument_;
};

// Creates the folder that holds `path` when it is missing; true when it exists afterwards.
bool ensureFolderOf(const std::string& path);

// True when `name` names a file inside a folder and nothing else: not empty, not ".",
// no '/', '\\', NUL or "..".
bool isPlainFileName(const std::string& name);

}  // namespace zarvix::profile
