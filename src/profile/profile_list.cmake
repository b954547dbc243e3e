# Data folders, the profile list of a device kind and its operations (no Qt here).
add_library(zarvix_profile_list STATIC
  profile/data_folders.cpp
  profile/data_folders_main_ini.cpp
  profile/data_folders_default_light.cpp
  profile/profile_import.cpp
  profile/profile_list_store.cpp
)
target_link_libraries(zarvix_profile_list PUBLIC zarvix_profile zarvix_core JsonCpp::JsonCpp)
