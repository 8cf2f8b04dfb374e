# KalvorLib's benchmarks: each integrator beside the same scheme in plain, unchecked
# extended precision (the plain twins, built at -O2 and at -O3), and the Riccati solver.
#
# The twins at both levels, each in an object library of its own: the level follows the
# build's own flags, so that the twins get what the library gets (the Debian package's
# hardening, say) but the optimisation level.
foreach(level 2 3)
  add_library(kalvor_twins_o${level} OBJECT ${CMAKE_CURRENT_LIST_DIR}/TwinRuns.cpp)
  target_compile_definitions(kalvor_twins_o${level} PRIVATE TWIN_RUNS=o${level}
                             PLAINTWIN_BUILD=build_o${level})
  target_compile_options(kalvor_twins_o${level} PRIVATE -O${level})
endforeach()
add_library(kalvor_twins STATIC $<TARGET_OBJECTS:kalvor_twins_o2> $<TARGET_OBJECTS:kalvor_twins_o3>)
target_include_directories(kalvor_twins PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(kalvorlib_bench ${CMAKE_CURRENT_LIST_DIR}/lib_bench.cpp)
target_link_libraries(kalvorlib_bench PRIVATE kalvorlib kalvor_twins benchmark::benchmark_main)
