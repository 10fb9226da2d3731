// Fuzz target: the renderer's bitmap sources load any bytes as a packed
// DIB and never read outside them; a loaded source's lookups stay inside
// its pixels, and drawing it as an image paint does too.
//
// Input: byte 0 picks the flags (bit 0 transparent white, bit 1 a source
// rectangle from bytes 1..4), then the DIB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/Render/RasterScan.h"
#include "Core/Render/RasterSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint8_t pick = data[0];
    const int32_t rect[4] = {data[1] & 7, data[2] & 7, 1 + (data[1] >> 3), 1 + (data[2] >> 3)};
    const std::vector<uint8_t> dib(data + 5, data + size);
    iw::BitmapSource source;
    source.transparentWhite = pick & 1;
    if (!source.LoadDIB(dib.data(), dib.size(), (pick & 2) ? rect : nullptr))
        return 0;
    for (int32_t y = -1; y <= source.height; ++y)
        for (int32_t x = -1; x <= source.width && x < 64; ++x) {
            (void)source.PixelAt(x, y);
            (void)source.Bilinear(x * 0x8000 - 0x4000, y * 0x10000 + 0x2000);
            (void)source.BilinearTiled(x * 0x18000, -y * 0x10000);
        }
    std::vector<uint8_t> bits(16 * 16 * 4);
    iw::RasterTarget target;
    target.bits = bits.data();
    target.width = 16;
    target.height = 16;
    target.rowBytes = 64;
    auto surface = iw::RasterSurface::Create(target, nullptr, nullptr, true, false);
    if (!surface)
        return 0;
    surface->Erase(0xFFFFFFFFu);
    iw::BitmapSource* drawn = surface->NewBitmapSource();
    if (!drawn || !drawn->LoadDIB(dib.data(), dib.size()))
        return 0;
    surface->SetSourceRect(iw::RasterPoint{-40, -40}, iw::RasterPoint{600, 500});
    surface->AddImage(drawn, pick & 6);
    (void)surface->Render();
    return 0;
}
