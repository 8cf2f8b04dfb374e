"""Each fault class with its text, the results a fault leaves behind, and the arguments that
are refused before any work."""
import math
import pickle
import subprocess
import sys
import textwrap
import warnings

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


def run_python(script, timeout=120):
    """`script` in a fresh interpreter with the package, so that an abort or a process limit
    stays in that process."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True,
                          text=True, timeout=timeout)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_every_pickle_protocol_carries_every_type_with_its_bits(protocol):
    run = run_python(f"""
        import pickle
        import numpy as np
        import kalvor

        design = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
        objects = {{
            "Design": (design, ("q", "a1", "a2", "b0", "b1", "A11", "A12", "A22", "k1", "k2",
                                "r0", "r1")),
            "OptimalControl": (kalvor.optimal_control(design, 10, 3, 5, 50),
                               ("t", "x1", "x2", "y", "u", "beta0", "beta1", "x10", "x20",
                                "min", "max")),
            "DPartition": (kalvor.d_partition(design),
                           ("omega", "U", "V", "min_u", "max_u", "max_v")),
            "Tuning": (kalvor.tune_gain(design, 10, 3, 5, 50),
                       ("m", "pass_m", "pass_J", "t", "x1", "x2", "u", "y", "c", "x10", "x20",
                        "min", "max")),
        }}
        for name, (value, fields) in objects.items():
            back = pickle.loads(pickle.dumps(value, protocol={protocol}))
            assert type(back) is type(value), name
            for field in fields:
                assert np.array_equal(getattr(back, field), getattr(value, field)), field
            print(name)
        """)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["Design", "OptimalControl", "DPartition", "Tuning"]


def test_an_address_space_limit_refuses_the_series_before_any_work():
    # 5 series of 2·10^8 doubles are 8 GB; the machine may have them, the process may not.
    run = run_python("""
        import resource
        import kalvor

        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
        design = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
        calls = []
        progress = lambda done, total: calls.append(done)
        for name, call in [
                ("tune_gain", lambda: kalvor.tune_gain(design, 10, 3, 5, 2 * 10**8,
                                                       progress=progress)),
                ("optimal_control", lambda: kalvor.optimal_control(design, 10, 3, 5, 2 * 10**8,
                                                                   progress=progress)),
                ("RK2", lambda: kalvor.RK2(3 * 10**8, 1, 0, -1, 0, 1, progress=progress)),
                ("RK4", lambda: kalvor.RK4(3 * 10**8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                           progress=progress))]:
            try:
                call()
            except kalvor.OutOfMemoryFault as fault:
                print(name, fault, len(calls))
        print("fits", len(kalvor.tune_gain(design, 10, 3, 5, 10**6).t))
        """)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [f"{name} Out of memory 0" for name in
                                       ("tune_gain", "optimal_control", "RK2", "RK4")] + \
        ["fits 1000001"]


class OwnError(Exception):
    """What a caller's number raises when it is converted."""


class FailingNumber:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error

    def __index__(self):
        raise self.error


def set_field(design, value):
    design.q = value


CONVERSIONS = [
    ("a plant coefficient", lambda x: kalvor.synthesize(x, 3, 2.5, 6, 0.1)),
    ("a field of a new design", lambda x: kalvor.Design(q=x)),
    ("a field set on a design", lambda x: set_field(kalvor.Design(), x)),
    ("an initial value of the transient", lambda x: kalvor.optimal_control(DEFAULT, x, 3, 5, 5)),
    ("the end of the tuning", lambda x: kalvor.tune_gain(DEFAULT, 10, 3, x, 5)),
    ("a step count", lambda x: kalvor.RK2(x, 1, 0, -1, 0, 1)),
    ("an argument of RK8", lambda x: kalvor.RK8(10, *(1.0,) * 19, x)),
    ("an element of a matrix", lambda x: kalvor.rank([[1, x], [0, 1]], [1, 1])),
    ("an element of the output row", lambda x: kalvor.ranks(np.eye(2), [1, 1], [x, 1])),
]


@pytest.mark.parametrize("name, call", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
@pytest.mark.parametrize("error", [OwnError("the caller's own"), ValueError("not a number"),
                                   ArithmeticError("no value")], ids=type)
def test_a_failing_conversion_raises_the_callers_own_exception(name, call, error):
    with pytest.raises(type(error)) as raised:
        call(FailingNumber(error))
    assert raised.value is error


COMPLEX = [
    ("a Python complex", 1 + 2j),
    ("a complex with no imaginary part", complex(3, 0)),
    ("numpy's complex128", np.complex128(1 + 2j)),
    ("numpy's complex64", np.complex64(1 + 2j)),
    ("a complex 0-d array", np.array(1 + 2j)),
]


@pytest.mark.parametrize("name, value", COMPLEX, ids=[c[0] for c in COMPLEX])
@pytest.mark.parametrize("call", [c[1] for c in CONVERSIONS if c[0] != "a step count"],
                         ids=[c[0] for c in CONVERSIONS if c[0] != "a step count"])
def test_complex_numbers_are_refused(name, value, call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # numpy's ComplexWarning would mean a dropped part
        with pytest.raises(TypeError, match="complex"):
            call(value)


@pytest.mark.parametrize("A, b", [
    (np.eye(2) * (1 + 1j), [1, 1]),
    (np.eye(2), np.array([1, 1j])),
    (np.eye(2, dtype=np.complex64), [1, 0]),
    (np.array([[1, 1j], [0, 1]], dtype=object), [1, 1]),
], ids=["complex matrix", "complex vector", "complex64 with no imaginary part",
        "object array with a complex element"])
def test_complex_arrays_are_refused(A, b):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(TypeError, match="complex"):
            kalvor.rank(A, b)


def test_real_arrays_of_any_number_type_are_taken():
    A = [[0, 1], [-2, -3]]
    expected = kalvor.rank(np.array(A, dtype=np.float64), [0, 1])
    for typed in (np.array(A, dtype=np.int8), np.array(A, dtype=np.float32),
                  np.array(A, dtype=object), np.asfortranarray(np.array(A, dtype=float))):
        assert kalvor.rank(typed, np.array([0, 1], dtype=np.uint16)) == expected


@pytest.mark.parametrize("A, b, c, expected", [
    ([[0, 1], [0, 0]], [1, 0], [1, 0], (1, 2)),
    ([[0, 1], [0, 0]], [0, 1], [0, 1], (2, 1)),
    ([[0, 0], [1, 0]], [1, 0], [1, 0], (2, 1)),
], ids=["upper shift, first axis", "upper shift, second axis", "lower shift, first axis"])
def test_ranks_read_the_matrix_by_rows(A, b, c, expected):
    assert kalvor.ranks(A, b, c) == expected
    assert kalvor.rank(A, b) == expected[0]
