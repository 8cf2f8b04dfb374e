# The command line, in-process and through the built program.
kalvor_qt_test(test_command_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_command_line.cpp
               LIBS kalvor_command_line)
add_dependencies(test_command_line kalvor)
target_compile_definitions(test_command_line PRIVATE KALVOR_PROGRAM="$<TARGET_FILE:kalvor>"
                                                     KALVOR_VERSION="${PROJECT_VERSION}")
