// A text block seen through a lens: the colour adjustment of the group
// holding it reaches the block, which then shows a copy of its text whose
// runs hold adjusted paints; the original text keeps its own.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Core/Db/Group.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"

namespace iw::composer_lens_test {
namespace {

using testlit::F;
using Inks = std::array<uint16_t, 4>;

class ComposerLens : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        ClearLensEffects();
        Runtime::Get().Reset();
    }
    static OPtr<Color6> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, y, k);
        return color;
    }
    // The inks of the paint's colour under the tag of the run at the
    // position; false without such a paint.
    static bool RunInks(TString* text, int32_t position, TagId id, Inks* out) {
        auto* paint = ObjectCast<Procedure>(GetTagObject(text->CharTagsAt(position), id));
        if (!paint)
            return false;
        Object* color = nullptr;
        paint->AccessColor(&color, 0, true);
        auto* c = ObjectCast<Color6>(color);
        if (!c)
            return false;
        c->GetCMYK(out->data());
        return true;
    }
    // What the lenses in effect make of the inks (the stack's own answer).
    static Inks Through(const Inks& in) {
        Inks out{};
        ApplyLensEffectsCMYK(out.data(), in[0], in[1], in[2], in[3]);
        return out;
    }
};

TEST_F(ComposerLens, AGroupsColourAdjustmentGivesTheBlockAdjustedCopiesOfItsRunsPaints) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"abcdefghi";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // "abc" filled red, "def" with neither fill nor stroke, "ghi" stroked
    // green without a fill.
    const Inks red{0, 65535, 65535, 0}, green{65535, 0, 65535, 0};
    OPtr<Color6> redColor = Cmyk(red[0], red[1], red[2], red[3]);
    OPtr<Color6> greenColor = Cmyk(green[0], green[1], green[2], green[3]);
    {
        OPtr<VDict> run(NewTagSet());
        OPtr<BasicFill> fill(MakeBasicFill(redColor.get()));
        PutTagObject(run.get(), tag::kTextFill, fill.get());
        text->ApplyTags(0, 3, nullptr, run.get(), false);
    }
    {
        OPtr<VDict> run(NewTagSet());
        OPtr<BasicLine> line(NewBasicLine());
        line->Reset();
        Object* c = greenColor.get();
        line->AccessColor(&c, 0, false);
        PutTagObject(run.get(), tag::kTextStroke, line.get());
        text->ApplyTags(6, 3, nullptr, run.get(), false);
    }
    OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{0, 0, F(200), F(100)}));
    OPtr<Group> group(NewGroup());
    group->InsertElem(f.get(), kAppendIndex);

    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
    const Inks redThrough = Through(red), greenThrough = Through(green), blackThrough = Through({0, 0, 0, 65535});
    ASSERT_NE(redThrough, red) << "the inverting lens changes red";
    group->AdjustColors();
    PopLensEffect();

    TString* shown = f->GetText();
    ASSERT_NE(shown, text.get()) << "the block shows a copy";
    Inks inks{};
    // The copy: red inverted; the bare run black inverted; the stroke
    // inverted and still no fill.
    ASSERT_TRUE(RunInks(shown, 1, tag::kTextFill, &inks));
    EXPECT_EQ(inks, redThrough);
    ASSERT_TRUE(RunInks(shown, 4, tag::kTextFill, &inks));
    EXPECT_EQ(inks, blackThrough);
    ASSERT_TRUE(RunInks(shown, 7, tag::kTextStroke, &inks));
    EXPECT_EQ(inks, greenThrough);
    EXPECT_FALSE(RunInks(shown, 7, tag::kTextFill, &inks));
    EXPECT_EQ(shown->Characters(), text->Characters());
    // The original keeps its paints.
    ASSERT_TRUE(RunInks(text.get(), 1, tag::kTextFill, &inks));
    EXPECT_EQ(inks, red);
    EXPECT_FALSE(RunInks(text.get(), 4, tag::kTextFill, &inks));
    ASSERT_TRUE(RunInks(text.get(), 7, tag::kTextStroke, &inks));
    EXPECT_EQ(inks, green);

    // Without a lens the copy holds what the text held.
    OPtr<TString> before(shown);
    f->AdjustColors();
    EXPECT_NE(f->GetText(), before.get());
    EXPECT_TRUE(f->GetText()->SameContent(*before));
}

}  // namespace
}  // namespace iw::composer_lens_test
