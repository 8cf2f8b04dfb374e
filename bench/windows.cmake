# The clicks of the two simulation windows and the time-history chart alone.
add_executable(windows_bench ${CMAKE_CURRENT_LIST_DIR}/windows_bench.cpp)
target_link_libraries(windows_bench PRIVATE kalvor_windows kalvor_twins benchmark::benchmark)
# The peak memory of a gain-tuning click of the real window (run by hand).
add_executable(click_memory ${CMAKE_CURRENT_LIST_DIR}/click_memory.cpp)
target_link_libraries(click_memory PRIVATE kalvor_windows)
# How a long click tells how far it is and how soon it stops (run by hand).
add_executable(long_work_bench ${CMAKE_CURRENT_LIST_DIR}/long_work_bench.cpp)
target_link_libraries(long_work_bench PRIVATE kalvor_windows benchmark::benchmark)
# Start-up against a bare Qt window with one Cyrillic label (scripts/bench-startup.sh).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
# The main window's controls in plain Qt: what drawing that window costs Qt itself.
add_executable(widgets_window ${CMAKE_CURRENT_LIST_DIR}/startup/widgets_window.cpp)
target_link_libraries(widgets_window PRIVATE Qt6::Widgets)
find_package(X11)
if(X11_FOUND)
  add_executable(map_watch ${CMAKE_CURRENT_LIST_DIR}/startup/map_watch.c)
  target_link_libraries(map_watch PRIVATE X11::X11)
endif()
# The vector files of a long chart: from every sample and from the reduced lines (run by hand).
add_executable(vector_files_bench ${CMAKE_CURRENT_LIST_DIR}/vector_files_bench.cpp)
target_link_libraries(vector_files_bench PRIVATE kalvor_windows benchmark::benchmark)
