"""Long runs report their progress between blocks of steps, stop when the callback raises, and
stop at Ctrl-C with KeyboardInterrupt."""
import os
import signal
import threading

import pytest

import kalvor

BLOCK = 16384  # steps between two reports
TUNING = (1, 0, 1, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 1, 0, 1)  # RK8 after N


DESIGN = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)


class Stop(Exception):
    pass


def test_progress_is_reported_between_the_blocks():
    seen = []
    t, x1, x2 = kalvor.RK2(100_000, 1, 0, -1, 0, 6.28,
                           progress=lambda done, total: seen.append((done, total)))
    assert seen == [(k * BLOCK, 100_000) for k in range(1, 7)]
    assert x1.shape == (100_001,)


@pytest.mark.parametrize("run", [
    lambda progress: kalvor.RK2(10**7, 1, 0, -1, 0, 5, progress=progress),
    lambda progress: kalvor.RK4(10**7, 1, 0, 0, 0, 1, 1, 0, 0, -1, 5, progress=progress),
    lambda progress: kalvor.RK8(10**7, *TUNING, progress=progress),
    lambda progress: kalvor.optimal_control(DESIGN, 10, 3, 5, 10**6, progress=progress),
    lambda progress: kalvor.tune_gain(DESIGN, 10, 3, 5, 10**6, progress=progress),
], ids=["RK2", "RK4", "RK8", "optimal_control", "tune_gain"])
def test_an_exception_of_the_callback_stops_the_run(run):
    seen = []

    def stop_at_the_second(done, total):
        seen.append(done)
        if len(seen) == 2:
            raise Stop(done)

    with pytest.raises(Stop):
        run(stop_at_the_second)
    assert seen == [BLOCK, 2 * BLOCK]


def test_ctrl_c_stops_a_long_run():
    seen = []
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            kalvor.RK8(2**31 - 1, *TUNING, progress=lambda done, total: seen.append(done))
    finally:
        timer.cancel()
    assert 0 < len(seen) and seen[-1] < (2**31 - 1) // 10  # stopped long before the end
