#include "shell/startup.h"

#include "core/debug_log.h"
#include "controls/register_controls.h"
#include "core/program_folder.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/device_profile.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "shell/command_line.h"
#include "shell/main_window.h"
#include "shell/private_fonts.h"
#include "shell/registered_messages.h"
#include "shell/virtual_plug_command.h"
#include "sim/virtual_devices.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ZARVIX_SOURCE_TREE
#define ZARVIX_SOURCE_TREE ""
#endif

namespace zarvix::shell {

int runProgram(int argc, char** argv) {
  core::configureDebugLogFromEnvironment();
  // Before any application object: --help, --version and a mistyped option need no
  // display and never reach a running instance.
  const CommandLine line = parseCommandLine(argumentsOf(argc, argv));
  if (line.action == CommandLine::Action::Finish) {
    std::fputs(line.standardOutput.c_str(), stdout);
    std::fputs(line.standardError.c_str(), stderr);
    return line.exitCode;
  }
  if (line.action == CommandLine::Action::Plug) {
    // No window and no display: the running instance does the work.
    QCoreApplication app(argc, argv);
    return runPlugCommand(*line.plug, QString::fromLatin1(kProgramKey));
  }

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("zarvix-center"));
  app.setApplicationVersion(programVersion());
  // The window hides into the notification area; the exit path ends the program.
  app.setQuitOnLastWindowClosed(false);
  // From here on a termination signal waits for the event loop instead of killing.
  platform::TerminationSignals termination;

  const core::ProgramFolder folder =
      core::locateProgramFolder(QCoreApplication::applicationFilePath().toStdString(), ZARVIX_SOURCE_TREE);
  if (folder.root.empty()) {
    std::fprintf(stderr, "zarvix-center: program data (skin/, DefaultData/) not found; set %s\n",
                 core::kDataDirVariable);
    return 1;
  }

  PrivateFonts fonts;
  fonts.load(QString::fromStdString(folder.fontDir), programFontFiles());

  platform::IpcBus bus;
  auto messages = registerInstanceMessage(bus);
  if (!messages) return 0;

  platform::SingleInstance instance(QString::fromLatin1(kProgramKey));
  if (!instance.acquire()) {
    // Another instance runs; it has been woken through its socket and is told on the bus too.
    bus.broadcast(messages->instance, 0, 1);
    return 0;
  }
  // Later starts with a plug option change the virtual devices; only those this one has.
  instance.setRequestHandler([virtualDevices = sim::virtualDevicesRequested()](const QString& request) {
    return answerPlugRequest(request, virtualDevices);
  });

  auto& resources = ui::ResourceManager::instance();
  resources.setInstancePath(QString::fromStdString(folder.root));
  resources.setResourcePath(QString::fromStdString(folder.skinDir));
  QString error;
  if (!resources.loadResourceIndex(QStringLiteral("res.xml"), &error)) {
    std::fprintf(stderr, "zarvix-center: %s\n", qUtf8Printable(error));
    return 1;
  }
  controls::registerProgramControls();
  keyboard::registerKeyboardDeviceClass();
  pages::registerProfileControl();
  registerGuidMessages(bus, *messages);

  sim::plugVirtualDevicesFromEnvironment();

  platform::SettingsStore settings;
  MainWindow window(folder, bus, settings, *messages);
  window.setStartHidden(line.hidden);
  bus.claimWindowTitle(QString::fromLatin1(kProgramKey));
  if (!window.create(nullptr, QString::fromLatin1(kProgramKey), 800, 572)) {
    std::fprintf(stderr, "zarvix-center: %s\n", qUtf8Printable(window.lastError()));
    return 1;
  }
  window.centerWindow();
  instance.setOnWoken([&window] {
    ZARVIX_DEBUG_LOG("woken by a second start");
    window.bringToFront();
  });

  const char* quitWhenReady = std::getenv(kQuitWhenReadyVariable);
  if (quitWhenReady && std::strcmp(quitWhenReady, "1") == 0)
    QObject::connect(&window, &MainWindow::ready, &window, [&window] {
      QTimer::singleShot(0, &window, [&window] { window.exitProgram(); });
    });

  // kill, Ctrl+C, a closed terminal and the session's end all leave like "exit" does:
  // threads stopped, saves finished.
  QObject::connect(&termination, &platform::TerminationSignals::requested, &window,
                   [&window] { window.exitProgram(); });
#ifndef QT_NO_SESSIONMANAGER
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.exitProgram(); });
#endif

  app.exec();
  transport::VirtualBus::instance().unplugAll();
  return 0;
}

}  // namespace zarvix::shell
