"""The package's numbers against the results of independent tools for the validation's 2,028
plants (GNU Octave's control package, an adaptive ODE solver, numpy), with the counts and
tolerances of the program's reference test: the package must tell the same story."""
import math
from collections import Counter, defaultdict

import numpy as np
import pytest

import kalvor

Y0, DY0, T_END = 10.0, 3.0, 5.0  # the windows' defaults
FINAL_GAIN = -8.4375
SOLUTION_TOLERANCE = 1e-4
TRANSIENT_ERROR_FACTOR = 1.0 / 60
TRANSIENT_ROUNDING_FLOOR = 1e-12
TUNING_LARGE_N = 5000
TUNING_TOLERANCE = 1e-4
DCURVE_VALUE_TOLERANCE = 1e-13
DCURVE_ROOT_TOLERANCE = 1e-12
L = np.longdouble


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else 0.0


def relative(difference, scale):
    return difference / scale if scale > 0 else difference


def number(text):
    """A field of the data files; an empty one, where a tool gave no value, is 0."""
    return float(text) if text else 0.0


def plant_numbers(row):
    return tuple(float(row[name]) for name in ("q", "a1", "a2", "b0", "b1"))


def design_of(row, r0=0.0, r1=0.0):
    q, a1, a2, b0, b1 = plant_numbers(row)
    return kalvor.Design(q=q, a1=a1, a2=a2, b0=b0, b1=b1, r0=r0, r1=r1)


def check_synthesis(row, octave):
    q, a1, a2, b0, b1 = plant_numbers(row)
    check = {"output_gains_fault": False}
    # The rank test on the solver's model (x1' = x2 + b1·u, x2' = -a1·x1 - a2·x2 + g·u) and,
    # for the observability, on the canonical one (y = b0·x1 + b1·x2).
    g = float(L(b0) - L(a2) * L(b1))
    check["ranks"] = kalvor.ranks([[0, 1], [-a1, -a2]], [b1, g], [b0, b1])
    try:
        design = kalvor.synthesize(q, a1, a2, b0, b1)
    except kalvor.KalvorError as fault:
        if fault.partial is None:
            check["outcome"] = "fault"
            return check
        design = fault.partial  # k1 and k2 stored, r0 and r1 not
        check["output_gains_fault"] = True
    check["design"] = design
    check["warning"] = not design.constraints_hold
    care = int(octave["care"])
    if care != 0:
        check["outcome"] = "no-stabilising-root" if design.solved else "no-stabilising-fails"
        return check
    if not design.solved:
        check["outcome"] = "newton-fails"
        return check
    peer = [number(octave["P11"]), 2 * number(octave["P12"]), number(octave["P22"])]
    own = [design.A11, design.A12, design.A22]
    check["solution"] = relative(max(abs(o - p) for o, p in zip(own, peer)),
                                 max(abs(p) for p in peer))
    check["outcome"] = "agrees" if check["solution"] <= SOLUTION_TOLERANCE else "other-root"
    if check["outcome"] != "agrees":
        return check
    K1, K2 = number(octave["K1"]), number(octave["K2"])
    check["gains"] = relative(max(abs(design.k1 + K1), abs(design.k2 + K2)),
                              max(abs(K1), abs(K2)))
    f11, f12 = L(b1) * L(design.k1), 1 + L(b1) * L(design.k2)
    f21, f22 = -L(a1) + L(g) * L(design.k1), -L(a2) + L(g) * L(design.k2)
    cl1, cl0 = -(f11 + f22), f11 * f22 - f12 * f21
    peer_cl1, peer_cl0 = number(octave["cl1"]), number(octave["cl0"])
    poly_scale = max(abs(peer_cl1), abs(peer_cl0))
    check["polynomial"] = relative(float(max(abs(cl1 - L(peer_cl1)), abs(cl0 - L(peer_cl0)))),
                                   poly_scale)
    try:
        loop = kalvor.optimal_control(design_of(row), Y0, DY0, T_END, 1)
        check["beta"] = relative(max(abs(loop.beta1 - peer_cl1), abs(loop.beta0 - peer_cl0)),
                                 poly_scale)
    except kalvor.KalvorError:
        pass  # the initial state divides by zero (b0 = b1 = 0)
    return check


@pytest.fixture(scope="module")
def synthesis(reference_data):
    octave = {row["id"]: row for row in reference_data["octave_synthesis"]}
    assert len(reference_data["plants"]) == 2028
    assert len(octave) == 2028
    return {row["id"]: (row, check_synthesis(row, octave[row["id"]]), octave[row["id"]])
            for row in reference_data["plants"]}


def test_outcomes_per_plant_set(synthesis):
    counts = Counter((row["set"], check["outcome"]) for row, check, _ in synthesis.values())
    assert counts == {
        ("grid", "agrees"): 468, ("grid", "other-root"): 75, ("grid", "newton-fails"): 57,
        ("grid", "no-stabilising-root"): 21, ("grid", "no-stabilising-fails"): 54,
        ("map", "agrees"): 557, ("map", "other-root"): 136, ("map", "newton-fails"): 91,
        ("random", "agrees"): 328, ("random", "other-root"): 69,
        ("random", "newton-fails"): 53,
        ("near-uncontrollable", "agrees"): 69, ("near-uncontrollable", "other-root"): 31,
        ("near-uncontrollable", "no-stabilising-root"): 19,
    }


def test_warning_marks_exactly_the_results_that_are_not_the_stabilising_solution(synthesis):
    warned = 0
    for row, check, _ in synthesis.values():
        assert float(row["q"]) > 0
        assert check["outcome"] != "fault", row["id"]
        assert check["warning"] == (check["outcome"] != "agrees"), row["id"]
        warned += check["warning"]
    assert warned == 606


def test_stabilising_tells_where_newton_reached_the_stabilising_solution(synthesis):
    for row, check, _ in synthesis.values():
        assert check["design"].stabilising == (check["outcome"] == "agrees"), row["id"]


def test_accuracy_where_the_solutions_agree(synthesis):
    checks = [check for _, check, _ in synthesis.values()]
    agree = [check for check in checks if check["outcome"] == "agrees"]
    assert len(agree) == 1422
    assert sum(check["output_gains_fault"] for check in checks) == 4
    beta = [check["beta"] for check in agree if "beta" in check]
    assert len(beta) == 1380  # b0 = b1 = 0 leaves no initial state to start from
    for key in ("solution", "gains", "polynomial"):
        values = [check[key] for check in agree]
        assert median(values) < 1e-13, key
        assert max(values) <= SOLUTION_TOLERANCE, key
    assert max(beta) < 1e-12


def test_exact_rank_test_against_octaves_rank(synthesis):
    differ = Counter()
    for row, check, octave in synthesis.values():
        peers = (int(octave["rank_ctrb"]), int(octave["rank_obsv"]))
        ratios = (number(octave["svratio_ctrb"]), number(octave["svratio_obsv"]))
        for kind, own, peer, ratio in zip(("ctrb", "obsv"), check["ranks"], peers, ratios):
            if own != peer:
                assert (own, peer) == (2, 1), row["id"]
                assert ratio < 2 * 2.3e-16, row["id"]
                differ[kind] += 1
    assert differ == {"ctrb": 28, "obsv": 24}


def spectral_radius(c1, c0):
    root = np.sqrt(complex(c1 * c1 - 4 * c0, 0))
    return max(abs((-c1 + root) / 2), abs((-c1 - root) / 2))


def test_optimal_transient_converges_with_the_order_of_the_scheme(reference_data):
    plants = {row["id"]: row for row in reference_data["plants"]}
    octave = {row["id"]: row for row in reference_data["octave_synthesis"]}
    groups = defaultdict(list)
    for sample in reference_data["octave_transients"]:
        groups[(sample["id"], int(sample["N"]))].append(sample)
    errors = defaultdict(dict)
    for (plant_id, N), samples in groups.items():
        result = kalvor.optimal_control(design_of(plants[plant_id]), Y0, DY0, T_END, N)
        difference = scale = 0.0
        for s in samples:
            i = int(s["j"]) * N // 10
            y, u = float(s["y"]), float(s["u"])
            difference = max(difference, abs(result.y[i] - y), abs(result.u[i] - u))
            scale = max(scale, abs(y), abs(u))
        radius = spectral_radius(number(octave[plant_id]["cl1"]), number(octave[plant_id]["cl0"]))
        step = radius * T_END / N
        tolerance = TRANSIENT_ERROR_FACTOR * step**4 * radius * T_END + TRANSIENT_ROUNDING_FLOOR
        error = relative(difference, scale)
        assert error <= tolerance, (plant_id, N, error, tolerance)
        errors[plant_id][N] = error
    assert len(errors) == 31
    orders = []
    for plant_id, per_n in errors.items():
        assert len(per_n) == 7
        if per_n[1000] > 100 * TRANSIENT_ROUNDING_FLOOR:
            orders.append(math.log10(per_n[100] / per_n[1000]))
            assert 3.9 < orders[-1] < 4.5, plant_id
    assert len(orders) == 21
    assert abs(median(orders) - 4) < 0.05


def tuning_errors(reference_data, N):
    plants = {row["id"]: row for row in reference_data["plants"]}
    groups = defaultdict(list)
    for sample in reference_data["scipy_tuning"]:
        groups[sample["id"]].append(sample)
    errors = []
    for plant_id, samples in groups.items():
        design = design_of(plants[plant_id], float(samples[0]["r0"]), float(samples[0]["r1"]))
        tuning = kalvor.tune_gain(design, Y0, DY0, T_END, N)
        criterion, difference, scale = 0.0, 0.0, 1.5
        for s in samples:
            if s["kind"] == "J":
                # The peer's J at the m of one of the three passes.
                (k,) = np.flatnonzero(tuning.pass_m == float(s["m"]))
                J = float(s["J"])
                criterion = max(criterion, relative(abs(tuning.pass_J[k] - J), abs(J)))
            else:
                i = int(s["j"]) * N // 10
                peer = [float(s[name]) for name in ("x1", "x2", "u")]
                own = [tuning.x1[i], tuning.x2[i], tuning.u[i]]
                difference = max([difference] + [abs(o - p) for o, p in zip(own, peer)])
                scale = max([scale] + [abs(p) for p in peer])
        errors.append({"id": plant_id, "final": tuning.m == FINAL_GAIN, "criterion": criterion,
                       "transient": relative(difference, scale)})
    return errors


def test_tuning_agrees_with_the_adaptive_solver(reference_data):
    large = tuning_errors(reference_data, TUNING_LARGE_N)
    smaller = tuning_errors(reference_data, 2000)
    assert len(large) == 30
    for fine, coarse in zip(large, smaller):
        assert fine["final"], fine["id"]
        for key in ("criterion", "transient"):
            assert fine[key] <= TUNING_TOLERANCE, fine["id"]
            if fine[key] > 1e-10:
                assert 30 < coarse[key] / fine[key] < 50, fine["id"]
    assert median([e["criterion"] for e in large]) < 1e-10


def test_d_partition_points_have_a_root_on_the_imaginary_axis(reference_data):
    plants = {row["id"]: row for row in reference_data["plants"]}
    C = np.clongdouble
    curves = {}
    count = 0
    for s in reference_data["numpy_dcurve"]:
        q, a1, a2, b0, b1 = plant_numbers(plants[s["id"]])
        r0, r1 = float(s["r0"]), float(s["r1"])
        if s["id"] not in curves:
            curves[s["id"]] = kalvor.d_partition(design_of(plants[s["id"]], r0, r1))
        curve = curves[s["id"]]
        i, omega = int(s["i"]), float(s["omega"])
        assert curve.omega[i] == pytest.approx(omega, rel=1e-12, abs=1e-12)
        jw = C(complex(0, omega))
        A, dA = jw * jw + C(a2) * jw + C(a1), C(2) * jw + C(a2)
        B, R = C(b1) * jw + C(b0), C(r0) + C(r1) * jw
        m = C(complex(curve.U[i], curve.V[i]))
        peer = C(complex(float(s["re_m"]), float(s["im_m"])))
        scale = abs(B / A) + abs(C(1) / R)
        P = (C(1) + m * R) * A - R * B
        dP = m * C(r1) * A + (C(1) + m * R) * dA - C(r1) * B - R * C(b1)
        frequency_scale = max(1.0, omega)
        peer_root = C(complex(float(s["root_re"]), float(s["root_im"])))
        where = (s["id"], i)
        assert abs(m - peer) / scale <= DCURVE_VALUE_TOLERANCE, where
        assert abs(P / dP) / frequency_scale <= DCURVE_ROOT_TOLERANCE, where
        assert abs(peer_root - jw) / frequency_scale <= DCURVE_ROOT_TOLERANCE, where
        count += 1
    assert count == 30 * 12
