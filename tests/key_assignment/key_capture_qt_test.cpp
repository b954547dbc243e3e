// The capture table holds Qt key codes as numbers (the model has no Qt): check them against
// Qt's enum as a key event carries them.

#include "keyboard/key_capture_table.h"
#include "keyboard/key_name_table.h"

#include <QtCore/Qt>
#include <gtest/gtest.h>

namespace zarvix::keyboard {
namespace {

// Each Qt key, together with the keypad flag its event would carry, must reach the named row
// through the capture table and that table's link to the name table.
TEST(KeyCaptureQt, QtKeysFindTheirRows) {
  struct Case {
    Qt::Key key;
    bool keypad;
    std::string_view name;
  };
  // Several Qt keys share a row: Backtab with Tab, Meta with Super_L, SysReq with Print, and
  // Control with the left Ctrl. The keypad flag moves Insert, Delete, End, PageDown, Clear, Slash,
  // Minus and Plus to their keypad rows, so Insert and Delete each appear twice with different
  // answers.
  const Case cases[] = {
      {Qt::Key_Tab, false, "keyboard_key_Tab"},           {Qt::Key_Backtab, false, "keyboard_key_Tab"},
      {Qt::Key_Super_L, false, "keyboard_key_LWin"},      {Qt::Key_Super_R, false, "keyboard_key_RWin"},
      {Qt::Key_Meta, false, "keyboard_key_LWin"},         {Qt::Key_Print, false, "keyboard_key_Print Scr"},
      {Qt::Key_SysReq, false, "keyboard_key_Print Scr"},  {Qt::Key_Escape, false, "keyboard_key_Esc"},
      {Qt::Key_Return, false, "keyboard_key_Enter"},      {Qt::Key_Enter, true, "keyboard_key_Num Enter"},
      {Qt::Key_Control, false, "keyboard_key_LCtrl"},     {Qt::Key_Shift, false, "keyboard_key_LShift"},
      {Qt::Key_Alt, false, "keyboard_key_LAlt"},          {Qt::Key_AltGr, false, "keyboard_key_RAlt"},
      {Qt::Key_CapsLock, false, "keyboard_key_Caplk"},    {Qt::Key_NumLock, false, "keyboard_key_Num Lock"},
      {Qt::Key_ScrollLock, false, "keyboard_key_Scroll Lock"}, {Qt::Key_Pause, false, "keyboard_key_Pause"},
      {Qt::Key_F1, false, "keyboard_key_F1"},             {Qt::Key_F12, false, "keyboard_key_F12"},
      {Qt::Key_Insert, false, "keyboard_key_Insert"},     {Qt::Key_Insert, true, "keyboard_key_Num 0"},
      {Qt::Key_Delete, false, "keyboard_key_Delete"},     {Qt::Key_Delete, true, "keyboard_key_Decimal"},
      {Qt::Key_Home, false, "keyboard_key_Home"},         {Qt::Key_End, true, "keyboard_key_Num 1"},
      {Qt::Key_PageUp, false, "keyboard_key_Page Up"},    {Qt::Key_PageDown, true, "keyboard_key_Num 3"},
      {Qt::Key_Left, false, "keyboard_key_Left"},         {Qt::Key_Clear, true, "keyboard_key_Num 5"},
      {Qt::Key_Up, false, "keyboard_key_Up"},             {Qt::Key_Down, false, "keyboard_key_Down"},
      {Qt::Key_Right, false, "keyboard_key_Right"},       {Qt::Key_Menu, false, "keyboard_key_App"},
      {Qt::Key_Backspace, false, "keyboard_key_BackSpace"}, {Qt::Key_Space, false, "keyboard_key_Space"},
      {Qt::Key_Z, false, "keyboard_key_Z"},               {Qt::Key_Slash, true, "keyboard_key_Num /"},
      {Qt::Key_Minus, false, "keyboard_key_-"},           {Qt::Key_Minus, true, "keyboard_key_Num -"},
      {Qt::Key_Plus, true, "keyboard_key_Num +"},         {Qt::Key_QuoteLeft, false, "keyboard_key_`"},
      {Qt::Key_yen, false, "keyboard_key_K14"},           {Qt::Key_Muhenkan, false, "keyboard_key_K131"},
      {Qt::Key_Henkan, false, "keyboard_key_K132"},       {Qt::Key_Hiragana_Katakana, false, "keyboard_key_K133"},
      {Qt::Key_Hangul_Hanja, false, "keyboard_key_K150"}, {Qt::Key_Hangul, false, "keyboard_key_K151"},
  };
  for (const Case& c : cases) {
    // Only the Qt key and the keypad flag are filled in. The two middle fields are 0, so the match
    // rests on the Qt key alone, like the "Qt key only" cases in key_capture_test.cpp.
    const int row = findCaptureRow({static_cast<int>(c.key), 0, 0, c.keypad});
    // The Qt key is printed in hex to match the constants written in key_capture_test.cpp.
    EXPECT_EQ(languageKeyOfRow(nameRowOfCaptureRow(row)), c.name) << std::hex << int(c.key);
  }
}

}  // namespace
}  // namespace zarvix::keyboard
