/*
 * Builds, tests and converts 16-bit colour maps whose channels lie one after another, so channel c
 * of an n-entry map starts at c * n. The two conversions copy maps out of the images' tag entries,
 * work on the copies and store the result in the destination, leaving the source image unchanged.
 * Grey maps are worked out for red and copied to the other two channels.
 */
#include "Core/Paint/ImageColorMaps.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/ImageLib/RampTables.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Resources/PlatformUtils.h"

namespace iw {

namespace imagecolormaps_detail {

// The deepest sample whose map still counts in 16 bits.
inline constexpr uint32_t kMaxMapBits = 15;
// The transfer table's resolution: thousandths.
inline constexpr uint16_t kTransferSteps = 1001;

// The colour map entry of an image as 16-bit values; empty when absent.
std::vector<uint16_t> MapValues(const RasterFileContext* image) {
    const TagEntry& entry = image->entries[slot::kColorMap];
    // An entry of another type is treated like a missing one, which the callers refuse by its
    // size.
    if (!entry.present || entry.type != kTiffShort)
        return {};
    std::vector<uint16_t> values(entry.count);
    TiffGetEntryValue(entry, values.data(), values.size() * sizeof(uint16_t));
    return values;
}

}  // namespace imagecolormaps_detail

void ReverseWords16(uint16_t* array, int32_t n) {
    // With n of 0 or 1 the loop does not run, and a middle value stays in place.
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j)
        std::swap(array[i], array[j]);
}

bool IsGreyColorMap(int32_t n, const uint16_t* map) {
    // An empty map passes as grey, since there is no entry to differ.
    for (int32_t i = 0; i < n; ++i)
        if (map[i] != map[n + i] || map[i] != map[2 * n + i])
            return false;
    return true;
}

uint16_t MakeGreyColorMap(int16_t photometric, int32_t n, Handle* outHandle, uint16_t** outMap) {
    *outHandle = nullptr;
    *outMap = nullptr;
    // The count is handed to InterpolateRamp16 in 16 bits.
    if (n < 0 || n > 65535)
        return kRasterBadValue;
    void* pointer = nullptr;
    const size_t count = static_cast<size_t>(n);
    if (const uint16_t error = AllocHandleBuffer(3 * count * sizeof(uint16_t), outHandle, &pointer))
        return error;
    auto* map = static_cast<uint16_t*>(pointer);
    const uint16_t ends[2] = {static_cast<uint16_t>(photometric == 1 ? 0 : 65535),
                              static_cast<uint16_t>(photometric == 1 ? 65535 : 0)};
    // A single entry has no span to interpolate over, so it takes the start of the ramp.
    if (n == 1)
        map[0] = ends[0];
    else
        InterpolateRamp16(2, ends, static_cast<uint16_t>(n), map);
    std::memcpy(map + count, map, count * sizeof(uint16_t));
    std::memcpy(map + 2 * count, map, count * sizeof(uint16_t));
    *outMap = map;
    return 0;
}

uint16_t ResampleColorMap(const RasterFileContext* source, RasterFileContext* destination) {
    using imagecolormaps_detail::kMaxMapBits;
    const uint32_t s = TiffFirstValue(source->entries[slot::kBitsPerSample]);
    const uint32_t d = TiffFirstValue(destination->entries[slot::kBitsPerSample]);
    // At 15 bits a map has 32768 entries; at 16 the count would be 65536 and turn to 0 in the
    // casts below.
    if (s > kMaxMapBits || d > kMaxMapBits)
        return kRasterBadValue;
    const uint32_t sourceCount = 1u << s;
    const uint32_t targetCount = 1u << d;
    const std::vector<uint16_t> map = imagecolormaps_detail::MapValues(source);
    if (map.size() < 3 * sourceCount)
        return kRasterBadValue;
    Handle handle = nullptr;
    void* pointer = nullptr;
    if (const uint16_t error = AllocHandleBuffer(3 * targetCount * sizeof(uint16_t), &handle, &pointer))
        return error;
    auto* target = static_cast<uint16_t*>(pointer);
    for (uint32_t c = 0; c < 3; ++c) {
        const uint16_t* from = map.data() + c * sourceCount;
        uint16_t* to = target + c * targetCount;
        // One-entry maps are kept away from the ramp: a single target takes the first value, and a
        // single source value fills the whole channel.
        if (targetCount == 1)
            to[0] = from[0];
        else if (sourceCount == 1)
            std::fill(to, to + targetCount, from[0]);
        else
            InterpolateRamp16(static_cast<uint16_t>(sourceCount), from, static_cast<uint16_t>(targetCount), to);
    }
    const uint16_t error = TiffSetEntryValue(320, kTiffShort, 3 * targetCount, target,
                                             &destination->entries[slot::kColorMap]);
    ReleaseHandleBuffer(handle);
    return error;
}

uint16_t ApplyTransferCurve(uint16_t k, const uint16_t* curve, const RasterFileContext* source,
                            RasterFileContext* destination) {
    using imagecolormaps_detail::kTransferSteps;
    const std::vector<uint16_t> from = imagecolormaps_detail::MapValues(source);
    std::vector<uint16_t> to = imagecolormaps_detail::MapValues(destination);
    const size_t n = to.size() / 3;
    if (k == 0 || !curve || n == 0 || from.size() < to.size())
        return kRasterBadValue;
    // The points are rescaled from 200ths to rounded thousandths in 32-bit arithmetic: 1 becomes
    // 5, 100 becomes 500 and 200 becomes 1000.
    std::vector<uint16_t> points(curve, curve + k);
    // Curve points run to 200 (full); larger ones are taken as full rather
    // than wrapped.
    for (uint16_t& v : points)
        v = static_cast<uint16_t>(std::min<uint32_t>((100u + uint32_t{v} * 1000u) / 200u, 1000u));
    // The fill matters for a one-point curve, which is not interpolated and so maps each input to
    // that point.
    std::vector<uint16_t> table(kTransferSteps, points[0]);
    if (k > 1)
        InterpolateRamp16(k, points.data(), kTransferSteps, table.data());
    for (size_t i = 0; i < n; ++i) {
        // 65535 gives index 1000, the table's last entry; the limit keeps the index inside the
        // table.
        const uint16_t index = std::min<uint16_t>(MulDiv16(from[i], 1000, 65535), kTransferSteps - 1);
        to[i] = MulDiv16(std::min<uint16_t>(table[index], 1000), 65535, 1000);
    }
    std::copy(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(n), to.begin() + static_cast<std::ptrdiff_t>(n));
    std::copy(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(n), to.begin() + static_cast<std::ptrdiff_t>(2 * n));
    TagEntry& entry = destination->entries[slot::kColorMap];
    // An entry whose tag is 0 gets 320, the TIFF colour map tag.
    return TiffSetEntryValue(entry.tag ? entry.tag : 320, kTiffShort, static_cast<uint32_t>(to.size()), to.data(),
                             &entry);
}

}  // namespace iw
