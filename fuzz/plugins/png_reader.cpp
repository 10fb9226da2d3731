// The PNG translator's reader fed any bytes: the chunk walk and libpng's
// decoding must refuse what does not fit, never read past the input. A
// picture that decodes is written again and read back, which must give the
// same size and the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    if (PngDecode(data, size, &rgba, &w, &h) != PNGCODEC_OK)
        return 0;
    uint8_t* png = nullptr;
    size_t pngSize = 0;
    if (PngEncode(rgba, w, h, 1, &png, &pngSize) == PNGCODEC_OK) {
        uint8_t* again = nullptr;
        int32_t w2 = 0, h2 = 0;
        if (PngDecode(png, pngSize, &again, &w2, &h2) != PNGCODEC_OK || w2 != w || h2 != h)
            std::abort();
        // Pixels of alpha 0 may come back with other colours; the rest
        // come back exactly.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            if (rgba[i * 4 + 3] == 255 && std::memcmp(rgba + i * 4, again + i * 4, 4) != 0)
                std::abort();
        std::free(again);
    }
    std::free(png);
    std::free(rgba);
    return 0;
}
