#pragma once

// The keyboard's software lighting engine: the light thread calls tick() once per
// kLightTickPeriod and reads nothing else; the UI thread hands its changes over through
// the setters below, which only store them under a small lock for the next tick. The
// picture is published whole after each tick, so readers never see a half-drawn frame.

#include "lighting/light_state.h"
#include "lighting/step_pacer.h"
#include "keyboard/effect_frames.h"
#include "lighting/effect_key_overlays.h"
#include "keyboard/effect_state.h"
#include "lighting/key_colour_list.h"
#include "keyboard/music_styles.h"
#include "profile/profile_records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace zarvix::keyboard {

inline constexpr int kCustomColourMode = 20;
inline constexpr int kMusicMode = 29;
inline constexpr int kExternalColourMode = 30;

// Everything ApplyLightSettings takes from the profile.
struct LightSettings {
  profile::LightInfo info;
  profile::AudioLightInfo audio;
  std::vector<profile::CustomLightColor> customColours;  // the current group, per key
  std::vector<profile::LightListEntry> keyEffects;
  std::vector<profile::LightEffectStep> sequence;
};

class LightEngine {
 public:
  using MillisClock = std::function<std::uint32_t()>;

  LightEngine();
  LightEngine(const LightEngine&) = delete;
  LightEngine& operator=(const LightEngine&) = delete;

  // ---- UI thread ----
  // ApplyLightSettings: the effect restarts when the mode differs from the one applied
  // before (or is 20); the key effects and the sequence always restart. True when the
  // effect restarts.
  bool applyLightSettings(const LightSettings& settings);
  // Restarts the effect of the current mode at the next tick.
  void restartEffect();
  // Mode 20's colours after a single key changed or the group was reset.
  void setCustomColours(const std::vector<profile::CustomLightColor>& colours);
  // Mode 30: red, green, blue and three further values.
  void setExternalColour(const ExternalColour& values);
  // Mode 29's levels: the first 25 values. In mode 29 style 2 the beat is measured here.
  void setMusicLevels(std::span<const std::int32_t> values);

  // ---- readers (any thread) ----
  lighting::KeyColourList picture() const;
  // Counts the published pictures that differed from the one before.
  std::uint64_t pictureSerial() const;
  profile::LightInfo lightInfo() const;
  // Modes 29 and 30 are drawn here and streamed to the keyboard.
  bool streamsFrames() const;

  // ---- light thread ----
  // Counts `ticks` and, when the mode's tick threshold is reached, draws one frame; the
  // sequence and the key effects run on every call. Then publishes the picture; true
  // when it differs from the one published before.
  bool tick(int ticks = 1);
  // tick() and a copy of the picture: fits the keyboard device's picture renderer.
  bool render(int ticks, lighting::KeyColourList& picture);

  // For tests and benchmarks; set the clock before the light thread starts.
  void setMillisClock(MillisClock clock);
  void setRandomSeed(std::uint32_t seed);
  std::uint32_t beatTotal() const;
  void setBeatTotal(std::uint32_t total);

 private:
  struct Inputs {
    LightSettings settings;
    bool settingsChanged = false;
    bool restart = false;
    bool customColoursChanged = false;
    std::vector<profile::CustomLightColor> customColours;
    ExternalColour external{};
    MusicLevels levels{};
    bool rippleSeed = false;
    std::uint32_t beatTotal = 0;
    int appliedMode = -1;
    std::optional<std::uint32_t> seed;
  };

  void takeInputs();
  void restartNow();
  void loadCustomColours(const std::vector<profile::CustomLightColor>& colours);
  void drawFrame(int mode, const FrameInputs& in);
  void runWholeDevice(lighting::BaseEffect effect, const FrameInputs& in);

  // UI side, guarded by inputMutex_.
  mutable std::mutex inputMutex_;
  Inputs inputs_;

  // Light thread side.
  profile::LightInfo info_;
  profile::AudioLightInfo audio_;
  std::vector<profile::CustomLightColor> customColours_;
  EffectState state_;
  MusicState music_;
  ExternalColour external_{};
  lighting::KeyEffectList keyEffects_;
  lighting::LightSequence sequence_;
  lighting::LightState whole_;
  lighting::StepPacer steps_;
  MillisClock millis_;

  mutable std::mutex pictureMutex_;
  lighting::KeyColourList picture_{};
  std::uint64_t serial_ = 0;
  profile::LightInfo publishedInfo_;
};

// LightInfo with brightness and speed clamped to 0..4 (the tables have five levels).
profile::LightInfo clampedLightInfo(profile::LightInfo info);

}  // namespace zarvix::keyboard
