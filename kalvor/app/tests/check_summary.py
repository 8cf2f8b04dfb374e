"""`kalvor --summary` read by Python's json module, its figures checked with numpy:

- the stabilising solution against the Hamiltonian's stable invariant subspace;
- the optimal loop's poles as the roots of s^2 + beta1*s + beta0;
- the stable intervals of m against the roots of the closed loop's characteristic polynomial
  (1 + m(r0 + r1 s))A(s) - (r0 + r1 s)B(s) on a fine grid of m;
- the criterion's theory value as x0'Px0 and the tuning's gains;
- a fault in one part leaves the others, and every number is the shortest text of its double.

    python3 check_summary.py PATH_TO_KALVOR WORK_DIRECTORY"""
import json
import os
import re
import subprocess
import sys

import numpy as np

PROGRAM, WORK = sys.argv[1], sys.argv[2]
KEYS = ["riccati", "stabilising_solution", "gains", "optimal_loop", "stable_m", "criterion",
        "tuning"]


def design(q, a1, a2, b0, b1, optimal=("10", "3", "5", "50"), tuning=("10", "3", "5", "50")):
    main = {k: "0" for k in ("kx11Edit", "kx12Edit", "kx21Edit", "kx22Edit", "ku1Edit",
                             "ku2Edit", "ky1Edit", "ky2Edit")}
    main.update(qEdit=q, a1Edit=a1, a2Edit=a2, b0Edit=b0, b1Edit=b1, ComboBox1="")
    boxes = ("y0Edit", "y1Edit", "t1Edit", "NEdit")
    return {"format": "Kalvor design", "version": 1, "MainForm": main,
            "CalcOptForm": dict(zip(boxes, optimal)), "ModelForm": dict(zip(boxes, tuning))}


def summary(name, content):
    path = os.path.join(WORK, name + ".kalvor")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(content, f, ensure_ascii=False)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                            "QT_QPA_PLATFORM")}
    run = subprocess.run([PROGRAM, "--summary", path], capture_output=True, env=env, timeout=60)
    assert run.returncode == 0, (name, run.returncode, run.stderr)
    text = run.stdout.decode("utf-8")
    for token in re.findall(r"-?\d[\d.e+-]*", text):
        # The shortest text of the double: no text with fewer significant digits reads back.
        value = float(token)
        digits = len(re.sub(r"[-.]|e.*", "", token).strip("0")) or 1
        shortest = len(re.sub(r"[-.]|e.*", "", repr(value)).strip("0")) or 1
        assert digits <= shortest, (name, token, repr(value))
    data = json.loads(text)
    assert list(data) == KEYS, list(data)
    return data


def plant(q, a1, a2, b0, b1):
    return [float(v.replace(",", ".")) for v in (q, a1, a2, b0, b1)]


def care(q, a1, a2, b0, b1):
    """The stabilising solution from the Hamiltonian's stable eigenvectors."""
    g = b0 - a2 * b1
    F = np.array([[0.0, 1.0], [-a1, -a2]])
    B = np.array([[b1], [g]])
    H = np.block([[F, -B @ B.T], [-np.diag([q, 0.0]), -F.T]])
    values, vectors = np.linalg.eig(H)
    stable = vectors[:, values.real < 0]
    assert stable.shape[1] == 2
    P = np.real(stable[2:] @ np.linalg.inv(stable[:2]))
    return P


def stable_by_roots(a1, a2, b0, b1, r0, r1, m):
    A = np.array([1.0, a2, a1])
    R = np.array([r1, r0])
    p = np.polysub(np.polymul(np.polyadd([1.0], m * R), A), np.polymul(R, [b1, b0]))
    p = np.trim_zeros(p, "f")
    return len(p) > 1 and bool(np.all(np.roots(p).real < 0))


def check_intervals(values, gains, intervals):
    q, a1, a2, b0, b1 = values
    r0, r1 = gains["r0"], gains["r1"]
    ends = [e for interval in intervals for e in interval if e is not None]
    scale = max([1.0] + [abs(e) for e in ends])
    grid = np.linspace(-4 * scale, 4 * scale, 40001)
    for m in grid:
        if any(abs(m - e) < 1e-6 * scale for e in ends + [0.0]):
            continue  # a root on the imaginary axis, or the degree changing
        inside = any((lo is None or m > lo) and (hi is None or m < hi) for lo, hi in intervals)
        assert inside == stable_by_roots(a1, a2, b0, b1, r0, r1, m), (m, intervals)


def check_design(name, texts, newton_stabilises):
    values = plant(*texts)
    q, a1, a2, b0, b1 = values
    s = summary(name, design(*texts))
    assert s["riccati"]["stabilising"] is newton_stabilises, s["riccati"]
    P = care(*values)
    exact = s["stabilising_solution"]
    for key, want in (("A11", P[0, 0]), ("A12", 2 * P[0, 1]), ("A22", P[1, 1])):
        assert abs(exact[key] - want) <= 1e-9 * max(1.0, abs(P).max()), (name, key, exact, P)
    loop = s["optimal_loop"]
    roots = sorted(np.roots([1.0, loop["beta1"], loop["beta0"]]), key=lambda z: (-z.real, -z.imag))
    poles = sorted((complex(re_, im) for re_, im in loop["poles"]),
                   key=lambda z: (-z.real, -z.imag))
    assert all(abs(a - b) < 1e-12 * max(1, abs(b)) for a, b in zip(roots, poles)), (roots, poles)
    check_intervals(values, s["gains"], s["stable_m"])
    # x0'Px0 from y(0) = 10, y'(0) = 3 over the optimal loop's start.
    beta0, beta1 = loop["beta0"], loop["beta1"]
    e = b0 - b1 * beta1
    D = b0 * e + b1 * b1 * beta0
    x10, x20 = (e * 10 - b1 * 3) / D, (b1 * beta0 * 10 + b0 * 3) / D
    u0 = (a1 - beta0) * x10 + (a2 - beta1) * x20
    x0 = np.array([10.0, 3 - b1 * u0])
    theory = x0 @ P @ x0
    assert abs(s["criterion"]["theory"] - theory) <= 1e-8 * theory, (s["criterion"], theory)
    # The trapezoid over the series to t = 5 approaches it from near by.
    assert abs(s["criterion"]["simulated"] - theory) <= 0.05 * theory, s["criterion"]
    tuning = s["tuning"]
    assert tuning["m"] == [-20, -15, -11.25, -8.4375], tuning
    assert len(tuning["J"]) == 3
    inside = any((lo is None or -8.4375 > lo) and (hi is None or -8.4375 < hi)
                 for lo, hi in s["stable_m"])
    assert tuning["final_m_stable"] is inside
    assert inside == stable_by_roots(a1, a2, b0, b1, s["gains"]["r0"], s["gains"]["r1"],
                                     -8.4375)
    return s


def check_report():
    """`kalvor --report` read by poppler: four pages, the summary's figures as text, the
    pictures drawn."""
    path = os.path.join(WORK, "default.kalvor")
    out = os.path.join(WORK, "report.pdf")
    if os.path.exists(out):
        os.remove(out)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                            "QT_QPA_PLATFORM")}
    env["LC_ALL"] = "C.UTF-8"
    # A session's own runtime directory, without which Qt says it made one.
    runtime = os.path.join(WORK, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    run = subprocess.run([PROGRAM, "--report", path, "-o", out], capture_output=True, env=env,
                         timeout=120)
    assert run.returncode == 0, run
    info = subprocess.run(["pdfinfo", out], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+4$", info, re.M), info
    text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True,
                          check=True).stdout
    figures = summary("default", design("0,15", "3", "2,5", "6", "0,1"))
    assert "Сводка проекта" in text
    assert "A11 = %s;" % repr(figures["riccati"]["A11"]) in text, text[:400]
    assert "(9.373295529972399; +∞)" in text
    for title in ("Оптимальный переходный процесс и управляющий сигнал",
                  "Кривая D-разбиения в плоскости m", "m = -8.4375"):
        assert title in text, title
    # Each picture's page has its drawing: many pixels that are neither white nor black.
    for page in (2, 3, 4):
        prefix = os.path.join(WORK, "page")
        subprocess.run(["pdftoppm", "-r", "48", "-f", str(page), "-l", str(page), out, prefix],
                       check=True)
        ppm = [f for f in os.listdir(WORK) if f.startswith("page") and f.endswith(".ppm")][0]
        with open(os.path.join(WORK, ppm), "rb") as f:
            header = f.read(15).split()
            width, height = int(header[1]), int(header[2])
            f.seek(0)
            data = f.read()
        pixels = np.frombuffer(data[-width * height * 3:], dtype=np.uint8).reshape(-1, 3)
        coloured = np.sum((pixels.max(axis=1) - pixels.min(axis=1)) > 60)
        assert coloured > 200, (page, coloured)
        os.remove(os.path.join(WORK, ppm))
    run = subprocess.run([PROGRAM, "--report", os.path.join(WORK, "missing.kalvor"), "-o", out],
                         capture_output=True, env=env, timeout=60)
    assert run.returncode == 1 and run.stderr.count(b"\n") == 1, run


def main():
    os.makedirs(WORK, exist_ok=True)
    default = check_design("default", ("0,15", "3", "2,5", "6", "0,1"), True)
    assert default["riccati"]["positive_definite"] is True
    # The default plant is stable for m < 0 and beyond U(0) = 9.3733.
    assert [i[0] is None for i in default["stable_m"]] == [True, False]
    assert abs(default["stable_m"][1][0] - 9.37329552997) < 1e-9
    # Newton ends on a root that does not stabilise: the stabilising one is printed beside it.
    other = check_design("other-root", ("1", "-2", "-1", "1", "0,2"), False)
    assert other["riccati"]["A11"] != other["stabilising_solution"]["A11"]
    # A full stop as the separator reads as well.
    check_design("full-stop", ("1", "2", "-1", "1", "0.5"), True)

    # The solver fails; the tuning's inputs do not convert: those parts say so.
    s = summary("failing", design("5", "-0,5", "1", "1", "0", tuning=("10", "3", "x", "50")))
    assert s["riccati"] == {"A11": -1, "A12": -1, "A22": -1, "positive_definite": False,
                            "stabilising": False}
    assert "error" in s["tuning"] and "t1Edit" in s["tuning"]["error"], s["tuning"]
    assert "A11" in s["stabilising_solution"] and "theory" in s["criterion"]
    # A plant that cannot be stabilised: no stabilising solution, and b1*k2 + 1 = 0.
    s = summary("not-stabilisable", design("1", "-1", "0", "-1", "1"))
    assert s["stabilising_solution"] is None
    assert "division by zero" in s["gains"]["error"]
    assert "error" in s["stable_m"] and "error" in s["tuning"] and "beta0" in s["optimal_loop"]
    # The criterion over the series, and no theory value without a stabilising solution.
    assert s["criterion"]["theory"] is None and s["criterion"]["simulated"] > 0, s["criterion"]
    # Series that cannot fit in memory are refused before they are allocated.
    s = summary("huge-n", design("0,15", "3", "2,5", "6", "0,1", optimal=("10", "3", "5",
                                                                          "2147483647"),
                                 tuning=("10", "3", "5", "2147483647")))
    assert s["criterion"] == {"error": "Out of memory."}, s["criterion"]
    assert s["tuning"] == {"error": "Out of memory."}, s["tuning"]
    assert s["riccati"]["stabilising"] is True
    # A plant text that does not convert: every part says so.
    s = summary("bad-plant", design("abc", "3", "2,5", "6", "0,1"))
    assert all("qEdit" in s[k]["error"] for k in KEYS), s

    check_report()

    # No design at all: one line on standard error, exit code 1.
    run = subprocess.run([PROGRAM, "--summary", os.path.join(WORK, "missing.kalvor")],
                         capture_output=True, timeout=60)
    assert run.returncode == 1 and run.stdout == b"" and run.stderr.count(b"\n") == 1, run
    print("kalvor --summary: all checks passed")


main()
