/*
 * Carries the keyboard's command set over a HidChannel. Public operations check the channel and
 * the request, then go through chunked() for transfers split into packets or singlePacket() for
 * one request. Both end in exchangePacket(), which seals the checksum, exchanges under the
 * command's lock and turns the reply into a CommandResult. Read data reaches the caller's buffer
 * only from replies long enough to hold it.
 */
#include "protocol/command_channel.h"

#include "core/debug_log.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace zarvix::protocol {

namespace {

constexpr uint32_t kMaxOffset = 0xFFFF;

// Any status byte other than 0xFF and 0xFE counts as success.
int statusResult(uint8_t status) {
  if (status == kStatusFailed) return kCommandStatusFailed;
  if (status == kStatusRejected) return kCommandStatusRejected;
  return kCommandOk;
}

// Holds the channel lock the command's packets are exchanged under, if any.
class PacketLock {
 public:
  PacketLock(transport::HidChannel& channel, Command code) {
    switch (lockOf(code)) {
      case CommandLock::Command:
        mutex_ = &channel.commandLock();
        break;
      case CommandLock::Lighting:
        mutex_ = &channel.lightingLock();
        break;
      case CommandLock::None:
        break;
    }
    // The channel's locks are recursive mutexes, so a thread that already holds one can take it
    // again; WriteFixedChunks takes none.
    if (mutex_) mutex_->lock();
  }
  ~PacketLock() {
    if (mutex_) mutex_->unlock();
  }
  PacketLock(const PacketLock&) = delete;
  PacketLock& operator=(const PacketLock&) = delete;

 private:
  std::recursive_mutex* mutex_ = nullptr;
};

}  // namespace

int CommandChannel::exchangePacket(Command code, ReportFrame& request, std::size_t payloadWanted,
                                     ReportFrame& reply) {
  sealCommand(request);
  std::size_t got = 0;
  int result;
  {
    // The lock covers only the exchange and is released at the block's end, before the reply is
    // inspected.
    PacketLock lock(channel_, code);
    if (code == Command::StreamFrame) {
      result = channel_.quietExchange(request.data(), request.size(), reply.data(), reply.size(), &got);
    } else {
      result = channel_.exchange(request.data(), request.size(), reply.data(), reply.size(), &got);
    }
  }
  if (result != kCommandOk) return result;
  // A reply of 7 bytes or fewer ends before the status byte at index 7.
  if (got <= kStatusByte) return kCommandShortReply;
  const int status = statusResult(reply[kStatusByte]);
  if (status != kCommandOk) return status;
  // Writes pass 0 and need only the status; a read of n bytes needs got >= 8 + n, so a 56-byte
  // chunk needs all 64 bytes of the report.
  if (payloadWanted > 0 && got < kPayloadByte + payloadWanted) return kCommandShortReply;
  return kCommandOk;
}

int CommandChannel::chunked(const Transfer& t) {
  if (!channel_.isOpen()) return kCommandChannelClosed;
  // A chunk of 0 would never advance the loop, and one above 56 would overflow the payload area.
  if (t.chunk == 0 || t.chunk > kMaxPayload) return kCommandBadRequest;
  // The last byte's offset must fit 16 bits: base 0xFF00 with total 0x100 ends at 0xFFFF and
  // passes, while total 0x101 is refused. A total of 0 sends nothing and returns kCommandOk.
  if (t.total > 0 && t.base + t.total - 1 > kMaxOffset) return kCommandBadRequest;
  // For example, total 34 with chunk 32 goes as 32 bytes at offset base and 2 bytes at base + 32.
  for (std::size_t position = 0; position < t.total; position += t.chunk) {
    const std::size_t n = std::min(t.chunk, t.total - position);
    ReportFrame request{};
    request[0] = kCommandReportId;
    request[kCodeByte] = static_cast<uint8_t>(t.code);
    request[kLengthByte] = static_cast<uint8_t>(n);
    writeLe16(&request[kOffsetByte], static_cast<uint16_t>(t.base + position));
    if (t.source) std::memcpy(&request[kPayloadByte], t.source + position, n);
    ReportFrame reply{};
    // A read requires this reply to carry all n bytes before any are copied; the first failing
    // packet ends the transfer, leaving the bytes of earlier packets already written or sent.
    const int result = exchangePacket(t.code, request, t.destination ? n : 0, reply);
    if (result != kCommandOk) return result;
    if (t.destination) std::memcpy(t.destination + position, &reply[kPayloadByte], n);
  }
  return kCommandOk;
}

int CommandChannel::singlePacket(Command code, uint8_t length, uint16_t offset, uint8_t* destination,
                                   std::size_t n) {
  if (!channel_.isOpen()) return kCommandChannelClosed;
  ReportFrame request = makeCommand(code, length, offset);
  ReportFrame reply{};
  const int result = exchangePacket(code, request, destination ? n : 0, reply);
  if (result == kCommandOk && destination) std::memcpy(destination, &reply[kPayloadByte], n);
  return result;
}

int CommandChannel::beginAccess() { return singlePacket(Command::BeginAccess, 0, 0, nullptr, 0); }

int CommandChannel::endAccess() {
  std::this_thread::sleep_for(kEndAccessDelay);
  return singlePacket(Command::EndAccess, 0, 0, nullptr, 0);
}

int CommandChannel::lightControlOn() { return singlePacket(Command::LightControlOn, 0, 0, nullptr, 0); }

int CommandChannel::readDeviceInfo(DeviceInfoBlock& info) {
  // Read into a scratch copy so a failed read leaves the caller's block whole.
  DeviceInfoBlock fresh;
  const int result = chunked({Command::ReadDeviceInfo, channel_.chunkSize(), 0, fresh.bytes.size(), nullptr,
                              fresh.bytes.data()});
  if (result == kCommandOk) info = fresh;
  return result;
}

int CommandChannel::readSettings(std::span<uint8_t> destination, uint16_t base) {
  return chunked({Command::ReadSettings, channel_.chunkSize(), base, destination.size(), nullptr,
                  destination.data()});
}

int CommandChannel::writeSettings(std::span<const uint8_t> source, uint16_t base) {
  return chunked({Command::WriteSettings, channel_.chunkSize(), base, source.size(), source.data(), nullptr});
}

int CommandChannel::readKeyTable(std::span<uint8_t> destination) {
  const std::size_t length = channel_.tableLength();
  if (destination.size() < length) return kCommandBadRequest;
  return chunked({Command::ReadKeyTable, channel_.chunkSize(), 0, length, nullptr, destination.data()});
}

int CommandChannel::readLedSlots(std::span<uint8_t> destination) {
  const std::size_t length = channel_.tableLength() / kKeyCodeSize;
  if (destination.size() < length) return kCommandBadRequest;
  return chunked({Command::ReadLedSlots, channel_.chunkSize(), 0, length, nullptr, destination.data()});
}

int CommandChannel::writeKeyTable(std::span<const uint8_t> source, int bank) {
  if (bank != 0) return kCommandBadBank;
  const std::size_t length = channel_.tableLength();
  if (source.size() < length) return kCommandBadRequest;
  // Byte 6 carries (bank x 512 + offset) >> 8; with bank 0 that is the plain offset.
  return chunked({Command::WriteKeyTable, channel_.chunkSize(), 0, length, source.data(), nullptr});
}

int CommandChannel::writeCustomColours(std::span<const uint8_t> source, uint8_t group) {
  // Groups lie 512 bytes apart, so group 2 starts at 1024. From group 128 the base reaches 65536,
  // past the 16-bit offset, so chunked refuses any non-empty write.
  return chunked({Command::WriteCustomColours, channel_.chunkSize(),
                  static_cast<uint32_t>(group * kCustomGroupStride), source.size(), source.data(), nullptr});
}

int CommandChannel::streamFrame(std::span<const uint8_t> source) {
  if (!channel_.isOpen()) return kCommandChannelClosed;
  // Through the receiver the frame is reported as sent without touching the wire.
  if (channel_.mode() == transport::ChannelMode::Receiver) return kCommandOk;
  const std::size_t chunk = channel_.chunkSize();
  if (chunk == 0 || chunk > kMaxPayload || source.size() > kMaxOffset + 1) return kCommandBadRequest;
  for (std::size_t position = 0; position < source.size(); position += chunk) {
    const std::size_t n = std::min(chunk, source.size() - position);
    if (channel_.busy()) {
      // Another command is on the wire: a frame is worth less than waiting for it.
      ZARVIX_DEBUG_LOG("放弃灯光数据");
      // The dropped packet counts as sent; each later packet checks busy again.
      continue;
    }
    // The offset is the position within the frame, with no base. makeCommand's seal is repeated by
    // exchangePacket over the same bytes, giving the same checksum.
    ReportFrame request = makeCommand(Command::StreamFrame, static_cast<uint8_t>(n),
                                      static_cast<uint16_t>(position), source.subspan(position, n));
    ReportFrame reply{};
    const int result = exchangePacket(Command::StreamFrame, request, 0, reply);
    if (result != kCommandOk) return result;
  }
  return kCommandOk;
}

int CommandChannel::writeMacros(std::span<const uint8_t> blob) {
  return chunked({Command::WriteMacros, channel_.chunkSize(), 0, blob.size(), blob.data(), nullptr});
}

int CommandChannel::writeFixedChunks(std::span<const uint8_t> source) {
  // Always 56-byte chunks, whatever the channel's chunk size.
  return chunked({Command::WriteFixedChunks, kFixedChunk, 0, source.size(), source.data(), nullptr});
}

int CommandChannel::readStatus(std::span<uint8_t> destination, uint16_t address) {
  if (destination.size() > kMaxPayload) return kCommandBadRequest;
  if (!channel_.isOpen()) return kCommandChannelClosed;
  return singlePacket(Command::ReadStatus, static_cast<uint8_t>(destination.size()), address,
                      destination.data(), destination.size());
}

bool CommandChannel::linkQuery() {
  if (!channel_.isOpen()) return false;
  if (channel_.mode() != transport::ChannelMode::Receiver) return true;
  ReportFrame request = makeCommand(Command::LinkQuery);
  ReportFrame reply{};
  // One payload byte must arrive; 0xFF there means linked, and any other value or a failed
  // exchange means not.
  if (exchangePacket(Command::LinkQuery, request, 1, reply) != kCommandOk) return false;
  return reply[kPayloadByte] == 0xFF;
}

MacroUpload uploadMacroBlob(CommandChannel& commands, std::size_t capacity,
                            std::span<const MacroEvents> macros) {
  MacroUpload upload;
  const std::size_t size = macroBlobSize(macros);
  // On overflow nothing is sent and result stays kCommandOk; the caller must look at
  // overflowEvents.
  upload.overflowEvents = macroOverflow(size, capacity);
  if (upload.overflowEvents > 0) return upload;
  const std::vector<uint8_t> blob = buildMacroBlob(macros);
  // An empty blob means its size or count does not fit the 16-bit header fields.
  if (blob.empty()) {
    upload.result = kCommandBadRequest;
    return upload;
  }
  commands.beginAccess();
  upload.result = commands.writeMacros(blob);
  // EndAccess is sent whatever WriteMacros returned.
  commands.endAccess();
  return upload;
}

}  // namespace zarvix::protocol
