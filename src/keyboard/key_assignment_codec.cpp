/*
 * Converts between a key's stored code (type, data1, data2) and the editable AssignmentState shown
 * on the assignment page. ShowAssignment decodes the current code into a function kind, list rows
 * and text fields. EncodeAssignment builds a code back from that state; it keeps the current code
 * when a choice is missing or out of range and returns the default code for the Default kind.
 * CaptureKey and clearKeyboardKey edit the keyboard-key part of the state in between. Numeric
 * fields are held as text and read through fieldValue.
 */
#include "keyboard/key_assignment_codec.h"

#include "keyboard/key_capture_table.h"
#include "keyboard/key_name_table.h"
#include "macro/macro_references.h"

#include <bit>

namespace zarvix::keyboard {

namespace {

constexpr uint8_t kMouseMoveType = 0x11;
constexpr uint8_t kMouseWheelType = 0x12;
constexpr uint8_t kRapidFireType = 0x14;
constexpr uint8_t kGunKeyType = 0x72;
constexpr uint8_t kCombinationType = 0xB0;
// The top bit of data2 carries the direction, and the low seven bits carry the amount.
constexpr uint8_t kDirectionBit = 0x80;
constexpr uint8_t kRightCtrlBit = 0x10;
constexpr int kLastPlayMode = 3;

// Keeps the low byte of the two's-complement value, so -1 gives 255 and 300 gives 44.
uint8_t low8(long value) { return static_cast<uint8_t>(static_cast<unsigned long>(value) & 0xFF); }

// Each field is masked to four bits, so "3" and "18" give 0x32.
uint8_t twoNibbles(const std::string& first, const std::string& second) {
  return static_cast<uint8_t>(((fieldValue(first) & 15) << 4) | (fieldValue(second) & 15));
}

// When the table has no row for the item, the code is left as it was.
core::KeyCode listCode(FunctionKind kind, int item, const core::KeyCode& unchanged) {
  const FunctionRow* row = functionRowAt(functionTable(kind), item);
  return row != nullptr ? row->code : unchanged;
}

std::string nameOfUsage(uint8_t usage) { return std::string(languageKeyOfRow(keyboardRowOfUsage(usage))); }

// A plain usage with no modifier gives a name and modifier option 0. An unknown usage clears the
// name and resets the kept code to an empty keyboard key. With several modifier bits set, option 0
// is shown and the kept modifier byte is dropped.
void showKeyboardKey(AssignmentState& state, const core::KeyCode& code) {
  state.kind = FunctionKind::KeyboardKey;
  if (code.data1 == 0) {
    const int row = keyboardRowOfUsage(code.data2);
    if (row >= 0) {
      state.keyName = std::string(languageKeyOfRow(row));
      state.modifierOption = 0;
    } else {
      state.keyName.clear();
      state.modifierOption = kNoItem;
      state.keptCode = {kKeyboardKeyType, 0, 0};
    }
    return;
  }
  if (std::has_single_bit(code.data1)) {
    state.modifierOption = modifierOptionOfRow(modifierRowOfBit(code.data1));
  } else {
    state.modifierOption = 0;
    state.keptCode.data1 = 0;
  }
  state.keyName = nameOfUsage(code.data2);
}

}  // namespace

// Leading blanks and one sign are allowed, and reading stops at the first non-digit: " -7x" gives
// -7, while "" and "abc" give 0.
long fieldValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long value = 0;
  constexpr long kCeiling = 1L << 40;  // far beyond every field's bits, far below overflow
  // Once the value reaches the ceiling, later digits are still consumed but no longer added.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    if (value < kCeiling) value = value * 10 + (text[at] - '0');
  return negative ? -value : value;
}

core::KeyCode EncodeAssignment(const AssignmentState& state, const KeyListEntry& entry, int macroCount) {
  const core::KeyCode& current = entry.current;
  // With no kind chosen, the stored code is returned unchanged.
  if (!state.kind) return current;
  switch (*state.kind) {
    case FunctionKind::MouseButton:
      return listCode(FunctionKind::MouseButton, state.mouseButton, current);
    case FunctionKind::Dpi:
      return listCode(FunctionKind::Dpi, state.dpiFunction, current);
    case FunctionKind::Multimedia:
      return listCode(FunctionKind::Multimedia, state.multimedia, current);
    case FunctionKind::System:
      return listCode(FunctionKind::System, state.system, current);
    case FunctionKind::Combination:
      return listCode(FunctionKind::Combination, state.combination, current);

    case FunctionKind::MouseMove: {
      // data2 starts as the current byte, so a direction other than 0 or 1 keeps it.
      core::KeyCode code{kMouseMoveType, twoNibbles(state.moveFirst, state.moveSecond), current.data2};
      // Only seven bits of the amount are kept, so "200" gives 72.
      const auto amount = static_cast<uint8_t>(fieldValue(state.moveAmount) & 0x7F);
      if (state.moveDirection == 0) code.data2 = amount;
      if (state.moveDirection == 1) code.data2 = amount | kDirectionBit;
      return code;
    }
    case FunctionKind::MouseWheel: {
      core::KeyCode code{kMouseWheelType, twoNibbles(state.wheelFirst, state.wheelSecond), current.data2};
      const long amount = fieldValue(state.wheelAmount);
      // Upwards the amount is sent negated, in 8-bit two's complement.
      if (state.wheelDirection == 0) code.data2 = static_cast<uint8_t>(amount & 0x7F);
      // For example, upwards by 3 gives low8(125) | 0x80 = 0xFD, which is -3 as a signed byte.
      if (state.wheelDirection == 1) code.data2 = static_cast<uint8_t>(low8(128 - amount) | kDirectionBit);
      return code;
    }
    case FunctionKind::RapidFire:
      // The interval and count are each cut to their low byte, so "300" gives 44.
      return {kRapidFireType, low8(fieldValue(state.fireInterval)), low8(fieldValue(state.fireCount))};

    case FunctionKind::KeyboardKey: {
      // Starting from keptCode takes the usage byte from the last capture or decode. The modifier
      // byte is always rebuilt from the chosen option.
      core::KeyCode code = state.keptCode;
      code.type = kKeyboardKeyType;
      code.data1 = modifierBitOfOption(state.modifierOption);
      if (state.keyName.empty()) code.data2 = 0;
      return code;
    }
    case FunctionKind::Macro: {
      const int macro = state.macro;
      // The macro index must name an existing macro and fit in one byte; otherwise the current
      // code stays.
      if (macro < 0 || macro >= macroCount || macro > 0xFF) return current;
      if (state.macroMode == kRepeatCountItem)
        return {macro::kMacroRepeatAssignment, static_cast<uint8_t>(macro), low8(fieldValue(state.macroRepeat))};
      // Play modes outside 0..3, kNoItem among them, encode as mode 0.
      const int mode = (state.macroMode >= 0 && state.macroMode <= kLastPlayMode) ? state.macroMode : 0;
      return {macro::kMacroPlayAssignment, static_cast<uint8_t>(macro), static_cast<uint8_t>(mode)};
    }
    case FunctionKind::GunKey:
      // A negative gunKey means nothing is chosen, so the current code is kept.
      if (state.gunKey < 0) return current;
      return {kGunKeyType, low8(state.gunKey), 0};

    case FunctionKind::Default:
      break;
  }
  return entry.defaultCode;
}

AssignmentState ShowAssignment(const KeyListEntry& entry, int macroCount, bool keyboard) {
  const core::KeyCode& code = entry.current;
  AssignmentState state;
  // keptCode always starts as the stored code, whichever kind is decoded afterwards.
  state.keptCode = code;
  // A code equal to the default, or with type 0, shows as Default before its type is looked at.
  if (code == entry.defaultCode || code.type == 0) {
    state.kind = FunctionKind::Default;
    return state;
  }
  switch (code.type) {
    case 0x10:
      state.kind = FunctionKind::MouseButton;
      state.mouseButton = functionRowOf(mouseButtonTable(), code);
      break;
    case 0x13:
      state.kind = FunctionKind::Dpi;
      state.dpiFunction = functionRowOf(dpiFunctionTable(), code);
      break;
    case 0x30:
      state.kind = FunctionKind::Multimedia;
      state.multimedia = functionRowOf(mediaKeyTable(), code);
      break;
    case 0x40:
      state.kind = FunctionKind::System;
      state.system = functionRowOf(systemKeyTable(), code);
      break;
    case kMouseMoveType:
      state.kind = FunctionKind::MouseMove;
      state.moveFirst = std::to_string(code.data1 >> 4);
      state.moveSecond = std::to_string(code.data1 & 15);
      state.moveAmount = std::to_string(code.data2 & 0x7F);
      state.moveDirection = (code.data2 & kDirectionBit) != 0 ? 1 : 0;
      break;
    case kMouseWheelType:
      state.kind = FunctionKind::MouseWheel;
      state.wheelFirst = std::to_string(code.data1 >> 4);
      state.wheelSecond = std::to_string(code.data1 & 15);
      if ((code.data2 & kDirectionBit) != 0) {
        // This reverses the wheel encoding: data2 0xFD gives 128 - 0x7D = 3, shown with direction
        // 1.
        state.wheelAmount = std::to_string(128 - (code.data2 & 0x7F));
        state.wheelDirection = 1;
      } else {
        state.wheelAmount = std::to_string(code.data2);
        state.wheelDirection = 0;
      }
      break;
    case kRapidFireType:
      state.kind = FunctionKind::RapidFire;
      state.fireInterval = std::to_string(code.data1);
      state.fireCount = std::to_string(code.data2);
      break;
    case kKeyboardKeyType:
      // Keyboard codes whose modifier byte is exactly the right-Ctrl bit, or above 128, are shown
      // as entries of the combination list. All others decode as a key with modifiers.
      if (code.data1 == kRightCtrlBit || code.data1 > 128) {
        state.kind = FunctionKind::Combination;
        state.combination = functionRowOf(comboKeyTable(), code);
      } else {
        showKeyboardKey(state, code);
      }
      break;
    case macro::kMacroPlayAssignment:
      state.kind = FunctionKind::Macro;
      // An index past macroCount leaves the kind as Macro but no macro chosen. A play mode above 3
      // shows as kNoItem.
      if (code.data1 < macroCount) {
        state.macro = code.data1;
        state.macroMode = code.data2 <= kLastPlayMode ? code.data2 : kNoItem;
      }
      break;
    case macro::kMacroRepeatAssignment:
      state.kind = FunctionKind::Macro;
      // The repeat page is shown even when the index is out of range.
      if (code.data1 < macroCount) state.macro = code.data1;
      state.macroMode = kRepeatCountItem;
      state.macroRepeat = std::to_string(code.data2);
      state.macroRepeatShown = true;
      break;
    case kGunKeyType:
      state.kind = FunctionKind::GunKey;
      state.gunKey = code.data1;
      break;
    case kCombinationType:
      state.kind = FunctionKind::Combination;
      break;
    default:
      break;  // FN, GM, COLOR and the macro keys have no page
  }
  // On a keyboard, kinds that hiddenForKeyboard rejects leave no kind, so EncodeAssignment would
  // later return the current code unchanged.
  if (keyboard && state.kind && hiddenForKeyboard(*state.kind)) state.kind.reset();
  return state;
}

// Leaves the same state as an unknown usage in showKeyboardKey: an empty key with no modifier
// chosen.
void clearKeyboardKey(AssignmentState& state) {
  state.kind = FunctionKind::KeyboardKey;
  state.keyName.clear();
  state.modifierOption = kNoItem;
  state.keptCode = {kKeyboardKeyType, 0, 0};
}

bool CaptureKey(AssignmentState& state, int captureRow) {
  // An out-of-range row returns false and leaves the state untouched.
  if (captureRow < 0 || captureRow >= static_cast<int>(kKeyCaptureRowCount)) return false;
  const int nameRow = nameRowOfCaptureRow(captureRow);
  const core::KeyCode& code = keyNameTable()[static_cast<std::size_t>(nameRow)].code;
  state.kind = FunctionKind::KeyboardKey;
  // The first kModifierCaptureRows rows are modifiers. They set the option, clear the key name and
  // keep the modifier's own code.
  if (captureRow < kModifierCaptureRows) {
    state.modifierOption = modifierOptionOfRow(nameRow);
    state.keyName.clear();
    state.keptCode = code;
    return true;
  }
  // An ordinary key keeps any chosen modifier, takes none as option 0, and stores its usage byte
  // with that modifier's bit.
  if (state.modifierOption == kNoItem) state.modifierOption = 0;
  state.keyName = std::string(languageKeyOfRow(nameRow));
  state.keptCode = {kKeyboardKeyType, modifierBitOfOption(state.modifierOption), code.data2};
  return true;
}

}  // namespace zarvix::keyboard
