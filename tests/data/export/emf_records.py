#!/usr/bin/env python3
"""An independent reader of enhanced metafiles, written from the published
EMF format: reads the file named on the command line and prints one line of
facts per check, or 'error: ...' and exits 1 when the layout is broken.

Printed: 'frame l t r b' (EMR_HEADER rclFrame, 0.01 mm), 'bytes n',
'records n', 'description text', 'types t1,t2,...', 'comments n',
'points x0 y0 x1 y1' (the bounds of every path point in logical units), 'text s'
for each EMR_EXTTEXTOUTW string."""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
if len(data) < 108:
    print('error: short'); sys.exit(1)
rtype, size = struct.unpack_from('<II', data, 0)
if rtype != 1:
    print('error: first record is not EMR_HEADER'); sys.exit(1)
bounds = struct.unpack_from('<4i', data, 8)
frame = struct.unpack_from('<4i', data, 24)
sig, version, nbytes, nrecords = struct.unpack_from('<4I', data, 40)
nhandles, reserved = struct.unpack_from('<HH', data, 56)
ndesc, offdesc, npal = struct.unpack_from('<3I', data, 60)
if sig != 0x464D4520:
    print('error: signature'); sys.exit(1)
if nbytes != len(data):
    print('error: nBytes %d, file %d' % (nbytes, len(data))); sys.exit(1)
print('frame %d %d %d %d' % frame)
print('bytes %d' % nbytes)
if ndesc:
    raw = data[offdesc:offdesc + 2 * ndesc]
    text = raw.decode('utf-16-le')
    if not text.endswith('\0\0'):
        print('error: description not ended by two zeros'); sys.exit(1)
    print('description ' + text.rstrip('\0'))
pos = 0
types = []
comments = 0
xs, ys = [], []
texts = []
while pos < len(data):
    if pos + 8 > len(data):
        print('error: truncated record at %d' % pos); sys.exit(1)
    t, s = struct.unpack_from('<II', data, pos)
    if s < 8 or s % 4 or pos + s > len(data):
        print('error: record %d at %d has size %d' % (t, pos, s)); sys.exit(1)
    types.append(t)
    body = data[pos:pos + s]
    if t == 70:
        n = struct.unpack_from('<I', body, 8)[0]
        if 12 + n > s:
            print('error: comment longer than its record'); sys.exit(1)
        comments += 1
    elif t in (88, 89):  # POLYBEZIERTO16, POLYLINETO16
        n = struct.unpack_from('<I', body, 24)[0]
        if 28 + 4 * n > s:
            print('error: points beyond the record'); sys.exit(1)
        for i in range(n):
            x, y = struct.unpack_from('<hh', body, 28 + 4 * i)
            xs.append(x); ys.append(y)
    elif t == 27:  # MOVETOEX
        x, y = struct.unpack_from('<ii', body, 8)
        xs.append(x); ys.append(y)
    elif t == 84:  # EXTTEXTOUTW
        n, off = struct.unpack_from('<II', body, 44)
        if off + 2 * n > s:
            print('error: text beyond the record'); sys.exit(1)
        texts.append(body[off:off + 2 * n].decode('utf-16-le'))
    elif t == 14 and pos + s != len(data):
        print('error: EMR_EOF before the end'); sys.exit(1)
    pos += s
if types[-1] != 14:
    print('error: no EMR_EOF at the end'); sys.exit(1)
if len(types) != nrecords:
    print('error: nRecords %d, counted %d' % (nrecords, len(types))); sys.exit(1)
print('records %d' % nrecords)
print('types ' + ','.join(str(t) for t in types))
print('comments %d' % comments)
if xs:
    print('points %d %d %d %d' % (min(xs), min(ys), max(xs), max(ys)))
for t in texts:
    print('text ' + t)
