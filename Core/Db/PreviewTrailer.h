#pragma once
// The preview trailer: a 112 x 112 picture of a native document's drawing,
// written after the container so that the open dialog can show it without
// reading the document, and the same picture as a Windows BMP file for the
// IPTC writer.
//
// Trailer layout at offset P (the end of the container), big-endian:
//   u16 width 112, u16 height 112, u16 bits per pixel 8, u32 bytes per row
//   112, u16 format 0, u32 palette bytes 768, u32 pixel bytes 12544,
//   768 bytes of palette (red, green, blue), 12544 pixel indexes (top row
//   first), "PRVW", "KVX2", u32 P.

#include <cstdint>
#include <functional>

#include "Core/Geometry/FixedRect.h"
#include "platform/gfx.h"

namespace iw {

class MStream;
class Object;

inline constexpr int32_t kPreviewSide = 112;
inline constexpr int32_t kPreviewHeaderBytes = 20;
inline constexpr int32_t kPreviewPaletteBytes = 768;
inline constexpr int32_t kPreviewPixelBytes = kPreviewSide * kPreviewSide;
inline constexpr int32_t kPreviewTrailerBytes = kPreviewHeaderBytes + kPreviewPaletteBytes + kPreviewPixelBytes + 12;
inline constexpr int32_t kPreviewBmpBytes = 14 + 40 + 1024 + kPreviewPixelBytes;


// Renders the picture: white, with the content drawn by draw (through the
// drawing port, in document coordinates) scaled to fit 112 pixels and
// centred. An empty rectangle or one of zero width or height gives only
// the white background. The result is an 8-bit top-down DIB.
plat::Bitmap RenderPreview(const FixedRect& bounds, const std::function<void()>& draw);

// The document's picture (the root is the document header).
plat::Bitmap RenderDocumentPreview(Object* root);

void WritePreviewTrailer(Object* root, MStream* stream);
void WritePreviewBmp(Object* root, MStream* stream);
// The trailer's bytes for a rendered picture, with its offset P.
void WritePreviewTrailerBytes(const plat::Bitmap& picture, MStream* stream);
bool HasPreviewTrailer(MStream* stream);
// Draws the trailer's picture into the rectangle, keeping its aspect ratio;
// a malformed trailer raises -108 (short data) or 0 (inconsistent sizes,
// format or depth).
void DrawPreviewTrailer(MStream* stream, const plat::Rect& rect, plat::DC* dc);
// The preview in the file's IPTC data: its thumbnail datasets (2:200 kind
// 13, 2:201 version 0, 2:202 a Windows bitmap). Has answers false for any
// other kind or version, an empty preview or IPTC data it cannot read.
bool HasIptcPreview(MStream* stream);
// Draws that bitmap into the rectangle, keeping its aspect ratio. A bitmap
// that is not 8 bits deep, of one plane, uncompressed and without an
// explicit colour count raises 14; data that ends early (or thumbnail
// datasets that cannot be found) -108. The stream position is kept.
void DrawIptcPreview(MStream* stream, const plat::Rect& rect, plat::DC* dc);

}  // namespace iw
