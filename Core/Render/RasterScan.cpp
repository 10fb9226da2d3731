// The anti-aliased scanline renderer: pixel formats and dithering, paints,
// figure input and stroking, clips, and the scan with its 4 x 4 resolve.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>
#include <numbers>

#include "Core/Render/RasterScanState.h"
#include "Core/Render/RasterSurface.h"

namespace iw {

namespace {

// 8 x 8 ordered dither of indexed output (0..15), rows top to bottom.
constexpr uint8_t kDither8[8][8] = {
    {0, 8, 0, 8, 1, 9, 15, 7},   {10, 6, 2, 14, 11, 7, 3, 13}, {4, 14, 10, 2, 5, 15, 11, 1},
    {12, 4, 12, 6, 13, 3, 5, 9}, {1, 9, 15, 7, 2, 10, 0, 6},   {11, 7, 3, 13, 12, 8, 4, 12},
    {5, 15, 9, 1, 6, 14, 10, 0}, {13, 3, 11, 5, 14, 2, 4, 8}};
// The noise added while diffusing errors (0 or 7).
constexpr uint8_t kNoise8[8][8] = {
    {7, 0, 0, 7, 0, 7, 7, 0}, {0, 7, 0, 7, 0, 7, 0, 7}, {0, 7, 7, 0, 7, 0, 7, 7}, {0, 7, 7, 0, 7, 0, 7, 7},
    {7, 0, 7, 0, 0, 7, 0, 7}, {0, 7, 0, 7, 7, 0, 7, 0}, {7, 7, 0, 7, 0, 7, 0, 0}, {0, 7, 7, 0, 7, 0, 7, 7}};
// 4 x 4 ordered dither of 16-bit output (0..7).
constexpr uint8_t kDither4[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

// The cap is one process-wide value, kept without a lock and shared by all surfaces. Zero means no
// cap; otherwise FindPaint, AddCurve and Render compare their paint, edge and active-edge counts
// with it and mark the render failed once it is reached.
int32_t& PoolLimit() {
    static int32_t limit = 0;
    return limit;
}

uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The word is read with blue in its low byte, then green, red and alpha. Premultiplied takes the
// opposite order, red low, so the two converters are not interchangeable. The channels pass
// through as they are, without a multiplication by alpha.
WorkPixel FromEntry(uint32_t entry) {
    return WorkPixel{static_cast<uint16_t>(entry & 0xFF), static_cast<uint16_t>((entry >> 8) & 0xFF),
                     static_cast<uint16_t>((entry >> 16) & 0xFF), static_cast<uint16_t>(entry >> 24)};
}

// Colour word (red low) to a premultiplied work pixel.
WorkPixel Premultiplied(uint32_t colour) {
    const uint32_t a = colour >> 24;
    WorkPixel p{static_cast<uint16_t>((colour >> 16) & 0xFF), static_cast<uint16_t>((colour >> 8) & 0xFF),
                static_cast<uint16_t>(colour & 0xFF), static_cast<uint16_t>(a)};
    // A colour with alpha 0 loses its channels too, so it adds nothing when BlendOver sums it onto
    // a background.
    if (a == 0)
        return WorkPixel{};
    if (a < 255) {
        // Multiplying by a + 1 and shifting by 8 approximates a division by 255 and keeps a lane
        // no larger than its alpha: 255 at alpha 128 gives 255 * 129 >> 8 = 128. BlendOver adds
        // the source lanes unscaled and depends on this.
        p.blue = static_cast<uint16_t>(p.blue * (a + 1) >> 8);
        p.green = static_cast<uint16_t>(p.green * (a + 1) >> 8);
        p.red = static_cast<uint16_t>(p.red * (a + 1) >> 8);
    }
    return p;
}

// Zero stays black and 31 reaches full 255 (8 * 31 + 7), while 1 becomes 15. The 5-5-5 to 5-6-5
// conversion in CopyImageSpan is built on the same formula, so the two have to change together.
uint8_t Expand5(uint32_t c) { return static_cast<uint8_t>(c == 0 ? 0 : 8 * c + 7); }
uint8_t Expand6(uint32_t c) { return static_cast<uint8_t>(c == 0 ? 0 : 4 * c + 3); }

// Meant for the packed formats: 0 and 1 give one and two bits, and whatever else arrives is taken
// as four. Callers branch the 8-bit and direct formats off beforehand.
int32_t PackedBits(int32_t format) { return format == 0 ? 1 : format == 1 ? 2 : 4; }

uint8_t* RowPointer(const RasterTarget& t, int32_t row) {
    // Rows count from the top of the picture. In a bottom-up target the top row is the last in
    // memory, so with a height of 100 row 0 becomes 99. The offset is multiplied in ptrdiff_t, so
    // a large bitmap does not overflow 32 bits.
    const int32_t r = t.bottomUp ? t.height - 1 - row : row;
    return t.bits + static_cast<ptrdiff_t>(r) * t.rowBytes;
}

uint8_t QuantiseIndex(const RasterPalette& pal, int32_t r, int32_t g, int32_t b) {
    // Each channel keeps its top four bits, and the three form a 12-bit cell number with red
    // highest. The upper limit absorbs dithered sums: 250 + 15 = 265 would give 16 and is held at
    // 15. Negative channels are not handled here, so error diffusion clamps before it calls. The
    // palette needs BuildRasterInverseTable to have run.
    return pal.inverse[(std::min(15, r >> 4) << 8) | (std::min(15, g >> 4) << 4) | std::min(15, b >> 4)];
}

void MultiplyMatrix(const double a[6], const double b[6], double out[6]) {
    // out = a after b: out(p) = a(b(p)).
    double r[6];
    // The product is built in a local array, so out may be the same array as an input; FindPaint
    // multiplies toPixels in place that way. Elements 0 to 3 are the linear part, stored by
    // columns, and 4 and 5 are the shift.
    r[0] = a[0] * b[0] + a[2] * b[1];
    r[1] = a[1] * b[0] + a[3] * b[1];
    r[2] = a[0] * b[2] + a[2] * b[3];
    r[3] = a[1] * b[2] + a[3] * b[3];
    r[4] = a[0] * b[4] + a[2] * b[5] + a[4];
    r[5] = a[1] * b[4] + a[3] * b[5] + a[5];
    std::memcpy(out, r, sizeof r);
}

bool InvertMatrix(const double m[6], double out[6]) {
    const double det = m[0] * m[3] - m[1] * m[2];
    // The negated comparison also refuses a NaN determinant, which a plain "less than" test would
    // let through. On refusal out is left untouched, and FindPaint falls back to the plain colour.
    if (!(std::fabs(det) > 1e-12))
        return false;
    double r[6];
    r[0] = m[3] / det;
    r[1] = -m[1] / det;
    r[2] = -m[2] / det;
    r[3] = m[0] / det;
    // The inverse shift is the old shift sent through the inverted linear part and negated, so
    // r[0] to r[3] have to be computed first.
    r[4] = -(r[0] * m[4] + r[2] * m[5]);
    r[5] = -(r[1] * m[4] + r[3] * m[5]);
    std::memcpy(out, r, sizeof r);
    return true;
}

}  // namespace

// A negative argument becomes 0, which switches the cap off. The value stays in force for later
// surfaces until it is set again.
void SetRasterPoolLimitForTesting(int32_t records) { PoolLimit() = std::max(0, records); }

void BuildRasterInverseTable(RasterPalette& palette) {
    const int32_t n = std::clamp(palette.count, 0, 256);
    for (int32_t cell = 0; cell < 4096; ++cell) {
        // Four bits times 17 spread evenly over 0..255 (15 * 17 = 255), so each cell is
        // represented by one full-range colour when its nearest entry is sought.
        const int32_t r = ((cell >> 8) & 15) * 17, g = ((cell >> 4) & 15) * 17, b = (cell & 15) * 17;
        int32_t best = 0;
        int64_t bestDist = INT64_MAX;
        for (int32_t i = 0; i < n; ++i) {
            const WorkPixel e = FromEntry(palette.entries[i]);
            const int64_t d = int64_t{e.red - r} * (e.red - r) + int64_t{e.green - g} * (e.green - g) +
                              int64_t{e.blue - b} * (e.blue - b);
            // The strict comparison keeps the lowest index among entries that are equally near.
            // With an empty palette the loop does not run and the cell gets index 0.
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        palette.inverse[cell] = static_cast<uint8_t>(best);
    }
}

WorkPixel BlendOver(WorkPixel s, WorkPixel d) {
    // Counting from 256 makes both ends exact: alpha 0 leaves k = 256 and the destination
    // unchanged, and alpha 255 leaves k = 1, which shifts any destination lane down to 0.
    // Half-covering white, 128 at alpha 128, over white gives (255 * 128 >> 8) + 128 = 255.
    const uint32_t k = 256u - s.alpha;
    auto lane = [k](uint32_t dv, uint32_t sv) { return static_cast<uint16_t>(std::min<uint32_t>(255, ((dv * k) >> 8) + sv)); };
    return WorkPixel{lane(d.blue, s.blue), lane(d.green, s.green), lane(d.red, s.red), lane(d.alpha, s.alpha)};
}

uint32_t ColorTransform::ApplyToColour(uint32_t colour) const {
    if (!active)
        return colour;
    // The factor counts in 256ths and the term is added afterwards: 200 with factor 128 and term
    // 20 gives 100 + 20 = 120. The clamp catches results outside 0..255. The channels are straight
    // ones, so Transformed has to undo premultiplication before it calls this.
    auto map = [](uint32_t c, int32_t mul, int32_t add) { return uint32_t{Clamp255(int32_t(c) * mul / 256 + add)}; };
    const uint32_t r = map(colour & 0xFF, redMul, redAdd), g = map((colour >> 8) & 0xFF, greenMul, greenAdd),
                   b = map((colour >> 16) & 0xFF, blueMul, blueAdd), a = map(colour >> 24, alphaMul, alphaAdd);
    return r | g << 8 | b << 16 | a << 24;
}

bool ColorTransform::Equals(const ColorTransform& o) const {
    // Two inactive transforms are equal whatever their other fields hold, because ApplyToColour
    // ignores those fields then.
    if (!active && !o.active)
        return true;
    return active == o.active && alphaMul == o.alphaMul && alphaAdd == o.alphaAdd && redMul == o.redMul &&
           redAdd == o.redAdd && greenMul == o.greenMul && greenAdd == o.greenAdd && blueMul == o.blueMul &&
           blueAdd == o.blueAdd;
}

// --- Row readers and writers

void RasterReadRow(const RasterTarget& t, int32_t row, int32_t x0, int32_t x1, WorkPixel* out) {
    // The pixels land in out counted from x0, not from column 0. ResolveRow depends on that when
    // it pairs the background with a run of accumulated pixels.
    const uint8_t* p = RowPointer(t, row);
    for (int32_t x = x0; x < x1; ++x) {
        // firstPixel shifts the column within the row in memory. Strips use it to start in the
        // middle of a row, and with the packed formats even in the middle of a byte.
        const int32_t ax = x + t.firstPixel;
        WorkPixel w{0, 0, 0, 255};
        switch (t.format) {
        case kRasterFormat1Bit:
        case kRasterFormat2Bit:
        case kRasterFormat4Bit: {
            const int32_t bpp = PackedBits(t.format);
            const int32_t bit = ax * bpp;
            // The leftmost pixel of a byte sits in its highest bits. At four bits a pixel, column
            // 1 gives bit = 4 and a shift of 8 - 4 - 4 = 0, so the low half of byte 0 is taken.
            const uint32_t index = (p[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
            // An index without a palette has no colour, so the pixel reads as fully clear.
            w = t.palette ? FromEntry(t.palette->entries[index]) : WorkPixel{};
            break;
        }
        case kRasterFormat8Bit:
            w = t.palette ? FromEntry(t.palette->entries[p[ax]]) : WorkPixel{};
            break;
        case kRasterFormat555:
        case kRasterFormat565: {
            const uint32_t v = p[2 * ax] | uint32_t{p[2 * ax + 1]} << 8;
            if (t.format == kRasterFormat555)
                w = WorkPixel{Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), 255};
            else
                w = WorkPixel{Expand5(v & 31), Expand6((v >> 5) & 63), Expand5((v >> 11) & 31), 255};
            break;
        }
        case kRasterFormat24:
            w = WorkPixel{p[3 * ax], p[3 * ax + 1], p[3 * ax + 2], 255};
            break;
        default:
            // Both 32-bit formats arrive here, and the fourth byte is read as alpha in either
            // case.
            w = WorkPixel{p[4 * ax], p[4 * ax + 1], p[4 * ax + 2], p[4 * ax + 3]};
            break;
        }
        out[x - x0] = w;
    }
}

namespace {

bool& SpanFillersOn() {
    static bool on = true;
    return on;
}

// 16-bit pixel of a work pixel with the 4 x 4 dither value d (0: none).
uint32_t Packed16(int32_t format, WorkPixel w, int32_t d) {
    // Adding d before the shift lets neighbouring pixels round differently: red 100 becomes 12 for
    // d up to 3 and 13 from 4 on. The limit of 31 catches 255 + 7. Six-bit green has steps of 4
    // instead of 8 and therefore gets half of d.
    const uint32_t r = static_cast<uint32_t>(std::min(31, (w.red + d) >> 3));
    const uint32_t b = static_cast<uint32_t>(std::min(31, (w.blue + d) >> 3));
    if (format == kRasterFormat555)
        return r << 10 | static_cast<uint32_t>(std::min(31, (w.green + d) >> 3)) << 5 | b;
    return r << 11 | static_cast<uint32_t>(std::min(63, (w.green + d / 2) >> 2)) << 5 | b;
}

// The span fillers of the direct formats (5-5-5, 5-6-5, 24 and 32 bits):
// the row is cut into runs of one work pixel, and each run is filled with
// its pixel value, or for dithered 16-bit output with its row of four
// dithered values repeated along the columns. The bytes are those of the
// per-pixel writer.
void WriteDirectRow(const RasterTarget& t, int32_t row, int32_t x0, int32_t x1, const WorkPixel* in,
                    int32_t ditherMode) {
    uint8_t* p = RowPointer(t, row);
    int32_t x = x0;
    while (x < x1) {
        const WorkPixel w = in[x - x0];
        int32_t end = x + 1;
        // Run detection compares whole work pixels, so the bytes of a run need to be worked out
        // once. A row in which neighbouring pixels all differ simply becomes runs of one.
        while (end < x1 && in[end - x0] == w)
            ++end;
        const int32_t a0 = x + t.firstPixel, a1 = end + t.firstPixel;
        switch (t.format) {
        case kRasterFormat555:
        case kRasterFormat565: {
            uint16_t pattern[4];
            for (int32_t k = 0; k < 4; ++k)
                pattern[k] = static_cast<uint16_t>(Packed16(t.format, w, ditherMode != 0 ? kDither4[row & 3][k] : 0));
            for (int32_t ax = a0; ax < a1; ++ax) {
                // The pattern is picked by the column in memory, firstPixel included, and not by
                // the distance from the run's start. Runs that meet therefore continue one dither
                // grid.
                const uint16_t v = pattern[ax & 3];
                p[2 * ax] = static_cast<uint8_t>(v);
                p[2 * ax + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        }
        case kRasterFormat24: {
            const uint8_t bgr[3] = {static_cast<uint8_t>(w.blue), static_cast<uint8_t>(w.green),
                                    static_cast<uint8_t>(w.red)};
            for (uint8_t* q = p + 3 * a0; q < p + 3 * a1; q += 3)
                std::memcpy(q, bgr, 3);
            break;
        }
        default: {
            const uint8_t bgra[4] = {static_cast<uint8_t>(w.blue), static_cast<uint8_t>(w.green),
                                     static_cast<uint8_t>(w.red), static_cast<uint8_t>(w.alpha)};
            uint32_t v;
            // Copying through memcpy keeps the byte order blue, green, red, alpha on any machine
            // and puts no alignment demand on the target row.
            std::memcpy(&v, bgra, 4);
            for (uint8_t* q = p + 4 * a0; q < p + 4 * a1; q += 4)
                std::memcpy(q, &v, 4);
            break;
        }
        }
        x = end;
    }
}

}  // namespace

// The previous setting is returned so that a caller can put it back. The switch is process-wide
// and is read at each RasterWriteRow call.
bool UseRasterSpanFillers(bool on) { return std::exchange(SpanFillersOn(), on); }

namespace {
bool& DirectImageCopiesFlag() {
    static bool on = true;
    return on;
}
bool DirectImageCopiesOn() { return DirectImageCopiesFlag(); }
}  // namespace

// This also returns the previous setting, but FindPaint reads the switch while it makes an image
// paint and keeps the outcome in directCopy. Paints made before a change go on as they were.
bool UseDirectImageCopies(bool on) { return std::exchange(DirectImageCopiesFlag(), on); }

void RasterWriteRow(const RasterTarget& t, int32_t row, int32_t x0, int32_t x1, const WorkPixel* in,
                    int32_t ditherMode, int32_t* errors) {
    // The range test relies on the direct formats being numbered in one block, from 5-5-5 to
    // 32-bit with alpha. No error lines are used for them: for 16-bit output modes 1 and 2 both
    // mean the 4 x 4 table.
    if (SpanFillersOn() && t.format >= kRasterFormat555 && t.format <= kRasterFormat32Alpha)
        return WriteDirectRow(t, row, x0, x1, in, ditherMode);
    uint8_t* p = RowPointer(t, row);
    // This length has to agree with the one Render sizes the errors array by: three channels a
    // pixel, with two pixels of margin. If they differed, next would point to the wrong place or
    // past the end.
    const int32_t lineSize = (t.width + std::abs(t.firstPixel) + 2) * 3;
    int32_t* current = nullptr;
    int32_t* next = nullptr;
    // Mode 2 without an errors array leaves current null, and the pixels are then quantised
    // without dithering.
    if (ditherMode == 2 && errors && t.format <= kRasterFormat8Bit) {
        // errors[0] holds the row the lines belong to; a new row swaps them
        // and clears the next line.
        current = errors + 1;
        next = errors + 1 + lineSize;
        if (errors[0] != row) {
            // Errors carry over when the last row written was the one directly above; after a gap
            // both lines start from zero. Further calls for the same row skip this block, so a row
            // written in several runs keeps the errors still waiting in it.
            if (errors[0] == row - 1)
                std::memcpy(current, next, sizeof(int32_t) * static_cast<size_t>(lineSize));
            else
                std::fill_n(current, lineSize, 0);
            std::fill_n(next, lineSize, 0);
            errors[0] = row;
        }
    }
    for (int32_t x = x0; x < x1; ++x) {
        const WorkPixel w = in[x - x0];
        const int32_t ax = x + t.firstPixel;
        switch (t.format) {
        case kRasterFormat1Bit:
        case kRasterFormat2Bit:
        case kRasterFormat4Bit:
        case kRasterFormat8Bit: {
            // An indexed target without a palette is left as it is.
            if (!t.palette)
                break;
            uint8_t index = 0;
            if (ditherMode == 1) {
                // One threshold goes to all three channels. The sums may pass 255, which
                // QuantiseIndex absorbs.
                const int32_t d = kDither8[row & 7][ax & 7];
                index = QuantiseIndex(*t.palette, w.red + d, w.green + d, w.blue + d);
            } else if (ditherMode == 2 && current) {
                // The expression comes to (x + 1) * 3, counted from column 0 and not from the run.
                // The margin lets column 0 pass a share to its lower left and the last column one
                // to its right without leaving the line.
                const int32_t slot = (x - x0 + 1 + (x0 - 0)) * 3;  // one pixel of margin
                const int32_t n = kNoise8[row & 7][ax & 7];
                const int32_t v[3] = {w.blue + current[slot], w.green + current[slot + 1], w.red + current[slot + 2]};
                // The noise influences which entry is chosen but is not part of v, so it is never
                // passed on as an error itself. The clamp is needed because diffused errors can
                // push a channel below zero.
                index = QuantiseIndex(*t.palette, std::clamp(v[2] + n, 0, 255), std::clamp(v[1] + n, 0, 255),
                                      std::clamp(v[0] + n, 0, 255));
                const WorkPixel e = FromEntry(t.palette->entries[index]);
                const int32_t got[3] = {e.blue, e.green, e.red};
                for (int c = 0; c < 3; ++c) {
                    const int32_t err = v[c] - got[c];
                    // Half the error goes to the right, a quarter to the lower left and a quarter
                    // straight down: 40 is shared as 20, 10 and 10. The divisions drop fractions,
                    // so an error of 3 passes on just 1 and soon dies out.
                    current[slot + 3 + c] += err / 2;
                    next[slot - 3 + c] += err / 4;
                    next[slot + c] += err / 4;
                }
            } else {
                index = QuantiseIndex(*t.palette, w.red, w.green, w.blue);
            }
            if (t.format == kRasterFormat8Bit) {
                p[ax] = index;
            } else {
                const int32_t bpp = PackedBits(t.format);
                const int32_t bit = ax * bpp;
                const int32_t shift = 8 - bpp - (bit & 7);
                const uint8_t mask = static_cast<uint8_t>(((1u << bpp) - 1) << shift);
                // The mask protects the other pixels of the byte. At four bits a pixel, column 0
                // gives shift 4 and mask 0xF0, and the low half keeps its value.
                p[bit >> 3] = static_cast<uint8_t>((p[bit >> 3] & ~mask) | ((index << shift) & mask));
            }
            break;
        }
        case kRasterFormat555:
        case kRasterFormat565: {
            // This repeats the arithmetic of Packed16. A change to either has to be made in both,
            // or the result would depend on whether the span fillers are on.
            const int32_t d = ditherMode != 0 ? kDither4[row & 3][ax & 3] : 0;
            const uint32_t r = static_cast<uint32_t>(std::min(31, (w.red + d) >> 3));
            const uint32_t b = static_cast<uint32_t>(std::min(31, (w.blue + d) >> 3));
            uint32_t v;
            if (t.format == kRasterFormat555)
                v = r << 10 | static_cast<uint32_t>(std::min(31, (w.green + d) >> 3)) << 5 | b;
            else
                v = r << 11 | static_cast<uint32_t>(std::min(63, (w.green + d / 2) >> 2)) << 5 | b;
            p[2 * ax] = static_cast<uint8_t>(v);
            p[2 * ax + 1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case kRasterFormat24:
            p[3 * ax] = static_cast<uint8_t>(w.blue);
            p[3 * ax + 1] = static_cast<uint8_t>(w.green);
            p[3 * ax + 2] = static_cast<uint8_t>(w.red);
            break;
        default:
            p[4 * ax] = static_cast<uint8_t>(w.blue);
            p[4 * ax + 1] = static_cast<uint8_t>(w.green);
            p[4 * ax + 2] = static_cast<uint8_t>(w.red);
            p[4 * ax + 3] = static_cast<uint8_t>(w.alpha);
            break;
        }
    }
}

// --- The surface bound to a target

RasterSurface::RasterSurface() : dc_(nullptr), width_(0), height_(0) {}

std::unique_ptr<RasterSurface> RasterSurface::Create(const RasterTarget& target, const plat::Rect* rect,
                                                     const RasterPoint* origin, bool smooth, bool dither,
                                                     int32_t* error) {
    // The error slot is optional. It is cleared first and then set in the two places that return
    // null.
    if (error)
        *error = 0;
    const bool sizeOk = target.width > 0 && target.height > 0 && target.bits &&
                        (!smooth || (target.width <= kRasterMaxSmoothSide && target.height <= kRasterMaxSmoothSide)) &&
                        target.width <= 32000 && target.height <= 32000 && target.format >= 0 && target.format <= 8;
    if (!sizeOk) {
        // Past 8000 pixels the subpixel coordinates would leave the range
        // the edges hold: refused rather than drawn wrongly.
        if (error)
            *error = kRasterRenderFailed;
        return nullptr;
    }
    std::unique_ptr<RasterSurface> s;
    try {
        s.reset(new RasterSurface());
        s->scan_ = std::make_unique<RasterScanState>();
        RasterScanState& st = *s->scan_;
        // The descriptor is copied, but the pixel memory it points at still belongs to the caller
        // and has to outlive the surface.
        st.target = target;
        st.smooth = smooth;
        st.scale = smooth ? 4 : 1;
        st.minWidth = smooth ? 4 : 1;
        // Diffusion, mode 2, takes both flags. In the other cases the surface starts with ordered
        // dithering, mode 1; plain quantising has to be requested through SetDitherMode(0).
        st.ditherMode = smooth && dither ? 2 : 1;
        int32_t l = 0, t = 0, r = target.width, b = target.height;
        if (rect) {
            l = std::max(l, rect->left);
            t = std::max(t, rect->top);
            r = std::min(r, rect->right);
            b = std::min(b, rect->bottom);
        }
        // A rectangle that misses the target, or is turned inside out, becomes an empty clip
        // instead of one with a negative size.
        if (r < l)
            r = l;
        if (b < t)
            b = t;
        if (origin) {
            // The origin has to be stored before SetMatrices runs below, because SetDeviceMatrix
            // subtracts it from the shift.
            st.originX = origin->x;
            st.originY = origin->y;
        }
        // The clip is held in subpixels, as multiples of the scale: pixel column 100 becomes 400
        // when smoothing. Render depends on this, as it resolves a pixel row after its fourth
        // subrow and would otherwise stop with a row unfinished.
        st.left = l * st.scale;
        st.right = r * st.scale;
        st.top = t * st.scale;
        st.bottom = b * st.scale;
        // Input in 1/32 pixel until a caller sets its matrices.
        const double port[6] = {1 / 32.0, 0, 0, 1 / 32.0, 0, 0};
        s->SetMatrices(port, nullptr, nullptr, ColorTransform{});
        // Four sums a pixel: blue, green, red and alpha. They have to be zero between rows, which
        // ResolveRow restores as it reads them.
        st.acc.assign(static_cast<size_t>(target.width) * 4, 0);
        // Accumulate and WriteWhole cut long spans into chunks of 256 pixels to fit this buffer,
        // so the two numbers have to change together.
        st.sampleBuffer.resize(256);
        st.rowBuffer.resize(static_cast<size_t>(target.width));
        st.backBuffer.resize(static_cast<size_t>(target.width));
        // A start beyond the end marks an empty range. Accumulate widens it with min and max, and
        // ResolveRow sets it back to this state.
        st.accFrom = target.width;
        st.accTo = 0;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported just like a refused size, and the partly built surface
        // is destroyed together with s.
        if (error)
            *error = kRasterRenderFailed;
        return nullptr;
    }
    return s;
}

namespace {

// These limits have to stay equal to the ones Create checks, or a strip could be cut to a size
// that Create refuses.
int32_t StripSide(bool smooth) { return smooth ? kRasterMaxSmoothSide : 32000; }

}  // namespace

int32_t RasterStripCount(const RasterTarget& target, bool smooth) {
    if (target.width <= 0 || target.height <= 0 || !target.bits)
        return 0;
    const int32_t side = StripSide(smooth);
    // Both quotients are rounded up. Without smoothing, 40000 x 1000 pixels need two columns and
    // one row, so two strips.
    return ((target.width + side - 1) / side) * ((target.height + side - 1) / side);
}

RasterTarget RasterStripTarget(const RasterTarget& target, bool smooth, int32_t index, RasterPoint* origin) {
    const int32_t side = StripSide(smooth);
    // Strips are numbered from left to right and then downwards. The lower limit of 1 keeps the
    // modulo and the division below from dividing by zero when the target has no width.
    const int32_t across = std::max(1, (target.width + side - 1) / side);
    const int32_t x0 = (index % across) * side, y0 = (index / across) * side;
    RasterTarget strip = target;
    strip.width = std::min(side, target.width - x0);
    strip.height = std::min(side, target.height - y0);
    // Columns through the first-pixel offset (sub-byte formats too); rows
    // through the bits pointer, counted from the bottom for bottom-up rows.
    strip.firstPixel = target.firstPixel + x0;
    // In a bottom-up target a strip's lowest row comes first in memory. With a height of 50000 and
    // a side of 32000 the top strip starts at 50000 - 0 - 32000 = 18000; its row 0 is then 18000 +
    // 31999 = 49999, the row that RowPointer finds for the whole target.
    const int32_t firstRow = target.bottomUp ? target.height - y0 - strip.height : y0;
    strip.bits = target.bits + static_cast<ptrdiff_t>(firstRow) * target.rowBytes;
    // With this origin passed to Create, the same figures can be sent to each strip in the
    // coordinates of the whole target.
    if (origin)
        *origin = RasterPoint{x0, y0};
    return strip;
}

void RasterSurface::SetDeviceMatrix(const double matrix[6]) {
    RasterScanState& st = *scan_;
    std::memcpy(st.device, matrix, sizeof st.device);
    // The matrix delivers subpixels while the origin counts pixels, so the origin is scaled before
    // it is subtracted.
    st.device[4] -= st.originX * st.scale;
    st.device[5] -= st.originY * st.scale;
    // The stroke matrix is overwritten on each call, so a separate one has to be set afterwards,
    // as SetMatrices does.
    std::memcpy(st.strokeMatrix, st.device, sizeof st.strokeMatrix);
}

// Drops figures, paints, clips, image sources and the failure code. The target, clip rectangle,
// matrices, colour transform, line styles and dither mode stay and apply to the next picture.
void RasterSurface::Reset() {
    if (!scan_)
        return;
    RasterScanState& st = *scan_;
    // Everything that points at a paint goes before the paints themselves.
    st.edges.clear();
    for (auto& bucket : st.buckets)
        bucket.clear();
    st.active.clear();
    st.stack.clear();
    st.touchedPaints.clear();
    st.visible.clear();
    // The cached visible list has just been emptied, so it has to be marked stale; otherwise
    // FlushSpan would take it as current and draw nothing.
    st.visibleDirty = true;
    st.floor = nullptr;
    for (auto& spans : st.subSpans)
        spans.clear();
    st.listPool.clear();
    st.listFirst = 0;
    st.spansPending = false;
    st.figurePaint[0] = st.figurePaint[1] = nullptr;
    st.edgePaint[0] = st.edgePaint[1] = nullptr;
    st.figureOpen = false;
    st.strokePaint = nullptr;
    st.strokeMode = 0;
    st.strokePoints.clear();
    st.hasPrevThin = false;
    st.clipPaint = nullptr;
    st.clipStack.clear();
    st.clipOverflow = 0;
    st.clipMarker = 0;
    for (auto& chain : st.hash)
        chain.clear();
    st.paints.clear();
    st.sequence = 0;
    // Images go after the paints that point at them. Pointers handed out by NewBitmapSource are
    // invalid from here on.
    st.sources.clear();
    st.failure = 0;
}

void RasterSurface::SetMatrices(const double port[6], const double* stroke, const double* portSpace,
                                const ColorTransform& transform) {
    RasterScanState& st = *scan_;
    // portSpace is used as it stands, so it has to deliver subpixels already, whereas port
    // delivers pixels and is multiplied by the scale. Without smoothing portSpace is ignored.
    if (st.smooth && portSpace) {
        SetDeviceMatrix(portSpace);
    } else {
        const double k = st.scale;
        const double m[6] = {port[0] * k, port[1] * k, port[2] * k, port[3] * k, port[4] * k, port[5] * k};
        SetDeviceMatrix(m);
    }
    // This has to follow SetDeviceMatrix, which has just put the device matrix in the stroke
    // matrix's place. Without a separate matrix, stroke widths scale like the figures.
    if (stroke)
        std::memcpy(st.strokeMatrix, stroke, sizeof st.strokeMatrix);
    st.transform = transform;
}

// The transform is applied when FindPaint looks up a paint, so a change affects later figures and
// leaves the paints already made alone.
void RasterSurface::SetColorTransform(const ColorTransform& transform) { scan_->transform = transform; }
void RasterSurface::SetDitherMode(int32_t mode) { scan_->ditherMode = std::clamp(mode, 0, 2); }
void RasterSurface::SetSmoothImages(bool on) { scan_->smoothImages = on; }
// The sequence number fills the high part of a paint's key, so later elements cover earlier ones.
// FindPaint also shares paints only within one number.
void RasterSurface::NextElement() { ++scan_->sequence; }
int32_t RasterSurface::Sequence() const { return scan_->sequence; }
// The code stays set from the first failure until Reset; drawing calls go on working after it, so
// a caller has to ask.
int32_t RasterSurface::Failure() const { return scan_->failure; }
int32_t RasterSurface::PendingEdges() const { return static_cast<int32_t>(scan_->edges.size()); }
int32_t RasterSurface::PaintCount() const { return static_cast<int32_t>(scan_->paints.size()); }
// The values the clip methods set are 2 while a clip's path is being drawn, 1 once that path has
// ended, 3 after a level was closed and 0 when cleared. FindPaint, BeginStroke and ScanEndClipPath
// test for 2.
int32_t RasterSurface::ClipMarker() const { return scan_->clipMarker; }
int32_t RasterSurface::Scale() const { return scan_->scale; }
void RasterSurface::SetLineCap(int32_t cap) { scan_->lineCap = cap; }
void RasterSurface::SetLineJoin(int32_t join) { scan_->lineJoin = join; }

// Pixels are written at once and undithered, without paints or edges, so an erase has to come
// before the Render whose picture is to stay. Only the clip rectangle is covered.
void RasterSurface::Erase(uint32_t colour) {
    RasterScanState& st = *scan_;
    const int32_t x0 = st.left / st.scale, x1 = st.right / st.scale;
    const int32_t y0 = st.top / st.scale, y1 = st.bottom / st.scale;
    // All ones is the transparent white later blends see; any other colour
    // is written opaque.
    const bool allOnes = colour == 0xFFFFFFFFu;
    const WorkPixel w = allOnes ? WorkPixel{255, 255, 255, 0}
                                : WorkPixel{static_cast<uint16_t>((colour >> 16) & 0xFF),
                                            static_cast<uint16_t>((colour >> 8) & 0xFF),
                                            static_cast<uint16_t>(colour & 0xFF), 255};
    std::fill(st.rowBuffer.begin(), st.rowBuffer.end(), w);
    RasterTarget t = st.target;
    if (t.format == kRasterFormat32Alpha)
        t.format = kRasterFormat32;
    for (int32_t y = y0; y < y1; ++y)
        RasterWriteRow(t, y, x0, x1, st.rowBuffer.data() + x0, 0);
    // After a transparent erase ResolveRow does not read the target back but assumes this same
    // white with alpha 0 beneath the figures. After any other colour it has to read the pixels.
    st.backgroundKept = !allOnes;
}

// --- Paints

namespace {

// A set mask bit at (row, column) selects a paint's first value.
bool MaskBit(uint16_t mask, int32_t row, int32_t col) { return (mask >> (15 - ((row & 3) * 4 + (col & 3)))) & 1; }

WorkPixel GradientAt(const RasterPaint& p, double px, double py) {
    // The pixel is taken back into gradient space, where the gradient runs from -16384 to 16384
    // along u, or out to a radius of 16384 around the origin.
    const double u = p.inverse[0] * px + p.inverse[2] * py + p.inverse[4];
    const double v = p.inverse[1] * px + p.inverse[3] * py + p.inverse[5];
    int32_t entry;
    if (p.gradientType == kPaintRadial) {
        // Distances are measured in units of 64, so a radius of 16384 is 256 units. For u = 6400
        // and v = 0 the square is 10000, and ceil(100) - 1 picks entry 99. Comparing the square
        // first spares the root beyond the rim and at the centre.
        const double x = std::floor(u / 64.0), y = std::floor(v / 64.0);
        const double sq = x * x + y * y;
        if (sq >= 65536.0)
            entry = 256;
        else if (sq <= 0)
            entry = 0;
        else
            entry = static_cast<int32_t>(std::ceil(std::sqrt(sq))) - 1;
    } else {
        // The linear ramp is centred on the origin: u = 0 picks entry 128, u = -16384 entry 0 and
        // u = 16384 entry 256.
        entry = static_cast<int32_t>(std::floor(u / 128.0)) + 128;
    }
    // Positions beyond either end hold the first or last colour.
    entry = std::clamp(entry, 0, 256);
    return p.ramp[static_cast<size_t>(entry)];
}

// Image coordinates of target pixel (x, row) in 32.32 image pixels.
int64_t ImageU(const RasterPaint& p, int32_t x, int32_t row) { return p.rowU + row * p.stepRowU + x * p.stepU; }
int64_t ImageV(const RasterPaint& p, int32_t x, int32_t row) { return p.rowV + row * p.stepRowV + x * p.stepV; }

// This goes from 32.32 to 16.16, whose range ends a little past 32000 pixels. Positions further
// out are held near the end of it instead of wrapping round to a wrong place.
int32_t ToFixed16(int64_t c) { return static_cast<int32_t>(std::clamp<int64_t>(c >> 16, -2000000000, 2000000000)); }

// The nearest pixel's column or row of an image coordinate: clamped into
// the image, or wrapped when tiled.
int32_t ImageCell(int64_t c, int32_t size, bool clamp) {
    // The shift rounds downwards, so -0.5 lies in cell -1 and not in cell 0. Tiled, cell -1 of a
    // 10 pixel image wraps to 9. When clamping, the result can still be -1 or size, one cell
    // outside, so code that indexes pixels with it clamps again.
    int64_t i = c >> 32;
    if (!clamp) {
        i %= size;
        if (i < 0)
            i += size;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(i, -1, size));
}

WorkPixel ImageAtFixed(const RasterPaint& p, int64_t u, int64_t v) {
    const BitmapSource& src = *p.image;
    const bool clamp = p.flags & kImageClamp;
    BitmapSource::Pixel q;
    if (p.smoothImage)
        q = clamp ? src.Bilinear(ToFixed16(u), ToFixed16(v)) : src.BilinearTiled(ToFixed16(u), ToFixed16(v));
    else
        q = src.PixelAt(ImageCell(u, src.width, clamp), ImageCell(v, src.height, clamp));
    return WorkPixel{q.blue, q.green, q.red, q.alpha};
}

WorkPixel ImageAt(const RasterPaint& p, int32_t x, int32_t row) { return ImageAtFixed(p, ImageU(p, x, row), ImageV(p, x, row)); }

// A premultiplied sample through a colour transform, which works on straight
// colours.
WorkPixel Transformed(const ColorTransform& t, WorkPixel w) {
    const uint32_t a = w.alpha;
    if (a == 0)
        return w;  // what the image leaves clear stays clear, whatever the add terms
    // This undoes the multiplication by alpha with rounding: 64 at alpha 128 becomes (64 * 255 +
    // 64) / 128 = 128. The cap of 255 catches lanes larger than their alpha.
    auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
    const uint32_t word =
        RasterRgba(straight(w.red), straight(w.green), straight(w.blue), static_cast<uint8_t>(std::min<uint32_t>(255, a)));
    return Premultiplied(t.ApplyToColour(word));
}

// The transfer mode of an image or gradient paint on one of its samples at
// target pixel (x, row): lighten takes every colour lane half way to white,
// the invert modes invert the pixels their 4 x 4 mask selects; either way
// the result is opaque there.
WorkPixel Transfer(uint16_t mode, WorkPixel w, int32_t x, int32_t row) {
    // The callers skip mode 0 and FindPaint keeps two bits of the mode, so whatever passes this
    // test is mode 2 or 3.
    if (mode == 1)
        return WorkPixel{static_cast<uint16_t>(w.blue / 2 + 128), static_cast<uint16_t>(w.green / 2 + 128),
                         static_cast<uint16_t>(w.red / 2 + 128), 255};
    if (!MaskBit(mode == 2 ? 0x33CC : 0x39C6, row, x))
        return w;
    return WorkPixel{static_cast<uint16_t>(255 - std::min<uint16_t>(255, w.blue)),
                     static_cast<uint16_t>(255 - std::min<uint16_t>(255, w.green)),
                     static_cast<uint16_t>(255 - std::min<uint16_t>(255, w.red)), 255};
}

WorkPixel PaintPixel(const RasterPaint& p, int32_t x, int32_t row) {
    if (p.kind == kRasterPaintKindGradient) {
        // Gradients are evaluated at the pixel's centre. Image paints get no such shift here,
        // since FindPaint has already put the centre into rowU and rowV.
        const WorkPixel w = GradientAt(p, x + 0.5, row + 0.5);
        return p.transferMode ? Transfer(p.transferMode, w, x, row) : w;
    }
    if (p.kind == kRasterPaintKindImage) {
        // The colour transform comes first and the transfer mode works on its result.
        // SampleImageSpan keeps the same order, which the two need in order to agree.
        const WorkPixel w = p.transform.active ? Transformed(p.transform, ImageAt(p, x, row)) : ImageAt(p, x, row);
        return p.transferMode ? Transfer(p.transferMode, w, x, row) : w;
    }
    // A full mask means a single colour. Solid paints with a transfer mode have two and choose by
    // the pixel's place in a 4 x 4 cell.
    if (p.mask == 0xFFFF)
        return p.pixel;
    return MaskBit(p.mask, row, x) ? p.pixel : p.second;
}

// An image paint's samples of pixels [x0, x1) on a row, the same values as
// PaintPixel's; 32-bit sources are read in place, two lanes a word.
void SampleImageSpan(const RasterPaint& p, int32_t x0, int32_t x1, int32_t row, WorkPixel* out) {
    const BitmapSource& src = *p.image;
    // Positions are whole numbers and linear in x, so adding stepU for each pixel reaches exactly
    // what ImageU gives for that column. A span can therefore be cut into chunks anywhere without
    // changing a pixel.
    int64_t u = ImageU(p, x0, row), v = ImageV(p, x0, row);
    const int32_t n = x1 - x0;
    const bool clamp = p.flags & kImageClamp;
    const uint8_t* bits = src.pixels.data();
    const auto stride = static_cast<size_t>(src.rowBytes);
    // The in-place path reads a 2 x 2 block, hence the demand for at least two pixels each way.
    // Tiled smoothing and the other depths take the general branch at the end.
    if (src.depth == 5 && clamp && p.smoothImage && src.width > 1 && src.height > 1) {
        const int32_t* weights = RasterBilinearWeights(0, 0);
        // Turned images walk across the source's rows: the rows of the
        // samples a few pixels on are fetched ahead.
        constexpr int32_t kAhead = 12;
        const int64_t aheadU = kAhead * p.stepU, aheadV = kAhead * p.stepV;
        const int64_t maxX = int64_t{src.width - 1} << 32, maxY = int64_t{src.height - 1} << 32;
        for (int32_t i = 0; i < n; ++i, u += p.stepU, v += p.stepV) {
            const int64_t nu = u + aheadU, nv = v + aheadV;
            // Fetching ahead is limited to positions whose 2 x 2 block lies inside the image, so
            // the computed addresses stay within the pixel array.
            if (nu >= 0 && nv >= 0 && nu < maxX && nv < maxY) {
                const uint8_t* ahead = bits + static_cast<size_t>(nv >> 32) * stride + 4 * static_cast<size_t>(nu >> 32);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + stride);
            }
            const int32_t fu = ToFixed16(u), fv = ToFixed16(v);
            const int32_t ix = fu >> 16, iy = fv >> 16;
            // Blocks that start before the first pixel or reach past the last column or row are
            // left to Bilinear, because the code below reads its four pixels unchecked.
            if (ix < 0 || iy < 0 || ix >= src.width - 1 || iy >= src.height - 1) {
                const BitmapSource::Pixel q = src.Bilinear(fu, fv);
                out[i] = WorkPixel{q.blue, q.green, q.red, q.alpha};
                continue;
            }
            // Fractions are cut to eighths, and the table has nine steps down for each step
            // across. Half a pixel across (0x8000 >> 13 = 4) and an eighth down (1) select entry 4
            // * 9 + 1 = 37, which is four weights long.
            const int32_t* w = weights + (((fu & 0xFFFF) >> 13) * 9 + ((fv & 0xFFFF) >> 13)) * 4;
            const uint8_t* a = bits + static_cast<size_t>(iy) * stride + 4 * static_cast<size_t>(ix);
            uint32_t q[4];
            std::memcpy(&q[0], a, 4);
            std::memcpy(&q[1], a + 4, 4);
            std::memcpy(&q[2], a + stride, 4);
            std::memcpy(&q[3], a + stride + 4, 4);
            uint32_t lo = 0, hi = 0;  // blue | red << 16, green | alpha << 16
            for (int k = 0; k < 4; ++k) {
                // Two channels share a word, 16 bits apart. With weights that add up to eight a
                // lane reaches at most 255 * 8 = 2040, so it cannot spill into its neighbour, and
                // the shift by 3 below brings it back to 0..255.
                lo += (q[k] & 0x00FF00FFu) * static_cast<uint32_t>(w[k]);
                hi += ((q[k] >> 8) & 0x00FF00FFu) * static_cast<uint32_t>(w[k]);
            }
            lo = (lo >> 3) & 0x00FF00FFu;
            hi = (hi >> 3) & 0x00FF00FFu;
            out[i] = WorkPixel{static_cast<uint16_t>(lo & 0xFF), static_cast<uint16_t>(hi & 0xFF),
                               static_cast<uint16_t>(lo >> 16), static_cast<uint16_t>(hi >> 16)};
        }
    } else if (src.depth == 5 && !p.smoothImage && !src.pixels.empty()) {
        for (int32_t i = 0; i < n; ++i, u += p.stepU, v += p.stepV) {
            // ImageCell may answer one cell outside the image; this second clamp turns that into
            // the nearest border pixel.
            const int32_t cx = std::clamp(ImageCell(u, src.width, clamp), 0, src.width - 1);
            const int32_t cy = std::clamp(ImageCell(v, src.height, clamp), 0, src.height - 1);
            const uint8_t* a = bits + static_cast<size_t>(cy) * stride + 4 * static_cast<size_t>(cx);
            out[i] = WorkPixel{a[0], a[1], a[2], a[3]};
        }
    } else {
        for (int32_t i = 0; i < n; ++i, u += p.stepU, v += p.stepV)
            out[i] = ImageAtFixed(p, u, v);
    }
    if (p.transform.active)
        for (int32_t i = 0; i < n; ++i)
            out[i] = Transformed(p.transform, out[i]);
    if (p.transferMode)
        for (int32_t i = 0; i < n; ++i)
            out[i] = Transfer(p.transferMode, out[i], x0 + i, row);
}

// Whether an opaque image drawn without smoothing, transfer mode or colour
// transform can be copied straight into a target of this format: 8-bit
// (unless error-diffused), 5-5-5, 5-6-5 and 32-bit targets from 8-bit,
// 5-5-5 and 32-bit sources.
bool CanCopyDirect(const RasterPaint& p, int32_t format, int32_t ditherMode) {
    if (p.kind != kRasterPaintKindImage || !p.image || !p.image->HasPixels() || p.smoothImage || p.transparent ||
        p.transform.active || p.transferMode != 0)
        return false;
    const int32_t depth = p.image->depth;
    // An 8-bit source needs a palette with at least one entry, since CopyImageSpan falls back on
    // the last one for indexes past its end.
    if (depth < 3 || depth > 5 || (depth == 3 && p.image->palette.empty()))
        return false;
    switch (format) {
    // Diffusion has to pass errors from pixel to pixel through the row writer, which a copy
    // bypasses.
    case kRasterFormat8Bit: return ditherMode != 2;
    case kRasterFormat555:
    case kRasterFormat565:
    case kRasterFormat32: return true;
    default: return false;
    }
}

// The nearest source pixels of target pixels [x0, x1) on a row converted
// straight into the target row.
void CopyImageSpan(const RasterPaint& p, const RasterTarget& t, int32_t ditherMode, int32_t x0, int32_t x1, int32_t row) {
    const BitmapSource& src = *p.image;
    const bool clamp = p.flags & kImageClamp;
    uint8_t* out = RowPointer(t, row);
    const uint8_t* bits = src.pixels.data();
    const auto stride = static_cast<size_t>(src.rowBytes);
    int64_t u = ImageU(p, x0, row), v = ImageV(p, x0, row);
    // An unscaled row of a 32-bit source into a 32-bit target is one copy.
    if (src.depth == 5 && t.format == kRasterFormat32 && p.stepU == (int64_t{1} << 32) && p.stepV == 0) {
        // The block copy is taken when the whole run lies inside the image. A run that crosses a
        // border, where pixels have to repeat or wrap, goes through the loop below.
        const int32_t c0 = ImageCell(u, src.width, clamp), cy = ImageCell(v, src.height, clamp);
        if (c0 >= 0 && c0 + (x1 - x0) <= src.width && cy >= 0 && cy < src.height) {
            std::memcpy(out + 4 * static_cast<size_t>(x0 + t.firstPixel),
                        bits + static_cast<size_t>(cy) * stride + 4 * static_cast<size_t>(c0),
                        4 * static_cast<size_t>(x1 - x0));
            return;
        }
    }
    for (int32_t x = x0; x < x1; ++x, u += p.stepU, v += p.stepV) {
        const int32_t cx = std::clamp(ImageCell(u, src.width, clamp), 0, src.width - 1);
        const int32_t cy = std::clamp(ImageCell(v, src.height, clamp), 0, src.height - 1);
        const uint8_t* a = bits + static_cast<size_t>(cy) * stride;
        // The source pixel as blue, green, red bytes (and 5-5-5 fields).
        uint32_t b, g, r, alpha = 255, v555 = 0;
        if (src.depth == 5) {
            a += 4 * static_cast<size_t>(cx);
            b = a[0], g = a[1], r = a[2], alpha = a[3];
        } else if (src.depth == 4) {
            a += 2 * static_cast<size_t>(cx);
            v555 = a[0] | uint32_t{a[1]} << 8;
            b = v555 & 31, g = (v555 >> 5) & 31, r = (v555 >> 10) & 31;
        } else {
            // Indexes past the palette take its last entry instead of reading beyond it.
            const uint32_t e = src.palette[std::min<size_t>(a[cx], src.palette.size() - 1)];
            b = e & 0xFF, g = (e >> 8) & 0xFF, r = (e >> 16) & 0xFF, alpha = 0;
        }
        const int32_t ax = x + t.firstPixel;
        switch (t.format) {
        case kRasterFormat8Bit: {
            // 5-5-5 channels expand as the samplers expand them, so a copy
            // quantises the colours the general path would.
            if (src.depth == 4)
                b = Expand5(b), g = Expand5(g), r = Expand5(r);
            const int32_t d = ditherMode == 1 ? kDither8[row & 7][ax & 7] : 0;
            out[ax] = t.palette ? QuantiseIndex(*t.palette, int32_t(r) + d, int32_t(g) + d, int32_t(b) + d) : 0;
            break;
        }
        case kRasterFormat555:
        case kRasterFormat565: {
            uint32_t w;
            // For 5-6-5 the green field is widened to 2 * g + 1, which equals expanding it to 8 *
            // g + 7 and dropping two bits again: 31 becomes 63, and 0 stays 0. The other depths
            // are cut down by shifts, without a dither value.
            if (src.depth == 4)
                w = t.format == kRasterFormat555 ? v555 : (r << 11 | (g ? 2 * g + 1 : 0) << 5 | b);
            else if (t.format == kRasterFormat555)
                w = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            else
                w = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            out[2 * ax] = static_cast<uint8_t>(w);
            out[2 * ax + 1] = static_cast<uint8_t>(w >> 8);
            break;
        }
        default: {
            if (src.depth == 4)
                b = Expand5(b), g = Expand5(g), r = Expand5(r);
            uint8_t* q = out + 4 * static_cast<size_t>(ax);
            q[0] = static_cast<uint8_t>(b), q[1] = static_cast<uint8_t>(g), q[2] = static_cast<uint8_t>(r);
            q[3] = static_cast<uint8_t>(alpha);
            break;
        }
        }
    }
}

}  // namespace

// Returns the paint for a spec and makes one if the current element has none like it. Null means
// there is nothing to draw: colour 0, a clip level that is merely counted, or no room for a paint.
// Paints stay owned by the surface until Reset, which is why edges can hold plain pointers to
// them.
RasterPaint* RasterSurface::FindPaint(const PaintSpec& inSpec) {
    RasterScanState& st = *scan_;
    if (inSpec.colour == 0)
        return nullptr;
    auto allocate = [&]() -> RasterPaint* {
        if (PoolLimit() && static_cast<int32_t>(st.paints.size()) >= PoolLimit()) {
            // The first failure is the one kept; later ones do not overwrite it.
            if (!st.failure)
                st.failure = kRasterRenderFailed;
            return nullptr;
        }
        try {
            st.paints.push_back(std::make_unique<RasterPaint>());
        } catch (const std::bad_alloc&) {
            if (!st.failure)
                st.failure = kRasterRenderFailed;
            return nullptr;
        }
        return st.paints.back().get();
    };
    // While a clip path is being drawn the spec's colour and style do not count. Figures of one
    // path all get the same clip paint, that of the innermost level.
    if (st.clipMarker == 2) {
        if (st.clipOverflow > 0 || st.clipStack.empty())
            return nullptr;
        const int32_t level = static_cast<int32_t>(st.clipStack.size()) - 1;
        // The level number tells whether the clip paint in force belongs to this level or to an
        // enclosing one. Without the test a nested clip would draw into its parent's shape.
        if (st.clipPaint && st.clipPaint->clipLevel == level)
            return st.clipPaint;
        RasterPaint* p = allocate();
        if (!p)
            return nullptr;
        p->kind = kRasterPaintKindClip;
        p->colour = RasterRgba(0, 0, 255, 255);
        p->transparent = true;
        p->sequence = st.sequence;
        // ScanBeginClip left the sequence at the start of the clip in the upper bits; the lower 18
        // bits take the sequence at the time the paint is made.
        p->key = st.clipStack.back() | (static_cast<uint32_t>(st.sequence) & 0x3FFFFu);
        // The new clip is chained to the one in force so far. Collect follows the chain from a
        // content paint and demands that each clip on it be inside.
        p->clipParent = st.clipPaint;
        p->clipLevel = level;
        st.clipPaint = p;
        return p;
    }
    PaintSpec spec = inSpec;
    // The transform works on a copy of the spec, so the caller's colours stay as they were. The
    // test for colour 0 above has already seen the untransformed colour.
    if (st.transform.active) {
        spec.colour = st.transform.ApplyToColour(spec.colour);
        for (int32_t i = 0; i < spec.stopCount; ++i)
            spec.stopColours[i] = st.transform.ApplyToColour(spec.stopColours[i]);
    }
    int32_t kind = (spec.flags & kPaintGradient) ? kRasterPaintKindGradient
                   : (spec.flags & kPaintImage)  ? kRasterPaintKindImage
                                                 : kRasterPaintKindSolid;
    if (kind == kRasterPaintKindImage && (!spec.image || !spec.image->HasPixels()))
        kind = kRasterPaintKindSolid;  // no pixels: the plain colour
    // The bucket is computed from values that equal specs share, so a repeat finds its
    // predecessor. The colour may count as negative here; the final mask still leaves 0..31.
    const int64_t c = static_cast<int32_t>(spec.colour);
    const uint32_t bucket =
        static_cast<uint32_t>(int64_t{st.sequence} + spec.transferMode + (((c >> 16) + (c >> 8) + c) >> 3) + spec.flags) & 31;
    // A bucket lists its paints in the order they were made, so the
    // current element's paints are at its end, and the search stops at the
    // first paint of an earlier element (a match needs the same element).
    const std::vector<RasterPaint*>& chain = st.hash[bucket];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RasterPaint* p = *it;
        if (p->sequence < st.sequence)
            break;
        // The clip is compared as well. The same colour under another clip needs a paint of its
        // own, because visibility is judged by the paint's clipParent.
        if (p->colour != spec.colour || p->sequence != st.sequence || p->transferMode != spec.transferMode ||
            p->kind != kind || p->clipParent != st.clipPaint)
            continue;
        if (kind == kRasterPaintKindImage &&
            (p->image != spec.image || p->flags != spec.flags || !std::equal(spec.matrix, spec.matrix + 6, p->specMatrix) ||
             !p->transform.Equals(st.transform)))
            continue;
        if (kind == kRasterPaintKindGradient) {
            if (p->flags != spec.flags || p->stopPositions.size() != spec.stopCount ||
                !std::equal(p->stopPositions.begin(), p->stopPositions.end(), spec.stopPositions) ||
                !std::equal(p->stopColours.begin(), p->stopColours.end(), spec.stopColours) ||
                !std::equal(spec.matrix, spec.matrix + 6, p->specMatrix))
                continue;
        }
        return p;
    }
    RasterPaint* p = allocate();
    if (!p)
        return nullptr;
    p->kind = kind;
    p->sequence = st.sequence;
    p->colour = spec.colour;
    p->flags = spec.flags;
    p->transferMode = spec.transferMode & 3;
    p->clipParent = st.clipPaint;
    p->pixel = Premultiplied(spec.colour);
    p->transparent = p->pixel.alpha < 255;
    const uint32_t r = spec.colour & 0xFF, g = (spec.colour >> 8) & 0xFF, b = (spec.colour >> 16) & 0xFF;
    // The key ranks paints, higher ones on top: the sequence in the upper half, then the transfer
    // mode, then a few high bits of red, green and blue, which fix an order within one element.
    // Pure red without a mode in element 2 gets 0x20000 | 7 << 9 = 0x20E00.
    p->key = (static_cast<uint32_t>(st.sequence & 0xFFFF) << 16) | ((p->transferMode & 3u) << 14) | ((r >> 5) << 9) |
             ((g >> 5) << 4) | (b >> 4);
    if (kind == kRasterPaintKindGradient) {
        p->gradientType = spec.flags == kPaintRadial ? kPaintRadial : 0;
        std::copy(spec.matrix, spec.matrix + 6, p->specMatrix);
        const int32_t n = spec.stopCount;
        p->stopPositions.assign(spec.stopPositions, spec.stopPositions + n);
        p->stopColours.assign(spec.stopColours, spec.stopColours + n);
        // Pixels to gradient space: the spec matrix, then the device matrix,
        // then subpixels to pixels.
        double toPixels[6];
        // The device matrix delivers subpixels but gradients are evaluated for whole pixels, so
        // the scale is taken out again before the matrix is inverted.
        const double unscale[6] = {1.0 / st.scale, 0, 0, 1.0 / st.scale, 0, 0};
        MultiplyMatrix(st.device, spec.matrix, toPixels);
        MultiplyMatrix(unscale, toPixels, toPixels);
        bool ok = n > 0 && InvertMatrix(toPixels, p->inverse);
        if (ok) {
            try {
                // Entries run from 0 to 256, the range GradientAt clamps to.
                p->ramp.resize(257);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (!ok) {
            // No ramp: the paint draws as its plain colour.
            p->kind = kRasterPaintKindSolid;
        } else {
            bool transparent = false;
            for (int32_t j = 0; j <= 256; ++j) {
                uint32_t word;
                // Stops are placed on a scale that ends at 255 while the ramp has one entry more,
                // so the last two entries are interpolated at the same position.
                const int32_t pos = std::min(j, 255);
                if (j <= spec.stopPositions[0] || n == 1) {
                    word = spec.stopColours[0];
                } else if (j >= spec.stopPositions[n - 1]) {
                    word = spec.stopColours[n - 1];
                } else {
                    int32_t i = 1;
                    // This finds the first stop at or beyond the position, or else the last stop.
                    // The stop before it is then the other end of the interpolation.
                    while (i < n - 1 && spec.stopPositions[i] < pos)
                        ++i;
                    const int32_t p1 = spec.stopPositions[i - 1], p2 = spec.stopPositions[i];
                    const uint32_t c1 = spec.stopColours[i - 1], c2 = spec.stopColours[i];
                    word = 0;
                    for (int s = 0; s < 32; s += 8) {
                        const int32_t a1 = (c1 >> s) & 0xFF, a2 = (c2 >> s) & 0xFF;
                        // Straight channels are mixed, and Premultiplied runs on the result. From
                        // 0 at position 0 to 200 at position 100, position 50 gives (0 * 50 + 200
                        // * 50) / 100 = 100. Two stops at one place would divide by zero, so the
                        // second is taken directly.
                        const int32_t v = p2 == p1 ? a2 : (a1 * (p2 - pos) + a2 * (pos - p1)) / (p2 - p1);
                        word |= static_cast<uint32_t>(Clamp255(v)) << s;
                    }
                }
                // A single entry short of full alpha makes the whole paint transparent. Collect
                // stops at opaque paints, so calling this one opaque would drop what shows through
                // it.
                transparent = transparent || (word >> 24) != 255;
                p->ramp[static_cast<size_t>(j)] = Premultiplied(word);
            }
            p->transparent = transparent;
        }
    }
    if (kind == kRasterPaintKindImage) {
        p->image = spec.image;
        std::copy(spec.matrix, spec.matrix + 6, p->specMatrix);
        // An image ranks by its element alone; the colour bits set above have no meaning for it
        // and are removed.
        p->key = static_cast<uint32_t>(st.sequence & 0xFFFF) << 16;
        double toPixels[6];
        const double unscale[6] = {1.0 / st.scale, 0, 0, 1.0 / st.scale, 0, 0};
        MultiplyMatrix(st.device, spec.matrix, toPixels);
        MultiplyMatrix(unscale, toPixels, toPixels);
        // A matrix that squeezes the image to a line or a point has no inverse, so the paint is
        // drawn as its plain colour.
        if (!InvertMatrix(toPixels, p->inverse)) {
            p->kind = kRasterPaintKindSolid;
            p->image = nullptr;
        } else {
            ++p->image->useCount;
            p->transparent = p->image->hasAlpha;
            if (st.transform.active) {
                p->transform = st.transform;
                // A transform that touches alpha can make opaque pixels
                // show what lies under them.
                p->transparent = p->transparent || st.transform.alphaMul < 256 || st.transform.alphaAdd < 0;
            }
            // An unrotated 1:1 image is never smoothed.
            const bool oneToOne = std::fabs(std::fabs(p->inverse[0]) - 1.0) <= 16.0 / 65536.0 &&
                                  std::fabs(std::fabs(p->inverse[3]) - 1.0) <= 16.0 / 65536.0 &&
                                  p->inverse[1] == 0 && p->inverse[2] == 0;
            // This has to be settled before the sampling positions and directCopy below, since
            // both depend on it.
            p->smoothImage = st.smoothImages && !(spec.flags & kImageNoSmooth) && !oneToOne;
            // Sampling positions in 32.32 (pixel centres; smoothed samples
            // sit at the image pixels' centres). Kept in a range where a
            // row and column of the largest target cannot overflow them.
            const double half = p->smoothImage ? 0.5 : 0.0;
            // The limits follow from the largest side of 32000: 1e4 * 32000 for the column, the
            // same for the row and 1e8 for the start come to 7.4e8, well within the 2^31 that the
            // whole part of a 32.32 number can hold.
            auto fix = [](double v, double limit) {
                return static_cast<int64_t>(std::llround(std::clamp(v, -limit, limit) * 4294967296.0));
            };
            const double* m = p->inverse;
            p->stepU = fix(m[0], 1e4);
            p->stepV = fix(m[1], 1e4);
            p->stepRowU = fix(m[2], 1e4);
            p->stepRowV = fix(m[3], 1e4);
            p->rowU = fix(0.5 * m[0] + 0.5 * m[2] + m[4] - half, 1e8);
            p->rowV = fix(0.5 * m[1] + 0.5 * m[3] + m[5] - half, 1e8);
            // CanCopyDirect reads the smoothing, transparency and transform set above, so this
            // comes last. The dither mode is taken as it stands now; a later SetDitherMode does
            // not revise the paint.
            p->directCopy = DirectImageCopiesOn() && CanCopyDirect(*p, st.target.format, st.ditherMode);
        }
    }
    // A paint with a transfer mode is never transparent.
    if (p->transferMode != 0 && (p->kind == kRasterPaintKindImage || p->kind == kRasterPaintKindGradient))
        p->transparent = false;
    // Gradients and images that fell back to a plain colour above come through here too, since
    // their kind is solid by now.
    if (p->transferMode != 0 && p->kind == kRasterPaintKindSolid) {
        // Transfer modes mix the colour with a second one in a 4 x 4
        // pattern: white to lighten, the inverse to invert.
        WorkPixel first = p->pixel;
        first.alpha = 255;
        WorkPixel second;
        if (p->transferMode == 1) {
            second = WorkPixel{255, 255, 255, 255};
            p->mask = 0xA5A5;
        } else {
            // The inverse is used when at least one channel moves by more than 60. Mid grey would
            // hardly change (128 becomes 127), so it is lightened by 60 to 188 instead and the
            // pattern stays visible.
            const int32_t ch[3] = {first.blue, first.green, first.red};
            bool far = false;
            for (int32_t v : ch)
                far = far || std::abs(v - (255 - v)) > 60;
            auto other = [far](int32_t v) { return static_cast<uint16_t>(far ? 255 - v : std::min(255, v + 60)); };
            second = WorkPixel{other(ch[0]), other(ch[1]), other(ch[2]), 255};
            p->mask = p->transferMode == 2 ? 0x33CC : 0x39C6;
        }
        p->pixel = first;
        p->second = second;
        p->transparent = false;
        p->kind = kRasterPaintKindSolid;
    }
    // The paint enters the table once it is complete. Clip paints returned further up are not
    // listed here; clipPaint and the clipParent chain keep track of them.
    st.hash[bucket].push_back(p);
    return p;
}

// --- Edges

bool RasterSurface::AddLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The control point goes to the middle, so code written for three points can handle lines as
    // well. The sums fit 32 bits because MapPoint limits coordinates to 2^28.
    RasterCurve c{x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, x1, y1, true};
    return AddCurve(c);
}

// Stores the curve as one or more edges that run downwards, and returns whether at least one was
// stored. It calls itself for the halves of a curve it splits, so the tests from here on apply to
// the halves as well.
bool RasterSurface::AddCurve(const RasterCurve& in) {
    RasterScanState& st = *scan_;
    RasterCurve c = in;
    const int32_t minY = std::min({c.y0, c.cy, c.y1}), maxY = std::max({c.y0, c.cy, c.y1});
    // A curve that crosses no row of the clip cannot affect it and is dropped. One to the left or
    // right cannot be dropped here, because it still counts towards the winding of the rows it
    // spans.
    if (maxY <= st.top || minY >= st.bottom)
        return false;
    int8_t dir = 1;
    // Edges are kept with y0 at the top, which the scan needs, and dir remembers whether the ends
    // were exchanged so that the winding keeps the drawn direction.
    if (c.y1 < c.y0) {
        std::swap(c.x0, c.x1);
        std::swap(c.y0, c.y1);
        dir = -1;
    }
    const int32_t minX = std::min({c.x0, c.cx, c.x1}), maxX = std::max({c.x0, c.cx, c.x1});
    auto split = [&](const RasterCurve& k, double t) {
        // de Casteljau at t.
        const double ax = k.x0 + (k.cx - k.x0) * t, ay = k.y0 + (k.cy - k.y0) * t;
        const double bx = k.cx + (k.x1 - k.cx) * t, by = k.cy + (k.y1 - k.cy) * t;
        const double mx = ax + (bx - ax) * t, my = ay + (by - ay) * t;
        auto r = [](double v) { return static_cast<int32_t>(std::lround(v)); };
        // Both halves use the same rounded middle point, so no gap opens between them.
        RasterCurve first{k.x0, k.y0, r(ax), r(ay), r(mx), r(my), false};
        RasterCurve second{r(mx), r(my), r(bx), r(by), k.x1, k.y1, false};
        ++st.splitDepth;
        // The halves go through the whole method again, with a fresh clip test. The depth counter
        // makes the recursion end at 16 levels.
        const bool a = AddCurve(first);
        const bool b = AddCurve(second);
        --st.splitDepth;
        return a || b;
    };
    if (!c.straight) {
        // Beside the clip the shape does not show, only the rows spanned matter, so the chord will
        // do.
        if (maxX < st.left || minX > st.right) {
            c.straight = true;
        } else if (c.cy < c.y0 || c.cy > c.y1) {
            // The scan needs curves whose y keeps going down, but here the control point lies
            // above or below both ends. Overshoots of up to two subpixels are flattened instead of
            // being split.
            const int32_t off = c.cy < c.y0 ? c.y0 - c.cy : c.cy - c.y1;
            if (off <= 2) {
                c.cy = c.cy < c.y0 ? c.y0 : c.y1;
            } else if (st.splitDepth < 16) {
                // The vertical extreme is where the derivative vanishes, at t = (y0 - cy) / (y0 -
                // 2 cy + y1). For y0 = 0, cy = 100, y1 = 0 this is -100 / -200 = 0.5. Cutting
                // there leaves two pieces that each run one way.
                const double denom = double(c.y0) - 2.0 * c.cy + c.y1;
                const double t = denom != 0 ? (c.y0 - double(c.cy)) / denom : 0.5;
                if (t > 0 && t < 1) {
                    RasterCurve orig = c;
                    if (dir < 0) {
                        std::swap(orig.x0, orig.x1);
                        std::swap(orig.y0, orig.y1);
                    }
                    // Split in the original direction so the halves keep it.
                    return split(orig, dir < 0 ? 1.0 - t : t);
                }
            } else {
                c.cy = std::clamp(c.cy, c.y0, c.y1);
            }
        } else if (c.y1 - c.y0 > 256 && st.splitDepth < 16) {
            // Pieces taller than 256 subpixels are halved again, until the depth runs out.
            RasterCurve orig = c;
            if (dir < 0) {
                std::swap(orig.x0, orig.x1);
                std::swap(orig.y0, orig.y1);
            }
            return split(orig, 0.5);
        }
    }
    if (c.straight) {
        // The swaps and splits above may have moved the ends, and the control point of a curve
        // turned into a line was never in the middle, so it is set anew, in 64 bits.
        c.cx = static_cast<int32_t>((int64_t{c.x0} + c.x1) / 2);
        c.cy = static_cast<int32_t>((int64_t{c.y0} + c.y1) / 2);
    }
    const int32_t bx0 = std::min({c.x0, c.cx, c.x1}), bx1 = std::max({c.x0, c.cx, c.x1});
    // Edge records hold 16-bit coordinates. Whatever lies outside +-32000 has to be dropped, moved
    // or split before the casts further down.
    const bool inside = bx0 >= -32000 && bx1 <= 32000 && c.y0 >= -32000 && c.y1 <= 32000;
    if (!inside) {
        if (c.y1 <= st.top || c.y0 >= st.bottom)
            return false;  // wholly above or below the clip: no row sees it
        if (bx1 <= st.left || bx0 >= st.right) {
            // Wholly beside the clip: only its winding matters, as a vertical
            // edge at the edge of the range. (A piece that reaches into the
            // clip is split further: moving it would bend the visible part.)
            const int32_t x = bx1 <= st.left ? -32000 : 32000;
            c.x0 = c.cx = c.x1 = x;
            c.y0 = std::clamp(c.y0, -32000, 32000);
            c.y1 = std::clamp(c.y1, -32000, 32000);
            c.cy = (c.y0 + c.y1) / 2;
            c.straight = true;
        } else if (st.splitDepth < 16) {
            RasterCurve orig = c;
            if (dir < 0) {
                std::swap(orig.x0, orig.x1);
                std::swap(orig.y0, orig.y1);
            }
            if (c.straight) {
                // Lines split exactly at their midpoint.
                const int32_t mx = static_cast<int32_t>((int64_t{orig.x0} + orig.x1) / 2);
                const int32_t my = static_cast<int32_t>((int64_t{orig.y0} + orig.y1) / 2);
                ++st.splitDepth;
                const bool a = AddLine(orig.x0, orig.y0, mx, my);
                const bool b = AddLine(mx, my, orig.x1, orig.y1);
                --st.splitDepth;
                return a || b;
            }
            return split(orig, 0.5);
        } else {
            // With the depth used up the coordinates are simply limited, which may bend the piece
            // but keeps the 16-bit casts from wrapping round.
            c.x0 = std::clamp(c.x0, -32000, 32000);
            c.cx = std::clamp(c.cx, -32000, 32000);
            c.x1 = std::clamp(c.x1, -32000, 32000);
            c.y0 = std::clamp(c.y0, -32000, 32000);
            c.cy = std::clamp(c.cy, -32000, 32000);
            c.y1 = std::clamp(c.y1, -32000, 32000);
        }
    }
    // A horizontal edge passes no row centre, so it changes no winding, and its height of zero
    // would be a divisor later.
    if (c.y0 == c.y1)
        return false;
    if (!st.edgePaint[0])
        return false;
    if (PoolLimit() && static_cast<int32_t>(st.edges.size()) >= PoolLimit()) {
        if (!st.failure)
            st.failure = kRasterRenderFailed;
        return false;
    }
    bool straight = c.straight;
    if (!straight) {
        const double dx = double(c.x1) - c.x0, dy = double(c.y1) - c.y0;
        const double len = std::hypot(dx, dy);
        // This is the control point's distance from the chord. The curve strays at most half as
        // far, so under 2 it stays within one subpixel of the line and can be stepped as one.
        const double dist = len > 0 ? std::fabs(dx * (c.cy - c.y0) - dy * (c.cx - c.x0)) / len : 0;
        straight = dist < 2.0;
    }
    RasterEdgeRecord e{static_cast<int16_t>(c.x0),
                       static_cast<int16_t>(c.y0),
                       static_cast<int16_t>(c.cx),
                       static_cast<int16_t>(c.cy),
                       static_cast<int16_t>(c.x1),
                       static_cast<int16_t>(c.y1),
                       straight,
                       static_cast<int8_t>(st.edgeKind),
                       static_cast<int8_t>(dir * st.edgeDirFlip),
                       st.edgePaint[0],
                       st.edgePaint[1]};
    try {
        // The record points at the paints, so the edges have to go before the paints do; Reset
        // keeps that order.
        st.edges.push_back(e);
    } catch (const std::bad_alloc&) {
        if (!st.failure)
            st.failure = kRasterRenderFailed;
        return false;
    }
    return true;
}

// --- Figure input

namespace {

void MapPoint(const RasterScanState& st, RasterPoint p, int32_t& x, int32_t& y) {
    // The matrix takes figure units to subpixels, rounded to the nearest. The limit of 2^28 leaves
    // room for the sums and differences that the stroke and edge code forms in 32 bits.
    const double fx = st.device[0] * p.x + st.device[2] * p.y + st.device[4];
    const double fy = st.device[1] * p.x + st.device[3] * p.y + st.device[5];
    x = static_cast<int32_t>(std::clamp(std::lround(fx), -(1L << 28), 1L << 28));
    y = static_cast<int32_t>(std::clamp(std::lround(fy), -(1L << 28), 1L << 28));
}

}  // namespace

bool RasterSurface::BeginFill(const PaintSpec* first, const PaintSpec* second, RasterPoint point, int32_t kind) {
    RasterScanState& st = *scan_;
    RasterPaint* a = first ? FindPaint(*first) : nullptr;
    RasterPaint* b = second ? FindPaint(*second) : nullptr;
    st.figureKind = kind;
    if (kind == kRasterTwoPaint) {
        // The same paint on both sides, or none on either, leaves no boundary to draw, so the
        // figure is dropped.
        if (a == b)
            a = b = nullptr;
        // A single remaining paint moves to the first place and the figure becomes an even-odd
        // one: an edge then switches that paint on or off with nothing on the other side.
        if (!a && b)
            std::swap(a, b);
        if (a && !b)
            st.figureKind = kRasterEvenOdd;
    }
    st.figurePaint[0] = a;
    st.figurePaint[1] = st.figureKind == kRasterTwoPaint ? b : nullptr;
    st.edgePaint[0] = st.figurePaint[0];
    st.edgePaint[1] = st.figurePaint[1];
    st.edgeKind = st.figureKind;
    // When no paint came back the figure stays closed: later points still move the position but
    // add no edges.
    st.figureOpen = a != nullptr;
    MapPoint(st, point, st.curX, st.curY);
    return st.figureOpen;
}

void RasterSurface::MoveTo(RasterPoint point) {
    if (!scan_)
        return;
    // The position moves without adding a line. An open outline is not closed here, so figures
    // have to return to their start themselves.
    MapPoint(*scan_, point, scan_->curX, scan_->curY);
}

void RasterSurface::FillLineTo(RasterPoint point) {
    RasterScanState& st = *scan_;
    int32_t x, y;
    MapPoint(st, point, x, y);
    if (st.figureOpen) {
        // Strokes use the same edge fields for their own paint, so the figure's paints and kind
        // are put back before each of its lines.
        st.edgePaint[0] = st.figurePaint[0];
        st.edgePaint[1] = st.figurePaint[1];
        st.edgeKind = st.figureKind;
        AddLine(st.curX, st.curY, x, y);
    }
    st.curX = x;
    st.curY = y;
}

void RasterSurface::FillCurveTo(RasterPoint control, RasterPoint end) {
    RasterScanState& st = *scan_;
    int32_t cx, cy, x, y;
    MapPoint(st, control, cx, cy);
    MapPoint(st, end, x, y);
    if (st.figureOpen) {
        st.edgePaint[0] = st.figurePaint[0];
        st.edgePaint[1] = st.figurePaint[1];
        st.edgeKind = st.figureKind;
        // The curve is passed on in the drawn direction; AddCurve turns it downwards and records
        // which way it ran.
        AddCurve(RasterCurve{st.curX, st.curY, cx, cy, x, y, false});
    }
    st.curX = x;
    st.curY = y;
}

// --- Strokes

namespace {

using Pt = std::pair<double, double>;

}  // namespace

bool RasterSurface::BeginStroke(const StrokeSpec* spec, RasterPoint point) {
    RasterScanState& st = *scan_;
    st.strokePoints.clear();
    st.strokeMode = 0;
    int32_t x, y;
    MapPoint(st, point, x, y);
    st.curX = x;
    st.curY = y;
    // Clip paths ignore strokes, and colour 0 draws none. The position is stored before this
    // return, so following lines still start at the right place.
    if (!spec || st.clipMarker == 2 || spec->colour == 0)
        return false;
    // The width through the device matrix's mean scale.
    const double* m = st.strokeMatrix;
    // The root of the determinant is the geometric mean of the two scales: stretched by 2 one way
    // and 8 the other, a line becomes 4 times as wide.
    const double k = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    int32_t w = static_cast<int32_t>(std::lround(spec->width * k));
    int32_t minimum = st.minWidth;
    if (spec->transferMode == 3)
        minimum = 3 * st.scale;
    // A stroke never gets thinner than one pixel, or three pixels with transfer mode 3. This also
    // covers width 0, a line that is always as thin as possible.
    w = std::max(w, minimum);
    PaintSpec paint;
    paint.colour = spec->colour;
    paint.transferMode = spec->transferMode;
    st.strokePaint = FindPaint(paint);
    if (!st.strokePaint)
        return false;
    st.lineWidth = w;
    // Below four subpixels the line is a hairline, whose edges are made as the points arrive;
    // wider lines collect points for EndStroke. A smoothed surface has a minimum of 4 and so stays
    // out of mode 1.
    st.strokeMode = w < 4 ? 1 : 2;
    st.hasPrevThin = false;
    st.thinSplitDepth = 0;
    st.strokePoints.push_back(Pt(x, y));
    return true;
}

void RasterSurface::StrokeLineTo(RasterPoint point) {
    RasterScanState& st = *scan_;
    int32_t x, y;
    MapPoint(st, point, x, y);
    // Pieces without length are skipped. They have no direction, and a stroke made of them alone
    // is handled as a lone point by EndStroke.
    if (x == st.curX && y == st.curY)
        return;
    const int32_t x0 = st.curX, y0 = st.curY;
    st.curX = x;
    st.curY = y;
    if (st.strokeMode == 1)
        StrokeLineThin(x0, y0, x, y);
    else if (st.strokeMode)
        st.strokePoints.push_back(Pt(x, y));
}

void RasterSurface::StrokeCurveTo(RasterPoint control, RasterPoint end) {
    RasterScanState& st = *scan_;
    int32_t cx, cy, x, y;
    MapPoint(st, control, cx, cy);
    MapPoint(st, end, x, y);
    if (cx == st.curX && cy == st.curY && x == st.curX && y == st.curY)
        return;
    if (st.strokeMode == 1) {
        StrokeCurveThin(RasterCurve{st.curX, st.curY, cx, cy, x, y, false});
    } else if (st.strokeMode) {
        // The stroker works on lines: the curve is cut so that no piece
        // strays more than a quarter subpixel from it.
        const double x0 = st.curX, y0 = st.curY;
        const double dd = std::hypot(x0 - 2.0 * cx + x, y0 - 2.0 * cy + y);
        // The count grows with the root of the second difference, as halving the pieces quarters
        // the error. With dd = 50 it is ceil(sqrt(100)) = 10 pieces, each within 50 / (4 * 10 *
        // 10) = 1/8 subpixel of the curve.
        const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(std::sqrt(dd * 2.0))), 1, 256);
        for (int32_t i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            st.strokePoints.push_back(Pt(u * u * x0 + 2 * u * t * cx + t * t * x, u * u * y0 + 2 * u * t * cy + t * t * y));
        }
    }
    st.curX = x;
    st.curY = y;
}

namespace {

double SignedArea(const std::vector<Pt>& poly) {
    // The shoelace sum, with the last point joined to the first. EndStroke uses just its sign,
    // which tells which way the polygon turns.
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Pt& p = poly[i];
        const Pt& q = poly[(i + 1) % poly.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return a / 2;
}

std::vector<Pt> Disc(double cx, double cy, double r) {
    // One chord per 3 subpixels of arc, at least 8.
    const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(2 * std::numbers::pi * r / 3.0)), 8, 128);
    // With r = 6 the circumference is about 37.7, which takes 13 chords. The lower limit keeps
    // tiny discs round and the upper one bounds the edges spent on wide lines.
    std::vector<Pt> pts;
    pts.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        pts.push_back(Pt(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return pts;
}

}  // namespace

namespace {

// The two offsets of a hairline's sides across its major axis: width 1
// takes the line and one unit to one side, width 2 one unit each way,
// width 3 one unit one way and two the other.
void ThinOffsets(int32_t width, int32_t& lo, int32_t& hi) {
    lo = width <= 1 ? 0 : -1;
    hi = width <= 2 ? 1 : 2;
}

// The unit shift of a piece running (dx, dy): along y for an x-major piece,
// along x for a y-major one, signed by the piece's direction so that both
// sides of every piece wind the same way.
void ThinShift(int32_t dx, int32_t dy, int32_t& sx, int32_t& sy) {
    if (std::abs(dx) >= std::abs(dy)) {
        sx = 0;
        sy = dx >= 0 ? 1 : -1;
    } else {
        sx = dy >= 0 ? -1 : 1;
        sy = 0;
    }
}

}  // namespace

void RasterSurface::StrokeLineThin(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    RasterScanState& st = *scan_;
    // One piece of a hairline becomes two parallel sides, the first drawn forwards and the second
    // backwards. Together with the connections to the neighbouring pieces they form one outline
    // that turns one way, which EndStroke closes.
    int32_t lo, hi, sx, sy;
    ThinOffsets(st.lineWidth, lo, hi);
    ThinShift(bx - ax, by - ay, sx, sy);
    const int32_t side[4] = {ax + sx * lo, ay + sy * lo, ax + sx * hi, ay + sy * hi};
    const int32_t end[4] = {bx + sx * lo, by + sy * lo, bx + sx * hi, by + sy * hi};
    st.edgePaint[0] = st.strokePaint;
    st.edgePaint[1] = nullptr;
    st.edgeKind = kRasterNonZero;
    AddLine(side[0], side[1], end[0], end[1]);
    AddLine(end[2], end[3], side[2], side[3]);
    // From the second piece on, short lines bridge the gap between the previous ends and the new
    // start on both sides. The first piece has nothing to connect to, so its start is kept for
    // EndStroke.
    if (st.hasPrevThin) {
        AddLine(st.prevThin[0], st.prevThin[1], side[0], side[1]);
        AddLine(side[2], side[3], st.prevThin[2], st.prevThin[3]);
    } else {
        std::copy(side, side + 4, st.firstThin);
        st.hasPrevThin = true;
    }
    std::copy(end, end + 4, st.prevThin);
}

void RasterSurface::StrokeCurveThin(const RasterCurve& c) {
    RasterScanState& st = *scan_;
    const int32_t dx = c.x1 - c.x0, dy = c.y1 - c.y0;
    // The control point's distance from the chord.
    const double chord = std::hypot(double(dx), double(dy));
    const double off = chord > 0 ? std::fabs(double(c.cx - c.x0) * dy - double(c.cy - c.y0) * dx) / chord
                                 : std::hypot(double(c.cx - c.x0), double(c.cy - c.y0));
    auto within = [](int32_t v, int32_t a, int32_t b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    auto majorX = [](int32_t ddx, int32_t ddy) { return std::abs(ddx) >= std::abs(ddy); };
    // One unit shift for the whole piece works if the curve turns back in neither direction and
    // keeps the same major axis at both ends. Otherwise, and if the control point is more than two
    // subpixels off the chord, the curve is split.
    const bool monotone = within(c.cx, c.x0, c.x1) && within(c.cy, c.y0, c.y1);
    const bool oneAxis = majorX(c.cx - c.x0, c.cy - c.y0) == majorX(dx, dy) &&
                         majorX(c.x1 - c.cx, c.y1 - c.cy) == majorX(dx, dy);
    if (off > 2 && !(monotone && oneAxis) && st.thinSplitDepth < 16) {
        // Halves at t = 0.5, each stroked in turn.
        const int32_t ax = (c.x0 + c.cx) >> 1, ay = (c.y0 + c.cy) >> 1;
        const int32_t bx = (c.cx + c.x1) >> 1, by = (c.cy + c.y1) >> 1;
        const int32_t mx = (ax + bx) >> 1, my = (ay + by) >> 1;
        // The halves run in drawing order because each connects to prevThin, which the one before
        // it has just set.
        ++st.thinSplitDepth;
        StrokeCurveThin(RasterCurve{c.x0, c.y0, ax, ay, mx, my, false});
        StrokeCurveThin(RasterCurve{mx, my, bx, by, c.x1, c.y1, false});
        --st.thinSplitDepth;
        return;
    }
    // Without a chord there is no major axis to shift across, and the piece is left out.
    if (dx == 0 && dy == 0)
        return;
    int32_t lo, hi, sx, sy;
    ThinOffsets(st.lineWidth, lo, hi);
    ThinShift(dx, dy, sx, sy);
    const int32_t side[4] = {c.x0 + sx * lo, c.y0 + sy * lo, c.x0 + sx * hi, c.y0 + sy * hi};
    const int32_t end[4] = {c.x1 + sx * lo, c.y1 + sy * lo, c.x1 + sx * hi, c.y1 + sy * hi};
    st.edgePaint[0] = st.strokePaint;
    st.edgePaint[1] = nullptr;
    st.edgeKind = kRasterNonZero;
    // The control point is moved by the same offset as the ends, so both sides are shifted copies
    // of the curve and the line keeps its width.
    AddCurve(RasterCurve{side[0], side[1], c.cx + sx * lo, c.cy + sy * lo, end[0], end[1], false});
    AddCurve(RasterCurve{end[2], end[3], c.cx + sx * hi, c.cy + sy * hi, side[2], side[3], false});
    if (st.hasPrevThin) {
        AddLine(st.prevThin[0], st.prevThin[1], side[0], side[1]);
        AddLine(side[2], side[3], st.prevThin[2], st.prevThin[3]);
    } else {
        std::copy(side, side + 4, st.firstThin);
        st.hasPrevThin = true;
    }
    std::copy(end, end + 4, st.prevThin);
}

void RasterSurface::EndStroke() {
    RasterScanState& st = *scan_;
    // Without an active stroke just the leftover points are cleared, so calling this twice does no
    // harm.
    if (!st.strokeMode || !st.strokePaint) {
        st.strokePoints.clear();
        st.strokeMode = 0;
        return;
    }
    st.edgePaint[0] = st.strokePaint;
    st.edgePaint[1] = nullptr;
    st.edgeKind = kRasterNonZero;
    // Every piece of the outline is a closed polygon turning the same way,
    // so that the non-zero rule paints their union once.
    auto addPolygon = [&](std::vector<Pt> poly) {
        if (poly.size() < 3)
            return;
        // Under the non-zero rule a polygon turning the other way would cancel others where they
        // overlap and leave holes, so it is reversed first.
        if (SignedArea(poly) < 0)
            std::reverse(poly.begin(), poly.end());
        for (size_t i = 0; i < poly.size(); ++i) {
            const Pt& a = poly[i];
            const Pt& b = poly[(i + 1) % poly.size()];
            AddLine(static_cast<int32_t>(std::lround(a.first)), static_cast<int32_t>(std::lround(a.second)),
                    static_cast<int32_t>(std::lround(b.first)), static_cast<int32_t>(std::lround(b.second)));
        }
    };
    std::vector<Pt>& pts = st.strokePoints;
    const int32_t w = st.lineWidth;
    const double h = w / 2.0;
    // In hairline mode strokePoints holds the start alone, even when pieces were drawn, so
    // hasPrevThin has to tell a real point from a finished line.
    if (pts.size() == 1 && !(st.strokeMode == 1 && st.hasPrevThin)) {
        // A lone point.
        const double x = pts[0].first, y = pts[0].second;
        const int32_t d = w / 2;
        // The square runs from x - d to x - d + w, so odd widths keep their full size. A wide
        // point with any cap other than square or round draws nothing.
        if (st.strokeMode == 1 || st.lineCap == kRasterCapSquare) {
            addPolygon({Pt(x - d, y - d), Pt(x - d + w, y - d), Pt(x - d + w, y - d + w), Pt(x - d, y - d + w)});
        } else if (st.lineCap == kRasterCapRound) {
            addPolygon(Disc(x, y, h));
        }
        pts.clear();
        st.strokeMode = 0;
        return;
    }
    if (st.strokeMode == 1) {
        // The hairline's pieces are already edges: close the outline with
        // straight lines, either back to the first piece or across both ends
        // (hairlines always end butt).
        if (st.hasPrevThin) {
            const int32_t* a = st.firstThin;
            const int32_t* b = st.prevThin;
            // The outline counts as closed when the pen is back at the start point. It then joins
            // its last ends to its first, and otherwise gets a line across each end.
            const bool closed = !pts.empty() && pts.front() == Pt(st.curX, st.curY);
            if (closed) {
                AddLine(b[0], b[1], a[0], a[1]);
                AddLine(a[2], a[3], b[2], b[3]);
            } else {
                AddLine(b[0], b[1], b[2], b[3]);
                AddLine(a[2], a[3], a[0], a[1]);
            }
        }
        st.hasPrevThin = false;
        pts.clear();
        st.strokeMode = 0;
        return;
    }
    // A closed figure needs more than two points, as there and back to the start is the least that
    // can meet itself. It gets a join at the start instead of two caps.
    const bool closed = pts.size() > 2 && pts.front() == pts.back();
    // Thin axis-aligned lines sit on the pixel grid: one and three pixel
    // widths centred on a pixel, two pixels on a pixel boundary.
    if (st.smooth && (w == 4 || w == 8 || w == 12)) {
        // In units of four subpixels a pixel, width 8 rounds to the nearest boundary (13 becomes
        // 12, 14 becomes 16), and widths 4 and 12 move to the pixel's middle (13 becomes 14).
        auto snap = [w](double v) {
            const int32_t i = static_cast<int32_t>(std::lround(v));
            return double(w == 8 ? ((i + 2) & ~3) : ((i & ~3) | 2));
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Pt& a = pts[i];
            Pt& b = pts[i + 1];
            // Both ends have to agree exactly and lie more than 12 subpixels, three pixels, apart.
            // The points are changed in place, so a neighbouring segment starts from the snapped
            // corner and stays connected.
            if (a.second == b.second && std::fabs(b.first - a.first) > 12)
                a.second = b.second = snap(a.second);
            else if (a.first == b.first && std::fabs(b.second - a.second) > 12)
                a.first = b.first = snap(a.first);
        }
    }
    const size_t segments = pts.size() - 1;
    auto normal = [&](size_t i) {
        const double dx = pts[i + 1].first - pts[i].first, dy = pts[i + 1].second - pts[i].second;
        const double len = std::hypot(dx, dy);
        // The normal has the length of half the line width. A segment without length gives zero,
        // so it adds no area to a bevel.
        return len > 0 ? Pt(-dy / len * h, dx / len * h) : Pt(0, 0);
    };
    for (size_t i = 0; i < segments; ++i) {
        const Pt a = pts[i], b = pts[i + 1];
        if (a == b)
            continue;
        const Pt n = normal(i);
        // Each segment is a rectangle of its own. Overlaps at the corners do no harm, as the
        // polygons all turn the same way and the winding there simply counts higher.
        addPolygon({Pt(a.first + n.first, a.second + n.second), Pt(b.first + n.first, b.second + n.second),
                    Pt(b.first - n.first, b.second - n.second), Pt(a.first - n.first, a.second - n.second)});
    }
    // Joins at the inner vertices (and where a closed figure meets itself).
    auto join = [&](size_t before, size_t after, Pt at) {
        if (st.lineJoin == kRasterJoinBevel) {
            // A bevel fills the wedge on both sides of the corner. One of the two lies on the
            // inner side, where the segments overlap anyway, so the code need not find out which
            // way the line bends.
            const Pt n1 = normal(before), n2 = normal(after);
            addPolygon({at, Pt(at.first + n1.first, at.second + n1.second), Pt(at.first + n2.first, at.second + n2.second)});
            addPolygon({at, Pt(at.first - n1.first, at.second - n1.second), Pt(at.first - n2.first, at.second - n2.second)});
        } else {
            // Round, and miter drawn as round.
            addPolygon(Disc(at.first, at.second, h));
        }
    };
    for (size_t i = 1; i < segments; ++i)
        join(i - 1, i, pts[i]);
    if (closed) {
        join(segments - 1, 0, pts[0]);
    } else if (st.lineCap == kRasterCapRound) {
        addPolygon(Disc(pts.front().first, pts.front().second, h));
        addPolygon(Disc(pts.back().first, pts.back().second, h));
    } else if (st.lineCap == kRasterCapSquare) {
        auto cap = [&](Pt end, Pt towards) {
            const double dx = end.first - towards.first, dy = end.second - towards.second;
            const double len = std::hypot(dx, dy);
            if (len <= 0)
                return;
            // The cap is a box that reaches half the line width beyond the end, in the direction
            // away from the neighbouring point.
            const double ux = dx / len * h, uy = dy / len * h;
            const Pt n(-uy, ux);
            addPolygon({Pt(end.first + n.first, end.second + n.second),
                        Pt(end.first + n.first + ux, end.second + n.second + uy),
                        Pt(end.first - n.first + ux, end.second - n.second + uy),
                        Pt(end.first - n.first, end.second - n.second)});
        };
        cap(pts.front(), pts[1]);
        cap(pts.back(), pts[pts.size() - 2]);
    }
    pts.clear();
    st.strokeMode = 0;
}

// --- Clips

void RasterSurface::EndClip() {
    if (!scan_)
        return CloseClip();
    RasterScanState& st = *scan_;
    // Levels beyond the stack were merely counted by ScanBeginClip, so they are counted back
    // before a real level is popped.
    if (st.clipOverflow > 0) {
        --st.clipOverflow;
        st.clipMarker = 3;
        return;
    }
    // The new number puts what follows above the clipped content and stops FindPaint from
    // returning paints made inside the clip.
    ++st.sequence;
    if (!st.clipStack.empty()) {
        const int32_t level = static_cast<int32_t>(st.clipStack.size()) - 1;
        if (st.clipPaint && st.clipPaint->clipLevel == level) {
            st.clipPaint->key = static_cast<uint32_t>(st.sequence & 0xFFFF) << 16;
            // The enclosing clip is in force again. The closed clip's paint is not deleted, since
            // content drawn inside still points at it through clipParent.
            st.clipPaint = st.clipPaint->clipParent;
        }
        st.clipStack.pop_back();
    }
    st.clipMarker = 3;
}

void RasterSurface::ClearClipState() {
    if (scan_)
        scan_->clipMarker = 0;
}

// --- Rendering

namespace {

// Rounds half away from zero, as std::lround, without the library call.
// The fraction is taken off the truncated value, which is exact: adding
// one half first would round values just under a half upwards.
int32_t RoundToInt(double v) {
    int32_t i = static_cast<int32_t>(v);
    const double f = v - i;
    if (f >= 0.5)
        ++i;
    else if (f <= -0.5)
        --i;
    return i;
}

// A line's x at row y (subpixels): its start plus its run times the
// fraction of its rise, computed in this order both when an edge arrives
// and on every later row. A slope per row (run / rise times the rows gone)
// lands a hair off the exact value and rounds crossings that fall on a
// half subpixel the other way: a sixteenth of coverage moved in the
// pixels those rows cross, and a line whose first row disagreed with the
// rest.
int32_t LineXAt(int32_t x0, int32_t y0, int32_t dx, int32_t dy, double y) {
    // At the lower end t is exactly 1, so the edge arrives at x1 without an error built up on the
    // way.
    const double t = (y - y0) / double(dy);
    return RoundToInt(x0 + double(dx) * t);
}

int32_t EdgeXAt(const RasterEdgeRecord& e, double y) {
    if (e.straight) {
        return LineXAt(e.x0, e.y0, int32_t{e.x1} - e.x0, int32_t{e.y1} - e.y0, y);
    }
    // The monotone quadratic's parameter at y.
    const double a = double(e.y0) - 2.0 * e.cy + e.y1, b = 2.0 * (double(e.cy) - e.y0), c = e.y0 - y;
    double t;
    // With the control point halfway down, a vanishes and the equation is linear; dividing by 2 a
    // would blow up.
    if (std::fabs(a) < 1e-9) {
        t = b != 0 ? -c / b : 0;
    } else {
        // Rounding can push the discriminant slightly below zero at an end of the curve, where the
        // root would give NaN.
        const double disc = std::max(0.0, b * b - 4 * a * c);
        const double s = std::sqrt(disc);
        t = (-b + s) / (2 * a);
        // AddCurve leaves curves that run one way in y, so one of the two roots lies in 0..1. The
        // small tolerance keeps rounding at the ends from choosing the wrong one.
        if (t < -1e-9 || t > 1 + 1e-9)
            t = (-b - s) / (2 * a);
    }
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return (RoundToInt(u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1));
}

// Floor division and its non-negative remainder.
void FloorDivide(int64_t v, int32_t d, int32_t* q, int32_t* r) {
    // The language divides towards zero, so -7 / 4 gives -1 with rest -3; the correction makes
    // that -2 with rest 1. The row steps need a remainder in 0..d - 1.
    int64_t quotient = v / d, rest = v % d;
    if (rest < 0) {
        rest += d;
        --quotient;
    }
    *q = static_cast<int32_t>(quotient);
    *r = static_cast<int32_t>(rest);
}

// q + r / den rounded to the nearest whole subpixel, an exact half down:
// a crossing through a subpixel's centre leaves that subpixel to the span
// on its right, so a sample on an edge is inside when the edge is a left
// side and outside when it is a right side (the usual top-left rule).
int32_t RoundStep(int32_t q, int32_t r, int32_t den) {
    // With den = 8 a remainder of 4, an exact half, stays at q, and 5 moves on to q + 1.
    return q + (2 * r > den ? 1 : 0);
}

// An edge made active on row y, its x at the row's centre. A line's x is
// x0 + (x1 - x0) (2 (y - y0) + 1) / (2 (y1 - y0)), kept as a whole part and
// a remainder so that later rows step exactly, without a division per row
// (LineXAt computes the same value in doubles, which can land either side
// of an exact half).
RasterActiveEdge MakeActiveEdge(const RasterEdgeRecord& e, int32_t y) {
    RasterActiveEdge a{&e, 0, e.y1, 0, 0, 0, 0, 0, e.left, e.right, e.straight, e.kind, e.direction};
    if (!e.straight || e.y1 <= e.y0) {
        // Curves have no constant step, so Render calls EdgeXAt for them on each row.
        a.x = EdgeXAt(e, y + 0.5);
        a.straight = false;
        return a;
    }
    const int32_t dx = int32_t{e.x1} - e.x0;
    a.den = 2 * (int32_t{e.y1} - e.y0);
    // A line from (0, 0) to (10, 4) has den = 8. Row 0 gives 10 / 8, q = 1 and r = 2, and x = 1
    // for the exact 1.25. The step is 20 / 8, q = 2 and r = 4, so row 1 has q = 3, r = 6 and x = 4
    // for 3.75. The row is free, as edges cut by the clip start below their y0.
    FloorDivide(int64_t{e.x0} * a.den + int64_t{dx} * (2 * (int64_t{y} - e.y0) + 1), a.den, &a.q, &a.r);
    FloorDivide(2 * int64_t{dx}, a.den, &a.stepQ, &a.stepR);
    a.x = RoundStep(a.q, a.r, a.den);
    return a;
}

}  // namespace

namespace rasterscan_detail {

// Works through Render's rows on the shared scan state. ScanRow turns the crossings of a subrow
// into spans with a list of visible paints, SweepSpans combines a pixel row's spans into colour
// sums or writes whole pixels straight away, and ResolveRow writes what was summed.
struct Scanner {
    RasterScanState& st;

    // A paint entering or leaving below the opaque paint that ends the
    // visible list changes nothing that shows (clip paints always may).
    bool Hidden(const RasterPaint* p) const {
        return !st.visibleDirty && st.floor && p != st.floor && p->key < st.floor->key && p->kind != kRasterPaintKindClip;
    }
    void Enter(RasterPaint* p) {
        if (p->kind != kRasterPaintKindClip) {
            const uint32_t key = p->key;
            // The stack is sorted with the highest key first, and a paint of equal key goes below
            // those already there. Clip paints stay out of it: they have no colour, and only their
            // winding counts.
            auto it = std::find_if(st.stack.begin(), st.stack.end(), [key](const RasterStackEntry& q) { return q.key < key; });
            st.stack.insert(it, RasterStackEntry{key, p});
        }
        if (!Hidden(p))
            st.visibleDirty = true;
    }
    void Leave(RasterPaint* p) {
        // The paint is found by its address, since several paints can have the same key.
        if (p->kind != kRasterPaintKindClip) {
            auto it = std::find_if(st.stack.begin(), st.stack.end(), [p](const RasterStackEntry& q) { return q.paint == p; });
            if (it != st.stack.end())
                st.stack.erase(it);
        }
        if (!Hidden(p))
            st.visibleDirty = true;
    }
    void Touch(RasterPaint* p) {
        // Touched paints are remembered so that the next ScanRow can clear just their windings
        // instead of those of all paints.
        if (!p->touched) {
            p->touched = true;
            st.touchedPaints.push_back(p);
        }
    }
    void Toggle(RasterPaint* p) {
        if (!p)
            return;
        Touch(p);
        // Winding serves as an on/off flag here, for even-odd and two-paint edges.
        if (p->winding) {
            p->winding = 0;
            Leave(p);
        } else {
            p->winding = 1;
            Enter(p);
        }
    }
    void Wind(RasterPaint* p, int32_t dir) {
        if (!p)
            return;
        Touch(p);
        // The paint enters on the first crossing and leaves when the sum is back at zero.
        // Crossings in between, as where stroke polygons overlap, do not touch the visible list.
        if (p->winding == 0) {
            p->winding = dir;
            Enter(p);
        } else {
            p->winding += dir;
            if (p->winding == 0)
                Leave(p);
        }
    }
    void Collect() {
        st.visible.clear();
        // The list is bounded; once it is full, further paints replace its last slot, so the
        // lowest one found is kept.
        const size_t limit = st.smooth ? kRasterSpanPaints : 255;
        for (const RasterStackEntry& entry : st.stack) {
            RasterPaint* p = entry.paint;
            bool shown = true;
            // A paint shows if each clip around it is inside at this place, up to the outermost
            // one.
            for (RasterPaint* c = p->clipParent; c && shown; c = c->clipParent)
                shown = c->winding != 0;
            if (!shown)
                continue;
            if (st.visible.size() < limit)
                st.visible.push_back(p);
            else
                st.visible.back() = p;  // the last slot is reused
            // Nothing below an opaque paint can show, so the list ends with it.
            if (!p->transparent)
                break;
        }
        st.visibleDirty = false;
        // Hidden compares keys with this paint. It is null when the list ends without an opaque
        // paint, and then each entry or exit counts as a change.
        st.floor = !st.visible.empty() && !st.visible.back()->transparent ? st.visible.back() : nullptr;
        // The list goes to the row's pool unless it repeats the last one.
        const size_t n = st.visible.size();
        const size_t last = st.listFirst;
        // Spans store an offset into the pool and not a pointer, as the pool may move when it
        // grows. Reusing the last list lets FlushSpan join spans and SameList compare by offset.
        bool same = last + n == st.listPool.size() && n > 0;
        for (size_t i = 0; same && i < n; ++i)
            same = st.visible[i] == st.listPool[last + i];
        if (!same && n > 0) {
            st.listFirst = static_cast<uint32_t>(st.listPool.size());
            st.listPool.insert(st.listPool.end(), st.visible.begin(), st.visible.end());
        }
    }
    // The samples of [x0, x1) (subpixels) on the current subrow: recorded
    // with the visible paints and resolved with the pixel row.
    void FlushSpan(int32_t x0, int32_t x1) {
        // Edges may lie outside the clip on either side; limiting the span here lets them count
        // for the winding without drawing there.
        x0 = std::max(x0, st.left);
        x1 = std::min(x1, st.right);
        if (x1 <= x0)
            return;
        if (st.visibleDirty)
            Collect();
        if (st.visible.empty())
            return;
        const auto count = static_cast<uint32_t>(st.visible.size());
        std::vector<RasterSubSpan>& spans = st.subSpans[st.subrow];
        // A span that continues the last one with the same paints extends it, so crossings that
        // changed nothing visible do not split runs.
        if (!spans.empty() && spans.back().x1 == x0 && spans.back().first == st.listFirst && spans.back().count == count)
            spans.back().x1 = x1;
        else
            spans.push_back(RasterSubSpan{x0, x1, st.listFirst, count});
        st.spansPending = true;
    }

    RasterPaint* const* List(const RasterSubSpan& s) const { return st.listPool.data() + s.first; }
    static bool SameList(const RasterSubSpan& a, const RasterSubSpan& b, const RasterPaint* const* pool) {
        // The paints are compared only when the offsets differ, because different subrows may have
        // stored the same list twice.
        return a.count == b.count && (a.first == b.first || std::equal(pool + a.first, pool + a.first + a.count, pool + b.first));
    }
    static bool Constant(RasterPaint* const* list, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (list[i]->kind == kRasterPaintKindGradient || list[i]->kind == kRasterPaintKindImage ||
                list[i]->mask != 0xFFFF)
                return false;
        return true;
    }
    static WorkPixel Composite(RasterPaint* const* list, uint32_t n, int32_t x, int32_t row) {
        WorkPixel r{};
        // The list runs from top to bottom, so blending starts at its end and puts each paint over
        // the result so far.
        for (uint32_t i = n; i-- > 0;)
            r = BlendOver(PaintPixel(*list[i], x, row), r);
        return r;
    }
    static void Add(uint32_t* a, WorkPixel c, uint32_t w) {
        // Weights are sample counts out of 16, so a fully covered lane comes to 255 * 16 = 4080,
        // which ResolveRow divides by 16.
        a[0] += c.blue * w;
        a[1] += c.green * w;
        a[2] += c.red * w;
        a[3] += c.alpha * w;
    }
    // Adds the paints' colour over pixels [x0, x1) with `weight` samples of
    // 16 each.
    void Accumulate(RasterPaint* const* list, uint32_t n, int32_t x0, int32_t x1, uint32_t weight) {
        const int32_t row = st.pixelRow;
        uint32_t* a = &st.acc[static_cast<size_t>(x0) * 4];
        // Without gradients, images or patterns the blended colour is the same along the whole
        // span and is worked out once.
        if (Constant(list, n)) {
            const WorkPixel c = Composite(list, n, x0, row);
            for (int32_t x = x0; x < x1; ++x, a += 4)
                Add(a, c, weight);
        } else if (n == 1 && list[0]->kind == kRasterPaintKindImage) {
            WorkPixel* buffer = st.sampleBuffer.data();
            for (int32_t x = x0; x < x1; x += 256) {
                const int32_t end = std::min(x1, x + 256);
                SampleImageSpan(*list[0], x, end, row, buffer);
                for (int32_t i = 0; i < end - x; ++i, a += 4)
                    Add(a, buffer[i], weight);
            }
        } else {
            for (int32_t x = x0; x < x1; ++x, a += 4)
                Add(a, Composite(list, n, x, row), weight);
        }
        // ResolveRow looks only within this range, so whoever adds to acc has to widen it.
        st.accFrom = std::min(st.accFrom, x0);
        st.accTo = std::max(st.accTo, x1);
    }
    // The covering spans of subpixels [xa, xb), one or none a subrow.
    void Segment(int32_t xa, int32_t xb, const RasterSubSpan* const* cover, int32_t subrows) {
        const RasterPaint* const* pool = st.listPool.data();
        // Unsmoothed pixels have one subrow and one sample, which counts for the full 16 so that
        // ResolveRow can treat both cases alike.
        if (st.scale == 1) {
            if (!DirectCopy(*cover[0], xa, xb) && !WriteWhole(*cover[0], xa, xb))
                Accumulate(List(*cover[0]), cover[0]->count, xa, xb, 16);
            return;
        }
        const int32_t sc = st.scale;
        // For xa = 5 and xb = 14 at scale 4: pl = 1, pa = 2, pb = 3. Pixel 1 gets 8 - 5 = 3
        // samples a subrow, pixel 2 is whole, and pixel 3 gets 14 - 12 = 2.
        const int32_t pl = xa / sc, pa = (xa + sc - 1) / sc, pb = xb / sc;
        auto partial = [&](int32_t px, int32_t weight) {
            for (int32_t s = 0; s < subrows; ++s)
                if (cover[s])
                    Accumulate(List(*cover[s]), cover[s]->count, px, px + 1, static_cast<uint32_t>(weight));
        };
        // The segment begins and ends inside one pixel: 5 to 7 gives pa = 2 and pb = 1, and pixel
        // 1 gets 2 samples for each covered subrow.
        if (pa > pb) {
            partial(pl, xb - xa);
            return;
        }
        if (xa % sc)
            partial(pl, pa * sc - xa);
        if (pb > pa) {
            // Whole pixels: subrows under the same paints are taken at once.
            bool done[4] = {};
            for (int32_t s = 0; s < subrows; ++s) {
                if (!cover[s] || done[s])
                    continue;
                uint32_t m = 0;
                for (int32_t t = s; t < subrows; ++t)
                    if (cover[t] && !done[t] && SameList(*cover[s], *cover[t], pool)) {
                        done[t] = true;
                        ++m;
                    }
                // Writing past the accumulation is possible when all four subrows agree, since the
                // pixels are then fully covered. Otherwise m subrows add 4 * m samples.
                if (m == 4 && (DirectCopy(*cover[s], pa, pb) || WriteWhole(*cover[s], pa, pb)))
                    continue;
                Accumulate(List(*cover[s]), cover[s]->count, pa, pb, static_cast<uint32_t>(sc) * m);
            }
        }
        if (xb % sc)
            partial(pb, xb - pb * sc);
    }
    // Whole pixels of one opaque paint under four identical subrows are
    // that paint's colour: written through the row writer at once (but not
    // under error diffusion, which must see the row from left to right).
    // Chunks of an image with pixels that are not opaque are left to the
    // accumulation, which puts them over the background.
    bool WriteWhole(const RasterSubSpan& span, int32_t x0, int32_t x1) {
        // Pixels written here leave their sums at zero, and ResolveRow passes over them.
        if (span.count != 1 || (st.ditherMode == 2 && st.target.format <= kRasterFormat8Bit))
            return false;
        RasterPaint& p = *List(span)[0];
        if (p.transparent)
            return false;
        const int32_t row = st.pixelRow;
        WorkPixel* buffer = st.sampleBuffer.data();
        const bool constant = Constant(&List(span)[0], 1);
        const WorkPixel c = constant ? PaintPixel(p, x0, row) : WorkPixel{};
        // A colour that is not fully opaque needs the background beneath it, so the accumulation
        // takes over.
        if (constant && c.alpha != 255)
            return false;
        for (int32_t x = x0; x < x1; x += 256) {
            const int32_t end = std::min(x1, x + 256);
            if (constant) {
                std::fill(buffer, buffer + (end - x), c);
            } else {
                if (p.kind == kRasterPaintKindImage)
                    SampleImageSpan(p, x, end, row, buffer);
                else
                    for (int32_t i = x; i < end; ++i)
                        buffer[i - x] = PaintPixel(p, i, row);
                // An image counted as opaque can still yield samples with less alpha, so each
                // chunk is checked before it overwrites the target.
                bool opaque = true;
                for (int32_t i = 0; i < end - x; ++i)
                    opaque = opaque && buffer[i].alpha == 255;
                if (!opaque) {
                    // Sixteen samples of the pixel, over the background.
                    RasterPaint* list[1] = {&p};
                    Accumulate(list, 1, x, end, 16);
                    continue;
                }
            }
            RasterWriteRow(st.target, row, x, end, buffer, st.ditherMode, nullptr);
        }
        return true;
    }
    // Whole pixels of one opaque image under four identical subrows copied
    // straight into the target row.
    bool DirectCopy(const RasterSubSpan& span, int32_t x0, int32_t x1) {
        // With a second paint in the list there is something to blend, which a copy cannot do.
        if (span.count != 1)
            return false;
        const RasterPaint& p = *List(span)[0];
        if (p.kind != kRasterPaintKindImage || !p.directCopy)
            return false;
        CopyImageSpan(p, st.target, st.ditherMode, x0, x1, st.pixelRow);
        return true;
    }
    // Turns the pixel row's recorded spans into each pixel's colour sum.
    void SweepSpans() {
        // The four span lists are walked side by side from left to right. Each round takes the
        // longest piece [xa, xb) over which no subrow changes, and hands its covering spans to
        // Segment.
        const int32_t subrows = st.scale == 1 ? 1 : 4;
        size_t index[4] = {};
        const RasterSubSpan* cover[4] = {};
        int32_t xa = INT32_MAX;
        for (int32_t s = 0; s < subrows; ++s)
            if (!st.subSpans[s].empty())
                xa = std::min(xa, st.subSpans[s].front().x0);
        while (xa != INT32_MAX) {
            int32_t xb = INT32_MAX;
            bool any = false;
            for (int32_t s = 0; s < subrows; ++s) {
                const std::vector<RasterSubSpan>& spans = st.subSpans[s];
                // Spans that end at or before xa are finished. Each list is sorted and free of
                // overlaps, so the index only moves forwards.
                while (index[s] < spans.size() && spans[index[s]].x1 <= xa)
                    ++index[s];
                cover[s] = nullptr;
                if (index[s] == spans.size())
                    continue;
                const RasterSubSpan& span = spans[index[s]];
                if (span.x0 <= xa) {
                    cover[s] = &span;
                    xb = std::min(xb, span.x1);
                    any = true;
                } else {
                    // A subrow in a gap still limits the piece: it must end where that subrow's
                    // next span begins.
                    xb = std::min(xb, span.x0);
                }
            }
            if (xb == INT32_MAX)
                break;
            if (any)
                Segment(xa, xb, cover, subrows);
            xa = xb;
        }
        for (int32_t s = 0; s < subrows; ++s)
            st.subSpans[s].clear();
        st.listPool.clear();
        st.listFirst = 0;
        st.spansPending = false;
        // The pool has just been emptied, so the cached list no longer has an offset in it.
        // Marking it stale makes Collect store it again before the next span.
        st.visibleDirty = true;
    }
    void ScanRow(int32_t y) {
        // Windings start from zero on each subrow. Only paints the previous row touched can be
        // different from that.
        for (RasterPaint* p : st.touchedPaints) {
            p->winding = 0;
            p->touched = false;
        }
        st.touchedPaints.clear();
        st.stack.clear();
        st.visibleDirty = true;
        int32_t spanX = st.left;
        for (const RasterActiveEdge& a : st.active) {
            // Edges at the same x are all applied before a span is flushed, so no empty span
            // arises. Edges left of the clip just change the winding, as spanX starts at the
            // clip's side.
            if (a.x > spanX) {
                if (!st.stack.empty())
                    FlushSpan(spanX, a.x);
                spanX = a.x;
            }
            const RasterActiveEdge& e = a;
            switch (e.kind) {
            case kRasterTwoPaint:
                Toggle(e.left);
                Toggle(e.right);
                break;
            case kRasterEvenOdd:
                Toggle(e.left);
                break;
            default:
                Wind(e.left, e.direction);
                break;
            }
        }
        // Paints still inside after the last crossing reach to the clip's right side.
        if (!st.stack.empty())
            FlushSpan(spanX, st.right);
        (void)y;
    }
    // Writes the accumulated pixel row: each pixel's sum of 16 samples over
    // the background.
    void ResolveRow(int32_t row) {
        if (st.spansPending)
            SweepSpans();
        if (st.accTo <= st.accFrom)
            return;
        const RasterTarget& t = st.target;
        int32_t* errors = st.errors.empty() ? nullptr : st.errors.data();
        int32_t x = st.accFrom;
        while (x < st.accTo) {
            auto touched = [&](int32_t px) {
                const uint32_t* a = &st.acc[static_cast<size_t>(px) * 4];
                // Pixels whose sums are all zero are skipped. That covers gaps, fully clear paint
                // and pixels that DirectCopy or WriteWhole has already written.
                return (a[0] | a[1] | a[2] | a[3]) != 0;
            };
            if (!touched(x)) {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < st.accTo && touched(end))
                ++end;
            // The background is read after SweepSpans has run and before this run is written, and
            // only if Erase did not leave it transparent.
            if (st.backgroundKept)
                RasterReadRow(t, row, x, end, st.backBuffer.data());
            for (int32_t px = x; px < end; ++px) {
                uint32_t* a = &st.acc[static_cast<size_t>(px) * 4];
                // The shift averages 16 samples: eight samples of opaque white sum to 2040 and
                // give 127 in each lane, alpha included.
                WorkPixel c{static_cast<uint16_t>(std::min<uint32_t>(255, a[0] >> 4)),
                            static_cast<uint16_t>(std::min<uint32_t>(255, a[1] >> 4)),
                            static_cast<uint16_t>(std::min<uint32_t>(255, a[2] >> 4)),
                            static_cast<uint16_t>(std::min<uint32_t>(255, a[3] >> 4))};
                // Clearing while reading keeps the sums ready for the next pixel row without a
                // pass over the whole line.
                a[0] = a[1] = a[2] = a[3] = 0;
                if (c.alpha < 255) {
                    const WorkPixel back =
                        st.backgroundKept ? st.backBuffer[static_cast<size_t>(px - x)] : WorkPixel{255, 255, 255, 0};
                    // Half-covering white from above, 127 with alpha 127, over white gives (255 *
                    // 129 >> 8) + 127 = 128 + 127 = 255.
                    c = BlendOver(c, back);
                }
                st.rowBuffer[static_cast<size_t>(px - x)] = c;
            }
            RasterWriteRow(t, row, x, end, st.rowBuffer.data(), st.ditherMode, errors);
            x = end;
        }
        st.accFrom = t.width;
        st.accTo = 0;
    }
};

}  // namespace rasterscan_detail

// Draws the collected edges row by row and returns the failure code. Edges and paints stay in
// place until Reset. Active edges point into the edge list, so nothing may be added to it while
// this runs.
int32_t RasterSurface::Render() {
    RasterScanState& st = *scan_;
    rasterscan_detail::Scanner scanner{st};
    if (st.ditherMode == 2 && st.target.format <= kRasterFormat8Bit && st.errors.empty()) {
        try {
            const size_t line = static_cast<size_t>(st.target.width + std::abs(st.target.firstPixel) + 2) * 3;
            st.errors.assign(1 + 2 * line, 0);
            // No row can follow directly on this value, so the first row written starts with clean
            // error lines.
            st.errors[0] = INT32_MIN;
        } catch (const std::bad_alloc&) {
            if (!st.failure)
                st.failure = kRasterRenderFailed;
        }
    }
    // The edges in order of their first row (edges that start above the
    // clip start on its first row).
    std::vector<int32_t> order;
    try {
        order.resize(st.edges.size());
    } catch (const std::bad_alloc&) {
        st.failure = kRasterRenderFailed;
        return st.failure;
    }
    std::vector<int32_t> kept;
    kept.reserve(st.edges.size());
    for (size_t i = 0; i < st.edges.size(); ++i) {
        const RasterEdgeRecord& e = st.edges[i];
        if (e.y0 < st.bottom && e.y1 > st.top)
            kept.push_back(static_cast<int32_t>(i));
    }
    // Start rows are raised to the clip's top. MakeActiveEdge computes x for that row directly, so
    // the skipped part need not be stepped through.
    auto startRow = [&](int32_t i) { return std::max<int32_t>(st.edges[static_cast<size_t>(i)].y0, st.top); };
    // Bucketed by first row (a counting sort keeps each row's edges in the
    // order they came).
    try {
        const auto rows = static_cast<size_t>(std::max(1, st.bottom - st.top));
        std::vector<int32_t> first(rows + 1, 0);
        for (int32_t i : kept)
            ++first[static_cast<size_t>(startRow(i) - st.top) + 1];
        // Counts are stored one place further on, so the running sum turns them into start
        // positions: 2, 0 and 3 edges in the first three rows begin at 0, 2 and 2.
        for (size_t r = 1; r <= rows; ++r)
            first[r] += first[r - 1];
        std::vector<int32_t> sorted(kept.size());
        for (int32_t i : kept)
            sorted[static_cast<size_t>(first[static_cast<size_t>(startRow(i) - st.top)]++)] = i;
        kept.swap(sorted);
    } catch (const std::bad_alloc&) {
        st.failure = kRasterRenderFailed;
        return st.failure;
    }
    size_t nextEdge = 0;
    st.active.clear();
    std::vector<RasterActiveEdge> arriving, merged;
    merged.reserve(256);
    const int32_t activeLimit = PoolLimit();
    for (int32_t y = st.top; y < st.bottom; ++y) {
        // Step every edge to this row at the row's centre; the list stays
        // nearly in order, so insertion sorting it is cheap.
        for (RasterActiveEdge& a : st.active) {
            if (a.straight) {
                a.q += a.stepQ;
                a.r += a.stepR;
                // Both remainders are below den, so one subtraction is enough to bring the sum
                // back into range.
                if (a.r >= a.den) {
                    a.r -= a.den;
                    ++a.q;
                }
                a.x = RoundStep(a.q, a.r, a.den);
            } else {
                a.x = EdgeXAt(*a.edge, y + 0.5);
            }
        }
        for (size_t i = 1; i < st.active.size(); ++i) {
            RasterActiveEdge v = st.active[i];
            size_t j = i;
            // The strict comparison keeps edges with equal x in their old order.
            while (j > 0 && st.active[j - 1].x > v.x) {
                st.active[j] = st.active[j - 1];
                --j;
            }
            st.active[j] = v;
        }
        // This row's new edges, sorted among themselves and merged in.
        arriving.clear();
        while (nextEdge < kept.size() && startRow(kept[nextEdge]) <= y) {
            // At the limit the edge is passed over and the failure noted; nextEdge still moves on,
            // or the loop would not end.
            if (activeLimit && static_cast<int32_t>(st.active.size() + arriving.size()) >= activeLimit) {
                if (!st.failure)
                    st.failure = kRasterRenderFailed;
                ++nextEdge;
                continue;
            }
            const RasterEdgeRecord& e = st.edges[static_cast<size_t>(kept[nextEdge])];
            arriving.push_back(MakeActiveEdge(e, y));
            ++nextEdge;
        }
        if (!arriving.empty()) {
            std::stable_sort(arriving.begin(), arriving.end(),
                             [](const RasterActiveEdge& a, const RasterActiveEdge& b) { return a.x < b.x; });
            merged.resize(st.active.size() + arriving.size());
            // On equal x the edges already active come first. The swap afterwards keeps both
            // buffers in use, so rows seldom need new memory.
            std::merge(st.active.begin(), st.active.end(), arriving.begin(), arriving.end(), merged.begin(),
                       [](const RasterActiveEdge& a, const RasterActiveEdge& b) { return a.x < b.x; });
            st.active.swap(merged);
        }
        st.pixelRow = y / st.scale;
        st.subrow = st.scale == 1 ? 0 : (y & 3);
        if (!st.active.empty())
            scanner.ScanRow(y);
        // An edge covers rows y0 to y1 - 1. Once the next row reaches y1 it has to go, before it
        // is stepped past its lower end.
        st.active.erase(std::remove_if(st.active.begin(), st.active.end(),
                                       [y](const RasterActiveEdge& a) { return a.lastRow <= y + 1; }),
                        st.active.end());
        // A pixel row is finished after its last subrow. This happens even without active edges,
        // as spans from its earlier subrows may be waiting.
        if (st.scale == 1 || (y & 3) == 3)
            scanner.ResolveRow(y / st.scale);
        if (st.active.empty() && !st.spansPending && st.accTo <= st.accFrom) {
            // Nothing crosses and nothing waits to be resolved: on to the
            // first pixel row of the next edge, or done.
            if (nextEdge >= kept.size())
                break;
            // The jump goes to the start of a pixel row: an edge starting on subrow 22 gives 20,
            // and y is set to 19 because the loop adds one.
            const int32_t next = startRow(kept[nextEdge]) / st.scale * st.scale;
            if (next > y + 1)
                y = next - 1;
        }
    }
    return st.failure;
}

void RasterSurface::ScanBeginClip() {
    RasterScanState& st = *scan_;
    if (st.clipOverflow > 0 || static_cast<int32_t>(st.clipStack.size()) >= kRasterClipSlots) {
        // Deeper than the stack: the render is marked failed and the level
        // only counted, so that its EndClip pops nothing.
        ++st.clipOverflow;
        if (!st.failure)
            st.failure = kRasterRenderFailed;
    } else {
        // The sequence at the start of the clip fills the upper bits; FindPaint adds the lower
        // ones when the clip's paint is made.
        st.clipStack.push_back(static_cast<uint32_t>(st.sequence) << 18);
    }
    st.clipMarker = 2;
}

void RasterSurface::ScanEndClipPath() {
    RasterScanState& st = *scan_;
    // A clip whose path drew no figure still gets its level's clip paint:
    // with no edges it is never inside, so its content stays hidden
    // instead of showing unclipped.
    if (st.clipMarker == 2 && st.clipOverflow == 0 && !st.clipStack.empty() &&
        !(st.clipPaint && st.clipPaint->clipLevel == static_cast<int32_t>(st.clipStack.size()) - 1)) {
        PaintSpec any;
        // The colour only has to differ from 0, which FindPaint refuses; in this state it returns
        // the level's clip paint whatever the spec says.
        any.colour = RasterRgba(0, 0, 255);
        FindPaint(any);
    }
    // From here on FindPaint makes ordinary paints again, each tied to the clip just finished.
    st.clipMarker = 1;
}

BitmapSource* RasterSurface::NewBitmapSource() {
    RasterScanState& st = *scan_;
    try {
        // The surface owns the source until Reset. Its address stays valid when more sources are
        // added, as the vector holds pointers to them.
        st.sources.push_back(std::make_unique<BitmapSource>());
    } catch (const std::bad_alloc&) {
        if (!st.failure)
            st.failure = kRasterRenderFailed;
        return nullptr;
    }
    return st.sources.back().get();
}

void RasterSurface::SetSourceRect(RasterPoint a, RasterPoint b) {
    RasterScanState& st = *scan_;
    // The rectangle goes to the source made last, so this has to be called before the next
    // NewBitmapSource. The corners may come in any order.
    if (st.sources.empty())
        return;
    BitmapSource& s = *st.sources.back();
    s.destLeft = std::min(a.x, b.x);
    s.destRight = std::max(a.x, b.x);
    s.destTop = std::min(a.y, b.y);
    s.destBottom = std::max(a.y, b.y);
}

void RasterSurface::AddImage(BitmapSource* source, uint8_t flags) {
    RasterScanState& st = *scan_;
    if (!source)
        return;
    // A number of its own before and after makes the image a separate element, above what was
    // drawn earlier and below what follows.
    ++st.sequence;
    PaintSpec spec;
    // Colour 0 would make FindPaint refuse the paint, so an opaque one is given. It shows up only
    // if the image has no pixels or its matrix cannot be inverted.
    spec.colour = RasterRgba(0, 0, 0, 255);
    spec.flags = static_cast<uint8_t>(flags | kPaintImage | kImageClamp);
    spec.image = source;
    // The image's pixels onto its destination rectangle.
    spec.matrix[0] = (source->destRight - source->destLeft) / std::max(1, source->width);
    // The scale is destination units for each image pixel: 100 pixels over 3200 units give 32. The
    // lower limit of 1 avoids dividing by zero for an image without a size.
    spec.matrix[1] = 0;
    spec.matrix[2] = 0;
    spec.matrix[3] = (source->destBottom - source->destTop) / std::max(1, source->height);
    spec.matrix[4] = source->destLeft;
    spec.matrix[5] = source->destTop;
    const auto l = static_cast<int32_t>(source->destLeft), t = static_cast<int32_t>(source->destTop);
    const auto r = static_cast<int32_t>(source->destRight), b = static_cast<int32_t>(source->destBottom);
    // The rectangle is an ordinary figure filled with the image paint, so clips and smoothing at
    // its sides work as for other figures. It runs back to its start, because outlines are not
    // closed automatically.
    if (BeginFill(&spec, nullptr, RasterPoint{l, b}, kRasterEvenOdd)) {
        FillLineTo(RasterPoint{l, t});
        FillLineTo(RasterPoint{r, t});
        FillLineTo(RasterPoint{r, b});
        FillLineTo(RasterPoint{l, b});
    }
    ++st.sequence;
}

}  // namespace iw
