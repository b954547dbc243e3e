# The keyboard's frame sender and picture hand-over: no Qt, so the thread-sanitizer
# run covers them.
add_library(zarvix_keyboard_stream STATIC
  keyboard/frame_picture.cpp
  keyboard/frame_sender.cpp
)
target_link_libraries(zarvix_keyboard_stream PUBLIC zarvix_device_core zarvix_keyboard_protocol zarvix_core)

if(NOT ZARVIX_QT)
  return()
endif()

# The keyboard's device object.
add_library(zarvix_keyboard_device STATIC
  keyboard/zarvix_keyboard_device.cpp
)
set_target_properties(zarvix_keyboard_device PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_keyboard_device PUBLIC
  zarvix_keyboard_stream zarvix_device_object zarvix_keyboard_protocol zarvix_key_assignment zarvix_macro
  zarvix_profile zarvix_ui zarvix_controls)
