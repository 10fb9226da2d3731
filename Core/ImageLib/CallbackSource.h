#pragma once
// The callback image source: an image whose properties and pixels come from
// a client procedure (RasterClientProc, RasterFileContext.h) instead of from
// file bytes. Opening fills the context's TIFF entries (size, resolution,
// samples, bits, photometric interpretation, colour map) so that the rest of
// the raster reader treats it like a decoded TIFF image; reading a row asks
// the procedure for the pixels.
//
// Selectors of the client procedure and their data:
//   0  u16 (preset 1)          number of images the source offers
//   1  u32 flag (preset 1)     whether an image may be chosen by resolution
//   3  u16                     selects the image the following selectors mean
//   4  two u32                 width, height in pixels
//   5  u32 flags               the pixel modes the source can deliver
//   7  u32 in/out              the mode chosen; the value left is the mode used
//   8  768 bytes               palette of 256 RGB triples (mode 4 only)
//   12 two u32                 horizontal, vertical resolution
//   13 CallbackPixelRequest    delivers pixels
//   14 u16                     modes 1, 2: 0 when the lowest value is black
//   15 u16                     samples per pixel
//   16 u16                     bits per sample
//
// Statuses: 0 success; 0x7444 (29764) when the context holds no client data;
// 0x5101 (20737) when the procedure or the context is missing or a request
// is out of range; 0x4001/0x4002 from the buffers; any non-zero status of the
// procedure is passed back unchanged.

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"

namespace iw {

class MStream;

// Selectors of the client procedure.
namespace source_selector {
inline constexpr int16_t kImageCount = 0;
inline constexpr int16_t kChooseByResolution = 1;
inline constexpr int16_t kSelectImage = 3;
inline constexpr int16_t kSize = 4;
inline constexpr int16_t kModeFlags = 5;
inline constexpr int16_t kSetMode = 7;
inline constexpr int16_t kPalette = 8;
inline constexpr int16_t kResolution = 12;
inline constexpr int16_t kPixels = 13;
inline constexpr int16_t kLowIsWhite = 14;
inline constexpr int16_t kSamplesPerPixel = 15;
inline constexpr int16_t kBitsPerSample = 16;
}  // namespace source_selector

// Pixel modes. Mode 8 delivers four-byte pixels whose first byte is ignored;
// mode 0x10000 delivers three-byte RGB pixels as they are.
inline constexpr uint32_t kSourceModeBilevel = 1;
inline constexpr uint32_t kSourceModeGray = 2;
inline constexpr uint32_t kSourceModePalette = 4;
inline constexpr uint32_t kSourceModeXrgb = 8;
inline constexpr uint32_t kSourceModeSeparated = 16;
inline constexpr uint32_t kSourceModeRgb = 0x10000;

// The format code of the callback source.
inline constexpr uint16_t kCallbackSourceFormat = 13;

// The data of selector 13: six 32-bit words.
struct CallbackPixelRequest {
    uint32_t firstColumn;
    uint32_t row;
    uint32_t endColumn;
    uint32_t nextRow;
    uint32_t byteCount;
    uint8_t* destination;
};

// Opens the image the context asks for (see the selectors above). The stream
// is not used. Images wider or taller than 65535 pixels are refused with
// 0x5101; a mode outside 1, 2, 4, 8, 16 and 0x10000 with 0x5109. Entries set
// before a failure stay in the context until its release.
uint16_t CallbackSourceOpen(MStream* stream, RasterFileContext* context);
// Reads the pixels [firstColumn, endColumn) of a row into destination (three
// bytes a pixel in mode 8). The stream is not used. A column range outside
// the image, or a row of more than 65535 bytes, is refused with 0x5101.
uint16_t CallbackSourceReadRow(MStream* stream, RasterFileContext* context, uint32_t row, uint32_t firstColumn,
                               uint32_t endColumn, uint8_t* destination);
// 0x7444 without client data, else CallbackSourceFreeRowBuffer.
uint16_t CallbackSourceClose(RasterFileContext* context);
// In mode 8 and while none exists, a row buffer of width x 4 bytes.
uint16_t CallbackSourceAllocRowBuffer(RasterFileContext* context);
uint16_t CallbackSourceFreeRowBuffer(RasterFileContext* context);

// The first flag present of 0x10, 0x08, 0x10000, 0x04, 0x02 gives the mode
// (16, 8, 0x10000, 4, 2); none of them gives 1.
uint32_t ChooseSourceMode(uint32_t flags);

}  // namespace iw
