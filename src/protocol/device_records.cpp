/*
 * Lays out device-side records: 3-byte key codes in a key table, the macro blob that
 * uploadMacroBlob sends, and colour slots in light frames and colour tables. Each setter refuses
 * slots outside its buffer.
 */
#include "protocol/device_records.h"

#include <algorithm>

namespace zarvix::protocol {

namespace {
void putLe16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

KeyCode keyCodeAt(std::span<const uint8_t> table, std::size_t slot) {
  const std::size_t at = slot * kKeyCodeSize;
  // The first test keeps a huge slot from passing through a wrapped offset; the second rejects a
  // partial last slot. With table size 7 and slot 2, 6 + 3 > 7, so the result is an empty code.
  if (slot > table.size() / kKeyCodeSize || at + kKeyCodeSize > table.size()) return {};
  return {table[at], table[at + 1], table[at + 2]};
}

bool setKeyCodeAt(std::span<uint8_t> table, std::size_t slot, KeyCode code) {
  const std::size_t at = slot * kKeyCodeSize;
  if (slot > table.size() / kKeyCodeSize || at + kKeyCodeSize > table.size()) return false;
  table[at] = code.type;
  table[at + 1] = code.data1;
  table[at + 2] = code.data2;
  return true;
}

std::size_t macroBlobSize(std::span<const MacroEvents> macros) {
  // Two macros of 3 and 5 events give 16 + 12 + 32 = 60 bytes.
  std::size_t size = kMacroHeaderSize + 6 * macros.size();
  for (const MacroEvents& m : macros) size += 4 * m.size();
  return size;
}

int macroOverflow(std::size_t blobSize, std::size_t capacity) {
  if (blobSize <= capacity) return 0;
  // Events are 4 bytes each, so 10 bytes over capacity gives 10/4 + 1 = 3 events.
  const std::size_t events = (blobSize - capacity) / 4 + 1;
  return static_cast<int>(std::min<std::size_t>(events, 0x7FFFFFFF));
}

std::vector<uint8_t> buildMacroBlob(std::span<const MacroEvents> macros) {
  const std::size_t size = macroBlobSize(macros);
  if (size > 0xFFFF || macros.size() > 0xFFFF) return {};
  std::vector<uint8_t> blob(size, 0);
  putLe16(blob, 0, kMacroMagic);
  putLe16(blob, 2, static_cast<uint16_t>(size));
  putLe16(blob, 4, static_cast<uint16_t>(macros.size()));
  // After the 16-byte header (magic, size, count) come 2-byte offsets, one per macro, then each
  // macro's record: its event count, two zero bytes, and 4 bytes per event.
  std::size_t record = kMacroHeaderSize + 2 * macros.size();
  for (std::size_t i = 0; i < macros.size(); ++i) {
    putLe16(blob, kMacroHeaderSize + 2 * i, static_cast<uint16_t>(record));
    putLe16(blob, record, static_cast<uint16_t>(macros[i].size()));
    std::size_t at = record + 4;
    for (const MacroEvent& e : macros[i]) {
      putLe16(blob, at, e.delayMs);
      // Bit 7 marks key down, and bits 0-6 hold the type.
      blob[at + 2] = static_cast<uint8_t>((e.type & 0x7F) | (e.down ? 0x80 : 0));
      blob[at + 3] = e.button;
      at += 4;
    }
    record = at;
  }
  return blob;
}

bool setFrameSlot(LightFrame& frame, std::size_t slot, uint8_t red, uint8_t green, uint8_t blue,
                  uint8_t intensity) {
  if (slot >= kFrameSlots) return false;
  frame[3 * slot] = scaleByIntensity(red, intensity);
  frame[3 * slot + 1] = scaleByIntensity(green, intensity);
  frame[3 * slot + 2] = scaleByIntensity(blue, intensity);
  return true;
}

bool setColourSlot(std::span<uint8_t> table, std::size_t slot, uint8_t red, uint8_t green, uint8_t blue) {
  if (slot >= table.size() / 3) return false;
  table[3 * slot] = red;
  table[3 * slot + 1] = green;
  table[3 * slot + 2] = blue;
  return true;
}

}  // namespace zarvix::protocol
