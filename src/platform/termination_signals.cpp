#include "platform/termination_signals.h"

#include "core/debug_log.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace zarvix::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read from the handler: an atomic that never takes a lock is safe there.
std::atomic<int> gWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int number) {
  const int savedErrno = errno;
  const int fd = gWriteFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: with the pair full, a wake-up is already pending and the byte is not needed.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    ZARVIX_DEBUG_LOG(std::string("termination signals: no socket pair: ") + std::strerror(errno));
    return;
  }
  int expected = -1;
  if (!gWriteFd.compare_exchange_strong(expected, fds[1])) {
    ZARVIX_DEBUG_LOG("termination signals: another watcher is installed");
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
  notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls of other threads go on instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  gWriteFd.store(-1);
  delete notifier_;
  ::close(readFd_);
  ::close(writeFd_);
}

void TerminationSignals::drain() {
  unsigned char bytes[64];
  int first = 0;
  for (;;) {
    const ssize_t n = ::read(readFd_, bytes, sizeof bytes);
    if (n > 0) {
      if (first == 0) first = bytes[0];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // drained (EAGAIN) or closed
  }
  if (first == 0) return;
  ZARVIX_DEBUG_LOG("termination signal " + std::to_string(first) + ": ending");
  emit requested(first);
}

}  // namespace zarvix::platform
