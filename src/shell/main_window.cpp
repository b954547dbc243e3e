#include "shell/main_window.h"

#include "core/debug_log.h"
#include "device/device_catalogue.h"
#include "device/device_discovery.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/device_profile.h"
#include "pages/lighting_page.h"
#include "platform/display_watcher.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/sleep_watcher.h"
#include "platform/tray_icon.h"
#include "dialogs/about_window.h"
#include "shell/device_manager.h"
#include "shell/device_object_factory.h"
#include "shell/system_language.h"
#include "shell/tray_menu.h"
#include "shell/window_fit.h"
#include "routing/game_events.h"
#include "routing/lighting_control.h"
#include "routing/supported_device_report.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zarvix::shell {
namespace {

void log(const char* line) { ZARVIX_DEBUG_LOG(line); }

}  // namespace

MainWindow::MainWindow(core::ProgramFolder folder, platform::IpcBus& bus, platform::SettingsStore& settings,
                       RegisteredMessages messages)
    : folder_(std::move(folder)),
      bus_(bus),
      settings_(settings),
      messages_(messages),
      router_(routing::NotificationRouter::withProgramTable([this] { return selectedDevice() != nullptr; })) {
  // The device pages are built from skins that name these classes.
  keyboard::registerKeyboardDeviceClass();
  pages::registerProfileControl();

  DeviceManagerHooks hooks;
  hooks.showMainWindow = [this] { showMainWindow(); };
  hooks.closeSecondaryWindows = [this] { closeSecondaryWindows(); };
  devices_ = std::make_unique<DeviceManager>(*this, std::move(hooks));

  lighting_ = std::make_unique<routing::LightingControl>(bus_, messages_.ebf16, [this] {
    std::vector<routing::DeviceOfKind> list;
    for (auto kind : {device::DeviceKind::Mouse, device::DeviceKind::Keyboard, device::DeviceKind::MousePad,
                      device::DeviceKind::Headset})
      for (device::CZarvixUSBDevice* d : devices_->devices(kind)) list.push_back({d, kind});
    return list;
  }, this);

  routing::GameEvents::Hooks gameHooks;
  gameHooks.selectedDevice = [this] { return selectedDevice(); };
  gameHooks.startTimer = [this](int id, int ms) { manager()->setTimer(manager()->root(), id, ms); };
  gameHooks.showModeOnLightingPage = [](device::CZarvixUSBDevice* d, int mode) {
    if (pages::LightingPage* page = pages::lightingPageOf(d)) page->showMode(mode);
  };
  gameHooks.modeKnown = [](device::CZarvixUSBDevice* d, int mode) {
    auto* keyboard = qobject_cast<keyboard::CZarvixKeyboardDevice*>(d);
    if (!keyboard) return true;
    const std::vector<std::uint8_t> modes = keyboard->modeValues();
    return modes.empty() || std::find(modes.begin(), modes.end(), std::uint8_t(mode)) != modes.end();
  };
  gameHooks.screenPixels = [this] { return screenPixels(); };
  gameEvents_ = std::make_unique<routing::GameEvents>(std::move(gameHooks));
  gameEvents_->registerMessages(bus_);
  supportedReport_ = std::make_unique<routing::SupportedDeviceReport>(bus_);

  trayAvailable_ = [] { return platform::TrayIcon::available(); };
  registerRoutes();
  connectPlatformEvents();
}

MainWindow::~MainWindow() { stopWorkerThreads(); }

QString MainWindow::languageConfigPath() const {
  return QString::fromStdString(folder_.defaultDataDir) + QStringLiteral("Language.config");
}

void MainWindow::initWindow() {
  log("InitWindow");
  auto& resources = ui::ResourceManager::instance();
  // The window knows no texts beyond the language files.
  resources.setTextQueryCallback([](const QString&) { return QString(); });
  resources.loadLanguage(QStringLiteral("lan_cn.xml"));

  const QIcon icon(QString::fromStdString(folder_.skinDir) + QStringLiteral("common/app_icon.svg"));
  setIcon(icon);
  createTrayIcon(icon);
}

void MainWindow::createTrayIcon(const QIcon& icon) {
  tray_ = std::make_unique<platform::TrayIcon>();
  tray_->setIcon(icon);
  tray_->setToolTip(QString::fromLatin1(kProgramKey));
  tray_->setCallback([this](uint message, qintptr lParam) { postMessage(message, 0, lParam); });
  // The desktop shows the menu; a pop-up of our own could not be placed on every desktop.
  trayMenu_ = std::make_unique<TrayMenu>(manager());
  QString error;
  if (trayMenu_->load(QStringLiteral("XML_MENU"), &error))
    tray_->setContextMenu(trayMenu_->menu());
  else
    ZARVIX_DEBUG_LOG("tray menu not loaded: " + error.toStdString());
  tray_->show();
}

void MainWindow::notify(ui::Notification& n) {
  routing::logNotification(n);
  if (n.type == QLatin1String("windowinit")) {
    onWindowInit();
  } else if (n.type == QLatin1String("timer")) {
    const int id = int(n.wParam);
    if (auto* bar = qobject_cast<pages::CDeviceProfileUI*>(n.sender); bar && id == pages::kProfileSelectTimer) {
      bar->onSelectTimer();
    } else if (n.sender && n.sender == manager()->root()) {
      if (id == kFirstLayoutTimer || id == routing::kGameRestoreTimer) manager()->killTimer(n.sender, id);
      if (id == kFirstLayoutTimer) firstLayout();
      else if (id == routing::kGameRestoreTimer) gameEvents_->restoreTimerFired();
    }
  } else if (n.type == QLatin1String("menu") && n.sender) {
    onMenuCommand(n);
  } else if (n.type == QLatin1String("setfocus")) {
    // The key capture field: the key page takes over the keyboard while it has focus.
    router_.route(n);
  } else if (routing::isRoutedType(n.type)) {
    router_.route(n);
  }
  if (!routing::skipsDefaultProcessing(n.type)) ui::WindowBase::notify(n);
}

void MainWindow::onWindowInit() {
  // Tell other programs that this one drives the lighting.
  bus_.broadcast(messages_.ebf16, 1, 1);
  applyLanguage(savedLanguageIndex());
  if (ui::Control* status = manager()->findControl(QString::fromLatin1(routing::kLightingStatusControl)))
    status->setText(lighting_->statusText());
  hide();
  devices_->createStartupEntries();
  setUpNewDevices();
  startWorkerThreads();
  // The platform window exists from here on, so that a move to another screen is seen.
  winId();
  if (QWindow* handle = windowHandle())
    connect(handle, &QWindow::screenChanged, this, [this] { refitToScreen(); });
  manager()->setTimer(manager()->root(), kFirstLayoutTimer, 100);
  initialised_ = true;
}

void MainWindow::firstLayout() {
  fitToScreen(true);
  laidOut_ = true;
  log("main window ready");
  emit ready();
}

void MainWindow::refitToScreen() {
  // Before the first layout there is nothing to keep: that layout sizes the window.
  if (laidOut_) fitToScreen(false);
}

QSize MainWindow::designSize() {
  return manager()->initialSize().expandedTo(manager()->minInfo());
}

void MainWindow::fitToScreen(bool initial) {
  QScreen* s = screen();
  if (!s) return;
  const double ratio = s->devicePixelRatio();
  const QRect area = s->availableGeometry();
  const WindowFit fit = fitWindow(designSize(), (QSizeF(area.size()) * ratio).toSize(), ratio);
  if (fit.managerDpi != ui::PaintManager::allDpi()) {
    // The user's size is kept in skin units and follows the new scale.
    ui::PaintManager::setAllDpi(fit.managerDpi);
    manager()->needUpdate();
  }
  applySizeLimits();
  if (initial) {
    resize(fit.logicalSize);
    centerWindow();
  } else if (!isMaximized() && !isFullScreen()) {
    // The user's size and place stay as long as the window fits.
    const QSize size = this->size().boundedTo(area.size());
    if (size != this->size()) resize(size);
    QRect frame = frameGeometry();
    // Where the compositor places windows, the frame's place is not known to us.
    if (!area.contains(frame) && !compositorPlacesWindows()) {
      frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
      frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
      move(frame.topLeft());
    }
  }
  update();
}

void MainWindow::showMainWindow() {
  if (ui::Control* hint = manager()->findControl(QString::fromLatin1(kNoDeviceName)))
    hint->setVisible(devices_->visibleEntryCount() == 0);
  if (startHidden_) {
    stayHiddenAtStart();
    return;
  }
  setHiddenFlags(0);
  bringToFront();
}

void MainWindow::stayHiddenAtStart() {
  if (!trayAvailable_() && !isMinimized()) showMinimized();
  setHiddenFlags(1);
}

std::vector<device::CZarvixUSBDevice*> MainWindow::mouseAndKeyboardObjects() const {
  std::vector<device::CZarvixUSBDevice*> list = devices_->devices(device::DeviceKind::Mouse);
  for (device::CZarvixUSBDevice* d : devices_->devices(device::DeviceKind::Keyboard)) list.push_back(d);
  return list;
}

void MainWindow::setHiddenFlags(int value) {
  for (device::CZarvixUSBDevice* d : mouseAndKeyboardObjects()) d->setHidden(value);
}

device::CZarvixUSBDevice* MainWindow::selectedDevice() const {
  return devices_ ? devices_->selectedDevice() : nullptr;
}

QSize MainWindow::screenPixels() const { return platform::primaryScreenPixels(); }

void MainWindow::bringToFront() {
  if (exiting_) return;
  // Asked for before the first scan: the hidden start is over.
  startHidden_ = false;
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  showWindow(true, true);
  raise();
  activateWindow();
}

void MainWindow::onTrayMessage(uint, qintptr lParam) {
  // A right click needs nothing here: the desktop opens the icon's menu itself.
  if (lParam == platform::TrayIcon::kLeftButtonUp)
    toggleFromTray();
  else if (lParam == platform::TrayIcon::kLeftButtonDoubleClick)
    bringToFront();
}

void MainWindow::toggleFromTray() {
  if (ui::Control* hint = manager()->findControl(QString::fromLatin1(kNoDeviceName)))
    if (devices_->visibleEntryCount() == 0) hint->setVisible(true);
  const bool wasShown = isVisible() && !isMinimized();
  closeSecondaryWindows();
  if (wasShown) {
    hide();
    setHiddenFlags(1);
    return;
  }
  bringToFront();
  update();
  setHiddenFlags(0);
  manager()->needUpdate();
}

void MainWindow::onTitleButton(const QString& name) {
  if (name == QLatin1String("closebtn")) {
    closeToTray();
  } else if (name == QLatin1String("minbtn")) {
    showMinimized();
  } else if (name == QLatin1String("maxbtn") || name == QLatin1String("restorebtn")) {
    const bool maximise = name == QLatin1String("maxbtn");
    maximise ? showMaximized() : showNormal();
    if (auto* c = manager()->findControl(QStringLiteral("maxbtn"))) c->setVisible(!maximise);
    if (auto* c = manager()->findControl(QStringLiteral("restorebtn"))) c->setVisible(maximise);
  }
}

void MainWindow::closeToTray() {
  // Without a notification area nothing could bring a hidden window back or end the
  // program later: closing ends it.
  if (!trayAvailable_()) {
    exitProgram();
    return;
  }
  closeSecondaryWindows();
  hide();
  setHiddenFlags(1);
}

void MainWindow::closeSecondaryWindows() {
  // The settings, colour picker and music style windows join this list when they exist.
  if (dialogs::CAboutWnd* about = dialogs::CAboutWnd::current()) about->close();
}

void MainWindow::onMenuCommand(ui::Notification& n) {
  const QString name = n.sender->name();
  if (name == QLatin1String("exit")) {
    exitProgram();
    return;
  }
  router_.route(QString::fromLatin1(routing::kMenuCommandType), name, n);
}

ui::Control* MainWindow::createControl(const QString& tag) {
  // Device page roots; the program's other controls come from the class factory.
  return makeDeviceObjectForTag(tag);
}

int MainWindow::savedLanguageIndex() const {
  // Nothing chosen yet: the system's language.
  int64_t id = systemLanguageId();
  if (auto stored = settings_.readLanguage()) id = *stored;
  return shell::savedLanguageIndex(id, loadLanguageList(languageConfigPath().toStdString()));
}

void MainWindow::rebuildFontTable() {
  ui::PaintManager* pm = manager();
  pm->removeAllFonts(true);
  pm->removeAllFonts(false);
  const QString face = QString::fromLatin1(kUiFontFace);
  for (const UiFontSpec& f : uiFontTable()) {
    if (f.id < 0)
      pm->setDefaultFont(face, f.size, f.bold, f.underline, false, true);
    else
      pm->addFont(f.id, face, f.size, f.bold, f.underline, false, true);
  }
}

void MainWindow::applyLanguage(int index) {
  if (index == currentLanguage_) return;
  if (languageSwitchRebuildsFonts(currentLanguage_, index)) rebuildFontTable();
  currentLanguage_ = index;

  int64_t id = 0;
  const auto list = loadLanguageList(languageConfigPath().toStdString());
  if (list && index >= 0 && static_cast<std::size_t>(index) < list->size()) {
    const LanguageEntry& entry = (*list)[static_cast<std::size_t>(index)];
    auto& resources = ui::ResourceManager::instance();
    resources.setLanguage(QString::fromStdString(entry.name));
    resources.loadLanguage(QString::fromStdString(entry.file));
    resources.reloadText();
    if (trayMenu_) trayMenu_->refresh();
    id = entry.id;
  }
  if (storeLanguageId(id)) log("写成功！");
  tellSecondaryWindowsTheLanguage(index);
  update();
  manager()->needUpdate();
}

void MainWindow::tellSecondaryWindowsTheLanguage(int index) {
  // Their %[key] texts are reloaded already; the message and Qt's event are for what a
  // window puts together from texts itself.
  // A window may close another while it handles the message.
  std::vector<QPointer<ui::WindowBase>> others;
  for (ui::WindowBase* window : ui::WindowBase::windows())
    if (window != this && window->isCreated()) others.emplace_back(window);
  for (const QPointer<ui::WindowBase>& window : others) {
    if (window) window->sendMessage(kLanguageChangeMessage, quintptr(index), 0);
    QEvent change(QEvent::LanguageChange);
    if (window) QCoreApplication::sendEvent(window, &change);
  }
}

bool MainWindow::storeLanguageId(int64_t id) {
  if (id < 0 || id > 0xFFFFFFFF) return false;
  return settings_.writeLanguage(static_cast<uint32_t>(id));
}

void MainWindow::exitProgram() {
  if (beginExit()) close();
}

bool MainWindow::beginExit() {
  if (exiting_) return false;
  exiting_ = true;
  closeSecondaryWindows();
  if (tray_) tray_->hide();
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing from the desktop acts like the close button.
  if (!exiting_) {
    if (trayAvailable_()) {
      event->ignore();
      closeToTray();
      return;
    }
    // close() from inside a close event does nothing: the exit goes on from here.
    beginExit();
  }
  ui::WindowBase::closeEvent(event);
}

void MainWindow::onFinalMessage() {
  log("退出测试");
  stopWorkerThreads();
  QCoreApplication::quit();
}

static_assert(kDeviceAttachMessage == kDeviceAttach && kDeviceDetachMessage == kDeviceDetach);

void MainWindow::startWorkerThreads() {
  // Discovery reports from its own thread: everything is posted, never sent, so it can
  // never wait for a UI thread that is waiting for it to stop.
  device::DiscoveryEvents events;
  events.attach = [this](int slot, const std::string& path) {
    devices_->notePresentPath(slot, path);
    postMessage(kDeviceAttachMessage, quintptr(slot), 0);
  };
  events.detach = [this](int slot) { postMessage(kDeviceDetachMessage, quintptr(slot), 0); };
  events.firstScanDone = [this] { postMessage(messages_.instance, 0, 0); };
  discovery_ = std::make_unique<device::DeviceDiscovery>(std::move(events));
  discovery_->start();
  workers_.occupy(kDiscoverySlot, [this] { return discovery_->stop(); });
  // The audio daemon and light synchronisation threads join here with their features.
}

void MainWindow::stopWorkerThreads() {
  if (workersStopped_) return;
  workersStopped_ = true;
  hide();
  // Entry timers would otherwise keep talking to devices while the threads stop.
  devices_->stopEntryTimers();
  workers_.stopAll();
}

}  // namespace zarvix::shell
