# One paint of the D-partition window: the curve and its drawing on an image.
add_executable(dcurve_bench ${CMAKE_CURRENT_LIST_DIR}/dcurve_bench.cpp)
target_link_libraries(dcurve_bench PRIVATE kalvor_drawing benchmark::benchmark)
