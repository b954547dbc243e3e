if(NOT ZARVIX_QT)
  return()
endif()

zarvix_test_suite(routing_tests QT MAIN
  SOURCES
    support/qt_main.cpp
    routing/name_routing_test.cpp
    routing/game_events_test.cpp
    routing/lighting_control_test.cpp
    routing/supported_device_report_test.cpp
    routing/copy_data_sink_test.cpp
  LIBS zarvix_routing zarvix_sim_keyboard zarvix_sim Qt6::Test)
