/*
 * Tests the two calls that convert between a key's stored code and the state of the assignment
 * page: ShowAssignment turns a code into a state, and EncodeAssignment turns a state back into a
 * code. Most checks are round trips through shownAndEncoded, where a code is shown, the shown
 * state is encoded, and the same code must come back. The other checks build an AssignmentState by
 * hand and pin the exact bytes it encodes to, or the cases where encoding keeps the key's current
 * code. The macro count passed to both calls decides which macro numbers count as existing. The
 * keyboard flag decides which kinds may be shown.
 */
#include "keyboard/key_assignment_codec.h"
#include "keyboard/key_name_table.h"

#include <gtest/gtest.h>

namespace zarvix::keyboard {
namespace {

using core::KeyCode;

// Default code for every entry built here unless a test passes another. Encoding
// FunctionKind::Default must return it, which is how a fallback is recognised.
const KeyCode kDefault{0x20, 0, 0x04};  // A

// Only the current and default codes vary between tests; the other two fields stay 7.
KeyListEntry entryWith(KeyCode current, KeyCode defaultCode = kDefault) { return {7, current, 7, defaultCode}; }

// Show, then encode what is shown: the code comes back.
KeyCode shownAndEncoded(KeyCode code, int macroCount = 3, bool keyboard = false) {
  const KeyListEntry entry = entryWith(code);
  const AssignmentState state = ShowAssignment(entry, macroCount, keyboard);
  // Fails the calling test if the code shows as no kind at all. Encoding a state with no kind
  // returns the current code unchanged, so the round trip alone would hide the miss.
  EXPECT_TRUE(state.kind.has_value());
  return EncodeAssignment(state, entry, macroCount);
}

TEST(KeyAssignmentCodec, EveryListRowSurvivesShowAndEncode) {
  // Covers the five kinds whose page is a fixed list. Each row's code must show as that kind and
  // survive the round trip. The keyboard flag is false here, which keeps the DPI rows visible; a
  // keyboard hides them, as a later test shows.
  for (FunctionKind kind : {FunctionKind::MouseButton, FunctionKind::Dpi, FunctionKind::Multimedia,
                            FunctionKind::System, FunctionKind::Combination}) {
    const std::span<const FunctionRow> table = functionTable(kind);
    for (std::size_t row = 0; row < table.size(); ++row) {
      const AssignmentState state = ShowAssignment(entryWith(table[row].code), 0, false);
      EXPECT_EQ(state.kind, kind) << int(kind) << " row " << row;
      EXPECT_EQ(shownAndEncoded(table[row].code), table[row].code) << int(kind) << " row " << row;
    }
  }
}

TEST(KeyAssignmentCodec, EveryKeyAndModifierOfTheNameTableSurvivesShowAndEncode) {
  // Row 0 holds no key because its language key is empty, so the walk starts at 1.
  for (int row = 1; row <= kLastKeyboardRow; ++row) {
    const KeyCode code = keyNameTable()[static_cast<std::size_t>(row)].code;
    // Modifiers come back as the left-hand one: the page offers Ctrl, Shift, Alt, Win.
    KeyCode expected = code;
    // A right-hand modifier maps to the same option as its left partner. For example, row 8 has
    // data1 0x80 and gives option 4, whose bit is 0x08, so 0x80 is expected back as 0x08.
    if (row <= kLastModifierRow) expected.data1 = modifierBitOfOption(modifierOptionOfRow(row));
    // The skip tests the original data1, not the adjusted expected value.
    if (code.data1 == 0x10) continue;  // right Ctrl alone is shown as a combination
    EXPECT_EQ(shownAndEncoded(code), expected) << languageKeyOfRow(row);
  }
  // With a modifier: Shift + F5.
  EXPECT_EQ(shownAndEncoded({0x20, 0x02, 0x3E}), (KeyCode{0x20, 0x02, 0x3E}));
}

TEST(KeyAssignmentCodec, MouseMoveWheelFireAndMacroCodesSurviveShowAndEncode) {
  // The codes sit at the edges of their fields, such as a full byte in {0x14, 0, 255}. The macro
  // numbers in the 0x70 and 0x71 codes, 2 and 0, lie below the count of 3 that shownAndEncoded
  // passes.
  const KeyCode codes[] = {
      {0x11, 0x23, 0x85}, {0x11, 0xF0, 0x7F}, {0x11, 0x0F, 0x80}, {0x12, 0x23, 0xFB}, {0x12, 0x00, 0x05},
      {0x12, 0xFF, 0x81}, {0x14, 200, 3},     {0x14, 0, 255},     {0x70, 2, 3},       {0x71, 0, 9},
      {0x72, 4, 0},
  };
  for (const KeyCode& code : codes)
    EXPECT_EQ(shownAndEncoded(code), code) << int(code.type) << " " << int(code.data1) << " " << int(code.data2);
}

TEST(KeyAssignmentCodec, WorkedExamples) {
  AssignmentState move;
  move.kind = FunctionKind::MouseMove;
  move.moveDirection = 1;
  move.moveAmount = "5";
  move.moveFirst = "2";
  move.moveSecond = "3";
  // Direction 1 with amount 5 gives data2 0x85, which is 0x80 | 5. The first and second fields, 2
  // and 3, fill the two nibbles of data1 as 0x23.
  EXPECT_EQ(EncodeAssignment(move, entryWith(kDefault), 0), (KeyCode{0x11, 0x23, 0x85}));

  AssignmentState wheel;
  wheel.kind = FunctionKind::MouseWheel;
  wheel.wheelDirection = 1;
  wheel.wheelAmount = "5";
  const KeyCode stored = EncodeAssignment(wheel, entryWith(kDefault), 0);
  // Direction 1 stores the amount negated as a byte: 256 - 5 = 251 = 0xFB. Showing the code again
  // recovers amount 5 and direction 1.
  EXPECT_EQ(stored.data2, 0xFB);
  const AssignmentState shown = ShowAssignment(entryWith(stored), 0);
  EXPECT_EQ(shown.wheelAmount, "5");
  EXPECT_EQ(shown.wheelDirection, 1);

  // Ctrl+Shift+A: shown without modifier, data 1 cleared, text A.
  const KeyListEntry chord = entryWith({0x20, 0x03, 0x04}, {0x20, 0, 0x29});
  const AssignmentState keys = ShowAssignment(chord, 0);
  EXPECT_EQ(keys.kind, FunctionKind::KeyboardKey);
  EXPECT_EQ(keys.modifierOption, 0);
  EXPECT_EQ(keys.keyName, "keyboard_key_A");
  EXPECT_EQ(EncodeAssignment(keys, chord, 0), (KeyCode{0x20, 0, 0x04}));
}

TEST(KeyAssignmentCodec, FieldsKeepOnlyTheBitsTheCodeHas) {
  AssignmentState fire;
  fire.kind = FunctionKind::RapidFire;
  fire.fireInterval = "300";
  fire.fireCount = "x";
  // The interval 300 does not fit a byte, so only 300 & 0xFF = 44 is kept. A count that is not a
  // number reads as 0.
  EXPECT_EQ(EncodeAssignment(fire, entryWith(kDefault), 0), (KeyCode{0x14, 300 & 0xFF, 0}));
  AssignmentState move;
  move.kind = FunctionKind::MouseMove;
  move.moveDirection = 0;
  move.moveAmount = "200";
  move.moveFirst = "17";
  move.moveSecond = "-1";
  // Each field is masked to its width. 17 keeps its low nibble 1 and -1 becomes 0xF, giving data1
  // 0x1F. Amount 200 keeps 200 & 0x7F = 72, and direction 0 leaves bit 7 clear.
  EXPECT_EQ(EncodeAssignment(move, entryWith(kDefault), 0), (KeyCode{0x11, 0x1F, 200 & 0x7F}));
  // Leading space is skipped and reading stops at the first non-digit.
  EXPECT_EQ(fieldValue(" 42abc"), 42);
  // Only asserts that an overflowing digit string gives the same result on each call; which value
  // it gives is left open.
  EXPECT_EQ(fieldValue("99999999999999999999999999"), fieldValue("99999999999999999999999999"));
  EXPECT_EQ(fieldValue(""), 0);
}

TEST(KeyAssignmentCodec, UnselectedListsAndMissingMacrosLeaveTheCodeAlone) {
  // Each incomplete state below must leave this current code untouched.
  const KeyCode current{0x30, 0xE9, 0x00};
  const KeyListEntry entry = entryWith(current);
  struct Case {
    const char* what;
    AssignmentState state;
  };
  auto with = [](FunctionKind kind, auto&& set) {
    AssignmentState state;
    state.kind = kind;
    set(state);
    return state;
  };
  // A selection of -1, or a row equal to the list's length (5 mouse buttons, 11 combinations),
  // counts as no selection. So does a macro number equal to the count of 2.
  const Case cases[] = {
      {"no mouse button", with(FunctionKind::MouseButton, [](AssignmentState&) {})},
      {"mouse button past the list", with(FunctionKind::MouseButton, [](AssignmentState& s) { s.mouseButton = 5; })},
      {"no media item", with(FunctionKind::Multimedia, [](AssignmentState& s) { s.multimedia = -1; })},
      {"no system item", with(FunctionKind::System, [](AssignmentState&) {})},
      {"no combination", with(FunctionKind::Combination, [](AssignmentState& s) { s.combination = 11; })},
      {"no gun key", with(FunctionKind::GunKey, [](AssignmentState&) {})},
      {"no macro", with(FunctionKind::Macro, [](AssignmentState& s) { s.macroMode = 1; })},
      {"macro equal to the count", with(FunctionKind::Macro, [](AssignmentState& s) { s.macro = 2; })},
      {"no kind", AssignmentState{}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeAssignment(c.state, entry, 2), current) << c.what;

  AssignmentState defaults;
  defaults.kind = FunctionKind::Default;
  EXPECT_EQ(EncodeAssignment(defaults, entry, 2), kDefault);
  AssignmentState macro;
  macro.kind = FunctionKind::Macro;
  macro.macro = 1;
  EXPECT_EQ(EncodeAssignment(macro, entry, 2), (KeyCode{0x70, 1, 0}));  // no mode selected: mode 0
  macro.macroMode = 4;
  macro.macroRepeat = "12";
  // Mode 4 switches the type to 0x71 and puts the repeat count, 12, in data2.
  EXPECT_EQ(EncodeAssignment(macro, entry, 2), (KeyCode{0x71, 1, 12}));
  EXPECT_EQ(EncodeAssignment(macro, entry, 0), current);  // with 0 macros nothing changes
}

TEST(KeyAssignmentCodec, ShowsMacroNumbersOnlyWhenTheListHasThem) {
  struct Case {
    KeyCode code;
    int macroCount;
    int macro;
    int mode;
    bool repeatShown;
  };
  // A macro number not below the count shows as kNoItem. A stored mode of 7 is not a listed mode
  // and also shows as kNoItem. 0x71 codes show mode 4 with the repeat field visible, even when the
  // macro itself is past the list.
  const Case cases[] = {
      {{0x70, 1, 2}, 2, 1, 2, false}, {{0x70, 2, 2}, 2, kNoItem, kNoItem, false},
      {{0x70, 0, 7}, 1, 0, kNoItem, false}, {{0x71, 1, 9}, 2, 1, 4, true},
      {{0x71, 2, 9}, 2, kNoItem, 4, true},
  };
  for (const Case& c : cases) {
    const AssignmentState state = ShowAssignment(entryWith(c.code), c.macroCount);
    EXPECT_EQ(state.kind, FunctionKind::Macro);
    EXPECT_EQ(state.macro, c.macro) << int(c.code.data1) << " of " << c.macroCount;
    EXPECT_EQ(state.macroMode, c.mode);
    EXPECT_EQ(state.macroRepeatShown, c.repeatShown);
  }
}

TEST(KeyAssignmentCodec, ShowsWhatItCanAndHidesTheRest) {
  struct Case {
    KeyCode code;
    bool keyboard;
    std::optional<FunctionKind> kind;
  };
  // nullopt means the page has no kind for the code. Type 0x00 shows as Default. A data1 of 0x10,
  // or two modifier bits such as 0x81, shows as a combination. {0x20, 0, 0} is a keyboard key with
  // nothing chosen.
  const Case cases[] = {
      {kDefault, true, FunctionKind::Default},
      {{0x00, 5, 5}, true, FunctionKind::Default},
      {{0xA0, 0x01, 0}, true, std::nullopt},  // FN
      {{0xD0, 0xA2, 3}, true, std::nullopt},  // M3
      {{0x13, 0x01, 0}, true, std::nullopt},  // DPI on a keyboard
      {{0x13, 0x01, 0}, false, FunctionKind::Dpi},
      {{0x72, 0, 0}, true, std::nullopt},
      {{0xB0, 0, 0}, true, FunctionKind::Combination},
      {{0x20, 0x10, 0x12}, true, FunctionKind::Combination},
      {{0x20, 0x81, 0x04}, true, FunctionKind::Combination},
      {{0x20, 0x00, 0x00}, true, FunctionKind::KeyboardKey},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowAssignment(entryWith(c.code), 0, c.keyboard).kind, c.kind) << int(c.code.type);
  // A key that no row names shows no key and keeps a disabled-key code.
  const AssignmentState unnamed = ShowAssignment(entryWith({0x20, 0, 0xEE}), 0);
  EXPECT_EQ(unnamed.modifierOption, kNoItem);
  EXPECT_EQ(unnamed.keyName, "");
  // The unnamed usage 0xEE is not kept; only type 0x20 with zero data remains.
  EXPECT_EQ(unnamed.keptCode, (KeyCode{0x20, 0, 0}));
}

}  // namespace
}  // namespace zarvix::keyboard
