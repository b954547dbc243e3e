# What the main window routes: notifications by control name, game events, lighting
# control, copy data and the supported-device report.
if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_routing STATIC
  routing/name_routing.cpp
  routing/game_events.cpp
  routing/lighting_control.cpp
  routing/supported_device_report.cpp
  routing/copy_data_sink.cpp
)
set_target_properties(zarvix_routing PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_routing PUBLIC zarvix_platform zarvix_device_object zarvix_ui zarvix_device zarvix_profile zarvix_core)
