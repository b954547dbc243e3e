# Virtual devices: descriptors, the catalogue, the echo model and the firmware core of the
# framed command protocol (below the device kinds); each kind's firmware model on top; and
# the table of which model each named device runs, with the plug control of a running program.
add_library(zarvix_sim STATIC
  sim/virtual_descriptors.cpp
  sim/virtual_catalogue.cpp
  sim/echo_model.cpp
  sim/framed_firmware.cpp
)
target_link_libraries(zarvix_sim PUBLIC zarvix_protocol zarvix_transport)

add_library(zarvix_sim_keyboard STATIC
  sim/keyboard_firmware.cpp
)
target_link_libraries(zarvix_sim_keyboard PUBLIC zarvix_keyboard_protocol zarvix_sim)

add_library(zarvix_sim_devices STATIC
  sim/virtual_devices.cpp
  sim/plug_control.cpp
)
target_link_libraries(zarvix_sim_devices PUBLIC zarvix_sim_keyboard zarvix_sim zarvix_core)
