if(NOT ZARVIX_QT)
  return()
endif()

# The keyboard's device object end to end against the virtual keyboard.
zarvix_test_suite(keyboard_device_tests QT MAIN
  SOURCES keyboard_device/keyboard_device_test.cpp support/qt_main.cpp
  LIBS zarvix_keyboard_device zarvix_sim_keyboard Qt6::Test)
