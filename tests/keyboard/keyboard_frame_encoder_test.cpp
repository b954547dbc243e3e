/*
 * Tests how a per-key colour picture becomes the keyboard's light frame. Each key position is
 * looked up in a slot map, and its colour is scaled by its intensity and written as three bytes
 * starting at three times the slot. Unmapped keys, positions beyond the map or the picture, and
 * every slot no key lights come out as zero. The encoder object built from a map fills a byte
 * vector with one whole frame.
 */
#include "keyboard/keyboard_frame_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zarvix::keyboard {
namespace {

// Every UI key on its own LED slot, in reverse, except key 5 which has none.
std::vector<std::uint8_t> reversedMap() {
  std::vector<std::uint8_t> map(lighting::kKeyPositionCount);
  // Position i maps to slot kKeyPositionCount-1-i, so the checks below expect position 0 on slot
  // 125 and position 125 on slot 0.
  for (int i = 0; i < lighting::kKeyPositionCount; ++i) map[std::size_t(i)] = std::uint8_t(lighting::kKeyPositionCount - 1 - i);
  map[5] = protocol::kNoSlot;
  return map;
}

TEST(KeyboardFrameEncoderTest, KeysLightTheirLedSlotScaledAndUnmappedKeysStayDark) {
  lighting::KeyColourList picture{};
  picture[0] = {200, 100, 50, 128};
  picture[5] = {255, 255, 255, 255};    // no LED slot
  picture[125] = {10, 20, 30, 255};
  picture[130] = {255, 255, 255, 255};  // beyond the key positions: never streamed
  protocol::LightFrame frame;
  // Pre-filling with 0xEE shows that the encoder clears every byte it does not light.
  frame.fill(0xEE);
  buildLightFrame(picture, reversedMap(), frame);

  EXPECT_EQ(frame[3 * 125], 100);  // 200 * 128 >> 8
  EXPECT_EQ(frame[3 * 125 + 1], 50);
  EXPECT_EQ(frame[3 * 125 + 2], 25);
  // 10 * 255 >> 8 = 9, so even full intensity takes one step off each channel.
  EXPECT_EQ(frame[0], 9);  // full intensity is 255/256
  EXPECT_EQ(frame[1], 19);
  EXPECT_EQ(frame[2], 29);
  const auto lit = std::count_if(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
  EXPECT_EQ(lit, 6) << "only the two mapped, coloured keys may light anything";
}

TEST(KeyboardFrameEncoderTest, ShortMapsAndPicturesLightOnlyWhatBothCover) {
  std::vector<lighting::KeyColour> white(lighting::kKeyColourCount, {255, 255, 255, 255});
  struct Case {
    const char* what;
    std::size_t pictureSize;
    std::vector<std::uint8_t> map;
    long litBytes;
  } cases[] = {
      {"a one-key map", white.size(), {7}, 3},
      {"a picture shorter than the map", 2, reversedMap(), 6},
      {"no map before the tables are read", white.size(), {}, 0},
  };
  // Only positions covered by both the map and the picture light. The one-entry map lights
  // position 0 on slot 7, two white keys on the reversed map light slots 125 and 124, and an empty
  // map lights nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes;
    // 255 at intensity 255 scales to 65025 >> 8 = 254, which is why lit bytes are counted as 254.
    keyboardFrameEncoder(c.map)(std::span(white).first(c.pictureSize), bytes);
    ASSERT_EQ(bytes.size(), protocol::kLightFrameSize) << "the keyboard always takes a whole frame";
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 254), c.litBytes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), long(bytes.size()) - c.litBytes);
  }
}

}  // namespace
}  // namespace zarvix::keyboard
