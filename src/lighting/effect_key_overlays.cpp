/*
 * Runs the profile's per-key effects and its user light sequence as stepwise animations that write
 * colour and intensity into a KeyColourList. KeyEffectList keeps one profile entry and one Working
 * state per key: load sets both, and each step advances every present entry's state and rewrites
 * that key only. LightSequence plays its steps in order, each for its own time in milliseconds,
 * and redraws the whole picture. Both depend on load being called before step, and both take their
 * pacing from the shared tables.
 */
#include "lighting/effect_key_overlays.h"

#include "lighting/effect_tables.h"

#include <algorithm>

namespace zarvix::lighting {

namespace {

enum KeyEffectType : std::uint8_t { kBreathing = 0, kStatic = 1, kBlinking = 2, kCycling = 3, kOff = 4 };
enum SequenceType : std::uint8_t { kSeqBreathing = 0, kSeqStatic = 1, kSeqBlink = 2, kSeqWave = 4, kSeqCycle = 5 };
constexpr std::array<std::uint8_t, 5> kCycleCalls = {5, 4, 3, 2, 1};

KeyColour colourAt(Rgb c, std::uint8_t intensity) { return {c.r, c.g, c.b, intensity}; }

template <typename Entry>
Rgb ownColour(const Entry& e) {
  return {e.red, e.green, e.blue};
}

int clampedSpeed(int speed) { return std::clamp(speed, 0, kSpeedLevelCount - 1); }

}  // namespace

void KeyEffectList::load(const std::vector<profile::LightListEntry>& entries) {
  // Entries past kKeyColourCount are dropped, and each kept entry gets a fresh default Working
  // state, so a reload always restarts every key's animation.
  entries_.assign(entries.begin(), entries.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(entries.size()), kKeyColourCount));
  working_.assign(entries_.size(), {});
}

void KeyEffectList::step(KeyColourList& picture, std::uint32_t nowMs) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    // An absent entry leaves whatever colour that key already had in the picture.
    if (!e.present) continue;
    auto& w = working_[i];
    auto& out = picture[i];
    const std::uint8_t level = brightnessLevel(e.brightness);
    const int speed = clampedSpeed(e.speed);
    switch (e.mode) {
      case kBreathing:
        // The counter moves speed + 4 per call over the 128-point curve. At speed 0 that is 4 per
        // call, so about 32 calls per breath; at speed 4 it is 8, so about 16 calls.
        w.counter = static_cast<std::uint8_t>(w.counter + speed + 4);
        if (w.counter >= kBreathCurveLength) {
          w.counter = 0;
          w.hue = static_cast<std::uint8_t>(w.hue + 1);
          if (w.hue > kColourWheelHues) w.hue = kColourWheelHues - 1;
        }
        // The intensity is the curve value scaled by the level, e.g. curve 255 at level 160 gives
        // 255 x 160 >> 8 = 159.
        out = colourAt(e.multiColor ? colourWheel(w.hue) : ownColour(e), scaleByte(breathCurve(w.counter), level));
        break;
      case kStatic: out = colourAt(ownColour(e), level); break;
      case kCycling:
        // The hue advances once every blinkUnits(speed) calls, e.g. every 28 calls at speed 0 and
        // every 7 at speed 4, and wraps from 191 to 0.
        if (++w.counter >= blinkUnits(speed)) {
          w.counter = 0;
          w.hue = w.hue + 1 >= kColourWheelHues ? 0 : static_cast<std::uint8_t>(w.hue + 1);
        }
        out = colourAt(colourWheel(w.hue), level);
        break;
      case kBlinking:
        // The first call only records the time, so the first toggle comes one full period later:
        // 28 x 200 = 5600 ms at speed 0.
        if (!w.timed) {
          w.timed = true;
          w.lastToggleMs = nowMs;
        }
        // The unsigned subtraction still gives the elapsed time when nowMs wraps past its maximum.
        if (nowMs - w.lastToggleMs >= std::uint32_t(blinkPeriodMs(speed))) {
          w.on = !w.on;
          w.lastToggleMs = nowMs;
          w.hue = static_cast<std::uint8_t>(w.hue + 14);
          if (w.hue > kColourWheelHues - 1) w.hue = 0;
        }
        out = w.on ? colourAt(e.multiColor ? colourWheel(w.hue) : ownColour(e), level) : KeyColour{};
        break;
      case kOff: out = {}; break;
      // Unknown modes leave the key as the frame drew it.
      default: break;
    }
  }
}

void LightSequence::load(const std::vector<profile::LightEffectStep>& steps) {
  steps_ = steps;
  index_ = 0;
  started_ = false;
  calls_ = 0;
  phase_ = 0;
  blinkOn_ = false;
  blinkTimeMs_ = 0;
  blinkHue_ = 0;
}

void LightSequence::step(KeyColourList& picture, std::uint32_t nowMs, int deviceSpeed) {
  // A reload always resets index_, and this check keeps it inside steps_ on every call.
  if (index_ >= steps_.size()) index_ = 0;
  if (steps_.empty()) {
    picture.fill({});
    return;
  }
  // The step timer and the blink timer start at the first call after load, not at load itself.
  if (!started_) {
    started_ = true;
    stepStartMs_ = nowMs;
    blinkTimeMs_ = nowMs;
  }
  const profile::LightEffectStep st = steps_[index_];
  const int speed = clampedSpeed(st.speed);
  const int calls = blinkUnits(speed);
  const std::uint8_t level = brightnessLevel(st.brightness);
  // calls_ counts calls since the last redraw. Most modes redraw only when it reaches their count,
  // and on the other calls they leave the picture untouched.
  calls_ = static_cast<std::uint8_t>(calls_ + 1);
  auto fill = [&](Rgb c, std::uint8_t intensity) { picture.fill(colourAt(c, intensity)); };
  switch (st.mode) {
    case kSeqBreathing:
      if (calls_ >= calls) {
        phase_ = phase_ + 1 >= kBreathCurveLength ? 0 : static_cast<std::uint8_t>(phase_ + 1);
        calls_ = 0;
        // In multicolour mode, breathing always uses wheel hue 0.
        fill(st.multiColor ? colourWheel(0) : ownColour(st), scaleByte(breathCurve(phase_), level));
      }
      break;
    case kSeqStatic:
      if (calls_ >= calls) {
        phase_ = phase_ + 1 > 8 ? 0 : static_cast<std::uint8_t>(phase_ + 1);
        calls_ = 0;
        fill(ownColour(st), level);
      }
      break;
    case kSeqBlink:
      phase_ = phase_ + 1 >= kBreathCurveLength ? 0 : static_cast<std::uint8_t>(phase_ + 1);
      if (calls_ >= calls) calls_ = 0;
      // The blink is paced by the device speed, not by the step's own speed. Its hue is the phase
      // plus 14, which is set to 0 when it passes 191.
      if (nowMs - blinkTimeMs_ >= std::uint32_t(blinkPeriodMs(deviceSpeed))) {
        blinkOn_ = !blinkOn_;
        blinkTimeMs_ = nowMs;
        blinkHue_ = phase_ + 14 > kColourWheelHues - 1 ? 0 : static_cast<std::uint8_t>(phase_ + 14);
      }
      if (blinkOn_)
        fill(st.multiColor ? colourWheel(blinkHue_) : ownColour(st), level);
      else
        picture.fill({});
      break;
    case kSeqWave:
      if (calls_ >= calls) {
        phase_ = phase_ + 1 >= kColourWheelHues ? 0 : static_cast<std::uint8_t>(phase_ + 1);
        calls_ = 0;
        // The starting hue depends on direction. Direction 0 gives phase + 1, wrapping to 0. Any
        // other direction gives 192 - phase, or 191 at phase 0; e.g. phase 10 gives 182.
        int d = st.direction == 0 ? (phase_ + 1 >= kColourWheelHues ? 0 : phase_ + 1)
                                  : (phase_ == 0 ? kColourWheelHues - 1 : kColourWheelHues - phase_);
        for (auto& point : picture) {
          if (st.multiColor) {
            point = colourAt(colourWheel(d), level);
            // In multicolour mode, each later point is 12 hues further along. In single-colour
            // mode, d steps 12 along the 96-point wave curve before each use, and the colour's
            // intensity is level x curve >> 8.
            d = (d + 12) % kColourWheelHues;
          } else {
            d = (d + 12) % kWaveCurveLength;
            point = colourAt(ownColour(st), scaleByte(level, waveCurve(d)));
          }
        }
      }
      break;
    case kSeqCycle:
      // The redraw interval comes from kCycleCalls indexed by the clamped speed: every 5 calls at
      // speed 0, and every call at speed 4.
      if (calls_ >= kCycleCalls[std::size_t(speed)]) {
        phase_ = phase_ + 1 >= kColourWheelHues ? 0 : static_cast<std::uint8_t>(phase_ + 1);
        calls_ = 0;
        fill(colourWheel(phase_), level);
      }
      break;
    default: break;
  }
  // The byte counter is set back to 0 at 255, before the next increment can wrap it.
  if (calls_ == 255) calls_ = 0;
  // A step ends once more than its time has passed; a negative time counts as 0. After the last
  // step the sequence returns to step 0. phase_ and calls_ carry over from one step to the next.
  if (nowMs - stepStartMs_ > std::uint32_t(std::max(st.time, 0))) {
    index_ = index_ + 1 >= steps_.size() ? 0 : index_ + 1;
    stepStartMs_ = nowMs;
  }
}

}  // namespace zarvix::lighting
