#include "lighting/frame_sender.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"

#include <algorithm>
#include <exception>
#include <string>

namespace zarvix::lighting {

namespace {
constexpr char kSenderStoppedLine[] = "frame sender stopped";
}

FrameSender::FrameSender(const PictureBuffer& picture, std::function<void()> cancelIo, FrameTiming timing)
    : picture_(picture), cancelIo_(std::move(cancelIo)), timing_(timing) {}

FrameSender::~FrameSender() { stop(); }

void FrameSender::start() {
  stop();
  {
    std::lock_guard lock(mutex_);
    accepting_ = true;
  }
  forceSend_.store(true);
  thread_.start([this](const core::StopEvent& stop) { run(stop); }, "zx-sender");
}

core::StopOutcome FrameSender::stop() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  const core::StopOutcome outcome = thread_.stop(core::kThreadStopBound, [this] {
    // A job may be waiting for a device that does not answer.
    if (cancelIo_) cancelIo_();
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  });
  std::lock_guard lock(mutex_);
  jobs_.clear();
  return outcome;
}

void FrameSender::setEncoder(Encoder encoder) {
  {
    std::lock_guard lock(mutex_);
    encoder_ = std::move(encoder);
    ++outputVersion_;
  }
  forceSend_.store(true);
  if (streaming()) wake();
}

void FrameSender::setSend(Send send) {
  {
    std::lock_guard lock(mutex_);
    hasSend_.store(static_cast<bool>(send));
    send_ = std::move(send);
    ++outputVersion_;
  }
  forceSend_.store(true);
  if (streaming()) wake();
}

void FrameSender::setStreaming(bool on) {
  const bool was = streaming_.exchange(on);
  if (on && !was) {
    forceSend_.store(true);
    wake();
  }
}

void FrameSender::notifyPictureChanged() {
  // One wake-up per frame's worth of changes: the sender clears the flag when it takes the
  // picture, and a picture published meanwhile is in what it takes.
  if (!pictureDirty_.exchange(true) && streaming()) wake();
}

void FrameSender::wake() {
  {
    std::lock_guard lock(mutex_);
    wakeRequested_ = true;
  }
  wake_.notify_all();
}

bool FrameSender::post(Job job) {
  if (!job) return false;
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
  return true;
}

FrameSender::Stats FrameSender::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::vector<std::uint8_t> FrameSender::lastFrame() const {
  std::lock_guard lock(mutex_);
  return lastFrame_;
}

void FrameSender::runJobs() {
  // Only the jobs already posted: one posted by a job waits for the next turn, after a frame.
  std::deque<Job> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(jobs_);
  }
  for (Job& job : batch) core::runGuarded("sender job", job);
}

void FrameSender::run(const core::StopEvent& stop) {
  auto next = Clock::now();
  while (!stop.isSet()) {
    runJobs();
    const auto start = Clock::now();
    if (start >= next) {
      if (streaming()) streamTick(start);
      next += timing_.period;
      // After a pause (idle, a long job) the cadence starts again from here: no burst to
      // catch up. After a frame slower than the period (a device that takes 1 ms per
      // report) the next one may go at once: the device sets the pace then.
      if (next < start) next = start + timing_.period;
      next = std::max(next, Clock::now());
    }
    const Clock::time_point wakeAt = nextStreamWake(next);
    std::unique_lock lock(mutex_);
    auto woken = [&] { return !jobs_.empty() || stop.isSet() || wakeRequested_; };
    if (wakeAt == Clock::time_point::max())
      wake_.wait(lock, woken);
    else
      wake_.wait_until(lock, wakeAt, woken);
    wakeRequested_ = false;
  }
  core::debugLog(kSenderStoppedLine);
}

FrameSender::Clock::time_point FrameSender::nextStreamWake(Clock::time_point cadence) const {
  if (!streaming()) return Clock::time_point::max();
  // A new picture goes at the cadence; an unchanged one waits for its keep-alive; neither
  // before a back-off ends.
  const bool news = pictureDirty_.load() || forceSend_.load();
  const Clock::time_point due = news ? cadence : lastSend_ + timing_.keepAlive;
  return std::max({cadence, due, backOff_.until()});
}

void FrameSender::streamTick(Clock::time_point now) {
  if (!backOff_.allows(now)) return;

  pictureDirty_.store(false);
  const std::uint64_t generation = picture_.snapshot(points_);
  std::uint64_t version;
  {
    std::lock_guard lock(mutex_);
    version = outputVersion_;
    if (version != localVersion_) {
      localEncoder_ = encoder_;
      localSend_ = send_;
      localVersion_ = version;
    }
  }
  if (!localSend_) return;
  const bool forced = forceSend_.exchange(false);
  const bool changed = forced || generation != sentGeneration_ || version != sentVersion_;
  const bool keepAlive = !changed && now - lastSend_ >= timing_.keepAlive;
  if (!changed && !keepAlive) return;

  if (localEncoder_)
    localEncoder_(points_, bytes_);
  else
    encodeScaledPoints(points_, bytes_);
  const int result = bytes_.empty() ? kFrameNotSent : localSend_(bytes_);

  if (result == kFrameSent || result == kFrameNotSent) {
    // Nowhere to send counts as handled too: the thread sleeps until the next change or
    // keep-alive instead of trying again at every turn.
    sentGeneration_ = generation;
    sentVersion_ = version;
    lastSend_ = now;
    std::lock_guard lock(mutex_);
    if (result == kFrameNotSent) {
      ++stats_.framesNotSent;
      return;
    }
    ++stats_.framesSent;
    if (keepAlive) ++stats_.keepAlives;
    lastFrame_ = bytes_;
    return;
  }
  // Not taken: the same picture is due again.
  if (forced) forceSend_.store(true);
  if (changed) pictureDirty_.store(true);
  if (result == kFrameDropped) {
    ZARVIX_DEBUG_LOG(kFrameDroppedLine);
    std::lock_guard lock(mutex_);
    ++stats_.framesDropped;
    return;
  }
  backOff_.failed(now);
  std::lock_guard lock(mutex_);
  ++stats_.framesFailed;
}

}  // namespace zarvix::lighting
