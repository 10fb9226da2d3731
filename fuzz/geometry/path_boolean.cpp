// Builds two path records from the input bytes and runs the boolean
// operations, overlap removal, nesting orientation and winding queries on
// them. Errors the library reports (runaway trace, memory) are fine; crashes,
// sanitizer reports and hangs are not.
//
// Input: one flag byte, then commands of 1 + 2 x 2 (line, move) or 1 + 6 x 2
// (curve) bytes. Coordinates are 16-bit values; bits 3 and 4 of the flag byte
// pick their scale: 0 in 1/256 unit (within +-128 units), 1 in whole units
// and 2 in whole units plus a fraction taken from the low byte (both over
// the whole 16.16 range, where two coordinates can differ by more than a
// Fixed holds), 3 in 1/16 unit. The command byte's high bit picks a coarse
// grid that makes shared points and overlapping edges likely.

#include <cstddef>
#include <cstdint>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/ContainTree.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Geometry/Winding.h"

namespace {

constexpr int kMaxCommands = 48;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    int scale = 0;
    bool More(size_t n) const { return pos + n <= size; }
    uint8_t Byte() { return data[pos++]; }
    iw::Fixed Coord(bool grid) {
        const int16_t v = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        const bool wide = scale == 1 || scale == 2;
        // On the grid: 32 steps of one unit, or of 1,024 units over the whole range.
        if (grid) return static_cast<iw::Fixed>((v % 32) * (wide ? 1024 : 1) * 0x10000);
        switch (scale) {
            case 1:
                return static_cast<iw::Fixed>(v * 0x10000);
            case 2:
                return static_cast<iw::Fixed>(v * 0x10000 + (v & 0xFF) * 0x101);
            case 3:
                return static_cast<iw::Fixed>(v * 0x1000);
            default:
                return static_cast<iw::Fixed>(v * 256);
        }
    }
};

iw::PHandle* BuildPath(Reader& in) {
    iw::PHandle* ph = iw::PHandleNew();
    int commands = 0;
    while (in.More(1) && commands++ < kMaxCommands) {
        const uint8_t op = in.Byte();
        if (op == 0xFF) break;  // next path
        const bool grid = (op & 0x80) != 0;
        switch (op & 3) {
            case 0:
                if (!in.More(4)) return ph;
                {
                    const iw::Fixed x = in.Coord(grid);
                    const iw::Fixed y = in.Coord(grid);
                    iw::PHandleMoveTo(ph, x, y);
                }
                break;
            case 1:
                if (!in.More(4)) return ph;
                if (ph->contours) {
                    const iw::Fixed x = in.Coord(grid);
                    const iw::Fixed y = in.Coord(grid);
                    iw::PHandleLineTo(ph, x, y);
                } else {
                    in.pos += 4;
                }
                break;
            case 2:
                if (!in.More(12)) return ph;
                if (ph->contours) {
                    iw::Fixed v[6];
                    for (iw::Fixed& c : v) c = in.Coord(grid);
                    iw::PHandleCurveTo(ph, v[0], v[1], v[2], v[3], v[4], v[5]);
                } else {
                    in.pos += 12;
                }
                break;
            default:
                iw::PHandleClosePath(ph);
                break;
        }
    }
    iw::PHandleClosePath(ph);
    return ph;
}

void Run(Reader& in) {
    const uint8_t flags = in.Byte();
    in.scale = (flags >> 3) & 3;
    iw::PHandle* a = BuildPath(in);
    iw::PHandle* b = BuildPath(in);
    iw::PHandleSetWinding(a, (flags & 1) == 0);
    iw::PHandleSetWinding(b, (flags & 2) == 0);
    const int touchRule = (flags >> 2) & 1;
    iw::PHandleUnion(a, b, touchRule);
    iw::PHandleIntersect(a, b, touchRule);
    iw::PHandleCombine(a, b, touchRule);
    iw::PHandleRemoveOverlap(a, touchRule);
    iw::PHandleInsetCleanup(b);
    iw::PathResolve(a, flags >> 5, touchRule, 1);
    iw::PHandleOrientByNesting(iw::PHandleDuplicate(a));
    iw::PHandleIntersects(a, b);
    iw::FixedPoint ref{0, 0};
    iw::PHandleNearestPoint(a, iw::FixedPoint{0x30000, -0x20000}, ref);
    const int64_t reach = in.scale == 1 || in.scale == 2 ? int64_t{0x7F000000} : int64_t{0x400000};
    for (int64_t x = -reach; x <= reach; x += reach / 4) {
        iw::PHandleWinding(b, static_cast<iw::Fixed>(x), static_cast<iw::Fixed>(x / 3));
    }
    iw::PHandleCutAt(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    iw::PathLibraryReset();
    Reader in{data, size};
    try {
        Run(in);
    } catch (const iw::ExceptionRec&) {
        // Reported errors end the job; the library is reset below.
    }
    iw::PathLibraryReset();
    return 0;
}
