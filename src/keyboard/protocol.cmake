# The keyboard's command protocol (no Qt) and the virtual keyboard that answers it.
add_library(zarvix_keyboard_protocol STATIC
  keyboard/command_report.cpp
  keyboard/command_channel.cpp
  keyboard/device_records.cpp
  keyboard/default_key_table.cpp
)
target_link_libraries(zarvix_keyboard_protocol PUBLIC zarvix_transport)

add_library(zarvix_sim_keyboard STATIC
  sim/keyboard_firmware.cpp
)
target_link_libraries(zarvix_sim_keyboard PUBLIC zarvix_keyboard_protocol zarvix_sim)
