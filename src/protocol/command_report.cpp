/*
 * Picks the channel lock each command runs under and builds requests: header fields, a payload cut
 * to fit, and a checksum sealed last.
 */
#include "protocol/command_report.h"

#include <algorithm>
#include <cstring>

namespace zarvix::protocol {

CommandLock lockOf(Command command) {
  switch (command) {
    case Command::WriteCustomColours:
    case Command::StreamFrame:
      return CommandLock::Lighting;
    case Command::WriteFixedChunks:
      return CommandLock::None;
    default:
      return CommandLock::Command;
  }
}

uint16_t commandChecksum(const ReportFrame& frame) {
  uint32_t sum = 0;
  // The sum starts at the code byte, so the report ID and the checksum bytes 1-2 never enter it.
  for (std::size_t i = kCodeByte; i < frame.size(); ++i) sum += frame[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

void sealCommand(ReportFrame& frame) { writeLe16(&frame[1], commandChecksum(frame)); }

bool checksumMatches(const ReportFrame& frame) { return readLe16(&frame[1]) == commandChecksum(frame); }

ReportFrame makeCommand(Command code, uint8_t length, uint16_t offset, std::span<const uint8_t> payload) {
  ReportFrame frame{};
  frame[0] = kCommandReportId;
  frame[kCodeByte] = static_cast<uint8_t>(code);
  frame[kLengthByte] = length;
  writeLe16(&frame[kOffsetByte], offset);
  // Payload beyond 56 bytes is dropped, keeping the copy inside the 64-byte frame.
  const std::size_t n = std::min(payload.size(), kMaxPayload);
  if (n) std::memcpy(&frame[kPayloadByte], payload.data(), n);
  sealCommand(frame);
  return frame;
}

}  // namespace zarvix::protocol
