// The styled text's line composition: the paragraph record of a paragraph
// and lines fitted from a text position through the holding paragraph,
// never past its end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw::tstring_line_composition_test {
namespace {

// Builds texts in a fixed-metric font and checks what the text answers for line fitting. The
// fixture resets the runtime around each test and registers the font family that the text builder
// names. One test fits lines from text positions; the other reads paragraph records by index,
// which carry the hanging table and hyphenation set in the builder's tags.
constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

class TStringLineComposition : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // Both tags reach the tests through the paragraph record: the hanging table as a non-null
    // pointer, the hyphenation as a flag.
    static OPtr<TString> Text(const std::u16string& chars, bool hyphenate) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFamily), 0, 10 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kHyphenate, hyphenate ? 1 : 0);
        OPtr<VDict> hanging(NewHangingPunctuation());
        PutTagObject(tags.get(), tag::kHangingPunctuation, hanging.get());
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
};

TEST_F(TStringLineComposition, LinesStayInsideTheirParagraphs) {
    OPtr<TString> text = Text(u"aaaa bbbb\rcc dd\r", false);
    // Positions: "aaaa bbbb" 0..8 and its end 9, "cc dd" 10..14 and 15, the
    // empty last paragraph's end 16.
    struct Case {
        int32_t position;
        double width;
        int32_t count;
        char16_t breakChar;
    };
    // A count includes the space or paragraph end that closes the line. At 30 points "aaaa" (20)
    // fits and "bbbb" does not, so 4 letters and the space give 5 with break 32. From 13, "dd" and
    // its end give 3. Position 17 is past the end and gives 0.
    const std::vector<Case> cases = {
        {0, 100, 10, 13}, {0, 30, 5, 32}, {5, 30, 5, 13}, {10, 100, 6, 13},
        {13, 100, 3, 13}, {16, 100, 1, 13}, {17, 100, 0, 0},
    };
    for (const Case& c : cases) {
        char16_t b = 0;
        Fixed a = 0, d = 0;
        // The last argument is false, so fitting inserts no soft hyphens and the positions hold.
        EXPECT_EQ(text->FitLine(c.position, DoubleToFixed(c.width), nullptr, &b, &a, &d, true, false), c.count)
            << c.position << " " << c.width;
        EXPECT_EQ(b, c.breakChar) << c.position << " " << c.width;
    }
}

TEST_F(TStringLineComposition, ParagraphRecordsCarryStartHangingTableAndHyphenation) {
    OPtr<TString> text = Text(u"ab\rcde\rf", true);
    // Each start is the previous one plus length and end: 0 + 2 + 1 = 3, then 3 + 3 + 1 = 7.
    const std::vector<int32_t> starts = {0, 3, 7};
    for (int32_t i = 0; i < 3; ++i) {
        const ParagraphRecord r = text->GetParagraphInfo(i);
        EXPECT_EQ(r.paragraph, text->ParagraphAt(i));
        EXPECT_EQ(r.start, starts[static_cast<size_t>(i)]);
        EXPECT_NE(r.hangTable, nullptr);
        EXPECT_TRUE(r.hyphenate);
        EXPECT_EQ(r.format, nullptr);
    }
    // This form does not clamp an index outside the text, nor take -1 as a search by position;
    // both give a null paragraph.
    EXPECT_EQ(text->GetParagraphInfo(3).paragraph, nullptr);
    EXPECT_EQ(text->GetParagraphInfo(-1).paragraph, nullptr);
}

}  // namespace
}  // namespace iw::tstring_line_composition_test
