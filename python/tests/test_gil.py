"""Long calls release the GIL: two threads, each with one call, take about half the time of
the same two calls one after the other, where two cores are free."""
import os
import threading
import time

import pytest

import kalvor

DESIGN = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
STEPS = 400_000


def work():
    kalvor.tune_gain(DESIGN, 10, 3, 5, STEPS)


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
def test_two_threads_run_side_by_side():
    work()  # warm the caches
    # The best of three of each, so that a moment of load on a shared machine does not decide.
    ratio = min(side_by_side() for _ in range(3)) / min(serial() for _ in range(3))
    # Held by one thread at a time, the two calls would take as long as one after the other
    # (ratio about 1); released, about half. The bound leaves room for a loaded machine.
    assert ratio < 0.8, ratio
