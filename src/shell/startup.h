#pragma once

namespace zarvix::shell {

// The program from start to end: single instance, fonts, resources, registered
// messages, the main window and the event loop. Returns the process exit code.
// The command line (command_line.h) may instead print help or the version, or hand a
// plug option (virtual_plug_command.h) to the running instance.
int runProgram(int argc, char** argv);

// Set to 1, the program ends by itself as soon as its main window is ready
// (start-up measurements).
inline constexpr const char* kQuitWhenReadyVariable = "ZARVIX_QUIT_WHEN_READY";

}  // namespace zarvix::shell
