#include "Core/Render/ImageBands.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "Core/Render/DIBBuffer.h"
#include "platform/constants.h"

namespace iw {

struct ImageBandState {
    plat::DC* target = nullptr;
    int savedLevel = 0;
    std::unique_ptr<plat::DC> memory;  // holds the band bitmap
    plat::Bitmap bandBitmap;
    int32_t method = 0;
    bool viewportOffset = false;
    int previousStretchMode = 0;
    int32_t planes = 1;
    int32_t bitsPerPixel = 32;
    bool brushSelected = false;
    plat::Brush previousBrush;
    std::unique_ptr<plat::DC> maskDC;  // the packed mask
    plat::Bitmap maskBitmap;
    std::unique_ptr<plat::DC> workDC;  // method 2's transparent composition
    plat::Bitmap workBitmap;
    std::vector<uint8_t> converted;  // method 2's planes or low-depth rows
    int32_t convertedRowBytes = 0;
    plat::Bitmap dib;  // method 3's bits, bottom-up
    int32_t dibBits = 0;
    std::vector<plat::RgbQuad> dibColors;
    int32_t transparentIndex = -1;
    std::vector<uint8_t> packedMask;
};

namespace {

plat::Color BandRgb(const ImageBandColor& c) { return plat::Color(c.red | (c.green << 8) | (c.blue << 16)); }

// Entry i of a table of n reds, n greens, n blues, by the high bytes.
plat::RgbQuad BandTableEntry(const ImageBandContext& ctx, size_t i) {
    const size_t n = ctx.colorTable.size() / 3;
    if (i >= n)
        return {};
    return {uint8_t(ctx.colorTable[2 * n + i] >> 8), uint8_t(ctx.colorTable[n + i] >> 8),
            uint8_t(ctx.colorTable[i] >> 8), 0};
}

// The device's planes and bits per pixel: a memory context holding a
// monochrome bitmap is a 1-bit device.
void BandDeviceFormat(const plat::DC& dc, int32_t& planes, int32_t& bits) {
    planes = std::max(1, dc.caps(plat::PLANES));
    bits = dc.caps(plat::NUMCOLORS) == 2 ? 1 : dc.caps(plat::BITSPIXEL);
}

bool BandViewportOffset(plat::DC* dc) {
    if (!dc)
        return false;
    const plat::Point was = dc->setViewportOrigin({0, 0});
    dc->setViewportOrigin(was);
    return was.x != 0 || was.y != 0;
}

bool BandSizeFits(uint64_t rowBytes, uint64_t rows, uint64_t planes = 1) {
    return rowBytes > 0 && rows > 0 && rowBytes * rows * planes <= kMaxImageBandBytes;
}

// A monochrome bitmap in a memory context with text black and background
// white, for masks.
bool BandMakeMaskContext(plat::DC& like, int32_t width, int32_t rows, std::unique_ptr<plat::DC>& dc,
                     plat::Bitmap& bitmap) {
    bitmap = plat::Bitmap::createMono(width, rows);
    if (bitmap.empty())
        return false;
    dc = plat::DC::memory(&like);
    if (!dc || dc->select(bitmap).empty())
        return false;
    dc->setTextColor(0);
    dc->setBkColor(0xFFFFFF);
    return true;
}

uint32_t BandColourRop(const ImageBandContext& ctx, bool viewportOffset) {
    if (!ctx.margin && ((ctx.outlineFillA && ctx.outlineFillB) || viewportOffset))
        return plat::SRCPAINT;
    return plat::SRCCOPY;
}

int32_t BandSetUpMethod1(ImageBandContext& ctx, ImageBandState& st) {
    plat::DC& t = *ctx.target;
    if (ctx.mode == 1) {
        st.previousBrush = t.setBrush(plat::Brush::solid(BandRgb(ctx.foreground)));
        st.brushSelected = true;
        t.setTextColor(0);
        t.setBkColor(0xFFFFFF);
    } else if (ctx.mode == 3 && ctx.hasColorTable) {
        const plat::RgbQuad e0 = BandTableEntry(ctx, 0), e1 = BandTableEntry(ctx, 1);
        t.setTextColor(plat::Color(e0.red | (e0.green << 8) | (e0.blue << 16)));
        t.setBkColor(plat::Color(e1.red | (e1.green << 8) | (e1.blue << 16)));
    }
    ctx.rowBytes = ((ctx.bandWidth + 15) / 8) & ~1;
    if (!BandSizeFits(uint64_t(ctx.rowBytes), uint64_t(ctx.maxRows)))
        return kImageBandResource;
    plat::DC& like = ctx.reference ? *ctx.reference : t;
    st.bandBitmap = plat::Bitmap::createMono(ctx.bandWidth, ctx.maxRows);
    st.memory = plat::DC::memory(&like);
    if (st.bandBitmap.empty() || !st.memory || st.memory->select(st.bandBitmap).empty())
        return kImageBandResource;
    if (ctx.transparent && ctx.mode != 1) {
        if (!BandMakeMaskContext(like, ctx.bandWidth, ctx.maxRows, st.maskDC, st.maskBitmap))
            return kImageBandResource;
    }
    if (ctx.mode == 1 && ctx.transparent) {
        ctx.rop = kRopPaintZeros;
    } else if (ctx.mode == 1) {
        ctx.rop = plat::SRCCOPY;
        t.setTextColor(BandRgb(ctx.foreground));
    } else {
        ctx.rop = BandColourRop(ctx, st.viewportOffset);
    }
    BandDeviceFormat(t, st.planes, st.bitsPerPixel);
    st.previousStretchMode = t.setStretchMode(plat::COLORONCOLOR);
    return 0;
}

int32_t BandSetUpMethod2(ImageBandContext& ctx, ImageBandState& st) {
    if (ctx.ditherBits > 5)
        return kImageBandFormat;
    plat::DC& t = *ctx.target;
    BandDeviceFormat(t, st.planes, st.bitsPerPixel);
    const bool palette = (t.caps(plat::RASTERCAPS) & plat::RC_PALETTE) != 0;
    const int32_t colours = palette ? t.caps(plat::SIZEPALETTE) : t.caps(plat::NUMCOLORS);
    if (ctx.deviceColorModel == 1) {
        ctx.deviceColors.clear();
        if (palette && !ctx.palette.empty()) {
            ctx.deviceColors.assign(ctx.palette.begin(), ctx.palette.begin() + std::min<size_t>(ctx.palette.size(), 256));
        } else {
            const plat::Palette sys = plat::Palette::defaultPalette();
            for (const plat::PaletteEntry& e : sys.entries())
                if (colours <= 0 || ctx.deviceColors.size() < size_t(colours))
                    ctx.deviceColors.push_back({e.blue, e.green, e.red, 0});
        }
    } else if (ctx.deviceColorModel == 2 && ctx.hasColorTable && ctx.colorTableKind != 3) {
        std::vector<plat::RgbQuad> colors;
        for (size_t i = 0; i < ctx.colorTable.size() / 3; ++i)
            colors.push_back(BandTableEntry(ctx, i));
        ctx.inverseTable.assign(4096, 0);
        BuildInverseTable(colors, ctx.inverseTable.data());
    }
    const int32_t deviceRow = DeviceRowBytes(ctx.bandWidth, st.bitsPerPixel);
    if (st.planes > 1 || st.bitsPerPixel < 8) {
        ctx.rowBytes = ctx.bandWidth;
        st.convertedRowBytes = deviceRow;
        if (!BandSizeFits(uint64_t(deviceRow), uint64_t(ctx.maxRows), uint64_t(st.planes)))
            return kImageBandResource;
        st.converted.assign(size_t(deviceRow) * size_t(ctx.maxRows) * size_t(st.planes), 0);
    } else {
        ctx.rowBytes = deviceRow;
    }
    if (!BandSizeFits(uint64_t(ctx.rowBytes), uint64_t(ctx.maxRows)))
        return kImageBandResource;
    plat::DC& like = ctx.reference ? *ctx.reference : t;
    const int bpp = st.planes == 1 && (st.bitsPerPixel == 4 || st.bitsPerPixel == 8) ? st.bitsPerPixel : 32;
    st.bandBitmap = plat::Bitmap::create(ctx.bandWidth, ctx.maxRows, bpp, true, ctx.deviceColors);
    st.memory = plat::DC::memory(&like);
    if (st.bandBitmap.empty() || !st.memory || st.memory->select(st.bandBitmap).empty())
        return kImageBandResource;
    if (ctx.transparent) {
        if (!BandMakeMaskContext(like, ctx.bandWidth, ctx.maxRows, st.maskDC, st.maskBitmap))
            return kImageBandResource;
        st.workBitmap = plat::Bitmap::create(ctx.bandWidth, ctx.maxRows, 32);
        st.workDC = plat::DC::memory(&like);
        if (st.workBitmap.empty() || !st.workDC || st.workDC->select(st.workBitmap).empty())
            return kImageBandResource;
        st.workDC->setTextColor(0);
        st.workDC->setBkColor(0xFFFFFF);
    }
    ctx.rop = BandColourRop(ctx, st.viewportOffset);
    st.previousStretchMode = t.setStretchMode(plat::COLORONCOLOR);
    return 0;
}

int32_t BandSetUpMethod3(ImageBandContext& ctx, ImageBandState& st) {
    plat::DC& t = *ctx.target;
    if (!ctx.hasColorTable || ctx.colorTableKind == 3) {
        st.dibBits = 24;
    } else {
        st.dibBits = ctx.depth == 1 ? 1 : 8;
        const size_t n = ctx.depth == 1 ? 2 : 256;
        for (size_t i = 0; i < n; ++i)
            st.dibColors.push_back(BandTableEntry(ctx, i));
    }
    ctx.rowBytes = ctx.depth == 1 ? (ctx.bandWidth + 7) / 8 : ctx.depth == 8 ? ctx.bandWidth : 4 * ctx.bandWidth;
    const uint64_t dibRow = ((uint64_t(std::max(ctx.bandWidth, 0)) * uint64_t(st.dibBits) + 31) / 8) & ~uint64_t(3);
    if (!BandSizeFits(uint64_t(ctx.rowBytes), uint64_t(ctx.maxRows)) || !BandSizeFits(dibRow, uint64_t(ctx.maxRows)))
        return kImageBandResource;
    st.dib = plat::Bitmap::create(ctx.bandWidth, ctx.maxRows, st.dibBits, false, st.dibColors);
    if (st.dib.empty())
        return kImageBandResource;
    if (ctx.transparent) {
        plat::DC& like = ctx.reference ? *ctx.reference : t;
        if (!BandMakeMaskContext(like, ctx.bandWidth, ctx.maxRows, st.maskDC, st.maskBitmap))
            return kImageBandResource;
        if (ctx.hasColorTable && ctx.colorTableKind != 3) {
            const size_t n = ctx.colorTable.size() / 3;
            for (size_t i = 0; i < n && st.transparentIndex < 0; ++i)
                if (ctx.colorTable[i] == 0 && ctx.colorTable[n + i] == 0 && ctx.colorTable[2 * n + i] == 0)
                    st.transparentIndex = int32_t(i);
        }
    }
    ctx.rop = BandColourRop(ctx, st.viewportOffset);
    st.previousStretchMode = t.setStretchMode(plat::COLORONCOLOR);
    return 0;
}

// Loads rows of bytes into a bitmap, top row first.
void BandLoadRows(const plat::Bitmap& bitmap, const uint8_t* rows, int32_t rowBytes, int32_t count) {
    const int32_t n = std::min(rowBytes, bitmap.rowBytes());
    for (int32_t y = 0; y < count && y < bitmap.height(); ++y)
        std::memcpy(bitmap.row(y), rows + size_t(y) * size_t(rowBytes), size_t(n));
}

// The mask packed into the mask bitmap.
void BandLoadMask(ImageBandContext& ctx, ImageBandState& st) {
    const int32_t packedRow = ((ctx.bandWidth + 31) / 32) * 4;
    st.packedMask.assign(size_t(packedRow) * size_t(ctx.rows), 0);
    PackBandMask(ctx.mask, ctx.maskRowBytes, ctx.bandWidth, ctx.rows, st.packedMask.data(), packedRow);
    BandLoadRows(st.maskBitmap, st.packedMask.data(), packedRow, ctx.rows);
}

// Mask with SRCAND, then the source with SRCPAINT, with text black and
// background white on the target meanwhile.
void BandComposite(plat::DC& t, const plat::Rect& dest, plat::DC* mask, const plat::Rect& src,
               const std::function<void()>& paintSource) {
    const plat::Color text = t.setTextColor(0), back = t.setBkColor(0xFFFFFF);
    t.stretchBlt(dest, mask, src, plat::SRCAND);
    paintSource();
    t.setTextColor(text);
    t.setBkColor(back);
}

int32_t BandDrawMethod1(ImageBandContext& ctx, ImageBandState& st, const plat::Rect& dest, const plat::Rect& src) {
    plat::DC& t = *ctx.target;
    const bool masked = ctx.transparent && ctx.mode != 1 && ctx.mask;
    if (masked)
        for (int32_t y = 0; y < ctx.rows; ++y)
            for (int32_t x = 0; x < ctx.bandWidth; ++x)
                if (ctx.mask[size_t(y) * size_t(ctx.maskRowBytes) + size_t(x)])
                    ctx.band[size_t(y) * size_t(ctx.rowBytes) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    BandLoadRows(st.bandBitmap, ctx.band, ctx.rowBytes, ctx.rows);
    if (masked) {
        BandLoadMask(ctx, st);
        BandComposite(t, dest, st.maskDC.get(), src, [&] { t.stretchBlt(dest, st.memory.get(), src, plat::SRCPAINT); });
    } else {
        t.stretchBlt(dest, st.memory.get(), src, ctx.rop);
    }
    return 0;
}

int32_t BandDrawMethod2(ImageBandContext& ctx, ImageBandState& st, const plat::Rect& dest, const plat::Rect& src) {
    plat::DC& t = *ctx.target;
    if (st.planes > 1) {
        PackBandPlanes(ctx.band, ctx.rowBytes, ctx.bandWidth, ctx.rows, st.planes, st.converted.data(),
                       st.convertedRowBytes);
        // plat's devices are true colour with one plane: no planar device
        // bitmap takes the converted band.
        return kImageBandFormat;
    }
    if (st.bitsPerPixel < 8) {
        if (st.bitsPerPixel < 2 || st.bitsPerPixel > 4 ||
            !PackBandDepth(ctx.band, ctx.rowBytes, ctx.bandWidth, ctx.rows, st.bitsPerPixel, st.converted.data(),
                           st.convertedRowBytes))
            return kImageBandFormat;
        if (st.bitsPerPixel != 4)
            return kImageBandFormat;
        BandLoadRows(st.bandBitmap, st.converted.data(), st.convertedRowBytes, ctx.rows);
    } else {
        BandLoadRows(st.bandBitmap, ctx.band, ctx.rowBytes, ctx.rows);
    }
    if (!ctx.transparent || !ctx.mask) {
        t.stretchBlt(dest, st.memory.get(), src, ctx.rop);
        return 0;
    }
    BandLoadMask(ctx, st);
    const plat::Rect all{0, 0, src.right - src.left, src.bottom - src.top};
    st.workDC->bitBlt(all, st.maskDC.get(), {src.left, src.top}, plat::NOTSRCCOPY);
    st.workDC->bitBlt(all, st.memory.get(), {src.left, src.top}, plat::SRCAND);
    BandComposite(t, dest, st.maskDC.get(), src, [&] { t.stretchBlt(dest, st.workDC.get(), all, plat::SRCPAINT); });
    return 0;
}

int32_t BandDrawMethod3(ImageBandContext& ctx, ImageBandState& st, const plat::Rect& dest, const plat::Rect& src) {
    plat::DC& t = *ctx.target;
    const bool masked = ctx.transparent && ctx.mask;
    if (st.dibBits == 24 && ctx.depth != 32)
        return kImageBandFormat;
    if (st.dib.height() != ctx.rows) {
        st.dib = plat::Bitmap::create(ctx.bandWidth, ctx.rows, st.dibBits, false, st.dibColors);
        if (st.dib.empty())
            return kImageBandResource;
    }
    for (int32_t y = 0; y < ctx.rows; ++y) {
        uint8_t* row = ctx.band + size_t(y) * size_t(ctx.rowBytes);
        const uint8_t* maskRow = masked ? ctx.mask + size_t(y) * size_t(ctx.maskRowBytes) : nullptr;
        uint8_t* out = st.dib.row(y);
        if (ctx.depth == 32) {
            for (int32_t x = 0; x < ctx.bandWidth; ++x) {
                uint8_t* px = row + 4 * size_t(x);
                if (maskRow && maskRow[x])
                    px[1] = px[2] = px[3] = 0;
                out[3 * x] = px[3];
                out[3 * x + 1] = px[2];
                out[3 * x + 2] = px[1];
            }
        } else {
            if (ctx.depth == 8 && maskRow && st.transparentIndex >= 0)
                for (int32_t x = 0; x < ctx.bandWidth; ++x)
                    if (maskRow[x])
                        row[x] = uint8_t(st.transparentIndex);
            std::memcpy(out, row, size_t(std::min(ctx.rowBytes, st.dib.rowBytes())));
        }
    }
    if (masked) {
        BandLoadMask(ctx, st);
        BandComposite(t, dest, st.maskDC.get(), src, [&] { t.stretchDib(dest, st.dib, src, plat::SRCPAINT); });
    } else {
        t.stretchDib(dest, st.dib, src, ctx.rop);
    }
    return 0;
}

}  // namespace

int32_t DeviceRowBytes(int32_t width, int32_t bits) { return ((width * bits + 15) / 8) & ~1; }

int32_t ChooseImageBandMethod(const ImageBandContext& ctx) {
    if (ctx.depth == 1)
        return 1;
    if ((ctx.sourceKind >= 7 && ctx.sourceKind <= 10) || ctx.sourceKind == 12 || ctx.reference)
        return 3;
    return 2;
}

int32_t BeginImageBands(ImageBandContext& ctx) {
    ctx.state = nullptr;
    if (!ctx.target || ctx.bandWidth <= 0 || ctx.maxRows <= 0 || ctx.bandWidth > plat::kMaxBitmapSide ||
        ctx.maxRows > plat::kMaxBitmapSide)
        return kImageBandResource;
    auto st = std::make_unique<ImageBandState>();
    st->target = ctx.target;
    st->savedLevel = ctx.target->save();
    st->viewportOffset = BandViewportOffset(ctx.reference && ctx.referenceForColors ? ctx.reference : nullptr) ||
                         BandViewportOffset(ctx.target);
    st->method = ChooseImageBandMethod(ctx);
    const int32_t result = st->method == 1 ? BandSetUpMethod1(ctx, *st)
                           : st->method == 2 ? BandSetUpMethod2(ctx, *st)
                                             : BandSetUpMethod3(ctx, *st);
    if (result != 0) {
        if (st->brushSelected)
            ctx.target->setBrush(st->previousBrush);
        ctx.target->restore(st->savedLevel);
        ctx.deviceColors.clear();
        ctx.inverseTable.clear();
        return result;
    }
    ctx.state = st.release();
    return 0;
}

int32_t DrawImageBand(ImageBandContext& ctx, const plat::Rect& dest) {
    ImageBandState* st = ctx.state;
    if (!st || !ctx.target)
        return kImageBandFormat;
    if (ctx.rows <= 0)
        return 0;
    if (ctx.rows > ctx.maxRows || !ctx.band || (ctx.transparent && !ctx.mask && !(st->method == 1 && ctx.mode == 1)))
        return kImageBandFormat;
    plat::DC& t = *ctx.target;
    // The outline: painted black under an image drawn with SRCPAINT, or a clip.
    if (!ctx.margin && !ctx.transparent && !ctx.reference && ctx.depth >= 1 && ctx.outline.size() >= 3) {
        if ((ctx.outlineFillA && ctx.outlineFillB) || st->viewportOffset) {
            const plat::Pen pen = t.setPen(plat::Pen{plat::PS_NULL, 1, 0});
            const plat::Brush brush = t.setBrush(plat::Brush::solid(0));
            t.polygon(ctx.outline.data(), ctx.outline.size());
            t.setPen(pen);
            t.setBrush(brush);
        } else {
            plat::Region region = plat::Region::polygon(ctx.outline.data(), ctx.outline.size(), plat::WINDING);
            if (ctx.clip) {
                plat::Region both;
                both.combine(region, *ctx.clip, plat::RGN_AND);
                region = both;
            }
            if (region.empty())
                return kImageBandResource;
            t.selectClip(&region);
        }
    }
    plat::Rect src{0, 0, ctx.bandWidth, ctx.rows};
    if (ctx.margin)
        src = {1, 0, ctx.bandWidth - 1, ctx.rows};
    else if (ctx.crop)
        src = {0, 0, ctx.cropRect.right - ctx.cropRect.left, ctx.rows};
    switch (st->method) {
    case 1: return BandDrawMethod1(ctx, *st, dest, src);
    case 2: return BandDrawMethod2(ctx, *st, dest, src);
    case 3: return BandDrawMethod3(ctx, *st, dest, src);
    default: return kImageBandFormat;
    }
}

void EndImageBands(ImageBandContext& ctx) {
    ImageBandState* st = ctx.state;
    if (!st)
        return;
    plat::DC& t = *st->target;
    if (st->brushSelected)
        t.setBrush(plat::Brush::solid(0));
    t.setStretchMode(st->previousStretchMode);
    t.restore(st->savedLevel);
    if (st->method == 2) {
        ctx.deviceColors.clear();
        ctx.inverseTable.clear();
    }
    delete st;
    ctx.state = nullptr;
}

bool IsColourBitmapDC(plat::DC* port, int32_t kind, int32_t flag, int32_t useGiven, plat::DC* given) {
    plat::DC* dc = useGiven == 1 ? given : port;
    if (kind >= 7 && kind <= 10 && flag == 1)
        return true;
    if (!dc)
        return false;
    const plat::Bitmap probe = plat::Bitmap::createMono(1, 1);
    const plat::Bitmap held = dc->select(probe);
    if (!held.empty())
        dc->select(held);
    const bool small = !held.empty() && held.width() == 1 && held.height() == 1;
    int32_t planes = 1, bits = 32;
    if (!held.empty() && held.bpp() == 1)
        bits = 1;
    else
        bits = dc->caps(plat::BITSPIXEL), planes = dc->caps(plat::PLANES);
    return !small && (bits > 1 || planes > 1);
}

void PackBandPlanes(const uint8_t* pixels, int32_t srcRowBytes, int32_t width, int32_t rows, int32_t planes,
                    uint8_t* out, int32_t outRowBytes) {
    for (int32_t p = 0; p < planes; ++p)
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* in = pixels + size_t(y) * size_t(srcRowBytes);
            uint8_t* o = out + (size_t(p) * size_t(rows) + size_t(y)) * size_t(outRowBytes);
            for (int32_t x = 0; x < width; x += 8) {
                uint8_t byte = 0;
                for (int32_t b = 0; b < 8 && x + b < width; ++b)
                    if ((in[x + b] >> p) & 1)
                        byte |= uint8_t(0x80 >> b);
                o[x / 8] = byte;
            }
        }
}

bool PackBandDepth(const uint8_t* pixels, int32_t srcRowBytes, int32_t width, int32_t rows, int32_t bits,
                   uint8_t* out, int32_t outRowBytes) {
    if (bits < 2 || bits > 4)
        return false;
    const uint32_t mask = (1u << bits) - 1;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + size_t(y) * size_t(srcRowBytes);
        uint8_t* o = out + size_t(y) * size_t(outRowBytes);
        std::memset(o, 0, size_t(outRowBytes));
        for (int32_t x = 0; x < width; ++x) {
            const uint64_t bit = uint64_t(x) * uint64_t(bits);
            // Pixels may straddle bytes at 3 bits: set bit by bit, high first.
            for (int32_t k = 0; k < bits; ++k) {
                const uint64_t at = bit + uint64_t(k);
                if ((in[x] & mask) & (1u << (bits - 1 - k)))
                    o[at / 8] |= uint8_t(0x80 >> (at % 8));
            }
        }
    }
    return true;
}

void PackBandMask(const uint8_t* mask, int32_t maskRowBytes, int32_t width, int32_t rows, uint8_t* out,
                  int32_t outRowBytes) {
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = mask + size_t(y) * size_t(maskRowBytes);
        uint8_t* o = out + size_t(y) * size_t(outRowBytes);
        std::memset(o, 0, size_t(outRowBytes));
        for (int32_t x = 0; x < width; ++x)
            if (in[x])
                o[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

}  // namespace iw
