#pragma once

// Effects that come from the profile rather than from the lighting mode: one effect per
// key on top of the mode's frame, and a user light sequence that replaces the frame in
// the modes without a procedure of their own. Both run on every tick of the light
// thread and only write the picture.

#include "lighting/key_colour_list.h"
#include "profile/profile_records.h"

#include <cstdint>
#include <vector>

namespace zarvix::lighting {

class KeyEffectList {
 public:
  // Replaces the list and resets every working counter.
  void load(const std::vector<profile::LightListEntry>& entries);
  // Entry i draws key i; null entries draw nothing.
  void step(KeyColourList& picture, std::uint32_t nowMs);
  bool empty() const { return entries_.empty(); }

 private:
  struct Working {
    std::uint8_t counter = 0;
    std::uint8_t hue = 0;
    bool on = false;
    bool timed = false;
    std::uint32_t lastToggleMs = 0;
  };
  std::vector<profile::LightListEntry> entries_;
  std::vector<Working> working_;
};

class LightSequence {
 public:
  // Replaces the steps and restarts at step 0.
  void load(const std::vector<profile::LightEffectStep>& steps);
  // One call of the sequence: draws the whole picture. `deviceSpeed` paces its blinks.
  void step(KeyColourList& picture, std::uint32_t nowMs, int deviceSpeed);
  std::size_t stepIndex() const { return index_; }

 private:
  std::vector<profile::LightEffectStep> steps_;
  std::size_t index_ = 0;
  bool started_ = false;
  std::uint32_t stepStartMs_ = 0;
  std::uint8_t calls_ = 0;
  std::uint8_t phase_ = 0;
  bool blinkOn_ = false;
  std::uint32_t blinkTimeMs_ = 0;
  std::uint8_t blinkHue_ = 0;
};

}  // namespace zarvix::lighting
