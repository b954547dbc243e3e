zarvix_test_suite(profile_tests
  SOURCES
    profile/json_file_store_test.cpp
    profile/profile_data_test.cpp
    profile/profile_repair_test.cpp
    profile/keyboard_profile_data_test.cpp
    profile/mouse_profile_data_test.cpp
    profile/headset_profile_data_test.cpp
    profile/shipped_defaults_test.cpp
  LIBS zarvix_profile)
