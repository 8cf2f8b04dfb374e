#pragma once

// Real numbers and real arrays taken from Python, before the function runs:
// - a number is anything that float() takes (a float, an int, a numpy number, an object with
//   __float__ or __index__); when the object's own conversion raises, that exception comes
//   out of the call unchanged, as from Python's math functions;
// - a complex number (Python's complex, numpy's complex scalars and 0-d arrays) and an array
//   of complex values are a TypeError: the computations are real, and numpy's conversion
//   would drop the imaginary part;
// - an array is anything numpy.asarray() takes whose values are numbers (bool, integer,
//   floating, or objects that convert as above); texts are a TypeError.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

namespace kalvor::python {

// A double argument taken by the rules above.
struct Real {
    double value = 0;
    operator double() const { return value; }
};

// A C-ordered array of doubles taken by the rules above; its shape is the caller's to check.
struct RealArray {
    pybind11::array_t<double, pybind11::array::c_style> values;
};

// Whether `source` is a complex number or holds complex values (numpy's dtype kind 'c').
inline bool isComplex(pybind11::handle source) {
    if (PyComplex_Check(source.ptr()))
        return true;
    if (!PyObject_HasAttrString(source.ptr(), "dtype"))
        return false;
    const pybind11::object dtype = source.attr("dtype");
    return PyObject_HasAttrString(dtype.ptr(), "kind") &&
           pybind11::str(dtype.attr("kind")).cast<std::string>() == "c";
}

} // namespace kalvor::python

namespace pybind11::detail {

template <> struct type_caster<kalvor::python::Real> {
    PYBIND11_TYPE_CASTER(kalvor::python::Real, const_name("float"));

    bool load(handle source, bool) {
        PyObject *raw = source.ptr();
        if (raw == nullptr)
            return false;
        if (!PyFloat_Check(raw) && kalvor::python::isComplex(source))
            throw type_error("a real number is needed, not the complex " +
                             repr(source).cast<std::string>());
        const double number = PyFloat_AsDouble(raw);
        if (number == -1.0 && PyErr_Occurred())
            throw error_already_set(); // the object's own exception, as float() raises it
        value.value = number;
        return true;
    }

    static handle cast(kalvor::python::Real source, return_value_policy, handle) {
        return PyFloat_FromDouble(source.value);
    }
};

template <> struct type_caster<kalvor::python::RealArray> {
    PYBIND11_TYPE_CASTER(kalvor::python::RealArray, const_name("numpy.typing.ArrayLike"));

    bool load(handle source, bool) {
        if (source.ptr() == nullptr)
            return false;
        const module_ numpy = module_::import("numpy");
        object array = numpy.attr("asarray")(source);
        const std::string kind = str(array.attr("dtype").attr("kind")).cast<std::string>();
        if (kind == "c")
            throw type_error("real values are needed, not complex ones of dtype " +
                             str(array.attr("dtype")).cast<std::string>());
        if (kind == "O")
            return loadObjects(array);
        if (kind != "b" && kind != "i" && kind != "u" && kind != "f")
            throw type_error("an array of numbers is needed, not of dtype " +
                             str(array.attr("dtype")).cast<std::string>());
        array = numpy.attr("ascontiguousarray")(array, arg("dtype") = numpy.attr("float64"));
        value.values = reinterpret_borrow<array_t<double, array::c_style>>(array);
        return true;
    }

private:
    // An array of Python objects: each element is taken as a Real argument is, so that a
    // complex element is refused and an element's own exception comes out unchanged.
    bool loadObjects(const object &objects) {
        const auto source = reinterpret_borrow<array>(objects);
        const std::vector<ssize_t> shape(source.shape(), source.shape() + source.ndim());
        array_t<double, array::c_style> converted(shape);
        double *out = converted.mutable_data();
        for (const handle element : objects.attr("ravel")()) {
            make_caster<kalvor::python::Real> number;
            number.load(element, true);
            *out++ = cast_op<kalvor::python::Real>(number).value;
        }
        value.values = std::move(converted);
        return true;
    }

public:
    static handle cast(const kalvor::python::RealArray &source, return_value_policy, handle) {
        return source.values.inc_ref();
    }
};

} // namespace pybind11::detail
