# The keyboard's own records and tables on the device, its streamed light frame and the
# lighting writes waiting to be sent (no Qt); its virtual firmware is in sim/sim.cmake.
add_library(zarvix_keyboard_protocol STATIC
  keyboard/keyboard_records.cpp
  keyboard/keyboard_tables.cpp
  keyboard/default_key_table.cpp
  keyboard/keyboard_frame_encoder.cpp
  keyboard/pending_lighting_writes.cpp
)
target_link_libraries(zarvix_keyboard_protocol PUBLIC zarvix_protocol zarvix_lighting)
