zarvix_test_suite(keyboard_protocol_tests
  SOURCES
    keyboard_protocol/device_records_test.cpp
    keyboard_protocol/command_channel_test.cpp
  LIBS zarvix_keyboard_protocol zarvix_sim_keyboard)
