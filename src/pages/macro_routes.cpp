/*
 * Binds the macro page's named controls to actions on the page of whichever device is selected
 * when the notification arrives, through the notification router. Each handler asks the
 * selectedDevice callback for the device, gets its page from Page::of, and runs the action. Any
 * std::exception is logged instead of leaving the router. Row-changing actions go through onRows,
 * which calls afterRowChange after the action. The row menu comes from a table in which a click
 * entry inserts the down action and then the matching up action with the same variant.
 */
#include "pages/macro_routes.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "pages/macro_page.h"

#include <exception>
#include <utility>

namespace zarvix::pages {

namespace {

using Router = routing::NotificationRouter;
using Target = Router::Target;
using Page = CMacroControlUI;

// One row-menu entry: the menu item name, the mouse action inserted first, the variant passed with
// it, and whether the matching up action follows.
struct MenuInsertion {
  const char* item;
  MouseAction first;
  int variant;
  bool click;  // down, then up
};

// Forward and back both use ExtraDown/ExtraUp and differ only in the variant: 0 for forward, 1 for
// back.
constexpr MenuInsertion kMenuInsertions[] = {
    {"left_down", MouseAction::LeftDown, 0, false},     {"left_up", MouseAction::LeftUp, 0, false},
    {"right_down", MouseAction::RightDown, 0, false},   {"right_up", MouseAction::RightUp, 0, false},
    {"middle_down", MouseAction::MiddleDown, 0, false}, {"middle_up", MouseAction::MiddleUp, 0, false},
    {"forward_down", MouseAction::ExtraDown, 0, false}, {"forward_up", MouseAction::ExtraUp, 0, false},
    {"back_down", MouseAction::ExtraDown, 1, false},    {"back_up", MouseAction::ExtraUp, 1, false},
    {"left_click", MouseAction::LeftDown, 0, true},     {"right_click", MouseAction::RightDown, 0, true},
    {"middle_click", MouseAction::MiddleDown, 0, true}, {"forward_click", MouseAction::ExtraDown, 0, true},
    {"back_click", MouseAction::ExtraDown, 1, true},
};

// Gives the up action that pairs with a down action for click entries; anything other than left,
// right or middle maps to ExtraUp, which covers the forward and back entries that start with
// ExtraDown.
MouseAction upOf(MouseAction down) {
  switch (down) {
    case MouseAction::LeftDown: return MouseAction::LeftUp;
    case MouseAction::RightDown: return MouseAction::RightUp;
    case MouseAction::MiddleDown: return MouseAction::MiddleUp;
    default: return MouseAction::ExtraUp;
  }
}

// The four move buttons; the number is passed as the variant of a Move insertion.
constexpr std::pair<const char*, int> kMoveButtons[] = {{"macro_inset_moveleftkey_btn", 0},
                                                        {"macro_inset_moverightkey_btn", 1},
                                                        {"macro_inset_moveupkey_btn", 2},
                                                        {"macro_inset_movedownkey_btn", 3}};

}  // namespace

// The returned page is not used; the call is made only for what Page::of does with the device.
void attachMacroPage(device::CZarvixUSBDevice* device) { CMacroControlUI::of(device); }

bool registerMacroRoutes(Router& router, std::function<device::CZarvixUSBDevice*()> selectedDevice) {
  bool ok = true;
  // Registers one handler for a (type, name) pair aimed at the selected device; since ok is
  // combined with &=, one false from setHandler makes the whole result false.
  const auto on = [&](const char* type, const char* name, std::function<void(Page&)> action) {
    ok &= router.setHandler(
        QString::fromLatin1(type), QString::fromLatin1(name),
        [selectedDevice, action](int, ui::Notification&) {
          try {
            // With no selectedDevice callback, Page::of gets nullptr; whenever it yields no page,
            // the handler does nothing.
            if (Page* page = Page::of(selectedDevice ? selectedDevice() : nullptr)) action(*page);
          } catch (const std::exception& e) {
            ZARVIX_DEBUG_LOG(std::string("macro page: ") + e.what());
          }
        },
        Target::SelectedDevice);
  };
  // Row operations keep the event file in step with the rows.
  const auto onRows = [&](const char* type, const char* name, std::function<void(Page&)> action) {
    // afterRowChange runs only when the action returns normally; if it throws, the exception is
    // logged by on and the follow-up is skipped.
    on(type, name, [action](Page& page) {
      action(page);
      page.afterRowChange();
    });
  };

  on("itemselect", "macro_name_list", [](Page& p) { p.LoadMacroEvents(); });
  on("click", "macro_btn_name_add", [](Page& p) { p.onNewClicked(); });
  on("click", "macro_btn_name_sub", [](Page& p) { p.onDeleteClicked(); });
  on("click", "macro_btn_name_edit", [](Page& p) { p.onRenameClicked(); });
  on("click", "macro_btn_import", [](Page& p) { p.onImportClicked(); });
  on("click", "macro_btn_export", [](Page& p) { p.onExportClicked(); });
  on("click", "macro_btn_save", [](Page& p) { p.SaveMacroEvents(); });
  on("click", "macro_btn_cancel", [](Page& p) { p.LoadMacroEvents(); });
  // Leaving the delay field saves the events, the same as the save button.
  on("killfocus", "macro_delay", [](Page& p) { p.SaveMacroEvents(); });
  onRows("click", "macro_btn_uptop", [](Page& p) { p.MoveRowTop(); });
  onRows("click", "macro_btn_up", [](Page& p) { p.MoveRowUp(); });
  onRows("click", "macro_btn_down", [](Page& p) { p.MoveRowDown(); });
  onRows("click", "macro_btn_downbottom", [](Page& p) { p.MoveRowBottom(); });
  onRows("click", "macro_btn_delete", [](Page& p) { p.DeleteRow(); });
  onRows("click", "macro_btn_deleteall", [](Page& p) { p.DeleteAllRows(); });
  for (const auto& [button, variant] : kMoveButtons) {
    // Copied into a plain int because a C++17 lambda cannot capture a structured binding.
    const int v = variant;
    onRows("click", button, [v](Page& p) { p.InsertMouseAction(MouseAction::Move, v); });
  }
  for (const MenuInsertion& insertion : kMenuInsertions) {
    const MenuInsertion m = insertion;
    // Example: "back_click" inserts ExtraDown with variant 1, then upOf(ExtraDown) gives ExtraUp,
    // also with variant 1.
    onRows(routing::kMenuCommandType, m.item, [m](Page& p) {
      p.InsertMouseAction(m.first, m.variant);
      if (m.click) p.InsertMouseAction(upOf(m.first), m.variant);
    });
  }
  // True only when every setHandler call above returned true.
  return ok;
}

}  // namespace zarvix::pages
