#!/usr/bin/env python3
"""Runs scripts/check_layers.py on the small trees in tests/data/layers."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(SOURCE, 'scripts', 'check_layers.py')
FIXTURES = os.path.join(SOURCE, 'tests', 'data', 'layers')


def run(tree):
    result = subprocess.run([sys.executable, CHECK, '--root', os.path.join(FIXTURES, tree)],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout.splitlines()


class LayerCheck(unittest.TestCase):
    def test_downward_includes_pass(self):
        code, lines = run('clean')
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ['layer check: every include runs downward'])

    def test_faults_are_named_with_file_and_line(self):
        code, lines = run('faulty')
        self.assertEqual(code, 1)
        cases = [
            ('upward include', 'Low/Low.cpp:2: Low includes "High/High.h" of High, '
                               'which stands above it in the layer order'),
            ('Qt outside the platform layer', 'High/High.cpp:2: Qt header <QString> outside platform/'),
            ('folder outside the order', 'Stray/Stray.cpp:1: not in any folder of layers.txt'),
            ('circle', 'include circle between folders: High, Low, Mid'),
            ('include closing the circle', '  Low/Low.cpp:2: Low -> High "High/High.h"'),
        ]
        for label, expected in cases:
            with self.subTest(label):
                self.assertIn(expected, lines)

    def test_downward_includes_and_qt_inside_platform_are_not_reported(self):
        _, lines = run('faulty')
        for quiet in ('Mid/Mid.h', 'High/High.h', 'platform/window.h', 'High/High.cpp:1'):
            with self.subTest(quiet):
                self.assertFalse([line for line in lines if line.startswith(quiet)], lines)

    def test_a_folder_listed_twice_is_refused(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'cmake'))
            with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
                f.write('Low\nLow\n')
            result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn('listed twice', result.stderr + result.stdout)


if __name__ == '__main__':
    unittest.main()
