// Fuzz target: the one-bit raster reader of type "OBM" opens any bytes or
// refuses them, reads every row and byte range of an opened image from
// inside the file or answers an error (never bytes from outside it), and a
// whole image decodes to RGB or is refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Win/Framework/ObmReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::InstallObmReader();
    iw::MemoryIOSource source{data, size};
    const iw::TiffIOContext io = iw::MemoryIO(&source);
    iw::RasterFileContext context;
    iw::RasterFileContextInit(&context);
    uint32_t fileType = iw::kFileTypeOBM;
    if (iw::RasterFileOpen(io, &fileType, &context) == 0) {
        const uint32_t width = iw::TiffFirstValue(context.entries[iw::slot::kImageWidth]);
        const uint32_t height = iw::TiffFirstValue(context.entries[iw::slot::kImageLength]);
        const uint32_t rowBytes = iw::ObmRowBytes(width);
        if (rowBytes == 0 || height == 0)
            __builtin_trap();
        std::vector<uint8_t> row(rowBytes + 8);
        for (uint32_t r = 0; r < height && r < 256; ++r) {
            const uint16_t status = iw::RasterFileReadRowChecked(io, &context, r, 0, rowBytes, row.data());
            // A row is read only when the file holds all of it.
            if (status == 0 && uint64_t{iw::kObmHeaderBytes} + uint64_t{r + 1} * rowBytes > size)
                __builtin_trap();
        }
        // Ranges past the row and rows past the image are refused.
        if (iw::ReadRasterFormat9Row(io, &context, 0, rowBytes, 1, row.data()) == 0)
            __builtin_trap();
        if (iw::RasterFileReadRowChecked(io, &context, height, 0, 1, row.data()) == 0)
            __builtin_trap();
        iw::RasterFileReadRowBytes(io, &context, height - 1, rowBytes / 2, rowBytes - rowBytes / 2, row.data());
    }
    iw::RasterFileClose(&context);
    iw::RasterRgbImage image;
    if (iw::ReadRasterImageRgb(io, iw::kFileTypeOBM, 1u << 16, &image) == 0 &&
        image.rgb.size() != size_t{3} * image.width * image.height)
        __builtin_trap();
    return 0;
}
