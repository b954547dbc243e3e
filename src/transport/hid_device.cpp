/*
 * Opens one top-level collection of a HID node and moves its reports. open stores the path and
 * flags, then calls reopen. reopen opens the node, makes a cancel token, and reads the
 * collection's capabilities before publishing them as the session under sessionMutex_. read,
 * write, sendOutputReport and decodeInput each copy the session first. A close or cancel on
 * another thread therefore only swaps the session and signals the token, and the copied node stays
 * alive until the call returns.
 */
#include "transport/hid_device.h"

#include "core/debug_log.h"
#include "transport/hid_path_identity.h"
#include "transport/hidraw_node.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

namespace zarvix::transport {

// One per open session and per cancel: signalling it ends every wait that uses it and it
// is never reset, so a cancel can neither be lost nor leak into a later operation.
struct HidDevice::CancelToken {
  // A failed eventfd leaves fd negative, which reopen and cancelPendingIo both check before using
  // the token.
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~CancelToken() {
    if (fd >= 0) ::close(fd);
  }
  void signal() const {
    // Writing 1 makes the descriptor readable for good, since nothing reads the count back; a
    // failed write is ignored.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
};

namespace {
// The largest report hidraw hands out.
constexpr std::size_t kMaxReportBytes = 16384;
}  // namespace

HidDevice::~HidDevice() { close(); }

bool HidDevice::open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive) {
  // A path that is too long also ends any open session and forgets the old path, so a later reopen
  // fails instead of opening the previous device.
  if (path.size() > kMaxPathLength) {
    ZARVIX_DEBUG_LOG("HID path too long: " + std::string(path));
    close();
    path_.clear();
    return false;
  }
  path_ = path;
  readAccess_ = read;
  writeAccess_ = write;
  overlapped_ = overlapped;
  exclusive_ = exclusive;
  return reopen();
}

bool HidDevice::reopen() {
  // The old session ends first, waking its waiters, even when the new open then fails.
  close();
  if (path_.empty()) return false;
  std::string error;
  std::shared_ptr<HidNode> node = openHidNode(pathNode(path_), readAccess_, writeAccess_, &error);
  if (!node) {
    ZARVIX_DEBUG_LOG("HID open failed: " + error);
    return false;
  }
  Session fresh{std::move(node), std::make_shared<CancelToken>(), nullptr};
  if (fresh.cancel->fd < 0 || !fillDeviceInformation(*fresh.node, fresh)) return false;
  std::lock_guard lock(sessionMutex_);
  session_ = std::move(fresh);
  return true;
}

bool HidDevice::fillDeviceInformation(const HidNode& node, Session& session) {
  std::string error;
  auto descriptor = parseReportDescriptor(node.info().reportDescriptor, &error);
  if (!descriptor || descriptor->collections.empty()) {
    ZARVIX_DEBUG_LOG("HID descriptor refused: " + path_ + ": " + error);
    return false;
  }
  uint16_t collection = pathCollection(path_);
  // A path without "&col" names an interface with a single top-level collection.
  std::size_t index = collection == 0 ? 0 : collection - 1u;
  // An &col number past the descriptor's collections refuses the open: &col03 on a node with two
  // collections gives index 2 and fails.
  if (index >= descriptor->collections.size()) return false;

  auto caps = std::make_shared<HidCollectionCaps>(std::move(descriptor->collections[index]));
  inputData_ = buildDataList(*caps, ReportType::Input);
  outputData_ = buildDataList(*caps, ReportType::Output);
  featureData_ = buildDataList(*caps, ReportType::Feature);
  vendorId_ = node.info().vendor;
  productId_ = node.info().product;
  interfaceNumber_ = pathInterface(path_);
  collectionNumber_ = collection;
  session.caps = std::move(caps);
  return true;
}

void HidDevice::endSession() {
  Session old;
  {
    std::lock_guard lock(sessionMutex_);
    old = std::move(session_);
    session_ = {};
  }
  // Waiters hold their own references; the descriptor closes when the last one lets go.
  if (old.cancel) old.cancel->signal();
}

void HidDevice::close() { endSession(); }

void HidDevice::cancelPendingIo() {
  std::shared_ptr<CancelToken> old;
  {
    std::lock_guard lock(sessionMutex_);
    // Nothing to cancel while closed; if no new token can be made, the old one stays unsignalled.
    if (!session_.node) return;
    auto fresh = std::make_shared<CancelToken>();
    if (fresh->fd < 0) return;
    // The session gets the fresh token before the old one is signalled, so only calls already
    // holding the old token end and later ones wait on the new one.
    old = std::exchange(session_.cancel, std::move(fresh));
  }
  old->signal();
}

bool HidDevice::isOpen() const {
  std::lock_guard lock(sessionMutex_);
  return session_.node != nullptr;
}

HidDevice::Session HidDevice::session() const {
  std::lock_guard lock(sessionMutex_);
  return session_;
}

bool HidDevice::read(uint8_t* buffer, std::size_t length, std::size_t* transferred, int timeoutMs) {
  if (transferred) *transferred = 0;
  Session s = session();
  if (!s.node) return false;

  using Clock = std::chrono::steady_clock;
  // A negative time-out waits forever and never uses the deadline. Otherwise a 1000 ms budget is
  // shared by every loop pass, so skipped reports of other collections do not extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const bool numbered = s.caps->usesReportIds;
  std::array<uint8_t, kMaxReportBytes + 1> report;

  for (;;) {
    int wait = kWaitForever;
    if (timeoutMs >= 0) {
      // Rounds up, so 0.4 ms left still waits 1 ms rather than polling with 0.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    if (waitReady(s.node->pollFd(), POLLIN, wait, s.cancel->fd) != 1) return false;

    // Unnumbered reports come without their ID byte; put the 0 in front as callers expect.
    std::span<uint8_t> into(report.data() + (numbered ? 0 : 1), kMaxReportBytes);
    std::size_t got = 0;
    switch (s.node->readReport(into, got)) {
      case NodeReadStatus::Gone:
        return false;
      case NodeReadStatus::NoData:
        // Waits again within the same deadline.
        continue;
      case NodeReadStatus::Report:
        break;
    }
    if (!numbered) {
      // A 20-byte unnumbered report was read at offset 1; it gets 0 at byte 0 and counts 21 bytes.
      report[0] = 0;
      ++got;
    }
    // Replies of the command collection and events of the consumer collection share the
    // node: skip what belongs to another collection.
    if (!s.caps->hasReportId(ReportType::Input, report[0])) continue;

    // transferred is the copied count, not the report's full size.
    std::size_t n = std::min(got, length);
    std::memcpy(buffer, report.data(), n);
    if (transferred) *transferred = n;
    return true;
  }
}

bool HidDevice::write(const uint8_t* buffer, std::size_t length, std::size_t* transferred, int timeoutMs) {
  if (transferred) *transferred = 0;
  Session s = session();
  if (!s.node || length == 0) return false;
  if (!s.node->writeReport({buffer, length}, timeoutMs, s.cancel->fd)) return false;
  if (transferred) *transferred = length;
  return true;
}

bool HidDevice::sendOutputReport(const uint8_t* buffer, std::size_t length) {
  Session s = session();
  if (!s.node || length == 0) return false;
  return s.node->sendOutputReport({buffer, length});
}

bool HidDevice::decodeInput(const uint8_t* report, std::size_t length) {
  Session s = session();
  if (!s.caps) return false;
  // Uses the current session's caps and writes into inputData_; false while closed.
  return decodeReport(*s.caps, ReportType::Input, {report, length}, inputData_);
}

}  // namespace zarvix::transport
