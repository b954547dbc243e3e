/*
 * Each put or drop changes the waiting batch under one mutex, and take hands over the whole batch
 * at once and leaves an empty one, so a write put after a take waits for the next take.
 */
#include "keyboard/pending_lighting_writes.h"

#include <utility>

namespace zarvix::keyboard {

void PendingLightingWrites::putSettings(std::uint8_t profile, const KeyboardSettingsBlock& block,
                                        std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  // A second put for the same profile replaces both block and ticket, so the batch keeps only the
  // newest ticket of each profile.
  waiting_.settings[profile] = block;
  waiting_.settingsTickets[profile] = ticket;
}

void PendingLightingWrites::putColourTable(std::uint8_t group, std::vector<std::uint8_t> table) {
  std::lock_guard lock(mutex_);
  waiting_.colourTables[group] = std::move(table);
}

void PendingLightingWrites::dropSettings(std::uint8_t profile) {
  std::lock_guard lock(mutex_);
  waiting_.settings.erase(profile);
  waiting_.settingsTickets.erase(profile);
}

PendingLightingWrites::Batch PendingLightingWrites::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(waiting_, Batch{});
}

}  // namespace zarvix::keyboard
