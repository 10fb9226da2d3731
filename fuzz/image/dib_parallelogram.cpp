// Fuzz target: the raw packed-DIB operations of the offscreen-bitmap module
// (fill, invert, the parallelogram copy) take any bytes as their DIBs and
// never read or write outside them.
//
// Input: byte 0 picks the corners and the source rectangle, bytes 1 and 2
// the source's length (little-endian, cut to what follows), then the
// source DIB and, after it, the destination DIB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/Render/DIBBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t pick = data[0];
    size_t sourceBytes = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    const uint8_t* rest = data + 3;
    const size_t restBytes = size - 3;
    if (sourceBytes > restBytes)
        sourceBytes = restBytes;
    // Each a block of its own, so that a read past one is a read past an
    // allocation.
    const std::vector<uint8_t> source(rest, rest + sourceBytes);
    std::vector<uint8_t> destination(rest + sourceBytes, rest + restBytes);
    const size_t destinationBytes = destination.size();
    // Corners from whole, half and far-off pixel positions, turned or
    // mirrored by the pick's bits; the source rectangle inside, across or
    // far beyond the source.
    const int64_t unit = (pick & 1) ? iw::kFixedOne : iw::kFixedOne / 2;
    const int64_t reach = (pick & 2) ? 30000 : 7;
    const int64_t across = (pick & 4) ? -reach : reach, down = (pick & 8) ? -reach : reach;
    auto fixed = [](int64_t v) {
        return static_cast<iw::Fixed>(v < iw::kFixedMin ? iw::kFixedMin : v > iw::kFixedMax ? iw::kFixedMax : v);
    };
    iw::FixedPoint corners[4] = {{fixed(unit), fixed(2 * unit)},
                                 {fixed(unit + across * unit), fixed(2 * unit + ((pick & 16) ? reach * unit : 0))},
                                 {fixed(unit + across * unit), fixed(2 * unit + down * unit)},
                                 {fixed(unit), fixed(2 * unit + down * unit)}};
    if (pick & 32)
        corners[0] = iw::FixedPoint{iw::kFixedMin, iw::kFixedMax};
    const plat::Rect rect = (pick & 64) ? plat::Rect{-3, -3, 70000, 70000} : plat::Rect{0, 0, 9, 9};
    iw::BlitDIBToParallelogram(source, destination, rect, corners, (pick & 128) != 0);
    iw::FillDIBBits(destination, pick);
    iw::InvertDIBBits(destination);
    if (destination.size() != destinationBytes)
        __builtin_trap();
    iw::FixedRect box{};
    iw::QuadBounds(corners, &box);
    if (box.x0 > box.x1 || box.y0 > box.y1)
        __builtin_trap();
    return 0;
}
