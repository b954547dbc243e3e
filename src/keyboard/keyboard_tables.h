#pragma once

// The keyboard's tables as the device holds them: the information block, the key table
// and the LED slot of every key-table slot.

#include "protocol/command_channel.h"
#include "protocol/device_records.h"

#include <array>
#include <cstdint>

namespace zarvix::keyboard {

struct DeviceTables {
  protocol::DeviceInfoBlock info;
  std::array<std::uint8_t, protocol::kMaxTableBytes> keyTable{};
  std::array<std::uint8_t, protocol::kMaxTableBytes> ledSlots{};
  bool infoRead = false;
  bool tablesRead = false;
};

// BeginAccess, ReadDeviceInfo, then (only when the table length is accepted) ReadKeyTable,
// ReadLedSlots and EndAccess. A table length above 512 stops right after the info read
// and nothing else is sent. `tablesRead` is true only when both tables came whole: a
// half-read table must never become the base of a key table upload, which would write
// its zeros back over the device's keys.
int readDeviceTables(protocol::CommandChannel& commands, DeviceTables& tables);

}  // namespace zarvix::keyboard
