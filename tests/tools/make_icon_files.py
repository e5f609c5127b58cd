#!/usr/bin/env python3
"""Writes the icon fixtures of the imagefmt program tests: app.exe, a PE file
with two icon groups in its resources, and app.ico, an icon file.

Group 0 holds a 16 x 16 and a 32 x 32 image of 16 colours: the 32 x 32 one
is red on the left half and blue on the right, its top-left pixel clear by
the AND mask. Group 1 holds a 32 x 32 image of 32 bits, green with its own
alpha channel, clear in the bottom-right pixel. app.ico is group 0 alone.

    make_icon_files.py <folder>
"""
import struct
import sys

RVA = 0x1000


def dib(width, bits, pixel, clear):
    """An icon image: header (twice the height), colour table, rows bottom-up, AND mask."""
    head = struct.pack("<IiiHHIIiiII", 40, width, 2 * width, 1, bits, 0, 0, 0, 0, 0, 0)
    table = b""
    if bits == 4:
        colours = [0] * 16
        colours[1] = 0xFF0000  # red
        colours[2] = 0x0000FF  # blue
        table = b"".join(struct.pack("<I", c) for c in colours)
    rows = b""
    mask = b""
    mask_stride = (width + 31) // 32 * 4
    for y in reversed(range(width)):
        row = b""
        if bits == 4:
            nibbles = [pixel(x, y) for x in range(width)]
            row = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, width, 2))
        else:
            row = b"".join(struct.pack("<I", pixel(x, y)) for x in range(width))
        row += b"\0" * ((-len(row)) % 4)
        rows += row
        m = bytearray(mask_stride)
        for x in range(width):
            if clear(x, y):
                m[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(m)
    return head + table + rows + mask


def group(entries):
    out = struct.pack("<HHH", 0, 1, len(entries))
    for size, bits, length, ident in entries:
        out += struct.pack("<BBBBHHIH", size % 256, size % 256, 0, 0, 1, bits, length, ident)
    return out


def resources(icons, groups):
    """A resource tree: RT_ICON (3) with the icons by id, RT_GROUP_ICON (14) with the groups."""
    leaves = [(3, i + 1, data) for i, data in enumerate(icons)] + [(14, 100 + i, data) for i, data in enumerate(groups)]
    out = bytearray(4096)

    def directory(at, entries):
        struct.pack_into("<IIHHHH", out, at, 0, 0, 0, 0, 0, len(entries))
        for i, (name, target) in enumerate(entries):
            struct.pack_into("<II", out, at + 16 + 8 * i, name, target)
        return at + 16 + 8 * len(entries)

    sub = 0x80000000
    icon_ids = [l for l in leaves if l[0] == 3]
    group_ids = [l for l in leaves if l[0] == 14]
    root_end = 16 + 16
    icons_dir = root_end
    groups_dir = icons_dir + 16 + 8 * len(icon_ids)
    languages = groups_dir + 16 + 8 * len(group_ids)
    data_entries = languages + 24 * len(leaves)
    data_at = data_entries + 16 * len(leaves)
    directory(0, [(3, sub | icons_dir), (14, sub | groups_dir)])
    directory(icons_dir, [(l[1], sub | (languages + 24 * i)) for i, l in enumerate(icon_ids)])
    directory(groups_dir, [(l[1], sub | (languages + 24 * (len(icon_ids) + i))) for i, l in enumerate(group_ids)])
    for i, (_, _, data) in enumerate(leaves):
        directory(languages + 24 * i, [(0x411, data_entries + 16 * i)])
        struct.pack_into("<IIII", out, data_entries + 16 * i, RVA + data_at, len(data), 0, 0)
        out.extend(bytes(max(0, data_at + len(data) - len(out))))
        out[data_at:data_at + len(data)] = data
        data_at += len(data) + (-len(data)) % 4
    return bytes(out[:data_at])


def executable(rsrc):
    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x40)
    coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x102)
    optional = bytearray(224)
    struct.pack_into("<H", optional, 0, 0x10B)
    struct.pack_into("<I", optional, 92, 16)
    struct.pack_into("<II", optional, 96 + 16, RVA, len(rsrc))
    section = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), RVA, len(rsrc), 0x200, 0, 0, 0, 0, 0x40000040)
    head = bytes(dos) + b"PE\0\0" + coff + bytes(optional) + section
    return head + b"\0" * (0x200 - len(head)) + rsrc


def main():
    folder = sys.argv[1]
    small = dib(16, 4, lambda x, y: 1, lambda x, y: False)
    big = dib(32, 4, lambda x, y: 1 if x < 16 else 2, lambda x, y: x == 0 and y == 0)
    green = dib(32, 32, lambda x, y: 0xFF008000, lambda x, y: False)
    green = bytearray(green)
    last = 40 + (0 * 32 + 31) * 4  # bottom row comes first: its last pixel
    green[last + 3] = 0
    icons = [small, big, bytes(green)]
    groups = [group([(16, 4, len(small), 1), (32, 4, len(big), 2)]), group([(32, 32, len(green), 3)])]
    with open(f"{folder}/app.exe", "wb") as f:
        f.write(executable(resources(icons, groups)))
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(big), 22) + big
    with open(f"{folder}/app.ico", "wb") as f:
        f.write(ico)


if __name__ == "__main__":
    main()
