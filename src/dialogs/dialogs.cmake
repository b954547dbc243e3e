# The message window, the about window and the file dialogs.
if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_dialogs STATIC
  dialogs/message_window.cpp
  dialogs/about_window.cpp
  dialogs/file_dialogs.cpp
)
set_target_properties(zarvix_dialogs PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_dialogs PUBLIC zarvix_ui zarvix_core Qt6::Widgets)
