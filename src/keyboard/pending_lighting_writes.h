#pragma once

// The lighting writes that wait for the keyboard's sender thread: at most one settings
// block per on-board profile and one colour table per custom group. A newer write
// replaces the waiting one, so a slider drag sends its newest value rather than every
// step in between, and the last value always goes out. Any thread may put and take.
//
// A settings block may carry a ticket (a number that grows with every request): the batch
// names the newest ticket each block carries, so whoever waits for an older request
// learns that this block carried it too.

#include "keyboard/keyboard_records.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace zarvix::keyboard {

class PendingLightingWrites {
 public:
  struct Batch {
    std::map<std::uint8_t, KeyboardSettingsBlock> settings;       // by profile
    std::map<std::uint8_t, std::uint64_t> settingsTickets;         // by profile
    std::map<std::uint8_t, std::vector<std::uint8_t>> colourTables;  // by group
    bool empty() const { return settings.empty() && colourTables.empty(); }
  };

  void putSettings(std::uint8_t profile, const KeyboardSettingsBlock& block, std::uint64_t ticket = 0);
  void putColourTable(std::uint8_t group, std::vector<std::uint8_t> table);
  // A block written some other way since is newer than the waiting one.
  void dropSettings(std::uint8_t profile);
  // Everything waiting; the caller sends the settings before the colour tables.
  Batch take();

 private:
  std::mutex mutex_;
  Batch waiting_;
};

}  // namespace zarvix::keyboard
