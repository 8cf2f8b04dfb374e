"""The package's numbers against the exact reference of the validation for its 3,528 plants
(every real symmetric solution of the Riccati equation, exact ranks, transients, tuning
integrals and D-partition values, in 100-digit arithmetic), with the counts and tolerances of
the program's reference test: the package must tell the same story."""
import math
from collections import Counter, defaultdict

import numpy as np
import pytest

import kalvor

Y0, DY0, T_END = 10.0, 3.0, 5.0  # the windows' defaults
FINAL_GAIN = -8.4375
INSTANTS = 10  # the reference's samples lie at j·tEnd/10, on every grid
SOLUTION_TOLERANCE = 1e-4
TRANSIENT_ERROR_FACTOR = 1.0 / 60
TRANSIENT_ROUNDING_FLOOR = 1e-12
STEP_LIMIT = 0.3
TRUSTED_ERROR = 1e-2
TUNING_LARGE_N = 5000
TUNING_TOLERANCE = 1e-4
DCURVE_VALUE_TOLERANCE = 1e-13
DCURVE_ROOT_TOLERANCE = 1e-12
PLANT = ("q", "a1", "a2", "b0", "b1")
L = np.longdouble


def number(text):
    """A field of the data files; an empty one, where there is no value, is 0."""
    return float(text) if text else 0.0


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else 0.0


def relative(difference, scale):
    return difference / scale if scale > 0 else difference


def plant_numbers(row):
    """The plant as the doubles that the reference was computed from."""
    return tuple(float.fromhex(row[name + "_hex"]) for name in PLANT)


def design_of(row, r0=0.0, r1=0.0):
    q, a1, a2, b0, b1 = plant_numbers(row)
    return kalvor.Design(q=q, a1=a1, a2=a2, b0=b0, b1=b1, r0=r0, r1=r1)


def distance(design, root):
    own = (design.A11, design.A12, design.A22)
    exact = tuple(number(root[name]) for name in ("A11", "A12", "A22"))
    return relative(max(abs(o - e) for o, e in zip(own, exact)), max(abs(e) for e in exact))


def check_synthesis(row, exact, roots):
    q, a1, a2, b0, b1 = plant_numbers(row)
    check = {"output_gains_fault": False, "solution": None}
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
    nearest = None
    if design.solved:
        distances = [distance(design, root) for root in roots]
        nearest = distances.index(min(distances))  # the first of equal ones
    if exact["stabilisable"] == "0":
        check["outcome"] = "no-stabilising-root" if design.solved else "no-stabilising-fails"
        return check
    if not design.solved:
        check["outcome"] = "newton-fails"
        return check
    stabilising = roots[0]
    check["solution"] = distance(design, stabilising)
    if nearest != 0:
        check["outcome"] = "other-root"
        return check
    check["outcome"] = "agrees" if check["solution"] <= SOLUTION_TOLERANCE else "inaccurate"
    K1, K2 = number(stabilising["K1"]), number(stabilising["K2"])
    check["gains"] = relative(max(abs(design.k1 + K1), abs(design.k2 + K2)),
                              max(abs(K1), abs(K2)))
    f11, f12 = L(b1) * L(design.k1), 1 + L(b1) * L(design.k2)
    f21, f22 = -L(a1) + L(g) * L(design.k1), -L(a2) + L(g) * L(design.k2)
    cl1, cl0 = -(f11 + f22), f11 * f22 - f12 * f21
    c1, c0 = number(exact["c1"]), number(exact["c0"])
    poly_scale = max(abs(c1), abs(c0))
    check["polynomial"] = relative(float(max(abs(cl1 - L(c1)), abs(cl0 - L(c0)))), poly_scale)
    try:
        # The loop alone: one step of length 0 leaves the initial state as it is.
        loop = kalvor.optimal_control(design_of(row), Y0, DY0, 0.0, 1)
        check["beta"] = relative(max(abs(loop.beta1 - c1), abs(loop.beta0 - c0)), poly_scale)
    except kalvor.KalvorError:
        pass  # the initial state divides by zero (b0 = b1 = 0)
    return check


@pytest.fixture(scope="module")
def plants(reference_data):
    return {row["id"]: row for row in reference_data["plants"]}


@pytest.fixture(scope="module")
def exact(reference_data):
    plants = {row["id"]: row for row in reference_data["exact_plants"]}
    roots = defaultdict(list)  # the stabilising one first
    for row in reference_data["exact_riccati"]:
        roots[row["id"]].append(row)
    return plants, roots


@pytest.fixture(scope="module")
def synthesis(reference_data, plants, exact):
    exact_plants, roots = exact
    assert len(plants) == 3528
    assert len(exact_plants) == 3528
    checks = {}
    for plant_id, row in plants.items():
        # The decimal text a user types and the double the reference was computed from are
        # one number.
        assert tuple(float(row[name]) for name in PLANT) == plant_numbers(row), plant_id
        checks[plant_id] = check_synthesis(row, exact_plants[plant_id], roots[plant_id])
    return checks


def test_outcomes_per_plant_set(plants, synthesis):
    counts = Counter((plants[i]["set"], check["outcome"]) for i, check in synthesis.items())
    assert counts == {
        ("grid", "agrees"): 468, ("grid", "newton-fails"): 54,
        ("grid", "no-stabilising-fails"): 57, ("grid", "no-stabilising-root"): 21,
        ("grid", "other-root"): 75,
        ("map", "agrees"): 557, ("map", "newton-fails"): 91, ("map", "other-root"): 136,
        ("near-uncontrollable", "agrees"): 69, ("near-uncontrollable", "other-root"): 50,
        ("random", "agrees"): 328, ("random", "newton-fails"): 53, ("random", "other-root"): 69,
        ("undamped", "agrees"): 277, ("undamped", "inaccurate"): 21,
        ("undamped", "newton-fails"): 2,
        ("wide", "agrees"): 699, ("wide", "newton-fails"): 55, ("wide", "other-root"): 446,
    }


def test_warning_marks_the_results_that_are_not_near_the_stabilising_solution(plants,
                                                                              synthesis):
    warned = inaccurate = 0
    for plant_id, check in synthesis.items():
        assert float(plants[plant_id]["q"]) > 0
        assert check["outcome"] != "fault", plant_id
        if check["outcome"] == "inaccurate":
            assert not check["warning"], plant_id
            inaccurate += 1
            continue
        assert check["warning"] == (check["outcome"] != "agrees"), plant_id
        warned += check["warning"]
    assert (warned, inaccurate) == (1109, 21)


def test_stabilising_tells_where_newton_reached_the_stabilising_solution(synthesis):
    for plant_id, check in synthesis.items():
        near = check["outcome"] in ("agrees", "inaccurate")
        assert check["design"].stabilising == near, plant_id


def test_plants_that_cannot_be_stabilised_warn(exact, synthesis):
    exact_plants, roots = exact
    cannot = 0
    for plant_id, e in exact_plants.items():
        stabilising = sum(root["stabilising"] == "1" for root in roots[plant_id])
        assert len(roots[plant_id]) == int(e["solutions"])
        assert stabilising == int(e["stabilisable"]) == int(e["positive_definite"]), plant_id
        if e["stabilisable"] == "0":
            cannot += 1
            assert synthesis[plant_id]["warning"], plant_id
    assert cannot == 78


def test_accuracy_of_the_stabilising_results_falls_with_the_weight(plants, synthesis):
    agree = []
    from_unit_weight = from_hundredth = inaccurate_weight = 0.0
    for plant_id, check in synthesis.items():
        q = float.fromhex(plants[plant_id]["q_hex"])
        if check["outcome"] == "inaccurate":
            inaccurate_weight = max(inaccurate_weight, q)
        if check["outcome"] not in ("agrees", "inaccurate"):
            continue
        if q >= 1:
            from_unit_weight = max(from_unit_weight, check["solution"])
        if q >= 1e-2:
            from_hundredth = max(from_hundredth, check["solution"])
        if check["outcome"] == "agrees":
            agree.append(check)
    assert len(agree) == 2398
    assert sum(check["output_gains_fault"] for check in synthesis.values()) == 4
    beta = [check["beta"] for check in agree if "beta" in check]
    assert len(beta) == 2356  # b0 = b1 = 0 leaves no initial state to start from
    for key in ("solution", "gains", "polynomial"):
        values = [check[key] for check in agree]
        assert median(values) < 1e-13, key
        assert max(values) <= SOLUTION_TOLERANCE, key
    assert from_unit_weight < 1e-9
    assert from_hundredth < SOLUTION_TOLERANCE
    assert inaccurate_weight < 2e-3
    assert max(beta) < 1e-13


def test_rank_test_is_the_exact_rank(exact, synthesis):
    exact_plants, _ = exact
    ranks = Counter()
    for plant_id, e in exact_plants.items():
        assert synthesis[plant_id]["ranks"] == (int(e["rank_ctrb"]), int(e["rank_obsv"])), \
            plant_id
        ranks[int(e["rank_ctrb"])] += 1
    assert ranks[1] > 0 and ranks[2] > 0


def transient_errors(reference_data, plants, exact, Ns):
    exact_plants, _ = exact
    groups = defaultdict(list)
    for sample in reference_data["exact_transients"]:
        groups[sample["id"]].append(sample)
    errors = []
    for plant_id, samples in groups.items():
        radius = number(exact_plants[plant_id]["radius"])
        for N in Ns:
            error = math.inf  # the run left the double range: the curve is lost entirely
            try:
                r = kalvor.optimal_control(design_of(plants[plant_id]), Y0, DY0, T_END, N)
                difference = scale = 0.0
                for s in samples:
                    i = int(s["j"]) * N // INSTANTS
                    y, u = number(s["y"]), number(s["u"])
                    difference = max(difference, abs(r.y[i] - y), abs(r.u[i] - u))
                    scale = max(scale, abs(y), abs(u))
                error = relative(difference, scale)
            except kalvor.KalvorError:
                pass
            step = radius * T_END / N
            tolerance = TRANSIENT_ERROR_FACTOR * step**4 * radius * T_END + \
                TRANSIENT_ROUNDING_FLOOR
            errors.append({"id": plant_id, "N": N, "error": error, "radius": radius,
                           "tolerance": tolerance})
    return errors


def test_optimal_transient_converges_with_the_order_of_the_scheme(reference_data, plants,
                                                                  exact):
    errors = defaultdict(dict)
    for e in transient_errors(reference_data, plants, exact, (20, 40, 100, 200, 400, 1000, 2000)):
        if plants[e["id"]]["set"] == "wide":
            continue  # the loops of the step-limit sweep
        assert e["error"] <= e["tolerance"], e
        errors[e["id"]][e["N"]] = e["error"]
    assert len(errors) == 30
    orders = []
    for plant_id, per_n in errors.items():
        assert len(per_n) == 7
        if per_n[1000] > 100 * TRANSIENT_ROUNDING_FLOOR:
            orders.append(math.log10(per_n[100] / per_n[1000]))
            assert 3.9 < orders[-1] < 4.5, plant_id
    assert len(orders) >= 15
    assert abs(median(orders) - 4) < 0.05


def tuning_errors(reference_data, plants, N):
    groups = defaultdict(list)
    for sample in reference_data["exact_tuning"]:
        groups[sample["id"]].append(sample)
    errors = []
    for plant_id, samples in groups.items():
        first = samples[0]
        error = {"id": plant_id, "radius": number(first["radius"]), "final": False,
                 "criterion": math.inf, "transient": math.inf}
        errors.append(error)
        design = design_of(plants[plant_id], number(first["r0"]), number(first["r1"]))
        try:
            tuning = kalvor.tune_gain(design, Y0, DY0, T_END, N)
        except kalvor.KalvorError:
            continue  # a run left the double range
        error["final"] = tuning.m == FINAL_GAIN
        criterion, difference, scale = 0.0, 0.0, 1.5
        for s in samples:
            if s["kind"] == "J":
                # The exact J at the m of one of the three passes.
                (k,) = np.flatnonzero(tuning.pass_m == number(s["m"]))
                J = number(s["J"])
                criterion = max(criterion, relative(abs(tuning.pass_J[k] - J), abs(J)))
            else:
                i = int(s["j"]) * N // INSTANTS
                exact_state = [number(s[name]) for name in ("x1", "x2", "u")]
                own = [tuning.x1[i], tuning.x2[i], tuning.u[i]]
                difference = max([difference] + [abs(o - e) for o, e in zip(own, exact_state)])
                scale = max([scale] + [abs(e) for e in exact_state])
        error["criterion"], error["transient"] = criterion, relative(difference, scale)
    return errors


def test_curves_within_the_step_limit_are_trusted(reference_data, plants, exact):
    trusted, runaway = 0, 0.0
    for e in transient_errors(reference_data, plants, exact, (10, 20, 50, 100, 200, 500, 1000)):
        step = e["radius"] * T_END / e["N"]
        if step <= STEP_LIMIT:
            assert e["error"] <= TRUSTED_ERROR, e
            trusted += 1
        elif step > 3:
            runaway = max(runaway, e["error"])
    for N in (50, 100, 300):
        for e in tuning_errors(reference_data, plants, N):
            step = e["radius"] * T_END / N
            if step <= STEP_LIMIT:
                assert e["criterion"] <= TRUSTED_ERROR and e["transient"] <= TRUSTED_ERROR, e
                trusted += 1
            elif step > 3:
                runaway = max(runaway, e["criterion"], e["transient"])
    assert trusted > 200
    assert runaway > 1e10


def test_tuning_agrees_with_the_exact_process(reference_data, plants):
    large = tuning_errors(reference_data, plants, TUNING_LARGE_N)
    smaller = tuning_errors(reference_data, plants, 2000)
    assert len(large) == 30
    for fine, coarse in zip(large, smaller):
        assert fine["final"], fine["id"]
        for key in ("criterion", "transient"):
            assert fine[key] <= TUNING_TOLERANCE, fine["id"]
            if fine[key] > 1e-10:
                assert 30 < coarse[key] / fine[key] < 50, fine["id"]
    assert median([e["criterion"] for e in large]) < 1e-10


def test_d_partition_points_have_a_root_on_the_imaginary_axis(reference_data, plants):
    C = np.clongdouble
    curves = {}
    count = 0
    for s in reference_data["exact_dcurve"]:
        q, a1, a2, b0, b1 = plant_numbers(plants[s["id"]])
        r0, r1 = number(s["r0"]), number(s["r1"])
        if s["id"] not in curves:
            curves[s["id"]] = kalvor.d_partition(design_of(plants[s["id"]], r0, r1))
        curve = curves[s["id"]]
        i, omega = int(s["i"]), number(s["omega"])
        assert curve.omega[i] == pytest.approx(omega, rel=1e-12, abs=1e-12)
        jw = C(complex(0, omega))
        A, dA = jw * jw + C(a2) * jw + C(a1), C(2) * jw + C(a2)
        B, R = C(b1) * jw + C(b0), C(r0) + C(r1) * jw
        m = C(complex(curve.U[i], curve.V[i]))
        exact_m = C(complex(number(s["re_m"]), number(s["im_m"])))
        scale = abs(B / A) + abs(C(1) / R)
        P = (C(1) + m * R) * A - R * B
        dP = m * C(r1) * A + (C(1) + m * R) * dA - C(r1) * B - R * C(b1)
        assert abs(m - exact_m) / scale <= DCURVE_VALUE_TOLERANCE, (s["id"], i)
        assert abs(P / dP) / max(1.0, omega) <= DCURVE_ROOT_TOLERANCE, (s["id"], i)
        count += 1
    assert count == 30 * 12
