// The firmware core under a model that is not the keyboard: what every model of the framed
// protocol gets from the core, and what reaches the model itself.

#include "sim/framed_firmware.h"

#include "protocol/command_channel.h"
#include "transport/hid_channel.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zarvix::sim {
namespace {

using namespace protocol;

// Reads and writes one small settings area, and notes every command it is asked.
class ScratchFirmware final : public FramedFirmware {
 public:
  std::vector<uint8_t> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::array<uint8_t, 40> area() const {
    std::lock_guard lock(mutex_);
    return area_;
  }

 protected:
  uint8_t answerCommand(uint8_t code, std::size_t offset, std::size_t n, const uint8_t* payload,
                        uint8_t* out) override {
    seen_.push_back(code);
    switch (static_cast<Command>(code)) {
      case Command::ReadSettings: return readInto({area_.data(), area_.size()}, offset, n, out);
      case Command::WriteSettings: return writeFrom({area_.data(), area_.size()}, offset, n, payload);
      default: return kStatusFailed;
    }
  }

 private:
  std::vector<uint8_t> seen_;
  std::array<uint8_t, 40> area_{};
};

TEST(FramedFirmware, TheCoreAnswersWhatEveryModelSharesAndPassesOnTheRest) {
  auto firmware = std::make_shared<ScratchFirmware>();
  ASSERT_TRUE(plugFirmwareInterface("mouse-receiver", firmware, true));
  transport::HidChannel channel;
  ASSERT_TRUE(channel.receiverDevice().open("virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col04", true, true,
                                            true, false));
  channel.setMode(transport::kSetModeReceiver);
  channel.setOpen(true);
  CommandChannel commands(channel);

  EXPECT_EQ(commands.beginAccess(), kCommandOk);
  EXPECT_EQ(firmware->accessDepth(), 1);
  EXPECT_TRUE(commands.linkQuery());
  firmware->setBatteryLevel(42);
  StatusBlock status;
  EXPECT_EQ(commands.readStatus(status.bytes, 0), kCommandOk);
  EXPECT_EQ(status.batteryLevel(), 42);

  const std::vector<uint8_t> written(30, 0x5C);
  EXPECT_EQ(commands.writeSettings(written, 4), kCommandOk);  // two packets through the receiver
  std::vector<uint8_t> back(30);
  EXPECT_EQ(commands.readSettings(back, 4), kCommandOk);
  EXPECT_EQ(back, written);
  EXPECT_EQ(commands.writeSettings(written, 20), kCommandStatusRejected) << "past the end of the area";
  EXPECT_EQ(commands.lightControlOn(), kCommandStatusFailed) << "a command the model does not know";

  // A request with a broken checksum is turned away before the model sees it.
  ReportFrame request = makeCommand(Command::WriteSettings, 1, 0, std::vector<uint8_t>{7});
  request[1] ^= 0x01;
  ReportFrame reply{};
  ASSERT_EQ(channel.exchange(request.data(), request.size(), reply.data(), reply.size(), nullptr), kCommandOk);
  EXPECT_EQ(reply[kStatusByte], kStatusRejected);
  EXPECT_EQ(firmware->area()[0], 0);

  firmware->setPoweredOn(false);
  EXPECT_EQ(commands.endAccess(), kCommandDeviceAbsent);
  EXPECT_FALSE(commands.linkQuery());

  EXPECT_EQ(firmware->seen(), (std::vector<uint8_t>{0x06, 0x06, 0x05, 0x05, 0x06, 0x1C}));
  transport::VirtualBus::instance().unplugAll();
}

}  // namespace
}  // namespace zarvix::sim
