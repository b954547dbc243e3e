// Each device object, once its page is built and before it first connects: its profile
// bar, its pages and what it asks of its device list entry.

#include "shell/main_window.h"

#include "controls/device_option.h"
#include "device/device_catalogue.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/device_profile.h"
#include "pages/key_assignment_routes.h"
#include "pages/lighting_page.h"
#include "pages/macro_routes.h"
#include "profile/data_folders.h"
#include "shell/device_manager.h"
#include "core/guarded_call.h"

#include <QMetaObject>

#include <algorithm>

namespace zarvix::shell {

pages::CDeviceProfileUI* MainWindow::profileBarOf(device::CZarvixUSBDevice* device) {
  if (!device) return nullptr;
  for (auto* bar : device->findChildren<pages::CDeviceProfileUI*>())
    if (bar->name() == QLatin1String(pages::kDeviceProfileItemName)) return bar;
  return nullptr;
}

void MainWindow::setUpNewDevices() {
  for (device::CZarvixUSBDevice* d : devices_->allDevices()) {
    const bool known = std::any_of(setUpDevices_.begin(), setUpDevices_.end(),
                                   [d](const QPointer<device::CZarvixUSBDevice>& p) { return p == d; });
    if (known) continue;
    setUpDevices_.emplace_back(d);
    core::runGuarded("device set-up", [&] { setUpDevice(d); });
  }
}

void MainWindow::setUpDevice(device::CZarvixUSBDevice* device) {
  // The program's own data folder, wherever the program was started from.
  if (!folder_.defaultDataDir.empty()) device->setDefaultDataFolder(QString::fromStdString(folder_.defaultDataDir));
  if (pages::CDeviceProfileUI* bar = profileBarOf(device)) {
    const int index = device->catalogueIndex();
    const int typeCode = index >= 0 && index < device::kCatalogueCount ? device::catalogueRow(index).typeCode : 0;
    bar->SetDeviceType(typeCode);
    bar->SetFolders(device->GetUserDataFolder(), device->GetDefaultProfilePath());
    bar->InitProfiles();
    bar->SelectFeatureTab(1);
    bar->setScreenSize(screenPixels());
    if (auto* keyboard = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device)) {
      // The keyboard reads the profile the bar shows; a new choice is read before it loads.
      const auto pathOf = [bar](const QString& uuid) {
        return QString::fromStdString(profile::profileDocumentPath(bar->userDataFolder().toStdString(),
                                                                   uuid.toStdString()));
      };
      if (!bar->GetCurrentProfileUuid().isEmpty()) keyboard->setProfilePath(pathOf(bar->GetCurrentProfileUuid()));
      connect(bar, &pages::CDeviceProfileUI::activeProfileChanged, keyboard, [keyboard, pathOf](const QString& uuid) {
        core::runGuarded("profile change", [&] {
          keyboard->setProfilePath(pathOf(uuid));
          keyboard->reloadProfileFile();
        });
      });
      // A selected profile brings its own custom colours; a reset does not resend them.
      connect(bar, &pages::CDeviceProfileUI::profileApplied, keyboard,
              [keyboard](pages::CDeviceProfileUI::ApplyReason reason) {
                if (reason != pages::CDeviceProfileUI::ApplyReason::Selected) return;
                core::runGuarded("profile colours", [&] { keyboard->uploadCustomGroupInBackground(); });
              });
    }
  }

  if (auto* keyboard = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device)) {
    // The lighting page draws the keyboard's picture from the first connection on.
    pages::lightingPageOf(keyboard);
    pages::attachKeyboardPages(keyboard);
    pages::attachMacroPage(keyboard);
    connect(keyboard, &keyboard::CZarvixKeyboardDevice::requestSettingsRead, this, [keyboard](int delayMs) {
      QObject* entry = keyboard->property(controls::CDeviceOptionUI::kEntryProperty).value<QObject*>();
      if (entry)
        QMetaObject::invokeMethod(entry, "startEntryTimer", Qt::DirectConnection,
                                  Q_ARG(int, controls::kEntrySettingsTimer), Q_ARG(int, delayMs));
    });
    // The power panel of the keyboard does not show the status yet.
  }
}

}  // namespace zarvix::shell
