zarvix_test_suite(lighting_tests
  SOURCES
    lighting/engine_test_support.h
    lighting/effect_frames_test.cpp
    lighting/music_styles_test.cpp
    lighting/key_overlays_test.cpp
    lighting/light_engine_threads_test.cpp
    lighting/light_model_test.cpp
  LIBS zarvix_lighting)
