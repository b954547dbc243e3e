/*
 * Binds notification rows to the keyboard pages' handlers. Each handler calls selectedDevice when
 * the notification arrives, asks CKeySetControlUI::of or CKeyboardSystemSettings::of for that
 * device's page, and does nothing when the answer is null. Every setHandler result is ANDed into
 * ok, so one missing row makes registration return false, while the rows after it still get their
 * handlers.
 */
#include "pages/key_assignment_routes.h"

#include "device/zarvix_usb_device.h"
#include "pages/key_assignment_page.h"
#include "pages/system_settings_page.h"

#include <initializer_list>

namespace zarvix::pages {

namespace {

using Router = routing::NotificationRouter;
using Target = Router::Target;

// Every one of these routes to onListSelected(). The macro mode combo has its own route. The names
// must match key_assignment_page_controls.h.
constexpr const char* kFunctionLists[] = {
    "keyset_mousekey_combo", "keyset_mouseswing_combo", "keyset_mousewheel_combo",
    "keyset_mousedpi_combo", "keyset_media_combo",      "keyset_system_combo",
    "keyset_macro_combo",    "keyset_gunkey_combo",     "keyset_combokey_combo"};

// Routed on killfocus, so a typed value reaches the page when the field loses the focus, not on
// each keystroke.
constexpr const char* kNumberFields[] = {
    "keyset_mouseswing_num_edit", "keyset_mouseswing_delay_edit", "keyset_mouseswing_speed_edit",
    "keyset_mousewheel_num_edit", "keyset_mousewheel_delay_edit", "keyset_mousewheel_speed_edit",
    "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit", "keyset_macro_cycle_edit"};

}  // namespace

// of() creates and binds the key page on first use, so this call builds it now and discards the
// pointer. The settings page is shown only when one exists for the device.
void attachKeyboardPages(device::CZarvixUSBDevice* device) {
  CKeySetControlUI::of(device);
  if (CKeyboardSystemSettings* settings = CKeyboardSystemSettings::of(device)) settings->show();
}

bool registerKeyAssignmentRoutes(Router& router, std::function<device::CZarvixUSBDevice*()> selectedDevice) {
  bool ok = true;
  // The device is looked up per notification, not at registration, so a handler always acts on the
  // current selection. The device passed as the third argument is unused by these actions.
  const auto onPage = [&](const char* type, const QString& name,
                          std::function<void(CKeySetControlUI&, int, device::CZarvixUSBDevice*)> action) {
    ok &= router.setHandler(
        QString::fromLatin1(type), name,
        [selectedDevice, action](int index, ui::Notification&) {
          // An empty selectedDevice function counts as no device.
          device::CZarvixUSBDevice* device = selectedDevice ? selectedDevice() : nullptr;
          if (CKeySetControlUI* page = CKeySetControlUI::of(device)) action(*page, index, device);
        },
        Target::SelectedDevice);
  };
  const auto onSystem = [&](const char* type, const char* name, std::function<void(CKeyboardSystemSettings&, int)> action) {
    ok &= router.setHandler(
        QString::fromLatin1(type), QString::fromLatin1(name),
        [selectedDevice, action](int index, ui::Notification&) {
          if (CKeyboardSystemSettings* page = CKeyboardSystemSettings::of(selectedDevice ? selectedDevice() : nullptr))
            action(*page, index);
        },
        Target::SelectedDevice);
  };
  const auto name = [](const char* text) { return QString::fromLatin1(text); };

  // The router's index is passed on as the key's position.
  onPage("click", name("key_"), [](CKeySetControlUI& p, int n, auto*) { p.onKeyClicked(n); });
  onPage("click", name("key_butt_keysave"), [](CKeySetControlUI& p, int, auto*) { p.onStore(); });
  onPage("click", name("key_butt_keydefalut"), [](CKeySetControlUI& p, int, auto*) { p.onRestoreDefault(); });
  onPage("click", name("key_butt_keycancel"), [](CKeySetControlUI& p, int, auto*) { p.onCancel(); });
  onPage("click", name("key_butt_prosave"), [](CKeySetControlUI& p, int, auto*) { p.onSaveToDevice(); });
  onPage("itemselect", name("keyset_function_combo"), [](CKeySetControlUI& p, int, auto*) { p.onFunctionSelected(); });
  onPage("itemselect", name("keyset_macro_over_combo"), [](CKeySetControlUI& p, int, auto*) { p.onMacroModeSelected(); });
  for (const char* list : kFunctionLists)
    onPage("itemselect", name(list), [](CKeySetControlUI& p, int, auto*) { p.onListSelected(); });
  onPage("selectchanged", name("key_ComBox_check_"), [](CKeySetControlUI& p, int m, auto*) { p.onModifierSelected(m); });
  for (const char* field : kNumberFields)
    onPage("killfocus", name(field), [](CKeySetControlUI& p, int, auto*) { p.onFieldEdited(); });

  const QString captureField = name(kKeyCaptureFieldName);
  // Added before the handlers below so that setHandler finds the row. Without it, the capture
  // field's setfocus handler would be missing and ok would turn false.
  router.addRow(QStringLiteral("setfocus"), Router::Match::Exact, captureField);
  // Both directions go to onCaptureFocus(). The filter also reports its own focus events, so the
  // page can receive the same change more than once.
  for (const bool focused : {true, false}) {
    onPage(focused ? "setfocus" : "killfocus", captureField,
           [focused](CKeySetControlUI& p, int, auto*) { p.onCaptureFocus(focused); });
  }

  // For these option groups, the index passed on is the selected option's number.
  onSystem("selectchanged", "polling_rate_option_", [](CKeyboardSystemSettings& s, int n) { s.onPollingRate(n); });
  onSystem("selectchanged", "winlockflag_option", [](CKeyboardSystemSettings& s, int) { s.onWinLock(); });
  onSystem("selectchanged", "wflag_option", [](CKeyboardSystemSettings& s, int) { s.onWFlag(); });
  onSystem("selectchanged", "6flag_option", [](CKeyboardSystemSettings& s, int) { s.onSixKeyFlag(); });
  onSystem("valuechanged", "repeat_rate_slider", [](CKeyboardSystemSettings& s, int) { s.onRepeatRate(); });
  onSystem("selectchanged", "repeat_delay_check_", [](CKeyboardSystemSettings& s, int n) { s.onRepeatDelay(n); });
  onSystem("click", "reset_repeat_btn", [](CKeyboardSystemSettings& s, int) { s.onResetRepeatTest(); });
  return ok;
}

}  // namespace zarvix::pages
