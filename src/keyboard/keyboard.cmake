# Keyboard layer: constant tables of the software lighting effects (no Qt here).
add_library(zarvix_keyboard STATIC
  keyboard/effect_tables.cpp
  keyboard/effect_layouts.cpp
)
target_link_libraries(zarvix_keyboard PUBLIC zarvix_core)
