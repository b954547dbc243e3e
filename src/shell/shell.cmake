# The main window, its device list and the program start.
if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_shell STATIC
  shell/command_line.cpp
  shell/device_manager.cpp
  shell/device_object_factory.cpp
  shell/language_list.cpp
  shell/main_window.cpp
  shell/main_window_devices.cpp
  shell/main_window_messages.cpp
  shell/main_window_routes.cpp
  shell/private_fonts.cpp
  shell/registered_messages.cpp
  shell/startup.cpp
  shell/system_language.cpp
  shell/tray_menu.cpp
  shell/tray_menu_style.cpp
  shell/virtual_plug_command.cpp
  shell/window_fit.cpp
  shell/worker_slots.cpp
)
set_target_properties(zarvix_shell PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_shell PUBLIC
  zarvix_ui zarvix_controls zarvix_platform zarvix_device_core zarvix_device_object
  zarvix_routing zarvix_pages zarvix_lighting_page zarvix_key_assignment_page zarvix_macro_page zarvix_keyboard_device zarvix_dialogs
  zarvix_sim_devices zarvix_sim_keyboard zarvix_sim JsonCpp::JsonCpp)
target_compile_definitions(zarvix_shell PRIVATE ZARVIX_SOURCE_TREE="${PROJECT_SOURCE_DIR}"
  ZARVIX_VERSION="${PROJECT_VERSION}")
