#pragma once

// Runs the event loop until `done` holds or `ms` have passed.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace zarvix::platform {

inline bool pumpUntil(const std::function<bool()>& done, int ms = 1500) {
  const QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace zarvix::platform
