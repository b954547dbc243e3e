# Thread machinery and discovery: no Qt, so they run under the
# thread sanitizer too (label "unit").
zarvix_test_suite(device_thread_tests
  SOURCES device/device_threads_test.cpp
          device/background_jobs_test.cpp
          device/device_discovery_test.cpp
  LIBS zarvix_device_core zarvix_sim zarvix_test_support)

if(NOT ZARVIX_QT)
  return()
endif()

# The device object itself: page binding, page switching, light frames, attachment.
zarvix_test_suite(device_object_tests QT MAIN
  SOURCES device/device_object_test.cpp support/qt_main.cpp
  LIBS zarvix_device_object zarvix_sim)
