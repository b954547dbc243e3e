/*
 * Decides from the argument list what a start should do, before any Qt application object exists.
 * The plug options are tried first by their own reader. Everything else goes to a
 * QCommandLineParser that knows the help, version and hidden options and quietly accepts Qt's own
 * options. The result is a CommandLine that asks for a normal start, a plug command for the
 * running instance, or a finish with text to print and an exit code.
 */
#include "shell/command_line.h"

#include "shell/virtual_plug_command.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <vector>

#ifndef ZARVIX_VERSION
// Without a build-supplied version, --version prints the program name followed by an empty
// version.
#define ZARVIX_VERSION ""
#endif

namespace zarvix::shell {
namespace {

constexpr char kProgramName[] = "zarvix-center";

// Options QGuiApplication and QApplication take out of argv themselves; the session
// manager restarts the program with -session, so refusing them would break that.
constexpr const char* kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "name", "title", "visual", "style", "stylesheet",
};
// These options take no value, so the word after them stays a separate argument.
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Builds a Finish result: the caller prints `out` and `err` and ends with `exitCode`.
CommandLine finish(int exitCode, std::string out, std::string err = {}) {
  CommandLine line;
  line.action = CommandLine::Action::Finish;
  line.exitCode = exitCode;
  line.standardOutput = std::move(out);
  line.standardError = std::move(err);
  return line;
}

// Qt puts the path it was started with into the usage line; the name reads better.
std::string usageText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
  // Only the first line of Qt's help text is replaced; the option list after the first newline is
  // kept as Qt wrote it.
  text.replace(0, firstLineEnd, QStringLiteral("Usage: %1 [options]").arg(QLatin1String(kProgramName)));
  return text.toStdString();
}

std::string errorLine(const QString& text) {
  // Every error message has the form "zarvix-center: <text>" and ends in a newline.
  return std::string(kProgramName) + ": " + text.toStdString() + "\n";
}

}  // namespace

QString programVersion() { return QStringLiteral(ZARVIX_VERSION); }

QStringList argumentsOf(int argc, char** argv) {
  QStringList list;
  // The bytes are decoded in the local 8-bit encoding, the same one toLocal8Bit uses when
  // parseCommandLine turns them back into argv.
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

CommandLine parseCommandLine(const QStringList& arguments) {
  // The plug options take two words and nothing beside them: their own reading keeps
  // their messages, which scripts may look for.
  {
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    // Every QByteArray is in the vector before any pointer is taken, so growing the vector cannot
    // leave a pointer in argv behind; the byte arrays outlive the plug reader's use of argv.
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    for (QByteArray& b : bytes) argv.push_back(b.data());
    PlugArguments plug = plugArgumentsFrom(int(argv.size()), argv.data());
    if (plug.asked) {
      // The plug options were asked for but could not be read: the reader's own message is printed
      // and the exit code is kPlugCommandFailed.
      if (!plug.command) return finish(kPlugCommandFailed, {}, errorLine(QString::fromStdString(plug.error)));
      CommandLine line;
      line.action = CommandLine::Action::Plug;
      line.plug = std::move(plug.command);
      return line;
    }
  }

  QCommandLineParser parser;
  // "-platform offscreen" is one option, not eight letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Configures the keyboards, mice, mouse pads and headsets of Zarvix."));
  // Not addHelpOption(): its --help-all only works through process(), which needs an
  // application object and ends the process by itself.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help."));
  parser.addOption(help);
  // Only the option object is used: the text printed for --version is built below from
  // kProgramName and programVersion().
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption hidden(QStringLiteral("hidden"),
                                  QStringLiteral("Start in the notification area (minimised where there is "
                                                 "none), as when started at login."));
  parser.addOption(hidden);
  const QCommandLineOption plugOptions[] = {
      {QStringLiteral("virtual-plug"),
       QStringLiteral("Plug a virtual device into the running instance (started with ZARVIX_VIRTUAL_DEVICES)."),
       QStringLiteral("NAME")},
      {QStringLiteral("virtual-unplug"), QStringLiteral("Unplug a virtual device of the running instance."),
       QStringLiteral("NAME")},
      {QStringLiteral("virtual-fault"),
       QStringLiteral("Give a virtual device of the running instance a fault (KIND follows NAME; none clears it)."),
       QStringLiteral("NAME KIND")},
  };
  for (const QCommandLineOption& o : plugOptions) parser.addOption(o);
  for (const char* name : kQtValueOptions) {
    // Declared with a value so that in "-platform offscreen" the second word is taken as the
    // option's value and not as a positional argument.
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    // Hidden from the usage text, so --help lists only the program's own options.
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption o(QString::fromLatin1(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }

  // A parse failure prints Qt's message followed by the usage text and ends with kUsageError.
  if (!parser.parse(arguments))
    return finish(kUsageError, {}, errorLine(parser.errorText()) + usageText(parser));
  if (parser.isSet(help)) return finish(0, usageText(parser));
  if (parser.isSet(version))
    return finish(0, std::string(kProgramName) + " " + programVersion().toStdString() + "\n");
  // A plug option that reaches this parser was not written in the form the plug reader accepts.
  // The message shows that form, for example "write it as --virtual-fault NAME KIND".
  for (const QCommandLineOption& o : plugOptions)
    if (parser.isSet(o))
      return finish(kUsageError, {},
                    errorLine(QStringLiteral("write it as --%1 %2").arg(o.names().first(), o.valueName())));
  // Any word that is not an option ends the start, and only the first such word is named in the
  // message.
  if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
    return finish(kUsageError, {},
                  errorLine(QStringLiteral("unexpected argument \"%1\"").arg(extra.first())) + usageText(parser));

  // Only a plain start gets this far; the action keeps its default, Start.
  CommandLine line;
  line.hidden = parser.isSet(hidden);
  return line;
}

}  // namespace zarvix::shell
