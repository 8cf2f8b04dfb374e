"""`kalvor --report FILE -o OUT` as its readers see it, without a display:

- OUT.html read by Python's HTML parser: the heading, the summary as plain text, and the three
  pictures as embedded PNGs of the windows' box sizes, each decoded with zlib to its pixels;
  the D-partition picture holds the green curve and the orange marks of stable m;
- OUT.pdf read by pdfinfo: the summary's page and one page a picture.

    python3 check_report.py PATH_TO_KALVOR WORK_DIRECTORY"""
import base64
import html.parser
import json
import os
import struct
import subprocess
import sys
import zlib

PROGRAM, WORK = sys.argv[1], sys.argv[2]
os.makedirs(WORK, exist_ok=True)
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                        "QT_QPA_PLATFORM")}


def write_design():
    main = {k: "0" for k in ("kx11Edit", "kx12Edit", "kx21Edit", "kx22Edit", "ku1Edit",
                             "ku2Edit", "ky1Edit", "ky2Edit")}
    main.update(qEdit="0,15", a1Edit="3", a2Edit="2,5", b0Edit="6", b1Edit="0,1", ComboBox1="")
    boxes = ("y0Edit", "y1Edit", "t1Edit", "NEdit")
    design = {"format": "Kalvor design", "version": 1, "MainForm": main,
              "CalcOptForm": dict(zip(boxes, ("10", "3", "5", "50"))),
              "ModelForm": dict(zip(boxes, ("10", "3", "5", "50")))}
    path = os.path.join(WORK, "default.kalvor")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(design, f, ensure_ascii=False)
    return path


def report(design, name):
    out = os.path.join(WORK, name)
    run = subprocess.run([PROGRAM, "--report", design, "-o", out], capture_output=True,
                         env=ENV, timeout=120)
    assert run.returncode == 0, (name, run.returncode, run.stderr)
    return out


def png_pixels(png):
    """The RGB(A) rows of an 8-bit PNG, unfiltered."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), header
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = previous[i]
            c = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, size, rows


def colours(picture):
    width, height, size, rows = picture
    return {tuple(row[x * size:x * size + 3]) for row in rows for x in range(width)}


class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.where, self.headings, self.text, self.pictures = None, [], "", []

    def handle_starttag(self, tag, attrs):
        self.where = tag
        if tag == "img":
            head, data = dict(attrs)["src"].split(",", 1)
            assert head == "data:image/png;base64", head
            self.pictures.append(png_pixels(base64.b64decode(data)))

    def handle_endtag(self, tag):
        self.where = None

    def handle_data(self, data):
        if self.where in ("h1", "h2"):
            self.headings.append(data)
        elif self.where == "pre":
            self.text += data


design = write_design()
with open(report(design, "report.html"), encoding="utf-8") as f:
    reader = Reader()
    reader.feed(f.read())
assert reader.headings == ["Сводка проекта",
                           "Оптимальный переходный процесс и управляющий сигнал",
                           "Кривая D-разбиения в плоскости m",
                           "Моделирование оптимального процесса настройки коэффициента "
                           "усиления"], reader.headings
assert "k1" in reader.text and "Итоговое m" in reader.text, reader.text[:400]
assert [(p[0], p[1]) for p in reader.pictures] == [(593, 377), (593, 489), (593, 377)]
curve = colours(reader.pictures[1])
assert (0, 128, 0) in curve, "no green curve"
assert (210, 100, 0) in curve, "no marks of stable m"
assert (210, 100, 0) not in colours(reader.pictures[0])

pdf = report(design, "report.pdf")
info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
pages = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
assert pages == 4, info
print("report read by Python's html.parser and pdfinfo: 3 pictures, 4 pages")
