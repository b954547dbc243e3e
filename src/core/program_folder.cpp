#include "core/program_folder.h"

#include <cstdlib>
#include <filesystem>

namespace zarvix::core {
namespace fs = std::filesystem;

namespace {
// Example: "/opt/x" becomes "/opt/x/"; a path that already ends in '/' is left as it is.
std::string withSlash(const fs::path& p) {
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

bool isDir(const fs::path& p) {
  std::error_code ec;
  // The error_code overload makes an unreadable or missing path count as "not a directory" instead
  // of throwing.
  return fs::is_directory(p, ec);
}
}  // namespace

ProgramFolder programFolderAt(const std::string& root) {
  const fs::path base(root);
  // skin/ is required in both layouts; Font is never checked for existence.
  if (root.empty() || !isDir(base / "skin")) return {};
  // DefaultData directly under the root means the installed layout; data/DefaultData means a
  // source tree.
  if (isDir(base / "DefaultData"))
    return {withSlash(base), withSlash(base / "skin"), withSlash(base / "DefaultData"), withSlash(base / "Font")};
  if (isDir(base / "data" / "DefaultData"))
    return {withSlash(base), withSlash(base / "skin"), withSlash(base / "data" / "DefaultData"),
            withSlash(base / "data" / "Font")};
  return {};
}

ProgramFolder locateProgramFolder(const std::string& executablePath, const std::string& sourceTree) {
  // A variable naming an unusable folder does not stop the search; the next candidates are tried.
  if (const char* env = std::getenv(kDataDirVariable)) {
    ProgramFolder folder = programFolderAt(env);
    if (!folder.root.empty()) return folder;
  }
  if (!executablePath.empty()) {
    // Example: "/usr/bin/zarvix" gives "/usr/bin/../share/zarvix-center", normalised to
    // "/usr/share/zarvix-center".
    const fs::path installed = fs::path(executablePath).parent_path() / ".." / "share" / "zarvix-center";
    ProgramFolder folder = programFolderAt(installed.lexically_normal().string());
    if (!folder.root.empty()) return folder;
  }
  return programFolderAt(sourceTree);
}

}  // namespace zarvix::core
