/*
 * Holds one device's light frame, lighting record, effect positions, reactive levels and ring
 * behind one recursive mutex, and computes the whole-device effects into the frame. The light
 * thread calls addTicks. The StepPacer turns its ticks into a bounded number of steps, and the
 * chosen step runs that many times; each step reads the record and positions and overwrites every
 * point through fillLocked. Readers copy out under the same lock. The mutex is recursive because
 * locked methods call other locking ones: frame calls pointValue, and addTicks reaches the steps
 * through runStep.
 */
#include "lighting/light_state.h"

#include "lighting/effect_tables.h"

#include <algorithm>
#include <chrono>

namespace zarvix::lighting {


namespace {
// Steady-clock milliseconds truncated to 32 bits, so the value wraps; blinkDueLocked subtracts in
// uint32_t to stay correct across the wrap.
std::uint32_t steadyMillis() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
}  // namespace

LightState::LightState() : millis_(steadyMillis) {}

void LightState::setPointCount(int count) {
  std::lock_guard lock(mutex_);
  // Negative counts give an empty frame and larger ones are cut to kMaxLightPoints; assign zeroes
  // every point and record, including those below the old count.
  const auto n = static_cast<std::size_t>(std::clamp(count, 0, kMaxLightPoints));
  frame_.assign(n, {});
  pointRecords_.assign(n, {});
}

int LightState::pointCount() const {
  std::lock_guard lock(mutex_);
  return int(frame_.size());
}

void LightState::setPointValue(int index, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  if (index < 0 || std::size_t(index) >= frame_.size()) return;
  // Byte 0 is red, then green, blue and alpha: 0x80FF0000 stores R 0, G 0, B 0xFF, alpha 0x80.
  frame_[std::size_t(index)] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                std::uint8_t(value >> 24)};
}

std::uint32_t LightState::pointValue(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || std::size_t(index) >= frame_.size()) return 0;
  const auto& p = frame_[std::size_t(index)];
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::vector<std::uint32_t> LightState::frame() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> out;
  out.reserve(frame_.size());
  // pointValue locks again, which the recursive mutex allows, so the copy is one consistent frame.
  for (int i = 0; i < int(frame_.size()); ++i) out.push_back(pointValue(i));
  return out;
}

void LightState::picture(std::vector<KeyColour>& out) const {
  std::lock_guard lock(mutex_);
  out.resize(frame_.size());
  for (std::size_t i = 0; i < frame_.size(); ++i) out[i] = {frame_[i][0], frame_[i][1], frame_[i][2], frame_[i][3]};
}

LightState::PointRecord LightState::pointRecord(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || std::size_t(index) >= pointRecords_.size()) return {};
  return pointRecords_[std::size_t(index)];
}

void LightState::setPointRecord(int index, const PointRecord& record) {
  std::lock_guard lock(mutex_);
  if (index < 0 || std::size_t(index) >= pointRecords_.size()) return;
  pointRecords_[std::size_t(index)] = record;
}

int LightState::scaledFrame(std::array<std::uint8_t, kLightFrameBytes>& out) const {
  std::lock_guard lock(mutex_);
  // The clamp in setPointCount limits the frame to 170 points, which fill 510 bytes, so the tail
  // stays zero; the returned count marks the frame's end.
  out.fill(0);
  std::size_t at = 0;
  for (const auto& p : frame_) {
    out[at++] = scaleByte(p[0], p[3]);
    out[at++] = scaleByte(p[1], p[3]);
    out[at++] = scaleByte(p[2], p[3]);
  }
  return int(at);
}

void LightState::setRecord(const profile::LightInfo& record) {
  std::lock_guard lock(mutex_);
  record_ = record;
}

profile::LightInfo LightState::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void LightState::setRecordWords(const std::array<std::uint32_t, 4>& words) {
  std::array<std::uint8_t, 14> bytes{};
  // Byte i comes from word i/4 at shift 8*(i%4): byte 13 is bits 8..15 of words[3], and the top
  // two bytes of words[3] are ignored.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(words[i / 4] >> (8 * (i % 4)));
  setRecord(profile::LightInfo::fromBytes(bytes));
}

std::array<std::uint32_t, 4> LightState::recordWords() const {
  const auto bytes = record().bytes();
  std::array<std::uint32_t, 4> words{};
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
  return words;
}

void LightState::fillLocked(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) {
  for (auto& p : frame_) p = {r, g, b, alpha};
}

void LightState::stepBreathing() {
  std::lock_guard lock(mutex_);
  pos_.position = StepPhase(record_.fx != 0, kBreathCurveLength, pos_.position, 1);
  // The hue index advances by 16 only on steps where the phase comes back to 0, and starts over at
  // 0 once it passes kColourWheelHues.
  if (pos_.position == 0) {
    pos_.subPosition = std::uint8_t(pos_.subPosition + 16);
    if (pos_.subPosition > kColourWheelHues) pos_.subPosition = 0;
  }
  const Rgb c = record_.multiColor ? colourWheel(pos_.subPosition)
                                       : Rgb{record_.red, record_.green, record_.blue};
  // Only alpha follows the breath curve, scaled by the record's brightness level; the RGB stays
  // the chosen colour.
  fillLocked(c.r, c.g, c.b, scaleByte(breathCurve(pos_.position), brightnessLevel(record_.light)));
}

void LightState::stepFourColourBreathing() {
  std::lock_guard lock(mutex_);
  pos_.position = StepPhase(record_.fx != 0, kBreathCurveLength, pos_.position, 1);
  // subPosition walks 0..kFourColourCount-1, moving on each time the phase returns to 0.
  if (pos_.position == 0) {
    pos_.subPosition = std::uint8_t(pos_.subPosition + 1);
    if (pos_.subPosition >= kFourColourCount) pos_.subPosition = 0;
  }
  const Rgb c = fourColours(pos_.subPosition);
  fillLocked(c.r, c.g, c.b, scaleByte(breathCurve(pos_.position), brightnessLevel(record_.light)));
}

void LightState::stepStatic() {
  std::lock_guard lock(mutex_);
  fillLocked(record_.red, record_.green, record_.blue, brightnessLevel(record_.light));
}

void LightState::stepColourCycle() {
  std::lock_guard lock(mutex_);
  pos_.position = StepPhase(record_.fx != 0, kColourWheelHues, pos_.position, 1);
  const Rgb c = colourWheel(pos_.position);
  fillLocked(c.r, c.g, c.b, brightnessLevel(record_.light));
}

bool LightState::blinkDueLocked() {
  const std::uint32_t now = millis_();
  // Less than a full period since the last toggle changes nothing. The uint32_t difference
  // survives the wrap: last 0xFFFFFF00 and now 0x100 give 512 ms.
  if (std::uint32_t(now - pos_.lastToggleMs) < std::uint32_t(blinkPeriodMs(record_.speed))) return false;
  pos_.toggle = pos_.toggle ? 0 : 1;
  pos_.lastToggleMs = now;
  return true;
}

void LightState::stepBlink() {
  std::lock_guard lock(mutex_);
  if (blinkDueLocked()) {
    // The hue moves 16 on every toggle, on and off alike, and wraps to 0 on reaching
    // kColourWheelHues.
    const int next = pos_.position + 16;
    pos_.position = next >= kColourWheelHues ? 0 : std::uint8_t(next);
  }
  // In the off half every point is black at alpha 0.
  if (!pos_.toggle) return fillLocked(0, 0, 0, 0);
  const Rgb c = record_.multiColor ? colourWheel(pos_.position)
                                       : Rgb{record_.red, record_.green, record_.blue};
  fillLocked(c.r, c.g, c.b, brightnessLevel(record_.light));
}

void LightState::stepFourColourBlink() {
  std::lock_guard lock(mutex_);
  if (blinkDueLocked()) {
    pos_.position = std::uint8_t(pos_.position + 1);
    if (pos_.position >= kFourColourCount) pos_.position = 0;
  }
  if (!pos_.toggle) return fillLocked(0, 0, 0, 0);
  const Rgb c = fourColours(pos_.position);
  fillLocked(c.r, c.g, c.b, brightnessLevel(record_.light));
}

void LightState::stepOff() {
  std::lock_guard lock(mutex_);
  fillLocked(0, 0, 0, 0);
}

void LightState::runStep(BaseEffect effect) {
  switch (effect) {
    case BaseEffect::None: break;
    case BaseEffect::Breathing: stepBreathing(); break;
    case BaseEffect::FourColourBreathing: stepFourColourBreathing(); break;
    case BaseEffect::Static: stepStatic(); break;
    case BaseEffect::ColourCycle: stepColourCycle(); break;
    case BaseEffect::Blink: stepBlink(); break;
    case BaseEffect::FourColourBlink: stepFourColourBlink(); break;
    case BaseEffect::Off: stepOff(); break;
  }
}

int LightState::addTicks(int ticks, BaseEffect effect) {
  std::lock_guard lock(mutex_);
  // Ticks are counted even when no effect runs. With threshold 4, 3 pending and 10 new ticks, 13
  // ticks give 3 steps and 1 left over; steps are capped at kMaxCatchUpSteps.
  const int steps = pacer_.add(ticks, speedTicks(record_.speed));
  if (effect == BaseEffect::None) return 0;
  for (int i = 0; i < steps; ++i) runStep(effect);
  return steps;
}

void LightState::restartEffect() {
  std::lock_guard lock(mutex_);
  // Zeroing the positions also zeroes toggle and lastToggleMs, so blink timing measures from 0
  // again.
  pos_ = {};
  pacer_.reset();
}

void LightState::reactiveStep(int point, int mode) {
  std::lock_guard lock(mutex_);
  if (point < 0 || point >= kReactiveSlots) return;
  reactive_[std::size_t(point)] = DecayKey(reactive_[std::size_t(point)], mode);
}

void LightState::ringToLevels() {
  std::lock_guard lock(mutex_);
  // Only the first kRingLevelCells cells map to reactive slots; a nonzero cell sets its slot to
  // 255, a zero cell leaves it.
  for (std::size_t i = 0; i < kRingLevelCells; ++i)
    if (ring_[i] != 0) reactive_[i] = 255;
}

void LightState::rotateRing(bool towardsEnd) {
  std::lock_guard lock(mutex_);
  // Towards the end each cell moves one index up and the last wraps to the front: [a,b,c] becomes
  // [c,a,b]; the other way gives [b,c,a].
  if (towardsEnd)
    std::rotate(ring_.rbegin(), ring_.rbegin() + 1, ring_.rend());
  else
    std::rotate(ring_.begin(), ring_.begin() + 1, ring_.end());
}

void LightState::clearEffectBuffers() {
  std::lock_guard lock(mutex_);
  reactive_.fill(0);
  ring_.fill(0);
}

std::uint8_t LightState::reactiveLevel(int slot) const {
  std::lock_guard lock(mutex_);
  return slot >= 0 && slot < kReactiveSlots ? reactive_[std::size_t(slot)] : 0;
}

void LightState::setReactiveLevel(int slot, std::uint8_t level) {
  std::lock_guard lock(mutex_);
  if (slot >= 0 && slot < kReactiveSlots) reactive_[std::size_t(slot)] = level;
}

std::uint8_t LightState::ringCell(int cell) const {
  std::lock_guard lock(mutex_);
  return cell >= 0 && cell < kRingCells ? ring_[std::size_t(cell)] : 0;
}

void LightState::setRingCell(int cell, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  if (cell >= 0 && cell < kRingCells) ring_[std::size_t(cell)] = value;
}

LightState::Positions LightState::positions() const {
  std::lock_guard lock(mutex_);
  return pos_;
}

void LightState::setMillisClock(MillisClock clock) {
  std::lock_guard lock(mutex_);
  // An empty clock falls back to the steady clock, so millis_ is never empty when blinkDueLocked
  // calls it.
  millis_ = clock ? std::move(clock) : MillisClock(steadyMillis);
}

}  // namespace zarvix::lighting
