# Kalvor's numbers against the exact reference of the validation (100-digit solutions, transients,
# tuning integrals and D-partition values made by scripts/validation/exact.py); the data lie in data/.
add_library(kalvor_reference STATIC ${CMAKE_CURRENT_LIST_DIR}/reference/ReferenceData.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/reference/ReferenceData.h)
target_include_directories(kalvor_reference PUBLIC ${CMAKE_CURRENT_LIST_DIR}/reference)
target_link_libraries(kalvor_reference PUBLIC kalvor_main kalvor_chart kalvor_dcurve)

kalvor_qt_test(test_reference SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reference.cpp
               LIBS kalvor_reference)
target_compile_definitions(test_reference PRIVATE
  KALVOR_REFERENCE_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# Kalvor's side of the comparison as tables, for the validation report (scripts/validate.sh).
add_executable(kalvor_reference_tool ${CMAKE_CURRENT_LIST_DIR}/reference/reference_tool.cpp)
target_link_libraries(kalvor_reference_tool PRIVATE kalvor_reference)
