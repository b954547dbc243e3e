/*
 * Registers the bundled font files with Qt's font database for this process only, keeping their
 * ids so unloadAll, also run by the destructor, removes just those.
 */
#include "shell/private_fonts.h"

#include "core/debug_log.h"

#include <QDir>
#include <QFontDatabase>

namespace zarvix::shell {

QStringList programFontFiles() {
  return {QStringLiteral("Simplified_Chinese.ttf"), QStringLiteral("Korvel-Regular.otf"),
          QStringLiteral("NotoSansThai-Regular.ttf"), QStringLiteral("NotoSansCJKtc-Regular.otf")};
}

// A path that addApplicationFont rejects (id below zero) is logged and skipped, so the count can
// be lower than the list size; repeated calls add to ids_.
int PrivateFonts::load(const QString& fontDir, const QStringList& relativeNames) {
  int loaded = 0;
  for (const QString& name : relativeNames) {
    const QString path = QDir(fontDir).filePath(name);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      ZARVIX_DEBUG_LOG("font not loaded: " + path.toStdString());
      continue;
    }
    ids_.push_back(id);
    ++loaded;
  }
  return loaded;
}

void PrivateFonts::unloadAll() {
  for (int id : ids_) QFontDatabase::removeApplicationFont(id);
  ids_.clear();
}

}  // namespace zarvix::shell
