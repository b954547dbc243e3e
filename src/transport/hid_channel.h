#pragma once

// A device object's pair of HID interfaces (over the cable and through the 2.4 GHz
// receiver), with its locks, mode and chunk size, and the command exchange on them.

#include "transport/hex_dump.h"
#include "transport/hid_device.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zarvix::transport {

// Results of an exchange. The command layers add their own codes below -100.
enum ExchangeResult : int {
  kExchangeOk = 1,
  kExchangeChannelClosed = 0,   // nothing was sent; also a read that timed out or was cancelled
  kExchangeWriteFailed = -1,
  // A reply came, but neither of the two reads echoed the command: its payload is not
  // this command's answer and is not handed to the caller.
  kExchangeNoMatchingReply = -2,
  kExchangeReceiverDeviceAbsent = -101,  // the receiver answered 0xAA: device out of reach
};

inline constexpr uint8_t kReceiverAbsentMarker = 0xAA;
inline constexpr int kWiredTimeoutMs = 1000;
inline constexpr int kReceiverTimeoutMs = 5000;
inline constexpr uint16_t kMaxTableLength = 512;

enum class ChannelMode : int { Wired = 0, Receiver = 1 };
inline constexpr int kSetModeReceiver = 2;

class HidChannel {
 public:
  HidChannel() = default;
  HidChannel(const HidChannel&) = delete;
  HidChannel& operator=(const HidChannel&) = delete;

  uint16_t tableLength() const { return tableLength_.load(); }
  // Refuses (false) a length above 512.
  bool setTableLength(uint16_t length);

  bool busy() const { return busy_.load(); }
  bool isOpen() const { return open_.load(); }
  void setOpen(bool open) { open_.store(open); }

  HidDevice& wiredDevice() { return wired_; }
  HidDevice& receiverDevice() { return receiver_; }

  // 2 selects the receiver (chunk 24), anything else the cable (chunk 56).
  void setMode(int kind);
  ChannelMode mode() const { return mode_.load(); }
  uint8_t chunkSize() const { return chunkSize_.load(); }

  // Held by the owner around opening/closing the wired device, and by every exchange
  // around its write and all of its reads, so replies of two exchanges never cross.
  std::recursive_mutex& ioLock() { return ioLock_; }
  std::recursive_mutex& receiverLock() { return receiverLock_; }  // opening/closing the receiver device
  std::recursive_mutex& commandLock() { return commandLock_; }    // a whole command
  std::recursive_mutex& lightingLock() { return lightingLock_; }  // one packet of a lighting stream

  // Writes the command as one 64-byte frame and reads the reply that echoes its byte 3
  // (at most two reads). Replies still queued from an exchange that gave up waiting are
  // dropped before the write. The reply is copied out only when the result is kExchangeOk
  // or kExchangeReceiverDeviceAbsent. Both frames go to the debug log.
  int exchange(const uint8_t* command, std::size_t commandLength, uint8_t* reply,
               std::size_t replyLength, std::size_t* transferred);

  // The same without busy flag and dump, with one read, always over the cable.
  int quietExchange(const uint8_t* command, std::size_t commandLength, uint8_t* reply,
                    std::size_t replyLength, std::size_t* transferred);

  // SET_REPORT(output) on the wired device: the headset's light reports.
  bool outputReport(const uint8_t* bytes, std::size_t length);

 private:
  struct Route {
    HidDevice& device;
    int timeoutMs;
    bool viaReceiver;
  };
  Route route();
  void drainStaleReplies(HidDevice& device);
  int transfer(Route route, const ReportFrame& command, ReportFrame& reply, int maxReads,
               bool dump, std::size_t* transferred);

  std::atomic<uint16_t> tableLength_{kMaxTableLength};
  std::atomic<bool> busy_{false};
  std::atomic<bool> open_{false};
  std::atomic<ChannelMode> mode_{ChannelMode::Wired};
  std::atomic<uint8_t> chunkSize_{24};
  HidDevice wired_;
  HidDevice receiver_;
  std::recursive_mutex ioLock_, receiverLock_, commandLock_, lightingLock_;
};

// Copies a command into a frame, padding with zeros or cutting at 64 bytes.
ReportFrame makeReportFrame(const uint8_t* command, std::size_t length);

}  // namespace zarvix::transport
