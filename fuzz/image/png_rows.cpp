// Fuzz target: the PNG front end's band reader. Any bytes are opened as a
// PNG; a readable one has its rows read in an order the input chooses
// (forward, backward, repeated), each read inside its row or refused,
// never out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/PngReader.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size < 2 || size > (1u << 20))
        return 0;
    // The last two bytes choose the reading order.
    const uint8_t order = data[size - 1], step = data[size - 2];
    size -= 2;
    MemoryIOSource source{data, size};
    const TiffIOContext io = MemoryIO(&source);
    PngHeader header;
    PngReadHeader(io, &header);
    RasterFileContext context;
    if (RasterFileContextInit(&context) != 0)
        return 0;
    if (PngOpen(io, &context) == 0 && PngStartRows(&context, io) == 0 && header.height > 0 &&
        header.rowBytes > 0 && header.rowBytes <= (1u << 20)) {
        std::vector<uint8_t> row(header.rowBytes);
        const uint32_t rows = header.height;
        for (uint32_t i = 0; i < 64 && i < rows * 2; ++i) {
            uint32_t at = order & 1 ? rows - 1 - (i * (step | 1)) % rows : (i * (step | 1)) % rows;
            if (order & 2)
                at = at / 2;
            const uint32_t first = order & 4 ? header.rowBytes / 2 : 0;
            PngReadRowBytes(&context, at, first, header.rowBytes - first, row.data());
            // A row past the image and bytes past the row are refused.
            PngReadRowBytes(&context, rows + i, 0, 1, row.data());
            PngReadRowBytes(&context, at, header.rowBytes, 1, row.data());
        }
        PngEndRows(&context);
    }
    RasterFileContextRelease(&context);
    return 0;
}
