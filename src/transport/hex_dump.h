#pragma once

// The hex dump of command and reply frames written to the debug log.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zarvix::transport {

inline constexpr std::size_t kReportFrameSize = 64;
using ReportFrame = std::array<uint8_t, kReportFrameSize>;

// 32 bytes as eight groups of four: three spaces between the first four groups, two after.
std::string formatDumpLine(std::span<const uint8_t, 32> bytes);

// Writes the heading line and the frame as two lines of 32 bytes; nothing is formatted
// while the debug log has no listener.
void dumpFrame(std::string_view heading, const ReportFrame& frame);

}  // namespace zarvix::transport
