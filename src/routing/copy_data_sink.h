#pragma once

// Copy data that other programs send to the main window: type 1 carries the sound
// levels of the capture companion (up to 500 32-bit values), type 2 six 32-bit values
// of an external colour for the first keyboard. Values are little-endian; a shorter
// block fills the front of its buffer and zeros the rest. A block longer than its
// buffer is refused whole rather than cut, other types and empty blocks are ignored.

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>

namespace zarvix::routing {

inline constexpr quint32 kSoundLevelsDataType = 1;
inline constexpr quint32 kExternalColourDataType = 2;
inline constexpr int kSoundLevelCount = 500;
inline constexpr int kExternalColourCount = 6;

class CopyDataSink {
 public:
  using SoundLevels = std::array<std::int32_t, kSoundLevelCount>;
  using ExternalColour = std::array<std::int32_t, kExternalColourCount>;

  struct Hooks {
    std::function<void(const SoundLevels&)> soundLevels;        // music lighting
    std::function<void(const ExternalColour&)> externalColour;  // the first keyboard
  };

  explicit CopyDataSink(Hooks hooks = {});
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  enum class Result { Taken, Refused, Ignored };
  // For IpcBus::copyDataReceived.
  Result take(quint32 dataType, const QByteArray& bytes);

  const SoundLevels& soundBuffer() const { return sound_; }
  const ExternalColour& colourBuffer() const { return colour_; }

 private:
  Hooks hooks_;
  SoundLevels sound_{};
  ExternalColour colour_{};
};

}  // namespace zarvix::routing
