#pragma once
// Conversions between bitmaps and packed DIBs (a 40-byte information
// header, the colour table and the pixel rows, bottom-up, each row a whole
// number of 32-bit words), as the clipboard, the preview writers and the
// renderings of documents exchange them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {
class Bitmap;
class Palette;
}

namespace iw {

// Uncompressed pixels; the only layout written.
inline constexpr uint32_t kDibRgb = 0;

// The packed DIB of a bitmap in the given depth (1, 4, 8, 24 or 32 bits
// per pixel) into memory (its storage reused). A depth of 8 or less takes
// its colours from the palette (the default palette without one; black and
// white for 1 bit). width and height give the header's size (0: the
// bitmap's); the pixels are the bitmap's bottom-left width x height pixels.
// False, with memory emptied, for a compression other than kDibRgb, a depth
// the layout does not have, an empty bitmap or a size larger than it.
bool BitmapToDIB(const plat::Bitmap& bitmap, uint32_t compression, int32_t bitsPerPixel,
                 const plat::Palette* palette, std::vector<uint8_t>& memory, int32_t width = 0, int32_t height = 0);
// The packed DIB BitmapToDIB would make, with every byte of its pixel area
// 255 (no pixels copied).
bool AllocateDIBLike(const plat::Bitmap& bitmap, uint32_t compression, int32_t bitsPerPixel,
                     const plat::Palette* palette, std::vector<uint8_t>& memory, int32_t width = 0,
                     int32_t height = 0);
// The display bitmap (32 bits per pixel) of a packed DIB; an empty bitmap
// for a malformed or truncated one. The display is true colour, so the
// palette only matters for DIBs without colour table, which have none.
plat::Bitmap DIBToBitmap(const uint8_t* dib, size_t size, const plat::Palette* palette);

}  // namespace iw
