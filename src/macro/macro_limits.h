#pragma once

// Limits of the macro store: what the devices and the files are built for.

#include <cstddef>
#include <cstdint>

namespace zarvix::macro {

inline constexpr int kMaxMacros = 50;
inline constexpr std::size_t kMaxMacroEvents = 4000;
inline constexpr uint16_t kMaxMacroDelay = 65535;
inline constexpr int kEventFileVersion = 64;
// An imported event file larger than this is not a macro of at most 4000 events.
inline constexpr std::size_t kMaxImportBytes = 2u << 20;

}  // namespace zarvix::macro
