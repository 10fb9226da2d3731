#!/usr/bin/env python3
"""Writes the tone table of grey maps as the program's raw data 301, id 5:
201 bytes, entry v the level of the 0 to 200 scale that a grey-map level v
is written as (tag 32771 of written TIFF files). The levels are kept as
they are: the grey map a user sets in the image grey-map dialog is the one
the file carries, so a file written and read again shows the same tones.
Run from this folder."""

if __name__ == "__main__":
    table = bytes(range(201))
    assert len(table) == 201 and max(table) <= 200
    open("grey-tones.bin", "wb").write(table)
