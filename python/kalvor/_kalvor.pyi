# Type hints of the compiled module kalvor._kalvor (see help() of each function).
from typing import Any, Callable

import numpy as np
import numpy.typing as npt

__version__: str

Series = npt.NDArray[np.float64]
ArrayLike = npt.ArrayLike
Progress = Callable[[int, int], Any]

class KalvorError(Exception):
    partial: Any

class DivisionByZeroFault(KalvorError, ZeroDivisionError): ...
class InvalidOperationFault(KalvorError, FloatingPointError): ...
class OverflowFault(KalvorError, OverflowError): ...
class OutOfMemoryFault(KalvorError, MemoryError): ...

class Design:
    q: float
    a1: float
    a2: float
    b0: float
    b1: float
    A11: float
    A12: float
    A22: float
    k1: float
    k2: float
    r0: float
    r1: float
    def __init__(
        self,
        *,
        q: float = 0.0,
        a1: float = 0.0,
        a2: float = 0.0,
        b0: float = 0.0,
        b1: float = 0.0,
        A11: float = 0.0,
        A12: float = 0.0,
        A22: float = 0.0,
        k1: float = 0.0,
        k2: float = 0.0,
        r0: float = 0.0,
        r1: float = 0.0,
    ) -> None: ...
    @property
    def constraints_hold(self) -> bool: ...
    @property
    def solved(self) -> bool: ...
    @property
    def stabilising(self) -> bool: ...

class OptimalControl:
    @property
    def t(self) -> Series: ...
    @property
    def x1(self) -> Series: ...
    @property
    def x2(self) -> Series: ...
    @property
    def y(self) -> Series: ...
    @property
    def u(self) -> Series: ...
    @property
    def beta0(self) -> float: ...
    @property
    def beta1(self) -> float: ...
    @property
    def x10(self) -> float: ...
    @property
    def x20(self) -> float: ...
    @property
    def min(self) -> float: ...
    @property
    def max(self) -> float: ...

class DPartition:
    @property
    def omega(self) -> Series: ...
    @property
    def U(self) -> Series: ...
    @property
    def V(self) -> Series: ...
    @property
    def min_u(self) -> float: ...
    @property
    def max_u(self) -> float: ...
    @property
    def max_v(self) -> float: ...

class Tuning:
    @property
    def m(self) -> float: ...
    @property
    def pass_m(self) -> Series: ...
    @property
    def pass_J(self) -> Series: ...
    @property
    def t(self) -> Series: ...
    @property
    def x1(self) -> Series: ...
    @property
    def x2(self) -> Series: ...
    @property
    def u(self) -> Series: ...
    @property
    def y(self) -> Series: ...
    @property
    def c(self) -> tuple[float, float, float]: ...
    @property
    def x10(self) -> float: ...
    @property
    def x20(self) -> float: ...
    @property
    def min(self) -> float: ...
    @property
    def max(self) -> float: ...

def rank(A: ArrayLike, b: ArrayLike) -> int: ...
def ranks(A: ArrayLike, b: ArrayLike, c: ArrayLike) -> tuple[int, int]: ...
def synthesize(q: float, a1: float, a2: float, b0: float, b1: float) -> Design: ...
def synthesize_arrays(
    q: ArrayLike, a1: ArrayLike, a2: ArrayLike, b0: ArrayLike, b1: ArrayLike
) -> dict[str, Any]: ...
def format_doubles(values: ArrayLike) -> list[str]: ...
def synthesis_lines(text: bytes, width: int, places: list[int]) -> tuple[bytes, int, int] | None: ...
def optimal_control(
    design: Design, y0: float, dy0: float, t_end: float, n: int, *, progress: Progress | None = None
) -> OptimalControl: ...
def d_partition(design: Design) -> DPartition: ...
def tune_gain(
    design: Design, y0: float, dy0: float, t_end: float, n: int, *, progress: Progress | None = None
) -> Tuning: ...
def GetRank(
    mat11: float, mat12: float, mat21: float, mat22: float, vec1: float, vec2: float
) -> int: ...
def GetRoots(q: float, a1: float, a2: float, b0: float, b1: float) -> tuple[float, float, float]: ...
def RK2(
    N: int,
    x10: float,
    x20: float,
    c0: float,
    c1: float,
    t1: float,
    *,
    progress: Progress | None = None,
) -> tuple[Series, Series, Series]: ...
def RK4(
    N: int,
    x10: float,
    x20: float,
    u0: float,
    t0: float,
    a1: float,
    a2: float,
    c0: float,
    c1: float,
    c2: float,
    t1: float,
    *,
    progress: Progress | None = None,
) -> tuple[Series, Series, Series, Series]: ...
def RK8(
    N: int,
    x10: float,
    x20: float,
    u0: float,
    s10: float,
    s20: float,
    su0: float,
    J0: float,
    t0: float,
    c0: float,
    c1: float,
    c2: float,
    y0: float,
    sy0: float,
    t1: float,
    a1: float,
    a2: float,
    r0: float,
    r1: float,
    q: float,
    m: float,
    *,
    progress: Progress | None = None,
) -> float: ...

# The design summary (python/src/Summary.cpp): the keys of `kalvor --summary` and more figures.
ClickInputs = tuple[float, float, float, int]  # y0, dy0, t_end, n

def summary(
    design: Design,
    *,
    optimal: ClickInputs = (10.0, 3.0, 5.0, 50),
    tuning: ClickInputs = (10.0, 3.0, 5.0, 50),
) -> dict[str, Any]: ...
