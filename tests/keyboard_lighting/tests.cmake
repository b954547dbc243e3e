zarvix_test_suite(keyboard_lighting_tests
  SOURCES
    keyboard_lighting/engine_test_support.h
    keyboard_lighting/effect_frames_test.cpp
    keyboard_lighting/music_styles_test.cpp
    keyboard_lighting/key_overlays_test.cpp
    keyboard_lighting/light_engine_threads_test.cpp
    keyboard_lighting/light_model_test.cpp
  LIBS zarvix_keyboard_lighting)
