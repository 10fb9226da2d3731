// Text along a path after an edit: the previous line table kept, the whole
// text composed again and the damage covering the glyphs before and after;
// the hyphenation bracket around every composition; the on-path mark of the
// paragraph defaults in the editions that use it.

#include <gtest/gtest.h>

#include <cstring>

#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/HyphenationService.h"
#include "text/lines/LineFitting.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace path_text_editing_test {

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }

OPtr<Path> Line(double length) {
    OPtr<Path> path(NewPath());
    path->AppendPoint(MakeCornerPoint(0, 0));
    path->AppendPoint(MakeCornerPoint(Pt(length), 0));
    return path;
}

OPtr<TString> Text(const char* chars) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    return OPtr<TString>(NewTStringFromText(tags.get(), chars, static_cast<int32_t>(std::strlen(chars))));
}

class PathTextEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override {
        SetEditionCode(0);
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
};

TEST_F(PathTextEditingTest, AnEditKeepsTheOldLinesAndRecomposesTheWholeText) {
    // A long path takes every inserted character (the end moves by the
    // insertion: 1); a short one runs out of room (2).
    const struct {
        double length;
        int32_t answer;
    } cases[] = {{400, 1}, {30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        OPtr<Path> path = Line(c.length);
        OPtr<TString> text = Text("abc");
        OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 0, 0));
        t->Recompose(-1, 0);
        const int32_t oldLines = t->Lines()->GetCount();
        const int32_t oldEnd = GetTagInt(t.get(), tag::kEndChar);
        FixedRect oldBox{};
        t->GetRangeBounds(&oldBox, 0, 32000);
        OPtr<TString> more = Text("xyzw");
        t->GetText()->Replace(1, 0, more.get());
        FixedRect damage{};
        EXPECT_EQ(t->TextChanged(1, 0, 4, &damage, false), c.answer);
        auto* old = ObjectCast<LineTable>(GetTagObject(t.get(), tag::kPreviousLines));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->GetCount(), oldLines) << "the table as it was before the edit";
        if (c.answer == 1) {
            EXPECT_EQ(GetTagInt(t.get(), tag::kEndChar), oldEnd + 4);
        } else {
            EXPECT_LT(GetTagInt(t.get(), tag::kEndChar), oldEnd + 4) << "the path ran out of room";
        }
        FixedRect newBox{};
        t->GetRangeBounds(&newBox, 0, 32000);
        // The damage covers the glyphs before and after the edit.
        for (const FixedRect& r : {oldBox, newBox}) {
            EXPECT_LE(damage.x0, r.x0);
            EXPECT_LE(damage.y0, r.y0);
            EXPECT_GE(damage.x1, r.x1);
            EXPECT_GE(damage.y1, r.y1);
        }
        EXPECT_FALSE(FixedRectIsEmpty(damage));
    }
}

TEST_F(PathTextEditingTest, CompositionIsBracketedByTheHyphenationPair) {
    OPtr<Path> path = Line(300);
    OPtr<TString> text = Text("bracketed words");
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 0, 0));
    const int16_t before = HyphenationCounter();
    for (int i = 0; i < 3; ++i)
        t->Recompose(-1, 0);
    EXPECT_EQ(HyphenationCounter(), before) << "each Begin has its End";
}

TEST_F(PathTextEditingTest, PathCompositionMarkInTheEditionsThatUseIt) {
    // Japanese: set by the set-up; right-to-left: added when the box is
    // asked for; other editions never.
    const struct {
        int edition;
        bool rightToLeft;
        bool atSetUp, afterBox;
    } cases[] = {{0, false, false, false}, {1, false, true, true}, {0, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition * 10 + c.rightToLeft);
        SetEditionCode(c.edition);
        SetRightToLeftEdition(c.rightToLeft);
        OPtr<Path> path = Line(300);
        OPtr<TString> text = Text("marked");
        OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 0, 0));
        Object* defaults = GetTagObject(t.get(), tag::kBlockAttrs);
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(GetTagBool(defaults, tag::kPathTextComposing), c.atSetUp);
        FixedRect box{};
        t->GetBBoxXformed(false, nullptr, &box);
        EXPECT_EQ(GetTagBool(defaults, tag::kPathTextComposing), c.afterBox);
        SetEditionCode(0);
        SetRightToLeftEdition(false);
    }
}

}  // namespace path_text_editing_test
}  // namespace iw
