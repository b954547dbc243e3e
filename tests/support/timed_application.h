#pragma once

// The QApplication of the Qt test programs: it times how long the UI thread spends
// handling each event (nested events count once, with the event that contains them).
// The longest such time is how long the window was frozen (support/event_timing.h).
// Holds definitions: include it only from a test program's main().

#include "support/event_timing.h"

#include <QApplication>

#include <algorithm>

namespace zarvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration gLongest{};
int gDepth = 0;

}  // namespace

class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    struct Timer {
      Clock::time_point start = Clock::now();
      Timer() { ++gDepth; }
      ~Timer() {
        if (--gDepth == 0) gLongest = std::max(gLongest, Clock::now() - start);
      }
    } timer;
    return QApplication::notify(receiver, event);
  }
};

Clock::duration longestEventHandling() { return gLongest; }
void resetEventHandling() { gLongest = {}; }

}  // namespace zarvix::testing
