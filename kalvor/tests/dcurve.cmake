# The D-partition window: the curve, its drawing, the window and its paint box.
kalvor_qt_test(test_dcurve_curve SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dcurve_curve.cpp
               LIBS kalvor_dcurve)
kalvor_qt_test(test_dcurve_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dcurve_window.cpp
               LIBS kalvor_dcurve kalvor_main)
kalvor_qt_test(test_dcurve_paintbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dcurve_paintbox.cpp
               LIBS kalvor_dcurve)
