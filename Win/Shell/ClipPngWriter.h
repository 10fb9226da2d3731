#pragma once
// The PNG of copied contents: the contents drawn as RenderBitmap draws them
// (72 dpi, white behind, 24 bits) and written as a PNG file (8-bit RGB,
// the resolution in its pHYs chunk). The writer of "DataTypePNG" is this
// one until the raster export writes PNG files itself; the clipboard
// offers PNG (image/png) through it.

#include <cstdint>
#include <vector>

#include "Core/Db/Writer.h"
#include "Core/Math/FixedMath.h"
#include "platform/gfx.h"

namespace iw {

// The bitmap as a PNG file; empty for an empty bitmap. Resolution 16.16
// dots per inch (0: 72). -108 when memory runs out.
std::vector<uint8_t> BitmapToPNG(const plat::Bitmap& bitmap, Fixed resolution);

class ClipPngWriter : public Writer {
    IW_OBJECT_CLASS(ClipPngWriter, classid::kWriter)
public:
    ClipPngWriter() = default;
    // Writes the PNG of the contents (a clipboard document); nothing when
    // they draw nothing.
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
    bool CanWrite(Object* document) override;
};

}  // namespace iw
