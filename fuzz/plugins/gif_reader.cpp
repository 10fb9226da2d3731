// The GIF translator's reader fed any bytes: the walk and the decoding of
// the first image must refuse what does not fit, never read past the input
// or the screen. A picture that decodes is written again and read back,
// which must give the same screen size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "GifCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* rgba = nullptr;
    int32_t w = 0, h = 0;
    if (GifDecode(data, size, &rgba, &w, &h) != GIFCODEC_OK)
        return 0;
    uint8_t* gif = nullptr;
    size_t gifSize = 0;
    if (GifEncode(rgba, w, h, 1, &gif, &gifSize) == GIFCODEC_OK) {
        uint8_t* again = nullptr;
        int32_t w2 = 0, h2 = 0;
        if (GifDecode(gif, gifSize, &again, &w2, &h2) != GIFCODEC_OK || w2 != w || h2 != h)
            std::abort();
        std::free(again);
    }
    std::free(gif);
    std::free(rgba);
    return 0;
}
