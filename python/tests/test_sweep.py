"""The sweep on a Dask LocalCluster of two workers against the same sweep in one process, and
the command line as a user runs it, its CSV read back with Python's csv."""
import csv
import os
import pathlib
import resource
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

import numpy as np
import psutil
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

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None,
                      scheduler_kwargs={"dashboard_address": "127.0.0.1:0"}) as local:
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


def run_sweep(*arguments, timeout=300, **options):
    return subprocess.run([sys.executable, "-m", "kalvor.sweep", *map(str, arguments)],
                          capture_output=True, text=True, timeout=timeout, **options)


def read_results(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def one_line_refusal(run, *reasons):
    assert run.returncode == 2, run.stderr
    assert len(run.stderr.splitlines()) == 1, run.stderr
    assert "Traceback" not in run.stderr
    for reason in reasons:
        assert reason in run.stderr


@pytest.mark.parametrize("header, options, column", [
    ("q,a1,a2,b0,b1,error", (), "error"),
    ("id,A11,q,a1,a2,b0,b1", (), "A11"),
    ("q,a1,a2,b0,b1,m", ("--tune-gain",), "m"),
    ("q,a1,a2,b0,b1,U0", ("--d-partition",), "U0"),
    ("q,a1,a2,b0,b1,q", (), "q"),  # a column twice: one would hide the other
])
def test_an_input_column_is_never_overwritten(tmp_path, header, options, column):
    source = tmp_path / "plants.csv"
    source.write_text(header + "\n" + ",".join(["1"] * len(header.split(","))) + "\n")
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial", *options)
    one_line_refusal(run, f"'{column}'", str(source))
    assert not (tmp_path / "out.csv").exists()


def test_an_input_column_named_like_an_output_of_another_task_is_carried(tmp_path):
    source = tmp_path / "plants.csv"
    source.write_text("q,a1,a2,b0,b1,m\n0.15,3,2.5,6,0.1,my m\n")
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial", "-q")
    assert run.returncode == 0, run.stderr
    assert read_results(tmp_path / "out.csv")[0]["m"] == "my m"


def test_a_byte_order_mark_is_skipped(plants, tmp_path):
    with open(tmp_path / "plants.csv", "w", newline="", encoding="utf-8-sig") as f:
        writer = csv.DictWriter(f, fieldnames=list(plants[0]))
        writer.writeheader()
        writer.writerows(plants[:5])
    assert (tmp_path / "plants.csv").read_bytes().startswith(b"\xef\xbb\xbf")
    run = run_sweep(tmp_path / "plants.csv", "-o", tmp_path / "out.csv", "--serial", "-q")
    assert run.returncode == 0, run.stderr
    rows = read_results(tmp_path / "out.csv")
    assert list(rows[0])[:len(plants[0])] == list(plants[0])
    own = sweep.sweep(plants[:5], sweep.Tasks())
    assert [{k: row[k] for k in expected} for row, expected in zip(rows, own)] == own


BAD_ROWS = [
    ("a short row", "2,0.15,3", "input: the row has 3 fields, the header 6"),
    ("a long row", "3,0.15,3,2.5,6,0.1,7", "input: the row has 7 fields, the header 6"),
    ("a text for a number", "4,0.15,3,abc,6,0.1", "input: a2 is not a number: 'abc'"),
    ("an empty field", "5,0.15,3,2.5,,0.1", "input: b0 is not a number: ''"),
]


def test_bad_rows_keep_their_row_with_the_reason(tmp_path):
    good = "1,0.15,3,2.5,6,0.1"
    source = tmp_path / "plants.csv"
    source.write_text("\n".join(["id,q,a1,a2,b0,b1", good] + [row for _, row, _ in BAD_ROWS] +
                                ["9,0.15,3,2.5,6,0.1"]) + "\n")
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial", "-q")
    assert run.returncode == 0, run.stderr
    rows = read_results(tmp_path / "out.csv")
    assert [row["id"] for row in rows] == ["1", "2", "3", "4", "5", "9"]
    assert [row["error"] for row in rows[1:-1]] == [reason for _, _, reason in BAD_ROWS]
    assert all(row["A11"] == "" for row in rows[1:-1])
    assert rows[0]["error"] == rows[-1]["error"] == "" and rows[0]["A11"] == rows[-1]["A11"]


def plants_file(directory, plants, count=20):
    write_plants(directory / "plants.csv", plants[:count])
    return directory / "plants.csv"


def in_private_mount(tmp_path, mount_options):
    """The command line of a sweep run in a mount namespace of its own, with a tmpfs mounted
    at tmp_path/mnt; None where the system allows no such namespace."""
    if shutil.which("unshare") is None or subprocess.run(
            ["unshare", "-rm", "true"], capture_output=True).returncode != 0:
        return None
    (tmp_path / "mnt").mkdir()
    return ["unshare", "-rm", "sh", "-c",
            f'mount -t tmpfs -o {mount_options} tmpfs "$1" && shift && exec "$@"', "sh",
            str(tmp_path / "mnt"), sys.executable, "-m", "kalvor.sweep"]


def test_a_read_only_output_is_refused_before_any_work(plants, tmp_path):
    source = plants_file(tmp_path, plants)
    command = in_private_mount(tmp_path, "ro")
    if command is None:
        pytest.skip("no private mount namespace here")
    run = subprocess.run(command + [str(source), "-o", str(tmp_path / "mnt" / "out.csv"),
                                    "--serial"], capture_output=True, text=True, timeout=120)
    one_line_refusal(run, str(tmp_path / "mnt" / "out.csv"), "Read-only file system")
    assert "plants" not in run.stderr  # no progress: nothing was computed


def test_a_full_disk_is_one_line_and_leaves_the_old_file(plants, tmp_path):
    source = plants_file(tmp_path, plants, 400)
    command = in_private_mount(tmp_path, "size=16k")
    if command is None:
        pytest.skip("no private mount namespace here")
    target = tmp_path / "mnt" / "out.csv"
    script = (f'printf old > "{target}" && "$@"; code=$?; cat "{target}"; echo; '
              f'ls -A "{target.parent}"; exit $code')
    command = command[:4] + [command[4].replace('exec "$@"', script)] + command[5:]
    run = subprocess.run(command + [str(source), "-o", str(target), "--serial", "-q",
                                    "--tune-gain"], capture_output=True, text=True, timeout=300)
    one_line_refusal(run, str(target), "No space left on device")
    assert run.stdout.split() == ["old", "out.csv"]  # the old file, and no temporary


def test_a_file_size_limit_is_one_line_and_leaves_the_old_file(plants, tmp_path):
    source = plants_file(tmp_path, plants, 400)
    target = tmp_path / "out.csv"
    target.write_text("old")
    limit = 16384
    run = run_sweep(source, "-o", target, "--serial", "-q", "--tune-gain",
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
    one_line_refusal(run, str(target), "File too large")
    assert target.read_text() == "old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.csv", "plants.csv"]


@pytest.mark.parametrize("umask, old_mode, mode", [
    (0o022, None, 0o644),
    (0o027, None, 0o640),
    (0o000, None, 0o666),
    (0o077, 0o664, 0o664),  # a file that exists keeps its mode
])
def test_the_output_mode_follows_the_umask(plants, tmp_path, umask, old_mode, mode):
    source = plants_file(tmp_path, plants, 3)
    target = tmp_path / "out.csv"
    if old_mode is not None:
        target.write_text("old")
        target.chmod(old_mode)
    run = run_sweep(source, "-o", target, "--serial", "-q", preexec_fn=lambda: os.umask(umask))
    assert run.returncode == 0, run.stderr
    assert stat.S_IMODE(target.stat().st_mode) == mode
    assert len(read_results(target)) == 3


@pytest.fixture
def user_folder():
    """A folder of the user who runs the sweep; when that is root, which may write any file,
    the user nobody's, outside pytest's folders that nobody may not enter."""
    user = 65534 if os.geteuid() == 0 else os.geteuid()
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kalvor-sweep-"))
    os.chown(folder, user, user)
    yield user, folder
    shutil.rmtree(folder)


def test_a_write_protected_output_is_refused_before_any_work(plants, user_folder):
    user, folder = user_folder
    source = plants_file(folder, plants, 3)
    target = folder / "out.csv"
    target.write_text("old")
    target.chmod(0o444)
    for path in (source, target):
        os.chown(path, user, user)
    run = run_sweep(source, "-o", target, "--serial", preexec_fn=lambda: os.setuid(user))
    one_line_refusal(run, str(target), "Permission denied")
    assert "plants" not in run.stderr  # no progress: nothing was computed
    assert target.read_text() == "old"
    assert sorted(p.name for p in folder.iterdir()) == ["out.csv", "plants.csv"]


def test_a_symbolic_link_at_the_output_is_written_through(plants, tmp_path):
    source = plants_file(tmp_path, plants, 3)
    (tmp_path / "elsewhere").mkdir()
    real = tmp_path / "elsewhere" / "results.csv"
    real.write_text("old")
    link = tmp_path / "out.csv"
    link.symlink_to(os.path.relpath(real, tmp_path))
    run = run_sweep(source, "-o", link, "--serial", "-q")
    assert run.returncode == 0, run.stderr
    assert link.is_symlink() and link.resolve() == real.resolve()
    assert [row["q"] for row in read_results(real)] == [p["q"] for p in plants[:3]]
    assert sorted(p.name for p in real.parent.iterdir()) == ["results.csv"]


def test_a_scheduler_that_cannot_be_reached_is_one_line(plants, tmp_path):
    with socket.socket() as free:  # a port of this machine on which nothing listens
        free.bind(("127.0.0.1", 0))
        dead = f"tcp://127.0.0.1:{free.getsockname()[1]}"
    source = plants_file(tmp_path, plants, 3)
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--scheduler", dead, timeout=60)
    assert run.returncode != 0
    assert len(run.stderr.splitlines()) == 1, run.stderr
    assert run.stderr.startswith(f"kalvor.sweep: no scheduler at {dead}: ")
    assert not (tmp_path / "out.csv").exists()


def listening_addresses(process):
    """(process id, address) of every listening socket of `process` and its children."""
    found = set()
    try:
        family = [process] + process.children(recursive=True)
    except psutil.NoSuchProcess:
        return found
    for member in family:
        try:
            found |= {(member.pid, c.laddr.ip) for c in member.connections(kind="inet")
                      if c.status == psutil.CONN_LISTEN}
        except psutil.NoSuchProcess:
            pass
    return found


@pytest.mark.parametrize("dashboard", [(), ("--dashboard", "127.0.0.1:0")],
                         ids=["no dashboard", "dashboard"])
def test_the_local_cluster_listens_on_the_loopback_address_alone(plants, tmp_path, dashboard):
    source = plants_file(tmp_path, plants, 60)
    sweeping = subprocess.Popen(
        [sys.executable, "-m", "kalvor.sweep", str(source), "-o", str(tmp_path / "out.csv"),
         "--workers", "2", "--partition-size", "1", "--tune-gain", "--n", "20000", *dashboard],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    process = psutil.Process(sweeping.pid)
    seen = set()
    while sweeping.poll() is None:
        seen |= listening_addresses(process)
        time.sleep(0.05)
    assert sweeping.wait(timeout=300) == 0, sweeping.stderr.read()
    assert len(read_results(tmp_path / "out.csv")) == 60
    assert {pid for pid, _ in seen} - {sweeping.pid}, "no worker was seen listening"
    assert {ip for _, ip in seen} == {"127.0.0.1"}


def write_cgroup_tree(root, quotas):
    """A cgroup v2 tree under root/cg for the process's cgroup /a/b, with cpu.max at the
    levels given ("" is the root, "a", "a/b"); the files /proc/self/cgroup and mountinfo
    that name it."""
    for level, text in quotas.items():
        (root / "cg" / level).mkdir(parents=True, exist_ok=True)
        (root / "cg" / level / "cpu.max").write_text(text + "\n")
    (root / "cgroup").write_text("1:cpu:/\n0::/a/b\n")
    (root / "mountinfo").write_text(
        "22 1 0:20 / /proc rw - proc proc rw\n"
        f"30 22 0:26 / {root / 'cg'} rw,relatime shared:9 - cgroup2 cgroup2 rw\n")
    return str(root / "cgroup"), str(root / "mountinfo")


@pytest.mark.parametrize("quotas, expected", [
    ({"a/b": "max 100000"}, None),
    ({"a/b": "200000 100000"}, 2),
    ({"a/b": "150000 100000"}, 2),  # a part of a CPU counts as one
    ({"a/b": "50000 100000"}, 1),
    ({"a": "300000 100000", "a/b": "max 100000"}, 3),  # a quota above the process's cgroup
    ({"": "100000 100000", "a": "400000 100000", "a/b": "800000 100000"}, 1),
    ({}, None),
])
def test_the_cgroup_cpu_quota_bounds_the_workers(tmp_path, quotas, expected):
    cgroup, mountinfo = write_cgroup_tree(tmp_path, quotas)
    assert sweep._cgroup_cpu_quota(cgroup, mountinfo) == expected
    affinity = len(os.sched_getaffinity(0))
    assert sweep.usable_cpus(cgroup, mountinfo) == min(affinity, expected or affinity)


@pytest.mark.skipif(shutil.which("taskset") is None, reason="no taskset here")
@pytest.mark.parametrize("cpus", [1, 2])
def test_the_default_workers_are_the_cpus_of_the_affinity_mask(cpus):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < cpus:
        pytest.skip("fewer CPUs than the mask asks for")
    mask = ",".join(map(str, allowed[:cpus]))
    run = subprocess.run(["taskset", "-c", mask, sys.executable, "-m", "kalvor.sweep", "--help"],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    quota = sweep._cgroup_cpu_quota("/proc/self/cgroup", "/proc/self/mountinfo")
    expected = min(cpus, quota or cpus)
    assert f"CPU quota, {expected})" in " ".join(run.stdout.split())


def tricky_plants_text(plants):
    """A plants file with what may trip a reader of byte ranges: quoted fields holding commas,
    quotes and line breaks, comment and empty lines among the rows, CRLF and LF line ends,
    bad rows, and no line end after the last row."""
    lines = ["# plants for the test", "id,q,a1,a2,b0,b1"]
    for k, plant in enumerate(plants):
        numbers = ",".join(plant[name] for name in sweep.PLANT_COLUMNS)
        name = [f"{k}", f'"{k}, with a comma"', f'"{k}\nover two lines"', f'"{k} ""quoted"""',
                f'"{k}\r\n# not a comment\r\nthree lines"'][k % 5]
        lines.append(f"{name},{numbers}")
        if k % 17 == 3:
            lines += ["", "# a comment among the rows"]
        if k % 29 == 5:
            lines.append(f"{k},0.15,3")  # a short row
    return "\n".join(lines[:len(lines) // 2]) + "\n" + "\r\n".join(lines[len(lines) // 2:])


def expected_output(path, tasks):
    """The output as the per-plant sweep writes it: csv.DictReader's rows, sweep_plant's
    figures, csv.DictWriter's text."""
    import io
    with open(path, newline="", encoding="utf-8-sig") as f:
        reader = csv.DictReader(line for line in f if not line.startswith("#"))
        rows = list(reader)
        columns = list(reader.fieldnames) + tasks.columns()
    out = io.StringIO(newline="")
    writer = csv.DictWriter(out, fieldnames=columns, extrasaction="ignore")
    writer.writeheader()
    for row in rows:
        writer.writerow({**row, **sweep.sweep_plant(row, tasks)})
    return out.getvalue().encode()


@pytest.mark.parametrize("options", [
    ("--serial", "--partition-size", "1"),
    ("--serial", "--partition-size", "7"),
    ("--serial",),
    ("--workers", "2", "--partition-size", "5"),
    ("--workers", "3", "--partition-size", "40", "--tune-gain", "--d-partition",
     "--optimal-control", "--n", "60"),
])
def test_the_same_bytes_whatever_the_partitions_and_workers(plants, tmp_path, options):
    source = tmp_path / "plants.csv"
    source.write_bytes(tricky_plants_text(plants[:150]).encode())
    target = tmp_path / "out.csv"
    run = run_sweep(source, "-o", target, "-q", *options)
    assert run.returncode == 0, run.stderr
    tasks = sweep.Tasks(optimal="--optimal-control" in options,
                        d_partition="--d-partition" in options,
                        tuning="--tune-gain" in options, n=60 if "--n" in options else 50)
    assert target.read_bytes() == expected_output(source, tasks)
    rows = read_results(target)
    assert any("\n" in row["id"] for row in rows) and any(row["error"] for row in rows)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.csv", "plants.csv"]


def test_ranges_end_at_line_ends_outside_quotes(plants, tmp_path):
    source = tmp_path / "plants.csv"
    source.write_bytes(tricky_plants_text(plants[:150]).encode())
    data = source.read_bytes()
    found = sweep.PlantsFile(source, 3)
    assert len(found.ranges()) > 10
    for start, end in found.ranges():
        assert data[end - 1:end] == b"\n" or end == len(data)
        assert data[:end].count(b'"') % 2 == 0
    assert found.boundaries[0] == data.index(b"id,q") + len(b"id,q,a1,a2,b0,b1\n")
    assert found.boundaries[-1] == len(data)


def test_a_file_not_utf8_after_its_first_block_is_refused_before_any_work(tmp_path):
    source = tmp_path / "plants.csv"
    rows = "".join(f"{k},0.15,3,2.5,6,0.1\n" for k in range(sweep.BLOCK // 16))
    source.write_bytes(b"id,q,a1,a2,b0,b1\n" + rows.encode() + b"9,\xff,3,2.5,6,0.1\n")
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial")
    one_line_refusal(run, str(source), "not UTF-8 text")
    assert not (tmp_path / "out.csv").exists()


@pytest.mark.parametrize("straddling, accepted", [(b"\xc3\xa9", True), (b"\xc3e", False)],
                         ids=["a character across the blocks", "a character cut by them"])
def test_utf8_is_checked_across_the_scan_blocks(tmp_path, straddling, accepted):
    """The scan reads the file in blocks; a two-byte character whose first byte ends a block
    is whole, one whose second byte is missing is refused, though the next block is ASCII."""
    head = b"id,q,a1,a2,b0,b1,note\n"
    row = b"1,0.15,3,2.5,6,0.1,x\n"
    cut = len(head) + sweep.BLOCK  # the blocks start after the header
    body = head + row * ((sweep.BLOCK - 100) // len(row)) + b"2,0.15,3,2.5,6,0.1,"
    body += b"y" * (cut - 1 - len(body)) + straddling + b"\n" + row * 3
    assert body[cut - 1:cut] == b"\xc3"
    source = tmp_path / "plants.csv"
    source.write_bytes(body)
    run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial", "-q")
    if accepted:
        assert run.returncode == 0, run.stderr
        assert read_results(tmp_path / "out.csv")[-4]["note"].endswith("é")
    else:
        one_line_refusal(run, str(source), "not UTF-8 text")


def test_plain_lines_of_the_synthesis_have_the_bytes_of_the_per_plant_sweep(plants, tmp_path):
    """Plain rows (no quotes or comments), whose lines the core reads and writes in C: faults
    of both kinds, subnormal and huge numbers, signs and exponents, and one row that is not
    plain in each file of the second pass, which sends its range the slow way."""
    import random
    rng = random.Random(7)
    special = ["0", "-0.0", "1", "-1", "1e308", "-1e308", "5e-324", "1e-300", "+2.5", ".5",
               "3.", "1E3", "0.15", "6"]
    lines = ["q,a1,a2,b0,b1,id"]
    for k in range(3000):
        if k % 3:
            plant = [repr(10 ** rng.uniform(-2, 2)), repr(rng.uniform(-1, 5)),
                     repr(rng.uniform(-1, 5)), repr(rng.uniform(0, 10)), repr(rng.uniform(0, 1))]
        else:
            plant = [rng.choice(special) for _ in range(5)]
        lines.append(",".join(plant + [f"p{k}"]))
    for plant in plants:  # those of the validation whose gains divide by zero
        try:
            kalvor.synthesize(*(float(plant[k]) for k in sweep.PLANT_COLUMNS))
        except kalvor.DivisionByZeroFault:
            lines.append(",".join([plant[k] for k in sweep.PLANT_COLUMNS] + [plant["id"]]))
    source = tmp_path / "plants.csv"
    expected = {}
    for variant, extra in (("plain", []), ("with a slow row", ["1_0,3,2.5,6,0.1,x", "nan,3,2,1,0,y"])):
        source.write_text("\r\n".join(lines + extra) + "\r\n")
        expected[variant] = expected_output(source, sweep.Tasks())
        run = run_sweep(source, "-o", tmp_path / "out.csv", "--serial", "-q",
                        "--partition-size", "100")
        assert run.returncode == 0, run.stderr
        assert (tmp_path / "out.csv").read_bytes() == expected[variant], variant
    errors = [row["error"] for row in read_results(tmp_path / "out.csv")]
    assert any(e.startswith("synthesize: OverflowFault") for e in errors)
    assert any(e.startswith("synthesize: DivisionByZeroFault") for e in errors)
    assert sum(e == "" for e in errors) > len(errors) // 2
    places = [0, 1, 2, 3, 4]
    plain = "\r\n".join(lines[1:20]).encode() + b"\r\n"
    lines_out, rows, failed = kalvor._kalvor.synthesis_lines(plain, 6, places)
    assert rows == 19 and lines_out.count(b"\r\n") == 19
    for text in (b"1,2,3\r\n", b"1,2,3,4,x,6\r\n", b"1,2,3,4,1e999,6\r\n", b"1,2,3,4, 5,6\r\n"):
        assert kalvor._kalvor.synthesis_lines(plain + text, 6, places) is None, text


@pytest.mark.parametrize("options", [("--serial",), ("--workers", "2")])
def test_a_folder_of_parts_holds_the_rows_of_the_single_file(plants, tmp_path, options):
    source = tmp_path / "plants.csv"
    source.write_bytes(tricky_plants_text(plants[:120]).encode())
    run = run_sweep(source, "-o", tmp_path / "one.csv", "-q", "--serial")
    assert run.returncode == 0, run.stderr
    run = run_sweep(source, "-o", tmp_path / "parts", "-q", "--parts", "--partition-size", "9",
                    *options)
    assert run.returncode == 0, run.stderr
    parts = sorted((tmp_path / "parts").iterdir())
    assert len(parts) > 5
    rows = [row for part in parts for row in read_results(part)]
    assert rows == read_results(tmp_path / "one.csv")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["one.csv", "parts", "plants.csv"]


def test_a_folder_of_parts_is_never_written_over(plants, tmp_path):
    source = plants_file(tmp_path, plants, 3)
    (tmp_path / "parts").mkdir()
    (tmp_path / "parts" / "mine.txt").write_text("mine")
    run = run_sweep(source, "-o", tmp_path / "parts", "--parts", "--serial")
    one_line_refusal(run, "not an empty folder")
    assert [p.name for p in (tmp_path / "parts").iterdir()] == ["mine.txt"]
