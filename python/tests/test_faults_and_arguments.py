"""Each fault class with its text, the results a fault leaves behind, and the arguments that
are refused before any work."""
import math

import numpy as np
import pytest

import kalvor

DEFAULT = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)  # the main window's default plant


# A plant of the validation's set whose gains give b1·k2 + 1 = 0.
NO_OUTPUT_LAW = (100.0, -1.0, 0.0, 1.0, 1.0)


FAULTS = [
    ("solver overflow", lambda: kalvor.synthesize(1e300, 1e300, 1, 1e300, 1),
     kalvor.OverflowFault, OverflowError, "Floating point overflow"),
    ("N = 0", lambda: kalvor.optimal_control(DEFAULT, 10, 3, 5, 0),
     kalvor.DivisionByZeroFault, ZeroDivisionError, "Floating point division by zero"),
    ("N = 0 and t_end = 0", lambda: kalvor.optimal_control(DEFAULT, 10, 3, 0, 0),
     kalvor.InvalidOperationFault, FloatingPointError, "Invalid floating point operation"),
    ("a1 = 0 in the curve", lambda: kalvor.d_partition(kalvor.Design(a2=1, b0=1, r0=1, r1=1)),
     kalvor.InvalidOperationFault, FloatingPointError, "Invalid floating point operation"),
    ("r1 = 0 in the tuning", lambda: kalvor.tune_gain(kalvor.Design(
        q=DEFAULT.q, a1=3, a2=2.5, b0=6, b1=0.1, r0=DEFAULT.r0), 10, 3, 5, 50),
     kalvor.DivisionByZeroFault, ZeroDivisionError, "Floating point division by zero"),
    ("negative N in the tuning", lambda: kalvor.tune_gain(DEFAULT, 10, 3, 5, -1),
     kalvor.DivisionByZeroFault, ZeroDivisionError, "Floating point division by zero"),
    ("m = 0 in RK8", lambda: kalvor.RK8(10, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1,
                                         1, 1, 0.0),
     kalvor.DivisionByZeroFault, ZeroDivisionError, "Floating point division by zero"),
    ("a state beyond the double range", lambda: kalvor.RK2(50, 1e300, 1e300, -1e10, -1e10, 5),
     kalvor.OverflowFault, OverflowError, "Floating point overflow"),
    ("series beyond the memory", lambda: kalvor.optimal_control(DEFAULT, 10, 3, 5, 2**31 - 1),
     kalvor.OutOfMemoryFault, MemoryError, "Out of memory"),
]


@pytest.mark.parametrize("name, call, fault, builtin, text", FAULTS, ids=[f[0] for f in FAULTS])
def test_fault_raises_its_class_with_its_text(name, call, fault, builtin, text):
    with pytest.raises(fault) as raised:
        call()
    assert isinstance(raised.value, kalvor.KalvorError)
    assert isinstance(raised.value, builtin)
    assert str(raised.value) == text


def test_solver_overflow_leaves_its_last_iterate():
    with pytest.raises(kalvor.OverflowFault) as raised:
        kalvor.GetRoots(1e300, 1e300, 1, 1e300, 1)
    A11, A12, A22 = raised.value.partial
    assert all(math.isfinite(value) for value in (A11, A12, A22))


def test_a_synthesis_without_output_law_keeps_its_state_gains():
    with pytest.raises(kalvor.DivisionByZeroFault) as raised:
        kalvor.synthesize(*NO_OUTPUT_LAW)
    design = raised.value.partial
    assert design.b1 * design.k2 + 1 == 0
    assert design.k1 != 0 and (design.r0, design.r1) == (0.0, 0.0)


@pytest.mark.parametrize("r1, t_end, passes", [
    (0.0, 5.0, 0),  # the coefficients of the first pass divide by zero before RK8
    (DEFAULT.r1, 0.0, 1),  # RK8 returns J = 0, and the first step divides by it
])
def test_a_failed_tuning_tells_the_passes_whose_J_came_back(r1, t_end, passes):
    design = kalvor.Design(q=DEFAULT.q, a1=3, a2=2.5, b0=6, b1=0.1, r0=DEFAULT.r0, r1=r1)
    with pytest.raises(kalvor.DivisionByZeroFault) as raised:
        kalvor.tune_gain(design, 10, 3, t_end, 50)
    assert raised.value.partial == [(-20.0, 0.0)] * passes


ARGUMENTS = [
    ("N above the 32-bit range", kalvor.RK2, (2**31, 1, 0, 0, 0, 1), ValueError),
    ("N below the 32-bit range", kalvor.RK4, (-2**31 - 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1),
     ValueError),
    ("a negative n of the optimal transient", kalvor.optimal_control,
     (kalvor.Design(q=1, a1=2, a2=1), 10, 3, 5, -1), ValueError),
    ("n of a float", kalvor.tune_gain, (DEFAULT, 10, 3, 5, 50.0), TypeError),
    ("n of a bool", kalvor.tune_gain, (DEFAULT, 10, 3, 5, True), TypeError),
    ("n of a text", kalvor.RK8, ("5",) + (1.0,) * 20, TypeError),
    ("a text for a number", kalvor.synthesize, ("0,15", 3, 2.5, 6, 0.1), TypeError),
    ("no design", kalvor.d_partition, ((3, 2.5, 6, 0.1, -0.125, -0.05),), TypeError),
    ("a 3x3 matrix", kalvor.rank, (np.eye(3), [1, 1]), ValueError),
    ("a vector of three", kalvor.rank, ([[1, 0], [0, 1]], [1, 1, 1]), ValueError),
    ("an output row as a matrix", kalvor.ranks, ([[1, 0], [0, 1]], [1, 1], [[1, 1]]),
     ValueError),
    ("a matrix of texts", kalvor.rank, ([["a", "b"], ["c", "d"]], [1, 1]), TypeError),
]


@pytest.mark.parametrize("name, function, arguments, error", ARGUMENTS,
                         ids=[a[0] for a in ARGUMENTS])
def test_bad_arguments_are_refused(name, function, arguments, error):
    with pytest.raises(error):
        function(*arguments)


def test_arguments_are_checked_before_any_work():
    # b0 = b1 = 0 leaves D = 0, which would divide by zero once the work began.
    with pytest.raises(ValueError):
        kalvor.optimal_control(kalvor.Design(q=1, a1=2, a2=1), 10, 3, 5, 2**40)


def test_numpy_integers_and_the_extremes_of_the_range_are_step_counts():
    t, x1, x2 = kalvor.RK2(np.int64(4), 1, 0, -1, 0, 1.0)
    assert t.shape == (5,)
    assert kalvor.RK2(-2**31, 1, 0, -1, 0, 1.0)[0].shape == (1,)  # element 0 alone


def test_series_own_their_memory():
    result = kalvor.optimal_control(DEFAULT, 10, 3, 5, 50)
    for series in (result.t, result.x1, result.x2, result.y, result.u):
        assert series.flags.owndata and series.dtype == np.float64 and series.shape == (51,)


def test_help_reads_as_documentation():
    for function in (kalvor.rank, kalvor.ranks, kalvor.synthesize, kalvor.optimal_control,
                     kalvor.d_partition, kalvor.tune_gain, kalvor.GetRank, kalvor.GetRoots,
                     kalvor.RK2, kalvor.RK4, kalvor.RK8):
        assert len(function.__doc__.split()) > 30, function.__name__
    assert "tune_gain(design: kalvor._kalvor.Design, y0: float, dy0: float, t_end: float, " \
           "n: int, *, progress: object = None)" in kalvor.tune_gain.__doc__
