#!/usr/bin/env python3
"""Contrast ratios measured from the pixels of a screenshot of the main window's client area.

usage: contrast.py PICTURE.ppm SCALE LABEL

The picture is the client area (no frame) as a binary PPM, taken with "Вычислить ранг" focused
and both rank boxes empty. The places are the designed ones in logical pixels, multiplied by
SCALE. Prints one Markdown table row: LABEL, then the focus ring against the window and against
the button face, heading text against the window, box border against the window; each as the
WCAG ratio (L1 + 0.05) / (L2 + 0.05) of relative luminances. Exits 1 when a figure is below its
threshold (3:1 for the ring and the border, 4.5:1 for text). The box border of the label
"normal" is the designed look (the style's own grey outline, which the pixel tests hold): it is
told, marked "(designed)", but not held to its threshold.
"""

import sys


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position : position + 1].isspace():
            position += 1
        if data[position : position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1 :]
    if len(pixels) < width * height * 3:
        raise SystemExit(f"{path}: the picture is cut short")
    return width, height, pixels


def luminance(rgb):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    red, green, blue = (channel(v) for v in rgb)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Picture:
    def __init__(self, path, scale):
        self.width, self.height, self.pixels = read_ppm(path)
        self.scale = scale

    def at(self, x, y):
        """The colour at logical coordinates (device pixels: x and y times the scale)."""
        px, py = round(x * self.scale), round(y * self.scale)
        if not (0 <= px < self.width and 0 <= py < self.height):
            raise SystemExit(f"({px}, {py}) lies outside the {self.width}x{self.height} picture")
        i = (py * self.width + px) * 3
        return tuple(self.pixels[i : i + 3])

    def strongest(self, background, left, top, width, height):
        """The colour in the logical rectangle that stands out most against the background:
        the full colour of a text stroke or of a line, not its smoothed edge."""
        best = background
        for y in range(round(top * self.scale), round((top + height) * self.scale)):
            for x in range(round(left * self.scale), round((left + width) * self.scale)):
                colour = self.at(x / self.scale, y / self.scale)
                if ratio(colour, background) > ratio(best, background):
                    best = colour
        return best


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    picture = Picture(sys.argv[1], float(sys.argv[2]))
    label = sys.argv[3]
    # "Вычислить ранг" lies at (8, 120), 113 x 25; the focus ring is its outer two pixels.
    window = picture.at(4, 132)
    ring = picture.at(8, 132)
    face = picture.at(13, 124)
    # The heading "Исходные данные:" at (8, 8), 12 pixels high; the window colour left of it.
    heading_window = picture.at(4, 14)
    heading = picture.strongest(heading_window, 8, 8, 90, 14)
    # The empty box RankUEdit at (320, 120), 65 x 21: its left edge against the window.
    box_window = picture.at(316, 130)
    border = picture.strongest(box_window, 320, 124, 2, 12)
    designed = label == "normal"
    figures = [
        (ratio(ring, window), 3.0, ""),
        (ratio(ring, face), 3.0, ""),
        (ratio(heading, heading_window), 4.5, ""),
        (ratio(border, box_window), 0.0 if designed else 3.0, " (designed)" if designed else ""),
    ]
    print(f"| {label} | " + " | ".join(f"{value:.1f}:1{note}" for value, _, note in figures)
          + " |")
    colours = dict(window=window, ring=ring, face=face, heading=heading, border=border)
    print("  " + ", ".join(f"{name} #{'%02x%02x%02x' % c}" for name, c in colours.items()),
          file=sys.stderr)
    return 0 if all(value >= least for value, least, _ in figures) else 1


if __name__ == "__main__":
    sys.exit(main())
