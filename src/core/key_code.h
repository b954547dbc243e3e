#pragma once

// One key function: {type, data 1, data 2}, as the device's key table and the profile
// both hold it (the profile as the integer type << 16 | data 1 << 8 | data 2).

#include <cstdint>

namespace zarvix::core {

struct KeyCode {
  uint8_t type = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

}  // namespace zarvix::core
