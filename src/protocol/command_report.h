#pragma once

// The keyboard's 64-byte command report and the codes of its command set.

#include "transport/hex_dump.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvix::protocol {

using transport::ReportFrame;

inline constexpr uint8_t kCommandReportId = 0x04;
inline constexpr std::size_t kCodeByte = 3;
inline constexpr std::size_t kLengthByte = 4;
inline constexpr std::size_t kOffsetByte = 5;  // 16 bits little-endian
inline constexpr std::size_t kStatusByte = 7;
inline constexpr std::size_t kPayloadByte = 8;
inline constexpr std::size_t kMaxPayload = 56;
inline constexpr std::size_t kFixedChunk = 56;  // WriteFixedChunks ignores the channel's chunk

enum class Command : uint8_t {
  BeginAccess = 0x01,
  EndAccess = 0x02,
  ReadDeviceInfo = 0x03,
  ReadSettings = 0x05,
  WriteSettings = 0x06,
  ReadKeyTable = 0x07,
  WriteKeyTable = 0x09,
  WriteCustomColours = 0x0B,
  StreamFrame = 0x12,
  WriteMacros = 0x15,
  WriteFixedChunks = 0x17,
  ReadStatus = 0x1A,
  ReadLedSlots = 0x1B,
  LightControlOn = 0x1C,
  LinkQuery = 0xAA,
};

// Which channel lock a command's packets are exchanged under.
enum class CommandLock { Command, Lighting, None };
CommandLock lockOf(Command command);

inline constexpr uint8_t kStatusFailed = 0xFF;
inline constexpr uint8_t kStatusRejected = 0xFE;

// Results of every command operation. 1, 0, -1 and -101 come from the exchange; -2 is the
// exchange's "no reply echoed the command", which the command layer passes on as a failure.
enum CommandResult : int {
  kCommandOk = 1,
  kCommandChannelClosed = 0,      // not open, nothing sent; also no answer in time
  kCommandWriteFailed = -1,
  kCommandNoMatchingReply = -2,
  kCommandDeviceAbsent = -101,    // the receiver answered 0xAA: keyboard out of reach
  kCommandStatusFailed = -102,    // reply status 0xFF
  kCommandStatusRejected = -103,  // reply status 0xFE
  // The reply ended before its status byte, or before the payload a read asked for:
  // taking the zeros behind it as device data would corrupt what the caller keeps.
  kCommandShortReply = -104,
  // The request cannot be expressed (offset past 16 bits, read of more than one packet
  // holds, buffer smaller than the table): nothing sent.
  kCommandBadRequest = -105,
  kCommandBadBank = -201,  // WriteKeyTable for a bank other than 0, nothing sent
};

// Sum of bytes 3..63 as unsigned bytes, low 16 bits.
uint16_t commandChecksum(const ReportFrame& frame);
// Writes the checksum into bytes 1-2; call after every other byte is filled.
void sealCommand(ReportFrame& frame);
bool checksumMatches(const ReportFrame& frame);

// A request with report ID, code, length and offset filled, payload copied, checksum sealed.
ReportFrame makeCommand(Command code, uint8_t length = 0, uint16_t offset = 0,
                        std::span<const uint8_t> payload = {});

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void writeLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace zarvix::protocol
