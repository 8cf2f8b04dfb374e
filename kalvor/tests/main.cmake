# The main window: layout, rank test, synthesis, choice of task, exit.
kalvor_qt_test(test_main SOURCES test_main.cpp LIBS kalvor_main)
kalvor_qt_test(test_main_synthesis SOURCES test_main_synthesis.cpp LIBS kalvor_main)

# The program installed without its library, refused by the loader.
kalvor_qt_test(test_main_loader SOURCES test_main_loader.cpp)
add_dependencies(test_main_loader kalvor kalvorlib)
target_compile_definitions(test_main_loader PRIVATE
  KALVOR_PROGRAM="$<TARGET_FILE:kalvor>"
  KALVOR_BUILD_DIR="${CMAKE_BINARY_DIR}"
  CMAKE_COMMAND="${CMAKE_COMMAND}")
