# The reproducible monkey: random plausible actions on all four windows, properties after each.
kalvor_qt_test(test_monkey SOURCES test_monkey.cpp LIBS kalvor_main kalvor_chart kalvor_dcurve)
