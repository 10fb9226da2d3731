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
            ('a plug-in including the program', 'plugins/bad/Bad.c:2: the plug-in includes "Low/Low.h", '
                                                 'which is neither its own nor a plug-in interface header'),
        ]
        for label, expected in cases:
            with self.subTest(label):
                self.assertIn(expected, lines)

    def test_downward_includes_and_qt_inside_platform_are_not_reported(self):
        _, lines = run('faulty')
        for quiet in ('Mid/Mid.h', 'High/High.h', 'platform/window.h', 'High/High.cpp:1', 'plugins/good',
                      'plugins/bad/Bad.c:1'):
            with self.subTest(quiet):
                self.assertFalse([line for line in lines if line.startswith(quiet)], lines)

    def test_graph_counts_includes_between_folders(self):
        result = subprocess.run([sys.executable, CHECK, '--root', os.path.join(FIXTURES, 'faulty'), '--graph'],
                                capture_output=True, text=True, check=False)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[:3], ['High -> Mid 1', 'Low -> High 1 (upward)', 'Mid -> Low 1'])
        only = subprocess.run([sys.executable, CHECK, '--root', os.path.join(FIXTURES, 'faulty'), '--graph', 'Mid'],
                              capture_output=True, text=True, check=False).stdout.splitlines()
        self.assertFalse([line for line in only if ' -> ' in line and not line.startswith(' ')], only)

    def test_a_folder_listed_twice_is_refused(self):
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'cmake'))
            with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
                f.write('Low\nLow\n')
            result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn('listed twice', result.stderr + result.stdout)

    def test_sub_folders_are_layers_of_their_own(self):
        """A file belongs to the deepest listed folder holding it: the
        sub-folders of a listed folder are ordered among themselves and
        below the files directly in it."""
        import tempfile

        def tree(root, files):
            os.makedirs(os.path.join(root, 'cmake'))
            with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
                f.write('Base\nText/content\nText/lines\nText\n')
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as f:
                    f.write(text)
            result = subprocess.run([sys.executable, CHECK, '--root', root], capture_output=True, text=True)
            return result.returncode, result.stdout.splitlines()

        downward = {
            'Base/Base.h': '#pragma once\n',
            'Text/content/Tags.h': '#include "Base/Base.h"\n',
            # Deeper than any listed folder: still Text/content.
            'Text/content/deep/Store.h': '#include "Text/content/Tags.h"\n',
            'Text/lines/Line.h': '#include "Text/content/deep/Store.h"\n',
            'Text/Text.cpp': '#include "Text/lines/Line.h"\n#include "Text/content/Tags.h"\n',
        }
        with tempfile.TemporaryDirectory() as root:
            code, lines = tree(root, downward)
            self.assertEqual(code, 0, lines)
        circle = dict(downward)
        circle['Text/content/Tags.h'] = '#include "Text/lines/Line.h"\n'
        circle['Text/lines/Line.h'] = '#include "Text/content/deep/Store.h"\n#include "Text/Text.h"\n'
        circle['Text/Text.h'] = '#pragma once\n'
        with tempfile.TemporaryDirectory() as root:
            code, lines = tree(root, circle)
            self.assertEqual(code, 1)
            for label, expected in [
                ('sub-folder above its sibling',
                 'Text/content/Tags.h:1: Text/content includes "Text/lines/Line.h" of Text/lines, '
                 'which stands above it in the layer order'),
                ('sub-folder including its parent folder\'s own files',
                 'Text/lines/Line.h:2: Text/lines includes "Text/Text.h" of Text, '
                 'which stands above it in the layer order'),
                ('circle through the sub-folders and their parent',
                 'include circle between folders: Text, Text/content, Text/lines'),
                ('includes closing it', '  Text/content/Tags.h:1: Text/content -> Text/lines "Text/lines/Line.h"'),
                ('and the one to the parent', '  Text/lines/Line.h:2: Text/lines -> Text "Text/Text.h"'),
            ]:
                with self.subTest(label):
                    self.assertIn(expected, lines)


if __name__ == '__main__':
    unittest.main()
