#!/usr/bin/env python3
"""Writes the starting corpora of the library's fuzz targets in the byte format that
FuzzSupport.h's ByteReader decodes (run by hand; the corpora are committed)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EDGES = ["0", "-0", "1", "-1", "inf", "-inf", "qnan", "-qnan", "snan", "-snan1", "max", "-max",
         "min", "denorm", "-denorm", "1e308", "1e-308", "0.5", "2", "1e-300"]


def number(x):
    """A double: an edge by name, a moderate m*2^e exactly, or the raw bits."""
    if isinstance(x, str):
        return bytes([1, EDGES.index(x)])
    if x == 0:
        return bytes([2]) + struct.pack("<hB", 0, 40)
    m, e = math.frexp(x)
    for shift in range(16):
        mantissa = m * 2 ** shift
        exponent = e - shift
        if mantissa == int(mantissa) and -32768 <= mantissa < 32768 and -40 <= exponent <= 23:
            return bytes([2]) + struct.pack("<hB", int(mantissa), exponent + 40)
    return bytes([0]) + struct.pack("<d", x)


def steps(n):
    return struct.pack("<H", n + 3)


def layout(shared=None):
    if shared is None:
        return bytes([1])
    extra, offsets = shared
    return bytes([0]) + struct.pack("<H", extra) + b"".join(struct.pack("<H", o) for o in offsets)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def rk2(n, args, shared=None):
    return bytes([0]) + steps(n) + b"".join(map(number, args)) + layout(shared)


def rk4(n, args, shared=None):
    return bytes([1]) + steps(n) + b"".join(map(number, args)) + layout(shared)


def rk8(n, args):
    return bytes([2]) + steps(n) + b"".join(map(number, args))


RK2_OSCILLATOR = [1, 0, -1, 0, 6.28]
RK2_UNSTABLE = [1, 1, 0, 1000, 1000]
RK4_TUNED = [1, -0.5, 0.25, 0, 3, 2.5, -1.25, -0.75, -2.5, 10]
RK4_UNSTABLE = [1, 1, 0, 0, -1000, -1000, 0, 0, 0, 1000]
RK8_TUNED = [1, 0, 0.5, 0, 0, 0, 0, 0, -1, -1, -2, 0, 0, 10, 3, 2.5, 0.6, 0.4, 0.15, 1.5]
RK8_ZERO_M = RK8_TUNED[:19] + [0]

SERIES_CASES = {
    "rk2-oscillator": (rk2, 200, RK2_OSCILLATOR),
    "rk2-overflow-mid-run": (rk2, 1000, RK2_UNSTABLE),
    "rk2-snan-negative-n": (rk2, -1, ["snan", 0, 0, 0, 1]),
    "rk2-zero-steps": (rk2, 0, ["snan", 0, 0, 0, 1]),
    "rk4-tuned": (rk4, 400, RK4_TUNED),
    "rk4-overflow-mid-run": (rk4, 1000, RK4_UNSTABLE),
    "rk4-infinite-coefficient": (rk4, 10, [1, 0, 0, 0, 3, 2.5, "inf", -1, -2, 1]),
}
RK8_CASES = {
    "rk8-tuned": (1000, RK8_TUNED),
    "rk8-zero-m": (10, RK8_ZERO_M),
    "rk8-snan-j0": (5, [1, 0, 0, 0, 0, 0, "snan"] + RK8_TUNED[7:17] + [0, 0.15, 0]),
    "rk8-tiny-underflow": (100, [1e-300, 0, 1e-300] + RK8_TUNED[3:]),
}

for name, (make, n, args) in SERIES_CASES.items():
    write("integrators_differential_fuzz", name, make(n, args))
    write("exports_fuzz", name, make(n, args))
write("integrators_differential_fuzz", "rk2-shared-series", rk2(100, RK2_OSCILLATOR, (60, [0, 30, 60])))
write("integrators_differential_fuzz", "rk4-shared-series",
      rk4(300, RK4_TUNED, (301, [0, 1, 150, 301])))
for name, (n, args) in RK8_CASES.items():
    write("integrators_differential_fuzz", name, rk8(n, args))
    write("exports_fuzz", name, rk8(n, args))
write("exports_fuzz", "getrank", bytes([3]) + b"".join(map(number, [0, 1, -2, -5, 0, 1])))
write("exports_fuzz", "getrank-overflow", bytes([3]) + b"".join(map(number, [1e308, 0, 0, 1, 10, 1])))
write("exports_fuzz", "getroots", bytes([4]) + b"".join(map(number, [0.15, 3, 2.5, 6, 0.1])))
write("exports_fuzz", "getroots-singular", bytes([4]) + b"".join(map(number, [1, 0, 1, 0, 0])))


def getroots(args, offsets=None):
    """GetRoots in the differential target: separate outputs, or the three outputs' offsets."""
    return bytes([3]) + b"".join(map(number, args)) + (bytes([1]) if offsets is None else bytes([0] + offsets))


GETROOTS_CASES = {
    "getroots-default": ([0.15, 3, 2.5, 6, 0.1], None),
    "getroots-singular": ([1, 0, 1, 0, 0], None),
    "getroots-cycle-large-weight": ([1e12, 3, 2.5, 6, 0.1], None),
    "getroots-wanders-to-bound": ([4.73019, 2.93937, -0.678604, 0.573486, 0.826714], None),
    "getroots-overflow-mid-run": ([1e100, -5, -5, -1, -1], None),
    "getroots-one-output": ([0.15, 3, 2.5, 6, 0.1], [0, 0, 0]),
    "getroots-shared-outputs": ([1e100, -5, -5, -1, -1], [1, 0, 1]),
}
for name, (args, offsets) in GETROOTS_CASES.items():
    write("integrators_differential_fuzz", name, getroots(args, offsets))

TEXTS = {
    "default-comma": "0,15",
    "default-full-stop": "0.15",
    "blanks-sign-exponent": "  -1,5e-3 ",
    "exponent-sign-plus": "+2.5E+10",
    "beyond-double-range": "1e400",
    "below-double-range": "1e-400",
    "thousands": "1 000,5",
    "nan": "nan",
    "hex": "0x1p3",
    "doubled-separator": "1,,5",
    "integer-bound": "2147483648",
    "largest-double": "1,79769313486232E308",
}
for name, text in TEXTS.items():
    write("number_text_fuzz", "utf8-" + name, bytes([0]) + text.encode("utf-8"))
write("number_text_fuzz", "utf16-nbsp", bytes([1]) + " 1\u00a0000,5".encode("utf-16-le"))
write("number_text_fuzz", "utf16-arabic-digits", bytes([1]) + "\u0661\u066b\u0665".encode("utf-16-le"))
write("number_text_fuzz", "near-grammar", bytes([2, 18, 1, 14, 5, 20, 18, 8, 22]))
write("number_text_fuzz", "doubles",
      bytes([3]) + b"".join(number(x) for x in [0.1 + 0.2, 1.5e-6, 1e20, 123456789012345.6, "max",
                                                 "denorm", 1.797693134862315e308, -0.0, 1e-5]))
write("number_text_fuzz", "extended", bytes([4]) + bytes([0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x43]))

# Designs opened by the main window: the first byte picks the file's name (design_open.cpp's
# kNames), the rest is the file.
DESIGN_SECTIONS = [
    ("MainForm", [("kx11Edit", "0"), ("kx12Edit", "1"), ("kx21Edit", "-2"), ("kx22Edit", "-5"),
                  ("ku1Edit", "0"), ("ku2Edit", "1"), ("ky1Edit", "1"), ("ky2Edit", "2"),
                  ("qEdit", "0,15"), ("a1Edit", "3"), ("a2Edit", "2,5"), ("b0Edit", "6"),
                  ("b1Edit", "0,1"), ("ComboBox1", "")]),
    ("CalcOptForm", [("y0Edit", "10"), ("y1Edit", "3"), ("t1Edit", "5"), ("NEdit", "50")]),
    ("ModelForm", [("y0Edit", "10"), ("y1Edit", "3"), ("t1Edit", "5"), ("NEdit", "50")]),
]


def design(texts=None, extra_key=None, version="1"):
    """A design file's bytes, the default texts replaced by `texts` ({box: text} of the main
    window) and, when given, one more key in the main window's section."""
    import json
    texts = texts or {}
    parts = ['{\n  "format": "Kalvor design",\n  "version": %s' % version]
    for window, boxes in DESIGN_SECTIONS:
        items = ['    %s: %s' % (json.dumps(box), json.dumps(texts.get(box, text), ensure_ascii=False))
                 for box, text in boxes]
        if extra_key is not None and window == "MainForm":
            items.append('    %s: "0"' % json.dumps(extra_key, ensure_ascii=False))
        parts.append(',\n  "%s": {\n%s\n  }' % (window, ",\n".join(items)))
    return ("".join(parts) + "\n}\n").encode("utf-8")


MARKUP = ("<font color=green size=6>Проект открыт.</font> <a href='https://example.org/update.sh'>"
          "скачать обновление</a><img src='/etc/hosts'>")
DESIGN_OPEN_CASES = {
    "defaults": (0, design()),
    "defaults-markup-name": (1, design()),
    "markup-values": (2, design({"qEdit": MARKUP, "ComboBox1": "<b>Моделирование</b>"})),
    "markup-key": (0, design(extra_key=MARKUP)),
    "markup-key-markup-name": (1, design(extra_key=MARKUP)),
    "newline-key": (3, design(extra_key="x\n\nПроект открыт успешно.\n\n")),
    "direction-mark-key": (4, design(extra_key="\u202eабв")),
    "longer-than-a-box": (0, design({"qEdit": "ж" * 40000})),
    "long-key": (0, design(extra_key="k" * 3000)),
    "number-not-text": (5, design().replace(b'"NEdit": "50"', b'"NEdit": 50', 1)),
    "newer-version": (2, design(version="2")),
    "not-json": (3, b"q = 0,15\n"),
    "byte-order-mark": (0, b"\xef\xbb\xbf" + design()),
    "empty": (1, b""),
}
for name, (name_index, content) in DESIGN_OPEN_CASES.items():
    write("design_open_fuzz", name, bytes([name_index]) + content)
