# The keyboard's light stream against the virtual keyboard (no Qt).
add_executable(zarvix_keyboard_bench keyboard_stream_bench.cpp)
target_link_libraries(zarvix_keyboard_bench PRIVATE zarvix_lighting zarvix_sim_keyboard benchmark::benchmark_main)
