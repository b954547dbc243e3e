/*
 * Tests parseCommandLine, which turns the arguments into an action, an exit code, a hidden flag
 * and text for standard output and standard error. For the virtual device options it also yields a
 * plug command. The table test checks every field per case; the other two check the plug commands
 * and the version line.
 */
#include "shell/command_line.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ArgumentsDecideWhatTheStartDoes) {
  struct Case {
    QStringList arguments;  // after the program's path
    Action action;
    int exitCode;
    const char* out;  // must appear on stdout; "" expects nothing there
    const char* err;  // must appear on stderr; "" expects nothing there
    bool hidden = false;
  };
  // Help wins over --hidden and exits 0, but an unknown option after --help still exits 2.
  // --virtual-plug takes exactly one name and --virtual-fault a name and a kind; any further
  // argument is unexpected, and the "=" form is refused.
  const Case cases[] = {
      {{}, Action::Start, 0, "", ""},
      {{"--hidden"}, Action::Start, 0, "", "", true},
      // Qt takes its own options out of argv later; the session manager restarts with -session.
      {{"-platform", "offscreen", "--hidden"}, Action::Start, 0, "", "", true},
      {{"-session", "1234abcd", "-style=fusion"}, Action::Start, 0, "", ""},
      {{"--help"}, Action::Finish, 0, "Usage: zarvix-center [options]", ""},
      {{"-h", "--hidden"}, Action::Finish, 0, "--virtual-fault <NAME KIND>", ""},
      {{"--version"}, Action::Finish, 0, "zarvix-center ", ""},
      {{"--bogus"}, Action::Finish, 2, "", "zarvix-center: Unknown option 'bogus'.\nUsage: zarvix-center"},
      {{"--help", "--bogus"}, Action::Finish, 2, "", "Unknown option 'bogus'"},
      {{"-hidden-ish"}, Action::Finish, 2, "", "Unknown option"},
      {{"stray"}, Action::Finish, 2, "", "unexpected argument \"stray\""},
      {{"--help-all"}, Action::Finish, 2, "", "Unknown option 'help-all'"},
      {{"--virtual-plug", "keyboard"}, Action::Plug, 0, "", ""},
      {{"--virtual-fault", "Keyboard", "stall"}, Action::Plug, 0, "", ""},
      {{"--virtual-plug"}, Action::Finish, 2, "", "zarvix-center: --virtual-plug needs a device name\n"},
      {{"--virtual-fault", "keyboard"}, Action::Finish, 2, "", "needs a device name and a fault kind"},
      {{"--virtual-plug", "mouse", "--hidden"}, Action::Finish, 2, "", "unexpected argument \"--hidden\""},
      {{"--virtual-plug", "toaster"}, Action::Finish, 2, "", "unknown virtual device \"toaster\""},
      {{"--virtual-plug=keyboard"}, Action::Finish, 2, "", "--virtual-plug NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
    // The program path goes first because the parser receives the whole argument list, path
    // included.
    const CommandLine line = parseCommandLine(QStringList{"/opt/zarvix/zarvix-center"} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.exitCode, c.exitCode);
    EXPECT_EQ(line.hidden, c.hidden);
    const std::string out = c.out, err = c.err;
    // An empty expectation demands an empty stream, not just any text.
    if (out.empty()) {
      EXPECT_EQ(line.standardOutput, "");
    } else {
      EXPECT_NE(line.standardOutput.find(out), std::string::npos) << line.standardOutput;
    }
    if (err.empty()) {
      EXPECT_EQ(line.standardError, "");
    } else {
      EXPECT_NE(line.standardError.find(err), std::string::npos) << line.standardError;
    }
    if (line.exitCode != 0) {
      // rfind at position 0 checks that standard error starts with the program's prefix.
      EXPECT_EQ(line.standardError.rfind("zarvix-center: ", 0), 0u) << line.standardError;
    }
    EXPECT_EQ(line.plug.has_value(), c.action == Action::Plug);
  }
}

TEST(CommandLine, PlugOptionsCarryTheirCommand) {
  // The device name is lower-cased ("Keyboard" becomes "keyboard"), and "stall" becomes
  // PlugFault::Stall.
  const CommandLine fault = parseCommandLine({"zarvix-center", "--virtual-fault", "Keyboard", "stall"});
  ASSERT_TRUE(fault.plug);
  EXPECT_EQ(fault.plug->action, sim::PlugAction::Fault);
  EXPECT_EQ(fault.plug->device, "keyboard");
  EXPECT_EQ(fault.plug->fault, sim::PlugFault::Stall);

  const CommandLine unplug = parseCommandLine({"zarvix-center", "--virtual-unplug", "mouse"});
  ASSERT_TRUE(unplug.plug);
  EXPECT_EQ(unplug.plug->action, sim::PlugAction::Unplug);
  EXPECT_EQ(unplug.plug->device, "mouse");
}

TEST(CommandLine, VersionIsTheProjectVersionOnOneLine) {
  const CommandLine line = parseCommandLine({"zarvix-center", "--version"});
  // The whole output must be one line: the name, a space, three dot-separated numbers and a
  // newline.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^zarvix-center \\d+\\.\\d+\\.\\d+\\n$"))
                  .match(QString::fromStdString(line.standardOutput))
                  .hasMatch())
      << line.standardOutput;
}

}  // namespace
}  // namespace zarvix::shell
