#pragma once

// --virtual-plug NAME, --virtual-unplug NAME, --virtual-fault NAME KIND: a later start that
// changes the virtual devices of the running program instead of starting another one.

#include "platform/single_instance.h"
#include "sim/plug_control.h"

#include <QString>

#include <optional>
#include <string>

namespace zarvix::shell {

// Exit code of a plug command that was not carried out.
inline constexpr int kPlugCommandFailed = 2;

struct PlugArguments {
  bool asked = false;  // the command line names one of the plug options
  std::optional<sim::PlugCommand> command;
  std::string error;   // when asked but not well-formed
};
PlugArguments plugArgumentsFrom(int argc, char** argv);

// Hands the command to the running instance under `programKey` and waits for it to be
// applied. Returns the exit code; a failure has written one line to stderr.
int runPlugCommand(const sim::PlugCommand& command, const QString& programKey);

// The running instance's answer to a request of a later start; `virtualDevices`: it
// was started with virtual devices, the only ones a request may change.
platform::SingleInstance::Answer answerPlugRequest(const QString& request, bool virtualDevices);

}  // namespace zarvix::shell
