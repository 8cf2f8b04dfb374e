#pragma once

// A step count N of the library's 32-bit signed type, taken from a Python integer: a float,
// a bool or another type is a TypeError, an integer outside the 32-bit range a ValueError,
// both raised before the function runs.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kalvor::python {

struct StepCount {
    std::int32_t value = 0;
};

} // namespace kalvor::python

namespace pybind11::detail {

template <> struct type_caster<kalvor::python::StepCount> {
    PYBIND11_TYPE_CASTER(kalvor::python::StepCount, const_name("int"));

    bool load(handle source, bool) {
        PyObject *raw = source.ptr();
        if (raw == nullptr || PyBool_Check(raw) || PyFloat_Check(raw) || !PyIndex_Check(raw))
            return false;
        object pyInteger = reinterpret_steal<pybind11::object>(PyNumber_Index(raw));
        if (!pyInteger)
            throw error_already_set();
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(pyInteger.ptr(), &overflow);
        if (number == -1 && PyErr_Occurred())
            throw error_already_set();
        if (overflow != 0 || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            throw value_error("the step count " + str(pyInteger).cast<std::string>() +
                              " lies outside the 32-bit signed range -2147483648..2147483647");
        value.value = static_cast<std::int32_t>(number);
        return true;
    }

    static handle cast(kalvor::python::StepCount source, return_value_policy, handle) {
        return PyLong_FromLong(source.value);
    }
};

} // namespace pybind11::detail
