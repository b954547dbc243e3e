zarvix_test_suite(effect_tables_tests
  SOURCES keyboard/effect_tables_test.cpp
  LIBS zarvix_keyboard)
