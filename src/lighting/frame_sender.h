#pragma once

// A device's sender thread: streams the device's light picture at the frame cadence and
// runs the device work that may wait on the device (battery, link, uploads), so the UI
// thread never waits for USB.
//
// How a picture reaches the device is the kind's: an encoder turns it into the frame's
// bytes and a send function hands those to the device; without a send function nothing
// is streamed. A frame goes out when the picture changed, and an unchanged one again after
// the keep-alive interval (devices fall back to their own lighting when the stream stops).
// A frame that meets a running command is dropped, not queued: the next turn sends the
// newest picture. After a failed send the stream pauses for the back-off. Jobs run between
// frames, in posting order. While nothing changes the thread sleeps.

#include "core/worker_thread.h"
#include "lighting/frame_picture.h"
#include "lighting/light_stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace zarvix::lighting {

inline constexpr std::chrono::milliseconds kFramePeriod{5};
inline constexpr std::chrono::milliseconds kFrameKeepAlive{250};
inline constexpr char kFrameDroppedLine[] = "放弃灯光数据";

struct FrameTiming {
  std::chrono::milliseconds period = kFramePeriod;        // at most one frame per period
  std::chrono::milliseconds keepAlive = kFrameKeepAlive;  // an unchanged picture goes again
};

class FrameSender {
 public:
  using Clock = std::chrono::steady_clock;
  using Job = std::function<void()>;
  using Encoder = std::function<void(std::span<const KeyColour> picture, std::vector<std::uint8_t>& bytes)>;
  // kFrameSent, kFrameDropped, kFrameNotSent, or the command result of a failure.
  using Send = std::function<int(std::span<const std::uint8_t> bytes)>;

  struct Stats {
    std::uint64_t framesSent = 0;     // whole frames the device took
    std::uint64_t keepAlives = 0;     // of those, resends of an unchanged picture
    std::uint64_t framesDropped = 0;  // met a running command
    std::uint64_t framesFailed = 0;   // the send failed: back-off follows
    std::uint64_t framesNotSent = 0;  // nowhere to send them (closed channel, receiver)
  };

  // `picture` must outlive the sender. `cancelIo` ends a job's wait on the device when the
  // sender stops.
  explicit FrameSender(const PictureBuffer& picture, std::function<void()> cancelIo = {},
                       FrameTiming timing = {});
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  void start();
  core::StopOutcome stop();
  bool running() const { return thread_.running(); }

  // Both may change while the sender runs; the picture goes out again with the new ones.
  // Without an encoder the points are sent as they are (encodeScaledPoints).
  void setEncoder(Encoder encoder);
  void setSend(Send send);

  // The device object's decision (lighting given to the software, a streamed mode, by
  // cable). Turning it on sends the current picture at the next turn.
  void setStreaming(bool on);
  // Streaming is on and there is a way to send.
  bool streaming() const { return streaming_.load() && hasSend_.load(); }
  // The light thread published a new picture. While streaming, the sender sleeps until
  // this, a job or the keep-alive: it does not poll the picture.
  void notifyPictureChanged();

  // Runs `job` on the sender thread, in posting order, between frames. False (job
  // dropped) when the sender is not running.
  bool post(Job job);

  Stats stats() const;
  // The bytes last handed to the device.
  std::vector<std::uint8_t> lastFrame() const;

 private:
  void run(const core::StopEvent& stop);
  void runJobs();
  void streamTick(Clock::time_point now);
  // Sender thread: when the stream needs the thread next (max() while not streaming).
  Clock::time_point nextStreamWake(Clock::time_point cadence) const;
  void wake();

  const PictureBuffer& picture_;
  const std::function<void()> cancelIo_;
  const FrameTiming timing_;
  core::WorkerThread thread_;
  std::atomic<bool> streaming_{false};
  std::atomic<bool> hasSend_{false};
  std::atomic<bool> forceSend_{true};
  std::atomic<bool> pictureDirty_{true};

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable wake_;
  Encoder encoder_;
  Send send_;
  std::uint64_t outputVersion_ = 0;  // counts encoder and send changes
  std::deque<Job> jobs_;
  bool wakeRequested_ = false;
  bool accepting_ = false;
  Stats stats_;
  std::vector<std::uint8_t> lastFrame_;

  // Sender thread only.
  FrameBackOff backOff_;
  Encoder localEncoder_;
  Send localSend_;
  std::uint64_t localVersion_ = ~std::uint64_t{0};
  std::uint64_t sentGeneration_ = 0;
  std::uint64_t sentVersion_ = 0;
  std::vector<KeyColour> points_;
  std::vector<std::uint8_t> bytes_;
  Clock::time_point lastSend_{};
};

}  // namespace zarvix::lighting
