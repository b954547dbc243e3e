#pragma once

// A device object's lighting state: the light frame (R, G, B, alpha per point), the
// lighting record, the effect positions, the reactive levels and the ring, and the
// whole-device effect steps that fill the frame.
//
// The light thread runs the steps while the UI thread reads the frame and changes the
// record, so every member is guarded by one lock; readers take copies.

#include "lighting/key_colour_list.h"
#include "lighting/step_pacer.h"
#include "profile/profile_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zarvix::lighting {

inline constexpr int kMaxLightPoints = 170;     // the 512-byte frame holds 3 bytes per point
inline constexpr int kLightFrameBytes = 512;
inline constexpr int kReactiveSlots = 170;
inline constexpr int kRingCells = 23;
inline constexpr int kRingLevelCells = 9;       // ring cells that light a point
inline constexpr int kPointRecordBytes = 14;

// The effects the base can run by itself.
enum class BaseEffect { None, Breathing, FourColourBreathing, Static, ColourCycle, Blink, FourColourBlink, Off };

class LightState {
 public:
  using MillisClock = std::function<std::uint32_t()>;

  LightState();

  // Clamped to 0..kMaxLightPoints; clears the frame and the per-point records.
  void setPointCount(int count);
  int pointCount() const;

  // Program packing R + G*256 + B*65536 + A*2^24. Out of range: ignored / 0.
  void setPointValue(int index, std::uint32_t value);
  std::uint32_t pointValue(int index) const;
  std::vector<std::uint32_t> frame() const;
  // The frame as a picture: alpha is each point's intensity.
  void picture(std::vector<KeyColour>& out) const;
  // Fourteen bytes of per-point effect data for the kinds; zeros outside the list.
  using PointRecord = std::array<std::uint8_t, kPointRecordBytes>;
  PointRecord pointRecord(int index) const;
  void setPointRecord(int index, const PointRecord& record);
  // Three bytes per point: each colour byte x alpha >> 8. Returns the byte count.
  int scaledFrame(std::array<std::uint8_t, kLightFrameBytes>& out) const;

  void setRecord(const profile::LightInfo& record);
  profile::LightInfo record() const;
  // The record as four 32-bit words, bytes in record order (little-endian words).
  void setRecordWords(const std::array<std::uint32_t, 4>& words);
  std::array<std::uint32_t, 4> recordWords() const;

  // Whole-device steps; each fills every point.
  void stepBreathing();
  void stepFourColourBreathing();
  void stepStatic();
  void stepColourCycle();
  void stepBlink();
  void stepFourColourBlink();
  void stepOff();
  void runStep(BaseEffect effect);

  // The base light thread's pacing: adds ticks and runs `effect` once for every time
  // they reach the speed's threshold (a late wake-up catches up, within a bound).
  // Returns the steps run.
  int addTicks(int ticks, BaseEffect effect);
  // Back to the start of an effect (positions, toggle, tick count).
  void restartEffect();

  void reactiveStep(int point, int mode);
  void ringToLevels();
  void rotateRing(bool towardsEnd);
  void clearEffectBuffers();
  std::uint8_t reactiveLevel(int slot) const;
  void setReactiveLevel(int slot, std::uint8_t level);
  std::uint8_t ringCell(int cell) const;
  void setRingCell(int cell, std::uint8_t value);

  struct Positions {
    std::uint8_t position = 0;
    std::uint8_t subPosition = 0;
    std::uint8_t toggle = 0;
    std::uint32_t lastToggleMs = 0;
  };
  Positions positions() const;

  // For tests and for kinds that pace blinks by another clock.
  void setMillisClock(MillisClock clock);

 private:
  void fillLocked(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha);
  bool blinkDueLocked();

  mutable std::recursive_mutex mutex_;
  std::vector<std::array<std::uint8_t, 4>> frame_;
  std::vector<PointRecord> pointRecords_;
  profile::LightInfo record_;
  Positions pos_;
  StepPacer pacer_;
  std::array<std::uint8_t, kReactiveSlots> reactive_{};
  std::array<std::uint8_t, kRingCells> ring_{};
  MillisClock millis_;
};

}  // namespace zarvix::lighting
