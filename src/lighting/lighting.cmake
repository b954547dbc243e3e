# What every kind's lighting shares: effect tables, per-key effects and light sequences,
# the lighting state of the base steps, the picture hand-over and the frame sender (no
# Qt here, so the thread-sanitizer run covers them).
add_library(zarvix_lighting STATIC
  lighting/effect_tables.cpp
  lighting/effect_key_overlays.cpp
  lighting/light_state.cpp
  lighting/light_stream.cpp
  lighting/frame_picture.cpp
  lighting/frame_sender.cpp
)
target_link_libraries(zarvix_lighting PUBLIC zarvix_protocol zarvix_profile zarvix_core)
