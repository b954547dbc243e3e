#pragma once

// The QApplication of the Qt test programs: it times how long the UI thread spends
// handling each event (nested events count once, with the event that contains them).
// The longest such time is how long the window was frozen (support/event_timing.h).
// Time the thread only waited for a core that other processes held is not counted: a
// busy machine makes every event slower, while a wait on a device or a lock is what
// these tests catch, and that is a sleep, which counts.
// Holds definitions: include it only from a test program's main().

#include "support/event_timing.h"

#include <QApplication>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace zarvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration gLongest{};
int gDepth = 0;

// Nanoseconds the calling thread has spent runnable but waiting for a core (the second
// field of its schedstat); 0 where the kernel does not keep it.
long long runQueueWaitNs() {
  const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  char* rest = nullptr;
  std::strtoll(text, &rest, 10);  // time on a core
  return std::strtoll(rest, nullptr, 10);
}

}  // namespace

class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    struct Timer {
      Clock::time_point start;
      long long waitedBefore = 0;
      Timer() {
        if (gDepth++ == 0) {
          waitedBefore = runQueueWaitNs();
          start = Clock::now();
        }
      }
      ~Timer() {
        if (--gDepth != 0) return;
        const Clock::duration spent = Clock::now() - start;
        const auto waited = std::chrono::nanoseconds(std::max(0LL, runQueueWaitNs() - waitedBefore));
        gLongest = std::max(gLongest, spent - std::min<Clock::duration>(spent, waited));
      }
    } timer;
    return QApplication::notify(receiver, event);
  }
};

Clock::duration longestEventHandling() { return gLongest; }
void resetEventHandling() { gLongest = {}; }

}  // namespace zarvix::testing
