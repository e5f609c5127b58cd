#!/usr/bin/env python3
"""Colours of points of a PDF page, for the printing tests.

    pdf_pixels.py FILE.pdf PAGE DPI NAME=X,Y=RRGGBB ...

Renders the page with pdftoppm at DPI and checks each named point (in
pixels of that rendering) against the expected colour, each channel within
a tolerance of 48 (pictures in PDF files are stored as JPEG). Prints the
points that differ and exits 1 when any does."""
import subprocess
import sys

TOLERANCE = 48


def render(pdf, page, dpi):
    ppm = subprocess.run(
        ["pdftoppm", "-f", str(page), "-l", str(page), "-r", str(dpi), pdf],
        check=True, capture_output=True, timeout=60).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    if fields[0] != b"P6":
        sys.exit("pdf_pixels: not a colour rendering")
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    pdf, page, dpi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, height, data = render(pdf, page, dpi)
    failed = False
    for check in sys.argv[4:]:
        name, point, want = check.split("=")
        x, y = (int(v) for v in point.split(","))
        if not (0 <= x < width and 0 <= y < height):
            print(f"{name}: ({x},{y}) is outside the {width}x{height} page")
            failed = True
            continue
        at = (y * width + x) * 3
        got = tuple(data[at:at + 3])
        expected = tuple(int(want[i:i + 2], 16) for i in (0, 2, 4))
        ok = all(abs(g - e) <= TOLERANCE for g, e in zip(got, expected))
        if not ok:
            print(f"{name}: #{bytes(got).hex().upper()} at ({x},{y}), want #{want.upper()}")
            failed = True
    sys.exit(1 if failed else 0)


main()
