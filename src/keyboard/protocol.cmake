# The keyboard's own records and tables on the device, and its streamed light frame (no
# Qt); the virtual keyboard that answers them.
add_library(zarvix_keyboard_protocol STATIC
  keyboard/keyboard_records.cpp
  keyboard/keyboard_tables.cpp
  keyboard/default_key_table.cpp
  keyboard/keyboard_frame_encoder.cpp
)
target_link_libraries(zarvix_keyboard_protocol PUBLIC zarvix_protocol zarvix_lighting)

add_library(zarvix_sim_keyboard STATIC
  sim/keyboard_firmware.cpp
)
target_link_libraries(zarvix_sim_keyboard PUBLIC zarvix_keyboard_protocol zarvix_sim)
