# The device object base. Its thread parts build without Qt, so the
# thread tests can run under the thread sanitizer.
add_library(zarvix_device_core STATIC
  device/light_loop.cpp
  device/input_reader.cpp
  device/background_jobs.cpp
  device/device_discovery.cpp
)
target_link_libraries(zarvix_device_core PUBLIC zarvix_device zarvix_lighting zarvix_profile zarvix_transport zarvix_core)

if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_device_object STATIC
  device/zarvix_usb_device.cpp
)
set_target_properties(zarvix_device_object PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_device_object PUBLIC
  zarvix_device_core zarvix_device zarvix_ui zarvix_controls zarvix_profile zarvix_lighting zarvix_transport)
