#!/usr/bin/env python3
"""Draws the program's cursors (32 x 32 PNG, black with a white rim on
transparency) with ImageMagick and writes cursors.iwr beside them.

Run from this folder: python3 draw.py. Each cursor is a base shape (arrow,
crosshair, I-beam, pen, hand, magnifier, arrows for moving, rotating,
scaling and skewing) with an optional badge at the lower right that tells
it apart; the hotspot is the base shape's point."""
import math
import subprocess

OUT = "../cursors.iwr"

def poly(points):
    return "polygon " + " ".join(f"{x:.1f},{y:.1f}" for x, y in points)

def rot(points, angle, cx, cy):
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]

ARROW = [(1, 1), (1, 20), (6, 15), (10, 23), (13, 22), (9, 14), (16, 14)]

def base(kind, arg=0):
    """Draw commands (filled black, white stroke) and the hotspot."""
    if kind == "arrow":
        return [poly(ARROW)], (1, 1)
    if kind == "cross":
        return ["rectangle 14,2 17,29", "rectangle 2,14 29,17", "stroke none", "rectangle 15,3 16,28"], (15, 15)
    if kind == "ibeam":
        pts = [(12, 6), (20, 6), (20, 8), (17, 8), (17, 24), (20, 24), (20, 26), (12, 26), (12, 24), (15, 24), (15, 8), (12, 8)]
        return [poly(rot(pts, -arg, 16, 16))], (16, 16)
    if kind == "pen":
        return [poly([(2, 2), (10, 6), (22, 18), (18, 22), (6, 10)]), "line 2,2 9,9"], (2, 2)
    if kind == "pencil":
        return [poly([(2, 2), (8, 4), (24, 20), (20, 24), (4, 8)])], (2, 2)
    if kind == "hand":
        return [poly([(8, 14), (8, 5), (11, 5), (11, 12), (12, 3), (15, 3), (15, 12), (16, 4), (19, 4), (19, 13),
                      (20, 7), (23, 7), (23, 20), (19, 27), (11, 27), (5, 19), (6, 15)])], (15, 3)
    if kind == "magnify":
        return ["sw 4", poly([(17, 19), (19, 17), (28, 26), (26, 28)]), "fill white", "stroke white", "sw 5",
                "circle 12,12 12,4", "stroke black", "sw 2", "circle 12,12 12,4", "stroke white", "sw 1", "fill black"], (12, 12)
    if kind == "move4":
        a = [(16, 2), (21, 8), (18, 8), (18, 14), (24, 14), (24, 11), (30, 16), (24, 21), (24, 18), (18, 18), (18, 24),
             (21, 24), (16, 30), (11, 24), (14, 24), (14, 18), (8, 18), (8, 21), (2, 16), (8, 11), (8, 14), (14, 14),
             (14, 8), (11, 8)]
        return [poly(a)], (16, 16)
    if kind == "double":  # a two-headed arrow at angle arg
        a = [(2, 16), (8, 10), (8, 14), (24, 14), (24, 10), (30, 16), (24, 22), (24, 18), (8, 18), (8, 22)]
        return [poly(rot(a, -arg, 16, 16))], (16, 16)
    if kind == "rotate":  # a curved arrow turned by arg
        pts = []
        for i in range(0, 181, 15):
            t = math.radians(180 + i)
            pts.append((16 + 11 * math.cos(t), 18 + 11 * math.sin(t)))
        inner = []
        for i in range(180, -1, -15):
            t = math.radians(180 + i)
            inner.append((16 + 8 * math.cos(t), 18 + 8 * math.sin(t)))
        head = [(23, 18), (30, 18), (26.5, 24)]
        return [poly(rot(pts + inner, arg, 16, 16)), poly(rot(head, arg, 16, 16))], (16, 16)
    if kind == "skew":  # a parallelogram with arrows, horizontal or vertical
        p = [(6, 22), (12, 10), (26, 10), (20, 22)]
        if arg:
            p = [(y, x) for x, y in p]
        return ["fill none", "stroke black", "sw 2", poly(p), "sw 1", "stroke white", "fill black", poly([(2, 16), (8, 12), (8, 20)] if not arg else [(16, 2), (12, 8), (20, 8)])], (16, 16)
    if kind == "scissors":
        return ["circle 8,24 8,20", "circle 16,26 16,22", "line 9,20 24,3", "line 15,22 22,4"], (23, 3)
    if kind == "lasso":
        return ["fill none", "stroke black", "sw 2", "ellipse 16,11 11,7 0,360", "line 10,17 6,28", "sw 1", "stroke white", "fill black"], (6, 28)
    if kind == "dropper":
        return [poly([(2, 30), (4, 24), (18, 10), (22, 14), (8, 28)]), "circle 24,8 24,3"], (2, 30)
    if kind == "star":
        pts = []
        for i in range(10):
            r = 13 if i % 2 == 0 else 5.5
            t = math.radians(-90 + 36 * i)
            pts.append((16 + r * math.cos(t), 16 + r * math.sin(t)))
        return [poly(pts)], (16, 16)
    if kind == "page":
        return [poly([(6, 3), (20, 3), (26, 9), (26, 29), (6, 29)])], (6, 3)
    if kind == "side":  # a vertical bar with an arrow pointing away (arg: -1 left, 1 right)
        if arg < 0:
            return ["rectangle 20,4 22,28", poly([(2, 16), (10, 9), (10, 14), (18, 14), (18, 18), (10, 18), (10, 23)])], (21, 16)
        return ["rectangle 9,4 11,28", poly([(30, 16), (22, 9), (22, 14), (14, 14), (14, 18), (22, 18), (22, 23)])], (10, 16)
    if kind == "line":  # a line with a cross: guides
        if arg:
            return ["rectangle 14,1 17,30", "rectangle 8,14 23,17", "stroke none", "rectangle 15,2 16,29"], (15, 15)
        return ["rectangle 1,14 30,17", "rectangle 14,8 17,23", "stroke none", "rectangle 2,15 29,16"], (15, 15)
    raise ValueError(kind)

def badge(kind):
    """Commands drawn in the lower-right 12 x 12 corner (x 19..31, y 19..31)."""
    if not kind:
        return []
    box = ["fill white", "stroke black", "rectangle 19,19 31,31", "fill black", "stroke none"]
    glyph = {
        "plus": ["rectangle 24,21 26,29", "rectangle 21,24 29,26"],
        "minus": ["rectangle 21,24 29,26"],
        "x": ["line 21,21 29,29", "line 29,21 21,29", "line 22,21 29,28", "line 28,21 21,28"],
        "circle": ["fill none", "stroke black", "sw 2", "circle 25,25 25,22", "sw 1", "stroke none", "fill black"],
        "dot": ["circle 25,25 25,23"],
        "square": ["rectangle 22,22 28,28"],
        "hollow": ["fill none", "stroke black", "rectangle 22,22 28,28", "stroke none", "fill black"],
        "caret": [poly([(21, 28), (25, 21), (29, 28)])],
        "slash": ["line 21,29 29,21", "line 22,29 29,22"],
        "bar": ["rectangle 24,21 26,29"],
        "corner": [poly([(21, 21), (29, 21), (29, 29)])],
        "tri": [poly([(21, 21), (29, 25), (21, 29)])],
        "arrowup": [poly([(25, 20), (30, 26), (27, 26), (27, 30), (23, 30), (23, 26), (20, 26)])],
        "arrowdown": [poly([(25, 30), (30, 24), (27, 24), (27, 20), (23, 20), (23, 24), (20, 24)])],
        "arrowright": [poly([(30, 25), (24, 20), (24, 23), (20, 23), (20, 27), (24, 27), (24, 30)])],
        "copy": ["fill none", "stroke black", "rectangle 20,20 26,26", "fill white", "rectangle 23,23 29,29", "stroke none", "fill black"],
        "two": ["rectangle 21,21 24,24", "rectangle 26,26 29,29"],
        "one": ["rectangle 24,21 26,29", "rectangle 22,21 24,23"],
        "go": [poly([(21, 20), (30, 25), (21, 30)])],
        "hvert": ["rectangle 24,20 26,30"],
        "hhoriz": ["rectangle 20,24 30,26"],
        "path": ["fill none", "stroke black", "sw 2", "bezier 20,30 22,20 28,30 30,20", "sw 1", "stroke none", "fill black"],
    }
    if kind.startswith("bits"):
        # A small dot pattern that numbers the numbered cursors.
        n = int(kind[4:])
        cmds = []
        for bit in range(6):
            if n >> bit & 1:
                x, y = 21 + (bit % 3) * 3, 22 + (bit // 3) * 4
                cmds.append(f"rectangle {x},{y} {x + 1},{y + 2}")
        return box + cmds
    return box + glyph[kind]

def angle_of(i):
    return (i - 1) * 45

CURSORS = [
    ("ARROW", "arrow", 0, None), ("COPYXFORM", "arrow", 0, "copy"), ("CROPHANDLE", "cross", 0, "corner"),
    ("CROPTOOL", "cross", 0, "hollow"), ("CROSS", "cross", 0, None), ("DEMAGNIFY", "magnify", 0, "minus"),
    ("DRAWCENTER", "cross", 0, "dot"), ("EYEDROPPER", "dropper", 0, None), ("FLOORPLAIN", "cross", 0, "hhoriz"),
    ("FORPULL", "arrow", 0, "arrowup"), ("FORPUSH", "arrow", 0, "arrowdown"), ("GRIDCURSOR", "cross", 0, "square"),
    ("HAND", "hand", 0, None), ("HMOVE", "double", 0, None), ("HORILINE", "line", 0, None), ("IBEAM", "ibeam", 0, None),
    ("IBEAM45", "ibeam", 45, None), ("IBEAM90", "ibeam", 90, None), ("IBEAM135", "ibeam", 135, None),
    ("IBEAM180", "ibeam", 180, None), ("IBEAM225", "ibeam", 225, None), ("IBEAM270", "ibeam", 270, None),
    ("IBEAM315", "ibeam", 315, None), ("KNIFE", "scissors", 0, None), ("LASSO", "lasso", 0, None),
    ("LEFTSIDE", "side", -1, None), ("MAGNIFY", "magnify", 0, "plus"), ("MOVE", "move4", 0, None),
    ("MOVECENTERHND", "move4", 0, "dot"), ("MOVEHND", "arrow", 0, "square"), ("NOMAGNIFY", "magnify", 0, None),
    ("OPTCOPY", "arrow", 0, "plus"), ("OPTGRIDCURSOR", "cross", 0, "plus"), ("OPTMOVEHND", "arrow", 0, "hollow"),
]
CURSORS += [(f"OPTROTATEHND{i}", "rotate", angle_of(i), "plus") for i in range(1, 9)]
CURSORS += [
    ("OPTSCALEHNDD", "double", 45, "plus"), ("OPTSCALEHNDU", "double", 135, "plus"), ("OPTSCALEHNDX", "double", 0, "plus"),
    ("OPTSCALEHNDY", "double", 90, "plus"), ("OPTSKEWHNDH", "skew", 0, "plus"), ("OPTSKEWHNDV", "skew", 1, "plus"),
    ("PAGEDUP", "page", 0, "copy"), ("PAGEMOVEWITHOUT", "page", 0, "x"), ("PAGETOOL", "page", 0, None), ("PEN", "pen", 0, None),
    ("PENCIL", "pencil", 0, None), ("PENCLOSEPATH", "pen", 0, "circle"), ("PENCONTINUEPATH", "pen", 0, "slash"),
    ("PENDELETEPOINT", "pen", 0, "minus"), ("PENEDITBCP", "pen", 0, "caret"), ("PENINSERTPOINT", "pen", 0, "plus"),
    ("PENMERGEPATHS", "pen", 0, "path"), ("PENRETRACTBCP", "pen", 0, "tri"), ("PENSELECTPOINT", "pen", 0, "hollow"),
    ("PENSTARTPATH", "pen", 0, "x"), ("PLACE1", "arrow", 0, "one"), ("PLACE2", "arrow", 0, "two"),
    ("PRINTAREA", "cross", 0, "corner"), ("PRINTAREAGO", "cross", 0, "go"), ("PULLNOW", "hand", 0, "arrowup"),
    ("PUSHNOW", "hand", 0, "arrowdown"), ("QUICKCOPY", "arrow", 0, "two"), ("RIGHTSIDE", "side", 1, None),
]
CURSORS += [(f"ROTATEHND{i}", "rotate", angle_of(i), None) for i in range(1, 9)]
CURSORS += [
    ("SCALEHNDD", "double", 45, None), ("SCALEHNDU", "double", 135, None), ("SCALEHNDX", "double", 0, None),
    ("SCALEHNDY", "double", 90, None), ("SKEWHNDH", "skew", 0, None), ("SKEWHNDV", "skew", 1, None),
    ("SNAPHORIZ", "cross", 0, "hhoriz"), ("SNAPOBJ", "cross", 0, "square"), ("SNAPPOINT", "cross", 0, "dot"),
    ("SNAPVERT", "cross", 0, "hvert"), ("STAR", "star", 0, None), ("SUBSELECT", "arrow", 0, "hollow"),
    ("TRACE", "cross", 0, "path"), ("TRACEAS", "cross", 0, "tri"), ("TRACENOW", "cross", 0, "go"),
    ("VANISHINGPT", "cross", 0, "caret"), ("VMOVE", "double", 90, None), ("WILLAPPEND", "pen", 0, "arrowright"),
    ("WILLCLOSE", "pen", 0, "circle"), ("WILLEXTEND", "pen", 0, "bar"), ("WILLINSERT", "pen", 0, "plus"),
    ("WILLSTART", "pen", 0, "x"),
]
assert len(CURSORS) == 100 and len({c[0] for c in CURSORS}) == 100
NUMBERED = list(range(1000, 1023)) + list(range(1050, 1064)) + list(range(32600, 32603))

def draw(path, cmds):
    args = ["convert", "-size", "32x32", "xc:none", "-fill", "black", "-stroke", "white", "-strokewidth", "1"]
    for c in cmds:
        if c.startswith("fill "):
            args += ["-fill", c[5:]]
        elif c.startswith("stroke "):
            args += ["-stroke", c[7:]]
        elif c.startswith("sw "):
            args += ["-strokewidth", c[3:]]
        else:
            args += ["-draw", c]
    args.append("PNG32:" + path)
    subprocess.run(args, check=True)

lines = ["# The program's cursors, drawn by cursors/draw.py: named cursors first,",
         "# then the numbered ones. Hotspots are the shapes' points."]
for name, kind, arg, mark in CURSORS:
    cmds, (hx, hy) = base(kind, arg)
    draw(f"{name.lower()}.png", cmds + badge(mark))
    lines.append(f"cursor {name} file cursors/{name.lower()}.png hotspot {hx} {hy}")
for i, n in enumerate(NUMBERED):
    kind = "arrow" if n < 1050 else "cross" if n < 32600 else "hand"
    cmds, (hx, hy) = base(kind)
    draw(f"c{n}.png", cmds + badge(f"bits{i % 63 + 1}"))
    lines.append(f"cursor {n} file cursors/c{n}.png hotspot {hx} {hy}")
with open(OUT, "w") as f:
    f.write("\n".join(lines) + "\n")
