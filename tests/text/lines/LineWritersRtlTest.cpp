// Right-to-left lines through the line writers (outlines, PostScript, run
// records): every writer puts the characters in the visual order of the
// line, as the line painting does. The order is judged against GNU
// FriBidi's reordering of the same line, with the Hebrew font's runs as
// right-to-left text and the rest as left-to-right.
#include <gtest/gtest.h>

#include <fribidi.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptBBox.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRuns.h"

namespace iw::line_writers_rtl_test {
namespace {

Fixed Pt(double v) { return DoubleToFixed(v); }

class LineWritersRtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
    static OPtr<KVXFont> Font(int32_t charset) {
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(charset ? 12.5 : 12)));
        PutTagInt(f.get(), tag::kFontCharset, charset);
        return f;
    }
    // Words separated by spaces (a word and its following space one style
    // run), Hebrew words in a Hebrew font.
    static OPtr<Paragraph> Words(const std::vector<std::pair<std::u16string, bool>>& words) {
        std::u16string text;
        std::vector<std::pair<int32_t, bool>> starts;
        for (size_t i = 0; i < words.size(); ++i) {
            starts.push_back({static_cast<int32_t>(text.size()), words[i].second});
            text += words[i].first;
            if (i + 1 < words.size())
                text += u' ';
        }
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> latin = Font(0), hebrew = Font(177);
        PutTagObject(tags.get(), tag::kFont, latin.get());
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
        int32_t key = 1;
        for (const auto& [start, isHebrew] : starts) {
            OPtr<VDict> run(NewTagSet());
            PutTagObject(run.get(), tag::kFont, isHebrew ? hebrew.get() : latin.get());
            PutTagInt(run.get(), 6065, key++);
            p->SetRunTagsAt(run.get(), start, true);
        }
        return p;
    }
    static LineDesc Line(const Paragraph& p) {
        LineDesc line;
        line.x = Pt(20);
        line.y = Pt(40);
        line.width = Pt(500);
        line.count = static_cast<int16_t>(p.Length());
        line.height = Pt(14);
        line.descent = Pt(3);
        return line;
    }
    // FriBidi's visual order of the line's non-space characters: Hebrew
    // letters are strong right-to-left by themselves, Latin letters
    // left-to-right.
    static std::vector<int32_t> FribidiOrder(const Paragraph& p, bool rtlParagraph) {
        const std::u16string& chars = p.Chars();
        std::vector<FriBidiChar> text(chars.begin(), chars.end());
        std::vector<FriBidiStrIndex> map(text.size());
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = static_cast<FriBidiStrIndex>(i);
        FriBidiParType base = rtlParagraph ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
        std::vector<FriBidiChar> visual(text.size());
        fribidi_log2vis(text.data(), static_cast<FriBidiStrIndex>(text.size()), &base, visual.data(), nullptr,
                        map.data(), nullptr);
        std::vector<int32_t> order;
        for (FriBidiStrIndex i : map)
            if (chars[static_cast<size_t>(i)] != u' ')
                order.push_back(i);
        return order;
    }
    OPtr<VDict> Direction(bool rtl) {
        OPtr<VDict> t(NewTagSet());
        PutTagInt(t.get(), tag::kRightToLeft, rtl ? 1 : 0);
        return t;
    }
};

struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, bool>> words;
    bool rtlParagraph;
};
const std::vector<Case> kCases = {
    {"Latin, Hebrew, Hebrew", {{u"ab", false}, {u"\u05D0\u05D1", true}, {u"\u05D2\u05D3", true}}, false},
    {"R1 L1 L2 R2", {{u"\u05D0\u05D1", true}, {u"cd", false}, {u"ef", false}, {u"\u05D2\u05D3\u05D4", true}}, true},
    {"Hebrew between Latin", {{u"one", false}, {u"\u05E9\u05DC\u05D5\u05DD", true}, {u"two", false}}, false},
};

// The outline elements come in visual order from the left, each to the
// right of the one before, in FriBidi's order of the characters.
TEST_F(LineWritersRtlTest, OutlinesRecordsAndShowsGoInVisualOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OPtr<Paragraph> p = Words(c.words);
        OPtr<VDict> dir = Direction(c.rtlParagraph);
        const LineDesc line = Line(*p);
        const std::vector<int32_t> expected = FribidiOrder(*p, c.rtlParagraph);

        OPtr<MList> sink = NewMList();
        p->LineToPaths(0, line.count, kIdentityMatrix, 0, dir.get(), sink.get(), 0, 0, line);
        ASSERT_EQ(sink->Count(), static_cast<int32_t>(expected.size()));
        Fixed lastLeft = INT32_MIN;
        for (int32_t i = 0; i < sink->Count(); ++i) {
            FixedRect box{};
            static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &box);
            EXPECT_GT(box.x0, lastLeft) << "element " << i;
            lastLeft = box.x0;
        }

        // Run records: the characters read from the left are FriBidi's order.
        struct Collected {
            std::vector<int32_t> order;
            std::vector<Fixed> xs;
            const Paragraph* p;
            std::u16string shown;
        } collected{{}, {}, p.get(), {}};
        LineDesc described = line;
        p->EnumerateLineRuns(
            [](const LineRunRecord& r, void* user) {
                auto* out = static_cast<Collected*>(user);
                out->xs.push_back(r.x);
                for (int16_t k = 0; k < r.count; ++k)
                    if (r.characters[k] != u' ')
                        out->shown.push_back(r.characters[k]);
            },
            kIdentityMatrix, &described, 0, dir.get(), line_runs::kWriterMode, &collected, 0);
        std::u16string fromFribidi;
        for (int32_t i : expected)
            fromFribidi.push_back(p->Chars()[static_cast<size_t>(i)]);
        EXPECT_TRUE(collected.shown == fromFribidi);
        EXPECT_TRUE(std::is_sorted(collected.xs.begin(), collected.xs.end()));

        // PostScript: one show per character, its bytes in the same order,
        // each placed to the right of the one before.
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, dir.get(), 0, 0);
        const std::string& ps = emitter->GetOutput();
        const std::regex show(R"(([0-9.\-]+) ([0-9.\-]+) moveto[\s\S]*?\((\\[0-7]{3}|[^)\\])\) IwShow)");
        std::vector<double> xs;
        std::string bytes;
        for (auto it = std::sregex_iterator(ps.begin(), ps.end(), show); it != std::sregex_iterator(); ++it) {
            xs.push_back(std::stod((*it)[1]));
            const std::string b = (*it)[3];
            bytes.push_back(b.size() == 4 ? static_cast<char>(std::stoi(b.substr(1), nullptr, 8)) : b[0]);
        }
        std::string expectedBytes;
        for (int32_t i : expected) {
            const char16_t ch = p->Chars()[static_cast<size_t>(i)];
            // Windows-1255 letters: alef 224 up to tav 250.
            expectedBytes.push_back(static_cast<char>(ch >= 0x5D0 ? 224 + (ch - 0x5D0) : ch));
        }
        EXPECT_EQ(bytes, expectedBytes) << ps;
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << ps;
    }
}

// A line with a run without a font has no visual order: no outline, no
// show, no record.
TEST_F(LineWritersRtlTest, AFontlessRunGivesNothing) {
    OPtr<VDict> none(NewTagSet());
    const std::u16string text = u"abc";
    OPtr<Paragraph> p(NewParagraphFromChars(none.get(), text.data(), 3));
    const LineDesc line = Line(*p);
    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, 3, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, line);
    EXPECT_EQ(sink->Count(), 0);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, nullptr, 0, 0);
    EXPECT_EQ(emitter->GetOutput().find("IwShow"), std::string::npos);
    int records = 0;
    LineDesc described = line;
    p->EnumerateLineRuns([](const LineRunRecord&, void* user) { ++*static_cast<int*>(user); }, kIdentityMatrix,
                         &described, 0, nullptr, 0, &records, 0);
    EXPECT_EQ(records, 0);
}

// Effects of a right-to-left line's runs go with each character: an
// underlined Hebrew word writes one bar per character, and the job runs in
// Ghostscript.
TEST_F(LineWritersRtlTest, AnUnderlinedRightToLeftWordDrawsItsBars) {
    OPtr<Paragraph> p = Words({{u"ab", false}, {u"\u05D0\u05D1\u05D2", true}});
    OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
    PutTagFixed(underline.get(), tag::kEffectValueA, Pt(-2));
    PutTagFixed(underline.get(), tag::kEffectValueB, Pt(1));
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextEffect, underline.get());
    p->ApplyCharTags(run.get(), 3, 3, false);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    const size_t body = emitter->GetOutput().size();
    const LineDesc line = Line(*p);
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, nullptr, 0, 0);
    const std::string lineOutput = emitter->GetOutput().substr(body);
    size_t bars = 0;
    for (size_t at = lineOutput.find(" L\r\n"); at != std::string::npos; at = lineOutput.find(" L\r\n", at + 1))
        ++bars;
    EXPECT_EQ(bars, 3u) << lineOutput;
    if (test::ToolAvailable("gs")) {
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        EXPECT_TRUE(box.ok) << box.messages;
    }
}

}  // namespace
}  // namespace iw::line_writers_rtl_test
