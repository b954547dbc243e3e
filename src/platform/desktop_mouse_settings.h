#pragma once

// Opens the desktop's own mouse settings ("windowdeviceset_0" and "windowdeviceset_1"
// ask for the pointer and the button settings; desktops here show both on one page).
// The first settings program found on PATH is started on its own, detached.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zarvix::platform {

class DesktopMouseSettings {
 public:
  struct Program {
    QString name;
    QStringList arguments;
  };

  // GNOME, KDE Plasma 6 and 5, Xfce, LXQt.
  static const std::vector<Program>& desktopPrograms();

  explicit DesktopMouseSettings(std::vector<Program> programs = desktopPrograms());

  // The first program found on PATH, with its full path as name.
  std::optional<Program> find() const;
  // Settings page 0 or 1: starts the program; false when none is found or it does not
  // start. Any other page does nothing and returns false.
  bool open(int page) const;

 private:
  std::vector<Program> programs_;
};

}  // namespace zarvix::platform
