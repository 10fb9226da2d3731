"""pyphen's break positions without its needless lookups.

pyphen looks up every substring of a word up to its dictionary's longest
pattern (hyph_de_DE.dic: 40 characters), so almost all of its time goes on
substrings no pattern starts with. `Points` walks the same patterns, parsed
by pyphen, in the same order with the same merge, and stops extending a
substring once no pattern begins with it: the same positions at a fraction
of the lookups. Every `check_every`-th word is also given to pyphen itself
and the run ends with an error where the two differ, so the oracle stays
pyphen's.
"""
import sys


class Points:
    def __init__(self, pyphen_object, check_every=50):
        self.pyphen = pyphen_object
        self.patterns = pyphen_object.hd.patterns
        self.left = pyphen_object.left
        self.right = pyphen_object.right
        # Every beginning of a pattern, mapped to its pattern where it is
        # one (None where it only begins longer ones).
        self.table = {}
        for key in self.patterns:
            for n in range(1, len(key)):
                self.table.setdefault(key[:n], None)
        self.table.update(self.patterns)
        self.check_every = check_every
        self.count = 0

    def positions(self, word):
        pointed = '.%s.' % word.lower()
        size = len(pointed)
        references = [0] * (size + 1)
        table = self.table
        missing = ()
        for i in range(size - 1):
            for j in range(i + 1, size + 1):
                pattern = table.get(pointed[i:j], missing)
                if pattern is missing:
                    break
                if pattern:
                    offset, values = pattern
                    cut = slice(i + offset, i + offset + len(values))
                    references[cut] = map(max, values, references[cut])
        right = len(word) - self.right
        points = [k - 1 for k, value in enumerate(references)
                  if value % 2 and self.left <= k - 1 <= right]
        self.count += 1
        if self.check_every and self.count % self.check_every == 0:
            expected = [int(k) for k in self.pyphen.positions(word)]
            if points != expected:
                sys.stderr.write('pyphen_points differs from pyphen on %r: %r against %r\n' %
                                 (word, points, expected))
                sys.exit(3)
        return points
