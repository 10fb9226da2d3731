// The colour under a point of a placed image, read through a host
// interface that serves an image held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ImageColorSampling.h"

namespace iw {
namespace {

// Samples colours from a small in-memory image through C callback tables, as a plug-in host would
// serve them. A test sets the fields of FakeHost and then samples a point; the sampling asks for
// companion interfaces, reads the image's description, opens a row and has the host build the
// colour. The table entries are plain functions without state, so they reach the image through
// gHost. Counters for opened rows, closed rows and held references let the tests check that what
// was taken is given back. Coordinates are 16.16 fixed point, so 1.5 units are 98304.
constexpr Fixed SampleUnits(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// One placed image: rows of packed samples (or one plane per sample), its
// box, placement and crop, served through the plain C callback tables the
// way a host serves plug-ins: the callback object's companions are found by
// QueryInterface.
struct FakeHost;
// Set by the FakeHost constructor and cleared by its destructor, so only one host can be alive at
// a time: a second would take over the callbacks and leave null behind.
FakeHost* gHost = nullptr;

bool PexGuidEqual(const PexGuid* a, const PexGuid* b) {
    return std::memcmp(a, b, sizeof *a) == 0;
}

// The binary shape of an interface object: its first member points to the function table, so the
// address can be cast to the interface type.
template <class T>
struct CObject {
    const T* vtbl;
};

// By default a CMYK image of 4 by 2 pixels in a box of 4 by 2 units, one pixel per unit. The
// callback objects point into this same object, so it has to stay in place while the sampling uses
// it. A test must assign rows before it samples a pixel, since they start empty.
struct FakeHost {
    int32_t width = 4, height = 2;
    // Kinds as the tests use them: 0 is grey counted from black, 1 grey counted from white, 2 RGB
    // and 3 CMYK. Samples is the number per pixel, bits the depth of one sample.
    int16_t kind = 3, samples = 4, bits = 8;
    bool planar = false;
    bool infoFails = false;
    bool greyMap = false;
    bool noIw60 = false;
    uint8_t map[256] = {};
    Fixed resolution = kFixedOne;  // pixels per unit of the box
    // Row 0 of the image lies at the larger y, so y 1.5 falls in row 0 and y 0.5 in row 1.
    FixedPoint topLeft{0, 0}, bottomRight{SampleUnits(4), SampleUnits(2)};
    FixedMatrix matrix = kIdentityMatrix;
    FixedRect rect{0, 0, SampleUnits(4), SampleUnits(2)};
    PexCropInfo crop{};
    // rows[row][plane] bytes, sized exactly.
    std::vector<std::vector<std::vector<uint8_t>>> rows;
    int opened = 0, closed = 0;
    int lastRow = -1;
    // Tells which constructor made the colour. Nothing here clears it, so a test that expects the
    // CMYK path sets it to false first.
    bool rgb8Used = false;
    // Only its address is used, as the opaque element handle.
    int image = 0;
    // References the sampling holds on the companions.
    int live = 0;

    IPexIwCallbackVtbl cbTable{};
    IPexIw60CallbackVtbl iw60Table{};
    IPexIw80CallbackVtbl iw80Table{};
    IPexIwFixMathVtbl mathTable{};
    IPexIwMtxVtbl mtxTable{};
    CObject<IPexIwCallbackVtbl> cb{&cbTable};
    CObject<IPexIw60CallbackVtbl> iw60{&iw60Table};
    CObject<IPexIw80CallbackVtbl> iw80{&iw80Table};
    CObject<IPexIwFixMathVtbl> math{&mathTable};
    CObject<IPexIwMtxVtbl> mtx{&mtxTable};

    ::IPexIwCallback* Callback() { return reinterpret_cast<::IPexIwCallback*>(&cb); }
    ::ElemHandle Image() { return reinterpret_cast<::ElemHandle>(&image); }

    // A template on the object type, so that one body fits the differently typed slot of each
    // table. The result is null on refusal and carries one counted reference on success.
    template <class Self>
    static PexResult Query(Self*, const PexGuid* iid, void** out) {
        FakeHost& h = *gHost;
        *out = nullptr;
        // With noIw60 set, this interface falls through to the refusal below, as on a host that
        // lacks it.
        if (PexGuidEqual(iid, &PexIID_IPexIw60Callback) && !h.noIw60)
            *out = &h.iw60;
        else if (PexGuidEqual(iid, &PexIID_IPexIw80Callback))
            *out = &h.iw80;
        else if (PexGuidEqual(iid, &PexIID_IPexIwFixMath))
            *out = &h.math;
        else if (PexGuidEqual(iid, &PexIID_IPexIwMtx))
            *out = &h.mtx;
        else if (PexGuidEqual(iid, &PexIID_IPexIwCallback))
            *out = &h.cb;
        if (!*out)
            return PEX_E_NOINTERFACE;
        ++h.live;
        return 0;
    }
    // One count serves the interfaces together. Reaching zero destroys nothing, because the
    // objects are members of the host; the count exists for the tests to read.
    template <class Self>
    static uint32_t AddRef(Self*) {
        return uint32_t(++gHost->live);
    }
    template <class Self>
    static uint32_t Release(Self*) {
        return uint32_t(--gHost->live);
    }
    // Runs after FillNotAvailable, so that these three slots end up with the working functions.
    // Each assignment picks the template instance from the slot's type.
    template <class Table>
    static void Base(Table& t) {
        t.QueryInterface = Query;
        t.AddRef = AddRef;
        t.Release = Release;
    }

    // The limit matters at full strength: a sample of 255 scales to 255 x 65536 / 255 = 65536,
    // which would wrap to 0 in 16 bits.
    static Color6* NewCmyk(int32_t c, int32_t m, int32_t y, int32_t k) {
        const auto clamp = [](int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
        Color6* color = NewColor6();
        color->SetCMYK(clamp(c), clamp(m), clamp(y), clamp(k));
        return color;
    }

    FakeHost() {
        gHost = this;
        FillNotAvailable(&cbTable, CallbackIface::kCallback);
        FillNotAvailable(&iw60Table, CallbackIface::kIw60);
        FillNotAvailable(&iw80Table, CallbackIface::kIw80);
        Base(cbTable);
        Base(iw60Table);
        Base(iw80Table);
        // The math and matrix tables get no such filling: entries not assigned below stay null, so
        // code that starts using another one needs it added here.
        Base(mathTable);
        Base(mtxTable);
        // Every point hits the same image; whether the point lies in the box is left to the
        // sampling.
        cbTable.IWIFindElemAtPoint = [](::IPexIwCallback*, const PexFixedPoint*) { return gHost->Image(); };
        cbTable.IWIElemType = [](::IPexIwCallback*, ::ElemHandle) { return kIWIElemPlacedImage; };
        cbTable.IWIElemBBox = [](::IPexIwCallback*, ::ElemHandle, PexFixedPoint* tl, PexFixedPoint* br) {
            *tl = PexFixedPoint{gHost->topLeft.x, gHost->topLeft.y};
            *br = PexFixedPoint{gHost->bottomRight.x, gHost->bottomRight.y};
            return 1;
        };
        // Fills a raw byte record by offset. On failure it returns 0 and leaves the buffer
        // untouched.
        cbTable.IWIGetTiffInfo = [](::IPexIwCallback*, ::ElemHandle, void* out) -> int32_t {
            FakeHost& h = *gHost;
            if (h.infoFails)
                return 0;
            auto* bytes = static_cast<uint8_t*>(out);
            // Copies as many bytes as the value's type has, so the field types above set the width
            // written: four for the width, two for the kind.
            const auto put = [bytes](int32_t offset, auto value) { std::memcpy(bytes + offset, &value, sizeof value); };
            put(tiffinfo::kWidth, h.width);
            put(tiffinfo::kHeight, h.height);
            put(tiffinfo::kHorizontalRes, h.resolution);
            put(tiffinfo::kVerticalRes, h.resolution);
            put(tiffinfo::kColorKind, h.kind);
            put(tiffinfo::kSamples, h.samples);
            put(tiffinfo::kBits, h.bits);
            bytes[tiffinfo::kPlanar] = h.planar ? 1 : 0;
            bytes[tiffinfo::kGreyMapPresent] = h.greyMap ? 1 : 0;
            // The map is copied whether or not it is in use; the flag before it tells the reader.
            std::memcpy(bytes + tiffinfo::kGreyMap, h.map, 256);
            return 1;
        };
        cbTable.IWIOpenTiffRowData = [](::IPexIwCallback*, ::ElemHandle, int32_t row, uint8_t** planes) {
            FakeHost& h = *gHost;
            ++h.opened;
            h.lastRow = row;
            // Packed rows hand out one pointer, planar rows one per sample. A row number outside
            // the image makes at() throw instead of reading past the data.
            for (size_t p = 0; p < h.rows.at(static_cast<size_t>(row)).size(); ++p)
                planes[p] = h.rows[static_cast<size_t>(row)][p].data();
            return 1;
        };
        cbTable.IWICloseTiffRowData = [](::IPexIwCallback*, ::ElemHandle, int32_t, uint8_t**) {
            ++gHost->closed;
            return 1;
        };
        // The host's and the core's matrix types are copied byte for byte here and below, flags
        // included, so their layouts must agree.
        cbTable.IWIImportGetMatrix = [](::IPexIwCallback*, ::ElemHandle, PexFixedMatrix* out) {
            std::memcpy(out, &gHost->matrix, sizeof *out);
            return 1;
        };
        cbTable.IWIImportGetRect = [](::IPexIwCallback*, ::ElemHandle, PexFixedPoint* tl, PexFixedPoint* br) {
            *tl = PexFixedPoint{gHost->rect.x0, gHost->rect.y0};
            *br = PexFixedPoint{gHost->rect.x1, gHost->rect.y1};
            return 1;
        };
        cbTable.IWINewCMYKColor = [](::IPexIwCallback*, int32_t c, int32_t m, int32_t y, int32_t k) -> void* {
            return NewCmyk(c, m, y, k);
        };
        iw60Table.IWINewRGBProcessColor = [](::IPexIw60Callback*, int32_t r, int32_t g, int32_t b) -> void* {
            gHost->rgb8Used = true;
            const auto clamp = [](int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
            Color6* color = NewColor6();
            color->SetRGB(clamp(r), clamp(g), clamp(b));
            return color;
        };
        iw80Table.IWIGetCropInfo = [](::IPexIw80Callback*, ::ElemHandle, PexCropInfo* out) {
            *out = gHost->crop;
            return 1;
        };
        // Uses the core's own fixed-point functions, so the expected values follow its rounding.
        mathTable.FixMathDiv = [](::IPexIwFixMath*, int32_t a, int32_t b) { return FixedDiv(a, b); };
        mathTable.FixMathMul = [](::IPexIwFixMath*, int32_t a, int32_t b) { return FixedMul(a, b); };
        mathTable.FixMathRoundWhole = [](::IPexIwFixMath*, int32_t a) { return FixedRoundWhole(a); };
        // Looks at the flag alone, not at the entries: an identity matrix without its flag takes
        // the inverse path.
        mtxTable.MtxIsIdentityFlag = [](::IPexIwMtx*, const PexFixedMatrix* m) {
            return (m->flags & kMtxIdentity) != 0 ? 1 : 0;
        };
        mtxTable.MtxInverse = [](::IPexIwMtx*, const PexFixedMatrix* m, PexFixedMatrix* out) {
            FixedMatrix in, inverse;
            std::memcpy(&in, m, sizeof in);
            const bool ok = MtxInvert(in, inverse);
            std::memcpy(out, &inverse, sizeof *out);
            return ok ? 1 : 0;
        };
        mtxTable.MtxMapPoint = [](::IPexIwMtx*, const PexFixedMatrix* m, const PexFixedPoint* p, PexFixedPoint* out) {
            FixedMatrix in;
            std::memcpy(&in, m, sizeof in);
            const FixedPoint q = MtxTransformPoint(in, p->x, p->y);
            *out = PexFixedPoint{q.x, q.y};
        };
    }
    ~FakeHost() { gHost = nullptr; }
    // A copy's callback objects would still point at the tables of the source.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;
};

// Needs a colour that is not null. The vector lets a test compare all four channels at once.
std::vector<uint16_t> Cmyk(Color6* color) {
    uint16_t out[4];
    color->GetCMYK(out);
    return {out[0], out[1], out[2], out[3]};
}

std::vector<uint16_t> Rgb(Color6* color) {
    uint16_t out[3];
    color->GetRGB(out);
    return {out[0], out[1], out[2]};
}

// The host is a member, so it is built before SetUp and outlives TearDown, which unhooks it first.
// Colours held by a test body are released before the runtime is reset.
class ImageColorSamplingTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        SetHostIwCallbackForTesting(nullptr);
        SetViewColorProbe(nullptr);
        Runtime::Get().Reset();
    }
    FakeHost host;
    const uint16_t noTint[4] = {0, 0, 0, 0};
};

TEST_F(ImageColorSamplingTest, CmykPixelsAndTheirPlaces) {
    // Pixel (column, row) holds C = 40 x column + 100 x row + 15.
    host.rows.assign(2, {std::vector<uint8_t>(16)});
    // Four packed bytes per pixel, hence col * 4. The largest value is 120 + 100 + 15 = 235, so
    // none overflows a byte.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            host.rows[static_cast<size_t>(row)][0][static_cast<size_t>(col * 4)] =
                static_cast<uint8_t>(40 * col + 100 * row + 15);
    host.rows[0][0][0] = 255;
    // The point's distances: x from the left, y down from the top (the box's
    // larger y).
    OPtr<Color6> c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), noTint);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{65535, 0, 0, 0}));  // 65536 limited
    // x 2.5 is column 2; y 0.5 is 1.5 below the top, so row 1. The byte is 195, and 195 x 65536 /
    // 255 gives 50115.
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(2.5), SampleUnits(0.5), noTint);
    EXPECT_EQ(host.lastRow, 1);
    EXPECT_EQ(Cmyk(c.get())[0], (40 * 2 + 100 + 15) * 65536 / 255);
    // The far edges stay on the last column and row.
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(4), SampleUnits(0), noTint);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(host.lastRow, 1);
    EXPECT_EQ(Cmyk(c.get())[0], (40 * 3 + 100 + 15) * 65536 / 255);
    EXPECT_EQ(host.opened, host.closed);
    EXPECT_EQ(host.live, 0) << "every companion asked for is released";
    // Outside the box: nothing.
    EXPECT_EQ(SampleImageColor(host.Callback(), host.Image(), SampleUnits(4.5), SampleUnits(1), noTint).get(), nullptr);
    // A crop offset moves the pixels read.
    host.crop.cropOffsetX = 1;
    // x 1.5 is column 1, and the offset of 1 makes it column 2 of row 0, whose byte is 95.
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), noTint);
    EXPECT_EQ(Cmyk(c.get())[0], (40 * 2 + 15) * 65536 / 255);
}

TEST_F(ImageColorSamplingTest, RgbGreyAndPackedSamples) {
    // 8-bit RGB: through the RGB constructor.
    host.kind = 2;
    host.samples = 3;
    host.rows.assign(2, {std::vector<uint8_t>(12, 0)});
    // Pixel 1 starts at byte 3: red 255 and green 51, a fifth of full, which scales to 13107.
    host.rows[0][0][3] = 255;
    host.rows[0][0][4] = 51;
    OPtr<Color6> c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), noTint);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_TRUE(host.rgb8Used);
    EXPECT_EQ(Rgb(c.get()), (std::vector<uint16_t>{65535, 13107, 0}));
    // A host without the RGB constructor's interface makes no colour.
    host.noIw60 = true;
    EXPECT_EQ(SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), noTint).get(),
              nullptr);
    host.noIw60 = false;
    EXPECT_EQ(host.live, 0);

    // 4-bit chunky RGB: the complement as CMYK.
    host.rgb8Used = false;
    host.bits = 4;
    // Four pixels of three 4-bit samples take 48 bits, 6 bytes. Byte 1 holds the third and fourth
    // samples, so it straddles pixels 0 and 1.
    host.rows.assign(2, {std::vector<uint8_t>(6, 0)});
    host.rows[0][0][1] = 0xF5;  // pixel 0: B 15; pixel 1: R 5
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), noTint);
    EXPECT_FALSE(host.rgb8Used);
    // Red and green are 0, so cyan and magenta are full; blue is 15 of 15, so yellow is 0.
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{65535, 65535, 0, 0}));
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), noTint);
    // 5 x 65536 / 15 is 21845, which leaves 43691 for cyan.
    EXPECT_EQ(Cmyk(c.get())[0], 65536 - 5 * 65536 / 15);

    // Planar 2-bit RGB: one plane per sample, through the RGB constructor.
    host.planar = true;
    host.bits = 2;
    // Four 2-bit pixels fit one byte, the first in the high bits, so pixel 1 is under the mask
    // 0x30. Blue 1 of 3 scales to 21845.
    host.rows.assign(2, {std::vector<uint8_t>(1, 0), std::vector<uint8_t>(1, 0), std::vector<uint8_t>(1, 0)});
    host.rows[0][0][0] = 0x30;  // pixel 1 red 3
    host.rows[0][2][0] = 0x10;  // pixel 1 blue 1
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), noTint);
    EXPECT_TRUE(host.rgb8Used);
    EXPECT_EQ(Rgb(c.get()), (std::vector<uint16_t>{65535, 0, 21845}));

    // 1-bit grey whose samples count from black: a set bit is white, a
    // clear one the full tint.
    host.planar = false;
    host.kind = 0;
    host.samples = 1;
    host.bits = 1;
    // Only the top bit is set: pixel 0 is white and pixel 1 is clear.
    host.rows.assign(2, {std::vector<uint8_t>(1, 0x80)});
    const uint16_t tint[4] = {0, 65535, 32768, 0};
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), tint);
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{0, 0, 0, 0}));
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(1.5), SampleUnits(1.5), tint);
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{0, 65535, 32768, 0}));
    // Grey through its map, samples counting from white.
    host.kind = 1;
    host.bits = 8;
    host.greyMap = true;
    host.map[7] = 51;
    // Each sample is 7, which the map turns into 51, a fifth of 255. The tint is scaled by that:
    // 65535 becomes 13107, and 32768 becomes 6553.6, rounded to 6554.
    host.rows.assign(2, {std::vector<uint8_t>(4, 7)});
    c = SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), tint);
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{0, 13107, 6554, 0}));
    // Depths beyond 31 bits and missing samples are refused.
    host.bits = 32;
    EXPECT_EQ(SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), tint).get(), nullptr);
    host.bits = 8;
    // CMYK needs four samples per pixel, and samples is still 1 from the grey cases.
    host.kind = 3;
    EXPECT_EQ(SampleImageColor(host.Callback(), host.Image(), SampleUnits(0.5), SampleUnits(1.5), tint).get(), nullptr);
}

TEST_F(ImageColorSamplingTest, PlacementsMapIntoTheImage) {
    // An image rectangle of 2 by 1 units scaled by 2 around the origin.
    host.rect = FixedRect{0, 0, SampleUnits(2), SampleUnits(1)};
    MtxSetScale(host.matrix, SampleUnits(2), SampleUnits(2));
    Fixed dx = 0, dy = 0;
    const FixedRect box{0, 0, SampleUnits(4), SampleUnits(2)};
    // The inverse takes (3, 0.5) to (1.5, 0.25). The distance down is measured from the
    // rectangle's top at 1, hence 0.75.
    ASSERT_TRUE(MapPointToImage(host.Callback(), host.Image(), FixedPoint{SampleUnits(3), SampleUnits(0.5)}, box, &dx, &dy));
    EXPECT_EQ(dx, SampleUnits(1.5));
    EXPECT_EQ(dy, SampleUnits(0.75));
    // x 4.5 is past the box's edge at 4, and its image 2.25 is past the rectangle's edge at 2.
    EXPECT_FALSE(MapPointToImage(host.Callback(), host.Image(), FixedPoint{SampleUnits(4.5), SampleUnits(0.5)}, box, &dx, &dy));
    // The identity: distances from the bounding box.
    host.matrix = kIdentityMatrix;
    // The rectangle is still 2 wide, yet x 3 is accepted: with the identity only the box counts.
    // Its top is at 2, so the distance down is 1.5.
    ASSERT_TRUE(MapPointToImage(host.Callback(), host.Image(), FixedPoint{SampleUnits(3), SampleUnits(0.5)}, box, &dx, &dy));
    EXPECT_EQ(dx, SampleUnits(3));
    EXPECT_EQ(dy, SampleUnits(1.5));
}

TEST_F(ImageColorSamplingTest, ViewColourOrImageColour) {
    // Static so that the probe can reach it without a capture; own keeps the colour alive
    // meanwhile.
    static Color6* viewColor = nullptr;
    OPtr<Color6> own(NewColor6());
    own->SetCMYK(0, 0, 65535, 0);
    viewColor = own.get();
    SetViewColorProbe([](GrafView*, Fixed, Fixed) { return OPtr<Object>(viewColor); });
    // Only a non-null address to pass along, not a real view, so nothing may read through it.
    auto* view = reinterpret_cast<GrafView*>(&host);
    // No host interface: nothing.
    EXPECT_EQ(SampleViewColor(view, SampleUnits(1), SampleUnits(1)).get(), nullptr);
    SetHostIwCallbackForTesting(host.Callback());
    // A grey image tinted by the view's colour.
    host.kind = 1;
    host.samples = 1;
    // Counted from white with no map, 255 is the full tint, so the view's yellow comes back
    // unchanged.
    host.rows.assign(2, {std::vector<uint8_t>(4, 255)});
    OPtr<Color6> c = SampleViewColor(view, SampleUnits(1), SampleUnits(1));
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(Cmyk(c.get()), (std::vector<uint16_t>{0, 0, 65535, 0}));
    // An image whose description cannot be read gives nothing, not the
    // view's colour.
    host.infoFails = true;
    EXPECT_EQ(SampleViewColor(view, SampleUnits(1), SampleUnits(1)).get(), nullptr);
    EXPECT_EQ(SampleViewColor(nullptr, SampleUnits(1), SampleUnits(1)).get(), nullptr);
    // The static outlives own, so it is cleared before the colour it points to can go.
    viewColor = nullptr;
}

}  // namespace
}  // namespace iw
