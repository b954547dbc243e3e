#pragma once

namespace zarvix::controls {

// Makes the program's own controls known to the skin builder: "DeviceKeyButton" and
// "SelectPanel", each also as "CDeviceKeyButtonUI" and "CSelectPanelUI". Calling it
// again changes nothing.
//
// The builder gives a control the class name of the tag it was built from, so keys
// built as <CDeviceKeyButtonUI> report that class name; code that looks for keys by
// class name should expect skins to use <DeviceKeyButton>.
void registerProgramControls();

}  // namespace zarvix::controls
