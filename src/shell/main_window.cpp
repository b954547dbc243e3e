#include "shell/main_window.h"

#include "core/debug_log.h"
#include "device/device_catalogue.h"
#include "device/device_discovery.h"
#include "platform/ipc_bus.h"
#include "platform/settings_store.h"
#include "platform/tray_icon.h"
#include "shell/device_manager.h"
#include "shell/device_object_factory.h"
#include "ui/control.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QScreen>

namespace zarvix::shell {
namespace {

constexpr int kInitialWidth = 1000;
constexpr int kInitialHeight = 640;
constexpr int kDpiValues[] = {48, 72, 96, 120, 144, 168, 192};

// A large monitor gets the 150 % layout.
int dpiForScreen(const QScreen* screen) {
  if (!screen) return 96;
  const QRect area = screen->geometry();
  int dpi = area.width() > 1500 && area.height() > 960 ? 144 : 96;
  if (std::find(std::begin(kDpiValues), std::end(kDpiValues), dpi) == std::end(kDpiValues)) {
    ZARVIX_DEBUG_LOG("MAIN_WND DPI SET ERROR");
    dpi = 96;
  }
  return dpi;
}

void log(const char* line) { ZARVIX_DEBUG_LOG(line); }

}  // namespace

MainWindow::MainWindow(core::ProgramFolder folder, platform::IpcBus& bus, platform::SettingsStore& settings,
                       RegisteredMessages messages)
    : folder_(std::move(folder)), bus_(bus), settings_(settings), messages_(messages) {
  DeviceManagerHooks hooks;
  hooks.showMainWindow = [this] { showMainWindow(); };
  devices_ = std::make_unique<DeviceManager>(*this, std::move(hooks));
  connect(&bus_, &platform::IpcBus::messageReceived, this, [this](uint message, quintptr, qintptr lParam) {
    // A second start asks to be shown.
    if (message == messages_.instance && lParam == 1) bringToFront();
  });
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
  tray_ = std::make_unique<platform::TrayIcon>();
  tray_->setIcon(icon);
  tray_->setToolTip(QString::fromLatin1(kProgramKey));
  tray_->setCallback([this](uint message, qintptr lParam) { postMessage(message, 0, lParam); });
  tray_->show();
}

void MainWindow::notify(ui::Notification& n) {
  if (n.type == QLatin1String("windowinit")) {
    onWindowInit();
  } else if (n.type == QLatin1String("timer") && n.wParam == kFirstLayoutTimer) {
    manager()->killTimer(n.sender, kFirstLayoutTimer);
    firstLayout();
  } else if (n.type == QLatin1String("selectchanged") && n.sender) {
    if (n.sender->name() == QLatin1String("device_select")) devices_->onSelectChanged();
    else if (n.sender->name() == QLatin1String("synchro_device_select")) devices_->onSynchroChanged(n.sender);
  } else if (n.type == QLatin1String("click") && n.sender) {
    if (n.sender->name() == QLatin1String("device_select_prev")) devices_->selectPrevious();
    else if (n.sender->name() == QLatin1String("device_select_next")) devices_->selectNext();
    else onTitleButton(n.sender->name());
  } else if (n.type == QLatin1String("menu") && n.sender) {
    if (n.sender->name() == QLatin1String("exit")) exitProgram();
  }
}

void MainWindow::onWindowInit() {
  // Tell other programs that this one drives the lighting.
  bus_.broadcast(messages_.ebf16, 1, 1);
  applyLanguage(savedLanguageIndex());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    screenWidth_ = screen->geometry().width();
    screenHeight_ = screen->geometry().height();
  }
  hide();
  devices_->createStartupEntries();
  startWorkerThreads();
  manager()->setTimer(manager()->root(), kFirstLayoutTimer, 100);
  initialised_ = true;
}

void MainWindow::firstLayout() {
  const bool wasShown = isVisible() && !isMinimized();
  if (!wasShown) setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));

  const int dpi = dpiForScreen(screen());
  ui::PaintManager::setAllDpi(96);
  resize(kInitialWidth, kInitialHeight);
  ui::PaintManager::setAllDpi(dpi);
  resize(manager()->scale(QSize(kInitialWidth, kInitialHeight)));
  centerWindow();

  if (wasShown) show();
  update();
  log("main window ready");
  emit ready();
}

void MainWindow::showMainWindow() {
  if (ui::Control* hint = manager()->findControl(QString::fromLatin1(kNoDeviceName)))
    hint->setVisible(devices_->visibleEntryCount() == 0);
  for (auto kind : {device::DeviceKind::Mouse, device::DeviceKind::Keyboard})
    for (device::CZarvixUSBDevice* d : devices_->devices(kind)) d->setHidden(0);
  bringToFront();
}

void MainWindow::bringToFront() {
  if (exiting_) return;
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  showWindow(true, true);
  raise();
  activateWindow();
}

qintptr MainWindow::handleMessage(uint message, quintptr wParam, qintptr lParam, bool& handled) {
  if (message == messages_.instance) {
    // lParam 0: discovery finished its first scan; 1: a second start (also over the bus).
    showMainWindow();
    handled = true;
    return 0;
  }
  if (devices_->handleMessage(message, wParam, lParam)) {
    handled = true;
    return 0;
  }
  if (message == kLanguageChangeMessage) {
    applyLanguage(static_cast<int>(wParam));
    handled = true;
    return 0;
  }
  if (message == platform::TrayIcon::kCallbackMessage) {
    onTrayMessage(message, lParam);
    handled = true;
    return 0;
  }
  return 0;
}

void MainWindow::onTrayMessage(uint, qintptr lParam) {
  if (lParam == platform::TrayIcon::kLeftButtonUp || lParam == platform::TrayIcon::kLeftButtonDoubleClick)
    bringToFront();
  else if (lParam == platform::TrayIcon::kRightButtonUp)
    showTrayMenu();
}

void MainWindow::showTrayMenu() {
  if (!trayMenu_) {
    trayMenu_ = new ui::Menu(manager());
    if (!trayMenu_->load(QStringLiteral("XML_MENU"))) {
      delete trayMenu_;
      trayMenu_ = nullptr;
      return;
    }
  }
  trayMenu_->popup(QCursor::pos());
}

void MainWindow::onTitleButton(const QString& name) {
  if (name == QLatin1String("closebtn")) {
    // Closing keeps the program in the notification area; without one the window
    // must stay reachable, so it only goes down to the task bar.
    if (platform::TrayIcon::available())
      hide();
    else
      showMinimized();
  } else if (name == QLatin1String("minbtn")) {
    showMinimized();
  } else if (name == QLatin1String("maxbtn") || name == QLatin1String("restorebtn")) {
    const bool maximise = name == QLatin1String("maxbtn");
    maximise ? showMaximized() : showNormal();
    if (auto* c = manager()->findControl(QStringLiteral("maxbtn"))) c->setVisible(!maximise);
    if (auto* c = manager()->findControl(QStringLiteral("restorebtn"))) c->setVisible(maximise);
  }
}

ui::Control* MainWindow::createControl(const QString& tag) {
  // Device page roots; the program's other controls come from the class factory.
  return makeDeviceObjectForTag(tag);
}

int MainWindow::savedLanguageIndex() const {
  std::optional<int64_t> stored;
  if (auto id = settings_.readLanguage()) stored = *id;
  return shell::savedLanguageIndex(stored, loadLanguageList(languageConfigPath().toStdString()));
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
    id = entry.id;
  }
  if (storeLanguageId(id)) log("写成功！");
  update();
  manager()->needUpdate();
}

bool MainWindow::storeLanguageId(int64_t id) {
  if (id < 0 || id > 0xFFFFFFFF) return false;
  return settings_.writeLanguage(static_cast<uint32_t>(id));
}

void MainWindow::exitProgram() {
  if (exiting_) return;
  exiting_ = true;
  if (tray_) tray_->hide();
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing from the desktop acts like the close button; only "exit" ends the program.
  if (!exiting_) {
    event->ignore();
    onTitleButton(QStringLiteral("closebtn"));
    return;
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
