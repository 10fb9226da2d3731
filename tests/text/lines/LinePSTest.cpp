// Composed lines as PostScript. Ghostscript judges the output: its text
// device reads the shown text back in order, its bbox device runs every
// template without error; the order of the written pieces is read from the
// output itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Object/MList.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/Ghostscript.h"
#include "support/GhostscriptBBox.h"
#include "support/RaisedCode.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::line_ps_test {
namespace {

// A bare conversion, so it serves ratios as well as points: Pt(0.8) below is a horizontal scale of
// 80 %.
Fixed Pt(double v) { return DoubleToFixed(v); }

// Paint procedures hold their interned colours.
BasicFill* CmykFill(uint16_t c, uint16_t m, uint16_t y, uint16_t k, bool overprint = false) {
    // Each channel runs from 0 to 65535, full ink. CmykFill(0, 65535, 65535, 0) is thus full
    // magenta and yellow, a red.
    OPtr<Color6> colour(NewColor6());
    colour->SetCMYK(c, m, y, k);
    return MakeBasicFill(InternColor(colour.get()), overprint);
}
BasicLine* CmykStroke(uint16_t c, uint16_t m, uint16_t y, uint16_t k, Fixed width) {
    OPtr<Color6> colour(NewColor6());
    colour->SetCMYK(c, m, y, k);
    return MakeBasicLine(InternColor(colour.get()), width);
}

// The tests share two members. Job writes through emitter and leaves the part after the prolog in
// lineOutput, which Shows and the searches read. An emitter keeps all it has written, so a test
// that runs several jobs makes a new one before each.
class LinePSTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    }
    void TearDown() override {
        // The emitter goes while the runtime still stands. Left to the fixture's destructor, it
        // would be released after the Reset below.
        emitter.reset();
        // One test installs its own template source. Clearing it here as well keeps it from the
        // next test when that one ends early.
        SetPostTemplateSource(nullptr);
        Runtime::Get().Reset();
    }
    // Returns a plain pointer, which each caller puts straight into an OPtr.
    static VDict* RunTags(const char* family, double size) {
        VDict* t = NewTagSet();
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(family), 0, Pt(size)));
        PutTagObject(t, tag::kFont, f.get());
        return t;
    }
    static OPtr<Paragraph> Para(const std::u16string& text, VDict* tags) {
        return OPtr<Paragraph>(NewParagraphFromChars(tags, text.data(), int32_t(text.size())));
    }
    // Height and descent stay at 14 and 3 points whatever the font size. The first position is
    // left at its default, because Job passes 0 as the start separately. Only the styled text's
    // test sets it.
    static LineDesc Line(int16_t count, double x, double y, double width = 500) {
        LineDesc line;
        line.x = Pt(x);
        line.y = Pt(y);
        line.width = Pt(width);
        line.count = count;
        line.height = Pt(14);
        line.descent = Pt(3);
        return line;
    }
    // The job: the pre-pass, the prolog, the lines, the page.
    std::string Job(const std::vector<std::pair<Paragraph*, LineDesc>>& lines, Fixed leaderWidth = 0,
                    char16_t leader = 0) {
        // All lines note their resources before the prolog is written, since it is written once
        // and stands ahead of every line.
        for (const auto& l : lines)
            l.first->NotePSResources(emitter.get(), nullptr, false);
        emitter->WriteResources();
        // The output's length at this point marks the end of the prolog. Cutting here keeps
        // definitions out of lineOutput, where they could match the searches for IwShow or
        // IwTextFill.
        const size_t body = emitter->GetOutput().size();
        for (const auto& l : lines)
            l.first->WriteLinePS(emitter.get(), 0, l.second, kIdentityMatrix, nullptr, leaderWidth, leader);
        // Must come before the cut below, so that whatever it writes is in both lineOutput and the
        // returned program.
        emitter->CloseKeptDefinitions();
        lineOutput = emitter->GetOutput().substr(body);
        return emitter->GetOutput() + "\nshowpage\n";
    }
    static std::string TextOf(const std::string& program) {
        // Ghostscript reads the program from standard input (the last dash) and writes the text to
        // standard output. On failure the caller gets a marker that matches none of the expected
        // texts and shows up in the failure message.
        const auto text = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- -", program);
        if (!text)
            return "<gs failed>";
        // Words as the text device places them, one blank between (the
        // device names Liberation's space glyph a no-break space).
        const std::string blanks = std::regex_replace(*text, std::regex("\xC2\xA0"), " ");
        // Line ends count as white space too, so the whole page becomes one string and a search
        // position tells the reading order.
        return std::regex_replace(blanks, std::regex(R"(\s+)"), " ");
    }
    // The strings of the shows, in order.
    std::vector<std::string> Shows() const {
        std::vector<std::string> out;
        // A string is taken up to the first closing parenthesis, which holds for these tests
        // because none of their texts contains one.
        const std::regex show(R"(\(([^)]*)\) IwShow)");
        for (auto it = std::sregex_iterator(lineOutput.begin(), lineOutput.end(), show); it != std::sregex_iterator();
             ++it)
            out.push_back((*it)[1]);
        return out;
    }
    OPtr<PSEmitter> emitter;
    std::string lineOutput;
};

TEST_F(LinePSTest, GhostscriptReadsTheLinesTextInOrder) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // Two runs on the first line (the second filled and stroked), a second line below.
    OPtr<VDict> first(RunTags("Liberation Sans", 12));
    OPtr<Paragraph> a = Para(u"Inkwright prints ", first.get());
    OPtr<VDict> second(RunTags("DejaVu Sans", 12));
    PutTagObject(second.get(), tag::kTextFill, CmykFill(0, 65535, 65535, 0));
    PutTagObject(second.get(), tag::kTextStroke, CmykStroke(0, 0, 0, 65535, Pt(0.5)));
    OPtr<Paragraph> tail = Para(u"searchable text", second.get());
    // Replacing zero characters at the end appends the tail. The paragraph then has 17 + 15 = 32
    // characters, and its Length is read for the line's count only after this.
    a->ReplaceText(a->Length(), 0, tail.get(), true);
    OPtr<Paragraph> b = Para(u"second line", first.get());
    const std::string job = Job({{a.get(), Line(int16_t(a->Length()), 72, 700)}, {b.get(), Line(11, 72, 680)}});
    const std::string text = TextOf(job);
    const size_t one = text.find("Inkwright prints searchable text");
    const size_t two = text.find("second line");
    EXPECT_NE(one, std::string::npos) << text;
    EXPECT_NE(two, std::string::npos) << text;
    // The two checks above are needed for this one: npos is the largest size_t, so a second line
    // that was not found would still compare as later.
    EXPECT_LT(one, two);
    const test::GhostscriptBox box = test::RunGhostscriptBBox(job);
    EXPECT_TRUE(box.ok) << box.messages;
    EXPECT_NEAR(box.x0, 72, 2) << "the first glyph starts at the line's x";
    EXPECT_NEAR(box.y0, 680, 1) << "the second line has no descenders";
    // At 12 points no glyph of the first line should rise a full em above its baseline at 700.
    EXPECT_LT(box.y1, 700 + 12);
    // The second run writes its fill, then its stroke.
    const std::regex order(R"(% text: fill, then stroke\s*/IwTextOP (true|false) def\s*\[[^\]]*\] IwTextFill\s*)"
                           R"(/IwTextOP (true|false) def\s*\[[^\]]*\] strk )");
    // The overprint flag is set anew before each of the two paints, so the pattern asks for flag,
    // fill, flag, stroke with nothing but white space between.
    EXPECT_TRUE(std::regex_search(lineOutput, order)) << lineOutput;
}

TEST_F(LinePSTest, ChunksSpacingPaintAndGraphics) {
    {
        SCOPED_TRACE("130 characters: shows of 64, 64 and 2 with one font selection");
        OPtr<VDict> t(RunTags("Liberation Sans", 6));
        OPtr<Paragraph> p = Para(std::u16string(130, u'a'), t.get());
        Job({{p.get(), Line(130, 10, 10, 1000)}});
        const std::vector<std::string> shows = Shows();
        ASSERT_EQ(shows.size(), 3u) << lineOutput;
        EXPECT_EQ(shows[0].size(), 64u);
        EXPECT_EQ(shows[1].size(), 64u);
        EXPECT_EQ(shows[2].size(), 2u);
        // This block comes first and uses the emitter made by SetUp, so the count covers this one
        // job. A font selected again for each show would give 3.
        EXPECT_EQ(emitter->FontSelections(), 1);
        EXPECT_EQ(emitter->GetFontNames(), std::vector<std::string>{"LiberationSans"});
    }
    {
        SCOPED_TRACE("a double-byte edition shows at most 31 characters at a time");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        // The edition code is global. It is put back right after the job, before any check, so the
        // blocks that follow run with code 0.
        SetEditionCode(1);
        OPtr<VDict> t(RunTags("Liberation Sans", 6));
        OPtr<Paragraph> p = Para(std::u16string(70, u'a'), t.get());
        Job({{p.get(), Line(70, 10, 10, 1000)}});
        SetEditionCode(0);
        std::vector<size_t> sizes;
        for (const std::string& show : Shows())
            sizes.push_back(show.size());
        EXPECT_EQ(sizes, (std::vector<size_t>{31, 31, 8}));
    }
    {
        SCOPED_TRACE("a line of white space writes no show and no paint");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<VDict> t(RunTags("Liberation Sans", 12));
        // An em space, an ordinary blank and another em space: three characters, hence the line's
        // count of 3.
        OPtr<Paragraph> p = Para(u"\u2003 \u2003", t.get());
        Job({{p.get(), Line(3, 10, 10)}});
        EXPECT_EQ(lineOutput.find("IwShow"), std::string::npos) << lineOutput;
        EXPECT_EQ(lineOutput.find("IwTextFill"), std::string::npos) << lineOutput;
    }
    {
        SCOPED_TRACE("a white fill knocks out even when set to overprint");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<VDict> t(RunTags("Liberation Sans", 12));
        // No ink in any channel, with overprint asked for. Overprinted, such a fill would leave
        // what lies below it visible, so the flag has to come out false.
        PutTagObject(t.get(), tag::kTextFill, CmykFill(0, 0, 0, 0, true));
        OPtr<Paragraph> p = Para(u"white", t.get());
        Job({{p.get(), Line(5, 10, 10)}});
        EXPECT_NE(lineOutput.find("/IwTextOP false def\n[0 0 0 0] IwTextFill"), std::string::npos) << lineOutput;
    }
    {
        SCOPED_TRACE("a 20-point leader of 6-point units: a 2-point move and one show of three");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        // The size works out at about 21.6 points, since 569 / 2048 of that is 6. Three full stops
        // fill 18 of the 20 points, and the 2 left over become the move before them.
        OPtr<VDict> t(RunTags("Liberation Sans", 6.0 * 2048 / 569));  // the full stop advances 6 points
        OPtr<Paragraph> p = Para(u"\t", t.get());
        const std::string job = Job({{p.get(), Line(1, 100, 10)}}, Pt(20), u'.');
        EXPECT_NE(lineOutput.find("100 10 moveto"), std::string::npos) << lineOutput;
        const std::regex step(R"(([0-9.]+) 0 rmoveto)");
        std::smatch m;
        // An assertion, because m[1] is converted to a number next and would be empty without a
        // match.
        ASSERT_TRUE(std::regex_search(lineOutput, m, step)) << lineOutput;
        EXPECT_NEAR(std::stod(m[1]), 2.0, 0.001);
        EXPECT_EQ(Shows(), std::vector<std::string>{"..."});
        EXPECT_TRUE(test::RunGhostscriptBBox(job).ok);
    }
    {
        SCOPED_TRACE("an inline graphic: save, two concatenations, the artwork, restore, no show");
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<VDict> t(RunTags("Liberation Sans", 12));
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(12)));
        OPtr<Object> art(font->CharToPathsBound(u'H'));
        art->Release();  // the holder keeps it
        OPtr<VDict> holder(NewTagSet());
        PutTagObject(holder.get(), tag::kInlineGraphic, art.get());
        PutTagFixed(holder.get(), tag::kGraphicSize, Pt(12));
        // The scale is size over divisor: 12 / 24 = 0.5.
        PutTagFixed(holder.get(), tag::kGraphicHeightDivisor, Pt(24));  // drawn at half its size
        PutTagObject(t.get(), tag::kInlineGraphic, holder.get());
        // U+FFFC, the object replacement character, is the one character that carries the
        // graphic's tag, so the line's count is 1.
        OPtr<Paragraph> p = Para(u"\uFFFC", t.get());
        const std::string job = Job({{p.get(), Line(1, 10, 10)}});
        EXPECT_EQ(lineOutput.find("IwShow"), std::string::npos) << lineOutput;
        // The nesting matters: the artwork runs inside its own save, and that save is restored
        // before the grestore that ends the two concatenations.
        const std::regex embedded(R"(gsave\s*\[[^\]]*\] concat\s*\[[^\]]*\] concat\s*/IwSaveLevel save def[\s\S]*)"
                                  R"(IwSaveLevel restore\s*grestore)");
        EXPECT_TRUE(std::regex_search(lineOutput, embedded)) << lineOutput;
        EXPECT_TRUE(test::RunGhostscriptBBox(job).ok);
    }
}

TEST_F(LinePSTest, APairsKernIsTheFontsOwnMoveBetweenItsShows) {
    // Liberation Serif at 12 points: "To" kerns -143 of 2048 units, "AV"
    // -264 (its 'kern' table), within half a thousandth of an em as the
    // text stores them. The move stands between the shows of the pair.
    struct Case {
        const char16_t* text;
        const char* first;
        // In points the moves are about -0.838 for "To" and -1.547 for "AV".
        double pt;
    } cases[] = {{u"To", "T", -143.0 * 12 / 2048}, {u"AV", "A", -264.0 * 12 / 2048}};
    for (const Case& c : cases) {
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<VDict> t(RunTags("Liberation Serif", 12));
        OPtr<TString> text(NewTStringFromWide(t.get(), c.text, 2));
        // A plain pointer into the styled text, which stays in scope until the job is written.
        Paragraph* p = text->ParagraphAt(0);
        const std::string job = Job({{p, Line(2, 10, 10)}});
        const std::regex move("\\(" + std::string(c.first) + R"(\) IwShow\s+(-?[0-9.]+) 0 rmoveto)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lineOutput, m, move)) << lineOutput;
        // Half a thousandth of an em at 12 points is 0.006, the rounding allowed for the stored
        // kern.
        EXPECT_NEAR(std::stod(m[1]), c.pt, 0.006) << lineOutput;
        if (test::ToolAvailable("gs")) {
            EXPECT_NE(TextOf(job).find(c.text[0] == u'T' ? "To" : "AV"), std::string::npos) << TextOf(job);
        }
    }
}

TEST_F(LinePSTest, ShowsAndOutlinesOfAJustifiedLinePaintTheSamePixels) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // Justified, tracked, kerned and narrowed: every spacing the layout
    // gives. Ghostscript shows the text in the font file itself; the
    // outlines are ours; both must cover the same pixels.
    OPtr<VDict> t(RunTags("Liberation Sans", 40));
    PutTagInt(t.get(), tag::kAlignment, 3);
    // A twentieth of an em between the glyphs, 2 points at this size before the narrowing.
    PutTagFixed(t.get(), tag::kRangeKern, kFixedOne / 20);
    PutTagFixed(t.get(), tag::kHorizontalScale, Pt(0.8));
    const std::u16string text = u"Wide justified line, and more words after it";
    OPtr<Paragraph> p = Para(text, t.get());
    // Position 3 is the "e" of "Wide", so this extra space falls inside a word, where
    // justification alone would not put it.
    p->SetManualKernBefore(3, kFixedOne / 5);
    // The line stops inside the paragraph on purpose: the last line of a justified paragraph is
    // normally left unstretched.
    const LineDesc line = Line(25, 10, 30, 760);  // "Wide justified line, and " of the paragraph
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, nullptr, 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string shows = emitter->GetOutput() + "\nshowpage\n";

    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, line);
    // Of the 25 characters 4 are blanks, which leaves 21 with ink. The bound catches an empty or
    // badly short list before it is painted.
    ASSERT_GT(sink->Count(), 15);
    OPtr<PSEmitter> paths(PSEmitter::Create(nullptr, 300, 0, 0));
    // The same order as in Job: usage is gathered from all elements before the resources are
    // written, and only then are the elements painted.
    for (int32_t i = 0; i < sink->Count(); ++i)
        static_cast<Element*>(sink->At(i))->CollectPSUsage(paths.get(), nullptr, 0);
    paths->WriteResources();
    for (int32_t i = 0; i < sink->Count(); ++i)
        static_cast<Element*>(sink->At(i))->WritePS(paths.get());
    paths->CloseKeptDefinitions();
    const std::string outlines = paths->GetOutput() + "\nshowpage\n";

    // Set to a path prefix, the variable saves both programs for viewing. Unset, nothing is
    // written.
    if (const char* dump = std::getenv("IW_LINEPS_DUMP")) {
        std::ofstream(std::string(dump) + "-shows.ps") << shows;
        std::ofstream(std::string(dump) + "-outlines.ps") << outlines;
    }
    const test::GreyImage a = test::RenderPostScript(shows, 800, 100);
    const test::GreyImage b = test::RenderPostScript(outlines, 800, 100);
    ASSERT_FALSE(a.pixels.empty());
    // The loop below walks the first image's size and reads the second at the same places, so both
    // must hold pixels.
    ASSERT_FALSE(b.pixels.empty());
    // Shown text and filled outlines round their edges differently (the
    // fill takes every pixel it touches): a pixel differs only when the
    // other image has no ink within one pixel of it.
    const auto inkNear = [](const test::GreyImage& g, int x, int y) {
        // Neighbours beyond the image's edge are skipped and so count as no ink.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < g.width && y + dy < g.height && g.At(x + dx, y + dy) < 128)
                    return true;
        return false;
    };
    int inked = 0, differing = 0, right = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const bool ia = a.At(x, y) < 128, ib = b.At(x, y) < 128;
            inked += ia;
            // Checked both ways, so ink that only one image has counts whichever it is. A pixel
            // inked in both never counts, as each finds itself in the other.
            differing += (ia && !inkNear(b, x, y)) || (ib && !inkNear(a, x, y));
            if (ia)
                right = std::max(right, x);
        }
    EXPECT_GT(inked, 2000);
    // The limit is one percent in whole numbers: with 5,050 inked pixels it is 50, so at most 49
    // may differ.
    EXPECT_LT(differing, inked / 100) << "of " << inked << " inked pixels";
    // The measure ends at 10 + 760 = 770, and the bound leaves room for the blank that closes the
    // line.
    EXPECT_GT(right, 700) << "the justified line reaches across";
}

// The ink of a rendered page: the box of pixels darker than a threshold.
struct InkBox {
    // The start values lie outside any page, so the first inked pixel sets all four sides. A page
    // without ink keeps a count of 0 and a left greater than its right.
    int count = 0, left = 100000, right = -1, bottom = 100000, top = -1;
};
// The threshold is lighter than the 128 used above so that grey counts as ink: 20000 of 65535
// black renders near 177, below 200 but not below 128. Rows count upwards, so bottom is the
// smallest y.
InkBox InkOf(const test::GreyImage& g, int threshold = 200) {
    InkBox ink;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.At(x, y) < threshold) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
    return ink;
}

// Each effect's run renders in Ghostscript (the text device reads the
// text, so the job ran to its end) and puts its ink where the effect
// reaches, compared with the same run written plainly.
TEST_F(LinePSTest, EffectRunsPaintThroughTheEffectProcedures) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    OPtr<Color6> grey(NewColor6());
    grey->SetCMYK(0, 0, 0, 20000);
    const auto render = [&](TEffect* effect, std::string* text) {
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<VDict> t(RunTags("Liberation Sans", 40));
        if (effect)
            PutTagObject(t.get(), tag::kTextEffect, effect);
        // None of these letters descends, so the plain run's bottom lies about at the baseline,
        // 40, and lower ink comes from the effect.
        OPtr<Paragraph> p = Para(u"Hxlo", t.get());
        const std::string job = Job({{p.get(), Line(4, 40, 40, 300)}});
        if (text)
            *text = TextOf(job);
        return InkOf(test::RenderPostScript(job, 260, 120));
    };
    // Rendered before the cases, whose checks capture it by reference and measure against it.
    const InkBox plain = render(nullptr, nullptr);
    ASSERT_GT(plain.count, 300);
    struct Case {
        const char* kind;
        double a, b;  // the effect's two values
        std::function<void(const InkBox&)> check;
    };
    const std::vector<Case> cases = {
        {"UnderlineEffect", -6, 2, [&](const InkBox& ink) {
             // With position -6 and thickness 2, the lowest ink must fall between 32 and 34.
             EXPECT_LE(ink.bottom, 40 - 6) << "the bar lies under the baseline";
             EXPECT_GE(ink.bottom, 40 - 8);
             EXPECT_GT(ink.count, plain.count + 100);
         }},
        {"StrikethroughEffect", 12, 2, [&](const InkBox& ink) {
             EXPECT_EQ(ink.bottom, plain.bottom);
             // The bar crosses the glyphs and much of it covers ink already there, so the gain
             // asked for is smaller than the underline's.
             EXPECT_GT(ink.count, plain.count + 20);
         }},
        {"HighlightEffect", 10, 40, [&](const InkBox& ink) {
             EXPECT_LE(ink.bottom, 40 - 9) << "the bar reaches below the glyphs";
             EXPECT_GT(ink.count, plain.count * 2);
         }},
        {"ShadowEffect", 0, 0, [&](const InkBox& ink) {
             EXPECT_EQ(ink.left, plain.left);
             // At 40 points 0.06 em is 2.4, so a whole 2 pixels is asked for. The left side stays,
             // because the glyphs themselves are painted in place.
             EXPECT_GE(ink.right, plain.right + 2) << "0.06 em right";
             EXPECT_LE(ink.bottom, plain.bottom - 2) << "and down";
         }},
        {"InlineEffect", 3, 1, [&](const InkBox& ink) {
             EXPECT_LE(ink.left, plain.left - 3);
             EXPECT_GE(ink.right, plain.right + 3);
             EXPECT_LE(ink.bottom, plain.bottom - 3);
             EXPECT_GE(ink.top, plain.top + 3);
         }},
        {"ZoomEffect", 20, 20, [&](const InkBox& ink) {
             EXPECT_GE(ink.right, plain.right + 10);
             EXPECT_GE(ink.top, plain.top + 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OPtr<TEffect> effect(NewTEffect(MNameIntern(c.kind)));
        PutTagObject(effect.get(), tag::kEffectColor, std::string(c.kind) == "HighlightEffect" ? grey.get() : black.get());
        if (std::string(c.kind) == "InlineEffect" || std::string(c.kind) == "ZoomEffect")
            PutTagObject(effect.get(), tag::kEffectColor2, black.get());
        // The shadow case has two zeros, so its values are left untagged and the effect falls back
        // on its own offset.
        if (c.a != 0 || c.b != 0) {
            PutTagFixed(effect.get(), tag::kEffectValueA, Pt(c.a));
            PutTagFixed(effect.get(), tag::kEffectValueB, Pt(c.b));
        }
        std::string text;
        const InkBox ink = render(effect.get(), &text);
        ASSERT_GT(ink.count, 0) << lineOutput;
        c.check(ink);
        EXPECT_NE(text.find("Hxlo"), std::string::npos) << text;
    }
}

TEST_F(LinePSTest, AnInlineEffectOverSeveralChunksIsOneBlock) {
    // 70 characters of one effect: two shows inside one recording, the
    // effect written once after it.
    OPtr<TEffect> effect(NewTEffect(MNameIntern("InlineEffect")));
    OPtr<VDict> t(RunTags("Liberation Sans", 6));
    PutTagObject(t.get(), tag::kTextEffect, effect.get());
    OPtr<Paragraph> p = Para(std::u16string(70, u'a'), t.get());
    const std::string job = Job({{p.get(), Line(70, 10, 10, 1000)}});
    // 70 characters split into 64 and 6.
    EXPECT_EQ(Shows().size(), 2u);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = lineOutput.find(what); at != std::string::npos; at = lineOutput.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("mark"), 1u) << lineOutput;
    EXPECT_EQ(count("inlin"), 1u) << lineOutput;
    EXPECT_EQ(count("IwEffectPaint"), 1u) << lineOutput;
    // The recorded text is stored under its name before the effect uses it.
    EXPECT_LT(lineOutput.find("/IwTxt exch def"), lineOutput.find("inlin"));
    if (test::ToolAvailable("gs")) {
        EXPECT_TRUE(test::RunGhostscriptBBox(job).ok);
    }
}

// A line with its own transform: the block's printing hands the line
// matrix with that transform already in front, and the line is placed by
// it once.
TEST_F(LinePSTest, ALinesOwnTransformIsAppliedOnce) {
    OPtr<VDict> t(RunTags("Liberation Sans", 12));
    OPtr<Paragraph> p = Para(u"moved", t.get());
    FixedMatrix shift{};
    MtxSetTranslate(shift, Pt(50), 0);
    OPtr<Xform> own(NewXform(shift));
    LineDesc line = Line(5, 10, 20);
    // The transform is given both here and in the matrix passed below. The expected x is 50 + 10 =
    // 60; applying it twice would give 110.
    line.transform = own.get();
    p->WriteLinePS(emitter.get(), 0, line, shift, nullptr, 0, 0);
    EXPECT_NE(emitter->GetOutput().find("60 20 moveto"), std::string::npos) << emitter->GetOutput();
}

TEST_F(LinePSTest, AMissingTemplateRaisesMemoryAndTheTextForwards) {
    OPtr<VDict> t(RunTags("Liberation Sans", 12));
    OPtr<Paragraph> p = Para(u"abc", t.get());
    // Supplies a bare comment line for each template except number 58, which it refuses.
    SetPostTemplateSource([](int32_t number, std::string* text) {
        if (number == 58)
            return false;
        *text = "%\n";
        return true;
    });
    EXPECT_EQ(test::RaisedCode([&] { p->WriteLinePS(emitter.get(), 0, Line(3, 0, 0), kIdentityMatrix, nullptr, 0, 0); }),
              -108);
    // The second half needs the real templates, so the source is put back here and not left to
    // TearDown.
    SetPostTemplateSource(nullptr);
    // The styled text finds the paragraph of the line's first position.
    OPtr<TString> text(NewTStringFromWide(t.get(), u"xy\rabc", 6));
    // A fresh emitter, since the raise may have left part of a line in the old one.
    emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    LineDesc line = Line(3, 0, 0);
    // Positions run through the whole text: x, y and the return take 0 to 2, so "abc" starts at 3.
    line.first = 3;
    text->WriteLinePS(emitter.get(), line, kIdentityMatrix, nullptr, 0, 0);
    // Job is not used here, so the output is handed to Shows directly.
    lineOutput = emitter->GetOutput();
    EXPECT_EQ(Shows(), std::vector<std::string>{"abc"});
}

}  // namespace
}  // namespace iw::line_ps_test
