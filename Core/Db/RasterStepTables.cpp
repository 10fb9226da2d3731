/*
 * Turns scaling ratios into integer step sequences, so that rows can be resampled without a
 * division for each pixel. StepWalk holds the error term behind FillStepTable and FillStepTable2D,
 * the latter running one walk for each axis. RowWalk tracks an absolute source position for
 * MapRowRange, and MapBitRow then rewrites the advances of that function in place for 1-bit rows.
 * The walks count in 64 bits, and their 16-bit results are saturated.
 */
#include "Core/Db/RasterStepTables.h"

#include <algorithm>
#include <cstdlib>

namespace iw {

namespace {

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One axis of a step table: the two increments and the error walk.
struct StepWalk {
    int64_t small = 0;
    int64_t large = 0;
    int64_t error = 0;
    int64_t gain = 0;
    int64_t span = 0;
    bool negative = false;

    StepWalk(int64_t unit, int32_t delta, int32_t start, int32_t spanIn, int16_t shift) {
        span = spanIn;
        negative = delta < 0;
        if (span <= 0)
            return;
        // Widened before the absolute value, because the magnitude of -2147483648 does not fit in
        // 32 bits.
        const int64_t magnitude = std::llabs(static_cast<int64_t>(delta));
        const int64_t base = magnitude / span;
        const int s = std::clamp<int>(shift, 0, 31);
        small = unit * (base << s);
        // The extra unit is added before the shift: base 3 with shift 2 gives steps of 12 and 16.
        large = unit * ((base + 1) << s);
        gain = magnitude - span * base;
        error = negative ? span - start : start;
    }

    int16_t Next() {
        if (span <= 0)
            return 0;
        error += gain;
        int64_t step = small;
        // gain is below span, so one subtraction is enough. Delta 7 over span 3, from an error of
        // 0, gives 2, 2, 3.
        if (error >= span) {
            step = large;
            error -= span;
        }
        return Saturate16(negative ? -step : step);
    }
};

// The incremental source position of MapRowRange.
struct RowWalk {
    int64_t position;
    int64_t sum = 0;
    int64_t step = 0;
    int64_t remainder = 0;
    int64_t divisor = 1;
    int64_t sourceSpan;

    RowWalk(int64_t left, int64_t span) : position(left), sourceSpan(span) {}

    // Keeps the position but drops the fraction gathered so far.
    void SetDivisor(int64_t d) {
        divisor = d;
        step = sourceSpan / d;
        remainder = sourceSpan % d;
        sum = 0;
    }
    void Advance() {
        // A source span of 10 over divisor 4 moves by 2 with remainder 2, so from 0 the positions
        // are 2, 5, 7, 10.
        position += step;
        sum += remainder;
        if (sum >= divisor) {
            ++position;
            sum -= divisor;
        }
    }
};

}  // namespace

void FillStepTable(int16_t n, int16_t unit, int32_t delta, int32_t start, int32_t span, int16_t* out) {
    StepWalk walk(unit, delta, start, span, 0);
    for (int32_t i = 0; i + 1 < n; ++i)
        out[i] = walk.Next();
}

void FillStepTable2D(int16_t n, int16_t xUnit, int32_t xDelta, int32_t xStart, int32_t xSpan, int16_t xShift,
                     int32_t yDelta, int32_t yStart, int32_t ySpan, int16_t yShift, int16_t* out) {
    StepWalk x(xUnit, xDelta, xStart, xSpan, xShift);
    StepWalk y(1, yDelta, yStart, ySpan, yShift);
    for (int32_t i = 0; i + 1 < n; ++i) {
        out[2 * i] = x.Next();
        out[2 * i + 1] = y.Next();
    }
}

void MapRowRange(PixelRange source, int16_t* start, int16_t* end, PixelRange destination, PixelRange window,
                 int32_t divisor, uint8_t* advances) {
    const int64_t destinationSpan = int64_t{destination.right} - destination.left;
    RowWalk walk(source.left, int64_t{source.right} - source.left);
    if (divisor == 0)
        divisor = static_cast<int32_t>(destinationSpan);
    if (divisor == 0) {
        *start = *end = source.left;
        return;
    }
    walk.SetDivisor(divisor);
    for (int32_t i = destination.left; i < window.left; ++i)
        walk.Advance();
    if (divisor != destinationSpan && destinationSpan != 0)
        walk.SetDivisor(destinationSpan);
    *start = Saturate16(walk.position);
    int32_t k = 0;
    for (int32_t i = window.left; i < window.right; ++i, ++k) {
        if (k == 0) {
            advances[k] = 0;
            continue;
        }
        const int64_t before = walk.position;
        walk.Advance();
        advances[k] = static_cast<uint8_t>(std::clamp<int64_t>(walk.position - before, 0, 255));
    }
    // The loop only steps between pixels; this step leaves the last one. Mapping 0..10 onto 0..4
    // with window 0..3 visits 0, 2, 5 and stops at 7 with a remainder, so end is 8.
    if (window.right > window.left)
        walk.Advance();
    *end = Saturate16(walk.position + (walk.sum != 0 ? 1 : 0));
}

void MapBitRow(PixelRange source, int16_t* start, int16_t* end, PixelRange destination, PixelRange window,
               int32_t divisor, uint8_t* advances, uint8_t* masks) {
    MapRowRange(source, start, end, destination, window, divisor, advances);
    int32_t position = *start;
    for (int32_t k = 0; k < window.right - window.left; ++k) {
        const int32_t next = position + advances[k];
        // From position 6 an advance of 3 leads to 9, which is 1 byte on with mask 0x40.
        advances[k] = static_cast<uint8_t>((next >> 3) - (position >> 3));
        masks[k] = static_cast<uint8_t>(0x80 >> (next & 7));
        position = next;
    }
}

}  // namespace iw
