# The shared pieces of the program: number text, the handler guard, the library call
# wrapper, the message boxes.
kalvor_qt_test(test_numbertext SOURCES test_numbertext.cpp)
kalvor_qt_test(test_handlerguard SOURCES test_handlerguard.cpp)
kalvor_qt_test(test_longwork SOURCES test_longwork.cpp)
