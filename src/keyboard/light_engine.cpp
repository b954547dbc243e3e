/*
 * A keyboard lighting engine whose setters, called from any thread, leave their values in inputs_
 * under inputMutex_. Each tick on the render side first takes those inputs, then draws the current
 * mode's frame into state_: the music renderer, a whole-device effect, a per-mode frame procedure
 * or the colour sequence. Key effects are then laid over the result. The finished colours are
 * published to picture_ under pictureMutex_, with serial_ counting each change so that readers can
 * skip unchanged pictures.
 */
#include "keyboard/light_engine.h"

#include "keyboard/effect_ripple.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zarvix::keyboard {

namespace {

// Milliseconds of the steady clock cut to 32 bits, so the value wraps after about 49.7 days.
std::uint32_t steadyMillis() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The modes that are exactly one of the whole-device steps of every device kind.
lighting::BaseEffect wholeDeviceEffect(int mode) {
  // Any mode not listed returns None and is drawn by the music renderer, a frame procedure or the
  // sequence instead.
  switch (mode) {
    case 4: return lighting::BaseEffect::ColourCycle;
    case 23: return lighting::BaseEffect::Blink;
    case 26: return lighting::BaseEffect::FourColourBreathing;
    case 27: return lighting::BaseEffect::FourColourBlink;
    case 28: return lighting::BaseEffect::Off;
    default: return lighting::BaseEffect::None;
  }
}

}  // namespace

profile::LightInfo clampedLightInfo(profile::LightInfo info) {
  // Each level is capped at its table's last index, so a hand-edited value cannot index past the
  // brightness or speed tables.
  info.light = std::min<std::uint8_t>(info.light, lighting::kBrightnessLevelCount - 1);
  info.speed = std::min<std::uint8_t>(info.speed, lighting::kSpeedLevelCount - 1);
  return info;
}

// whole_ calls through millis_ rather than holding a copy, so a clock set later through
// setMillisClock also drives the whole-device effect.
LightEngine::LightEngine() : millis_(steadyMillis) {
  whole_.setPointCount(lighting::kKeyColourCount);
  whole_.setMillisClock([this] { return millis_(); });
  music_.restart();
}

bool LightEngine::applyLightSettings(const LightSettings& settings) {
  std::lock_guard lock(inputMutex_);
  // Compared with the mode applied before this call: the profile already holds the new one.
  const int mode = settings.info.selectItem;
  // Going from mode 4 to mode 4 keeps the running effect, while 4 to 23 restarts it. The custom
  // colour mode restarts on every call so that its colours are reloaded.
  const bool restart = mode != inputs_.appliedMode || mode == kCustomColourMode;
  inputs_.appliedMode = mode;
  inputs_.settings = settings;
  inputs_.settings.info = clampedLightInfo(settings.info);
  inputs_.settingsChanged = true;
  // ORed so that a restart requested earlier and not yet taken by a tick stays pending.
  inputs_.restart = inputs_.restart || restart;
  // A restart empties the level store now, not at the next tick, so levels that arrive
  // in between are kept.
  if (restart) inputs_.levels = {};
  return restart;
}

void LightEngine::restartEffect() {
  std::lock_guard lock(inputMutex_);
  inputs_.restart = true;
  inputs_.levels = {};
}

void LightEngine::setCustomColours(const std::vector<profile::CustomLightColor>& colours) {
  std::lock_guard lock(inputMutex_);
  inputs_.customColours = colours;
  inputs_.customColoursChanged = true;
}

void LightEngine::setExternalColour(const ExternalColour& values) {
  std::lock_guard lock(inputMutex_);
  inputs_.external = values;
}

void LightEngine::setMusicLevels(std::span<const std::int32_t> values) {
  // The values are converted before the lock is taken, so only the store and the beat check run
  // under it.
  const MusicLevels levels = musicLevelsFrom(values);
  std::lock_guard lock(inputMutex_);
  inputs_.levels = levels;
  const auto& info = inputs_.settings.info;
  // Beats are counted only in music mode with audio mode 2. The seed request is taken by the next
  // takeInputs, which seeds a ripple at kBeatSeedKey.
  if (info.selectItem == kMusicMode && inputs_.settings.audio.audioMode == 2 && addBeat(inputs_.beatTotal, levels))
    inputs_.rippleSeed = true;
}

lighting::KeyColourList LightEngine::picture() const {
  std::lock_guard lock(pictureMutex_);
  return picture_;
}

std::uint64_t LightEngine::pictureSerial() const {
  std::lock_guard lock(pictureMutex_);
  return serial_;
}

profile::LightInfo LightEngine::lightInfo() const {
  std::lock_guard lock(inputMutex_);
  return inputs_.settings.info;
}

bool LightEngine::streamsFrames() const {
  const int mode = lightInfo().selectItem;
  return mode == kMusicMode || mode == kExternalColourMode;
}

// An empty clock falls back to the steady clock, so millis_ can always be called.
void LightEngine::setMillisClock(MillisClock clock) { millis_ = clock ? std::move(clock) : MillisClock(steadyMillis); }

void LightEngine::setRandomSeed(std::uint32_t seed) {
  std::lock_guard lock(inputMutex_);
  inputs_.seed = seed;
}

std::uint32_t LightEngine::beatTotal() const {
  std::lock_guard lock(inputMutex_);
  return inputs_.beatTotal;
}

void LightEngine::setBeatTotal(std::uint32_t total) {
  std::lock_guard lock(inputMutex_);
  inputs_.beatTotal = total;
}

// Copies the pending inputs under the lock and applies them afterwards, keeping the lock short.
// The order matters: new settings load first, then custom colours override the settings' own, then
// a restart runs. After that a settings change resets the hue for mode 24 and the phase, custom
// colours are reloaded, and the ripple seed comes last.
void LightEngine::takeInputs() {
  bool restart = false, seed = false;
  std::optional<LightSettings> settings;
  std::optional<std::vector<profile::CustomLightColor>> custom;
  {
    std::lock_guard lock(inputMutex_);
    if (inputs_.settingsChanged) {
      settings = inputs_.settings;
      inputs_.settingsChanged = false;
    }
    if (inputs_.customColoursChanged) {
      // Cleared after the move, since a moved-from vector's contents are not specified.
      custom = std::move(inputs_.customColours);
      inputs_.customColours.clear();
      inputs_.customColoursChanged = false;
    }
    if (inputs_.seed) {
      state_.random.seed(*inputs_.seed);
      inputs_.seed.reset();
    }
    restart = std::exchange(inputs_.restart, false);
    seed = std::exchange(inputs_.rippleSeed, false);
    external_ = inputs_.external;
  }
  if (settings) {
    info_ = settings->info;
    audio_ = settings->audio;
    customColours_ = settings->customColours;
    keyEffects_.load(settings->keyEffects);
    sequence_.load(settings->sequence);
    whole_.setRecord(info_);
  }
  // Colours from setCustomColours win over those in settings taken in the same tick.
  if (custom) customColours_ = std::move(*custom);
  if (restart) restartNow();
  if (settings) {
    if (info_.selectItem == 24) state_.hue.fill(0);
    state_.phase = 0;
  }
  if ((custom || restart) && info_.selectItem == kCustomColourMode) loadCustomColours(customColours_);
  if (seed) seedRipple(state_.planes, kBeatSeedKey);
}

void LightEngine::restartNow() {
  restartEffectState(state_, info_.selectItem);
  music_.restart();
  whole_.restartEffect();
  steps_.reset();
}

void LightEngine::loadCustomColours(const std::vector<profile::CustomLightColor>& colours) {
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    const profile::CustomLightColor c = std::size_t(k) < colours.size() ? colours[std::size_t(k)] : profile::CustomLightColor{};
    auto& out = state_.colours[std::size_t(k)];
    out.red = c.red;
    out.green = c.green;
    out.blue = c.blue;
  }
}

void LightEngine::runWholeDevice(lighting::BaseEffect effect, const FrameInputs&) {
  whole_.runStep(effect);
  const auto frame = whole_.frame();
  for (std::size_t k = 0; k < state_.colours.size() && k < frame.size(); ++k) {
    const std::uint32_t v = frame[k];
    // The low byte fills the colour's first field and the high byte its fourth, so 0x04030201
    // becomes {1, 2, 3, 4}.
    state_.colours[k] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  }
}

void LightEngine::drawFrame(int mode, const FrameInputs& in) {
  if (mode == kMusicMode) {
    // The store is emptied by every frame; a frame without new levels sees zeros.
    MusicLevels levels;
    {
      std::lock_guard lock(inputMutex_);
      // Taking the levels empties the store, so a second frame drawn in the same tick sees zeros.
      levels = std::exchange(inputs_.levels, MusicLevels{});
    }
    renderMusicFrame(state_, music_, in, audio_, levels);
    return;
  }
  if (const auto effect = wholeDeviceEffect(mode); effect != lighting::BaseEffect::None) {
    runWholeDevice(effect, in);
    return;
  }
  runFrameProcedure(mode, state_, in, external_);
}

bool LightEngine::render(int ticks, lighting::KeyColourList& picture) {
  const bool changed = tick(ticks);
  picture = state_.colours;
  return changed;
}

bool LightEngine::tick(int ticks) {
  takeInputs();
  const int mode = info_.selectItem;
  const FrameInputs in{info_, lighting::brightnessLevel(info_.light)};
  const std::uint32_t now = millis_();
  // Modes with no frame of their own fall through to the colour sequence, which runs by time
  // instead of ticks.
  const bool ownFrame = mode == kMusicMode || hasFrameProcedure(mode) || wholeDeviceEffect(mode) != lighting::BaseEffect::None;
  if (ownFrame) {
    // Every frame a late or deliberately slow wake-up made due, so the effect keeps its
    // speed; a threshold of 0 draws once per call, whatever the ticks.
    const int threshold = lighting::modeSpeedTicks(mode, info_.speed);
    // steps_ accumulates the ticks and returns how many thresholds they crossed. With threshold 4
    // and 10 ticks, for instance, it draws two frames and carries the rest.
    for (int due = threshold <= 0 ? 1 : steps_.add(ticks, threshold); due > 0; --due) drawFrame(mode, in);
  } else {
    sequence_.step(state_.colours, now, info_.speed);
  }
  keyEffects_.step(state_.colours, now);
  std::lock_guard lock(pictureMutex_);
  // When serial_ is still 0, a picture equal to the default one is published anyway, so the first
  // tick always reports a change.
  if (picture_ == state_.colours && serial_ != 0) return false;
  picture_ = state_.colours;
  ++serial_;
  return true;
}

}  // namespace zarvix::keyboard
