#!/usr/bin/env python3
"""An independent reader of PWG raster: checks the sync word, decodes every
page's header and lines (written from the public format description) and
writes each page's pixels to <outdir>/page-<n>.rgb. Prints one line a page:
width height bitsPerColor bitsPerPixel bytesPerLine colorSpace numColors
dpiX dpiY pageWidth pageHeight copies totalPages pageSizeName.
Exits 1 with a message on any malformed input."""
import struct
import sys


def fail(msg):
    print("error: " + msg)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    outdir = sys.argv[2]
    if data[:4] != b"RaS2":
        fail("sync word")
    pos = 4
    page = 0
    while pos < len(data):
        if len(data) - pos < 1796:
            fail("short header")
        h = data[pos:pos + 1796]
        pos += 1796
        u = lambda off: struct.unpack(">I", h[off:off + 4])[0]
        width, height = u(372), u(376)
        bpc, bpp, bpl = u(384), u(388), u(392)
        cs, ncol = u(400), u(420)
        if bpp % 8 or bpl != width * bpp // 8:
            fail("bytes per line")
        px = bpp // 8
        name = h[1732:1796].split(b"\0")[0].decode("ascii")
        out = bytearray()
        y = 0
        while y < height:
            if pos >= len(data):
                fail("short lines")
            repeat = data[pos] + 1
            pos += 1
            line = bytearray()
            while len(line) < bpl:
                if pos >= len(data):
                    fail("short line")
                c = data[pos]
                pos += 1
                if c < 128:
                    pix = data[pos:pos + px]
                    if len(pix) < px:
                        fail("short run")
                    pos += px
                    line += pix * (c + 1)
                elif c == 128:
                    fail("control byte 128")
                else:
                    n = 257 - c
                    lit = data[pos:pos + n * px]
                    if len(lit) < n * px:
                        fail("short literal")
                    pos += n * px
                    line += lit
            if len(line) != bpl:
                fail("line overrun")
            if y + repeat > height:
                fail("repeat past the page")
            out += bytes(line) * repeat
            y += repeat
        page += 1
        open("%s/page-%d.rgb" % (outdir, page), "wb").write(out)
        print(width, height, bpc, bpp, bpl, cs, ncol, u(276), u(280), u(352), u(356), u(340), u(452),
              name or "-")


main()
