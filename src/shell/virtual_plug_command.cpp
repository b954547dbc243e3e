/*
 * Carries a virtual-device plug command from a later start to the running instance.
 * plugArgumentsFrom finds and checks the option. runPlugCommand sends the command's text, prefixed
 * with the request word, through SingleInstance and maps the outcome to an exit code.
 * answerPlugRequest, on the running side, strips the word, parses the text and applies it.
 */
#include "shell/virtual_plug_command.h"

#include "core/debug_log.h"
#include "sim/virtual_catalogue.h"

#include <cstdio>
#include <string_view>

namespace zarvix::shell {
namespace {

// Requests of other kinds may follow; this word keeps them apart.
constexpr char kRequestWord[] = "virtual ";

// One plug option: its spelling, its action and how many words must follow it.
struct Option {
  std::string_view name;
  sim::PlugAction action;
  int values;
};
constexpr Option kOptions[] = {
    {"--virtual-plug", sim::PlugAction::Plug, 1},
    {"--virtual-unplug", sim::PlugAction::Unplug, 1},
    {"--virtual-fault", sim::PlugAction::Fault, 2},
};

const Option* optionNamed(std::string_view arg) {
  for (const Option& o : kOptions)
    if (o.name == arg) return &o;
  return nullptr;
}

void printError(const std::string& line) { std::fprintf(stderr, "zarvix-center: %s\n", line.c_str()); }

}  // namespace

PlugArguments plugArgumentsFrom(int argc, char** argv) {
  PlugArguments out;
  int at = -1;
  for (int i = 1; i < argc; ++i)
    if (optionNamed(argv[i])) {
      at = i;
      break;
    }
  if (at < 0) return out;
  out.asked = true;

  const Option& option = *optionNamed(argv[at]);
  // Example: "prog --virtual-fault kb" gives at = 1 and argc = 3, so 3 - 1 - 1 = 1 value is
  // present against the 2 needed.
  if (argc - at - 1 < option.values) {
    out.error = std::string(option.name) +
                (option.values == 1 ? " needs a device name" : " needs a device name and a fault kind");
    return out;
  }
  // Nothing else goes with a plug command: a stray word is more likely a typo than a wish.
  for (int i = 1; i < argc; ++i) {
    // Skips the option and its values, for example indices 1..3 for --virtual-fault NAME KIND at
    // index 1; any other index, including ones before the option, is an error.
    if (i >= at && i <= at + option.values) continue;
    out.error = std::string("unexpected argument \"") + argv[i] + "\" with " + std::string(option.name);
    return out;
  }
  sim::PlugCommandParse parsed =
      sim::makePlugCommand(option.action, argv[at + 1], option.values == 2 ? argv[at + 2] : "");
  out.command = std::move(parsed.command);
  out.error = std::move(parsed.error);
  return out;
}

int runPlugCommand(const sim::PlugCommand& command, const QString& programKey) {
  const std::string text = sim::plugCommandText(command);
  platform::SingleInstance instance(programKey);
  const auto outcome = instance.sendRequest(QString::fromLatin1(kRequestWord) + QString::fromStdString(text));
  using Status = platform::SingleInstance::RequestStatus;
  switch (outcome.status) {
    case Status::Answered:
      if (outcome.answer.ok) return 0;
      printError(outcome.answer.text.toStdString());
      return kPlugCommandFailed;
    case Status::NotRunning:
      printError(std::string("no running instance to take \"") + text + "\" (start one with " +
                 sim::kVirtualDevicesVariable + " set)");
      return kPlugCommandFailed;
    case Status::NoAnswer:
      printError("the running instance did not answer \"" + text + "\" in time");
      return kPlugCommandFailed;
    // NotSendable falls through to the generic message after the switch.
    case Status::NotSendable:
      break;
  }
  printError("cannot send \"" + text + "\"");
  return kPlugCommandFailed;
}

platform::SingleInstance::Answer answerPlugRequest(const QString& request, bool virtualDevices) {
  const QString word = QString::fromLatin1(kRequestWord);
  // Checks run in order: request word, virtual devices present, syntax, then applying; the first
  // step that fails supplies the answer text.
  if (!request.startsWith(word)) return {false, QStringLiteral("unknown request")};
  if (!virtualDevices)
    return {false, QStringLiteral("the running instance was started without virtual devices (set %1 to use them)")
                       .arg(QString::fromLatin1(sim::kVirtualDevicesVariable))};
  const sim::PlugCommandParse parsed = sim::parsePlugCommand(request.mid(word.size()).toStdString());
  if (!parsed.command) return {false, QString::fromStdString(parsed.error)};
  const std::string text = sim::plugCommandText(*parsed.command);
  if (std::string error = sim::applyPlugCommand(*parsed.command); !error.empty()) {
    ZARVIX_DEBUG_LOG("virtual devices: " + text + " refused: " + error);
    return {false, QString::fromStdString(error)};
  }
  ZARVIX_DEBUG_LOG("virtual devices: " + text);
  return {true, QString::fromStdString(text)};
}

}  // namespace zarvix::shell
