// Fuzz target: the raster front end opens any bytes (TIFF in every
// compression, layout and sub-image form, BMP, PNG, unknown data), and the
// same bytes as a MacPaint file, without reading out of bounds; every row
// of an opened image can be read (forwards, then backwards, which restarts
// streamed strips), pixel ranges too, and a whole image decodes to RGB or
// is refused.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::MemoryIOSource source{data, size};
    const iw::TiffIOContext io = iw::MemoryIO(&source);
    iw::RasterImageInfo info;
    iw::ReadRasterImageInfo(io, 0, &info);

  for (const uint32_t openAs : {0u, iw::kFileTypePNT}) {
    iw::RasterFileContext context;
    iw::RasterFileContextInit(&context);
    uint32_t fileType = openAs;
    if (iw::RasterFileOpen(io, &fileType, &context) == 0) {
        const uint32_t width = iw::TiffFirstValue(context.entries[iw::slot::kImageWidth]);
        const uint32_t height = iw::TiffFirstValue(context.entries[iw::slot::kImageLength]);
        const uint32_t samples = context.samplesPerPixel ? context.samplesPerPixel : 1;
        const uint32_t bits = iw::TiffFirstValue(context.entries[iw::slot::kBitsPerSample]);
        const uint64_t rowBytes = (uint64_t{width} * samples * bits + 7) / 8;
        if (rowBytes <= (1u << 20)) {
            std::vector<uint8_t> row(rowBytes + 1);
            for (uint32_t r = 0; r < height && r < 64; ++r)
                iw::RasterFileReadRowBytes(io, &context, r, 0, static_cast<uint32_t>(rowBytes), row.data());
            for (uint32_t r = std::min<uint32_t>(height, 64); r-- > 0;)
                iw::RasterFileReadRowBytes(io, &context, r, 0, static_cast<uint32_t>(rowBytes), row.data());
            // Out of range and past-the-end requests are answered too.
            iw::RasterFileReadRowBytes(io, &context, height + 3, 0, 1, row.data());
            if (width > 5)
                iw::RasterFileReadPixels(io, &context, 0, row.data(), 3, std::min<uint32_t>(width, 4000));
        }
    }
    iw::RasterFileClose(&context);
  }
    iw::RasterRgbImage image;
    if (iw::ReadRasterImageRgb(io, 0, 1u << 16, &image) == 0 && image.rgb.size() != size_t{3} * image.width * image.height)
        __builtin_trap();
    return 0;
}
