#pragma once

// The program's own settings: an INI file in the user's config directory,
// one group per window title. Today it keeps the interface language.

#include <QString>

#include <cstdint>
#include <optional>

namespace zarvix::platform {

class SettingsStore {
 public:
  static constexpr char kDefaultGroup[] = "TALMO RT510X keyboard";
  static constexpr char kLanguageKey[] = "LANGUAGE";

  // filePath empty: defaultFilePath().
  explicit SettingsStore(QString group = QString::fromLatin1(kDefaultGroup), QString filePath = {});

  // $XDG_CONFIG_HOME (default ~/.config)/zarvix-center/settings.ini
  static QString defaultFilePath();
  const QString& filePath() const { return filePath_; }
  const QString& group() const { return group_; }

  // nullopt when missing, unreadable or not a 32-bit unsigned decimal number.
  std::optional<uint32_t> readLanguage() const;
  // Writes and syncs; false when the file cannot be written. Other keys in the file are kept.
  bool writeLanguage(uint32_t id);

 private:
  QString group_;
  QString filePath_;
};

}  // namespace zarvix::platform
