#!/usr/bin/python3
"""Reads every NAME.csv of a folder that the tests wrote, with Python's csv module and with
numpy, and holds it to NAME.header (the expected first line) and NAME.f64 (the expected
values, row by row, as little-endian doubles): the same column names, and every number
read back to the same bits. A column whose name is "i" holds row numbers."""

import csv
import struct
import sys
from pathlib import Path

import numpy as np


def check(path: Path) -> int:
    header = path.with_suffix(".header").read_text(encoding="utf-8").split(",")
    expected = np.fromfile(path.with_suffix(".f64"), dtype="<f8").reshape(-1, len(header))
    raw = path.read_bytes()
    assert raw.endswith(b"\r\n"), f"{path}: the last line is not ended by CR LF"
    assert raw.count(b"\r\n") == raw.count(b"\n"), f"{path}: a line not ended by CR LF"

    with path.open(newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file, strict=True))
    assert rows[0] == header, f"{path}: columns {rows[0]}, expected {header}"
    body = rows[1:]
    assert len(body) == len(expected), f"{path}: {len(body)} rows, expected {len(expected)}"
    for r, (row, want) in enumerate(zip(body, expected)):
        assert len(row) == len(header), f"{path}: row {r} has {len(row)} fields"
        for c, (field, value) in enumerate(zip(row, want)):
            if header[c] == "i":
                assert field.isdigit() and int(field) == value, f"{path}: row {r}: {field}"
                continue
            got = struct.pack("<d", float(field))
            assert got == struct.pack("<d", value), \
                f"{path}: row {r}, {header[c]}: {field} is not {value!r}"

    table = np.loadtxt(path, delimiter=",", skiprows=1, encoding="utf-8", dtype=np.float64,
                       ndmin=2)
    assert table.shape == expected.shape, f"{path}: numpy reads {table.shape}"
    same = table.view("<u8") == expected.view("<u8")
    assert same.all(), f"{path}: numpy reads {np.count_nonzero(~same)} values otherwise"
    return len(body)


def main() -> None:
    folder = Path(sys.argv[1])
    files = sorted(folder.glob("*.csv"))
    assert files, f"no CSV file in {folder}"
    for path in files:
        print(f"{path.name}: {check(path)} rows read back bit for bit by csv and numpy")


if __name__ == "__main__":
    main()
