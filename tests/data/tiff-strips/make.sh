#!/bin/sh
# Makes the TIFF fixtures of TiffStripsTest and, for each, ImageMagick's own
# decoding of it as raw 8-bit RGB (NAME.rgb). Needs python3, libtiff's
# tiffcp and ImageMagick. The source is a seeded 37 x 23 picture of blocks
# and noise, so that PackBits finds runs and LZW finds repeats. Colour maps
# hold 8-bit values times 257, which every reader brings back alike.
set -e
cd "$(dirname "$0")"
python3 - <<'PY'
import random
random.seed(33)
w, h = 37, 23
px = bytearray()
for y in range(h):
    for x in range(w):
        base = ((x // 6) * 40 % 256, (y // 5) * 50 % 256, ((x + y) // 7) * 30 % 256)
        noisy = (x * 7 + y * 3) % 5 == 0
        px += bytes((c + random.randrange(60)) % 256 if noisy else c for c in base)
open('source.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + px)
PY
convert source.ppm -compress none rgb-base.tif
tiffcp -c none -r 5 rgb-base.tif rgb-none.tif
tiffcp -c lzw -r 7 rgb-base.tif rgb-lzw.tif
tiffcp -c lzw:2 -r 7 rgb-base.tif rgb-lzw-predictor.tif
tiffcp -c packbits -r 4 rgb-base.tif rgb-packbits.tif
tiffcp -p separate -c none -r 6 rgb-base.tif rgb-separate.tif
tiffcp -p separate -c lzw:2 -r 9 rgb-base.tif rgb-separate-lzw-predictor.tif
tiffcp -p separate -c packbits -r 23 rgb-base.tif rgb-separate-packbits.tif
tiffcp -B -c lzw -r 10 rgb-base.tif rgb-big-endian-lzw.tif
tiffcp -c zip rgb-base.tif rgb-zip.tif
tiffcp -t -w 16 -l 16 -c lzw:2 rgb-base.tif rgb-tiles-lzw-predictor.tif
tiffcp -t -w 32 -l 8 -c packbits rgb-base.tif rgb-tiles-packbits.tif
tiffcp -t -w 16 -l 16 -p separate rgb-base.tif rgb-tiles-separate.tif
convert source.ppm -colorspace gray -depth 8 -compress lzw grey8-lzw.tif
convert source.ppm -colorspace gray -depth 4 -compress none grey4-base.tif
tiffcp -c packbits -r 3 grey4-base.tif grey4-packbits.tif
tiffcp -t -w 16 -l 16 -c none grey4-base.tif grey4-tiles.tif
convert source.ppm -monochrome -type bilevel -depth 1 -compress none bilevel-base.tif
convert source.ppm -monochrome -type bilevel -depth 1 -define quantum:polarity=min-is-white -compress none bilevel-white-is-zero.tif
tiffcp -c packbits -r 8 bilevel-base.tif bilevel-packbits.tif
convert source.ppm -type Palette -compress none palette8-base.tif
tiffcp -c lzw -r 11 palette8-base.tif palette8-lzw.tif
convert source.ppm -colors 12 -depth 8 -type Palette -compress none palette4-base.tif
tiffcp -c packbits -r 5 palette4-base.tif palette4-packbits.tif
rm -f source.ppm rgb-base.tif grey4-base.tif bilevel-base.tif palette8-base.tif palette4-base.tif
for f in *.tif; do convert "$f" -depth 8 "rgb:${f%.tif}.rgb"; done
rm -f rgb-zip.rgb  # refused: nothing to compare
