zarvix_test_suite(shell_tests
  SOURCES shell/language_list_test.cpp
  LIBS zarvix_shell)
