#!/usr/bin/env python3
"""Writes the envelope presets the program ships with.

The file goes into the default settings (resources/lang/English/Settings/
Envelopes), from which a new user's envelope folder is seeded. Every preset
is an eight-point envelope outline like the default envelope shape: corners
at points 0, 2, 4 and 6 (kind 0) and a smooth point (kind 2) in the middle
of each side. Names start with "___", which marks a built-in preset; the
first built-in entry is the separator the preset list shows between the
user's presets and these.

Layout (little-endian): count, then per preset: name length, name, bounds
(left, top, right, bottom, 16.16), point count P, P point records of 28
bytes (kind s16, marks u8, handle modes u8, anchor, in handle, out handle),
P + 1 fractions (the last 0), four corner indices, built-in flag byte.

Run: python3 scripts/make_envelope_presets.py [output file]
"""
import math
import os
import struct
import sys

ONE = 1 << 16
W, H = 192.0, 96.0  # the outline box in points; y points up

# Sides in outline order: bottom (left to right), right (upwards), top
# (right to left), left (downwards). Per side: (bulge, wave), as fractions
# of the side's length; bulge moves the middle of the side outwards
# (negative: inwards), wave turns the side into an S whose first half goes
# outwards.
PRESETS = [
    ("--------", [(0, 0)] * 4, None),
    ("Rectangle", [(0, 0)] * 4, None),
    ("Arch", [(0, 0), (0, 0), (0.25, 0), (0, 0)], None),
    ("Arc Lower", [(0.25, 0), (0, 0), (0, 0), (0, 0)], None),
    ("Arc", [(-0.2, 0), (0, 0), (0.2, 0), (0, 0)], None),
    ("Bulge", [(0.2, 0), (0.12, 0), (0.2, 0), (0.12, 0)], None),
    ("Pinch", [(-0.15, 0), (-0.1, 0), (-0.15, 0), (-0.1, 0)], None),
    ("Wave", [(0, 0.2), (0, 0), (0, 0.2), (0, 0)], None),
    ("Flag", [(0, 0.12), (0, 0), (0, 0.12), (0, 0)], [(0, 0), (0, -0.1), (0, 0.1), (0, 0)]),
    ("Rise", [(0, 0)] * 4, [(0, 0), (0, 0.3), (0, 0.3), (0, 0)]),
    ("Perspective", [(0, 0)] * 4, [(0, 0), (0, 0), (-0.2, 0), (0.2, 0)]),
]


def fixed(v):
    return int(round(v * ONE))


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def scale(a, s):
    return (a[0] * s, a[1] * s)


def outline(sides, moves):
    """The eight points (in handle, anchor, out handle, kind) of a preset."""
    corners = [(0.0, 0.0), (W, 0.0), (W, H), (0.0, H)]
    if moves:
        corners = [(c[0] + m[0] * W, c[1] + m[1] * H) for c, m in zip(corners, moves)]
    ins = [None] * 8
    outs = [None] * 8
    anchors = [None] * 8
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        v = (b[0] - a[0], b[1] - a[1])
        length = math.hypot(*v)
        n = (v[1] / length, -v[0] / length)  # outwards for this winding
        bulge, wave = sides[i]
        d = bulge * length
        k = wave * length
        t = scale(v, 1 / 6)
        mid = add(add(a, scale(v, 0.5)), scale(n, d))
        anchors[2 * i] = a
        anchors[2 * i + 1] = mid
        # A bulge is a parabola through the middle point; a wave an S that
        # crosses the side's line at its middle.
        outs[2 * i] = add(add(a, t), scale(n, 2 * d / 3 + k))
        ins[2 * i + 1] = add(add(mid, scale(t, -1)), scale(n, k))
        outs[2 * i + 1] = add(add(mid, t), scale(n, -k))
        ins[(2 * i + 2) % 8] = add(add(b, scale(t, -1)), scale(n, 2 * d / 3 - k))
    return [(ins[j], anchors[j], outs[j], 0 if j % 2 == 0 else 2) for j in range(8)]


def bounds(points):
    """The exact box of the outline: anchors and the extremes of every
    segment, where the derivative of a coordinate is 0."""
    xs, ys = [], []
    for j in range(8):
        p0 = points[j][1]
        c1 = points[j][2]
        c2 = points[(j + 1) % 8][0]
        p3 = points[(j + 1) % 8][1]
        for axis, into in ((0, xs), (1, ys)):
            a0, a1, a2, a3 = p0[axis], c1[axis], c2[axis], p3[axis]
            into += [a0, a3]
            # B'(u)/3 = A u^2 + B u + C
            A = -a0 + 3 * a1 - 3 * a2 + a3
            B = 2 * (a0 - 2 * a1 + a2)
            C = a1 - a0
            roots = []
            if abs(A) < 1e-12:
                if abs(B) > 1e-12:
                    roots.append(-C / B)
            else:
                disc = B * B - 4 * A * C
                if disc >= 0:
                    r = math.sqrt(disc)
                    roots += [(-B + r) / (2 * A), (-B - r) / (2 * A)]
            for u in roots:
                if 0 < u < 1:
                    into.append((1 - u) ** 3 * a0 + 3 * u * (1 - u) ** 2 * a1 + 3 * u * u * (1 - u) * a2 +
                                u ** 3 * a3)
    return min(xs), min(ys), max(xs), max(ys)


def record(name, sides, moves):
    points = outline(sides, moves)
    raw = ("___" + name).encode("ascii")
    out = struct.pack("<i", len(raw)) + raw
    out += struct.pack("<4i", *(fixed(v) for v in bounds(points)))
    out += struct.pack("<i", len(points))
    for pin, anchor, pout, kind in points:
        out += struct.pack("<hBB", kind, 3, 0)
        out += struct.pack("<6i", fixed(anchor[0]), fixed(anchor[1]), fixed(pin[0]), fixed(pin[1]),
                           fixed(pout[0]), fixed(pout[1]))
    out += struct.pack("<9i", *([ONE // 2] * 8 + [0]))
    out += struct.pack("<4i", 0, 2, 4, 6)
    out += struct.pack("<B", 1)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "resources", "lang", "English", "Settings", "Envelopes", "Envelope Presets.dat")
    data = struct.pack("<i", len(PRESETS)) + b"".join(record(*p) for p in PRESETS)
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
