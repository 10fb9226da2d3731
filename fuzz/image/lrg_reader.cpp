// Fuzz target: the LRG level decoder. Any bytes are read as an LRG file;
// a readable header has rows of each level decoded from a row the input
// chooses, and its smallest level written as a TIFF (the placed image's
// preview), every table entry, tile and run checked against the bytes there
// are, never read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/LrgFormat.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size < 1 || size > (1u << 20))
        return 0;
    // The last byte chooses the first row.
    const uint8_t start = data[size - 1];
    --size;
    LrgHeader header;
    if (LrgParseHeader(data, size, &header) != 0)
        return 0;
    const int32_t channels = LrgChannels(header.mode);
    const int32_t levels = LrgLevelCount(header.width, header.height);
    for (int32_t level = 0; level < levels; ++level) {
        int32_t width = 0, height = 0;
        LrgLevelSize(header.width, header.height, level, &width, &height);
        // Rows wider than a fuzz input could describe are not worth a buffer.
        if (width < 1 || height < 1 || int64_t{width} * channels > (1 << 22))
            continue;
        const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
        const int32_t first = start % height;
        const int32_t count = height - first < 3 ? height - first : 3;
        std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(count));
        LrgDecodeRows(data, size, header, level, first, count, rows.data(), rowBytes);
        LrgLevelPixelsPerInch(header, level);
    }
    // The preview: the smallest level, when small enough to be worth it.
    LrgLevelInfo smallest;
    if (LrgLevelInfoOf(header, levels - 1, &smallest) == 0 && smallest.bytes <= (1u << 22)) {
        MemoryIOSource source{data, size};
        Handle block = HandleNew(0, false);
        if (block) {
            {
                OPtr<PCStream> out(NewPCStream(block));
                out->Open(kStreamReadWrite);
                LrgDecodeLevel(MemoryIO(&source), levels - 1, out.get());
                out->Close();
            }
            HandleDispose(block);
        }
    }
    return 0;
}
