zarvix_test_suite(key_assignment_tests
  SOURCES
    key_assignment/key_tables_test.cpp
    key_assignment/key_assignment_codec_test.cpp
    key_assignment/key_capture_test.cpp
    key_assignment/key_macro_upload_test.cpp
  LIBS zarvix_key_assignment)

# The capture table's Qt key codes against Qt's own enum.
if(ZARVIX_QT)
  zarvix_test_suite(key_capture_qt_tests QT
    SOURCES key_assignment/key_capture_qt_test.cpp
    LIBS zarvix_key_assignment Qt6::Core)
endif()
