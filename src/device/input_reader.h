#pragma once

// One input thread: reads the notifications of one event interface and hands the
// first usage of each report to a callback (which must not touch the UI itself; the
// device object posts it to the UI thread).

#include "core/worker_thread.h"
#include "transport/hid_device.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace zarvix::device {

inline constexpr std::chrono::milliseconds kInputStopBound{1000};
inline constexpr std::chrono::milliseconds kShortInputStopBound{500};  // keyboard, mouse

// The first usage of the first data item of a decoded report; false when it has none.
bool firstUsage(const transport::HidDevice& device, std::uint16_t* usage);

class InputReader {
 public:
  using Handler = std::function<void(std::uint16_t usage)>;

  InputReader() = default;
  ~InputReader() { stop(); }
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Stops a running reader first. `device` must outlive the reader's stop().
  void start(transport::HidDevice& device, Handler handler, const char* exitLine);
  // Cancels the pending read and waits up to `bound` (then keeps waiting, logged).
  core::StopOutcome stop(std::chrono::milliseconds bound = kInputStopBound);
  bool running() const { return thread_.running(); }

 private:
  core::WorkerThread thread_;
  transport::HidDevice* device_ = nullptr;
};

}  // namespace zarvix::device
