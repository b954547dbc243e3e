if(NOT ZARVIX_QT)
  return()
endif()

zarvix_test_suite(dialogs_tests QT MAIN
  SOURCES
    support/qt_skin_main.cpp
    dialogs/message_window_test.cpp
    dialogs/about_window_test.cpp
    dialogs/file_dialogs_test.cpp
  LIBS zarvix_dialogs Qt6::Test)
