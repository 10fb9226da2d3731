// The PNG translator's reader fed any bytes: the chunk walk and libpng's
// decoding must refuse what does not fit, never read past the input. The
// input is read as it is, and again with every chunk's CRC made right
// (as far as the lengths fit), so that mutations reach the fields behind
// the checksums. A picture that decodes is written again and read back,
// which must give the same size and the same opaque pixels.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PngCodec.h"

namespace {

void ReadAndWriteBack(const uint8_t* data, size_t size) {
    uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    if (PngDecode(data, size, &rgba, &w, &h) != PNGCODEC_OK)
        return;
    uint8_t* png = nullptr;
    size_t pngSize = 0;
    if (PngEncode(rgba, w, h, 1, &png, &pngSize) == PNGCODEC_OK) {
        uint8_t* again = nullptr;
        int32_t w2 = 0, h2 = 0;
        if (PngDecode(png, pngSize, &again, &w2, &h2) != PNGCODEC_OK || w2 != w || h2 != h)
            std::abort();
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            if (rgba[i * 4 + 3] == 255 && std::memcmp(rgba + i * 4, again + i * 4, 4) != 0)
                std::abort();
        std::free(again);
    }
    std::free(png);
    std::free(rgba);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAndWriteBack(data, size);
    if (size < 8)
        return 0;
    std::vector<uint8_t> fixed(data, data + size);
    size_t at = 8;
    while (size - at >= 12) {
        const uint32_t length = uint32_t(fixed[at]) << 24 | uint32_t(fixed[at + 1]) << 16 |
                                uint32_t(fixed[at + 2]) << 8 | fixed[at + 3];
        if (length > size - at - 12)
            break;
        const uint32_t crc = uint32_t(crc32(0, fixed.data() + at + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i)
            fixed[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at += size_t(length) + 12;
    }
    ReadAndWriteBack(fixed.data(), fixed.size());
    return 0;
}
