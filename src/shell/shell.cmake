add_library(zarvix_shell STATIC
  shell/language_list.cpp
)
target_link_libraries(zarvix_shell PUBLIC zarvix_core JsonCpp::JsonCpp)
