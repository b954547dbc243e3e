// The lighting writes waiting for the keyboard's sender thread: the newest of each kind
// wins, and a sender that keeps taking while the page keeps putting ends with the last.

#include "keyboard/pending_lighting_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zarvix::keyboard {
namespace {

// Only byte 2 is set, so a block's brightness shows which put it came from.
KeyboardSettingsBlock blockWithBrightness(std::uint8_t level) {
  KeyboardSettingsBlock block{};
  block[2] = level;
  return block;
}

TEST(PendingLightingWrites, KeepsTheNewestBlockPerProfileAndTablePerGroup) {
  PendingLightingWrites pending;
  // A store with nothing put yields an empty batch.
  EXPECT_TRUE(pending.take().empty());
  pending.putSettings(0, blockWithBrightness(1));
  pending.putColourTable(2, {1, 1, 1});
  pending.putSettings(0, blockWithBrightness(3));
  pending.putColourTable(1, {5});
  pending.putColourTable(2, {2, 2, 2});
  pending.putSettings(1, blockWithBrightness(4));
  pending.dropSettings(1);  // written some other way meanwhile

  // take hands over everything pending and empties the store. Profile 0 gives its later block,
  // profile 1 gives nothing after the drop, and each group gives its newest table.
  const PendingLightingWrites::Batch batch = pending.take();
  ASSERT_EQ(batch.settings.size(), 1u);
  EXPECT_EQ(batch.settings.at(0)[2], 3);
  EXPECT_EQ(batch.colourTables.at(2), (std::vector<std::uint8_t>{2, 2, 2}));
  EXPECT_EQ(batch.colourTables.at(1), (std::vector<std::uint8_t>{5}));
  EXPECT_TRUE(pending.take().empty()) << "taken once";
}

TEST(PendingLightingWrites, ASenderTakingDuringABurstEndsWithTheLastValueInOrder) {
  PendingLightingWrites pending;
  constexpr int kSteps = 20000;
  std::atomic<bool> done{false};
  std::vector<int> sent;
  std::thread sender([&] {
    for (;;) {
      // done is read before take, so the loop ends only on an empty batch taken after the writer
      // had finished, and the final put cannot be missed.
      const bool last = done.load();
      const PendingLightingWrites::Batch batch = pending.take();
      // The step number is split over bytes 2 and 3, because 20000 needs more than one byte, and
      // it is joined again here.
      if (!batch.empty()) sent.push_back(batch.settings.at(0)[3] << 8 | batch.settings.at(0)[2]);
      if (last && batch.empty()) return;
    }
  });
  for (int i = 0; i < kSteps; ++i) {
    KeyboardSettingsBlock block{};
    block[2] = std::uint8_t(i);
    block[3] = std::uint8_t(i >> 8);
    pending.putSettings(0, block);
  }
  done.store(true);
  sender.join();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), kSteps - 1);
  // The sender may skip values that were overwritten before it took them, but it must end on
  // 19999.
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end())) << "an older value never follows a newer one";
}

}  // namespace
}  // namespace zarvix::keyboard
