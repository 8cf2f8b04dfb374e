"""The synthesis of arrays of plants against synthesize() plant by plant, bit for bit, faults
included; and the texts of format_doubles against Python's repr for every kind of double."""
import math
import random
import struct

import numpy as np
import pytest

import kalvor

FIELDS = ("A11", "A12", "A22", "k1", "k2", "r0", "r1")
VERDICTS = ("constraints_hold", "solved", "stabilising")


def bits(value):
    return struct.pack("<d", value)


def random_plants(count, start):
    """Plants as the README's sweep draws them, and some of every special kind."""
    rng = random.Random(start)
    plants = [(10 ** rng.uniform(-2, 2), rng.uniform(-1, 5), rng.uniform(-1, 5),
               rng.uniform(0, 10), rng.uniform(0, 1)) for _ in range(count)]
    special = [0.0, -0.0, 1.0, -1.0, 1e308, -1e308, 5e-324, math.inf, -math.inf, math.nan, 1e-300]
    plants += [tuple(rng.choice(special + [p for p in plants[0]]) for _ in range(5))
               for _ in range(count // 4)]
    return plants


@pytest.fixture(scope="module")
def plants(reference_data):
    table = [tuple(float(row[k]) for k in ("q", "a1", "a2", "b0", "b1"))
             for row in reference_data["plants"]]
    return table + random_plants(3000, 7)


def one_by_one(plant):
    """The fields, verdicts and error that synthesize() gives one plant; the fields None
    where it stores no record."""
    try:
        design = kalvor.synthesize(*plant)
        error = ""
    except kalvor.KalvorError as fault:
        design, error = fault.partial, f"{type(fault).__name__}: {fault}"
    if design is None:
        return None, None, error
    return ([bits(getattr(design, name)) for name in FIELDS],
            [getattr(design, name) for name in VERDICTS], error)


def test_arrays_of_plants_have_the_bits_of_synthesize(plants):
    columns = [np.array(column) for column in zip(*plants)]
    result = kalvor.synthesize_arrays(*columns)
    errors = {"with record": 0, "without": 0}
    for k, plant in enumerate(plants):
        fields, verdicts, error = one_by_one(plant)
        assert result["error"][k] == error, plant
        assert result["designed"][k] == (fields is not None), plant
        if fields is None:
            errors["without"] += 1
            continue
        errors["with record"] += error != ""
        assert [bits(result[name][k]) for name in FIELDS] == fields, plant
        assert [bool(result[name][k]) for name in VERDICTS] == verdicts, plant
    # The plants reach both kinds of fault, and most of them none.
    assert errors["with record"] > 0 and errors["without"] > 0
    assert sum(e == "" for e in result["error"]) > len(plants) // 2


@pytest.mark.parametrize("arguments, message", [
    ((np.zeros(3),) * 4 + (np.zeros(2),), "the same length"),
    ((np.zeros((2, 2)),) * 5, "one-dimensional"),
])
def test_arrays_of_another_shape_are_refused(arguments, message):
    with pytest.raises(ValueError, match=message):
        kalvor.synthesize_arrays(*arguments)


def test_empty_arrays_give_empty_results():
    result = kalvor.synthesize_arrays(*[np.zeros(0)] * 5)
    assert result["error"] == [] and len(result["A11"]) == 0


def test_complex_plants_are_refused():
    with pytest.raises(TypeError):
        kalvor.synthesize_arrays(*[np.zeros(2, dtype=complex)] * 5)


def special_doubles():
    values = [0.0, -0.0, 3.0, -3.0, 1.0, 0.1, 0.5, 1e-4, 1e-5, 0.00012345, 1.2345e-5,
              1e15, 1e16, 9999999999999998.0, 1e16 + 2, 123456789012345678.0, 1e22, 1e23,
              2.0 ** 53, 2.0 ** 63, 5e-324, -5e-324, 2.2250738585072014e-308,
              2.225073858507201e-308, 1.7976931348623157e308, -1.7976931348623157e308,
              math.inf, -math.inf, math.nan, -math.nan, math.pi, -math.e, 1 / 3, 2 / 3,
              100.0, 12345678.9, 0.3, 4.35, 1e-310, 1e-7, 1e300]
    values += [float(n) for n in range(-1000, 1001)]
    values += [10.0 ** e for e in range(-330, 309)] + [-(10.0 ** e) for e in range(-20, 20)]
    rng = np.random.default_rng(7)
    raw = rng.integers(0, 2 ** 64, size=200000, dtype=np.uint64).view(np.float64)
    subnormal = (rng.integers(1, 2 ** 52, size=20000, dtype=np.uint64)).view(np.float64)
    decimal = np.array([round(x, int(d)) for x, d in
                        zip(rng.uniform(-1000, 1000, size=20000), rng.integers(0, 8, size=20000))])
    return np.concatenate([np.array(values), raw, subnormal, -subnormal, decimal])


def test_format_doubles_writes_the_bytes_of_repr():
    values = special_doubles()
    texts = kalvor.format_doubles(values)
    expected = [repr(float(value)) for value in values]
    wrong = [(t, e) for t, e in zip(texts, expected) if t != e]
    assert not wrong, wrong[:10]
    assert len(texts) == len(values)


def test_format_doubles_takes_what_a_real_array_takes():
    assert kalvor.format_doubles([1, 2.5, True]) == ["1.0", "2.5", "1.0"]
    assert kalvor.format_doubles(np.zeros((2, 2))) == ["0.0"] * 4
    with pytest.raises(TypeError):
        kalvor.format_doubles([1j])
