#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace zarvix::testing {

// Makes writes into `folder` fail: by its mode, or, for a user whom modes do not stop,
// by a file size limit of 0 for this process.
class WriteBlocker {
 public:
  explicit WriteBlocker(std::string folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0555);
    if (::access(folder_.c_str(), W_OK) != 0) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    limited_ = true;
  }
  ~WriteBlocker() {
    if (limited_) {
      ::setrlimit(RLIMIT_FSIZE, &saved_);
      std::signal(SIGXFSZ, savedSignal_);
    }
    ::chmod(folder_.c_str(), 0755);
  }

 private:
  std::string folder_;
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
  bool limited_ = false;
};

}  // namespace zarvix::testing
