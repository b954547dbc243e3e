# Key assignment model: the key and function tables, page state <-> key code, key capture,
# and the macro numbering the device's key table and macro memory share (no Qt here).
add_library(zarvix_key_assignment STATIC
  keyboard/key_name_table.cpp
  keyboard/key_capture_table.cpp
  keyboard/key_function_tables.cpp
  keyboard/key_assignment_codec.cpp
  keyboard/key_assignment_names.cpp
  keyboard/key_macro_upload.cpp
)
target_link_libraries(zarvix_key_assignment PUBLIC zarvix_keyboard_protocol zarvix_macro zarvix_profile zarvix_core)
