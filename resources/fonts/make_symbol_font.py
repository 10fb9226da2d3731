#!/usr/bin/env python3
"""Writes "Inkwright X Symbols", the marker font of the text editor window.

With show invisibles on, the text editor window shows a grey marker glyph
before every invisible character. The markers are the glyphs of this font at
the codes below (its cmap maps the plain character codes):

  33 "!"  tab                   right arrow
  34 '"'  space                 middle dot
  35 "#"  thin space            short raised bar
  36 "$"  en space              small open box
  37 "%"  em space              wide open box
  38 "&"  no-break space        small ring (degree sign)
  39 "'"  paragraph end         pilcrow
  40 "("  line separator        bent arrow with a bar
  41 ")"  line break            bent arrow
  45 "-"  discretionary hyphen  hyphen with a hook

The build runs it (CMake) into <program folder>/Fonts; the program registers
the font with fontconfig and Qt when it starts.

Run: /usr/bin/python3 resources/fonts/make_symbol_font.py OUTPUT.ttf
(Debian's python3 with python3-fonttools.)
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Inkwright X Symbols"
UPEM = 1000
ASCENT, DESCENT = 800, 200


def rect(pen, x0, y0, x1, y1):
    # Clockwise (TrueType's filled direction; y points up).
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def polygon(pen, points):
    # Points given counter-clockwise are reversed: every contour fills.
    area = sum(points[i][0] * points[(i + 1) % len(points)][1] -
               points[(i + 1) % len(points)][0] * points[i][1] for i in range(len(points)))
    if area > 0:
        points = list(reversed(points))
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def circle(pen, cx, cy, r, clockwise=True, steps=16):
    pts = [(round(cx + r * math.cos(2 * math.pi * i / steps)),
            round(cy + r * math.sin(2 * math.pi * i / steps))) for i in range(steps)]
    pts = list(reversed(pts)) if clockwise else pts  # the angles run counter-clockwise
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def ring(pen, cx, cy, r, width):
    circle(pen, cx, cy, r, clockwise=True)
    circle(pen, cx, cy, r - width, clockwise=False)  # the hole


def open_box(pen, x0, x1, y0, y1, t):
    # A box open at the top: floor and two sides.
    rect(pen, x0, y0, x1, y0 + t)
    rect(pen, x0, y0, x0 + t, y1)
    rect(pen, x1 - t, y0, x1, y1)


def tab(pen):  # right arrow
    rect(pen, 80, 300, 560, 380)
    polygon(pen, [(520, 160), (760, 340), (520, 520)])


def space(pen):  # middle dot
    circle(pen, 250, 340, 70)


def thin_space(pen):  # short raised bar
    rect(pen, 120, 220, 180, 460)


def en_space(pen):
    open_box(pen, 80, 420, 120, 320, 50)


def em_space(pen):
    open_box(pen, 80, 820, 120, 320, 50)


def nbsp(pen):  # degree-like ring
    ring(pen, 250, 560, 110, 45)


def pilcrow(pen):
    circle(pen, 330, 560, 170)
    rect(pen, 380, -40, 450, 730)
    rect(pen, 540, -40, 610, 730)
    rect(pen, 330, 660, 660, 730)


def bent_arrow(pen):  # down from the right, then left to the head
    rect(pen, 560, 220, 630, 640)
    rect(pen, 240, 220, 630, 290)
    polygon(pen, [(260, 90), (60, 255), (260, 420)])


def line_separator(pen):
    bent_arrow(pen)
    rect(pen, 40, 60, 90, 450)


def disc_hyphen(pen):  # hyphen with a hook
    rect(pen, 80, 300, 440, 370)
    rect(pen, 380, 180, 440, 370)


MARKERS = {
    33: ("marker.tab", 840, tab),
    34: ("marker.space", 500, space),
    35: ("marker.thinspace", 300, thin_space),
    36: ("marker.enspace", 500, en_space),
    37: ("marker.emspace", 900, em_space),
    38: ("marker.nbsp", 500, nbsp),
    39: ("marker.paragraph", 720, pilcrow),
    40: ("marker.lineseparator", 700, line_separator),
    41: ("marker.linebreak", 700, bent_arrow),
    45: ("marker.dischyphen", 520, disc_hyphen),
}


def glyph(draw):
    pen = TTGlyphPen(None)
    if draw:
        draw(pen)
    return pen.glyph()


def build(path):
    order = [".notdef", "space"] + [MARKERS[c][0] for c in sorted(MARKERS)]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {32: "space"}
    cmap.update({c: MARKERS[c][0] for c in MARKERS})
    fb.setupCharacterMap(cmap)

    glyphs = {".notdef": glyph(None), "space": glyph(None)}
    metrics = {".notdef": (500, 0), "space": (500, 0)}
    for c in sorted(MARKERS):
        name, advance, draw = MARKERS[c]
        g = glyph(draw)
        glyphs[name] = g
        metrics[name] = (advance, 0)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    for name in order:
        advance, _ = metrics[name]
        g = glyf[name]
        g.recalcBounds(glyf)
        metrics[name] = (advance, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " Regular",
        "fullName": FAMILY,
        "psName": "InkwrightXSymbols-Regular",
        "version": "Version 1.000",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, fsType=0,
                achVendID="IWRT", usWeightClass=400)
    fb.setupPost()
    fb.font.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_symbol_font.py OUTPUT.ttf")
    build(sys.argv[1])
