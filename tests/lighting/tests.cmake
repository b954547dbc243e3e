# The lighting every kind shares: tables, lighting state, frame streaming and the frame
# sender. No Qt, so they run under the thread sanitizer too (label "unit").
zarvix_test_suite(lighting_tests
  SOURCES
    lighting/effect_tables_test.cpp
    lighting/light_state_test.cpp
    lighting/light_stream_test.cpp
    lighting/frame_sender_test.cpp
  LIBS zarvix_lighting zarvix_sim_keyboard)
