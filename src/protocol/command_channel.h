#pragma once

// The keyboard command set over a HidChannel. Every operation returns a CommandResult;
// reads never write past the buffer they are given, whatever the device answers.

#include "protocol/command_report.h"
#include "protocol/device_records.h"
#include "transport/hid_channel.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace zarvix::protocol {

inline constexpr auto kEndAccessDelay = std::chrono::milliseconds(10);

class CommandChannel {
 public:
  explicit CommandChannel(transport::HidChannel& channel) : channel_(channel) {}

  int beginAccess();
  // Waits 10 ms first so the device has finished with the last write.
  int endAccess();
  int lightControlOn();

  int readDeviceInfo(DeviceInfoBlock& info);
  int readSettings(std::span<uint8_t> destination, uint16_t base);
  int writeSettings(std::span<const uint8_t> source, uint16_t base);
  // Table length from the channel (key count x 3); a buffer shorter than it is refused.
  int readKeyTable(std::span<uint8_t> destination);
  int readLedSlots(std::span<uint8_t> destination);  // table length / 3 bytes
  int writeKeyTable(std::span<const uint8_t> source, int bank);
  int writeCustomColours(std::span<const uint8_t> source, uint8_t group);
  // Light lock, quiet exchange; a packet is dropped (and counts as sent) while another
  // exchange is running; through the receiver nothing is sent.
  int streamFrame(std::span<const uint8_t> source);
  int writeMacros(std::span<const uint8_t> blob);
  int writeFixedChunks(std::span<const uint8_t> source);
  // One packet: at most 56 bytes.
  int readStatus(std::span<uint8_t> destination, uint16_t address);
  // True by cable (nothing sent), or when the receiver reports the keyboard linked.
  bool linkQuery();

  transport::HidChannel& channel() { return channel_; }

 private:
  struct Transfer {
    Command code;
    std::size_t chunk;
    uint32_t base;
    std::size_t total;
    const uint8_t* source;  // writes
    uint8_t* destination;   // reads
  };
  int chunked(const Transfer& t);
  int singlePacket(Command code, uint8_t length, uint16_t offset, uint8_t* destination, std::size_t n);
  int exchangePacket(Command code, ReportFrame& request, std::size_t payloadWanted, ReportFrame& reply);

  transport::HidChannel& channel_;
};

// Checks the blob against the device's macro memory first: when it does not fit, nothing is
// sent and `overflowEvents` tells how many events to remove. Otherwise BeginAccess,
// WriteMacros, EndAccess; `result` is WriteMacros' result.
struct MacroUpload {
  int overflowEvents = 0;
  int result = kCommandOk;
};
MacroUpload uploadMacroBlob(CommandChannel& commands, std::size_t capacity,
                            std::span<const MacroEvents> macros);

}  // namespace zarvix::protocol
