#pragma once

// Reading a started program's standard error while it runs.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

namespace zarvix::testing {

// Reads stderr into `seen` until `line` shows up (true), the program ends or `ms` are over.
inline bool waitForLine(QProcess& p, const QString& line, int ms, QString& seen) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    seen += QString::fromUtf8(p.readAllStandardError());
    if (seen.contains(line)) return true;
    if (p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(50);
  }
  return false;
}

}  // namespace zarvix::testing
