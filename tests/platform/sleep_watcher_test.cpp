/*
 * Tests SleepWatcher against a private dbus-daemon that stands in for the system bus. One named
 * connection owns the service name SleepWatcher listens for and sends the sleep signal with one
 * bool. The watcher sits on a second connection and turns true into suspending and false into
 * resumed. A third, impostor connection checks that the watcher ignores the same signal from a
 * sender that does not own the name. Without a connected bus the watcher reports itself inactive.
 */
#include "platform/sleep_watcher.h"

#include "platform/pump_until.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zarvix::platform {
namespace {

// A private bus of this test alone plays the system bus, with a stand-in for logind
// on one connection and the watcher on another.
class SleepWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    // --print-address writes the bus address to stdout, and --nofork keeps the daemon a child that
    // terminate can stop.
    daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    daemon.start();
    ASSERT_TRUE(daemon.waitForStarted(2000)) << "dbus-daemon is needed";
    // Waits until the daemon has printed its address line.
    ASSERT_TRUE(pumpUntil([&] { return daemon.canReadLine() || daemon.waitForReadyRead(50); }, 3000));
    address = QString::fromUtf8(daemon.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
    // Named connections can be dropped by name in TearDown. Each name has to be unique in the
    // process.
    logind = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-logind")));
    ASSERT_TRUE(logind->isConnected());
    // Owning this name makes this connection the sender the watcher is meant to believe.
    ASSERT_TRUE(logind->registerService(QLatin1String(SleepWatcher::kService)));
    system = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-system")));
    ASSERT_TRUE(system->isConnected());
  }
  void TearDown() override {
    // The QDBusConnection objects go first, then the named connections. The impostor is dropped
    // too, even in tests that never made it.
    logind.reset();
    system.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-system"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    daemon.terminate();
    daemon.waitForFinished(2000);
  }

  static void emitPrepareForSleep(QDBusConnection& from, bool start) {
    // Builds the signal from the watcher's own path, interface and member constants, so the test
    // and the watcher cannot drift apart.
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(SleepWatcher::kPath), QLatin1String(SleepWatcher::kInterface),
                                   QLatin1String(SleepWatcher::kSignal));
    signal << start;
    ASSERT_TRUE(from.send(signal));
  }

  QProcess daemon;
  QString address;
  std::unique_ptr<QDBusConnection> logind, system;
};

TEST_F(SleepWatcherTest, PrepareForSleepTrueThenFalseSuspendsThenResumes) {
  SleepWatcher watcher(*system);
  ASSERT_TRUE(watcher.active());
  QSignalSpy suspending(&watcher, &SleepWatcher::suspending);
  QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
  emitPrepareForSleep(*logind, true);
  ASSERT_TRUE(pumpUntil([&] { return suspending.count() == 1; }, 2000));
  EXPECT_EQ(resumed.count(), 0);
  emitPrepareForSleep(*logind, false);
  ASSERT_TRUE(pumpUntil([&] { return resumed.count() == 1; }, 2000));
  EXPECT_EQ(suspending.count(), 1);
}

TEST_F(SleepWatcherTest, OnlyLogindItselfIsBelieved) {
  SleepWatcher watcher(*system);
  QSignalSpy suspending(&watcher, &SleepWatcher::suspending);
  QDBusConnection impostor = QDBusConnection::connectToBus(address, QStringLiteral("impostor"));
  ASSERT_TRUE(impostor.isConnected());
  // This true comes from a connection that does not own the service name.
  emitPrepareForSleep(impostor, true);
  // What logind sends after the impostor arrives after it too.
  emitPrepareForSleep(*logind, false);
  // The spy can be made after sending, because delivery only happens while the event loop runs.
  QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
  ASSERT_TRUE(pumpUntil([&] { return resumed.count() == 1; }, 2000));
  // Once the later resume has arrived, the impostor's signal has been handled, so no suspending
  // means it was ignored.
  EXPECT_EQ(suspending.count(), 0);
}

TEST(SleepWatcherWithoutBusTest, StaysInactive) {
  // A connection named for a bus that was never opened is not connected, so the watcher stays
  // inactive.
  SleepWatcher watcher(QDBusConnection(QStringLiteral("no such bus")));
  EXPECT_FALSE(watcher.active());
}

}  // namespace
}  // namespace zarvix::platform
