/*
 * Checks the fixed tables that key assignment reads. It covers their sizes, how rows, names and
 * codes line up in the name table, and the capture table's scan codes and extended flags. It also
 * checks that both language files contain every name the tables use. Lookups by row, usage,
 * modifier bit and scan code are tested at their edges, where they return an empty name or -1.
 */
#include "keyboard/default_key_table.h"
#include "keyboard/key_capture_table.h"
#include "keyboard/key_function_tables.h"
#include "keyboard/key_name_table.h"
#include "macro/mouse_event_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace zarvix::keyboard {
namespace {

TEST(KeyTables, HaveTheirListedSizes) {
  // The name table and its list of language keys have one entry per row, 143 each; row 0 carries
  // an empty language key.
  EXPECT_EQ(keyNameTable().size(), 143u);
  EXPECT_EQ(keyNameKeys().size(), 143u);
  EXPECT_EQ(keyCaptureTable().size(), 114u);  // the modifiers through K42
  EXPECT_EQ(mouseButtonTable().size(), 5u);
  EXPECT_EQ(dpiFunctionTable().size(), 3u);
  EXPECT_EQ(systemKeyTable().size(), 3u);
  EXPECT_EQ(mediaKeyTable().size(), 18u);
  EXPECT_EQ(comboKeyTable().size(), 11u);
  // Each function list's index field equals its row, so a row number and an index field are
  // interchangeable.
  for (FunctionKind kind : {FunctionKind::MouseButton, FunctionKind::Dpi, FunctionKind::Multimedia,
                            FunctionKind::System, FunctionKind::Combination})
    for (std::size_t row = 0; row < functionTable(kind).size(); ++row)
      EXPECT_EQ(functionTable(kind)[row].index, row);
}

TEST(KeyNameTable, RowsNamesAndCodesLineUp) {
  struct Case {
    int row;
    std::string_view key;
    core::KeyCode code;
  };
  const Case cases[] = {
      {1, "keyboard_key_LCtrl", {0x20, 0x01, 0}},        {8, "keyboard_key_RWin", {0x20, 0x80, 0}},
      {9, "keyboard_key_A", {0x20, 0, 0x04}},            {44, "keyboard_key_0", {0x20, 0, 0x27}},
      {57, "keyboard_key_`", {0x20, 0, 0x35}},           {92, "keyboard_key_Num Enter", {0x20, 0, 0x58}},
      {114, "keyboard_key_K42", {0x20, 0, 0x32}},        {115, "keyboard_key_Launch App2", {0x30, 0x92, 0x01}},
      {131, "wed_stop", {0x30, 0x26, 0x02}},             {135, "keyboard_key_Wakeup", {0x40, 0x04, 0}},
      {140, "keyboard_key_M5", {0xD0, 0xA2, 5}},         {142, "keyboard_key_GM", {0xA0, 0x1B, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languageKeyOfRow(c.row), c.key) << c.row;
    EXPECT_EQ(keyNameTable()[static_cast<std::size_t>(c.row)].code, c.code) << c.row;
  }
  EXPECT_EQ(keyNameTable()[92].virtualKey, 0x10D);
  // Rows 0 and 143 lie outside the named rows and give an empty key.
  EXPECT_EQ(languageKeyOfRow(0), "");
  EXPECT_EQ(languageKeyOfRow(143), "");
  EXPECT_EQ(keyNameKeys().back(), "keyboard_key_COLOR");
  EXPECT_EQ(languageKeyOfCode({0xA0, 0x24, 0}), "keyboard_key_COLOR");
  // Usage 0 names no row. 0x03 holds two modifier bits, so no single modifier row matches it.
  EXPECT_EQ(keyboardRowOfUsage(0), -1);
  EXPECT_EQ(modifierRowOfBit(0x03), -1);
}

TEST(KeyNameTable, ModifierOptionsPairLeftAndRight) {
  // Index 0 is unused. Rows 1-4 and rows 5-8 map to options 1-4 in the same order, which pairs
  // each left modifier with its right one. Options 0 and -1 give no bit.
  const int expected[] = {0, 1, 2, 3, 4, 1, 2, 3, 4};
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(modifierOptionOfRow(row), expected[row]) << row;
  EXPECT_EQ(modifierBitOfOption(0), 0);
  EXPECT_EQ(modifierBitOfOption(4), 0x08);
  EXPECT_EQ(modifierBitOfOption(-1), 0);
}

TEST(KeyNameTable, EveryKeyOfTheKeyboardHasItsOwnName) {
  // Every populated position of the default layout must have a language key, or its button would
  // show no name.
  for (std::size_t position = 0; position < defaultKeyTable().size(); ++position) {
    const core::KeyCode code = defaultKeyTable()[position];
    if (code == core::KeyCode{0x20, 0, 0}) continue;  // no key at this position
    EXPECT_FALSE(languageKeyOfCode(code).empty()) << position;
  }
}

TEST(KeyCaptureTable, ScanCodesAndExtendedFlagsFollowTheNameRows) {
  std::set<std::string_view> extended;
  // Every capture row must point at a name row of keyboard-key type. The names of rows with the
  // extended flag are gathered to compare with the list below.
  for (std::size_t row = 0; row < keyCaptureTable().size(); ++row) {
    const int nameRow = nameRowOfCaptureRow(static_cast<int>(row));
    EXPECT_EQ(keyNameTable()[static_cast<std::size_t>(nameRow)].code.type, kKeyboardKeyType) << row;
    if (keyCaptureTable()[row].extended != 0) extended.insert(languageKeyOfRow(nameRow));
  }
  const std::set<std::string_view> listed{
      "keyboard_key_LWin",   "keyboard_key_RCtrl",  "keyboard_key_RShift",   "keyboard_key_RAlt",
      "keyboard_key_RWin",   "keyboard_key_Print Scr", "keyboard_key_Insert", "keyboard_key_Home",
      "keyboard_key_Page Up", "keyboard_key_Delete", "keyboard_key_End",     "keyboard_key_Page Down",
      "keyboard_key_Right",  "keyboard_key_Left",   "keyboard_key_Down",     "keyboard_key_Up",
      "keyboard_key_Num Lock", "keyboard_key_Num /", "keyboard_key_Num Enter", "keyboard_key_App"};
  EXPECT_EQ(extended, listed);
  auto nameOfScan = [](uint8_t scan, bool ext) {
    return languageKeyOfRow(nameRowOfCaptureRow(findCaptureRowByScanCode(scan, ext)));
  };
  // Scan code 0x45 names Pause without the extended flag and Num Lock with it. 0x01 has no
  // extended row and gives -1.
  EXPECT_EQ(nameOfScan(0x45, false), "keyboard_key_Pause");
  EXPECT_EQ(nameOfScan(0x45, true), "keyboard_key_Num Lock");
  EXPECT_EQ(nameOfScan(0x1D, true), "keyboard_key_RCtrl");
  EXPECT_EQ(nameOfScan(0x57, false), "keyboard_key_F11");
  EXPECT_EQ(nameOfScan(0x2B, false), "keyboard_key_xiegang");  // K42 shares it; the first row wins
  EXPECT_EQ(findCaptureRowByScanCode(0x01, true), -1);
}

// Every language key the tables name is in both language files.
TEST(KeyTables, LanguageFilesHoldEveryName) {
  // Gathers the keyboard names and the mouse event texts; any duplicates collapse in the set.
  std::set<std::string> keys(keyNameKeys().begin(), keyNameKeys().end());
  for (const macro::MouseEventRow& row : macro::mouseEventTable()) keys.emplace(row.textKey);
  for (const char* file : {"lan_en.xml", "lan_cn.xml"}) {
    // ZARVIX_SOURCE_DIR comes from the build. An empty read fails that file at once rather than
    // reporting every key as missing.
    std::ifstream in(std::string(ZARVIX_SOURCE_DIR) + "/skin/" + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << file;
    for (const std::string& key : keys) {
      std::string escaped;
      // The files are XML, so a '<' in a key such as "keyboard_key_<" appears as &lt; inside the
      // id attribute.
      for (char c : key) escaped += c == '<' ? std::string("&lt;") : std::string(1, c);
      EXPECT_NE(text.find("id=\"" + escaped + "\""), std::string::npos) << file << ": " << key;
    }
  }
}

}  // namespace
}  // namespace zarvix::keyboard
