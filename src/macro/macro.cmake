# Macro store: the macro list, the event files, import and export, and what deleting a
# macro does to the profiles' key assignments (no Qt here).
add_library(zarvix_macro STATIC
  macro/macro_event.cpp
  macro/mouse_event_table.cpp
  macro/macro_event_file.cpp
  macro/macro_store.cpp
  macro/macro_references.cpp
  macro/macro_deletion.cpp
  macro/macro_list_notices.cpp
  macro/profile_document_paths.cpp
)
target_link_libraries(zarvix_macro PUBLIC zarvix_profile zarvix_core JsonCpp::JsonCpp)
