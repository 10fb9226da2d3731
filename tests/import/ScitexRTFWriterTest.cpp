// The prepress report: which switches write what, the escapes of document
// text, font and colour entries, and the whole report of a test document
// read by three independent RTF readers (LibreOffice, unrtf, pandoc), whose
// plain texts must agree and hold the document's names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "fonts/KVXFont.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/TileFill.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "import/ScitexRTFWriter.h"
#include "Core/Db/BrushStroke.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::scitex_rtf_writer_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// Gives every switch in every section the same value: 0 yields the blank set that OnlySection
// starts from, 1 asks for the whole report.
ReportOptions AllSwitches(int16_t value) {
    ReportOptions options{};
    for (auto& section : options)
        section.fill(value);
    return options;
}

// Starts from all zeros and sets the listed switches to 1, so OnlySection(7, {0, 4}) leaves just
// options[7][0] and options[7][4] on. Both numbers go straight into subscripts and must lie within
// the table.
ReportOptions OnlySection(int section, std::initializer_list<int> switches) {
    ReportOptions options = AllSwitches(0);
    for (int k : switches)
        options[static_cast<size_t>(section)][static_cast<size_t>(k)] = 1;
    return options;
}

// Counts occurrences that do not overlap, because each search resumes behind the previous match:
// "aa" is found twice in "aaaa". The part must not be empty, or the search would never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Google Test constructs this fixture anew for each test, so text, colours and styles added by one
// test are not in the document of the next. A test fills the document first and calls Report
// afterwards, as often as it needs with different switches.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        InstallLanguageStrings();
        InstallTextCommandHooks();
        doc = testdoc::NewNativeDocMan();
        layer = doc->AccessBlock()->GetDefaultLayer();
    }
    // The switches are set through a global hook and not through the document, so they are taken
    // back here to keep them from reaching whatever test runs next.
    void TearDown() override { SetReportOptionsForTesting(nullptr); }

    // Adds one block whose whole text carries a single font tag. The box is 300 wide and 40 high,
    // so only a few lines at 12 points fit and longer text overflows; y is the distance from the
    // page's y0. Callers space y by 100 or more, which keeps the boxes apart.
    void AddText(const std::u16string& chars, Fixed size, double y) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        // On the first page.
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        // The offsets are added to the page's own corner, so the box lands on the page even when
        // the page rectangle does not start at zero.
        OPtr<TextFormatter> column(NewTextColumn(
            layer, text.get(), FixedRect{page.x0 + F(40), page.y0 + F(y), page.x0 + F(340), page.y0 + F(y + 40)}));
        OPtr<TextBlock> block(AsTextBlock(column.get()));
        // The text is composed before the block joins the layer, since the report measures a
        // block's text by its composed lines.
        block->Recompose(-1, 0);
        block->AddTo(layer, kAppendIndex);
    }

    // The options go in by address. A call such as Report(AllSwitches(0)) is still fine, because
    // the temporary lives until the full expression ends, which is after the bytes have been
    // returned.
    std::string Report(const ReportOptions& options, MFile* file = nullptr) {
        SetReportOptionsForTesting(&options);
        return ScitexReportBytes(doc.get(), nullptr, file);
    }

    OPtr<DocMan> doc;
    // A plain pointer into the document, fetched in SetUp; use it only while doc is held.
    Layer* layer = nullptr;
};

TEST_F(ReportTest, SwitchesChooseWhatIsWritten) {
    // With every switch off the result is no bytes at all, not an RTF group without content.
    EXPECT_EQ(Report(AllSwitches(0)), "");
    // Any switch of the document section writes its heading and the time
    // line; the report is one RTF group.
    const std::string one = Report(OnlySection(0, {3}));
    // Searching backwards from position 0 can match only at position 0, so this tests what the
    // report starts with.
    EXPECT_EQ(one.rfind("{\\rtf1", 0), 0u) << one;
    EXPECT_NE(one.find("Document report"), std::string::npos);
    EXPECT_NE(one.find("Report written: "), std::string::npos);
    // Switch 3 brings the heading and the time line but must not pull in the file name, which has
    // a switch of its own.
    EXPECT_EQ(one.find("File name:"), std::string::npos);
    // The brace that closes the group is followed by a single CRLF and nothing more.
    EXPECT_EQ(one.substr(one.size() - 3), "}\r\n");
}

// The paper a page reports is the name of its size code's standard size
// (the page-size table: 1 and 2 Letter, 3 and 4 A4, 6 Legal, 10 Tabloid).
TEST_F(ReportTest, APageNamesThePaperOfItsSizeCode) {
    const struct {
        int32_t code;
        const char* paper;
    } cases[] = {{1, "Letter"}, {2, "Letter"}, {3, "A4"}, {4, "A4"},  {5, "B5"},
                 {6, "Legal"},  {7, "A3"},     {8, "A5"}, {9, "B4"}, {10, "Tabloid"}};
    Object* page = doc->GetPageList()->At(0);
    for (const auto& c : cases) {
        // Each round overwrites the same tag on the same page, and the report is then built again
        // from the new value.
        PutTagInt(page, tag::kPageKind, c.code);
        const std::string text = Report(OnlySection(3, {4}));
        // The closing \par pins the end of the name, so a longer paper name that merely begins
        // with the expected one does not pass.
        EXPECT_NE(text.find(std::string("Paper: ") + c.paper + "\\par"), std::string::npos) << c.code << text;
    }
}

TEST_F(ReportTest, UnsavedFileReportsNotSaved) {
    OPtr<MFile> file(NewObject<MFile>());
    // The path is only put together here and nothing creates the file, so the report has a name to
    // print but no file on disk to describe.
    file->Init(classid::kMFile, (fs::temp_directory_path() / "never-saved-report.iwk").string(), nullptr);
    const std::string text = Report(OnlySection(0, {0, 3, 5, 6}), file.get());
    // Four switches are on, yet the phrase appears three times: the time of the report itself does
    // not depend on the file. The name is still printed, and without its directory.
    EXPECT_EQ(Count(text, "(not saved)"), 3u) << text;
    EXPECT_NE(text.find("File name: never-saved-report.iwk"), std::string::npos);
}

TEST(ReportText, EscapesTable) {
    struct Case {
        const char* label;
        std::u16string in;
        std::string out;
    };
    // Braces and backslash are written as hex escapes of exactly two digits, so in \'7bb the
    // second b is already the letter from the text. Control words such as \tab end in one space,
    // which a reader takes as the delimiter and does not show; \~ is a control symbol and needs
    // none.
    const std::vector<Case> cases = {
        {"braces", u"a{b}c", "a\\'7bb\\'7dc"},
        {"backslash", u"x\\y", "x\\'5cy"},
        {"tab", u"a\tb", "a\\tab b"},
        {"soft hyphen gone", u"co\u00ADop", "coop"},
        {"dashes and quotes", u"\u2014\u2013\u201Cq\u201D", "\\emdash \\endash \\ldblquote q\\rdblquote "},
        {"paragraph and line", u"a\rb\u2028c", "a\\par b\\line c"},
        {"beyond ASCII via the code page", u"caf\u00E9", "caf\\'e9"},
        {"no-break space", u"a\u00A0b", "a\\~b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RTFTextFromWide(c.in), c.out) << c.label;
    // Here the input is bytes already in the code page, so 0xE9 is passed on as \'e9 without
    // conversion. A line feed becomes \line, while the carriage return in the wide table above
    // becomes \par.
    EXPECT_EQ(RTFTextFromBytes("L{1}\\\xE9"), "L\\'7b1\\'7d\\'5c\\'e9");
    EXPECT_EQ(RTFTextFromBytes("two\nlines"), "two\\line lines");
}

TEST_F(ReportTest, FontsOnceByNameAndStyleTwiceBySize) {
    AddText(u"first", 12 * kFixedOne, 100);
    AddText(u"second", 12 * kFixedOne, 200);
    AddText(u"third", 18 * kFixedOne, 300);
    // Three texts use one font in two sizes. Switch 0 alone merges them by name and style into one
    // entry, and the count of 1 also shows that the name turns up nowhere else in the report.
    const std::string byName = Report(OnlySection(7, {0}));
    EXPECT_EQ(Count(byName, "DejaVu Sans"), 1u) << byName;
    // With switch 4 added the size takes part in the comparison: the two 12 point texts share an
    // entry and the 18 point text gets its own, which makes two.
    const std::string bySize = Report(OnlySection(7, {0, 4}));
    EXPECT_EQ(Count(bySize, "DejaVu Sans"), 2u) << bySize;
    EXPECT_NE(bySize.find("Size: 12 pt"), std::string::npos);
    EXPECT_NE(bySize.find("Size: 18 pt"), std::string::npos);
}

TEST_F(ReportTest, TintNamesItsBaseAndNamesAreEscaped) {
    OPtr<SpotColor6> base(NewSpotColor6());
    // The braces are deliberate: unescaped in a name they would open and close an RTF group and
    // vanish from the visible text.
    OPtr<UString> baseName(NewUString("Signal {Orange}"));
    base->SetName(baseName.get());
    base->SetCMYK(0, 30000, 60000, 0);
    OPtr<TintColor6> tint(NewTintColor6());
    tint->SetBaseColor(base.get());
    OPtr<UString> tintName(NewUString("Half orange"));
    tint->SetName(tintName.get());
    MList* colours = doc->AccessBlock()->GetColorList();
    colours->Append(base.get());
    colours->Append(tint.get());
    const std::string text = Report(OnlySection(1, {0}));
    // The base name is escaped inside the tint's line as well as in its own entry, so both places
    // where a name is written are covered.
    EXPECT_NE(text.find("Half orange   Tint (of Signal \\'7bOrange\\'7d)"), std::string::npos) << text;
    EXPECT_NE(text.find("Signal \\'7bOrange\\'7d   Spot colour"), std::string::npos) << text;
}

// Graphic styles of every fill kind the report describes: each writes its
// own line with its colours, and the PostScript code is cut at 150
// characters and escaped.
TEST_F(ReportTest, StyleFillsOfEveryKind) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Color6> blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
    OPtr<RadialFill> radial(NewRadialFill());
    radial->Init(red.get(), blue.get(), 0, kFixedHalf, kFixedHalf, 1);
    OPtr<TaperedFill> tapered(NewTaperedFill());
    tapered->Init(red.get(), blue.get(), 30 * kFixedOne, 0);
    OPtr<PatternFill> pattern(NewPatternFill());
    // The bytes 0 and 0x0F are there to show that the report prints hex without leading zeros:
    // they come out as 0 and f.
    const uint8_t bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xFF, 0, 0x0F, 0xF0};
    pattern->Set(red.get(), bits);
    OPtr<PSFill> ps(NewPSFill());
    // The part before the x run is 15 characters long, so a cut at 150 leaves 135 of the 200. That
    // is why the checks below expect a run of 130 to be found and a run of 140 to be missing.
    const std::string code = "{ 0 0 moveto } " + std::string(200, 'x');
    ps->SetText(code.c_str());
    OPtr<TileFill> tile(NewTileFill());
    tile->Init(2 * kFixedOne, kFixedOne, 0, 0, 45 * kFixedOne);
    int n = 0;
    // The list type is spelled out because the pointers have different classes and a braced list
    // alone would not settle on Object*.
    for (Object* fill : std::initializer_list<Object*>{radial.get(), tapered.get(), pattern.get(), ps.get(), tile.get()}) {
        OPtr<MString> name(NewMString(("Style " + std::to_string(++n)).c_str()));
        OPtr<StylePropLst> style(NewStylePropLst(name.get()));
        style->Put(PropKey(Key::kFill), fill);
        doc->AccessBlock()->GetStyleList()->Append(style.get());
    }
    const std::string text = Report(OnlySection(5, {0}));
    EXPECT_NE(text.find("Radial fill ( "), std::string::npos) << text;
    EXPECT_NE(text.find("centre 0.50, 0.50"), std::string::npos) << text;
    EXPECT_NE(text.find("Graduated fill ( "), std::string::npos) << text;
    EXPECT_NE(text.find("angle 30.00"), std::string::npos) << text;
    EXPECT_NE(text.find("Pattern fill ( "), std::string::npos) << text;
    EXPECT_NE(text.find(" aa 55 aa 55 ff 0 f f0 } )"), std::string::npos) << text;
    EXPECT_NE(text.find("PostScript fill ( "), std::string::npos) << text;
    EXPECT_NE(text.find("\\'7b 0 0 moveto \\'7d"), std::string::npos) << "braces of the code escaped";
    EXPECT_EQ(text.find(std::string(140, 'x')), std::string::npos) << "the code is cut at 150 characters";
    EXPECT_NE(text.find(std::string(130, 'x')), std::string::npos);
    EXPECT_NE(text.find("Tiled fill ( scale 2.00, 1.00, offset 0.00, 0.00, angle 45.00"), std::string::npos) << text;
}

// Section 2 reports a block's text as far as its lines hold it: a text that
// overflows its box is cut where the last composed line ends and headed so;
// a text that fits is reported whole under the plain heading.
TEST_F(ReportTest, BlockTextAsFarAsItsLinesHoldIt) {
    std::u16string longText;
    // This makes 2000 characters before the end marker, far more than a box of 300 by 40 holds at
    // 12 points, so the marker can appear only if the text is not cut.
    for (int i = 0; i < 400; ++i)
        longText += u"word ";
    longText += u"OVERFLOWEND";
    AddText(longText, 12 * kFixedOne, 100);
    AddText(u"Short and whole FITEND", 12 * kFixedOne, 300);
    const std::string text = Report(OnlySection(2, {5}));
    EXPECT_NE(text.find("Text (as far as the block holds it):"), std::string::npos) << text;
    EXPECT_EQ(text.find("OVERFLOWEND"), std::string::npos) << "the overflowing text is left out";
    EXPECT_NE(text.find("word word"), std::string::npos);
    EXPECT_NE(text.find("Short and whole FITEND"), std::string::npos) << text;
    // The plain heading cannot be matched inside the other one, where "Text" is followed by a
    // space and a bracket, so this proves that the short block has its own heading.
    EXPECT_NE(text.find("Text:"), std::string::npos);
}

// Blocks of one linked flow share one text: only the first of the flow
// (first character 0) with characters shown reports lines, paragraphs,
// text and text colours; every block on the page is still numbered and
// placed. An empty block reports its box alone.
TEST_F(ReportTest, LinkedFlowReportsItsStoryOnce) {
    const auto colour = [](const char* name) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        OPtr<UString> text(NewUString(name));
        spot->SetName(text.get());
        spot->SetCMYK(0, 65535, 0, 0);
        return spot;
    };
    OPtr<SpotColor6> flowRed = colour("Flow Red"), lostBlue = colour("Lost Blue");
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<BasicFill> redFill(MakeBasicFill(flowRed.get()));
    PutTagObject(tags.get(), tag::kTextFill, redFill.get());
    const std::u16string chars = u"FLOWSTART one two three four five six seven";
    OPtr<TString> story(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    // Unlike AddText this does not compose the block; the test sets each block's share of the
    // characters by hand through the tags below.
    const auto column = [&](TString* text, double y) {
        OPtr<TextFormatter> made(NewTextColumn(
            layer, text, FixedRect{page.x0 + F(40), page.y0 + F(y), page.x0 + F(340), page.y0 + F(y + 40)}));
        made->AddTo(layer, kAppendIndex);
        return made;
    };
    // Both blocks are built on the same text object, which is what makes them one flow together
    // with the links in both directions.
    OPtr<TextFormatter> head = column(story.get(), 100), tail = column(story.get(), 200);
    PutTagObject(head.get(), tag::kNextBlock, tail.get());
    PutTagObject(tail.get(), tag::kPrevBlock, head.get());
    // A share runs from its first character up to, but not including, its end. The first block
    // holds 0 to 10, "FLOWSTART ", and the second goes on at 10 with "one".
    PutTagInt(head.get(), tag::kFirstChar, 0);
    PutTagInt(head.get(), tag::kEndChar, 10);
    PutTagInt(tail.get(), tag::kFirstChar, 10);
    PutTagInt(tail.get(), tag::kEndChar, static_cast<int32_t>(chars.size()));
    // A block whose share is empty: its own fill colour is not a text colour.
    OPtr<VDict> blueTags(NewTagSet());
    PutTagObject(blueTags.get(), tag::kFont, font.get());
    OPtr<BasicFill> blueFill(MakeBasicFill(lostBlue.get()));
    PutTagObject(blueTags.get(), tag::kTextFill, blueFill.get());
    const std::u16string emptyChars = u"EMPTYSHARE";
    OPtr<TString> other(NewTStringFromWide(blueTags.get(), emptyChars.data(), static_cast<int32_t>(emptyChars.size())));
    OPtr<TextFormatter> empty = column(other.get(), 300);
    // This block also begins at character 0, so the first-character test alone would let it
    // through; its equal start and end are what must keep its text and colour out. The second
    // block of the flow is the opposite case, with characters but a start of 10.
    PutTagInt(empty.get(), tag::kFirstChar, 0);
    PutTagInt(empty.get(), tag::kEndChar, 0);

    const std::string report = Report(OnlySection(2, {1, 2, 3, 4, 5}));
    for (const char* numbered : {"Text block 1", "Text block 2", "Text block 3"})
        EXPECT_NE(report.find(numbered), std::string::npos) << numbered << "\n" << report;
    EXPECT_EQ(Count(report, "Top "), 3u) << "every block is placed";
    EXPECT_EQ(Count(report, "Paragraphs: "), 1u) << report;
    EXPECT_EQ(Count(report, "Composed lines: "), 1u) << report;
    EXPECT_EQ(Count(report, "FLOWSTART"), 1u) << report;
    EXPECT_EQ(report.find("EMPTYSHARE"), std::string::npos) << report;
    // The colour belongs to the shared text, so reporting the flow from both of its blocks would
    // list it twice.
    EXPECT_EQ(Count(report, "Flow Red"), 1u) << report;
    EXPECT_EQ(report.find("Lost Blue"), std::string::npos) << report;
}

// Strokes of the kinds beyond the basic line are named by their kind: the
// pattern stroke with its eight bytes, the PostScript stroke with its code
// (escaped, cut at 150 characters), each with its colour and width; the
// brush stroke with its brush alone.
TEST_F(ReportTest, StrokesOfEveryKind) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<PatternLine> pattern(NewPatternLine());
    const uint8_t bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xFF, 0, 0x0F, 0xF0};
    pattern->Set(red.get(), bits, 3 * kFixedOne, 0, 0, 4 * kFixedOne);
    OPtr<PSLine> ps(NewPSLine());
    // The part before the y run is 11 characters long, so a cut at 150 leaves 139 of them. A cut
    // only one character later would leave 140 and fail the check below.
    const std::string code = "{ stroke } " + std::string(200, 'y');
    ps->SetText(code.c_str());
    // No brush is given, which is why the report shows this stroke with nothing between its
    // brackets.
    OPtr<BrushStroke> brush(NewBrushStroke(nullptr, kFixedOne));
    int n = 0;
    for (Object* stroke : std::initializer_list<Object*>{pattern.get(), ps.get(), brush.get()}) {
        OPtr<MString> name(NewMString(("Line style " + std::to_string(++n)).c_str()));
        OPtr<StylePropLst> style(NewStylePropLst(name.get()));
        style->Put(PropKey(Key::kStroke), stroke);
        doc->AccessBlock()->GetStyleList()->Append(style.get());
    }
    const std::string text = Report(OnlySection(5, {0}));
    // The position is asserted and not merely expected, since the next search starts from it; that
    // way a width printed earlier in the report cannot satisfy the check.
    const size_t patternAt = text.find("Pattern stroke ( pattern { aa 55 aa 55 ff 0 f f0 },");
    ASSERT_NE(patternAt, std::string::npos) << text;
    EXPECT_NE(text.find("width 3", patternAt), std::string::npos) << text;
    const size_t psAt = text.find("PostScript stroke ( code \\'7b stroke \\'7d");
    EXPECT_NE(psAt, std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(140, 'y')), std::string::npos) << "the code is cut at 150 characters";
    EXPECT_NE(text.find("Brush stroke (  )"), std::string::npos) << text;
    EXPECT_EQ(text.find("Custom stroke"), std::string::npos) << "no kind goes by its class name";
}

// The text colours of section 2: the black colour and the fill of every
// character run, each once.
TEST_F(ReportTest, TextColoursOfEveryRun) {
    const auto named = [](const char* name, uint16_t c, uint16_t m) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        OPtr<UString> text(NewUString(name));
        spot->SetName(text.get());
        spot->SetCMYK(c, m, 0, 0);
        return spot;
    };
    OPtr<SpotColor6> teal = named("Run Teal", 65535, 0), plum = named("Run Plum", 30000, 65535);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<BasicFill> tealFill(MakeBasicFill(teal.get()));
    PutTagObject(tags.get(), tag::kTextFill, tealFill.get());
    const std::u16string chars = u"teal and plum";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<VDict> plumTags(NewTagSet());
    OPtr<BasicFill> plumFill(MakeBasicFill(plum.get()));
    PutTagObject(plumTags.get(), tag::kTextFill, plumFill.get());
    // The range is half open: "teal and " takes up characters 0 to 8, so 9 to 13 is exactly
    // "plum". The rest keeps the teal fill, which gives two runs with different fills.
    text->ApplyCharTagsBetween(plumTags.get(), 9, 13);
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    OPtr<TextFormatter> column(
        NewTextColumn(layer, text.get(), FixedRect{page.x0 + F(40), page.y0 + F(100), page.x0 + F(340), page.y0 + F(140)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
    const std::string report = Report(OnlySection(2, {1}));
    EXPECT_EQ(Count(report, "Run Teal"), 1u) << report;
    EXPECT_EQ(Count(report, "Run Plum"), 1u) << report;
}

// A text style's attribute lines: its font record, alignment, scale and
// text colour; a style without a text fill says so.
TEST_F(ReportTest, TextStyleAttributeLines) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), 5825, font.get());
    PutTagInt(tags.get(), 5859, 2);
    // Half of kFixedOne is reported as 50.00%, so the stored scale is a fraction where one means
    // full width.
    PutTagFixed(tags.get(), 5844, kFixedOne / 2);
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<BasicFill> fill(MakeBasicFill(red.get(), true));
    PutTagObject(tags.get(), 5817, fill.get());
    OPtr<MString> name(NewMString("Headline"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    style->Put(PropKey(Key::kTextStyle), tags.get());
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    // This style has neither font nor fill. It provides the "Text colour: none" line, which the
    // first style cannot produce.
    OPtr<VDict> bare(NewTagSet());
    PutTagInt(bare.get(), 5603, 3);
    OPtr<MString> bareName(NewMString("Small caps"));
    OPtr<StylePropLst> bareStyle(NewStylePropLst(bareName.get()));
    bareStyle->Put(PropKey(Key::kTextStyle), bare.get());
    doc->AccessBlock()->GetStyleList()->Append(bareStyle.get());
    const std::string text = Report(OnlySection(5, {1}));
    EXPECT_NE(text.find("   Font: DejaVu Sans plain 12.00"), std::string::npos) << text;
    EXPECT_NE(text.find("   Alignment:  right"), std::string::npos) << text;
    EXPECT_NE(text.find("   Horizontal scale: 50.00%"), std::string::npos) << text;
    EXPECT_NE(text.find("   Text colour: fill "), std::string::npos) << text;
    EXPECT_NE(text.find("Overprint: yes"), std::string::npos) << text;
    EXPECT_NE(text.find("   Kind: small caps"), std::string::npos) << text;
    EXPECT_NE(text.find("   Text colour: none"), std::string::npos) << text;
    // The graphic styles' switch alone leaves the text styles out.
    EXPECT_EQ(Report(OnlySection(5, {0})).find("Headline"), std::string::npos);
}

// --- Independent readers

std::string Words(std::string text) {
    // Letters and digits only, one space between words: the readers differ
    // in line breaks, bullets and spacing, not in words.
    std::string out;
    // Remembers that a separator was passed. The space is written only when another word character
    // follows, so " a--b " becomes "a b" with nothing before or after.
    bool space = false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which bytes above
    // 127 would be where char is signed.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            if (space && !out.empty())
                out += ' ';
            space = false;
            out += static_cast<char>(c);
        } else {
            space = true;
        }
    }
    return out;
}

TEST_F(ReportTest, ThreeReadersAgreeOnTheWholeReport) {
    // All three tools are needed, because the test compares their outputs with each other; if one
    // is absent the whole test is skipped.
    for (const char* tool : {"soffice", "unrtf", "pandoc"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    OPtr<UString> layerName(NewUString("Artwork {front}"));
    PutTagObject(layer, 801, layerName.get());
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> spotName(NewUString("Signal Orange"));
    spot->SetName(spotName.get());
    doc->AccessBlock()->GetColorList()->Append(spot.get());
    // Braces and a tab in one text send both kinds of escape through real readers. The name looked
    // for later stops before the tab, which readers may render differently.
    AddText(u"Hello {braced}\tworld", 12 * kFixedOne, 100);
    const std::string report = Report(AllSwitches(1));
    // The process id keeps test processes that run at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("iw-rtf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path rtf = dir / "report.rtf";
    // Binary mode leaves the line ends as the report wrote them. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before any tool opens the file.
    std::ofstream(rtf, std::ios::binary) << report;

    // Pointing HOME at the scratch directory gives soffice a fresh profile, apart from the user's
    // own settings. The converted text lands in the current directory, hence the cd, and is
    // printed only if the conversion succeeded.
    const auto office = test::RunTool("cd '" + dir.string() + "' && HOME='" + dir.string() +
                                      "' soffice --headless --convert-to txt:Text report.rtf >/dev/null 2>&1 && cat report.txt");
    // unrtf prints a preamble of its own, and sed drops everything up to and including the dashed
    // line.
    const auto unrtf = test::RunTool("unrtf --text '" + rtf.string() + "' | sed '1,/^-----------------$/d'");
    // Wrapping is turned off so that pandoc does not break a line in the middle of a name searched
    // for below.
    const auto pandoc = test::RunTool("pandoc -f rtf -t plain --wrap=none '" + rtf.string() + "'");
    // The directory is removed before the assertion, which would leave the test early if a tool
    // had failed.
    fs::remove_all(dir);
    ASSERT_TRUE(office && unrtf && pandoc);
    for (const std::string* text : {&*office, &*unrtf, &*pandoc})
        for (const char* name : {"Artwork {front}", "Signal Orange", "DejaVu Sans", "Hello {braced}"})
            EXPECT_NE(text->find(name), std::string::npos) << name << " in\n" << *text;
    // Comparing both other readers with pandoc is enough for all three to agree.
    EXPECT_EQ(Words(*office), Words(*pandoc));
    EXPECT_EQ(Words(*unrtf), Words(*pandoc));
}

}  // namespace
}  // namespace iw::scitex_rtf_writer_test
