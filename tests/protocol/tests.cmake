# The wire protocol against the virtual keyboard, over a real HidChannel.
zarvix_test_suite(protocol_tests
  SOURCES
    protocol/device_records_test.cpp
    protocol/command_channel_test.cpp
  LIBS zarvix_protocol zarvix_sim_keyboard)
