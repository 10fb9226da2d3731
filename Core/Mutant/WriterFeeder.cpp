/*
 * Feeds the picture of a document, or of one of its pages, to a pixel receptor through the table
 * of a component reader. NewWriterFeeder makes the instance and gives it references to the
 * document and page; Deliver then runs FeedPixels, which measures the area, settles format and row
 * order with the receptor, and sends header, rows and end. The rows come from RenderBand, which
 * has the installed renderer draw enlarged BMP pictures and averages them down to output pixels.
 * SetWriterFeederRenderer has to run before the first feed, since without a renderer a band fails
 * as out of memory.
 */
#include "Core/Mutant/WriterFeeder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ExportFlag.h"
#include "Core/Db/Pages.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Math/FixedMath.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace writerfeeder_detail {

// The header has to stay the first member: the instance functions and InstanceOf get a pointer to
// the header and cast it to the whole record.
struct Instance {
    PexInstanceHeader header;
    Object* document;  // one reference, or null
    Object* page;      // the page exported, one reference, or null for the whole document
};

FeederRenderer& Renderer() {
    static FeederRenderer renderer = nullptr;
    return renderer;
}

HostInterfaceObject* Obj(IPexReader* self) {
    return static_cast<HostInterfaceObject*>(static_cast<void*>(self));
}
Instance* InstanceOf(IPexReader* self) {
    return reinterpret_cast<Instance*>(Obj(self)->owner);
}

// A band buffer aims at this many bytes.
constexpr int64_t kBandBytes = 500000;
// Bands of more rows than this are drawn in sub-bands.
constexpr int32_t kOneBandRows = 10;
constexpr int32_t kMaxOversampling = 4;

void PutLE32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16), at[3] = uint8_t(v >> 24);
}
void PutLE16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v), at[1] = uint8_t(v >> 8);
}
// Does no bounds check of its own. ParseDib first makes sure of 54 bytes, and its highest read
// here ends at byte 37.
int32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// A rendered BMP file, checked: its rows lie inside the bytes.
struct Dib {
    const uint8_t* rows = nullptr;  // the first stored row (the bottom one)
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// False for bytes that are not a 24-bit BMP whose rows fit.
bool ParseDib(const std::vector<uint8_t>& file, Dib* out) {
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the field reads below
    // stay inside the vector.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        return false;
    const int32_t offset = LE32(file, 10);
    const int32_t width = LE32(file, 18);
    const int32_t rawHeight = LE32(file, 22);
    const int32_t bpp = int32_t(uint32_t(file[28]) | uint32_t(file[29]) << 8);
    const int32_t imageSize = LE32(file, 34);
    // INT32_MIN is refused because it has no positive counterpart, so the negation below would
    // overflow.
    if (bpp != 24 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || offset < 54)
        return false;
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    // Without an image size the rows are padded to four bytes, as every
    // BMP's rows are.
    const int64_t stride = imageSize > 0 ? imageSize / height : (int64_t{width} * 3 + 3) / 4 * 4;
    // The sum is done in 64 bits so that large header values cannot wrap and pass the test. A
    // width of 5 needs 15 bytes a row, which the padding above makes 16.
    if (stride < int64_t{width} * 3 || uint64_t(offset) + uint64_t(stride) * uint64_t(height) > file.size())
        return false;
    out->rows = file.data() + offset;
    out->width = width;
    out->height = height;
    out->stride = int32_t(stride);
    return true;
}

// The weights of one side of the box for each factor.
constexpr int32_t kWeights[kMaxOversampling + 1][kMaxOversampling] = {
    {1}, {1}, {1, 1}, {1, 2, 1}, {1, 2, 2, 1}};

// Walks a DIB as the fill does: stored rows from the first upward in steps
// of s, the destination row from first down, while both last; per column
// the box at (stored row, 3 s x). Columns the DIB is too narrow for are
// left alone.
template <class F>
void WalkBoxes(const Dib& dib, int32_t s, int32_t columns, int32_t firstDest, F&& pixel) {
    // Stored rows run from the bottom of the picture up, so the destination row counts down. With
    // s = 2, a DIB of 6 rows and firstDest 2, stored rows 0, 2 and 4 start the boxes for
    // destination rows 2, 1 and 0.
    const int32_t usable = std::min(columns, dib.width / s);
    int32_t dest = firstDest;
    for (int32_t y = 0; dest >= 0 && y + s <= dib.height; y += s, --dest)
        for (int32_t x = 0; x < usable; ++x)
            pixel(dest, x, BoxFilterSum(dib.rows + size_t(y) * size_t(dib.stride) + size_t(3 * s * x), dib.stride, s));
}

// Works on a copy of the pass, so the caller can change the draw mode and use the same pass again.
// A missing renderer raises like a failed allocation, which RenderBand turns into an empty buffer
// or a skipped alpha pass.
std::vector<uint8_t> Render(Object* header, const FeederPass& pass) {
    FeederRenderer renderer = Renderer();
    if (!renderer)
        Raise(err::kMemory);
    FeederPass p = pass;
    p.header = header;
    return renderer(p);
}

// --- The interface

PexResult Query(IPexReader* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
// Raises two counts, the owning instance's and the interface's own, and answers the latter. The
// owner is what holds the document and page, so it has to live as long as the interface is in use.
uint32_t AddRef(IPexReader* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
uint32_t Release(IPexReader* self) {
    return HostInterfaceRelease(self);
}

PexResult FormatCount(IPexReader*, int32_t* count) {
    if (count)
        *count = 1;
    return 0;
}
PexResult Format(IPexReader*, int32_t index, PexGuid* format) {
    if (index != 0 || !format)
        return PEX_E_MISSING;
    *format = PexFMT_Pixels;
    return 0;
}
PexResult Nothing1(IPexReader*, intptr_t) {
    return 0;
}
// Asks the translation services for a dictionary factory and the factory for a dictionary, whose
// reference passes to the caller. The out pointer is cleared first, so it is null after each
// failure below.
PexResult NewSettings(IPexReader* self, IPexDictionary** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    IPexCallback* callback = InstanceOf(self)->header.callback;
    if (!callback)
        return PEX_E_MISSING;
    void* made = nullptr;
    const PexResult r =
        callback->vtbl->CreateInstance(callback, &PexCLSID_TranslationServices, &PexIID_IPexDictFactory, &made);
    if (r)
        return r;
    auto* factory = static_cast<IPexDictFactory*>(made);
    IPexDictionary* dictionary = nullptr;
    const PexResult d = factory->vtbl->NewDictionary(factory, &dictionary);
    // A factory may fail and still have set the pointer; that dictionary is released here so the
    // caller gets either a result of 0 or null.
    if (d) {
        if (dictionary)
            dictionary->vtbl->Release(dictionary);
        dictionary = nullptr;
    }
    *out = dictionary;
    factory->vtbl->Release(factory);
    return d;
}
// The number in the names of the Refuse functions is their zero-based slot in kTable. Those with
// an out value clear it, so a caller that ignores the result reads zero.
PexResult Refuse9(IPexReader*, intptr_t, intptr_t* out) {
    if (out)
        *out = 0;
    return PEX_E_MISSING;
}
PexResult Nothing2(IPexReader*, intptr_t, intptr_t) {
    return 0;
}
PexResult Refuse11(IPexReader*, intptr_t* out) {
    if (out)
        *out = 0;
    return PEX_E_MISSING;
}
PexResult Refuse12(IPexReader*, intptr_t, intptr_t, intptr_t* out) {
    if (out)
        *out = 0;
    return PEX_E_MISSING;
}
PexResult Refuse13(IPexReader*, intptr_t) {
    return PEX_E_MISSING;
}
PexResult Deliver(IPexReader* self, void* receptor, const PexGuid* format) {
    if (!receptor || !format || std::memcmp(format, &PexFMT_Pixels, sizeof(PexGuid)) != 0)
        return PEX_E_MISSING;
    // Exceptions are turned into results here so that none leaves through the component table.
    try {
        return FeedPixels(InstanceOf(self)->document, static_cast<PexPixelReceptor*>(receptor),
                          InstanceOf(self)->page);
    } catch (const ExceptionRec& e) {
        // A raised code of 0 means a cancel, but as a result 0 would read as success, so it is
        // given its own code.
        return e.code() == 0 ? PEX_E_CANCELLED : PexResult(e.code());
    } catch (...) {
        return PEX_E_OUTOFMEMORY;
    }
}

// Slots are filled by position, so the order has to follow IPexReaderVtbl. Nothing1 and
// NewSettings each serve two neighbouring slots.
const IPexReaderVtbl kTable = {Query,    AddRef,   Release,  FormatCount, Format,   Nothing1, Nothing1, NewSettings,
                               NewSettings, Refuse9, Nothing2, Refuse11,    Refuse12, Refuse13, Deliver};

PexResult Create(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kTable, out);
}
const HostInterfaceRecord kInterfaces[] = {
    {&PexIID_IPexReader, Create, "CIwVobWriterFeeder_IPexReader"},
};

// The feed's end with a result (step 10 of the feed): the flag cleared; a
// receptor that has all it needs is ended, and its end's answer handled the
// same way.
PexResult Finish(PexPixelReceptor* receptor, PexResult result) {
    SetExportInProgress(false);
    // A receptor may answer PEX_E_EOF from Row to say it needs no more rows; End is then called
    // and its own answer tested again. Any other result passes straight through, so after an error
    // End is not called.
    while (result == PEX_E_EOF) {
        PollAbortShowBusy();
        result = receptor->vtbl->End(receptor);
    }
    return result;
}

}  // namespace writerfeeder_detail

void SetWriterFeederRenderer(FeederRenderer renderer) {
    writerfeeder_detail::Renderer() = renderer;
}

std::span<const HostInterfaceRecord> WriterFeederInterfaces() {
    return writerfeeder_detail::kInterfaces;
}

uint32_t WriterFeederInstanceSize() {
    return uint32_t(sizeof(writerfeeder_detail::Instance));
}

// Both pointers have to be null before NewWriterFeeder or the destroy function runs, because each
// releases whatever it finds there.
PexResult WriterFeederInstanceInit(PexInstanceHeader* instance) {
    reinterpret_cast<writerfeeder_detail::Instance*>(instance)->document = nullptr;
    reinterpret_cast<writerfeeder_detail::Instance*>(instance)->page = nullptr;
    return 0;
}

void WriterFeederInstanceDestroy(PexInstanceHeader* instance) {
    if (Object* document = std::exchange(reinterpret_cast<writerfeeder_detail::Instance*>(instance)->document, nullptr))
        document->Release();
    if (Object* page = std::exchange(reinterpret_cast<writerfeeder_detail::Instance*>(instance)->page, nullptr))
        page->Release();
}

PexResult NewWriterFeeder(Object* header, IPexReader** out, Object* page) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    PexSession* session = GetModletSession();
    if (!session)
        return PEX_E_MISSING;
    void* made = nullptr;
    // Nothing has been retained yet at this point, so a failure can return without undoing
    // anything.
    if (PexResult r = PexCreateInstance(session, &PexCLSID_WriterFeeder, &PexIID_IPexReader, &made))
        return r;
    auto* reader = static_cast<IPexReader*>(made);
    // The instance takes its own reference and gives it back in WriterFeederInstanceDestroy; the
    // caller's reference is untouched.
    if (header)
        header->Retain();
    if (Object* before = std::exchange(writerfeeder_detail::InstanceOf(reader)->document, header))
        before->Release();
    if (page)
        page->Retain();
    if (Object* before = std::exchange(writerfeeder_detail::InstanceOf(reader)->page, page))
        before->Release();
    *out = reader;
    return 0;
}

// Picks the area from the page if one is given, else from the selection of the current document
// when its switch is on, else from the clipboard block of the header. The pixel size follows from
// that area and the resolution.
ExportArea ComputeExportArea(Object* header, int32_t resolution, Object* page) {
    ExportArea out;
    FixedRect area = kEmptyFixedRect;
    bool fromSelection = false;
    if (page) {
        // A page exported on its own covers the artwork on that page only,
        // clipped to its bleed; a page with nothing on it is exported as
        // the blank page rather than as a one-point picture.
        PageContentBounds(header, page, &area);
        // Only an inverted rectangle counts as a page with nothing on it; one of zero width or
        // height is kept and widened to one point in the size computation below.
        if (area.x0 > area.x1 || area.y0 > area.y1)
            area = PageGetRect(page);
        // Also set for a page, where it serves only to skip the clipboard block below.
        fromSelection = true;
    } else if (DocMan* current = GetCurrentDocMan()) {
        List* selection = current->GetSelection();
        if (current->GetHeader() && (current->GetSnapSwitches() & 0x4000) && selection && selection->Count() > 0) {
            fromSelection = true;
            for (int32_t i = 0; i < selection->Count(); ++i) {
                auto* e = ObjectCast<Element>(selection->At(i));
                FixedRect box{};
                if (e && e->GetBBox(3, &box))
                    FixedRectUnion(area, box, area);
            }
        }
    }
    if (!fromSelection) {
        if (Block* block = ClipboardBlock(header)) {
            // In points the limit runs from -36, half an inch outside the origin, to 16128, which
            // is 224 inches.
            const FixedRect limit{-36 * kFixedOne, -36 * kFixedOne, 16128 * kFixedOne, 16128 * kFixedOne};
            block->GetElementBounds(true, true, true, &area, &limit);
        }
    }
    out.area = area;
    // At least one point a side is assumed, so an empty or inverted area still gives a positive
    // size. A width of 612 points at resolution 150 gives 150 * 612 / 72 = 1275 columns. The area
    // returned is not widened.
    const double width = std::max(1.0, FixedToDouble(area.x1) - FixedToDouble(area.x0));
    const double height = std::max(1.0, FixedToDouble(area.y1) - FixedToDouble(area.y0));
    out.columns = std::max<int32_t>(1, FixedToInt(DoubleToFixed(resolution * width / 72.0)));
    out.rows = std::max<int32_t>(1, FixedToInt(DoubleToFixed(resolution * height / 72.0)));
    return out;
}

BoxSums BoxFilterSum(const uint8_t* box, int32_t stride, int32_t s) {
    using writerfeeder_detail::kWeights;
    // The clamp keeps s inside kWeights. The caller has to provide s rows of 3 * s bytes from the
    // box's start.
    s = std::clamp(s, 1, writerfeeder_detail::kMaxOversampling);
    BoxSums out;
    out.total = 0;
    for (int32_t dy = 0; dy < s; ++dy) {
        const uint8_t* row = box + size_t(dy) * size_t(stride);
        for (int32_t dx = 0; dx < s; ++dx) {
            // The weight is the product of the row's and the column's. For s = 3 the side 1, 2, 1
            // gives the corners 1, the centre 4 and a total of 16; for s = 4 the total is 36.
            const uint32_t w = uint32_t(kWeights[s][dy] * kWeights[s][dx]);
            out.blue += w * row[3 * dx];
            out.green += w * row[3 * dx + 1];
            out.red += w * row[3 * dx + 2];
            out.total += w;
        }
    }
    return out;
}

// Swaps the BMP's blue, green, red order to red, green, blue. The division cuts: three white
// samples and one black with equal weights give 765 / 4 = 191. The total must not be zero, which
// BoxFilterSum sees to.
void DownsamplePixel(const BoxSums& sums, uint8_t* pixel) {
    pixel[0] = uint8_t(sums.red / sums.total);
    pixel[1] = uint8_t(sums.green / sums.total);
    pixel[2] = uint8_t(sums.blue / sums.total);
}

// Reads coverage as dark on white: a white box gives alpha 0, a black one 255. The colour pass has
// to have filled the pixel first, as unmultiplying changes those values in place.
void AlphaFromCoverage(const BoxSums& coverage, bool unmultiply, uint8_t* pixel) {
    const uint32_t mean = (coverage.red + coverage.green + coverage.blue) / (3 * coverage.total);
    const int32_t alpha = 255 - int32_t(std::min<uint32_t>(mean, 255));
    pixel[3] = uint8_t(alpha);
    // Takes out the white the colours were blended with. With alpha 128 the white share is 127, so
    // a value of 191 becomes 64 * 255 / 128, cut to 127. Alpha 0 is left out because it would
    // divide by zero.
    if (unmultiply && alpha != 0) {
        const double e = alpha / 255.0;
        for (int c = 0; c < 3; ++c)
            pixel[c] = uint8_t(std::clamp((pixel[c] - (1.0 - e) * 255.0) / e, 0.0, 255.0));
    }
}

// Multiplies the alpha already in the pixel, so it has to follow AlphaFromCoverage. Here white
// keeps the alpha and black clears it: a mean of 51 turns alpha 200 into 40.
void ScaleAlphaByBackground(const BoxSums& background, uint8_t* pixel) {
    const uint32_t mean = (background.red + background.green + background.blue) / (3 * background.total);
    pixel[3] = uint8_t(std::clamp(mean / 255.0 * pixel[3], 0.0, 255.0));
}

// Closes up 4-byte pixels to 3 bytes in place. Going left to right keeps unread pixels intact, and
// memmove is needed because pixel 1 moves from byte 4 to byte 3 over itself. The row keeps its
// length, with old bytes left at its end.
void PackRGBRow(uint8_t* row, int32_t columns) {
    for (int32_t x = 1; x < columns; ++x)
        std::memmove(row + 3 * x, row + 4 * x, 3);
}

std::vector<uint8_t> FeederImageHeader(int32_t rows, int32_t columns, int32_t resolution, int32_t format) {
    using namespace writerfeeder_detail;
    std::vector<uint8_t> h(PEX_IMAGE_HEADER_SIZE, 0);
    PutLE32(&h[PEX_IH_ROWS], uint32_t(rows));
    PutLE32(&h[PEX_IH_COLUMNS], uint32_t(columns));
    PutLE32(&h[PEX_IH_XRES], uint32_t(resolution));
    PutLE32(&h[PEX_IH_YRES], uint32_t(resolution));
    // The row length stays 4 bytes a column for the 3-sample format too, matching the unshortened
    // rows that FeedPixels sends.
    PutLE32(&h[PEX_IH_ROWBYTES], uint32_t(4 * columns));
    PutLE32(&h[PEX_IH_FORMAT], uint32_t(format));
    PutLE16(&h[PEX_IH_SAMPLES], format == 1 ? 4 : 3);
    PutLE16(&h[PEX_IH_BITS], 8);
    return h;
}

// Draws one band into a buffer whose row 0 is the top of the picture, working from the band's
// lower edge y0 upward. An empty result means failure, which cannot be mistaken for success
// because rows and columns have to be positive.
std::vector<uint8_t> RenderBand(Object* header, int32_t s, int32_t resolution, int32_t rowBytes, int32_t rows,
                                int32_t columns, int32_t format, const FixedRect& band, bool* cancelled) {
    using namespace writerfeeder_detail;
    if (cancelled)
        *cancelled = false;
    s = std::clamp(s, 1, kMaxOversampling);
    std::vector<uint8_t> buffer;
    try {
        if (rows <= 0 || columns <= 0 || rowBytes < 4 * columns)
            Raise(err::kMemory);
        try {
            buffer.assign(size_t(rowBytes) * size_t(rows), 0);
        } catch (const std::bad_alloc&) {
            Raise(err::kMemory);
        }
        // Oversampling makes the pictures larger, so taller bands are split into 2, 4, 8 or 16
        // parts for factors 1 to 4. For 45 rows and s = 2 there are three parts of 11 rows, and
        // the last takes the remaining 12.
        const int32_t count = rows > kOneBandRows ? (1 << s) : 1;
        const int32_t each = rows / count;
        const Fixed bandHeight = band.y1 - band.y0;
        const Fixed passResolution = DoubleToFixed(double(s) * resolution);
        Fixed top = band.y0;
        int32_t done = 0;
        for (int32_t k = 0; k < count; ++k) {
            const bool last = k == count - 1;
            const int32_t n = last ? rows - done : each;
            // A factor of 4 over a band of 11 to 15 rows leaves sub-bands
            // of no rows: they draw nothing.
            if (n <= 0)
                continue;
            FeederPass pass;
            pass.resolution = passResolution;
            // The upper edge is worked out from the band's start and the rows done so far, so
            // rounding does not add up from part to part. The product is taken in 64 bits because
            // 65536 times a row count can exceed 32 bits.
            pass.rect = FixedRect{band.x0, top,
                                  band.x1,
                                  last ? band.y1
                                       : Fixed(band.y0 + FixedMul(bandHeight, Fixed((int64_t{done + n} * 65536) / rows)))};
            pass.width = s * columns;
            pass.height = s * n;
            // Despite its name, top holds the lower edge of the next part; starting it where this
            // one ends leaves no gap or overlap.
            top = pass.rect.y1;
            const int32_t firstDest = rows - done - 1;
            // Colour pass: a failure here fails the band.
            pass.drawMode = 5;
            const std::vector<uint8_t> colour = Render(header, pass);
            Dib dib;
            if (colour.empty() || !ParseDib(colour, &dib))
                Raise(err::kMemory);
            WalkBoxes(dib, s, columns, firstDest, [&](int32_t row, int32_t x, const BoxSums& sums) {
                DownsamplePixel(sums, buffer.data() + size_t(row) * size_t(rowBytes) + size_t(4 * x));
            });
            // The buffer starts as zeros, so if the coverage pass fails alpha stays 0. If only the
            // background pass fails, the alpha from coverage stands.
            if (format == 1) {
                try {
                    const bool unmultiply = GetPrefBool("VOBAlphaUnmultiplied");
                    pass.drawMode = 4;
                    const std::vector<uint8_t> coverage = Render(header, pass);
                    if (coverage.empty() || !ParseDib(coverage, &dib))
                        Raise(err::kMemory);
                    WalkBoxes(dib, s, columns, firstDest, [&](int32_t row, int32_t x, const BoxSums& sums) {
                        AlphaFromCoverage(sums, unmultiply,
                                          buffer.data() + size_t(row) * size_t(rowBytes) + size_t(4 * x));
                    });
                    if (GetPrefBool("VOBBgAlpha")) {
                        pass.drawMode = 2;
                        pass.backgroundLayers = true;
                        const std::vector<uint8_t> background = Render(header, pass);
                        if (background.empty() || !ParseDib(background, &dib))
                            Raise(err::kMemory);
                        WalkBoxes(dib, s, columns, firstDest, [&](int32_t row, int32_t x, const BoxSums& sums) {
                            ScaleAlphaByBackground(sums,
                                                   buffer.data() + size_t(row) * size_t(rowBytes) + size_t(4 * x));
                        });
                    }
                } catch (const ExceptionRec&) {
                    // The alpha passes of this sub-band are abandoned; its
                    // colours stand and the next sub-band goes on.
                }
            }
            done += n;
        }
        // Packing waits until all parts are drawn, because the passes above address pixels 4 bytes
        // apart.
        if (format == 0)
            for (int32_t r = 0; r < rows; ++r)
                PackRGBRow(buffer.data() + size_t(r) * size_t(rowBytes), columns);
        return buffer;
    } catch (const ExceptionRec& e) {
        // A cancel and a failure both return an empty buffer, so this flag is the caller's only
        // way to tell them apart.
        if (cancelled && (e.code() == 0 || e.code() == PEX_E_CANCELLED))
            *cancelled = true;
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

PexResult FeedPixels(Object* header, PexPixelReceptor* receptor, Object* page) {
    using namespace writerfeeder_detail;
    if (!receptor)
        return PEX_E_MISSING;
    SetExportInProgress(true);
    const int32_t asked = std::clamp(GetPrefInteger("VOBOverSampling"), 1, kMaxOversampling);
    // The setting is cut to 16 bits before the test, so 40000 becomes -25536 and falls back to 72
    // just as 0 does.
    int32_t resolution = int16_t(GetPrefInteger("VOBResolution"));
    if (resolution <= 0)
        resolution = 72;
    // Formats are offered with 1, four samples with alpha, ahead of 0, three samples. Without the
    // alpha setting only 0 is offered.
    int32_t formats[2] = {1, 0};
    int32_t formatCount = 2;
    if (!GetPrefBool("VOBUseAlpha")) {
        formats[0] = 0;
        formatCount = 1;
    }
    const ExportArea size = ComputeExportArea(header, resolution, page);
    const int32_t columns = size.columns, rows = size.rows, rowBytes = 4 * columns;
    // The renderer draws at most kMaxRasterSide pixels a side: a wide
    // picture is oversampled less rather than not exported at all.
    const int32_t s = std::clamp(std::min(asked, kMaxRasterSide / std::max(columns, 1)), 1, asked);
    int32_t pair[2] = {rows, columns};
    int32_t orders[2] = {0, 1};
    // The receptor answers through the arrays: formats[0] and orders[0] are read back as its
    // choice. The size pair is not read again, so the computed rows and columns stand.
    if (PexResult r = receptor->vtbl->Negotiate(receptor, formatCount, formats, 1, pair, 0, 2, orders))
        return Finish(receptor, r);
    const int32_t format = formats[0];
    // Only a format that was offered is delivered; any row order but 1 is 0.
    if (format != 0 && !(format == 1 && formatCount == 2))
        return Finish(receptor, PEX_E_MISSING);
    const bool bottomUp = orders[0] == 1;
    const std::vector<uint8_t> imageHeader = FeederImageHeader(rows, columns, resolution, format);
    // Bands are sized near kBandBytes but hold at least one row, thanks to the limit below. For
    // 1275 by 1650 pixels, 5100 * 1650 / 500000 + 1 gives 17 bands of 97 rows, the last with 98.
    const int64_t bandCount64 = int64_t{rowBytes} * rows / kBandBytes + 1;
    const int32_t bandCount = int32_t(std::min<int64_t>(bandCount64, rows));
    const int32_t bandRows = rows / bandCount;
    PollAbortShowBusy();
    if (PexResult r = receptor->vtbl->Begin(receptor, imageHeader.data()))
        return Finish(receptor, r);
    const FixedRect& area = size.area;
    const Fixed h = area.y1 - area.y0;
    for (int32_t r0 = 0, k = 0; k < bandCount; ++k, r0 += bandRows) {
        const int32_t n = k == bandCount - 1 ? rows - r0 : bandRows;
        FixedRect band{area.x0, 0, area.x1, 0};
        int32_t index;
        if (!bottomUp) {
            // Edges are measured from the area's edge each time, so one band's lower edge is
            // computed exactly as the next one's upper edge and the two meet.
            band.y1 = area.y1 - FixedMulDiv(h, r0, rows);
            band.y0 = area.y1 - FixedMulDiv(h, r0 + n, rows);
            index = r0;
        } else {
            band.y0 = area.y0 + FixedMulDiv(h, r0, rows);
            band.y1 = area.y0 + FixedMulDiv(h, r0 + n, rows);
            // Row numbers count from the top in both orders; bottom-up delivery starts at the
            // highest and counts down.
            index = rows - r0 - 1;
        }
        bool cancelled = false;
        std::vector<uint8_t> buffer = RenderBand(header, s, resolution, rowBytes, n, columns, format, band, &cancelled);
        if (buffer.empty())
            return Finish(receptor, cancelled ? PEX_E_CANCELLED : PEX_E_OUTOFMEMORY);
        for (int32_t i = 0; i < n; ++i) {
            // The buffer is top row first whatever the order, so bottom-up reads it backwards.
            // With 100 rows in bands of 50, the first row sent is number 99 from buffer row 49.
            const int32_t bufferRow = bottomUp ? n - 1 - i : i;
            const PexResult r = receptor->vtbl->Row(receptor, bottomUp ? index - i : index + i,
                                                    buffer.data() + size_t(bufferRow) * size_t(rowBytes), rowBytes);
            PollAbortShowBusy();
            if (r)
                return Finish(receptor, r);
        }
    }
    SetExportInProgress(false);
    PollAbortShowBusy();
    // End's answer goes through Finish as well, so a PEX_E_EOF from it leads to another End call
    // instead of being reported as an error.
    return Finish(receptor, receptor->vtbl->End(receptor));
}

}  // namespace iw
