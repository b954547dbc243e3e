zarvix_test_suite(macro_tests
  SOURCES
    macro/macro_event_test.cpp
    macro/macro_event_file_test.cpp
    macro/macro_store_test.cpp
    macro/macro_deletion_test.cpp
  LIBS zarvix_macro)
