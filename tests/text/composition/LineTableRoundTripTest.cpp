// The composed lines of a block survive the document file and an undone
// edit: a 216 x 144 point block of three paragraphs of DejaVu Sans 12 pt is
// composed, written and read back, and typed into and restored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "support/ContainerBytes.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw::line_table_round_trip_test {
namespace {

using testlit::F;

class LineTableRoundTrip : public testing::FreshRuntimeTest {
protected:
    static OPtr<TString> Story() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        const std::u16string chars =
            u"The quick brown fox jumps over the lazy dog near the river bank.\r"
            u"A second paragraph follows with a few more words to wrap around.\r"
            u"And the third one closes the story.";
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    struct Line {
        int32_t first, count;
        Fixed x, y;
        friend bool operator==(const Line&, const Line&) = default;
    };
    static std::vector<Line> Lines(const TextFormatter* block) {
        std::vector<Line> out;
        if (const LineTable* table = block->Lines())
            for (int32_t i = 0; i < table->GetCount(); ++i) {
                LineDesc d;
                table->GetLine(i, &d);
                out.push_back(Line{d.first, d.count, d.x, d.y});
            }
        return out;
    }
};

TEST_F(LineTableRoundTrip, TheFileAndAnUndoneEditKeepTheLineBreaks) {
    OPtr<TString> text = Story();
    OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{0, 0, F(216), F(144)}));
    block->Recompose(-1, 0);
    const std::vector<Line> composed = Lines(block.get());
    ASSERT_GE(composed.size(), 5u);
    // Written and read back: the stored table is the composed one.
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", block.get());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = AsTextFormatter(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsKindOf(classid::kTextBlock));
    EXPECT_EQ(Lines(read), composed);
    EXPECT_EQ(GetTagInt(read, tag::kEndChar), GetTagInt(block.get(), tag::kEndChar));
    // A word typed into the first paragraph, then taken out again.
    const char16_t word[] = u"very ";
    OPtr<TString> typed(NewTStringFromWide(text->CharTagsAt(4), word, 5));
    text->Replace(4, 0, typed.get(), false);
    FixedRect damage{};
    block->TextChanged(4, 0, 5, &damage, true);
    EXPECT_NE(Lines(block.get()), composed);
    text->Replace(4, 5, nullptr);
    block->TextChanged(4, 5, 0, &damage, true);
    EXPECT_EQ(Lines(block.get()), composed);
}

}  // namespace
}  // namespace iw::line_table_round_trip_test
