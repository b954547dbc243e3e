if(NOT ZARVIX_QT)
  return()
endif()

zarvix_test_suite(shell_tests
  SOURCES shell/language_list_test.cpp shell/command_line_test.cpp shell/window_fit_test.cpp
    shell/system_language_test.cpp
  LIBS zarvix_shell)

# Starts the real executable.
zarvix_test_suite(program_tests QT
  SOURCES shell/program_test.cpp shell/wayland_start_test.cpp
  LIBS Qt6::Core)
target_compile_definitions(program_tests PRIVATE ZARVIX_CENTER_EXE="$<TARGET_FILE:zarvix-center>")
add_dependencies(program_tests zarvix-center)

zarvix_test_suite(main_window_tests QT MAIN
  SOURCES shell/main.cpp shell/main_window_test.cpp shell/main_window_wiring_test.cpp
    shell/accessibility_test.cpp
    shell/tray_menu_test.cpp
  LIBS zarvix_shell Qt6::Test)
