/*
 * Setup inverts the matrix, finds the destination rectangle and stores for each destination row
 * the 16.16 source position of its first covered column and the span of covered columns. The row
 * calls start from those values and walk the source with integer step tables instead of
 * multiplying per pixel. Axis-aligned images take a shorter path that reads one source row through
 * a one-dimensional table; other images and the averaged rows gather through pairs of x and y
 * steps. Both paths share one table buffer in the state, and the row calls change that state, so
 * calls on one state must not overlap.
 */
#include "Core/ImageLib/AffineResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Core/ImageLib/PixelRows.h"

namespace iw {

namespace {

// One source pixel in 16.16 fixed point, and so the denominator at which the error terms of the
// step tables wrap.
constexpr int64_t kOne = 65536;
// A destination side longer than this is refused as if its tables could not
// be had: no band renderer draws a row of a million pixels.
constexpr double kLongestSide = 1 << 24;

// Rounds towards minus infinity for a positive d. Plain division would round -1 / 65536 to 0 and
// put positions just left of the image into column 0; this gives -1.
int64_t FloorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

int64_t ToFixed64(double v) { return static_cast<int64_t>(std::llround(v * 65536.0)); }

}  // namespace

// The source is held as its struct, so rows is only a pointer: the row table and the pixels behind
// it must outlive the state.
struct Resampler {
    ResampleSource source;
    int quality = 0;
    bool refresh = false;
    bool axisAligned = false;
    int32_t bytesPerPixel = 1;
    int32_t width = 0, height = 0;
    // Source step per destination column, 16.16 source pixels.
    int64_t stepX = 0, stepY = 0;
    // Per destination row: the source position of its first column (16.16)
    // and its first and last column.
    std::vector<int64_t> startX, startY;
    std::vector<int32_t> first, last;
    // The source row served last (point sampling of unrotated images).
    int32_t lastSourceRow = 0x7FFF;
    // The step table, and what it was built for.
    std::vector<int32_t> steps;
    // Holds only while steps contains the one-dimensional table for stepsStartX and stepsCount;
    // any other use of the buffer has to clear it.
    bool stepsValid = false;
    int64_t stepsStartX = 0;
    int32_t stepsCount = 0;
    // Averaging: one 16-bit sum per byte of a row, the gathered samples of
    // one pass, and the source offsets of the samples of a pixel.
    std::vector<uint16_t> accumulator;
    std::vector<uint8_t> samples;
    std::vector<int64_t> sampleX, sampleY;
};

// Spreads a fractional step over whole ones without drift. For a step of 1.5, whole is 1,
// numerator 32768 and denominator 65536; from start 0 the error goes 32768, then 65536 and wraps,
// so the steps are 1, 2, 1, 2 and the positions 0, 1, 3, 4, 6.
void BuildStepTable(int32_t count, int32_t bytesPerSample, int32_t whole, int32_t numerator, int32_t start,
                    int32_t denominator, int32_t* table) {
    int64_t error = start;
    for (int32_t i = 0; i < count; ++i) {
        int32_t step = whole;
        error += numerator;
        // One subtraction is enough because the callers here pass a start and a numerator below
        // the denominator. A denominator of 0 turns the correction off and leaves every step at
        // whole.
        if (denominator > 0 && error >= denominator) {
            error -= denominator;
            ++step;
        }
        table[i] = step * bytesPerSample;
    }
}

// The two axes keep separate error terms and wrap independently, but share one denominator. The
// table must have room for 2 * count entries.
void BuildStepTable2D(int32_t count, int32_t bytesPerSample, int32_t wholeX, int32_t numeratorX, int32_t startX,
                      int32_t wholeY, int32_t numeratorY, int32_t startY, int32_t denominator, int32_t* table) {
    int64_t errorX = startX, errorY = startY;
    for (int32_t i = 0; i < count; ++i) {
        int32_t dx = wholeX, dy = wholeY;
        errorX += numeratorX;
        if (denominator > 0 && errorX >= denominator) {
            errorX -= denominator;
            ++dx;
        }
        errorY += numeratorY;
        if (denominator > 0 && errorY >= denominator) {
            errorY -= denominator;
            ++dy;
        }
        table[2 * i] = dx * bytesPerSample;
        table[2 * i + 1] = dy;
    }
}

namespace {

template <int Bytes>
void Gather(const uint8_t* const* rows, int32_t width, int32_t height, int32_t x, int32_t y, const int32_t* steps,
            uint8_t* out, int32_t count) {
    // The running position is never clamped itself, only the copy used for reading. A walk that
    // begins left of the image therefore repeats the edge pixel until it really enters, and then
    // continues at the right column.
    int64_t px = x, py = y;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t cx = std::clamp<int64_t>(px, 0, width - 1);
        const int64_t cy = std::clamp<int64_t>(py, 0, height - 1);
        std::memcpy(out + int64_t{i} * Bytes, rows[cy] + cx * Bytes, Bytes);
        // The x step counts pixels here, since the read above multiplies by Bytes; a table for
        // this function is built with bytesPerSample 1. The step after the last pixel is read too,
        // so count pairs must exist.
        px += steps[2 * i];
        py += steps[2 * i + 1];
    }
}

// Whole and fraction (of 65536) of a 16.16 value, the fraction in 0..65535.
void Split(int64_t v, int32_t& whole, int32_t& fraction) {
    // Flooring keeps the fraction non-negative for negative positions: -0.25 is -16384, which
    // splits into whole -1 and fraction 49152. The step tables depend on this, as their error term
    // only wraps upwards.
    whole = static_cast<int32_t>(FloorDiv(v, kOne));
    fraction = static_cast<int32_t>(v - int64_t{whole} * kOne);
}

// Gathers count pixels from the 16.16 source position (x, y) stepping by the
// state's column step, through a two-dimensional step table.
void GatherFrom(Resampler& s, int64_t x, int64_t y, int32_t count, uint8_t* out) {
    int32_t wx, fx, wy, fy, sx, nx, sy, ny;
    Split(x, wx, fx);
    Split(y, wy, fy);
    Split(s.stepX, sx, nx);
    Split(s.stepY, sy, ny);
    // Setup reserved two entries per destination column and count never exceeds the width, so this
    // does not allocate during a row call.
    s.steps.resize(size_t(count) * 2);
    BuildStepTable2D(count, 1, sx, nx, fx, sy, ny, fy, static_cast<int32_t>(kOne), s.steps.data());
    if (s.bytesPerPixel == 1)
        GatherRow8(s.source.rows, s.source.width, s.source.height, wx, wy, s.steps.data(), out, count);
    else
        GatherRow32(s.source.rows, s.source.width, s.source.height, wx, wy, s.steps.data(), out, count);
    // The buffer now holds x and y pairs, which the axis-aligned path must not take for its own
    // table.
    s.stepsValid = false;
}

// The columns of a row, limited to the destination; false when none.
bool RowSpan(const Resampler& s, int32_t row, int32_t& first, int32_t& last) {
    // The empty span is set first, so a row outside the image hands back last < first rather than
    // leaving the caller's values as they were.
    first = 0;
    last = -1;
    if (row < 0 || row >= s.height)
        return false;
    first = std::max(s.first[size_t(row)], 0);
    last = std::min(s.last[size_t(row)], s.width - 1);
    return last >= first;
}

}  // namespace

void GatherRow8(const uint8_t* const* rows, int32_t width, int32_t height, int32_t x, int32_t y,
                const int32_t* steps, uint8_t* out, int32_t count) {
    Gather<1>(rows, width, height, x, y, steps, out, count);
}

void GatherRow32(const uint8_t* const* rows, int32_t width, int32_t height, int32_t x, int32_t y,
                 const int32_t* steps, uint8_t* out, int32_t count) {
    Gather<4>(rows, width, height, x, y, steps, out, count);
}

uint16_t SetupResampler(Resampler** state, const ResampleSource& source, int32_t sourceX, int32_t sourceY,
                        const AffineMatrix& matrix, bool refresh, int quality, int32_t* width, int32_t* height,
                        int32_t* originX, int32_t* originY) {
    *state = nullptr;
    *width = *height = *originX = *originY = 0;
    const bool bitsOk = source.bitsPerPixel == 8 || source.bitsPerPixel == 32;
    const bool kindOk = source.kind == 1 || source.kind == 3 || source.kind == 4;
    if (!bitsOk || !kindOk || (source.bitsPerPixel == 8 && source.kind != 1) || source.width <= 0 ||
        source.height <= 0 || !source.rows)
        return kResampleBadImage;
    if (quality < 0 || quality > 2)
        return kResampleBadQuality;

    // The inverse, whose linear part maps device steps into the source. A
    // singular matrix collapses the image: nothing to draw.
    AffineMatrix inverse;
    // From here on the inverse drives the sampling, while the forward matrix serves only to place
    // the corners.
    if (!InvertAffine(matrix, inverse))
        return kResampleDegenerate;
    const double ia = inverse.a / 65536.0, ib = inverse.b / 65536.0, ic = inverse.c / 65536.0,
                 id = inverse.d / 65536.0;
    const double ma = matrix.a / 65536.0, mb = matrix.b / 65536.0, mc = matrix.c / 65536.0, md = matrix.d / 65536.0,
                 mtx = matrix.tx / 65536.0, mty = matrix.ty / 65536.0;
    const auto map = [&](double x, double y, double& ox, double& oy) {
        ox = ma * x + mc * y + mtx;
        oy = mb * x + md * y + mty;
    };

    // The corners pulled inwards by half a device pixel, mapped.
    const double hx = std::fabs(0.5 * ia + 0.5 * ic), hy = std::fabs(0.5 * ib + 0.5 * id);
    const double x0 = sourceX, y0 = sourceY, x1 = double(sourceX) + source.width, y1 = double(sourceY) + source.height;
    double cx[4], cy[4];
    map(x0 + hx, y0 + hy, cx[0], cy[0]);
    map(x1 - hx, y0 + hy, cx[1], cy[1]);
    map(x1 - hx, y1 - hy, cx[2], cy[2]);
    map(x0 + hx, y1 - hy, cx[3], cy[3]);
    // Two corners less than a whole device pixel apart on both axes count as one point. Testing
    // corners 1 and 3 against corner 0 covers both edge directions of the parallelogram.
    const auto collapsed = [&](int k) {
        return std::trunc(cx[k] - cx[0]) == 0 && std::trunc(cy[k] - cy[0]) == 0;
    };
    if (collapsed(1) || collapsed(3))
        return kResampleDegenerate;
    const double minX = std::min({cx[0], cx[1], cx[2], cx[3]}), maxX = std::max({cx[0], cx[1], cx[2], cx[3]});
    const double minY = std::min({cy[0], cy[1], cy[2], cy[3]}), maxY = std::max({cy[0], cy[1], cy[2], cy[3]});
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return kResampleDegenerate;
    // Counts columns and rows inclusively: 0.5 to 19.5 gives 19 - 0 + 1 = 20.
    const double fw = std::floor(maxX) - std::floor(minX) + 1, fh = std::floor(maxY) - std::floor(minY) + 1;
    // This has to come before the casts below, because converting a double outside the range of
    // int32_t is undefined.
    if (fw > kLongestSide || fh > kLongestSide || std::fabs(minX) > 2e9 || std::fabs(minY) > 2e9)
        return kResampleNoStepTable;
    const auto ox = static_cast<int32_t>(std::floor(minX)), oy = static_cast<int32_t>(std::floor(minY));
    const auto w = static_cast<int32_t>(fw);
    auto h = static_cast<int32_t>(fh);

    Resampler* s = new (std::nothrow) Resampler;
    if (!s)
        return kBufferNoMemory;
    s->source = source;
    s->quality = quality;
    s->refresh = refresh || quality > 0;
    // With b zero the source y stays constant along a destination row, so a single source row
    // feeds it; with c zero the source x of a column is the same in every row, so one step table
    // can serve many rows. A quarter turn does not qualify and goes through the general gatherer.
    s->axisAligned = inverse.b == 0 && inverse.c == 0;
    s->bytesPerPixel = source.bitsPerPixel / 8;
    s->width = w;
    s->stepX = inverse.a;
    s->stepY = inverse.b;
    try {
        // Reserved for the larger, paired table, so that the row calls can resize within it.
        s->steps.reserve(size_t(w) * 2);
    } catch (const std::bad_alloc&) {
        delete s;
        return kResampleNoStepTable;
    }

    // A device point (local to the origin) in source pixels of the image.
    const double itx = inverse.tx / 65536.0, ity = inverse.ty / 65536.0;
    // Adds the destination origin to go from local to device coordinates and subtracts the source
    // position, so that the result counts from the image's own pixel (0, 0).
    const auto toSource = [&](double x, double y, double& sx, double& sy) {
        const double dx = x + ox, dy = y + oy;
        sx = ia * dx + ic * dy + itx - sourceX;
        sy = ib * dx + id * dy + ity - sourceY;
    };
    try {
        s->startX.resize(size_t(h));
        s->startY.resize(size_t(h));
        s->first.resize(size_t(h));
        s->last.resize(size_t(h));
        // Each row covers the columns whose pixel centres fall inside the
        // image: the interval of x where 0 <= source x < width and
        // 0 <= source y < height along the row's centre line.
        const double limits[2] = {double(source.width), double(source.height)};
        const double steps[2] = {ia, ib};
        int32_t lastFilled = -1;
        for (int32_t r = 0; r < h; ++r) {
            double sx0, sy0;
            toSource(0, r + 0.5, sx0, sy0);
            const double at[2] = {sx0, sy0};
            double lo = -1e18, hi = 1e18;
            for (int k = 0; k < 2; ++k) {
                // A zero step means this source coordinate does not change along the row, so it
                // admits either the whole row or none of it. Setting lo above hi marks the row as
                // empty, and the narrowing for the other axis cannot undo that.
                if (steps[k] == 0) {
                    if (at[k] < 0 || at[k] >= limits[k])
                        lo = 1, hi = 0;
                    continue;
                }
                // Solves for the x at which the row enters and leaves the image on this axis; a
                // mirrored image has a negative step and gets the two ends in reverse order.
                double a = (0 - at[k]) / steps[k], b = (limits[k] - at[k]) / steps[k];
                if (a > b)
                    std::swap(a, b);
                lo = std::max(lo, a);
                hi = std::min(hi, b);
            }
            int32_t firstColumn = 0, lastColumn = -1;
            if (hi > lo) {
                // Column i has its centre at i + 0.5, so lo 0 and hi 20 give columns 0 to 19, and
                // a centre exactly on hi is left out. Clamping before the cast keeps the huge
                // starting limits of lo and hi out of the integer conversion.
                firstColumn = static_cast<int32_t>(std::clamp(std::ceil(lo - 0.5), -1.0, double(w)));
                lastColumn = static_cast<int32_t>(std::clamp(std::ceil(hi - 0.5) - 1, -1.0, double(w)));
                firstColumn = std::max(firstColumn, 0);
                lastColumn = std::min(lastColumn, w - 1);
            }
            double fx, fy;
            toSource(firstColumn + 0.5, r + 0.5, fx, fy);
            // The start is taken at the centre of the first column. In the example magnified by 2
            // it is 0.25, or 16384, and with a step of 32768 the positions 0.25, 0.75, 1.25 and
            // 1.75 read source columns 0, 0, 1, 1.
            s->startX[size_t(r)] = ToFixed64(fx);
            s->startY[size_t(r)] = ToFixed64(fy);
            s->first[size_t(r)] = firstColumn;
            s->last[size_t(r)] = lastColumn;
            if (lastColumn >= firstColumn)
                lastFilled = r;
        }
        // Rows below the image's last covered row are not produced.
        if (lastFilled >= 0)
            h = lastFilled + 1;
        // RowSpan checks against this shortened height; the per-row vectors keep their full
        // length.
        s->height = h;
        if (quality > 0) {
            const int32_t per = 1 << quality;
            // 16 bits are enough for a sum, since 16 samples of 255 come to 4080.
            s->accumulator.assign(size_t(w + 1) * size_t(s->bytesPerPixel), 0);
            s->samples.resize(size_t(w + 1) * size_t(s->bytesPerPixel));
            // Places the samples on an even grid within the destination pixel: quality 1 gives
            // offsets of -0.25 and +0.25 on each axis, 4 samples, and quality 2 gives 4 x 4.
            for (int32_t i = 0; i < per; ++i) {
                for (int32_t j = 0; j < per; ++j) {
                    // Sample (i, j) of a pixel, relative to its centre, in the source.
                    const double dx = (i + 0.5) / per - 0.5, dy = (j + 0.5) / per - 0.5;
                    s->sampleX.push_back(ToFixed64(ia * dx + ic * dy));
                    s->sampleY.push_back(ToFixed64(ib * dx + id * dy));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        delete s;
        return kBufferNoMemory;
    }
    *state = s;
    *width = w;
    *height = h;
    *originX = ox;
    *originY = oy;
    return 0;
}

// Goes by the source row served last, so the state expects rows in drawing order with the caller's
// previous row still at hand. Only axis-aligned images can report a repeat.
void ResampleRow(Resampler* state, int32_t row, uint8_t* buffer, int32_t* first, int32_t* last, bool* repeat) {
    *repeat = false;
    if (!state || !RowSpan(*state, row, *first, *last))
        return;
    Resampler& s = *state;
    const int32_t count = *last - *first + 1;
    const int64_t x = s.startX[size_t(row)] + (*first - s.first[size_t(row)]) * s.stepX;
    const int64_t y = s.startY[size_t(row)] + (*first - s.first[size_t(row)]) * s.stepY;
    uint8_t* out = buffer + int64_t{*first} * s.bytesPerPixel;
    if (!s.axisAligned) {
        GatherFrom(s, x, y, count, out);
        return;
    }
    const auto sourceRow = static_cast<int32_t>(FloorDiv(y, kOne));
    // first and last are already set for this row, so a caller that copies its previous row still
    // learns which columns are covered.
    if (sourceRow == s.lastSourceRow) {
        *repeat = true;
        return;
    }
    s.lastSourceRow = sourceRow;
    int32_t wx, fx, sx, nx;
    Split(x, wx, fx);
    Split(s.stepX, sx, nx);
    // In an axis-aligned image the covered rows share start and count, so without refresh the
    // table is normally built once.
    if (!s.stepsValid || s.refresh || s.stepsStartX != x || s.stepsCount != count) {
        s.steps.resize(size_t(count));
        BuildStepTable(count, 1, sx, nx, fx, static_cast<int32_t>(kOne), s.steps.data());
        s.stepsValid = true;
        s.stepsStartX = x;
        s.stepsCount = count;
    }
    // Rounding to 16.16 can push a start onto the edge: 9.999999 becomes exactly 10.0, and in an
    // image 10 rows high that has to be held at row 9.
    const uint8_t* line = s.source.rows[std::clamp(sourceRow, 0, s.source.height - 1)];
    const int32_t bytes = s.bytesPerPixel;
    int64_t px = wx;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t cx = std::clamp<int64_t>(px, 0, s.source.width - 1);
        std::memcpy(out + int64_t{i} * bytes, line + cx * bytes, size_t(bytes));
        px += s.steps[size_t(i)];
    }
}

void ResampleRowSmooth(Resampler* state, int32_t row, uint8_t* buffer, int32_t* first, int32_t* last) {
    if (!state || state->quality == 0 || row <= 0 || row >= state->height - 1 || !RowSpan(*state, row, *first, *last)) {
        *first = 0;
        *last = -1;
        return;
    }
    Resampler& s = *state;
    // Drops the outer column on each side, so a span of columns 0 to 2 yields only column 1, and
    // spans of one or two columns yield nothing.
    const int32_t from = *first + 1, to = *last - 1;
    *first = from;
    *last = to;
    if (to < from)
        return;
    const int32_t count = to - from + 1;
    const int32_t bytes = s.bytesPerPixel;
    const size_t n = size_t(count) * size_t(bytes);
    std::fill(s.accumulator.begin(), s.accumulator.begin() + static_cast<std::ptrdiff_t>(n), uint16_t{0});
    const int64_t x = s.startX[size_t(row)] + (from - s.first[size_t(row)]) * s.stepX;
    const int64_t y = s.startY[size_t(row)] + (from - s.first[size_t(row)]) * s.stepY;
    // Each pass gathers the whole row shifted by one sample offset, which needs a fresh step table
    // because the starting fraction differs.
    for (size_t k = 0; k < s.sampleX.size(); ++k) {
        GatherFrom(s, x + s.sampleX[k], y + s.sampleY[k], count, s.samples.data());
        for (size_t i = 0; i < n; ++i)
            s.accumulator[i] = static_cast<uint16_t>(s.accumulator[i] + s.samples[i]);
    }
    uint8_t* out = buffer + int64_t{from} * bytes;
    // The shift divides by the number of samples, 4 at quality 1 and 16 at quality 2, and rounds
    // down: a sum of 403 over 4 samples gives 100.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(s.accumulator[i] >> (2 * s.quality));
}

// Null is accepted, as delete ignores it. The source rows are not freed.
void DisposeResampler(Resampler* state) { delete state; }

void DitherRowByMatrix(const uint16_t* greys, uint8_t* out, uint16_t count, uint16_t size, uint16_t matrixRow,
                       uint16_t matrixColumn, const uint16_t* matrix) {
    if (size == 4)
        ThresholdRow8(greys, out, count, size, matrixRow, matrixColumn, matrix);
    else
        ThresholdRow16(greys, out, count, size, matrixRow, matrixColumn, matrix);
}

}  // namespace iw
