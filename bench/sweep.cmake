# The floor of a sweep of the synthesis: the core's loop over plants in memory, beside which
# `python3 -m kalvor.sweep --serial` is measured (README, "Sweeps on Dask").
if(TARGET kalvor_core)
  add_executable(kalvor_sweep_floor ${CMAKE_CURRENT_LIST_DIR}/sweep_floor.cpp)
  target_link_libraries(kalvor_sweep_floor PRIVATE kalvor_core kalvor_arith)
endif()
