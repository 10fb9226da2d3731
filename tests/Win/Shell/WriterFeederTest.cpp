// The writer feeder a writing translator pulls a document's pixels from:
// its reader interface, the export area, the negotiation with a recording
// receptor, packing, row orders, bands and sub-bands, the alpha passes and
// the ways a feed ends. Pixels are compared with RenderToDIB of the same
// area; the band mechanics are watched through a renderer that records each
// pass and answers BMP files built here from their layout.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/ExportFlag.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/ClipRenderings.h"

namespace iw::writer_feeder_test {
namespace {

namespace fs = std::filesystem;

// Fixed holds 16 fractional bits, so one point is 65536 and the cast drops what lies below
// 1/65536: Pt(0.2) is 13107. Resolutions go through it too, as in Pt(72).
constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// --- A recording receptor

struct Receptor {
    // Must stay the first member: the feeder only knows the address of base, and Of casts that
    // address straight back to the Receptor.
    PexPixelReceptor base;
    int32_t offeredCount = 0;
    std::vector<int32_t> offered;
    int32_t size[2] = {};
    int32_t chooseFormat = -1;  // -1: keep the first offered
    // Written back as the row order: 0 delivers from the top row down, 1 from the last row up.
    int32_t chooseOrder = 0;
    std::vector<uint8_t> header;
    std::vector<int32_t> indices;
    std::vector<std::vector<uint8_t>> rows;
    int32_t ends = 0;
    bool exportFlagDuringRows = false;
    // Refusals: the slot (5 to 8) and, for rows, the call number.
    int32_t refuseSlot = 0;
    // Counted from one and compared after the row has been stored, so 4 refuses the fourth row and
    // leaves four rows recorded.
    int32_t refuseAtRow = 0;
    PexResult refusal = 0;

    static Receptor* Of(PexPixelReceptor* r) { return reinterpret_cast<Receptor*>(r); }
    static PexResult Query(PexPixelReceptor*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    // The receptor lives on the test's stack, so references are not counted and Release never
    // deletes it.
    static uint32_t AddRef(PexPixelReceptor*) { return 1; }
    static uint32_t Release(PexPixelReceptor*) { return 1; }
    static PexResult SetOwner(PexPixelReceptor*, void*) { return 0; }
    static PexResult Reserved(PexPixelReceptor*) { return 0; }
    // The arrays work in both directions: the feeder's offers come in, and the receptor's choice
    // goes back in the first element of formats and of orders. The size comes as rows, then
    // columns.
    static PexResult Negotiate(PexPixelReceptor* self, int32_t count, int32_t* formats, int32_t one, int32_t* size,
                               int32_t zero, int32_t orderCount, int32_t* orders) {
        Receptor* r = Of(self);
        EXPECT_EQ(one, 1);
        EXPECT_EQ(zero, 0);
        EXPECT_EQ(orderCount, 2);
        EXPECT_EQ(orders[0], 0);
        EXPECT_EQ(orders[1], 1);
        r->offeredCount = count;
        // Copied before formats[0] may be overwritten, so offered keeps the feeder's own list.
        r->offered.assign(formats, formats + count);
        r->size[0] = size[0], r->size[1] = size[1];
        if (r->chooseFormat >= 0)
            formats[0] = r->chooseFormat;
        orders[0] = r->chooseOrder;
        return r->refuseSlot == 5 ? r->refusal : 0;
    }
    static PexResult Begin(PexPixelReceptor* self, const uint8_t* header) {
        // The header and the rows are copied, so a test can compare them after the feed without
        // relying on the feeder's buffers.
        Of(self)->header.assign(header, header + PEX_IMAGE_HEADER_SIZE);
        return Of(self)->refuseSlot == 6 ? Of(self)->refusal : 0;
    }
    static PexResult Row(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t bytes) {
        Receptor* r = Of(self);
        r->indices.push_back(index);
        r->rows.emplace_back(row, row + bytes);
        // Overwritten by each row, so after the feed it tells whether an export was in progress at
        // the last row delivered.
        r->exportFlagDuringRows = ExportInProgress();
        if (r->refuseSlot == 7 && int32_t(r->rows.size()) == r->refuseAtRow)
            return r->refusal;
        return 0;
    }
    static PexResult End(PexPixelReceptor* self) {
        // Counted before the answer is chosen, so a refused end still shows as one call.
        ++Of(self)->ends;
        return Of(self)->refuseSlot == 8 ? Of(self)->refusal : 0;
    }
    // The order is the calling contract. Counted from zero, Negotiate, Begin, Row and End are
    // entries 5 to 8, the numbers refuseSlot uses.
    static constexpr PexPixelReceptorVtbl kTable = {Query, AddRef, Release, SetOwner, Reserved,
                                                    Negotiate, Begin, Row, End};
    Receptor() { base.vtbl = &kTable; }
    PexPixelReceptor* iface() { return &base; }
};

// --- A recording renderer: every pass noted, answered with a BMP of the
// size asked for, each pixel (blue, green, red) given by the pass's mode.

void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Stores the lowest byte first, as BMP headers need: 54 becomes 54, 0, 0, 0. The vector must
    // already reach at + 4 bytes, since nothing grows here.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Rgb {
    uint8_t r, g, b;
};

// Builds a 24-bit BMP: 14 bytes of file header, 40 of info header, then the pixel rows. The buffer
// starts zeroed, so the fields left unset, such as the compression, and the row padding are zero.
std::vector<uint8_t> SolidBmp(int32_t width, int32_t height, Rgb c) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes of pixels and a
    // stride of 16.
    const int32_t stride = (3 * width + 3) / 4 * 4;
    std::vector<uint8_t> b(size_t(54 + stride * height), 0);
    b[0] = 'B', b[1] = 'M';
    PutLE32(b, 2, uint32_t(b.size()));
    PutLE32(b, 10, 54);
    PutLE32(b, 14, 40);
    PutLE32(b, 18, uint32_t(width));
    // A positive height means the bottom row is stored first. All the rows are alike here, so the
    // loop below need not turn them over.
    PutLE32(b, 22, uint32_t(height));
    b[26] = 1, b[28] = 24;
    PutLE32(b, 34, uint32_t(stride * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &b[size_t(54 + y * stride + 3 * x)];
            // A 24-bit BMP stores blue, green, red, the reverse of the order in Rgb.
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    return b;
}

struct Recorder {
    std::vector<FeederPass> passes;
    // The defaults describe an opaque picture: coverage 0 gives alpha 255, and a white background
    // leaves alpha unscaled when the background pass is on.
    Rgb colour{10, 20, 30}, coverage{0, 0, 0}, background{255, 255, 255};
    bool fail = false;
    bool cancel = false;
};
// The renderer is installed as a plain function that receives only the pass, so it reaches the
// fixture's recorder through this pointer. It does not check for null; SetUp must have run first.
Recorder* gRecorder = nullptr;

std::vector<uint8_t> RecordingRenderer(const FeederPass& pass) {
    Recorder& r = *gRecorder;
    // Noted before the cancel and fail checks, so a pass that yields no picture is recorded as
    // well.
    r.passes.push_back(pass);
    // Raising here stands for a user's cancel. HowAFeedEnds expects PEX_E_CANCELLED from it, and
    // PEX_E_OUTOFMEMORY from the empty picture returned for fail.
    if (r.cancel)
        Raise(0);
    if (r.fail)
        return {};
    // Mode 4 is the coverage pass and mode 2 the background pass; the remaining modes, such as the
    // 5 used by plain bands, get the colour.
    const Rgb c = pass.drawMode == 4 ? r.coverage : pass.drawMode == 2 ? r.background : r.colour;
    return SolidBmp(pass.width, pass.height, c);
}

class WriterFeeder : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        PortInit();
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders. A folder left by an earlier run with the same id is removed first.
        root = fs::temp_directory_path() /
               ("iw_feeder_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        ASSERT_NE(GetModletSession(), nullptr);
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        ASSERT_NE(block, nullptr);
        // Tests draw with the real renderer unless they call Record, which replaces it until
        // TearDown.
        InstallWriterFeederRenderer();
        gRecorder = &recorder;
        // Each test starts from the same settings: no oversampling, one pixel per point and no
        // alpha. A test then sets only the preferences it is about.
        SetPrefByName("VOBOverSampling", "1");
        SetPrefByName("VOBResolution", "72");
        SetPrefByName("VOBUseAlpha", "No");
        SetPrefByName("VOBBgAlpha", "No");
        SetPrefByName("VOBAlphaUnmultiplied", "Yes");
    }
    void TearDown() override {
        // The renderer goes before gRecorder is cleared, so no pass can meet a null recorder. The
        // document is released next, while the modlet host, the port and the runtime it was made
        // under are still up.
        SetWriterFeederRenderer(nullptr);
        gRecorder = nullptr;
        header = nullptr;
        StopModletHost(true);
        SetModletFolderForTesting("");
        PortShutdown();
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    // Adds a filled rectangle to the default layer. Corners are in points and colour components
    // run from 0 to 65535.
    void Box(double x0, double y0, double x1, double y1, uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> colour = NewColor6();
        colour->SetRGB(r, g, b);
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(nullptr);
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke the bounds are just the rectangle, so a box 100 points wide gives
        // exactly 100 columns at 72 ppi.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        // Appending puts later boxes over earlier ones, which the blue-on-red check of the packed
        // rows relies on.
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
    }
    void Record() { SetWriterFeederRenderer(RecordingRenderer); }
    PexResult Feed(Receptor& r) { return FeedPixels(header.get(), r.iface()); }

    fs::path root;
    OPtr<Object> header;
    // Points into the document that header owns. A test that replaces header must fetch the block
    // again before it calls Box.
    Block* block = nullptr;
    Recorder recorder;
};

uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(WriterFeeder, TheReaderInterfaceOffersOnlyThePixelFormat) {
    IPexReader* reader = nullptr;
    ASSERT_EQ(NewWriterFeeder(header.get(), &reader), 0);
    ASSERT_NE(reader, nullptr);
    // Taken while the reader is alive, so the count includes the feeder's own reference. After the
    // last Release it must be one lower.
    const int32_t refsBefore = header->GetRefCount();
    int32_t count = 0;
    EXPECT_EQ(reader->vtbl->FormatCount(reader, &count), 0);
    EXPECT_EQ(count, 1);
    PexGuid id{};
    EXPECT_EQ(reader->vtbl->Format(reader, 0, &id), 0);
    EXPECT_EQ(std::memcmp(&id, &PexFMT_Pixels, sizeof id), 0);
    EXPECT_EQ(reader->vtbl->Format(reader, 1, &id), PEX_E_MISSING);
    // A nonzero start value shows that the call itself clears the result, even though it answers
    // PEX_E_MISSING.
    intptr_t out = 7;
    EXPECT_EQ(reader->vtbl->Reserved5(reader, 1), 0);
    EXPECT_EQ(reader->vtbl->Reserved6(reader, 1), 0);
    EXPECT_EQ(reader->vtbl->Reserved9(reader, 1, &out), PEX_E_MISSING);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(reader->vtbl->Reserved10(reader, 1, 2), 0);
    out = 7;
    EXPECT_EQ(reader->vtbl->Reserved11(reader, &out), PEX_E_MISSING);
    EXPECT_EQ(out, 0);
    out = 7;
    EXPECT_EQ(reader->vtbl->Reserved12(reader, 1, 2, &out), PEX_E_MISSING);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(reader->vtbl->Reserved13(reader, 1), PEX_E_MISSING);
    Receptor receptor;
    // Passes a valid identifier that is not the pixel format. The call must fail before the
    // negotiation, hence no offer at the receptor.
    EXPECT_EQ(reader->vtbl->Deliver(reader, receptor.iface(), &PexIID_IPexStream), PEX_E_MISSING);
    EXPECT_EQ(receptor.offeredCount, 0) << "another format is not fed";
    reader->vtbl->Release(reader);
    EXPECT_EQ(header->GetRefCount(), refsBefore - 1) << "the feeder's reference to the document goes with it";
}

TEST_F(WriterFeeder, TheExportAreaCountsAtLeastOnePointAndScalesWithTheResolution) {
    // In the last case 10 points at 300 ppi are 41.67 pixels, rounded to 42. The height of 0.2 is
    // first raised to one point, 4.17 pixels, giving 4 rows; scaling 0.2 directly would give 1.
    struct Case {
        double w, h;
        int32_t resolution;
        int32_t columns, rows;
        const char* label;
    } cases[] = {
        {0.5, 0.25, 72, 1, 1, "under a point is one point"},
        {100, 50, 72, 100, 50, "72 ppi is one pixel per point"},
        {100, 50, 144, 200, 100, "twice the resolution"},
        {10, 0.2, 300, 42, 4, "rounded; the low side one point"},
    };
    for (const Case& c : cases) {
        // A new document for each case, because boxes left from earlier cases would enlarge the
        // bounds.
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        Box(20, 30, 20 + c.w, 30 + c.h, 0, 0, 0);
        const ExportArea a = ComputeExportArea(header.get(), c.resolution);
        EXPECT_EQ(a.columns, c.columns) << c.label;
        EXPECT_EQ(a.rows, c.rows) << c.label;
        // Widening a side of less than a point leaves the left edge where it was.
        EXPECT_EQ(a.area.x0, Pt(20)) << c.label;
    }
}

// With alpha off the receptor is offered format 0 alone; its rows carry
// three-byte pixels at their start, in rows of four bytes per column, and
// the pixels are those RenderToDIB draws of the same area.
TEST_F(WriterFeeder, WithoutAlphaRowsArePackedRgbMatchingTheRenderer) {
    // The red box covers the whole area and so sets the export size; the blue one lies inside it
    // and leaves the size alone.
    Box(0, 0, 30, 20, 65535, 0, 0);
    Box(10, 5, 25, 15, 0, 0, 65535);
    Receptor r;
    ASSERT_EQ(Feed(r), 0);
    ASSERT_EQ(r.offeredCount, 1);
    EXPECT_EQ(r.offered[0], 0);
    const int32_t rows = 20, columns = 30;
    EXPECT_EQ(r.size[0], rows);
    EXPECT_EQ(r.size[1], columns);
    ASSERT_EQ(r.header.size(), size_t(PEX_IMAGE_HEADER_SIZE));
    EXPECT_EQ(LE32(r.header, 0), uint32_t(rows));
    EXPECT_EQ(LE32(r.header, 4), uint32_t(columns));
    EXPECT_EQ(LE32(r.header, 8), 72u);
    // Rows are 120 bytes long although 30 packed pixels fill only 90; just those 90 are compared
    // below.
    EXPECT_EQ(LE32(r.header, 16), uint32_t(4 * columns));
    EXPECT_EQ(LE32(r.header, 20), 0u);
    EXPECT_EQ(r.header[24], 3);
    EXPECT_EQ(r.header[26], 8);
    EXPECT_EQ(r.ends, 1);
    ASSERT_EQ(r.rows.size(), size_t(rows));
    EXPECT_TRUE(r.exportFlagDuringRows);
    EXPECT_FALSE(ExportInProgress());

    // The same area and pixel size as the feed, given explicitly so that both renderings sample
    // the same grid.
    const FixedRect area{0, 0, Pt(30), Pt(20)};
    const int32_t size[2] = {columns, rows};
    const std::vector<uint8_t> dib = RenderToDIB(header.get(), nullptr, 24, Pt(72), &area, true, true, false, 5,
                                                 false, size, false);
    ASSERT_GT(dib.size(), 54u);
    const uint32_t offset = LE32(dib, 10);
    // DIB rows have their own padding: 90 bytes of pixels take a stride of 92, not the receptor's
    // 120.
    const int32_t stride = (3 * columns + 3) / 4 * 4;
    int32_t differing = 0;
    for (int32_t y = 0; y < rows; ++y) {
        EXPECT_EQ(r.indices[size_t(y)], y);
        const std::vector<uint8_t>& row = r.rows[size_t(y)];
        ASSERT_EQ(row.size(), size_t(4 * columns));
        // The DIB stores its bottom row first, so picture row 0 is stored row 19, at 19 * 92 bytes
        // past the pixel offset.
        const uint8_t* stored = dib.data() + offset + size_t(rows - 1 - y) * size_t(stride);
        // The receptor gets red first and the DIB has blue first, so component c is compared with
        // byte 2 - c. Counting the differences gives one failure instead of up to 1800.
        for (int32_t x = 0; x < columns; ++x)
            for (int c = 0; c < 3; ++c)
                differing += row[size_t(3 * x + c)] != stored[3 * x + 2 - c];
    }
    EXPECT_EQ(differing, 0);
    // The red box's corner and the blue box's inside.
    EXPECT_EQ(r.rows[0][0], 255);
    EXPECT_EQ(r.rows[0][2], 0);
    // Column 15 of row 10 lies inside the blue box, which covers columns 10 to 24 and rows 5 to
    // 14; byte 2 of the pixel is blue.
    EXPECT_EQ(r.rows[10][3 * 15 + 2], 255);
}

TEST_F(WriterFeeder, BottomUpRowOrderDeliversTheSamePixelsFromTheLastRow) {
    Box(0, 0, 40, 33, 0, 40000, 0);
    Box(5, 3, 12, 30, 65535, 65535, 0);
    SetPrefByName("VOBOverSampling", "2");
    SetPrefByName("VOBUseAlpha", "Yes");
    Receptor down, up;
    up.chooseOrder = 1;
    ASSERT_EQ(Feed(down), 0);
    ASSERT_EQ(Feed(up), 0);
    // With alpha on, format 1 is offered first and format 0 second. The receptor keeps the first,
    // so the header gives four components instead of three.
    ASSERT_EQ(down.offered, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(LE32(up.header, 20), 1u);
    EXPECT_EQ(up.header[24], 4);
    const size_t rows = 33;
    ASSERT_EQ(down.rows.size(), rows);
    ASSERT_EQ(up.rows.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
        // The index still names the picture row counted from the top: 33 rows arrive as 32, 31 and
        // so on down to 0.
        EXPECT_EQ(up.indices[i], int32_t(rows - 1 - i));
        EXPECT_EQ(up.rows[i], down.rows[rows - 1 - i]) << "row " << rows - 1 - i;
    }
}

// The expected heights follow from splitting into 2^s sub-bands, with the last one taking the
// remainder. For 11 rows at s = 2, four sub-bands get 11 / 4 = 2 rows each and the last 11 - 3 * 2
// = 5. For 12 rows at s = 3, eight get 1 each and the last 5. Ten rows are drawn in one pass.
TEST_F(WriterFeeder, BandsOfMoreThanTenRowsAreDrawnInSubBands) {
    Record();
    struct Case {
        int32_t rows, s;
        std::vector<int32_t> passHeights;
    } cases[] = {
        {10, 2, {10}},
        {11, 2, {2, 2, 2, 5}},
        {11, 1, {5, 6}},
        {11, 4, {11}},  // sixteen sub-bands of no rows but the last
        {12, 3, {1, 1, 1, 1, 1, 1, 1, 5}},
    };
    const FixedRect band{0, Pt(100), Pt(50), Pt(100) + Pt(11)};
    for (const Case& c : cases) {
        recorder.passes.clear();
        // Starts true so that RenderBand has to clear it for the check to hold.
        bool cancelled = true;
        const std::vector<uint8_t> buffer =
            RenderBand(header.get(), c.s, 72, 4 * 5, c.rows, 5, 0, band, &cancelled);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(buffer.size(), size_t(20 * c.rows));
        std::vector<int32_t> heights;
        for (const FeederPass& p : recorder.passes) {
            // Passes are measured in oversampled pixels, so the height is divided by s to get back
            // to rows of the band.
            heights.push_back(p.height / c.s);
            EXPECT_EQ(p.width, c.s * 5);
            EXPECT_EQ(p.drawMode, 5);
            EXPECT_EQ(p.resolution, Pt(72.0 * c.s));
        }
        EXPECT_EQ(heights, c.passHeights) << c.rows << " rows at " << c.s;
        // The passes tile the band from its low edge up.
        ASSERT_FALSE(recorder.passes.empty());
        EXPECT_EQ(recorder.passes.front().rect.y0, band.y0);
        EXPECT_EQ(recorder.passes.back().rect.y1, band.y1);
        // Exact equality of the fixed-point edges: a difference of one unit would be a gap or an
        // overlap between neighbouring sub-bands.
        for (size_t i = 1; i < recorder.passes.size(); ++i)
            EXPECT_EQ(recorder.passes[i].rect.y0, recorder.passes[i - 1].rect.y1);
    }
}

TEST_F(WriterFeeder, TheAlphaPassesAndUnmultiplying) {
    Record();
    // Four rows fit in one undivided band, so each kind of pass runs once and the pass counts
    // below are exact.
    Box(0, 0, 4, 4, 0, 0, 0);
    SetPrefByName("VOBUseAlpha", "Yes");
    // Alpha is 255 less the coverage: 153 gives 102. Unmultiplying takes white out of the colour:
    // (200 - 153) * 255 / 102 = 117.5, cut to 117, and blue (255 - 153) * 255 / 102 = 255. At
    // alpha 0 there is nothing to divide by, so the colour stays. In the last case the background
    // scales alpha 255 to 102, yet the colour stays 10, 20, 30: it is unmultiplied with the alpha
    // from before the scaling.
    struct Case {
        Rgb colour, coverage, background;
        bool unmultiply, bgAlpha;
        uint8_t r, g, b, a;
        const char* label;
    } cases[] = {
        {{10, 20, 30}, {255, 255, 255}, {255, 255, 255}, true, false, 10, 20, 30, 0,
         "fully transparent keeps the colour pass's colour"},
        {{10, 20, 30}, {0, 0, 0}, {255, 255, 255}, true, false, 10, 20, 30, 255, "opaque"},
        {{200, 200, 255}, {153, 153, 153}, {255, 255, 255}, true, false, 117, 117, 255, 102,
         "partial alpha taken back from white"},
        {{200, 200, 255}, {153, 153, 153}, {255, 255, 255}, false, false, 200, 200, 255, 102, "left multiplied"},
        {{10, 20, 30}, {0, 0, 0}, {102, 102, 102}, true, true, 10, 20, 30, 102, "scaled by the background"},
    };
    for (const Case& c : cases) {
        recorder.colour = c.colour, recorder.coverage = c.coverage, recorder.background = c.background;
        SetPrefByName("VOBAlphaUnmultiplied", c.unmultiply ? "Yes" : "No");
        SetPrefByName("VOBBgAlpha", c.bgAlpha ? "Yes" : "No");
        recorder.passes.clear();
        Receptor r;
        ASSERT_EQ(Feed(r), 0) << c.label;
        ASSERT_FALSE(r.rows.empty());
        // Each pass is one solid colour, so the first pixel speaks for the whole picture.
        const uint8_t* p = r.rows[0].data();
        EXPECT_EQ(p[0], c.r) << c.label;
        EXPECT_EQ(p[1], c.g) << c.label;
        EXPECT_EQ(p[2], c.b) << c.label;
        EXPECT_EQ(p[3], c.a) << c.label;
        EXPECT_EQ(recorder.passes.size(), c.bgAlpha ? 3u : 2u) << c.label;
        if (c.bgAlpha) {
            EXPECT_TRUE(recorder.passes.back().backgroundLayers);
        }
    }
}

TEST_F(WriterFeeder, OversamplingOutsideOneToFourIsClamped) {
    Record();
    Box(0, 0, 3, 3, 0, 0, 0);
    for (auto [pref, s] : {std::pair{"0", 1}, std::pair{"-3", 1}, std::pair{"9", 4}, std::pair{"4", 4}}) {
        SetPrefByName("VOBOverSampling", pref);
        recorder.passes.clear();
        Receptor r;
        ASSERT_EQ(Feed(r), 0) << pref;
        ASSERT_FALSE(recorder.passes.empty());
        // The picture is 3 columns wide, so the pass width shows the factor really used: 3 for a
        // factor of 1, 12 for 4.
        EXPECT_EQ(recorder.passes[0].width, 3 * s) << pref;
    }
}

// A picture whose oversampled bands would pass the renderer's largest side
// is oversampled less, not refused.
TEST_F(WriterFeeder, WidePicturesAreOversampledLess) {
    Record();
    Box(0, 0, 3000, 2, 0, 0, 0);
    // Factor 4 would ask for 12000 pixels across, beyond the limit of 8000.
    SetPrefByName("VOBOverSampling", "4");
    Receptor r;
    ASSERT_EQ(Feed(r), 0);
    ASSERT_FALSE(recorder.passes.empty());
    EXPECT_EQ(recorder.passes[0].width, 2 * 3000) << "8000 / 3000 columns: factor 2";
    // The lower factor changes only the passes; the receptor still gets one row per pixel row of
    // the picture.
    EXPECT_EQ(r.rows.size(), 2u);
}

TEST_F(WriterFeeder, HowAFeedEnds) {
    Record();
    Box(0, 0, 8, 12, 0, 0, 0);
    // PEX_E_EOF from the receptor is a normal finish: the feed answers 0 and still calls End.
    // Another refusal is returned as it is, and End is not called after it. A refusal by End
    // itself comes after all 12 rows.
    struct Case {
        int32_t slot, atRow;
        PexResult refusal;
        bool fail, cancel;
        PexResult answer;
        size_t rows;
        int32_t ends;
        const char* label;
    } cases[] = {
        {7, 4, PEX_E_EOF, false, false, 0, 4, 1, "the receptor has all it needs"},
        {5, 0, PEX_E_EOF, false, false, 0, 0, 1, "all it needs before any row"},
        {7, 4, PEX_E_IO, false, false, PEX_E_IO, 4, 0, "a row refused"},
        {5, 0, PEX_E_SIZE, false, false, PEX_E_SIZE, 0, 0, "the negotiation refused"},
        {6, 0, PEX_E_SIZE, false, false, PEX_E_SIZE, 0, 0, "the header refused"},
        {8, 0, PEX_E_IO, false, false, PEX_E_IO, 12, 1, "the end refused"},
        {0, 0, 0, true, false, PEX_E_OUTOFMEMORY, 0, 0, "no band buffer"},
        {0, 0, 0, false, true, PEX_E_CANCELLED, 0, 0, "no band buffer after a cancel"},
    };
    for (const Case& c : cases) {
        // Both flags are set for each case, so a failure asked for by one case does not carry over
        // into the next.
        recorder.fail = c.fail, recorder.cancel = c.cancel;
        Receptor r;
        r.refuseSlot = c.slot, r.refuseAtRow = c.atRow, r.refusal = c.refusal;
        EXPECT_EQ(Feed(r), c.answer) << c.label;
        EXPECT_EQ(r.rows.size(), c.rows) << c.label;
        EXPECT_EQ(r.ends, c.ends) << c.label;
        // The export flag must be cleared on each of these ways out, also after the renderer has
        // raised.
        EXPECT_FALSE(ExportInProgress()) << c.label;
    }
}

TEST_F(WriterFeeder, ThePixelOperations) {
    // A 3 x 3 box with one bright centre: the centre weighs 4 of 16.
    uint8_t box[3 * 3 * 3] = {};
    // The centre is pixel 4 of the nine, at byte 12; the bytes run blue, green, red, so its red is
    // byte 14.
    box[3 * 4 + 2] = 160;  // red of the centre
    // The arguments after the pixels are the bytes per row, 3 * 3 = 9, and the factor. Red is 160
    // * 4 = 640, which DownsamplePixel divides by the total of 16 to give 40.
    const BoxSums sums = BoxFilterSum(box, 9, 3);
    EXPECT_EQ(sums.total, 16u);
    EXPECT_EQ(sums.red, 640u);
    uint8_t pixel[4] = {1, 2, 3, 4};
    DownsamplePixel(sums, pixel);
    EXPECT_EQ(pixel[0], 40);
    EXPECT_EQ(pixel[3], 4) << "the fourth byte is left alone";
    // The totals of the factors.
    const uint8_t zeros[4 * 4 * 3] = {};
    for (auto [s, total] : {std::pair{1, 1u}, std::pair{2, 4u}, std::pair{3, 16u}, std::pair{4, 36u}})
        EXPECT_EQ(BoxFilterSum(zeros, 12, s).total, total) << s;
    // Packing moves each pixel's first three bytes to the row's start.
    uint8_t row[12] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
    // Packing happens in place: pixel n moves from byte 4n to byte 3n, never to a higher place.
    // Only the first nine bytes are compared, as the rest of the row carries no pixels.
    PackRGBRow(row, 3);
    const uint8_t packed[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(row, packed, 9), 0);
}

}  // namespace
}  // namespace iw::writer_feeder_test
