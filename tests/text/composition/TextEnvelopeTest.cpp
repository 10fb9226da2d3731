// A text column inside an envelope is distorted through its glyph outlines:
// the result is a group of the distorted outlines, each naming the column
// (so that a hit or a dropped colour on a glyph finds the text); a column
// that shows no glyph stands in as its text bounds with its fill. The
// default envelope gives back the outlines the Convert to Paths command
// makes; a corner moved out stretches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::text_envelope_test {
namespace {

using testlit::F;

class TextEnvelope : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
    static OPtr<TextFormatter> Column(const std::u16string& chars, Fixed right = F(210)) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(48)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{F(10), F(10), right, F(80)}));
        block->Recompose(-1, 0);
        return block;
    }
    // An envelope of the default shape over a copy of the element.
    static OPtr<Envelope> Over(Element* original) {
        OPtr<Envelope> e(NewEnvelope());
        e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        FixedRect box;
        EnvelopeContentsBounds(original, &box);
        e->InitDefaultShape(box);
        e->SetOriginal(static_cast<Element*>(original->Clone()));
        return e;
    }
    static FixedRect Box(Element* e) {
        FixedRect r{};
        e->GetBBox(0, &r);
        return r;
    }
    static int32_t Points(Element* e) {
        int32_t n = e->GetPointCount();
        for (int16_t i = 0; i < e->GetCount(); ++i)
            n += Points(e->GetElem(i));
        return n;
    }
};

TEST_F(TextEnvelope, TheDefaultShapeGivesBackTheGlyphOutlinesEachNamingTheColumn) {
    OPtr<TextFormatter> block = Column(u"OX");
    OPtr<List> converted(ConvertTextToOutlines(block.get()));
    ASSERT_TRUE(converted && converted->Count() == 1);
    auto* outlines = ObjectCast<Element>(converted->At(0));
    ASSERT_NE(outlines, nullptr);
    ASSERT_TRUE(outlines->IsKindOf(classid::kGroup)) << "two glyphs on one line";
    const FixedRect expected = Box(outlines);

    OPtr<Envelope> e = Over(block.get());
    Element* result = e->GetResult();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsKindOf(classid::kGroup));
    EXPECT_EQ(result->GetCount(), outlines->GetCount());
    EXPECT_GT(Points(result), 0);
    const FixedRect got = Box(result);
    for (auto [a, b] : {std::pair{got.x0, expected.x0}, std::pair{got.y0, expected.y0},
                        std::pair{got.x1, expected.x1}, std::pair{got.y1, expected.y1}})
        EXPECT_NEAR(FixedToDouble(a), FixedToDouble(b), 1.0);
    // Every distorted glyph names the column of the envelope's original.
    Element* member = e->GetOriginal();
    ASSERT_TRUE(member && member->IsKindOf(classid::kTextColumn));
    MName* marker = PropKey(Key::kEnveloperMarker);
    for (int16_t i = 0; i < result->GetCount(); ++i)
        EXPECT_EQ(result->GetElem(i)->GetAttr(marker), member) << i;
}

TEST_F(TextEnvelope, AMovedCornerStretchesTheGlyphs) {
    // A frame the two glyphs fill from side to side.
    OPtr<TextFormatter> block = Column(u"OX", F(85));
    OPtr<Envelope> e = Over(block.get());
    const FixedRect before = Box(e->GetResult());
    const std::array<int32_t, 4> corners = e->GetCorners();
    // The corner nearest the top right of the envelope goes 40 points right.
    int16_t topRight = static_cast<int16_t>(corners[0]);
    Fixed best = INT32_MIN;
    for (int32_t c : corners) {
        PathPoint p;
        e->AccessPoint(static_cast<int16_t>(c), &p, true);
        if (p.anchor.x / 2 + p.anchor.y / 2 > best) {
            best = p.anchor.x / 2 + p.anchor.y / 2;
            topRight = static_cast<int16_t>(c);
        }
    }
    PathPoint p;
    e->AccessPoint(topRight, &p, true);
    for (FixedPoint* q : {&p.anchor, &p.in, &p.out})
        q->x += F(40);
    e->AccessPoint(topRight, &p, false);
    const FixedRect after = Box(e->GetResult());
    EXPECT_GT(after.x1, before.x1 + F(10)) << "the glyphs reach further right";
    EXPECT_NEAR(FixedToDouble(after.x0), FixedToDouble(before.x0), 1.0) << "the left edge stays";
}

TEST_F(TextEnvelope, AColumnWithoutGlyphsStandsInAsItsBoundsWithItsFill) {
    OPtr<TextFormatter> block = Column(u"   ");
    OPtr<Color6> red(NewColor6());
    red->SetCMYK(0, 65535, 65535, 0);
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    block->SetAttr(PropKey(Key::kFill), fill.get());
    OPtr<List> converted(ConvertTextToOutlines(block.get()));
    EXPECT_TRUE(!converted || converted->Count() == 0) << "spaces have no outlines";
    FixedRect bounds{};
    block->GetTextBounds(&bounds, false);
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1)
        bounds = block->Frame();

    OPtr<Envelope> e = Over(block.get());
    Element* result = e->GetResult();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetCount(), 1);
    Element* stand = result->GetElem(0);
    auto* paint = ObjectCast<BasicFill>(stand->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->GetColor(), red.get());
    const FixedRect got = Box(stand);
    for (auto [a, b] : {std::pair{got.x0, bounds.x0}, std::pair{got.y0, bounds.y0}, std::pair{got.x1, bounds.x1},
                        std::pair{got.y1, bounds.y1}})
        EXPECT_NEAR(FixedToDouble(a), FixedToDouble(b), 1.0);
}

}  // namespace
}  // namespace iw::text_envelope_test
