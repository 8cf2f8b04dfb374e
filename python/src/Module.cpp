// The compiled part of the Python package kalvor: KalvorLib's five functions and the
// window-free computations of the program, with the same bits as the program's own.

#include "Bindings.h"

namespace kalvor::python {
void bindSummary(py::module_ &module); // Summary.cpp
} // namespace kalvor::python

PYBIND11_MODULE(_kalvor, module) {
    module.doc() = "Kalvor's computations: the synthesis of the optimal regulator, the optimal "
                   "transient, the D-partition curve, the gain tuning, and KalvorLib's five "
                   "functions.";
    module.attr("__version__") = KALVOR_VERSION;
    kalvor::python::registerFaults(module);
    kalvor::python::bindLibrary(module);
    kalvor::python::bindCore(module);
    kalvor::python::bindSummary(module);
    kalvor::python::bindBatch(module);
}
