/*
 * Turns bitmaps into packed DIB blocks and back without keeping state between calls. BitmapToDIB
 * passes its arguments to Converted, which checks them, crops and changes the depth; it then packs
 * the result and rewrites the colour count. AllocateDIBLike goes through BitmapToDIB as well and
 * afterwards overwrites the pixel area, so both accept and refuse the same input. DIBToBitmap goes
 * the other way. Inside, failure travels as an empty bitmap.
 */
#include "Core/Render/DIBConvert.h"

#include <algorithm>
#include <cstring>

#include "Core/Resources/AppFolders.h"
#include "platform/gfx.h"

namespace iw {

namespace dibconvert_detail {

constexpr size_t kInfoHeaderSize = 40;

bool DepthAllowed(int32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}

// The colour table of a depth: the palette's first entries (the default
// palette without one), black and white for one bit, none above 8 bits.
std::vector<plat::RgbQuad> ColorTable(int32_t bpp, const plat::Palette* palette) {
    std::vector<plat::RgbQuad> table;
    if (bpp > 8)
        return table;
    if (bpp == 1)
        return {plat::RgbQuad{0, 0, 0, 0}, plat::RgbQuad{255, 255, 255, 0}};
    const plat::Palette source = palette && !palette->empty() ? *palette : plat::Palette::defaultPalette();
    // A 256-entry palette is cut to 16 entries at 4 bits, while one of 15 entries stays at 15, so
    // the table can be shorter than the depth allows.
    const size_t n = std::min<size_t>(source.size(), size_t{1} << bpp);
    for (size_t i = 0; i < n; ++i) {
        const plat::PaletteEntry e = source.entry(i);
        table.push_back(plat::RgbQuad{e.blue, e.green, e.red, 0});
    }
    return table;
}

// The bitmap's bottom-left width x height pixels in the DIB's layout
// (bottom-up rows); empty when it does not fit.
plat::Bitmap Converted(const plat::Bitmap& bitmap, uint32_t compression, int32_t bpp, const plat::Palette* palette,
                       int32_t* width, int32_t* height) {
    if (compression != kDibRgb || !DepthAllowed(bpp) || bitmap.empty())
        return {};
    // The pointers work both ways: a size of zero or less is replaced by the bitmap's own, and the
    // caller sees the result.
    if (*width <= 0)
        *width = bitmap.width();
    if (*height <= 0)
        *height = bitmap.height();
    if (*width > bitmap.width() || *height > bitmap.height())
        return {};
    plat::Bitmap part = bitmap;
    if (*width != bitmap.width() || *height != bitmap.height()) {
        part = plat::Bitmap::create(*width, *height, 32);
        if (part.empty())
            return {};
        // Row 0 is the top row here, so the bottom part starts further down: 30 rows of a 100-row
        // bitmap are rows 70 to 99.
        const int32_t top = bitmap.height() - *height;
        for (int32_t y = 0; y < *height; ++y)
            for (int32_t x = 0; x < *width; ++x) {
                const plat::Color c = bitmap.pixel(x, top + y);
                // A 32-bit pixel value has red in bits 16 to 23 and blue lowest, so red 255, green
                // 128, blue 0 gives 0xFF8000.
                part.setPixelValue(x, y,
                                   (uint32_t{plat::redOf(c)} << 16) | (uint32_t{plat::greenOf(c)} << 8) | plat::blueOf(c));
            }
    }
    return part.convert(bpp, false, ColorTable(bpp, palette));
}

}  // namespace dibconvert_detail

bool BitmapToDIB(const plat::Bitmap& bitmap, uint32_t compression, int32_t bitsPerPixel,
                 const plat::Palette* palette, std::vector<uint8_t>& memory, int32_t width, int32_t height) {
    const plat::Bitmap dib =
        dibconvert_detail::Converted(bitmap, compression, bitsPerPixel, palette, &width, &height);
    if (dib.empty()) {
        memory.clear();
        return false;
    }
    memory = dib.toPackedDib();
    // The count written below goes to bytes 32 to 35, which exist only if the whole header does.
    if (memory.size() < dibconvert_detail::kInfoHeaderSize) {
        memory.clear();
        return false;
    }
    // The colour count field names the table's entries, which may be fewer
    // than the depth allows (a palette of 15 colours at 8 bits).
    const uint32_t colors = static_cast<uint32_t>(dib.colorTable().size());
    // The field is little-endian: 15 colours are stored as 15, 0, 0, 0.
    if (bitsPerPixel <= 8)
        for (int i = 0; i < 4; ++i)
            memory[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(colors >> (8 * i));
    return true;
}

bool AllocateDIBLike(const plat::Bitmap& bitmap, uint32_t compression, int32_t bitsPerPixel,
                     const plat::Palette* palette, std::vector<uint8_t>& memory, int32_t width, int32_t height) {
    if (!BitmapToDIB(bitmap, compression, bitsPerPixel, palette, memory, width, height))
        return false;
    // Pixels begin after the header and the colour table; with the two 4-byte entries of a 1-bit
    // DIB that is byte 48.
    const size_t pixels = dibconvert_detail::kInfoHeaderSize + DIBPaletteBytes(memory.data(), memory.size());
    if (pixels <= memory.size())
        std::fill(memory.begin() + static_cast<std::ptrdiff_t>(pixels), memory.end(), uint8_t{255});
    return true;
}

plat::Bitmap DIBToBitmap(const uint8_t* dib, size_t size, const plat::Palette*) {
    if (!dib || size == 0)
        return {};
    const plat::Bitmap read = plat::Bitmap::fromPackedDib(dib, size);
    if (read.empty())
        return {};
    return read.convert(32, true);
}

}  // namespace iw
