#pragma once
// Bitmap and metafile renderings of clipboard and drag contents (a document
// header holding a block, as a copy makes it): the elements of the block's
// visible foreground layers drawn on white into a bitmap, handed out as a
// packed DIB, or carried by a metafile.
//
// The metafiles here carry the drawing as one stretched DIB (enhanced:
// EMR_STRETCHDIBITS; plain: META_STRETCHDIB), sized in points, so that a
// program taking the metafile shows the artwork at its size.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "platform/gfx.h"

namespace iw {

class DocMan;
class Object;

// Resolutions are 16.16 dots per inch; 0 means 72.
// The drawing mode of clipboard bitmaps.
inline constexpr int16_t kClipBitmapDrawMode = 5;

// The contents drawn at the resolution over the bounds (null: the bounds
// of the visible foreground elements of the contents' block), at least 2 x
// 2 pixels, 24 bits. Empty when the contents have no block or nothing to
// draw; -108 when the bitmap cannot be made.
plat::Bitmap RenderBitmap(Object* contents, DocMan* document, Fixed resolution, const FixedRect* bounds);

// The bitmap as a packed DIB, bottom row first, of the depth (0: 24 for 24
// bits or more, 8 from 8, 4 from 4, else 1), both pixels-per-metre fields
// from the resolution, with a 14-byte "BM" file header in front when asked.
std::vector<uint8_t> BitmapToPackedDIB(const plat::Bitmap& bitmap, int16_t depth, Fixed resolution,
                                       bool withFileHeader);

// RenderBitmap made a packed DIB; empty when there is nothing to draw.
std::vector<uint8_t> RenderToDIB(Object* contents, DocMan* document, int16_t depth, Fixed resolution,
                                 const FixedRect* bounds, bool withFileHeader);

// The contents as an enhanced metafile (its bytes), or as a plain one: the
// three 32-bit fields of METAFILEPICT (mapping mode 8, the x and y extents
// in hundredths of a millimetre, whole-point size x 35.3 + 1) followed by
// the metafile's bytes. The bounds are those of the visible elements to
// whole points, (0, 0, 640, 480) when there are none. -108 when the bitmap
// cannot be made.
std::vector<uint8_t> RenderMetafile(Object* contents, DocMan* document, bool enhanced);

}  // namespace iw
