/*
 * Turns copy-data blocks into fixed arrays of 32-bit values and hands them to hooks. take()
 * chooses the buffer by type and checks the size. fill() then rebuilds that whole buffer and run()
 * calls its hook. The buffer stays readable through soundBuffer() and colourBuffer() after the
 * hook returns.
 */
#include "routing/copy_data_sink.h"

#include "core/debug_log.h"

#include <QtEndian>

#include <algorithm>
#include <exception>
#include <string>

namespace zarvix::routing {

namespace {

// Little-endian values from bytes; a trailing partial value keeps its low bytes.
template <std::size_t N>
void fill(std::array<std::int32_t, N>& values, const QByteArray& bytes) {
  // Zero-filled first. With 6 bytes for the colour buffer, value 0 takes bytes 0..3, and value 1
  // takes bytes 4 and 5 as its low half with a zero high half. Values 2..5 become 0, so nothing
  // from an earlier block survives.
  std::array<unsigned char, N * 4> raw{};
  // bytes.size() is at most N * 4 here, because take() refuses larger blocks before calling this.
  std::copy_n(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), raw.begin());
  for (std::size_t i = 0; i < N; ++i) values[i] = qFromLittleEndian<std::int32_t>(raw.data() + 4 * i);
}

template <typename Hook, typename Value>
void run(const Hook& hook, const Value& value, const char* what) {
  // With an empty hook only the buffer is updated.
  if (!hook) return;
  // A throwing hook is logged and swallowed, so take() still returns Taken with the buffer already
  // filled.
  try {
    hook(value);
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("copy data: ") + what + " failed: " + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG(std::string("copy data: ") + what + " failed");
  }
}

}  // namespace

CopyDataSink::CopyDataSink(Hooks hooks) : hooks_(std::move(hooks)) {}

CopyDataSink::Result CopyDataSink::take(quint32 dataType, const QByteArray& bytes) {
  if (bytes.isEmpty()) return Result::Ignored;
  qsizetype capacity = 0;
  if (dataType == kSoundLevelsDataType)
    capacity = qsizetype(sizeof(SoundLevels));
  else if (dataType == kExternalColourDataType)
    capacity = qsizetype(sizeof(ExternalColour));
  else
    return Result::Ignored;
  // Equal size is accepted: 24 bytes fill all six colour values, while 25 are refused and leave
  // the buffer as it was.
  if (bytes.size() > capacity) {
    ZARVIX_DEBUG_LOG("copy data: refused " + std::to_string(bytes.size()) + " bytes of type " +
                     std::to_string(dataType) + " (at most " + std::to_string(capacity) + ")");
    return Result::Refused;
  }
  if (dataType == kSoundLevelsDataType) {
    fill(sound_, bytes);
    run(hooks_.soundLevels, sound_, "sound levels");
  } else {
    fill(colour_, bytes);
    run(hooks_.externalColour, colour_, "external colour");
  }
  return Result::Taken;
}

}  // namespace zarvix::routing
