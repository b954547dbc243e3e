# The keyboard's records, its tables as the device holds them (against the virtual
# keyboard), its streamed light frame, where its effects find the keys and the lighting
# writes waiting to be sent.
zarvix_test_suite(keyboard_tests
  SOURCES keyboard/keyboard_records_test.cpp keyboard/keyboard_tables_test.cpp keyboard/effect_layouts_test.cpp
          keyboard/keyboard_frame_encoder_test.cpp keyboard/pending_lighting_writes_test.cpp
  LIBS zarvix_keyboard zarvix_keyboard_protocol zarvix_sim_keyboard)
