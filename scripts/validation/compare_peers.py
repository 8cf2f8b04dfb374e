"""Says which plants' peer numbers moved between two runs of the peers (Octave, scipy, numpy)
and by how much. Their numbers may depend on the machine (BLAS threads, the CPU's code path);
the exact reference does not, so a move here is an account, not a failure.

    python3 compare_peers.py <previous directory> <new directory> <account file>"""
import csv
import math
import os
import sys

# File, the columns that name a sample, the columns compared, the status column.
FILES = [
    ("octave_synthesis.csv", ("id",), ("P11", "P12", "P22", "K1", "K2", "cl1", "cl0"),
     ("care", "rank_ctrb", "rank_obsv")),
    ("octave_transients.csv", ("id", "N", "j"), ("y", "u"), ()),
    ("scipy_tuning.csv", ("id", "m", "kind", "j"), ("x1", "x2", "u", "J"), ()),
    ("numpy_dcurve.csv", ("id", "i"), ("re_m", "im_m", "root_re", "root_im"), ()),
]


def rows(path):
    with open(path) as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def value(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def moved(old, new, columns):
    """Largest change of the compared numbers of one sample, relative to the sample's largest
    magnitude (an element near zero moves by rounding alone); None if none changed."""
    pairs = [(value(old[c]), value(new[c])) for c in columns if old[c] or new[c]]
    changed = [(a, b) for a, b in pairs if not (a == b or (math.isnan(a) and math.isnan(b)))]
    if not changed:
        return None
    if any(math.isnan(a) or math.isnan(b) for a, b in changed):
        return math.inf
    scale = max(max(abs(a), abs(b)) for a, b in pairs if not (math.isnan(a) or math.isnan(b)))
    return max(abs(a - b) for a, b in changed) / max(scale, 1e-300)


def compare(name, keys, columns, statuses, previous, new):
    lines = []
    old = {tuple(r[k] for k in keys): r for r in rows(os.path.join(previous, name))}
    fresh = {tuple(r[k] for k in keys): r for r in rows(os.path.join(new, name))}
    if set(old) != set(fresh):
        lines.append("%s: the samples differ (%d before, %d now)" % (name, len(old), len(fresh)))
    per_plant = {}
    status_changes = []
    for key in sorted(set(old) & set(fresh), key=lambda k: [int(v) if v.isdigit() else v
                                                            for v in k]):
        for s in statuses:
            if old[key][s] != fresh[key][s]:
                status_changes.append("plant %s %s %s → %s" % (key[0], s, old[key][s],
                                                               fresh[key][s]))
        change = moved(old[key], fresh[key], columns)
        if change is not None:
            per_plant[key[0]] = max(per_plant.get(key[0], 0), change)
    if not per_plant and not status_changes:
        lines.append("%s: unchanged" % name)
        return lines
    worst = sorted(per_plant.items(), key=lambda kv: -kv[1])
    lines.append("%s: %d plants moved, %d changes of status%s" % (
        name, len(per_plant), len(status_changes),
        "; largest relative moves: " + ", ".join("plant %s %.1e" % kv for kv in worst[:12])
        + "; %d plants moved by more than 1e-12" % sum(m > 1e-12 for _, m in worst)
        if worst else ""))
    lines.extend("  " + s for s in status_changes)
    return lines


def main(previous, new, account):
    out = []
    for name, keys, columns, statuses in FILES:
        if not os.path.exists(os.path.join(previous, name)):
            out.append("%s: no earlier run to compare with" % name)
            continue
        out.extend(compare(name, keys, columns, statuses, previous, new))
    with open(account, "w") as f:
        f.write("\n".join(out) + "\n")
    print("\n".join(out))


if __name__ == "__main__":
    main(*sys.argv[1:4])
