#!/usr/bin/env python3
"""Writes the reference tables the character-set tests compare against,
straight from Python's codecs: mac_roman.txt (byte -> character for all 256
bytes) and cp1252.txt (byte -> character, "-" where the code page has none).

Run from this folder:  python3 make_codec_tables.py
"""


def write(name, codec):
    with open(name, "w", encoding="ascii") as f:
        for b in range(256):
            try:
                ch = bytes([b]).decode(codec)
                f.write(f"{b:02X} {ord(ch):04X}\n")
            except UnicodeDecodeError:
                f.write(f"{b:02X} -\n")


write("mac_roman.txt", "mac_roman")
write("cp1252.txt", "cp1252")
