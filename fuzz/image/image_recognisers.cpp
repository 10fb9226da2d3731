// Fuzz target: the recognisers of raster data (the image type of the first
// bytes and the front end's format sniffing) read only the bytes they are
// given and always answer a known type.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Core/ImageLib/RasterFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t type = iw::DetectImageType(data, size);
    if (type != 0 && type != iw::kFileTypeTIF && type != iw::kFileTypeBMP && type != iw::kFileTypePNG &&
        type != iw::kFileTypeINS)
        __builtin_trap();
    uint8_t first[4] = {};
    std::memcpy(first, data, size < 4 ? size : 4);
    for (uint32_t given : {0u, iw::kFileTypeTIF, iw::kFileTypeBMP, size > 4 ? uint32_t{data[4]} : 7u}) {
        uint32_t fileType = given;
        iw::RasterFileSniff(first, &fileType);
        if (fileType == 0)
            __builtin_trap();
    }
    return 0;
}
