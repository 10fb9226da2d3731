// Double-byte characters of the double-byte editions through the line
// writers: an outline is the glyph of the character's two-byte code (judged
// against FreeType's outline of the character the code page maps it to),
// and a show holds the code's two bytes, which Ghostscript runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptBBox.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::line_writers_double_byte_test {
namespace {

constexpr double kSize = 40;

// FreeType's outline box of a Unicode character in DejaVu Sans at kSize.
FixedRect DejaVuBox(char16_t unicode) {
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = "DejaVu Sans";
    const plat::Font big = plat::createFont(lf);
    plat::GlyphOutline glyph;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    if (big.glyphOutline(unicode, &glyph))
        for (const auto& contour : glyph.contours) {
            const auto add = [&](const plat::GlyphOutline::Point& p) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            };
            add(contour.start);
            for (const auto& piece : contour.pieces)
                add(piece.points[piece.kind == plat::GlyphOutline::Kind::Line ? 0 : 1]);
        }
    const double k = kSize / 1000;
    return FixedRect{DoubleToFixed(x0 * k), DoubleToFixed(y0 * k), DoubleToFixed(x1 * k), DoubleToFixed(y1 * k)};
}

class LineWritersDoubleByteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetEditionCode(1);
    }
    void TearDown() override {
        SetEditionCode(0);
        Runtime::Get().Reset();
    }
};

TEST_F(LineWritersDoubleByteTest, TwoByteCodesGiveTheirGlyphsAndTheirBytes) {
    // Shift-JIS alpha, omega and Cyrillic small a (glyphs DejaVu Sans has),
    // with a Latin letter between.
    const std::u16string text = {char16_t(0x83BF), u'x', char16_t(0x83D6), char16_t(0x8470)};
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(kSize)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    LineDesc line;
    line.x = DoubleToFixed(72);
    line.y = DoubleToFixed(400);
    line.width = DoubleToFixed(500);
    line.count = static_cast<int16_t>(p->Length());
    line.height = DoubleToFixed(kSize);
    line.descent = DoubleToFixed(kSize / 4);

    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, line);
    ASSERT_EQ(sink->Count(), 4);
    Fixed lastPen = INT32_MIN;
    for (int32_t i = 0; i < 4; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        const char16_t unicode = c < 256 ? c : CodePageToUnicode(kCharsetShiftJis, c);
        FixedRect box{};
        static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &box);
        const FixedRect want = DejaVuBox(unicode);
        EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), FixedToDouble(want.x1 - want.x0), 0.5) << i;
        EXPECT_NEAR(FixedToDouble(box.y0), FixedToDouble(want.y0) + 400, 0.5) << i;
        EXPECT_NEAR(FixedToDouble(box.y1), FixedToDouble(want.y1) + 400, 0.5) << i;
        const Fixed pen = box.x0 - want.x0;
        EXPECT_GT(pen, lastPen) << i;
        lastPen = pen;
    }

    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    const size_t body = emitter->GetOutput().size();
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, nullptr, 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string lines = emitter->GetOutput().substr(body);
    EXPECT_NE(lines.find("(\\203\\277x\\203\\326\\204p) IwShow"), std::string::npos) << lines;
    if (test::ToolAvailable("gs")) {
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        EXPECT_TRUE(box.ok) << box.messages;
        EXPECT_TRUE(box.marked);
    }
}

// The CJK print mode: every character of a double-byte font's runs is
// collected in the pre-pass and shown as its code in a pseudo font whose
// glyphs are the characters' outlines. Ghostscript marks what the line's
// own outlines cover, so each glyph is drawn and placed as in the outlines.
TEST_F(LineWritersDoubleByteTest, ThePrintModeShowsDoubleByteTextInPseudoFonts) {
    const std::u16string text = {char16_t(0x83BF), u'x', u' ', char16_t(0x83D6), char16_t(0x8470)};
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(kSize)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    LineDesc line;
    line.x = DoubleToFixed(72);
    line.y = DoubleToFixed(400);
    line.width = DoubleToFixed(500);
    line.count = static_cast<int16_t>(p->Length());
    line.height = DoubleToFixed(kSize);
    line.descent = DoubleToFixed(kSize / 4);

    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->SetPseudoFontMode(true);
    p->NotePSResources(emitter.get(), nullptr, false);
    EXPECT_EQ(emitter->PseudoCharCount(), 4) << "the space is not collected";
    emitter->RegisterPseudoFonts();
    emitter->WriteResources();
    emitter->DownloadPseudoFonts();
    const size_t body = emitter->GetOutput().size();
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, nullptr, 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string lines = emitter->GetOutput().substr(body);
    // In key order: 'x' is code 42, then alpha, omega and Cyrillic a.
    EXPECT_NE(lines.find("/SC_Pseudo_Font_0 findfont"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(+*) IwShow"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(,-) IwShow"), std::string::npos) << lines;

    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, line);
    ASSERT_EQ(sink->Count(), 4);
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int32_t i = 0; i < sink->Count(); ++i) {
        FixedRect box{};
        static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &box);
        x0 = std::min(x0, FixedToDouble(box.x0)), y0 = std::min(y0, FixedToDouble(box.y0));
        x1 = std::max(x1, FixedToDouble(box.x1)), y1 = std::max(y1, FixedToDouble(box.y1));
    }
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
    ASSERT_TRUE(box.ok) << box.messages;
    EXPECT_NEAR(box.x0, x0, 1.0);
    EXPECT_NEAR(box.y0, y0, 1.0);
    EXPECT_NEAR(box.x1, x1, 1.0);
    EXPECT_NEAR(box.y1, y1, 1.0);
}

// The document's print job in a double-byte edition: a block's double-byte
// text is collected in the job's pre-pass, the pseudo font is defined
// before the page, and Ghostscript runs the job and marks the text.
TEST_F(LineWritersDoubleByteTest, TheDocumentsPrintJobDefinesThePseudoFonts) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    DocMan doc;
    Layer* layer = doc.AccessBlock() ? doc.AccessBlock()->GetDefaultLayer() : nullptr;
    ASSERT_TRUE(layer);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(24)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    const std::u16string chars = {char16_t(0x83BF), char16_t(0x83D6), u' ', u'a', u'b'};
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(layer, text.get(),
                                             FixedRect{DoubleToFixed(72), DoubleToFixed(600), DoubleToFixed(372),
                                                       DoubleToFixed(700)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
    const std::string job = WriteDocumentPrintJob(&doc);
    const size_t defined = job.find("%%BeginFont: SC_Pseudo_Font_0\n");
    const size_t used = job.find("/SC_Pseudo_Font_0 findfont");
    ASSERT_NE(defined, std::string::npos) << job;
    ASSERT_NE(used, std::string::npos) << job;
    EXPECT_LT(defined, used);
    const test::GhostscriptBox box = test::RunGhostscriptBBox(job);
    ASSERT_TRUE(box.ok) << box.messages;
    ASSERT_TRUE(box.marked);
    EXPECT_GT(box.x0, 70);
    EXPECT_LT(box.x1, 200);
    EXPECT_GT(box.y1, 640);
}

// The print mode's pre-pass collects the paragraph's leader characters
// with its text, and the leader is shown in the pseudo font: three copies
// of a 10 pt dot unit in 35 pt, after a 5 pt step.
TEST_F(LineWritersDoubleByteTest, ThePrintModeShowsLeadersInPseudoFonts) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(20)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TabTable> tabs(NewTabTable());
    tabs->SetTab(0, DoubleToFixed(150));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    OPtr<UString> leaders(NewUString("."));
    PutTagObject(tags.get(), tag::kTabMarks, leaders.get());
    const std::u16string text = {char16_t(0x83BF), u'\t', u'x'};
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->SetPseudoFontMode(true);
    p->NotePSResources(emitter.get(), nullptr, false);
    // '.', 'x' and alpha, in key order.
    EXPECT_EQ(emitter->PseudoCharCount(), 3);
    const char16_t dot = u'.';
    std::string code;
    ASSERT_TRUE(emitter->MapToPseudo(&code, &dot, 1, "DejaVuSans"));
    EXPECT_EQ(code, "*");
    emitter->RegisterPseudoFonts();
    emitter->WriteResources();
    emitter->DownloadPseudoFonts();
    const size_t body = emitter->GetOutput().size();
    // A segment of one character (the tab) with its leader.
    LineDesc line;
    line.x = DoubleToFixed(72);
    line.y = DoubleToFixed(400);
    line.width = DoubleToFixed(10);
    line.count = 1;
    line.height = DoubleToFixed(20);
    line.descent = DoubleToFixed(5);
    const char dotByte = '.';
    const double unit = FixedToDouble(font->MeasureText(1, &dotByte));
    ASSERT_GT(unit, 1);
    const double width = 3.5 * unit;
    p->WriteLinePS(emitter.get(), 1, line, kIdentityMatrix, nullptr, DoubleToFixed(width), u'.');
    emitter->CloseKeptDefinitions();
    const std::string lines = emitter->GetOutput().substr(body);
    EXPECT_NE(lines.find("/SC_Pseudo_Font_0 findfont"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(***) IwShow"), std::string::npos) << lines;
    if (test::ToolAvailable("gs")) {
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        ASSERT_TRUE(box.ok) << box.messages;
        ASSERT_TRUE(box.marked);
        // The first dot's ink after the step (FreeType's box of the dot,
        // read at 40 pt), the last one's before the leader's end.
        const FixedRect dotInk = DejaVuBox(u'.');
        EXPECT_NEAR(box.x0, 72 + 0.5 * unit + FixedToDouble(dotInk.x0) * 20 / kSize, 0.5);
        EXPECT_NEAR(box.x1, 72 + 2.5 * unit + FixedToDouble(dotInk.x1) * 20 / kSize, 0.5);
    }
}

}  // namespace
}  // namespace iw::line_writers_double_byte_test
