if(NOT ZARVIX_QT)
  return()
endif()

# The keyboard's device object.
add_library(zarvix_keyboard_device STATIC
  keyboard/zarvix_keyboard_device.cpp
)
set_target_properties(zarvix_keyboard_device PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_keyboard_device PUBLIC
  zarvix_lighting zarvix_device_object zarvix_keyboard_protocol zarvix_keyboard_lighting zarvix_key_assignment zarvix_macro
  zarvix_profile zarvix_ui zarvix_controls)
