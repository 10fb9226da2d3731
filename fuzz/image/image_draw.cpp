// Fuzz target: rows converted through the image decoder and the placed-
// image drawing engine on any image the front end opens: the first rows at
// both depths, then the whole image drawn into a small bitmap, once scaled
// with smoothing and once through a rotation, under the smallest budget.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/Render/ImageDraw.h"
#include "platform/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::MemoryIOSource source{data, size};
    const iw::TiffIOContext io = iw::MemoryIO(&source);
    iw::Handle image = nullptr;
    uint32_t type = 0;
    if (iw::RasterOpenImage(nullptr, &image, io, &type) == 0) {
        iw::ImageDecoder decoder;
        if (iw::ImageDecoderOpen(image, io, &decoder) == 0 && decoder.width && decoder.height) {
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
    plat::Bitmap target = plat::Bitmap::create(24, 24, 32);
    for (int pass = 0; pass < 2; ++pass) {
        iw::Handle context = nullptr;
        if (iw::ImgDrawNew(nullptr, &context) != 0)
            return 0;
        iw::ImgDrawSetOption(context, iw::imgdraw::kPreferredSource, &io);
        iw::ImgDrawSetOption(context, iw::imgdraw::kAlternativeSource, &io);
        if (iw::ImgDrawSetOption(context, iw::imgdraw::kOpenSources, nullptr) == 0) {
            uint32_t width = 0, height = 0;
            iw::Handle drawn = nullptr;
            uint32_t t = 0;
            if (iw::RasterOpenImage(nullptr, &drawn, io, &t) == 0) {
                iw::RasterGetAttribute(drawn, iw::attr::kWidth, &width, 4);
                iw::RasterGetAttribute(drawn, iw::attr::kHeight, &height, 4);
                iw::RasterCloseImage(drawn);
            }
            if (width && height && width < 100000 && height < 100000) {
                if (pass == 0) {
                    const int16_t smooth = 1;
                    iw::ImgDrawSetOption(context, iw::imgdraw::kSmoothing, &smooth);
                } else {
                    const iw::FixedAffine turn{0, 65536 / 2, -65536 / 2, 0, 20 * 65536, 0};
                    iw::ImgDrawSetOption(context, iw::imgdraw::kMatrix, &turn);
                }
                auto dc = plat::DC::onBitmap(target);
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
