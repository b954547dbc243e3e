// The main window's handlers of the name routing table: its own buttons, the device
// list, the page tabs, the profile bar of the selected device and the feature pages.

#include "shell/main_window.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "pages/device_profile.h"
#include "pages/key_assignment_routes.h"
#include "pages/lighting_routes.h"
#include "pages/macro_routes.h"
#include "platform/desktop_mouse_settings.h"
#include "dialogs/about_window.h"
#include "shell/device_manager.h"
#include "routing/lighting_control.h"
#include "dialogs/message_window.h"
#include "ui/control.h"

#include <QCoreApplication>

namespace zarvix::shell {

namespace {
using Router = routing::NotificationRouter;
const QString kClick = QStringLiteral("click");
const QString kSelectChanged = QStringLiteral("selectchanged");
const QString kItemSelect = QStringLiteral("itemselect");
}  // namespace

// The feature page registrations all share the `selected` lambda, so each handler looks up the
// selected device when its notification arrives, not when it is registered. When key assignment or
// macro registration reports a missing row, it is only logged and the remaining routes still go
// in.
void MainWindow::registerRoutes() {
  registerWindowRoutes();
  registerProfileBarRoutes();
  auto selected = [this] { return selectedDevice(); };
  if (!pages::registerKeyAssignmentRoutes(router_, selected))
    ZARVIX_DEBUG_LOG("key assignment routes: a row is missing from the table");
  pages::registerLightingRoutes(router_, selected);
  if (!pages::registerMacroRoutes(router_, selected)) ZARVIX_DEBUG_LOG("macro routes: a row is missing from the table");
}

void MainWindow::registerWindowRoutes() {
  // Wraps an action that takes no arguments into a router handler that ignores the index and the
  // notification. These clicks are registered without a target, unlike the default button and the
  // profile bar below.
  auto onClick = [this](const char* name, std::function<void()> action) {
    router_.setHandler(kClick, QString::fromLatin1(name), [action](int, ui::Notification&) { action(); });
  };
  onClick("closebtn", [this] { closeToTray(); });
  onClick("nodevice_ok_btn", [this] { hide(); });
  // Each name is a string literal, so capturing the pointer in the lambda stays valid after the
  // loop ends.
  for (const char* name : {"minbtn", "maxbtn", "restorebtn"})
    onClick(name, [this, name] { onTitleButton(QString::fromLatin1(name)); });
  onClick(routing::kLightingStatusControl, [this] { lighting_->toggleFromStatusButton(); });
  onClick("device_select_prev", [this] { devices_->selectPrevious(); });
  onClick("device_select_next", [this] { devices_->selectNext(); });
  router_.setHandler(kClick, QStringLiteral("default_btn"), [this](int, ui::Notification&) { restoreDefaults(); },
                     Router::Target::SelectedDevice);
  // The router's index is passed to the desktop mouse settings as the page to open; a refusal is
  // only logged.
  router_.setHandler(kClick, QStringLiteral("windowdeviceset_"), [](int index, ui::Notification&) {
    if (!platform::DesktopMouseSettings().open(index)) ZARVIX_DEBUG_LOG("no desktop mouse settings to open");
  });

  router_.setHandler(kSelectChanged, QStringLiteral("device_select"),
                     [this](int, ui::Notification&) { devices_->onSelectChanged(); });
  router_.setHandler(kSelectChanged, QStringLiteral("synchro_device_select"),
                     [this](int, ui::Notification& n) { devices_->onSynchroChanged(n.sender); });
  // For each page from 1 to kFeatureTabCount, finds the first "selectchanged" row whose name maps
  // to that page and gives it a handler that selects the page. The break keeps this to one row per
  // page, and only rows already in the table at this point are seen. A page with no matching row
  // gets no handler.
  for (int page = 1; page <= pages::kFeatureTabCount; ++page) {
    for (const Router::Row& row : router_.rows()) {
      if (row.type != kSelectChanged || routing::pageOfTab(row.name) != page) continue;
      router_.setHandler(kSelectChanged, row.name, [this, page](int, ui::Notification&) { selectPageTab(page); },
                         Router::Target::SelectedDevice);
      break;
    }
  }

  router_.setHandler(QString::fromLatin1(routing::kMenuCommandType), QStringLiteral("about_menu"), [this](int, ui::Notification&) {
    dialogs::CAboutWnd::Open(this, QCoreApplication::applicationVersion());
  });
}

void MainWindow::registerProfileBarRoutes() {
  using Action = void (pages::CDeviceProfileUI::*)();
  // Binds a member function of the profile bar. On each click the bar is looked up again from the
  // selected device, so with no device or no bar the click does nothing.
  auto onBar = [this](const QString& type, const char* name, Action action) {
    router_.setHandler(
        type, QString::fromLatin1(name),
        [this, action](int, ui::Notification&) {
          if (pages::CDeviceProfileUI* bar = profileBarOf(selectedDevice())) (bar->*action)();
        },
        Router::Target::SelectedDevice);
  };
  onBar(kClick, "device_add_btn", &pages::CDeviceProfileUI::onAddClicked);
  onBar(kClick, "device_copy_btn", &pages::CDeviceProfileUI::onCopyClicked);
  onBar(kClick, "device_sub_btn", &pages::CDeviceProfileUI::onDeleteClicked);
  onBar(kClick, "device_reset_btn", &pages::CDeviceProfileUI::onResetClicked);
  onBar(kClick, "device_profile_edit_save_btn", &pages::CDeviceProfileUI::onSaveNameClicked);
  onBar(kClick, "device_import_btn", &pages::CDeviceProfileUI::onImportClicked);
  onBar(kClick, "device_export_btn", &pages::CDeviceProfileUI::onExportClicked);
  onBar(kClick, "profile_fun_spread_btn", &pages::CDeviceProfileUI::onSpreadClicked);
  onBar(kItemSelect, "device_profile_combo", &pages::CDeviceProfileUI::onComboItemSelect);
}

// The device switches its page first; the profile bar's tab then follows the same number.
void MainWindow::selectPageTab(int page) {
  device::CZarvixUSBDevice* device = selectedDevice();
  if (!device) return;
  device->selectPage(page);
  if (pages::CDeviceProfileUI* bar = profileBarOf(device)) bar->onFeatureTabClicked(page);
}

// The device is held in a QPointer and checked again after the dialog, which catches a device
// deleted while the question was shown. Only answer 1 goes on to the reset.
void MainWindow::restoreDefaults() {
  QPointer<device::CZarvixUSBDevice> device = selectedDevice();
  if (!device) return;
  dialogs::MessageRequest request;
  request.text = QStringLiteral("message_text_22");
  request.buttonMode = dialogs::kConfirmAndCancel;
  if (dialogs::CMsgWnd::ShowMessage(this, request) != 1 || !device) return;
  // Read before the reload; its width and height go into the settings block written below.
  const QSize screen = screenPixels();
  device->reloadProfileFile();
  // Both queued on the device in this order; nothing here waits for their answers.
  device->writeOwnKeyList(0);
  device->writeSettingsBlock(0, 0, 1, screen.width(), screen.height());
}

}  // namespace zarvix::shell
