"""Kalvor's computations from Python, with the program's own bits.

The synthesis of the optimal regulator of the plant W(s) = (b1*s + b0)/(s^2 + a2*s + a1)
under the criterion of the integral of q*y^2 + u^2, and the three tasks of the program's
windows, over the same C++ code and the same library KalvorLib:

    >>> import kalvor
    >>> design = kalvor.synthesize(q=0.15, a1=3, a2=2.5, b0=6, b1=0.1)
    >>> design.constraints_hold, design.stabilising
    (True, True)
    >>> curve = kalvor.d_partition(design)        # omega, U, V, min_u, max_v
    >>> kalvor.tune_gain(design, 10, 3, 5, 50).m
    -8.4375

Series are numpy arrays. An arithmetic fault raises a subclass of KalvorError that is also
ZeroDivisionError, FloatingPointError (an invalid operation) or OverflowError, with the
fault's text; bad arguments raise ValueError or TypeError before any work (complex numbers
too; a number whose own conversion raises passes its exception on unchanged). Long calls release
the GIL, so threads run them side by side. Sweeps of many plants: python3 -m kalvor.sweep.
"""

import functools

from . import _kalvor
from ._kalvor import (
    Design,
    DivisionByZeroFault,
    DPartition,
    InvalidOperationFault,
    KalvorError,
    OptimalControl,
    OutOfMemoryFault,
    OverflowFault,
    Tuning,
    __version__,
)


def _by_name(function):
    """The compiled function as a function of this package: pickle, and with it Dask, sends a
    function by its module and name, and cannot send a compiled one."""

    @functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)

    call.__module__ = __name__
    call.__qualname__ = function.__name__
    return call


rank = _by_name(_kalvor.rank)
ranks = _by_name(_kalvor.ranks)
synthesize = _by_name(_kalvor.synthesize)
summary = _by_name(_kalvor.summary)
synthesize_arrays = _by_name(_kalvor.synthesize_arrays)
format_doubles = _by_name(_kalvor.format_doubles)
optimal_control = _by_name(_kalvor.optimal_control)
d_partition = _by_name(_kalvor.d_partition)
tune_gain = _by_name(_kalvor.tune_gain)
GetRank = _by_name(_kalvor.GetRank)
GetRoots = _by_name(_kalvor.GetRoots)
RK2 = _by_name(_kalvor.RK2)
RK4 = _by_name(_kalvor.RK4)
RK8 = _by_name(_kalvor.RK8)

__all__ = [
    "Design",
    "DPartition",
    "DivisionByZeroFault",
    "GetRank",
    "GetRoots",
    "InvalidOperationFault",
    "KalvorError",
    "OptimalControl",
    "OutOfMemoryFault",
    "OverflowFault",
    "RK2",
    "RK4",
    "RK8",
    "Tuning",
    "__version__",
    "d_partition",
    "format_doubles",
    "optimal_control",
    "rank",
    "ranks",
    "summary",
    "synthesize",
    "synthesize_arrays",
    "tune_gain",
]
