/*
 * Tests how a pressed key is found in the capture table and what that row then does. A pressed key
 * is described by its Qt key, keysym, evdev code and keypad flag. CaptureKey writes the row into
 * the assignment page's state as a key or a modifier, and macroKeyEvent turns it into a recorded
 * macro event. Rows pass from findCaptureRow through nameRowOfCaptureRow to a language key, which
 * is how most checks here name their result.
 */
#include "keyboard/key_assignment_codec.h"
#include "keyboard/key_assignment_names.h"
#include "keyboard/key_capture_table.h"
#include "keyboard/key_name_table.h"

#include <gtest/gtest.h>

namespace zarvix::keyboard {
namespace {

using core::KeyCode;

// Qt key codes used below (checked against Qt itself in key_capture_qt_test.cpp).
constexpr int kQtTab = 0x01000001;
constexpr int kQtBacktab = 0x01000002;
constexpr int kQtControl = 0x01000021;
constexpr int kQtSuperL = 0x01000053;
constexpr int kQtPrint = 0x01000009;
constexpr int kQtEnter = 0x01000005;

// Chains the three lookups so each case can be checked by the language key of the row it lands on.
std::string_view capturedName(PressedKey key) {
  return languageKeyOfRow(nameRowOfCaptureRow(findCaptureRow(key)));
}

TEST(KeyCapture, FindsKeysByKeysymQtKeyOrEvdevCode) {
  struct Case {
    const char* what;
    PressedKey key;
    std::string_view name;
  };
  // The keysym settles what the Qt key leaves open: 0xFFE4 makes Ctrl the right one, while Ctrl
  // with no keysym falls back to the left. Shifted characters such as '!' still land on their
  // unshifted key. The keypad flag decides between '1' on the keypad and on the main row. The Qt
  // Enter key is a keypad row even without the flag.
  const Case cases[] = {
      {"Tab, Qt key only", {kQtTab, 0, 0, false}, "keyboard_key_Tab"},
      {"Shift+Tab", {kQtBacktab, 0xFE20, 23, false}, "keyboard_key_Tab"},
      {"Super_L keysym", {kQtSuperL, 0xFFEB, 133, false}, "keyboard_key_LWin"},
      {"Super_R keysym", {0x01000054, 0xFFEC, 134, false}, "keyboard_key_RWin"},
      {"Super as Meta", {0x01000022, 0, 0, false}, "keyboard_key_LWin"},
      {"Print", {kQtPrint, 0xFF61, 107, false}, "keyboard_key_Print Scr"},
      {"Right Ctrl keysym", {kQtControl, 0xFFE4, 105, false}, "keyboard_key_RCtrl"},
      {"Ctrl without keysym", {kQtControl, 0, 0, false}, "keyboard_key_LCtrl"},
      {"AltGr", {0x01001103, 0xFE03, 108, false}, "keyboard_key_RAlt"},
      {"a", {'A', 'a', 38, false}, "keyboard_key_A"},
      {"shifted 1", {'!', '!', 10, false}, "keyboard_key_1"},
      {"comma", {',', ',', 59, false}, "keyboard_key_<"},
      {"keypad 1", {'1', 0, 0, true}, "keyboard_key_Num 1"},
      {"keypad 1, Num Lock off", {0x01000011, 0xFF9C, 87, true}, "keyboard_key_Num 1"},
      {"main 1", {'1', 0, 0, false}, "keyboard_key_1"},
      {"keypad *", {'*', 0xFFAA, 63, true}, "keyboard_key_Num *"},
      {"main * is 8", {'*', 0, 0, false}, "keyboard_key_8"},
      {"keypad Enter", {kQtEnter, 0xFF8D, 104, true}, "keyboard_key_Num Enter"},
      {"Enter without keypad flag", {kQtEnter, 0, 0, false}, "keyboard_key_Num Enter"},
      {"Return", {0x01000004, 0xFF0D, 36, false}, "keyboard_key_Enter"},
      {"102nd key by its evdev code", {'<', '<', 86 + 8, false}, "keyboard_key_K45"},
      {"Muhenkan", {0x01001122, 0xFF22, 102, false}, "keyboard_key_K131"},
      {"F12", {0x0100003B, 0xFFC9, 96, false}, "keyboard_key_F12"},
  };
  for (const Case& c : cases) EXPECT_EQ(capturedName(c.key), c.name) << c.what;
  // Keys the table does not list, and a PressedKey with every field zero, give -1.
  EXPECT_EQ(findCaptureRow({0x01000100, 0x1008FF11, 122, false}), -1);  // a volume key
  EXPECT_EQ(findCaptureRow({}), -1);
}

TEST(KeyCapture, ModifierThenKeyGivesAKeyWithModifier) {
  const KeyListEntry entry{3, {0x20, 0, 0x29}, 3, {0x20, 0, 0x29}};
  AssignmentState state;
  // Choosing the keyboard-key function starts from the empty key {0x20, 0, 0}, not from the
  // entry's own code.
  clearKeyboardKey(state);  // choosing the keyboard-key function
  EXPECT_EQ(EncodeAssignment(state, entry, 0), (KeyCode{0x20, 0, 0}));

  // A captured right Ctrl becomes option 1, the option shared with left Ctrl. It sets data1 bit
  // 0x01 without naming a key yet.
  ASSERT_TRUE(CaptureKey(state, findCaptureRow({kQtControl, 0xFFE4, 105, false})));  // right Ctrl
  EXPECT_EQ(state.modifierOption, 1);
  EXPECT_EQ(state.keyName, "");
  EXPECT_EQ(EncodeAssignment(state, entry, 0), (KeyCode{0x20, 0x01, 0x00}));

  // A later key keeps the modifier already chosen: 0x01 plus usage 0x04 for A.
  ASSERT_TRUE(CaptureKey(state, findCaptureRow({'A', 'a', 38, false})));
  EXPECT_EQ(state.keyName, "keyboard_key_A");
  EXPECT_EQ(EncodeAssignment(state, entry, 0), (KeyCode{0x20, 0x01, 0x04}));

  AssignmentState plain;
  // A fresh state captures Tab with no modifier, as usage 0x2B.
  ASSERT_TRUE(CaptureKey(plain, findCaptureRow({kQtTab, 0, 0, false})));
  EXPECT_EQ(plain.modifierOption, 0);
  EXPECT_EQ(EncodeAssignment(plain, entry, 0), (KeyCode{0x20, 0, 0x2B}));

  const AssignmentState before = plain;
  // Rows outside the table return false and must leave the state exactly as it was.
  EXPECT_FALSE(CaptureKey(plain, -1));
  EXPECT_FALSE(CaptureKey(plain, static_cast<int>(kKeyCaptureRowCount)));
  EXPECT_EQ(plain, before);
}

TEST(KeyCapture, RecordedKeysBecomeKeyOrModifierEvents) {
  // Right Shift records as a modifier event carrying its bit 0x20, while A records as a key event
  // with usage 0x04. The name of the modifier event keeps the right-hand key.
  const auto shift = macroKeyEvent(findCaptureRow({0x01000020, 0xFFE2, 62, false}), true);  // right Shift
  ASSERT_TRUE(shift);
  EXPECT_EQ(*shift, (macro::MacroEvent{macro::kModifierKeyEvent, 0x20, true, 0}));
  const auto a = macroKeyEvent(findCaptureRow({'A', 'a', 38, false}), false);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (macro::MacroEvent{macro::kKeyEvent, 0x04, false, 0}));
  EXPECT_EQ(macroEventNameKey(*shift), "keyboard_key_RShift");
  EXPECT_FALSE(macroKeyEvent(-1, true));
}

}  // namespace
}  // namespace zarvix::keyboard
