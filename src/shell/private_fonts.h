#pragma once

// The fonts the program brings along, registered for this process only. A file that
// is missing or unreadable is skipped: the system's fonts stand in for it.

#include <QString>
#include <QStringList>

#include <vector>

namespace zarvix::shell {

class PrivateFonts {
 public:
  PrivateFonts() = default;
  ~PrivateFonts() { unloadAll(); }
  PrivateFonts(const PrivateFonts&) = delete;
  PrivateFonts& operator=(const PrivateFonts&) = delete;

  // Loads each file of `relativeNames` from `fontDir`; returns how many registered.
  int load(const QString& fontDir, const QStringList& relativeNames);
  void unloadAll();

 private:
  std::vector<int> ids_;
};

// The program's own font files, in loading order.
QStringList programFontFiles();

}  // namespace zarvix::shell
