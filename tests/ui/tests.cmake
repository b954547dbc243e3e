zarvix_test_suite(ui_tests QT MAIN
  SOURCES
    support/qt_main.cpp
    ui/builder_test.cpp
    ui/text_test.cpp
    ui/notify_test.cpp
    ui/controls_test.cpp
    ui/layout_test.cpp
    ui/window_test.cpp
    ui/image_test.cpp
    ui/accessibility_test.cpp
  LIBS zarvix_ui Qt6::Test)
