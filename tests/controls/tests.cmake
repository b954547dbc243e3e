zarvix_test_suite(controls_tests QT MAIN
  SOURCES
    support/qt_main.cpp
    controls/colour_packing_test.cpp
    controls/device_key_button_test.cpp
    controls/light_tint_test.cpp
    controls/select_panel_test.cpp
    controls/skin_preview_test.cpp
  LIBS zarvix_controls Qt6::Test)
# The preview tool's own test runs the built program.
if(TARGET zarvix-skin-preview)
  add_dependencies(controls_tests zarvix-skin-preview)
endif()
