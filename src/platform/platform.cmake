add_library(zarvix_platform STATIC
  platform/single_instance.cpp
  platform/ipc_bus.cpp
  platform/settings_store.cpp
  platform/tray_icon.cpp
  platform/sleep_watcher.cpp
  platform/display_watcher.cpp
  platform/desktop_mouse_settings.cpp
  platform/termination_signals.cpp
)
set_target_properties(zarvix_platform PROPERTIES AUTOMOC ON)
# Widgets is there for the tray icon (and brings Gui for the screens).
target_link_libraries(zarvix_platform PUBLIC zarvix_core Qt6::Core Qt6::Network Qt6::DBus Qt6::Widgets)
