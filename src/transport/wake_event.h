#pragma once

// A pollable flag: signal() from any thread makes fd() readable until drain().
// Signals given before the drain are coalesced into one wake-up.

namespace zarvix::transport {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void signal() const;
  // True when it had been signalled since the last drain.
  bool drain() const;

 private:
  int fd_;
};

}  // namespace zarvix::transport
