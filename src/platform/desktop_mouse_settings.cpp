/*
 * Finds and starts the desktop's own mouse settings program. The candidate list is checked in
 * order with QStandardPaths::findExecutable, and the first program found is started detached with
 * its arguments, so it keeps running independently of this process. Each outcome of open is
 * logged.
 */
#include "platform/desktop_mouse_settings.h"

#include "core/debug_log.h"

#include <QProcess>
#include <QStandardPaths>

namespace zarvix::platform {

const std::vector<DesktopMouseSettings::Program>& DesktopMouseSettings::desktopPrograms() {
  // A function-local static built once on first use; the order decides which program wins when
  // several desktops' programs are installed.
  static const std::vector<Program> programs = {
      {QStringLiteral("gnome-control-center"), {QStringLiteral("mouse")}},
      {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_mouse")}},
      {QStringLiteral("kcmshell5"), {QStringLiteral("kcm_mouse")}},
      {QStringLiteral("xfce4-mouse-settings"), {}},
      {QStringLiteral("lxqt-config-input"), {}},
  };
  return programs;
}

DesktopMouseSettings::DesktopMouseSettings(std::vector<Program> programs) : programs_(std::move(programs)) {}

std::optional<DesktopMouseSettings::Program> DesktopMouseSettings::find() const {
  for (const Program& program : programs_) {
    const QString path = QStandardPaths::findExecutable(program.name);
    // Returns the full path that was found rather than the bare name, so the file found is the
    // file that gets started.
    if (!path.isEmpty()) return Program{path, program.arguments};
  }
  return std::nullopt;
}

bool DesktopMouseSettings::open(int page) const {
  // Pages 0 and 1 start the same program with the same arguments; the number only rejects other
  // pages.
  if (page != 0 && page != 1) return false;
  const auto program = find();
  if (!program) {
    ZARVIX_DEBUG_LOG("mouse settings: no settings program of a known desktop on PATH");
    return false;
  }
  if (!QProcess::startDetached(program->name, program->arguments)) {
    ZARVIX_DEBUG_LOG("mouse settings: cannot start " + program->name.toStdString());
    return false;
  }
  ZARVIX_DEBUG_LOG("mouse settings: started " + program->name.toStdString());
  return true;
}

}  // namespace zarvix::platform
