#pragma once
// The PNG of copied contents: the contents drawn as RenderBitmap draws them
// (72 dpi, white behind, 24 bits) and written as a PNG file (8-bit RGB,
// the resolution in its pHYs chunk). The clipboard and drags offer PNG
// (image/png) drawn so for as long as no built writer writes "DataTypePNG"
// (the raster export's PNG writer takes over once it exists).

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/gfx.h"

namespace iw {

// The bitmap as a PNG file; empty for an empty bitmap. Resolution 16.16
// dots per inch (0: 72). -108 when memory runs out.
std::vector<uint8_t> BitmapToPNG(const plat::Bitmap& bitmap, Fixed resolution);

class DocMan;
class MName;
class Object;

// The PNG of the contents (a clipboard document); empty when they draw
// nothing.
std::vector<uint8_t> RenderPNG(Object* contents, DocMan* document);

// Whether the clipboard draws the type's PNG itself: "DataTypePNG" while no
// registered writer of it is built.
bool ClipboardDrawsPNG(MName* dataType);

}  // namespace iw
