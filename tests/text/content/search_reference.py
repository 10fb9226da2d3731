#!/usr/bin/env python3
"""A reference of find-and-replace matching, written from the rules alone.

Reads one case a line: match-case flag, whole-words flag, the find text's
bytes in hex, the text's code points in hex (comma separated). Writes the
matches a Find followed by Find Next after Find Next meets, as
"start:length" items separated by spaces (the line empty when none): after
a match the search goes on one character further, or past the whole match
with whole words.
"""
import sys

SPACES = {9, 11, 13, 32, 0x2002, 0x2003, 0x2009, 0x2028}
WORD_BREAKS = {9, 11, 13, 31, 32, ord('.'), 173}


def punctuation(c):
    return 33 <= c <= 47 or 58 <= c <= 63 or 91 <= c <= 94 or 123 <= c <= 125 or 161 <= c <= 191


def white(c):
    return not (33 <= c <= 127) and c in SPACES


def digit(c):
    return 48 <= c <= 57


def letter(c):
    if 65 <= c <= 90 or 97 <= c <= 122:
        return True
    return not digit(c) and not white(c) and c not in WORD_BREAKS and not punctuation(c)


def separator(c):
    return not letter(c) and not digit(c)


def fold(c):
    if 65 <= c <= 90 or (0xC0 <= c <= 0xDE and c != 0xD7):
        return c + 32
    return c


CODES = {'t': 9, 'p': 13, 'd': 11, 'n': 0x2028, 'S': 160, 'M': 0x2003, 'N': 0x2002, 'T': 0x2009, '-': 31}


def tokens(find, match_case):
    """The pattern as (kind, value) items: ('char', c) or ('code', letter)."""
    out = []
    i = 0
    while i < len(find):
        c = find[i]
        if c == ord('^') and i + 1 < len(find) and find[i + 1] != 0:
            out.append(('code', chr(find[i + 1])))
            i += 2
            continue
        out.append(('char', c if match_case else fold(c)))
        i += 1
    return out


def in_class(code, c):
    if code == 'w':
        return white(c) and c not in (11, 13, 0x2028)
    if code == '@':
        return True
    if code == '*':
        return letter(c)
    if code == '#':
        return digit(c)
    return c == CODES.get(code, ord(code))


def match_at(pattern, text, s, match_case):
    i = s
    for kind, value in pattern:
        if i >= len(text):
            return None
        c = text[i]
        if kind == 'code':
            if value == 'w' and c == 32 and i + 1 < len(text) and not white(text[i + 1]):
                return None
            if not in_class(value, c):
                return None
            i += 1
            if value == 'w':
                while i < len(text) and in_class('w', text[i]):
                    i += 1
        else:
            if (c if match_case else fold(c)) != value:
                return None
            i += 1
    return i - s


def first_match(pattern, text, match_case, whole):
    s = 0
    while s < len(text):
        taken = match_at(pattern, text, s, match_case) if pattern else None
        if taken:
            end = s + taken
            if not whole or end == len(text) or separator(text[end]):
                return s, taken
        if whole:
            while s < len(text) and not separator(text[s]):
                s += 1
        s += 1
    return None


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        case_flag, whole_flag, find_hex, text_hex = line.split(' ')
        match_case, whole = case_flag == '1', whole_flag == '1'
        find = bytes.fromhex(find_hex)
        text = [int(x, 16) for x in text_hex.split(',')] if text_hex != '-' else []
        pattern = tokens(find, match_case)
        found = []
        position = 0
        while True:
            m = first_match(pattern, text[position:], match_case, whole)
            if not m:
                break
            start, length = position + m[0], m[1]
            found.append('%d:%d' % (start, length))
            position = start + (length if whole else 1)
        print(' '.join(found))


main()
