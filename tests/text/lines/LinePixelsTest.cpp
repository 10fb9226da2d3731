// Lines painted through the real port on a bitmap (DejaVu Sans, user space y
// up, one unit a pixel): an underline lies under its glyphs, a selection
// painted twice in inverting mode leaves the pixels as they were, and the
// edit-time redraw over an old line leaves exactly what it paints over a
// blank one.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/FontCanvas.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::line_pixels_test {
namespace {

constexpr int kW = 300, kH = 100;

Fixed F(double v) { return DoubleToFixed(v); }

class LinePixelsTest : public ::testing::Test, public test::FontCanvas {
protected:
    void SetUp() override { Open(kW, kH); }
    void TearDown() override {
        Close();
        Runtime::Get().Reset();
    }
    static OPtr<Paragraph> Para(const std::u16string& text, VDict* tags = nullptr) {
        OPtr<VDict> t(tags ? tags : NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(30)));
        PutTagObject(t.get(), tag::kFont, f.get());
        return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
    }
    bool Dark(int x, int y) const { return (bitmap.pixel(x, y) & 0xFF) < 128; }
    int DarkInRow(int y) const {
        int n = 0;
        for (int x = 0; x < kW; ++x)
            n += Dark(x, y);
        return n;
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
        return out;
    }
    LineDesc Line(const Paragraph& p) const {
        LineDesc line;
        line.x = F(10);
        line.y = F(40);
        line.width = F(250);
        line.count = static_cast<int16_t>(p.Length());
        line.boxLeft = F(10);
        line.boxBottom = F(30);
        line.boxRight = F(260);
        line.boxTop = F(75);
        return line;
    }
};

TEST_F(LinePixelsTest, AnUnderlineLiesUnderItsGlyphs) {
    OPtr<Color6> black(NewColor6());
    black->SetRGB(0, 0, 0);
    OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
    PutTagObject(underline.get(), tag::kEffectColor, black.get());
    PutTagFixed(underline.get(), tag::kEffectValueA, F(-5));
    PutTagFixed(underline.get(), tag::kEffectValueB, F(2));
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextEffect, underline.get());
    OPtr<Paragraph> p = Para(u"Hello, world", run.get());
    DrawInfo info;
    p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, F(10), F(40), F(250), nullptr, info,
                  nullptr, 0, 0, 0, nullptr);
    SavePpm("line_underline");
    // The bar: device rows around 100 - (40 - 5) = 65, dark over most of the
    // run; glyph ink only above the baseline row (60) and the bar.
    const int barRow = kH - 35;
    EXPECT_GT(DarkInRow(barRow), 120);
    int glyphRows = 0;
    for (int y = 30; y < kH - 41; ++y)
        glyphRows += DarkInRow(y) > 0;
    EXPECT_GT(glyphRows, 15);
    for (int y = barRow + 3; y < kH; ++y)
        EXPECT_EQ(DarkInRow(y), 0) << "row " << y;
}

// A shadowed run on screen is the same glyph run painted plainly twice: in
// 50 % grey 0.06 em right and down, then in black in place.
TEST_F(LinePixelsTest, AShadowIsTheRunPaintedTwice) {
    OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextEffect, shadow.get());
    OPtr<Paragraph> shadowed = Para(u"Shadow", run.get());
    DrawInfo info;
    shadowed->RenderLine(0, 6, kIdentityMatrix, F(10), F(40), F(250), nullptr, info, nullptr, 0, 0, 0, nullptr);
    SavePpm("line_shadow");
    const std::vector<uint32_t> effect = Pixels();
    Clear();
    OPtr<Color6> grey(NewSpotColor6());
    grey->SetRGB(0x8000, 0x8000, 0x8000);
    OPtr<VDict> greyRun(NewTagSet());
    PutTagObject(greyRun.get(), tag::kTextFill, grey.get());
    OPtr<Paragraph> under = Para(u"Shadow", greyRun.get());
    OPtr<Paragraph> over = Para(u"Shadow");
    // 3 x 30 / 50 = 1.8 points; the effect's width factor 1.06 spaces the
    // glyphs by 0.06 em more.
    OPtr<VDict> spaced(NewTagSet());
    PutTagFixed(spaced.get(), tag::kRangeKern, F(0.06));
    under->RenderLine(0, 6, kIdentityMatrix, F(11.8), F(38.2), F(250), spaced.get(), info, nullptr, 0, 0, 0, nullptr);
    over->RenderLine(0, 6, kIdentityMatrix, F(10), F(40), F(250), spaced.get(), info, nullptr, 0, 0, 0, nullptr);
    const std::vector<uint32_t> plain = Pixels();
    int differ = 0, inked = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        differ += plain[i] != effect[i];
        inked += plain[i] != 0xFFFFFF;
    }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(differ, 0);
}

TEST_F(LinePixelsTest, ASelectionPaintedTwiceInInvertModeRestoresTheScreen) {
    OPtr<Paragraph> p = Para(u"select me");
    DrawInfo info;
    p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, F(10), F(40), F(250), nullptr, info,
                  nullptr, 0, 0, 0, nullptr);
    const std::vector<uint32_t> before = Pixels();
    const LineDesc line = Line(*p);
    PortPush();
    PortSetPenMode(1);
    PortSetGray(0);
    p->HiliteLineRange(line, 0, 0, 6, nullptr, 0, false);
    PortFocus(true);
    const std::vector<uint32_t> marked = Pixels();
    p->HiliteLineRange(line, 0, 0, 6, nullptr, 0, false);
    PortFocus(true);
    PortPop();
    EXPECT_NE(marked, before);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(LinePixelsTest, TheRedrawLeavesOnlyWhatItPaints) {
    OPtr<Paragraph> old = Para(u"Hello there");
    OPtr<Paragraph> typed = Para(u"Help");
    DrawInfo info;
    const LineDesc line = Line(*old);
    typed->RedrawLine(0, 4, kIdentityMatrix, F(10), F(40), F(250), nullptr, info, &line, true, 0, 0, 0);
    const std::vector<uint32_t> alone = Pixels();
    Clear();
    old->RenderLine(0, static_cast<int16_t>(old->Length()), kIdentityMatrix, F(10), F(40), F(250), nullptr, info,
                    nullptr, 0, 0, 0, nullptr);
    typed->RedrawLine(0, 4, kIdentityMatrix, F(10), F(40), F(250), nullptr, info, &line, true, 0, 0, 0);
    SavePpm("line_redraw");
    EXPECT_EQ(Pixels(), alone);
    int dark = 0;
    for (int y = 0; y < kH; ++y)
        dark += DarkInRow(y);
    EXPECT_GT(dark, 50);
}

}  // namespace
}  // namespace iw::line_pixels_test

namespace iw::line_pixels_test {
namespace {

// A line that overruns its measure (negative slack) painted with two
// effect pieces (the first character underlined by another underline, its
// bar lower) places its glyphs as one piece does: each piece starts where
// the one before ends, and the overrun is counted once, for the line.
TEST_F(LinePixelsTest, AnOverrunLineOfTwoEffectPiecesPlacesItsGlyphsAsOnePiece) {
    OPtr<Color6> black(NewColor6());
    black->SetRGB(0, 0, 0);
    auto make = [&](double position) {
        OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
        PutTagObject(underline.get(), tag::kEffectColor, black.get());
        PutTagFixed(underline.get(), tag::kEffectValueA, F(position));
        PutTagFixed(underline.get(), tag::kEffectValueB, F(2));
        return underline;
    };
    OPtr<TEffect> whole = make(-5), first = make(-9);
    const std::u16string text = u"The quick brown";
    struct Case {
        const char* label;
        double widthPt;  // the measure the line is painted in
    };
    for (const Case c : {Case{"overrun by a third", 160}, Case{"overrun by half", 120}, Case{"room to spare", 280}}) {
        auto paint = [&](bool split, bool plain = false) {
            Clear();
            OPtr<VDict> run(NewTagSet());
            PutTagObject(run.get(), tag::kTextEffect, plain ? nullptr : whole.get());
            OPtr<Paragraph> p = Para(text, run.get());
            if (split) {
                OPtr<VDict> tags(NewTagSet());
                PutTagObject(tags.get(), tag::kTextEffect, first.get());
                p->ApplyCharTags(tags.get(), 0, 1, false);
                EXPECT_EQ(GetTagObject(p->CharTagsAt(0), tag::kTextEffect), first.get()) << c.label;
            }
            DrawInfo info;
            p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, F(10), F(40), F(c.widthPt), nullptr,
                          info, nullptr, 0, 0, 0, nullptr);
            return Pixels();
        };
        const std::vector<uint32_t> one = paint(false), two = paint(true), plain = paint(false, true);
        // The glyphs: the rows above both bars (device rows below 100 - 40 +
        // 4). A piece starts at a fraction of a pixel, so its edges may shade
        // differently: a dark pixel of one image needs a dark pixel of the
        // other within one pixel across.
        auto dark = [](const std::vector<uint32_t>& px, int x, int y) {
            return x >= 0 && x < kW && (px[size_t(y) * kW + size_t(x)] & 0xFF) < 128;
        };
        int unmatched = 0, differPlain = 0, inked = 0;
        for (int y = 0; y < kH - 40 + 4; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = size_t(y) * kW + size_t(x);
                differPlain += one[i] != plain[i];
                inked += dark(one, x, y);
                for (auto [p, q] : {std::pair{&one, &two}, std::pair{&two, &one}})
                    if (dark(*p, x, y) && !dark(*q, x - 1, y) && !dark(*q, x, y) && !dark(*q, x + 1, y))
                        ++unmatched;
            }
        EXPECT_GT(inked, 200) << c.label;
        EXPECT_EQ(unmatched, 0) << c.label << ": the second piece starts where the first ends";
        EXPECT_EQ(differPlain, 0) << c.label << ": the glyphs stand where the plain line has them";
    }
}

}  // namespace
}  // namespace iw::line_pixels_test
