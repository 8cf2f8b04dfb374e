"""The plants as the peers read them, and the check that they read exactly those doubles.

    python3 inputs.py write <plants.csv> <plants.bin>
    python3 inputs.py check <plants.csv> <octave_inputs.csv>

`write` stores id, q, a1, a2, b0, b1 of every plant as little-endian doubles; `check`
compares the bits Octave gives back (num2hex) with those of the plant set's hexadecimal
texts and fails on the first plant that differs."""
import csv
import struct
import sys

KEYS = ("q", "a1", "a2", "b0", "b1")


def plants(path):
    with open(path) as f:
        for r in csv.DictReader(line for line in f if not line.startswith("#")):
            yield int(r["id"]), [float.fromhex(r[k + "_hex"]) for k in KEYS]


def write(csv_path, bin_path):
    with open(bin_path, "wb") as out:
        for id_, values in plants(csv_path):
            out.write(struct.pack("<6d", float(id_), *values))


def check(csv_path, peer_path):
    with open(peer_path) as f:
        peer = {int(r["id"]): r for r in csv.DictReader(f)}
    count = 0
    for id_, values in plants(csv_path):
        got = peer.get(id_)
        if got is None:
            sys.exit("plant %d: missing in %s" % (id_, peer_path))
        for k, v in zip(KEYS, values):
            if got[k].lower() != struct.pack(">d", v).hex():
                sys.exit("plant %d: %s reached the peer as %s, not %s" % (
                    id_, k, got[k], struct.pack(">d", v).hex()))
        count += 1
    if count != len(peer):
        sys.exit("%s has %d plants, the plant set %d" % (peer_path, len(peer), count))
    print("round trip: all %d plants reached Octave bit for bit" % count)


if __name__ == "__main__":
    {"write": write, "check": check}[sys.argv[1]](*sys.argv[2:4])
