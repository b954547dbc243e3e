#pragma once

// The main window: title bar, device strip and pages, tray icon, languages, and the
// messages that reach the program from other programs.

#include "core/program_folder.h"
#include "routing/copy_data_sink.h"
#include "shell/language_list.h"
#include "routing/name_routing.h"
#include "shell/registered_messages.h"
#include "shell/worker_slots.h"
#include "ui/window_base.h"

#include <QIcon>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace zarvix::device {
class CZarvixUSBDevice;
class DeviceDiscovery;
}  // namespace zarvix::device

namespace zarvix::platform {
class DisplayWatcher;
class IpcBus;
class SettingsStore;
class SleepWatcher;
class TrayIcon;
}  // namespace zarvix::platform

namespace zarvix::pages {
class CDeviceProfileUI;
}

namespace zarvix::routing {
class GameEvents;
class LightingControl;
class SupportedDeviceReport;
}  // namespace zarvix::routing

namespace zarvix::shell {

class DeviceManager;
class TrayMenu;

// Private window messages.
inline constexpr uint kLanguageChangeMessage = 3089;  // wParam: language index
inline constexpr uint kDeviceAttachMessage = 3090;    // wParam: slot index
inline constexpr uint kDeviceDetachMessage = 3091;    // wParam: slot index
inline constexpr uint kDpiChangedMessage = 1224;
inline constexpr uint kMacroHookMessage = 1054;      // wParam 1 install, 0 remove
inline constexpr uint kBatteryLevelMessage = 3329;   // left to the default processing
inline constexpr uint kNoActionMessage = 3330;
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
  // The one way out: the tray menu's "exit", a close where there is no tray, a
  // termination signal, the session's end. Closes everything and ends the event loop.
  void exitProgram();
  bool exiting() const { return exiting_; }
  // Before create(): the start leaves the window in the tray (minimised without one)
  // until the user or a second start asks for it.
  void setStartHidden(bool hidden) { startHidden_ = hidden; }
  // Asked at every close: a notification area may come and go while the program runs.
  void setTrayAvailableCheck(std::function<bool()> check) { trayAvailable_ = std::move(check); }
  // The device list: entries, device objects, the selected device.
  DeviceManager& deviceManager() { return *devices_; }
  routing::NotificationRouter& router() { return router_; }
  routing::LightingControl& lightingControl() { return *lighting_; }
  routing::GameEvents& gameEvents() { return *gameEvents_; }
  routing::CopyDataSink& copyDataSink() { return copyData_; }
  platform::SleepWatcher& sleepWatcher() { return *sleepWatcher_; }
  platform::DisplayWatcher& displayWatcher() { return *displayWatcher_; }
  // From create() on.
  platform::TrayIcon* trayIcon() const { return tray_.get(); }
  TrayMenu* trayMenu() const { return trayMenu_.get(); }
  bool windowActive() const { return active_; }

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
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void onWindowInit();
  void firstLayout();
  // Scale and size for the screen the window is on: the first layout sizes and centres
  // the window, later calls (another screen, a display or DPI change) keep the user's
  // size and place unless the window no longer fits.
  void fitToScreen(bool initial);
  void refitToScreen();
  // The window at 100 %, in skin units.
  QSize designSize();
  void onTrayMessage(uint message, qintptr lParam);
  void toggleFromTray();
  void onTitleButton(const QString& name);
  void closeToTray();
  void stayHiddenAtStart();
  // false when the exit has begun already.
  bool beginExit();
  void createTrayIcon(const QIcon& icon);
  void onMenuCommand(ui::Notification& n);  // "menu" notifications of the tray menu
  void closeSecondaryWindows();
  // kLanguageChangeMessage to every other window of the program.
  void tellSecondaryWindowsTheLanguage(int index);
  void setHiddenFlags(int value);
  void setDevicesWindowActive(bool active);
  std::vector<device::CZarvixUSBDevice*> mouseAndKeyboardObjects() const;
  device::CZarvixUSBDevice* selectedDevice() const;
  QSize screenPixels() const;

  // main_window_routes.cpp
  void registerRoutes();
  void registerWindowRoutes();
  void registerProfileBarRoutes();
  void restoreDefaults();
  void selectPageTab(int page);

  // main_window_messages.cpp
  void connectPlatformEvents();
  void handleBusMessage(uint message, quintptr wParam, qintptr lParam);
  void onInstanceMessage(uint message, quintptr wParam, qintptr lParam);
  void takeExternalColour(const routing::CopyDataSink::ExternalColour& values);

  // main_window_devices.cpp: every device object once, after its page is built.
  void setUpNewDevices();
  void setUpDevice(device::CZarvixUSBDevice* device);
  // The profile bar ("DeviceProfileItem") of a device page, or null.
  static pages::CDeviceProfileUI* profileBarOf(device::CZarvixUSBDevice* device);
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
  routing::NotificationRouter router_;
  std::unique_ptr<routing::LightingControl> lighting_;
  std::unique_ptr<routing::GameEvents> gameEvents_;
  std::unique_ptr<routing::SupportedDeviceReport> supportedReport_;
  routing::CopyDataSink copyData_;
  std::unique_ptr<platform::SleepWatcher> sleepWatcher_;
  std::unique_ptr<platform::DisplayWatcher> displayWatcher_;
  std::vector<QPointer<device::CZarvixUSBDevice>> setUpDevices_;
  // Before the icon: the icon goes first and never points to a deleted menu.
  std::unique_ptr<TrayMenu> trayMenu_;
  std::unique_ptr<platform::TrayIcon> tray_;
  std::unique_ptr<DeviceManager> devices_;
  std::unique_ptr<device::DeviceDiscovery> discovery_;
  WorkerSlots workers_;
  bool workersStopped_ = false;
  int currentLanguage_ = -1;
  bool initialised_ = false;
  bool exiting_ = false;
  bool startHidden_ = false;
  std::function<bool()> trayAvailable_;
  bool active_ = false;
  bool laidOut_ = false;
  bool reportPending_ = false;
};

}  // namespace zarvix::shell
