#pragma once

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the thread that made the watcher, so a
// request to end (kill, Ctrl+C, a closed terminal, the session manager) runs the
// program's own exit path instead of killing it in the middle of a save. The handler
// only writes one byte to a socket pair; the reading end wakes a QSocketNotifier.
// One watcher at a time; while it lives it owns these signals' dispositions, and it
// gives the previous ones back when it goes.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace zarvix::platform {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // false: the socket pair could not be made, or another watcher is installed; the
  // signals keep their previous dispositions.
  bool installed() const { return installed_; }

 signals:
  // Once per wake-up of the event loop, with the first signal that arrived since.
  void requested(int signalNumber);

 private:
  void drain();

  int readFd_ = -1;
  int writeFd_ = -1;
  bool installed_ = false;
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[3] = {};
};

}  // namespace zarvix::platform
