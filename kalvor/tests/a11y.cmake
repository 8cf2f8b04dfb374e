# What a screen reader meets: the accessible names and descriptions in process, and the whole
# program driven and walked through the real AT-SPI bus (Xvfb, D-Bus, at-spi2-core, pyatspi).
kalvor_qt_test(test_accessibility SOURCES test_accessibility.cpp test_chart_support.h
               LIBS kalvor_main kalvor_chart kalvor_dcurve)
add_test(NAME atspi_walk
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/a11y/run_atspi_walk.sh $<TARGET_FILE:kalvor>
                 ${CMAKE_CURRENT_BINARY_DIR}/atspi_walk.txt)
set_tests_properties(atspi_walk PROPERTIES TIMEOUT 90)
