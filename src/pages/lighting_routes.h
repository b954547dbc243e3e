#pragma once

// The main window's handlers of the lighting page's controls: each finds the lighting
// page of the selected device and hands it the event.

#include "pages/lighting_page.h"
#include "shell/name_routing.h"

#include <functional>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::pages {

// Starts synchronised lighting from `device` with the common effect of its mode.
using StartSynchronisedLighting = std::function<void(device::CZarvixUSBDevice* device, SyncEffect effect)>;

void registerLightingRoutes(shell::NotificationRouter& router,
                            std::function<device::CZarvixUSBDevice*()> selectedDevice,
                            StartSynchronisedLighting startSynchronised = {});

}  // namespace zarvix::pages
