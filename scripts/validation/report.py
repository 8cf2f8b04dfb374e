"""Writes docs/validation.md and its pictures from the peers' data and Kalvor's side of the
comparison (the output of kalvor_reference_tool).

    python3 report.py <data directory> <Kalvor's tables> <docs directory>"""
import collections
import csv
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import ListedColormap  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

SETS = ["grid", "map", "random", "near-uncontrollable"]
OUTCOMES = ["agrees", "other-root", "newton-fails", "no-stabilising-root",
            "no-stabilising-fails", "fault"]
OUTCOME_TEXT = {
    "agrees": "the stabilising solution, as Octave's `care`",
    "other-root": "Newton from (1, 1, 1) converges to a root that is not the stabilising one "
                  "(Octave finds the stabilising one)",
    "newton-fails": "Newton fails (the result −1) where Octave finds the stabilising solution",
    "no-stabilising-root": "Octave's `care` gives no stabilising solution; Newton converges "
                           "to a root",
    "no-stabilising-fails": "Octave's `care` gives no stabilising solution; Newton fails too",
    "fault": "the synthesis ends with an arithmetic fault",
}
# Paul Tol's high-contrast scheme: distinct for every kind of colour vision and in grey.
OUTCOME_COLOUR = {
    "agrees": "#004488",
    "other-root": "#DDAA33",
    "newton-fails": "#BB5566",
    "no-stabilising-root": "#BBBBBB",
    "no-stabilising-fails": "#000000",
    "fault": "#FFFFFF",
}
MAP_LABEL = {"agrees": "stabilising solution", "other-root": "other root",
             "newton-fails": "Newton fails"}

plt.rcParams["svg.hashsalt"] = "kalvor-validation"  # the same SVG from the same data
plt.rcParams["font.size"] = 9


def rows(path):
    with open(path) as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def comments(path):
    with open(path) as f:
        return [line[1:].strip() for line in f if line.startswith("#")]


def figures(values):
    """Median, 99th percentile and largest value."""
    v = sorted(values)
    if not v:
        return "–", "–", "–"
    p99 = v[min(len(v) - 1, int(math.ceil(0.99 * len(v))) - 1)]
    return tuple("%.2g" % x for x in (v[len(v) // 2], p99, v[-1]))


def save(fig, docs, name):
    fig.savefig(os.path.join(docs, "validation", name + ".png"), dpi=110,
                metadata={"Software": None})
    fig.savefig(os.path.join(docs, "validation", name + ".svg"), metadata={"Date": None})
    plt.close(fig)


def outcome_map(plants, kalvor, docs):
    panels = []
    for p in plants:
        if p["set"] == "map" and (p["b0"], p["b1"]) not in panels:
            panels.append((p["b0"], p["b1"]))
    a_values = sorted({float(p["a1"]) for p in plants if p["set"] == "map"})
    present = [o for o in OUTCOMES
               if any(kalvor[p["id"]]["outcome"] == o for p in plants if p["set"] == "map")]
    cmap = ListedColormap([OUTCOME_COLOUR[o] for o in present])
    fig, axes = plt.subplots(1, len(panels), figsize=(3.0 * len(panels), 3.7), sharey=True)
    fig.subplots_adjust(left=0.05, right=0.99, bottom=0.24, top=0.84, wspace=0.08)
    for ax, (b0, b1) in zip(axes, panels):
        grid = np.full((len(a_values), len(a_values)), np.nan)
        for p in plants:
            if p["set"] == "map" and (p["b0"], p["b1"]) == (b0, b1):
                row = a_values.index(float(p["a2"]))
                col = a_values.index(float(p["a1"]))
                grid[row, col] = present.index(kalvor[p["id"]]["outcome"])
        step = a_values[1] - a_values[0]
        edges = [a_values[0] - step / 2 + k * step for k in range(len(a_values) + 1)]
        ax.pcolormesh(edges, edges, grid, cmap=cmap, vmin=-0.5, vmax=len(present) - 0.5,
                      edgecolors="white", linewidth=0.5)
        ax.set_title("b0 = %s, b1 = %s" % (b0, b1))
        ax.set_xlabel("a1")
        ax.set_aspect("equal")
        ax.axhline(0, color="grey", linewidth=0.6)
        ax.axvline(0, color="grey", linewidth=0.6)
    axes[0].set_ylabel("a2")
    fig.legend(handles=[Patch(facecolor=OUTCOME_COLOUR[o], label=MAP_LABEL.get(o, o))
                        for o in present],
               loc="lower center", ncol=len(present), frameon=False)
    fig.suptitle("Outcome of the Riccati solve, q = 0.15, W(s) = (b1·s + b0)/(s² + a2·s + a1)")
    save(fig, docs, "outcome-map")


def error_plot(transients, tuning, docs):
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.6), constrained_layout=True)
    slopes = {}
    for ax, table, key, title in (
            (left, transients, "error", "Optimal transient (RK2) against Octave's initial"),
            (right, tuning, "criterion_error", "Tuning integral J (RK8) against DOP853")):
        per_n = collections.defaultdict(list)
        for r in table:
            per_n[int(r["N"])].append(float(r[key]))
        ns = sorted(per_n)
        med = [np.median(per_n[n]) for n in ns]
        top = [max(per_n[n]) for n in ns]
        ax.loglog(ns, top, "s--", color="#BB5566", label="largest")
        ax.loglog(ns, med, "o-", color="#004488", label="median")
        # The slope of the median over the decade that ends at the finest grid.
        fit = [(n, m) for n, m in zip(ns, med) if n >= ns[-1] / 10]
        slope = np.polyfit(np.log10([n for n, _ in fit]), np.log10([m for _, m in fit]), 1)[0]
        slopes[key] = slope
        n0, m0 = fit[0]
        ax.loglog([n for n, _ in fit], [m0 / 8 * (n / n0) ** slope for n, _ in fit], ":",
                  color="black")
        ax.text(0.04, 0.05, "slope of the median over N = %d … %d: %.2f" % (fit[0][0], ns[-1],
                                                                           slope),
                transform=ax.transAxes)
        # Errors beyond the scale are those of steps outside the scheme's stability region.
        for n, t in zip(ns, top):
            if t > 10:
                ax.annotate("N = %d: %.0e\n(unstable steps)" % (n, t), xy=(n, 10),
                            xytext=(6, -28), textcoords="offset points",
                            arrowprops={"arrowstyle": "->"})
        ax.set_ylim(1e-14, 10)
        ax.set_xlabel("N (steps over 0 … 5)")
        ax.set_ylabel("relative error")
        ax.set_title(title)
        ax.grid(True, which="major", color="#DDDDDD")
        ax.legend(frameon=False)
    save(fig, docs, "error-against-n")
    return slopes


def main(data_dir, kalvor_dir, docs):
    os.makedirs(os.path.join(docs, "validation"), exist_ok=True)
    plants = rows(os.path.join(data_dir, "plants.csv"))
    octave = {r["id"]: r for r in rows(os.path.join(data_dir, "octave_synthesis.csv"))}
    kalvor = {r["id"]: r for r in rows(os.path.join(kalvor_dir, "kalvor_synthesis.csv"))}
    transients = rows(os.path.join(kalvor_dir, "kalvor_transients.csv"))
    tuning = rows(os.path.join(kalvor_dir, "kalvor_tuning.csv"))
    dcurve = rows(os.path.join(kalvor_dir, "kalvor_dcurve.csv"))
    peer_dcurve = rows(os.path.join(data_dir, "numpy_dcurve.csv"))
    tol = {r["name"]: float(r["value"]) for r in rows(os.path.join(kalvor_dir,
                                                                    "kalvor_tolerances.csv"))}
    with open(os.path.join(data_dir, "tools.txt")) as f:
        tools = [line.strip() for line in f if line.strip()]
    by_id = {p["id"]: p for p in plants}

    outcome_map(plants, kalvor, docs)
    slopes = error_plot(transients, [r for r in tuning], docs)

    out = []
    w = out.append
    w("# Validation: Kalvor's numbers against independent tools\n")
    w("This page is generated by `bash scripts/validate.sh` from the data in "
      "`kalvor/core/tests/data/`; do not edit it by hand. The script computes the results of "
      "independent tools for a fixed plant set and writes them there; the test "
      "`test_reference` (part of the test command) computes Kalvor's numbers live and holds "
      "them to those results, with the counts and tolerances stated below.\n")
    w("Tools that made the data:\n")
    for line in tools:
        w("- " + line)
    w("")
    counts = collections.Counter(p["set"] for p in plants)
    w("The plant set (%d plants, `plants.csv`): W(s) = (b1·s + b0)/(s² + a2·s + a1), "
      "criterion ∫(q·y² + u²)dt.\n" % len(plants))
    w("| Set | Plants | What |")
    w("|---|---|---|")
    w("| grid | %d | q ∈ {0.01, 1, 100}, a1 ∈ {−1, 0, 0.5, 3, 20}, a2 ∈ {−1, 0, 0.5, 2.5, 10}, "
      "b0 ∈ {0, 1, 6}, b1 ∈ {0, 0.1, 1} |" % counts["grid"])
    w("| map | %d | q = 0.15, a1 and a2 the integers −3 … 10, four numerators (the outcome "
      "map below) |" % counts["map"])
    w("| random | %d | drawn: q log-uniform in [0.01, 100], a1 ∈ [−5, 20], a2 ∈ [−5, 15], "
      "b0 ∈ [−2, 10], b1 ∈ [−1, 2], 6 digits |" % counts["random"])
    w("| near-uncontrollable | %d | drawn: the zero −b0/b1 at a distance 0 or 10⁻¹ … 10⁻¹⁶ "
      "from a real pole |" % counts["near-uncontrollable"])
    w("")

    # Outcome table.
    w("## The Riccati solution\n")
    w("Octave's `care` solves F'P + PF − PBB'P + Q = 0 for the solver's state model "
      "(F = [[0, 1], [−a1, −a2]], B = (b1, b0 − a2·b1), Q = diag(q, 0)); its solution is "
      "stabilising when every eigenvalue of F − BK has a negative real part. Kalvor's "
      "`GetRoots` runs Newton's method from (1, 1, 1). Kalvor's (A11, A12, A22) is the "
      "stabilising solution when it lies within %g of Octave's (A11 = P11, A12 = 2·P12, "
      "A22 = P22; largest difference relative to the largest element).\n"
      % tol["solution"])
    table = collections.Counter((by_id[i]["set"], k["outcome"]) for i, k in kalvor.items())
    present = [o for o in OUTCOMES if any(table[(s, o)] for s in SETS)]
    w("| Outcome | " + " | ".join(SETS) + " | all |")
    w("|---" * (len(SETS) + 2) + "|")
    for o in present:
        w("| %s | %s | %d |" % (OUTCOME_TEXT[o], " | ".join(str(table[(s, o)]) for s in SETS),
                               sum(table[(s, o)] for s in SETS)))
    w("| all | %s | %d |\n" % (" | ".join(str(counts[s]) for s in SETS), len(plants)))
    care = collections.Counter((by_id[i]["set"], o["care"]) for i, o in octave.items())
    care_text = {"1": "reports the pair (F, B) not stabilisable",
                 "2": "returns a solution for which F − BK is not stable",
                 "3": "fails with a singular matrix while computing the solution"}
    failed = [by_id[i] for i, o in octave.items() if o["care"] == "3"]
    if failed:
        gaps = [min(abs(-float(p["b0"]) / float(p["b1"]) - r)
                    for r in np.roots([1, float(p["a2"]), float(p["a1"])])) for p in failed]
        care_text["3"] += (" (their zero lies %.0e … %.0e from a pole)"
                           % (min(gaps), max(gaps)))
    w("Where Octave gives no stabilising solution, `care` %s.\n" % "; ".join(
        "%s for %s" % (text, ", ".join("%d %s plants" % (care[(s, code)], s) for s in SETS
                                       if care[(s, code)]))
        for code, text in care_text.items() if any(care[(s, code)] for s in SETS)))
    absent = [o for o in OUTCOMES if o not in present]
    if absent:
        w("Outcomes that no plant of the set has: %s.\n" % "; ".join(OUTCOME_TEXT[o] for o in absent))

    agrees = [k for k in kalvor.values() if k["outcome"] == "agrees"]
    w("Accuracy where the two agree (%d plants), relative differences:\n" % len(agrees))
    w("| Quantity | median | 99th percentile | largest |")
    w("|---|---|---|---|")
    for key, name in (("solution_diff", "A11, A12, A22 against care's P"),
                      ("gain_diff", "k1, k2 against care's −K"),
                      ("poly_diff", "closed loop of k1, k2 against poly(F − BK)"),
                      ("beta_diff", "beta1, beta0 of the optimal control window against "
                                    "poly(F − BK)")):
        v = [float(k[key]) for k in agrees if float(k[key]) >= 0]
        w("| %s | %s | %s | %s |" % ((name,) + figures(v)))
    w("")
    worst = max(agrees, key=lambda k: float(k["solution_diff"]))
    wp, wo = by_id[worst["id"]], octave[worst["id"]]
    roots = np.roots([1, float(wo["cl1"]), float(wo["cl0"])])
    w("The least accurate plant is %s (q = %s, a1 = %s, a2 = %s, b0 = %s, b1 = %s): its "
      "optimal loop is nearly undamped (poles %s), so Newton's step matrix is nearly singular "
      "at the solution, the iteration converges slowly, and the stop test, on the absolute "
      "residuals (1e−5), ends it %.1e from the solution. The next result, a different root, "
      "lies %.2g away; any tolerance between the two gives the same outcomes.\n"
      % (worst["id"], wp["q"], wp["a1"], wp["a2"], wp["b0"], wp["b1"],
         ", ".join("%.3g %+.3gj" % (r.real, r.imag) for r in roots),
         float(worst["solution_diff"]),
         min(float(k["solution_diff"]) for k in kalvor.values()
             if k["outcome"] == "other-root")))
    no_law = [k for k in kalvor.values() if k["output_gains_fault"] == "1"]
    if no_law:
        w("For %d plants (%s) the stabilising solution gives b1·k2 + 1 = 0: no law on the "
          "output and its derivative exists, and the synthesis ends with the division-by-zero "
          "box after showing the solution.\n"
          % (len(no_law), ", ".join(k["id"] for k in no_law)))

    # The warning.
    warned = [k for k in kalvor.values() if k["warning"] == "1"]
    mismatched = [k for k in kalvor.values()
                  if (k["warning"] == "1") != (k["outcome"] != "agrees")]
    w("## What the warning means\n")
    w("After \"Вычислить\" Kalvor tests whether A11·x1² + A12·x1·x2 + A22·x2² is positive "
      "definite and, if not, shows \"Не выполняются ограничения!\". With q > 0 and the output "
      "y = x1 the Riccati equation of a plant that can be stabilised has exactly one "
      "positive definite solution, the stabilising one; every other root fails the test. In the data the warning is shown for "
      "exactly the %d plants whose result is not the stabilising solution (%d exceptions).\n"
      % (len(warned), len(mismatched)))
    # How the outcome depends on the plant and on q, where a stabilising solution exists.
    solvable = [p for p in plants if not kalvor[p["id"]]["outcome"].startswith("no-stab")]
    stable = [p for p in solvable if float(p["a1"]) > 0 and float(p["a2"]) > 0]
    other = [p for p in solvable if p not in stable]

    def share(group):
        good = sum(kalvor[p["id"]]["outcome"] == "agrees" for p in group)
        return "%d of %d (%.0f %%)" % (good, len(group), 100.0 * good / len(group))

    by_shape = collections.defaultdict(dict)
    for p in plants:
        if p["set"] == "grid":
            by_shape[(p["a1"], p["a2"], p["b0"], p["b1"])][p["q"]] = kalvor[p["id"]]["outcome"]
    failing = [v for v in by_shape.values()
               if any(o in ("other-root", "newton-fails") for o in v.values())]
    rescued = [v for v in failing if "agrees" in v.values()]
    w("So the warning tells you that the numbers in the three boxes are **not** the optimal "
      "regulator: Newton found another root of the equation, whose gains do not give the "
      "optimal loop and may not stabilise it, or it failed (−1). The task windows still "
      "compute without a word: the optimal control window uses the closed-form optimal loop "
      "(beta0, beta1) and stays right, but the D-partition and tuning windows use the gains "
      "r0, r1 of the wrong root.\n")
    w("Where it happens, from the plants with a stabilising solution: for stable plants "
      "(a1 > 0 and a2 > 0) Newton reaches it for %s, for the others (a1 ≤ 0 or a2 ≤ 0) for "
      "%s. The outcome is a matter of the plant, not of the weight: of the %d plants of the "
      "grid (a1, a2, b0, b1) that fail for one of q = 0.01, 1, 100, %d reach the stabilising "
      "solution for another q.\n" % (share(stable), share(other), len(failing), len(rescued)))
    w("What you can do:\n")
    w("- Do not use a result shown with the warning for a design, nor the D-partition curve "
      "or the tuning simulation computed from it.")
    w("- The optimal transient and the optimal control of the first task stay valid where "
      "the plant can be stabilised; so does the closed-loop polynomial s² + beta1·s + beta0 "
      "that they use.")
    w("- Trying another q is cheap, but in this data it helped for %d of those %d plants; for "
      "an unstable plant take the Riccati solution from another tool (Octave's `care`, as "
      "here). When the plant cannot be stabilised at all (a zero on an unstable pole), no "
      "regulator exists.\n" % (len(rescued), len(failing)))
    w("![Outcome map](validation/outcome-map.png)\n")
    w("(also as [SVG](validation/outcome-map.svg)). Each cell is one plant of the map set; the "
      "colours (Paul Tol's high-contrast scheme) stay distinct for colour-blind readers and in "
      "grey.\n")

    # Rank test.
    w("## The rank test against Octave's rank\n")
    w("`GetRank` is exact: any non-zero determinant of [v, Fv] counts as rank 2. Octave's "
      "`rank` counts the singular values above max(size)·eps·σ1. Controllability is tested in "
      "the solver's model (F, B), observability in the canonical model "
      "(F = [[0, 1], [−a1, −a2]], C = (b0, b1)); both lose rank exactly when the zero "
      "−b0/b1 cancels a pole.\n")
    differ = []
    for p in plants:
        k, o = kalvor[p["id"]], octave[p["id"]]
        for name, own, peer, ratio in (("controllability", k["rank_ctrb"], o["rank_ctrb"],
                                        o["svratio_ctrb"]),
                                       ("observability", k["rank_obsv"], o["rank_obsv"],
                                        o["svratio_obsv"])):
            if own != peer:
                differ.append((p, name, own, peer, ratio))
    kinds = collections.Counter((d[1], d[2], d[3]) for d in differ)
    w("They differ for %d matrices of %d plants:\n"
      % (len(differ), len({d[0]["id"] for d in differ})))
    w("| Matrix | GetRank | Octave | count |")
    w("|---|---|---|---|")
    for (name, own, peer), n in sorted(kinds.items()):
        w("| %s | %s | %s | %d |" % (name, own, peer, n))
    w("")
    w("In every case the determinant is the rounding residue of a cancellation: σ2/σ1 lies "
      "below Octave's threshold (largest %.2g), and the exact test sees the residue. In the "
      "grid set the cancellation is exact in the decimal numbers (for example a1 = 0, "
      "a2 = 10, b0 = 1, b1 = 0.1: the zero −10 on the pole −10) but not in the doubles that "
      "stand for them: 0.1 has no exact binary value, and g = b0 − a2·b1 is rounded. The "
      "plants (ranks as GetRank / Octave, σ2/σ1 as Octave's svd gives it):\n"
      % max(float(d[4]) for d in differ))
    w("| plant | set | q | a1 | a2 | b0 | b1 | controllability | σ2/σ1 | observability | "
      "σ2/σ1 |")
    w("|---|---|---|---|---|---|---|---|---|---|---|")
    for pid in sorted({d[0]["id"] for d in differ}, key=int):
        p, k, o = by_id[pid], kalvor[pid], octave[pid]
        w("| %s | %s | %s | %.6g | %.6g | %.6g | %.6g | %s / %s | %s | %s / %s | %s |"
          % (pid, p["set"], p["q"], float(p["a1"]), float(p["a2"]), float(p["b0"]),
             float(p["b1"]), k["rank_ctrb"], o["rank_ctrb"], o["svratio_ctrb"],
             k["rank_obsv"], o["rank_obsv"], o["svratio_obsv"]))
    w("")

    # Transients.
    ids = sorted({r["id"] for r in transients}, key=int)
    w("## The optimal transient\n")
    w("For %d plants with a stabilising solution and a closed loop slower than 6 rad/s, "
      "Octave's `initial` gives the output y and the control u of the optimal closed loop "
      "F − BK from y(0) = 10, y'(0) = 3 on the window's time grid t = i·5/N; Kalvor's "
      "optimal control window (closed-form beta0, beta1, `RK2`) gives Y and U. The error is "
      "the largest difference at t = 1, 2, 3, 4, 5, relative to the largest peer sample.\n"
      % len(ids))
    w("![Error against N](validation/error-against-n.png)\n")
    w("(also as [SVG](validation/error-against-n.svg)). The slope of the median over the last "
      "decade of N is %.2f: the scheme is of order 4, the error falls by 10⁴ per tenfold N "
      "until it meets rounding. The test asserts the error at every N below "
      "(ρ·h)⁴·ρ·tEnd/%g + %g (ρ the largest pole magnitude, h = tEnd/N: the leading term "
      "of the local error, (ρh)⁵/120 per step, over the tEnd/h steps, twice), and a fall "
      "between 10⁴·⁹ … 10⁴·⁵ from N = 100 to 1,000 with a median within 0.05 of 4 where the "
      "error at 1,000 stands above 100× that floor.\n"
      % (slopes["error"], round(1 / tol["transient_factor"]), tol["transient_floor"]))
    per_n = collections.defaultdict(list)
    for r in transients:
        per_n[int(r["N"])].append((float(r["error"]), float(r["error"]) / float(r["tolerance"])))
    w("| N | median error | largest error | largest error / tolerance |")
    w("|---|---|---|---|")
    for n in sorted(per_n):
        v = per_n[n]
        w("| %d | %.2g | %.2g | %.2f |" % (n, np.median([e for e, _ in v]),
                                           max(e for e, _ in v), max(q for _, q in v)))
    w("")

    # Tuning.
    tuning_ids = sorted({r["id"] for r in tuning}, key=int)
    w("## The gain-tuning simulation\n")
    w("No control toolbox has this job, so its differential equations (x1, x2, u, their "
      "sensitivities s1, s2, su to m, and J' = u·su) are integrated by scipy's `solve_ivp` "
      "(DOP853, rtol 1e−12, atol 1e−14) for %d plants, with r0, r1 from Octave's gains and "
      "the window's inputs (y(0) = 10, y'(0) = 3, tEnd = 5, u0 = −1.5): J at m = −20, −15 and "
      "−11.25 (the three passes) and the tuned loop at m = −8.4375. Kalvor's `RK8` and `RK4` "
      "run with the window's own coefficients. Relative errors (J: largest over the passes; "
      "transient: largest difference of x1, x2, u at t = 0.5, 1, …, 5 relative to the largest "
      "sample):\n" % len(tuning_ids))
    w("| N | J median | J largest | transient median | transient largest |")
    w("|---|---|---|---|---|")
    per_n = collections.defaultdict(list)
    for r in tuning:
        per_n[int(r["N"])].append((float(r["criterion_error"]), float(r["transient_error"])))
    for n in sorted(per_n):
        v = per_n[n]
        w("| %d | %.2g | %.2g | %.2g | %.2g |"
          % (n, np.median([a for a, _ in v]), max(a for a, _ in v),
             np.median([b for _, b in v]), max(b for _, b in v)))
    w("")
    w("At small N the stiffest of these loops (coefficients up to 50) lie outside the "
      "scheme's stability region and the error grows without bound; from N = 1,000 on it "
      "falls by the order's factor (slope %.2f over the last decade). The test asserts at "
      "N = %d both errors below %g for every plant, a median J error below 1e−10, a fall "
      "by 30 … 50 (2.5⁴ ≈ 39) from N = 2,000 to 5,000 where the error stands above 1e−10, "
      "and the final m = −8.4375 for every plant.\n"
      % (slopes["criterion_error"], tol["tuning_n"], tol["tuning"]))

    # D-partition.
    w("## The D-partition curve\n")
    peer_by_point = {(r["id"], r["i"]): r for r in peer_dcurve}
    numpy_distance = []
    for r in dcurve:
        p = by_id[r["id"]]
        peer = peer_by_point[(r["id"], r["i"])]
        a1, a2, b0, b1 = (float(p[k]) for k in ("a1", "a2", "b0", "b1"))
        r0, r1, w_ = float(peer["r0"]), float(peer["r1"]), float(peer["omega"])
        m = complex(float(r["re_m"]), float(r["im_m"]))
        poly = [m * r1, (1 + m * r0) + m * r1 * a2 - r1 * b1,
                (1 + m * r0) * a2 + m * r1 * a1 - (r0 * b1 + r1 * b0), (1 + m * r0) * a1 - r0 * b0]
        roots = np.roots(poly)
        numpy_distance.append(min(abs(roots - 1j * w_)) / max(1.0, w_))
    w("A point m = U(ω) + jV(ω) of the curve is a value of m for which the characteristic "
      "polynomial (1 + m·(r0 + r1·s))·A(s) − (r0 + r1·s)·B(s) of the loop with the "
      "quasi-optimal regulator has the root s = jω. For %d plants (r0, r1 from Octave's gains) "
      "and %d points each (i = %s), relative figures:\n"
      % (len({r["id"] for r in dcurve}), len(dcurve) // len({r["id"] for r in dcurve}),
         ", ".join(sorted({r["i"] for r in dcurve}, key=int))))
    w("| Quantity | median | 99th percentile | largest | test's tolerance |")
    w("|---|---|---|---|---|")
    w("| Kalvor's m against numpy's B/A − 1/(r0 + r1·s), relative to \\|B/A\\| + "
      "\\|1/(r0 + r1·s)\\| | %s | %s | %s | %g |"
      % (figures([float(r["m_error"]) for r in dcurve]) + (tol["dcurve_value"],)))
    w("| distance of the nearest root from jω, Kalvor's m (one Newton step, in the test), "
      "/ max(1, ω) | %s | %s | %s | %g |"
      % (figures([float(r["root_distance"]) for r in dcurve]) + (tol["dcurve_root"],)))
    w("| the same by `numpy.roots` with Kalvor's m | %s | %s | %s | – |"
      % figures(numpy_distance))
    w("| the same by `numpy.roots` with numpy's m (the peer's own check) | %s | %s | %s | %g |"
      % (figures([float(r["peer_root_distance"]) for r in dcurve]) + (tol["dcurve_root"],)))
    w("")

    with open(os.path.join(docs, "validation.md"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(*sys.argv[1:4])
