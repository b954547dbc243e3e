#pragma once

// The main window's twenty worker slots (discovery in slot 0, the audio daemon in 1,
// the light synchronisation in 8). At the end every slot is told to stop and waited
// for within its bound; a thread is never killed.

#include "core/worker_thread.h"

#include <array>
#include <functional>

namespace zarvix::shell {

inline constexpr int kWorkerSlotCount = 20;
inline constexpr int kDiscoverySlot = 0;
inline constexpr int kAudioDaemonSlot = 1;
inline constexpr int kLightSyncSlot = 8;

class WorkerSlots {
 public:
  // Asks the thread to stop and waits for it within its bound.
  using Stop = std::function<core::StopOutcome()>;

  // False for a slot outside 0..19 or already taken.
  bool occupy(int slot, Stop stop);
  bool occupied(int slot) const;
  // Every slot in order, with one debug line per slot; the slots are free afterwards.
  void stopAll();

 private:
  std::array<Stop, kWorkerSlotCount> slots_;
};

}  // namespace zarvix::shell
