/*
 * Registers the program's key button, select panel and device option controls with the skin
 * builder's factory, each through a creator that returns a new control.
 */
#include "controls/register_controls.h"

#include "controls/device_key_button.h"
#include "controls/device_option.h"
#include "controls/select_panel.h"
#include "ui/builder.h"

namespace zarvix::controls {

void registerProgramControls() {
  ui::ControlFactory& factory = ui::ControlFactory::instance();
  // One creator serves both names of a key, and one both names of a panel; the device option is
  // registered under its class name only.
  const auto key = []() -> ui::Control* { return new CDeviceKeyButtonUI(); };
  const auto panel = []() -> ui::Control* { return new CSelectPanelUI(); };
  factory.registerClass(QString::fromLatin1(CDeviceKeyButtonUI::kClassName), key);
  factory.registerClass(QStringLiteral("CDeviceKeyButtonUI"), key);
  factory.registerClass(QString::fromLatin1(CSelectPanelUI::kClassName), panel);
  factory.registerClass(QStringLiteral("CSelectPanelUI"), panel);
  factory.registerClass(QString::fromLatin1(CDeviceOptionUI::kClassName),
                        []() -> ui::Control* { return new CDeviceOptionUI(); });
}

}  // namespace zarvix::controls
