# One frame of each lighting mode for the 170 light indexes of the keyboard.
add_executable(zarvix_lighting_bench lighting_bench.cpp)
target_link_libraries(zarvix_lighting_bench PRIVATE zarvix_keyboard_lighting benchmark::benchmark_main)
