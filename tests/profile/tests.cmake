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
# Saves killed part way, in child processes forked from this single-threaded test. No Qt,
# so it runs under the thread sanitizer too (label "unit"), which allows such a fork.
zarvix_test_suite(crash_safety_tests
  SOURCES profile/crash_safety_test.cpp
  LIBS zarvix_profile_list zarvix_macro)

# Hostile values in every file the profile readers and the data folders read.
zarvix_test_suite(file_values_tests
  SOURCES profile/hostile_values_test.cpp
  LIBS zarvix_profile_list)
