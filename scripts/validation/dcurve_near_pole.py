"""The D-partition curve near a pole of m(jω) on the imaginary axis (a2 = 0: the plant's poles
±j·√a1), Kalvor's points against 60-digit values at the same frequencies (the doubles Kalvor
accumulates), relative to |B/A| + |1/(r0 + r1·s)| as the validation's D-partition table
measures them, for the plants of the sets with a2 = 0 and a synthesis that reaches r0, r1.

    PYTHONPATH=build/python python3 scripts/validation/dcurve_near_pole.py DATA_DIRECTORY"""
import csv
import math
import os
import sys

import mpmath
import numpy as np
from mpmath import mp, mpf

import kalvor

def measure(data):
    """Lines of text: the errors within 0.1 of the pole and farther."""
    mp.dps = 60
    with open(os.path.join(data, "plants.csv"), encoding="utf-8") as f:
        plants = list(csv.DictReader(line for line in f if not line.startswith("#")))
    near, far, count, lines = [], [], 0, []
    for p in plants:
        q, a1, a2, b0, b1 = (float.fromhex(p[k + "_hex"]) for k in ("q", "a1", "a2", "b0", "b1"))
        if a2 != 0 or a1 <= 0:
            continue
        try:
            design = kalvor.synthesize(q, a1, a2, b0, b1)
            curve = kalvor.d_partition(design)
        except kalvor.KalvorError:
            continue
        count += 1
        pole = math.sqrt(a1)
        r0, r1 = mpf(design.r0), mpf(design.r1)
        for w, u, v in zip(curve.omega, curve.U, curve.V):
            s = mpmath.mpc(0, mpf(w))
            A = s * s + mpf(a1)
            R = r0 + r1 * s
            if A == 0 or R == 0 or not (math.isfinite(u) and math.isfinite(v)):
                continue
            B = mpf(b1) * s + mpf(b0)
            m = B / A - 1 / R
            error = float(abs(mpmath.mpc(u, v) - m) / (abs(B / A) + abs(1 / R)))
            (near if abs(w - pole) <= 0.1 else far).append((error, p["id"], w))
    for name, values in (("within 0.1 of the pole", near), ("farther", far)):
        e = np.array([v[0] for v in values])
        worst = max(values)
        lines.append("%s: %d points of %d plants, median %.1e, 99th percentile %.1e, largest %.1e "
              "(plant %s, ω = %g)" % (name, len(e), count, np.median(e), np.percentile(e, 99),
                                      worst[0], worst[1], worst[2]))
    return lines


if __name__ == "__main__":
    print("\n".join(measure(sys.argv[1])))
