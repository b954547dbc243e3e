#include "shell/startup.h"

#include "core/debug_log.h"
#include "controls/register_controls.h"
#include "core/program_folder.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/device_profile.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "shell/main_window.h"
#include "shell/private_fonts.h"
#include "shell/registered_messages.h"
#include "shell/virtual_plug_command.h"
#include "sim/virtual_devices.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QCoreApplication>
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
  if (const PlugArguments plug = plugArgumentsFrom(argc, argv); plug.asked) {
    // No window and no display: the running instance does the work.
    QCoreApplication app(argc, argv);
    if (!plug.command) {
      std::fprintf(stderr, "zarvix-center: %s\n", plug.error.c_str());
      return kPlugCommandFailed;
    }
    return runPlugCommand(*plug.command, QString::fromLatin1(kProgramKey));
  }

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("zarvix-center"));
  // The window hides into the notification area; only "exit" ends the program.
  app.setQuitOnLastWindowClosed(false);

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

  app.exec();
  transport::VirtualBus::instance().unplugAll();
  return 0;
}

}  // namespace zarvix::shell
