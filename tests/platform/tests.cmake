# Second process for the single-instance tests.
add_executable(single_instance_probe platform/single_instance_probe.cpp)
target_link_libraries(single_instance_probe PRIVATE zarvix_platform)

zarvix_test_suite(platform_tests QT MAIN
  SOURCES
    support/qt_main.cpp
    platform/single_instance_test.cpp
    platform/ipc_bus_test.cpp
    platform/settings_store_test.cpp
    platform/tray_icon_test.cpp
    platform/sleep_watcher_test.cpp
    platform/display_watcher_test.cpp
    platform/desktop_mouse_settings_test.cpp
    platform/termination_signals_test.cpp
  LIBS zarvix_platform Qt6::Test)
add_dependencies(platform_tests single_instance_probe)
target_compile_definitions(platform_tests PRIVATE
  ZARVIX_SINGLE_INSTANCE_PROBE="$<TARGET_FILE:single_instance_probe>")
