add_library(zarvix_shell STATIC
  shell/device_manager.cpp
  shell/device_object_factory.cpp
  shell/language_list.cpp
  shell/main_window.cpp
  shell/private_fonts.cpp
  shell/registered_messages.cpp
  shell/startup.cpp
  shell/worker_slots.cpp
)
set_target_properties(zarvix_shell PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_shell PUBLIC zarvix_ui zarvix_controls zarvix_platform zarvix_device_core zarvix_device_object zarvix_sim_keyboard zarvix_sim JsonCpp::JsonCpp)
target_compile_definitions(zarvix_shell PRIVATE ZARVIX_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
