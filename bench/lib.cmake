# KalvorLib's benchmarks: each integrator beside the same scheme in plain, unchecked
# extended precision, and the Riccati solver.
add_executable(kalvorlib_bench ${CMAKE_CURRENT_LIST_DIR}/lib_bench.cpp)
target_link_libraries(kalvorlib_bench PRIVATE kalvorlib benchmark::benchmark_main)
