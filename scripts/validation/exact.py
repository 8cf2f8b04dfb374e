"""The exact reference of the validation, in 100-digit arithmetic (mpmath), from the plants'
doubles read exactly:

- every real symmetric solution of the 2x2 Riccati equation F'P + PF - PBB'P + Q = 0 of the
  solver's state model, which of them is stabilising and which positive definite;
- the exact ranks of the controllability and observability matrices that the rank test forms;
- the optimal transient, the tuning integrals and the tuned transient, and the D-partition
  values m(jw), for the plants of the test's subsets.

    python3 exact.py <data directory>

Reads plants.csv there and writes exact_plants.csv, exact_riccati.csv, exact_transients.csv,
exact_tuning.csv and exact_dcurve.csv. The output depends on nothing but the plants and
mpmath's own arithmetic, so it is the same byte for byte on every machine."""
import csv
import itertools
import multiprocessing
import os
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

DIGITS = 100
# A solution is accepted when its residual is this small against the equation's terms.
RESIDUAL = mpf(10) ** -(DIGITS - 20)
WRITTEN_DIGITS = 30

Y0, Y1, T_END = 10, 3, 5  # the windows' defaults
U0 = mpf("-1.5")
TUNING_GAINS = [mpf(-20), mpf(-15), mpf("-11.25")]
FINAL_GAIN = mpf("-8.4375")
INSTANTS = 10
DCURVE_INDICES = [0, 1, 2, 5, 17, 50, 100, 173, 500, 1000, 1500, 2000]
DCURVE_STEP = 200.0 / 2000
MAX_TUNING_COEFFICIENT = 50
# Loops of the optimal control window for the step-limit sweep, from the wide set.
STEP_LIMIT_PLANTS = 40


def text(x):
    return mpmath.nstr(x, WRITTEN_DIGITS, min_fixed=-4, max_fixed=6, strip_zeros=False) \
        if x != 0 else "0"


def read_plants(path):
    with open(path) as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    plants = []
    for r in rows:
        doubles = {k: float.fromhex(r[k + "_hex"]) for k in ("q", "a1", "a2", "b0", "b1")}
        for k, d in doubles.items():
            if float(r[k]) != d:
                raise ValueError("plant %s: %s text %s is not the double %s" % (r["id"], k, r[k],
                                                                               r[k + "_hex"]))
        plants.append((int(r["id"]), r["set"], doubles))
    return plants


# --- The Riccati equation ------------------------------------------------------------------

def residuals(q, a1, a2, b1, g, A):
    """The three equations in the unknowns A11, A12 = 2*P12, A22 and their derivatives."""
    A11, A12, A22 = A
    P1 = b1 * A11 + g * A12 / 2
    P2 = g * A22 + b1 * A12 / 2
    R = [q - a1 * A12 - P1 ** 2,
         2 * A11 - a2 * A12 - 2 * a1 * A22 - 2 * P1 * P2,
         A12 - 2 * a2 * A22 - P2 ** 2]
    G = mpmath.matrix([[-2 * b1 * P1, -a1 - g * P1, 0],
                       [2 - 2 * b1 * P2, -a2 - b1 * P1 - g * P2, -2 * a1 - 2 * g * P1],
                       [0, 1 - b1 * P2, -2 * a2 - 2 * g * P2]])
    scale = abs(q) + abs(a1 * A12) + P1 ** 2 + abs(A11) + abs(a2 * A12) + abs(a1 * A22) \
        + abs(P1 * P2) + abs(A12) + abs(a2 * A22) + P2 ** 2
    return R, G, scale


def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def cramer3(m, rhs):
    """The solution of a 3x3 system; None when it is singular."""
    d = det3(m)
    if d == 0:
        return None
    out = []
    for k in range(3):
        mk = [[rhs[r] if c == k else m[r][c] for c in range(3)] for r in range(3)]
        out.append(det3(mk) / d)
    return out


def polish(q, a1, a2, b1, g, A):
    """Newton's steps at full precision from a solution known to some digits; None when the
    point is no solution."""
    A = list(A)
    for _ in range(8):
        R, G, scale = residuals(q, a1, a2, b1, g, A)
        if max(abs(r) for r in R) <= RESIDUAL * scale:
            return A
        step = cramer3([[G[r, c] for c in range(3)] for r in range(3)], [-r for r in R])
        if step is None:
            return None
        A = [A[k] + step[k] for k in range(3)]
    R, _, scale = residuals(q, a1, a2, b1, g, A)
    return A if max(abs(r) for r in R) <= RESIDUAL * scale else None


def solutions_without_b1(q, a1, a2, b0):
    """b1 = 0: the equations fall apart into a quadratic in P12, then one in P22."""
    out = []
    if b0 == 0:
        p12s = [q / (2 * a1)] if a1 != 0 else []
    else:
        root = mpmath.sqrt(a1 ** 2 + q * b0 ** 2)
        p12s = [(-a1 + root) / b0 ** 2, (-a1 - root) / b0 ** 2]
    for p12 in p12s:
        if b0 == 0:
            p22s = [p12 / a2] if a2 != 0 else []
        else:
            disc = a2 ** 2 + 2 * b0 ** 2 * p12
            if disc < 0:
                p22s = []
            elif disc == 0:
                p22s = [-a2 / b0 ** 2]
            else:
                p22s = [(-a2 + mpmath.sqrt(disc)) / b0 ** 2, (-a2 - mpmath.sqrt(disc)) / b0 ** 2]
        for p22 in p22s:
            p11 = a2 * p12 + a1 * p22 + b0 ** 2 * p12 * p22
            out.append([p11, 2 * p12, p22])
    return out


def solutions_from_hamiltonian(q, a1, a2, b1, g):
    """The Hamiltonian's four eigenvalues are distinct here, so every invariant subspace of
    dimension 2 is spanned by two eigenvectors, and each real symmetric solution is
    P = X2*X1^-1 for one of the six pairs."""
    F = mpmath.matrix([[0, 1], [-a1, -a2]])
    B = mpmath.matrix([b1, g])
    H = mpmath.zeros(4, 4)
    BB = B * B.T
    for i in range(2):
        for j in range(2):
            H[i, j] = F[i, j]
            H[i, j + 2] = -BB[i, j]
            H[i + 2, j + 2] = -F[j, i]
    H[2, 0] = -q
    values, vectors = mpmath.eig(H)
    loose = mpf(10) ** -(DIGITS // 3)
    out = []
    for i, j in itertools.combinations(range(4), 2):
        X1 = mpmath.matrix([[vectors[0, i], vectors[0, j]], [vectors[1, i], vectors[1, j]]])
        X2 = mpmath.matrix([[vectors[2, i], vectors[2, j]], [vectors[3, i], vectors[3, j]]])
        det = X1[0, 0] * X1[1, 1] - X1[0, 1] * X1[1, 0]
        norm = max(abs(X1[a, b]) for a in range(2) for b in range(2)) ** 2
        if abs(det) <= mpf(10) ** -(DIGITS - 20) * norm:
            continue  # the subspace is no graph over the states
        P = X2 * mpmath.inverse(X1)
        size = max(abs(P[a, b]) for a in range(2) for b in range(2)) + 1
        if max(abs(mpmath.im(P[a, b])) for a in range(2) for b in range(2)) > loose * size:
            continue  # a pair that is not closed under conjugation
        if abs(P[0, 1] - P[1, 0]) > loose * size:
            continue  # a pair of eigenvalues λ, -λ: not a Lagrangian subspace
        A = [mpmath.re(P[0, 0]), mpmath.re(P[0, 1] + P[1, 0]), mpmath.re(P[1, 1])]
        A = polish(q, a1, a2, b1, g, A)
        if A is not None:
            out.append(A)
    return out


def solutions_from_closed_loops(q, a1, a2, b0, b1, g, beta, gamma):
    """A controllable plant: every symmetric solution's closed loop c(s) = s² + c1·s + c0
    satisfies c(s)·c(-s) = s⁴ + beta·s² + gamma (the return-difference identity), so
    c0 = ±√gamma and c1 = ±√(2·c0 - beta); c fixes the gains K by pole placement, and K turns
    the three equations and K = B'P into five linear equations in P."""
    out = []
    for c0 in {mpmath.sqrt(gamma), -mpmath.sqrt(gamma)}:
        if 2 * c0 - beta < 0:
            continue
        for c1 in {mpmath.sqrt(2 * c0 - beta), -mpmath.sqrt(2 * c0 - beta)}:
            # c1 = a2 + b1·k1 + g·k2 and c0 = a1 + b0·k1 - a1·b1·k2 for u = -(k1·x1 + k2·x2).
            d = -a1 * b1 * b1 - g * b0
            k1 = ((c1 - a2) * (-a1 * b1) - g * (c0 - a1)) / d
            k2 = (b1 * (c0 - a1) - b0 * (c1 - a2)) / d
            # Unknowns P11, P12, P22.
            M = [[b1, g, 0], [0, b1, g], [0, 2 * a1, 0], [0, 2, -2 * a2], [1, -a2, -a1]]
            rhs = [k1, k2, q - k1 ** 2, k2 ** 2, k1 * k2]
            # Three of the five equations with the largest determinant fix P; polish then
            # tests all three Riccati equations.
            rows = max(itertools.combinations(range(5), 3),
                       key=lambda r: abs(det3([M[i] for i in r])))
            P = cramer3([M[i] for i in rows], [rhs[i] for i in rows])
            if P is None:
                raise ValueError("the linear equations of P lose rank")
            A = polish(q, a1, a2, b1, g, [P[0], 2 * P[1], P[2]])
            if A is not None:
                out.append(A)
    return out


def same_solutions(first, second):
    if len(first) != len(second):
        return False
    for A in first:
        size = max(abs(a) for a in A) + 1
        if not any(max(abs(A[k] - B[k]) for k in range(3)) < mpf(10) ** -40 * size
                   for B in second):
            return False
    return True


def distinct(solutions):
    out = []
    for A in solutions:
        size = max(abs(a) for a in A) + 1
        if all(max(abs(A[k] - B[k]) for k in range(3)) > mpf(10) ** -40 * size for B in out):
            out.append(A)
    return out


def rational(x):
    return mpf(x.numerator) / x.denominator


def riccati(q, a1, a2, b0, b1):
    """All real symmetric solutions, each with its closed loop s^2 + c1*s + c0."""
    fq, fa1, fa2, fb0, fb1 = (Fraction(v) for v in (q, a1, a2, b0, b1))
    q, a1, a2, b0, b1 = (mpf(v) for v in (q, a1, a2, b0, b1))
    g = b0 - a2 * b1  # exact: a product of two doubles needs 106 bits
    beta = 2 * fa1 - fa2 ** 2 - fq * fb1 ** 2
    gamma = fa1 ** 2 + fq * fb0 ** 2
    if b1 == 0:
        found, method = solutions_without_b1(q, a1, a2, b0), "closed form (b1 = 0)"
    elif gamma == 0:
        # a1 = b0 = 0: R1 gives P1 = ±√q, R2 then P2 = 1/b1, and R3 asks 2/b1² = 1/b1².
        found, method = [], "closed form (a1 = b0 = 0)"
    else:
        controllable = fb1 ** 2 * fa1 + fb0 ** 2 - fa2 * fb0 * fb1 != 0
        repeated = beta ** 2 == 4 * gamma
        if controllable:
            found = distinct(solutions_from_closed_loops(q, a1, a2, b0, b1, g, rational(beta),
                                                         rational(gamma)))
            method = "closed loops"
            if not repeated:
                # The second way must find the same set.
                if not same_solutions(found, distinct(solutions_from_hamiltonian(q, a1, a2, b1,
                                                                                 g))):
                    raise ValueError("the two ways disagree")
                method = "closed loops = Hamiltonian"
        elif repeated:
            raise ValueError("repeated eigenvalues of an uncontrollable plant's Hamiltonian")
        else:
            found, method = solutions_from_hamiltonian(q, a1, a2, b1, g), "Hamiltonian"
    result = []
    for A in distinct(found):
        A11, A12, A22 = A
        P1 = b1 * A11 + g * A12 / 2
        P2 = g * A22 + b1 * A12 / 2
        # F - B*K with K = (P1, P2).
        f11, f12 = -b1 * P1, 1 - b1 * P2
        f21, f22 = -a1 - g * P1, -a2 - g * P2
        c1, c0 = -(f11 + f22), f11 * f22 - f12 * f21
        result.append({"A": A, "K": (P1, P2), "c1": c1, "c0": c0,
                       "stabilising": c1 > 0 and c0 > 0,
                       "positive_definite": A11 > 0 and 4 * A11 * A22 - A12 ** 2 > 0})
    # Stabilising first, then by size: the order of the file.
    result.sort(key=lambda s: (not s["stabilising"], -s["A"][0], -s["A"][1], -s["A"][2]))
    return result, method


def stabilisable(q, a1, a2, b0, b1):
    """Exactly, from the plant's polynomials: the pair (F, B) loses controllability only at a
    common root of s² + a2·s + a1 and b1·s + b0, and is stabilisable unless that root has
    Re ≥ 0."""
    a1, a2, b0, b1 = (Fraction(v) for v in (a1, a2, b0, b1))
    if b1 == 0 and b0 == 0:
        return a1 > 0 and a2 > 0
    if b1 == 0:
        return True
    r = -b0 / b1
    return r * r + a2 * r + a1 != 0 or r < 0


def exact_rank(m11, m12, m21, m22, v1, v2):
    """The rank of [v, M·v] in rational arithmetic."""
    m11, m12, m21, m22, v1, v2 = (Fraction(x) for x in (m11, m12, m21, m22, v1, v2))
    w1, w2 = m11 * v1 + m12 * v2, m21 * v1 + m22 * v2
    if v1 * w2 - w1 * v2 != 0:
        return 2
    return 1 if any(x != 0 for x in (v1, v2, w1, w2)) else 0


def held_g(a2, b0, b1):
    """g = b0 - a2·b1 as the program holds it: the product and difference in 64-bit
    mantissas, then rounded to a double."""
    with mpmath.workprec(64):
        product = mpf(a2) * mpf(b1)
        extended = mpf(b0) - product
    with mpmath.workprec(53):
        return float(+extended)


def plant_reference(item):
    id_, name, d = item
    mp.dps = DIGITS
    q, a1, a2, b0, b1 = d["q"], d["a1"], d["a2"], d["b0"], d["b1"]
    roots, method = riccati(q, a1, a2, b0, b1)
    can = stabilisable(q, a1, a2, b0, b1)
    stabilising = [r for r in roots if r["stabilising"]]
    if len(stabilising) != (1 if can else 0):
        raise ValueError("plant %d: %d stabilising solutions, stabilisable %s" % (id_, len(
            stabilising), can))
    if not can and any(r["positive_definite"] for r in roots):
        raise ValueError("plant %d: a positive definite solution without stabilisability" % id_)
    summary = {"id": id_, "set": name, "solutions": len(roots), "stabilisable": can,
               "method": method,
               "positive_definite": sum(r["positive_definite"] for r in roots)}
    if stabilising:
        s = stabilising[0]
        # The optimal loop's closed form: the stable spectral factor of
        # A(s)A(-s) + q·B(s)B(-s).
        beta0 = mpmath.sqrt(mpf(a1) ** 2 + mpf(q) * mpf(b0) ** 2)
        beta1 = mpmath.sqrt(mpf(a2) ** 2 + mpf(q) * mpf(b1) ** 2 + 2 * (beta0 - mpf(a1)))
        size = max(abs(beta0), abs(beta1), 1)
        if max(abs(s["c0"] - beta0), abs(s["c1"] - beta1)) > mpf(10) ** -40 * size:
            raise ValueError("plant %d: the closed loop is not the closed form" % id_)
        summary["c1"], summary["c0"] = s["c1"], s["c0"]
        summary["damping"] = s["c1"] / (2 * mpmath.sqrt(s["c0"]))
        disc = mpmath.sqrt(mpmath.mpc(s["c1"] ** 2 - 4 * s["c0"]))
        summary["radius"] = max(abs((-s["c1"] + disc) / 2), abs((-s["c1"] - disc) / 2))
    g = held_g(a2, b0, b1)
    summary["rank_ctrb"] = exact_rank(0, 1, -a1, -a2, b1, g)
    summary["rank_obsv"] = exact_rank(0, -a1, 1, -a2, b0, b1)
    return summary, roots


# --- Transients, tuning and D-partition values --------------------------------------------

def companion_start(beta0, beta1, b0, b1):
    """x1(0), x2(0) of the optimal loop for y(0), y'(0); None when they are not fixed."""
    e = b0 - b1 * beta1
    D = b0 * e + b1 * b1 * beta0
    if abs(D) < mpf("1e-9"):
        return None
    return (e * Y0 - b1 * Y1) / D, (b1 * beta0 * Y0 + b0 * Y1) / D


def optimal_transient(summary, d):
    """y and u of the optimal loop at t = j·tEnd/10, from the matrix exponential."""
    mp.dps = DIGITS
    a1, a2, b0, b1 = (mpf(d[k]) for k in ("a1", "a2", "b0", "b1"))
    beta0, beta1 = summary["c0"], summary["c1"]
    x1, x2 = companion_start(beta0, beta1, b0, b1)
    step = mpmath.expm(mpmath.matrix([[0, 1], [-beta0, -beta1]]) * (mpf(T_END) / INSTANTS))
    x = mpmath.matrix([x1, x2])
    out = []
    for j in range(1, INSTANTS + 1):
        x = step * x
        out.append((j, b0 * x[0] + b1 * x[1], (a1 - beta0) * x[0] + (a2 - beta1) * x[1]))
    return out


def output_gains(summary, roots, d):
    """r0, r1 of the stabilising solution, rounded to doubles as the record holds them."""
    k1, k2 = (-v for v in roots[0]["K"])
    b1 = mpf(d["b1"])
    if b1 * k2 + 1 == 0:
        return None
    return float(k1 / (b1 * k2 + 1)), float(k2 / (b1 * k2 + 1))


def well_posed(r0, r1):
    # r1 that is zero up to rounding (b0 = 0 makes it so) leaves the regulator without its
    # derivative term.
    return r0 != 0 and abs(r1) > 1e-9 * abs(r0)


def coefficients(a2, b0, b1, r0, r1, m):
    return ((r0 * b0 - a2 * r1 * b1) / (m * r1),
            (r0 * b1 + (b0 - b1 * a2) * r1) / (m * r1),
            ((b1 * r1 - m * r0) - 1) / (m * r1))


def loop_matrix(a1, a2, c):
    return mpmath.matrix([[0, 1, 0], [-a1, -a2, 1], [c[0], c[1], c[2]]])


def tuning_reference(d, r0, r1, x0):
    """J of each tuning pass and the tuned loop at t = j·tEnd/10. The sensitivity system is
    linear, z' = M·z; J = ∫ u·su dt is an element of ∫ z·z' dt, which one matrix exponential
    of twice the size gives (Van Loan)."""
    mp.dps = DIGITS
    a1, a2, b0, b1 = (mpf(d[k]) for k in ("a1", "a2", "b0", "b1"))
    r0, r1 = mpf(r0), mpf(r1)
    rows = []
    for m in TUNING_GAINS:
        c0, c1, c2 = coefficients(a2, b0, b1, r0, r1, m)
        M = mpmath.zeros(6, 6)
        loop = loop_matrix(a1, a2, (c0, c1, c2))
        for i in range(3):
            for j in range(3):
                M[i, j] = loop[i, j]
                M[i + 3, j + 3] = loop[i, j]
        M[5, 0], M[5, 1], M[5, 2] = -c0 / m, -c1 / m, -c2 / m - r0 / (m * r1)
        z0 = mpmath.matrix([x0[0], x0[1], U0, 0, 0, 0])
        big = mpmath.zeros(12, 12)
        for i in range(6):
            for j in range(6):
                big[i, j] = -M[i, j]
                big[i, j + 6] = z0[i] * z0[j]
                big[i + 6, j + 6] = M[j, i]
        E = mpmath.expm(big * T_END)
        W = mpmath.zeros(6, 6)
        for i in range(6):
            for j in range(6):
                W[i, j] = mpmath.fsum(E[k + 6, i + 6] * E[k, j + 6] for k in range(6))
        rows.append(("J", m, 0, W[2, 5]))
    c = coefficients(a2, b0, b1, r0, r1, FINAL_GAIN)
    step = mpmath.expm(loop_matrix(a1, a2, c) * (mpf(T_END) / INSTANTS))
    z = mpmath.matrix([x0[0], x0[1], U0])
    for j in range(1, INSTANTS + 1):
        z = step * z
        rows.append(("transient", FINAL_GAIN, j, (z[0], z[1], z[2])))
    radius = max(max(abs(v) for v in mpmath.eig(loop_matrix(a1, a2, coefficients(
        a2, b0, b1, r0, r1, m)))[0]) for m in TUNING_GAINS + [FINAL_GAIN])
    return rows, radius


def dcurve_reference(d, r0, r1):
    mp.dps = DIGITS
    a1, a2, b0, b1 = (mpf(d[k]) for k in ("a1", "a2", "b0", "b1"))
    omegas = [0.0]
    for _ in range(2000):
        omegas.append(omegas[-1] + DCURVE_STEP)  # accumulated by addition, as the window does
    out = []
    for i in DCURVE_INDICES:
        s = mpmath.mpc(0, omegas[i])
        m = (b1 * s + b0) / (s * s + a2 * s + a1) - 1 / (mpf(r0) + mpf(r1) * s)
        out.append((i, omegas[i], m))
    return out


def evenly(items, count):
    step = max(1, len(items) // count)
    return items[::step][:count]


def work_transient(item):
    summary, d = item
    return summary["id"], optimal_transient(summary, d)


def work_tuning(item):
    id_, d, r0, r1, x0 = item
    return id_, r0, r1, tuning_reference(d, r0, r1, x0)


def main(directory):
    mp.dps = DIGITS
    plants = read_plants(os.path.join(directory, "plants.csv"))
    by_id = {p[0]: p for p in plants}
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        results = pool.map(plant_reference, plants, chunksize=16)
    head = "# mpmath %s, %d digits: %%s\n" % (mpmath.__version__, DIGITS)

    with open(os.path.join(directory, "exact_plants.csv"), "w") as out:
        out.write(head % "real symmetric Riccati solutions, stabilisability, exact ranks, "
                         "the stabilising loop s^2 + c1*s + c0")
        out.write("id,set,method,solutions,positive_definite,stabilisable,rank_ctrb,rank_obsv,"
                  "c1,c0,damping,radius\n")
        for s, _ in results:
            loop = [text(s[k]) for k in ("c1", "c0", "damping", "radius")] if "c1" in s \
                else [""] * 4
            out.write("%d,%s,%s,%d,%d,%d,%d,%d,%s\n" % (
                s["id"], s["set"], s["method"], s["solutions"], s["positive_definite"],
                s["stabilisable"], s["rank_ctrb"], s["rank_obsv"], ",".join(loop)))
    with open(os.path.join(directory, "exact_riccati.csv"), "w") as out:
        out.write(head % "every real symmetric solution (A12 = 2*P12), stabilising first; "
                         "u = -(K1*x1 + K2*x2), closed loop s^2 + c1*s + c0")
        out.write("id,root,A11,A12,A22,stabilising,positive_definite,K1,K2,c1,c0\n")
        for s, roots in results:
            for k, r in enumerate(roots):
                out.write("%d,%d,%s,%d,%d,%s\n" % (
                    s["id"], k, ",".join(text(v) for v in r["A"]), r["stabilising"],
                    r["positive_definite"], ",".join(text(v) for v in
                                                     (r["K"][0], r["K"][1], r["c1"], r["c0"]))))

    # The optimal transient: the test's subset of slow loops of the grid and random sets, and
    # the loops of the wide set over the whole range of speeds, for the step limit.
    with_loop = [(s, by_id[s["id"]][2]) for s, _ in results if "c1" in s]
    startable = [(s, d) for s, d in with_loop
                 if companion_start(s["c0"], s["c1"], mpf(d["b0"]), mpf(d["b1"])) is not None]
    slow = [(s, d) for s, d in startable if s["set"] in ("grid", "random") and s["radius"] < 6]
    transient_set = evenly(slow, 30)
    wide = sorted([(s, d) for s, d in startable if s["set"] == "wide" and s["radius"] < 400],
                  key=lambda item: item[0]["radius"])
    transient_set += evenly(wide, STEP_LIMIT_PLANTS)
    tuning_candidates = []
    dcurve_candidates = []
    for s, roots in results:
        if "c1" not in s or s["set"] not in ("grid", "random", "map"):
            continue
        d = by_id[s["id"]][2]
        gains = output_gains(s, roots, d)
        if gains is None or not well_posed(*gains):
            continue
        if d["a1"] != 0 and s["set"] != "map":
            dcurve_candidates.append((s["id"], d) + gains)
        if s["set"] == "map":
            continue
        x0 = companion_start(s["c0"], s["c1"], mpf(d["b0"]), mpf(d["b1"]))
        if x0 is None:
            continue
        a2, b0, b1 = (mpf(d[k]) for k in ("a2", "b0", "b1"))
        # Loops too stiff for the coarse grids of the sweep are left out.
        if all(max(abs(c) for c in coefficients(a2, b0, b1, mpf(gains[0]), mpf(gains[1]), m))
               <= MAX_TUNING_COEFFICIENT for m in TUNING_GAINS + [FINAL_GAIN]):
            tuning_candidates.append((s["id"], d) + gains + (x0,))
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        transients = pool.map(work_transient, transient_set)
        tunings = pool.map(work_tuning, evenly(tuning_candidates, 30))
    with open(os.path.join(directory, "exact_transients.csv"), "w") as out:
        out.write(head % ("optimal loop s^2 + c1*s + c0 from y(0) = %d, y'(0) = %d at "
                          "t = j*%d/10 (matrix exponential)" % (Y0, Y1, T_END)))
        out.write("id,j,y,u\n")
        for id_, rows in transients:
            for j, y, u in rows:
                out.write("%d,%d,%s,%s\n" % (id_, j, text(y), text(u)))
    with open(os.path.join(directory, "exact_tuning.csv"), "w") as out:
        out.write(head % ("tuning passes' J (Van Loan's integral) and the tuned loop at "
                          "t = j*%d/10; y(0) = %d, y'(0) = %d, u0 = -1.5; radius: largest "
                          "pole magnitude of the loop over the four gains" % (T_END, Y0, Y1)))
        out.write("id,r0,r1,radius,m,kind,j,x1,x2,u,J\n")
        for id_, r0, r1, (rows, radius) in tunings:
            headpart = "%d,%s,%s,%s" % (id_, repr(r0), repr(r1), text(radius))
            for kind, m, j, value in rows:
                if kind == "J":
                    out.write("%s,%s,J,0,,,,%s\n" % (headpart, text(m), text(value)))
                else:
                    out.write("%s,%s,transient,%d,%s,\n" % (headpart, text(m), j,
                                                             ",".join(text(v) for v in value)))
    with open(os.path.join(directory, "exact_dcurve.csv"), "w") as out:
        out.write(head % "m(jw) = B/A - 1/(r0 + r1*jw) at the curve's frequencies")
        out.write("id,r0,r1,i,omega,re_m,im_m\n")
        for id_, d, r0, r1 in evenly(dcurve_candidates, 30):
            for i, omega, m in dcurve_reference(d, r0, r1):
                out.write("%d,%s,%s,%d,%s,%s,%s\n" % (id_, repr(r0), repr(r1), i, repr(omega),
                                                      text(m.real), text(m.imag)))


if __name__ == "__main__":
    main(sys.argv[1])
