/*
 * Maps a notification's type and sender name to a handler. withProgramTable() expands the groups
 * of programTable() into rows without handlers, and the window later attaches handlers with
 * setHandler(), which finds rows by their spelled name. route() looks up a row with findRow(),
 * trying exact rows before prefix rows, and calls its handler. A prefix row matches the part of an
 * indexed name up to its last underscore and hands the decimal rest to the handler as its index.
 * Free helpers classify notification types, map tab names to page numbers and build debug log
 * lines.
 */
#include "routing/name_routing.h"

#include "core/debug_log.h"
#include "ui/control.h"

#include <algorithm>
#include <array>
#include <exception>

namespace zarvix::routing {

namespace {

// Larger numbers do not fit an int; such a name is not indexed.
constexpr int kMaxIndexDigits = 9;

// Case-insensitive unless the caller asks for case.
bool sameName(const QString& a, const QString& b, bool caseSensitive) {
  return a.compare(b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// One type and match kind with the names it applies to; each name becomes its own row.
struct TableGroup {
  const char* type;
  NotificationRouter::Match match;
  std::vector<const char*> names;
};

using M = NotificationRouter::Match;

// Names compared with case, as the pages spell them.
constexpr std::array<const char*, 5> kCaseSensitiveNames = {"profile_fun_spread_btn", "macro_inset_moveleftkey_btn",
                                                            "macro_inset_moverightkey_btn", "macro_inset_moveupkey_btn",
                                                            "macro_inset_movedownkey_btn"};

// Compared byte for byte with the list above, so the spelling here must be exact for a row to
// compare with case.
bool comparedWithCase(const char* name) {
  for (const char* n : kCaseSensitiveNames)
    if (QLatin1String(n) == QLatin1String(name)) return true;
  return false;
}

// Rows are added in this order, and the same spelling may appear under several types as separate
// rows. For example, "DPI_slider_" is a prefix row for both valuechanged and movevaluechanged, and
// "DPI_slider_" and "torvi_DPI_slider_" differ because prefixes must be equal, not leading.
const std::vector<TableGroup>& programTable() {
  static const std::vector<TableGroup> table = {
      {"click",
       M::Exact,
       {// main window
        "closebtn", "nodevice_ok_btn", "control_light_status", "minbtn", "maxbtn", "restorebtn", "skinbtn", "setbtn",
        "device_select_prev", "device_select_next", "default_btn",
        // profiles
        "device_add_btn", "device_sub_btn", "device_copy_btn", "device_import_btn", "device_export_btn",
        "device_reset_btn", "device_profile_edit_save_btn", "profile_fun_spread_btn",
        // key assignment
        "key_butt_keysave", "key_butt_keydefalut", "key_butt_keycancel", "key_butt_prosave", "reset_repeat_btn",
        // macros
        "macro_btn_starredio", "macro_btn_stopredio", "macro_btn_name_add", "macro_btn_name_sub", "macro_btn_name_edit",
        "macro_btn_save", "macro_btn_cancel", "macro_btn_export", "macro_btn_import", "macro_btn_up", "macro_btn_down",
        "macro_btn_uptop", "macro_btn_downbottom", "macro_btn_delete", "macro_btn_deleteall",
        "macro_inset_moveleftkey_btn", "macro_inset_moverightkey_btn", "macro_inset_moveupkey_btn",
        "macro_inset_movedownkey_btn",
        // shooting
        "shootdate_save_btn", "shootdate_reset_btn", "shootdate_import_btn", "shootdate_export_btn",
        "bullet_selected_prev", "bullet_selected_next",
        // lighting, synchronised lighting, headset equaliser, music lighting
        "custom_bright_color_btn", "custom_off_color_btn", "Close_bkColor_btn", "deng_same_mode", "hs_EQ_btn_save",
        "hs_EQ_btn_delete", "music_setting_btn"}},
      {"click", M::Prefix, {"key_", "color_option_", "audiocolor_option_", "windowdeviceset_", "DPI_color_option_"}},

      {"selectchanged",
       M::Prefix,
       {"DPI_enable_check_", "DPI_select_check_", "polling_rate_option_", "mouse_device_seting_option_",
        "repeat_delay_check_", "key_ComBox_check_", "shoot_gun_op_", "bullet_op_", "magic_option_", "7120_eq_option_"}},
      {"selectchanged",
       M::Exact,
       {"pointer_precision_check",
        "scrolls_page_check",
        "winlockflag_option",
        "wflag_option",
        "6flag_option",
        "synchro_device_select",
        "device_select",
        "deng_Op_tab",
        "key_Op_tab",
        "macro_Op_tab",
        "system_Op_tab",
        "cursor_Op_tab",
        "7120_voice_Op_tab",
        "magic_Op_tab",
        "Virtual7.1_Op_tab",
        "deng_FXL_check",
        "deng_FXR_check",
        "deng_7color_check",
        "bullet_x_check",
        "bullet_y_check",
        "magic_enable_option",
        "7120_MicIn_option",
        "7120_MicMoniter_option",
        "deng_7audiocolor_check",
        "audio_BkColor_check",
        "audio_FgColor_check"}},

      {"valuechanged", M::Prefix, {"DPI_slider_", "7120_eq_hz_slider_"}},
      {"valuechanged",
       M::Exact,
       {"pointer_speed_slider", "scroll_speed_slider", "double_click_slider", "repeat_rate_slider", "deng_light_slider",
        "deng_speed_slider", "R_light_slider", "G_light_slider", "B_light_slider", "7120_MicIn_slider",
        "7120_MicMoniter_slider"}},

      {"movevaluechanged", M::Prefix, {"torvi_DPI_slider_", "DPI_slider_"}},

      {"killfocus", M::Prefix, {"torvi_DPI_edit_", "DPI_edit_"}},
      {"killfocus",
       M::Exact,
       {"deng_edit_R",
        "deng_edit_G",
        "deng_edit_B",
        "deng_audioedit_R",
        "deng_audioedit_G",
        "deng_audioedit_B",
        "keyset_keyboard_text_edit",
        "keyset_mouseswing_num_edit",
        "keyset_mouseswing_delay_edit",
        "keyset_mouseswing_speed_edit",
        "keyset_mousewheel_num_edit",
        "keyset_mousewheel_delay_edit",
        "keyset_mousewheel_speed_edit",
        "keyset_mousefire_interval_edit",
        "keyset_mousefire_num_edit",
        "keyset_macro_cycle_edit",
        "bullet_x_eidt",
        "bullet_y_eidt",
        "bullet_delay_eidt",
        "macro_delay"}},

      {"itemselect",
       M::Exact,
       {"device_profile_combo", "light_combo_modeSelect", "light_combo_custommodeSelect", "light_combo_ZZCCmodeSelect",
        "light_combo_audiomodeSelect", "keyset_function_combo", "keyset_macro_over_combo", "keyset_mousekey_combo",
        "keyset_mouseswing_combo", "keyset_mousewheel_combo", "keyset_mousedpi_combo", "keyset_media_combo",
        "keyset_system_combo", "keyset_macro_combo", "keyset_gunkey_combo", "keyset_combokey_combo", "macro_name_list",
        "custom_eq_name_combo"}},

      {"colorchanged", M::Exact, {"deng_Color_Pallet", "deng_audioColor_Pallet"}},
      {"click_select_end", M::Exact, {"device_key_light", "mouse_device_key_light"}},

      {kMenuCommandType,
       M::Exact,
       {"exit",
        "about_menu",
        "setwnd_menu",
        "redio_previous_record_time",
        "redio_previous_constant_time",
        "redio_previous_ignore_time",
        "redio_later_record_time",
        "redio_later_constant_time",
        "redio_later_ignore_time",
        "left_down",
        "left_up",
        "left_click",
        "middle_down",
        "middle_up",
        "middle_click",
        "right_down",
        "right_up",
        "right_click",
        "forward_down",
        "forward_up",
        "forward_click",
        "back_down",
        "back_up",
        "back_click",
        "macro_action_edit"}},
  };
  return table;
}

// The row of (type, name) as the table spells it; const or not, as the rows are.
template <typename Rows>
auto* findRowNamed(Rows& rows, const QString& type, const QString& name) {
  // Matches by spelling alone, exact and prefix rows alike, and returns the first. If an exact and
  // a prefix row share a spelling and type, setHandler() reaches only the one added earlier.
  for (auto& row : rows)
    if (row.type == type && sameName(row.name, name, row.caseSensitive)) return &row;
  // The cast gives the null the element pointer type, const for const rows and non-const
  // otherwise, so both callers share this template.
  return static_cast<decltype(&*rows.begin())>(nullptr);
}

}  // namespace

// "DPI_slider_3" gives prefix "DPI_slider_" and index 3. "key_" gives "key_" and 0, because an
// empty rest skips the loop. "bullet_x_eidt" gives nullopt.
std::optional<IndexedName> splitAtLastUnderscore(const QString& name) {
  const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
  if (cut < 0) return std::nullopt;
  const QStringView rest = QStringView(name).mid(cut + 1);
  // Nine digits reach at most 999999999, which fits an int, so the accumulation below cannot
  // overflow.
  if (rest.size() > kMaxIndexDigits) return std::nullopt;
  int index = 0;
  for (QChar c : rest) {
    // Rejects signs, letters and any character outside ASCII '0'..'9'.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    index = index * 10 + (c.unicode() - '0');
  }
  // left(cut + 1) keeps the underscore, as prefix rows are spelled.
  return IndexedName{name.left(cut + 1), index};
}

int pageOfTab(const QString& name) {
  static const std::array<const char*, 8> tabs = {"deng_Op_tab",   "key_Op_tab",       "macro_Op_tab",
                                                  "system_Op_tab", "cursor_Op_tab",    "7120_voice_Op_tab",
                                                  "magic_Op_tab",  "Virtual7.1_Op_tab"};
  // Case-insensitive; the page is the position plus one, so "macro_Op_tab" gives 3.
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (sameName(name, QLatin1String(tabs[i]), false)) return int(i) + 1;
  return 0;
}

bool skipsDefaultProcessing(const QString& type) {
  return type == QLatin1String("click_wpremove") || type == QLatin1String("click_wpedit");
}

bool isRoutedType(const QString& type) {
  // The menu command pseudo type is not in this list.
  for (const char* t : {"click", "selectchanged", "valuechanged", "movevaluechanged", "killfocus", "itemselect",
                        "colorchanged", "click_select_end"})
    if (type == QLatin1String(t)) return true;
  return false;
}

std::optional<std::string> notificationLogLine(const ui::Notification& notification) {
  if (notification.type == QLatin1String(ui::notify_type::kTimer)) return std::nullopt;
  // A null sender shows as "(none)", and a sender with an empty name as "(unnamed)".
  const QString sender = notification.sender ? notification.sender->name() : QStringLiteral("(none)");
  return "notify " + notification.type.toStdString() + " from " +
         (sender.isEmpty() ? std::string("(unnamed)") : sender.toStdString());
}

void logNotification(const ui::Notification& notification) {
  // Checked first, so no line is built while the debug log has no listener.
  if (!core::debugLogListening()) return;
  if (auto line = notificationLogLine(notification)) core::debugLog(*line);
}

NotificationRouter::NotificationRouter(std::function<bool()> deviceSelected)
    : deviceSelected_(std::move(deviceSelected)) {}

NotificationRouter NotificationRouter::withProgramTable(std::function<bool()> deviceSelected) {
  NotificationRouter router(std::move(deviceSelected));
  for (const TableGroup& group : programTable())
    for (const char* name : group.names)
      router.addRow(QLatin1String(group.type), group.match, QString::fromLatin1(name), comparedWithCase(name));
  return router;
}

bool NotificationRouter::addRow(const QString& type, Match match, const QString& name, bool caseSensitive) {
  if (type.isEmpty() || name.isEmpty()) return false;
  // A prefix row must end in '_' because splitAtLastUnderscore() keeps the underscore in the
  // prefix it compares against.
  if (match == Match::Prefix && !name.endsWith(QLatin1Char('_'))) return false;
  // Names compare with case only when both rows want case. So "Key_" and "key_" of one type and
  // kind count as the same row unless both are case-sensitive. An exact and a prefix row of the
  // same name may both exist.
  for (const Row& row : rows_)
    if (row.type == type && row.match == match && sameName(row.name, name, row.caseSensitive && caseSensitive))
      return false;
  // The row starts without a handler and with Target::Any until setHandler() changes them.
  rows_.push_back(Row{type, match, name, caseSensitive, {}, Target::Any});
  return true;
}

const NotificationRouter::Row* NotificationRouter::findExisting(const QString& type, const QString& name) const {
  return findRowNamed(rows_, type, name);
}

bool NotificationRouter::setHandler(const QString& type, const QString& name, Handler handler, Target target) {
  Row* row = findRowNamed(rows_, type, name);
  if (!row) {
    ZARVIX_DEBUG_LOG("routing: no row " + type.toStdString() + " " + name.toStdString());
    return false;
  }
  // Replacing a handler keeps the row in its place in the order.
  row->handler = std::move(handler);
  row->target = target;
  return true;
}

bool NotificationRouter::hasRow(const QString& type, const QString& name) const {
  return findExisting(type, name) != nullptr;
}

bool NotificationRouter::hasHandler(const QString& type, const QString& name) const {
  const Row* row = findExisting(type, name);
  return row && row->handler;
}

// Every exact row is tried before any prefix row, whatever order they were added in.
const NotificationRouter::Row* NotificationRouter::findRow(const QString& type, const QString& name, int* index) const {
  for (const Row& row : rows_)
    if (row.match == Match::Exact && row.type == type && sameName(row.name, name, row.caseSensitive)) {
      // Exact rows always report index 0.
      if (index) *index = 0;
      return &row;
    }
  const auto split = splitAtLastUnderscore(name);
  // Only names that split can reach prefix rows, so "key_x" under click finds no row at all.
  if (!split) return nullptr;
  for (const Row& row : rows_)
    if (row.match == Match::Prefix && row.type == type && sameName(row.name, split->prefix, row.caseSensitive)) {
      if (index) *index = split->index;
      return &row;
    }
  return nullptr;
}

NotificationRouter::Outcome NotificationRouter::route(ui::Notification& notification) {
  // Without a sender object the name is empty, so the result is NoRow.
  return route(notification.type, notification.sender ? notification.sender->name() : QString(), notification);
}

NotificationRouter::Outcome NotificationRouter::route(const QString& type, const QString& name,
                                                      ui::Notification& notification) {
  // An empty name never reaches the tables, even if a row could match it.
  if (name.isEmpty()) return Outcome::NoRow;
  int index = 0;
  const Row* row = findRow(type, name, &index);
  if (!row) return Outcome::NoRow;
  // NoHandler refers to the first matching row only; a later row of the same name is not tried.
  if (!row->handler) return Outcome::NoHandler;
  // A copy: the handler may replace its own row's handler.
  const Handler handler = row->handler;
  try {
    // The device check runs inside the try, so a throwing deviceSelected hook is logged and the
    // result is Handled, not NoDevice.
    if (row->target == Target::SelectedDevice && !(deviceSelected_ && deviceSelected_())) return Outcome::NoDevice;
    handler(index, notification);
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG("routing: handler of " + type.toStdString() + " " + name.toStdString() + " failed: " + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("routing: handler of " + type.toStdString() + " " + name.toStdString() + " failed");
  }
  // Also returned after a caught exception, so callers stop default processing either way.
  return Outcome::Handled;
}

}  // namespace zarvix::routing
