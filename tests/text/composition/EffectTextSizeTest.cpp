// The text size a line effect made in a view is set up for: the selected
// text's size at its selection start (times the container's copyfit
// scale), else the document's current text attributes, else 24 points.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/DocManTestUtil.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::effect_text_size_test {
namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + 0.5); }

class EffectTextSizeTest : public test::ElementTest {
protected:
    static OPtr<VDict> Tags(double size) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(size)));
        PutTagObject(t.get(), tag::kFont, f.get());
        return t;
    }
    static OPtr<TextFormatter> Block(double size) {
        OPtr<VDict> tags = Tags(size);
        OPtr<TString> text(NewTStringFromWide(tags.get(), u"abc", 3));
        return OPtr<TextFormatter>(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    }
};

TEST_F(EffectTextSizeTest, SizeFromSelectionDefaultsOrTwentyFour) {
    DocMan doc;
    OPtr<List> none(NewList());
    doc.SetValue("Selection", none.get());
    EXPECT_EQ(TEffect::CurrentTextSize(&doc), F(24));
    EXPECT_EQ(TEffect::CurrentTextSize(nullptr), F(24));
    // The document's current text attributes.
    OPtr<VDict> defaults = Tags(18);
    doc.SetValue("TextAttrsDflts", defaults.get());
    EXPECT_EQ(TEffect::CurrentTextSize(&doc), F(18));
    // A selected text block wins, scaled by its copyfit scale.
    OPtr<TextFormatter> block = Block(10);
    OPtr<List> selection(NewList());
    selection->Append(block.get());
    doc.SetValue("Selection", selection.get());
    EXPECT_EQ(TEffect::CurrentTextSize(&doc), F(10));
    PutTagFixed(block.get(), 4828, F(1.5));
    EXPECT_EQ(TEffect::CurrentTextSize(&doc), F(15));
    // A line effect made without a size takes it.
    OPtr<TEffect> underline(NewTEffect(MNameIntern("StrikethroughEffect")));
    TEffect::SetupLineEffect(underline.get(), &doc, nullptr, 0);
    EXPECT_EQ(GetTagFixed(underline.get(), tag::kEffectValueA), F(15) / 4);
}

}  // namespace
}  // namespace iw::effect_text_size_test
