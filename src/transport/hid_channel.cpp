/*
 * Sends one command frame and picks out its reply. exchange and quietExchange pad the command into
 * a 64-byte frame. transfer, under ioLock_, drops queued leftovers, writes once, and reads until a
 * reply repeats byte 3 of the command. exchange follows the route chosen by setMode and raises
 * busy_ for its whole run, while quietExchange always uses the cable. The reply reaches the caller
 * only for the accepted result codes.
 */
#include "transport/hid_channel.h"

#include "core/debug_log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zarvix::transport {

namespace {
// The index of the byte a reply must repeat from its command; a reply of 3 bytes or fewer cannot
// match.
constexpr std::size_t kEchoByte = 3;
// Replies of this collection waiting before a write: a device that floods the node must
// not keep an exchange from ever writing.
constexpr int kMaxStaleReplies = 32;

// Clears the busy flag on every way out of an exchange.
class BusyScope {
 public:
  explicit BusyScope(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  ~BusyScope() { flag_.store(false); }

 private:
  std::atomic<bool>& flag_;
};
}  // namespace

ReportFrame makeReportFrame(const uint8_t* command, std::size_t length) {
  ReportFrame frame{};
  // A null command gives an all-zero frame. A shorter command leaves the rest of the
  // value-initialised frame at zero.
  if (command) std::memcpy(frame.data(), command, std::min(length, frame.size()));
  return frame;
}

bool HidChannel::setTableLength(uint16_t length) {
  if (length > kMaxTableLength) return false;
  tableLength_.store(length);
  return true;
}

void HidChannel::setMode(int kind) {
  const bool receiver = kind == kSetModeReceiver;
  mode_.store(receiver ? ChannelMode::Receiver : ChannelMode::Wired);
  chunkSize_.store(receiver ? 24 : 56);
}

HidChannel::Route HidChannel::route() {
  if (mode_.load() == ChannelMode::Receiver) return {receiver_, kReceiverTimeoutMs, true};
  return {wired_, kWiredTimeoutMs, false};
}

// A reply that came after its exchange gave up would otherwise be read as the answer to
// this command when it echoes the same command byte. Only what is already queued is taken.
void HidChannel::drainStaleReplies(HidDevice& device) {
  uint8_t stale[kReportFrameSize];
  int drained = 0;
  while (drained < kMaxStaleReplies && device.read(stale, sizeof stale, nullptr, 0)) ++drained;
  if (drained > 0) ZARVIX_DEBUG_LOG("stale replies dropped: " + std::to_string(drained));
}

int HidChannel::transfer(Route r, const ReportFrame& command, ReportFrame& reply, int maxReads,
                         bool dump, std::size_t* transferred) {
  // Held across the drain, the write and every read, so no other exchange or output report can
  // take a reply meant for this command.
  std::lock_guard lock(ioLock_);
  drainStaleReplies(r.device);
  std::size_t written = 0;
  if (!r.device.write(command.data(), command.size(), &written, r.timeoutMs)) return kExchangeWriteFailed;

  // Reads that all time out, or a maxReads of zero, give kExchangeChannelClosed. When nothing
  // matches, the last read decides between closed and no matching reply.
  int result = kExchangeChannelClosed;
  for (int attempt = 0; attempt < maxReads; ++attempt) {
    // Cleared before each read so bytes of an earlier non-matching reply do not stay past what
    // this read got.
    reply.fill(0);
    std::size_t got = 0;
    if (!r.device.read(reply.data(), reply.size(), &got, r.timeoutMs)) {
      result = kExchangeChannelClosed;
      continue;
    }
    if (transferred) *transferred = got;
    if (got > kEchoByte && reply[kEchoByte] == command[kEchoByte]) {
      result = kExchangeOk;
      break;
    }
    // The echo test comes first, so a command whose own byte 3 is 0xAA counts as Ok. The absent
    // marker is only honoured on the receiver route.
    if (r.viaReceiver && got > kEchoByte && reply[kEchoByte] == kReceiverAbsentMarker) {
      result = kExchangeReceiverDeviceAbsent;
      break;
    }
    result = kExchangeNoMatchingReply;
  }
  if (dump) dumpFrame("返回", reply);
  return result;
}

int HidChannel::exchange(const uint8_t* command, std::size_t commandLength, uint8_t* reply,
                         std::size_t replyLength, std::size_t* transferred) {
  BusyScope busy(busy_);
  if (transferred) *transferred = 0;
  if (!open_.load()) return kExchangeChannelClosed;

  const ReportFrame frame = makeReportFrame(command, commandLength);
  dumpFrame("命令", frame);
  ReportFrame answer{};
  // route() is read once, so a setMode during the exchange does not switch devices between the
  // write and the reads.
  int result = transfer(route(), frame, answer, 2, true, transferred);
  if (result == kExchangeOk || result == kExchangeReceiverDeviceAbsent) {
    if (reply) std::memcpy(reply, answer.data(), std::min(replyLength, answer.size()));
  } else if (transferred) {
    *transferred = 0;
  }
  return result;
}

int HidChannel::quietExchange(const uint8_t* command, std::size_t commandLength, uint8_t* reply,
                              std::size_t replyLength, std::size_t* transferred) {
  if (transferred) *transferred = 0;
  if (!open_.load()) return kExchangeChannelClosed;
  const ReportFrame frame = makeReportFrame(command, commandLength);
  ReportFrame answer{};
  // Bypasses route(): always the cable with its 1000 ms time-out and a single read, so the absent
  // marker is never tested.
  int result = transfer({wired_, kWiredTimeoutMs, false}, frame, answer, 1, false, transferred);
  if (result == kExchangeOk) {
    if (reply) std::memcpy(reply, answer.data(), std::min(replyLength, answer.size()));
  } else if (transferred) {
    *transferred = 0;
  }
  return result;
}

bool HidChannel::outputReport(const uint8_t* bytes, std::size_t length) {
  // Shares ioLock_ with the exchanges so an output report never lands between an exchange's write
  // and its reads.
  std::lock_guard lock(ioLock_);
  return wired_.sendOutputReport(bytes, length);
}

}  // namespace zarvix::transport
