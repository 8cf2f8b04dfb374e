# The clicks of the two simulation windows and the time-history chart alone.
add_executable(windows_bench ${CMAKE_CURRENT_LIST_DIR}/windows_bench.cpp)
target_link_libraries(windows_bench PRIVATE kalvor_windows kalvor_twins benchmark::benchmark)
# The peak memory of a gain-tuning click of the real window (run by hand).
add_executable(click_memory ${CMAKE_CURRENT_LIST_DIR}/click_memory.cpp)
target_link_libraries(click_memory PRIVATE kalvor_windows)
