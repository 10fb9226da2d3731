// RTF: the tokenizer's lexical rules, the reader's runs and tags on small
// fragments, the writer's words on small documents, and round trips through
// independent RTF programs (LibreOffice, pandoc, unrtf) as oracles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Xform.h"
#include "text/content/TabTable.h"
#include "Core/Object/UString.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Command/TextCommandHooks.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "Core/Object/CharSet.h"
#include "import/RTFRdr.h"
#include "import/RTFTokenizer.h"
#include "import/RTFWrt.h"
#include "platform/qt/testing.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/SplitMix.h"
#include "text/DBIFText.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::rtf_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// The empty string leaves a blob of size 0 with nothing written to it, so the same helper serves
// the "empty input" case. The stream comes back unopened: Tokens opens it itself before it makes
// the tokenizer, while ReadRtf hands it to the reader as it is.
OPtr<DataStream> StreamOf(const std::string& bytes) {
    OPtr<Data> blob(NewData(static_cast<int32_t>(bytes.size())));
    if (!bytes.empty())
        BlobWriteBytes(blob.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    return OPtr<DataStream>(NewDataStream(blob.get()));
}

// The tokens as text: "{", "}", "\name" with "=param" when one was written,
// "[text]" (a fixed character as "<U+XXXX>"), or "!code" for a raise.
std::string Tokens(const std::string& text) {
    OPtr<DataStream> stream = StreamOf(text);
    stream->Open(0);
    // The tokenizer is told the byte count as well as the stream, so the size passed here must be
    // that of the text the stream was made from.
    rtf::Tokenizer tok(stream.get(), static_cast<int32_t>(text.size()));
    std::string out;
    try {
        // The loop has no exit of its own. It ends when Next raises, which it also does once the
        // input is used up; that is why the expected strings below end in "!14" even when the
        // fragment is well formed.
        for (;;) {
            switch (tok.Next()) {
            case rtf::kGroupOpen: out += "{"; break;
            case rtf::kGroupClose: out += "}"; break;
            case rtf::kControlWord:
                out += "\\" + tok.Text();
                // Asks whether a parameter was written rather than what it is worth, so that "\b"
                // and "\b0" come out differently, as "\b " and "\b=0 ".
                if (tok.HasParameter())
                    out += "=" + std::to_string(tok.Parameter());
                out += " ";
                break;
            default:
                // A text token holds either one fixed character, given as a nonzero Special(), or
                // a run of bytes in Text(). The bytes are still undecoded here: "\'e9" shows as
                // the single byte E9, whatever the font or code page.
                if (tok.Special()) {
                    char u[16];
                    std::snprintf(u, sizeof u, "<U+%04X>", static_cast<unsigned>(tok.Special()));
                    out += u;
                } else {
                    out += "[" + tok.Text() + "]";
                }
            }
        }
    } catch (const ExceptionRec& e) {
        out += "!" + std::to_string(e.code());
    }
    return out;
}

// Reader tests start from a runtime that has been reset, so the preferences, text services,
// strings and command hooks they need are set up again for each test, after the reset. The text
// services are replaced by an empty set before the runtime is reset a second time.
class RTFTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
        SetLanguageModule(nullptr);
        InstallLanguageStrings();
        InstallTextCommandHooks();
    }
    void TearDown() override {
        ResetUserAbort();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
};

// What one read gave. A raise leaves the document null and puts its code here; a refusal without a
// raise leaves the document null and the code 0. header(), block(), columns(), column() and text()
// cope with a missing document, but tags() and font() go straight through column() and need a
// document that has one.
struct Read {
    OPtr<Object> document;
    int32_t code = 0;
    IWDocHeader* header() const { return ObjectCast<IWDocHeader>(document.get()); }
    Block* block() const { return header() ? ObjectCast<Block>(header()->GetBlock()) : nullptr; }
    // Goes through the layers in list order and through each layer's elements in index order,
    // keeping those that are text columns. column() takes the first of these, so the result
    // depends on that order when a document has several.
    std::vector<TextColumn*> columns() const {
        std::vector<TextColumn*> out;
        MList* layers = block() ? block()->GetLayerList() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                for (int16_t k = 0; k < layer->GetCount(); ++k)
                    if (TextColumn* c = AsTextColumn(layer->GetElem(k)))
                        out.push_back(c);
        return out;
    }
    TextColumn* column() const {
        const auto all = columns();
        return all.empty() ? nullptr : all.front();
    }
    // Drops paragraph ends and NULs from the end only, so "word\r" compares as "word" while the
    // mark inside "Title\rBody" stays. Empty paragraphs at the end of a document can therefore not
    // be seen through this method.
    std::u16string text() const {
        TextColumn* c = column();
        if (!c)
            return u"";
        std::u16string chars = c->GetText()->Characters();
        while (!chars.empty() && (chars.back() == u'\r' || chars.back() == 0))
            chars.pop_back();
        return chars;
    }
    // The tags at a position of the column's text.
    OPtr<VDict> tags(int32_t position) const { return OPtr<VDict>(column()->GetText()->GetRangeTags(position, 1)); }
    // Positions count UTF-16 units of the column's text, paragraph marks included: in
    // "Title\rBody" the mark is 5 and the B is 6. The answer is null when the tags hold no font.
    KVXFont* font(int32_t position) const {
        return ObjectCast<KVXFont>(GetTagObject(tags(position).get(), tag::kFont));
    }
};

// Calls the reader's stream entry directly instead of going through the registry. Only
// ExceptionRec is turned into a code; an exception of another type leaves the function and fails
// the test.
Read ReadRtf(const std::string& text) {
    Read r;
    OPtr<DataStream> stream = StreamOf(text);
    OPtr<RTFRdr> reader(NewObject<RTFRdr>());
    try {
        r.document = reader->ReadStream(MNameIntern("DataTypeRTF"), stream.get());
    } catch (const ExceptionRec& e) {
        r.code = e.code();
    }
    return r;
}

// Follows the text fill tag to its colour and gives the four inks on a scale of 0 to 65535. A
// missing fill, or one without a Color6, gives an empty vector, so the comparison in the test
// fails plainly instead of reading through null.
std::vector<uint16_t> CmykAt(const Read& r, int32_t position) {
    OPtr<VDict> t = r.tags(position);
    auto* fill = ObjectCast<BasicFill>(GetTagObject(t.get(), tag::kTextFill));
    auto* color = fill ? ObjectCast<Color6>(fill->GetColor()) : nullptr;
    if (!color)
        return {};
    uint16_t cmyk[4] = {};
    color->GetCMYK(cmyk);
    return {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
}

// --- The tokenizer

TEST_F(RTFTest, TokenizerLexicalRules) {
    // The first case shows the pattern: the blank after "\b" belongs to the word and is not text,
    // "x" is a run, "\b0" carries a written parameter, its blank is consumed too, then come "y",
    // the brace and the raise at the end. In the clamping case 99999 stops at 32767 and -99999 at
    // -32768, the ends of a signed 16-bit value.
    const struct {
        const char* label;
        std::string in;
        std::string tokens;
    } cases[] = {
        {"bold on and off", "{\\b x\\b0 y}", "{\\b [x]\\b=0 [y]}!14"},
        {"negative parameter", "\\fs-4 ", "\\fs=-4 !14"},
        {"a letter after the digits is text", "\\fs20x}", "\\fs=20 [x]}!14"},
        {"the space after par is consumed", "\\par a\\par\\par b}", "\\par [a]\\par \\par [b]}!14"},
        {"backslash LF and CR are words", "a\\\nb\\\rc}", "[a]\\\n [b]\\\r [c]}!14"},
        {"bare line breaks vanish inside runs", "ab\ncd\r\nef}", "[abcdef]}!14"},
        {"hex escapes in both cases", "\\'e9\\'E9}", "[\xe9][\xe9]}!14"},
        {"a bad hex escape is 14", "\\'g9", "!14"},
        {"a cut hex escape is 14", "\\'e", "!14"},
        {"lquote splits a run", "a\\lquote b}", "[a]<U+2018>[b]}!14"},
        {"rquote before a letter keeps the letter", "\\rquote s}", "<U+2019>[s]}!14"},
        {"no-break space", "\\~}", "<U+00A0>}!14"},
        {"escaped braces are text", "\\{\\}\\\\}", "[{][}][\\]}!14"},
        {"control symbols", "\\*\\-\\_}", "\\* \\- \\_ }!14"},
        {"parameters are clamped, not wrapped", "\\fs99999 \\li-99999 ", "\\fs=32767 \\li=-32768 !14"},
        {"end of input is 14", "{\\rtf1 ", "{\\rtf=1 !14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.in), c.tokens) << c.label;
}

TEST_F(RTFTest, LongRunsAndLongWords) {
    // A run of 5000 letters comes as three tokens.
    const std::string run(5000, 'x');
    // 5000 letters split as 2047 + 2047 + 906, so a single token holds at most 2047 bytes and
    // whoever takes text tokens must be ready to join neighbours.
    std::string tokens = Tokens(run + "}");
    EXPECT_EQ(tokens, "[" + std::string(2047, 'x') + "][" + std::string(2047, 'x') + "][" + std::string(906, 'x') +
                          "]}!14");
    // A control word of 3000 letters is cut, unknown, and none of its
    // letters leaks into the text.
    const std::string word(3000, 'q');
    // Both groups start with the same unknown word. The one marked with "\*" is dropped with its
    // text, while the other loses only the word itself and the blank that ends it, which leaves
    // "kept".
    const Read r = ReadRtf("{\\rtf1 {\\*\\" + word + " hidden}{\\" + word + " kept}}");
    EXPECT_EQ(r.text(), u"kept");
}

TEST_F(RTFTest, ControlWordTable) {
    // The word table is built on a value table. Find turns a name into an id, with 0 for a name it
    // does not know, and the value table holds the current and the initial value for that id. The
    // initial sizes are in RTF's units: 24 half-points are 12 points, 15840 twips are 792 points.
    rtf::ValueTable values;
    rtf::ControlWords words(&values);
    const struct {
        const char* name;
        uint16_t id;
        int16_t initial;
    } cases[] = {{"par", 0x606, 0},       {"tab", 0x607, 0},        {"f", 0x502, 0},
                 {"fs", 0x503, 24},       {"ul", 0x524, 0},         {"deftab", 0x514, 720},
                 {"paperh", 0x516, 15840}, {"charscalex", 0x521, 100}, {"ulwave", 0xF09, 0},
                 {"~", 0x207, 0},         {"line", 0x20A, 0},       {"margt", 0x519, 1440}};
    for (const auto& c : cases) {
        EXPECT_EQ(words.Find(c.name), c.id) << c.name;
        EXPECT_EQ(values.Initial(c.id), c.initial) << c.name;
    }
    // An unknown name gives 0. Names are matched by case, so "Par" is unknown although "par" is in
    // the table.
    EXPECT_EQ(words.Find("fbidis"), 0);
    EXPECT_EQ(words.Find("Par"), 0);
    // Group-scoped values.
    values.Save();
    // Save and Restore nest as RTF groups do. The outer group sets 1, the inner one sets 0 and
    // also changes the value of "fs" to 40. The first Restore brings back 1 and the initial 24,
    // the second brings back the 0 from before both groups.
    values.Set(0x50C, 1);
    values.Save();
    values.Set(0x50C, 0);
    values.Set(0x503, 40);
    values.Restore();
    EXPECT_EQ(values.Get(0x50C), 1);
    EXPECT_EQ(values.Get(0x503), 24);
    values.Restore();
    EXPECT_EQ(values.Get(0x50C), 0);
    // Lines are counted from 0, so 20 is the last of the 21 and asking for 21 gives an empty
    // string instead of failing.
    EXPECT_EQ(rtf::GlyphNameLineCount(), 21);
    EXPECT_EQ(rtf::GetGlyphNameLine(20), "252/udieresis 253/yacute 254/thorn 255/ydieresis");
    EXPECT_EQ(rtf::GetGlyphNameLine(21), "");
}

// --- The reader

TEST_F(RTFTest, OneWordColumn) {
    // The fragment names no font, size, paper or margin, so what follows checks the defaults: 24
    // half-points make 12 points, and the family is the program's default font.
    const Read r = ReadRtf("{\\rtf1 word}");
    ASSERT_EQ(r.columns().size(), 1u);
    EXPECT_EQ(r.text(), u"word");
    KVXFont* font = r.font(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), F(12));
    EXPECT_EQ(font->GetStyle(), 0);
    EXPECT_EQ(font->GetFamilyText(), std::string(DefaultFontName()->GetText()));
    OPtr<VDict> t = r.tags(0);
    EXPECT_EQ(GetTagInt(t.get(), tag::kAlignment), 0);
    // At the left margin, its top at the paper height less the top margin.
    FixedRect box{};
    r.column()->GetBBox(0, &box);
    const FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
    // The left margin is 90 points. The paper height is 15840 twips or 792 points and the top
    // margin 1440 twips or 72 points, so the top of the column, y1 as y grows upward, is 792 - 72
    // = 720 above the page's lower edge.
    EXPECT_EQ(box.x0 - page.x0, F(90));
    EXPECT_EQ(box.y1 - page.y0, F(720));
}

TEST_F(RTFTest, CharacterFormatting) {
    {
        // Two ways for a format to end: "\b0" turns bold off inside the same group, and the
        // closing brace takes italic away again. Style 1 is bold and 2 italic, and the offsets are
        // those of "abcdef", without the control words.
        const Read r = ReadRtf("{\\rtf1 \\b ab\\b0 cd{\\i e}f}");
        EXPECT_EQ(r.text(), u"abcdef");
        EXPECT_EQ(r.font(0)->GetStyle(), 1);
        EXPECT_EQ(r.font(2)->GetStyle(), 0);
        EXPECT_EQ(r.font(4)->GetStyle(), 2);
        EXPECT_EQ(r.font(5)->GetStyle(), 0);
    }
    {
        // Text under "\v" is left out of the column altogether, and the closing brace ends it, so
        // "b" is kept.
        const Read r = ReadRtf("{\\rtf1 a{\\v hidden}b}");
        EXPECT_EQ(r.text(), u"ab");
    }
    {
        // 20 half-points in superscript: 12 half-points, 4 points up.
        const Read r = ReadRtf("{\\rtf1 \\fs20\\super x}");
        EXPECT_EQ(r.font(0)->GetSize(), F(6));
        // The shift is a fixed-point number that the reader works out, so it is compared within a
        // thousandth of a point rather than exactly.
        EXPECT_NEAR(FixedToDouble(GetTagFixed(r.tags(0).get(), tag::kBaselineShift)), 4.0, 1e-3);
    }
    {
        // The parameter counts quarter points, and the tag holds ems: 4 quarters are 1 point,
        // divided by the 12-point size. 63 comes out as -1 quarter point, which is 63 - 64, so it
        // tightens the text.
        const Read r = ReadRtf("{\\rtf1 {\\expnd4 a}{\\expnd63 b}}");
        EXPECT_EQ(GetTagFixed(r.tags(0).get(), tag::kRangeKern), FixedDiv(kFixedOne, F(12)));
        EXPECT_EQ(GetTagFixed(r.tags(1).get(), tag::kRangeKern), FixedDiv(-kFixedOne / 4, F(12)));
    }
    {
        // A negative value is an exact line height: 360 twips are 18 points, with mode 1. The
        // positive 200 twips are 10 points, less than the 12-point font, and leave mode 0 with no
        // leading of their own. Position 2 is the "b", after "a" and its paragraph mark.
        const Read r = ReadRtf("{\\rtf1 {\\sl-360 a\\par}{\\sl200\\fs24 b}}");
        EXPECT_EQ(GetTagInt(r.tags(0).get(), tag::kLeadingMode), 1);
        EXPECT_EQ(GetTagFixed(r.tags(0).get(), tag::kLeading), F(18));
        EXPECT_EQ(GetTagInt(r.tags(2).get(), tag::kLeadingMode), 0);
        EXPECT_EQ(GetTagFixed(r.tags(2).get(), tag::kLeading), 0);
    }
    {
        // The scale lasts up to the next font change.
        const Read r = ReadRtf("{\\rtf1 {\\fonttbl{\\f1 Courier;}}\\charscalex80 ab\\f1 cd}");
        // The font table gives no text, so "a" is at 0 and "c", the first letter after the change
        // to "\f1", is at 2.
        EXPECT_EQ(r.text(), u"abcd");
        EXPECT_EQ(GetTagFixed(r.tags(0).get(), tag::kHorizontalScale), FixedDiv(F(80), F(100)));
        EXPECT_EQ(GetTagFixed(r.tags(2).get(), tag::kHorizontalScale), kFixedOne);
    }
}

TEST_F(RTFTest, ColoursFromTheTable) {
    // The table starts with a bare semicolon, so entry 0 is empty and red is entry 1. "\cf0" picks
    // the empty entry and "\cf7" one that does not exist; both give plain black, all of it in the
    // fourth ink. The last letter shows that a bad number does not spoil a later good one.
    const Read r = ReadRtf("{\\rtf1 {\\colortbl;\\red255\\green0\\blue0;}\\cf1 a\\cf0 b\\cf7 c\\cf1 d}");
    EXPECT_EQ(r.text(), u"abcd");
    EXPECT_EQ(CmykAt(r, 0), (std::vector<uint16_t>{0, 65535, 65535, 0}));
    EXPECT_EQ(CmykAt(r, 1), (std::vector<uint16_t>{0, 0, 0, 65535}));
    EXPECT_EQ(CmykAt(r, 2), (std::vector<uint16_t>{0, 0, 0, 65535}));
    EXPECT_EQ(CmykAt(r, 3), (std::vector<uint16_t>{0, 65535, 65535, 0}));
}

TEST_F(RTFTest, StylesAndFontTable) {
    const Read r = ReadRtf(
        "{\\rtf1{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman Liberation Serif{\\*\\falt Times};}}"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs28 Heading;}}\\pard\\s1 Title\\par\\pard\\plain\\f1 Body}");
    // Neither the names in the font table nor those in the style sheet, nor the "\falt" group, get
    // into the text.
    EXPECT_EQ(r.text(), u"Title\rBody");
    // "\s1" brings the style's own words with it: bold and 28 half-points, which are 14 points. No
    // font is named for the title, so it takes font 0.
    EXPECT_EQ(r.font(0)->GetStyle(), 1);
    EXPECT_EQ(r.font(0)->GetSize(), F(14));
    EXPECT_EQ(r.font(0)->GetFamilyText(), "DejaVu Sans");
    // "\plain" takes away the bold and the size that came from the style, so position 6, the B of
    // "Body", is regular at 12 points. The family comes from "\f1", without anything from the
    // alternative name nested in that entry.
    EXPECT_EQ(r.font(6)->GetStyle(), 0);
    EXPECT_EQ(r.font(6)->GetSize(), F(12));
    EXPECT_EQ(r.font(6)->GetFamilyText(), "Liberation Serif");
}

TEST_F(RTFTest, ParagraphsTabsAndSpecials) {
    const Read r = ReadRtf("{\\rtf1 \\pard\\qc\\li720\\sb240 one\\tab two\\par\\pard\\tqr\\tldot\\tx2880 "
                           "three\\line four\\emdash\\bullet\\~\\-\\_}");
    // "\line" stays within the paragraph as U+2028, "\~" gives the no-break space, "\-" gives
    // U+001F as the optional hyphen and "\_" gives an ordinary hyphen.
    EXPECT_EQ(r.text(), u"one\ttwo\rthree\u2028four\u2014\u2022\u00A0\u001F-");
    OPtr<VDict> first = r.tags(0);
    EXPECT_EQ(GetTagInt(first.get(), tag::kAlignment), 2);
    // Twenty twips make a point: 720 are 36 and 240 are 12.
    EXPECT_EQ(GetTagFixed(first.get(), tag::kLeftIndent), F(36));
    EXPECT_EQ(GetTagFixed(first.get(), tag::kSpaceBefore), F(12));
    // Position 8 is the first letter after "one\ttwo\r". Its paragraph starts with "\pard", so
    // centring and indent must be back at 0 here.
    OPtr<VDict> second = r.tags(8);
    EXPECT_EQ(GetTagInt(second.get(), tag::kAlignment), 0);
    EXPECT_EQ(GetTagFixed(second.get(), tag::kLeftIndent), 0);
    auto* tabs = ObjectCast<TabTable>(GetTagObject(second.get(), tag::kTabTable));
    ASSERT_NE(tabs, nullptr);
    // "\tqr" and "\tldot" come before "\tx2880" and belong to the stop it makes: kind 1 at 144
    // points, with the leader kept apart in the tab marks tag as ".". The default stops are not
    // counted as explicit ones.
    ASSERT_EQ(tabs->ExplicitCount(), 1);
    EXPECT_EQ(tabs->Stops()[0].kind, 1);
    EXPECT_EQ(tabs->Stops()[0].position, F(144));
    auto* marks = ObjectCast<UString>(GetTagObject(second.get(), tag::kTabMarks));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(std::u16string(marks->GetWText()), u".");
}

TEST_F(RTFTest, NotADocument) {
    const struct {
        const char* label;
        std::string in;
    } cases[] = {
        {"no final brace", "{\\rtf1 word"},
        {"not rtf", "hello"},
        {"no rtf word", "{\\ansi x}"},
        {"sbasedon in the body", "{\\rtf1 a\\sbasedon0 b}"},
        {"snext in the body", "{\\rtf1 a\\snext0 b}"},
        {"bad escape", "{\\rtf1 \\'zz}"},
        {"group in the colour table", "{\\rtf1 {\\colortbl{x};}a}"},
        {"text in the colour table", "{\\rtf1 {\\colortbl;red;}a}"},
        {"size word in the font table", "{\\rtf1 {\\fonttbl{\\f0\\fs20 Arial;}}a}"},
        {"empty input", ""},
    };
    // The reader must refuse these by giving no document and without raising, hence the check that
    // the code is 0. In the bad-escape case the tokenizer raises 14 on such input by itself, so
    // the raise has to be taken up inside the reader.
    for (const auto& c : cases) {
        const Read r = ReadRtf(c.in);
        EXPECT_EQ(r.document.get(), nullptr) << c.label;
        EXPECT_EQ(r.code, 0) << c.label;
    }
    // Hidden text only: a document without a column.
    const Read hidden = ReadRtf("{\\rtf1 {\\v x}}");
    // This input is well formed, so it must not be mistaken for a refusal: there is a document,
    // and just no column because no text was left to put in one.
    ASSERT_NE(hidden.document.get(), nullptr);
    EXPECT_TRUE(hidden.columns().empty());
}

TEST_F(RTFTest, CodePagesAndUnicode) {
    {
        // The document's code page decides the bytes: in Windows-1251 CF, F0 and E8 are the three
        // Cyrillic letters expected here.
        const Read r = ReadRtf("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}");
        EXPECT_EQ(r.text(), u"\u041F\u0440\u0438");
    }
    {
        // A Shift-JIS font: a character written as two escapes.
        const Read r = ReadRtf("{\\rtf1 {\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'82\\'a0\\'93\\'fa}");
        // The font's character set decides here, not the document's: 82 A0 is U+3042 and 93 FA is
        // U+65E5. The two escapes have to be joined before they are decoded, though the tokenizer
        // gives them as two tokens.
        EXPECT_EQ(r.text(), u"\u3042\u65E5");
    }
    {
        const Read r = ReadRtf("{\\rtf1 caf\\u233\\'e9 \\uc2\\u1055\\'3f\\'3fx}");
        EXPECT_EQ(r.text(), u"caf\u00E9 \u041Fx");
    }
    {
        // With no code page named, the bytes are read as Windows-1252, where 80 is the euro sign.
        const Read r = ReadRtf("{\\rtf1 \\'e9\\'80}");
        EXPECT_EQ(r.text(), u"\u00E9\u20AC");
    }
}

// In the right-to-left edition a right-to-left font's bytes above 32 go to
// the private range its text is kept in; the bytes up to 32 and the runs of
// other fonts read as before. The Western edition reads them all as ANSI.
TEST_F(RTFTest, RightToLeftFontsKeepTheirCharactersInThePrivateRange) {
    const std::string rtf =
        "{\\rtf1 {\\fonttbl{\\f0\\fcharset177 David;}{\\f1\\fcharset0 DejaVu Sans;}}\\f0 \\'e0b c\\f1 d}";
    // These switches belong to no object, so they would act on the next read as well. They are
    // turned off before the Western read below, which must not see them.
    SetRightToLeftEdition(true);
    SetMiddleEastScripts(true, false);
    const Read rtl = ReadRtf(rtf);
    SetMiddleEastScripts(false, false);
    SetRightToLeftEdition(false);
    // The kept form is 0xF100 plus the byte: E0 gives F1E0 and "b", 62, gives F162. The blank is
    // 32 and stays as it is, and so does the "d", which is in the other font.
    EXPECT_EQ(rtl.text(), (std::u16string{char16_t(0xF1E0), char16_t(0xF162), u' ', char16_t(0xF163), u'd'}));
    const Read western = ReadRtf(rtf);
    EXPECT_EQ(western.text(), u"\u05D0b cd");
}

// --- The writer

struct WrittenDoc {
    OPtr<DocMan> doc;
    Layer* layer = nullptr;
};

// The writer's documents are made as the program makes them (with their
// boards), on the running runtime as the other document suites do.
class RTFWriterTest : public ::testing::Test {
protected:
    // The services and strings are installed before the document is made. The layer is a plain
    // pointer into that document, so it is good only as long as doc holds it.
    void SetUp() override {
        SetLanguageModule(nullptr);
        InstallLanguageStrings();
        InstallTextCommandHooks();
        InstallDBIFTextServices();
        doc = testdoc::NewNativeDocMan();
        layer = doc->AccessBlock()->GetDefaultLayer();
    }
    void TearDown() override { SetDBIFTextServices(DBIFTextServices{}); }
    // Puts one text column with uniform tags on the default layer. When ownFont is given, size is
    // not used; when ink is null, no fill tag is set. The caller does not own the column it gets:
    // the block has been added to the layer, and the pointer relies on that.
    TextFormatter* AddText(const std::u16string& chars, Fixed size = F(12), Fixed width = F(300),
                           Color6* ink = nullptr, KVXFont* ownFont = nullptr) {
        OPtr<KVXFont> font(ownFont ? ownFont : NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        if (ink) {
            OPtr<BasicFill> fill(NewBasicFill());
            fill->SetColorAndFlags(ink, 0);
            PutTagObject(tags.get(), tag::kTextFill, fill.get());
        }
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        // The rectangle is taken from the page's own corner, since the page need not lie at the
        // origin. Each call uses the same place, so several columns lie on top of each other and
        // only the order in which they were added tells them apart.
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        OPtr<TextFormatter> column(NewTextColumn(
            layer, text.get(), FixedRect{page.x0 + F(40), page.y0 + F(100), page.x0 + F(40) + width, page.y0 + F(140)}));
        OPtr<TextBlock> block(AsTextBlock(column.get()));
        block->Recompose(-1, 0);
        block->AddTo(layer, kAppendIndex);
        return column.get();
    }
    std::string Rtf() { return RtfDocumentBytes(doc.get()); }

    OPtr<DocMan> doc;
    Layer* layer = nullptr;
};

TEST_F(RTFWriterTest, TablesAndOneRun) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    AddText(u"ab", F(12), F(300), red.get());
    const std::string rtf = Rtf();
    // rfind with position 0 can match at the start only, so this checks the opening bytes of the
    // file. The one family stands in the table twice, under 2 and 3, and the runs below refer to
    // 3.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi{\\fonttbl{\\f2\\fnil DejaVu Sans;}{\\f3\\fnil DejaVu Sans;}}\r\n", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n\\deftab720\\pard "),
              std::string::npos)
        << rtf;
    // "\fs" counts half-points, so 12 points are written as 24. The ink given is entry 1 of the
    // colour table, after the black that stands first.
    EXPECT_NE(rtf.find("\\fs24 \\charscalex100 \\f3 \\cf1 \\ql "), std::string::npos) << rtf;
    // 2640 twips are 132 points, the part of a 432-point line that the 300-point column leaves
    // free. The number goes with the default width in AddText.
    EXPECT_NE(rtf.find("\\ri2640 "), std::string::npos) << rtf;
    // The last run is followed by the closing brace at once, with no paragraph word between.
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "ab}") << rtf;
}

TEST_F(RTFWriterTest, CharactersAndParagraphs) {
    AddText(u"x{y}\u00E9\u00AD\u2028z\rsecond\t\u2014");
    const std::string rtf = Rtf();
    // Braces and the accented letter are written as hex escapes, U+2028 as "\line", and the soft
    // hyphen U+00AD is left out entirely. A paragraph end also starts the next paragraph with
    // "\pard".
    EXPECT_NE(rtf.find("x\\'7by\\'7d\\'e9\\line z\\par \r\n\\pard "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("second\\tab \\emdash }"), std::string::npos) << rtf;
    // The stored text ends in a paragraph mark of its own, which must not be written, or a reader
    // would see an extra empty paragraph.
    EXPECT_EQ(rtf.find("\\par \r\n}"), std::string::npos) << rtf;
}

TEST_F(RTFWriterTest, SizesTrackingAndScaledBlocks) {
    const struct {
        const char* label;
        Fixed tracking;  // in ems
        const char* expect;
    } cases[] = {
        {"20 points caps at 56", FixedDiv(F(20), F(12)), "\\expnd56 "},
        {"-3 points floors at -7", FixedDiv(F(-3), F(12)), "\\expnd-7 "},
        {"1 point is 4", FixedDiv(F(1), F(12)), "\\expnd4 "},
    };
    // One document: each case's column is written after the ones before.
    for (const auto& c : cases) {
        // The tracking is in ems and the parameter in quarter points. For the first case 20/12 em
        // of 12 points is 20 points or 80 quarters, cut to 56; -3 points are -12 quarters, held at
        // -7; 1 point is 4 and passes unchanged.
        TextFormatter* column = AddText(u"t");
        OPtr<VDict> kern(NewTagSet());
        PutTagFixed(kern.get(), tag::kRangeKern, c.tracking);
        column->GetText()->ApplyTags(0, 1, nullptr, kern.get(), false);
        const std::string rtf = Rtf();
        // Only the end of the file is compared, because the columns of the earlier cases come
        // before it. The 4 counts the brace in front and "t}}" behind: the tracked run has a group
        // of its own inside the document's.
        EXPECT_EQ(rtf.substr(rtf.size() - std::string(c.expect).size() - 4), std::string("{") + c.expect + "t}}")
            << c.label << "\n" << rtf;
    }
    // A block scaled (2, 1) still writes 24 half-points for 12 points.
    TextFormatter* column = AddText(u"s");
    FixedMatrix scale;
    MtxSetScale(scale, F(2), kFixedOne);
    OPtr<Xform> xform(NewXform(scale));
    // The scale is set on the block, not in the font, so neither "\fs" nor "\charscalex" may pick
    // it up, and the line height stays at 240 twips, 12 points.
    PutTagObject(column, tag::kBlockTransform, xform.get());
    const std::string rtf = Rtf();
    EXPECT_NE(rtf.find("\\fs24 \\charscalex100 \\f3 \\cf0 \\ql \\sl-240 s}"), std::string::npos) << rtf;
}

// In a double-byte edition every font is numbered with the edition's
// character set and a double-byte font's characters are written as their
// lead and trail bytes; single-byte fonts write their bytes as before.
TEST_F(RTFWriterTest, DoubleByteEditionsWriteTheEditionsFontNumberAndByteLeadPairs) {
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    OPtr<KVXFont> gothic(NewKVXFont(MNameIntern("IPAexGothic"), 0, F(12)));
    // The character set has to be on the font itself, beside the edition's setting, for its
    // characters to be taken as double-byte ones.
    PutTagInt(gothic.get(), tag::kFontCharset, kCharsetShiftJis);
    // Hiragana a and i in the stored double-byte form, and a Latin letter.
    AddText(std::u16string{char16_t(0x82A0), u'A', char16_t(0x82A2)}, F(12), F(300), nullptr, gothic.get());
    const std::string rtf = Rtf();
    // Put back before the checks, both for the tests that follow and because the same document is
    // written again below as the Western edition.
    SetEditionCode(0);
    SetSystemCharset(0);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi{\\fonttbl{\\f128\\fnil IPAexGothic;}{\\f128\\fnil IPAexGothic;}}\r\n", 0), 0u)
        << rtf;
    EXPECT_NE(rtf.find("\\f128 "), std::string::npos) << rtf;
    // The stored character 82A0 is written as its two bytes, high one first. The "A" between the
    // two characters is written plainly, so the pairs do not run over the single-byte letter.
    const std::string tail = "\\'82\\'a0A\\'82\\'a2}";
    EXPECT_EQ(rtf.substr(rtf.size() - tail.size()), tail) << rtf;
    // The Western edition: the family's number and no byte pairs.
    const std::string western = Rtf();
    EXPECT_NE(western.find("\\f3 "), std::string::npos) << western;
    EXPECT_EQ(western.find("\\'82"), std::string::npos) << western;
}

// In the right-to-left edition the brackets of right-to-left runs are
// written mirrored, and the document keeps its own.
TEST_F(RTFWriterTest, RightToLeftRunsWriteTheirBracketsMirrored) {
    SetRightToLeftEdition(true);
    SetMiddleEastScripts(true, false);
    OPtr<KVXFont> hebrew(NewKVXFont(MNameIntern("DejaVu Serif"), 0, F(12)));
    PutTagInt(hebrew.get(), tag::kFontCharset, kCharsetHebrew);
    TextFormatter* rtl = AddText(u"a(b)[c]<d>", F(12), F(300), nullptr, hebrew.get());
    AddText(u"e(f)");
    const std::string rtf = Rtf();
    // The writer marks the time of a right-to-left export with a flag, and that flag must be off
    // again once the bytes are there.
    EXPECT_FALSE(IsExportingRtfRtl());
    SetMiddleEastScripts(false, false);
    SetRightToLeftEdition(false);
    PutTagInt(hebrew.get(), tag::kFontCharset, 0);
    // Each bracket is exchanged for its partner in place, with the letters where they were: "(b)"
    // becomes ")b(". The second column has a font without the Hebrew character set and shows that
    // the exchange goes by run and not by document.
    EXPECT_NE(rtf.find("a)b(]c[>d<"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("e(f)"), std::string::npos) << "left-to-right runs stay" << rtf;
    // The "\r" at the end is the paragraph mark the text keeps although AddText was not given one.
    EXPECT_EQ(rtl->GetText()->Characters(), u"a(b)[c]<d>\r") << "the document's text is given back";
}

TEST_F(RTFWriterTest, CanWrite) {
    OPtr<RTFWrt> writer(NewObject<RTFWrt>());
    OPtr<MList> empty(NewMList());
    // An empty list and a list of paths alone are both refused; a text column is enough to be
    // accepted.
    EXPECT_FALSE(writer->CanWrite(empty.get()));
    OPtr<MList> paths(NewMList());
    OPtr<Path> path(testdoc::FilledRect(FixedRect{0, 0, F(10), F(10)}, nullptr));
    paths->Append(path.get());
    EXPECT_FALSE(writer->CanWrite(paths.get()));
    OPtr<MList> texts(NewMList());
    texts->Append(AddText(u"t"));
    EXPECT_TRUE(writer->CanWrite(texts.get()));
    EXPECT_EQ(writer->GetFlags(nullptr), 16);
}

// Our RTF read back by ourselves: text, bold and italic survive.
TEST_F(RTFWriterTest, RoundTripThroughOurReader) {
    TextFormatter* column = AddText(u"plain bold italic\rsecond {x}");
    OPtr<KVXFont> bold(NewKVXFont(MNameIntern("DejaVu Sans"), 1, F(18)));
    OPtr<KVXFont> italic(NewKVXFont(MNameIntern("DejaVu Sans"), 2, F(12)));
    OPtr<VDict> b(NewTagSet());
    PutTagObject(b.get(), tag::kFont, bold.get());
    OPtr<VDict> i(NewTagSet());
    PutTagObject(i.get(), tag::kFont, italic.get());
    // The two numbers are start and length: "bold" is 6 to 9 and "italic" 11 to 16. The mark is at
    // 17, so 18, checked last, is the first letter of the second paragraph and must be back to
    // regular.
    column->GetText()->ApplyTags(6, 4, nullptr, b.get(), false);
    column->GetText()->ApplyTags(11, 6, nullptr, i.get(), false);
    const Read r = ReadRtf(Rtf());
    EXPECT_EQ(r.text(), u"plain bold italic\rsecond {x}");
    EXPECT_EQ(r.font(0)->GetStyle(), 0);
    EXPECT_EQ(r.font(6)->GetStyle(), 1);
    // 18 points differ from the 12 around them, so this also shows that the size of a run goes out
    // and comes back with it.
    EXPECT_EQ(r.font(6)->GetSize(), F(18));
    EXPECT_EQ(r.font(11)->GetStyle(), 2);
    EXPECT_EQ(r.font(18)->GetStyle(), 0);
}

// --- Oracles

std::string Squeeze(const std::string& text) {
    // Brings different tools' line wrapping and blank lines to one form. A blank is remembered and
    // written only before the next visible character, so none is left at either end: " a \n b "
    // becomes "a b".
    std::string out;
    bool space = false;
    for (char c : text) {
        // isspace is undefined for negative values, and UTF-8 bytes above 7F are negative where
        // char is signed, hence the cast.
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}


// Seeded RTF of nested bold and italic groups, escapes, special words and
// paragraph ends: the reader's text and each character's style are the
// generator's, and pandoc reads the same text.
TEST_F(RTFTest, SeededGeneratedDocuments) {
    // Without pandoc the test still runs and checks our reader against the generator; only the
    // comparison with the other program is left out.
    const bool pandoc = test::ToolAvailable("pandoc");
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        test::SplitMix rng(seed * 7919);
        std::string rtf = "{\\rtf1\\ansi ";
        std::u16string text;
        // One entry for each UTF-16 unit of text, paragraph marks included. Every branch that adds
        // to text must add here too, or all later positions are checked against the wrong style.
        std::vector<int> styles;
        std::string plain;
        struct Frame {
            int style;
        };
        // The first frame stands for the document's own group. It is not popped until the end, so
        // stack.back() is valid at each step and the closing brace of the document is written just
        // once.
        std::vector<Frame> stack{{0}};
        for (int step = 0; step < 120; ++step) {
            const int style = stack.back().style;
            // Values 4 to 8 fall to the default branch, so about five steps in nine write a word.
            switch (rng.Next() % 9) {
            case 0:
                if (stack.size() < 6) {
                    const bool bold = rng.Next() % 2;
                    // A line break ends a word as a blank does.
                    rtf += std::string(bold ? "{\\b" : "{\\i") + (rng.Next() % 2 ? " " : "\n");
                    // A group adds to the style of the one around it: italic, 2, inside bold, 1,
                    // gives 3. Leaving the group brings back the outer style with the outer frame.
                    stack.push_back({style | (bold ? 1 : 2)});
                }
                break;
            case 1:
                if (stack.size() > 1) {
                    rtf += "}";
                    stack.pop_back();
                }
                break;
            case 2: {
                static const char* kEscapes[] = {"\\{", "\\}", "\\\\", "\\'e9", "\\'fc"};
                static const char16_t kChars[] = {u'{', u'}', u'\\', u'\u00E9', u'\u00FC'};
                static const char* kUtf8[] = {"{", "}", "\\", "\xc3\xa9", "\xc3\xbc"};
                const size_t k = rng.Next() % 5;
                rtf += kEscapes[k];
                text += kChars[k];
                styles.push_back(style);
                plain += kUtf8[k];
                break;
            }
            case 3:
                // No paragraph end is written at the very start or straight after another, so the
                // generated text has no empty paragraphs before or between the others.
                if (!text.empty() && text.back() != u'\r') {
                    rtf += "\\par ";
                    text += u'\r';
                    styles.push_back(style);
                    plain += "\n";
                }
                break;
            default: {
                const int n = 1 + static_cast<int>(rng.Next() % 6);
                std::string word;
                for (int c = 0; c < n; ++c)
                    word.push_back(static_cast<char>('a' + rng.Next() % 26));
                // A third of the words get a blank behind them and a third of the rest one in
                // front, so blanks also meet braces and control words, where the reader has to
                // tell a delimiter from text.
                if (rng.Next() % 3 == 0)
                    word += ' ';
                else if (rng.Next() % 3 == 0)
                    word.insert(word.begin(), ' ');
                // A line break inside the file is no text.
                rtf += word.substr(0, word.size() / 2) + "\n" + word.substr(word.size() / 2);
                // Adds the word without the line break that was put into the RTF: "abcd" goes out
                // as "ab", a break and "cd", and a one-letter word has the break in front of it.
                for (char c : word) {
                    text += static_cast<char16_t>(c);
                    styles.push_back(style);
                }
                plain += word;
            }
            }
        }
        while (stack.size() > 1) {
            rtf += "}";
            stack.pop_back();
        }
        rtf += "}";
        // Read::text() drops the paragraph marks at the end, so the expected text has to lose them
        // as well, together with their styles.
        while (!text.empty() && text.back() == u'\r') {
            text.pop_back();
            styles.pop_back();
        }
        const Read r = ReadRtf(rtf);
        if (text.empty())
            continue;
        ASSERT_NE(r.column(), nullptr) << seed;
        EXPECT_EQ(r.text(), text) << seed << "\n" << rtf;
        // Stops at the shorter of the two texts, so a wrong length is reported by the comparison
        // above and does not lead to a read past the end.
        for (size_t i = 0; i < text.size() && i < r.text().size(); ++i) {
            if (text[i] == u'\r')
                continue;
            EXPECT_EQ(r.font(static_cast<int32_t>(i))->GetStyle(), styles[i]) << seed << " at " << i;
        }
        if (pandoc) {
            const auto out = test::RunTool("pandoc -f rtf -t plain --wrap=none", rtf);
            ASSERT_TRUE(out);
            EXPECT_EQ(Squeeze(*out), Squeeze(plain)) << seed << "\n" << rtf;
        }
    }
}

// Seeded documents written by us: LibreOffice, pandoc and unrtf read the
// same plain text.
TEST_F(RTFWriterTest, IndependentReadersAgree) {
    // All three programs are needed; if one is missing, the whole test is skipped and not just its
    // share.
    for (const char* tool : {"soffice", "unrtf", "pandoc"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    // The process number keeps test programs that run at the same time out of each other's
    // folders.
    const fs::path dir = fs::temp_directory_path() / ("iw-rtfw-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The fixed seed decides the words, and two of them are looked for by name at the end.
    // Changing the seed, the alphabet or the order in which numbers are drawn means choosing those
    // two anew.
    test::SplitMix rng(153);
    std::string expected;
    for (int p = 0; p < 6; ++p) {
        std::u16string para;
        const int words = 2 + static_cast<int>(rng.Next() % 6);
        for (int w = 0; w < words; ++w) {
            if (w)
                para += u' ';
            const int n = 1 + static_cast<int>(rng.Next() % 8);
            for (int k = 0; k < n; ++k) {
                static const char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyz{}\\\u00E9\u00FC";
                // The array's size counts the terminating NUL of the literal, so one is taken off
                // to keep it out of the text.
                para += kAlphabet[rng.Next() % (std::size(kAlphabet) - 1)];
            }
        }
        // Each paragraph is a text column of its own, and the readers must still give all six in
        // the order they were added.
        AddText(para);
        std::string utf8;
        for (char16_t c : para) {
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else {
                // Two bytes are enough for the alphabet's letters beyond ASCII: E9 gives C3 from
                // its upper bits and A9 from its lower six. This form holds up to U+07FF only.
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        expected += utf8 + "\n";
    }
    const fs::path rtf = dir / "ours.rtf";
    std::ofstream(rtf, std::ios::binary) << Rtf();
    // HOME points into the test's folder, so that LibreOffice keeps its profile there and not in
    // the user's. Its own messages are thrown away, and the converted file is what the command
    // gives back.
    const auto office = test::RunTool("cd '" + dir.string() + "' && HOME='" + dir.string() +
                                      "' soffice --headless --convert-to 'txt:Text (encoded):UTF8' ours.rtf "
                                      ">/dev/null 2>&1 && cat ours.txt");
    const auto pandoc = test::RunTool("pandoc -f rtf -t plain --wrap=none '" + rtf.string() + "'");
    // unrtf prints a header that ends in a line of dashes; sed drops everything through that line.
    const auto unrtf = test::RunTool("unrtf --text '" + rtf.string() + "' | sed '1,/^-----------------$/d'");
    // Done before the first ASSERT, which would leave the function at once and the folder behind.
    fs::remove_all(dir);
    ASSERT_TRUE(office && pandoc && unrtf);
    const std::string want = Squeeze(expected);
    std::string officeText = *office;
    // The text file may begin with a UTF-8 byte order mark, three bytes that are not part of the
    // text.
    if (officeText.rfind("\xEF\xBB\xBF", 0) == 0)
        officeText.erase(0, 3);
    EXPECT_EQ(Squeeze(officeText), want);
    EXPECT_EQ(Squeeze(*pandoc), want);
    // unrtf writes the characters it cannot map as their names: the ASCII
    // words must all be there.
    for (const std::string& w : {std::string("wxl"), std::string("pelej")})
        EXPECT_NE(unrtf->find(w), std::string::npos) << *unrtf;
}

// Our bold and italic runs as LibreOffice and pandoc read them.
TEST_F(RTFWriterTest, BoldAndItalicReachOtherReaders) {
    for (const char* tool : {"soffice", "pandoc"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    TextFormatter* column = AddText(u"plain strong slanted end");
    OPtr<KVXFont> bold(NewKVXFont(MNameIntern("DejaVu Sans"), 1, F(12)));
    OPtr<KVXFont> italic(NewKVXFont(MNameIntern("DejaVu Sans"), 2, F(12)));
    OPtr<VDict> b(NewTagSet());
    PutTagObject(b.get(), tag::kFont, bold.get());
    OPtr<VDict> i(NewTagSet());
    PutTagObject(i.get(), tag::kFont, italic.get());
    // "strong" is 6 to 11 and "slanted" 13 to 19. The blanks beside them stay regular, which the
    // checks below depend on: the markers have to sit tight around the words, so a run one
    // character too long or too short shows.
    column->GetText()->ApplyTags(6, 6, nullptr, b.get(), false);
    column->GetText()->ApplyTags(13, 7, nullptr, i.get(), false);
    const fs::path dir = fs::temp_directory_path() / ("iw-rtfb-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "ours.rtf", std::ios::binary) << Rtf();
    const auto markdown = test::RunTool("pandoc -f rtf -t markdown '" + (dir / "ours.rtf").string() + "'");
    const auto html = test::RunTool("cd '" + dir.string() + "' && HOME='" + dir.string() +
                                    "' soffice --headless --convert-to html ours.rtf >/dev/null 2>&1 && cat ours.html");
    fs::remove_all(dir);
    ASSERT_TRUE(markdown && html);
    EXPECT_NE(markdown->find("plain **strong** *slanted* end"), std::string::npos) << *markdown;
    EXPECT_NE(html->find("<b>strong</b>"), std::string::npos) << *html;
    EXPECT_NE(html->find("<i>slanted</i>"), std::string::npos) << *html;
}

// RTF written by LibreOffice and pandoc from documents of our own reads
// as the same text with the same bold and italic words.
TEST_F(RTFTest, ReadsLibreOfficeAndPandoc) {
    for (const char* tool : {"soffice", "pandoc"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    const fs::path dir = fs::temp_directory_path() / ("iw-rtfr-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "in.html") << "<html><body><p>Plain <b>bold</b> <i>italic</i> <span style=\"font-size:20pt\">"
                                      "big</span> <span style=\"color:#ff0000\">red</span> caf\xc3\xa9</p>"
                                      "<p style=\"text-align:center\">Centred</p></body></html>";
    std::ofstream(dir / "in.md") << "Plain **bold** *italic* caf\xc3\xa9\n\nSecond {para}\n";
    const auto office = test::RunTool("cd '" + dir.string() + "' && HOME='" + dir.string() +
                                      "' soffice --headless --convert-to 'rtf:Rich Text Format' in.html "
                                      ">/dev/null 2>&1 && cat in.rtf");
    // The "-s" asks for a complete document. Without it pandoc writes only a fragment, lacking the
    // opening "\rtf" word that our reader insists on.
    const auto pandoc = test::RunTool("pandoc -s -f markdown -t rtf '" + (dir / "in.md").string() + "'");
    fs::remove_all(dir);
    ASSERT_TRUE(office && pandoc);
    {
        const Read r = ReadRtf(*office);
        ASSERT_NE(r.column(), nullptr);
        const std::u16string text = r.text();
        EXPECT_EQ(text, u"Plain bold italic big red caf\u00E9\rCentred");
        // In the expected text "Plain" starts at 0, "bold" at 6, "italic" at 11, "big" at 18 and
        // "red" at 22. The checks down to the colour each take the first letter of a word.
        EXPECT_EQ(r.font(0)->GetStyle(), 0);
        EXPECT_EQ(r.font(6)->GetStyle(), 1);
        EXPECT_EQ(r.font(11)->GetStyle(), 2);
        EXPECT_EQ(r.font(18)->GetSize(), F(20));
        EXPECT_EQ(CmykAt(r, 22), (std::vector<uint16_t>{0, 65535, 65535, 0}));
        // The last character lies in the second paragraph, the only one that is centred.
        EXPECT_EQ(GetTagInt(r.tags(static_cast<int32_t>(text.size()) - 1).get(), tag::kAlignment), 2);
    }
    {
        const Read r = ReadRtf(*pandoc);
        ASSERT_NE(r.column(), nullptr);
        // The braces are plain text in the Markdown, so they come through RTF escaped and must be
        // read back as characters, not as a group.
        EXPECT_EQ(r.text(), u"Plain bold italic caf\u00E9\rSecond {para}");
        EXPECT_EQ(r.font(6)->GetStyle(), 1);
        EXPECT_EQ(r.font(11)->GetStyle(), 2);
        EXPECT_EQ(r.font(0)->GetStyle(), 0);
    }
}

}  // namespace
}  // namespace iw::rtf_test
