// Font faces: the shared handle cache, measuring through the face matrix,
// clones, and the drawing of runs: the current point after a run (widths,
// kerning and adjustments, visible or clipped), rotation by escapement,
// outlines where the device, the canvas or the preferences ask for them,
// the conversion of quadratic pieces and the halo of faces without outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

// Checks faces from the font manager by what can be read back: entries of the shared handle cache,
// the current point after a run and the number of painted pixels. A typical test takes a face from
// Face(), gives it an em-to-user matrix, often through Scale(), makes it the port's font and
// draws. The route a run took shows in the cache: an entry of height -256 means outlines, one of
// the text size, such as -20, means device text. Runtime, port and font configuration are shared
// state, so tests set them up before the first face and let go of their faces before the teardown.
OPtr<CIwFont> Face(const char* family, int16_t style) {
    CIwFont* face = nullptr;
    EXPECT_EQ(GetFontMgr()->FindFont(family, style, &face), kFontResultOk) << family;
    // FindFont hands over a counted reference. The holder takes a count of its own, so the first
    // one is given back here and the returned pointer is the only owner left.
    OPtr<CIwFont> hold(face);
    ReleaseObj(face);
    return hold;
}

// A face matrix maps ems to user units, so Scale(20) sets text at 20 units an em. The y scale
// stays positive because user space has y up; the port matrix does the turning over for the
// device.
FixedMatrix Scale(double s) {
    FixedMatrix m{};
    MtxSetScale(m, DoubleToFixed(s), DoubleToFixed(s));
    return m;
}

// Follows one cache entry through its users: the first request makes it, the second face finds it,
// it outlives the first face and goes when the second asks for another size. A face therefore
// holds one entry at a time, and the count stays 1 across the move.
TEST(FaceHandles, FacesOfOneKeyShareOneHandleFreedWithTheLast) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    // A weak pointer watches the platform font without keeping it alive, so expired() tells when
    // the last real user has let go.
    std::weak_ptr<plat::Font::Data> shared;
    {
        OPtr<CIwFont> a = Face("Liberation Sans", 1), b = Face("Liberation Sans", 1);
        plat::Font ha, hb;
        ASSERT_EQ(a->GetFontHandle(24, &ha), kFontResultOk);
        ASSERT_EQ(b->GetFontHandle(24, &hb), kFontResultOk);
        EXPECT_EQ(ha.data(), hb.data()) << "one platform font";
        EXPECT_EQ(FontHandleCacheSize(), 1);
        EXPECT_EQ(ha.logFont().height, -24);
        EXPECT_EQ(ha.logFont().weight, 700);
        shared = ha.data();
        // The test's own handles share the font's data. Unless both are emptied first, the data
        // could not expire below, whatever the cache did.
        ha = plat::Font();
        hb = plat::Font();
        a.reset();
        EXPECT_FALSE(shared.expired()) << "the second face still uses it";
        EXPECT_EQ(FontHandleCacheSize(), 1);
        plat::Font other;
        b->GetFontHandle(30, &other);  // b moves to another entry
        EXPECT_TRUE(shared.expired()) << "freed with its last user";
        EXPECT_EQ(FontHandleCacheSize(), 1);
    }
    EXPECT_EQ(FontHandleCacheSize(), 0);

    // The face itself is bold italic, so the plain results in the table show that style, like
    // height and width, is taken from the call and not from the face.
    OPtr<CIwFont> face = Face("Liberation Sans", 3);
    struct Case {
        const char* label;
        int32_t height, width;
        int16_t style;
        int32_t wantHeight, wantWidth, wantWeight, wantItalic;
    } cases[] = {
        {"style 7 is plain", -20, 0, 7, -20, 0, 400, 0},
        {"style -1 is plain", -20, 0, -1, -20, 0, 400, 0},
        {"bold italic", -20, 0, 3, -20, 0, 700, 1},
        {"a height beyond 16 bits is clamped, not wrapped", -40000, 0, 0, -32768, 0, 400, 0},
        {"a large positive height", 70000, 0, 0, 32767, 0, 400, 0},
        {"a width beyond 16 bits", -20, 99999, 0, -20, 32767, 400, 0},
    };
    // Narrowing to 16 bits without a clamp would turn -40000 into 25536 and 70000 into 4464. The
    // first would even change sign, and with it the meaning, since a negative height asks for an
    // em height and a positive one for a cell height.
    for (const Case& c : cases) {
        plat::Font handle;
        ASSERT_EQ(face->CreateFontHandle(c.height, c.width, c.style, 0, &handle), kFontResultOk) << c.label;
        EXPECT_EQ(handle.logFont().height, c.wantHeight) << c.label;
        EXPECT_EQ(handle.logFont().width, c.wantWidth) << c.label;
        EXPECT_EQ(handle.logFont().weight, c.wantWeight) << c.label;
        EXPECT_EQ(handle.logFont().italic, c.wantItalic) << c.label;
        EXPECT_EQ(handle.logFont().faceName, "Liberation Sans") << c.label;
    }
    face.reset();
    Runtime::Get().Reset();
}

TEST(FaceMetrics, MeasuringClonesAndBounds) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    OPtr<CIwFont> face = Face("Liberation Sans", 0);
    FaceFamily* family = nullptr;
    face->GetFamily(&family);
    OPtr<FaceFamily> holdFamily(family);
    ReleaseObj(family);
    Fixed em = 0;
    // The family measures in ems and knows nothing of the face matrix, so this figure times 12 is
    // the length that the face has to report.
    family->MeasureText(0, 5, "Hello", &em);
    FixedMatrix turned{};
    MtxSetRotate(turned, 90 * kFixedOne);
    // MtxConcat leaves the product in its second argument, so turned now holds scale and turn
    // together. The clone's matrix is compared with this same value later.
    MtxConcat(Scale(12), turned);  // 12 points, turned a quarter
    face->SetMatrix(turned);
    FixedPoint v{};
    ASSERT_EQ(face->MeasureText(5, "Hello", &v), kFontResultOk);
    EXPECT_NEAR(v.x, 0, 2);
    EXPECT_NEAR(v.y, int64_t(em) * 12, 24) << "a vertical vector of the run's length";
    FixedPoint w{};
    // Mode 2 answers half of the second width less the first. W is wider than i, so the result is
    // positive, and the quarter turn moves it from x to y.
    face->CharWidth(2, "iW", &w);
    EXPECT_GT(w.y, 0);

    CIwFont* copy = nullptr;
    ASSERT_EQ(face->Clone(&copy), kFontResultOk);
    OPtr<CIwFont> clone(copy);
    ReleaseObj(copy);
    plat::Font handle;
    // The source gets a cache entry before it is dropped, so its clean-up runs while the clone is
    // alive and must not disturb it.
    face->GetFontHandle(16, &handle);
    face.reset();
    FixedPoint after{};
    ASSERT_EQ(clone->MeasureText(5, "Hello", &after), kFontResultOk) << "a clone outlives its source";
    EXPECT_EQ(after, v);
    FixedMatrix m{};
    clone->GetMatrix(&m);
    EXPECT_EQ(m, turned);
    char name[kPostScriptNameBytes];
    EXPECT_EQ(clone->GetPostScriptName(name), kFontResultOk);
    EXPECT_STREQ(name, "LiberationSans");
    // The box starts out non-zero to prove that GetBounds clears it even though it answers "not
    // implemented". The OR below is 0 only if all four values are.
    Fixed box[4] = {1, 2, 3, 4};
    EXPECT_EQ(clone->GetBounds(box), kFontResultNotImpl);
    EXPECT_EQ(box[0] | box[1] | box[2] | box[3], 0);
    EXPECT_EQ(clone->Reserved1(), kFontResultFail);
    EXPECT_EQ(clone->GetAscent(nullptr), kFontResultPointer);
    clone.reset();
    Runtime::Get().Reset();
}

TEST(FaceOutlines, QuadraticPiecesBecomeTheirCubicsAndRotationsTheirEscapement) {
    struct Quad {
        double p0[2], q[2], p3[2];
    } quads[] = {{{0, 0}, {3, 6}, {9, 0}}, {{-5, 2}, {-5, 2}, {7, -4}}, {{1e4, -1e4}, {0, 0}, {-3, 8}}};
    for (const Quad& t : quads) {
        double c1[2], c2[2];
        // A quadratic is matched exactly by the cubic whose controls lie two thirds of the way
        // from each end to q. For the first piece, (0,0), (3,6), (9,0), that gives c1 = (2,4) and
        // c2 = (5,4).
        QuadraticToCubic(t.p0, t.q, t.p3, c1, c2);
        // The cubic traces the quadratic: compare both at seven parameters.
        for (double s = 0; s <= 1.0; s += 1.0 / 6) {
            for (int i = 0; i < 2; ++i) {
                const double quad = (1 - s) * (1 - s) * t.p0[i] + 2 * s * (1 - s) * t.q[i] + s * s * t.p3[i];
                const double cubic = std::pow(1 - s, 3) * t.p0[i] + 3 * s * (1 - s) * (1 - s) * c1[i] +
                                     3 * s * s * (1 - s) * c2[i] + s * s * s * t.p3[i];
                // The tolerance grows with the value: about 0.01 at 1e4, where doubles lose more
                // in absolute terms, and 1e-6 near zero.
                EXPECT_NEAR(quad, cubic, 1e-6 * (1 + std::fabs(quad)));
            }
        }
    }
    // Escapements are tenths of a degree, counter-clockwise, kept from 0 up to 3599. A turn of -45
    // degrees is therefore 3600 - 450 = 3150 and not -450.
    struct Rotation {
        double degrees;
        bool rotation;
        int32_t escapement;
    } rotations[] = {{0, true, 0}, {30, true, 300}, {90, true, 900}, {-45, true, 3150}, {180, true, 1800}};
    for (const Rotation& r : rotations) {
        // Em to device, y down: a counter-clockwise turn on the page.
        const double a = r.degrees * M_PI / 180;
        FixedMatrix m{};
        // At 30 degrees the values are about 17.32, -10, -10, -17.32: the baseline climbs, which
        // is negative y on the device, and the letters' up axis points up and to the left.
        MtxSetValues(m, DoubleToFixed(20 * std::cos(a)), DoubleToFixed(-20 * std::sin(a)),
                     DoubleToFixed(-20 * std::sin(a)), DoubleToFixed(-20 * std::cos(a)), 0, 0);
        int32_t e = -1;
        EXPECT_EQ(GetTextRotation(m, &e), r.rotation) << r.degrees;
        EXPECT_EQ(e, r.escapement) << r.degrees;
    }
    FixedMatrix skew{};
    MtxSetValues(skew, 20 * kFixedOne, 0, 8 * kFixedOne, -20 * kFixedOne, 0, 0);
    int32_t e = -1;
    EXPECT_FALSE(GetTextRotation(skew, &e)) << "skewed text has no escapement";
    EXPECT_EQ(e, 0);
    // An upright matrix has -20 in the last place, since device y grows downwards. With +20 the
    // letters hang upside down from a level baseline, which no turn can produce, so it has to be
    // refused.
    FixedMatrix mirrored{};
    MtxSetValues(mirrored, 20 * kFixedOne, 0, 0, 20 * kFixedOne, 0, 0);
    EXPECT_FALSE(GetTextRotation(mirrored, &e));
}

// Adds a page with y up and a face at 20 units an em to the port's canvas. Tests compare two
// independent figures: where Show() leaves the current point, and where Advance() says it should
// be from the family's tables.
class FaceDrawingTest : public PortCanvasTest {
protected:
    static constexpr double kSize = 20;

    void SetUp() override {
        PortCanvasTest::SetUp();
        plat::testing::useFontConfig("");
        // User space y up, 1 unit = 1 pixel: user (x, y) is device (x, 200 - y).
        FixedMatrix up;
        MtxSetValues(up, kFixedOne, 0, 0, -kFixedOne, 0, kHeight * kFixedOne);
        PortSetMatrix(up);
        face = Face("Liberation Sans", 0);
        face->SetMatrix(Scale(kSize));
        PortSetFont(face.get());
        face->GetFamily(&familyRaw);
        family = familyRaw;
        ReleaseObj(familyRaw);
    }
    // Face and family are let go before the base class's teardown, the same order that
    // FontCanvas::Close asks of its callers.
    void TearDown() override {
        face.reset();
        family.reset();
        PortCanvasTest::TearDown();
    }

    // The run's advance in user units from the family's tables: widths,
    // kerning of each pair, charX on every character and spaceX on spaces.
    double Advance(std::string_view text, double charX, double spaceX) {
        double total = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char one[2] = {text[i], 0};
            Fixed w = 0;
            family->MeasureText(0, 1, one, &w);
            // A pair without kerning leaves k at 0, because GetKernPair writes 0 when it fails;
            // its result needs no check here.
            Fixed k = 0;
            if (i + 1 < text.size())
                family->GetKernPair(0, uint8_t(text[i]), uint8_t(text[i + 1]), &k);
            // Width and kerning are in ems and need the size, while charX and spaceX are already
            // user units. The last character gets charX too: for "AV To" with 1.5 and 4 the
            // adjustments add 5 * 1.5 + 4 = 11.5.
            total += FixedToDouble(w + k) * kSize + charX + (text[i] == ' ' ? spaceX : 0);
        }
        return total;
    }
    static FixedPoint Current() {
        FixedPoint p{};
        PortGetCurrentPoint(p);
        return p;
    }
    // DrawText is the outline route. ShowText picks its route from the matrix, the canvas and the
    // colour.
    int32_t Show(std::string_view text, double charX = 0, double spaceX = 0, bool outlines = false) {
        const int16_t n = int16_t(text.size());
        return outlines ? face->DrawText(DoubleToFixed(spaceX), 0, ' ', DoubleToFixed(charX), 0, n, text.data())
                        : face->ShowText(DoubleToFixed(spaceX), 0, ' ', DoubleToFixed(charX), 0, n, text.data());
    }

    OPtr<CIwFont> face;
    FaceFamily* familyRaw = nullptr;
    OPtr<FaceFamily> family;
};

TEST_F(FaceDrawingTest, TheCurrentPointMovesByWidthsKerningAndAdjustmentsVisibleOrNot) {
    struct Case {
        const char* label;
        const char* text;
        double x, charX, spaceX;
        bool outlines;
    } cases[] = {
        {"plain", "AV To", 10, 0, 0, false},
        {"adjusted; the space gets both", "AV To", 10, 1.5, 4, false},
        {"outlines", "AV To", 10, 1.5, 4, true},
        {"clipped: starts right of the device", "AV To LT", 400, 0.5, 2, false},
        {"clipped outlines", "AV To LT", -600, 0.5, 2, true},
    };
    for (const Case& c : cases) {
        Clear();
        PortMoveTo(DoubleToFixed(c.x), F(100));
        EXPECT_EQ(Show(c.text, c.charX, c.spaceX, c.outlines), kFontResultOk) << c.label;
        EXPECT_NEAR(FixedToDouble(Current().x), c.x + Advance(c.text, c.charX, c.spaceX), 0.02) << c.label;
        EXPECT_NEAR(FixedToDouble(Current().y), 100, 0.001) << c.label;
        // Only a run that starts between 0 and 200 may leave ink. From -600, eight characters of
        // 20 units an em end far short of 0, yet the point has to move all the same.
        EXPECT_EQ(CountPainted() > 0, c.x >= 0 && c.x < 200) << c.label;
    }
    // Kerning is part of it: "AV" advances less than A and V apart.
    Fixed a = 0, v = 0, av = 0;
    family->MeasureText(0, 1, "A", &a);
    family->MeasureText(0, 1, "V", &v);
    PortMoveTo(0, F(100));
    Show("AV");
    // The run began at x = 0, so the point's x is its advance, and dividing by the size brings it
    // back to ems. The margin of 1000 below is about 0.015 em.
    av = DoubleToFixed(FixedToDouble(Current().x) / kSize);
    EXPECT_LT(av, a + v - 1000);

    // A count of 0 draws nothing and leaves the current point.
    Clear();
    PortMoveTo(F(30), F(100));
    // The entry points differ on a count of 0: ShowTextEx answers failure, DrawText success.
    EXPECT_EQ(face->ShowTextEx(0, 0, ' ', 0, 0, 0, "AV", 0), kFontResultFail);
    EXPECT_EQ(face->DrawText(0, 0, ' ', 0, 0, 0, "AV"), kFontResultOk);
    EXPECT_EQ(face->DrawText(0, 0, ' ', 0, 0, 3, nullptr), kFontResultPointer);
    EXPECT_EQ(Current().x, F(30));
    EXPECT_EQ(CountPainted(), 0);
}

TEST_F(FaceDrawingTest, TurnedTextIsDrawnAsTextWithItsEscapementAndSkewedTextAsOutlines) {
    FixedMatrix turned{};
    MtxSetRotate(turned, 30 * kFixedOne);
    MtxConcat(Scale(kSize), turned);
    face->SetMatrix(turned);
    PortMoveTo(F(40), F(60));
    Show("AV To");
    EXPECT_TRUE(FontHandleCacheHolds(-20, 300)) << "drawn by the device at escapement 300";
    EXPECT_GT(CountPainted(), 50);
    // The advance now lies along a baseline at 30 degrees, so it splits into its cosine part on x
    // and its sine part on y, which rises because user space has y up.
    const double along = Advance("AV To", 0, 0);
    EXPECT_NEAR(FixedToDouble(Current().x), 40 + along * std::cos(M_PI / 6), 0.05);
    EXPECT_NEAR(FixedToDouble(Current().y), 60 + along * std::sin(M_PI / 6), 0.05);

    Clear();
    FixedMatrix skew{};
    MtxSetValues(skew, F(20), 0, F(8), F(20), 0, 0);
    face->SetMatrix(skew);
    PortMoveTo(F(40), F(100));
    Show("AV");
    EXPECT_TRUE(FontHandleCacheHolds(-256, 0)) << "outlines are read at an em of 256";
    // This covers the entry at 300 from the turned run as well, which must be gone now that the
    // face has moved on. ASSERT stops at the first hit instead of reporting thousands.
    for (int e = 1; e < 3600; ++e)
        ASSERT_FALSE(FontHandleCacheHolds(-20, e) || FontHandleCacheHolds(-21, e)) << "no escapement " << e;
    EXPECT_GT(CountPainted(), 30);
}

TEST_F(FaceDrawingTest, PreferencesCanvasKindsAndTwoColourDevicesChooseOutlines) {
    struct Case {
        const char* label;
        uint16_t kind;
        const char* pref;
        bool outlines;
    } cases[] = {
        {"screen", 0, nullptr, false},
        {"metafile, preference off", kCanvasKindMetafile, nullptr, false},
        {"metafile, ConvertTrueTypeToPathsinWMF", kCanvasKindMetafile, "ConvertTrueTypeToPathsinWMF", true},
        {"enhanced metafile, ConvertTrueTypeToPathsinEMF", kCanvasKindEnhancedMetafile,
         "ConvertTrueTypeToPathsinEMF", true},
        {"screen, ConvertTextNonPS (a raster display)", 0, "ConvertTextNonPS", false},
    };
    for (const Case& c : cases) {
        // Each case sets all three preferences outright, so that a "Yes" from the case before
        // cannot decide this one.
        for (const char* p : {"ConvertTrueTypeToPathsinWMF", "ConvertTrueTypeToPathsinEMF", "ConvertTextNonPS"})
            SetPrefByName(p, c.pref && std::string_view(p) == c.pref ? "Yes" : "No");
        canvas->SetKind(c.kind);
        // The previous case's entry has to leave the cache with its face. A -20 entry left by a
        // text case would fail the check that an outline case has none.
        face.reset();
        face = Face("Liberation Sans", 0);  // a face of its own: the cache keeps entries per user
        face->SetMatrix(Scale(kSize));
        PortSetFont(face.get());
        PortMoveTo(F(10), F(100));
        Show("AV");
        EXPECT_EQ(FontHandleCacheHolds(-256, 0), c.outlines) << c.label;
        EXPECT_EQ(FontHandleCacheHolds(-20, 0), !c.outlines) << c.label;
    }
    canvas->SetKind(0);
}

TEST(FaceTwoColour, GreyTextOnATwoColourDeviceBecomesOutlinesBlackDoesNot) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    PortInit();
    plat::Bitmap mono = plat::Bitmap::create(200, 100, 1);
    auto dc = plat::DC::onBitmap(mono);
    // Grey is sent to outlines because the device reports two colours, so the cases below mean
    // nothing unless this holds.
    ASSERT_EQ(dc->caps(plat::NUMCOLORS), 2);
    CanvasContext context;
    // The context carries the device as a bare pointer, so dc has to outlive the canvas; the end
    // of the test resets them in that order.
    context.dc = dc.get();
    OPtr<MCanvas> canvas = NewMCanvasForContext(&context);
    PortPush();
    PortSetCanvas(canvas.get());
    struct Case {
        const char* label;
        uint16_t grey;
        bool outlines;
    } cases[] = {{"grey", 0x8000, true}, {"black", 0, false}, {"white", 0xFFFF, false}};
    for (const Case& c : cases) {
        OPtr<CIwFont> face = Face("Liberation Sans", 0);
        face->SetMatrix(Scale(20));
        PortSetFont(face.get());
        PortSetColor(c.grey, c.grey, c.grey);
        PortMoveTo(F(10), F(50));
        face->ShowText(0, 0, ' ', 0, 0, 2, "AV");
        EXPECT_EQ(FontHandleCacheHolds(-256, 0), c.outlines) << c.label;
        face.reset();
        // The port lets go of the finished case's font, so neither it nor its cache entry reaches
        // the next colour.
        PortSetFont(nullptr);
    }
    PortShutdown();
    canvas.reset();
    dc.reset();
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::test
