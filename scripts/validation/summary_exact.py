"""The exact reference of the design summary's figures, in 100-digit arithmetic (mpmath), for a
small table of plants that covers the summary's cases:

- every real symmetric Riccati solution with its gains k1, k2, r0, r1 and the poles of the loop
  those gains close (exact.py's solutions), and the stabilising one or why there is none;
- the optimal loop s^2 + beta1*s + beta0, its poles, damping and natural frequency;
- the optimal transient from y(0) = 10, y'(0) = 3: x0'*P*x0 over an infinite horizon, the
  integral of q*y^2 + u^2 over 0..5 (Van Loan), and at the 51 instants i*5/50 the largest
  |y| and |u| and the 5 % settling instant;
- the D-partition of the quasi-optimal loop with the stabilising solution's r0, r1 (rounded
  to doubles): the stable intervals of real m from the Hurwitz conditions, each interval and
  gap checked against the roots (companion eigenvalues) of the characteristic polynomial, and the curve's
  crossings of the real axis;
- the tuning with those r0, r1: the passes' J and the integral of q*y^2 + u^2 of the tuned
  loop over 0..5.

    python3 summary_exact.py <data directory>

Writes summary_roots.csv and summary_plants.csv there; the output depends on nothing but
mpmath, so it is the same byte for byte on every machine."""
import csv
import os
import sys

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402

DIGITS = exact.DIGITS
Y0, Y1, T_END = 10, 3, 5
SAMPLES = 50

# name, q, a1, a2, b0, b1
PLANTS = [
    ("stable", 0.15, 3.0, 2.5, 6.0, 0.1),
    ("unstable", 1.0, 2.0, -1.0, 1.0, 0.5),
    ("non-minimum-phase", 1.0, 2.0, 3.0, 1.0, -0.5),
    ("b1 = 0", 1.0, 1.0, 0.5, 2.0, 0.0),
    ("b0 = 0", 2.0, 3.0, 1.0, 0.0, 1.0),
    ("Newton on the other root", 1.0, -2.0, -1.0, 1.0, 0.2),
    ("Newton failing", 5.0, -0.5, 1.0, 1.0, 0.0),
    ("not stabilisable", 1.0, -1.0, 0.0, -1.0, 1.0),
    ("undamped without a zero", 0.02, 0.5, 0.0, 6.0, 0.0),
]


def text(x):
    return exact.text(mpf(x))


def roots2(c1, c0):
    """The roots of s^2 + c1*s + c0, as exact.py orders nothing: the complex pair with the
    positive imaginary part first, or the larger real root first."""
    disc = c1 * c1 - 4 * c0
    if disc < 0:
        return [(-c1 / 2, mpmath.sqrt(-disc) / 2), (-c1 / 2, -mpmath.sqrt(-disc) / 2)]
    r = mpmath.sqrt(disc)
    return [((-c1 + r) / 2, mpf(0)), ((-c1 - r) / 2, mpf(0))]


def output_gains(A, b1):
    (P1, P2) = A["K"]
    k1, k2 = -P1, -P2
    den = b1 * k2 + 1
    if abs(den) < mpf(10) ** -60:  # zero but for the reference's last digits: no r0, r1
        return k1, k2, None, None
    return k1, k2, k1 / den, k2 / den


def integral(F, W, x0, t):
    """x0' * (integral over 0..t of e^(F't) W e^(Ft) dt) * x0, from one matrix exponential."""
    n = F.rows
    big = mpmath.zeros(2 * n, 2 * n)
    for i in range(n):
        for j in range(n):
            big[i, j] = -F[j, i]
            big[i, j + n] = W[i, j]
            big[i + n, j + n] = F[i, j]
    E = mpmath.expm(big * t)
    F12 = mpmath.matrix(n, n)
    F22 = mpmath.matrix(n, n)
    for i in range(n):
        for j in range(n):
            F12[i, j] = E[i, j + n]
            F22[i, j] = E[i + n, j + n]
    G = F22.T * F12
    return (x0.T * G * x0)[0]


def gain_polynomial(a1, a2, b0, b1, r0, r1):
    """p_k = fixed[k] + m*slope[k] of (1 + m(r0 + r1 s))A(s) - (r0 + r1 s)B(s)."""
    fixed = [a1 - r0 * b0, a2 - r0 * b1 - r1 * b0, 1 - r1 * b1, mpf(0)]
    slope = [r0 * a1, r0 * a2 + r1 * a1, r0 + r1 * a2, r1]
    return fixed, slope


def hurwitz(c, determinant_zero=False):
    n = 3
    while n >= 0 and c[n] == 0:
        n -= 1
    if n < 1:
        return False
    sign = 1 if c[n] > 0 else -1
    if any((1 if c[k] > 0 else -1 if c[k] < 0 else 0) != sign for k in range(n)):
        return False
    return n < 3 or (not determinant_zero and c[1] * c[2] - c[0] * c[3] > 0)


def at_point(fixed, slope, m):
    """The coefficients at a root m of the Hurwitz conditions, with the conditions that vanish
    there set to exactly zero (at 100 digits they come out as a residue of either sign), and
    whether the determinant p1*p2 - p0*p3 vanishes there."""
    tiny = mpf(10) ** (10 - mp.dps)
    c = []
    for k in range(4):
        value = fixed[k] + m * slope[k]
        scale = max(1, abs(fixed[k]), abs(m * slope[k]))
        c.append(mpf(0) if abs(value) <= tiny * scale else value)
    determinant = c[1] * c[2] - c[0] * c[3]
    scale = max(1, abs(c[1] * c[2]), abs(c[0] * c[3]))
    return c, abs(determinant) <= tiny * scale


def stable_by_roots(c):
    """Whether every root of the polynomial lies in the open left half-plane (polyroots)."""
    n = 3
    while n >= 0 and c[n] == 0:
        n -= 1
    if n < 1:
        return False
    # The eigenvalues of the companion matrix.
    C = mpmath.zeros(n, n)
    for k in range(n):
        C[0, k] = -c[n - 1 - k] / c[n]
        if k + 1 < n:
            C[k + 1, k] = 1
    roots = mpmath.eig(C, left=False, right=False)
    return all(mpmath.re(r) < 0 for r in roots)


def stable_intervals(a1, a2, b0, b1, r0, r1):
    fixed, slope = gain_polynomial(a1, a2, b0, b1, r0, r1)
    points = [-fixed[k] / slope[k] for k in range(4) if slope[k] != 0]
    A = slope[1] * slope[2] - slope[0] * slope[3]
    B = fixed[1] * slope[2] + slope[1] * fixed[2] - fixed[0] * slope[3]
    C = fixed[1] * fixed[2]
    if A != 0:
        disc = B * B - 4 * A * C
        if disc >= 0:
            points += [(-B + mpmath.sqrt(disc)) / (2 * A), (-B - mpmath.sqrt(disc)) / (2 * A)]
    elif B != 0:
        points.append(-C / B)
    points = sorted(set(points))
    poly = lambda m: [fixed[k] + m * slope[k] for k in range(4)]  # noqa: E731
    # Gaps (sample inside) and points, in increasing m.
    items = []
    if not points:
        items.append(("gap", None, None, mpf(0)))
    else:
        items.append(("gap", None, points[0], points[0] - max(1, abs(points[0]))))
        for i, p in enumerate(points):
            items.append(("point", p, p, p))
            nxt = points[i + 1] if i + 1 < len(points) else None
            sample = (p + nxt) / 2 if nxt is not None else p + max(1, abs(p))
            items.append(("gap", p, nxt, sample))
    intervals = []
    current = None
    for kind, low, high, sample in items:
        if kind == "point":
            c, determinant_zero = at_point(fixed, slope, sample)
            stable = hurwitz(c, determinant_zero)
        else:
            c = poly(sample)
            stable = hurwitz(c)
        if kind == "gap" and stable_by_roots(c) != stable:
            raise ValueError("the Hurwitz conditions and the roots disagree at m = %s" % sample)
        if stable:
            if current is None:
                current = [low, kind == "point"]
        elif current is not None:
            intervals.append((current[0], current[1], low, kind == "gap"))
            current = None
    if current is not None:
        intervals.append((current[0], current[1], None, False))
    return intervals


def interval_text(intervals):
    parts = []
    for low, low_in, high, high_in in intervals:
        parts.append("%s%s:%s%s" % ("[" if low_in else "(", "-inf" if low is None else text(low),
                                    "inf" if high is None else text(high),
                                    "]" if high_in else ")"))
    return ";".join(parts)


def crossings(a1, a2, b0, b1, r0, r1):
    def m_at(w):
        s = mpmath.mpc(0, w)
        A = s * s + a2 * s + a1
        R = r0 + r1 * s
        if A == 0 or R == 0:
            return None
        return mpmath.re((b1 * s + b0) / A - 1 / R)
    out = []
    m0 = m_at(mpf(0))
    if m0 is not None:
        out.append((mpf(0), m0))
    c4 = r1 - r1 * r1 * b1
    c2 = r1 * r1 * (b1 * a1 - a2 * b0) - r0 * r0 * b1 + (a2 * a2 - 2 * a1) * r1
    c0 = r0 * r0 * (b1 * a1 - b0 * a2) + a1 * a1 * r1
    squares = []
    if c4 != 0:
        disc = c2 * c2 - 4 * c4 * c0
        if disc >= 0:
            squares = [(-c2 - mpmath.sqrt(disc)) / (2 * c4), (-c2 + mpmath.sqrt(disc)) / (2 * c4)]
    elif c2 != 0:
        squares = [-c0 / c2]
    for w2 in sorted(squares):
        if w2 > 0:
            w = mpmath.sqrt(w2)
            m = m_at(w)
            if m is not None:
                out.append((w, m))
    return ";".join("%s:%s" % (text(w), text(m)) for w, m in out)


def plant_rows(index, name, q, a1, a2, b0, b1):
    mp.dps = DIGITS
    roots, _ = exact.riccati(q, a1, a2, b0, b1)
    Q, A1, A2, B0, B1 = (mpf(v) for v in (q, a1, a2, b0, b1))
    root_rows = []
    for k, A in enumerate(roots):
        k1, k2, r0, r1 = output_gains(A, B1)
        poles = roots2(A["c1"], A["c0"])
        root_rows.append([index, k] + [text(v) for v in A["A"]] +
                         [int(A["stabilising"]), int(A["positive_definite"])] +
                         [text(v) if v is not None else "" for v in (k1, k2, r0, r1)] +
                         [text(A["c1"]), text(A["c0"])] +
                         [text(v) for pole in poles for v in pole])
    row = {"id": index, "name": name, "q": repr(q), "a1": repr(a1), "a2": repr(a2),
           "b0": repr(b0), "b1": repr(b1)}
    stabilising = [A for A in roots if A["stabilising"]]
    row["stabilisable"] = int(exact.stabilisable(q, a1, a2, b0, b1))
    gamma = A1 * A1 + Q * B0 * B0
    beta0 = mpmath.sqrt(gamma)
    beta1 = mpmath.sqrt(A2 * A2 + Q * B1 * B1 + 2 * (beta0 - A1))
    row.update(beta0=text(beta0), beta1=text(beta1))
    poles = roots2(beta1, beta0)
    row.update(pole1_re=text(poles[0][0]), pole1_im=text(poles[0][1]),
               pole2_re=text(poles[1][0]), pole2_im=text(poles[1][1]),
               damping=text(beta1 / (2 * mpmath.sqrt(beta0))),
               natural_frequency=text(mpmath.sqrt(beta0)))
    blank = ("A11", "A12", "A22", "theory", "integral", "peak_y", "peak_u", "settling",
             "settling_margin", "r0", "r1", "stable_m", "crossings", "J1", "J2", "J3",
             "tuned_integral")
    row.update({k: "" for k in blank})
    if stabilising:
        S = stabilising[0]
        row.update(A11=text(S["A"][0]), A12=text(S["A"][1]), A22=text(S["A"][2]))
        x = exact.companion_start(beta0, beta1, B0, B1)
        if x is None:
            raise ValueError("%s: the loop's start is not fixed by y(0), y'(0)" % name)
        g1, g2 = A1 - beta0, A2 - beta1
        u0 = g1 * x[0] + g2 * x[1]
        z1, z2 = mpf(Y0), Y1 - B1 * u0
        row["theory"] = text(S["A"][0] * z1 * z1 + S["A"][1] * z1 * z2 + S["A"][2] * z2 * z2)
        F = mpmath.matrix([[0, 1], [-beta0, -beta1]])
        c, g = mpmath.matrix([B0, B1]), mpmath.matrix([g1, g2])
        W = Q * c * c.T + g * g.T
        x0 = mpmath.matrix([x[0], x[1]])
        row["integral"] = text(integral(F, W, x0, mpf(T_END)))
        step = mpmath.expm(F * (mpf(T_END) / SAMPLES))
        state, ys, us = x0, [], []
        for i in range(SAMPLES + 1):
            if i:
                state = step * state
            ys.append(abs(B0 * state[0] + B1 * state[1]))
            us.append(abs(g1 * state[0] + g2 * state[1]))
        peak = max(ys)
        band = peak / 20
        outside = [i for i, y in enumerate(ys) if y > band]
        last = outside[-1] if outside else -1
        row.update(peak_y=text(peak), peak_u=text(max(us)),
                   settling=text(mpf(T_END) * (last + 1) / SAMPLES) if last < SAMPLES else "",
                   settling_margin=text(min(abs(y - band) for y in ys) / band))
        gains = exact.output_gains(None, [S], {"b1": b1})
        if gains is not None:
            # A gain that is zero but for the reference's last digits (r1 with b0 = 0) is zero.
            r0, r1 = (0.0 if abs(v) < 1e-60 * max(abs(gains[0]), abs(gains[1])) else v
                      for v in gains)
            row.update(r0=repr(r0), r1=repr(r1))
            R0, R1 = mpf(r0), mpf(r1)
            row["stable_m"] = interval_text(stable_intervals(A1, A2, B0, B1, R0, R1))
            row["crossings"] = crossings(A1, A2, B0, B1, R0, R1)
            if exact.well_posed(r0, r1):
                d = {"a1": a1, "a2": a2, "b0": b0, "b1": b1}
                passes, _ = exact.tuning_reference(d, r0, r1, x)
                js = [v for kind, _, _, v in passes if kind == "J"]
                row.update(J1=text(js[0]), J2=text(js[1]), J3=text(js[2]))
                cc = exact.coefficients(A2, B0, B1, R0, R1, exact.FINAL_GAIN)
                M = exact.loop_matrix(A1, A2, cc)
                ct = mpmath.matrix([B0, B1, 0])
                e3 = mpmath.matrix([0, 0, 1])
                W3 = Q * ct * ct.T + e3 * e3.T
                z0 = mpmath.matrix([x[0], x[1], exact.U0])
                row["tuned_integral"] = text(integral(M, W3, z0, mpf(T_END)))
    return row, root_rows


def main(directory):
    mp.dps = DIGITS
    head = "# mpmath %s, %d digits: %%s\n" % (mpmath.__version__, DIGITS)
    plant_table, root_table = [], []
    for index, (name, q, a1, a2, b0, b1) in enumerate(PLANTS):
        row, roots = plant_rows(index, name, q, a1, a2, b0, b1)
        plant_table.append(row)
        root_table += roots
    with open(os.path.join(directory, "summary_roots.csv"), "w", newline="") as out:
        out.write(head % "every real symmetric Riccati solution of the summary's plants, the "
                  "gains (u = k1*x1 + k2*x2 = r0*y + r1*y') and the roots of the loop "
                  "s^2 + c1*s + c0 that k1, k2 close")
        w = csv.writer(out, lineterminator="\n")
        w.writerow(["id", "root", "A11", "A12", "A22", "stabilising", "positive_definite", "k1",
                    "k2", "r0", "r1", "c1", "c0", "pole1_re", "pole1_im", "pole2_re",
                    "pole2_im"])
        w.writerows(root_table)
    with open(os.path.join(directory, "summary_plants.csv"), "w", newline="") as out:
        out.write(head % "the summary's figures; y(0) = 10, y'(0) = 3, t = 0..5; peaks and "
                  "settling over t = i*5/50; stable_m with [ ] for an included end; crossings "
                  "omega:m; r0, r1 of the stabilising solution as doubles, used by stable_m, "
                  "crossings, J and tuned_integral")
        fields = list(plant_table[0].keys())
        w = csv.DictWriter(out, fieldnames=fields, lineterminator="\n")
        w.writeheader()
        w.writerows(plant_table)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(__file__), "..", "..", "kalvor", "core", "tests", "data"))
