# The feature pages and the profile bar of the device pages.
if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_pages STATIC
  pages/device_profile.cpp
)
set_target_properties(zarvix_pages PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_pages PUBLIC
  zarvix_device_object
  zarvix_dialogs
  zarvix_profile_list
  zarvix_ui
)

# The lighting page: its view, the keyboard's page logic and the main window's routes.
add_library(zarvix_lighting_page STATIC
  pages/lighting_page_view.cpp
  pages/lighting_page.cpp
  pages/lighting_routes.cpp
)
set_target_properties(zarvix_lighting_page PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_lighting_page PUBLIC
  zarvix_keyboard_device
  zarvix_keyboard_lighting
  zarvix_routing
  zarvix_device_object
  zarvix_ui
)

# The key assignment page, the keyboard's system settings and their routes.
add_library(zarvix_key_assignment_page STATIC
  pages/key_capture_filter.cpp
  pages/key_assignment_page.cpp
  pages/key_assignment_page_view.cpp
  pages/key_assignment_page_save.cpp
  pages/system_settings_page.cpp
  pages/key_assignment_routes.cpp
)
set_target_properties(zarvix_key_assignment_page PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_key_assignment_page PUBLIC
  zarvix_keyboard_device
  zarvix_key_assignment
  zarvix_macro
  zarvix_routing
  zarvix_dialogs
  zarvix_device_object
  zarvix_ui
)

# The macro page and its routes.
add_library(zarvix_macro_page STATIC
  pages/macro_page_rows.cpp
  pages/macro_page.cpp
  pages/macro_routes.cpp
)
set_target_properties(zarvix_macro_page PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_macro_page PUBLIC
  zarvix_key_assignment_page
  zarvix_pages
  zarvix_keyboard_device
  zarvix_macro
  zarvix_routing
  zarvix_dialogs
  zarvix_device_object
  zarvix_ui
)
