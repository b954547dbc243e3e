#pragma once

// Suspend and resume of the system, from logind's PrepareForSleep(bool) signal on the
// system bus: true just before the system sleeps, false once it is back.
//
// Without a system bus (containers, some sessions) the watcher stays inactive and says
// so once in the debug log.

#include <QDBusConnection>
#include <QObject>

namespace zarvix::platform {

class SleepWatcher : public QObject {
  Q_OBJECT
 public:
  static constexpr char kService[] = "org.freedesktop.login1";
  static constexpr char kPath[] = "/org/freedesktop/login1";
  static constexpr char kInterface[] = "org.freedesktop.login1.Manager";
  static constexpr char kSignal[] = "PrepareForSleep";

  // On the system bus.
  explicit SleepWatcher(QObject* parent = nullptr);
  // On the given bus (tests pass a private one).
  explicit SleepWatcher(const QDBusConnection& connection, QObject* parent = nullptr);
  ~SleepWatcher() override;

  SleepWatcher(const SleepWatcher&) = delete;
  SleepWatcher& operator=(const SleepWatcher&) = delete;

  bool active() const { return active_; }

 signals:
  void suspending();
  void resumed();

 private slots:
  void onPrepareForSleep(bool start);

 private:
  QDBusConnection connection_;
  bool active_ = false;
};

}  // namespace zarvix::platform
