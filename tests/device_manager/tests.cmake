if(NOT ZARVIX_QT)
  return()
endif()

# The device list of the main window on virtual devices: entries, connections by cable
# and receiver, entry timers, selection, and a plug/unplug storm with discovery running.
zarvix_test_suite(device_manager_tests QT MAIN
  SOURCES
    support/qt_main.cpp
    device_manager/device_list_fixture.cpp
    device_manager/device_entry_test.cpp
    device_manager/device_connection_test.cpp
    device_manager/device_recovery_test.cpp
    device_manager/device_storm_test.cpp
  LIBS zarvix_shell zarvix_sim_keyboard Qt6::Test)
