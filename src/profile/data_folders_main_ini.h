#pragma once

// "main.ini" in the user root folder: the skin window's background choice, kept as an
// INI file (section "SKINIMAGE", keys "FLAGS" and "IMAGE"). Writing one key keeps the
// rest of the file; section and key names match without regard to case.

#include <optional>
#include <string>

namespace zarvix::profile {

inline constexpr char kSkinImageSection[] = "SKINIMAGE";
inline constexpr char kDefaultSkinImage[] = "common/background.png";

// Sets `key` = `value` in [section] of the INI file at `path` (created when missing),
// written crash-safely. False when a name or the value holds a line break, a name is
// empty, or the file cannot be written.
bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);
// The value of `key` in [section]; none when the file, the section or the key is missing.
std::optional<std::string> readIniValue(const std::string& path, const std::string& section,
                                        const std::string& key);

// The user chose `image` as the window background: FLAGS = 1, IMAGE = image.
bool writeCustomSkinImage(const std::string& userRootFolder, const std::string& image);
// The user went back to the default background: FLAGS = 0, IMAGE = common/background.png.
bool writeDefaultSkinImage(const std::string& userRootFolder);

}  // namespace zarvix::profile
