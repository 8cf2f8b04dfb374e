#pragma once

// What a long computation hears from Python between its blocks of steps: a pending signal
// (Ctrl-C, as KeyboardInterrupt) and the caller's progress callback, progress(done, total),
// which stops the work by raising. Either error stops the work, and raiseIfStopped() raises
// it once the computation has returned.

#include "WorkProgress.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <utility>

namespace kalvor::python {

class PythonProgress final : public WorkProgress {
public:
    explicit PythonProgress(pybind11::object callback) : callback_(std::move(callback)) {}

    bool advance(std::int64_t done, std::int64_t total) noexcept override {
        pybind11::gil_scoped_acquire gil;
        try {
            if (PyErr_CheckSignals() != 0)
                throw pybind11::error_already_set();
            if (!callback_.is_none())
                callback_(done, total);
        } catch (pybind11::error_already_set &error) {
            error_.emplace(std::move(error));
            return true;
        } catch (...) {
            PyErr_SetString(PyExc_RuntimeError, "the progress callback failed");
            error_.emplace();
            return true;
        }
        return false;
    }

    // The context for KalvorLib's ...WithProgress functions with reportLibraryProgress.
    void *context() { return static_cast<WorkProgress *>(this); }

    // Raises the error that stopped the work, if any; with the GIL held.
    void raiseIfStopped() {
        if (error_) {
            error_->restore();
            error_.reset();
            throw pybind11::error_already_set();
        }
    }

private:
    pybind11::object callback_;
    std::optional<pybind11::error_already_set> error_;
};

} // namespace kalvor::python
