#include "Core/Render/ImageDraw.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Core/ImageLib/AffineResampler.h"
#include "Core/ImageLib/BandOutput.h"
#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/RampTables.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/RowGeometry.h"
#include "Core/ImageLib/ThresholdArray.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/Render/ImageBands.h"
#include "Core/Render/ImageDrawPS.h"
#include "Core/Render/ImageDrawResampler.h"
#include "Core/Render/RasterSurface.h"

namespace iw {
namespace {

constexpr uint32_t kMaxBudget = 16777216;
constexpr uint32_t kMinBudget = 32768;
constexpr uint32_t kMaxDeviceRowBytes = 65535;

ImageMemorySettingsHook gSettingsHook = nullptr;

// Options stored for the band output and the PostScript image output
// (they have no effect on the raster steps here).
constexpr int kStoredOptions = 77;

struct ImageDrawContext {
    Handle library = nullptr;
    TiffIOContext alternative;
    TiffIOContext preferred;
    TiffIOContext savedPreferred;
    bool alternativeSet = false, preferredSet = false;
    uint32_t fileType = 0;
    void* readerUser = nullptr;
    RasterClientProc readerCallback = nullptr;

    ImgDrawRect bounds, crop, destination, clip;
    const ImgDrawPort* port = nullptr;
    int32_t outputKind = 0;

    ImgDrawInk ink;
    uint8_t colour[3] = {0, 0, 0};
    uint8_t background[3] = {255, 255, 255};
    std::string inkName = "Black";
    std::string plateName;
    uint16_t deviceDpi = 72, resolutionX = 300, resolutionY = 300;
    bool printing = false, separating = false, allowStretch = false, forceStretch = false;
    bool keepColour = false, greyPalette = false, preferPreferred = false;
    int16_t resampling = 0, smoothing = 0, imageIndex = -1;
    FixedAffine matrix{65536, 0, 0, 65536, 0, 0};
    bool matrixGiven = false;
    uint8_t secondTransform[48] = {};
    bool secondGiven = false;
    plat::Region region;
    bool regionGiven = false;
    std::vector<uint8_t> palette;
    std::vector<uint16_t> greyLevels;  // 0..200, empty without a grey map
    ImgDrawAbortProc abortProc = nullptr;
    ImgDrawSkippedProc skippedProc = nullptr;
    bool aborted = false;
    uint32_t budget = 0;
    std::vector<uint8_t> stored[kStoredOptions];
    ImgDrawPSOutput psOutput;

    // The opened records: A the alternative image, B the drawn one (the
    // same handle when both sources are one).
    Handle imageA = nullptr;
    Handle imageB = nullptr;
    Handle fullB = nullptr;  // B's full record while B is its reduced sub-image
    ImgDrawReport report;
};

ImageDrawContext* Lock(Handle context) {
    if (!context || HandleSize(context) < sizeof(ImageDrawContext))
        return nullptr;
    return static_cast<ImageDrawContext*>(HandleLock(context));
}

bool SameSource(const TiffIOContext& a, const TiffIOContext& b) {
    return a.proc == b.proc && a.context == b.context;
}

void CloseSources(ImageDrawContext* c) {
    if (c->imageB && c->imageB != c->imageA)
        RasterCloseImage(c->imageB);
    if (c->fullB && c->fullB != c->imageA)
        RasterCloseImage(c->fullB);
    if (c->imageA)
        RasterCloseImage(c->imageA);
    c->imageA = c->imageB = c->fullB = nullptr;
}

// The values every opened record receives.
void PrepareRecord(ImageDrawContext* c, Handle image) {
    if (RasterImageRecord* record = RasterImageOf(image)) {
        record->imageIndex = c->imageIndex;
        record->targetResX = c->resolutionX;
        record->targetResY = c->resolutionY;
    }
}

uint16_t OpenOne(ImageDrawContext* c, const TiffIOContext& io, uint32_t fileType, Handle* image) {
    uint32_t type = fileType;
    const uint16_t status = RasterOpenImageEx(c->library, image, io, &type, c->readerUser, c->readerCallback);
    if (status)
        return status;
    PrepareRecord(c, *image);
    return 0;
}

uint16_t OpenSources(ImageDrawContext* c) {
    if (!c->alternativeSet || !c->preferredSet)
        return kImgDrawBadValue;
    CloseSources(c);
    uint16_t status = 0;
    if (SameSource(c->alternative, c->preferred)) {
        status = OpenOne(c, c->preferred, c->fileType, &c->imageB);
        c->imageA = c->imageB;
    } else {
        status = OpenOne(c, c->alternative, kFileTypeTIF, &c->imageA);
        if (!status)
            status = OpenOne(c, c->preferred, c->fileType, &c->imageB);
    }
    if (status) {
        CloseSources(c);
        return status;
    }
    // On screen a reduced-resolution sub-image of B is drawn in its place;
    // the full record stays open with the sources.
    if (!c->printing) {
        const int index = TiffFindSubImage(RasterImageOf(c->imageB));
        Handle sub = nullptr;
        if (index >= 0 && RasterTakeSubImage(c->imageB, index, &sub) == 0) {
            c->fullB = c->imageB;
            c->imageB = sub;
            PrepareRecord(c, sub);
        }
    }
    return 0;
}

uint16_t Short(const void* value) {
    uint16_t v;
    std::memcpy(&v, value, 2);
    return v;
}
int32_t Long(const void* value) {
    int32_t v;
    std::memcpy(&v, value, 4);
    return v;
}

// The size of a stored option's value (strings are copied to their zero).
size_t StoredSize(int16_t selector) {
    switch (selector) {
    case 12: return 1;
    case 5: case 6: case 9: case 62: return 2;
    case 30: case 71: case 72: return 32;
    default: return 4;
    }
}

// The OPI file name and the additional prolog text are kept as strings
// (the prolog's pointer would not fit the 32-bit slot of a 64-bit build).
bool IsString(int16_t selector) { return selector == 28 || selector == 38; }

bool Ignored(int16_t selector) {
    switch (selector) {
    case 0: case 8: case 15: case 16: case 17: case 18: case 19: case 23: case 26: case 29: case 33: case 34:
    case 35: case 36: case 51: case 53: case 56: return true;
    default: return selector > 76 || selector < 0;
    }
}

// Working memory of a drawing, counted against the budget.
struct Working {
    uint32_t current = 0;
    uint32_t peak = 0;
    std::vector<std::pair<void*, size_t>> blocks;
    void* Take(size_t size) {
        void* block = PtrNew(size, true);
        if (!block)
            return nullptr;
        blocks.push_back({block, size});
        current += static_cast<uint32_t>(size);
        peak = std::max(peak, current);
        return block;
    }
    void Count(size_t size) {
        current += static_cast<uint32_t>(size);
        peak = std::max(peak, current);
    }
    ~Working() {
        for (auto& b : blocks)
            PtrDispose(b.first);
    }
};

// Maps r from the frame `from` onto the frame (0, 0, width, height): each
// coordinate's offset scaled by the ratio of the sizes, rounded.
ImgDrawRect MapFrame(const ImgDrawRect& r, const ImgDrawRect& from, uint32_t width, uint32_t height) {
    const double fw = std::max<int64_t>(int64_t{from.right} - from.left, 1);
    const double fh = std::max<int64_t>(int64_t{from.bottom} - from.top, 1);
    auto x = [&](int32_t v) { return static_cast<int32_t>(std::lround((v - from.left) * (width / fw))); };
    auto y = [&](int32_t v) { return static_cast<int32_t>(std::lround((v - from.top) * (height / fh))); };
    return {x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

int64_t Area(const ImgDrawRect& r) {
    return std::max<int64_t>(int64_t{r.right} - r.left, 0) * std::max<int64_t>(int64_t{r.bottom} - r.top, 0);
}

ImgDrawRect Intersect(const ImgDrawRect& a, const ImgDrawRect& b) {
    ImgDrawRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return r;
}

bool Empty(const ImgDrawRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool HasRotation(const FixedAffine& m) { return m.b != 0 || m.c != 0; }

bool IsProcessPlate(const char* plate) {
    return !std::strcmp(plate, "Process Cyan") || !std::strcmp(plate, "Process Magenta") ||
           !std::strcmp(plate, "Process Yellow") || !std::strcmp(plate, "Process Black");
}

int PlateChannel(const char* plate) {
    if (!std::strcmp(plate, "Process Cyan"))
        return 0;
    if (!std::strcmp(plate, "Process Magenta"))
        return 1;
    if (!std::strcmp(plate, "Process Yellow"))
        return 2;
    if (!std::strcmp(plate, "Process Black"))
        return 3;
    return -1;
}

double TintFactor(uint16_t tint) { return tint / 65535.0 + 0.0005; }

// The band output of a drawing (the image band output's least form):
// device rows of one band, each with the run of pixels it covers, copied to
// the drawing context when the band is full or the tile ends.
// How device rows reach the device: as they are (true-colour devices),
// reduced with error diffusion to black and white (monochrome devices and
// images drawn in one bit), or to the colours of a palette (palette
// devices); grey first for colour images drawn in grey.
enum class DeviceFormat { kTrueColour, kMonochrome, kPalette };

struct BandOutput {
    ImgDrawRowState* rowState = nullptr;
    plat::DC* dc = nullptr;
    plat::Bitmap band;
    int32_t left = 0;        // device x of the band's first column
    int32_t rowsPerBand = 1;
    int32_t firstRow = 0;    // device y of the band's first row
    int32_t rows = 0;        // rows held
    std::vector<std::pair<int32_t, int32_t>> runs;
    DeviceFormat format = DeviceFormat::kTrueColour;
    bool grey = false;                 // colour rows drawn as grey
    std::vector<uint8_t> palette;      // 4 bytes an entry: R, G, B, unused
    std::vector<uint8_t> inverse;      // the reduction's inverse table
    uint16_t inverseType = kReduceType5;
    BandColourLookup lookup;           // the palette and inverse table for the stage
    // Halftoned one-bit output: the screen's threshold tile (the stage
    // thresholds the rows against it).
    const ThresholdCache* screen = nullptr;
    // Band mode: a band whose rows all cover the same columns from the
    // band's left goes to the device through the banded image drawing
    // (bands in the device's format, or one-bit bands through a monochrome
    // device bitmap); other bands, and drawings not in band mode (turned
    // images), go row by row.
    ImageBandContext banded;
    bool bandsBegun = false;
    std::vector<uint8_t> bandBytes;
    uint32_t bandsDrawn = 0;
    // The band output stage collects the rows (their pixels, the columns
    // each drew, the band splits at capacity and at gaps); its device is
    // the drawing context below, which brings each band to the device's
    // format and draws it.
    std::unique_ptr<BandOutputContext> stage;
    std::unique_ptr<BandDevice> device;
};

bool& ImageBandsSwitch() {
    static bool use = true;
    return use;
}

// The colours of a palette device without a palette of its own: the 6 x 6
// x 6 cube and a ramp of 40 greys.
std::vector<uint8_t> DefaultDevicePalette() {
    std::vector<uint8_t> palette(1024, 0);
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++n) {
                palette[4 * n] = static_cast<uint8_t>(51 * r);
                palette[4 * n + 1] = static_cast<uint8_t>(51 * g);
                palette[4 * n + 2] = static_cast<uint8_t>(51 * b);
            }
    for (int k = 0; n < 256; ++n, ++k) {
        const uint8_t v = static_cast<uint8_t>(std::min(255, k * 255 / 39));
        palette[4 * n] = palette[4 * n + 1] = palette[4 * n + 2] = v;
    }
    return palette;
}

void ComputeInverse(BandOutput* band);

// The inverse table of a palette: the nearest entry (squared distance) to
// the centre of every cell of 5 bits a channel (4 bits for two colours).
// The tables of the last four palettes are kept for the process: one
// costs 32768 cells times the entries.
void BuildInverse(BandOutput* band) {
    struct Kept {
        uint16_t type = 0;
        std::vector<uint8_t> palette, inverse;
    };
    static std::mutex mutex;
    static Kept kept[4];
    static size_t next = 0;
    std::lock_guard<std::mutex> lock(mutex);
    for (const Kept& k : kept)
        if (k.type == band->inverseType && k.palette == band->palette) {
            band->inverse = k.inverse;
            return;
        }
    ComputeInverse(band);
    kept[next] = {band->inverseType, band->palette, band->inverse};
    next = (next + 1) % 4;
}

void ComputeInverse(BandOutput* band) {
    const size_t entries = band->palette.size() / 4;
    const int bits = band->inverseType == kReduceType4 ? 4 : 5;
    const int cells = 1 << bits;
    band->inverse.assign(size_t{1} << (3 * bits), 0);
    const int step = 256 / cells;
    for (int r = 0; r < cells; ++r)
        for (int g = 0; g < cells; ++g)
            for (int b = 0; b < cells; ++b) {
                const int cr = r * step + step / 2, cg = g * step + step / 2, cb = b * step + step / 2;
                int best = 0;
                int64_t bestDistance = INT64_MAX;
                for (size_t i = 0; i < entries; ++i) {
                    const int dr = cr - band->palette[4 * i], dg = cg - band->palette[4 * i + 1],
                              db = cb - band->palette[4 * i + 2];
                    const int64_t distance = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = static_cast<int>(i);
                    }
                }
                band->inverse[(size_t(r) << (2 * bits)) | (size_t(g) << bits) | size_t(b)] =
                    static_cast<uint8_t>(best);
            }
}

// Begins the banded drawing for the band output's format when the device
// takes it: one-bit bands on any device, colour bands on a true-colour
// device of one plane (the device's own format, 0xFFRRGGBB words).
void BeginBandedOutput(BandOutput* band, int32_t width) {
    plat::DC& dc = *band->dc;
    const bool mono = band->format == DeviceFormat::kMonochrome;
    if (!mono && (dc.caps(plat::BITSPIXEL) != 32 || dc.caps(plat::PLANES) != 1 || dc.caps(plat::NUMCOLORS) == 2))
        return;
    ImageBandContext& ctx = band->banded;
    ctx = ImageBandContext{};
    ctx.target = &dc;
    ctx.depth = mono ? 1 : 32;
    if (mono) {
        // The device bitmap's 0 bits are black, its 1 bits white.
        ctx.mode = 3;
        ctx.hasColorTable = true;
        ctx.colorTableBits = 1;
        ctx.colorTable = {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF};
    }
    ctx.bandWidth = std::max(width, 1);
    ctx.maxRows = band->rowsPerBand;
    if (BeginImageBands(ctx) != 0)
        return;
    band->bandBytes.assign(size_t(ctx.rowBytes) * size_t(ctx.maxRows), 0);
    ctx.band = band->bandBytes.data();
    band->bandsBegun = true;
}

// The held rows as one band through the banded drawing: false when they do
// not all cover the same columns from the band's left, or the drawing
// refused the band (the caller then puts the rows one by one).
bool FlushBanded(BandOutput* band) {
    if (!band->bandsBegun || band->rows <= 0)
        return false;
    const int32_t used = band->runs[0].second;
    if (used <= 0)
        return false;
    for (int32_t r = 0; r < band->rows; ++r)
        if (band->runs[r].first != 0 || band->runs[r].second != used)
            return false;
    ImageBandContext& ctx = band->banded;
    for (int32_t r = 0; r < band->rows; ++r) {
        uint8_t* out = ctx.band + size_t(r) * size_t(ctx.rowBytes);
        const uint8_t* in = band->band.row(r);
        if (band->format == DeviceFormat::kMonochrome) {
            std::memcpy(out, in, std::min<size_t>(size_t(ctx.rowBytes), size_t(band->band.rowBytes())));
        } else if (band->format == DeviceFormat::kPalette) {
            uint32_t* px = reinterpret_cast<uint32_t*>(out);
            for (int32_t x = 0; x < used; ++x) {
                const uint8_t* e = &band->palette[4 * size_t(in[x])];
                px[x] = 0xFF000000u | (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
            }
        } else {
            const uint32_t* words = reinterpret_cast<const uint32_t*>(in);
            uint32_t* px = reinterpret_cast<uint32_t*>(out);
            for (int32_t x = 0; x < used; ++x)
                px[x] = 0xFF000000u | words[x];
        }
    }
    ctx.rows = band->rows;
    // Only the columns the rows cover, one device pixel each.
    ctx.crop = true;
    ctx.cropRect = {0, 0, used, band->rows};
    const plat::Rect dest{band->left, band->firstRow, band->left + used, band->firstRow + band->rows};
    // A device whose viewport is offset takes the band with SRCPAINT over
    // its outline painted black first.
    ctx.outline.clear();
    if (ctx.rop == plat::SRCPAINT)
        ctx.outline = {{dest.left, dest.top}, {dest.right, dest.top}, {dest.right, dest.bottom}, {dest.left, dest.bottom}};
    if (DrawImageBand(ctx, dest) != 0)
        return false;
    ++band->bandsDrawn;
    return true;
}

std::unique_ptr<BandDevice> MakeDrawingBandDevice(BandOutput* band);

void BandOutputStart(BandOutput* band, plat::DC* dc, int32_t width, int32_t rowsPerBand, DeviceFormat format,
                     bool grey, const std::vector<uint8_t>& palette, bool bandMode, const ThresholdCache* screen,
                     bool correctColours) {
    band->dc = dc;
    band->screen = format == DeviceFormat::kMonochrome ? screen : nullptr;
    band->rowsPerBand = std::max(rowsPerBand, 1);
    band->format = format;
    band->grey = grey;
    const int32_t w = std::max(width, 1);
    if (format == DeviceFormat::kMonochrome) {
        band->palette = {0, 0, 0, 0, 255, 255, 255, 0};
        band->inverseType = kReduceType4;
        BuildInverse(band);
        band->band = plat::Bitmap::create(w, band->rowsPerBand, 1);
    } else if (format == DeviceFormat::kPalette) {
        band->palette = palette.size() >= 1024 ? std::vector<uint8_t>(palette.begin(), palette.begin() + 1024)
                                               : DefaultDevicePalette();
        band->inverseType = kReduceType5;
        BuildInverse(band);
        std::vector<plat::RgbQuad> colours(256);
        for (size_t i = 0; i < 256; ++i)
            colours[i] = plat::RgbQuad{band->palette[4 * i + 2], band->palette[4 * i + 1], band->palette[4 * i], 0};
        band->band = plat::Bitmap::create(w, band->rowsPerBand, 8, true, colours);
    } else {
        band->band = plat::Bitmap::create(w, band->rowsPerBand, 32);
    }
    band->runs.assign(band->rowsPerBand, {0, 0});
    band->rows = 0;
    StartStrip(band->rowState, static_cast<uint32_t>(band->rowsPerBand));
    if (bandMode && ImageBandsSwitch() && !band->band.empty())
        BeginBandedOutput(band, w);
    // The stage brings the device rows to the device's format: RGB rows
    // through the colour correction when the rasteriser has not corrected
    // them, grey first when the colour image is drawn in grey; then
    // halftoned against the screen's tile into one-bit rows (ink 1) when a
    // screened image goes to a one-bit device, reduced with error
    // diffusion to the entries of the device's palette (black and white
    // on other one-bit devices), or copied (true colour).
    band->device = MakeDrawingBandDevice(band);
    BandOutputSettings settings;
    settings.device = band->device.get();
    settings.mode = band->screen ? kBandHalftone : kBandDirect;
    settings.screen = band->screen;
    settings.correctColours = correctColours;
    if (format != DeviceFormat::kTrueColour && !band->screen) {
        band->lookup.type = band->inverseType;
        band->lookup.inverse = band->inverse.data();
        band->lookup.palette = band->palette.data();
        band->lookup.diffused = true;
        settings.lookup = &band->lookup;
    }
    settings.colourKind = kBandRGB;
    settings.bits = 8;
    settings.greyConversion = grey;
    settings.width = w;
    settings.height = band->rowsPerBand;
    settings.rowsPerBand = band->rowsPerBand;
    if (::iw::BandOutputBegin(settings, &band->stage) != 0)
        band->stage.reset();
}

void FlushConverted(BandOutput* band) {
    if (FlushBanded(band)) {
        band->rows = 0;
        StartStrip(band->rowState, static_cast<uint32_t>(band->rowsPerBand));
        return;
    }
    for (int32_t r = 0; r < band->rows; ++r) {
        const auto [first, last] = band->runs[r];
        if (last <= first)
            continue;
        const int32_t y = band->firstRow + r;
        band->dc->stretchDib(plat::Rect{band->left + first, y, band->left + last, y + 1}, band->band,
                             plat::Rect{first, r, last, r + 1}, plat::SRCCOPY);
    }
    band->rows = 0;
    StartStrip(band->rowState, static_cast<uint32_t>(band->rowsPerBand));
}

// Row r of a band from the stage, columns first to last - 1 relative to
// the band's left, in the device's format: XRGB pixels as words (true
// colour), entries of the device's palette as bytes, or as bits on a
// one-bit device (entry 1 is white).
void ConvertBandRow(BandOutput* band, int32_t r, const uint8_t* row, bool mapped, int32_t first, int32_t last) {
    band->runs[r] = {first, last};
    const int32_t n = last - first;
    uint8_t* out = band->band.row(r);
    if (!mapped) {
        if (band->format != DeviceFormat::kTrueColour)
            return;
        uint32_t* words = reinterpret_cast<uint32_t*>(out);
        const uint8_t* pixels = row + 4 * first;
        for (int32_t x = 0; x < n; ++x) {
            const uint8_t* p = pixels + 4 * x;
            words[first + x] = (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        }
    } else if (band->format == DeviceFormat::kPalette) {
        std::memcpy(out + first, row + first, size_t(n));
    } else {
        for (int32_t at = first; at < last; ++at) {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (at & 7));
            if (row[at])
                out[at >> 3] |= bit;
            else
                out[at >> 3] &= static_cast<uint8_t>(~bit);
        }
    }
}

void FlushConverted(BandOutput* band);

// The stage's device: each band's rows converted, then drawn.
class DrawingBandDevice : public BandDevice {
public:
    explicit DrawingBandDevice(BandOutput* band) : band_(band) {}
    uint16_t DrawBand(const BandRecord& record) override {
        BandOutput* band = band_;
        const int32_t rows = std::min(record.rows, band->rowsPerBand);
        band->firstRow = record.top;
        band->left = record.left;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t first = record.firstX ? record.firstX[r] : 0;
            const int32_t last = record.lastX ? record.lastX[r] + 1 : 0;
            const uint8_t* row = record.pixels + size_t(r) * size_t(record.rowBytes);
            if (last <= first) {
                band->runs[r] = {0, 0};
            } else if (record.outputBits == 1) {
                // The stage's one-bit rows (1 = ink when inverted) become
                // the device bitmap's (1 = white).
                band->runs[r] = {first, last};
                uint8_t* out = band->band.row(r);
                const size_t bytes = std::min<size_t>(size_t(band->band.rowBytes()), size_t(record.rowBytes));
                for (size_t i = 0; i < bytes; ++i)
                    out[i] = record.inverted ? static_cast<uint8_t>(~row[i]) : row[i];
            } else {
                ConvertBandRow(band, r, row, record.mapped, first, last);
            }
        }
        band->rows = rows;
        FlushConverted(band);
        return 0;
    }

private:
    BandOutput* band_;
};

std::unique_ptr<BandDevice> MakeDrawingBandDevice(BandOutput* band) {
    return std::make_unique<DrawingBandDevice>(band);
}

void BandOutputFlush(BandOutput* band) {
    if (band->stage)
        ::iw::BandOutputFlush(band->stage.get());
    StartStrip(band->rowState, static_cast<uint32_t>(band->rowsPerBand));
}

// A device row (XRGB pixels of columns first to last - 1 relative to the
// band's left) at device y; true when the band is full.
bool BandOutputPutRow(BandOutput* band, uint8_t* row, int32_t y, int32_t first, int32_t last) {
    if (band->stage && last > first)
        ::iw::BandOutputRow(band->stage.get(), row, first, last - 1, false, y);
    return NextStripRow(band->rowState);
}

// The threshold tile of the image's screen at the device's resolution:
// the frequency, angle and spot the image file holds (the element's screen,
// stored there when it was drawn), else 53 lines per inch at 45 degrees in
// round dots. Kept for the process, so images of one screen share it; null
// when no tile can be made (the rows are then diffused).
const ThresholdCache* HalftoneScreen(const ImageDrawContext* c, Handle drawn) {
    static ThresholdCache cache;
    Handle source = c->imageA ? c->imageA : drawn;
    float frequency = 0, angle = 32767;
    uint16_t spot = 1;
    RasterGetAttribute(source, attr::kScreenFrequency, &frequency, 4);
    RasterGetAttribute(source, attr::kScreenAngle, &angle, 4);
    RasterGetAttribute(source, attr::kSpotKind, &spot, 2);
    ThresholdRequest request;
    request.resolution = c->deviceDpi;
    request.frequency = static_cast<uint16_t>(
        std::clamp(frequency > 0 && frequency < 65535 ? std::lround(frequency) : 53L, 1L, 65535L));
    request.angle = static_cast<int16_t>(angle >= 32767 || angle <= -32768 ? 45 : std::lround(angle));
    request.spotKind = static_cast<int16_t>(spot == 2 ? 2 : 1);
    if (ComputeThresholdArray(request, &cache) != 0 || cache.tile.empty() || cache.width == 0 || cache.height == 0)
        return nullptr;
    return &cache;
}

void BandOutputEnd(BandOutput* band) {
    if (band->stage)
        ::iw::BandOutputFlush(band->stage.get());
    ::iw::BandOutputEnd(&band->stage);
    if (band->bandsBegun) {
        EndImageBands(band->banded);
        band->bandsBegun = false;
    }
    band->band = plat::Bitmap();
}

struct Tile {
    ImgDrawRect read;    // source rows and columns read (with the margin)
    ImgDrawRect core;    // source pixels this tile draws
    ImgDrawRect device;  // its device rectangle, clipped
};

// Everything a drawing of one image works with.
struct Drawing {
    ImageDrawContext* c = nullptr;
    ImageDecoder decoder;
    uint16_t colourSamples = 1;
    bool palette = false;
    bool cmyk = false;
    bool rowsRgb = false;  // CMYK rows brought to RGB by the pixel filter
    uint16_t P = 1;
    std::vector<uint16_t> map;  // one-channel images: 3 planes of 2^bits
    bool mapGrey = true;
    uint8_t greyTable[256] = {};
    double inverse[6] = {};  // device to source pixels
    FixedAffine toDevice{};
    uint16_t margin = 0;
    uint16_t overlap = 0;
    uint8_t* tileBuffer = nullptr;
    uint8_t** rowPointers = nullptr;
    ImgDrawRowState rowState;
    uint8_t* deviceRow = nullptr;
    int32_t tileWidth = 0, tileHeight = 0;
    std::vector<Tile> tiles;
    Working working;
    uint8_t colour[3] = {0, 0, 0};
};

// The colour of one source sample of the tile buffer at (x, y) relative to
// the tile, as R, G, B.
void SourceColour(const Drawing& d, int32_t x, int32_t y, double out[3]) {
    const uint8_t* p = d.rowPointers[y] + size_t{d.P} * x;
    if (d.P == 1) {
        if (d.mapGrey) {
            // Grey images: the dark pixels take the image colour.
            const double g = d.greyTable[p[0]] / 255.0;
            for (int k = 0; k < 3; ++k)
                out[k] = d.colour[k] * (1 - g) + d.c->background[k] * g;
        } else {
            const uint32_t entries = 1u << d.decoder.bits;
            for (int k = 0; k < 3; ++k)
                out[k] = d.map[k * entries + std::min<uint32_t>(p[0], entries - 1)] >> 8;
        }
        return;
    }
    if (d.cmyk && !d.rowsRgb) {
        for (int k = 0; k < 3; ++k)
            out[k] = (255.0 - p[k]) * (255.0 - p[3]) / 255.0;
        return;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = p[1 + k];
}

// The tile's pixels of CMYK images through the CMYK pixel filter the
// program registered (lens colour effects, display colours), which may
// bring them to RGB before they are resampled; RGB rows are corrected by
// the band output stage after resampling.
void FilterTileRows(Drawing& d, uint32_t w, uint32_t h) {
    d.rowsRgb = false;
    if (d.P != 4 || d.palette || !d.cmyk)
        return;
    const RasterPixelFilter filter = RasterCmykFilter();
    if (!filter)
        return;
    bool converted = true;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = d.rowPointers[y];
        const int answer = filter(row, w, nullptr);
        converted = converted && answer == 0;
        if (answer == 0)
            for (uint32_t x = 0; x < w; ++x)
                std::rotate(row + 4 * x, row + 4 * x + 3, row + 4 * x + 4);
    }
    d.rowsRgb = converted;
}

void TileColour(const void* user, int32_t x, int32_t y, double rgb[3]) {
    SourceColour(*static_cast<const Drawing*>(user), x, y, rgb);
}

uint16_t RenderTile(Drawing& d, const Tile& tile, BandOutput* band, bool* stop) {
    const int32_t w = tile.read.right - tile.read.left;
    const int32_t h = tile.read.bottom - tile.read.top;
    if (!SetRowSize(&d.rowState, tile.read, d.P))
        return kImgDrawBadValue;
    uint16_t status = ConvertRows(&d.decoder, static_cast<uint32_t>(tile.read.top), static_cast<uint32_t>(h),
                                  static_cast<uint32_t>(tile.read.left), static_cast<uint16_t>(w),
                                  d.P == 1 ? 8 : 32, d.rowPointers);
    if (status)
        return status;
    FilterTileRows(d, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    // The resampler of this tile, freed with it.
    ImageResampler resampler(d.inverse, d.c->resampling, d.c->smoothing != 0);
    resampler.SetTile({tile.read, tile.core}, &TileColour, &d);
    const ImgDrawRect area = tile.device;
    band->left = area.left;
    // The tile's columns count from its device left.
    if (band->stage)
        BandOutputSetOrigin(band->stage.get(), area.left, 0);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        int32_t first = -1, last = -1;
        resampler.FetchRow(y, area.left, area.right, d.deviceRow, &first, &last);
        if (first < 0)
            continue;
        ++d.c->report.deviceRowsPut;
        if (BandOutputPutRow(band, d.deviceRow, y, first, last) || y + 1 == area.bottom) {
            BandOutputFlush(band);
            if (d.c->abortProc && d.c->abortProc() == 1) {
                d.c->aborted = true;
                *stop = true;
                return 0;
            }
        }
    }
    BandOutputFlush(band);
    return 0;
}

// Paints white where the image would draw inside the clip: the device
// pixels whose centres map into the crop, row by row, outlined as
// polygons, so that a turned image knocks out its own area and not its
// bounding box.
void KnockOut(const Drawing& d, const ImgDrawRect& pixels, const ImgDrawRect& clip, plat::DC* dc) {
    std::vector<int32_t> begins, ends;
    std::vector<AffinePoint> corners;
    std::vector<uint16_t> counts;
    auto flush = [&](int32_t firstRow) {
        if (!begins.empty())
            RunsToPolygon(firstRow, static_cast<uint16_t>(begins.size()), begins.data(), ends.data(), &corners,
                          &counts);
        begins.clear();
        ends.clear();
    };
    int32_t firstRow = clip.top;
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        if (begins.size() == 0xFFFF) {
            flush(firstRow);
            firstRow = y;
        }
        // The centres x + 0.5 whose source point lies in the crop: one
        // interval for each of the two source coordinates.
        double lo = clip.left, hi = clip.right;
        const double cy = y + 0.5;
        const double coeff[2] = {d.inverse[0], d.inverse[1]};
        const double base[2] = {d.inverse[2] * cy + d.inverse[4], d.inverse[3] * cy + d.inverse[5]};
        const double low[2] = {double(pixels.left), double(pixels.top)};
        const double high[2] = {double(pixels.right), double(pixels.bottom)};
        for (int k = 0; k < 2; ++k) {
            if (coeff[k] == 0) {
                if (base[k] < low[k] || base[k] >= high[k])
                    hi = lo;
                continue;
            }
            double a = (low[k] - base[k]) / coeff[k] - 0.5, b = (high[k] - base[k]) / coeff[k] - 0.5;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, std::ceil(a));
            hi = std::min(hi, std::ceil(b));
        }
        begins.push_back(static_cast<int32_t>(lo));
        ends.push_back(static_cast<int32_t>(std::max(lo, hi)));
    }
    flush(firstRow);
    if (counts.empty())
        return;
    std::vector<plat::Point> points(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        points[i] = plat::Point{corners[i].x, corners[i].y};
    std::vector<int32_t> polygonCounts(counts.begin(), counts.end());
    const plat::Region area =
        plat::Region::polyPolygon(points.data(), polygonCounts.data(), polygonCounts.size(), plat::WINDING);
    dc->fillRegion(area, plat::Brush::solid(plat::rgb(255, 255, 255)));
}

// The colour map of the drawn image (step: one-channel images and
// palettes).
uint16_t PrepareColourMap(Drawing& d) {
    const uint16_t bits = d.decoder.bits;
    const uint32_t entries = 1u << bits;
    std::vector<uint16_t> privateMap(size_t{3} * entries);
    bool have = RasterGetAttribute(d.c->imageB, attr::kPrivateColorMap, privateMap.data(), privateMap.size() * 2) ==
                    0 &&
                std::any_of(privateMap.begin(), privateMap.end(), [](uint16_t v) { return v != 0; });
    if (!have && d.c->imageA && d.c->imageA != d.c->imageB) {
        RasterImageRecord* a = RasterImageOf(d.c->imageA);
        uint16_t aBits = 0;
        if (a && RasterGetAttribute(d.c->imageA, attr::kBitsPerSample, &aBits, 2) == 0 && aBits == bits)
            have = RasterGetAttribute(d.c->imageA, attr::kPrivateColorMap, privateMap.data(),
                                      privateMap.size() * 2) == 0 &&
                   std::any_of(privateMap.begin(), privateMap.end(), [](uint16_t v) { return v != 0; });
    }
    // A grey image given its grey map: the ramp through that map, whatever
    // private map its file (or its reduced copy) holds.
    if (!d.palette && !d.c->greyLevels.empty())
        have = false;
    if (have) {
        d.map = privateMap;
    } else if (d.palette) {
        d.map = d.decoder.colours;
    } else {
        // A grey ramp, rising for black-is-zero and falling for white-is-zero.
        d.map.assign(size_t{3} * entries, 0);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint16_t v = static_cast<uint16_t>(entries > 1 ? i * 65535 / (entries - 1) : 0);
            const uint16_t g = d.decoder.photometric == 0 ? static_cast<uint16_t>(65535 - v) : v;
            d.map[i] = d.map[entries + i] = d.map[2 * entries + i] = g;
        }
        if (!d.c->greyLevels.empty()) {
            // The ramp seen through the grey map: its levels spread over
            // the 8-bit range, each grey taken through them.
            std::vector<uint16_t> levels(d.c->greyLevels.size());
            for (size_t i = 0; i < levels.size(); ++i)
                levels[i] = static_cast<uint16_t>(std::min<uint32_t>(d.c->greyLevels[i], 200) * 65535u / 200u);
            uint16_t curve[256];
            InterpolateRamp16(static_cast<uint16_t>(levels.size()), levels.data(), 256, curve);
            for (uint16_t& v : d.map)
                v = curve[v >> 8];
        }
    }
    if (d.c->greyPalette) {
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t r = d.map[i] >> 8, g = d.map[entries + i] >> 8, b = d.map[2 * entries + i] >> 8;
            const uint16_t grey = static_cast<uint16_t>((14 * r + 45 * g + 5 * b) / 64 * 257);
            d.map[i] = d.map[entries + i] = d.map[2 * entries + i] = grey;
        }
    }
    if (d.palette && RasterRgbFilter()) {
        // The colours of a palette image through the registered filter.
        std::vector<uint8_t> run(size_t{4} * entries, 0);
        for (uint32_t i = 0; i < entries; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                run[4 * i + k] = static_cast<uint8_t>(d.map[k * entries + i] >> 8);
        RasterRgbFilter()(run.data(), entries, nullptr);
        for (uint32_t i = 0; i < entries; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                d.map[k * entries + i] = static_cast<uint16_t>(run[4 * i + k] * 257);
    }
    d.mapGrey = true;
    for (uint32_t i = 0; i < entries; ++i)
        if (d.map[i] != d.map[entries + i] || d.map[i] != d.map[2 * entries + i])
            d.mapGrey = false;
    if (d.palette)
        d.decoder.colours = d.map;
    for (uint32_t i = 0; i < entries && i < 256; ++i)
        d.greyTable[i] = static_cast<uint8_t>(d.map[i] >> 8);
    return 0;
}

// Steps of the tiling: 0, or 0xffff when no tiling fits.
uint16_t ChooseTiles(Drawing& d, const ImgDrawRect& crop, bool bandMode, const ImgDrawRect& clip) {
    const uint32_t B = d.c->budget;
    const int64_t W = crop.right - crop.left, H = crop.bottom - crop.top;
    const int64_t P = d.P, N = d.margin;
    int64_t h = N ? 2 * N : 16;
    while (h > 0 && P * h * h >= B)
        h /= 2;
    if (h == 0)
        return kImgDrawNoTiling;
    const double scaleX = std::hypot(d.toDevice.a / 65536.0, d.toDevice.b / 65536.0);
    const double scaleY = std::hypot(d.toDevice.c / 65536.0, d.toDevice.d / 65536.0);
    // Everything a tile of w x t pixels needs: the tile buffer, its row
    // pointers, the decoder's three line buffers and the device row.
    const double ax = std::abs(d.toDevice.a / 65536.0) + std::abs(d.toDevice.c / 65536.0);
    const int64_t samples = d.decoder.samples, bits = d.decoder.bits;
    auto need = [&](int64_t w, int64_t t) {
        const int64_t across = w + N + h, down = t + N + h;
        const int64_t lines = (samples * bits * across + 7) / 8 + 16 + 2 * (samples * across + 16);
        const int64_t deviceRow = 4 * 16 + 4 * (static_cast<int64_t>(std::ceil(double(across) * ax)) + 2);
        return across * P * down + int64_t(sizeof(uint8_t*)) * (down + 1) + lines + deviceRow;
    };
    int64_t columns = 1, rows = 1;
    bool sized = false;
    if (bandMode) {
        while (need(W, (H + rows - 1) / rows) > B && H / rows > 0)
            ++rows;
        if (H / rows == 0 || (double(H) / rows) * scaleY < 2) {
            rows = 1;
        } else if ((W * scaleX + N + h) * P <= kMaxDeviceRowBytes && W + N + h <= 65535) {
            sized = true;
        } else {
            columns = 2;
        }
    }
    if (!sized) {
        for (;;) {
            const int64_t w = W / columns, t = H / rows;
            if (w == 0)
                return kImgDrawNoTiling;
            // The tiles are cut rounded up.
            if (need((W + columns - 1) / columns, (H + rows - 1) / rows) > B) {
                if (t == 0)
                    return kImgDrawNoTiling;
                if (t < w || (t == w && columns <= rows))
                    ++columns;
                else
                    ++rows;
                continue;
            }
            if ((double(w) * scaleX + 1) * P > kMaxDeviceRowBytes || w + N + h > 65535) {
                ++columns;
                continue;
            }
            break;
        }
    }
    const bool single = columns == 1 && rows == 1;
    d.tileWidth = static_cast<int32_t>((W + columns - 1) / columns + (single ? 0 : N));
    d.tileHeight = static_cast<int32_t>((H + rows - 1) / rows + (single ? 0 : N));
    d.overlap = static_cast<uint16_t>(h);
    d.c->report.columns = static_cast<uint16_t>(std::min<int64_t>(columns, 65535));
    d.c->report.rows = static_cast<uint16_t>(std::min<int64_t>(rows, 65535));
    // The tile buffer and its row pointers.
    const size_t rowBytes = size_t(d.tileWidth + h) * P;
    d.tileBuffer = static_cast<uint8_t*>(d.working.Take(rowBytes * size_t(d.tileHeight + h)));
    d.rowPointers = static_cast<uint8_t**>(d.working.Take(sizeof(uint8_t*) * size_t(d.tileHeight + h + 1)));
    if (!d.tileBuffer || !d.rowPointers)
        return kImgDrawNoMemory;
    SetRowOffsets(&d.rowState, d.tileBuffer, d.rowPointers, static_cast<uint32_t>(d.tileHeight + h),
                  static_cast<uint32_t>(rowBytes));
    // The tile list: steps of the tile size less the margin.
    const int32_t stepX = single ? d.tileWidth : d.tileWidth - static_cast<int32_t>(N);
    const int32_t stepY = single ? d.tileHeight : d.tileHeight - static_cast<int32_t>(N);
    const FixedAffine identity{65536, 0, 0, 65536, 0, 0};
    bool anyThick = false;
    for (int32_t top = crop.top; top < crop.bottom; top += std::max(stepY, 1)) {
        for (int32_t left = crop.left; left < crop.right; left += std::max(stepX, 1)) {
            Tile tile;
            tile.core = Intersect({left, top, left + std::max(stepX, 1), top + std::max(stepY, 1)}, crop);
            const int32_t m = single ? 0 : static_cast<int32_t>(N);
            tile.read = Intersect({tile.core.left - m, tile.core.top - m, tile.core.right + m, tile.core.bottom + m},
                                  crop);
            tile.read.right = std::min(tile.read.right, tile.read.left + d.tileWidth + static_cast<int32_t>(h));
            tile.read.bottom = std::min(tile.read.bottom, tile.read.top + d.tileHeight + static_cast<int32_t>(h));
            AffineIntRect device{};
            CropMapping({tile.core.left, tile.core.top, tile.core.right, tile.core.bottom}, identity, d.toDevice,
                        &device);
            tile.device = Intersect({device.left, device.top, device.right, device.bottom}, clip);
            if (Empty(tile.device))
                continue;
            if (device.right - device.left > 1 && device.bottom - device.top > 1)
                anyThick = true;
            d.tiles.push_back(tile);
        }
    }
    if (d.tiles.empty() || !anyThick)
        return kImgDrawBadValue;
    // The decoder's rows and the device row.
    int32_t deviceWidth = 0;
    for (const Tile& t : d.tiles)
        deviceWidth = std::max(deviceWidth, t.device.right - t.device.left);
    const size_t lineBytes = (size_t{d.decoder.samples} * d.decoder.bits * size_t(d.tileWidth + h) + 7) / 8 + 16;
    d.decoder.packed.reserve(lineBytes);
    d.decoder.unpacked.reserve(size_t{d.decoder.samples} * size_t(d.tileWidth + h) + 16);
    d.decoder.prepared.reserve(size_t{d.decoder.samples} * size_t(d.tileWidth + h) + 16);
    d.working.Count(d.decoder.packed.capacity() + d.decoder.unpacked.capacity() + d.decoder.prepared.capacity());
    d.deviceRow = static_cast<uint8_t*>(d.working.Take(size_t{4} * 16 + size_t{4} * deviceWidth));
    if (!d.deviceRow)
        return kImgDrawNoMemory;
    return 0;
}

}  // namespace

void SetImageMemorySettingsHook(ImageMemorySettingsHook hook) { gSettingsHook = hook; }

void SetRowOffsets(ImgDrawRowState* state, uint8_t* base, uint8_t** rows, uint32_t count, uint32_t rowBytes) {
    state->base = base;
    state->rows = rows;
    state->rowCount = count;
    state->rowBytes = rowBytes;
    for (uint32_t r = 0; r < count; ++r)
        rows[r] = base + size_t{rowBytes} * r;
}

bool SetRowSize(ImgDrawRowState* state, const ImgDrawRect& rect, uint32_t bytesPerPixel) {
    const int64_t width = int64_t{rect.right} - rect.left, height = int64_t{rect.bottom} - rect.top;
    if (width < 0 || height < 0 || height > state->rowCount || width * bytesPerPixel > state->rowBytes)
        return false;
    state->rowRect = rect;
    return true;
}

void StartStrip(ImgDrawRowState* state, uint32_t rows) {
    state->stripRows = rows ? rows : 1;
    state->stripRow = 0;
}

bool NextStripRow(ImgDrawRowState* state) {
    if (++state->stripRow < state->stripRows)
        return false;
    state->stripRow = 0;
    return true;
}

uint64_t ImgDrawAvailableMemory() {
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                std::fclose(f);
                return uint64_t{kb} * 1024;
            }
        }
        std::fclose(f);
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

uint32_t ImgDrawMemoryBudget() {
    const RasterSurface* surface = CurrentRasterSurface();
    if (surface && surface->mode == kRasterModePlain)
        return kMaxBudget;
    const ImageMemorySettings settings = gSettingsHook ? gSettingsHook() : ImageMemorySettings{};
    uint64_t budget = kMinBudget;
    if (settings.custom) {
        if (settings.smart) {
            const uint64_t half = ImgDrawAvailableMemory() / 2;
            budget = 1;
            while (budget * 2 <= half)
                budget *= 2;
        } else {
            budget = uint64_t{settings.cacheKilobytes} * 1024;
        }
    }
    return static_cast<uint32_t>(std::clamp<uint64_t>(budget, kMinBudget, kMaxBudget));
}

uint16_t ImgDrawNew(Handle library, Handle* context) {
    *context = nullptr;
    Handle h = HandleNew(sizeof(ImageDrawContext), true);
    if (!h)
        return kImgDrawNoMemory;
    void* p = HandleLock(h);
    if (!p) {
        HandleDispose(h);
        return kImgDrawLockFailed;
    }
    auto* c = new (p) ImageDrawContext();
    c->library = library;
    c->budget = ImgDrawMemoryBudget();
    c->stored[5] = {0x10, 0x27};  // 10000
    c->stored[6] = {4, 0};
    c->stored[9] = {1, 0};
    const float factor = 2.0f;
    c->stored[42].resize(4);
    std::memcpy(c->stored[42].data(), &factor, 4);
    c->report.budget = c->budget;
    *context = h;
    return 0;
}

uint16_t ImgDrawSetOption(Handle context, int16_t selector, const void* value) {
    ImageDrawContext* c = Lock(context);
    if (!c)
        return kImgDrawLockFailed;
    using namespace imgdraw;
    if (selector == kGreyLevels) {
        const auto* g = static_cast<const ImgDrawGreyLevels*>(value);
        if (!g || g->count < 2 || g->count > 16)
            return kImgDrawBadValue;
        c->greyLevels.assign(g->levels, g->levels + g->count);
        return 0;
    }
    if (selector == kPostScriptOutput) {
        const auto* o = static_cast<const ImgDrawPSOutput*>(value);
        c->psOutput = o ? *o : ImgDrawPSOutput{};
        return 0;
    }
    if (Ignored(selector))
        return 0;
    const bool needsValue = selector != kOpenSources && selector != kCloseSources;
    if (needsValue && !value)
        return kImgDrawBadValue;
    switch (selector) {
    case kOutputKind: {
        const int32_t kind = Long(value);
        c->outputKind = kind == 2 ? 6 : kind;
        return 0;
    }
    case kImageColour:
        std::memcpy(c->colour, value, 3);
        c->ink.colourGiven = true;
        return 0;
    case kBackground:
        std::memcpy(c->background, value, 3);
        return 0;
    case kDeviceResolution: c->deviceDpi = Short(value); return 0;
    case kPrinting: c->printing = Long(value) != 0; return 0;
    case kSeparating: c->separating = Long(value) != 0; return 0;
    case kHorizontalResolution:
    case kVerticalResolution: {
        const uint16_t r = Short(value);
        if (r == 0 || r > 16383)
            return kImgDrawBadValue;
        (selector == kHorizontalResolution ? c->resolutionX : c->resolutionY) = r;
        return 0;
    }
    case kAllowDeviceStretch: c->allowStretch = Long(value) != 0; return 0;
    case kForceDeviceStretch: c->forceStretch = Long(value) != 0; return 0;
    case kAbortProc: std::memcpy(&c->abortProc, value, sizeof c->abortProc); return 0;
    case kSkippedProc: std::memcpy(&c->skippedProc, value, sizeof c->skippedProc); return 0;
    case kMatrix:
        std::memcpy(&c->matrix, value, sizeof c->matrix);
        c->matrixGiven = true;
        return 0;
    case kResampling: c->resampling = static_cast<int16_t>(Short(value)); return 0;
    case kSmoothing: c->smoothing = static_cast<int16_t>(Short(value)); return 0;
    case kTint: c->ink.tint = Short(value); return 0;
    case kGreyPalette: c->greyPalette = Long(value) != 0; return 0;
    case kKeepColour: c->keepColour = Long(value) != 0; return 0;
    case kInkMode:
        c->ink.mode = static_cast<int16_t>(Short(value));
        c->ink.inkModeGiven = true;
        return 0;
    case kPlateName: c->plateName = static_cast<const char*>(value); return 0;
    case kInkName:
        c->inkName = static_cast<const char*>(value);
        c->ink.inkNameGiven = true;
        return 0;
    case kInk:
        std::memcpy(c->ink.ink, value, 8);
        c->ink.inkGiven = true;
        return 0;
    case kOverprint: c->ink.overprint = Long(value) != 0; return 0;
    case kPreferredSource:
        c->preferred = *static_cast<const TiffIOContext*>(value);
        c->savedPreferred = c->preferred;
        c->preferredSet = true;
        return 0;
    case kAlternativeSource:
        c->alternative = *static_cast<const TiffIOContext*>(value);
        c->alternativeSet = true;
        return 0;
    case kFileType: c->fileType = static_cast<uint32_t>(Long(value)); return 0;
    case kReaderUserValue: std::memcpy(&c->readerUser, value, sizeof c->readerUser); return 0;
    case kReaderCallback: std::memcpy(&c->readerCallback, value, sizeof c->readerCallback); return 0;
    case kOpenSources: return OpenSources(c);
    case kCloseSources: CloseSources(c); return 0;
    case kImageIndex: c->imageIndex = static_cast<int16_t>(Short(value)); return 0;
    case kPreferPreferred: c->preferPreferred = Long(value) != 0; return 0;
    case kSecondTransform:
        std::memcpy(c->secondTransform, value, 48);
        c->secondGiven = true;
        return 0;
    case kPalette: {
        Handle block = *static_cast<const Handle*>(value);
        if (!block || HandleSize(block) < 1024)
            return kImgDrawBadValue;
        const void* bytes = HandleLock(block);
        if (!bytes)
            return kImgDrawLockFailed;
        c->palette.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + 1024);
        return 0;
    }
    case kClipRegion:
        c->region = *static_cast<const plat::Region*>(value);
        c->regionGiven = true;
        return 0;
    default:
        break;
    }
    // Options of the band output and the PostScript image output: kept.
    if (IsString(selector)) {
        const char* text = static_cast<const char*>(value);
        c->stored[selector].assign(text, text + std::strlen(text) + 1);
    } else {
        const size_t size = StoredSize(selector);
        const auto* bytes = static_cast<const uint8_t*>(value);
        c->stored[selector].assign(bytes, bytes + size);
        if (selector == 13)
            c->outputKind = 11;
    }
    return 0;
}

uint16_t ImgDrawPlateValue(bool cmyk, bool rgbOrColourMap, const char* plate, const ImgDrawInk& ink) {
    if (cmyk)
        return IsProcessPlate(plate) ? 65535 : 0;
    if (rgbOrColourMap)
        return std::strcmp(plate, "Process Black") ? 0 : 65535;
    switch (ink.mode) {
    case kInkSpot: return std::strcmp(plate, ink.inkName) ? 0 : ink.tint;
    case kInkProcess: {
        const int channel = PlateChannel(plate);
        if (channel < 0)
            return 0;
        const double factor = ink.tint == 65535 ? 1.0 : TintFactor(ink.tint);
        return static_cast<uint16_t>(std::min(65535.0, ink.ink[channel] * factor));
    }
    case kInkNone: return 0;
    case kInkTintOnly: return ink.tint;
    default: return 65535;
    }
}

void ImgDrawSetUpInk(bool cmyk, bool rgb, const char* plate, ImgDrawInk* ink, char* nameOut, size_t nameSize) {
    auto name = [&](const char* text) {
        if (nameSize) {
            std::strncpy(nameOut, text, nameSize - 1);
            nameOut[nameSize - 1] = 0;
            ink->inkName = nameOut;
        }
    };
    if (!ink->inkModeGiven) {
        const bool plainBlack = ink->ink[0] == 0 && ink->ink[1] == 0 && ink->ink[2] == 0 && ink->ink[3] == 65535;
        if (!ink->inkNameGiven && ink->inkGiven && !plainBlack) {
            ink->mode = kInkSpot;
            name("");
        } else if (ink->inkNameGiven && std::strcmp(ink->inkName, "Black")) {
            ink->mode = kInkSpot;
        }
    }
    if (cmyk && IsProcessPlate(plate)) {
        const int channel = std::max(PlateChannel(plate), 0);
        ink->tint = 65535;
        ink->overprint = false;
        ink->mode = kInkProcessBlack;
        for (int k = 0; k < 4; ++k)
            ink->ink[k] = k == channel ? 65535 : 0;
        name(plate);
    } else if (rgb || cmyk) {
        ink->tint = 65535;
        ink->overprint = false;
        ink->mode = kInkProcessBlack;
        ink->ink[0] = ink->ink[1] = ink->ink[2] = 0;
        ink->ink[3] = 65535;
        name("Process Black");
    }
}

namespace {

// A drawing to a PostScript output kind: the image goes to the PostScript
// image output with what the context holds of it.
uint16_t EmitPostScript(Drawing& d, const ImgDrawRect& pixels, const ImgDrawRect& destination,
                        const ImgDrawRect& clip, const ImgDrawInk& ink, const char* inkName, Handle drawn) {
    ImageDrawContext* c = d.c;
    const ImgDrawPostScriptOutput output = GetImgDrawPostScriptOutput();
    if (!output || !c->psOutput.write)
        return kImgDrawBadValue;
    using namespace imgdraw;
    auto storedLong = [c](int16_t selector, int32_t fallback) {
        const std::vector<uint8_t>& v = c->stored[selector];
        int32_t x = fallback;
        if (v.size() >= 4)
            std::memcpy(&x, v.data(), 4);
        return x;
    };
    auto storedText = [c](int16_t selector) {
        const std::vector<uint8_t>& v = c->stored[selector];
        return std::string(v.begin(), std::find(v.begin(), v.end(), uint8_t{0}));
    };
    ImagePSContext e;
    e.width = d.decoder.width;
    e.height = d.decoder.height;
    e.bits = d.decoder.bits;
    e.samples = d.decoder.samples;
    e.photometric = d.decoder.photometric;
    e.alpha = d.decoder.alpha;
    if (d.palette)
        e.colourMap = d.map.empty() ? d.decoder.colours : d.map;
    double rx = 0, ry = 0;
    RasterGetAttribute(drawn, attr::kXResolution, &rx, sizeof rx);
    RasterGetAttribute(drawn, attr::kYResolution, &ry, sizeof ry);
    e.resolutionX = rx;
    e.resolutionY = ry;
    // The image's ID is its text attribute; its other ASCII tags go with it,
    // by tag number, in the order the file held them.
    char id[256] = {};
    if (RasterGetAttribute(drawn, attr::kText, id, sizeof id) == 0)
        e.imageId = id;
    if (const RasterImageRecord* record = RasterImageOf(drawn)) {
        for (int s = slot::kFirstAscii; s < slot::kFirstAscii + 10; ++s) {
            const TagEntry& tag = record->entries[s];
            if (!tag.present || tag.type != kTiffAscii || tag.count == 0)
                continue;
            std::string text(tag.count, '\0');
            text.resize(TiffGetEntryValue(tag, text.data(), text.size()));
            text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
            e.asciiTags.emplace_back(tag.tag, std::move(text));
        }
    }
    ImageDecoder* decoder = &d.decoder;
    e.readRow = [decoder](uint32_t y, std::vector<uint8_t>& out) -> uint16_t {
        const uint16_t status = ImageDecoderReadRow(decoder, y, 0, decoder->width);
        if (status)
            return status;
        out = decoder->packed;
        return 0;
    };
    e.crop = {pixels.left, pixels.top, pixels.right, pixels.bottom};
    e.destination = {destination.left, destination.top, destination.right, destination.bottom};
    e.clip = {clip.left, clip.top, clip.right, clip.bottom};
    if (c->matrixGiven) {
        e.hasRotation = true;
        const FixedAffine& m = d.toDevice;
        const double v[6] = {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx / 65536.0, m.ty / 65536.0};
        std::copy(v, v + 6, e.rotation);
    }
    e.outputKind = c->outputKind;
    e.rawData = storedLong(kRawData, 0) != 0;
    e.opiFileName = storedText(kOpiFileName);
    if (c->stored[kImagePosition].size() >= 32) {
        float corners[8];
        std::memcpy(corners, c->stored[kImagePosition].data(), sizeof corners);
        std::copy(corners, corners + 8, e.position);
    }
    e.separating = c->separating;
    e.colourSwitch = storedLong(kColourSwitch, 0) != 0;
    e.omitData = storedLong(kOmitData, 0) != 0;
    e.downsample = storedLong(kDownsample, 0) != 0;
    if (c->stored[kDownsampleFactor].size() >= 4) {
        float factor = 2.0f;
        std::memcpy(&factor, c->stored[kDownsampleFactor].data(), 4);
        if (std::isfinite(factor) && factor > 0)
            e.downsampleFactor = factor;
    }
    e.prolog = storedText(kExtraProlog);
    e.outputResolutionX = c->resolutionX;
    e.outputResolutionY = c->resolutionY;
    if (c->stored[kDeviceValue].size() >= 2) {
        uint16_t value = 0;
        std::memcpy(&value, c->stored[kDeviceValue].data(), 2);
        if (value > 0)
            e.deviceValue = value;
    }
    e.inkMode = ink.mode;
    std::copy(ink.ink, ink.ink + 4, e.ink);
    e.inkName = inkName && *inkName ? inkName : ink.inkName ? ink.inkName : "Black";
    static const char* const kProcessPlates[4] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                                  "Process Black"};
    for (int16_t i = 0; i < 4; ++i)
        if (c->plateName == kProcessPlates[i])
            e.processPlate = i;
    e.knockedOut = c->printing && c->separating && c->report.plateValue == 0;
    e.tint = ink.tint;
    e.overprint = ink.overprint;
    if (d.colourSamples == 1 && !d.palette && d.decoder.bits <= 8) {
        // The output takes a sample's grey from the ramp (complemented when
        // white is zero) and then this table: it gives the grey the engine
        // draws, through the colour map and grey map.
        e.greyTable.resize(256);
        for (uint32_t g = 0; g < 256; ++g)
            e.greyTable[g] = static_cast<uint8_t>(g);
        const uint32_t max = (1u << d.decoder.bits) - 1;
        for (uint32_t v = 0; v <= max; ++v) {
            uint32_t g = v * 255 / max;
            if (d.decoder.photometric == 0)
                g = 255 - g;
            e.greyTable[g] = d.greyTable[v];
        }
    }
    Handle source = c->imageA ? c->imageA : drawn;
    float frequency = 0, angle = 32767;
    uint16_t spot = 1, screenMode = 0;
    RasterGetAttribute(source, attr::kScreenFrequency, &frequency, 4);
    RasterGetAttribute(source, attr::kScreenAngle, &angle, 4);
    RasterGetAttribute(source, attr::kSpotKind, &spot, 2);
    RasterGetAttribute(source, attr::kScreenMode, &screenMode, 2);
    e.screenFrequency = frequency > 0 && frequency < 65535 ? static_cast<uint16_t>(std::lround(frequency)) : 0;
    e.screenAngle = angle >= 32767 || angle <= -32768 ? int16_t{32767} : static_cast<int16_t>(std::lround(angle));
    e.spotKind = static_cast<int16_t>(spot);
    e.screenMode = static_cast<int16_t>(screenMode);
    const ImgDrawPSOutput target = c->psOutput;
    e.output = [target](std::string_view bytes) {
        return target.write(target.user, bytes.data(), bytes.size());
    };
    return output(e);
}

}  // namespace

uint16_t ImgDrawToPort(Handle context, const ImgDrawRect& imageBounds, const ImgDrawRect& cropIn,
                       const ImgDrawRect& destination, const ImgDrawRect& clipIn, const ImgDrawPort& port) {
    ImageDrawContext* c = Lock(context);
    if (!c)
        return kImgDrawLockFailed;
    c->report = ImgDrawReport{};
    c->report.budget = c->budget;
    c->aborted = false;
    if (!c->imageB || !RasterImageOf(c->imageB))
        return kImgDrawBadValue;
    c->bounds = imageBounds;
    c->crop = cropIn;
    c->destination = destination;
    c->clip = clipIn;
    c->port = &port;
    const bool postScript = c->printing && (c->outputKind == 2 || c->outputKind == 5 || c->outputKind == 6);
    if (std::memcmp(port.name, "VPORT", 6) != 0 || port.version != 1 || !port.dc)
        return kImgDrawBadValue;
    ImgDrawRect crop = Intersect(cropIn, imageBounds);
    crop.right = std::max(crop.right, crop.left);
    crop.bottom = std::max(crop.bottom, crop.top);
    ImgDrawRect clip = Intersect(clipIn, destination);
    if (Empty(clip) || Empty(destination))
        return kImgDrawBadValue;

    // The drawn image: the alternative one when the drawn one would be
    // enlarged to more than twice its pixels.
    Handle drawn = c->imageB;
    auto sizeOf = [](Handle image, uint32_t* w, uint32_t* h) {
        return RasterGetAttribute(image, attr::kWidth, w, 4) == 0 && RasterGetAttribute(image, attr::kHeight, h, 4) == 0;
    };
    uint32_t bw = 0, bh = 0;
    if (!sizeOf(c->imageB, &bw, &bh))
        return kImgDrawBadValue;
    if (c->imageA && c->imageA != c->imageB && !postScript && !c->preferPreferred) {
        if (2 * Area(MapFrame(crop, imageBounds, bw, bh)) < Area(destination)) {
            drawn = c->imageA;
            c->report.drewAlternative = true;
        }
    }
    c->report.drewSubImage = c->fullB && drawn == c->imageB;
    Drawing d;
    d.c = c;
    uint16_t status = ImageDecoderOpen(drawn, drawn == c->imageA ? c->alternative : c->preferred, &d.decoder);
    if (status)
        return status;
    ImgDrawRect pixels = MapFrame(crop, imageBounds, d.decoder.width, d.decoder.height);
    pixels.left = std::clamp<int32_t>(pixels.left, 0, static_cast<int32_t>(d.decoder.width) - 1);
    pixels.top = std::clamp<int32_t>(pixels.top, 0, static_cast<int32_t>(d.decoder.height) - 1);
    pixels.right = std::clamp<int32_t>(pixels.right, pixels.left + 1, static_cast<int32_t>(d.decoder.width));
    pixels.bottom = std::clamp<int32_t>(pixels.bottom, pixels.top + 1, static_cast<int32_t>(d.decoder.height));

    d.colourSamples = d.decoder.colourSamples;
    d.palette = d.decoder.photometric == 3;
    d.cmyk = d.decoder.photometric == 5 && d.colourSamples == 4;
    std::memcpy(d.colour, c->colour, 3);
    if (d.colourSamples == 1)
        PrepareColourMap(d);

    // Separation and ink.
    const bool rgbImage = d.colourSamples == 3 || (d.palette && !d.mapGrey);
    ImgDrawInk ink = c->ink;
    ink.inkName = c->inkName.c_str();
    if (c->printing && c->separating) {
        c->report.plateValue = ImgDrawPlateValue(d.cmyk, rgbImage || !d.mapGrey, c->plateName.c_str(), ink);
        c->report.skippedPlate = c->report.plateValue == 0 && ink.overprint;
    }
    char inkName[64] = {};
    ImgDrawSetUpInk(d.cmyk, rgbImage, c->plateName.c_str(), &ink, inkName, sizeof inkName);
    std::memcpy(c->report.ink, ink.ink, sizeof ink.ink);
    c->report.inkMode = ink.mode;
    if (c->report.skippedPlate)
        return 0;

    // Device stretching and band mode.
    const bool rotated = c->matrixGiven && HasRotation(c->matrix);
    bool stretch = c->forceStretch || c->allowStretch;
    bool bandMode = true;
    if (rotated)
        stretch = bandMode = false;

    // The image-to-device matrix.
    const AffineIntRect pixelRect{pixels.left, pixels.top, pixels.right, pixels.bottom};
    if (c->matrixGiven) {
        const ImgDrawRect cropInImage = crop;
        FixedAffine toCrop{65536, 0, 0, 65536, 0, 0};
        if (cropInImage.right - cropInImage.left != pixels.right - pixels.left ||
            cropInImage.bottom - cropInImage.top != pixels.bottom - pixels.top) {
            // Scale the drawn image's pixels onto the image bounds' frame.
            const double sx = double(imageBounds.right - imageBounds.left) / d.decoder.width;
            const double sy = double(imageBounds.bottom - imageBounds.top) / d.decoder.height;
            toCrop = {static_cast<int32_t>(std::lround(sx * 65536)), 0, 0, static_cast<int32_t>(std::lround(sy * 65536)),
                      imageBounds.left * 65536, imageBounds.top * 65536};
        }
        FixedAffineConcat(toCrop, c->matrix, &d.toDevice);
    } else {
        FixedAffineFromRects(pixelRect, {destination.left, destination.top, destination.right, destination.bottom},
                             &d.toDevice);
        if (pixels.right - pixels.left > 65535 || pixels.bottom - pixels.top > 65535 ||
            destination.right - destination.left > 65535 || destination.bottom - destination.top > 65535)
            return kImgDrawBadValue;
    }
    if (HasRotation(d.toDevice))
        bandMode = false;
    const double scaleX = std::hypot(d.toDevice.a / 65536.0, d.toDevice.b / 65536.0);
    const double scaleY = std::hypot(d.toDevice.c / 65536.0, d.toDevice.d / 65536.0);
    const double M = std::min(scaleX, scaleY);
    if (stretch) {
        c->smoothing = 0;
        if (HasRotation(d.toDevice) || M < 1.0)
            stretch = false;
    }
    c->report.deviceStretch = stretch;
    c->report.bandMode = bandMode;
    const int32_t reach = static_cast<int32_t>(std::floor(2.0 / std::max(M, 1e-9)));
    d.margin = static_cast<uint16_t>(std::min<int64_t>(
        c->smoothing ? int64_t{reach} + 5 : (bandMode ? 0 : int64_t{reach} + 2), 65535));
    c->report.margin = d.margin;
    d.P = (d.colourSamples == 1 && !d.palette) ? 1 : 4;
    if (postScript)
        return EmitPostScript(d, pixels, destination, clip, ink, inkName, drawn);

    // The inverse map of device pixel centres onto the drawn image.
    {
        const double a = d.toDevice.a / 65536.0, b = d.toDevice.b / 65536.0, cc = d.toDevice.c / 65536.0,
                     dd = d.toDevice.d / 65536.0, tx = d.toDevice.tx / 65536.0, ty = d.toDevice.ty / 65536.0;
        const double det = a * dd - b * cc;
        if (det == 0 || !std::isfinite(det))
            return kImgDrawBadValue;
        d.inverse[0] = dd / det;
        d.inverse[1] = -b / det;
        d.inverse[2] = -cc / det;
        d.inverse[3] = a / det;
        d.inverse[4] = (cc * ty - dd * tx) / det;
        d.inverse[5] = (b * tx - a * ty) / det;
    }
    status = ChooseTiles(d, pixels, bandMode, clip);
    c->report.peakWorkingBytes = d.working.peak;
    if (status)
        return status;

    // Knock-out on a plate without this image's ink.
    if (c->printing && c->separating && c->report.plateValue == 0) {
        if (d.decoder.bits == 1) {
            d.colour[0] = d.colour[1] = d.colour[2] = 255;
        } else {
            KnockOut(d, pixels, clip, port.dc);
            c->report.knockedOut = true;
            return 0;
        }
    }

    // The depth class (the stored screen mode, else 1 for one-bit images
    // and 3) and the device's colours.
    uint16_t screenMode = 0;
    RasterGetAttribute(drawn, attr::kScreenMode, &screenMode, sizeof screenMode);
    int depthClass = screenMode >= 1 && screenMode <= 3 ? screenMode : (d.decoder.bits == 1 ? 1 : 3);
    const bool colourImage = d.P == 4 && !(d.palette && d.mapGrey);
    const int32_t kind = c->outputKind;
    const bool monoDevice = port.dc->caps(plat::NUMCOLORS) == 2 || kind == 2 || kind == 6;
    if (kind == 0 || kind == 8 || kind == 9 || kind == 11) {
        if (colourImage && monoDevice && !c->forceStretch)
            depthClass = 2;
    } else {
        if (colourImage && monoDevice && !c->keepColour)
            depthClass = 2;
        if (c->separating && depthClass == 3)
            depthClass = 2;
    }
    DeviceFormat format = DeviceFormat::kTrueColour;
    if (monoDevice || (colourImage && depthClass == 1))
        format = DeviceFormat::kMonochrome;
    else if (!c->palette.empty())
        format = DeviceFormat::kPalette;
    c->report.depthClass = static_cast<uint16_t>(depthClass);
    c->report.deviceFormat = static_cast<uint16_t>(format);
    BandOutput band;
    band.rowState = &d.rowState;
    int32_t deviceWidth = 0;
    for (const Tile& t : d.tiles)
        deviceWidth = std::max(deviceWidth, t.device.right - t.device.left);
    // Grey images of the halftoned class take their screen on a one-bit
    // device; colour images brought down to grey are diffused.
    const ThresholdCache* screen =
        format == DeviceFormat::kMonochrome && depthClass == 2 && !colourImage ? HalftoneScreen(c, drawn) : nullptr;
    // RGB images are colour-corrected in the stage, after resampling.
    const bool rgbRows = d.P == 4 && !d.cmyk && !d.palette;
    BandOutputStart(&band, port.dc, deviceWidth, 16, format, colourImage && depthClass <= 2, c->palette,
                    c->report.bandMode, screen, rgbRows);
    bool stop = false;
    for (size_t i = 0; i < d.tiles.size() && !stop; ++i) {
        status = RenderTile(d, d.tiles[i], &band, &stop);
        if (status)
            break;
        if (stop && !c->printing && c->skippedProc)
            for (size_t j = i; j < d.tiles.size(); ++j)
                c->skippedProc(d.tiles[j].device);
    }
    BandOutputEnd(&band);
    c->report.bandsDrawn = band.bandsDrawn;
    c->report.aborted = c->aborted;
    c->report.peakWorkingBytes = d.working.peak;
    return status;
}

void UseImageBandsForTesting(bool use) { ImageBandsSwitch() = use; }

uint16_t ImgDrawGetReport(Handle context, ImgDrawReport* out) {
    ImageDrawContext* c = Lock(context);
    if (!c)
        return kImgDrawLockFailed;
    *out = c->report;
    return 0;
}

uint16_t ImgDrawDispose(Handle context) {
    ImageDrawContext* c = Lock(context);
    if (!c)
        return kImgDrawLockFailed;
    CloseSources(c);
    c->~ImageDrawContext();
    HandleDispose(context);
    return 0;
}

}  // namespace iw
