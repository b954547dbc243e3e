# The message window, the about window and the file dialogs.
if(NOT ZARVIX_QT)
  return()
endif()

add_library(zarvix_dialogs STATIC
  shell/message_window.cpp
  shell/about_window.cpp
  shell/file_dialogs.cpp
)
set_target_properties(zarvix_dialogs PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_dialogs PUBLIC zarvix_ui zarvix_core Qt6::Widgets)
