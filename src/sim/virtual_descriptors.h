#pragma once

// Report descriptors of the supported interfaces, as the virtual devices present them.

#include <cstdint>
#include <span>

namespace zarvix::sim {

// Interface 1 of the keyboard, mouse pad (cable and receiver): keyboard (ID 1),
// system control (ID 2), consumer events (ID 3), vendor command collection (ID 4).
std::span<const uint8_t> keyboardInterfaceDescriptor();

// Interface 1 of the mouse (cable and receiver): mouse (ID 1), system control (ID 2),
// consumer events (ID 3), vendor command collection (ID 4).
std::span<const uint8_t> mouseInterfaceDescriptor();

// Interface 3 of the headset: one consumer collection carrying the command reports (ID 4),
// the light output report (ID 0xFF, 17 bytes) and volume buttons (ID 1).
std::span<const uint8_t> headsetInterfaceDescriptor();

}  // namespace zarvix::sim
