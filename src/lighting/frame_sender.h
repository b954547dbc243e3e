#pragma once

// The keyboard's sender thread: streams the light frame by cable at the frame cadence
// and runs the device reads that may wait on the device (battery, link), so the UI
// thread never waits for USB.
//
// A frame goes out when the picture changed, and an unchanged one again after the
// keep-alive interval (the keyboard falls back to its own lighting when the stream
// stops). A frame that meets a running command is dropped, not queued: the next tick
// sends the newest picture. After a failed send the stream pauses for the back-off.

#include "lighting/light_stream.h"
#include "core/worker_thread.h"
#include "lighting/frame_picture.h"
#include "transport/hid_channel.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace zarvix::lighting {

inline constexpr std::chrono::milliseconds kFramePeriod{5};
inline constexpr std::chrono::milliseconds kFrameKeepAlive{250};
inline constexpr char kFrameDroppedLine[] = "放弃灯光数据";

class FrameSender {
 public:
  using Clock = std::chrono::steady_clock;
  using Job = std::function<void()>;

  struct Stats {
    std::uint64_t framesSent = 0;      // whole frames the device took
    std::uint64_t keepAlives = 0;      // of those, resends of an unchanged picture
    std::uint64_t framesDropped = 0;   // met a running command
    std::uint64_t framesFailed = 0;    // a packet failed: back-off follows
  };

  // `channel` and `picture` must outlive the sender (stop() before they go).
  FrameSender(transport::HidChannel& channel, const KeyPictureBuffer& picture);
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  void start();
  // Ends a job waiting on the device by cancelling its I/O.
  core::StopOutcome stop();
  bool running() const { return thread_.running(); }

  // UI key position -> LED slot (255: none), from the device's tables.
  void setLedSlotMap(std::vector<std::uint8_t> map);
  // The device object's decision: software lighting on, a streamed mode, attached.
  // Turning it on sends the current picture at the next tick.
  void setStreaming(bool on);
  bool streaming() const { return streaming_.load(); }
  // The light thread published a new picture. While streaming, the sender sleeps until
  // this, a job or the keep-alive: it does not poll the picture.
  void notifyPictureChanged();

  // Runs `job` on the sender thread, in posting order, between frames. False (job
  // dropped) when the sender is not running.
  bool post(Job job);

  Stats stats() const;
  // The frame last handed to the device.
  protocol::LightFrame lastFrame() const;

 private:
  void run(const core::StopEvent& stop);
  void runJobs();
  void streamTick(Clock::time_point now);
  // Sender thread: when the stream needs the thread next (max() while not streaming).
  Clock::time_point nextStreamWake(Clock::time_point cadence) const;
  void wake();

  transport::HidChannel& channel_;
  const KeyPictureBuffer& picture_;
  core::WorkerThread thread_;
  std::atomic<bool> streaming_{false};
  std::atomic<bool> forceSend_{true};
  std::atomic<bool> pictureDirty_{true};

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable wake_;
  std::vector<std::uint8_t> ledSlotMap_;
  std::uint64_t mapVersion_ = 0;
  std::deque<Job> jobs_;
  bool wakeRequested_ = false;
  bool accepting_ = false;
  Stats stats_;
  protocol::LightFrame lastFrame_{};

  // Sender thread only.
  lighting::FrameBackOff backOff_;
  std::uint64_t sentGeneration_ = 0;
  std::uint64_t sentMapVersion_ = 0;
  std::vector<std::uint8_t> localMap_;
  std::uint64_t localMapVersion_ = 0;
  Clock::time_point lastSend_{};
};

}  // namespace zarvix::lighting
