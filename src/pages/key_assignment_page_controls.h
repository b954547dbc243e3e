/*
 * Skin control names that the view code passes to find<T>() and that the route table repeats as
 * literal strings. A name must match the skin exactly: when find() returns null, the view skips
 * that control's step without any warning. When a control is renamed, change it in the skin, here,
 * and in the routes' kFunctionLists or kNumberFields, which spell the same names out.
 */
#pragma once

// The control names of the key assignment page, shared by its parts.

namespace zarvix::pages::key_page {

// Its items carry a FunctionKind as user data. hideKeyboardOnlyKinds() removes some items, so an
// item's index need not equal its kind.
inline constexpr char kFunctionCombo[] = "keyset_function_combo";
// showState() selects this layout's page by the FunctionKind value itself, not by the combo item,
// so the page order must follow the enum.
inline constexpr char kFunctionSwitch[] = "function_switch_tablayout";
inline constexpr char kMouseKeyCombo[] = "keyset_mousekey_combo";
inline constexpr char kMoveCombo[] = "keyset_mouseswing_combo";
inline constexpr char kMoveAmount[] = "keyset_mouseswing_num_edit";
inline constexpr char kMoveFirst[] = "keyset_mouseswing_delay_edit";
inline constexpr char kMoveSecond[] = "keyset_mouseswing_speed_edit";
inline constexpr char kWheelCombo[] = "keyset_mousewheel_combo";
inline constexpr char kWheelAmount[] = "keyset_mousewheel_num_edit";
inline constexpr char kWheelFirst[] = "keyset_mousewheel_delay_edit";
inline constexpr char kWheelSecond[] = "keyset_mousewheel_speed_edit";
inline constexpr char kDpiCombo[] = "keyset_mousedpi_combo";
inline constexpr char kFireInterval[] = "keyset_mousefire_interval_edit";
inline constexpr char kFireCount[] = "keyset_mousefire_num_edit";
// A prefix, not a full name. The view appends each digit from 0 to kModifierOptions - 1 to reach
// the options, and the route registered under this prefix passes its index on to
// onModifierSelected().
inline constexpr char kModifierOption[] = "key_ComBox_check_";
inline constexpr int kModifierOptions = 5;
inline constexpr char kMediaCombo[] = "keyset_media_combo";
inline constexpr char kSystemCombo[] = "keyset_system_combo";
inline constexpr char kMacroCombo[] = "keyset_macro_combo";
inline constexpr char kMacroModeCombo[] = "keyset_macro_over_combo";
inline constexpr char kMacroRepeatLayout[] = "keyset_macro_cycle_layout";
inline constexpr char kMacroRepeatEdit[] = "keyset_macro_cycle_edit";
inline constexpr char kGunKeyCombo[] = "keyset_gunkey_combo";
inline constexpr char kCombinationCombo[] = "keyset_combokey_combo";
// Ours: what the selected key is and does, and the hint shown while none is selected.
inline constexpr char kSelectedKeyLabel[] = "keyset_selected_key_label";
inline constexpr char kCurrentFunctionLabel[] = "keyset_current_function_label";
inline constexpr char kNoKeyHint[] = "keyset_no_key_layout";
inline constexpr char kKeyFunctionSwitch[] = "device_key_function_switch";
inline constexpr char kFunctionViewSwitch[] = "device_function_switch";

}  // namespace zarvix::pages::key_page
