#pragma once

// Where the program's files live on this machine. Read-only defaults sit in the
// program data folder (DefaultData); everything the user changes sits under the user
// root folder, one sub-folder per device kind. Folders are created on request, so a
// folder deleted while the program runs comes back at its next use.
// All folder strings end with '/'. Names joined to a folder (kind names, identifiers
// read from files) must pass isPlainFileName (profile_data.h), else the result is "".

#include <string>
#include <string_view>

namespace zarvix::profile {

inline constexpr char kUserRootFolderName[] = "TALMO RT510X keyboard";

// Device user folder.
inline constexpr char kProfileListFileName[] = "ProfileList.ini";
inline constexpr char kProfileDocumentExtension[] = ".Json";
inline constexpr char kLightConfigFileName[] = "torvi_light.config";
inline constexpr char kMacroListFileName[] = "macro.config";
inline constexpr char kForeignMacroListFileName[] = "torvi_macro.config";
// User root folder.
inline constexpr char kSkinSettingsFileName[] = "main.ini";
inline constexpr char kUpdateTimeFileName[] = "updatetime.config";
inline constexpr char kColourOptionsFileName[] = "color_option_info.config";
inline constexpr char kAudioSettingsFileName[] = "AudioFile.json";
// Program data folder.
inline constexpr char kDefaultLightFileName[] = "default_light.json";
inline constexpr char kLanguageListFileName[] = "Language.config";

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; "" without either.
std::string userDataBase();

// <base>/TALMO RT510X keyboard/, created when missing; "" when it cannot be created.
std::string userRootFolder();
// The same below `base` (tests, tools).
std::string userRootFolderIn(const std::string& base);

// <user root>/<kind name>/, created (root first) when missing; "" when the kind name is
// not a plain file name or the folder cannot be created.
std::string deviceUserFolder(std::string_view kindName);
std::string deviceUserFolderIn(const std::string& base, std::string_view kindName);

// The installed (or source-tree) DefaultData folder; "" when none is found.
std::string programDataFolder(const std::string& executablePath, const std::string& sourceTree);

// <program data folder><kind name>.Json; "" when either part is unusable.
std::string defaultProfilePath(const std::string& dataFolder, std::string_view kindName);

// <folder><uuid>.Json; "" when the identifier is not a plain file name.
std::string profileDocumentPath(const std::string& folder, std::string_view uuid);

// <folder>ProfileList.ini and <folder>torvi_light.config.
std::string profileListPath(const std::string& folder);
std::string lightConfigPath(const std::string& folder);

}  // namespace zarvix::profile
