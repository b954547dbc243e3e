#pragma once

// The program's command line: what a start is asked to do, decided before any
// application object exists, so --help and --version work without a display.

#include "sim/plug_control.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace zarvix::shell {

// Exit code of a command line that cannot be carried out as written.
inline constexpr int kUsageError = 2;

// The project version, as the build knows it.
QString programVersion();

struct CommandLine {
  enum class Action {
    Start,   // the program itself
    Plug,    // hand `plug` to the running instance
    Finish,  // print `standardOutput` / `standardError`, end with `exitCode`
  };
  Action action = Action::Start;
  bool hidden = false;  // Start: in the notification area (minimised without one)
  std::optional<sim::PlugCommand> plug;
  int exitCode = 0;
  std::string standardOutput;
  std::string standardError;
};

// `arguments` as main() got them, the program's path first. Qt's own options
// (-platform, -session, -style, ...) are let through for the application to take.
CommandLine parseCommandLine(const QStringList& arguments);

QStringList argumentsOf(int argc, char** argv);

}  // namespace zarvix::shell
