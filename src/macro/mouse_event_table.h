#pragma once

// The fixed table of mouse events a macro can hold: which window message of the recording
// hook it stands for, its button bit, its code byte ("Type" with bit 7 for "down") and the
// language key of its label.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zarvix::macro {

struct MouseEventRow {
  uint16_t message = 0;
  uint8_t buttonBit = 0;
  uint8_t codeByte = 0;
  std::string_view textKey;
};

inline constexpr std::size_t kMouseEventRows = 15;
inline constexpr std::size_t kMouseButtonRows = 10;  // rows 0..9; rows 10..13 are moves

std::span<const MouseEventRow> mouseEventTable();

// The button row of a "Type" 1 event (its bit and direction); none for an unknown bit.
std::optional<std::size_t> mouseButtonRow(int buttonBit, bool down);
// The move row of a "Type" 4 or 5 event; none for other types.
std::optional<std::size_t> mouseMoveRow(int type, bool down);
// The recording hook's button message (press or release of left, right, middle, or an extra
// button 1 back / 2 forward) among the first button rows; none for anything else.
std::optional<std::size_t> mouseRowForMessage(uint16_t message, int extraButton);

}  // namespace zarvix::macro
