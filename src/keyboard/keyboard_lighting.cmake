# The keyboard's lighting: mode list, lighting model, software effects engine and music
# styles (no Qt here; the engine's tests also run under the thread sanitizer).
add_library(zarvix_keyboard_lighting STATIC
  keyboard/effect_ripple.cpp
  keyboard/effect_frames.cpp
  keyboard/effect_frames_waves.cpp
  keyboard/effect_frames_reactive.cpp
  keyboard/music_styles.cpp
  keyboard/light_engine.cpp
  keyboard/light_mode_list.cpp
  keyboard/light_mode_controls.cpp
  keyboard/light_model.cpp
)
target_link_libraries(zarvix_keyboard_lighting PUBLIC
  zarvix_keyboard zarvix_keyboard_protocol zarvix_lighting zarvix_profile_list zarvix_profile zarvix_core)
