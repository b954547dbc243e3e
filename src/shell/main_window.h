#pragma once

// The main window: title bar, device strip and pages, tray icon, languages, and the
// messages that reach the program from other programs.

#include "core/program_folder.h"
#include "shell/language_list.h"
#include "shell/registered_messages.h"
#include "shell/worker_slots.h"
#include "ui/window_base.h"

#include <memory>

namespace zarvix::device {
class DeviceDiscovery;
}

namespace zarvix::platform {
class IpcBus;
class SettingsStore;
class TrayIcon;
}  // namespace zarvix::platform

namespace zarvix::ui {
class Menu;
}

namespace zarvix::shell {

class DeviceManager;

// Private window messages.
inline constexpr uint kLanguageChangeMessage = 3089;  // wParam: language index
inline constexpr uint kDeviceAttachMessage = 3090;    // wParam: slot index
inline constexpr uint kDeviceDetachMessage = 3091;    // wParam: slot index
inline constexpr int kFirstLayoutTimer = 1011;

class MainWindow : public ui::WindowBase {
  Q_OBJECT
 public:
  MainWindow(core::ProgramFolder folder, platform::IpcBus& bus, platform::SettingsStore& settings,
             RegisteredMessages messages);
  ~MainWindow() override;

  QString skinFile() override { return QStringLiteral("XML_MAIN"); }
  QString windowClassName() override { return QStringLiteral("MainWnd"); }

  // Languages.
  int savedLanguageIndex() const;
  void applyLanguage(int index);
  bool storeLanguageId(int64_t id);
  int currentLanguage() const { return currentLanguage_; }

  bool initialised() const { return initialised_; }
  // Shows and raises the window (tray click, a second start, the first device scan).
  void bringToFront();
  // The tray menu's "exit": closes everything and ends the event loop.
  void exitProgram();
  // The device list: entries, device objects, the selected device.
  DeviceManager& deviceManager() { return *devices_; }

 signals:
  // After the first layout: the window has its final size and scale.
  void ready();

 protected:
  void initWindow() override;
  void notify(ui::Notification& notification) override;
  qintptr handleMessage(uint message, quintptr wParam, qintptr lParam, bool& handled) override;
  ui::Control* createControl(const QString& tag) override;
  void onFinalMessage() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void onWindowInit();
  void firstLayout();
  void onTrayMessage(uint message, qintptr lParam);
  void onTitleButton(const QString& name);
  void showTrayMenu();
  void rebuildFontTable();
  void startWorkerThreads();
  void stopWorkerThreads();
  // After every attachment and on the instance message.
  void showMainWindow();
  QString languageConfigPath() const;

  core::ProgramFolder folder_;
  platform::IpcBus& bus_;
  platform::SettingsStore& settings_;
  RegisteredMessages messages_;
  std::unique_ptr<platform::TrayIcon> tray_;
  std::unique_ptr<DeviceManager> devices_;
  std::unique_ptr<device::DeviceDiscovery> discovery_;
  WorkerSlots workers_;
  bool workersStopped_ = false;
  ui::Menu* trayMenu_ = nullptr;
  int currentLanguage_ = -1;
  bool initialised_ = false;
  bool exiting_ = false;
  int screenWidth_ = 0, screenHeight_ = 0;
};

}  // namespace zarvix::shell
