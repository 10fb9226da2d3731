// Text effects: kind defaults and line-effect geometry, ink outsets and the
// advance factor, comparison and colours, the PostScript calls (numbers
// with a point in any locale) and the prolog procedures rendered by
// Ghostscript, line effects drawn through the emitter's states.

#include "text/content/TEffect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "support/CommaLocale.h"
#include "support/Ghostscript.h"

namespace iw::teffect_test {
namespace {

// Builds text effects by kind name, gives them tags, and checks the geometry, outsets, ordering
// and PostScript that come out. SetupLineEffect fills the line kinds, FixedTag and ObjTag read
// back what it stored, and WritePS turns an effect and a request into a call on a prolog procedure
// or into drawing through an emitter. The last test joins prolog, font setup and call into one
// page, renders it and measures the dark pixels against a plain glyph. The runtime is reset before
// and after each test.
class TEffectTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<TEffect> Make(const char* kind) { return OPtr<TEffect>(NewTEffect(MNameIntern(kind))); }
    // Ignores GetTag's result, so it can't tell an absent tag from a stored one; ask separately
    // where that matters.
    static Fixed FixedTag(TEffect* e, TagId id) {
        TagValue v;
        e->GetTag(id, &v);
        return v.AsFixed();
    }
    // Hands back a plain pointer that no OPtr here holds, so the caller keeps the effect in scope
    // while using it.
    static Object* ObjTag(TEffect* e, TagId id) {
        TagValue v;
        e->GetTag(id, &v);
        return v.AsObject();
    }
    static OPtr<Color6> Black() {
        OPtr<Color6> c(NewColor6());
        c->SetCMYK(0, 0, 0, 65535);
        return c;
    }
};

TEST_F(TEffectTest, LineEffectGeometry) {
    OPtr<Color6> black = Black();
    struct Case {
        const char* kind;
        int edition;
        Fixed size;
        Fixed offset, thickness;
        bool overprint;
    };
    // Offsets follow the size: at 12 points the underline sits at -12/6 = -2, the strikethrough
    // and highlight at 12/4 = 3, and edition 1 lifts the highlight to 12/3 = 4. The highlight is
    // as thick as the size, while the strikethrough stays at 1 point for 12 and for 24. Sizes of
    // zero or below use 24, giving 24/4 = 6.
    const std::vector<Case> cases = {
        {"UnderlineEffect", 0, 12 * kFixedOne, -2 * kFixedOne, kFixedOne, true},
        {"StrikethroughEffect", 0, 12 * kFixedOne, 3 * kFixedOne, kFixedOne, true},
        {"HighlightEffect", 0, 12 * kFixedOne, 3 * kFixedOne, 12 * kFixedOne, false},
        {"HighlightEffect", 1, 12 * kFixedOne, 4 * kFixedOne, 12 * kFixedOne, false},
        {"StrikethroughEffect", 0, 0, 6 * kFixedOne, kFixedOne, true},  // no size, no manager: 24 pt
        {"HighlightEffect", 0, -5, 6 * kFixedOne, 24 * kFixedOne, false},
    };
    for (const Case& c : cases) {
        // Must precede the setup call, because the highlight's offset depends on the edition in
        // force.
        SetEditionCode(c.edition);
        OPtr<TEffect> e = Make(c.kind);
        TEffect::SetupLineEffect(e.get(), nullptr, black.get(), c.size);
        EXPECT_EQ(FixedTag(e.get(), tag::kEffectValueA), c.offset) << c.kind << c.edition;
        EXPECT_EQ(FixedTag(e.get(), tag::kEffectValueB), c.thickness) << c.kind;
        TagValue over;
        e->GetTag(tag::kEffectOverprint, &over);
        EXPECT_EQ(over.AsBool(), c.overprint) << c.kind;
        auto* colour = ObjectCast<Color6>(ObjTag(e.get(), tag::kEffectColor));
        ASSERT_NE(colour, nullptr);
        // Overprinting lines keep the very colour object passed in. The highlight gets a new
        // colour based on it with a tint of 6553, a tenth of 65535 rounded down.
        if (c.overprint) {
            EXPECT_EQ(colour, black.get());
        } else {
            EXPECT_EQ(colour->GetTint(), 6553);
            EXPECT_EQ(colour->GetBaseColor(), black.get());
        }
        EXPECT_FALSE(TEffect::IsCharEffect(e.get()));
        SetEditionCode(0);
    }
    // A null effect counts as a character effect, so callers may ask without a null check.
    EXPECT_TRUE(TEffect::IsCharEffect(nullptr));
    EXPECT_TRUE(TEffect::IsCharEffect(Make("ZoomEffect").get()));
}

TEST_F(TEffectTest, OutsetsAndAdvance) {
    struct Case {
        const char* kind;
        Fixed a, b;
        int32_t rings;
        Fixed scale;
        EffectOutsetRect expected;
        Fixed factor;
    };
    const Fixed s = 50 * kFixedOne;
    // Two rings of 3 + 1 points reach 2 * 4 = 8. The shadow reaches right and down by 50 * 3932 =
    // 196600, where 3932 is 0.06 in Fixed rounded down, hence not quite 3 points (196608). The
    // underline spreads half its thickness of 3 above and below, whatever its offset. An unknown
    // kind still gives a usable effect, with no outset and a factor of one.
    const std::vector<Case> cases = {
        {"ZoomEffect", 20 * kFixedOne, 10 * kFixedOne, 0, 3 * kFixedOne / 2,
         {20 * kFixedOne, 20 * kFixedOne, 20 * kFixedOne, 20 * kFixedOne}, 3 * kFixedOne / 2},
        {"InlineEffect", 3 * kFixedOne, kFixedOne, 2, 0, {8 * kFixedOne, 8 * kFixedOne, 8 * kFixedOne, 8 * kFixedOne},
         kFixedOne},
        {"ShadowEffect", 0, 0, 0, 0, {0, 196600, 196600, 0}, kFixedOne},
        {"UnderlineEffect", -2 * kFixedOne, 3 * kFixedOne, 0, 0, {0, 3 * kFixedOne / 2, 0, 3 * kFixedOne / 2}, kFixedOne},
        {"NoSuchEffect", 0, 0, 0, 0, {0, 0, 0, 0}, kFixedOne},
    };
    for (const Case& c : cases) {
        OPtr<TEffect> e = Make(c.kind);
        TagValue a = TagValue::Fixed(c.a), b = TagValue::Fixed(c.b), n = TagValue::Int(c.rings),
                 f = TagValue::Fixed(c.scale);
        // A zero in the table means the tag is left unset, so the shadow and the unknown kind run
        // on what their kind gives them.
        if (c.a || c.b) {
            e->PutTag(tag::kEffectValueA, &a);
            e->PutTag(tag::kEffectValueB, &b);
        }
        if (c.rings)
            e->PutTag(tag::kEffectCount, &n);
        if (c.scale)
            e->PutTag(tag::kEffectScale, &f);
        EffectOutsetRect r;
        // The value returned here is the zoom's scale of 1.5, which AdvanceFactor below doesn't
        // report: it gives one for the zoom.
        EXPECT_EQ(e->EffectOutset(&r, s), c.factor) << c.kind;
        EXPECT_EQ(r.left, c.expected.left) << c.kind;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.kind;
        EXPECT_EQ(r.right, c.expected.right) << c.kind;
        EXPECT_EQ(r.top, c.expected.top) << c.kind;
        // 69468 is 65536 + 3932, the shadow's 0.06 added to one.
        EXPECT_EQ(e->AdvanceFactor(), std::string(c.kind) == "ShadowEffect" ? 69468 : kFixedOne);
    }
}

TEST_F(TEffectTest, ComparisonAndColours) {
    OPtr<TEffect> a = Make("InlineEffect");
    OPtr<TEffect> b = Make("InlineEffect");
    // Two separate objects with the same contents compare equal, so identity plays no part.
    EXPECT_EQ(a->Compare(b.get()), 0);
    // The inline kind starts with 3 in this tag, as its PostScript call shows, so 4 makes b the
    // greater.
    const TagValue wider = TagValue::Fixed(4 * kFixedOne);
    b->PutTag(tag::kEffectValueA, &wider);
    EXPECT_LT(a->Compare(b.get()), 0);
    EXPECT_GT(b->Compare(a.get()), 0);
    // Different kinds must be unequal, but which of them sorts first is left open.
    EXPECT_NE(a->Compare(Make("ZoomEffect").get()), 0);
    OPtr<Color6> black = Black();
    EXPECT_FALSE(a->UsesColor(black.get(), 0, false, nullptr));
    const TagValue c = TagValue::Obj(black.get());
    // The second colour slot counts as a use too, not just kEffectColor.
    a->PutTag(tag::kEffectColor2, &c);
    EXPECT_TRUE(a->UsesColor(black.get(), 0, false, nullptr));
}

TEST_F(TEffectTest, PostScriptCallsWhateverTheLocale) {
    // Stays in scope for the whole test, so each number below is formatted under a locale whose
    // decimal sign is a comma. PostScript needs a point.
    test::CommaLocaleScope comma;
    OPtr<TEffect> inlin = Make("InlineEffect");
    EffectPSRequest r;
    std::string out;
    inlin->WritePS(r, &out);
    // A missing colour is written as an empty procedure, which keeps the number of operands the
    // same for the prolog procedure.
    EXPECT_EQ(out, "{} {} 3.000000 1.000000 1 45 inlin\n");
    OPtr<Color6> black = Black();
    const TagValue c = TagValue::Obj(black.get());
    inlin->PutTag(tag::kEffectColor, &c);
    inlin->WritePS(r, &out);
    // The first pair stays empty, so kEffectColor fills the second procedure and kEffectColor2
    // belongs to the first.
    EXPECT_EQ(out.substr(0, 3), "{} ");
    EXPECT_NE(out.find("setcmykcolor} 3.000000 1.000000 1 45 inlin\n"), std::string::npos) << out;
    OPtr<TEffect> zoom = Make("ZoomEffect");
    // Four different values make the order visible: they are written as box[2], box[1], box[0],
    // box[3], giving 3 2 1 0.5. Box numbers drop trailing zeros, while the effect's own values
    // keep six decimals.
    r.box[0] = kFixedOne;
    r.box[1] = 2 * kFixedOne;
    r.box[2] = 3 * kFixedOne;
    r.box[3] = kFixedOne / 2;
    zoom->WritePS(r, &out);
    EXPECT_EQ(out, "{} 3 2 1 0.5 {} 20.000000 20.000000 100.000000 extrude\n");
    OPtr<TEffect> shadow = Make("ShadowEffect");
    // The shadow takes the show as a procedure operand. The box left over from the zoom doesn't
    // appear in its call.
    r.show = "{(Ab) show}";
    shadow->WritePS(r, &out);
    EXPECT_EQ(out, "{(Ab) show} stsh\n");
    // The whole part of -0.5 is zero, so the minus sign has to be written separately from it.
    EXPECT_EQ(SixDecimals(-kFixedOne / 2), "-0.500000");
}

// The emitter receives the line's states in order and the path; the output
// stays empty but for the line end.
TEST_F(TEffectTest, LineEffectsDrawThroughTheEmitter) {
    // Keeps states and text in two lists, so the order within each is checked but not how state
    // changes and drawing interleave.
    struct Recorder : EffectPSSink {
        std::vector<std::pair<int32_t, int32_t>> states;
        std::string text;
        void SetState(int32_t kind, Object* object, int32_t value) override {
            // Objects are recorded as -1, which shows that one was passed but not which one.
            states.emplace_back(kind, object ? -1 : value);
        }
        void Write(const std::string& t) override { text += t; }
    } recorder;
    OPtr<TEffect> e = Make("UnderlineEffect");
    OPtr<Color6> black = Black();
    TEffect::SetupLineEffect(e.get(), nullptr, black.get(), 12 * kFixedOne);
    EffectPSRequest r;
    r.emitter = &recorder;
    r.state15 = 7;
    r.x = 10 * kFixedOne;
    r.y = 20 * kFixedOne;
    r.width = 30 * kFixedOne;
    r.shift = kFixedOne / 2;
    // Old text shows that WritePS replaces the output instead of appending to it.
    std::string out = "old";
    e->WritePS(r, &out);
    EXPECT_EQ(out, "\n");
    // The shift moves the start to 10 + 0.5 = 10.5 and the width takes the end to 40.5. The height
    // is 20 plus the underline's offset of -2 at 12 points, so 18.
    EXPECT_EQ(recorder.text, "10.5 18 m\r\n40.5 18 L\r\nS\n");
    // The 7 of state15 arrives as state 15, the thickness of one point as state 6 and the colour
    // object as state 2. State 3 is set to 1 and later put back to 0.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, 0}, {15, 7}, {8, 0}, {6, kFixedOne}, {2, -1}, {3, 1}, {4, 0}, {3, 0}, {1, 0}};
    EXPECT_EQ(recorder.states, expected);
}

std::string Prolog() { return TextEffectsProlog(); }

// The limits start inside out and beyond the 120-pixel pages, so the first dark pixel sets all
// four. A page without ink keeps a count of 0 and limits that mean nothing, so check the count
// first.
struct Ink {
    int count = 0, left = 1000, right = -1, bottom = 1000, top = -1;
};
// Greys of 200 and above count as paper, which leaves out faint smoothed edges. The lowest y is
// taken as the bottom, so rows are counted upward.
Ink InkOf(const test::GreyImage& image) {
    Ink ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) < 200) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
    return ink;
}

// Each procedure runs without error and puts ink where its effect reaches:
// beyond the plain glyphs' box (rings all round, the shadow right and
// down, the zoom's copies toward its offset).
TEST_F(TEffectTest, PrologProceduresRenderWithGhostscript) {
    const std::string prolog = Prolog();
    ASSERT_NE(prolog.find("/inlin"), std::string::npos);
    // Starting at 30, 30 leaves room around the glyph for rings, shadow and zoom copies to show on
    // the page.
    const std::string setup = "/Helvetica findfont 40 scalefont setfont 30 30 moveto ";
    const test::GreyImage plain = test::RenderPostScript(prolog + setup + "(H) iwshow showpage\n", 120, 120);
    // No pixels from the plain run is read as no Ghostscript. It has to come first, because after
    // it a page without ink means that a procedure failed.
    if (plain.pixels.empty())
        GTEST_SKIP() << "Ghostscript is not available";
    const Ink p = InkOf(plain);
    // Makes sure a real glyph was drawn, since all later limits are measured from its box.
    ASSERT_GT(p.count, 100);

    OPtr<Color6> black = Black();
    const TagValue c = TagValue::Obj(black.get());
    // Inline and zoom calls come before a separate iwshow of the glyph, passed in show. The shadow
    // draws it from the request's own procedure, so its show is empty.
    auto render = [&](const char* kind, const std::string& show) {
        OPtr<TEffect> e = Make(kind);
        e->PutTag(tag::kEffectColor, &c);
        e->PutTag(tag::kEffectColor2, &c);
        EffectPSRequest r;
        r.show = "{(H) show}";
        std::string call;
        e->WritePS(r, &call);
        return InkOf(test::RenderPostScript(prolog + setup + call + show + " showpage\n", 120, 120));
    };
    const Ink rings = render("InlineEffect", " (H) iwshow");
    ASSERT_GT(rings.count, 0) << "inlin failed";
    // One ring of 1.0 at 3.0: the ink reaches about 4 points further out.
    EXPECT_LE(rings.left, p.left - 3);
    EXPECT_GE(rings.right, p.right + 3);
    EXPECT_GE(rings.top, p.top + 3);
    EXPECT_LE(rings.bottom, p.bottom - 3);
    // The ring should reach 3 + 1 = 4 points, so 3 to 6 pixels are accepted on the left; this
    // upper limit catches rings drawn too far out.
    EXPECT_GE(rings.left, p.left - 6);
    const Ink shadow = render("ShadowEffect", "");
    ASSERT_GT(shadow.count, 0) << "stsh failed";
    // At 40 points the shadow is offset by 0.06 * 40 = 2.4, so at least 2 whole pixels. The left
    // edge stays the glyph's own.
    EXPECT_GE(shadow.right, p.right + 2);
    EXPECT_LE(shadow.bottom, p.bottom - 2);
    EXPECT_EQ(shadow.left, p.left);
    const Ink zoom = render("ZoomEffect", " (H) iwshow");
    ASSERT_GT(zoom.count, 0) << "extrude failed";
    EXPECT_GE(zoom.right, p.right + 10);
    EXPECT_GE(zoom.top, p.top + 5);
}

}  // namespace
}  // namespace iw::teffect_test
