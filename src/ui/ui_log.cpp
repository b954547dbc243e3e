#include "ui/ui_log.h"

#include "core/debug_log.h"

#include <QSet>

#include <mutex>

namespace zarvix::ui {

void uiLog(const QString& line) { ZARVIX_DEBUG_LOG(line.toStdString()); }

namespace {
struct Seen {
  std::mutex mutex;
  QSet<QString> keys;
};
Seen& seen() {
  static Seen s;
  return s;
}
}  // namespace

void uiLogOnce(const QString& key, const QString& line) {
  // Nothing is remembered while nobody listens, so turning the log on later still shows it.
  if (!core::debugLogListening()) return;
  Seen& s = seen();
  {
    std::lock_guard lock(s.mutex);
    if (s.keys.contains(key)) return;
    s.keys.insert(key);
  }
  core::debugLog(line.toStdString());
}

void forgetUiLogOnce() {
  Seen& s = seen();
  std::lock_guard lock(s.mutex);
  s.keys.clear();
}

}  // namespace zarvix::ui
