// Fuzz target: rows converted through the image decoder and the placed-
// image drawing engine on any image the front end opens: the first rows at
// both depths, then the whole image drawn into a small bitmap, once scaled
// with smoothing and once through a rotation, under the smallest budget;
// then into a one-bit bitmap, through a palette, and knocked out on a spot
// plate through a rotation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/Render/ImageDraw.h"
#include "platform/gfx.h"

// Opens the input through one in-memory source twice over: first with the decoder alone, then with
// a drawing context that is made and disposed anew in each of five passes, so no option carries
// over from one pass to the next. The passes do share their two bitmaps, and the colour one is not
// cleared between them. Results of converting and drawing are ignored, since the run looks for bad
// memory access and not for right pixels. An input the decoder refuses still goes through the
// passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::MemoryIOSource source{data, size};
    const iw::TiffIOContext io = iw::MemoryIO(&source);
    iw::Handle image = nullptr;
    uint32_t type = 0;
    if (iw::RasterOpenImage(nullptr, &image, io, &type) == 0) {
        iw::ImageDecoder decoder;
        if (iw::ImageDecoderOpen(image, io, &decoder) == 0 && decoder.width && decoder.height) {
            // At most 256 pixels of a row are converted, and each buffer has four bytes per pixel
            // for the 32-bit depth. An image 1000 wide gives a count of 256 and buffers of 1024
            // bytes, of which depth 8 needs only the first 256.
            const uint16_t count = static_cast<uint16_t>(decoder.width < 256 ? decoder.width : 256);
            const uint32_t rows = decoder.height < 4 ? decoder.height : 4;
            std::vector<std::vector<uint8_t>> buffers(rows, std::vector<uint8_t>(size_t{count} * 4));
            std::vector<uint8_t*> pointers;
            for (auto& b : buffers)
                pointers.push_back(b.data());
            for (uint16_t depth : {8, 32})
                iw::ConvertRows(&decoder, 0, rows, 0, count, depth, pointers.data());
        }
        iw::RasterCloseImage(image);
    }
    plat::Bitmap colour = plat::Bitmap::create(24, 24, 32);
    plat::Bitmap mono = plat::Bitmap::create(24, 24, 1);
    std::vector<uint8_t> paletteBytes(1024);
    for (size_t i = 0; i < paletteBytes.size(); ++i)
        paletteBytes[i] = static_cast<uint8_t>(i * 37);
    for (int pass = 0; pass < 5; ++pass) {
        plat::Bitmap& target = pass == 2 ? mono : colour;
        iw::Handle context = nullptr;
        if (iw::ImgDrawNew(nullptr, &context) != 0)
            return 0;
        iw::ImgDrawSetOption(context, iw::imgdraw::kPreferredSource, &io);
        iw::ImgDrawSetOption(context, iw::imgdraw::kAlternativeSource, &io);
        if (iw::ImgDrawSetOption(context, iw::imgdraw::kOpenSources, nullptr) == 0) {
            // The size comes from a separate opening of the same bytes. If that fails, both stay 0
            // and the test below skips the drawing.
            uint32_t width = 0, height = 0;
            iw::Handle drawn = nullptr;
            uint32_t t = 0;
            if (iw::RasterOpenImage(nullptr, &drawn, io, &t) == 0) {
                iw::RasterGetAttribute(drawn, iw::attr::kWidth, &width, 4);
                iw::RasterGetAttribute(drawn, iw::attr::kHeight, &height, 4);
                iw::RasterCloseImage(drawn);
            }
            // The upper bound also keeps the casts to int32_t below in range.
            if (width && height && width < 100000 && height < 100000) {
                if (pass == 0 || pass == 3) {
                    const int16_t smooth = 1;
                    iw::ImgDrawSetOption(context, iw::imgdraw::kSmoothing, &smooth);
                }
                if (pass == 1 || pass == 4) {
                    // 46341 / 65536 is about 0.7071, the sine and cosine of 45 degrees, so this
                    // turns without scaling.
                    const iw::FixedAffine turn{46341, 46341, -46341, 46341, 12 * 65536, 0};
                    iw::ImgDrawSetOption(context, iw::imgdraw::kMatrix, &turn);
                }
                if (pass == 3) {
                    // The block must hold all of paletteBytes, 1024 bytes, because the copy below
                    // has no bound of its own.
                    iw::Handle block = iw::HandleNew(1024, false);
                    std::copy(paletteBytes.begin(), paletteBytes.end(), static_cast<uint8_t*>(iw::HandleDeref(block)));
                    iw::ImgDrawSetOption(context, iw::imgdraw::kPalette, &block);
                    iw::HandleDispose(block);
                }
                if (pass == 4) {
                    const int32_t yes = 1;
                    iw::ImgDrawSetOption(context, iw::imgdraw::kPrinting, &yes);
                    iw::ImgDrawSetOption(context, iw::imgdraw::kSeparating, &yes);
                    iw::ImgDrawSetOption(context, iw::imgdraw::kPlateName, "Spot Gold");
                }
                auto dc = plat::DC::onBitmap(target);
                // The port holds a bare pointer, so dc must outlive the drawing call.
                iw::ImgDrawPort port;
                port.dc = dc.get();
                const iw::ImgDrawRect bounds{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
                iw::ImgDrawToPort(context, bounds, bounds, {0, 0, 24, 24}, {0, 0, 24, 24}, port);
            }
        }
        iw::ImgDrawDispose(context);
    }
    return 0;
}
