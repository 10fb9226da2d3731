#!/usr/bin/env python3
"""Every kerning pair of a font file among the cp1252 codes, through fontTools.

Usage: kern_oracle.py FONTFILE [kern|gpos]

Prints "upem N", then "pair A B UNITS" for every pair of cp1252 codes 32..255
that the font maps whose amount is not 0: from the legacy 'kern' table
(format 0 subtables) with "kern", from the GPOS "kern" feature's pair
adjustments (glyph pairs and class pairs) with "gpos". Without a source the
'kern' table when the font has one, else GPOS, as a font system picks them.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fontTools.ttLib import TTFont  # noqa: E402

from font_oracle import cp1252, gpos_kern, kern_table  # noqa: E402


def main():
    font = TTFont(sys.argv[1])
    source = sys.argv[2] if len(sys.argv) > 2 else ("kern" if "kern" in font else "gpos")
    amount = kern_table if source == "kern" else gpos_kern
    print("upem", font["head"].unitsPerEm)
    cmap = font.getBestCmap()
    glyph_of = {}
    for code in range(32, 256):
        ch = cp1252(code)
        if ch is not None and ord(ch) in cmap:
            glyph_of[code] = cmap[ord(ch)]
    for a, left in glyph_of.items():
        for b, right in glyph_of.items():
            units = amount(font, left, right)
            if units:
                print("pair", a, b, units)


if __name__ == "__main__":
    main()
