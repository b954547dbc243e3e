/*
 * Edits and reads a small INI file line by line. The whole text is read and split into lines, the
 * section is found case-insensitively, and the first matching key is replaced or a new entry is
 * inserted. The file is then rewritten in full. The skin helpers set FLAGS and IMAGE through two
 * separate writes, ordered so that a failure between them leaves a usable state.
 */
#include "profile/data_folders_main_ini.h"

#include "profile/data_folders.h"
#include "profile/json_file_store.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace zarvix::profile {

namespace {

// The casts to unsigned char keep std::isspace and std::tolower away from negative char values,
// which would be undefined.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Comparing sizes first lets std::equal read b without running past its end. Case is folded per
// byte, so only ASCII letters match without regard to case.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A line break in a name or value would split the entry into several lines when the file is
// written back.
bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Splits on '\n' and drops a trailing '\r', so "a\r\nb\n" gives {"a","b"}. A final newline adds no
// empty line because the loop stops once start reaches the size. Blank lines in the middle are
// kept.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "[name]" -> name; none for other lines.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trimmed(line);
  // "[ x ]" gives "x"; "[]" gives an empty name.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return trimmed(line.substr(1, line.size() - 2));
}

// "key=value" -> key; none for other lines.
std::optional<std::string_view> keyName(std::string_view line) {
  // Only the first '=' splits the line, so a value may itself contain '='. A key starting with ';'
  // or '#' marks a comment line.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = trimmed(line.substr(0, eq));
  if (key.empty() || key.front() == ';' || key.front() == '#') return std::nullopt;
  return key;
}

}  // namespace

bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
  if (path.empty() || trimmed(section).empty() || trimmed(key).empty()) return false;
  if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return false;
  // A ']' in the section would close the header early, and an '=' in the key would move the split
  // point when the file is read back.
  if (section.find(']') != std::string::npos || key.find('=') != std::string::npos) return false;

  std::vector<std::string> lines = linesOf(JsonFileStore().ReadText(path));
  const std::string entry = key + "=" + value;
  bool inSection = false;
  std::size_t sectionEnd = lines.size();
  bool sectionFound = false;
  bool replaced = false;
  // The loop stops at the first replacement, so only the first matching key changes. Once the
  // first matching section ends, the loop breaks, so a later section with the same name is never
  // edited.
  for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
    if (auto name = sectionName(lines[i])) {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = sameName(*name, section);
      sectionFound = sectionFound || inSection;
      continue;
    }
    if (!inSection) continue;
    if (auto found = keyName(lines[i]); found && sameName(*found, key)) {
      lines[i] = entry;
      replaced = true;
    }
  }
  // Example: for ["[S]","A=1","","[T]"], sectionEnd is 3; the loop steps back over the blank line
  // to 2, so the entry lands right after "A=1".
  if (!replaced && sectionFound) {
    // After the section's last non-blank line.
    std::size_t at = sectionEnd;
    while (at > 0 && trimmed(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
  } else if (!replaced) {
    // With no matching section, the header and entry are appended at the end with no blank line
    // before them.
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  }
  std::string text;
  // Every line is rewritten with "\n", so CRLF files come back with LF endings.
  for (const std::string& line : lines) text += line + "\n";
  return writeFileAtomically(path, text);
}

std::optional<std::string> readIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  // Unlike the writer, this keeps scanning after a matching section ends, so a key in a later
  // section with the same name is still found.
  bool inSection = false;
  for (const std::string& line : linesOf(JsonFileStore().ReadText(path))) {
    if (auto name = sectionName(line)) {
      inSection = sameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto found = keyName(line); found && sameName(*found, key))
      return std::string(trimmed(std::string_view(line).substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

bool writeCustomSkinImage(const std::string& userRootFolder, const std::string& image) {
  // The file name is appended directly, so the folder must already end with '/', as
  // userRootFolder() returns it.
  if (userRootFolder.empty()) return false;
  const std::string path = userRootFolder + kSkinSettingsFileName;
  // IMAGE first: a failure leaves FLAGS saying "default", which needs no image.
  return writeIniValue(path, kSkinImageSection, "IMAGE", image) &&
         writeIniValue(path, kSkinImageSection, "FLAGS", "1");
}

bool writeDefaultSkinImage(const std::string& userRootFolder) {
  if (userRootFolder.empty()) return false;
  const std::string path = userRootFolder + kSkinSettingsFileName;
  // FLAGS goes first here, so a failure on IMAGE leaves FLAGS saying "default" and any stale IMAGE
  // is not used.
  return writeIniValue(path, kSkinImageSection, "FLAGS", "0") &&
         writeIniValue(path, kSkinImageSection, "IMAGE", kDefaultSkinImage);
}

}  // namespace zarvix::profile
