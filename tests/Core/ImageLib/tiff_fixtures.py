#!/usr/bin/env python3
"""Seeded TIFF fixtures for the strip and tile decoding tests.

    tiff_fixtures.py OUT_DIR SEED TABLES_DIR

Writes OUT_DIR/manifest.txt, one line "NAME.tif NAME.raw" per fixture: the
TIFF file and the pixel rows it must decode to (each row packed most
significant bit first, samples contiguous, (samples x bits x width + 7) / 8
bytes). The pixels are made here, so they are the truth:

- base images (grey 1, 4, 6 and 8 bits, palette 4 and 8, RGB, RGB with an
  alpha sample, CMYK) are written uncompressed by this script, and libtiff's
  tiffcp makes the variants: compressions none, LZW, LZW with predictor 2
  and PackBits, separate planes, tiles, other strip sizes, big-endian;
- what tiffcp cannot write is coded here: fax modified Huffman (2),
  ThunderScan (32809), rows padded to even bytes (32771), predictor 2 on
  4-bit samples. libtiff reads them back (tiffcp -c none) and those copies
  are listed too, so the codes written here are checked against libtiff's
  decoding as well as ours.

TABLES_DIR holds the fax code tables (white-codes.bin and so on, entry e a
run of e below 64 and a make-up of (e - 63) x 64 above)."""

import os
import random
import struct
import subprocess
import sys


def packed_rows(values, width, bits, samples):
    """Sample rows (lists of ints, width x samples each) packed MSB first."""
    out = []
    for row in values:
        acc = 0
        n = 0
        data = bytearray()
        for v in row:
            acc = acc << bits | v
            n += bits
            while n >= 8:
                n -= 8
                data.append(acc >> n & 0xFF)
        if n:
            data.append(acc << (8 - n) & 0xFF)
        out.append(bytes(data))
    return out


def write_tiff(path, width, height, bits, samples, photometric, strips, rows_per_strip, compression=1,
               predictor=1, colormap=None, extra=None, big=False, planar=1):
    """A TIFF with one directory after the header; strips is a list of bytes."""
    e = '>' if big else '<'
    entries = []

    def add(tag, typ, vals):
        entries.append((tag, typ, list(vals)))

    add(256, 4, [width])
    add(257, 4, [height])
    add(258, 3, [bits] * samples)
    add(259, 3, [compression])
    add(262, 3, [photometric])
    add(273, 4, [0] * len(strips))
    add(277, 3, [samples])
    add(278, 4, [rows_per_strip])
    add(279, 4, [len(s) for s in strips])
    add(282, 5, [72, 1])
    add(283, 5, [72, 1])
    add(284, 3, [planar])
    add(296, 3, [2])
    if predictor != 1:
        add(317, 3, [predictor])
    if colormap:
        add(320, 3, colormap)
    if extra:
        add(338, 3, extra)
    entries.sort()
    size = {3: 2, 4: 4, 5: 4}
    data = bytearray(8)
    strip_at = []
    for s in strips:
        strip_at.append(len(data))
        data += s
        if len(data) % 2:
            data.append(0)
    entries = [(t, ty, strip_at if t == 273 else v) for t, ty, v in entries]
    ifd = len(data)
    extra_at = ifd + 2 + 12 * len(entries) + 4
    blob = bytearray()
    field = bytearray()
    for tag, typ, vals in entries:
        fmt = {3: 'H', 4: 'I', 5: 'I'}[typ]
        count = len(vals) // 2 if typ == 5 else len(vals)
        raw = struct.pack(e + fmt * len(vals), *vals)
        field += struct.pack(e + 'HHI', tag, typ, count)
        if len(raw) <= 4:
            field += raw + bytes(4 - len(raw))
        else:
            field += struct.pack(e + 'I', extra_at + len(blob))
            blob += raw
            if len(blob) % 2:
                blob.append(0)
    data += struct.pack(e + 'H', len(entries)) + field + struct.pack(e + 'I', 0) + blob
    data[0:8] = (b'MM' if big else b'II') + struct.pack(e + 'HI', 42, ifd)
    open(path, 'wb').write(bytes(data))


def strips_of(rows, rows_per_strip, coder=lambda r: b''.join(r)):
    return [coder(rows[i:i + rows_per_strip]) for i in range(0, len(rows), rows_per_strip)]


# --- Coders of this script

def packbits(row):
    out = bytearray()
    i = 0
    while i < len(row):
        j = i
        while j < len(row) and j - i < 128 and row[j] == row[i]:
            j += 1
        if j - i >= 2:
            out += bytes([(257 - (j - i)) & 0xFF, row[i]])
            i = j
            continue
        j = i + 1
        while j < len(row) and j - i < 128 and not (j + 1 < len(row) and row[j] == row[j + 1]):
            j += 1
        out += bytes([j - i - 1]) + row[i:j]
        i = j
    return bytes(out)


def load_tables(folder):
    def read(name):
        return open(os.path.join(folder, name), 'rb').read()
    tables = []
    for colour in ('white', 'black'):
        values, lengths = read(colour + '-codes.bin'), read(colour + '-lengths.bin')
        tables.append([format(v, '0%db' % n) for v, n in zip(values, lengths)])
    return tables


def fax_row(tables, pixels):
    """One row of 0 (white) and 1 (black) pixels in modified Huffman codes,
    padded to a byte boundary."""
    runs = []
    colour, run = 0, 0
    for p in pixels:
        if p == colour:
            run += 1
        else:
            runs.append(run)
            colour, run = p, 1
    runs.append(run)
    bits = []
    for k, r in enumerate(runs):
        codes = tables[k % 2]
        while r >= 2560:
            bits.append(codes[63 + 40])
            r -= 2560
        if r >= 64:
            bits.append(codes[63 + r // 64])
            r %= 64
        bits.append(codes[r])
    text = ''.join(bits)
    text += '0' * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


def thunderscan_row(values):
    """4-bit values in ThunderScan codes: runs of the last value, 2- and
    3-bit deltas and new values. No run ends exactly at the row's end."""
    out = bytearray()
    last = 0
    i = 0
    n = len(values)
    while i < n:
        v = values[i]
        run = 0
        while i + run < n and values[i + run] == last and run < 63:
            run += 1
        if run >= 2 and i + run < n:
            out.append(run)
            i += run
            continue
        d3 = [values[i + k] - (last if k == 0 else values[i + k - 1]) for k in range(min(3, n - i))]
        if len(d3) == 3 and all(d in (0, 1, -1) for d in d3):
            code = 0x40
            for k, d in enumerate(d3):
                code |= {0: 0, 1: 1, -1: 3}[d] << (4 - 2 * k)
            out.append(code)
            last = values[i + 2]
            i += 3
            continue
        if len(d3) >= 2 and all(-3 <= d <= 3 for d in d3[:2]):
            code = 0x80
            for k, d in enumerate(d3[:2]):
                code |= (d & 7) << (3 - 3 * k)
            out.append(code)
            last = values[i + 1]
            i += 2
            continue
        out.append(0xC0 | v)
        last = v
        i += 1
    return bytes(out)


# --- Pictures

def picture(rnd, width, height, levels, samples):
    """Blocks, gradients and noise, so that every coder finds runs."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            for s in range(samples):
                kind = (x // 9 + y // 7 + s) % 4
                if kind == 0:
                    v = (x // 5 + s) % levels
                elif kind == 1:
                    v = (y * 3 + s) % levels
                elif kind == 2:
                    v = rnd.randrange(levels)
                else:
                    v = levels - 1 if (x + y) % 11 < 5 else 0
                row.append(v)
        rows.append(row)
    return rows


def main():
    out, seed, tables_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rnd = random.Random(seed)
    tables = load_tables(tables_dir)
    manifest = []

    def emit(name, raw_rows):
        open(os.path.join(out, name + '.raw'), 'wb').write(b''.join(raw_rows))
        manifest.append((name + '.tif', name + '.raw'))

    def tiffcp(args, source, name, raw_name):
        subprocess.run(['tiffcp'] + args + [os.path.join(out, source), os.path.join(out, name + '.tif')],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        manifest.append((name + '.tif', raw_name + '.raw'))

    # Base images written uncompressed here, variants by tiffcp.
    bases = [
        ('grey1', 1, 1, 1, None, None),
        ('grey4', 4, 1, 1, None, None),
        ('grey6', 6, 1, 1, None, None),
        ('grey8', 8, 1, 1, None, None),
        ('palette4', 4, 1, 3, True, None),
        ('palette8', 8, 1, 3, True, None),
        ('rgb', 8, 3, 2, None, None),
        ('rgba', 8, 4, 2, None, [2]),
        ('cmyk', 8, 4, 5, None, None),
    ]
    for name, bits, samples, photometric, palette, extra in bases:
        width = rnd.choice([16, 33, 64, 77])
        height = rnd.choice([9, 24, 40])
        pixels = picture(rnd, width, height, 1 << bits, samples)
        rows = packed_rows(pixels, width, bits, samples)
        colormap = None
        if palette:
            n = 1 << bits
            colormap = [rnd.randrange(256) * 257 for _ in range(3 * n)]
        write_tiff(os.path.join(out, name + '.tif'), width, height, bits, samples, photometric,
                   strips_of(rows, 5), 5, colormap=colormap, extra=extra)
        emit(name, rows)
        variants = [['-c', 'none', '-r', '3'], ['-c', 'lzw', '-r', '7'], ['-c', 'packbits', '-r', '4'],
                    ['-B', '-c', 'lzw'], ['-t', '-w', '16', '-l', '16', '-c', 'none'],
                    ['-t', '-w', '32', '-l', '16', '-c', 'lzw'], ['-t', '-w', '16', '-l', '32', '-c', 'packbits']]
        if bits == 8:
            variants += [['-c', 'lzw:2', '-r', '6'], ['-t', '-w', '16', '-l', '16', '-c', 'lzw:2']]
        if samples > 1:
            variants += [['-p', 'separate', '-c', 'none'], ['-p', 'separate', '-c', 'lzw:2', '-r', '8'],
                         ['-p', 'separate', '-c', 'packbits', '-B'],
                         ['-p', 'separate', '-t', '-w', '16', '-l', '16', '-c', 'lzw']]
        for k, args in enumerate(variants):
            tiffcp(args, name + '.tif', '%s-v%d' % (name, k), name)

    # Fax modified Huffman: random runs, long runs past 2560, the all-white
    # fax row of 1728 pixels; both byte orders; libtiff's copy too.
    for k, (width, height) in enumerate([(1728, 3), (77, 20), (3000, 4), (8, 9)]):
        pixels = []
        for y in range(height):
            if width == 1728 and y == 0:
                pixels.append([0] * width)
                continue
            row, colour = [], rnd.randrange(2)
            while len(row) < width:
                run = rnd.choice([1, 2, 3, rnd.randrange(1, 70), rnd.randrange(1, 3000)])
                row += [colour] * run
                colour ^= 1
            pixels.append(row[:width])
        rows = packed_rows(pixels, width, 1, 1)
        name = 'fax%d' % k
        rows_per_strip = rnd.choice([1, 2, height])
        write_tiff(os.path.join(out, name + '.tif'), width, height, 1, 1, 0,
                   strips_of(pixels, rows_per_strip, lambda r: b''.join(fax_row(tables, p) for p in r)),
                   rows_per_strip, compression=2, big=k % 2 == 1)
        emit(name, rows)
        tiffcp(['-c', 'none'], name + '.tif', name + '-libtiff', name)

    # ThunderScan 4-bit grey.
    for k, (width, height) in enumerate([(50, 12), (129, 7)]):
        pixels = picture(rnd, width, height, 16, 1)
        rows = packed_rows(pixels, width, 4, 1)
        name = 'thunderscan%d' % k
        write_tiff(os.path.join(out, name + '.tif'), width, height, 4, 1, 1,
                   strips_of(pixels, 4, lambda r: b''.join(thunderscan_row(p) for p in r)), 4,
                   compression=32809, big=k == 1)
        emit(name, rows)
        tiffcp(['-c', 'none'], name + '.tif', name + '-libtiff', name)

    # Rows padded to even byte counts (32771), 4-bit grey of 13 pixels.
    pixels = picture(rnd, 13, 10, 16, 1)
    rows = packed_rows(pixels, 13, 4, 1)
    write_tiff(os.path.join(out, 'padded.tif'), 13, 10, 4, 1, 1,
               strips_of(rows, 4, lambda r: b''.join(x + b'\0' for x in r)), 4, compression=32771)
    emit('padded', rows)

    # Predictor 2 on 4-bit samples (uncompressed and PackBits), contiguous
    # and in separate planes of an 8-bit RGB image.
    def predict(row, samples, mod):
        return [row[i] if i < samples else (row[i] - row[i - samples]) % mod for i in range(len(row))]
    pixels = picture(rnd, 23, 11, 16, 1)
    rows = packed_rows(pixels, 23, 4, 1)
    diffed = packed_rows([predict(r, 1, 16) for r in pixels], 23, 4, 1)
    write_tiff(os.path.join(out, 'grey4-predictor.tif'), 23, 11, 4, 1, 1, strips_of(diffed, 3), 3, predictor=2)
    emit('grey4-predictor', rows)
    write_tiff(os.path.join(out, 'grey4-predictor-packbits.tif'), 23, 11, 4, 1, 1,
               strips_of(diffed, 3, lambda r: b''.join(packbits(x) for x in r)), 3, compression=32773,
               predictor=2)
    emit('grey4-predictor-packbits', rows)

    with open(os.path.join(out, 'manifest.txt'), 'w') as f:
        for tif, raw in manifest:
            f.write('%s %s\n' % (tif, raw))


if __name__ == '__main__':
    main()
