"""kalvor.summary() against `kalvor --summary` of the same design: the same keys and the same
doubles (the command line prints the shortest text of each, which reads back to its bits),
and the figures that only the package gives against what they summarise."""
import json
import math
import os
import subprocess

import numpy as np
import pytest

import kalvor

KEYS = ["riccati", "stabilising_solution", "gains", "optimal_loop", "stable_m", "criterion",
        "tuning"]

# q, a1, a2, b0, b1: the default plant, one where Newton ends on a root that does not
# stabilise, one whose solver fails at its start, one that cannot be stabilised.
PLANTS = [("0,15", "3", "2,5", "6", "0,1"), ("1", "-2", "-1", "1", "0,2"),
          ("5", "-0,5", "1", "1", "0"), ("1", "2", "-1", "1", "0,5")]
OPTIMAL, TUNING = ("10", "3", "5", "50"), ("1", "-2", "4", "80")


def number(text):
    return float(text.replace(",", "."))


def click(texts):
    return (number(texts[0]), number(texts[1]), number(texts[2]), int(texts[3]))


def program_summary(tmp_path, texts):
    main = {k: "0" for k in ("kx11Edit", "kx12Edit", "kx21Edit", "kx22Edit", "ku1Edit",
                             "ku2Edit", "ky1Edit", "ky2Edit")}
    main.update(dict(zip(("qEdit", "a1Edit", "a2Edit", "b0Edit", "b1Edit"), texts)),
                ComboBox1="")
    boxes = ("y0Edit", "y1Edit", "t1Edit", "NEdit")
    design = {"format": "Kalvor design", "version": 1, "MainForm": main,
              "CalcOptForm": dict(zip(boxes, OPTIMAL)), "ModelForm": dict(zip(boxes, TUNING))}
    path = tmp_path / "design.kalvor"
    path.write_text(json.dumps(design, ensure_ascii=False), encoding="utf-8")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([os.environ["KALVOR_PROGRAM"], "--summary", str(path)],
                         capture_output=True, env=env, timeout=60, check=True)
    return json.loads(run.stdout)


def as_json(value):
    """Tuples as the lists that JSON reads."""
    return json.loads(json.dumps(value))


def same_bits(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and \
            float(a).hex() == float(b).hex()
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a) == list(b) and all(same_bits(a[k], b[k])
                                                                  for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(map(same_bits, a, b))
    return a == b and type(a) is type(b)


@pytest.mark.parametrize("texts", PLANTS)
def test_same_figures_as_the_command_line(tmp_path, texts):
    design = kalvor.synthesize(*map(number, texts))
    mine = kalvor.summary(design, optimal=click(OPTIMAL), tuning=click(TUNING))
    theirs = program_summary(tmp_path, texts)
    assert list(theirs) == KEYS and list(mine)[:len(KEYS)] == KEYS
    for key in KEYS:
        assert same_bits(as_json(mine[key]), theirs[key]), (key, mine[key], theirs[key])


def test_further_figures_of_the_default_design():
    design = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
    s = kalvor.summary(design)
    loop = s["optimal_loop"]
    assert s["natural_frequency"] == pytest.approx(math.sqrt(loop["beta0"]), rel=1e-15)
    assert s["damping_ratio"] == pytest.approx(loop["beta1"] / (2 * math.sqrt(loop["beta0"])),
                                               rel=1e-15)
    # Newton's root is the stabilising one here, so its loop is the optimal loop.
    assert s["found_loop"]["c0"] == pytest.approx(loop["beta0"], rel=1e-12)
    assert s["stabilising_gains"] == pytest.approx((design.k1, design.k2), rel=1e-12)
    # The curve meets the real axis only at U(0), the end of the upper stable interval.
    assert s["crossings"] == [(0.0, s["stable_m"][1][0])]
    assert s["stable_m_ends_included"] == [(False, True), (False, False)]
    # The transient's figures against its series.
    series = kalvor.optimal_control(design, 10, 3, 5, 50)
    assert s["transient"]["peak_y"] == np.abs(series.y).max()
    assert s["transient"]["peak_u"] == np.abs(series.u).max()
    band = np.abs(series.y).max() * 0.05
    last_outside = np.nonzero(np.abs(series.y) > band)[0][-1]
    assert s["transient"]["settling_time"] == pytest.approx(5 * (last_outside + 1) / 50, rel=1e-15)
    weights = np.full(51, 0.1)
    weights[[0, -1]] = 0.05
    assert s["criterion"]["simulated"] == pytest.approx(
        float(np.sum(weights * (0.15 * series.y**2 + series.u**2))), rel=1e-13)
    tuned = kalvor.tune_gain(design, 10, 3, 5, 50)
    assert s["tuned_criterion"] == pytest.approx(
        float(np.sum(weights * (0.15 * tuned.y**2 + tuned.u**2))), rel=1e-13)


def test_figures_that_cannot_be_computed_say_so():
    # A plant that cannot be stabilised (its zero cancels the pole at +1), and no steps.
    design = kalvor.Design(
        q=1, a1=-1, a2=0, b0=-1, b1=1, A11=1, A12=1, A22=-0.5)
    s = kalvor.summary(design, optimal=(10.0, 3.0, 5.0, 0))
    assert s["stabilising_solution"] is None and s["stabilising_gains"] is None
    assert "N >= 1" in s["criterion"]["error"]
    assert "N >= 1" in s["transient"]["peak_y"]["error"]
    s = kalvor.summary(design)
    assert s["criterion"]["theory"] is None and s["criterion"]["simulated"] > 0
    with pytest.raises(TypeError):
        kalvor.summary(design, optimal=(10.0, 3.0, 5.0, 1.5))
