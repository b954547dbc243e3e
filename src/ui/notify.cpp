/*
 * Keeps a list of handlers keyed by notification type and sender name, and delivers each
 * notification to every matching one in registration order. notifyPump first forwards a
 * notification to another pump when its sender names a registered virtual window; otherwise,
 * loopDispatch runs this pump's own handlers, catching and logging anything they throw.
 */
#include "ui/notify.h"

#include "ui/control.h"
#include "ui/ui_log.h"

#include <exception>

namespace zarvix::ui {

void NotifyPump::on(const QString& type, const QString& name, Handler handler) {
  if (!handler) return;
  entries_.push_back({type, name, std::move(handler)});
}

void NotifyPump::off(const QString& type, const QString& name) {
  // Removes every entry with this exact type and name, including duplicates.
  std::erase_if(entries_, [&](const Entry& e) { return e.type == type && e.name == name; });
}

bool NotifyPump::addVirtualWindow(const QString& name, NotifyPump* pump) {
  // Refuses an empty name, a null pump, this pump itself and a name already taken.
  if (name.isEmpty() || !pump || pump == this || virtualWindows_.contains(name)) return false;
  virtualWindows_.insert(name, pump);
  return true;
}

bool NotifyPump::removeVirtualWindow(const QString& name) { return virtualWindows_.remove(name) > 0; }

bool NotifyPump::notifyPump(Notification& notification) {
  if (notification.sender && !virtualWindows_.isEmpty()) {
    const QString vw = notification.sender->virtualWindow();
    if (!vw.isEmpty()) {
      // An unknown virtual window name falls back to this pump's own handlers.
      if (NotifyPump* pump = virtualWindows_.value(vw)) return pump->loopDispatch(notification);
    }
  }
  return loopDispatch(notification);
}

bool NotifyPump::loopDispatch(Notification& notification) {
  const QString name = notification.sender ? notification.sender->name() : QString();
  bool handled = false;
  // By index: a handler may add entries while it runs (the new ones wait for the next round).
  const std::size_t end = entries_.size();
  // The size check guards against handlers that remove entries while the loop runs.
  for (std::size_t i = 0; i < end && i < entries_.size(); ++i) {
    if (entries_[i].type != notification.type) continue;
    // An entry with an empty name matches every sender.
    if (!entries_[i].name.isEmpty() && entries_[i].name != name) continue;
    // A match counts as handled even if its handler throws; the remaining handlers still run.
    handled = true;
    Handler handler = entries_[i].handler;  // the entry may go away while it runs
    try {
      handler(notification);
    } catch (const std::exception& e) {
      uiLog(QStringLiteral("notify handler for '%1' of '%2' threw: %3")
                .arg(notification.type, name, QString::fromUtf8(e.what())));
    } catch (...) {
      uiLog(QStringLiteral("notify handler for '%1' of '%2' threw").arg(notification.type, name));
    }
  }
  return handled;
}

}  // namespace zarvix::ui
