/*
 * Turns 64-byte report frames into debug-log text: formatDumpLine renders one 32-byte half as
 * lowercase hex pairs, and dumpFrame writes a heading, then both halves.
 */
#include "transport/hex_dump.h"

#include "core/debug_log.h"

namespace zarvix::transport {

std::string formatDumpLine(std::span<const uint8_t, 32> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(32 * 3 + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      line += ' ';
      // Bytes 4, 8 and 12 get three spaces before them and bytes 16 to 28 get two, while bytes
      // inside a group get one.
      if (i % 4 == 0) line += (i <= 12) ? "  " : " ";
    }
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0xF];
  }
  return line;
}

void dumpFrame(std::string_view heading, const ReportFrame& frame) {
  if (!core::debugLogListening()) return;
  core::debugLog(heading);
  core::debugLog(formatDumpLine(std::span<const uint8_t, 32>(frame.data(), 32)));
  core::debugLog(formatDumpLine(std::span<const uint8_t, 32>(frame.data() + 32, 32)));
}

}  // namespace zarvix::transport
