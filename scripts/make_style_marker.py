#!/usr/bin/env python3
"""Writes the styles panel's override marker (bitmap 16032) into
resources/script/IwResource/stylemarker: a plus on a white square with a
grey edge, 9 x 9 RGB, shown at the bottom-left corner of a preview cell
whose style the selection overrides. '#' black, '-' grey, '.' white."""
import os
import struct
import zlib

MARKER = [
    "---------",
    "-.......-",
    "-...#...-",
    "-...#...-",
    "-.#####.-",
    "-...#...-",
    "-...#...-",
    "-.......-",
    "---------",
]

COLOURS = {"#": (0, 0, 0), "-": (128, 128, 128), ".": (255, 255, 255)}


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for ch in row for v in COLOURS[ch]) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "resources", "script", "IwResource", "stylemarker")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "override.png"), "wb") as f:
        f.write(png(MARKER))


if __name__ == "__main__":
    main()
