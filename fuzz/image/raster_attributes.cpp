// Fuzz target: the image library's attribute interface on a memory file.
// Any bytes open (or are refused); every attribute is asked with its own
// size, a wrong size and no buffer; the private values are set from the
// input's last bytes, which writes them back into the memory file in place;
// pixels of the first rows are read through the library.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/RasterLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    iw::MemoryIOFile file{bytes.data(), bytes.size()};
    const iw::TiffIOContext io = iw::MemoryFileIO(&file);
    iw::Handle image = nullptr;
    uint32_t type = 0;
    if (iw::RasterOpenImage(nullptr, &image, io, &type) != 0)
        return 0;
    std::vector<uint8_t> buffer(4096);
    for (int16_t selector = 100; selector <= 128; ++selector) {
        for (size_t length : {size_t{2}, size_t{4}, size_t{8}, sizeof(iw::Handle), buffer.size()}) {
            std::memset(buffer.data(), 0, buffer.size());
            iw::RasterGetAttribute(image, selector, buffer.data(), length);
            if ((selector == iw::attr::kColourProfile || selector == iw::attr::kClippingPath) &&
                length == sizeof(iw::Handle)) {
                iw::Handle copy = nullptr;
                std::memcpy(&copy, buffer.data(), sizeof copy);
                iw::ReleaseHandleBuffer(copy);
            }
        }
        iw::RasterGetAttribute(image, selector, nullptr, 4);
    }
    // The private values from the input's end (or zeros).
    std::vector<uint8_t> values(1536, 0);
    const size_t tail = std::min(size, values.size());
    std::memcpy(values.data(), data + size - tail, tail);
    const iw::RasterImageRecord* record = iw::RasterImageOf(image);
    const uint32_t bits = iw::TiffFirstValue(record->entries[iw::slot::kBitsPerSample]);
    const size_t privateMap = bits >= 1 && bits <= 8 ? size_t{2} * 3 * (size_t{1} << bits) : 6;
    const size_t greyMap = size_t{2} * iw::RasterGreyMapCount(*record);
    for (int16_t selector : {iw::attr::kScreenMode, iw::attr::kSpotKind, iw::attr::kScreenFrequency,
                             iw::attr::kScreenAngle, iw::attr::kPrivateColorMap, iw::attr::kGreyMap, int16_t{101}}) {
        for (size_t length : {size_t{2}, size_t{4}, privateMap, greyMap}) {
            if (length <= values.size())
                iw::RasterSetAttribute(image, selector, values.data(), length, &io);
        }
    }
    const uint32_t width = iw::TiffFirstValue(record->entries[iw::slot::kImageWidth]);
    const uint32_t height = iw::TiffFirstValue(record->entries[iw::slot::kImageLength]);
    const uint32_t count = std::min<uint32_t>(width, 512);
    for (uint32_t row = 0; row < std::min<uint32_t>(height, 8); ++row)
        iw::RasterReadPixels(image, io, row, 0, count, buffer.data(), buffer.size());
    iw::RasterCloseImage(image);
    return 0;
}
