/*
 * Tests how key assignments that play macros are prepared for sending to the keyboard.
 * prepareKeyUpload collects the played macros into a list in key order and rewrites each key's
 * macro number as its place in that list. Keys without a slot are left out, and keys naming a
 * macro past the count fall back to their defaults. macroEventsForUpload then reads each listed
 * macro's events from a MacroStore. prepareDeviceUpload does all of this from a folder: it takes
 * the macro count from the list file and refuses when that file cannot be used.
 * RevertMissingMacros and the naming of key buttons and macro event rows are tested here too.
 */
#include "keyboard/key_assignment_names.h"
#include "keyboard/key_macro_upload.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zarvix::keyboard {
namespace {

using core::KeyCode;

// Gives each key its position in both position fields and a default of usage 0x04 plus that
// position, so a fallback shows which key it came from.
std::vector<KeyListEntry> keysWith(std::initializer_list<KeyCode> codes) {
  std::vector<KeyListEntry> keys;
  uint16_t position = 0;
  for (const KeyCode& code : codes) {
    keys.push_back({position, code, position, {0x20, 0, static_cast<uint8_t>(0x04 + position)}});
    ++position;
  }
  return keys;
}

TEST(KeyMacroUpload, MacrosInKeyOrderAndKeysReferToTheirPlace) {
  // Macros 4, 1, 4 in position order; a key without a slot and a macro past the list.
  const std::vector<KeyListEntry> keys =
      keysWith({{0x70, 4, 1}, {0x20, 0, 0x10}, {0x71, 1, 3}, {0x70, 4, 0}, {0x70, 2, 0}, {0x70, 9, 0}});
  // kNoSlot marks a key that has no place on the device.
  const std::vector<uint8_t> slots{0, 1, 2, 3, kNoSlot, 5};
  // With a count of 5, macros 4, 1 and 4 are collected once each, in order of first use. Macro 2
  // sits on the key without a slot, and macro 9 is past the count.
  const KeyUpload upload = prepareKeyUpload(keys, slots, 5);
  EXPECT_EQ(upload.macroList, (std::vector<int>{4, 1}));
  // Macro 4 is first in the list, so its keys now refer to place 0. Key 2's macro 1 becomes place
  // 1 and keeps its 0x71 type and its data2.
  EXPECT_EQ(upload.keys[0].current, (KeyCode{0x70, 0, 1}));
  EXPECT_EQ(upload.keys[1].current, (KeyCode{0x20, 0, 0x10}));
  EXPECT_EQ(upload.keys[2].current, (KeyCode{0x71, 1, 3}));
  EXPECT_EQ(upload.keys[3].current, (KeyCode{0x70, 0, 0}));
  EXPECT_EQ(upload.keys[4].current, (KeyCode{0x70, 2, 0}));  // never written: no slot
  EXPECT_EQ(upload.keys[5].current, keys[5].defaultCode);    // macro 9 of 5
  // Equal to the count is past the list too.
  EXPECT_EQ(CollectMacroList(keys, slots, 4), (std::vector<int>{1}));
  // With no slots at all, no key is collected.
  EXPECT_TRUE(CollectMacroList(keys, std::vector<uint8_t>{}, 5).empty());
}

TEST(KeyMacroUpload, RevertsKeysWhoseMacroIsGone) {
  std::vector<KeyListEntry> keys = keysWith({{0x70, 0, 0}, {0x70, 2, 0}, {0x71, 1, 4}, {0x71, 3, 4}});
  // With 2 macros left, numbers 0 and 1 stay, while 2 and 3 revert to their defaults. The return
  // value says whether anything changed, so a second pass returns false.
  EXPECT_TRUE(RevertMissingMacros(keys, 2));
  EXPECT_EQ(keys[0].current, (KeyCode{0x70, 0, 0}));
  EXPECT_EQ(keys[1].current, keys[1].defaultCode);
  EXPECT_EQ(keys[2].current, (KeyCode{0x71, 1, 4}));
  EXPECT_EQ(keys[3].current, keys[3].defaultCode);
  EXPECT_FALSE(RevertMissingMacros(keys, 2));
}

TEST(KeyMacroUpload, EventsOfTheListedMacrosWithDelaysClamped) {
  profile::testing::TempFolder folder;
  // Two new macros give numbers 0 and 1, and only macro 1 gets an event file.
  macro::MacroStore store(folder.path());
  store.LoadMacroList();
  store.NewMacro();
  store.NewMacro();
  profile::testing::writeFile(store.EventFilePath(1), R"({"Events":[
      {"Action":"down","Button":4,"Type":10,"Delay":"70000"},
      {"Action":"up","Button":16,"Type":1,"Delay":"7"}]})");
  // The list order decides the output order, so macros[0] holds macro 1's events.
  const std::vector<int> list{1, 0};
  const std::vector<protocol::MacroEvents> macros = macroEventsForUpload(store, list);
  ASSERT_EQ(macros.size(), 2u);
  ASSERT_EQ(macros[0].size(), 2u);
  // A delay of 70000 does not fit in 16 bits and is clamped to 65535.
  EXPECT_EQ(macros[0][0].delayMs, 65535);
  EXPECT_TRUE(macros[0][0].down);
  EXPECT_EQ(macros[0][0].type, 10);
  EXPECT_EQ(macros[0][1].button, 16);
  EXPECT_FALSE(macros[0][1].down);
  EXPECT_TRUE(macros[1].empty());  // never saved
  EXPECT_EQ(protocol::macroBlobSize(macros), 16u + 12u + 8u);
}

TEST(KeyMacroUpload, DeviceUploadTakesTheMacroCountFromTheListFile) {
  profile::testing::TempFolder folder;
  macro::MacroStore store(folder.path());
  store.LoadMacroList();
  // Three macros make the list file's count 3, and only macro 2 is saved with an event.
  for (int i = 0; i < 3; ++i) store.NewMacro();
  ASSERT_TRUE(store.SaveMacroEvents(2, std::vector<macro::MacroEvent>{{macro::kKeyEvent, 4, true, 10}}));
  const std::vector<KeyListEntry> keys = keysWith({{0x70, 2, 1}, {0x71, 3, 2}, {0x20, 0x02, 0x05}});
  const std::vector<uint8_t> slots{0, 1, 2};

  const DeviceKeyUpload upload = prepareDeviceUpload(keys, slots, folder.path());
  EXPECT_EQ(upload.macroList, std::vector<int>{2});
  ASSERT_EQ(upload.macros.size(), 1u);
  EXPECT_EQ(upload.macros[0].size(), 1u);
  // Each assignment packs type, data1 and data2 into one value, with the type in the top byte.
  // Macro 2 is place 0 of the list, giving 0x700001. Macro 3 equals the count of 3, so key 1 goes
  // as its default {0x20, 0, 0x05}, giving 0x200005.
  EXPECT_EQ(upload.assignments, (std::vector<uint32_t>{0x700001, 0x200005, 0x200205}));

}

// A list that cannot be used says nothing about which macros exist: keys that play one
// hold the upload back rather than go as their defaults; keys that play none still go.
TEST(KeyMacroUpload, AnUnusableListHoldsBackUploadsOfMacroKeys) {
  profile::testing::TempFolder folder;
  // macro.config in the folder is the list file that prepareDeviceUpload reads and reports back as
  // listPath.
  const std::string list = folder.file("macro.config");
  struct Case {
    const char* what;
    std::function<void()> make;
    macro::ListState state;
  };
  // A file holding just "{" reads as damaged, and a directory in its place reads as unreadable.
  const Case cases[] = {
      {"damaged", [&] { profile::testing::writeFile(list, "{"); }, macro::ListState::Damaged},
      {"unreadable", [&] { std::filesystem::create_directories(list); }, macro::ListState::Unreadable},
  };
  const std::vector<KeyListEntry> macroKeys = keysWith({{0x70, 0, 1}, {0x20, 0x02, 0x05}});
  const std::vector<KeyListEntry> plainKeys = keysWith({{0x20, 0, 0x04}, {0x20, 0x02, 0x05}});
  const std::vector<uint8_t> slots{0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's file or directory before making this one.
    std::filesystem::remove_all(list);
    c.make();
    const DeviceKeyUpload held = prepareDeviceUpload(macroKeys, slots, folder.path());
    EXPECT_TRUE(held.refused);
    EXPECT_EQ(held.listState, c.state);
    EXPECT_EQ(held.listPath, list);
    EXPECT_TRUE(held.assignments.empty());
    EXPECT_TRUE(held.macros.empty());
    // A macro key without a slot never goes to the keyboard, so it holds nothing back.
    EXPECT_FALSE(prepareDeviceUpload(macroKeys, std::vector<uint8_t>{kNoSlot, 1}, folder.path()).refused);

    // Keys that play no macro still go out while the list is unusable.
    const DeviceKeyUpload plain = prepareDeviceUpload(plainKeys, slots, folder.path());
    EXPECT_FALSE(plain.refused);
    EXPECT_EQ(plain.assignments, (std::vector<uint32_t>{0x200004, 0x200205}));
  }
}

TEST(KeyAssignmentNames, KeyButtonsNameWhatTheKeyDoesNow) {
  // Every entry's default is {0x20, 0, 0x29}, so the first case is a key still at its default.
  auto entry = [](KeyCode current) { return KeyListEntry{0, current, 0, {0x20, 0, 0x29}}; };
  auto named = [](AssignmentNaming naming, std::vector<std::string> keys = {}) {
    AssignmentName name;
    name.naming = naming;
    name.languageKeys = std::move(keys);
    return name;
  };
  auto item = [](FunctionKind kind, int row) {
    AssignmentName name;
    name.naming = AssignmentNaming::ListItem;
    name.kind = kind;
    name.row = row;
    return name;
  };
  AssignmentName macro1;
  macro1.naming = AssignmentNaming::Macro;
  macro1.macro = 1;
  struct Case {
    KeyCode code;
    AssignmentName name;
  };
  // Keyboard codes are named by their parts, so data1 0x05 lists LCtrl and LAlt before A. List
  // items give their kind and row, and macros give their number. Mouse move has no row and gives
  // -1. Macro 2 with a count of 2 is unnamed, and so is the empty key {0x20, 0, 0}.
  const Case cases[] = {
      {{0x20, 0, 0x29}, named(AssignmentNaming::OwnName, {"keyboard_key_Esc"})},
      {{0x20, 0x05, 0x04}, named(AssignmentNaming::Keys, {"keyboard_key_LCtrl", "keyboard_key_LAlt", "keyboard_key_A"})},
      {{0x20, 0, 0}, named(AssignmentNaming::Unnamed)},
      {{0x20, 0x10, 0x06}, item(FunctionKind::Combination, 4)},
      {{0x30, 0xE2, 0}, item(FunctionKind::Multimedia, 7)},
      {{0x11, 0x23, 0x85}, item(FunctionKind::MouseMove, -1)},
      {{0x71, 1, 3}, macro1},
      {{0x70, 2, 0}, named(AssignmentNaming::Unnamed)},
      {{0xA0, 0x24, 0}, named(AssignmentNaming::Keys, {"keyboard_key_COLOR"})},
  };
  for (const Case& c : cases) EXPECT_EQ(nameAssignment(entry(c.code), 2), c.name) << int(c.code.type);
}

TEST(KeyAssignmentNames, MacroEventRowsNameKeysAndMouseEvents) {
  struct Case {
    macro::MacroEvent event;
    std::string name;
  };
  // Events with an unknown button or type give an empty name; mouse button 3 is not a named
  // button.
  const Case cases[] = {
      {{macro::kKeyEvent, 0x04, true, 0}, "keyboard_key_A"},
      {{macro::kModifierKeyEvent, 0x80, false, 0}, "keyboard_key_RWin"},
      {{macro::kMouseButtonEvent, 8, true, 0}, "mouse_key_back"},
      {{macro::kHorizontalMoveEvent, 40, false, 0}, "mouse_move_to_right_text"},
      {{macro::kKeyEvent, 0xEE, true, 0}, ""},  // unknown button: shown without a name
      {{macro::kMouseButtonEvent, 3, true, 0}, ""},
      {{2, 1, true, 0}, ""},
      {{macro::kKeyEvent, 1000, true, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(macroEventNameKey(c.event), c.name) << c.event.type << "/" << c.event.button;
}

}  // namespace
}  // namespace zarvix::keyboard
