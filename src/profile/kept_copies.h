#pragma once

// Files the program cannot use are kept beside, under a name of their own, before anything
// is written in their place. Kept copies are never deleted by the program.

#include <chrono>
#include <optional>
#include <string>

namespace zarvix::profile {

// Renames `path` to "<path><tag>-<time>" (with "-<n>" added while that name is taken),
// never replacing an existing file. The kept copy's path, or none when the file could
// not be moved (then it is left as it was).
std::optional<std::string> keepAside(const std::string& path, const std::string& tag);
std::optional<std::string> keepAside(const std::string& path, const std::string& tag,
                                     std::chrono::system_clock::time_point now);

}  // namespace zarvix::profile
