"""Long calls release the GIL: two threads, each with one call, take about half the time of
the same two calls one after the other where two cores are free, and Python code runs beside
a call on any machine."""
import os
import threading
import time

import pytest

import kalvor

DESIGN = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
STEPS = 400_000


def work():
    kalvor.tune_gain(DESIGN, 10, 3, 5, STEPS)


def random_plant_columns(count=60_000):
    import random

    import numpy as np
    rng = random.Random(7)
    plants = [(10 ** rng.uniform(-2, 2), rng.uniform(-1, 5), rng.uniform(-1, 5),
               rng.uniform(0, 10), rng.uniform(0, 1)) for _ in range(count)]
    return [np.array(column) for column in zip(*plants)]


PLANT_COLUMNS = random_plant_columns()
PLANT_LINES = "".join(",".join(map(repr, plant)) + "\r\n"
                      for plant in zip(*PLANT_COLUMNS)).encode()
CALLS = {
    "tune_gain": work,
    "synthesize_arrays": lambda: kalvor.synthesize_arrays(*PLANT_COLUMNS),
    "synthesis_lines": lambda: kalvor._kalvor.synthesis_lines(PLANT_LINES, 5, [0, 1, 2, 3, 4]),
}


def serial():
    started = time.perf_counter()
    work()
    work()
    return time.perf_counter() - started


def side_by_side():
    threads = [threading.Thread(target=work) for _ in range(2)]
    started = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - started


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two cores")
def test_two_threads_take_about_half_the_time_of_one_after_the_other():
    work()  # warm the caches
    # Held by one thread at a time, the two calls take as long side by side as one after the
    # other (a ratio of about 1) however often they are measured; released, about half. On a
    # shared machine a moment of load can take a core away, so the best of a few tries counts.
    ratios = []
    for _ in range(5):
        ratios.append(side_by_side() / serial())
        if ratios[-1] < 0.8:
            break
    assert min(ratios) < 0.8, ratios


@pytest.mark.parametrize("name", CALLS)
def test_python_code_runs_while_a_call_computes(name):
    state = {"inside": False, "duration": 0.0}

    def call():
        state["inside"] = True
        started = time.perf_counter()
        CALLS[name]()
        state["duration"] = time.perf_counter() - started
        state["inside"] = False

    thread = threading.Thread(target=call)
    thread.start()
    first = last = None
    while thread.is_alive():
        if state["inside"]:
            last = time.perf_counter()
            first = first or last
    thread.join()
    # Held, the lock would let this loop see the call only before it entered the module, at
    # most a switch interval (5 ms); released, the loop runs beside it to its end.
    assert first is not None and last - first > 0.5 * state["duration"], (first, last, state)
