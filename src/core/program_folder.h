#pragma once

// Where the program's read-only files live: skins, shipped default data, fonts.
// Installed: <prefix>/share/zarvix-center/{skin,DefaultData,Font}.
// Run from a build: the source tree, {skin,data/DefaultData,data/Font}.

#include <string>

namespace zarvix::core {

struct ProgramFolder {
  std::string root;            // with a trailing '/'
  std::string skinDir;         // with a trailing '/'
  std::string defaultDataDir;  // with a trailing '/'
  std::string fontDir;         // with a trailing '/'
};

inline constexpr const char* kDataDirVariable = "ZARVIX_DATA_DIR";

// ZARVIX_DATA_DIR (installed layout or a source tree) wins; then the installed folder
// beside the executable; then the source tree the program was built from.
ProgramFolder locateProgramFolder(const std::string& executablePath, const std::string& sourceTree);

// The folder of `root` laid out as installed or as a source tree, whichever it is;
// empty fields when it is neither.
ProgramFolder programFolderAt(const std::string& root);

}  // namespace zarvix::core
