// zarvix-skin-preview: renders a skin file with the program's controls into a PNG,
// on the offscreen platform, so skin authors can look at their pages without a display.

#include "controls/skin_preview.h"
#include "core/debug_log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImageWriter>

#include <cstdio>

namespace {

// Every message goes to stderr with the program name in front, in the local 8-bit encoding.
void printError(const QString& what) {
  std::fprintf(stderr, "zarvix-skin-preview: %s\n", what.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is built, since the platform is chosen then; an explicit
  // QT_QPA_PLATFORM is left alone.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Unknown attributes and missing images are what a skin author wants to see.
  zarvix::core::setDebugLogToStderr(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zarvix-skin-preview"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders a skin file into a PNG image."));
  parser.addHelpOption();
  // The default skin folder is relative to the current folder and is made absolute before use.
  const QCommandLineOption skinDir(QStringLiteral("skin-dir"),
                                   QStringLiteral("The skin folder (default: skin/ in the current folder)."),
                                   QStringLiteral("DIR"), QStringLiteral("skin"));
  const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("UI scale: 96 = 100 %, 144 = 150 %."),
                               QStringLiteral("96|144"), QStringLiteral("96"));
  const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("Language file under the skin folder."),
                                QStringLiteral("lan_en.xml"));
  const QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Light every key button in this colour."),
                                 QStringLiteral("R,G,B[,A]"));
  parser.addOptions({skinDir, dpi, lang, light});
  parser.addPositionalArgument(QStringLiteral("SKIN"), QStringLiteral("A res.xml name or a path under the skin folder."));
  parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The image to write."));
  // parse(), unlike process(), does not exit on a bad option, so the error goes through printError
  // with exit code 1.
  if (!parser.parse(QApplication::arguments())) {
    printError(parser.errorText());
    return 1;
  }
  // Help goes to stdout and counts as success.
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  const QStringList args = parser.positionalArguments();
  // Exactly two positionals are needed: the skin and the output image.
  if (args.size() != 2) {
    printError(QStringLiteral("expected SKIN and OUT.png (see --help)"));
    return 1;
  }

  zarvix::controls::SkinPreviewOptions options;
  options.skinDir = QDir(parser.value(skinDir)).absolutePath();
  options.skin = args[0];
  options.language = parser.value(lang);
  bool ok = false;
  // Any integer passes here; only text that is not a number fails, and the value goes on
  // unchanged.
  options.dpi = parser.value(dpi).toInt(&ok);
  if (!ok) {
    printError(QStringLiteral("--dpi: not a number: %1").arg(parser.value(dpi)));
    return 1;
  }
  if (parser.isSet(light)) {
    // An empty result is reported together with the form the option expects.
    options.light = zarvix::controls::parseLightArgument(parser.value(light));
    if (!options.light) {
      printError(QStringLiteral("--light: expected R,G,B or R,G,B,A with values 0..255, got %1").arg(parser.value(light)));
      return 1;
    }
  }

  const zarvix::controls::SkinPreview preview = zarvix::controls::renderSkinPreview(options);
  // Warnings are printed even when the render succeeds.
  for (const QString& warning : preview.warnings) printError(QStringLiteral("warning: ") + warning);
  // A null image signals failure; preview.error then says why.
  if (preview.image.isNull()) {
    printError(preview.error);
    return 1;
  }
  // The format is fixed to PNG, whatever extension the output name has.
  QImageWriter writer(args[1], "png");
  if (!writer.write(preview.image)) {
    printError(QStringLiteral("%1: %2").arg(args[1], writer.errorString()));
    return 1;
  }
  return 0;
}
