/*
 * Works on single rows of pixels in buffers the caller owns: thinning and averaging, table
 * lookups, differencing, halftoning, bit and nibble unpacking, grey conversion, palette reduction,
 * alpha and ramps. The routines keep no state between calls, so a caller carries running sums or a
 * halftone's tile row itself. Buffer sizes are preconditions, not checked here; unsupported
 * layouts are answered with an error code, an empty table or by doing nothing. Where a row is
 * changed in place, the direction of the loop is part of the method.
 */
#include "Core/ImageLib/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/ImageLib/RampTables.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"

namespace iw {

namespace {
constexpr uint16_t kRowsBadLayout = 0x5101;
}  // namespace

namespace pixelrows_detail {

void Sample(const uint8_t* source, int16_t n, uint8_t* destination, size_t size, int16_t step) {
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(destination + size_t(i) * size, source + size_t(i) * size_t(step) * size, size);
}

// Adds to the sums without clearing them. The caller zeroes them, calls once for each of the k
// rows of a group, then divides with AverageSamples. One call reads n x k pixels.
void Sum(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k, size_t channels) {
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < k; ++j)
            for (size_t c = 0; c < channels; ++c)
                sums[size_t(i) * channels + c] += *source++;
}

}  // namespace pixelrows_detail

void SampleBytes(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 1, step);
}

void SampleRGB(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 3, step);
}

void SampleRGBA(const uint8_t* source, int16_t n, uint8_t* destination, int16_t step) {
    pixelrows_detail::Sample(source, n, destination, 4, step);
}

void SamplePixels(const uint8_t* source, int16_t n, uint8_t* destination, int16_t pixelSize, int16_t step) {
    if (pixelSize > 0)
        pixelrows_detail::Sample(source, n, destination, size_t(pixelSize), step);
}

void SumSamples1(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 1);
}

void SumSamples3(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 3);
}

void SumSamples4(const uint8_t* source, int16_t n, uint32_t* sums, int16_t k) {
    pixelrows_detail::Sum(source, n, sums, k, 4);
}

// Here n counts sums, not pixels, so a row of 10 RGB pixels needs n = 30. The division drops the
// fraction: with k = 2 a sum of 1019 gives 254.
void AverageSamples(uint8_t* destination, int16_t n, const uint32_t* sums, int16_t k) {
    if (k <= 0)
        return;
    uint32_t area = uint32_t(k) * uint32_t(k);
    // The limit of 255 matters when more than k rows went into the sums; without it the byte would
    // wrap.
    for (int32_t i = 0; i < n; ++i)
        destination[i] = uint8_t(std::min<uint32_t>(255, sums[i] / area));
}

void ApplyByteTable(int16_t n, int16_t* values, const uint8_t* table, int16_t length) {
    for (int32_t i = 0; i < n; ++i) {
        // The upper bound is held at 0 or more because std::clamp needs its bounds in order. With
        // a length of 200, a value of 250 reads entry 200 and -3 reads entry 0.
        int16_t v = std::clamp<int16_t>(values[i], 0, std::max<int16_t>(0, length));
        values[i] = table[v];
    }
}

void ApplyTransferResource(int16_t n, int16_t* values) {
    const plat::Module* program = GetProgramModule();
    const std::string* table = program ? program->raw(plat::ResId(301), plat::ResId(5)) : nullptr;
    // Index 200 itself can be read, hence the one extra byte. On failure the values stay as they
    // are, which acts as an identity transfer.
    if (!table || table->size() < size_t(kTransferTableLength) + 1)
        return;
    ApplyByteTable(n, values, reinterpret_cast<const uint8_t*>(table->data()), kTransferTableLength);
}

// --- Row utilities

void PredictRow(uint16_t n, uint16_t s, uint8_t* row) {
    // Runs from the end so that row[i - s] still holds its original value when it is subtracted.
    // With s = 1, the bytes 10 12 15 become 10 2 3. The first pixel is left as it is.
    const uint32_t total = uint32_t{n} * s;
    for (uint32_t i = total; i-- > s;)
        row[i] = static_cast<uint8_t>(row[i] - row[i - s]);
}

namespace {

// The grouped forms: pixels in groups of g, backward or forward, the rest
// one by one; the same result as the general routine.
template <int S, int G>
void PredictGrouped(uint16_t n, uint8_t* row) {
    uint32_t i = uint32_t{n} * S;
    // The bytes above this mark are done singly so that the rest is a whole number of groups and
    // the second loop ends exactly at S. For S = 3, G = 3 and n = 6 the mark is 12: bytes 17 to 12
    // go singly, then 11 to 3 as one group.
    const uint32_t grouped = S + (uint32_t{n} > 1 ? (uint32_t{n} - 1) / G * G * S : 0);
    while (i > grouped) {
        --i;
        row[i] = static_cast<uint8_t>(row[i] - row[i - S]);
    }
    while (i > S) {
        for (int k = 0; k < G * S; ++k) {
            --i;
            row[i] = static_cast<uint8_t>(row[i] - row[i - S]);
        }
    }
}

// Runs forward, the reverse of PredictGrouped, because each sum needs the already restored sample
// S places before it: 10 2 3 becomes 10 12 15 again. A row of no pixels has a total of 0 and
// enters neither loop.
template <int S, int G>
void UnpredictGrouped(uint16_t n, uint8_t* row) {
    const uint32_t total = uint32_t{n} * S;
    uint32_t i = S;
    for (; i + G * S <= total; i += G * S)
        for (int k = 0; k < G * S; ++k)
            row[i + k] = static_cast<uint8_t>(row[i + k] + row[i + k - S]);
    for (; i < total; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - S]);
}

}  // namespace

void PredictRow1(uint16_t n, uint8_t* row) { PredictGrouped<1, 8>(n, row); }
void PredictRow3(uint16_t n, uint8_t* row) { PredictGrouped<3, 3>(n, row); }
void PredictRow4(uint16_t n, uint8_t* row) { PredictGrouped<4, 4>(n, row); }
void UnpredictRow1(uint16_t n, uint8_t* row) { UnpredictGrouped<1, 8>(n, row); }
void UnpredictRow3(uint16_t n, uint8_t* row) { UnpredictGrouped<3, 3>(n, row); }
void UnpredictRow4(uint16_t n, uint8_t* row) { UnpredictGrouped<4, 4>(n, row); }

// The grouped forms are only faster paths; other sample counts take the plain loop with the same
// arithmetic.
void UnpredictRow(uint16_t n, uint16_t s, uint8_t* row) {
    switch (s) {
    case 1:
        return UnpredictRow1(n, row);
    case 3:
        return UnpredictRow3(n, row);
    case 4:
        return UnpredictRow4(n, row);
    default: {
        const uint32_t total = uint32_t{n} * s;
        for (uint32_t i = s; i < total; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - s]);
    }
    }
}

void ThresholdRow16(const uint16_t* samples, uint8_t* out, uint16_t n, uint16_t width, uint16_t tileRow,
                    uint16_t phase, const uint16_t* tile) {
    if (n == 0 || width == 0)
        return;
    // Each tile row is stored with 16 thresholds beyond its width, so a group starting at any p
    // below width reads its 16 entries without wrapping in the middle.
    const size_t rowStart = size_t{tileRow} * (size_t{width} + 16);
    uint32_t p = phase % width;
    for (uint32_t group = 0; group * 16 < n; ++group) {
        const uint16_t* thresholds = tile + rowStart + p;
        uint32_t bits = 0;
        const uint32_t count = std::min<uint32_t>(16, n - group * 16);
        for (uint32_t k = 0; k < count; ++k)
            if (samples[group * 16 + k] > thresholds[k])
                bits |= 0x8000u >> k;
        const uint32_t at = group * 2;
        out[at] = static_cast<uint8_t>(bits >> 8);
        // A last group of 8 pixels or fewer owns only one output byte. For n = 20 the row has 3
        // bytes, and the second group, at byte 2, must not write byte 3.
        if (at + 1 < (uint32_t{n} + 7) / 8)
            out[at + 1] = static_cast<uint8_t>(bits);
        // With a width of 20 and a phase of 5, the groups start at entries 5, 1 and 17.
        p = (p + 16) % width;
    }
}

void ThresholdRow8(const uint16_t* samples, uint8_t* out, uint16_t n, uint16_t width, uint16_t tileRow,
                   uint16_t phase, const uint16_t* tile) {
    if (n == 0)
        return;
    // The phase is used as given, not reduced by the width, so phase + 8 must stay within the
    // width + 16 entries of the row. The start need not move between groups in a tile of width 4,
    // since 8 is a multiple of 4.
    const uint16_t* thresholds = tile + size_t{tileRow} * (size_t{width} + 16) + phase;
    for (uint32_t group = 0; group * 8 < n; ++group) {
        uint32_t bits = 0;
        const uint32_t count = std::min<uint32_t>(8, n - group * 8);
        for (uint32_t k = 0; k < count; ++k)
            if (samples[group * 8 + k] > thresholds[k])
                bits |= 0x80u >> k;
        out[group] = static_cast<uint8_t>(bits);
    }
}

void MapBytes(int32_t n, const uint8_t* source, const uint8_t* table, uint8_t* out) {
    for (int32_t i = 0; i < n; ++i)
        out[i] = table[source[i]];
}

// The lookup has no range check: the table must reach the largest sample, which means 65536
// entries for full 16-bit data.
void MapShorts(uint16_t n, const uint16_t* source, const uint16_t* table, uint16_t* out) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = table[source[i]];
}

void AndBytes(uint16_t n, uint8_t mask, uint8_t* row) {
    for (uint32_t i = 0; i < n; ++i)
        row[i] &= mask;
}

void GatherBits(const uint8_t* source, uint8_t* out, uint16_t n, const uint8_t* advances, const uint8_t* masks) {
    size_t position = 0;
    uint32_t acc = 0;
    uint32_t held = 0;
    size_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The advance comes before the read, so a first advance of 0 starts at byte 0, and later
        // zeros take several bits from the same byte.
        position += advances[i];
        acc = acc << 1 | ((source[position] & masks[i]) != 0);
        if (++held == 8) {
            out[written++] = static_cast<uint8_t>(acc);
            acc = 0;
            held = 0;
        }
    }
    // Moves the leftover bits up to the top of the byte: three bits 101 are held as 5 and written
    // as 0xA0.
    if (held > 0)
        out[written] = static_cast<uint8_t>(acc << (8 - held));
}

// 0xAB becomes 0xA0 and 0xB0, both values in the high nibble. The output takes 2 x n bytes and
// must not overlap the source, which would be overwritten before it is read.
void ExpandNibbles(uint16_t n, const uint8_t* source, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = source[i] & 0xF0;
        out[2 * i + 1] = static_cast<uint8_t>(source[i] << 4);
    }
}

void ExpandNibblesToShorts(uint16_t n, const uint8_t* source, uint16_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = source[i] >> 4;
        out[2 * i + 1] = source[i] & 0x0F;
    }
}

void BytesToShorts(uint16_t n, const uint8_t* source, uint16_t* out) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = source[i];
}

uint8_t Luma3(const uint8_t* pixel) {
    // The weights add up to 1000, so white stays 255, and the 500 rounds to nearest: pure red
    // gives 55325 / 1000 = 55.
    return static_cast<uint8_t>((215u * pixel[0] + 699u * pixel[1] + 86u * pixel[2] + 500u) / 1000u);
}

void GreyRowRGB8(uint16_t n, uint8_t* row) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 3 * i;
        // Going forward in place works because the write at i does not pass the read at 3 x i. The
        // weights add up to 64, so equal channels keep their value.
        row[i] = static_cast<uint8_t>((14u * p[0] + 45u * p[1] + 5u * p[2]) / 64u);
    }
}

void GreyRowRGB16(uint16_t n, uint16_t* row) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t* p = row + 4 * i;
        // The weighted sum is cut to 16 bits before the division, so the result is exact for
        // channels up to 1023 (1023 x 64 = 65472).
        row[i] = static_cast<uint16_t>(static_cast<uint16_t>(14 * p[1] + 45 * p[2] + 5 * p[3]) / 64);
    }
}

void GreyColormap(uint16_t bits, const uint16_t* colorMap, uint16_t* out) {
    if (bits > 15)
        return;
    // The number of entries is also the distance between the planes: for 2 bits, red is at 0 to 3,
    // green at 4 to 7 and blue at 8 to 11. Only the high byte of each value counts, so the greys
    // lie in 0 to 255.
    const uint32_t entries = 1u << bits;
    for (uint32_t i = 0; i < entries; ++i)
        out[i] = static_cast<uint16_t>(
            (14u * (colorMap[i] / 256u) + 45u * (colorMap[entries + i] / 256u) + 5u * (colorMap[2 * entries + i] / 256u)) /
            64u);
}

// --- Colour reduction

namespace {

// Keeps the top bits of each channel, red highest. The colour (255, 128, 16) gives 0xF81 for type
// 4 and 31 x 1024 + 16 x 32 + 2 = 32258 for type 5.
bool InverseIndex(uint16_t type, int r, int g, int b, uint32_t* index) {
    if (type == kReduceType4)
        *index = uint32_t(r >> 4) << 8 | uint32_t(g >> 4) << 4 | uint32_t(b >> 4);
    else if (type == kReduceType5)
        *index = uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
    else
        return false;
    return true;
}

// The diffused reduction of n pixels whose colours colourOf gives.
template <typename ColourOf>
uint16_t Diffuse(uint16_t type, uint16_t n, const uint8_t* inverse, const uint8_t* palette, uint8_t* out,
                 ColourOf colourOf) {
    // Checked before the loop, so the result of InverseIndex needs no test below and nothing is
    // written for another type.
    if (type != kReduceType4 && type != kReduceType5)
        return kRowsBadLayout;
    int error[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        int c[3];
        colourOf(i, c);
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(c[k] + error[k], 0, 255);
        uint32_t index = 0;
        InverseIndex(type, c[0], c[1], c[2], &index);
        const uint8_t chosen = inverse[index];
        out[i] = chosen;
        // The error is taken from the clamped colour, which keeps it within -255 to 255 and stops
        // it from building up along the row. If 100 is wanted and the palette gives 80, the next
        // pixel gets 20 added. The error starts at 0 for every row.
        for (int k = 0; k < 3; ++k)
            error[k] = c[k] - palette[4 * chosen + k];
    }
    return 0;
}

}  // namespace

uint16_t ReduceRow(uint16_t type, uint16_t n, const uint8_t* pixels, const uint8_t* inverse, uint8_t* out) {
    if (type != kReduceType4 && type != kReduceType5)
        return kRowsBadLayout;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = pixels + 4 * i;
        uint32_t index = 0;
        InverseIndex(type, p[1], p[2], p[3], &index);
        out[i] = inverse[index];
    }
    return 0;
}

uint16_t ReduceRowDiffused(uint16_t type, uint16_t n, const uint8_t* pixels, const uint8_t* inverse,
                           const uint8_t* palette, uint8_t* out) {
    return Diffuse(type, n, inverse, palette, out, [&](uint32_t i, int* c) {
        for (int k = 0; k < 3; ++k)
            c[k] = pixels[4 * i + 1 + k];
    });
}

uint16_t ReduceIndexedRowDiffused(uint16_t type, uint16_t n, const uint8_t* indices, const uint16_t* sourceColours,
                                  const uint8_t* inverse, const uint8_t* palette, uint8_t* out) {
    return Diffuse(type, n, inverse, palette, out, [&](uint32_t i, int* c) {
        // The planes are always 256 entries apart here, whatever the depth of the indices, unlike
        // the tables IndexedToRGB reads.
        for (int k = 0; k < 3; ++k)
            c[k] = sourceColours[256 * k + indices[i]] >> 8;
    });
}

void RemapRow(uint16_t n, const uint8_t* table, uint8_t* row) {
    for (uint32_t i = 0; i < n; ++i)
        row[i] = table[row[i]];
}

uint16_t CheckCompression(uint16_t compression) {
    switch (compression) {
    case 0:
    case 4:
        return 0;
    case 3:
        return 0x4001;
    default:
        return kRowsBadLayout;
    }
}

uint16_t PickSamples(uint16_t samples, uint16_t gap, uint16_t n, const uint8_t* source, uint8_t* out) {
    if (samples != 1 && samples != 3 && samples != 4)
        return kRowsBadLayout;
    // With 3 samples and a gap of 1, pixel i is copied from byte 4 x i to byte 3 x i. The copy is
    // a memcpy, so source and out must not overlap.
    const size_t stride = size_t{samples} + gap;
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(out + size_t{i} * samples, source + i * stride, samples);
    return 0;
}

uint16_t ApplyAlphaSample(uint16_t bits, uint16_t samples, uint16_t n, uint8_t* row) {
    if ((samples != 1 && samples != 3 && samples != 4) || bits == 0 || bits > 8)
        return kRowsBadLayout;
    const int full = (1 << bits) - 1;
    const size_t stride = size_t{samples} + 1;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = row + i * stride;
        const int a = std::min<int>(p[samples], full);
        // Limiting the channel to the alpha keeps the sum at or below full. With 8 bits, a channel
        // of 100 under an alpha of 128 gives 100 + 127 = 227, and an alpha of 0 gives white. The
        // alpha value itself stays in the row.
        for (uint32_t k = 0; k < samples; ++k)
            p[k] = static_cast<uint8_t>(std::min<int>(p[k], a) + (full - a));
    }
    return 0;
}

uint16_t PrepareAlphaSamples(uint16_t photometric, uint16_t bits, uint16_t samples, bool alpha, uint16_t gap,
                             uint16_t n, const uint8_t* source, uint8_t* out) {
    if ((photometric != 0 && photometric != 2) || (samples != 1 && samples != 3 && samples != 4))
        return kRowsBadLayout;
    const size_t pixel = size_t{samples} + (alpha ? 1 : 0);
    const size_t stride = pixel + gap;
    for (uint32_t i = 0; i < n; ++i)
        std::memmove(out + i * pixel, source + i * stride, pixel);
    // The alpha bytes remain in out, so its pixels are samples + 1 bytes apart when alpha is set.
    // The bit depth is checked only on this path, after out has been filled.
    return alpha ? ApplyAlphaSample(bits, samples, n, out) : 0;
}

std::vector<uint16_t> BuildRampTable(uint16_t bits, uint16_t pointCount, const uint16_t* points) {
    if (bits == 0 || bits > 8 || pointCount < 2)
        return {};
    const uint16_t entries = static_cast<uint16_t>(1u << bits);
    std::vector<uint16_t> table(size_t{3} * entries);
    InterpolateRamp16(pointCount, points, entries, table.data());
    // All three planes are equal, so the table describes a grey ramp.
    std::copy(table.begin(), table.begin() + entries, table.begin() + entries);
    std::copy(table.begin(), table.begin() + entries, table.begin() + 2 * entries);
    return table;
}

void ExpandMask(uint16_t n, uint8_t* row) {
    for (uint32_t i = 0; i < n; ++i)
        if (row[i])
            row[i] = 255;
}

void IndexedToRGB(uint16_t bits, uint16_t n, const uint8_t* indices, const uint16_t* colours, uint8_t* out) {
    if (bits == 0 || bits > 8)
        return;
    const uint32_t entries = 1u << bits;
    for (uint32_t i = 0; i < n; ++i) {
        // An index beyond the table takes the last entry instead of running into the next plane:
        // with 4 bits, index 20 reads 15, 31 and 47.
        const uint32_t v = std::min<uint32_t>(indices[i], entries - 1);
        out[4 * i] = 0;
        for (uint32_t k = 0; k < 3; ++k)
            out[4 * i + 1 + k] = static_cast<uint8_t>(colours[k * entries + v] >> 8);
    }
}

uint16_t RGBToXRGB(uint16_t bytesPerPixel, uint16_t n, const uint8_t* source, uint8_t* out) {
    if (bytesPerPixel == 4) {
        std::memmove(out, source, size_t{n} * 4);
        return 0;
    }
    if (bytesPerPixel != 3)
        return kRowsBadLayout;
    // Backward, so that the row may be widened in place.
    for (uint32_t i = n; i-- > 0;) {
        // All three bytes are loaded before any is written, since the first pixel's source and
        // target overlap when the row is widened in place.
        const uint8_t r = source[3 * i], g = source[3 * i + 1], b = source[3 * i + 2];
        out[4 * i] = 0;
        out[4 * i + 1] = r;
        out[4 * i + 2] = g;
        out[4 * i + 3] = b;
    }
    return 0;
}

void DuotoneRamp(uint16_t count, const uint16_t first[3], const uint16_t second[3], const uint16_t* weights,
                 uint16_t* out) {
    const auto mulDiv = [](uint32_t a, uint32_t b, uint32_t c) {
        // Rounds to nearest, with a 64-bit product so that it cannot overflow.
        return static_cast<uint16_t>((uint64_t{a} * b + c / 2) / c);
    };
    for (uint32_t i = 0; i < count; ++i) {
        // A weight of 65535 gives w = 32767 and the pure first colour; a weight of 0 gives the
        // pure second. The two shares add up to 32767, so two colour values of 65535 still sum to
        // 65535.
        const uint32_t w = std::min<uint32_t>(weights[i] / 2, 32767);
        for (int k = 0; k < 3; ++k)
            out[k * count + i] =
                static_cast<uint16_t>(mulDiv(first[k], w, 32767) + mulDiv(second[k], 32767 - w, 32767));
    }
}

void CubeIndexRow(uint16_t bits, uint16_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  const uint8_t* table, uint8_t* out) {
    // The table needs 2^(3 x bits) entries, up to 32768 for 5 bits.
    if (bits == 0 || bits > 5)
        return;
    const int shift = 8 - bits;
    for (uint32_t i = 0; i < n; ++i) {
        // With 3 bits, (255, 128, 64) becomes 7, 4 and 2, giving the index 7 x 64 + 4 x 8 + 2 =
        // 482.
        const uint32_t index = uint32_t(red[i] >> shift) << (2 * bits) | uint32_t(green[i] >> shift) << bits |
                               uint32_t(blue[i] >> shift);
        out[i] = table[index];
    }
}

void GreyRow(uint16_t n, uint8_t* pixels) {
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = pixels + 4 * i;
        // Green alone at 255 gives 11475 >> 6 = 179. The first byte of the pixel is neither read
        // nor changed.
        const auto grey = static_cast<uint8_t>((p[1] * 14u + p[2] * 45u + p[3] * 5u) >> 6);
        p[1] = p[2] = p[3] = grey;
    }
}

}  // namespace iw
