"""The package's results against the program's own computation (program_results, a small
C++ program over the same core), bit for bit, for a table of designs: ordinary plants, the
linear case, solver failures, faults of every kind, NaN and infinite inputs."""
import math
import struct
import subprocess

import pytest

import kalvor

from conftest import read_rows

# q a1 a2 b0 b1 y0 dy0 t_end n
DESIGNS = [
    (0.15, 3, 2.5, 6, 0.1, 10, 3, 5, 50),  # the windows' defaults
    (0.15, 3, 2.5, 6, 0.1, 10, 3, 5, 5000),
    (0.15, 3, 2.5, 6, 0.1, -2.5, 0.125, 0.75, 1),
    (1, 2, 1, 0, 0, 10, 3, 5, 20),  # no input: the equations are linear; D = 0
    (1, 0, 1, 0, 0, 10, 3, 5, 20),  # a singular step matrix: the failure value
    (5, -0.5, 1, 1, 0, 10, 3, 5, 20),
    (100, -1, 0, 1, 1, 10, 3, 5, 20),  # b1·k2 + 1 = 0: no law on the output
    (0.15, 3, 2.5, 6, 0.1, 10, 3, 5, 0),  # N = 0 divides by zero
    (0.15, 3, 2.5, 6, 0.1, 10, 3, 0, 0),  # and 0/0
    (0.15, 3, 2.5, 6, 0.1, 10, 3, 5, -3),
    (0.15, 3, -0.0, 6, -0.0, 10, -0.0, 5, 7),
    (1e300, 1e300, 1, 1e300, 1, 10, 3, 5, 10),  # the solver's iterates overflow
    (0.15, 3, 2.5, 6, 0.1, 1e308, 1e308, 5, 30),  # the transients overflow
    (math.nan, 3, 2.5, 6, 0.1, 10, 3, 5, 10),
    (0.15, math.inf, 2.5, 6, 0.1, 10, 3, 5, 10),
    (0.15, 3, 2.5, 6, 0.1, math.nan, 3, 5, 10),
    (0.15, 3, 2.5, 6, 0.1, 10, 3, -math.inf, 10),
]


def bits(values):
    return [struct.pack(">d", float(value)).hex() for value in values]


def fault_line(fault, partial=None):
    return ["fault", *str(fault).split()] + (["partial", *bits(partial)] if partial is not None
                                             else [])


def design_fields(d):
    return [d.q, d.a1, d.a2, d.b0, d.b1, d.A11, d.A12, d.A22, d.k1, d.k2, d.r0, d.r1]


def attempt(out, name, compute):
    """Runs compute(), which fills `out`; a fault becomes the line of `name`."""
    try:
        compute()
    except kalvor.KalvorError as fault:
        out[name] = fault_line(fault)


def package_results(q, a1, a2, b0, b1, y0, dy0, t_end, n):
    out = {}

    def ranks():
        out["ranks"] = bits(kalvor.ranks([[a1, a2], [b0, b1]], [y0, dy0], [q, t_end]))

    def get_roots():
        try:
            out["GetRoots"] = bits(kalvor.GetRoots(q, a1, a2, b0, b1))
        except kalvor.KalvorError as fault:
            out["GetRoots"] = fault_line(fault, fault.partial)

    def rk2():
        for name, s in zip(("t", "x1", "x2"), kalvor.RK2(n, y0, dy0, -a1, -a2, t_end)):
            out["RK2." + name] = bits(s)

    def rk4():
        series = kalvor.RK4(n, y0, dy0, -1.5, 0.25, a1, a2, b0, b1, -q, t_end)
        for name, s in zip(("x1", "x2", "u", "t"), series):
            out["RK4." + name] = bits(s)

    def rk8():
        out["RK8"] = bits([kalvor.RK8(n, y0, dy0, -1.5, 0, 0, 0, 0, 0, a1, a2, -q, y0, 0, t_end,
                                      a1, a2, b0, b1, q, -20)])

    for name, compute in (("ranks", ranks), ("GetRoots", get_roots), ("RK2", rk2),
                          ("RK4", rk4), ("RK8", rk8)):
        attempt(out, name, compute)
    try:
        design = kalvor.synthesize(q, a1, a2, b0, b1)
    except kalvor.KalvorError as fault:
        out["synthesize"] = fault_line(
            fault, design_fields(fault.partial) if fault.partial is not None else None)
        return out
    out["synthesize"] = bits(design_fields(design))
    out["synthesize.tests"] = bits([design.constraints_hold])

    def optimal():
        if n < 0:
            with pytest.raises(ValueError):
                kalvor.optimal_control(design, y0, dy0, t_end, n)
            out["optimal_control"] = ["refused"]
            return
        r = kalvor.optimal_control(design, y0, dy0, t_end, n)
        out["optimal_control"] = bits([r.beta0, r.beta1, r.x10, r.x20, r.min, r.max])
        for name in ("t", "x1", "x2", "y", "u"):
            out["optimal_control." + name] = bits(getattr(r, name))

    def curve():
        c = kalvor.d_partition(design)
        out["d_partition"] = bits([c.min_u, c.max_v, c.max_u])
        out["d_partition.U"], out["d_partition.V"] = bits(c.U), bits(c.V)

    def tuning():
        try:
            r = kalvor.tune_gain(design, y0, dy0, t_end, n)
        except kalvor.KalvorError as fault:
            out["tune_gain"] = fault_line(fault, [v for p in fault.partial for v in p])
            return
        out["tune_gain"] = bits([r.m, *r.c, r.x10, r.x20, r.min, r.max])
        out["tune_gain.pass_m"], out["tune_gain.pass_J"] = bits(r.pass_m), bits(r.pass_J)
        for name in ("t", "x1", "x2", "u", "y"):
            out["tune_gain." + name] = bits(getattr(r, name))

    for name, compute in (("optimal_control", optimal), ("d_partition", curve),
                          ("tune_gain", tuning)):
        attempt(out, name, compute)
    return out


def program_results(tool, designs):
    table = "".join(" ".join(repr(float(v)) for v in design) + "\n" for design in designs)
    run = subprocess.run([tool], input=table, capture_output=True, text=True, check=True)
    results = []
    for line in run.stdout.splitlines():
        name, *values = line.split()
        if name == "design":
            results.append({})
        else:
            results[-1][name] = values
    return results


def reference_designs(reference_data):
    """Every 50th plant of the validation's set, with the windows' inputs."""
    return [tuple(float(row[k]) for k in ("q", "a1", "a2", "b0", "b1")) + (10, 3, 5, 200)
            for row in reference_data["plants"][::50]]


def test_every_function_gives_the_programs_bits(program_results_tool, reference_data):
    designs = DESIGNS + reference_designs(reference_data)
    program = program_results(program_results_tool, designs)
    assert len(program) == len(designs)
    faults = set()
    for design, expected in zip(designs, program):
        own = package_results(*design)
        assert own.keys() == expected.keys(), design
        for name in expected:
            assert own[name] == expected[name], (design, name)
            if expected[name][0] == "fault":
                faults.add(" ".join(expected[name][1:]).split(" partial")[0])
    # The table reaches every kind of fault.
    assert {"Floating point division by zero", "Invalid floating point operation",
            "Floating point overflow"} <= faults
