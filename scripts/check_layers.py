#!/usr/bin/env python3
"""Checks that the program's includes run only downward along the layer order.

The order is cmake/layers.txt: one source folder a line, lowest first. Every
file under a listed folder belongs to the deepest listed folder that holds it.
The check fails, naming file and line, on:
  - an include of a file in a folder that stands higher in the order;
  - an include circle between folders (reported with the files that close it);
  - a source file of the program outside every listed folder;
  - a Qt header included outside platform/.
Tests, benchmarks and fuzz targets are not part of the program and are not
checked. Exit status 0 when the tree passes, 1 otherwise.

With --graph the check also prints how many includes run from each folder
to each other one (--graph text: only between text and its sub-folders),
one "from -> to count" a line, the upward ones marked.

Usage: check_layers.py [--root DIR] [--layers FILE] [--graph [PREFIX]]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')
# Top-level folders that are not the program's own code.
NOT_PROGRAM = {'tests', 'bench', 'fuzz', 'build', 'cmake', 'scripts', 'resources', '.git', '.ci'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r'^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$')


def read_layers(path):
    layers = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            if text in layers:
                raise SystemExit(f'{path}:{number}: folder {text} listed twice')
            layers.append(text.rstrip('/'))
    return layers


def folder_of(relpath, layers_by_depth):
    for folder in layers_by_depth:
        if relpath == folder or relpath.startswith(folder + '/'):
            return folder
    return None


def program_files(root):
    for top in sorted(os.listdir(root)):
        if top in NOT_PROGRAM or top.startswith('.') or not os.path.isdir(os.path.join(root, top)):
            continue
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')


def resolve(root, including, target):
    """The include's file relative to root: beside the including file first,
    then from the root (the program's one include folder)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target)).replace(os.sep, '/')
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target).replace(os.sep, '/')
    # The platform layer's headers are included as "platform/x.h" from its
    # include folder.
    if target.startswith('platform/'):
        published = os.path.join('platform', 'include', target)
        if os.path.isfile(os.path.join(root, published)):
            return os.path.normpath(published).replace(os.sep, '/')
    return None


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; answers the components of more than one node."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    result = []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


# Plug-ins (plugins/<name>/) link nothing of the program's library: their
# files include their own folder's headers, the plug-ins' shared glue
# (plugins/common/), the plug-in interface headers and system headers only.
PLUGINS = 'plugins'
PLUGIN_INTERFACE = 'Core/Mutant/sdk'
PLUGIN_COMMON = 'plugins/common'


def check_plugin_file(root, relpath):
    own = '/'.join(relpath.split('/')[:2])
    problems = []
    try:
        with open(os.path.join(root, relpath), encoding='utf-8', errors='replace') as f:
            lines = f.readlines()
    except OSError as error:
        return [f'{relpath}:1: cannot read: {error}']
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        kind, target = match.groups()
        if kind == '<':
            if QT_HEADER.match(target):
                problems.append(f'{relpath}:{number}: Qt header <{target}> outside platform/')
            continue
        included = resolve(root, relpath, target)
        if included is None:
            continue
        if not (included.startswith(own + '/') or included.startswith(PLUGIN_INTERFACE + '/') or
                included.startswith(PLUGIN_COMMON + '/')):
            problems.append(f'{relpath}:{number}: the plug-in includes "{target}", '
                            f'which is neither its own nor a plug-in interface header')
    return problems


def check(root, layers_path, graph_out=None):
    layers = read_layers(layers_path)
    rank = {folder: i for i, folder in enumerate(layers)}
    by_depth = sorted(layers, key=lambda f: -f.count('/'))
    problems = []
    edges = {}
    for relpath in program_files(root):
        if relpath.startswith(PLUGINS + '/'):
            problems.extend(check_plugin_file(root, relpath))
            continue
        folder = folder_of(relpath, by_depth)
        if folder is None:
            problems.append(f'{relpath}:1: not in any folder of {os.path.basename(layers_path)}')
            continue
        try:
            with open(os.path.join(root, relpath), encoding='utf-8', errors='replace') as f:
                lines = f.readlines()
        except OSError as error:
            problems.append(f'{relpath}:1: cannot read: {error}')
            continue
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            if kind == '<':
                if QT_HEADER.match(target) and folder != 'platform' and not folder.startswith('platform/'):
                    problems.append(f'{relpath}:{number}: Qt header <{target}> outside platform/')
                continue
            included = resolve(root, relpath, target)
            if included is None:
                continue
            other = folder_of(included, by_depth)
            if other is None or other == folder:
                continue
            edges.setdefault(folder, {}).setdefault(other, []).append((relpath, number, target))
            if rank[other] > rank[folder]:
                problems.append(f'{relpath}:{number}: {folder} includes "{target}" of {other}, '
                                f'which stands above it in the layer order')
    if graph_out is not None:
        graph_out.extend((a, b, len(sites), rank[b] > rank[a])
                         for a, targets in sorted(edges.items()) for b, sites in sorted(targets.items()))
    graph = {a: set(b) for a, b in edges.items()}
    for component in strongly_connected(graph):
        members = set(component)
        problems.append('include circle between folders: ' + ', '.join(component))
        # Name one include of each pair that runs against the order: those
        # close the circle.
        for a in component:
            for b, sites in sorted(edges.get(a, {}).items()):
                if b in members and rank[b] > rank[a]:
                    relpath, number, target = sites[0]
                    more = f' (and {len(sites) - 1} more)' if len(sites) > 1 else ''
                    problems.append(f'  {relpath}:{number}: {a} -> {b} "{target}"{more}')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n', 1)[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--root', default=os.path.dirname(here))
    parser.add_argument('--layers')
    parser.add_argument('--graph', nargs='?', const='', metavar='PREFIX')
    args = parser.parse_args()
    layers_path = args.layers or os.path.join(args.root, 'cmake', 'layers.txt')
    graph = [] if args.graph is not None else None
    problems = check(args.root, layers_path, graph)
    if graph is not None:
        def within(folder):
            return not args.graph or folder == args.graph or folder.startswith(args.graph.rstrip('/') + '/')
        for a, b, count, upward in graph:
            if within(a) and within(b):
                print(f'{a} -> {b} {count}' + (' (upward)' if upward else ''))
    for problem in problems:
        print(problem)
    if problems:
        upward = sum(1 for p in problems if 'stands above it' in p)
        print(f'layer check: {len(problems)} problems ({upward} upward includes)', file=sys.stderr)
        return 1
    print('layer check: every include runs downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
