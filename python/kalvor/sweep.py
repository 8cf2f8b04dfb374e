"""Sweeps of plants on Dask: the synthesis, and by option the other tasks' figures, for every
plant of a CSV file.

    python3 -m kalvor.sweep PLANTS.csv -o RESULTS.csv [--scheduler tcp://HOST:PORT]

PLANTS.csv has the columns q, a1, a2, b0, b1 (others, such as an id, are carried into the
results unchanged; lines starting with # are comments). The client reads only the header and
cuts the file into byte ranges of whole lines; each range is one task, which reads its lines,
computes them (the synthesis of all its plants in one call of the core) and writes its part of
the output to a file in a temporary folder beside the output. The parts are then joined in the
input's order, so the client holds no rows and the bytes are the same whatever the workers.
The tasks run on a local cluster of the CPUs this process may use by default, on a running
scheduler (whose workers must reach the input and the output's folder at the same paths), or
here with --serial. A plant that fails keeps its row, with the fault in the column `error`,
and the sweep goes on; so does a short, long or unreadable row, with the reason. An input
column named like an output column is refused: the outputs never overwrite the input.

Numbers are written as Python's repr of the double writes them (by kalvor.format_doubles), so
they read back to the same bits.
"""

import argparse
import codecs
import contextlib
import csv
import ctypes
import errno
import io
import os
import shutil
import stat
import sys
import tempfile
import time

import numpy as np

import kalvor

PLANT_COLUMNS = ("q", "a1", "a2", "b0", "b1")
SYNTHESIS_COLUMNS = ("A11", "A12", "A22", "constraints_hold", "solved", "stabilising",
                     "k1", "k2", "r0", "r1")
OPTIMAL_COLUMNS = ("beta0", "beta1", "oc_min", "oc_max", "y_end", "u_end")
DPARTITION_COLUMNS = ("U0", "min_u", "max_v")
TUNING_COLUMNS = ("m", "J1", "J2", "J3", "tg_min", "tg_max")


class Tasks:
    """Which figures a sweep computes beyond the synthesis, and the inputs of the windows."""

    def __init__(self, optimal=False, d_partition=False, tuning=False, y0=10.0, dy0=3.0,
                 t_end=5.0, n=50):
        self.optimal, self.d_partition, self.tuning = optimal, d_partition, tuning
        self.y0, self.dy0, self.t_end, self.n = y0, dy0, t_end, n

    def columns(self):
        columns = list(SYNTHESIS_COLUMNS)
        if self.optimal:
            columns += OPTIMAL_COLUMNS
        if self.d_partition:
            columns += DPARTITION_COLUMNS
        if self.tuning:
            columns += TUNING_COLUMNS
        return columns + ["error"]


def _text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    return repr(float(value))


def _design_fields(design):
    return {
        "A11": design.A11, "A12": design.A12, "A22": design.A22,
        "constraints_hold": design.constraints_hold, "solved": design.solved,
        "stabilising": design.stabilising,
        "k1": design.k1, "k2": design.k2, "r0": design.r0, "r1": design.r1,
    }


class BadRow(ValueError):
    """Why a row of the input gives no plant."""


def _plant_numbers(plant):
    """q, a1, a2, b0, b1 of a row read by csv.DictReader (or of any mapping)."""
    extra = plant.get(None)
    missing = [name for name, value in plant.items() if name is not None and value is None]
    if extra or missing:
        fields = len(plant) - (extra is not None) - len(missing)
        header = len(plant) - (extra is not None)
        raise BadRow(f"the row has {fields + len(extra or ())} fields, the header {header}")
    numbers = []
    for name in PLANT_COLUMNS:
        if name not in plant:
            raise BadRow(f"no column {name}")
        value = plant[name]
        try:
            numbers.append(float(value))
        except (TypeError, ValueError):
            raise BadRow(f"{name} is not a number: {value!r}") from None
    return numbers


def sweep_plant(plant, tasks):
    """The figures of one plant (a mapping with q, a1, a2, b0, b1 as texts or numbers) as a
    mapping of column to text; a fault stops that plant's work and lands in `error`."""
    out = {}
    stage = "input"
    try:
        q, a1, a2, b0, b1 = _plant_numbers(plant)
        stage = "synthesize"
        try:
            design = kalvor.synthesize(q, a1, a2, b0, b1)
        except kalvor.KalvorError as fault:
            if fault.partial is not None:
                out.update(_design_fields(fault.partial))
            raise
        out.update(_design_fields(design))
    except BadRow as reason:
        out["error"] = f"input: {reason}"
    except (kalvor.KalvorError, ValueError, TypeError, KeyError) as error:
        out["error"] = f"{stage}: {type(error).__name__}: {error}"
    else:
        error = _task_figures(design, tasks, out)
        if error:
            out["error"] = error
    return {key: value if key == "error" else _text(value) for key, value in out.items()}


def _task_figures(design, tasks, out):
    """The other tasks' figures of a design into `out`, in the order the columns name them;
    the text of the fault that stops them, or "" when none does."""
    stage = "optimal_control"
    try:
        if tasks.optimal:
            oc = kalvor.optimal_control(design, tasks.y0, tasks.dy0, tasks.t_end, tasks.n)
            out.update(beta0=oc.beta0, beta1=oc.beta1, oc_min=oc.min, oc_max=oc.max,
                       y_end=oc.y[-1], u_end=oc.u[-1])
        if tasks.d_partition:
            stage = "d_partition"
            curve = kalvor.d_partition(design)
            out.update(U0=curve.U[0], min_u=curve.min_u, max_v=curve.max_v)
        if tasks.tuning:
            stage = "tune_gain"
            tuning = kalvor.tune_gain(design, tasks.y0, tasks.dy0, tasks.t_end, tasks.n)
            out.update(m=tuning.m, J1=tuning.pass_J[0], J2=tuning.pass_J[1],
                       J3=tuning.pass_J[2], tg_min=tuning.min, tg_max=tuning.max)
    except (kalvor.KalvorError, ValueError, TypeError, KeyError) as error:
        return f"{stage}: {type(error).__name__}: {error}"
    return ""


def sweep_partition(plants, tasks):
    """The rows of sweep_plant for a list of plants: the work of one task."""
    return [sweep_plant(plant, tasks) for plant in plants]


def partitions(plants, size):
    return [plants[start:start + size] for start in range(0, len(plants), size)]


def _progress(done, total, plants_done, plants_total, started, stream):
    width = 30
    filled = width * done // max(total, 1)
    elapsed = time.monotonic() - started
    stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {plants_done}/{plants_total} "
                 f"plants, {done}/{total} partitions, {elapsed:.1f} s")
    stream.flush()


def _run(parts, work, client, progress, **arguments):
    """work(part, **arguments) for every partition, in the partitions' order: with a Dask
    client as its tasks (Client.map), without one here, one after the other."""
    results = [None] * len(parts)
    total = sum(len(part) for part in parts)
    started = time.monotonic()
    plants_done = 0
    if client is None:
        for index, part in enumerate(parts):
            results[index] = work(part, **arguments)
            plants_done += len(part)
            if progress:
                _progress(index + 1, len(parts), plants_done, total, started, progress)
    else:
        from dask.distributed import as_completed

        futures = client.map(work, parts, pure=False, **arguments)
        index_of = {future.key: index for index, future in enumerate(futures)}
        for done, future in enumerate(as_completed(futures), start=1):
            index = index_of[future.key]
            results[index] = future.result()
            plants_done += len(parts[index])
            if progress:
                _progress(done, len(parts), plants_done, total, started, progress)
    if progress:
        progress.write("\n")
    return results


def sweep(plants, tasks, client=None, partition_size=1000, progress=None):
    """The results of sweep_plant for every plant, in the plants' order. With a Dask client
    the partitions run as its tasks (Client.map); without one, here, one after the other.
    `progress`, a stream, receives a progress bar."""
    parts = _run(partitions(plants, partition_size), sweep_partition, client, progress,
                 tasks=tasks)
    return [row for part in parts for row in part]


def result_columns(input_columns, tasks):
    """The input's columns and then the outputs. An input column named like an output column
    is refused (ValueError naming it): the outputs never overwrite what the input holds."""
    clashes = [name for name in tasks.columns() if name in input_columns]
    if clashes:
        raise ValueError(f"the input column '{clashes[0]}' has the name of an output column; "
                         f"rename it")
    return list(input_columns) + tasks.columns()


BLOCK = 1 << 20  # bytes read at a time by the scan of the input


def partition_size_for(plants, workers):
    """The default plants per task: some 8 tasks per worker, so that the workers stay busy to
    the end, within 1,000 and 20,000 plants. The scheduler and the client pay for every task
    (10^7 plants in tasks of 1,000 took 97 s and 627 MiB in the client on 14 workers, in tasks
    of 10,000 28 s and 122 MiB); a task's buffers grow with its plants."""
    return int(min(20000, max(1000, -(-plants // (8 * max(workers, 1))))))


class PlantsFile:
    """The input as the client sees it without holding its rows: the header, and byte ranges
    of whole lines, each the work of one task. A byte-order mark and comment lines before the
    header are skipped; a range never ends inside a quoted field (an even count of quotes
    before its end), and the whole file is checked to be UTF-8 before any work."""

    def __init__(self, path, partition_size, workers=1):
        """partition_size None: partition_size_for the estimated plants and `workers`."""
        self.path = os.path.abspath(path)
        with open(path, "rb") as f:
            self.size = os.fstat(f.fileno()).st_size
            start = 3 if f.read(3) == b"\xef\xbb\xbf" else 0
            f.seek(start)
            header = b""
            while True:  # the header: the first line that is no comment, with its quoted breaks
                line = f.readline()
                if not line or (not header and line.startswith(b"#")):
                    if not line:
                        break
                    continue
                header += line
                if header.count(b'"') % 2 == 0:
                    break
            try:
                text = header.decode("utf-8")
            except UnicodeDecodeError as error:
                raise UnicodeDecodeError(error.encoding, error.object, error.start, error.end,
                                         f"{error.reason} in the header") from None
            self.columns = next(csv.reader([text]), []) if text.strip("\r\n") else []
            missing = [name for name in PLANT_COLUMNS if name not in self.columns]
            if missing:
                raise ValueError(f"{path}: no column {', '.join(missing)}")
            twice = sorted({name for name in self.columns if self.columns.count(name) > 1})
            if twice:
                raise ValueError(f"{path}: the column '{twice[0]}' appears twice")
            self.data_start = f.tell()
            self.boundaries, self.lines = self._boundaries(f, partition_size, workers)

    def _boundaries(self, f, partition_size, workers):
        first = f.read(min(BLOCK, 1 << 16))
        line_bytes = len(first) / max(first.count(b"\n"), 1)
        if partition_size is None:
            plants = (self.size - self.data_start) / max(line_bytes, 1)
            partition_size = partition_size_for(plants, workers)
        chunk = max(1, int(partition_size * line_bytes))
        f.seek(self.data_start)
        decoder = codecs.getincrementaldecoder("utf-8")()
        boundaries, target, position, quotes, lines = [self.data_start], self.data_start + chunk, \
            self.data_start, 0, 0
        while True:
            block = f.read(BLOCK)
            if not block:
                break
            if not block.isascii() or decoder.getstate()[0]:  # ASCII alone is UTF-8 as it is
                decoder.decode(block)
            lines += block.count(b"\n")
            end = position + len(block)
            quoted = b'"' in block
            counted, inside = 0, 0  # the quotes of block[:counted]
            while target < end:
                found = block.find(b"\n", max(0, target - position))
                while found != -1:
                    if quoted:
                        inside += block.count(b'"', counted, found)
                    counted = found
                    if (quotes + inside) % 2 == 0:
                        break
                    found = block.find(b"\n", found + 1)
                if found == -1:
                    break  # the search goes on in the next block
                boundaries.append(position + found + 1)
                target = position + found + 1 + chunk
            quotes += block.count(b'"') if quoted else 0
            position = end
        decoder.decode(b"", final=True)
        if boundaries[-1] < position:
            boundaries.append(position)
        return boundaries, lines

    def ranges(self):
        return list(zip(self.boundaries, self.boundaries[1:]))


def _rows_of_range(path, start, end):
    """The rows of the lines of bytes start..end of the file, as csv.reader reads them after
    the comment lines; empty lines give none, as csv.DictReader skips them."""
    with open(path, "rb") as f:
        f.seek(start)
        text = f.read(end - start).decode("utf-8")
    if not any(mark in text for mark in ('"', "#", "\0")) and \
            text.count("\r") == text.count("\r\n"):
        # Neither quotes nor comments nor lone carriage returns: csv.reader's rows are the
        # lines split at the commas, read here without its per-line machinery.
        return [line.split(",") for line in text.replace("\r\n", "\n").split("\n") if line]
    lines = io.StringIO(text, newline="")
    return [row for row in csv.reader(line for line in lines if not line.startswith("#")) if row]


def _plant_arrays(rows, columns):
    """q, a1, a2, b0, b1 of the rows as float64 arrays, and the reason per row that gives no
    plant ("" for a plant), with the texts of _plant_numbers."""
    width = len(columns)
    places = [columns.index(name) for name in PLANT_COLUMNS]
    reasons = [""] * len(rows)
    numbers = np.zeros((len(PLANT_COLUMNS), len(rows)))
    good = [k for k, row in enumerate(rows) if len(row) == width]
    for k, row in enumerate(rows):
        if len(row) != width:
            reasons[k] = f"input: the row has {len(row)} fields, the header {width}"
    try:  # every number readable: each column at once
        for column, place in enumerate(places):
            numbers[column, good] = np.fromiter(map(float, (rows[k][place] for k in good)),
                                                np.float64, len(good))
    except (TypeError, ValueError):
        for k in good:
            for column, (name, place) in enumerate(zip(PLANT_COLUMNS, places)):
                try:
                    numbers[column, k] = float(rows[k][place])
                except (TypeError, ValueError):
                    reasons[k] = f"input: {name} is not a number: {rows[k][place]!r}"
                    break
    return numbers, reasons


def _bits_texts(flags):
    return ["1" if flag else "0" for flag in flags]


def _header_text(columns):
    out = io.StringIO()
    csv.writer(out).writerow(columns)
    return out.getvalue()


_freed_memory_kept = False


def _keep_freed_memory():
    """Has glibc keep freed blocks of up to 32 MiB for the next task, once per process. By
    default it gives a freed block above its mmap threshold back to the system at once, and
    once the trim threshold is set (as Dask's workers set it) that threshold no longer grows
    with the blocks freed: each task's buffers are then fresh pages, a page fault each, which
    made a task take twice as long on this project's machines."""
    global _freed_memory_kept
    if _freed_memory_kept:
        return
    _freed_memory_kept = True
    with contextlib.suppress(OSError, AttributeError):  # not glibc: its own defaults
        libc = ctypes.CDLL(None)
        trim_threshold, mmap_threshold = -1, -3  # M_TRIM_THRESHOLD, M_MMAP_THRESHOLD
        libc.mallopt(mmap_threshold, 32 << 20)
        libc.mallopt(trim_threshold, 64 << 20)


def sweep_range(path, start, end, columns, tasks, part_path, header=False):
    """The work of one task: the rows of bytes start..end of the plants file, their figures
    (the synthesis of all of them in one call, the other tasks plant by plant), written as
    CSV lines in the output's columns to part_path, after the header line when `header`.
    Returns (rows, rows with an error)."""
    _keep_freed_memory()
    head = _header_text(result_columns(columns, tasks)) if header else ""
    width = len(columns)
    if not (tasks.optimal or tasks.d_partition or tasks.tuning):
        with open(path, "rb") as f:
            f.seek(start)
            text = f.read(end - start)
        if not any(mark in text for mark in (b'"', b"#", b"\0")) and \
                text.count(b"\r") == text.count(b"\r\n"):
            places = [columns.index(name) for name in PLANT_COLUMNS]
            done = kalvor._kalvor.synthesis_lines(text, width, places)
            if done is not None:  # every line plain: parsed, computed and written in C
                lines, rows, failed = done
                with open(part_path, "wb") as f:
                    f.write(head.encode() + lines)
                return rows, failed
    rows = _rows_of_range(path, start, end)
    numbers, reasons = _plant_arrays(rows, columns)
    plants = [k for k, reason in enumerate(reasons) if not reason]
    synthesis = kalvor.synthesize_arrays(*(numbers[c, plants] for c in range(len(PLANT_COLUMNS))))
    designed = synthesis["designed"]
    outputs = {name: [""] * len(rows) for name in tasks.columns()}
    for name in SYNTHESIS_COLUMNS:
        values = synthesis[name]
        texts = _bits_texts(values) if values.dtype == bool else kalvor.format_doubles(values)
        column = outputs[name]
        for k, text, stored in zip(plants, texts, designed):
            if stored:
                column[k] = text
    errors = outputs["error"]
    for k, reason in enumerate(reasons):
        if reason:
            errors[k] = reason
    figures = tasks.optimal or tasks.d_partition or tasks.tuning
    for index, (k, error) in enumerate(zip(plants, synthesis["error"])):
        if error:
            errors[k] = f"synthesize: {error}"
        elif figures:
            design = kalvor.Design(**dict(zip(PLANT_COLUMNS, numbers[:, k].tolist())),
                                   **{name: float(synthesis[name][index])
                                      for name in ("A11", "A12", "A22", "k1", "k2", "r0", "r1")})
            out = {}
            errors[k] = _task_figures(design, tasks, out)
            for name, value in out.items():
                outputs[name][k] = _text(value)
    output_columns = [outputs[name] for name in tasks.columns()]
    with open(part_path, "w", newline="", encoding="utf-8") as f:
        f.write(head)
        writer = csv.writer(f)
        writer.writerows(
            (row + [""] * (width - len(row)) if len(row) < width else row[:width]) + list(out)
            for row, out in zip(rows, zip(*output_columns)))
    return len(rows), sum(error != "" for error in errors)


class OutputFile:
    """The results file, opened before any work: a temporary file beside the target (beside
    the file a symbolic link names, which is then written through) that replaces it once
    everything was written, as the program's own saves do. Its mode is the old file's, or
    what the umask leaves of 0666 for a new one."""

    def __init__(self, path):
        self.path = path
        target = os.path.realpath(path)
        directory = os.path.dirname(target)
        if not os.path.isdir(directory):
            raise OSError(f"no directory for {path}")
        if os.path.isdir(target):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        try:
            mode = stat.S_IMODE(os.stat(target).st_mode)
        except FileNotFoundError:
            mode = 0o666 & ~_umask()
        else:
            if not os.access(target, os.W_OK):  # write-protected: not replaced
                raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
        try:
            handle, self._temporary = tempfile.mkstemp(
                dir=directory, prefix=f".{os.path.basename(target)}.", suffix=".part")
        except OSError as error:
            raise OSError(error.errno, error.strerror, path) from error
        self._target = target
        try:
            os.fchmod(handle, mode)
            self._file = os.fdopen(handle, "w", newline="", encoding="utf-8")
        except BaseException:
            os.close(handle)
            self.discard()
            raise

    @contextlib.contextmanager
    def parts_folder(self):
        """A temporary folder beside the target for the tasks' part files, removed after."""
        folder = tempfile.mkdtemp(dir=os.path.dirname(self._target),
                                  prefix=f".{os.path.basename(self._target)}.", suffix=".parts")
        try:
            yield folder
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def write_parts(self, columns, parts):
        """Writes the header and the part files' lines in order, then puts the file in the
        target's place."""
        try:
            with self._file as f:
                csv.writer(f).writerow(columns)
                f.flush()
                for part in parts:
                    with open(part, "rb") as source:
                        _copy_file(source, f.buffer)
                f.flush()
                os.fsync(f.fileno())
            os.replace(self._temporary, self._target)
            self._temporary = None
        except BaseException:
            self.discard()
            raise

    def discard(self):
        """Removes the temporary file; the target stays as it was."""
        file = getattr(self, "_file", None)
        if file is not None and not file.closed:
            with contextlib.suppress(OSError):  # a full disk refuses the last buffer again
                file.close()
        if self._temporary is not None:
            with contextlib.suppress(FileNotFoundError):
                os.unlink(self._temporary)
            self._temporary = None


def _copy_file(source, target):
    """Appends the file `source` to `target`, in the kernel where it can (copy_file_range),
    so that the parts' bytes never pass through this process."""
    target.flush()
    remaining = os.fstat(source.fileno()).st_size
    try:
        while remaining > 0:
            copied = os.copy_file_range(source.fileno(), target.fileno(), remaining)
            if copied == 0:
                break
            remaining -= copied
    except (AttributeError, OSError) as error:
        if isinstance(error, OSError) and error.errno not in (
                errno.EXDEV, errno.ENOSYS, errno.EINVAL, errno.EOPNOTSUPP, errno.EBADF):
            raise  # a full disk, say
        if remaining <= 0:
            return
    if remaining > 0:
        shutil.copyfileobj(source, target, 1 << 20)


def _umask():
    with contextlib.suppress(OSError, ValueError, IndexError):
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    mask = os.umask(0o022)  # without /proc: read it by setting it
    os.umask(mask)
    return mask


def _reason(error):
    """An OSError in one line: the file and the system's words."""
    if error.strerror and error.filename:
        return f"{error.filename}: {error.strerror}"
    return str(error) or type(error).__name__


def usable_cpus(cgroup_file="/proc/self/cgroup", mountinfo_file="/proc/self/mountinfo"):
    """How many CPUs this process may use: those of its affinity mask, bounded by the
    cgroup v2 CPU quota (cpu.max, rounded up) of its cgroup and of every cgroup above it."""
    count = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    quota = _cgroup_cpu_quota(cgroup_file, mountinfo_file)
    return max(1, min(count or 1, quota) if quota is not None else count or 1)


def _cgroup_v2_root(mountinfo_file):
    """Where the cgroup v2 hierarchy is mounted: /sys/fs/cgroup, or another mount point
    (such as /sys/fs/cgroup/unified of a hybrid system) that /proc/self/mountinfo names."""
    with contextlib.suppress(OSError):
        with open(mountinfo_file) as mounts:
            for line in mounts:
                fields = line.split()
                if " - " in line and line.split(" - ", 1)[1].split()[0] == "cgroup2":
                    return fields[4]
    return "/sys/fs/cgroup"


def _cgroup_cpu_quota(cgroup_file, mountinfo_file):
    """The smallest ceil(quota / period) of the cpu.max files from the process's cgroup v2
    up to the hierarchy's root; None where none is set or none can be read."""
    try:
        with open(cgroup_file) as f:
            paths = [line.strip().split(":", 2)[2] for line in f if line.startswith("0::")]
    except (OSError, IndexError):
        return None
    if not paths:
        return None
    root = _cgroup_v2_root(mountinfo_file)
    path = paths[0].strip("/")
    smallest = None
    while True:
        with contextlib.suppress(OSError, ValueError, IndexError, ZeroDivisionError):
            with open(os.path.join(root, path, "cpu.max")) as f:
                quota, period = f.read().split()[:2]
            if quota != "max":
                cpus = -(-int(quota) // int(period))  # rounded up: a part of a CPU is one worker
                smallest = cpus if smallest is None else min(smallest, cpus)
        if not path:
            return smallest
        path = os.path.dirname(path)


def _step_count(text):
    n = int(text)
    if not -2**31 <= n < 2**31:
        raise argparse.ArgumentTypeError("n must lie in the 32-bit signed range")
    return n


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m kalvor.sweep",
        description="The synthesis of Kalvor's optimal regulator, and by option the other "
                    "tasks' figures, for every plant of a CSV file, on Dask.")
    parser.add_argument("plants", help="CSV file with the columns q, a1, a2, b0, b1")
    parser.add_argument("-o", "--output", required=True, help="CSV file of the results (a folder with --parts)")
    parser.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                        help="a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=usable_cpus(),
                        help="workers of the local cluster (default: the CPUs this process may "
                             "use, by its affinity and its cgroup's CPU quota, %(default)s)")
    parser.add_argument("--serial", action="store_true",
                        help="run in this process alone, without Dask")
    parser.add_argument("--partition-size", type=int,
                        help="plants per task (default: some 8 tasks per worker, within "
                             "1000 and 20000 plants)")
    parser.add_argument("--optimal-control", action="store_true",
                        help="the optimal transient: beta0, beta1, its range and end values")
    parser.add_argument("--d-partition", action="store_true",
                        help="the D-partition curve: U(0) and the extremes min U, max |V|")
    parser.add_argument("--tune-gain", action="store_true",
                        help="the gain tuning: the final m, J of each pass, the range")
    parser.add_argument("--y0", type=float, default=10.0, help="y(0) (default %(default)s)")
    parser.add_argument("--dy0", type=float, default=3.0, help="y'(0) (default %(default)s)")
    parser.add_argument("--t-end", type=float, default=5.0, help="tкон (default %(default)s)")
    parser.add_argument("--n", type=_step_count, default=50, help="steps N (default %(default)s)")
    parser.add_argument("--connect-timeout", type=float, default=3.0, metavar="SECONDS",
                        help="how long to try to reach the scheduler (default %(default)s)")
    parser.add_argument("--dashboard", nargs="?", const="127.0.0.1:8787", metavar="HOST:PORT",
                        help="the local cluster's dashboard (default: none; without an "
                             "address on %(const)s)")
    parser.add_argument("--parts", action="store_true",
                        help="OUTPUT is a new (or empty) folder of part files, each a CSV file "
                             "with the header, in the input's order by name")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    if (args.partition_size is not None and args.partition_size < 1) or args.workers < 1:
        parser.error("--partition-size and --workers must be positive")
    if args.connect_timeout <= 0:
        parser.error("--connect-timeout must be positive")
    if args.dashboard and (args.scheduler or args.serial):
        parser.error("--dashboard is the local cluster's")
    started = time.monotonic()

    tasks = Tasks(args.optimal_control, args.d_partition, args.tune_gain, args.y0, args.dy0,
                  args.t_end, args.n)
    try:
        plants = PlantsFile(args.plants, args.partition_size,
                            1 if args.serial else args.workers)
    except (OSError, ValueError, csv.Error) as error:
        if isinstance(error, UnicodeDecodeError):
            reason = f"{args.plants}: not UTF-8 text: {error}"
        else:
            reason = _reason(error) if isinstance(error, OSError) else error
        print(f"kalvor.sweep: {reason}", file=sys.stderr)
        return 2
    try:
        columns = result_columns(plants.columns, tasks)
    except ValueError as error:
        print(f"kalvor.sweep: {args.plants}: {error}", file=sys.stderr)
        return 2
    if args.parts:
        return _sweep_to_folder(args, tasks, plants, started)
    try:
        output = OutputFile(args.output)
    except OSError as error:
        print(f"kalvor.sweep: {_reason(error)}", file=sys.stderr)
        return 2
    try:
        with output.parts_folder() as folder:
            counts = _sweep_parts(args, tasks, plants, folder)
            if counts is None:
                return 2
            output.write_parts(columns, [_part_path(folder, k) for k in range(len(counts))])
    except OSError as error:
        print(f"kalvor.sweep: {args.output}: {error.strerror or error}", file=sys.stderr)
        return 2
    finally:
        output.discard()
    rows = sum(count for count, _ in counts)
    failed = sum(failures for _, failures in counts)
    if not args.quiet:
        print(f"{rows} plants, {failed} failed, {time.monotonic() - started:.1f} s -> "
              f"{args.output}", file=sys.stderr)
    return 0


def _sweep_to_folder(args, tasks, plants, started):
    """--parts: the output a folder of part files, each a CSV file with the header, made as
    a temporary folder beside it that takes its name once every part is written. A folder
    that exists must be empty; a file there is refused."""
    target = os.path.abspath(args.output)
    parent = os.path.dirname(target)
    try:
        if os.path.lexists(target) and (not os.path.isdir(target) or os.listdir(target)):
            raise OSError(errno.EEXIST, "exists and is not an empty folder", args.output)
        if not os.path.isdir(parent):
            raise OSError(f"no directory for {args.output}")
        folder = tempfile.mkdtemp(dir=parent, prefix=f".{os.path.basename(target)}.",
                                  suffix=".parts")
    except OSError as error:
        print(f"kalvor.sweep: {_reason(error)}", file=sys.stderr)
        return 2
    try:
        os.chmod(folder, 0o777 & ~_umask())
        counts = _sweep_parts(args, tasks, plants, folder)
        if counts is None:
            return 2
        os.replace(folder, target)
    except OSError as error:
        print(f"kalvor.sweep: {args.output}: {error.strerror or error}", file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if not args.quiet:
        print(f"{sum(c for c, _ in counts)} plants, {sum(f for _, f in counts)} failed, "
              f"{time.monotonic() - started:.1f} s -> {args.output}/", file=sys.stderr)
    return 0


def _range_task(index_range, path, columns, tasks, folder, header):
    """sweep_range of the index-th byte range (index, start, end), into its part file."""
    index, start, end = index_range
    return sweep_range(path, start, end, columns, tasks, _part_path(folder, index), header)


def _part_path(folder, index):
    return os.path.join(folder, f"part-{index:06d}.csv")


def _sweep_parts(args, tasks, plants, folder):
    """Runs sweep_range on every byte range of the plants, each writing its part file in
    `folder`: in this process with --serial, else as the tasks of a Dask cluster, which read
    the input and write the parts themselves. Returns (rows, rows with an error) per part in
    order; None, said on stderr, when no cluster could be had."""
    progress = None if args.quiet else sys.stderr
    ranges = plants.ranges()
    columns = plants.columns
    started = time.monotonic()
    counts = [None] * len(ranges)
    done_rows = 0

    def show(done):
        if progress:
            total = plants.lines if done < len(ranges) else done_rows  # exact at the end
            _progress(done, len(ranges), done_rows, max(total, done_rows), started, progress)

    if args.serial:
        for index, (start, end) in enumerate(ranges):
            counts[index] = sweep_range(plants.path, start, end, columns, tasks,
                                        _part_path(folder, index), args.parts)
            done_rows += counts[index][0]
            show(index + 1)
        if progress:
            progress.write("\n")
        return counts
    try:
        from dask.distributed import Client, as_completed
    except ImportError:
        print("kalvor.sweep: a cluster needs Dask (Debian's python3-dask and "
              "python3-distributed); --serial runs without it", file=sys.stderr)
        return None

    def run(client):
        nonlocal done_rows
        # All tasks in one message to the scheduler, and their results fetched a batch of
        # finished ones at a time: a message per task made the client the bottleneck.
        futures = client.map(_range_task, [(index, start, end) for index, (start, end)
                                           in enumerate(ranges)],
                             path=plants.path, columns=columns, tasks=tasks, folder=folder,
                             header=args.parts, pure=False)
        index_of = {future.key: index for index, future in enumerate(futures)}
        done = 0
        for batch in as_completed(futures, with_results=True).batches():
            for future, count in batch:
                index = index_of[future.key]
                counts[index] = count
                done_rows += count[0]
                future.release()
                done += 1
            show(done)
        if progress:
            progress.write("\n")
        return counts

    if args.scheduler:
        try:
            client = Client(args.scheduler, timeout=args.connect_timeout)
        except (OSError, TimeoutError, ValueError, TypeError) as error:
            reason = str(error).splitlines()[0] if str(error) else type(error).__name__
            print(f"kalvor.sweep: no scheduler at {args.scheduler}: {reason}", file=sys.stderr)
            return None
        with client:
            return run(client)
    import dask

    # Dask's workers hand freed memory back to the system above 64 KiB (MALLOC_TRIM_THRESHOLD_);
    # the sweep's own keep up to 256 MiB from their start (and each task sets glibc's
    # thresholds itself, _keep_freed_memory).
    with dask.config.set({"distributed.nanny.pre-spawn-environ.MALLOC_TRIM_THRESHOLD_": 1 << 28}):
        with _local_cluster(args) as cluster, Client(cluster) as client:
            return run(client)


def _local_cluster(args):
    """A cluster of this machine whose scheduler, workers and their HTTP servers listen on the
    loopback address alone, with the scheduler's dashboard only when asked for."""
    from dask.distributed import LocalCluster, Nanny

    class LoopbackNanny(Nanny):
        def __init__(self, *arguments, **options):
            options["dashboard"] = False  # the worker's pages: the health routes only
            super().__init__(*arguments, **options)

    return LocalCluster(n_workers=args.workers, threads_per_worker=1, host="127.0.0.1",
                        worker_class=LoopbackNanny, dashboard_address=args.dashboard,
                        worker_dashboard_address="127.0.0.1:0",
                        scheduler_kwargs={"dashboard_address": args.dashboard or "127.0.0.1:0"})


if __name__ == "__main__":
    sys.exit(main())
