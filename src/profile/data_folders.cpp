/*
 * Builds the program's folder and file paths. The user root folder sits under the XDG data base,
 * and each device kind has its own sub-folder below it. Folders are created each time they are
 * asked for. The path joiners only concatenate strings. They return "" for an empty folder or a
 * name that fails isPlainFileName, and callers treat "" as "unusable".
 */
#include "profile/data_folders.h"

#include "core/program_folder.h"
#include "profile/profile_data.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zarvix::profile {
namespace fs = std::filesystem;

namespace {

// Adds a trailing '/' only when one is missing, so "/home/u" becomes "/home/u/". An empty string
// stays empty, so callers can still test it with empty().
std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Creates `folder` and its parents; true when it is a folder afterwards.
bool ensureFolder(const std::string& folder) {
  // The error_code overloads keep failures from throwing. The create_directories error is ignored
  // because is_directory alone decides, and it is also true for a folder that already existed.
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

}  // namespace

std::string userDataBase() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as is an unset one.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  // HOME="/home/u" gives "/home/u/.local/share". There is no trailing slash here; the callers add
  // it through withSlash.
  return withSlash(home) + ".local/share";
}

std::string userRootFolderIn(const std::string& base) {
  if (base.empty()) return {};
  const std::string folder = withSlash(base) + kUserRootFolderName + "/";
  return ensureFolder(folder) ? folder : std::string();
}

std::string userRootFolder() { return userRootFolderIn(userDataBase()); }

std::string deviceUserFolderIn(const std::string& base, std::string_view kindName) {
  // The name is checked before anything is created, so a bad kind name does not even create the
  // root folder.
  if (!isPlainFileName(std::string(kindName))) return {};
  const std::string root = userRootFolderIn(base);
  if (root.empty()) return {};
  const std::string folder = root + std::string(kindName) + "/";
  return ensureFolder(folder) ? folder : std::string();
}

std::string deviceUserFolder(std::string_view kindName) { return deviceUserFolderIn(userDataBase(), kindName); }

std::string programDataFolder(const std::string& executablePath, const std::string& sourceTree) {
  return core::locateProgramFolder(executablePath, sourceTree).defaultDataDir;
}

// These joiners create nothing on disk and do not check that the file exists.
std::string defaultProfilePath(const std::string& dataFolder, std::string_view kindName) {
  if (dataFolder.empty() || !isPlainFileName(std::string(kindName))) return {};
  return withSlash(dataFolder) + std::string(kindName) + kProfileDocumentExtension;
}

std::string profileDocumentPath(const std::string& folder, std::string_view uuid) {
  if (folder.empty() || !isPlainFileName(std::string(uuid))) return {};
  return withSlash(folder) + std::string(uuid) + kProfileDocumentExtension;
}

std::string profileListPath(const std::string& folder) {
  return folder.empty() ? std::string() : withSlash(folder) + kProfileListFileName;
}

std::string lightConfigPath(const std::string& folder) {
  return folder.empty() ? std::string() : withSlash(folder) + kLightConfigFileName;
}

}  // namespace zarvix::profile
