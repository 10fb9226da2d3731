// Fuzz target: the band output stage. The input's first bytes choose the
// mode, colour kind, depth, flags, width, band rows and palette, a colour
// lookup (none, plain or diffused, of either table type or a wrong one),
// the colour hooks and the band's device origin; the rest is a run of rows
// (x range, repeat flag, row step, pixels), with the origin moved now and
// then. Every band is
// checked to lie inside its buffers, and nothing is read or written outside
// the rows the stage was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/ImageLib/BandOutput.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/ThresholdArray.h"

namespace {

class CheckingDevice : public iw::BandDevice {
public:
    int failAt = -1;
    int count = 0;
    uint16_t DrawBand(const iw::BandRecord& b) override {
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(b.rows) * size_t(b.rowBytes); ++i)
            sum += b.pixels[i];
        if (b.mask)
            for (size_t i = 0; i < size_t(b.rows) * size_t(b.maskRowBytes); ++i)
                if (b.mask[i] > 1)
                    std::abort();
        if (b.bottom - b.top != b.rows || b.rows < 1)
            std::abort();
        (void)sum;
        return count++ == failAt ? 7 : 0;
    }
};

// Hooks that change the pixels they are given, or refuse them.
int HookRgb(uint8_t* pixels, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i)
        pixels[4 * i] ^= 0x55;
    return 0;
}
int HookCmyk(uint8_t* pixels, uint32_t count, void*) { return count % 2 ? 1 : (pixels[0] = 0, 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size < 14 || size > (1u << 18))
        return 0;
    static ThresholdCache screen;
    if (!screen.valid) {
        ThresholdRequest request;
        request.resolution = 300;
        request.frequency = 53;
        ComputeThresholdArray(request, &screen);
    }
    CheckingDevice device;
    BandOutputSettings s;
    s.device = &device;
    s.mode = static_cast<int16_t>(1 + data[0] % 3);
    static const int16_t kinds[] = {kBandGrey, kBandRGB, kBandPalette, kBandCMYK};
    s.colourKind = kinds[data[1] % 4];
    s.bits = static_cast<int16_t>(data[2] % 10);
    s.tiled = data[3] & 1;
    s.banded = data[3] & 2;
    s.directWanted = data[3] & 4;
    s.colourMap = data[3] & 8;
    s.palette = data[3] & 16;
    s.maskWanted = data[3] & 32;
    s.greyConversion = data[3] & 64;
    s.width = (data[4] | (data[5] << 8)) % 700;
    s.rowsPerBand = 1 + data[6] % 20;
    s.rowStep = s.rowsPerBand;
    s.screen = data[7] & 1 ? &screen : nullptr;
    device.failAt = data[7] >> 4;
    for (int i = 0; i < data[8] % 20; ++i)
        s.paletteEntries.push_back(static_cast<uint16_t>(data[9] * 257 * i));
    // A palette of up to 256 entries and inverse tables of both types
    // whose cells hold entries the palette has.
    static std::vector<uint8_t> palette, inverse4, inverse5;
    if (palette.empty()) {
        palette.assign(1024, 0);
        for (size_t i = 0; i < 1024; ++i)
            palette[i] = static_cast<uint8_t>(i * 37);
        inverse4.assign(4096, 0);
        inverse5.assign(32768, 0);
        for (size_t i = 0; i < inverse5.size(); ++i)
            inverse5[i] = static_cast<uint8_t>(i * 13);
        for (size_t i = 0; i < inverse4.size(); ++i)
            inverse4[i] = static_cast<uint8_t>(i * 7);
    }
    BandColourLookup lookup;
    const uint8_t choice = data[10];
    if (choice & 1) {
        const uint16_t types[] = {kReduceType4, kReduceType5, 6};
        lookup.type = types[(choice >> 1) % 3];
        lookup.inverse = lookup.type == kReduceType4 ? inverse4.data() : inverse5.data();
        lookup.palette = palette.data();
        lookup.diffused = choice & 8;
        s.lookup = &lookup;
    }
    s.correctColours = choice & 16;
    Handle library = nullptr;
    RasterLibInit(&library, choice & 32 ? &HookCmyk : nullptr, choice & 64 ? &HookRgb : nullptr);
    s.originX = static_cast<int8_t>(data[11]) * 97;
    s.originY = static_cast<int8_t>(data[9] ^ data[11]) * 31;
    std::unique_ptr<BandOutputContext> c;
    if (BandOutputBegin(s, &c) != 0) {
        RasterLibFree(library);
        RasterLibInit(&library, nullptr, nullptr);
        RasterLibFree(library);
        return 0;
    }
    const size_t rowSize = size_t(c->w) * c->unit;
    size_t at = 12;
    int32_t y = 0;
    while (at + 5 <= size) {
        const int32_t x0 = (data[at] | (data[at + 1] << 8)) % (c->w + 4) - 2;
        const int32_t x1 = (data[at + 2] | (data[at + 3] << 8)) % (c->w + 4) - 2;
        const bool repeat = data[at + 4] & 1;
        if ((data[at + 4] >> 3) == 31)
            BandOutputSetOrigin(c.get(), c->s.originX - 5 + data[at] % 11, c->s.originY + data[at + 1] % 7);
        y += (data[at + 4] >> 1) % 3;
        at += 5;
        std::vector<uint8_t> row(rowSize);
        const size_t take = std::min(rowSize, size - at);
        if (take)
            std::memcpy(row.data(), data + at, take);
        at += take;
        if (BandOutputRow(c.get(), row.data(), x0, x1, repeat, y) != 0)
            break;
    }
    BandOutputFlush(c.get());
    BandOutputEnd(&c);
    RasterLibFree(library);
    RasterLibInit(&library, nullptr, nullptr);
    RasterLibFree(library);
    return 0;
}
