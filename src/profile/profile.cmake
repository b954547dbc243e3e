# Profile documents and the profile data classes (no Qt here).
add_library(zarvix_profile STATIC
  profile/json_file_store.cpp
  profile/json_fields.cpp
  profile/profile_records.cpp
  profile/kept_copies.cpp
  profile/profile_notices.cpp
  profile/profile_list.cpp
  profile/profile_data.cpp
  profile/keyboard_profile_data.cpp
  profile/mouse_profile_data.cpp
  profile/headset_profile_data.cpp
)
target_link_libraries(zarvix_profile PUBLIC zarvix_core JsonCpp::JsonCpp)
