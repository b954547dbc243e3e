#include "lighting/frame_sender.h"

#include "core/debug_log.h"
#include "protocol/command_channel.h"

#include <algorithm>
#include <exception>

namespace zarvix::lighting {

namespace {
constexpr char kSenderStoppedLine[] = "keyboard frame sender stopped";
}

FrameSender::FrameSender(transport::HidChannel& channel, const KeyPictureBuffer& picture)
    : channel_(channel), picture_(picture) {}

FrameSender::~FrameSender() { stop(); }

void FrameSender::start() {
  stop();
  {
    std::lock_guard lock(mutex_);
    accepting_ = true;
  }
  forceSend_.store(true);
  thread_.start([this](const core::StopEvent& stop) { run(stop); });
}

core::StopOutcome FrameSender::stop() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  const core::StopOutcome outcome = thread_.stop(core::kThreadStopBound, [this] {
    // A job may be waiting for a receiver that does not answer.
    channel_.wiredDevice().cancelPendingIo();
    channel_.receiverDevice().cancelPendingIo();
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  });
  std::lock_guard lock(mutex_);
  jobs_.clear();
  return outcome;
}

void FrameSender::setLedSlotMap(std::vector<std::uint8_t> map) {
  std::lock_guard lock(mutex_);
  ledSlotMap_ = std::move(map);
  ++mapVersion_;
}

void FrameSender::setStreaming(bool on) {
  const bool was = streaming_.exchange(on);
  if (on && !was) {
    forceSend_.store(true);
    wake();
  }
}

void FrameSender::notifyPictureChanged() {
  pictureDirty_.store(true);
  if (streaming_.load()) wake();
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

protocol::LightFrame FrameSender::lastFrame() const {
  std::lock_guard lock(mutex_);
  return lastFrame_;
}

void FrameSender::runJobs() {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      core::debugLog(std::string("keyboard sender job failed: ") + e.what());
    } catch (...) {
      core::debugLog("keyboard sender job failed");
    }
  }
}

void FrameSender::run(const core::StopEvent& stop) {
  auto next = Clock::now();
  while (!stop.isSet()) {
    runJobs();
    auto now = Clock::now();
    if (now >= next) {
      if (streaming_.load()) streamTick(now);
      next += kFramePeriod;
      now = Clock::now();
      // Late (a slow device or a long job): keep the cadence instead of catching up in a burst.
      if (next <= now) next = now + kFramePeriod;
    }
    // Sleep until the stream has something to do: a new picture (at the cadence), the
    // keep-alive, or a retry after a drop; an idle keyboard costs no wake-ups.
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
  if (!streaming_.load()) return Clock::time_point::max();
  if (pictureDirty_.load() || forceSend_.load() || !backOff_.allows(Clock::now())) return cadence;
  return std::max(cadence, lastSend_ + kFrameKeepAlive);
}

void FrameSender::streamTick(Clock::time_point now) {
  // Nothing is streamed through the receiver, so nothing there can fail or back off.
  if (!channel_.isOpen() || channel_.mode() == transport::ChannelMode::Receiver) return;
  if (!backOff_.allows(now)) return;

  pictureDirty_.store(false);
  KeyColourList picture;
  const std::uint64_t generation = picture_.snapshot(picture);
  std::uint64_t mapVersion;
  {
    std::lock_guard lock(mutex_);
    mapVersion = mapVersion_;
    if (mapVersion != localMapVersion_) {
      localMap_ = ledSlotMap_;
      localMapVersion_ = mapVersion;
    }
  }
  const bool forced = forceSend_.exchange(false);
  const bool changed = forced || generation != sentGeneration_ || mapVersion != sentMapVersion_;
  const bool keepAlive = !changed && now - lastSend_ >= kFrameKeepAlive;
  if (!changed && !keepAlive) return;

  if (channel_.busy()) {
    ZARVIX_DEBUG_LOG(kFrameDroppedLine);
    if (forced) forceSend_.store(true);
    if (changed) pictureDirty_.store(true);
    std::lock_guard lock(mutex_);
    ++stats_.framesDropped;
    return;
  }

  protocol::LightFrame frame;
  buildLightFrame(picture, localMap_, frame);
  protocol::CommandChannel commands(channel_);
  const int result = commands.streamFrame(frame);
  if (result != protocol::kCommandOk) {
    backOff_.failed(now);
    if (forced) forceSend_.store(true);
    if (changed) pictureDirty_.store(true);
    std::lock_guard lock(mutex_);
    ++stats_.framesFailed;
    return;
  }
  sentGeneration_ = generation;
  sentMapVersion_ = mapVersion;
  lastSend_ = now;
  std::lock_guard lock(mutex_);
  ++stats_.framesSent;
  if (keepAlive) ++stats_.keepAlives;
  lastFrame_ = frame;
}

}  // namespace zarvix::lighting
