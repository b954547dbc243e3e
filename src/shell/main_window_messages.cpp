// The main window's messages: other programs over the bus, the tray icon, discovery,
// power, display and activation events.

#include "shell/main_window.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "pages/lighting_page.h"
#include "platform/display_watcher.h"
#include "platform/ipc_bus.h"
#include "platform/sleep_watcher.h"
#include "platform/tray_icon.h"
#include "shell/device_manager.h"
#include "routing/game_events.h"
#include "routing/lighting_control.h"
#include "core/guarded_call.h"
#include "routing/supported_device_report.h"
#include "ui/control.h"
#include "ui/paint_manager.h"

#include <QEnterEvent>
#include <QEvent>
#include <QTimer>

namespace zarvix::shell {

namespace {
void log(const QString& line) { ZARVIX_DEBUG_LOG(line.toStdString()); }
}  // namespace

void MainWindow::connectPlatformEvents() {
  // Bus messages arrive on this thread; they take the same path as the window's own.
  connect(&bus_, &platform::IpcBus::messageReceived, this,
          [this](uint message, quintptr wParam, qintptr lParam) { handleBusMessage(message, wParam, lParam); });
  connect(&bus_, &platform::IpcBus::copyDataReceived, this, [this](quint32 type, const QByteArray& bytes) {
    core::runGuarded("copy data", [&] {
      if (lighting_->awake() && copyData_.take(type, bytes) == routing::CopyDataSink::Result::Refused)
        log(QStringLiteral("copy data of type %1 refused: %2 bytes").arg(type).arg(bytes.size()));
    });
  });
  routing::CopyDataSink::Hooks hooks;
  hooks.externalColour = [this](const routing::CopyDataSink::ExternalColour& values) { takeExternalColour(values); };
  copyData_.setHooks(std::move(hooks));

  connect(lighting_.get(), &routing::LightingControl::statusTextChanged, this, [this](const QString& text) {
    if (ui::Control* status = manager()->findControl(QString::fromLatin1(routing::kLightingStatusControl)))
      status->setText(text);
  });

  sleepWatcher_ = std::make_unique<platform::SleepWatcher>();
  connect(sleepWatcher_.get(), &platform::SleepWatcher::suspending, this,
          [this] { core::runGuarded("suspend", [this] { lighting_->suspend(); }); });
  connect(sleepWatcher_.get(), &platform::SleepWatcher::resumed, this,
          [this] { core::runGuarded("resume", [this] { lighting_->resume(); }); });

  displayWatcher_ = std::make_unique<platform::DisplayWatcher>();
  connect(displayWatcher_.get(), &platform::DisplayWatcher::displayChanged, this, [this] {
    log(QStringLiteral("显示器分辨率发生变化"));
    core::runGuarded("display change", [this] { refitToScreen(); });
  });
  connect(displayWatcher_.get(), &platform::DisplayWatcher::dpiChanged, this, [this](int) {
    log(QStringLiteral("界面 DPI 发生变化"));
    core::runGuarded("DPI change", [this] { refitToScreen(); });
  });
}

void MainWindow::handleBusMessage(uint message, quintptr wParam, qintptr lParam) {
  // The window's own dispatch: it catches what a handler throws.
  sendMessage(message, wParam, lParam);
}

void MainWindow::onInstanceMessage(uint message, quintptr wParam, qintptr lParam) {
  log(QStringLiteral("软件标示 %1，%2d%3d")
          .arg(message)
          .arg(qulonglong(wParam), 0, 16)
          .arg(qulonglong(lParam), 0, 16));
  // A second start asks for the window even after a hidden start; the first scan ends one.
  if (lParam != 0) startHidden_ = false;
  showMainWindow();
  startHidden_ = false;
}

qintptr MainWindow::handleMessage(uint message, quintptr wParam, qintptr lParam, bool& handled) {
  // lParam 0: discovery finished its first scan; 1: a second start.
  if (message == messages_.instance) {
    onInstanceMessage(message, wParam, lParam);
    handled = true;
    return 0;
  }
  // The settings window that takes MsgEBF15 does not exist yet.
  if (message == messages_.ebf15) {
    handled = true;
    return 0;
  }
  if (message == messages_.ebf17) {
    lighting_->takeRequest(wParam, lParam);
    handled = true;
    return 0;
  }
  if (message == messages_.ebf18) {
    handled = true;
    // Answered from the event loop, not from inside the bus delivery; one at a time.
    if (!reportPending_) {
      reportPending_ = true;
      QTimer::singleShot(0, this, [this] {
        QPointer<MainWindow> self(this);
        supportedReport_->send();
        if (self) reportPending_ = false;
      });
    }
    return 0;
  }
  if (message == messages_.ebf16 || message == messages_.ebe19) return 0;

  if (!lighting_->awake()) {
    // A device plugged or pulled during sleep must still be seen.
    if (message == kDeviceAttachMessage || message == kDeviceDetachMessage) {
      handled = devices_->handleMessage(message, wParam, lParam);
      if (message == kDeviceAttachMessage) setUpNewDevices();
    }
    return 0;
  }

  if (gameEvents_->takeMessage(message, wParam, lParam)) {
    handled = true;
    return 0;
  }
  if (devices_->handleMessage(message, wParam, lParam)) {
    if (message == kDeviceAttachMessage) setUpNewDevices();
    handled = true;
    return 0;
  }
  switch (message) {
    case kLanguageChangeMessage:
      applyLanguage(static_cast<int>(wParam));
      for (device::CZarvixUSBDevice* d : mouseAndKeyboardObjects()) d->refreshPage();
      handled = true;
      return 0;
    case kNoActionMessage:
      handled = true;
      return 0;
    case kDpiChangedMessage:
      log(QStringLiteral("界面 DPI 1发生变化"));
      handled = true;
      return 0;
    case kMacroHookMessage:
      // The key capture of the key page reads keys from the window itself; there is
      // no system-wide hook to install.
      handled = true;
      return 0;
    case platform::TrayIcon::kCallbackMessage:
      onTrayMessage(message, lParam);
      handled = true;
      return 0;
    default:
      return 0;
  }
}

void MainWindow::takeExternalColour(const routing::CopyDataSink::ExternalColour& values) {
  const std::vector<device::CZarvixUSBDevice*> keyboards = devices_->devices(device::DeviceKind::Keyboard);
  if (keyboards.empty()) return;
  pages::LightingPage* page = pages::lightingPageOf(keyboards.front());
  if (!page) return;
  keyboard::ExternalColour colour{};
  for (std::size_t i = 0; i < values.size() && i < colour.size(); ++i) colour[i] = values[i];
  page->engine().setExternalColour(colour);
}

// --- activation and hover ----------------------------------------------------------------

void MainWindow::setDevicesWindowActive(bool active) {
  core::runGuarded("window activation", [&] {
    // Every kind: a device left out keeps repainting its previews for nobody.
    for (device::CZarvixUSBDevice* d : devices_->allDevices()) d->setWindowActive(active ? 1 : 0);
  });
}

bool MainWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
    active_ = e->type() == QEvent::WindowActivate;
    setDevicesWindowActive(active_);
  }
  return ui::WindowBase::event(e);
}

void MainWindow::enterEvent(QEnterEvent* e) {
  log(QStringLiteral("鼠标移入"));
  setDevicesWindowActive(true);
  ui::WindowBase::enterEvent(e);
}

void MainWindow::leaveEvent(QEvent* e) {
  log(QStringLiteral("鼠标移出"));
  setDevicesWindowActive(false);
  ui::WindowBase::leaveEvent(e);
}

}  // namespace zarvix::shell
