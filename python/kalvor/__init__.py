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
fault's text; bad arguments raise ValueError or TypeError before any work. Long calls release
the GIL, so threads run them side by side. Sweeps of many plants: python3 -m kalvor.sweep.
"""

from ._kalvor import (
    RK2,
    RK4,
    RK8,
    Design,
    DivisionByZeroFault,
    DPartition,
    GetRank,
    GetRoots,
    InvalidOperationFault,
    KalvorError,
    OptimalControl,
    OutOfMemoryFault,
    OverflowFault,
    Tuning,
    __version__,
    d_partition,
    optimal_control,
    rank,
    ranks,
    synthesize,
    tune_gain,
)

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
    "optimal_control",
    "rank",
    "ranks",
    "synthesize",
    "tune_gain",
]
