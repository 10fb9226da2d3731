#!/usr/bin/env python3
"""Fails when a hook installer that the running program never calls is not
on the allow-list.

scripts/unwired_hooks.py names every installer (SetFooHook, SetBarNotifier...)
that only tests, benchmarks or fuzz targets call. Each such name must either
be wired where the program starts or where its owner is made, be renamed
...ForTesting when it is a seam for tests only, or wait on the allow-list
(scripts/unwired_hooks_allowed.txt) with the part of the program it waits
for. The list only shrinks: a name on it that the program now installs is
reported too, so that its line is removed with the change that wires it.

Usage: check_unwired_hooks.py [--root DIR]
Exit status 0 when every unwired name is allowed and every allowed name is
still unwired, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_allowed(path):
    allowed = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            name, _, reason = text.partition(' ')
            if not reason.strip():
                raise SystemExit(f'{path}:{number}: {name} has no reason')
            if name in allowed:
                raise SystemExit(f'{path}:{number}: {name} listed twice')
            allowed[name] = reason.strip()
    return allowed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.dirname(HERE))
    parser.add_argument('--allowed', default=None)
    args = parser.parse_args()
    allowed_path = args.allowed or os.path.join(args.root, 'scripts', 'unwired_hooks_allowed.txt')
    allowed = read_allowed(allowed_path)
    result = subprocess.run([sys.executable, os.path.join(HERE, 'unwired_hooks.py')],
                            cwd=args.root, capture_output=True, text=True, check=True)
    unwired = [line.strip() for line in result.stdout.splitlines() if line.strip()]
    failed = False
    for name in unwired:
        if name not in allowed:
            print(f'unwired hook installer: {name} (install it where the program starts, '
                  f'rename it ...ForTesting, or list it with its reason in {allowed_path})')
            failed = True
    for name in sorted(set(allowed) - set(unwired)):
        print(f'{name} is wired now: remove its line from {allowed_path}')
        failed = True
    if not failed:
        print(f'hook check: {len(unwired)} installers wait on the allow-list, none unexplained')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
