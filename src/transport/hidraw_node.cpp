/*
 * Opens a hidraw device node without blocking, once sysfs has an entry for it, and moves reports
 * through its descriptor. HidrawNode::open takes vendor, product and report descriptor from that
 * sysfs entry, not from the node, and the node owns the descriptor until it is destroyed. Reads
 * never wait and answer NoData on an empty queue. Writes first wait in waitReady for the node to
 * accept output, within a time-out and with an optional cancel descriptor, and then write the
 * whole report in one call.
 */
#include "transport/hidraw_node.h"

#include "transport/sysfs_hidraw_scan.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zarvix::transport {

int waitReady(int fd, short events, int timeoutMs, int cancelFd) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so a poll that a signal interrupts and restarts waits only for the
  // time left. A negative time-out gives a deadline of now, which is never read because wait stays
  // -1.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      // Rounding up keeps a wait short of the deadline from ending early: 0.3 ms left becomes 1
      // ms, not 0.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    // With no cancel descriptor only the first entry is passed, so a cancelFd of -1 never reaches
    // poll.
    int rc = ::poll(fds, cancelFd >= 0 ? 2 : 1, wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (rc == 0) return 0;
    // Any event on the cancel descriptor wins, even when fd became ready in the same poll.
    if (cancelFd >= 0 && fds[1].revents) return -1;
    return 1;  // ready, or hung up: the caller's I/O call tells which
  }
}

std::unique_ptr<HidNode> HidrawNode::open(std::string_view node, bool read, bool write,
                                          const HidRoots& roots, std::string* error) {
  // "/dev/hidraw3" gives "hidraw3". With no slash, rfind gives npos and npos + 1 wraps to 0, so
  // the whole string is kept.
  std::string_view name = node.substr(node.rfind('/') + 1);
  auto entry = readHidrawEntry(roots, name);
  if (!entry) {
    if (error) *error = "no sysfs entry for " + std::string(node);
    return nullptr;
  }
  // With neither read nor write asked for, the node is still opened read-only.
  int access = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  int fd = ::open(std::string(node).c_str(), access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::string(node) + ": " + std::strerror(errno);
    return nullptr;
  }
  HidNodeInfo info{entry->vendor, entry->product, std::move(entry->reportDescriptor)};
  return std::unique_ptr<HidNode>(new HidrawNode(fd, std::move(info)));
}

HidrawNode::~HidrawNode() { ::close(fd_); }

NodeReadStatus HidrawNode::readReport(std::span<uint8_t> buffer, std::size_t& length) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      length = static_cast<std::size_t>(n);
      return NodeReadStatus::Report;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return NodeReadStatus::NoData;
    // A return of 0 counts as gone too, and so does any error other than EINTR or EAGAIN.
    return NodeReadStatus::Gone;  // end of file, or ENODEV/EIO after an unplug
  }
}

bool HidrawNode::writeReport(std::span<const uint8_t> report, int timeoutMs, int cancelFd) {
  // Only a result of 1 goes on to the write. A time-out, a cancel or a poll error fails without
  // writing.
  if (waitReady(fd_, POLLOUT, timeoutMs, cancelFd) != 1) return false;
  for (;;) {
    ssize_t n = ::write(fd_, report.data(), report.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write is a failure, and so is any error other than EINTR, EAGAIN included.
    return n == static_cast<ssize_t>(report.size());
  }
}

bool HidrawNode::sendOutputReport(std::span<const uint8_t> report) {
  // HIDIOCSOUTPUT copies from a non-const buffer.
  std::vector<uint8_t> copy(report.begin(), report.end());
  return ::ioctl(fd_, HIDIOCSOUTPUT(copy.size()), copy.data()) >= 0;
}

}  // namespace zarvix::transport
