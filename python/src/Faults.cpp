/*
 * Turns the faults of the computations into Python exceptions. registerFaults creates the classes
 * at module import, keeps them in file-level pointers and installs a translator, so that an
 * FpError or std::bad_alloc leaving a bound function reaches Python as the matching class with its
 * text. raiseFault skips the translator when there are partial results to hand over. The pointers
 * are null until registerFaults has run, so it must come before any fault is raised. The helpers
 * at the end size the output arrays and refuse series too large for the memory available.
 */
#include "Bindings.h"

#include "MemoryBound.h"

#include <new>
#include <string>

namespace kalvor::python {

namespace {

// The classes live as long as the interpreter: the module is never unloaded.
PyObject *kalvorError = nullptr;
PyObject *divisionByZero = nullptr;
PyObject *invalidOperation = nullptr;
PyObject *overflow = nullptr;
PyObject *outOfMemory = nullptr;

constexpr const char *kOutOfMemory = "Out of memory";

// The new reference from PyErr_NewExceptionWithDoc is kept and never released; the module takes
// one of its own. The file-level pointer therefore stays valid even if Python code deletes the
// module's attribute.
PyObject *newClass(py::module_ &module, const char *name, const char *doc, py::tuple bases) {
    const std::string qualified = std::string("kalvor.") + name;
    PyObject *cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (cls == nullptr)
        throw py::error_already_set();
    // What the computation had stored before the fault, where it tells; None otherwise.
    if (PyObject_SetAttrString(cls, "partial", Py_None) != 0)
        throw py::error_already_set();
    module.add_object(name, py::handle(cls));
    return cls;
}

// A value outside the three cases falls through to the base class, so the result is a usable class
// for whatever fault comes in.
PyObject *classOf(FpFault fault) {
    switch (fault) {
    case FpFault::DivisionByZero:
        return divisionByZero;
    case FpFault::InvalidOperation:
        return invalidOperation;
    case FpFault::Overflow:
        return overflow;
    }
    return kalvorError;
}

} // namespace

void registerFaults(py::module_ &module) {
    const py::handle exception(PyExc_Exception);
    // The base comes first, because the four classes below put it in their tuple of bases.
    kalvorError = newClass(module, "KalvorError",
                           "Base class of the faults of Kalvor's computations. The message is "
                           "the fault's text, such as \"Floating point division by zero\".",
                           py::make_tuple(exception));
    const py::handle base(kalvorError);
    // The second base lets existing Python code catch the fault as a plain ZeroDivisionError; the
    // classes below do the same with their built-in counterparts.
    divisionByZero =
        newClass(module, "DivisionByZeroFault",
                 "A floating-point division by zero: \"Floating point division by zero\".",
                 py::make_tuple(base, py::handle(PyExc_ZeroDivisionError)));
    invalidOperation = newClass(module, "InvalidOperationFault",
                                "An invalid operation (0/0, the square root of a negative "
                                "number, an out-of-range conversion to an integer): "
                                "\"Invalid floating point operation\".",
                                py::make_tuple(base, py::handle(PyExc_FloatingPointError)));
    overflow = newClass(module, "OverflowFault",
                        "A value beyond the range of a double: \"Floating point overflow\".",
                        py::make_tuple(base, py::handle(PyExc_OverflowError)));
    outOfMemory = newClass(module, "OutOfMemoryFault",
                           "The series of a computation do not fit in the memory available: "
                           "\"Out of memory\".",
                           py::make_tuple(base, py::handle(PyExc_MemoryError)));

    // Rethrowing recovers the C++ type. An exception that neither handler catches leaves the
    // lambda, and pybind11 then offers it to the next translator.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const FpError &fault) {
            PyErr_SetString(classOf(fault.fault()), fault.what());
        } catch (const std::bad_alloc &) {
            PyErr_SetString(outOfMemory, kOutOfMemory);
        }
    });
}

// Needs the GIL and never returns: it sets `partial` on the instance, which hides the class's
// None, then throws.
void raiseFault(const FpError &fault, py::object partial) {
    const py::object cls = py::reinterpret_borrow<py::object>(classOf(fault.fault()));
    const py::object error = cls(fault.what());
    error.attr("partial") = std::move(partial);
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

// The bare class name, such as "OverflowFault": Python keeps the "kalvor" prefix apart, in
// __module__.
std::string faultName(FpFault fault) {
    return py::handle(classOf(fault)).attr("__name__").cast<std::string>();
}

// N steps have N + 1 points, so 50 gives 51 elements and -3 gives one. Widening before the
// addition keeps N = 2147483647 from overflowing. The elements start uninitialised.
py::array_t<double> series(std::int32_t N) {
    return py::array_t<double>(static_cast<py::ssize_t>(N < 0 ? 0 : N) + 1);
}

// The std::bad_alloc becomes OutOfMemoryFault in the translator. `count` is the number of series
// of N steps that the run will hold at once.
void checkSeriesMemory(int count, std::int32_t N) {
    if (!seriesFit(count, N, availableMemory()))
        throw std::bad_alloc();
}

} // namespace kalvor::python
