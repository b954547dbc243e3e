// Every test program that links this file runs on a D-Bus session bus of its own: a
// dbus-daemon started before its first test on a private address and ended after its
// last. Its tests need no dbus-run-session around them, never reach the desktop's bus,
// and do not hear the broadcasts of test programs running beside them. Programs a test
// starts inherit the address, so they meet the test on the same bus.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr int kStartMs = 5000;
constexpr auto kStopWait = std::chrono::seconds(2);

class PrivateSessionBus final : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    if (!start(error)) FAIL() << "cannot start a private session bus: " << error;
  }
  void TearDown() override { stop(); }

 private:
  bool start(std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return false;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      error = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      // A test program that crashes or is killed by its time-out takes its bus along.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::fcntl(fds[1], F_SETFD, 0);  // the one descriptor the daemon keeps
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);  // dbus-daemon's warnings (fd limits) are noise here
      const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string address;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartMs);
    while (address.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) == 0) break;
      char buffer[256];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      address.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    const std::size_t end = address.find('\n');
    if (end == std::string::npos || end == 0) {
      stop();
      error = "dbus-daemon gave no address (is it installed?)";
      return false;
    }
    ::setenv(kAddressVariable, address.substr(0, end).c_str(), 1);
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    ::unsetenv(kAddressVariable);
  }

  pid_t pid_ = -1;
};

[[maybe_unused]] ::testing::Environment* const kSessionBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

}  // namespace
