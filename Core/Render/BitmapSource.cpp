// Bitmap sources of the anti-aliased renderer: packed DIBs loaded top-down
// into one of six depths, alpha classified and premultiplied, clamped and
// bilinear lookups.

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterScanState.h"

namespace iw {

namespace {

// Built byte by byte, so the data may be unaligned and the host's byte order does not matter.
uint32_t Le32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int32_t BitsOfDepth(int32_t depth) {
    static const int32_t bits[] = {1, 2, 4, 8, 16, 32};
    return bits[std::clamp(depth, 0, 5)];
}

// Spreads 5 bits over a byte with both ends exact: 0 gives 0, 1 gives 15 and 31 gives 255.
uint8_t Expand5(uint32_t c) { return static_cast<uint8_t>(c == 0 ? 0 : 8 * c + 7); }

// Bilinear weights in eighths for fractions fx, fy in 0..8, summing to 8.
void ComputeWeights(int32_t fx, int32_t fy, int32_t w[4]) {
    // The order is top left, top right, bottom left, bottom right, and the four products add up to
    // 64. Rounding each to eighths can miss a total of 8, so the largest takes the difference: fx
    // = fy = 2 gives 36, 12, 12, 4, rounded to 5, 2, 2, 1, which is 10, so the first drops to 3.
    const int32_t raw[4] = {(8 - fx) * (8 - fy), fx * (8 - fy), fy * (8 - fx), fx * fy};
    int32_t sum = 0, largest = 0;
    for (int i = 0; i < 4; ++i) {
        w[i] = (raw[i] + 4) / 8;
        sum += w[i];
        if (raw[i] > raw[largest])
            largest = i;
    }
    w[largest] += 8 - sum;
}

struct WeightTable {
    // Nine steps per axis, because Bilinear uses the full fraction 8 at the far edge.
    int32_t w[9][9][4];
    WeightTable() {
        for (int32_t fx = 0; fx <= 8; ++fx)
            for (int32_t fy = 0; fy <= 8; ++fy)
                ComputeWeights(fx, fy, w[fx][fy]);
    }
};

void Weights(int32_t fx, int32_t fy, int32_t w[4]) {
    const int32_t* t = RasterBilinearWeights(fx, fy);
    std::copy(t, t + 4, w);
}

}  // namespace

const int32_t* RasterBilinearWeights(int32_t fx, int32_t fy) {
    // Built once, on the first call. The indices are not checked and must lie in 0..8.
    static const WeightTable table;
    return table.w[fx][fy];
}

int32_t DIBRowStride(int32_t depth, int32_t w) {
    switch (depth) {
    // Rows are padded to whole 4-byte units: 33 one-bit pixels give 64 >> 3 = 8 bytes.
    case 0: return ((w + 31) >> 3) & ~3;
    case 1: return ((w + 15) >> 2) & ~3;
    case 2: return ((w + 7) >> 1) & ~3;
    case 3: return (w + 3) & ~3;
    case 4: return (2 * w + 3) & ~3;
    default: return 4 * w;
    }
}

bool BitmapSource::LoadDIB(const uint8_t* dib, size_t length, const int32_t* rect) {
    // The old image goes first, so a refused DIB leaves no pixels and PixelAt then answers
    // transparent black. The size and depth fields keep their old values in that case.
    pixels.clear();
    palette.clear();
    hasAlpha = false;
    if (!dib || length < 40)
        return false;
    const uint32_t headerSize = Le32(dib);
    const int32_t w = static_cast<int32_t>(Le32(dib + 4));
    const int32_t rawHeight = static_cast<int32_t>(Le32(dib + 8));
    const uint16_t bitCount = Le16(dib + 14);
    const uint32_t compression = Le32(dib + 16);
    const uint32_t used = Le32(dib + 32);
    // INT32_MIN is refused because the negation below would overflow.
    if (headerSize < 40 || headerSize > length || w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN ||
        compression != 0 || w > 65535)
        return false;
    const bool topDown = rawHeight < 0;
    const int32_t h = topDown ? -rawHeight : rawHeight;
    if (h > 65535)
        return false;
    int32_t newDepth;
    switch (bitCount) {
    case 1: newDepth = 0; break;
    case 4: newDepth = 2; break;
    case 8: newDepth = 3; break;
    case 16: newDepth = 4; break;
    case 24:
    case 32: newDepth = 5; break;
    default: return false;
    }
    // A count of 0 stands for the full palette, 16 entries at 4 bits. Images deeper than 8 bits
    // are read as having none.
    const uint32_t paletteCount = bitCount <= 8 ? (used ? used : 1u << bitCount) : 0;
    if (paletteCount > 256)
        return false;
    const size_t paletteAt = headerSize;
    const size_t bitsAt = paletteAt + size_t{paletteCount} * 4;
    // Source rows are padded to 32 bits: three 24-bit pixels take 72 bits, hence 12 bytes.
    const size_t srcStride = ((size_t(w) * bitCount + 31) / 32) * 4;
    // The first test keeps the unsigned subtraction from wrapping, and dividing by the stride
    // avoids a product that could overflow.
    if (bitsAt > length || (length - bitsAt) / srcStride < size_t(h))
        return false;
    int32_t left = 0, top = 0, right = w, bottom = h;
    // The rectangle is left, top, right, bottom in top-down coordinates, with right and bottom
    // exclusive. One that leaves the image or is empty is refused, not clipped.
    if (rect) {
        left = rect[0];
        top = rect[1];
        right = rect[2];
        bottom = rect[3];
        if (left < 0 || top < 0 || right > w || bottom > h || left >= right || top >= bottom)
            return false;
    }
    const int32_t nw = right - left, nh = bottom - top;
    // 4-bit sources keep their depth; 1-bit ones too.
    const int32_t stride = DIBRowStride(newDepth, nw);
    try {
        // The zero fill is required: 1-bit and 4-bit pixels are merged into their bytes with OR
        // below.
        pixels.assign(size_t(stride) * size_t(nh), 0);
        for (uint32_t i = 0; i < paletteCount; ++i) {
            const uint8_t* q = dib + paletteAt + 4 * i;
            uint32_t entry = q[0] | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | 0xFF000000u;
            // White becomes a wholly transparent entry. It keeps its white colour for now, so
            // ScanAlpha reports white as the matte, and the conversion then clears the entry to 0,
            // 0, 0, 0.
            if (transparentWhite && (entry & 0xFFFFFFu) == 0xFFFFFFu) {
                entry = 0x00FFFFFFu;
                hasAlpha = true;
            }
            palette.push_back(entry);
        }
    } catch (const std::bad_alloc&) {
        pixels.clear();
        palette.clear();
        return false;
    }
    // The description changes only once the allocations have succeeded.
    depth = newDepth;
    width = nw;
    height = nh;
    rowBytes = stride;
    for (int32_t y = 0; y < nh; ++y) {
        const int32_t sy = top + y;
        // A bottom-up source is flipped against its full height, not the cropped one: with h = 10
        // and top = 2, the first output row reads stored row 7.
        const uint8_t* src = dib + bitsAt + size_t(topDown ? sy : h - 1 - sy) * srcStride;
        uint8_t* dst = pixels.data() + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < nw; ++x) {
            const int32_t sx = left + x;
            switch (bitCount) {
            case 1:
            case 4: {
                const int32_t bpp = bitCount;
                // Pixels are packed from the high bits down. Each is extracted and repacked singly
                // because a crop can change its place in the byte: with left = 1, a 4-bit pixel
                // from the low half of a source byte lands in the high half of the first output
                // byte.
                const uint32_t v = (src[(sx * bpp) >> 3] >> (8 - bpp - ((sx * bpp) & 7))) & ((1u << bpp) - 1);
                const int32_t bit = x * bpp;
                dst[bit >> 3] = static_cast<uint8_t>(dst[bit >> 3] | v << (8 - bpp - (bit & 7)));
                break;
            }
            case 8: dst[x] = src[sx]; break;
            case 16:
                dst[2 * x] = src[2 * sx];
                dst[2 * x + 1] = src[2 * sx + 1];
                break;
            case 24:
                dst[4 * x] = src[3 * sx];
                dst[4 * x + 1] = src[3 * sx + 1];
                dst[4 * x + 2] = src[3 * sx + 2];
                dst[4 * x + 3] = 255;
                break;
            default: std::memcpy(dst + 4 * x, src + 4 * sx, 4); break;
            }
        }
    }
    // Provisional: FixAlpha clears the flag again when the fourth bytes carry no usable alpha.
    if (bitCount == 32)
        hasAlpha = true;
    // Indexed pixels past the palette read its last entry.
    if (hasAlpha)
        FixAlpha();
    else
        MakeOpaque();
    return true;
}

void BitmapSource::MakeOpaque() {
    if (depth == 5) {
        // Byte 3 of every 4-byte pixel is its alpha. At lower depths only the palette carries
        // alpha, so a 16-bit image, which has no palette, is left unchanged.
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    } else {
        for (uint32_t& e : palette)
            e |= 0xFF000000u;
    }
}

// Returns 0 for an image to be taken as opaque, 1 for colours already blended with the matte, and
// 2 for straight colours still to be multiplied by alpha. For indexed images it judges the palette
// entries, whether or not a pixel uses them.
int32_t BitmapSource::ScanAlpha(uint32_t* matte) const {
    bool transparent = false, visible = false, straight = false;
    uint32_t found = 0;
    auto look = [&](uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
        // Any pixel not wholly transparent shows: an image of only
        // half-transparent pixels keeps its alpha. An image whose alpha is
        // 0 everywhere (a 32-bit bitmap whose fourth byte is padding) is
        // taken as opaque.
        if (a == 0) {
            transparent = true;
            // The last wholly transparent colour seen becomes the matte; without one it stays 0.
            found = b | g << 8 | r << 16 | 0xFF000000u;
        } else {
            transparent = transparent || a < 255;
            visible = true;
        }
        // A channel above its alpha cannot occur in colours premultiplied on black.
        straight = straight || b > a || g > a || r > a;
    };
    if (depth == 5) {
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            look(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
    } else {
        for (uint32_t e : palette)
            look(e & 0xFF, (e >> 8) & 0xFF, (e >> 16) & 0xFF, e >> 24);
    }
    if (matte)
        *matte = found;
    if (!transparent || !visible)
        return 0;
    // With black as the matte, a pixel of blue 200 and alpha 128 proves straight colours and gives
    // 2. If the transparent pixels are white, the same pixel is explained by the white matte and
    // gives 1.
    return !straight || (found & 0xFFFFFFu) != 0 ? 1 : 2;
}

// Converts colours to premultiplied form in place, so a range must not be converted twice. For
// 32-bit pixels the work starts at firstRow; a palette serves all rows and is converted only when
// firstRow is 0.
void BitmapSource::PremultiplyMatte(int32_t type, uint32_t matte, int32_t firstRow) {
    if (type == 0) {
        MakeOpaque();
        return;
    }
    const uint32_t m[3] = {matte & 0xFF, (matte >> 8) & 0xFF, (matte >> 16) & 0xFF};
    // Blended with black is the same as premultiplied, so nothing is left to do.
    if (type == 1 && (matte & 0xFFFFFFu) == 0)
        return;
    auto convert = [&](uint8_t* c, uint32_t a) {
        if (a == 0) {
            c[0] = c[1] = c[2] = 0;
            return;
        }
        if (a >= 255)
            return;
        for (int i = 0; i < 3; ++i) {
            int32_t v;
            // Straight colours are scaled: 200 at alpha 128 gives 200 * 128 >> 8 = 100. Matted
            // ones lose the matte's share: 226 on white at alpha 128 gives 226 - (255 * 127 >> 8)
            // = 226 - 126 = 100. The clamp keeps the result within 0..alpha.
            if (type == 2)
                v = std::min<int32_t>(int32_t(c[i] * a >> 8), int32_t(a) + 1);
            else
                v = std::clamp<int32_t>(int32_t(c[i]) - int32_t(m[i] * (255 - a) >> 8), 0, int32_t(a));
            c[i] = static_cast<uint8_t>(std::min(v, 255));
        }
    };
    if (depth == 5) {
        for (size_t i = size_t(std::max(0, firstRow)) * size_t(rowBytes); i + 3 < pixels.size(); i += 4)
            convert(&pixels[i], pixels[i + 3]);
    } else if (firstRow == 0) {
        for (uint32_t& e : palette) {
            uint8_t c[3] = {uint8_t(e & 0xFF), uint8_t((e >> 8) & 0xFF), uint8_t((e >> 16) & 0xFF)};
            const uint32_t a = e >> 24;
            convert(c, a);
            e = c[0] | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | a << 24;
        }
    }
}

void BitmapSource::FixAlpha() {
    uint32_t matte = 0;
    const int32_t type = ScanAlpha(&matte);
    if (type == 0)
        hasAlpha = false;
    // Type 0 must be passed on too, since that is what sets every alpha to 255.
    PremultiplyMatte(type, matte, 0);
}

BitmapSource::Pixel BitmapSource::PixelAt(int32_t x, int32_t y) const {
    if (pixels.empty())
        return Pixel{0, 0, 0, 0};
    // Coordinates outside the image read the nearest edge pixel.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* row = pixels.data() + size_t(y) * size_t(rowBytes);
    auto entry = [&](uint32_t index) {
        if (palette.empty())
            return Pixel{0, 0, 0, 255};
        // Capping the index matters when the palette is shorter than the depth allows, as with 10
        // entries and a 4-bit index of 12.
        const uint32_t e = palette[std::min<size_t>(index, palette.size() - 1)];
        return Pixel{uint16_t(e & 0xFF), uint16_t((e >> 8) & 0xFF), uint16_t((e >> 16) & 0xFF), uint16_t(e >> 24)};
    };
    switch (depth) {
    case 0:
    case 1:
    case 2: {
        const int32_t bpp = BitsOfDepth(depth);
        const int32_t bit = x * bpp;
        return entry((row[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1));
    }
    case 3: return entry(row[x]);
    case 4: {
        // Five bits each for blue, green and red from the low end; the top bit is ignored and the
        // pixel is opaque.
        const uint32_t v = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
        return Pixel{Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), 255};
    }
    default: return Pixel{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    }
}

BitmapSource::Pixel BitmapSource::Bilinear(int32_t u, int32_t v) const {
    auto axis = [](int32_t c, int32_t size, int32_t& c0, int32_t& c1, int32_t& f) {
        // Coordinates are 16.16 fixed point, and the top three fraction bits give the eighths:
        // 0x18000, or 1.5, gives column 1 and fraction 4. A fraction of 8 arises only at the far
        // edge below.
        const int32_t i = c >> 16;
        f = (c & 0xFFFF) >> 13;
        if (i < 0 || size == 1) {
            // Left of the image: column 0 takes both weights.
            c0 = c1 = 0;
            f = 0;
        } else if (i >= size - 1) {
            // From the last column on, the weight moves to it.
            c0 = size - 2;
            c1 = size - 1;
            f = 8;
        } else {
            c0 = i;
            c1 = i + 1;
        }
    };
    int32_t x0, x1, fx, y0, y1, fy;
    axis(u, width, x0, x1, fx);
    axis(v, height, y0, y1, fy);
    int32_t w[4];
    Weights(fx, fy, w);
    const Pixel p[4] = {PixelAt(x0, y0), PixelAt(x1, y0), PixelAt(x0, y1), PixelAt(x1, y1)};
    uint32_t b = 0, g = 0, r = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        b += p[i].blue * uint32_t(w[i]);
        g += p[i].green * uint32_t(w[i]);
        r += p[i].red * uint32_t(w[i]);
        a += p[i].alpha * uint32_t(w[i]);
    }
    // The weights add up to 8, so the shift gives the average, rounded down. Alpha is averaged
    // like the colours, which suits premultiplied pixels.
    return Pixel{uint16_t(b >> 3), uint16_t(g >> 3), uint16_t(r >> 3), uint16_t(a >> 3)};
}

BitmapSource::Pixel BitmapSource::BilinearTiled(int32_t u, int32_t v) const {
    auto wrap = [](int64_t c, int32_t size) {
        // 64 bits are needed because a size of 32768 or more, shifted by 16, exceeds 32 bits. The
        // period is a divisor, so width and height must be positive.
        const int64_t period = int64_t{size} << 16;
        c %= period;
        // The remainder takes the sign of c, so negative positions are moved up by one period:
        // with width 4, -0x8000 becomes 0x38000, which is column 3 and fraction 4.
        return c < 0 ? c + period : c;
    };
    const int64_t wu = wrap(u, width), wv = wrap(v, height);
    const int32_t x0 = int32_t(wu >> 16), y0 = int32_t(wv >> 16);
    // The neighbour of the last column or row is the first, so tiles blend across the seam.
    const int32_t x1 = x0 + 1 >= width ? 0 : x0 + 1, y1 = y0 + 1 >= height ? 0 : y0 + 1;
    int32_t w[4];
    Weights(int32_t((wu & 0xFFFF) >> 13), int32_t((wv & 0xFFFF) >> 13), w);
    const Pixel p[4] = {PixelAt(x0, y0), PixelAt(x1, y0), PixelAt(x0, y1), PixelAt(x1, y1)};
    uint32_t b = 0, g = 0, r = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        b += p[i].blue * uint32_t(w[i]);
        g += p[i].green * uint32_t(w[i]);
        r += p[i].red * uint32_t(w[i]);
        a += p[i].alpha * uint32_t(w[i]);
    }
    return Pixel{uint16_t(b >> 3), uint16_t(g >> 3), uint16_t(r >> 3), uint16_t(a >> 3)};
}

}  // namespace iw
