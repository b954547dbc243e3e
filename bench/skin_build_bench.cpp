// Building the main window's skin into controls and laying it out, on the offscreen platform.

#include "ui/builder.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using namespace zarvix;

// The resource path and index are loaded once; each iteration builds a new host, paint manager and
// control tree from XML_MAIN, so the time covers building and the first layout.
void BM_BuildMainWindowSkin(benchmark::State& state) {
  auto& resources = ui::ResourceManager::instance();
  resources.setResourcePath(QStringLiteral(ZARVIX_SOURCE_DIR "/skin/"));
  resources.loadResourceIndex();
  for (auto _ : state) {
    QWidget host;
    host.resize(1000, 640);
    ui::PaintManager manager(&host);
    ui::Builder builder;
    QString error;
    ui::Control* root = builder.build(QStringLiteral("XML_MAIN"), &manager, nullptr, &error);
    if (!root) {
      // The builder's error text becomes the skip message.
      state.SkipWithError(qPrintable(error));
      break;
    }
    manager.setRoot(root);
    QApplication::processEvents();  // the queued layout pass
    benchmark::DoNotOptimize(root);
  }
}
BENCHMARK(BM_BuildMainWindowSkin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when QT_QPA_PLATFORM is unset or empty, and the
  // QApplication is created before any benchmark builds widgets.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unrecognised arguments end the program with status 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
