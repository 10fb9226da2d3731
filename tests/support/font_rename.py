#!/usr/bin/env python3
"""Writes a copy of a font file under another family name, for the font tests.

Usage: font_rename.py SOURCE TARGET FAMILY [--no-kerning | --no-kern-table] [--ps NAME]

The copy's name table names FAMILY (family, full name and PostScript name,
blanks left out of the latter, or NAME with --ps); with --no-kerning its
'kern' and GPOS tables are dropped, with --no-kern-table only its 'kern'
table (its kerning then comes from GPOS alone).
"""
import sys

from fontTools.ttLib import TTFont


def main():
    source, target, family = sys.argv[1:4]
    font = TTFont(source)
    table = font["name"]
    ps = family.replace(" ", "").replace("@", "")
    options = sys.argv[4:]
    if "--ps" in options:
        ps = options[options.index("--ps") + 1]
    for record in table.names:
        if record.nameID in (1, 4, 16):
            record.string = family
        elif record.nameID == 6:
            record.string = ps
        elif record.nameID == 2 or record.nameID == 17:
            record.string = "Regular"
    if "--no-kerning" in options:
        for tag in ("kern", "GPOS"):
            if tag in font:
                del font[tag]
    if "--no-kern-table" in options and "kern" in font:
        del font["kern"]
    font.save(target)


if __name__ == "__main__":
    main()
