# Keyboard layer: where the software lighting effects find the keys (no Qt here).
add_library(zarvix_keyboard STATIC
  keyboard/effect_layouts.cpp
)
target_link_libraries(zarvix_keyboard PUBLIC zarvix_lighting zarvix_core)
