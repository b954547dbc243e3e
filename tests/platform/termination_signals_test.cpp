#include "platform/termination_signals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace zarvix::platform {
namespace {

// The test process signals itself; an uncaught one would end the whole suite.
TEST(TerminationSignals, EachSignalArrivesOnTheEventLoop) {
  TerminationSignals watcher;
  ASSERT_TRUE(watcher.installed());
  QSignalSpy spy(&watcher, &TerminationSignals::requested);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    spy.clear();
    ASSERT_EQ(::kill(::getpid(), number), 0);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.first().first().toInt(), number);
  }
  // Several before the loop runs: one wake-up, the first of them.
  spy.clear();
  ::raise(SIGINT);
  ::raise(SIGTERM);
  ASSERT_TRUE(spy.wait(2000));
  EXPECT_EQ(spy.first().first().toInt(), SIGINT);
  EXPECT_FALSE(spy.wait(100));
}

TEST(TerminationSignals, OneWatcherAtATimeAndThePreviousDispositionComesBack) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  {
    TerminationSignals first;
    ASSERT_TRUE(first.installed());
    TerminationSignals second;
    EXPECT_FALSE(second.installed());
    QSignalSpy spy(&first, &TerminationSignals::requested);
    ::raise(SIGHUP);
    ASSERT_TRUE(spy.wait(2000)) << "the second watcher must leave the first one working";
  }
  struct sigaction now = {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &before, nullptr);

  // A later watcher installs again.
  TerminationSignals later;
  EXPECT_TRUE(later.installed());
}

}  // namespace
}  // namespace zarvix::platform
