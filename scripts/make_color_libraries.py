#!/usr/bin/env python3
"""Writes the program's own colour libraries (resources/lang/English/Settings/
Color Libraries/*.hsl), the seed of the user's colour-library folder.

A library file: "HSLF", 16-bit version 1, 16-bit colour count, the display
name in 32 bytes, then one 90-byte colour record per colour (kind, RGB-first
word, valid-values flags, C M Y K or six ink percentages at 12, R G B at 20,
the name at 26). Little-endian throughout. Run again after editing the
tables below; the output is the same bytes for the same tables.
"""

import os
import struct
import sys

SPOT, PROCESS, RGB, SIX = 1, 2, 32, 0x10


def pct(p):
    return int(p * 655.35)


def byte(b):
    return (b * 65535 + 127) // 255


def record(kind, name, cmyk=(0, 0, 0, 0), rgb=(0, 0, 0), inks=None):
    r = bytearray(90)
    struct.pack_into('<HHH', r, 0, kind, 2 if kind == PROCESS else 1, 3)
    if inks is not None:
        r[12:18] = bytes(inks)
    else:
        struct.pack_into('<4H', r, 12, *cmyk)
    struct.pack_into('<3H', r, 20, *rgb)
    encoded = name.encode('latin-1')[:32]
    r[26:26 + len(encoded)] = encoded
    return bytes(r)


def library(name, records):
    head = b'HSLF' + struct.pack('<HH', 1, len(records)) + name.encode('latin-1')[:32].ljust(32, b'\0')
    return head + b''.join(records)


def cmyk_record(kind, name, c, m, y, k):
    # The display values as a plain conversion would give them.
    rgb = tuple(byte(round(255 * (1 - min(1, v / 100 + k / 100)))) for v in (c, m, y))
    return record(kind, name, tuple(pct(v) for v in (c, m, y, k)), rgb)


def rgb_record(name, r, g, b):
    k = 1 - max(r, g, b) / 255
    cmy = [0 if k == 1 else (1 - v / 255 - k) / (1 - k) for v in (r, g, b)]
    return record(RGB, name, tuple(pct(100 * v) for v in cmy + [k]), (byte(r), byte(g), byte(b)))


def six_record(name, rgb, inks):
    # Inks as the records store them: bytes 12..17 hold M, C, K, Y, G, O.
    c, m, y, k, o, g = inks
    return record(SIX | PROCESS, name, rgb=tuple(byte(v) for v in rgb), inks=(m, c, k, y, g, o))


LIBRARIES = {
    'Inkwright Spot Inks.hsl': library('Inkwright Spot Inks', [
        cmyk_record(SPOT, 'Ink Warm Red', 0, 85, 90, 0),
        cmyk_record(SPOT, 'Ink Sea Blue', 100, 45, 0, 10),
        cmyk_record(SPOT, 'Ink Leaf Green', 70, 0, 100, 5),
        cmyk_record(SPOT, 'Ink Sun Yellow', 0, 10, 95, 0),
        cmyk_record(SPOT, 'Ink Plum', 45, 90, 10, 20),
        cmyk_record(SPOT, 'Ink Slate', 30, 15, 0, 65),
    ]),
    'Inkwright Process.hsl': library('Inkwright Process', [
        cmyk_record(PROCESS, 'Process Orange', 0, 55, 100, 0),
        cmyk_record(PROCESS, 'Process Teal', 85, 0, 40, 10),
        cmyk_record(PROCESS, 'Process Violet', 60, 80, 0, 0),
        cmyk_record(PROCESS, 'Process Sand', 5, 15, 35, 5),
        cmyk_record(PROCESS, 'Process Charcoal', 0, 0, 0, 85),
    ]),
    'Inkwright Screen.hsl': library('Inkwright Screen', [
        rgb_record('Screen Coral', 255, 127, 80),
        rgb_record('Screen Sky', 135, 206, 235),
        rgb_record('Screen Mint', 152, 255, 152),
        rgb_record('Screen Ink', 40, 40, 90),
    ]),
    'Inkwright Six Inks.hsl': library('Inkwright Six Inks', [
        six_record('HEX Orange', (255, 120, 0), (0, 30, 80, 0, 100, 0)),
        six_record('HEX Green', (0, 170, 80), (40, 0, 60, 0, 0, 100)),
        six_record('HEX Deep Cyan', (0, 120, 170), (100, 20, 0, 15, 0, 10)),
    ]),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    folder = os.path.join(root, 'resources', 'lang', 'English', 'Settings', 'Color Libraries')
    if len(sys.argv) > 1:
        folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in LIBRARIES.items():
        path = os.path.join(folder, name)
        temp = path + '.part'
        with open(temp, 'wb') as f:
            f.write(data)
        os.replace(temp, path)


if __name__ == '__main__':
    main()
