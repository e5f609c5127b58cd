#!/usr/bin/env python3
"""Reads an XWD screenshot (ZPixmap, 24 or 32 bits per pixel, from xwd) and
finds a picture in it.

  xwd_region.py SHOT.xwd FIXTURE.ppm        exit 0 when the fixture's pixels
                                            appear in the shot, else 1
  xwd_region.py SHOT.xwd OUT.ppm X Y W H    writes that region as a PPM
"""
import struct
import sys


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit("unsupported XWD: version %d format %d bpp %d" % (version, pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        pixels = []
        for x in range(width):
            chunk = row[x * step: x * step + step]
            value = int.from_bytes(chunk, "little" if order == "<" else "big")
            pixels.append((channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)))
        rows.append(pixels)
    return width, height, rows


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        sys.exit("not a binary PPM with maxval 255: " + path)
    width, height, raw = int(parts[1]), int(parts[2]), parts[4]
    return width, height, [[tuple(raw[(y * width + x) * 3: (y * width + x) * 3 + 3]) for x in range(width)]
                           for y in range(height)]


def write_ppm(path, rows):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (len(rows[0]), len(rows)))
        for row in rows:
            out.write(bytes(c for pixel in row for c in pixel))


def contains(shot, fixture):
    sw, sh, srows = shot
    fw, fh, frows = fixture
    corner = frows[0][0]
    for y in range(sh - fh + 1):
        for x in range(sw - fw + 1):
            if srows[y][x] == corner and all(srows[y + j][x:x + fw] == frows[j] for j in range(fh)):
                return x, y
    return None


def main():
    shot = read_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = map(int, sys.argv[3:7])
        write_ppm(sys.argv[2], [row[x:x + w] for row in shot[2][y:y + h]])
        return 0
    found = contains(shot, read_ppm(sys.argv[2]))
    if found is None:
        print("the fixture's pixels are not in the screenshot", file=sys.stderr)
        return 1
    print("found at %d,%d" % found)
    return 0


sys.exit(main())
