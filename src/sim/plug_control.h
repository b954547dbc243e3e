#pragma once

// Plugging, unplugging and upsetting the virtual devices of a program that runs already:
// the command, its text form (as it travels to the running instance) and its effect on
// the virtual bus.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::sim {

enum class PlugAction { Plug, Unplug, Fault };

enum class PlugFault {
  None,       // clears the fault; behind a receiver also switches the device on again
  NoAnswer,
  WrongEcho,
  Short,
  Stall,
  Vanish,     // gone at the next report written to it
  LinkOff,    // the device behind a receiver is switched off: the receiver answers 0xAA
};

struct PlugCommand {
  PlugAction action = PlugAction::Plug;
  std::string device;
  PlugFault fault = PlugFault::None;
};

// "no-answer", "wrong-echo", "short", "stall", "vanish", "link-off", "none".
const std::vector<std::string_view>& plugFaultNames();
std::optional<PlugFault> plugFaultNamed(std::string_view name);

struct PlugCommandParse {
  std::optional<PlugCommand> command;
  std::string error;  // one line, when there is no command
};
// Checks the device name (case-insensitive), the fault name and that link-off names a
// receiver. `fault` is only read for PlugAction::Fault.
PlugCommandParse makePlugCommand(PlugAction action, std::string_view device, std::string_view fault = {});

// "plug NAME", "unplug NAME", "fault NAME KIND".
std::string plugCommandText(const PlugCommand& command);
PlugCommandParse parsePlugCommand(std::string_view text);

// Applies the command to the virtual bus; empty on success, else one line saying why not.
// Plugging a present device and unplugging an absent one change nothing and succeed.
std::string applyPlugCommand(const PlugCommand& command);

}  // namespace zarvix::sim
