"""Peer results of scipy and numpy for the two jobs that no control toolbox has: the
gain-tuning process (its differential equations integrated by an adaptive solver) and the
D-partition curve (m(jw) from its definition, and the roots of the characteristic
polynomial with that m).

    python3 peers.py <data directory>

Reads plants.csv, exact_tuning.csv and exact_dcurve.csv there (the plants of the two subsets
and their regulator gains r0, r1, from the exact stabilising solution) and writes
scipy_tuning.csv and numpy_dcurve.csv."""
import csv
import math
import os
import sys

import numpy as np
import scipy
from scipy.integrate import solve_ivp

Y0, Y1, T_END = 10.0, 3.0, 5.0  # the window's defaults
U0 = -1.5
TUNING_GAINS = [-20.0, -15.0, -11.25]  # m of the three tuning passes
FINAL_GAIN = -8.4375
RTOL, ATOL = 1e-12, 1e-14
DCURVE_INDICES = [0, 1, 2, 5, 17, 50, 100, 173, 500, 1000, 1500, 2000]
DCURVE_STEP = 200.0 / 2000


def read_rows(path):
    with open(path) as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def initial_state(q, a1, a2, b0, b1):
    beta0 = math.sqrt(a1 * a1 + b0 * b0 * q)
    beta1 = math.sqrt(a2 * a2 + b1 * b1 * q + (beta0 - a1) * 2)
    e = b0 - b1 * beta1
    d = b0 * e + b1 * b1 * beta0
    if abs(d) < 1e-9:
        return None  # the output and its derivative do not fix the state
    return (e * Y0 - b1 * Y1) / d, (b1 * beta0 * Y0 + b0 * Y1) / d


def coefficients(a2, b0, b1, r0, r1, m):
    return (
        (r0 * b0 - a2 * r1 * b1) / (m * r1),
        (r0 * b1 + (b0 - b1 * a2) * r1) / (m * r1),
        ((b1 * r1 - m * r0) - 1) / (m * r1),
    )


def tuning_rhs(a1, a2, c0, c1, c2, r0, r1, m):
    def f(_t, z):
        x1, x2, u, s1, s2, su, _j = z
        return [
            x2,
            -a1 * x1 - a2 * x2 + u,
            c0 * x1 + c1 * x2 + c2 * u,
            s2,
            -a1 * s1 - a2 * s2 + su,
            (s1 - x1 / m) * c0 + (s2 - x2 / m) * c1 + (su - u / m) * c2 - (r0 * u) / (m * r1),
            u * su,
        ]

    return f


def loop_rhs(a1, a2, c0, c1, c2):
    return lambda _t, z: [z[1], -a1 * z[0] - a2 * z[1] + z[2], c0 * z[0] + c1 * z[1] + c2 * z[2]]


def integrate(f, z0, t_end):
    result = solve_ivp(f, (0.0, t_end), z0, method="DOP853", rtol=RTOL, atol=ATOL)
    if not result.success:
        raise RuntimeError(result.message)
    return result.y[:, -1]


def tuning(subset, out):
    out.write("# scipy %s, numpy %s: solve_ivp DOP853 rtol %g atol %g; y(0) = %g, y'(0) = %g, "
              "tEnd = %g, u0 = %g\n" % (scipy.__version__, np.__version__, RTOL, ATOL, Y0, Y1,
                                        T_END, U0))
    out.write("id,r0,r1,m,kind,j,x1,x2,u,J\n")
    for p, r0, r1 in subset:
        q, a1, a2, b0, b1 = (float(p[k]) for k in ("q", "a1", "a2", "b0", "b1"))
        x10, x20 = initial_state(q, a1, a2, b0, b1)
        head = "%s,%.17g,%.17g" % (p["id"], r0, r1)
        # J of each tuning pass.
        for m in TUNING_GAINS:
            c0, c1, c2 = coefficients(a2, b0, b1, r0, r1, m)
            z = integrate(tuning_rhs(a1, a2, c0, c1, c2, r0, r1, m),
                          [x10, x20, U0, 0, 0, 0, 0], T_END)
            out.write("%s,%.17g,J,0,,,,%.17g\n" % (head, m, z[6]))
        # The transient of the tuned loop at the instants j*tEnd/10.
        c0, c1, c2 = coefficients(a2, b0, b1, r0, r1, FINAL_GAIN)
        z = [x10, x20, U0]
        for j in range(1, 11):
            z = list(integrate(lambda t, s: loop_rhs(a1, a2, c0, c1, c2)(t, s), z, T_END / 10))
            out.write("%s,%.17g,transient,%d,%.17g,%.17g,%.17g,\n" % (head, FINAL_GAIN, j, *z))


def dcurve(subset, out):
    out.write("# numpy %s: m(jw) = B/A - 1/(r0 + r1*jw) in complex128, numpy.roots of "
              "(1 + m*(r0 + r1*s))*A(s) - (r0 + r1*s)*B(s)\n" % np.__version__)
    out.write("id,r0,r1,i,omega,re_m,im_m,root_re,root_im\n")
    omegas = [0.0]
    for _ in range(2000):
        omegas.append(omegas[-1] + DCURVE_STEP)  # accumulated by addition, as the window does
    for p, r0, r1 in subset:
        a1, a2, b0, b1 = (float(p[k]) for k in ("a1", "a2", "b0", "b1"))
        for i in DCURVE_INDICES:
            s = 1j * omegas[i]
            m = (b1 * s + b0) / (s * s + a2 * s + a1) - 1 / (r0 + r1 * s)
            poly = [m * r1, (1 + m * r0) + m * r1 * a2 - r1 * b1,
                    (1 + m * r0) * a2 + m * r1 * a1 - (r0 * b1 + r1 * b0), (1 + m * r0) * a1 - r0 * b0]
            roots = np.roots(poly)
            root = roots[np.argmin(abs(roots - s))]
            out.write("%s,%.17g,%.17g,%d,%.17g,%.17g,%.17g,%.17g,%.17g\n" % (
                p["id"], r0, r1, i, omegas[i], m.real, m.imag, root.real, root.imag))


def main(directory):
    plants = {row["id"]: row for row in read_rows(os.path.join(directory, "plants.csv"))}
    for key in ("q", "a1", "a2", "b0", "b1"):
        for p in plants.values():
            p[key] = float.fromhex(p[key + "_hex"])  # the doubles themselves

    def subset(name):
        seen, out = set(), []
        for row in read_rows(os.path.join(directory, name)):
            if row["id"] not in seen:
                seen.add(row["id"])
                out.append((plants[row["id"]], float(row["r0"]), float(row["r1"])))
        return out

    with open(os.path.join(directory, "scipy_tuning.csv"), "w") as out:
        tuning(subset("exact_tuning.csv"), out)
    with open(os.path.join(directory, "numpy_dcurve.csv"), "w") as out:
        dcurve(subset("exact_dcurve.csv"), out)


if __name__ == "__main__":
    main(sys.argv[1])
