#pragma once

// The main window's routes of the keyboard's key assignment and system settings pages.

#include "routing/name_routing.h"

#include <functional>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::pages {

// Makes the key assignment and system settings pages of a keyboard object (nothing for
// other kinds). Call it once the device object's page is built and bound, before it
// connects: from then on the pages follow every refresh of the device.
void attachKeyboardPages(device::CZarvixUSBDevice* device);

// Gives the rows of the key assignment page and of the keyboard's system settings their
// handlers. Each acts on the selected device when it is a keyboard and does nothing for
// other kinds. Also adds the row "setfocus" of "keyset_keyboard_text_edit", which the
// window's message map routes here. False when a row is missing from the table.
bool registerKeyAssignmentRoutes(routing::NotificationRouter& router,
                                 std::function<device::CZarvixUSBDevice*()> selectedDevice);

}  // namespace zarvix::pages
