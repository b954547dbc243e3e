zarvix_test_suite(profile_list_tests
  SOURCES
    profile_list/data_folders_test.cpp
    profile_list/profile_list_test.cpp
    profile_list/profile_list_store_test.cpp
  LIBS zarvix_profile_list)
