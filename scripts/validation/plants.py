"""Writes the plant set of the validation: a grid, the panels of the outcome map, random
plants, plants whose zero lies close to a pole (nearly uncontrollable in the solver's state
model, nearly unobservable in the canonical one), a wide set drawn from far wider ranges,
and lightly damped plants under small weights.

Each coefficient is written twice: as the decimal text a user would type, and as the double
that text converts to, in hexadecimal (C99 %a, Python's float.hex), which every tool reads
without a rounding of its own."""
import itertools
import sys

import numpy as np

RANDOM_STATE = 20261222


def grid_plants():
    for q, a1, a2, b0, b1 in itertools.product(
        ["0.01", "1", "100"],
        ["-1", "0", "0.5", "3", "20"],
        ["-1", "0", "0.5", "2.5", "10"],
        ["0", "1", "6"],
        ["0", "0.1", "1"],
    ):
        yield "grid", (q, a1, a2, b0, b1)


# The outcome map: a1 against a2 for a few numerators, at the program's default weight.
MAP_NUMERATORS = [("6", "0.1"), ("1", "0"), ("1", "1"), ("0.5", "2")]
MAP_A = [str(v) for v in range(-3, 11)]


def map_plants():
    for b0, b1 in MAP_NUMERATORS:
        for a2 in MAP_A:
            for a1 in MAP_A:
                yield "map", ("0.15", a1, a2, b0, b1)


def short(x):
    return "%.6g" % x


def random_plants(rng, count):
    for _ in range(count):
        q = 10.0 ** rng.uniform(-2, 2)
        a1 = rng.uniform(-5, 20)
        a2 = rng.uniform(-5, 15)
        b0 = rng.uniform(-2, 10)
        b1 = rng.uniform(-1, 2)
        yield "random", tuple(short(v) for v in (q, a1, a2, b0, b1))


def near_uncontrollable_plants(rng, repeats):
    # A pole p of s^2 + a2*s + a1 and the zero -b0/b1 = p + delta.
    offsets = [0.0] + [10.0**-k for k in range(1, 17)]
    for _ in range(repeats):
        for delta in offsets:
            p = rng.uniform(-3, 2)
            a2 = rng.uniform(-2, 6)
            a1 = -p * (p + a2)
            b1 = rng.uniform(0.05, 2)
            b0 = -b1 * (p + delta * rng.choice([-1.0, 1.0]))
            q = 10.0 ** rng.uniform(-1, 1)
            yield "near-uncontrollable", (short(q),) + tuple("%.17g" % v for v in (a1, a2, b0, b1))


WIDE_COUNT = 1200


def wide_plants(rng, count):
    for _ in range(count):
        q = 10.0 ** rng.uniform(-4, 4)
        a1 = rng.uniform(-50, 100)
        a2 = rng.uniform(-50, 100)
        b0 = rng.uniform(-20, 50)
        b1 = rng.uniform(-5, 5)
        yield "wide", tuple(short(v) for v in (q, a1, a2, b0, b1))


UNDAMPED_COUNT = 300


def undamped_plants(rng, count):
    # Small weights on lightly damped plants: the optimal loop is nearly undamped, where
    # Newton's step matrix is nearly singular at the solution.
    for _ in range(count):
        q = 10.0 ** rng.uniform(-4, -1)
        a1 = 10.0 ** rng.uniform(0, 2)
        a2 = rng.uniform(0, 0.2)
        b0 = rng.uniform(0.1, 5)
        b1 = rng.uniform(0, 0.3)
        yield "undamped", tuple(short(v) for v in (q, a1, a2, b0, b1))


def main(path):
    rng = np.random.Generator(np.random.PCG64(RANDOM_STATE))
    plants = itertools.chain(
        grid_plants(), map_plants(), random_plants(rng, 450), near_uncontrollable_plants(rng, 7),
        wide_plants(rng, WIDE_COUNT),
        undamped_plants(rng, UNDAMPED_COUNT),
    )
    with open(path, "w") as out:
        out.write("# Plant set of the validation (scripts/validation/plants.py, random state %d)\n" % RANDOM_STATE)
        out.write("id,set,q,a1,a2,b0,b1,q_hex,a1_hex,a2_hex,b0_hex,b1_hex\n")
        for index, (name, values) in enumerate(plants):
            doubles = [float(v) for v in values]
            # The hexadecimal text is the double itself: reading it back gives the same bits.
            assert all(float.fromhex(d.hex()) == d for d in doubles)
            out.write("%d,%s,%s,%s\n" % (index, name, ",".join(values),
                                          ",".join(d.hex() for d in doubles)))


if __name__ == "__main__":
    main(sys.argv[1])
