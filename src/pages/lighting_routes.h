#pragma once

// The main window's handlers of the lighting page's controls: each finds the lighting
// page of the selected device and hands it the event.

#include "pages/lighting_page.h"
#include "routing/name_routing.h"

#include <functional>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::pages {

// Starts synchronised lighting from `device` with the common effect of its mode.
using StartSynchronisedLighting = std::function<void(device::CZarvixUSBDevice* device, SyncEffect effect)>;

// Call after the key assignment routes: a "key_" click in mode 20 while the lighting
// view is shown sets that key's custom colour; every other one goes on to the handler
// the row had before.
void registerLightingRoutes(routing::NotificationRouter& router,
                            std::function<device::CZarvixUSBDevice*()> selectedDevice,
                            StartSynchronisedLighting startSynchronised = {});

}  // namespace zarvix::pages
