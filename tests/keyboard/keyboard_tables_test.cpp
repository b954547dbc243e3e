// The keyboard's tables read from the virtual keyboard.

#include "keyboard/keyboard_tables.h"
#include "support/virtual_keyboard_channel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zarvix::keyboard {
namespace {

using namespace zarvix::test_support;

// Parameterised over Via, so each test runs once by cable and once through the receiver against
// the same virtual firmware the fixture provides.
class KeyboardTablesTest : public VirtualKeyboardChannelTest, public ::testing::WithParamInterface<Via> {};

TEST_P(KeyboardTablesTest, DeviceTablesMatchTheFirmware) {
  open(GetParam());
  DeviceTables tables;
  ASSERT_EQ(readDeviceTables(commands, tables), protocol::kCommandOk);
  ASSERT_TRUE(tables.tablesRead);
  // 126 keys at 3 bytes each give the 378-byte table length that the channel reports.
  EXPECT_EQ(tables.info.keyCount(), 126);
  EXPECT_EQ(tables.info.macroCapacity(), 32u * 128u);
  EXPECT_EQ(channel.tableLength(), 378);
  const auto keys = firmware->keyTable();
  const auto leds = firmware->ledSlots();
  EXPECT_TRUE(std::equal(keys.begin(), keys.end(), tables.keyTable.begin()));
  EXPECT_TRUE(std::equal(leds.begin(), leds.end(), tables.ledSlots.begin()));
  EXPECT_EQ(tables.keyTable[378], 0) << "nothing past the table length";
  // The read is framed by fixed first and last request codes, and an access depth of 0 shows that
  // every opened access was closed.
  EXPECT_EQ(codes().front(), 0x01);
  EXPECT_EQ(codes().back(), 0x02);
  EXPECT_EQ(firmware->accessDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Attachments, KeyboardTablesTest, ::testing::Values(Via::Cable, Via::Receiver),
                         [](const auto& info) { return std::string(viaName(info.param)); });

// A key count of 171 is refused straight after the information read, with requests 0x01 then 0x03,
// so no table is read and the channel keeps its earlier table length.
TEST_F(VirtualKeyboardChannelTest, KeyCountAbove170StopsAfterTheInfoRead) {
  open(Via::Cable);
  firmware->setKeyCount(171);
  const uint16_t before = channel.tableLength();
  DeviceTables tables;
  EXPECT_EQ(readDeviceTables(commands, tables), protocol::kCommandBadRequest);
  EXPECT_FALSE(tables.tablesRead);
  EXPECT_EQ(codes(), (std::vector<uint8_t>{0x01, 0x03}));
  EXPECT_EQ(channel.tableLength(), before);
}

TEST_F(VirtualKeyboardChannelTest, AFailedKeyTableReadLeavesTheTablesUnread) {
  open(Via::Cable);
  // Device info, then the first key-table packet fails.
  firmware->setFaultAfter(3, transport::VirtualFault::WrongEcho);
  DeviceTables tables;
  // The failure leaves infoRead set but tablesRead clear, so a partial key table is never reported
  // as read.
  EXPECT_NE(readDeviceTables(commands, tables), protocol::kCommandOk);
  EXPECT_TRUE(tables.infoRead);
  EXPECT_FALSE(tables.tablesRead);
}

}  // namespace
}  // namespace zarvix::keyboard
