#!/usr/bin/env python3
"""Independent readings of a font file for the font tests, through fontTools.

Usage: font_oracle.py FONTFILE [PAIR ...]   (a pair is two characters, "AV")
       font_oracle.py FONTFILE --glyph C      (also the stored points of C)

Prints one fact per line:
  upem N / winAscent N / winDescent N / xAvgCharWidth N / psname NAME
  advance CODE UNITS       for every cp1252 code 32..255 the font maps
  kern A B UNITS           legacy 'kern' table amount of each asked pair
  gpos A B UNITS           GPOS "kern" pair adjustment of each asked pair
  (A, B are cp1252 codes; a pair the table lacks prints 0)
  contour / point X Y ON   the 'glyf' points of the asked glyph, per contour
"""
import sys

from fontTools.ttLib import TTFont


def cp1252(code):
    try:
        return bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return None


def kern_table(font, left, right):
    if "kern" not in font:
        return 0
    for sub in font["kern"].kernTables:
        if getattr(sub, "format", 0) == 0 and (left, right) in sub.kernTable:
            return sub.kernTable[(left, right)]
    return 0


def value_x(value):
    return (getattr(value, "XAdvance", 0) or 0) if value is not None else 0


def value_placement(value):
    return (getattr(value, "XPlacement", 0) or 0) if value is not None else 0


def pair_pos(sub, left, right):
    """The (first advance, second placement) of one PairPos subtable, or None."""
    if left not in sub.Coverage.glyphs:
        return None
    if sub.Format == 1:
        pair_set = sub.PairSet[sub.Coverage.glyphs.index(left)]
        for record in pair_set.PairValueRecord:
            if record.SecondGlyph == right:
                return value_x(record.Value1), value_placement(getattr(record, "Value2", None))
        return None
    class1 = sub.ClassDef1.classDefs.get(left, 0)
    class2 = sub.ClassDef2.classDefs.get(right, 0)
    record = sub.Class1Record[class1].Class2Record[class2]
    return value_x(record.Value1), value_placement(getattr(record, "Value2", None))


def gpos_kern(font, left, right):
    if "GPOS" not in font:
        return 0
    table = font["GPOS"].table
    lookups = set()
    for feature in table.FeatureList.FeatureRecord:
        if feature.FeatureTag == "kern":
            lookups.update(feature.Feature.LookupListIndex)
    for index in sorted(lookups):
        lookup = table.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if sub.LookupType != 2:
                continue
            found = pair_pos(sub, left, right)
            if found is not None:
                return found[0] + found[1]
    return 0


def main():
    font = TTFont(sys.argv[1])
    os2 = font["OS/2"]
    print("upem", font["head"].unitsPerEm)
    print("winAscent", os2.usWinAscent)
    print("winDescent", os2.usWinDescent)
    print("xAvgCharWidth", os2.xAvgCharWidth)
    names = font["name"]
    ps = names.getDebugName(6)
    print("psname", ps or "")
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    glyph_of = {}
    for code in range(32, 256):
        ch = cp1252(code)
        if ch is None or ord(ch) not in cmap:
            continue
        glyph_of[code] = cmap[ord(ch)]
        print("advance", code, hmtx[cmap[ord(ch)]][0])
    args = sys.argv[2:]
    if len(args) == 2 and args[0] == "--glyph":
        glyph = font["glyf"][cmap[ord(args[1])]]
        coordinates, ends, flags = glyph.getCoordinates(font["glyf"])
        start = 0
        for end in ends:
            print("contour")
            for i in range(start, end + 1):
                print("point", coordinates[i][0], coordinates[i][1], flags[i] & 1)
            start = end + 1
        args = []
    for pair in args:
        a, b = (c.encode("cp1252")[0] for c in pair)
        if a in glyph_of and b in glyph_of:
            print("kern", a, b, kern_table(font, glyph_of[a], glyph_of[b]))
            print("gpos", a, b, gpos_kern(font, glyph_of[a], glyph_of[b]))


if __name__ == "__main__":
    main()
