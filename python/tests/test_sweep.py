"""The sweep on a Dask LocalCluster of two workers against the same sweep in one process, and
the command line as a user runs it, its CSV read back with Python's csv."""
import csv
import os
import subprocess
import sys

import numpy as np
import pytest

import kalvor
from kalvor import sweep

TASKS = sweep.Tasks(optimal=True, d_partition=True, tuning=True, n=60)


@pytest.fixture(scope="module")
def plants(reference_data):
    """A few hundred plants of the validation's set, with those whose synthesis faults."""
    rows = reference_data["plants"]
    chosen = rows[::6]
    for row in rows:
        try:
            kalvor.synthesize(*(float(row[k]) for k in sweep.PLANT_COLUMNS))
        except kalvor.KalvorError:
            chosen.append(row)
    return chosen


@pytest.fixture(scope="module")
def serial(plants):
    return sweep.sweep(plants, TASKS)


def test_failed_plants_keep_their_row_with_the_fault(plants, serial):
    assert len(plants) > 300
    failed = [row for row in serial if "error" in row]
    synthesis_faults = [row for row in failed if row["error"].startswith("synthesize:")]
    assert len(synthesis_faults) == 4
    for row in synthesis_faults:
        assert row["error"] == "synthesize: DivisionByZeroFault: Floating point division by zero"
        assert "k1" in row and "r0" in row  # the partial record: k1, k2 stored, r0, r1 not
    assert any(row["error"].startswith("optimal_control:") for row in failed)
    assert len(failed) < len(serial) // 2


@pytest.fixture(scope="module")
def cluster():
    from dask.distributed import LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as local:
        yield local


def test_local_cluster_of_two_workers_equals_one_process(plants, serial, cluster):
    from dask.distributed import Client

    with Client(cluster) as client:
        distributed = sweep.sweep(plants, TASKS, client, partition_size=37)
        assert len(client.scheduler_info()["workers"]) == 2
    assert distributed == serial


def test_designs_and_results_travel_to_and_from_the_workers_with_their_bits(cluster):
    from dask.distributed import Client

    design = kalvor.synthesize(0.15, 3, 2.5, 6, 0.1)
    tasks = [(kalvor.optimal_control, (10, 3, 5, 50), ("t", "x1", "x2", "y", "u", "beta0",
                                                       "beta1", "x10", "x20", "min", "max")),
             (kalvor.d_partition, (), ("omega", "U", "V", "min_u", "max_u", "max_v")),
             (kalvor.tune_gain, (10, 3, 5, 50), ("m", "pass_m", "pass_J", "t", "x1", "x2", "u",
                                                 "y", "c", "x10", "x20", "min", "max"))]
    with Client(cluster) as client:
        remote_design = client.submit(kalvor.synthesize, 0.15, 3, 2.5, 6, 0.1).result()
        remote = [client.submit(function, remote_design, *args).result()
                  for function, args, _ in tasks]
    assert repr(remote_design) == repr(design)
    for result, (function, args, names) in zip(remote, tasks):
        local = function(design, *args)
        for name in names:
            assert np.array_equal(getattr(result, name), getattr(local, name)), name


def write_plants(path, plants):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(plants[0]))
        writer.writeheader()
        writer.writerows(plants)


def test_command_line_on_a_running_scheduler(plants, cluster, tmp_path):
    write_plants(tmp_path / "plants.csv", plants[:40])
    run = subprocess.run(
        [sys.executable, "-m", "kalvor.sweep", str(tmp_path / "plants.csv"), "-o",
         str(tmp_path / "results.csv"), "--scheduler", cluster.scheduler_address, "--quiet"],
        capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    with open(tmp_path / "results.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [row["id"] for row in rows] == [plant["id"] for plant in plants[:40]]
    own = sweep.sweep(plants[:40], sweep.Tasks())
    assert [{k: row[k] for k in expected} for row, expected in zip(rows, own)] == own


def test_command_line_writes_the_results_in_the_input_order(plants, serial, tmp_path):
    source = tmp_path / "plants.csv"
    write_plants(source, plants)
    target = tmp_path / "results.csv"
    run = subprocess.run(
        [sys.executable, "-m", "kalvor.sweep", str(source), "-o", str(target), "--workers", "2",
         "--partition-size", "50", "--optimal-control", "--d-partition", "--tune-gain",
         "--n", "60"],
        capture_output=True, text=True, env=os.environ, timeout=300)
    assert run.returncode == 0, run.stderr
    assert f"{len(plants)}/{len(plants)} plants" in run.stderr  # the progress bar's end
    with open(target, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [row["id"] for row in rows] == [plant["id"] for plant in plants]
    for row, expected in zip(rows, serial):
        assert {k: row[k] for k in TASKS.columns() if row[k] != ""} == expected
    # The numbers read back to the program's bits.
    first = kalvor.synthesize(*(float(rows[0][k]) for k in sweep.PLANT_COLUMNS))
    assert float(rows[0]["A11"]) == first.A11 and float(rows[0]["r1"]) == first.r1


@pytest.mark.parametrize("text, output, message", [
    ("q,a1,a2\n1,2,3\n", "out.csv", "no column b0, b1"),
    ("q,a1,a2,b0,b1\n1,2,3,4,5\n", "missing/out.csv", "no directory for"),
])
def test_command_line_refuses_before_any_work(tmp_path, text, output, message):
    source = tmp_path / "plants.csv"
    source.write_text(text)
    run = subprocess.run([sys.executable, "-m", "kalvor.sweep", str(source), "-o",
                          str(tmp_path / output), "--serial"],
                         capture_output=True, text=True)
    assert run.returncode == 2
    assert message in run.stderr and "Traceback" not in run.stderr
    assert not (tmp_path / output).exists()
