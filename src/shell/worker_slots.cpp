/*
 * Keeps one stop function per worker slot. occupy fills only a free slot, and stopAll empties the
 * slots in index order, calling each stop function and logging its outcome.
 */
#include "shell/worker_slots.h"

#include "core/debug_log.h"

#include <string>

namespace zarvix::shell {

bool WorkerSlots::occupy(int slot, Stop stop) {
  // A null Stop is refused, so an occupied slot always has something to call.
  if (slot < 0 || slot >= kWorkerSlotCount || slots_[std::size_t(slot)] || !stop) return false;
  slots_[std::size_t(slot)] = std::move(stop);
  return true;
}

bool WorkerSlots::occupied(int slot) const {
  return slot >= 0 && slot < kWorkerSlotCount && bool(slots_[std::size_t(slot)]);
}

void WorkerSlots::stopAll() {
  for (int i = 0; i < kWorkerSlotCount; ++i) {
    // The slot is cleared before its stop call runs, so it is already free afterwards.
    Stop stop = std::move(slots_[std::size_t(i)]);
    slots_[std::size_t(i)] = nullptr;
    if (!stop) {
      // An empty slot has nothing to wait for.
      ZARVIX_DEBUG_LOG("错误\n");
      ZARVIX_DEBUG_LOG(std::to_string(i));
      continue;
    }
    if (stop() == core::StopOutcome::TimedOut)
      ZARVIX_DEBUG_LOG("所有对象处于非激发状态，超时\n");
    else
      ZARVIX_DEBUG_LOG("所有对象处于激发状态\n");
  }
}

}  // namespace zarvix::shell
