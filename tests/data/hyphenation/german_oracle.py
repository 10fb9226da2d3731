"""pyphen's break positions for seeded German words, on the full pattern file
and on the patterns a format 7 dictionary holds.

    german_oracle.py <patterns .dic> <count> <seed>

Writes one line a word: the word in code page 850, a tab, the positions pyphen
gives with the patterns that fit (a level up to 7, or a whole word at levels 8
and 9 that becomes an exception; no value more than ten characters into the
pattern; every character in code page 850), a tab, the positions with the
whole file. Two letters are kept on either side. The patterns that fit are
merged by the highest value per position, as the compiler merges duplicates.
pyphen's points are taken through pyphen_points.py (the same patterns and
positions without pyphen's lookups of substrings no pattern starts with,
checked against pyphen itself on every fiftieth word).
"""
import os
import random
import re
import sys
import tempfile

import pyphen

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyphen_points import Points  # noqa: E402

source, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(source, 'rb') as f:
    charset = f.readline().strip().decode('ascii')
    text = f.read().decode(charset)


def split(pattern):
    letters = re.sub(r'\d', '', pattern)
    digits = [0] * (len(letters) + 1)
    j = 0
    for ch in pattern:
        if ch.isdigit():
            digits[j] = int(ch)
        else:
            j += 1
    return letters, digits


def fits(letters, digits):
    try:
        letters.encode('cp850')
    except UnicodeEncodeError:
        return False
    if not all(ch == '.' or ch.isalpha() for ch in letters) or not letters or len(letters) > 63:
        return False
    if max(digits) > 7:
        whole = len(letters) >= 2 and letters[0] == '.' and letters[-1] == '.'
        return whole and all(not d or k <= 31 for k, d in enumerate(digits))
    return not any(digits[11:])


patterns = []
for line in text.split('\n'):
    for w in line.split('%')[0].split('#')[0].split():
        if re.fullmatch(r'[A-Z_-]+(\s*\d+)?', w) or w.isupper() or w.isdigit():
            continue
        patterns.append(w)

kept = {}
for p in patterns:
    letters, digits = split(p)
    if max(digits) == 0 or not fits(letters, digits):
        continue
    old = kept.get(letters, [0] * len(digits))
    kept[letters] = [max(a, b) for a, b in zip(old, digits)]

fd, reduced = tempfile.mkstemp(suffix='.dic')
with os.fdopen(fd, 'w', encoding='utf-8') as f:
    f.write('UTF-8\n')
    for letters, d in kept.items():
        f.write(''.join((str(d[k]) if d[k] else '') + letters[k] for k in range(len(letters))) +
                (str(d[-1]) if d[-1] else '') + '\n')
held = Points(pyphen.Pyphen(filename=reduced, left=2, right=2))
full = Points(pyphen.Pyphen(filename=source, left=2, right=2))
os.remove(reduced)

rng = random.Random(seed)
frags = [re.sub(r'[^a-zäöüß]', '', p) for p in patterns]
frags = [f for f in frags if f]
out = sys.stdout.buffer
for i in range(count):
    if i % 2:
        w = ''.join(rng.choice('abcdefghijklmnopqrstuvwxyzäöüß') for _ in range(rng.randint(4, 63)))
    else:
        w = ''
        while len(w) < 4 or (rng.random() < 0.5 and len(w) < 50):
            w += rng.choice(frags)
        w = w[:63]
    out.write(w.encode('cp850') + b'\t' + ' '.join(map(str, held.positions(w))).encode() + b'\t' +
              ' '.join(map(str, full.positions(w))).encode() + b'\n')
