# The program's own skin controls: device key buttons, the selection panel and the device list entry.
add_library(zarvix_controls STATIC
  controls/device_key_button.cpp
  controls/light_tint.cpp
  controls/device_option.cpp
  controls/select_panel.cpp
  controls/register_controls.cpp
  controls/skin_preview.cpp
)
set_target_properties(zarvix_controls PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_controls PUBLIC zarvix_ui)
