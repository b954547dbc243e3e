zarvix_test_suite(skin_tests
  SOURCES skin/skin_files_test.cpp
  LIBS Qt6::Core)
