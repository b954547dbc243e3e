# The skin-driven UI toolkit on top of Qt Widgets.
add_library(zarvix_ui STATIC
  ui/ui_log.cpp
  ui/attributes.cpp
  ui/notify.cpp
  ui/image_cache.cpp
  ui/resource_manager.cpp
  ui/paint_manager.cpp
  ui/control.cpp
  ui/container.cpp
  ui/label.cpp
  ui/button.cpp
  ui/slider.cpp
  ui/edit.cpp
  ui/list.cpp
  ui/combo.cpp
  ui/color_palette.cpp
  ui/menu.cpp
  ui/builder.cpp
  ui/window_base.cpp
  ui/accessibility.cpp
)
set_target_properties(zarvix_ui PROPERTIES AUTOMOC ON)
target_link_libraries(zarvix_ui PUBLIC Qt6::Widgets Qt6::Svg zarvix_core)
