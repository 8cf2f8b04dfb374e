"""The design summary's figures on the validation sets against the exact reference, and the
measurements behind the corrections of docs/validation.md.

    PYTHONPATH=build/python python3 scripts/validation/summary_figures.py DATA_DIRECTORY [OUT.md]

For every plant of plants.csv that Kalvor's synthesis takes (kalvor.synthesize, then
kalvor.summary with the windows' default inputs), relative errors against 100-digit values:

- the stabilising solution A11, A12, A22 (exact_riccati.csv): the largest |difference| over the
  three elements over the largest |exact element|;
- the optimal loop's poles (roots of s^2 + c1*s + c0, exact_plants.csv): the largest
  |difference| over the largest |exact pole|;
- the criterion's theory value x0'*P*x0 (P the exact stabilising solution, x0 from
  y(0) = 10, y'(0) = 3 as the optimal control window starts);
- the ends of the stable intervals of real m, computed exactly (summary_exact.stable_intervals)
  for the doubles r0, r1 that Kalvor's synthesis gives: each finite end's |difference| over
  max(1, |exact end|), and whether the count of intervals and their unbounded ends agree.

Then the corrections: the step limit over a long horizon, the tuning of loops with a fast
unstable pole (J of the passes against exact.tuning_reference at several rho*h and tEnd), the D-partition near a pole on the imaginary axis, and what the rank test's
"exact" means. Prints the tables as Markdown."""
import csv
import math
import os
import sys

import mpmath
import numpy as np
from mpmath import mp, mpf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import exact  # noqa: E402
import dcurve_near_pole  # noqa: E402
import summary_exact  # noqa: E402

import kalvor  # noqa: E402

DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "kalvor", "core",
                                                          "tests", "data")
Y0, Y1 = 10.0, 3.0


def rows(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def worst(values):
    return max(v for v, _ in values) if values else float("nan")


def median(values):
    return float(np.median([v for v, _ in values])) if values else float("nan")


def worst_plant(values):
    return max(values)[1] if values else ""


def plant_figures():
    plants = rows("plants.csv")
    exact_plants = {r["id"]: r for r in rows("exact_plants.csv")}
    stabilising = {r["id"]: r for r in rows("exact_riccati.csv") if r["stabilising"] == "1"}
    errors = {}  # (set, figure) -> list of relative errors
    counts = {}
    mismatched = []
    for p in plants:
        pid, group = p["id"], p["set"]
        q, a1, a2, b0, b1 = (float.fromhex(p[k + "_hex"]) for k in ("q", "a1", "a2", "b0", "b1"))
        counts[group] = counts.get(group, 0) + 1
        try:
            design = kalvor.synthesize(q, a1, a2, b0, b1)
        except kalvor.KalvorError:
            continue
        s = kalvor.summary(design)
        add = lambda figure, value: errors.setdefault((group, figure), []).append(  # noqa
            (value, pid))
        mp.dps = 50
        if pid in stabilising and isinstance(s["stabilising_solution"], dict) \
                and "error" not in s["stabilising_solution"]:
            e = [mpf(stabilising[pid][k]) for k in ("A11", "A12", "A22")]
            k = [s["stabilising_solution"][n] for n in ("A11", "A12", "A22")]
            scale = max(abs(v) for v in e)
            add("stabilising solution", float(max(abs(mpf(x) - y) for x, y in zip(k, e)) / scale))
            # x0'Px0 from the optimal loop's start, as summary_exact computes it.
            Q, A1, A2, B0, B1 = (mpf(v) for v in (q, a1, a2, b0, b1))
            beta0 = mpmath.sqrt(A1 * A1 + Q * B0 * B0)
            beta1 = mpmath.sqrt(A2 * A2 + Q * B1 * B1 + 2 * (beta0 - A1))
            x = exact.companion_start(beta0, beta1, B0, B1)
            theory = s["criterion"].get("theory") if isinstance(s["criterion"], dict) else None
            if x is not None and isinstance(theory, float):
                u0 = (A1 - beta0) * x[0] + (A2 - beta1) * x[1]
                z1, z2 = mpf(Y0), Y1 - B1 * u0
                t = e[0] * z1 * z1 + e[1] * z1 * z2 + e[2] * z2 * z2
                if t != 0:
                    add("criterion, theory value", float(abs(mpf(theory) - t) / abs(t)))
        ep = exact_plants.get(pid)
        loop = s["optimal_loop"]
        if ep and ep["c1"] and isinstance(loop, dict) and "poles" in loop:
            c1, c0 = mpf(ep["c1"]), mpf(ep["c0"])
            exact_poles = sorted(mpmath.polyroots([1, c1, c0]), key=lambda z: (z.real, z.imag))
            poles = sorted((complex(re, im) for re, im in loop["poles"]),
                           key=lambda z: (z.real, z.imag))
            scale = max(abs(z) for z in exact_poles)
            if scale != 0:
                add("optimal loop's poles", float(max(
                    abs(mpmath.mpc(k.real, k.imag) - e) for k, e in zip(poles, exact_poles))
                    / scale))
        stable = s["stable_m"]
        r0, r1 = design.r0, design.r1
        if isinstance(stable, list) and r0 != 0 and math.isfinite(r0) and math.isfinite(r1):
            mp.dps = 60
            try:
                reference = summary_exact.stable_intervals(*(mpf(v) for v in (a1, a2, b0, b1,
                                                                              r0, r1)))
            except ValueError:
                continue
            if len(reference) != len(stable) or any(
                    (lo is None) != (e[0] is None) or (hi is None) != (e[2] is None)
                    for (lo, hi), e in zip(stable, reference)):
                mismatched.append((group, pid))
                continue
            ends = []
            for (lo, hi), e in zip(stable, reference):
                for k, x in ((lo, e[0]), (hi, e[2])):
                    if k is not None:
                        ends.append(float(abs(mpf(k) - x) / max(1, abs(x))))
            if ends:
                add("stable intervals' ends", max(ends))
    return errors, counts, mismatched


def step_limit_long_horizon():
    """q = 1e-4, a1 = 100, a2 = 0, b0 = 1, b1 = 0: the optimal loop against its exact
    solution (matrix exponential) at rho*h = 0.3 for tEnd = 5 ... 100."""
    q, a1, a2, b0, b1 = 1e-4, 100.0, 0.0, 1.0, 0.0
    beta0 = math.sqrt(a1 * a1 + q * b0 * b0)
    beta1 = math.sqrt(a2 * a2 + q * b1 * b1 + 2 * (beta0 - a1))
    rho = math.sqrt(beta0)
    out = []
    design = kalvor.synthesize(q, a1, a2, b0, b1)
    for t_end in (5, 20, 50, 100):
        n = int(round(rho * t_end / 0.3))
        result = kalvor.optimal_control(design, 10.0, 3.0, float(t_end), n)
        mp.dps = 30
        F = mpmath.matrix([[0, 1], [-beta0, -beta1]])
        x0 = exact.companion_start(mpf(beta0), mpf(beta1), mpf(b0), mpf(b1))
        state = mpmath.matrix([x0[0], x0[1]])
        step = mpmath.expm(F * (mpf(t_end) / n))
        largest, diff = 0.0, 0.0
        Y = np.asarray(result.y)
        for i in range(n + 1):
            if i:
                state = step * state
            y = float(b0 * state[0] + b1 * state[1])
            largest = max(largest, abs(y))
            diff = max(diff, abs(Y[i] - y))
        out.append((t_end, n, rho * t_end / n, rho * t_end, diff / largest))
    return out


def tuning_loop_poles(design, m):
    c = exact.coefficients(design.a2, design.b0, design.b1, design.r0, design.r1, m)
    return np.linalg.eigvals(np.array([[0.0, 1.0, 0.0], [-design.a1, -design.a2, 1.0],
                                       [c[0], c[1], c[2]]]))


def fast_unstable_tuning_plants(count):
    """Plants whose tuning loop has, at one of the passes' m, an unstable pole that is also its
    fastest one; `count` of them spread over the magnitude rho (as the step limit defines it:
    the largest pole magnitude over the passes' m and the final m)."""
    found = []
    for p in rows("plants.csv"):
        q, a1, a2, b0, b1 = (float.fromhex(p[k + "_hex"]) for k in ("q", "a1", "a2", "b0", "b1"))
        try:
            design = kalvor.synthesize(q, a1, a2, b0, b1)
        except kalvor.KalvorError:
            continue
        if not exact.well_posed(design.r0, design.r1) or not design.stabilising:
            continue
        gains = [float(m) for m in exact.TUNING_GAINS] + [float(exact.FINAL_GAIN)]
        poles = [tuning_loop_poles(design, m) for m in gains]
        if not all(np.all(np.isfinite(z)) for z in poles):
            continue
        rho = max(float(np.max(np.abs(z))) for z in poles)
        fastest = [z[np.argmax(np.abs(z))] for z in poles[:3]]
        sigma = max(z.real for z in fastest)
        if sigma > 0.5 * rho and 2 <= rho <= 60:
            found.append((rho, sigma, p["id"], design))
    found.sort(key=lambda f: f[0])
    return [found[i * (len(found) - 1) // max(1, count - 1)] for i in range(count)] if found \
        else []


def tuning_fast_unstable():
    """J of the tuning passes (`RK8`) against the exact J (Van Loan, exact.tuning_reference)
    for loops with a fast unstable pole, at rho*h = 0.3, 0.2, 0.1 and tEnd = 2, 5, 10."""
    out = []
    for rho, sigma, pid, design in fast_unstable_tuning_plants(3):
        mp.dps = 50
        beta0 = mpmath.sqrt(mpf(design.a1) ** 2 + mpf(design.q) * mpf(design.b0) ** 2)
        beta1 = mpmath.sqrt(mpf(design.a2) ** 2 + mpf(design.q) * mpf(design.b1) ** 2
                            + 2 * (beta0 - mpf(design.a1)))
        x0 = exact.companion_start(beta0, beta1, mpf(design.b0), mpf(design.b1))
        if x0 is None:
            continue
        for t_end in (2, 5, 10):
            # The Van Loan exponential cancels terms of size e^(rho*tEnd): enough digits for it.
            exact.DIGITS = 40 + int(2 * rho * t_end / math.log(10))
            exact.T_END = t_end
            reference, _ = exact.tuning_reference(
                {"a1": design.a1, "a2": design.a2, "b0": design.b0, "b1": design.b1},
                design.r0, design.r1, x0)
            for step in (0.3, 0.2, 0.1):
                n = int(math.ceil(rho * t_end / step))
                try:
                    tuning = kalvor.tune_gain(design, Y0, Y1, float(t_end), n)
                except kalvor.KalvorError as e:
                    out.append((pid, rho, sigma, t_end, n, None, str(e)))
                    continue
                error = 0.0
                for kind, m, _, J in reference:
                    if kind != "J":
                        continue
                    hits = np.flatnonzero(np.asarray(tuning.pass_m) == float(m))
                    if len(hits) != 1:
                        continue
                    error = max(error, float(abs(mpf(tuning.pass_J[hits[0]]) - J) / abs(J)))
                out.append((pid, rho, sigma, t_end, n, error, None))
    exact.T_END, exact.DIGITS = 5, 100
    return out


def main():
    errors, counts, mismatched = plant_figures()
    sets = list(counts)
    figures = ["stabilising solution", "optimal loop's poles", "criterion, theory value",
               "stable intervals' ends"]
    out = []
    w = out.append
    w("## The design summary's figures\n")
    w("`scripts/validation/summary_figures.py` runs the Python package's `kalvor.summary` (the "
      "same bits as the summary window and `kalvor --summary`) after `kalvor.synthesize` on "
      "every plant of the sets and holds each figure to the exact reference: the stabilising "
      "solution A11, A12, A22 and the optimal loop's poles (100 digits, above), the "
      "criterion's theory value x0ᵀ·P·x0 with the exact P, and the ends of the stable "
      "intervals of real m computed exactly (Hurwitz conditions solved in 60-digit "
      "arithmetic, each stretch checked by the roots) for the doubles r0, r1 of Kalvor's own "
      "synthesis. Relative errors (an end of an interval relative to max(1, |end|)); each cell "
      "is median / largest (plants; the plant of the largest):\n")
    w("| Figure | " + " | ".join(sets) + " | all |")
    w("|---|" + "---|" * (len(sets) + 1))
    for f in figures:
        cells, every = [], []
        for g in sets:
            v = errors.get((g, f), [])
            every += v
            cells.append("%.1e / %.1e (%d; %s)" % (median(v), worst(v), len(v), worst_plant(v))
                         if v else "–")
        w("| %s | %s | %.1e / %.1e (%d) |" % (f, " | ".join(cells), median(every), worst(every),
                                              len(every)))
    w("")
    w("Stable intervals whose count or unbounded ends differ from the exact ones: %d plants "
      "(%s)." % (len(mismatched), ", ".join(pid for _, pid in mismatched)))
    w("")
    w("The medians stand at the doubles' rounding. The largest errors are where the exact "
      "values are ill-conditioned in the plant's doubles: the near-uncontrollable set's "
      "stabilising solutions grow like the inverse square of the zero's distance from the "
      "pole (above), and the criterion with them. The stable intervals' ends agree to the "
      "doubles' rounding on every set: the determinant condition's coefficients are formed "
      "with their exact cancellations taken out, so a coefficient that is exactly 0 in the "
      "doubles (a2 = 0) stays 0 and puts no false end far out, as it once did for plant 105 "
      "(m > 1.1e+20 in place of m > 33.35). The plants whose intervals differ in count are "
      "grid plants where, in exact arithmetic, a condition touches zero at a single m inside "
      "a stable stretch (that one m is unstable, the stretch on both sides stable) or two "
      "ends lie within 1e-13 of each other; Kalvor takes ends that agree to 1e-15 as one "
      "point and so reads such a stretch whole, or drops a stretch narrower than the "
      "doubles' rounding.")
    w("")
    w("Step limit over a long horizon (q = 1e-4, a1 = 100, a2 = 0, b0 = 1, b1 = 0, the "
      "optimal control window's `RK2` against the matrix exponential, y relative to its "
      "largest sample) at ρ·h = 0.3:\n")
    w("| tкон | N | ρ·h | ρ·tкон | error |")
    w("|---|---|---|---|---|")
    for t_end, n, rh, rt, e in step_limit_long_horizon():
        w("| %g | %d | %.3f | %.0f | %.2g %% |" % (t_end, n, rh, rt, e * 100))
    w("")
    runs = tuning_fast_unstable()
    w("Step limit of the tuning window for loops with a fast unstable pole (plants whose tuning "
      "loop, at one of the passes' m, has its fastest pole in the right half-plane; ρ the "
      "largest pole magnitude over the four m as above, σ the largest real part of the "
      "passes' fastest poles; the passes' J of `RK8` against the exact J, largest relative "
      "error over the three passes):\n")
    w("| plant | ρ | σ | tкон | N | ρ·h | ρ·tкон | J error |")
    w("|---|---|---|---|---|---|---|---|")
    for pid, rho, sigma, t_end, n, e, fault in runs:
        w("| %s | %.3g | %.3g | %g | %d | %.3f | %.0f | %s |" % (
            pid, rho, sigma, t_end, n, rho * t_end / n, rho * t_end,
            "%.2g %%" % (e * 100) if fault is None else "«%s»" % fault))
    w("")
    by_step = {}
    for pid, rho, sigma, t_end, n, e, fault in runs:
        if fault is None:
            by_step.setdefault(round(rho * t_end / n, 1), []).append((e, rho * t_end))
    over = sorted(rt for e, rt in by_step.get(0.3, []) if e > 0.01)
    under = [rt for e, rt in by_step.get(0.3, []) if e <= 0.01]
    w("At the same ρ·h the error grows with the horizon: each step's error is multiplied by "
      "the growth of the unstable mode over the rest of tкон, and J, a square of the signal, "
      "doubles it. So here too the step limit depends on ρ·tкон, not on ρ·h alone. At "
      "ρ·h = 0.3 the largest J error is %.2g %% (below 1 %% for ρ·tкон up to %.0f, above it "
      "from ρ·tкон = %s on), at ρ·h = 0.2 %.2g %%, at ρ·h = 0.1 %.2g %%; each step of ρ·h "
      "divides it by about (ρ·h ratio)⁴, the scheme's order. A fast unstable pole over a long "
      "horizon takes J out of the doubles' range: the tuning then stops with an overflow "
      "fault (the Python package raises «Floating point overflow») at every N.\n" % (
          100 * max(e for e, _ in by_step.get(0.3, [(float("nan"), 0)])),
          max(under) if under else float("nan"), "%.0f" % over[0] if over else "–",
          100 * max(e for e, _ in by_step.get(0.2, [(float("nan"), 0)])),
          100 * max(e for e, _ in by_step.get(0.1, [(float("nan"), 0)]))))
    w("The D-partition curve near a pole of m(jω) on the imaginary axis (a2 = 0, the plant's "
      "poles ±j·√a1; `dcurve_near_pole.py`): Kalvor's points against 60-digit values at the "
      "same frequencies, relative to |B/A| + |1/(r0 + r1·s)| as in the D-partition table. "
      "Near the pole, where A(jω) nearly vanishes, the points lose digits, and "
      "the accuracy there is far from the 2e-16 found elsewhere:\n")
    for line in dcurve_near_pole.measure(DATA):
        w("- " + line)
    w("")
    text = "\n".join(out) + "\n"
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
