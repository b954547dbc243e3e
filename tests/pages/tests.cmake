if(NOT ZARVIX_QT)
  return()
endif()

zarvix_test_suite(pages_tests QT MAIN
  SOURCES
    support/qt_skin_main.cpp
    pages/device_profile_test.cpp
    pages/device_profile_device_test.cpp
  LIBS zarvix_pages Qt6::Test)

# The lighting page against the virtual keyboard, driven through the main window's routes.
zarvix_test_suite(lighting_page_tests QT MAIN
  SOURCES
    support/qt_skin_main.cpp
    pages/lighting_page_test.cpp
    pages/lighting_page_view_test.cpp
    pages/lighting_cpu_test.cpp
    pages/lighting_uploads_test.cpp
  LIBS zarvix_lighting_page zarvix_sim_keyboard Qt6::Test)

# The key assignment page and the keyboard's system settings against the virtual keyboard,
# driven through the main window's routes.
zarvix_test_suite(key_assignment_page_tests QT MAIN
  SOURCES
    support/qt_skin_main.cpp
    pages/key_assignment_page_test.cpp
  LIBS zarvix_key_assignment_page zarvix_pages zarvix_sim_keyboard Qt6::Test)

# The macro page against the virtual keyboard, driven through the main window's routes.
zarvix_test_suite(macro_page_tests QT MAIN
  SOURCES
    support/qt_skin_main.cpp
    pages/macro_page_test.cpp
  LIBS zarvix_macro_page zarvix_sim_keyboard Qt6::Test)
