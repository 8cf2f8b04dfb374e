// The synthesis of many plants in one call, and doubles as the shortest text that reads back
// to the same bits: the sweep's per-plant work at the speed of the core, with Python touching
// only whole arrays.

#include "Bindings.h"
#include "RealArguments.h"

#include <pybind11/stl.h>

#include "Synthesis.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvor::python {

namespace {

// What the synthesis of one plant stored: the record, where it faulted, and the fault.
enum class Outcome : unsigned char { Done, FaultWithGains, FaultInSolver };

// A fault noted while the GIL is released, as plain C++ data. Its text becomes a Python string
// only after the loop, when Python objects may be made again. `plant` is the index into the input
// arrays.
struct PlantFault {
    FpFault fault;
    std::size_t plant;
};

// Checks one input column and returns a pointer into it, borrowed from the array, which must
// outlive its use. A negative `count` means no length is known yet: the first column sets it and
// each later one must match it.
const double *plantColumn(const RealArray &column, const char *name, py::ssize_t &count) {
    const py::array &array = column.values;
    if (array.ndim() != 1)
        throw py::value_error(std::string(name) + " must be one-dimensional");
    if (count < 0)
        count = array.shape(0);
    else if (array.shape(0) != count)
        throw py::value_error("q, a1, a2, b0 and b1 must have the same length");
    return column.values.data();
}

py::dict synthesizeArrays(const RealArray &qs, const RealArray &a1s, const RealArray &a2s,
                          const RealArray &b0s, const RealArray &b1s) {
    py::ssize_t count = -1;
    // Separate declarators are initialised from left to right, so q fixes `count` and a1 to b1 are
    // held against it.
    const double *q = plantColumn(qs, "q", count), *a1 = plantColumn(a1s, "a1", count),
                 *a2 = plantColumn(a2s, "a2", count), *b0 = plantColumn(b0s, "b0", count),
                 *b1 = plantColumn(b1s, "b1", count);
    // The result arrays and the raw pointers into them are made while the GIL is still held; the
    // loop below then writes through the pointers alone.
    py::array_t<double> A11(count), A12(count), A22(count), k1(count), k2(count), r0(count),
        r1(count);
    py::array_t<bool> constraints(count), solvedBy(count), stable(count), designed(count);
    double *outA11 = A11.mutable_data(), *outA12 = A12.mutable_data(), *outA22 = A22.mutable_data(),
           *outK1 = k1.mutable_data(), *outK2 = k2.mutable_data(), *outR0 = r0.mutable_data(),
           *outR1 = r1.mutable_data();
    bool *outConstraints = constraints.mutable_data(), *outSolved = solvedBy.mutable_data(),
         *outStable = stable.mutable_data(), *outDesigned = designed.mutable_data();
    std::vector<PlantFault> faults;
    withoutGil([&] {
        for (py::ssize_t k = 0; k < count; ++k) {
            // A new record for each plant: when the solver throws, the assignment to `data` never
            // happens, so the columns get what a fresh record holds and nothing of the plant
            // before.
            TRegulatorData data;
            Outcome outcome = Outcome::Done;
            try {
                data = solveRiccati(q[k], a1[k], a2[k], b0[k], b1[k]);
                // The inner try keeps a fault of the gains apart from one of the solver: the
                // solver's result is already in `data` and must survive. As the inner handler ends
                // the matter, a plant adds at most one entry to `faults`.
                try {
                    computeGains(data); // a fault leaves k1, k2 stored, r0, r1 not
                } catch (const FpError &fault) {
                    outcome = Outcome::FaultWithGains;
                    faults.push_back({fault.fault(), static_cast<std::size_t>(k)});
                }
            } catch (const FpError &fault) {
                outcome = Outcome::FaultInSolver;
                faults.push_back({fault.fault(), static_cast<std::size_t>(k)});
            }
            outA11[k] = data.A11, outA12[k] = data.A12, outA22[k] = data.A22;
            outK1[k] = data.k1, outK2[k] = data.k2, outR0[k] = data.r0, outR1[k] = data.r1;
            outConstraints[k] = constraintsHold(data);
            outSolved[k] = solved(data);
            outStable[k] = stabilising(data);
            // A fault in the gains still counts as designed, because a record was stored; the
            // error text is what tells such a plant from a clean one.
            outDesigned[k] = outcome != Outcome::FaultInSolver;
        }
    });
    // A list made with a length starts with null slots, which Python code must never meet. So each
    // slot first gets the same shared empty string, and the few faulted plants are overwritten
    // afterwards.
    py::list errors(count);
    const py::str none("");
    for (py::ssize_t k = 0; k < count; ++k)
        errors[static_cast<std::size_t>(k)] = none;
    for (const PlantFault &fault : faults)
        errors[fault.plant] = py::str(faultName(fault.fault) + ": " + faultMessage(fault.fault));
    py::dict result;
    result["A11"] = A11, result["A12"] = A12, result["A22"] = A22;
    result["k1"] = k1, result["k2"] = k2, result["r0"] = r0, result["r1"] = r1;
    result["constraints_hold"] = constraints, result["solved"] = solvedBy;
    result["stabilising"] = stable, result["designed"] = designed, result["error"] = errors;
    return result;
}

// Python's repr of a float: the shortest digits that read back to the same bits (those of
// std::to_chars), in positional notation for decimal exponents -4 to 15 with at least one
// digit after the point, in exponent notation (e-05, e+16) otherwise; nan without a sign.
std::size_t reprText(double value, char *out) {
    // No terminating zero is written, so callers must use the returned length. The longest text is
    // 24 characters, a sign, 17 digits, a point and an exponent such as e-308, which fits the
    // callers' 32.
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        const char *text = value < 0 ? "-inf" : "inf";
        std::memcpy(out, text, std::strlen(text));
        return std::strlen(text);
    }
    char scientific[32];
    const auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, value,
                                            std::chars_format::scientific);
    (void)error; // 32 characters hold every double's shortest form
    const char *e = std::find(scientific, end, 'e');
    int exponent = 0;
    // from_chars reads a minus sign but refuses a plus, so the plus is stepped over: "e+16" is
    // read from "16", "e-05" from "-05".
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    if (exponent < -4 || exponent >= 16) {
        // to_chars already writes the exponent as repr does, with a sign and at least two digits,
        // so the text is copied unchanged.
        std::memcpy(out, scientific, static_cast<std::size_t>(end - scientific));
        return static_cast<std::size_t>(end - scientific);
    }
    char *o = out;
    const char *digit = scientific;
    if (*digit == '-')
        *o++ = *digit++;
    // The digits without sign and point; the shortest form of a double has at most 17. Negative
    // zero arrives as "-0e+00": its sign is already out, its one digit is 0, and the result is
    // "-0.0".
    char digits[20];
    std::size_t count = 0;
    for (; digit != e; ++digit)
        if (*digit != '.')
            digits[count++] = *digit;
    if (exponent < 0) {
        *o++ = '0', *o++ = '.';
        // For 1.5e-03 the exponent -3 gives two zeros after "0.", then the digits 15: "0.0015".
        for (int zeros = -exponent - 1; zeros > 0; --zeros)
            *o++ = '0';
        std::memcpy(o, digits, count);
        o += count;
    } else {
        // Digits before the point. 1.2345e+03 has four, giving "1234", then "." and the remaining
        // "5". 1e+15 has sixteen, so its single digit is padded with fifteen zeros and ".0"
        // follows.
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        for (std::size_t k = 0; k < whole; ++k)
            *o++ = k < count ? digits[k] : '0';
        *o++ = '.';
        if (count > whole) {
            std::memcpy(o, digits + whole, count - whole);
            o += count - whole;
        } else {
            *o++ = '0';
        }
    }
    return static_cast<std::size_t>(o - out);
}

// A number as Python's float() reads it, for the plain forms alone: an optional sign, digits
// with at most one point, an optional exponent. Both round correctly, so the bits agree.
// False for any other text (underscores, spaces, inf, a value out of range), which the
// caller leaves to Python.
bool plainNumber(const char *first, const char *last, double &value) {
    // The form is checked by hand before the conversion, because from_chars would also take texts
    // such as "inf" and would stop quietly at the first character it can't use.
    const char *p = first;
    if (p != last && (*p == '+' || *p == '-'))
        ++p;
    std::size_t digits = 0;
    bool point = false;
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    // The exchange returns the old value of `point`, so a second point ends the scan. ".5" and
    // "5." pass, while "." alone fails for want of a digit.
    for (; p != last && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'); ++p) {
        if (*p != '.')
            ++digits;
        else if (std::exchange(point, true))
            return false;
    }
    if (digits == 0)
        return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != last && (*p == '+' || *p == '-'))
            ++p;
        const char *exponent = p;
        while (p != last && std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
        if (p == exponent)
            return false;
    }
    if (p != last)
        return false;
    // from_chars takes no leading plus. Reading *first is allowed here because at least one digit
    // was found, so the range isn't empty.
    const char *start = *first == '+' ? first + 1 : first;
    const auto [end, error] = std::from_chars(start, last, value);
    return error == std::errc() && end == last;
}

// The comma goes before the value, since every added field follows an existing one on the line.
void appendNumber(std::string &out, double value) {
    char text[32];
    out += ',';
    out.append(text, reprText(value, text));
}

void appendFlag(std::string &out, bool flag) {
    out += ',';
    out += flag ? '1' : '0';
}

// The synthesis columns of a range of plain lines (no quotes, no comments, no lone carriage
// returns): each line as it stands, then A11, A12, A22, constraints_hold, solved,
// stabilising, k1, k2, r0, r1 and error, ended by CRLF: the bytes that the csv module writes
// for the same rows. None when a line has another count of fields than `width` or a plant
// number is not in the plain form: the caller reads such a range the slow way.
py::object synthesisLines(const py::bytes &range, std::size_t width,
                          const std::vector<std::size_t> &places) {
    // These checks make the indexing in the loop valid: five places for `plant`, each below
    // `width`, which every accepted line matches in its number of fields.
    if (places.size() != 5 || width == 0)
        throw py::value_error("places must name the five plant columns");
    for (const std::size_t place : places)
        if (place >= width)
            throw py::value_error("a plant column lies past the width");
    // A view into the bytes object, not a copy. The argument keeps that object alive during the
    // call, and bytes are immutable, so it can be read without the GIL.
    const std::string_view text = range;
    const std::string names[] = {faultName(FpFault::DivisionByZero),
                                 faultName(FpFault::InvalidOperation),
                                 faultName(FpFault::Overflow)};
    const auto nameOf = [&](FpFault fault) -> const std::string & {
        return fault == FpFault::DivisionByZero     ? names[0]
               : fault == FpFault::InvalidOperation ? names[1]
                                                    : names[2];
    };
    std::string out;
    std::size_t rows = 0, failed = 0;
    bool plain = true;
    withoutGil([&] {
        out.reserve(text.size() * 3);
        // Start of each field, plus one entry past the end, so that field k runs from commas[k] up
        // to commas[k + 1] - 1. For "a,bc" it holds 0, 2 and 5. Declared outside the loop to reuse
        // its storage.
        std::vector<std::size_t> commas;
        for (std::size_t at = 0; at < text.size() && plain;) {
            std::size_t end = text.find('\n', at);
            const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
            end = end == std::string_view::npos ? text.size() : end;
            if (end > at && text[end - 1] == '\r')
                --end;
            const std::string_view line = text.substr(at, end - at);
            // Advance before any `continue`, or an empty line would be read again without end.
            at = next;
            if (line.empty())
                continue; // an empty line is no row
            commas.assign(1, 0);
            for (std::size_t k = 0; k < line.size(); ++k)
                if (line[k] == ',')
                    commas.push_back(k + 1);
            commas.push_back(line.size() + 1);
            if (commas.size() - 1 != width) {
                plain = false;
                break;
            }
            double plant[5];
            for (std::size_t k = 0; k < 5 && plain; ++k)
                plain = plainNumber(line.data() + commas[places[k]],
                                    line.data() + commas[places[k] + 1] - 1, plant[k]);
            if (!plain)
                break;
            TRegulatorData data;
            Outcome outcome = Outcome::Done;
            // Only a placeholder: `fault` is read just when `outcome` is not Done, and both
            // handlers set the two together.
            FpFault fault = FpFault::Overflow;
            try {
                data = solveRiccati(plant[0], plant[1], plant[2], plant[3], plant[4]);
                try {
                    computeGains(data);
                } catch (const FpError &error) {
                    outcome = Outcome::FaultWithGains, fault = error.fault();
                }
            } catch (const FpError &error) {
                outcome = Outcome::FaultInSolver, fault = error.fault();
            }
            out.append(line);
            if (outcome == Outcome::FaultInSolver) {
                // Ten commas stand for ten empty fields, one for each column from A11 to r1. They
                // must stay in step with the ten appends in the other branch, or the error column
                // would shift.
                out.append(10, ',');
            } else {
                appendNumber(out, data.A11), appendNumber(out, data.A12);
                appendNumber(out, data.A22), appendFlag(out, constraintsHold(data));
                appendFlag(out, solved(data)), appendFlag(out, stabilising(data));
                appendNumber(out, data.k1), appendNumber(out, data.k2);
                appendNumber(out, data.r0), appendNumber(out, data.r1);
            }
            out += ',';
            if (outcome != Outcome::Done) {
                // The text goes in without quotes, so fault names and messages must hold no comma,
                // quote or line break.
                out += "synthesize: ";
                out += nameOf(fault);
                out += ": ";
                out += faultMessage(fault);
                ++failed;
            }
            out += "\r\n";
            ++rows;
        }
    });
    // One line that isn't plain discards the whole range, including the rows already built, so the
    // caller never gets a partial result.
    if (!plain)
        return py::none();
    return py::make_tuple(py::bytes(out), rows, failed);
}

py::list formatDoubles(const RealArray &values) {
    const py::ssize_t count = values.values.size();
    const double *value = values.values.data();
    py::list texts(count);
    for (py::ssize_t k = 0; k < count; ++k) {
        char text[32];
        const std::size_t length = reprText(value[k], text);
        // A largest character of 127 asks for an ASCII string with one byte per character, which
        // is why the text can be copied straight into its data. reprText writes nothing outside
        // ASCII.
        PyObject *item = PyUnicode_New(static_cast<py::ssize_t>(length), 127);
        if (item == nullptr)
            throw py::error_already_set();
        std::memcpy(PyUnicode_DATA(item), text, length);
        // The macro takes over the reference to `item` and does not release what the slot held,
        // which is right only because the slots of this new list are still null.
        PyList_SET_ITEM(texts.ptr(), k, item);
    }
    return texts;
}

} // namespace

// The names given to arg() are the keywords Python callers use, so changing one changes the
// interface; `range` in synthesisLines is `text` to them.
void bindBatch(py::module_ &module) {
    using py::arg;
    module.def("synthesize_arrays", &synthesizeArrays, arg("q"), arg("a1"), arg("a2"), arg("b0"),
               arg("b1"),
               R"(synthesize() for every plant of five one-dimensional arrays of the same length,
with the GIL released for the whole loop. Returns a dict of arrays: A11, A12, A22, k1, k2, r0,
r1 (float64), constraints_hold, solved, stabilising and designed (bool), and error, a list of
the fault's text per plant ("DivisionByZeroFault: Floating point division by zero"), "" where
there is none. A plant whose synthesis faults keeps what it had stored, as the exception's
`partial` of synthesize() holds it; designed is False where the fault came from the solver,
which stores no record.)");
    module.def("synthesis_lines", &synthesisLines, arg("text"), arg("width"), arg("places"),
               R"(The sweep's output lines of the synthesis alone for bytes of plain CSV lines (no
quotes, comments or lone carriage returns) of `width` fields with the plant's q, a1, a2, b0,
b1 at the indices `places`: each line, then the synthesis columns and error, each number as
repr() writes it, ended by CRLF. Returns (bytes, rows, rows with an error), or None when a
line has another number of fields or a plant number another form than sign, digits, point
and exponent; the GIL is released for the whole range.)");
    module.def("format_doubles", &formatDoubles, arg("values"),
               R"(The values as a list of the texts that repr() gives their floats: the shortest
that read back to the same bits ("3.0", "-0.0", "1e-05", "5e-324", "nan", "-inf").)");
}

} // namespace kalvor::python
