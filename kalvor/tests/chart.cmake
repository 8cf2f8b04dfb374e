# The canvas, the time-history chart and the two windows that draw it.
kalvor_qt_test(test_canvas SOURCES test_canvas.cpp LIBS kalvor_chart kalvor_main)
kalvor_qt_test(test_chart SOURCES test_chart.cpp test_chart_support.h LIBS kalvor_chart kalvor_main)
kalvor_qt_test(test_calcopt SOURCES test_calcopt.cpp test_chart_support.h LIBS kalvor_chart kalvor_main)
kalvor_qt_test(test_model SOURCES test_model.cpp test_chart_support.h LIBS kalvor_chart kalvor_main)
# The paint boxes at device pixel ratio 2, and their context menu.
kalvor_qt_test(test_hidpi SOURCES test_hidpi.cpp test_chart_support.h
               LIBS kalvor_chart kalvor_main kalvor_dcurve)
