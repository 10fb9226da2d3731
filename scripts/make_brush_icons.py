#!/usr/bin/env python3
"""Writes the brush editing dialog's button pictures into
resources/script/IwResource/brushicons from the pixel maps below: the add
button's bitmap (a star with a plus and the menu's arrow, 16 x 16 RGB on the
button face) and the 16 x 16 RGBA icons of the remove, up and down buttons.
'#' outline, 'o' accent, '.' background (transparent in the icons)."""
import os
import struct
import zlib

BITMAPS = {
    "add": [
        "................",
        "....#...........",
        "....#...........",
        "...###..........",
        "#########.......",
        ".#######....o...",
        "..#####.....o...",
        "..##.##...ooooo.",
        ".##...##....o...",
        ".#.....#....o...",
        "................",
        "................",
        "..........#####.",
        "...........###..",
        "............#...",
        "................",
    ],
}

ICONS = {
    "down": [
        "................",
        "................",
        "......####......",
        "......#oo#......",
        "......#oo#......",
        "......#oo#......",
        "......#oo#......",
        "..#####oo#####..",
        "...#oooooooo#...",
        "....#oooooo#....",
        ".....#oooo#.....",
        "......#oo#......",
        ".......##.......",
        "................",
        "................",
        "................",
    ],
    "remove": [
        "................",
        "................",
        "...##......##...",
        "..#oo#....#oo#..",
        "..#ooo#..#ooo#..",
        "...#ooo##ooo#...",
        "....#oooooo#....",
        ".....#oooo#.....",
        ".....#oooo#.....",
        "....#oooooo#....",
        "...#ooo##ooo#...",
        "..#ooo#..#ooo#..",
        "..#oo#....#oo#..",
        "...##......##...",
        "................",
        "................",
    ],
}
ICONS["up"] = list(reversed(ICONS["down"][:13])) + ICONS["down"][13:]

ICON_COLOURS = {"#": (48, 48, 48, 255), "o": (30, 110, 200, 255), ".": (0, 0, 0, 0)}
REMOVE_COLOURS = {"#": (110, 20, 20, 255), "o": (210, 50, 40, 255), ".": (0, 0, 0, 0)}
BITMAP_COLOURS = {"#": (48, 48, 48), "o": (20, 130, 40), ".": (240, 240, 240)}


def png(rows, colours, alpha):
    raw = b""
    for row in rows:
        raw += b"\0" + b"".join(bytes(colours[c]) for c in row[:16].ljust(16, "."))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", 16, 16, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    folder = os.path.join(root, "resources", "script", "IwResource", "brushicons")
    os.makedirs(folder, exist_ok=True)
    for name, rows in BITMAPS.items():
        assert len(rows) == 16, name
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(rows, BITMAP_COLOURS, False))
    for name, rows in ICONS.items():
        assert len(rows) == 16, name
        colours = REMOVE_COLOURS if name == "remove" else ICON_COLOURS
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(rows, colours, True))


if __name__ == "__main__":
    main()
