/*
 * Writes a raster image as a little-endian TIFF, thinned by a whole factor until its pixel data
 * fits a byte budget, with an optional second, smaller image linked from the first. The settings,
 * the open source and the results share one block behind a Handle, so a caller creates it, sets
 * the inputs, opens the source, writes, reads the results and disposes of it. Within one image the
 * data goes from source rows through a band buffer of one strip or one row of tiles to the
 * compressor, and the offsets collected on the way go into a directory placed after the pixels.
 * The file header comes last for the main image, because it needs the directory's position.
 * ConvertImageToTiff runs this sequence between two streams and turns status codes into raised
 * errors.
 */
#include "Core/ImageLib/TiffWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Core/ImageLib/PackBits.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/RampTables.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffFields.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/UserAbort.h"

namespace iw {

namespace {

constexpr uint32_t kStripTarget = 10000;       // bytes of one strip or tile
constexpr uint32_t kShortOffsetsLimit = 60000; // larger images get LONG StripOffsets
constexpr uint16_t kPackBits = 32773;
constexpr uint16_t kLzw = 5;

// Lives in handle memory: TiffWriterCreate builds it with placement new and TiffWriterDispose runs
// its destructor by hand. WriteImageRows writes results back into it, so one block serves one
// write at a time.
struct TiffWriteParams {
    Handle library = nullptr;
    TiffIOContext source, destination;
    uint32_t sourceType = 0;
    void* userData = nullptr;
    RasterClientProc callback = nullptr;
    // Zero makes PlanLayout write grey images at 4 bits a sample. 1-bit, palette and colour images
    // keep their depth either way.
    uint32_t keepDepth = 1;
    uint32_t budget = kTiffWriteDefaultBudget;
    // Nonzero leaves out the private tags, the generated colour map, the search for black pixels
    // and the four-row strips of 1-bit images.
    uint32_t plain = 0;
    // Zero lets PlanLayout choose: PackBits for 1-bit sources and one-sample palette images, no
    // compression for the rest.
    uint32_t compression = 1;
    uint32_t predictor = 0;
    // How many low bits of a sample are cleared before differencing; without the predictor it has
    // no effect.
    uint32_t lowBits = 0;
    uint32_t tiled = 0;
    TiffWriteProgress progress;
    float resX = 72.0f, resY = 72.0f;
    uint32_t cancelStatus = kTiffWriteCancelled;
    int32_t page = -1;
    // The default cannot be exceeded, because the written size is held within a 32-bit budget; a
    // thumbnail therefore needs a lower threshold to be set.
    uint32_t thumbThreshold = 0xFFFFFFFFu;
    uint32_t thumbBudget = kTiffWriteDefaultBudget;
    // OpenSource overwrites this from the source's depth, so a caller's own value has to be set
    // after the source is opened.
    uint32_t thumbCompression = 1;
    // Internal.
    bool reduced = false;
    // Index of the source's reduced sub-image as found by OpenSource, or -1, in which case the
    // thumbnail is thinned from the main image.
    int32_t subImage = -1;
    bool thumbNeeded = false;
    uint32_t subIfdPosition = 0;
    // Owned by this block from a successful OpenSource until CloseSource.
    Handle sourceImage = nullptr;  // a raster library image handle
    // Results.
    uint32_t ifdOffset = 0;
    uint32_t imageBytes = 0;
    uint32_t bytesWritten = 0;
    // Left, top, right, bottom in source pixels; right and bottom lie one past the last pixel.
    int32_t rect[4] = {};
    uint32_t writtenWidth = 0, writtenLength = 0;
};

// A null handle, or one too small to hold the block, gives null, which the public functions report
// as kRasterLockFailed.
TiffWriteParams* Params(Handle h) {
    if (!h || HandleSize(h) < sizeof(TiffWriteParams))
        return nullptr;
    return static_cast<TiffWriteParams*>(HandleDeref(h));
}

// Copies the bytes rather than casting the pointer, so the caller's value needs no particular
// alignment.
uint32_t U32(const void* v) {
    uint32_t x = 0;
    std::memcpy(&x, v, 4);
    return x;
}

// May be called with nothing open. Clearing the handle makes a second call do nothing, which
// OpenSource and TiffWriterDispose rely on.
void CloseSource(TiffWriteParams* p) {
    if (p->sourceImage) {
        RasterCloseImage(p->sourceImage);
        p->sourceImage = nullptr;
    }
    p->subImage = -1;
}

// Closes the previous source first, so after a failure no source is open and TiffWriterWrite
// refuses to run.
uint16_t OpenSource(TiffWriteParams* p) {
    CloseSource(p);
    Handle handle = nullptr;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof(RasterImageRecord), &handle, &data))
        return status;
    // The record is constructed inside the handle's memory. Until the handle is stored in the
    // parameters, this function has to undo that itself.
    auto* record = new (data) RasterImageRecord;
    RasterImageRecordInit(record);
    record->clientData = p->userData;
    record->clientProc = p->callback;
    record->imageIndex = static_cast<int16_t>(p->page);
    // RasterFileOpen gets the address of a local copy, so the configured sourceType stays as set
    // for a later open.
    uint32_t type = p->sourceType;
    const uint16_t status = RasterFileOpen(p->source, &type, record);
    if (status != 0) {
        // The order matters: the file is closed while the record still exists, then the record is
        // destroyed, then its memory is released.
        RasterFileClose(record);
        record->~RasterImageRecord();
        ReleaseHandleBuffer(handle);
        return status;
    }
    p->sourceImage = handle;
    p->subImage = TiffFindSubImage(record);
    p->thumbCompression = TiffFirstValue(record->entries[slot::kBitsPerSample]) == 1 ? kPackBits : 1;
    return 0;
}

uint16_t Bad() { return kRasterBadValue; }

// The samples of the colour model: RGB 3, CMYK 4, others 1.
uint16_t ColourSamplesOf(uint16_t photometric) { return photometric == 2 ? 3 : photometric == 5 ? 4 : 1; }

// --- The writing of one image.

struct ImageLayout {
    // The src fields come from the source directory and PlanLayout derives the rest. The tile
    // fields are meaningful only when tiles is true, the strip fields only when it is false.
    uint32_t srcWidth = 0, srcLength = 0;
    uint16_t srcBits = 0, samples = 0, photometric = 0, colourSamples = 1;
    uint16_t bits = 0;  // written depth
    // Written columns are exactly this many source pixels apart; rows are spread over the whole
    // source height instead, see WriteImageRows.
    uint32_t factor = 1;
    uint32_t width = 0, length = 0;
    uint32_t rowBytes = 0;  // written row
    uint64_t imageBytes = 0;
    bool tiles = false;
    uint32_t tileSide = 0, across = 0, down = 0;
    uint32_t rowsPerStrip = 0, strips = 0;
    uint16_t compression = 1;
    bool predict = false;
};

// Rounds up to whole bytes: 10 pixels of 3 one-bit samples are 30 bits, (30 + 7) / 8 = 4 bytes.
// The 64-bit width keeps the product from wrapping.
uint64_t RowBytesOf(uint64_t width, uint32_t bits, uint32_t samples) { return (width * bits * samples + 7) / 8; }

// Decides the depth, the thinning factor, the strip or tile shape and the compression before a row
// is read. With reduced set, the thumbnail's budget and compression take the place of the main
// ones.
uint16_t PlanLayout(const TiffWriteParams& p, const RasterFileContext& src, ImageLayout* out) {
    ImageLayout& L = *out;
    L.srcWidth = TiffFirstValue(src.entries[slot::kImageWidth]);
    L.srcLength = TiffFirstValue(src.entries[slot::kImageLength]);
    L.srcBits = static_cast<uint16_t>(TiffFirstValue(src.entries[slot::kBitsPerSample]));
    L.samples = static_cast<uint16_t>(TiffFirstValue(src.entries[slot::kSamplesPerPixel]));
    L.photometric = static_cast<uint16_t>(TiffFirstValue(src.entries[slot::kPhotometric]));
    L.colourSamples = ColourSamplesOf(L.photometric);
    // Depths above 8 are refused because samples are later held one to a byte. Samples beyond the
    // colour ones are accepted, up to 8 in total.
    if (L.srcWidth == 0 || L.srcLength == 0 || L.srcBits == 0 || L.srcBits > 8 || L.samples == 0 ||
        L.samples < L.colourSamples || L.samples > 8)
        return Bad();
    // Rows are held packed and as one byte a sample: both must stay far
    // inside 32 bits before anything is allocated.
    if (uint64_t{L.srcWidth} * L.samples > 0x7FFFFFF0u)
        return Bad();
    // Photometric 3 is a palette: its samples are indexes into a colour map, so they cannot be
    // rescaled like grey levels.
    const bool grey = L.colourSamples == 1 && L.photometric != 3;
    L.bits = L.srcBits == 1 ? 1 : (grey && !p.keepDepth) ? 4 : L.srcBits;
    const uint32_t budget = p.reduced ? p.thumbBudget : p.budget;
    // Takes the smallest factor that fits. A 3000 x 2000 image with three 8-bit samples has
    // 18,000,000 bytes; under a budget of 5,000,000, factor 2 gives 1500 x 3 x 1000 = 4,500,000
    // and ends the search. The loop must end, since one side reaches zero at last.
    for (uint32_t f = 1;; ++f) {
        const uint32_t w = L.srcWidth / f, l = L.srcLength / f;
        if (w == 0 || l == 0)
            return Bad();  // not even one pixel fits the budget
        const uint64_t size = RowBytesOf(w, L.bits, L.samples) * std::max<uint32_t>(1, l);
        if (size <= budget) {
            L.factor = f;
            L.width = w;
            L.length = l;
            L.imageBytes = size;
            break;
        }
    }
    // Fits 32 bits, because the whole image was just found to be within a 32-bit budget.
    L.rowBytes = static_cast<uint32_t>(RowBytesOf(L.width, L.bits, L.samples));
    if (p.tiled) {
        const uint32_t step = L.bits == 1 ? 32 : 16;
        // Starts from a third of the shorter side, rounded up to the step, and shrinks until an
        // unpacked tile is within kStripTarget. For 300 x 600 at one 8-bit sample: 100 becomes
        // 112, 112 x 112 = 12,544 is too much, and 96 x 96 = 9,216 fits, giving 4 tiles across and
        // 7 down.
        uint32_t t = std::min(L.width, L.length) / 3;
        t = (t + step - 1) / step * step;
        if (t == 0)
            t = step;
        while (t > step && RowBytesOf(t, L.bits, L.samples) * t > kStripTarget)
            t -= step;
        const uint32_t across = (L.width + t - 1) / t, down = (L.length + t - 1) / t;
        // An image of fewer than three tiles is written in strips even when tiles were asked for,
        // so later code must test L.tiles and not the setting.
        if (uint64_t{across} * down >= 3) {
            L.tiles = true;
            L.tileSide = t;
            L.across = across;
            L.down = down;
        }
    }
    if (!L.tiles) {
        // Beyond the 1-bit case a strip takes as many whole rows as fit kStripTarget: rows of
        // 4,500 bytes give 2 to a strip, and a row longer than the target still gets a strip of
        // its own.
        L.rowsPerStrip = (L.bits == 1 && !p.plain) ? 4 : std::max<uint32_t>(1, kStripTarget / L.rowBytes);
        L.rowsPerStrip = std::min(L.rowsPerStrip, L.length);
        L.strips = (L.length + L.rowsPerStrip - 1) / L.rowsPerStrip;
    }
    const uint32_t compression = p.reduced ? p.thumbCompression : p.compression;
    if (compression != 0)
        L.compression = static_cast<uint16_t>(compression);
    else
        L.compression = (L.srcBits == 1 || (L.photometric == 3 && L.samples == 1)) ? kPackBits : 1;
    // Other compressions are refused here because Output::Unit would store their data unpacked
    // under the wrong tag value.
    if (L.compression != 1 && L.compression != kLzw && L.compression != kPackBits)
        return Bad();
    // Horizontal differencing goes with LZW only: readers apply the
    // predictor inside the LZW decoder, so differences in other
    // compressions would be read as samples.
    L.predict = p.predictor == 2 && L.compression == kLzw && L.bits == 8 && L.photometric != 3;
    return 0;
}

// The colour map and grey map of one-channel images.
struct GreyTables {
    std::vector<uint16_t> colourMap;  // 3 x 2^bits, written as 320
    std::vector<uint16_t> saved;      // the map 32770 keeps
    std::vector<uint16_t> greyMap;    // 32771
    bool pureBlackWhite = false;
    // Stays -1 when the two entries are equally dark or the image is not 1-bit; the row loop then
    // looks for no bounds.
    int blackIndex = -1;  // 1-bit images: the value of black pixels
};

// A map holds n reds, then n greens, then n blues, so entry i is grey when the values at i, n + i
// and 2n + i agree.
bool MapIsGrey(const std::vector<uint16_t>& map, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (map[i] != map[n + i] || map[i] != map[2 * n + i])
            return false;
    return true;
}

// Takes the source's colour map or makes a ramp, finds which 1-bit value is black, and then
// derives the grey map. The caller runs it for images with one colour sample only, so for RGB and
// CMYK the tables stay empty and their tags are not written.
void BuildGreyTables(const TiffWriteParams& p, const RasterFileContext& src, const ImageLayout& L, GreyTables* g) {
    const uint32_t n = 1u << L.bits;
    const TagEntry& cm = src.entries[slot::kColorMap];
    const uint32_t srcN = 1u << L.srcBits;
    bool have = false;
    bool forced = false;
    // A map that is not SHORT or is too short for the source depth is treated as absent, which
    // keeps the indexing below within the copy.
    if (cm.present && cm.type == kTiffShort && cm.count >= 3 * srcN) {
        std::vector<uint16_t> source(cm.count);
        TiffGetEntryValue(cm, source.data(), source.size() * 2);
        g->colourMap.assign(3 * n, 0);
        // Picks entries evenly when the depth changes. From 8 to 4 bits, i x 255 / 15 makes
        // written value 5 take source entry 85; at an unchanged depth each entry maps to itself.
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < n; ++i)
                g->colourMap[k * n + i] = source[k * srcN + (n > 1 ? i * (srcN - 1) / (n - 1) : 0)];
        have = true;
        if (L.bits == 1 && !MapIsGrey(g->colourMap, 2)) {
            // A two-colour palette is drawn in black and white: the darker
            // entry black.
            auto lum = [&](uint32_t i) {
                // Weights of red, green and blue that add up to 64. Pure blue weighs 5 and pure
                // red 14, so of those two blue is made black. The sum is at most 64 x 65,535, well
                // inside 32 bits.
                return 14u * g->colourMap[i] + 45u * g->colourMap[2 + i] + 5u * g->colourMap[4 + i];
            };
            const uint32_t dark = lum(0) <= lum(1) ? 0 : 1;
            for (uint32_t k = 0; k < 3; ++k) {
                g->colourMap[k * 2 + dark] = 0;
                g->colourMap[k * 2 + (1 - dark)] = 65535;
            }
            forced = true;
        }
    }
    if (!have && !p.plain) {
        g->colourMap.assign(3 * n, 0);
        for (uint32_t i = 0; i < n; ++i) {
            // An even ramp over the full 16-bit range: with 16 entries the step is 4,369, so entry
            // 5 is 21,845. For photometric 0, where zero means white, the ramp runs downwards.
            const uint16_t v = static_cast<uint16_t>(n > 1 ? i * 65535u / (n - 1) : 0);
            const uint16_t level = L.photometric == 0 ? static_cast<uint16_t>(65535 - v) : v;
            g->colourMap[i] = g->colourMap[n + i] = g->colourMap[2 * n + i] = level;
        }
        have = true;
    }
    if (have) {
        auto lum = [&](uint32_t i) {
            return (14u * g->colourMap[i] + 45u * g->colourMap[n + i] + 5u * g->colourMap[2 * n + i]) / 64;
        };
        if (L.bits == 1) {
            const uint32_t l0 = lum(0), l1 = lum(1);
            if (l0 != l1)
                g->blackIndex = l0 < l1 ? 0 : 1;
            // True only for full black against full white, in either order. A map of 0 and 30,000
            // has a black index but is not pure, and gets the other screen mode in the directory.
            g->pureBlackWhite = MapIsGrey(g->colourMap, 2) &&
                                ((g->colourMap[0] == 0 && g->colourMap[1] == 65535) ||
                                 (g->colourMap[0] == 65535 && g->colourMap[1] == 0));
        }
    } else if (L.bits == 1) {
        // Reached when plain is set and the source has no usable map, so the black value has to
        // follow from the photometric tag alone.
        g->blackIndex = L.photometric == 0 ? 1 : 0;
        g->pureBlackWhite = true;
    }
    // A plain file still carries the source's own colour map, but neither the saved copy nor the
    // grey map.
    if (p.plain || !have)
        return;
    // Must be copied here, before the last step of this function changes colourMap: tag 32770
    // keeps these values while tag 320 gets the changed ones.
    g->saved = g->colourMap;
    if (!(forced || MapIsGrey(g->colourMap, n)))
        return;
    // The grey map: the source's curve (32776) or a straight ramp, on the
    // 0 to 200 scale, through the program's tone table.
    const uint32_t count = 1u << std::min<uint16_t>(L.bits, 4);
    // Between 2 and 16 levels, whatever the depth: an 8-bit image also gets 16. At least two means
    // the division by count - 1 below cannot be by zero.
    std::vector<int16_t> levels(count);
    const TagEntry& curve = src.entries[24];  // 32776
    if (curve.present && curve.type == kTiffShort && curve.count >= 2) {
        std::vector<uint16_t> values(curve.count);
        TiffGetEntryValue(curve, values.data(), values.size() * 2);
        std::vector<uint16_t> resampled(count);
        InterpolateRamp16(static_cast<uint16_t>(std::min<uint32_t>(values.size(), 0xFFFF)), values.data(),
                          static_cast<uint16_t>(count), resampled.data());
        for (uint32_t i = 0; i < count; ++i)
            levels[i] = static_cast<int16_t>(std::min<uint16_t>(resampled[i], 200));
        // The tone step sees the levels in the curve's own order; for photometric 0 they are
        // turned round only afterwards, to match sample values that count from white.
        ApplyTransferResource(static_cast<int16_t>(count), levels.data());
        if (L.photometric == 0)
            std::reverse(levels.begin(), levels.end());
    } else {
        // Whole-number steps from 0 to 200: with 16 levels, level 5 is 5 x 200 / 15 = 66 and level
        // 15 is exactly 200.
        for (uint32_t i = 0; i < count; ++i)
            levels[i] = static_cast<int16_t>(i * 200 / (count - 1));
        ApplyTransferResource(static_cast<int16_t>(count), levels.data());
    }
    g->greyMap.assign(levels.begin(), levels.end());
    // The colour map seen through the grey map.
    std::vector<uint16_t> ramp(count);
    // Brings the 0 to 200 scale to 16 bits: 100 becomes 32,767. The clamp keeps a level outside
    // the scale from wrapping in the cast.
    for (uint32_t i = 0; i < count; ++i)
        ramp[i] = static_cast<uint16_t>(std::clamp<int>(g->greyMap[i], 0, 200) * 65535 / 200);
    uint16_t table[256];
    InterpolateRamp16(static_cast<uint16_t>(count), ramp.data(), 256, table);
    // The ramp was widened to 256 entries so that the high byte of a map value can index it:
    // 21,845 is 0x5555 and takes entry 85.
    for (uint16_t& v : g->colourMap)
        v = table[v >> 8];
}

// Sets one slot of the destination record.
uint16_t Put(RasterFileContext* d, int slotIndex, uint16_t tag, uint16_t type, uint32_t count, const void* values) {
    return TiffSetEntryValue(tag, type, count, values, &d->entries[slotIndex]);
}
uint16_t PutShort(RasterFileContext* d, int slotIndex, uint16_t tag, uint16_t v) {
    return Put(d, slotIndex, tag, kTiffShort, 1, &v);
}
uint16_t PutFloat(RasterFileContext* d, int slotIndex, uint16_t tag, float v) {
    return Put(d, slotIndex, tag, kTiffFloat, 1, &v);
}
// A count of SHORT values, or LONG when one of them does not fit.
uint16_t PutOffsets(RasterFileContext* d, int slotIndex, uint16_t tag, const std::vector<uint32_t>& values,
                    bool forceLong) {
    // One value above 65,535 turns the whole list into LONG, as a TIFF entry has a single type for
    // its values.
    const bool fits = !forceLong && std::all_of(values.begin(), values.end(), [](uint32_t v) { return v <= 0xFFFF; });
    if (fits) {
        std::vector<uint16_t> shorts(values.begin(), values.end());
        return Put(d, slotIndex, tag, kTiffShort, static_cast<uint32_t>(shorts.size()), shorts.data());
    }
    return Put(d, slotIndex, tag, kTiffLong, static_cast<uint32_t>(values.size()), values.data());
}

// Copies a present slot unchanged.
uint16_t CopySlot(const RasterFileContext& src, RasterFileContext* d, int slotIndex) {
    // An absent source tag counts as success, so the caller can request optional tags without
    // testing for them.
    if (!src.entries[slotIndex].present)
        return 0;
    return TiffCopyEntry(src, d, slotIndex);
}

// The compressing output of strips and tiles.
struct Output {
    // Used in a fixed order: set io and position, call Start once, then Unit for each strip or
    // tile. Offsets and counts grow together, one entry per unit in file order, and become the
    // directory's tables.
    const TiffIOContext* io = nullptr;
    uint32_t position = 8;
    uint16_t compression = 1;
    uint32_t rowBytes = 0;  // of one unit row (strip row or tile row)
    LzwEncoder lzw;
    std::vector<uint8_t> packed;
    std::vector<uint32_t> offsets, counts;

    // Frees the encoder on every way out of WriteImageRows, errors and exceptions included.
    ~Output() { LzwEncoderFree(&lzw); }

    uint16_t Start(uint16_t kind, uint32_t unitRowBytes, uint32_t unitBytes) {
        compression = kind;
        rowBytes = unitRowBytes;
        if (kind == kLzw)
            return LzwEncoderCreate(unitBytes, &lzw);
        // Room for the worst case of each row in a unit, plus one row more: a unit of 4 rows
        // reserves 5 times the bound of one row.
        if (kind == kPackBits)
            packed.resize(PackBitsBound(unitRowBytes) * (unitBytes / std::max<uint32_t>(unitRowBytes, 1) + 1));
        return 0;
    }

    uint16_t Write(const uint8_t* data, uint32_t size) {
        // An empty unit writes nothing but is still entered in both lists, which keeps them in
        // step with the units.
        if (size > 0) {
            uint32_t written = 0;
            if (const uint16_t status = io->proc(kTiffIOWrite, io->context, position, size,
                                                 const_cast<uint8_t*>(data), &written))
                return status;
        }
        offsets.push_back(position);
        counts.push_back(size);
        // TIFF offsets have 32 bits, so the sum is tested in 64 bits before position could wrap.
        if (uint64_t{position} + size > 0xFFFFFFFFu)
            return kRasterBadValue;
        position += size;
        return 0;
    }

    // One strip or tile of bytes (whole unit rows).
    uint16_t Unit(const uint8_t* data, uint32_t size) {
        if (compression == kLzw) {
            uint32_t length = 0;
            if (const uint16_t status = LzwEncodeStrip(&lzw, data, size, &length))
                return status;
            return Write(lzw.output, length);
        }
        if (compression == kPackBits) {
            uint8_t* out = packed.data();
            const uint8_t* in = data;
            // A packed run must not cross a row's end in TIFF, hence one row at a time. The calls
            // move in and out forward, and the distance out has covered is the packed size.
            for (uint32_t done = 0; done < size; done += rowBytes) {
                // Rows are packed one by one, in pieces of 16-bit counts.
                uint32_t left = std::min(rowBytes, size - done);
                // A row of 70,000 bytes is packed as 65,535 and then 4,465 bytes.
                while (left > 0) {
                    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(left, 0xFFFF));
                    // The room left is worked out afresh for each piece, so that PackBitsRows can
                    // refuse to run past the buffer.
                    const size_t room = packed.size() - static_cast<size_t>(out - packed.data());
                    if (!PackBitsRows(in, out, room, piece))
                        return kRasterBadValue;
                    left -= piece;
                }
            }
            return Write(packed.data(), static_cast<uint32_t>(out - packed.data()));
        }
        return Write(data, size);
    }
};

// The progress interval and report.
struct Progress {
    const TiffWriteParams* p = nullptr;
    uint32_t interval = 1, length = 1, done = 0;
    // Counts one written row and returns false when the callback asks to stop. Without a callback,
    // or between intervals, the answer is to go on.
    bool Step() {
        ++done;
        if (!p->progress.proc || done % interval != 0)
            return true;
        // Percent of the rows written: 50 of 200 gives 25. The 64-bit product keeps very tall
        // images from overflowing.
        return p->progress.proc(static_cast<int16_t>(uint64_t{done} * 100 / length), p->progress.data) != 0;
    }
};

uint16_t WriteImageRows(TiffWriteParams* p, uint32_t start, uint32_t* end, uint32_t* ifdOffset, uint32_t* subIfdPos,
                        uint64_t* imageBytes);

// One image; memory that cannot be had ends it with 0x4001.
uint16_t WriteImage(TiffWriteParams* p, uint32_t start, uint32_t* end, uint32_t* ifdOffset, uint32_t* subIfdPos,
                    uint64_t* imageBytes) {
    // Unwinding runs the destructors of the buffers, the encoder and the directory before the
    // exception becomes a status code.
    try {
        return WriteImageRows(p, start, end, ifdOffset, subIfdPos, imageBytes);
    } catch (const std::bad_alloc&) {
        return kRasterNoMemory;
    }
}

// Streams one image: plan, tables, rows into a band, full bands to Output, then the directory
// behind the pixel data. The end, directory and link positions are handed back only on success,
// while imageBytes and the written size are set as soon as the layout is known.
uint16_t WriteImageRows(TiffWriteParams* p, uint32_t start, uint32_t* end, uint32_t* ifdOffset, uint32_t* subIfdPos,
                        uint64_t* imageBytes) {
    RasterImageRecord* base = RasterImageOf(p->sourceImage);
    if (!base)
        return Bad();
    RasterFileContext* src = base;
    // The thumbnail starts from the sub-image if it was found and is loaded; otherwise src stays
    // the main image, thinned harder by the thumbnail's budget.
    if (p->reduced && p->subImage >= 0 && p->subImage < base->subImageCount && base->subImages[p->subImage])
        src = base->subImages[p->subImage];
    ImageLayout L;
    if (const uint16_t status = PlanLayout(*p, *src, &L))
        return status;
    *imageBytes = L.imageBytes;
    if (!p->reduced) {
        p->writtenWidth = L.width;
        p->writtenLength = L.length;
    }
    // Judged by the size written, not the source's, and settled before the directory is built,
    // which reserves the link entry on this flag.
    if (!p->reduced)
        p->thumbNeeded = L.imageBytes > p->thumbThreshold;
    GreyTables g;
    if (L.colourSamples == 1)
        BuildGreyTables(*p, *src, L, &g);

    // Rows in, one unit (strip or band of tiles) at a time.
    const uint32_t unitRows = L.tiles ? L.tileSide : L.rowsPerStrip;
    // For tiles the band is widened to whole tiles: an image 300 pixels wide with 96-pixel tiles
    // gets 4 x 96 = 384.
    const uint32_t bandWidth = L.tiles ? L.across * L.tileSide : L.width;
    const uint32_t bandRowBytes = static_cast<uint32_t>(RowBytesOf(bandWidth, L.bits, L.samples));
    const uint32_t tileRowBytes = L.tiles ? static_cast<uint32_t>(RowBytesOf(L.tileSide, L.bits, L.samples)) : 0;
    Output out;
    out.io = &p->destination;
    out.position = start;
    if (const uint16_t status = L.tiles ? out.Start(L.compression, tileRowBytes, tileRowBytes * L.tileSide)
                                        : out.Start(L.compression, L.rowBytes, L.rowBytes * L.rowsPerStrip))
        return status;
    std::vector<uint8_t> band(size_t{bandRowBytes} * unitRows, 0);
    const uint32_t srcRowBytes = static_cast<uint32_t>(RowBytesOf(L.srcWidth, L.srcBits, L.samples));
    std::vector<uint8_t> srcRow(srcRowBytes + 8), bytes(size_t{L.srcWidth} * L.samples + 8);
    std::vector<uint8_t> picked(size_t{bandWidth} * L.samples + 8);
    std::vector<uint8_t> tile(size_t{tileRowBytes} * L.tileSide);
    // 1-bit rows: the source bit of each written pixel through GatherBits.
    std::vector<uint8_t> advances, masks;
    // The quick path for 1-bit rows; GatherBits takes a 16-bit width, so wider images go through
    // the byte path.
    bool gather = L.bits == 1 && L.samples == 1 && L.width <= 0xFFFF;
    if (gather) {
        advances.resize(L.width);
        masks.resize(L.width);
        uint64_t previous = 0;
        for (uint32_t i = 0; i < L.width && gather; ++i) {
            // Written pixel i is source bit i x factor, stored as a step in bytes from the
            // previous pixel and a mask. With factor 3, pixel 2 is bit 6 of byte 0 and pixel 3 is
            // bit 9: step 1, mask 0x40.
            const uint64_t bit = uint64_t{i} * L.factor;
            const uint64_t advance = (bit >> 3) - previous;
            // A step that does not fit a byte, possible only with very large factors, drops the
            // whole image back to the byte path.
            if (advance > 255)
                gather = false;
            advances[i] = static_cast<uint8_t>(advance);
            masks[i] = static_cast<uint8_t>(0x80 >> (bit & 7));
            previous = bit >> 3;
        }
    }
    const int black = g.blackIndex;
    // Left, top, right, bottom, started inside out so that the first black pixel sets all four; a
    // right edge still at -1 means none was found.
    int64_t box[4] = {INT64_MAX, INT64_MAX, -1, -1};
    // Reports about once per 2,000 bytes written: every 20 rows for rows of 100 bytes, every row
    // once a row is longer than that.
    Progress progress{p, std::max<uint32_t>(1, 2000 / std::max<uint32_t>(L.rowBytes, 1)), L.length, 0};
    const uint16_t maxIn = static_cast<uint16_t>((1u << L.srcBits) - 1);
    const uint16_t maxOut = static_cast<uint16_t>((1u << L.bits) - 1);
    // With lowBits 3 the mask is 0xF8; from 8 on it is 0, which avoids an oversized shift.
    const uint8_t lowMask = static_cast<uint8_t>(p->lowBits >= 8 ? 0 : 0xFF << p->lowBits);

    uint32_t written = 0;
    // One-bit rows are all read for the black pixels' bounds, also those
    // below the last row written.
    const bool everyRow = L.srcBits == 1 && !p->plain;
    for (uint32_t srcY = 0; srcY < L.srcLength && (written < L.length || everyRow); ++srcY) {
        // Spreads the written rows over the full height: 11 source rows thinned to 3 give rows 0,
        // 3 and 7. As length is at most srcLength, these numbers strictly rise, so a source row is
        // written at most once.
        const uint32_t wanted = static_cast<uint32_t>(uint64_t{written} * L.srcLength / L.length);
        const bool selected = written < L.length && srcY == wanted;
        if (!selected && !(L.srcBits == 1 && !p->plain))
            continue;
        RasterFileReadRowBytes(p->source, src, srcY, 0, srcRowBytes, srcRow.data());
        if (L.srcBits == 1 && !p->plain && black >= 0) {
            // The black pixels' bounds, in the source's pixels.
            const uint8_t flip = black == 1 ? 0x00 : 0xFF;
            int64_t first = -1, last = -1;
            for (uint32_t b = 0; b < srcRowBytes; ++b) {
                // After the flip a set bit is a black pixel, whichever value black has. In the
                // last byte the bits past the width are cleared: with 13 pixels, 5 bits count and
                // the mask is 0xF8, so padding cannot widen the bounds.
                uint8_t v = static_cast<uint8_t>(srcRow[b] ^ flip);
                if (b == srcRowBytes - 1 && (L.srcWidth & 7))
                    v &= static_cast<uint8_t>(0xFF << (8 - (L.srcWidth & 7)));
                if (!v)
                    continue;
                for (int k = 0; k < 8; ++k)
                    if (v & (0x80 >> k)) {
                        const int64_t x = int64_t{b} * 8 + k;
                        if (first < 0)
                            first = x;
                        last = x;
                    }
            }
            if (first >= 0) {
                // One is added to the right and bottom edges, so that the box is half-open and its
                // size is a plain difference.
                box[0] = std::min(box[0], first);
                box[2] = std::max(box[2], last + 1);
                box[1] = std::min<int64_t>(box[1], srcY);
                box[3] = std::max<int64_t>(box[3], int64_t{srcY} + 1);
            }
        }
        // The row was read just for the bounds and must not reach the band or the progress count.
        if (!selected)
            continue;
        uint8_t* target = band.data() + size_t{written % unitRows} * bandRowBytes;
        if (gather) {
            // The band is used again for each unit, so the row is cleared of the previous unit's
            // bits first.
            std::memset(target, 0, bandRowBytes);
            GatherBits(srcRow.data(), target, static_cast<uint16_t>(L.width), advances.data(), masks.data());
        } else {
            // Samples to bytes, every factor-th pixel, to the written depth.
            const uint32_t srcSamples = L.srcWidth * L.samples;
            if (L.srcBits == 8)
                std::memcpy(bytes.data(), srcRow.data(), srcSamples);
            else
                UnpackSamplesToBytes(L.srcBits, srcSamples, srcRow.data(), bytes.data());
            std::fill(picked.begin(), picked.end(), 0);
            for (uint32_t i = 0; i < L.width; ++i)
                for (uint32_t s = 0; s < L.samples; ++s) {
                    // When the depth changes, the sample is rescaled with rounding: 200 at 8 bits
                    // becomes (200 x 15 + 127) / 255 = 12 at 4 bits.
                    uint32_t v = bytes[(size_t{i} * L.factor) * L.samples + s];
                    if (L.bits != L.srcBits)
                        v = (v * maxOut + maxIn / 2) / maxIn;
                    picked[size_t{i} * L.samples + s] = static_cast<uint8_t>(v);
                }
            if (L.tiles && bandWidth > L.width) {
                // The last tile column: the last pixel repeated.
                for (uint32_t i = L.width; i < bandWidth; ++i)
                    std::memcpy(&picked[size_t{i} * L.samples], &picked[size_t{L.width - 1} * L.samples], L.samples);
            }
            if (L.predict) {
                // The mask must come before the differencing: cutting bits from differences would
                // add up to a growing error along the row when it is decoded. AndBytes takes a
                // 16-bit count, so the loop below handles the bytes beyond it.
                AndBytes(static_cast<uint16_t>(std::min<size_t>(picked.size(), 0xFFFF)), lowMask, picked.data());
                if (picked.size() > 0xFFFF)
                    for (size_t k = 0xFFFF; k < picked.size(); ++k)
                        picked[k] &= lowMask;
                // Differenced within each tile (or the whole row).
                const uint32_t span = L.tiles ? L.tileSide : L.width;
                // Each tile is decoded on its own, so the differences start afresh at its left
                // edge; in strips the span is the whole row.
                for (uint32_t x = 0; x < bandWidth; x += span) {
                    uint8_t* at = picked.data() + size_t{x} * L.samples;
                    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(span, bandWidth - x));
                    switch (L.samples) {
                    case 1: PredictRow1(n, at); break;
                    case 3: PredictRow3(n, at); break;
                    case 4: PredictRow4(n, at); break;
                    default: PredictRow(n, L.samples, at); break;
                    }
                }
            }
            if (L.bits == 8)
                std::memcpy(target, picked.data(), bandRowBytes);
            else
                PackBytesToSamples(L.bits, bandWidth * L.samples, picked.data(), target);
        }
        // Gathered rows stop at the image's width, so the padding up to the tile edge is set here
        // on the packed bits.
        if (L.tiles && L.bits == 1 && bandWidth > L.width) {
            // 1-bit tiles: the last pixel repeated past the image.
            const bool on = (target[(L.width - 1) >> 3] >> (7 - ((L.width - 1) & 7))) & 1;
            for (uint32_t x = L.width; x < bandWidth; ++x) {
                if (on)
                    target[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                else
                    target[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            }
        }
        ++written;
        // The last unit may be short: 10 rows in units of 4 are sent out as 4, 4 and 2.
        const bool full = written % unitRows == 0 || written == L.length;
        if (full) {
            const uint32_t rows = written % unitRows == 0 ? unitRows : written % unitRows;
            if (!L.tiles) {
                if (const uint16_t status = out.Unit(band.data(), rows * L.rowBytes))
                    return status;
            } else {
                // The part of the last band below the image is zero.
                std::memset(band.data() + size_t{rows} * bandRowBytes, 0, size_t{unitRows - rows} * bandRowBytes);
                // Tiles go out from left to right, band after band downwards, which is the order
                // in which TIFF numbers its tile offsets.
                for (uint32_t c = 0; c < L.across; ++c) {
                    for (uint32_t r = 0; r < L.tileSide; ++r) {
                        const uint8_t* from = band.data() + size_t{r} * bandRowBytes;
                        // Tile sides are multiples of 16 (32 for 1 bit): every
                        // tile starts on a byte.
                        const uint64_t firstBit = uint64_t{c} * L.tileSide * L.bits * L.samples;
                        // With 32-pixel tiles of 1 bit, tile 2 starts at bit 64, that is byte 8,
                        // and each row copies 4 bytes.
                        std::memcpy(&tile[size_t{r} * tileRowBytes], from + firstBit / 8, tileRowBytes);
                    }
                    // Tiles are passed on at full size, those at the right and bottom edges too,
                    // unlike the last strip.
                    if (const uint16_t status = out.Unit(tile.data(), static_cast<uint32_t>(tile.size())))
                        return status;
                }
            }
        }
        // Stopping leaves the pixel data written so far in the destination, but no directory for
        // this image.
        if (!progress.Step())
            return static_cast<uint16_t>(p->cancelStatus);
    }
    if (written < L.length)
        return Bad();

    // The bounds.
    if (L.srcBits == 1 && !p->plain) {
        // With no black pixel the rectangle becomes the top left corner, at most 8 by 8 pixels, so
        // it is not empty.
        if (box[2] < 0) {
            p->rect[0] = p->rect[1] = 0;
            p->rect[2] = static_cast<int32_t>(std::min<uint32_t>(8, L.srcWidth));
            p->rect[3] = static_cast<int32_t>(std::min<uint32_t>(8, L.srcLength));
        } else {
            for (int k = 0; k < 4; ++k)
                p->rect[k] = static_cast<int32_t>(box[k]);
        }
    } else if (!p->reduced) {
        p->rect[0] = p->rect[1] = 0;
        p->rect[2] = static_cast<int32_t>(L.srcWidth);
        p->rect[3] = static_cast<int32_t>(L.srcLength);
    }

    // The directory.
    RasterFileContext d;
    RasterFileContextInit(&d);
    // Releases the values held by the directory entries on each return below, also when one of the
    // entries failed.
    struct Release {
        RasterFileContext* d;
        ~Release() { RasterFileContextRelease(d); }
    } release{&d};
    uint16_t status = 0;
    // Remembers the first failure and lets the rest of the list run; the result is tested once,
    // before anything of the directory is written.
    auto check = [&](uint16_t s) {
        if (s && !status)
            status = s;
    };
    const uint32_t subfile = p->reduced ? 1 : 0;
    check(Put(&d, slot::kNewSubfileType, 254, kTiffLong, 1, &subfile));
    // Both sides take the same type: if one of them exceeds 65,535, width and length are both
    // LONG.
    if (L.width <= 0xFFFF && L.length <= 0xFFFF) {
        check(PutShort(&d, slot::kImageWidth, 256, static_cast<uint16_t>(L.width)));
        check(PutShort(&d, slot::kImageLength, 257, static_cast<uint16_t>(L.length)));
    } else {
        check(Put(&d, slot::kImageWidth, 256, kTiffLong, 1, &L.width));
        check(Put(&d, slot::kImageLength, 257, kTiffLong, 1, &L.length));
    }
    // BitsPerSample needs one value per sample, so three 8-bit samples are written as 8, 8, 8.
    std::vector<uint16_t> depths(L.samples, L.bits);
    check(Put(&d, slot::kBitsPerSample, 258, kTiffShort, L.samples, depths.data()));
    check(PutShort(&d, slot::kCompression, 259, L.compression));
    check(PutShort(&d, slot::kPhotometric, 262, L.photometric));
    check(PutShort(&d, slot::kSamplesPerPixel, 277, L.samples));
    if (!L.tiles) {
        check(PutOffsets(&d, slot::kStripOffsets, 273, out.offsets, L.imageBytes > kShortOffsetsLimit || p->reduced));
        check(PutShort(&d, slot::kRowsPerStrip, 278, static_cast<uint16_t>(std::min<uint32_t>(L.rowsPerStrip, 0xFFFF))));
        check(PutOffsets(&d, slot::kStripByteCounts, 279, out.counts, false));
    }
    float resX = TiffFirstFloat(src->entries[slot::kXResolution], p->resX);
    float resY = TiffFirstFloat(src->entries[slot::kYResolution], p->resY);
    // Unless the source gives both resolutions, both are replaced by the configured ones, so a
    // file never mixes one of each.
    if (!src->resolutionGiven || !src->entries[slot::kXResolution].present ||
        !src->entries[slot::kYResolution].present) {
        resX = p->resX;
        resY = p->resY;
    }
    // Thinning by the factor lowers the resolution likewise, which keeps the printed size: 300
    // with factor 2 is written as 150.
    check(PutFloat(&d, slot::kXResolution, 282, resX / static_cast<float>(L.factor)));
    check(PutFloat(&d, slot::kYResolution, 283, resY / static_cast<float>(L.factor)));
    if (!g.colourMap.empty())
        check(Put(&d, slot::kColorMap, 320, kTiffShort, static_cast<uint32_t>(g.colourMap.size()), g.colourMap.data()));
    if (L.predict)
        check(PutShort(&d, slot::kPredictor, 317, 2));
    if (!p->plain) {
        if (!g.saved.empty())
            check(Put(&d, slot::kPrivateColorMap, 32770, kTiffShort, static_cast<uint32_t>(g.saved.size()),
                      g.saved.data()));
        check(PutFloat(&d, slot::kScreenAngle, 32772, TiffFirstFloat(src->entries[slot::kScreenAngle], 32767.0f)));
        check(PutFloat(&d, slot::kScreenFrequency, 32773, TiffFirstFloat(src->entries[slot::kScreenFrequency], 0.0f)));
        check(PutShort(&d, slot::kSpotKind, 32774,
                       src->entries[slot::kSpotKind].present
                           ? static_cast<uint16_t>(TiffFirstValue(src->entries[slot::kSpotKind]))
                           : 1));
        check(PutShort(&d, slot::kScreenMode, 32775, L.bits == 1 && g.pureBlackWhite ? 1 : 3));
        check(PutFloat(&d, 25, 32777, 0.0f));
        check(PutFloat(&d, 26, 32778, 50.0f));
        check(PutShort(&d, 27, 32779, 300));
        check(CopySlot(*src, &d, 30));  // 32782
    }
    check(CopySlot(*src, &d, 29));  // 32781
    if (L.tiles) {
        check(PutShort(&d, slot::kTileWidth, 322, static_cast<uint16_t>(L.tileSide)));
        check(PutShort(&d, slot::kTileLength, 323, static_cast<uint16_t>(L.tileSide)));
        check(Put(&d, slot::kTileOffsets, 324, kTiffLong, static_cast<uint32_t>(out.offsets.size()),
                  out.offsets.data()));
        check(PutOffsets(&d, slot::kTileByteCounts, 325, out.counts, false));
    }
    if (!p->plain && !g.greyMap.empty())
        check(Put(&d, slot::kGreyMap, 32771, kTiffShort, static_cast<uint32_t>(g.greyMap.size()), g.greyMap.data()));
    // The zero holds the place of the thumbnail's directory offset. TiffWriterWrite fills it in at
    // the position that comes back through subIfdPos.
    if (!p->reduced && p->thumbNeeded) {
        const uint32_t zero = 0;
        check(Put(&d, slot::kSubIfds, 330, kTiffLong, 1, &zero));
    }
    // Describes samples beyond the colour ones, for example the fourth sample of an RGB image with
    // four.
    if (L.samples > L.colourSamples)
        check(CopySlot(*src, &d, slot::kExtraSamples));
    for (int s = slot::kFirstAscii; s < slot::kFirstAscii + 10; ++s)
        check(CopySlot(*src, &d, s));
    check(CopySlot(*src, &d, slot::kIccProfile));
    if (status)
        return status;
    // The directory and its larger values follow the last strip or tile, and TiffWriteDirectory
    // moves position to the new end.
    uint32_t position = out.position;
    uint32_t directory = 0, link = 0;
    if (const uint16_t s = TiffWriteDirectory(p->destination, d.entries, &position, &directory, &link))
        return s;
    *end = position;
    *ifdOffset = directory;
    *subIfdPos = link;
    return 0;
}

}  // namespace

// The defaults of TiffWriteParams hold until they are set. On success the caller owns the handle
// and must give it to TiffWriterDispose; on failure the output stays null.
uint16_t TiffWriterCreate(Handle library, Handle* parameters) {
    *parameters = nullptr;
    Handle handle = nullptr;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof(TiffWriteParams), &handle, &data))
        return status;
    auto* p = new (data) TiffWriteParams;
    p->library = library;
    *parameters = handle;
    return 0;
}

// Values are copied during the call, but what the copied progress and I/O structures point to must
// live as long as it is used. An unknown id is ignored and returns 0.
uint16_t TiffWriterSet(Handle parameters, int16_t id, const void* value) {
    TiffWriteParams* p = Params(parameters);
    if (!p)
        return kRasterLockFailed;
    // Opening uses the source, type, page, user data and callback, so these must be set
    // beforehand. Both requests carry no value and are therefore handled before the null test.
    if (id == tiffw::kOpenSource)
        return OpenSource(p);
    if (id == tiffw::kCloseSource) {
        CloseSource(p);
        return 0;
    }
    if (!value)
        return Bad();
    switch (id) {
    case tiffw::kPlain: p->plain = U32(value); return 0;
    case tiffw::kKeepDepth: p->keepDepth = U32(value); return 0;
    case tiffw::kBudget: p->budget = U32(value); return 0;
    case tiffw::kCompression: p->compression = U32(value); return 0;
    case tiffw::kPredictor: p->predictor = U32(value); return 0;
    case tiffw::kLowBits: p->lowBits = U32(value); return 0;
    case tiffw::kTiled: p->tiled = U32(value); return 0;
    case tiffw::kProgress: p->progress = *static_cast<const TiffWriteProgress*>(value); return 0;
    case tiffw::kResolutionX:
    case tiffw::kResolutionY: {
        float v;
        std::memcpy(&v, value, 4);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (!(v > 0.0f))
            return Bad();
        (id == tiffw::kResolutionX ? p->resX : p->resY) = v;
        return 0;
    }
    case tiffw::kThumbnailThreshold: p->thumbThreshold = U32(value); return 0;
    case tiffw::kThumbnailBudget: p->thumbBudget = U32(value); return 0;
    case tiffw::kThumbnailCompression: p->thumbCompression = U32(value); return 0;
    case tiffw::kCancelStatus: p->cancelStatus = U32(value); return 0;
    case tiffw::kSource: p->source = *static_cast<const TiffIOContext*>(value); return 0;
    case tiffw::kDestination: p->destination = *static_cast<const TiffIOContext*>(value); return 0;
    case tiffw::kSourceType: p->sourceType = U32(value); return 0;
    case tiffw::kUserData: p->userData = *static_cast<void* const*>(value); return 0;
    case tiffw::kCallback: p->callback = *static_cast<const RasterClientProc*>(value); return 0;
    case tiffw::kPage: p->page = static_cast<int32_t>(U32(value)); return 0;
    default: return 0;
    }
}

// Ids 51 to 55 give results of the last write, and 101 to 127 are passed on to the open source
// image. Another id returns 0 and leaves the buffer untouched.
uint16_t TiffWriterGet(Handle parameters, int16_t id, void* buffer, size_t size) {
    TiffWriteParams* p = Params(parameters);
    if (!p)
        return kRasterLockFailed;
    if (id >= 51 && id <= 55) {
        // The size must match exactly: 16 bytes for the four edges of the rectangle, 4 for the
        // other results.
        const size_t need = id == tiffw::kRectangle ? 16 : 4;
        if (!buffer || size != need)
            return Bad();
        uint32_t v = 0;
        switch (id) {
        case tiffw::kImageBytes: v = p->imageBytes; break;
        case tiffw::kBytesWritten: v = p->bytesWritten; break;
        case tiffw::kRectangle: std::memcpy(buffer, p->rect, 16); return 0;
        default: break;
        }
        std::memcpy(buffer, &v, 4);
        return 0;
    }
    if (id >= 101 && id <= 127) {
        if (!p->sourceImage)
            return Bad();
        return RasterGetAttribute(p->sourceImage, id, buffer, size);
    }
    return 0;
}

// Needs an opened source and a destination. Writes the main image from byte 8, then the header in
// front of it, then the thumbnail if one is due.
uint16_t TiffWriterWrite(Handle parameters) {
    TiffWriteParams* p = Params(parameters);
    if (!p)
        return kRasterLockFailed;
    if (!p->sourceImage || !p->destination.proc)
        return Bad();
    // Both flags may be left from an earlier write with the same parameters.
    p->thumbNeeded = false;
    p->reduced = false;
    uint32_t end = 0, ifd = 0, subIfdPos = 0;
    uint64_t bytes = 0;
    if (const uint16_t status = WriteImage(p, 8, &end, &ifd, &subIfdPos, &bytes))
        return status;
    // Byte order mark, the number 42 and the directory's offset, lowest byte first: 0x00012345 is
    // stored as 45 23 01 00.
    const uint8_t header[8] = {'I', 'I', 42, 0, static_cast<uint8_t>(ifd), static_cast<uint8_t>(ifd >> 8),
                               static_cast<uint8_t>(ifd >> 16), static_cast<uint8_t>(ifd >> 24)};
    if (const uint16_t status = TiffWriteValues(p->destination, 0, 8, kTiffByte, header))
        return status;
    p->ifdOffset = ifd;
    p->imageBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    if (p->thumbNeeded && subIfdPos != 0) {
        // The thumbnail: the reduced sub-image (or the image) under its own
        // budget and compression.
        TiffWriteParams saved = *p;
        // Switches the same block to the thumbnail's budget, compression and source; WriteImage
        // needs no separate parameters for it.
        p->reduced = true;
        if (p->thumbCompression != kLzw)
            p->predictor = 0;
        uint32_t thumbEnd = 0, thumbIfd = 0, unused = 0;
        uint64_t thumbBytes = 0;
        // A 1-bit thumbnail finds bounds of its own, in the sub-image's pixels, and would
        // overwrite the main image's rectangle.
        const int32_t mainRect[4] = {p->rect[0], p->rect[1], p->rect[2], p->rect[3]};
        // Starts on an even offset: an end of 1,001 is moved to 1,002.
        const uint16_t status = WriteImage(p, end + (end & 1), &thumbEnd, &thumbIfd, &unused, &thumbBytes);
        const uint32_t predictor = saved.predictor;
        // Restored before the status is looked at, so a failed thumbnail does not leave the block
        // in reduced mode.
        p->reduced = false;
        p->predictor = predictor;
        std::memcpy(p->rect, mainRect, sizeof mainRect);
        if (status)
            return status;
        // Replaces the zero in the main directory, now that the thumbnail's directory has a
        // position.
        if (const uint16_t s = TiffWriteValues(p->destination, subIfdPos, 1, kTiffLong, &thumbIfd))
            return s;
        end = thumbEnd;
    }
    // A file position, so the header and the thumbnail are included.
    p->bytesWritten = end;
    return 0;
}

// The source is closed first, as its handle is kept in the block that is destroyed next. The
// parameter handle must not be used afterwards.
uint16_t TiffWriterDispose(Handle parameters) {
    TiffWriteParams* p = Params(parameters);
    if (!p)
        return kRasterLockFailed;
    CloseSource(p);
    p->~TiffWriteParams();
    ReleaseHandleBuffer(parameters);
    return 0;
}

namespace {

struct ConvertState {
    bool cancelled = false;
};

// The cancelled flag stays set once raised, so the caller can tell a user's stop from a failure
// whatever status the writer returns.
int16_t TiffConvertProgress(int16_t, void* data) {
    auto* state = static_cast<ConvertState*>(data);
    if (UserAbortRequested())
        state->cancelled = true;
    return state->cancelled ? 0 : 1;
}

}  // namespace

// Errors leave through Raise, so the clean-up is tied to guard objects on the stack. info may be
// null; a null resolution keeps the writer's default of 72.
void ConvertImageToTiff(MStream* source, MStream* destination, uint32_t fileType, uint32_t budget,
                        const Fixed* resolution, bool useBounds, RasterImageInfo* info) {
    // Only a stream that was closed on entry is opened and closed here; one already open stays
    // open for its owner.
    const bool openSource = !source->IsOpen();
    const bool openDestination = !destination->IsOpen();
    if (openSource)
        source->Open(kStreamRead);
    struct Closer {
        MStream* s;
        bool on;
        ~Closer() {
            if (on)
                s->Close();
        }
    } closeSource{source, openSource};
    if (openDestination)
        destination->Open(kStreamWrite);
    Closer closeDestination{destination, openDestination};

    Handle params = nullptr;
    if (const uint16_t status = TiffWriterCreate(nullptr, &params))
        Raise(status ? status : -108);
    // Declared after both stream guards and so destroyed before them: the writer closes its source
    // image while the source stream is still open.
    struct Disposer {
        Handle h;
        ~Disposer() { TiffWriterDispose(h); }
    } dispose{params};
    const TiffIOContext in = StreamIO(source), out = StreamIO(destination);
    ConvertState state;
    const TiffWriteProgress progress{&TiffConvertProgress, &state};
    TiffWriterSet(params, tiffw::kProgress, &progress);
    TiffWriterSet(params, tiffw::kSource, &in);
    TiffWriterSet(params, tiffw::kDestination, &out);
    TiffWriterSet(params, tiffw::kSourceType, &fileType);
    TiffWriterSet(params, tiffw::kBudget, &budget);
    if (resolution) {
        const float dpi = static_cast<float>(FixedToDouble(*resolution));
        TiffWriterSet(params, tiffw::kResolutionX, &dpi);
        TiffWriterSet(params, tiffw::kResolutionY, &dpi);
    }
    // Comes after the settings above, because opening already uses the source and its type.
    uint16_t status = TiffWriterSet(params, tiffw::kOpenSource, nullptr);
    if (status == 0)
        status = TiffWriterWrite(params);
    // Tested before the status, since a cancelled write returns a nonzero status too and would be
    // raised as a failure.
    if (state.cancelled)
        Raise(0);
    // The code is read as a signed 16-bit number: 0xFF94 is -108 and is raised as it stands, while
    // a positive one such as 0x4001 becomes 14.
    if (status != 0)
        Raise(static_cast<int16_t>(status) > 0 ? 14 : static_cast<int16_t>(status));
    int32_t rect[4] = {};
    TiffWriterGet(params, tiffw::kRectangle, rect, sizeof rect);
    TiffWriterSet(params, tiffw::kCloseSource, nullptr);
    const TiffWriteParams* p = Params(params);
    // Checks the written size, not the source's, and does so after the file has been written.
    if (p->writtenWidth > 32767 || p->writtenLength > 32767)
        Raise(14);
    if (info) {
        // Reads the description from the source again, so the crop below is in source pixels, the
        // same units as rect.
        if (ReadRasterImageInfo(in, fileType, info) != 0)
            Raise(14);
        // Turns edges into an origin and a size: a rectangle of 10, 20, 110, 70 gives left 10, top
        // 20, width 100 and height 50.
        if (useBounds) {
            info->crop.left = static_cast<uint16_t>(rect[0]);
            info->crop.top = static_cast<uint16_t>(rect[1]);
            info->crop.visibleWidth = static_cast<uint16_t>(rect[2] - rect[0]);
            info->crop.visibleHeight = static_cast<uint16_t>(rect[3] - rect[1]);
        } else {
            info->crop.left = info->crop.top = 0;
            info->crop.visibleWidth = info->crop.fullWidth;
            info->crop.visibleHeight = info->crop.fullHeight;
        }
    }
}

}  // namespace iw
