#pragma once

// Identity carried by an interface path such as
// "/dev/hidraw3#vid_320f&pid_505b&mi_01&col04". Markers are matched without regard
// to case, after the node part when there is a '#'; the number after a marker is
// hexadecimal; a missing marker gives 0.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvix::transport {

uint16_t pathVendor(std::string_view path);
uint16_t pathProduct(std::string_view path);
uint16_t pathInterface(std::string_view path);
uint16_t pathCollection(std::string_view path);

// The device node part of a path: everything before '#'.
std::string_view pathNode(std::string_view path);

// Builds the path of one top-level collection. `collection` 0 (an interface with a single
// collection) and `interfaceNumber` < 0 (not a USB interface) leave their marker out.
std::string makeInterfacePath(std::string_view node, uint16_t vendor, uint16_t product,
                              int interfaceNumber, int collection);

}  // namespace zarvix::transport
