/*
 * Turns a drawn bitmap into the bytes of a PNG file and decides whether the clipboard has to do so
 * itself. RenderPNG draws the contents at the default resolution and hands the bitmap to
 * BitmapToPNG, which lays out unfiltered RGB rows, deflates them with zlib and wraps them in
 * chunks. An empty drawing passes through as an empty vector, while a failed conversion or
 * compression raises the memory error.
 */
#include "Win/Shell/ClipPng.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Core/Command/PasteBd.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/LittleEndianBytes.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/IwApp.h"

namespace iw {

namespace clippng_detail {

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length written first counts the data alone, but the checksum covers the type and the data,
// so start is taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBE32(out, static_cast<uint32_t>(crc));
}

}  // namespace clippng_detail

std::vector<uint8_t> BitmapToPNG(const plat::Bitmap& bitmap, Fixed resolution) {
    using namespace clippng_detail;
    if (bitmap.empty())
        return {};
    const plat::Bitmap rgb = bitmap.bpp() == 24 ? bitmap : bitmap.convert(24, false);
    if (rgb.empty())
        Raise(err::kMemory);
    const auto width = static_cast<uint64_t>(rgb.width()), height = static_cast<uint64_t>(rgb.height());
    // Each row: the filter byte (none), then red, green, blue.
    const uint64_t rowBytes = 1 + width * 3;
    // Computed in 64 bits and checked before the reserve, since zlib takes its lengths as uLong. A
    // 100 x 50 bitmap gives rows of 301 bytes, 15050 in all.
    const uint64_t raw64 = rowBytes * height;
    if (raw64 > std::numeric_limits<uLong>::max() / 2 || raw64 > (uint64_t{1} << 31))
        Raise(err::kMemory);
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(raw64));
    for (int32_t y = 0; y < rgb.height(); ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < rgb.width(); ++x) {
            const plat::Color c = rgb.pixel(x, y);
            raw.push_back(static_cast<uint8_t>(c & 0xFF));
            raw.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
            raw.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        Raise(err::kMemory);
    // compress2 has replaced the worst-case size by the real one; the tail must go, or it would be
    // counted in the IDAT chunk.
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, not interlaced
    Chunk(out, "IHDR", header);
    const double dpi = resolution > 0 ? FixedToDouble(resolution) : 72.0;
    // At 72 dpi this is 72 / 0.0254 = 2834.6, written as 2835.
    const auto perMetre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    std::vector<uint8_t> phys;
    PutBE32(phys, perMetre);
    PutBE32(phys, perMetre);
    phys.push_back(1);  // the unit is the metre
    Chunk(out, "pHYs", phys);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> RenderPNG(Object* contents, DocMan* document) {
    return BitmapToPNG(RenderBitmap(contents, document, 0, nullptr), 0);
}

// One built writer is enough to answer false; a missing writer list counts as no writer.
bool ClipboardDrawsPNG(MName* dataType) {
    if (!dataType || dataType != MNameIntern("DataTypePNG"))
        return false;
    MList* writers = WritersFor(dataType);
    for (int32_t i = 0; writers && i < writers->Count(); ++i)
        if (auto* writer = dynamic_cast<Writer*>(writers->At(i)); writer && writer->IsFormatBuilt())
            return false;
    return true;
}

}  // namespace iw
