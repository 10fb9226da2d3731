// Lens fills drawn into real pixels: the raster fast path (the drawn pixels
// under a small colour lens passed through the effects) against the slow
// path (the artwork drawn again under the lens) and against the effects
// computed in double precision from the pixels drawn without the lens.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocManTestUtil.h"
#include "Core/Db/Group.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/LensFill.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/AppShell.h"
#include "platform/gfx.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptRgb.h"

namespace iw {
namespace lens_drawing_test {
namespace {

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

// One 8-bit component through one effect, in double precision (0..1).
double Effect(int16_t type, double amount, double lens, double c, const double rgb[3]) {
    switch (type) {
    case kLensTransparency:
        return c + amount * (lens - c);
    case kLensLighten:
        return c * (1 - amount) + amount;
    case kLensDarken:
        return c * (1 - amount);
    case kLensInvert:
        return 1 - c;
    case kLensMonochrome: {
        const double l = (14 * rgb[0] + 45 * rgb[1] + 5 * rgb[2]) / 64;
        return 1 + (1 - l) * (lens - 1);
    }
    default:
        return c;
    }
}

// A square whose drawing fails.
class FailingSquare : public Path {
    IW_OBJECT_CLASS(FailingSquare, classid::kPath)
public:
    void Draw(DrawInfo&) override { Raise(7); }
};

// A document drawn into a white 32-bit bitmap at a number of pixels per
// point.
class LensDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
    }
    void TearDown() override {
        ClearLensEffects();
        PortShutdown();
        Runtime::Get().Reset();
    }

    struct Picture {
        plat::Bitmap bitmap;
        int scale = 1;
        int32_t error = 0, detail = 0;  // what the drawing raised
        // The pixel at a page point.
        uint32_t At(double x, double y) const {
            return bitmap.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xFFFFFF;
        }
    };

    // Paints the whole document (200 x 200 points) at scale pixels per
    // point; before the document, the bitmap holds a ramp when asked (what
    // a view had drawn before the lens).
    // With changed, the changed-elements pass then draws that element again
    // over the finished pass, as a view's update after a change does.
    Picture Paint(DocMan& doc, int scale, bool ramp = false, Element* only = nullptr, Element* changed = nullptr) {
        Picture picture;
        picture.scale = scale;
        picture.bitmap = plat::Bitmap::create(200 * scale, 200 * scale, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(picture.bitmap);
        dc->fillRect(plat::Rect{0, 0, 200 * scale, 200 * scale}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        if (ramp)
            for (int x = 0; x < 200 * scale; ++x) {
                const auto v = static_cast<uint8_t>(x * 255 / (200 * scale - 1));
                dc->fillRect(plat::Rect{x, 0, x + 1, 200 * scale}, plat::Brush::solid(plat::rgb(v, 255 - v, 128)));
            }
        CanvasContext context;
        context.dc = dc.get();
        OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
        PortPush();
        PortSetCanvas(canvas.get());
        FixedMatrix m;
        MtxSetValues(m, Pt(scale), 0, 0, Pt(scale), 0, 0);
        PortSetMatrix(m);
        canvas->Activate();
        const FixedRect rects[1] = {{0, 0, Pt(200), Pt(200)}};
        DrawInfo info;
        info.document = &doc;
        info.updateRects = rects;
        info.updateRectCount = 1;
        info.pixelSize = Pt(1.0 / scale);
        try {
            if (only) {
                PortResetClip();
                only->Draw(info);
            } else {
                doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
                if (changed) {
                    doc.GetOrderList()->NoteChanged(changed);
                    doc.GetOrderList()->PaintChanged(nullptr, &doc, rects[0], info, false);
                }
            }
        } catch (const ExceptionRec& e) {
            picture.error = e.code();
            picture.detail = e.context();
        }
        PortPop();
        canvas->Deactivate();
        return picture;
    }

    static OPtr<Object> Rgb(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        return OPtr<Object>(c.get());
    }
    static OPtr<Object> SolidFill(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Object> color = Rgb(r, g, b);
        return OPtr<Object>(MakeBasicFill(color.get()));
    }
    // A scene of three overlapping rectangles and a lens rectangle over
    // them; the lens is returned.
    Path* Scene(DocMan& doc, LensFill* lens, double x0, double y0, double x1, double y1) {
        Layer* layer = doc.GetDefaultLayer();
        OPtr<Object> blue = SolidFill(0, 0, 65535), green = SolidFill(0, 40000, 10000),
                     grey = SolidFill(30000, 30000, 30000);
        test::SetFill(test::PlaceRect(doc, layer, 20, 20, 110, 110), blue.get());
        test::SetFill(test::PlaceRect(doc, layer, 80, 60, 170, 150), green.get());
        test::SetFill(test::PlaceRect(doc, layer, 40, 130, 100, 190), grey.get());
        Path* lensPath = test::PlaceRect(doc, layer, x0, y0, x1, y1);
        test::SetFill(lensPath, lens);
        return lensPath;
    }
    static OPtr<LensFill> Lens(int16_t type, double amount, Object* color, uint16_t flags = 0) {
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(type, color, Pt(amount), 0, 0, flags, false);
        return OPtr<LensFill>(static_cast<LensFill*>(InternProcedure(lens.get())));
    }
};

struct LensCase {
    int16_t type;
    double amount;  // percent
    uint16_t rgb[3];
    const char* name;
};

const LensCase kLensCases[] = {
    {kLensTransparency, 50, {65535, 0, 0}, "transparency"},
    {kLensLighten, 30, {0, 0, 0}, "lighten"},
    {kLensDarken, 45, {0, 0, 0}, "darken"},
    {kLensInvert, 0, {0, 0, 0}, "invert"},
    {kLensMonochrome, 0, {0, 30000, 65535}, "monochrome"},
};

// The colour of a pixel seen through the case's lens, in double precision.
void Expected(const LensCase& c, uint32_t pixel, double out[3]) {
    // Colours are 0x00BBGGRR.
    const double rgb[3] = {(pixel & 255) / 255.0, ((pixel >> 8) & 255) / 255.0, ((pixel >> 16) & 255) / 255.0};
    for (int i = 0; i < 3; ++i)
        out[i] = 255 * Effect(c.type, c.amount / 100, c.rgb[i] / 65535.0, rgb[i], rgb);
}

void ExpectPixelNear(uint32_t got, const double want[3], const std::string& label) {
    const int rgb[3] = {static_cast<int>(got & 255), static_cast<int>((got >> 8) & 255),
                        static_cast<int>((got >> 16) & 255)};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb[i], want[i], 1.0) << label << " component " << i;
}

TEST_F(LensDrawingTest, TheFastPathEqualsTheSlowPathWithinAUnit) {
    for (const LensCase& c : kLensCases) {
        OPtr<Object> color = Rgb(c.rgb[0], c.rgb[1], c.rgb[2]);
        OPtr<LensFill> lens = Lens(c.type, c.amount, color.get());
        // The lens covers 90 x 90 points: 8,100 pixels at one pixel per
        // point (the fast path), 396,900 at seven (above the limit: the
        // artwork is drawn again under the lens).
        DocMan plain;
        DocMan doc;
        Scene(plain, nullptr, 50, 50, 140, 140);
        Scene(doc, lens.get(), 50, 50, 140, 140);
        const Picture before = Paint(plain, 1);
        const Picture fast = Paint(doc, 1);
        const Picture slow = Paint(doc, 7);
        int checked = 0;
        for (double y = 53.5; y < 138; y += 6)
            for (double x = 53.5; x < 138; x += 6) {
                double want[3];
                Expected(c, before.At(x, y), want);
                const std::string label = std::string(c.name) + " at " + std::to_string(x) + ", " + std::to_string(y);
                ExpectPixelNear(fast.At(x, y), want, label + " (fast)");
                ExpectPixelNear(slow.At(x, y), want, label + " (slow)");
                ++checked;
            }
        EXPECT_GT(checked, 150);
        // Outside the lens nothing changed.
        EXPECT_EQ(fast.At(30, 30), before.At(30, 30)) << c.name;
        EXPECT_EQ(fast.At(160, 145), before.At(160, 145)) << c.name;
        EXPECT_EQ(LensEffectCount(), 0);
    }
}

// A changed lens is drawn by the update's invalid-area pass and then again
// by its changed-elements pass, over pixels that already show its effect:
// the effect is applied once all the same.
TEST_F(LensDrawingTest, AChangedLensDrawnAgainOverItsOwnPassAppliesItsEffectOnce) {
    for (const LensCase& c : kLensCases) {
        OPtr<Object> color = Rgb(c.rgb[0], c.rgb[1], c.rgb[2]);
        OPtr<LensFill> lens = Lens(c.type, c.amount, color.get());
        DocMan doc;
        Path* lensPath = Scene(doc, lens.get(), 50, 50, 140, 140);
        const Picture once = Paint(doc, 1);
        const Picture again = Paint(doc, 1, false, nullptr, lensPath);
        // Drawn again, the lens takes the artwork beneath through its effect
        // instead of its own pixels: the same colours within a unit.
        for (double y = 53.5; y < 138; y += 12)
            for (double x = 53.5; x < 138; x += 12) {
                const uint32_t p = once.At(x, y);
                const double want[3] = {double(p & 255), double((p >> 8) & 255), double((p >> 16) & 255)};
                ExpectPixelNear(again.At(x, y), want, std::string(c.name) + " at " + std::to_string(x) + ", " +
                                                          std::to_string(y));
            }
    }
}

TEST_F(LensDrawingTest, TheFastPathTakesTheDrawnPixelsUnderTheLens) {
    // Drawn alone over a ramp already in the bitmap: the fast path passes
    // the ramp through the lens; above 250,000 pixels, or when the lens is
    // not a plain colour lens, the paper seen through the lens is painted
    // instead.
    OPtr<Object> red = Rgb(65535, 0, 0);
    struct Case {
        OPtr<LensFill> lens;
        int scale;
        bool fast;
        const char* name;
    };
    Case cases[] = {
        {Lens(kLensInvert, 0, nullptr), 1, true, "invert, 6,400 pixels"},
        {Lens(kLensInvert, 0, nullptr), 6, true, "invert, 230,400 pixels"},
        {Lens(kLensInvert, 0, nullptr), 7, false, "invert, 313,600 pixels"},
        {Lens(kLensTransparency, 50, red.get()), 1, true, "transparency"},
        {Lens(kLensInvert, 0, nullptr, kLensCenterPoint), 1, false, "centre point"},
        {Lens(kLensMagnify, 200, nullptr), 1, false, "magnify"},
    };
    for (Case& c : cases) {
        DocMan doc;
        Path* figure = test::PlaceRect(doc, doc.GetDefaultLayer(), 60, 60, 140, 140);
        test::SetFill(figure, c.lens.get());
        const Picture drawn = Paint(doc, c.scale, true, figure);
        const int probes[][2] = {{70, 70}, {100, 100}, {130, 75}, {65, 135}};
        for (const auto& probe : probes) {
            const int px = probe[0] * c.scale, py = probe[1] * c.scale;
            const auto v = static_cast<uint8_t>(px * 255 / (200 * c.scale - 1));
            const uint32_t got = drawn.bitmap.pixel(px, py) & 0xFFFFFF;
            const int r = got & 255, g = (got >> 8) & 255, b = (got >> 16) & 255;
            if (!c.fast) {
                // Paper: white through the lens, the same at every probe.
                EXPECT_EQ(got, drawn.At(100, 100)) << c.name;
                EXPECT_TRUE((r == g && g == b) || c.lens->GetType() == kLensTransparency) << c.name;
                continue;
            }
            if (c.lens->GetType() == kLensInvert) {
                EXPECT_EQ(r, 255 - int(v)) << c.name;
                EXPECT_EQ(g, int(v)) << c.name;
                EXPECT_EQ(b, 127) << c.name;
            } else {
                EXPECT_NEAR(r, (v + 255) / 2.0, 1.0) << c.name;
                EXPECT_NEAR(g, (255 - v) / 2.0, 1.0) << c.name;
                EXPECT_NEAR(b, 64, 1.0) << c.name;
            }
        }
        // Outside the figure the ramp is untouched.
        const int ox = 20 * c.scale;
        const auto ov = static_cast<uint8_t>(ox * 255 / (200 * c.scale - 1));
        EXPECT_EQ(drawn.bitmap.pixel(ox, ox) & 0xFFFFFF, plat::rgb(ov, 255 - ov, 128)) << c.name;
        EXPECT_EQ(LensEffectCount(), 0) << c.name;
    }
}

// A magnify lens enlarges what lies beneath it about the centre of its box
// (or about its centre point), and a frozen lens shows its snapshot, not
// the document.
TEST_F(LensDrawingTest, MagnifyAndSnapshotLensesOnScreen) {
    const uint32_t kRed = plat::rgb(255, 0, 0), kWhite = plat::rgb(255, 255, 255), kBlueC = plat::rgb(0, 0, 255);
    struct Probe {
        double x, y;
        uint32_t colour;
    };
    struct Case {
        const char* label;
        uint16_t flags;
        double cx, cy;
        bool snapshot;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // The red square 95..105 shown three times larger: 85..115.
        {"about the box centre", 0, 0, 0, false,
         {{88, 100, kRed}, {112, 88, kRed}, {82, 100, kWhite}, {100, 118, kWhite}, {30, 30, kBlueC}}},
        // About the point (30, 30) of the blue square: blue everywhere.
        {"about a centre point", kLensCenterPoint, 30, 30, false,
         {{70, 70, kBlueC}, {100, 100, kBlueC}, {130, 130, kBlueC}}},
        // The snapshot holds one blue square 10 wide about its centre.
        {"snapshot", kLensSnapshot, 0, 0, true,
         {{100, 100, kBlueC}, {112, 112, kBlueC}, {120, 100, kWhite}, {70, 70, kWhite}}},
    };
    for (const Case& c : cases) {
        DocMan doc;
        OPtr<Object> red = SolidFill(65535, 0, 0), blue = SolidFill(0, 0, 65535);
        test::SetFill(test::PlaceRect(doc, doc.GetDefaultLayer(), 10, 10, 50, 50), blue.get());
        test::SetFill(test::PlaceRect(doc, doc.GetDefaultLayer(), 95, 95, 105, 105), red.get());
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(kLensMagnify, nullptr, Pt(3), Pt(c.cx), Pt(c.cy), c.flags, false);
        OPtr<Group> snapshot(NewGroup());
        if (c.snapshot) {
            OPtr<Path> seen(test::RectPath(-5, -5, 5, 5));
            test::SetFill(seen.get(), blue.get());
            snapshot->InsertElem(seen.get(), kAppendIndex);
            lens->SetSnapshot(snapshot.get());
        }
        test::SetFill(test::PlaceRect(doc, doc.GetDefaultLayer(), 60, 60, 140, 140), lens.get());
        const Picture drawn = Paint(doc, 1);
        for (const Probe& p : c.probes)
            EXPECT_EQ(drawn.At(p.x, p.y), p.colour) << c.label << " at " << p.x << ", " << p.y;
        EXPECT_EQ(LensEffectCount(), 0) << c.label;
        EXPECT_EQ(LensDrawingDepth(), 0) << c.label;
    }
}

// A snapshot child whose drawing fails: the other children are drawn, the
// failure is reported after them as -108 (detail 110), and the lens stack
// and drawing depth are back where they were.
TEST_F(LensDrawingTest, ASnapshotChildThatFailsIsReportedAfterTheOthers) {
    DocMan doc;
    OPtr<Object> blue = SolidFill(0, 0, 65535);
    OPtr<LensFill> lens(NewLensFill());
    lens->InitNew(kLensInvert, nullptr, 0, 0, 0, kLensSnapshot, false);
    OPtr<Group> snapshot(NewGroup());
    OPtr<FailingSquare> failing(NewObject<FailingSquare>());
    snapshot->InsertElem(failing.get(), kAppendIndex);
    OPtr<Path> seen(test::RectPath(-5, -5, 5, 5));
    test::SetFill(seen.get(), blue.get());
    snapshot->InsertElem(seen.get(), kAppendIndex);
    lens->SetSnapshot(snapshot.get());
    Path* figure = test::PlaceRect(doc, doc.GetDefaultLayer(), 60, 60, 140, 140);
    test::SetFill(figure, lens.get());
    const Picture drawn = Paint(doc, 1, false, figure);
    EXPECT_EQ(drawn.error, -108);
    EXPECT_EQ(drawn.detail, 110);
    EXPECT_EQ(LensEffectCount(), 0);
    EXPECT_EQ(LensDrawingDepth(), 0);
    EXPECT_EQ(PortFrameDepth(), 0);
    // The blue square, inverted through the lens: yellow.
    EXPECT_EQ(drawn.At(100, 100), plat::rgb(255, 255, 0));
}

// Gathering what a lens shows: copies stored about the centre of what is
// seen; with the centre flag the area is moved to the centre point, so that
// objects around it are copied although they lie outside the lens.
TEST_F(LensDrawingTest, GatheringWithTheCentreFlagCopiesWhatLiesAroundTheCentre) {
    DocMan doc;
    OPtr<Object> blue = SolidFill(0, 0, 65535);
    Path* far = test::PlaceRect(doc, doc.GetDefaultLayer(), 200, 200, 220, 230);
    test::SetFill(far, blue.get());
    Path* near = test::PlaceRect(doc, doc.GetDefaultLayer(), 10, 10, 30, 20);
    test::SetFill(near, blue.get());
    SetCurrentDocMan(&doc);
    struct Case {
        uint16_t flags;
        FixedRect copied;  // relative to the centre of what is seen
        const char* label;
    };
    const Case cases[] = {
        {kLensCenterPoint, {Pt(-10), Pt(-15), Pt(10), Pt(15)}, "centre point (210, 215)"},
        {0, {Pt(-10), Pt(-10), Pt(10), Pt(0)}, "no centre point"},
    };
    for (const Case& c : cases) {
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(kLensInvert, nullptr, 0, Pt(210), Pt(215), c.flags, false);
        OPtr<Path> figure(test::RectPath(0, 0, 40, 40));
        test::SetFill(figure.get(), lens.get());
        OPtr<Group> contents = lens->CollectObjectsUnder(figure.get(), nullptr, nullptr);
        ASSERT_TRUE(contents) << c.label;
        ASSERT_EQ(contents->GetCount(), 1) << c.label;
        FixedRect box{};
        contents->GetElem(0)->GetBBox(0, &box);
        EXPECT_EQ(box.x0, c.copied.x0) << c.label;
        EXPECT_EQ(box.y0, c.copied.y0) << c.label;
        EXPECT_EQ(box.x1, c.copied.x1) << c.label;
        EXPECT_EQ(box.y1, c.copied.y1) << c.label;
        EXPECT_NE(contents->GetElem(0), far) << "a copy";
        EXPECT_NE(contents->GetElem(0), near) << "a copy";
    }
    SetCurrentDocMan(nullptr);
}

// A lens seen through another lens is frozen while the outer one gathers:
// the outer lens's copy of the inner one carries a snapshot of what the
// inner lens shows now (and names the inner lens), so that showing the
// outer lens does not gather again through the inner one. The inner lens
// itself is left as it was.
TEST_F(LensDrawingTest, ALensUnderALensIsFrozenIntoTheOuterLensesContents) {
    DocMan doc;
    OPtr<Object> blue = SolidFill(0, 0, 65535);
    Path* square = test::PlaceRect(doc, doc.GetDefaultLayer(), 10, 10, 30, 30);
    test::SetFill(square, blue.get());
    OPtr<LensFill> innerLens(NewLensFill());
    innerLens->InitNew(kLensInvert, nullptr, 0, 0, 0, 0, false);
    Path* inner = test::PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 40, 40);
    test::SetFill(inner, innerLens.get());
    OPtr<LensFill> outerLens(NewLensFill());
    outerLens->InitNew(kLensInvert, nullptr, 0, 0, 0, 0, false);
    OPtr<Path> outer(test::RectPath(5, 5, 35, 35));
    test::SetFill(outer.get(), outerLens.get());
    SetCurrentDocMan(&doc);
    OPtr<Group> contents = outerLens->CollectObjectsUnder(outer.get(), nullptr, nullptr);
    SetCurrentDocMan(nullptr);
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->GetCount(), 2);
    Element* innerCopy = contents->GetElem(1);
    ASSERT_NE(innerCopy, inner);
    TagValue original;
    innerCopy->GetTag(kOriginalLensTag, &original);
    EXPECT_EQ(original.AsObject(), inner) << "the frozen copy names the lens it came from";
    auto* frozen = ObjectCast<LensFill>(innerCopy->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(frozen, nullptr);
    EXPECT_NE(frozen, innerLens.get());
    EXPECT_TRUE(frozen->GetLensFlags() & kLensSnapshot);
    ASSERT_NE(frozen->GetSnapshot(), nullptr);
    EXPECT_EQ(frozen->GetSnapshot()->GetCount(), 1) << "the square under the inner lens";
    EXPECT_FALSE(innerLens->GetLensFlags() & kLensSnapshot) << "the inner lens itself is unchanged";
    EXPECT_EQ(inner->GetAttr(PropKey(Key::kFill)), innerLens.get());
    // A plain figure under the lens is copied as it is.
    TagValue none;
    contents->GetElem(0)->GetTag(kOriginalLensTag, &none);
    EXPECT_EQ(none.AsObject(), nullptr);
    ClearTransformedContentsCache();
}

// The PostScript of a lens rendered in colour by Ghostscript (png16m): a
// blue square (CMYK 1, 1, 0, 0) under a lens that covers part of it and part
// of the paper.
TEST_F(LensDrawingTest, PostScriptOfLensesRendersInColour) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    using Rgb = std::array<int, 3>;
    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* label;
        int16_t type;
        uint16_t flags;
        double x0, y0, x1, y1;  // the lens
        std::vector<Probe> probes;
    };
    const Rgb kBlue{0, 0, 255}, kWhite{255, 255, 255}, kPurple{127, 0, 127}, kPink{255, 127, 127},
        kYellow{255, 255, 0}, kBlack{0, 0, 0};
    const Case cases[] = {
        {"transparency", kLensTransparency, 0, 60, 60, 160, 160,
         {{80, 80, kPurple}, {140, 140, kPink}, {40, 40, kBlue}, {180, 180, kWhite}, {140, 80, kPink}}},
        {"objects only", kLensTransparency, kLensObjectsOnly, 60, 60, 160, 160,
         {{80, 80, kPurple}, {140, 140, kWhite}, {40, 40, kBlue}}},
        {"invert", kLensInvert, 0, 60, 60, 160, 160, {{80, 80, kYellow}, {140, 140, kBlack}, {40, 40, kBlue}}},
        // The centre point (65, 65) seen in a lens centred on (150, 150).
        {"centre point", kLensTransparency, kLensCenterPoint, 120, 120, 180, 180,
         {{125, 125, kPurple}, {175, 175, kPurple}, {150, 150, kPurple}, {115, 115, kWhite}}},
    };
    for (const Case& c : cases) {
        OPtr<Color6> red(NewColor6());
        red->SetCMYK(0, 65535, 65535, 0);
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(c.type, red.get(), Pt(50), Pt(65), Pt(65), c.flags, false);
        DocMan doc;
        OPtr<Color6> blue(NewColor6());
        blue->SetCMYK(65535, 65535, 0, 0);
        OPtr<Object> blueFill(MakeBasicFill(blue.get()));
        Path* under = test::PlaceRect(doc, doc.GetDefaultLayer(), 20, 20, 110, 110);
        test::SetFill(under, blueFill.get());
        Path* figure = test::PlaceRect(doc, doc.GetDefaultLayer(), c.x0, c.y0, c.x1, c.y1);
        test::SetFill(figure, lens.get());
        SetCurrentDocMan(&doc);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 0, 0));
        for (Element* e : {static_cast<Element*>(under), static_cast<Element*>(figure)})
            e->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        for (Element* e : {static_cast<Element*>(under), static_cast<Element*>(figure)})
            e->WritePS(emitter.get());
        emitter->CloseKeptDefinitions();
        emitter->Write("showpage\n");
        SetCurrentDocMan(nullptr);
        const std::string program = emitter->GetOutput();
        EXPECT_EQ(LensEffectCount(), 0) << c.label;
        const test::RgbImage image = test::RenderPostScriptRGB(program, 200, 200);
        ASSERT_FALSE(image.pixels.empty()) << program;
        for (const Probe& p : c.probes) {
            const Rgb got = image.At(p.x, p.y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], p.colour[i], 2) << c.label << " at " << p.x << ", " << p.y << " component " << i;
        }
    }
}

// Colours reach the PostScript through a colour lens once: a gradient whose
// two colours are the same red prints as a solid cyan under an invert lens,
// and a black-to-white ramp prints white to black.
TEST_F(LensDrawingTest, GradientsUnderALensArePassedThroughItOnce) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    auto cmyk = [](uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, y, k);
        return OPtr<Object>(InternColor(color.get()));
    };
    OPtr<Object> red = cmyk(0, 65535, 65535, 0), black = cmyk(0, 0, 0, 65535), white = cmyk(0, 0, 0, 0);
    OPtr<RectFigure> square(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, Pt(100), Pt(100)}, nullptr));
    OPtr<TaperedFill> solid(NewTaperedFill()), ramp(NewTaperedFill());
    solid->Init(red.get(), red.get(), 0, 1);
    ramp->Init(black.get(), white.get(), 0, 1);
    auto program = [&](Procedure* fill) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 0, 0));
        emitter->NeedResource(kPSOutlineProcSet);
        fill->CollectInks(emitter.get(), nullptr, 1);
        emitter->WriteResources();
        emitter->Write("0 0 m 100 0 L 100 100 L 0 100 L closepath\n");
        EXPECT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
        fill->WritePS(emitter.get(), square.get(), false);
        PopLensEffect();
        emitter->Write("showpage\n");
        return emitter->GetOutput();
    };
    const std::string solidText = program(solid.get());
    const test::RgbImage solidImage = test::RenderPostScriptRGB(solidText);
    ASSERT_FALSE(solidImage.pixels.empty()) << solidText;
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{50, 50}, std::pair{90, 20}}) {
        const std::array<int, 3> got = solidImage.At(x, y);
        EXPECT_NEAR(got[0], 0, 2) << solidText;
        EXPECT_NEAR(got[1], 255, 2);
        EXPECT_NEAR(got[2], 255, 2);
    }
    const std::string rampText = program(ramp.get());
    const test::RgbImage rampImage = test::RenderPostScriptRGB(rampText);
    ASSERT_FALSE(rampImage.pixels.empty()) << rampText;
    EXPECT_GT(rampImage.At(2, 50)[0], 230) << "black at the start, inverted";
    EXPECT_LT(rampImage.At(97, 50)[0], 25) << "white at the end, inverted";
}

// A lens inside a figure's pasted-in contents: drawing it paints the page
// under it, which holds the figure and so the lens again. The contents met
// again inside their own drawing count as absent (and the lens already
// active is refused besides), so the drawing ends after one lens; it equals
// the same lens placed on the layer above the figure, whose other contents
// lie outside the lens. With lenses allowed to nest, the contents guard
// alone ends it.
TEST_F(LensDrawingTest, ALensInsideContentsDrawsThePageUnderItOnce) {
    struct Case {
        const char* label;
        int16_t type;
        double amount;
        uint16_t flags;
        int scale;  // 9: above the raster limit, the artwork is drawn again
    };
    const Case cases[] = {
        {"transparency", kLensTransparency, 50, 0, 9},
        {"magnify", kLensMagnify, 2, 0, 1},
        {"invert, objects only", kLensInvert, 0, kLensObjectsOnly, 1},
    };
    // Lenses may nest: only the guards end the drawing.
    SetPrefByName("MaxLensDepth", "8");
    ASSERT_EQ(MaxLensDepth(), 8);
    for (const Case& c : cases) {
        OPtr<Object> red = Rgb(65535, 0, 0);
        OPtr<LensFill> lens = Lens(c.type, c.amount, red.get(), c.flags);
        OPtr<Object> blue = SolidFill(0, 0, 65535), green = SolidFill(0, 40000, 10000);
        OPtr<Object> black = Rgb(0, 0, 0);
        OPtr<Object> outline(MakeBasicLine(black.get(), Pt(1)));
        // The page: a blue square (20 .. 100), then an outlined figure
        // (40 .. 160) showing a green square (45 .. 65) and, in the looping
        // document, the lens (80 .. 140) as contents.
        auto build = [&](DocMan& doc, bool lensInContents, bool withLens) {
            Layer* layer = doc.GetDefaultLayer();
            test::SetFill(test::PlaceRect(doc, layer, 20, 20, 100, 100), blue.get());
            Path* figure = test::PlaceRect(doc, layer, 40, 40, 160, 160);
            figure->SetAttr(PropKey(Key::kStroke), outline.get());
            OPtr<Group> contents(NewGroup());
            OPtr<Path> square(test::RectPath(45, 45, 65, 65));
            test::SetFill(square.get(), green.get());
            contents->InsertElem(square.get(), kAppendIndex);
            if (withLens && lensInContents) {
                OPtr<Path> lensPath(test::RectPath(80, 80, 140, 140));
                test::SetFill(lensPath.get(), lens.get());
                contents->InsertElem(lensPath.get(), kAppendIndex);
            }
            figure->SetAttr(PropKey(Key::kContents), contents.get());
            if (withLens && !lensInContents)
                test::SetFill(test::PlaceRect(doc, layer, 80, 80, 140, 140), lens.get());
        };
        DocMan looping, reference, plain;
        build(looping, true, true);
        build(reference, false, true);
        build(plain, false, false);
        const Picture drawn = Paint(looping, c.scale);
        const Picture expected = Paint(reference, c.scale);
        const Picture without = Paint(plain, c.scale);
        EXPECT_EQ(drawn.error, 0) << c.label;
        EXPECT_EQ(expected.error, 0) << c.label;
        EXPECT_EQ(LensEffectCount(), 0) << c.label;
        EXPECT_EQ(LensDrawingDepth(), 0) << c.label;
        // The lens shows something of its own: the corner of the blue
        // square changes under it.
        EXPECT_NE(expected.At(95, 95), without.At(95, 95)) << c.label;
        EXPECT_EQ(drawn.At(30, 30), without.At(30, 30)) << c.label;
        EXPECT_EQ(drawn.At(55, 55), without.At(55, 55)) << c.label;
        EXPECT_NE(drawn.At(55, 55), drawn.At(30, 30)) << c.label;  // the green square is drawn
        int differing = 0;
        for (int y = 0; y < 200 * c.scale; ++y)
            for (int x = 0; x < 200 * c.scale; ++x)
                if ((drawn.bitmap.pixel(x, y) & 0xFFFFFF) != (expected.bitmap.pixel(x, y) & 0xFFFFFF))
                    ++differing;
        EXPECT_EQ(differing, 0) << c.label;
    }
}

}  // namespace
}  // namespace lens_drawing_test
}  // namespace iw
