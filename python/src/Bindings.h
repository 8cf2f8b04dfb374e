#pragma once

// What the parts of the module kalvor._kalvor share: the fault classes, the checks of the
// arguments that come before any work, and the series that numpy owns.

#include <kalvor/Arith.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>

namespace kalvor::python {

namespace py = pybind11;

// Creates KalvorError and its subclasses in the module and translates FpError and a failed
// allocation into them.
void registerFaults(py::module_ &module);

// Raises the Python exception of the fault with its message; `partial`, when given, becomes
// the exception's attribute `partial`: what the computation had stored before the fault.
[[noreturn]] void raiseFault(const FpError &fault, py::object partial = py::none());

// A step count from a Python integer (anything with __index__): TypeError for a float or
// another type, ValueError outside the 32-bit signed range.
std::int32_t stepCount(py::handle value, const char *name);

// A series of N+1 doubles (one, element 0, for a negative N) in memory that numpy owns.
py::array_t<double> series(std::int32_t N);

// Refuses, with the "Out of memory" fault, `count` series of N+1 doubles that would not fit
// in three quarters of the memory available, before any of them is allocated.
void checkSeriesMemory(int count, std::int32_t N);

// Runs `work` with the interpreter's lock released: the computations touch no Python object.
template <class Work> decltype(auto) withoutGil(Work &&work) {
    py::gil_scoped_release release;
    return std::forward<Work>(work)();
}

// The name of the fault's Python class, such as "DivisionByZeroFault".
std::string faultName(FpFault fault);

void bindLibrary(py::module_ &module);
void bindBatch(py::module_ &module);
void bindCore(py::module_ &module);

} // namespace kalvor::python
