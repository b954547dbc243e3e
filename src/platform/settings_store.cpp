#include "platform/settings_store.h"

#include "core/debug_log.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <string>

namespace zarvix::platform {

namespace {

const char* statusText(QSettings::Status status) {
  switch (status) {
    case QSettings::NoError: return "no error";
    case QSettings::AccessError: return "access error";
    case QSettings::FormatError: return "format error";
  }
  return "unknown error";
}

}  // namespace

SettingsStore::SettingsStore(QString group, QString filePath)
    : group_(std::move(group)), filePath_(filePath.isEmpty() ? defaultFilePath() : std::move(filePath)) {}

QString SettingsStore::defaultFilePath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/zarvix-center/settings.ini");
}

std::optional<uint32_t> SettingsStore::readLanguage() const {
  QSettings settings(filePath_, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    ZARVIX_DEBUG_LOG("settings: cannot read " + filePath_.toStdString() + ": " + statusText(settings.status()));
    return std::nullopt;
  }
  settings.beginGroup(group_);
  const QVariant value = settings.value(QLatin1String(kLanguageKey));
  if (!value.isValid()) return std::nullopt;
  // Only plain decimal: "0x804" or "-1" from a hand-edited file mean nothing reliable.
  const QString textValue = value.toString().trimmed();
  if (textValue.isEmpty() || !textValue.front().isDigit()) return std::nullopt;
  bool ok = false;
  const qulonglong number = textValue.toULongLong(&ok, 10);
  if (!ok || number > 0xFFFFFFFFull) {
    ZARVIX_DEBUG_LOG("settings: ignored language value \"" + textValue.toStdString() + "\"");
    return std::nullopt;
  }
  return static_cast<uint32_t>(number);
}

bool SettingsStore::writeLanguage(uint32_t id) {
  QSettings settings(filePath_, QSettings::IniFormat);
  // A file we cannot parse would be replaced by our one key: keep it instead.
  if (settings.status() == QSettings::FormatError) {
    ZARVIX_DEBUG_LOG("settings: " + filePath_.toStdString() + " is damaged, not overwriting it");
    return false;
  }
  settings.beginGroup(group_);
  settings.setValue(QLatin1String(kLanguageKey), QString::number(id));
  settings.endGroup();
  // QSettings writes a temporary file and renames it over the old one, so a crash leaves either version whole.
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    ZARVIX_DEBUG_LOG("settings: cannot write " + filePath_.toStdString() + ": " + statusText(settings.status()));
    return false;
  }
  return true;
}

}  // namespace zarvix::platform
