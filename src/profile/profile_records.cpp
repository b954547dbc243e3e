/*
 * Converts lighting and DPI-stage records to and from the fixed byte arrays that the device
 * objects keep.
 */
#include "profile/profile_records.h"

#include <cstring>

namespace zarvix::profile {

std::array<uint8_t, 14> LightInfo::bytes() const {
  std::array<uint8_t, 14> out{};
  // All members are single bytes and the size is asserted as 14, so member order is byte order.
  std::memcpy(out.data(), this, out.size());
  return out;
}

LightInfo LightInfo::fromBytes(const std::array<uint8_t, 14>& bytes) {
  LightInfo info;
  std::memcpy(&info, bytes.data(), bytes.size());
  return info;
}

std::array<uint8_t, 9> DpiStageEntry::bytes() const {
  // A dpiX of 1600 (0x0640) goes out as 40 06.
  return {active, xy, static_cast<uint8_t>(dpiX), static_cast<uint8_t>(dpiX >> 8), static_cast<uint8_t>(dpiY),
          static_cast<uint8_t>(dpiY >> 8), red, green, blue};
}

DpiStageEntry DpiStageEntry::fromBytes(const std::array<uint8_t, 9>& b) {
  return {b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8), static_cast<uint16_t>(b[4] | b[5] << 8), b[6], b[7], b[8]};
}

}  // namespace zarvix::profile
