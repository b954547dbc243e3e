#pragma once

// The main window's routes of the keyboard's macro page.

#include "routing/name_routing.h"

#include <functional>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::pages {

// Makes the macro page of a keyboard object and loads its list (nothing for other kinds).
void attachMacroPage(device::CZarvixUSBDevice* device);

// Gives the macro rows of the routing table (buttons, the name list, the delay boxes and
// the mouse actions of the row menu) their handlers. Each acts on the selected device when
// it is a keyboard. Recording has no handlers yet. False when a row is missing.
bool registerMacroRoutes(routing::NotificationRouter& router, std::function<device::CZarvixUSBDevice*()> selectedDevice);

}  // namespace zarvix::pages
