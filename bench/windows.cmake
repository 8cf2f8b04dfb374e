# The clicks of the two simulation windows and the time-history chart alone.
add_executable(windows_bench ${CMAKE_CURRENT_LIST_DIR}/windows_bench.cpp)
target_link_libraries(windows_bench PRIVATE kalvor_chart kalvor_main benchmark::benchmark)
