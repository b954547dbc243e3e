/*
 * Maps mouse events to rows of one fixed table: button rows by bit and direction, move rows by
 * type and direction, and recording-hook messages to button rows. A row index is what the callers
 * get, and mouseEventTable exposes the rows themselves.
 */
#include "macro/mouse_event_table.h"

#include "macro/macro_event.h"

#include <array>

namespace zarvix::macro {

namespace {

// Rows 0 to 9 are buttons (press, then release), 10 to 13 moves and 14 the cursor, which no lookup
// below returns.
constexpr std::array<MouseEventRow, kMouseEventRows> kRows{{
    {0x0201, 1, 0x81, "mouse_key_left"},
    {0x0202, 1, 0x01, "mouse_key_left"},
    {0x0204, 2, 0x81, "mouse_key_right"},
    {0x0205, 2, 0x01, "mouse_key_right"},
    {0x0207, 4, 0x81, "mouse_key_middle"},
    {0x0208, 4, 0x01, "mouse_key_middle"},
    {0x020B, 16, 0x81, "mouse_key_forward"},
    {0x020C, 16, 0x01, "mouse_key_forward"},
    {0x020B, 8, 0x81, "mouse_key_back"},
    {0x020C, 8, 0x01, "mouse_key_back"},
    {0x0004, 0, 0x84, "mouse_move_to_left_text"},
    {0x0004, 0, 0x04, "mouse_move_to_right_text"},
    {0x0005, 0, 0x85, "mouse_move_to_up_text"},
    {0x0005, 0, 0x05, "mouse_move_to_down_text"},
    {0x020A, 0, 0x00, "mouse_cursor_text"},
}};

constexpr uint8_t kDownBit = 0x80;
constexpr uint16_t kExtraButtonDown = 0x020B;
constexpr uint16_t kExtraButtonUp = 0x020C;
constexpr int kExtraBack = 1;
constexpr int kExtraForward = 2;

}  // namespace

std::span<const MouseEventRow> mouseEventTable() { return kRows; }

std::optional<std::size_t> mouseButtonRow(int buttonBit, bool down) {
  // Example: bit 2 pressed gives button type with the down bit, 0x81, which matches row 2.
  const uint8_t code = static_cast<uint8_t>(kMouseButtonEvent | (down ? kDownBit : 0));
  for (std::size_t row = 0; row < kMouseButtonRows; ++row)
    if (kRows[row].buttonBit == buttonBit && kRows[row].codeByte == code) return row;
  return std::nullopt;
}

std::optional<std::size_t> mouseMoveRow(int type, bool down) {
  if (type != kHorizontalMoveEvent && type != kVerticalMoveEvent) return std::nullopt;
  const uint8_t code = static_cast<uint8_t>(type | (down ? kDownBit : 0));
  // Only the four move rows are searched, so a button row never matches by code alone.
  for (std::size_t row = kMouseButtonRows; row < kMouseButtonRows + 4; ++row)
    if (kRows[row].codeByte == code) return row;
  return std::nullopt;
}

std::optional<std::size_t> mouseRowForMessage(uint16_t message, int extraButton) {
  // Back and forward share one pair of messages, so the extra button number picks the row through
  // its bit: 8 for back, 16 for forward.
  if (message == kExtraButtonDown || message == kExtraButtonUp) {
    const bool down = message == kExtraButtonDown;
    if (extraButton == kExtraForward) return mouseButtonRow(16, down);
    if (extraButton == kExtraBack) return mouseButtonRow(8, down);
    return std::nullopt;
  }
  // Only the left, right and middle rows are searched by message; the extra-button rows would
  // match either button.
  for (std::size_t row = 0; row < 6; ++row)
    if (kRows[row].message == message) return row;
  return std::nullopt;
}

}  // namespace zarvix::macro
