// Fuzz target: the band output stage. The input's first bytes choose the
// mode, colour kind, depth, flags, width, band rows and palette; the rest is
// a run of rows (x range, repeat flag, row step, pixels). Every band is
// checked to lie inside its buffers, and nothing is read or written outside
// the rows the stage was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/ImageLib/BandOutput.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size < 12 || size > (1u << 18))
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
    std::unique_ptr<BandOutputContext> c;
    if (BandOutputBegin(s, &c) != 0)
        return 0;
    const size_t rowSize = size_t(c->w) * c->unit;
    size_t at = 10;
    int32_t y = 0;
    while (at + 5 <= size) {
        const int32_t x0 = (data[at] | (data[at + 1] << 8)) % (c->w + 4) - 2;
        const int32_t x1 = (data[at + 2] | (data[at + 3] << 8)) % (c->w + 4) - 2;
        const bool repeat = data[at + 4] & 1;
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
    return 0;
}
