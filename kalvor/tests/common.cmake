# The shared pieces of the program: number text.
kalvor_qt_test(test_numbertext SOURCES test_numbertext.cpp)
