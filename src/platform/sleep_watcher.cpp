/*
 * Turns logind's PrepareForSleep signal into suspending() or resumed(): the constructor connects
 * onPrepareForSleep to it on the given connection and records in active_ whether that worked, and
 * the destructor disconnects only then.
 */
#include "platform/sleep_watcher.h"

#include "core/debug_log.h"

#include <QDBusError>
#include <QString>

#include <exception>
#include <string>

namespace zarvix::platform {

SleepWatcher::SleepWatcher(QObject* parent) : SleepWatcher(QDBusConnection::systemBus(), parent) {}

SleepWatcher::SleepWatcher(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection) {
  // With no connection active_ stays false, so the destructor does nothing.
  if (!connection_.isConnected()) {
    ZARVIX_DEBUG_LOG("sleep watcher: no system bus, suspend and resume go unnoticed");
    return;
  }
  active_ = connection_.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                                QLatin1String(kSignal), this, SLOT(onPrepareForSleep(bool)));
  if (!active_) ZARVIX_DEBUG_LOG("sleep watcher: cannot listen: " + connection_.lastError().message().toStdString());
}

SleepWatcher::~SleepWatcher() {
  if (active_)
    connection_.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                           QLatin1String(kSignal), this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::onPrepareForSleep(bool start) {
  ZARVIX_DEBUG_LOG(start ? "system going to sleep" : "system resumed");
  // Exceptions from directly connected receivers of suspending() or resumed() are logged here
  // instead of reaching the D-Bus dispatch.
  try {
    if (start)
      emit suspending();
    else
      emit resumed();
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("sleep watcher: handler failed: ") + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("sleep watcher: handler failed");
  }
}

}  // namespace zarvix::platform
