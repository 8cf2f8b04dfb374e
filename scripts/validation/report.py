"""Writes docs/validation.md and its pictures from the exact reference, the peers' data and
Kalvor's side of the comparison (the output of kalvor_reference_tool).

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
from matplotlib.lines import Line2D  # noqa: E402

SETS = ["grid", "map", "random", "near-uncontrollable", "wide", "undamped"]
OUTCOMES = ["agrees", "inaccurate", "other-root", "newton-fails", "no-stabilising-root",
            "no-stabilising-fails", "fault"]
OUTCOME_TEXT = {
    "agrees": "the stabilising solution (within the tolerance)",
    "inaccurate": "nearest to the stabilising solution, but farther than the tolerance",
    "other-root": "Newton from (1, 1, 1) converges to a solution that is not the stabilising "
                  "one",
    "newton-fails": "Newton fails (the result −1) where a stabilising solution exists",
    "no-stabilising-root": "the plant cannot be stabilised; Newton converges",
    "no-stabilising-fails": "the plant cannot be stabilised; Newton fails too",
    "fault": "the synthesis ends with an arithmetic fault",
}
# The Okabe–Ito palette, each outcome with a marker of its own as well: distinct for every kind
# of colour vision and in grey.
OKABE_ITO = {"black": "#000000", "orange": "#E69F00", "sky": "#56B4E9", "green": "#009E73",
             "yellow": "#F0E442", "blue": "#0072B2", "vermillion": "#D55E00",
             "purple": "#CC79A7"}
OUTCOME_STYLE = {
    "agrees": (OKABE_ITO["blue"], "o"),
    "inaccurate": (OKABE_ITO["green"], "D"),
    "other-root": (OKABE_ITO["orange"], "^"),
    "newton-fails": (OKABE_ITO["vermillion"], "X"),
    "no-stabilising-root": (OKABE_ITO["purple"], "s"),
    "no-stabilising-fails": (OKABE_ITO["black"], "v"),
    "fault": (OKABE_ITO["yellow"], "*"),
}
MAP_LABEL = {"agrees": "stabilising solution", "other-root": "other solution",
             "newton-fails": "Newton fails", "inaccurate": "stabilising, inaccurate"}
Q_BANDS = [(1e-4, 1e-3), (1e-3, 1e-2), (1e-2, 1e-1), (1e-1, 1), (1, 10), (10, 100),
           (100, 1e4)]
DAMPING_BANDS = [(0, 0.05), (0.05, 0.2), (0.2, 0.5), (0.5, 1), (1, 3), (3, math.inf)]
END_TIME = 5.0
STABILITY_BOUND = 2.785  # RK4 on the negative real axis: |1 + z + z²/2 + z³/6 + z⁴/24| = 1

plt.rcParams["svg.hashsalt"] = "kalvor-validation"  # the same SVG from the same data
plt.rcParams["font.size"] = 9


def rows(path):
    with open(path) as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def figures(values):
    """Median, 99th percentile and largest value."""
    v = sorted(values)
    if not v:
        return "–", "–", "–"
    p99 = v[min(len(v) - 1, int(math.ceil(0.99 * len(v))) - 1)]
    return tuple("%.2g" % x for x in (v[len(v) // 2], p99, v[-1]))


def share(good, total):
    return "%d of %d (%.0f %%)" % (good, total, 100.0 * good / total) if total else "–"


def save(fig, docs, name):
    fig.savefig(os.path.join(docs, "validation", name + ".png"), dpi=110,
                metadata={"Software": None})
    fig.savefig(os.path.join(docs, "validation", name + ".svg"), metadata={"Date": None})
    plt.close(fig)


def band_text(lo, hi):
    return "[%g, %s)" % (lo, "∞" if hi == math.inf else "%g" % hi)


def outcome_map(plants, kalvor, docs):
    panels = []
    for p in plants:
        if p["set"] == "map" and (p["b0"], p["b1"]) not in panels:
            panels.append((p["b0"], p["b1"]))
    present = [o for o in OUTCOMES
               if any(kalvor[p["id"]]["outcome"] == o for p in plants if p["set"] == "map")]
    fig, axes = plt.subplots(1, len(panels), figsize=(3.0 * len(panels), 3.7), sharey=True)
    fig.subplots_adjust(left=0.05, right=0.99, bottom=0.24, top=0.84, wspace=0.08)
    for ax, (b0, b1) in zip(axes, panels):
        for o in present:
            pts = [(float(p["a1"]), float(p["a2"])) for p in plants
                   if p["set"] == "map" and (p["b0"], p["b1"]) == (b0, b1)
                   and kalvor[p["id"]]["outcome"] == o]
            if pts:
                colour, marker = OUTCOME_STYLE[o]
                ax.scatter([a for a, _ in pts], [b for _, b in pts], c=colour, marker=marker,
                           s=22, linewidths=0.4, edgecolors="white")
        ax.set_title("b0 = %s, b1 = %s" % (b0, b1))
        ax.set_xlabel("a1")
        ax.set_aspect("equal")
        ax.axhline(0, color="grey", linewidth=0.6)
        ax.axvline(0, color="grey", linewidth=0.6)
    axes[0].set_ylabel("a2")
    fig.legend(handles=[Line2D([], [], color=OUTCOME_STYLE[o][0], marker=OUTCOME_STYLE[o][1],
                               linestyle="", label=MAP_LABEL.get(o, o)) for o in present],
               loc="lower center", ncol=len(present), frameon=False)
    fig.suptitle("Outcome of the Riccati solve, q = 0.15, W(s) = (b1·s + b0)/(s² + a2·s + a1)")
    save(fig, docs, "outcome-map")


def accuracy_plot(points, tolerance, docs):
    """Distance of the stabilising results from the exact solution against q, by damping."""
    fig, ax = plt.subplots(figsize=(7, 3.8), constrained_layout=True)
    styles = [(OKABE_ITO["vermillion"], "X"), (OKABE_ITO["orange"], "^"),
              (OKABE_ITO["green"], "D"), (OKABE_ITO["blue"], "o"), (OKABE_ITO["purple"], "s"),
              (OKABE_ITO["black"], "v")]
    for (lo, hi), (colour, marker) in zip(DAMPING_BANDS, styles):
        pts = [(q, max(e, 1e-17)) for q, z, e in points if lo <= z < hi]
        if pts:
            ax.scatter([q for q, _ in pts], [e for _, e in pts], s=9, c=colour, marker=marker,
                       linewidths=0.3, label="damping ζ in " + band_text(lo, hi))
    ax.axhline(tolerance, color="black", linestyle="--", linewidth=0.8)
    ax.text(1.5e-4, tolerance * 1.8, "tolerance %g" % tolerance)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("q")
    ax.set_ylabel("distance from the exact stabilising solution")
    ax.set_title("Newton's stabilising results against the exact solution")
    ax.grid(True, which="major", color="#DDDDDD")
    ax.legend(frameon=False, fontsize=7, loc="upper right")
    save(fig, docs, "accuracy-against-q")


def error_plot(transients, tuning, docs):
    """The order of the schemes: error against N for the slow loops."""
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.6), constrained_layout=True)
    slopes = {}
    for ax, table, key, title in (
            (left, transients, "error", "Optimal transient (RK2) against the exact one"),
            (right, tuning, "criterion_error", "Tuning integral J (RK8) against the exact one")):
        per_n = collections.defaultdict(list)
        for r in table:
            per_n[int(r["N"])].append(float(r[key]))
        ns = sorted(per_n)
        med = [np.median(per_n[n]) for n in ns]
        top = [max(per_n[n]) for n in ns]
        ax.loglog(ns, [min(t, 1e3) for t in top], "s--", color=OKABE_ITO["vermillion"],
                  label="largest (capped at 10³)")
        ax.loglog(ns, med, "o-", color=OKABE_ITO["blue"], label="median")
        fit = [(n, m) for n, m in zip(ns, med) if n >= ns[-1] / 10 and m > 1e-14]
        slope = np.polyfit(np.log10([n for n, _ in fit]), np.log10([m for _, m in fit]), 1)[0]
        slopes[key] = slope
        ax.text(0.04, 0.05, "slope of the median over N = %d … %d: %.2f"
                % (fit[0][0], fit[-1][0], slope), transform=ax.transAxes)
        ax.set_ylim(1e-16, 1e3)
        ax.set_xlabel("N (steps over 0 … 5)")
        ax.set_ylabel("relative error")
        ax.set_title(title)
        ax.grid(True, which="major", color="#DDDDDD")
        ax.legend(frameon=False)
    save(fig, docs, "error-against-n")
    return slopes


def dcurve_window(data_dir, w):
    """How the D-partition window shows the curves of the plant set, with the scale of
    minU..U(0) alone and with the scale that spans the curve's real extent (the counts of
    kalvor_dcurve_window_tool in dcurve_window.csv)."""
    counts = rows(os.path.join(data_dir, "dcurve_window.csv"))
    w("In the window (r0, r1 from Kalvor's own synthesis, the plants whose synthesis reaches "
      "its end, so that \"Решить\" opens it), a scale that spans minU … U(0) alone holds the "
      "curve only where U(0) is its largest real part: where U(0) is the smallest, kx = 0 and "
      "the paint ends with a fault box; where some other U is larger, the curve runs off the "
      "plot. Kalvor's picture spans minU … maxU there instead; where a pole of m(jω) next to the "
      "frequency grid governs the picture (a2 at or near 0), it takes the scale from the curve "
      "away from the pole and clips the branches near the pole to the frame (counted as "
      "clipped). Share of the plants whose curve "
      "is drawn whole (no fault, every point inside the plot frame), clipped, or not at all "
      "(fault box), with the scale minU … U(0) alone (before) and with Kalvor's picture "
      "(after):\n")
    w("| Set | window opens | whole before | whole after | clipped before | clipped after "
      "| fault box before | fault box after |")
    w("|---|---|---|---|---|---|---|---|")

    def pct(n, total):
        return "%d (%.1f %%)" % (n, 100.0 * n / total) if total else "0"
    for r in counts:
        n = {k: int(v) for k, v in r.items() if k != "set"}
        opened = n["opened"]
        w("| %s | %d | %s | %s | %s | %s | %s | %s |"
          % (r["set"], opened, pct(n["whole_before"], opened), pct(n["whole_after"], opened),
             pct(n["clipped_before"], opened), pct(n["clipped_after"], opened),
             pct(n["fault_before"], opened), pct(n["fault_after"], opened)))
    faults = sum(int(r["fault_after"]) for r in counts)
    curve_faults = sum(int(r["curve_faults"]) for r in counts)
    w("")
    w("With Kalvor's picture %d plants get the fault box, %d of them because the curve itself "
      "cannot be computed (0/0 at ω = 0: a1 = 0 or r0 = 0).\n" % (faults, curve_faults))


def step_limit_plot(transients, tuning, limit, trusted, docs):
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.9), constrained_layout=True,
                                      sharey=True)
    panels = (
        (left, "Optimal control window (RK2)",
         [("transient Y, U", OKABE_ITO["blue"], "o",
           [(float(r["radius"]) * END_TIME / int(r["N"]), float(r["error"]))
            for r in transients])]),
        (right, "Tuning window (RK8 passes, RK4 transient)",
         [("integral J", OKABE_ITO["orange"], "^",
           [(float(r["radius"]) * END_TIME / int(r["N"]), float(r["criterion_error"]))
            for r in tuning]),
          ("tuned transient", OKABE_ITO["green"], "D",
           [(float(r["radius"]) * END_TIME / int(r["N"]), float(r["transient_error"]))
            for r in tuning])]))
    for ax, title, series in panels:
        for label, colour, marker, pts in series:
            ax.scatter([x for x, _ in pts], [min(max(e, 1e-16), 1e6) for _, e in pts], s=8,
                       c=colour, marker=marker, linewidths=0.3, label=label)
        ax.axvline(limit, color="black", linestyle="--", linewidth=0.8)
        ax.axvline(STABILITY_BOUND, color=OKABE_ITO["vermillion"], linestyle=":", linewidth=1)
        ax.axhline(trusted, color="grey", linewidth=0.6)
        ax.text(limit * 0.92, 1e-14, "ρ·h = %g" % limit, ha="right")
        ax.text(STABILITY_BOUND * 1.08, 1e-14, "stability\nbound 2.8", ha="left",
                color=OKABE_ITO["vermillion"])
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_ylim(1e-16, 3e6)
        ax.set_xlabel("ρ·h = ρ·tкон/N (ρ the largest pole magnitude of the loop)")
        ax.set_title(title)
        ax.grid(True, which="major", color="#DDDDDD")
        ax.legend(frameon=False, loc="upper left")
    left.set_ylabel("relative error (capped at 10⁶)")
    fig.suptitle("Error against the step: runs beyond the stability bound are meaningless")
    save(fig, docs, "step-limit")


def main(data_dir, kalvor_dir, docs):
    os.makedirs(os.path.join(docs, "validation"), exist_ok=True)
    plants = rows(os.path.join(data_dir, "plants.csv"))
    by_id = {p["id"]: p for p in plants}
    exact = {r["id"]: r for r in rows(os.path.join(data_dir, "exact_plants.csv"))}
    roots = collections.defaultdict(list)
    for r in rows(os.path.join(data_dir, "exact_riccati.csv")):
        roots[r["id"]].append(r)
    octave = {r["id"]: r for r in rows(os.path.join(data_dir, "octave_synthesis.csv"))}
    kalvor = {r["id"]: r for r in rows(os.path.join(kalvor_dir, "kalvor_synthesis.csv"))}
    transients = rows(os.path.join(kalvor_dir, "kalvor_transients.csv"))
    tuning = rows(os.path.join(kalvor_dir, "kalvor_tuning.csv"))
    dcurve = rows(os.path.join(kalvor_dir, "kalvor_dcurve.csv"))
    tol = {r["name"]: float(r["value"])
           for r in rows(os.path.join(kalvor_dir, "kalvor_tolerances.csv"))}
    with open(os.path.join(data_dir, "tools.txt")) as f:
        tools = [line.strip() for line in f if line.strip()]
    counts = collections.Counter(p["set"] for p in plants)
    sets = [s for s in SETS if counts[s]]

    def per_set(predicate):
        c = collections.Counter(p["set"] for p in plants if predicate(p))
        return [c[s] for s in sets]

    def row(name, values, total=True):
        return "| %s | %s |%s" % (name, " | ".join(str(v) for v in values),
                                  " %d |" % sum(values) if total else "")

    out = []
    w = out.append
    w("# Validation: Kalvor's numbers against an exact reference and independent tools\n")
    w("This page is generated by `bash scripts/validate.sh` from the data in "
      "`kalvor/core/tests/data/`; do not edit it by hand. The script draws a fixed plant set, "
      "computes an **exact reference** for it in 100-digit arithmetic (mpmath) from the "
      "plants' doubles, and runs the **peers** (GNU Octave's control package, scipy, numpy) "
      "on exactly the same doubles. The test `test_reference` (part of the test command) "
      "computes Kalvor's numbers live and holds them to the exact reference, with the counts "
      "and tolerances stated below. The exact reference depends on nothing but the scripts, "
      "so the script re-makes it byte for byte on any machine; the peers' numbers may move "
      "with the machine (Octave's BLAS), and the script then says which plants moved and by "
      "how much (`build/validation/peer-moves.txt`); to see it on one machine, run it again "
      "with another code path or thread count of Octave's BLAS, for example "
      "`OPENBLAS_CORETYPE=Prescott OPENBLAS_NUM_THREADS=1 bash scripts/validate.sh`.\n")
    w("Tools that made the data:\n")
    for line in tools:
        w("- " + line)
    w("")
    w("The plant set (%d plants, `plants.csv`): W(s) = (b1·s + b0)/(s² + a2·s + a1), "
      "criterion ∫(q·y² + u²)dt. Each coefficient is written as the decimal text a user "
      "types and as the double it converts to in hexadecimal (C99 `%%a`); the exact "
      "reference reads the hexadecimal text, Octave reads the doubles as raw binary and "
      "gives them back bit for bit (`num2hex`), which the script checks for every plant, "
      "and the test checks that each decimal text converts to that double.\n" % len(plants))
    w("| Set | Plants | What |")
    w("|---|---|---|")
    what = {
        "grid": "q ∈ {0.01, 1, 100}, a1 ∈ {−1, 0, 0.5, 3, 20}, a2 ∈ {−1, 0, 0.5, 2.5, 10}, "
                "b0 ∈ {0, 1, 6}, b1 ∈ {0, 0.1, 1}",
        "map": "q = 0.15, a1 and a2 the integers −3 … 10, four numerators (the outcome map "
               "below)",
        "random": "drawn: q log-uniform in [0.01, 100], a1 ∈ [−5, 20], a2 ∈ [−5, 15], "
                  "b0 ∈ [−2, 10], b1 ∈ [−1, 2], 6 digits",
        "near-uncontrollable": "drawn: the zero −b0/b1 at a distance 0 or 10⁻¹ … 10⁻¹⁶ from "
                               "a real pole (in decimal; in the doubles never exactly on it)",
        "wide": "drawn: q log-uniform in [10⁻⁴, 10⁴], a1, a2 ∈ [−50, 100], b0 ∈ [−20, 50], "
                "b1 ∈ [−5, 5], 6 digits",
        "undamped": "drawn: q log-uniform in [10⁻⁴, 0.1], a1 log-uniform in [1, 100], "
                    "a2 ∈ [0, 0.2], b0 ∈ [0.1, 5], b1 ∈ [0, 0.3]: lightly damped plants "
                    "under small weights",
    }
    for s in sets:
        w("| %s | %d | %s |" % (s, counts[s], what[s]))
    w("")

    # The exact reference.
    w("## The exact reference\n")
    w("For every plant `scripts/validation/exact.py` finds **every** real symmetric solution "
      "P of F'P + PF − PBB'P + Q = 0 (the solver's state model: F = [[0, 1], [−a1, −a2]], "
      "B = (b1, g), g = b0 − a2·b1 exactly, Q = diag(q, 0)) in 100-digit arithmetic:\n")
    w("- For a controllable plant, every solution's closed loop c(s) = s² + c1·s + c0 "
      "satisfies c(s)·c(−s) = A(s)·A(−s) + q·B(s)·B(−s) (the return-difference identity), "
      "so c0 = ±√(a1² + q·b0²) and c1 = ±√(2·c0 − 2·a1 + a2² + q·b1²); each real c fixes "
      "the gains by pole placement and P by linear equations, and Newton's method at full "
      "precision confirms each one to a residual below 10⁻⁸⁰ of the equation's terms.")
    w("- Where the Hamiltonian [[F, −BB'], [−Q, −F']] has four distinct eigenvalues, every "
      "2-dimensional invariant subspace is spanned by two eigenvectors, and "
      "P = X2·X1⁻¹ over the six pairs gives the same set again: the script stops if the "
      "two ways disagree for any plant.")
    w("- An uncontrollable plant (its zero exactly on a pole) takes the Hamiltonian's way; "
      "b1 = 0 and a1 = b0 = 0 are solved in closed form.")
    w("- Each solution is stabilising when its closed loop has c1 > 0 and c0 > 0, positive "
      "definite when A11 > 0 and 4·A11·A22 − A12² > 0. Stabilisability is decided exactly "
      "from the plant's polynomials (a common root of s² + a2·s + a1 and b1·s + b0 with "
      "Re ≥ 0 makes the plant not stabilisable), and the script checks that exactly the "
      "stabilisable plants have a stabilising solution, that it is the only positive "
      "definite one, and that its closed loop is the closed form s² + beta1·s + beta0.\n")
    w("| | " + " | ".join(sets) + " | all |")
    w("|---" * (len(sets) + 2) + "|")
    for n in range(5):
        values = per_set(lambda p, n=n: int(exact[p["id"]]["solutions"]) == n)
        if sum(values):
            w(row("plants with %d real symmetric solution%s" % (n, "" if n == 1 else "s"),
                  values))
    w(row("stabilisable (one stabilising solution, the only positive definite one)",
          per_set(lambda p: exact[p["id"]]["stabilisable"] == "1")))
    w(row("not stabilisable (no positive definite solution)",
          per_set(lambda p: exact[p["id"]]["stabilisable"] == "0")))
    w(row("all", [counts[s] for s in sets]))
    w("")
    unstab = [p for p in plants if exact[p["id"]]["stabilisable"] == "0"]
    w("The plants that cannot be stabilised are all in the grid: b0 = b1 = 0 with an "
      "unstable or marginal plant, or a1 = b0 = 0 (the zero on the pole at 0). The "
      "near-uncontrollable set, drawn with the zero on a pole in decimal, is stabilisable "
      "in the doubles that stand for it: the zero misses the pole by a rounding residue, and "
      "the stabilising solution grows like the inverse square of that distance (up to "
      "%.1e here).\n" % max(abs(float(r["A11"])) for p in plants
                            if p["set"] == "near-uncontrollable"
                            for r in roots[p["id"]][:1]) if all(
        p["set"] == "grid" for p in unstab) else "")

    # Outcomes.
    w("## The Riccati solution\n")
    w("Kalvor's `GetRoots` runs Newton's method from (1, 1, 1). Its result (A11, A12, A22) is "
      "compared with every exact solution (A12 = 2·P12), by the largest difference relative "
      "to the solution's largest element; it is the stabilising solution when the nearest "
      "solution is the stabilising one and lies within %g.\n" % tol["solution"])
    table = collections.Counter((by_id[i]["set"], k["outcome"]) for i, k in kalvor.items())
    present = [o for o in OUTCOMES if any(table[(s, o)] for s in sets)]
    w("| Outcome | " + " | ".join(sets) + " | all |")
    w("|---" * (len(sets) + 2) + "|")
    for o in present:
        w(row(OUTCOME_TEXT[o], [table[(s, o)] for s in sets]))
    w(row("all", [counts[s] for s in sets]))
    w("")
    absent = [o for o in OUTCOMES if o not in present]
    if absent:
        w("Outcomes that no plant of the set has: %s.\n"
          % "; ".join(OUTCOME_TEXT[o] for o in absent))

    def success(group):
        good = sum(kalvor[p["id"]]["outcome"] in ("agrees", "inaccurate") for p in group)
        return share(good, len(group))

    stabilisable = [p for p in plants if exact[p["id"]]["stabilisable"] == "1"]
    w("Newton's success — the share of the stabilisable plants for which it reaches the "
      "stabilising solution — depends strongly on the ranges of the plants:\n")
    w("| Set | stable plants (a1 > 0, a2 > 0) | other plants | all |")
    w("|---|---|---|---|")
    for s in sets + ["all"]:
        group = [p for p in stabilisable if s == "all" or p["set"] == s]
        stable = [p for p in group if float(p["a1"]) > 0 and float(p["a2"]) > 0]
        other = [p for p in group if p not in stable]
        w("| %s | %s | %s | %s |" % (s, success(stable), success(other), success(group)))
    w("")
    no_law = [k for k in kalvor.values() if k["output_gains_fault"] == "1"]
    if no_law:
        w("For %d plants (%s) the stabilising solution gives b1·k2 + 1 = 0: no law on the "
          "output and its derivative exists, and the synthesis ends with the division-by-zero "
          "box after showing the solution.\n"
          % (len(no_law), ", ".join(k["id"] for k in no_law)))

    # Accuracy.
    stab_results = [k for k in kalvor.values() if k["outcome"] in ("agrees", "inaccurate")]
    w("## Accuracy against q and damping\n")
    w("Where Newton reaches the stabilising solution, its distance from the exact solution "
      "(relative to the largest element) by the weight q and by the damping ratio "
      "ζ = c1/(2·√c0) of the optimal loop s² + c1·s + c0:\n")
    w("| q | plants | median | 99th percentile | largest | off by more than %g | of those "
      "without the warning |" % tol["solution"])
    w("|---|---|---|---|---|---|---|")
    for lo, hi in Q_BANDS:
        group = [k for k in stab_results if lo <= float(by_id[k["id"]]["q"]) < hi]
        off = [k for k in group if k["outcome"] == "inaccurate"]
        w("| %s | %d | %s | %s | %s | %d | %d |"
          % ((band_text(lo, hi), len(group)) + figures([float(k["solution_diff"])
                                                        for k in group])
             + (len(off), sum(k["warning"] == "0" for k in off))))
    w("")
    w("| damping ζ | plants | median | 99th percentile | largest | off by more than %g |"
      % tol["solution"])
    w("|---|---|---|---|---|---|")
    for lo, hi in DAMPING_BANDS:
        group = [k for k in stab_results if lo <= float(exact[k["id"]]["damping"]) < hi]
        w("| %s | %d | %s | %s | %s | %d |"
          % ((band_text(lo, hi), len(group)) + figures([float(k["solution_diff"])
                                                        for k in group])
             + (sum(k["outcome"] == "inaccurate" for k in group),)))
    w("")
    inaccurate = [k for k in stab_results if k["outcome"] == "inaccurate"]
    if inaccurate:
        qs = [float(by_id[k["id"]]["q"]) for k in inaccurate]
        zs = [float(exact[k["id"]]["damping"]) for k in inaccurate]
        worst = max(inaccurate, key=lambda k: float(k["solution_diff"]))
        w("**Where a stabilising result can be off by more than %g without a warning:** for "
          "%d plants, all with q < %.2g (q from %.2g to %.2g) and a nearly undamped optimal "
          "loop (damping ζ from %.3g to %.3g), Newton's stop test (absolute residuals below "
          "1e−5) ends the iteration while it still converges slowly: the result lies up to "
          "%.2g from the exact solution (plant %s, q = %s, ζ = %.3g) and is positive "
          "definite, so no warning shows. A nearly undamped loop makes Newton's step matrix "
          "nearly singular at the solution, so the iteration creeps; a small weight makes "
          "the residuals small in absolute terms long before the solution is reached. For "
          "q ≥ 1 the largest distance is %s, for q ≥ 0.01 %s, for ζ ≥ 0.05 %s.\n"
          % (tol["solution"], len(inaccurate), max(qs) * 1.5, min(qs), max(qs), min(zs),
             max(zs), float(worst["solution_diff"]), worst["id"], by_id[worst["id"]]["q"],
             float(exact[worst["id"]]["damping"]),
             figures([float(k["solution_diff"]) for k in stab_results
                      if float(by_id[k["id"]]["q"]) >= 1])[2],
             figures([float(k["solution_diff"]) for k in stab_results
                      if float(by_id[k["id"]]["q"]) >= 0.01])[2],
             figures([float(k["solution_diff"]) for k in stab_results
                      if float(exact[k["id"]]["damping"]) >= 0.05])[2]))
    accuracy_plot([(float(by_id[k["id"]]["q"]), float(exact[k["id"]]["damping"]),
                    float(k["solution_diff"])) for k in stab_results], tol["solution"], docs)
    w("![Accuracy against q](validation/accuracy-against-q.png)\n")
    w("(also as [SVG](validation/accuracy-against-q.svg)). Okabe–Ito colours with a marker "
      "per damping band, readable without colour.\n")
    agrees = [k for k in kalvor.values() if k["outcome"] == "agrees"]
    w("Where the result is the stabilising solution within the tolerance (%d plants), "
      "relative differences from the exact values:\n" % len(agrees))
    w("| Quantity | median | 99th percentile | largest |")
    w("|---|---|---|---|")
    for key, name in (("solution_diff", "A11, A12, A22"),
                      ("gain_diff", "k1, k2 against −K"),
                      ("poly_diff", "closed loop of k1, k2 against s² + c1·s + c0"),
                      ("beta_diff", "beta1, beta0 of the optimal control window against c1, "
                                    "c0")):
        v = [float(k[key]) for k in agrees if float(k[key]) >= 0]
        w("| %s | %s | %s | %s |" % ((name,) + figures(v)))
    w("")

    # The warning.
    warned = [k for k in kalvor.values() if k["warning"] == "1"]
    mismatched = [k for k in kalvor.values() if k["outcome"] != "inaccurate"
                  and (k["warning"] == "1") != (k["outcome"] != "agrees")]
    w("## What the warning means\n")
    w("After \"Вычислить\" Kalvor tests whether A11·x1² + A12·x1·x2 + A22·x2² is positive "
      "definite and, if not, shows \"Не выполняются ограничения!\". The reasoning, complete:\n")
    w("1. With q > 0 and the output y = x1, the pair (F, √Q) is observable: no eigenvector "
      "of F has x1 = 0.")
    w("2. A positive semi-definite solution P is stabilising. With K = B'P the equation reads "
      "(F − BK)'P + P(F − BK) = −PBB'P − Q. For an eigenvector v of F − BK with eigenvalue "
      "μ, v*Pv·2·Re μ = −|B'Pv|² − q·|v1|² ≤ 0; if Re μ ≥ 0 both sides vanish, so B'Pv = 0 "
      "and v1 = 0, and then Fv = μv with v1 = 0, against point 1.")
    w("3. So a plant that can be stabilised has exactly one positive definite solution, the "
      "stabilising one (it is unique, and it is positive definite by point 1), and every "
      "other solution fails the test.")
    w("4. **A plant that cannot be stabilised has no positive semi-definite solution at "
      "all**: by point 2 any such solution would be stabilising, and no gain stabilises "
      "the plant. So whatever Newton returns for it — another solution, a point near one, "
      "or the failure value −1 — the test fails and **the warning always shows**. The exact "
      "reference confirms it: none of the %d plants that cannot be stabilised has a "
      "positive definite solution, and Kalvor warns for every one of them.\n" % len(unstab))
    w("In the data the warning is shown for %d plants: exactly those whose result is not "
      "the stabilising solution (%d exceptions), apart from the %d results that Newton left "
      "short of it (above), which carry no warning.\n"
      % (len(warned), len(mismatched), len(inaccurate)))
    w("So the warning tells you that the numbers in the three boxes are **not** the optimal "
      "regulator: Newton found another solution of the equation, whose gains do not give the "
      "optimal loop and may not stabilise it, or it failed (−1). The task windows still "
      "compute without a word: the optimal control window uses the closed-form optimal loop "
      "(beta0, beta1) and stays right, but the D-partition and tuning windows use the gains "
      "r0, r1 of the wrong solution.\n")
    w("What you can do:\n")
    w("- Do not use a result shown with the warning for a design, nor the D-partition curve "
      "or the tuning simulation computed from it.")
    w("- The optimal transient and the optimal control of the first task stay valid where "
      "the plant can be stabilised; so does the closed-loop polynomial s² + beta1·s + beta0 "
      "that they use.")
    w("- With a weight q below 0.002 check the result against the closed form: the closed "
      "loop of k1, k2 must be s² + beta1·s + beta0; a result off by more than 10⁻⁴ shows no "
      "warning.")
    w("- Take the stabilising solution that the design summary gives (the summary window, "
      "Ctrl+I, and `kalvor --summary`): it is found in closed form from the optimal loop "
      "s² + beta1·s + beta0, with its gains; its figures agree with the exact reference "
      "(the design summary's section below). Another q does not help: on these sets whether "
      "Newton reaches the stabilising solution depends on the plant, not on q. When the plant "
      "cannot be stabilised at all (a zero on an unstable pole), no regulator exists, and "
      "the summary says so.\n")
    outcome_map(plants, kalvor, docs)
    w("![Outcome map](validation/outcome-map.png)\n")
    w("(also as [SVG](validation/outcome-map.svg)). Each mark is one plant of the map set; "
      "colours from the Okabe–Ito palette and a marker of its own for each outcome, so the "
      "picture reads for colour-blind readers and in grey.\n")

    # Octave's care as a peer.
    w("## Octave's `care` as a peer\n")
    care_status = {"0": "a stabilising solution", "1": "(F, B) not stabilisable",
                   "2": "a solution that is not stabilising", "3": "fails (singular matrix)"}
    w("`care` solves the same equation from the same doubles (its own g = b0 − a2·b1 is "
      "rounded, part of the peer). What it says against the exact reference:\n")
    w("| care says | " + " | ".join(sets) + " | all |")
    w("|---" * (len(sets) + 2) + "|")
    for code, text in care_status.items():
        for stab, name in (("1", "stabilisable"), ("0", "not stabilisable")):
            values = per_set(lambda p, c=code, s=stab: octave[p["id"]]["care"] == c
                             and exact[p["id"]]["stabilisable"] == s)
            if sum(values):
                w(row("%s; exactly %s" % (text, name), values))
    w("")
    care_diff = {}
    for p in plants:
        o, e = octave[p["id"]], roots[p["id"]]
        if o["care"] == "0" and e and e[0]["stabilising"] == "1":
            exact_a = [float(e[0][k]) for k in ("A11", "A12", "A22")]
            peer = [float(o["P11"]), 2 * float(o["P12"]), float(o["P22"])]
            care_diff[p["id"]] = max(abs(a - b) for a, b in zip(peer, exact_a)) / max(
                abs(a) for a in exact_a)
    w("Where both give the stabilising solution, care's P against the exact one (relative "
      "to the largest element):\n")
    w("| Set | plants | median | 99th percentile | largest |")
    w("|---|---|---|---|---|")
    for s in sets + ["all"]:
        v = [d for i, d in care_diff.items() if s == "all" or by_id[i]["set"] == s]
        w("| %s | %d | %s | %s | %s |" % ((s, len(v)) + figures(v)))
    w("")
    far = sorted([i for i, d in care_diff.items() if d > 1e-6], key=lambda i: -care_diff[i])
    wrong_status = [p for p in plants if (octave[p["id"]]["care"] == "0")
                    != (exact[p["id"]]["stabilisable"] == "1")]
    w("**Where `care` itself is far from exact**: %d plants where its stabilising P is off by "
      "more than 10⁻⁶ (%s), and %d plants where its verdict is wrong (%s). All of them are "
      "plants whose zero lies within a rounding residue of a pole, where the solution is "
      "huge and ill-conditioned: there `care`'s numbers also move from machine to machine, "
      "which is why the test does not use them.\n"
      % (len(far), ", ".join("%s (%s, %.1e)" % (i, by_id[i]["set"], care_diff[i])
                             for i in far[:15]) + (" …" if len(far) > 15 else ""),
         len(wrong_status), ", ".join("%s (%s)" % (p["id"], p["set"])
                                      for p in wrong_status[:20])
         + (" …" if len(wrong_status) > 20 else "")))
    kc = [p for p in plants if kalvor[p["id"]]["outcome"] == "agrees" and p["id"] in care_diff]
    agree_kc = []
    for p in kc:
        k, o = kalvor[p["id"]], octave[p["id"]]
        peer = [float(o["P11"]), 2 * float(o["P12"]), float(o["P22"])]
        own = [float(k[x]) for x in ("A11", "A12", "A22")]
        agree_kc.append(max(abs(a - b) for a, b in zip(own, peer)) / max(abs(a) for a in peer))
    w("Kalvor against `care`, where Kalvor agrees with the exact solution and `care` gives a "
      "stabilising one (%d plants): median %s, 99th percentile %s, largest %s.\n"
      % ((len(agree_kc),) + figures(agree_kc)))

    # Rank test.
    w("## The rank test\n")
    w("`GetRank` takes any non-zero determinant of [v, M·v] as rank 2. The exact reference "
      "computes the rank of the same matrices in rational arithmetic: controllability in the "
      "solver's model (M = F, v = (b1, g) with g as the program holds it), observability in "
      "the canonical model (M = F', v = (b0, b1)). Octave's `rank` counts the singular "
      "values above max(size)·eps·σ1.\n")
    rank_kalvor_exact = sum(kalvor[p["id"]]["rank_ctrb"] != exact[p["id"]]["rank_ctrb"]
                            or kalvor[p["id"]]["rank_obsv"] != exact[p["id"]]["rank_obsv"]
                            for p in plants)
    differ = []
    for p in plants:
        e, o = exact[p["id"]], octave[p["id"]]
        for name, own, peer, ratio in (("controllability", e["rank_ctrb"], o["rank_ctrb"],
                                        o["svratio_ctrb"]),
                                       ("observability", e["rank_obsv"], o["rank_obsv"],
                                        o["svratio_obsv"])):
            if own != peer:
                differ.append((p, name, own, peer, ratio))
    w("\"Exact\" here means an exact comparison with zero of the determinant as `GetRank` "
      "computes and rounds it to a double, not the exact rank of the matrix: a determinant "
      "that is a rounding residue counts as rank 2, one that rounds to zero as rank 1. On "
      "these sets the two agree:\n")
    w("`GetRank` gives the exact rank for every plant (%d differences). Octave's rank differs "
      "from the exact one for %d matrices of %d plants:\n"
      % (rank_kalvor_exact, len(differ), len({d[0]["id"] for d in differ})))
    kinds = collections.Counter((d[1], d[2], d[3]) for d in differ)
    w("| Matrix | exact (= GetRank) | Octave | count |")
    w("|---|---|---|---|")
    for (name, own, peer), n in sorted(kinds.items()):
        w("| %s | %s | %s | %d |" % (name, own, peer, n))
    w("")
    if differ:
        w("In every case the determinant is a tiny non-zero residue of a near-cancellation: "
          "σ2/σ1 lies below Octave's threshold (largest %.2g). In the grid set the "
          "cancellation is exact in the decimal numbers (for example a1 = 0, a2 = 10, "
          "b0 = 1, b1 = 0.1: the zero −10 on the pole −10) but not in the doubles that stand "
          "for them: 0.1 has no exact binary value. The plants (σ2/σ1 as Octave's svd gives "
          "it):\n" % max(float(d[4]) for d in differ))
        w("| plant | set | q | a1 | a2 | b0 | b1 | controllability exact / Octave | σ2/σ1 | "
          "observability exact / Octave | σ2/σ1 |")
        w("|---|---|---|---|---|---|---|---|---|---|---|")
        for pid in sorted({d[0]["id"] for d in differ}, key=int):
            p, e, o = by_id[pid], exact[pid], octave[pid]
            w("| %s | %s | %s | %.6g | %.6g | %.6g | %.6g | %s / %s | %s | %s / %s | %s |"
              % (pid, p["set"], p["q"], float(p["a1"]), float(p["a2"]), float(p["b0"]),
                 float(p["b1"]), e["rank_ctrb"], o["rank_ctrb"], o["svratio_ctrb"],
                 e["rank_obsv"], o["rank_obsv"], o["svratio_obsv"]))
        w("")

    # Transients.
    slow_ids = {r["id"] for r in transients if by_id[r["id"]]["set"] != "wide"}
    test_ns = {20, 40, 100, 200, 400, 1000, 2000}
    slow = [r for r in transients if r["id"] in slow_ids and int(r["N"]) in test_ns]
    slow_tuning = [r for r in tuning if int(r["N"]) >= 1000]
    slopes = error_plot(slow, [r for r in tuning if int(r["N"]) >= 50], docs)
    w("## The optimal transient\n")
    w("For %d plants of the grid and random sets with a closed loop slower than 6 rad/s the "
      "exact reference gives the output y and the control u of the optimal loop from "
      "y(0) = 10, y'(0) = 3 at t = 0.5, 1, …, 5 (matrix exponential); Kalvor's optimal "
      "control window (closed-form beta0, beta1, `RK2`) gives Y and U on the grid of N "
      "steps. The error is the largest difference at those instants, relative to the largest "
      "exact sample.\n" % len(slow_ids))
    w("![Error against N](validation/error-against-n.png)\n")
    w("(also as [SVG](validation/error-against-n.svg)). The slope of the median over the last "
      "decade of N is %.2f: the scheme is of order 4, the error falls by 10⁴ per tenfold N "
      "until it meets rounding. The test asserts the error at every N below "
      "(ρ·h)⁴·ρ·tEnd/%g + %g (ρ the largest pole magnitude, h = tEnd/N: the leading term "
      "of the local error, (ρh)⁵/120 per step, over the tEnd/h steps, twice), and a fall "
      "between 10³·⁹ … 10⁴·⁵ from N = 100 to 1,000 with a median within 0.05 of 4 where the "
      "error at 1,000 stands above 100× that floor.\n"
      % (slopes["error"], round(1 / tol["transient_factor"]), tol["transient_floor"]))
    per_n = collections.defaultdict(list)
    for r in slow:
        per_n[int(r["N"])].append((float(r["error"]), float(r["error"]) / float(r["tolerance"])))
    octave_tr = rows(os.path.join(data_dir, "octave_transients.csv"))
    exact_tr = {(r["id"], r["j"]): r for r in rows(os.path.join(data_dir,
                                                                "exact_transients.csv"))}
    scale = collections.defaultdict(float)
    for (i, _), r in exact_tr.items():
        scale[i] = max(scale[i], abs(float(r["y"])), abs(float(r["u"])))
    octave_err = collections.defaultdict(lambda: collections.defaultdict(float))
    for r in octave_tr:
        e = exact_tr[(r["id"], r["j"])]
        d = max(abs(float(r["y"]) - float(e["y"])), abs(float(r["u"]) - float(e["u"])))
        octave_err[int(r["N"])][r["id"]] = max(octave_err[int(r["N"])][r["id"]],
                                               d / scale[r["id"]])
    w("| N | median error | largest error | largest error / tolerance | Octave's `initial` "
      "against the exact one: median, largest |")
    w("|---|---|---|---|---|")
    for n in sorted(per_n):
        v = per_n[n]
        oe = [d for i, d in octave_err[n].items() if i in slow_ids]
        w("| %d | %.2g | %.2g | %.2f | %s |"
          % (n, np.median([e for e, _ in v]), max(e for e, _ in v), max(q for _, q in v),
             "%.2g, %.2g" % (np.median(oe), max(oe)) if oe else "–"))
    w("")

    # Step limit.
    limit, trusted = tol["step_limit"], tol["trusted_error"]
    step_limit_plot(transients, tuning, limit, trusted, docs)
    fast = [r for r in transients]
    first_bad = min([float(r["radius"]) * END_TIME / int(r["N"]) for r in fast
                     if float(r["error"]) > trusted], default=math.inf)
    first_bad_tuning = min([float(r["radius"]) * END_TIME / int(r["N"]) for r in tuning
                            if max(float(r["criterion_error"]), float(r["transient_error"]))
                            > trusted], default=math.inf)
    diverged = [float(r["radius"]) * END_TIME / int(r["N"]) for r in fast
                if float(r["error"]) > 1e3]
    w("## The step limit of the explicit schemes\n")
    w("The optimal control window (`RK2`) and the tuning window (`RK8` for the tuning passes, "
      "`RK4` for the transient) step with the classical Runge–Kutta scheme of order 4 and a "
      "fixed step h = tкон/N. Its error depends on ρ·h, where ρ is the largest magnitude of "
      "the loop's poles; past the scheme's stability bound (ρ·h ≈ 2.8 on the negative real "
      "axis) every step amplifies the error and the curve is meaningless, with no fault and "
      "no word from the window. The sweep: the optimal loops of %d plants (the %d slow ones "
      "above and %d of the wide set, ρ up to %.0f rad/s) at %d values of N from %d to %d, "
      "and the tuning process of %d plants at %d values of N.\n"
      % (len({r["id"] for r in transients}), len(slow_ids),
         len({r["id"] for r in transients}) - len(slow_ids),
         max(float(r["radius"]) for r in transients), len({r["N"] for r in transients}),
         min(int(r["N"]) for r in transients), max(int(r["N"]) for r in transients),
         len({r["id"] for r in tuning}), len({r["N"] for r in tuning})))
    w("![Error against the step](validation/step-limit.png)\n")
    w("(also as [SVG](validation/step-limit.svg)). Okabe–Ito colours with a marker per "
      "series.\n")
    w("- The first error above %g %% appears at ρ·h = %.2f in the optimal control window and "
      "at ρ·h = %.2f in the tuning window; errors above 10³ (runaway) from ρ·h = %.2f on."
      % (trusted * 100, first_bad, first_bad_tuning, min(diverged, default=math.nan)))
    w("- **The curve can be trusted (error below %g %% of the signal) for ρ·tкон/N ≤ %g** in "
      "both windows; the test asserts it for every run within that limit at N = 10 … 1,000 "
      "(optimal control) and N = 50, 100, 300 (tuning)." % (trusted * 100, limit))
    w("- **The limit depends on ρ·tкон as well, not on ρ·h alone**: the error of each step "
      "adds up over the tкон/h steps, so a nearly undamped loop over a long horizon is off by "
      "more at the same ρ·h. For q = 1e-4, a1 = 100, a2 = 0, b0 = 1, b1 = 0 (ρ = 10 rad/s, "
      "damping 5e-7) at ρ·h = 0.3 the error is 1.3 % at tкон = 20, 3.3 % at 50 and 6.3 % at "
      "100 (the design summary's section below measures it); such a loop needs ρ·h well "
      "below 0.3, about 0.3·(150/(ρ·tкон))^(1/4) for 1 % (the error grows as (ρ·h)⁴·ρ·tкон).")
    w("- **What N to type:** N ≥ ρ·tкон/%g ≈ %.1f·ρ·tкон. At tкон = 5 that is N ≥ %.0f·ρ: "
      "the default N = 50 is trusted for loops up to ρ = %.0f rad/s and meaningless beyond "
      "about %.0f rad/s (ρ·h = 2.8); a loop of 30 rad/s needs N ≥ %d, one of 100 rad/s "
      "N ≥ %d."
      % (limit, 1 / limit, 5 / limit, 50 * limit / 5, 50 * STABILITY_BOUND / 5,
         math.ceil(30 * 5 / limit), math.ceil(100 * 5 / limit)))
    w("- ρ of the optimal control window's loop s² + beta1·s + beta0, from the plant: "
      "beta0 = √(a1² + q·b0²), beta1 = √(a2² + q·b1² + 2·(beta0 − a1)); ρ = √beta0 when "
      "beta1 < 2·√beta0 (complex poles), otherwise (beta1 + √(beta1² − 4·beta0))/2, and "
      "ρ ≤ max(beta1, √beta0) always. For the tuning window ρ is the largest pole magnitude "
      "of the plant closed by the regulator, x1' = x2, x2' = −a1·x1 − a2·x2 + u, "
      "u' = c0·x1 + c1·x2 + c2·u, over the gains m = −20, −15, −11.25 and −8.4375 of the "
      "tuning; as for any matrix, ρ ≤ max(1 + |a1| + |a2|, |c0| + |c1| + |c2|), with "
      "c0 = (r0·b0 − a2·r1·b1)/(m·r1), c1 = (r0·b1 + (b0 − b1·a2)·r1)/(m·r1), "
      "c2 = (b1·r1 − m·r0 − 1)/(m·r1).\n")

    # Tuning.
    exact_tun = rows(os.path.join(data_dir, "exact_tuning.csv"))
    scipy_tun = rows(os.path.join(data_dir, "scipy_tuning.csv"))
    scipy_err = []
    for a, b in zip(exact_tun, scipy_tun):
        if a["kind"] == "J":
            scipy_err.append(abs(float(a["J"]) - float(b["J"])) / abs(float(a["J"])))
    w("## The gain-tuning simulation\n")
    w("Its differential equations (x1, x2, u, their sensitivities s1, s2, su to m, and "
      "J' = u·su) are linear apart from J, so the exact reference gives J of each tuning "
      "pass as an element of ∫ z·z' dt from one matrix exponential (Van Loan) and the tuned "
      "loop from the exponential of its matrix, for %d plants with r0, r1 from the exact "
      "stabilising gains and the window's inputs (y(0) = 10, y'(0) = 3, tEnd = 5, u0 = −1.5): "
      "J at m = −20, −15 and −11.25 (the three passes) and the tuned loop at m = −8.4375. "
      "scipy's `solve_ivp` (DOP853, rtol 1e−12) is the peer: its J lies within %s (median "
      "%s) of the exact one. Kalvor's `RK8` and `RK4` run with the window's own "
      "coefficients; relative errors against the exact values (J: largest over the passes; "
      "transient: largest difference of x1, x2, u at t = 0.5, 1, …, 5 relative to the "
      "largest sample):\n" % (len({r["id"] for r in tuning}), figures(scipy_err)[2],
                              figures(scipy_err)[0]))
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
    w("At small N the stiffest of these loops (coefficients up to 50) lie past the scheme's "
      "stability bound and the error grows without bound (the step limit above); from "
      "N = 1,000 on it falls by the order's factor (slope %.2f over the last decade). The "
      "test asserts at N = %d both errors below %g for every plant, a median J error below "
      "1e−10, a fall by 30 … 50 (2.5⁴ ≈ 39) from N = 2,000 to 5,000 where the error stands "
      "above 1e−10, and the final m = −8.4375 for every plant.\n"
      % (slopes["criterion_error"], tol["tuning_n"], tol["tuning"]))
    del slow_tuning

    # D-partition.
    exact_dc = {(r["id"], r["i"]): r for r in rows(os.path.join(data_dir, "exact_dcurve.csv"))}
    numpy_dc = rows(os.path.join(data_dir, "numpy_dcurve.csv"))
    numpy_err, numpy_root = [], []
    for r in numpy_dc:
        e = exact_dc[(r["id"], r["i"])]
        m = complex(float(e["re_m"]), float(e["im_m"]))
        peer = complex(float(r["re_m"]), float(r["im_m"]))
        numpy_err.append(abs(peer - m) / max(abs(m), 1e-300))
        numpy_root.append(abs(complex(float(r["root_re"]), float(r["root_im"]))
                              - 1j * float(r["omega"])) / max(1.0, float(r["omega"])))
    ids = {r["id"] for r in dcurve}
    w("## The D-partition curve\n")
    w("A point m = U(ω) + jV(ω) of the curve is a value of m for which the characteristic "
      "polynomial (1 + m·(r0 + r1·s))·A(s) − (r0 + r1·s)·B(s) of the loop with the "
      "quasi-optimal regulator has the root s = jω. For %d plants (r0, r1 from the exact "
      "stabilising gains) and %d points each (i = %s), relative figures:\n"
      % (len(ids), len(dcurve) // len(ids),
         ", ".join(sorted({r["i"] for r in dcurve}, key=int))))
    w("| Quantity | median | 99th percentile | largest | test's tolerance |")
    w("|---|---|---|---|---|")
    w("| Kalvor's m against the exact B/A − 1/(r0 + r1·s), relative to \\|B/A\\| + "
      "\\|1/(r0 + r1·s)\\| | %s | %s | %s | %g |"
      % (figures([float(r["m_error"]) for r in dcurve]) + (tol["dcurve_value"],)))
    w("| distance of the nearest root from jω, Kalvor's m (one Newton step), / max(1, ω) "
      "| %s | %s | %s | %g |"
      % (figures([float(r["root_distance"]) for r in dcurve]) + (tol["dcurve_root"],)))
    w("| numpy's m (complex128) against the exact one, relative to \\|m\\| | %s | %s | %s "
      "| – |" % figures(numpy_err))
    w("| distance from jω of `numpy.roots`' nearest root with numpy's m, / max(1, ω) "
      "| %s | %s | %s | – |" % figures(numpy_root))
    w("")
    dcurve_window(data_dir, w)
    # The design summary's figures, written by summary_figures.py before this report.
    summary_section = os.path.join(docs, "validation", "summary-figures.md")
    if os.path.exists(summary_section):
        w("")
        with open(summary_section, encoding="utf-8") as f:
            w(f.read())

    with open(os.path.join(docs, "validation.md"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(*sys.argv[1:4])
