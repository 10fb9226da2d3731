// The Illustrator reader: recognition and declining, the tokenizer and the
// operand stack, header and page, the body's operators on small fragments,
// colours and gradients, text, placed art, crop marks, and round trips of
// documents through our own Illustrator writer in every flavour.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "text/content/TagSets.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Import.h"
#include "text/TextHandleParts.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "import/AIColor.h"
#include "import/AIHeader.h"
#include "import/AIPlace.h"
#include "import/AIRdr.h"
#include "import/AITokenizer.h"
#include "print/AIExport.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/GhostscriptBBox.h"
#include "support/GhostscriptRgb.h"
#include "support/ImageFiles.h"
#include "support/SplitMix.h"
#include "platform/qt/testing.h"
#include "text/DBIFText.h"
#include "text/content/TextTags.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"

namespace iw::airdr_test {
namespace {

using testlit::F;

// Puts the text into a data blob of exactly its length and opens a stream on it. An empty string
// gives a blob of length 0 and skips the write, which the "an empty file" case relies on.
OPtr<DataStream> StreamOf(const std::string& bytes) {
    OPtr<Data> blob(NewData(static_cast<int32_t>(bytes.size())));
    if (!bytes.empty())
        BlobWriteBytes(blob.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    return OPtr<DataStream>(NewDataStream(blob.get()));
}

// An Illustrator 5 file around the body (and optional header lines).
std::string AIFile(const std::string& body, const std::string& header = "", const std::string& setup = "") {
    // The header argument lands before "%%EndComments", the setup argument between "%%BeginSetup"
    // and "%%EndSetup", and the body after both. Header and setup lines must bring their own line
    // ends, since nothing is added between them and the next "%%" line. The body gets a line end
    // from the trailer part.
    return "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(TM) 5.0\n%%BoundingBox: 0 0 612 792\n" + header +
           "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n" + setup + "%%EndSetup\n" + body +
           "\n%%PageTrailer\n%%Trailer\n%%EOF\n";
}

// The result of one read. The accessors hand out plain pointers into the document held here, so a
// Read has to stay alive as long as an element, layer or block taken from it is in use. Each
// accessor passes a missing document on as null.
struct Read {
    OPtr<Object> document;
    int32_t code = 0;
    IWDocHeader* header() const { return ObjectCast<IWDocHeader>(document.get()); }
    Block* block() const { return header() ? ObjectCast<Block>(header()->GetBlock()) : nullptr; }
    Layer* layer() const { return block() ? block()->GetDefaultLayer() : nullptr; }
    // Lists the elements of the block's default layer, in layer order. What the reader files on
    // another layer, such as a guide or the art of a second named layer, doesn't appear here.
    // Without a document the list is empty, so a failed read looks like an empty one unless the
    // caller checks the document first.
    std::vector<Element*> elements() const {
        std::vector<Element*> out;
        if (Layer* l = layer())
            for (int16_t i = 0; i < l->GetCount(); ++i)
                out.push_back(l->GetElem(i));
        return out;
    }
};

// Separates the three ways a read can end. Success sets the document and leaves code 0; a declined
// file gives a null document and code 0; an ExceptionRec leaves the document null and puts its
// code here. The type name matters, because the clipboard type raises an error where the EPS type
// declines.
Read ReadAI(const std::string& text, const char* type = "DataTypeEPS") {
    Read r;
    OPtr<DataStream> stream = StreamOf(text);
    OPtr<AIRdr> reader(NewObject<AIRdr>());
    try {
        r.document = reader->ReadStream(MNameIntern(type), stream.get());
    } catch (const ExceptionRec& e) {
        r.code = e.code();
    }
    return r;
}

// The kinds of the elements, one letter each, groups in brackets:
// R rectangle, O oval, P path, C composite path, K clip group, G group,
// T text column, I text in a path, A text on a path, E placed EPS,
// M placed image.
std::string Kinds(Element* e);
// Joins the letters in list order without separators, so the strings compared by the tests fix the
// order of the elements as well as their kinds.
std::string KindsOf(const std::vector<Element*>& list) {
    std::string out;
    for (Element* e : list)
        out += Kinds(e);
    return out;
}
// The order of the questions decides the letter of an element that answers to more than one kind.
// Leaves return before their children are looked at; composite path and clip group are asked
// before the general group.
std::string Kinds(Element* e) {
    if (e->IsKindOf(classid::kRectFigure))
        return "R";
    if (e->IsKindOf(classid::kOval))
        return "O";
    if (e->IsKindOf(classid::kPath))
        return "P";
    if (e->IsKindOf(classid::kTFOnPath))
        return "A";
    if (e->IsKindOf(classid::kTextInPath))
        return "I";
    if (e->IsKindOf(classid::kTextColumn))
        return "T";
    if (e->IsKindOf(classid::kEPSImport))
        return "E";
    if (e->IsKindOf(classid::kImageImport))
        return "M";
    // The children are spelled out before the container's own kind is known, and the container
    // then wraps them: a group of two paths gives "G(PP)", and a clip group inside it would nest
    // as "G(K(...))".
    std::string inner;
    for (int16_t i = 0; i < e->GetCount(); ++i)
        inner += Kinds(e->GetElem(i));
    if (e->IsKindOf(classid::kCompositePath))
        return "C(" + inner + ")";
    if (e->IsKindOf(classid::kClipGroup))
        return "K(" + inner + ")";
    if (e->IsKindOf(classid::kGroup))
        return "G(" + inner + ")";
    // An element outside the list shows up as "?" with its class name. That makes a failed
    // comparison readable, and Summarise uses the question mark to recognise a layer it has to
    // leave out.
    return std::string("?") + e->GetClassName();
}

// Gives null when the element has no basic fill, for instance with another kind of fill, and also
// when the colour slot holds something other than a Color6. Callers have to check before using the
// result.
Color6* FillColor(Element* e) {
    auto* fill = ObjectCast<BasicFill>(e->GetAttr(PropKey(Key::kFill)));
    if (!fill)
        return nullptr;
    Object* color = nullptr;
    fill->AccessColor(&color, 0, true);
    return ObjectCast<Color6>(color);
}

class AIRdrTest : public ::testing::Test {
protected:
    // The runtime is reset before the preferences, the font set-up and the text services are
    // installed, since a reset afterwards would act on what was just set up. The derived
    // round-trip fixture runs this first and builds its document on top.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
    }
    // The abort latch is cleared here as well as in the abort test, so a test that stops early
    // can't leave it set for the next one. The text services are replaced by an empty set before
    // the runtime is reset.
    void TearDown() override {
        ResetUserAbort();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
};

// --- Recognition and declining

TEST_F(AIRdrTest, DecliningAndErrors) {
    // Each row fixes both the presence of a document and the error code, because a null document
    // alone doesn't tell a declined file (code 0) from a failed one. The group end without a
    // beginning is an error, 5, while a missing operand or an over-long token is a plain decline.
    const struct {
        const char* label;
        std::string text;
        const char* type;
        bool document;
        int32_t code;
    } cases[] = {
        {"no Trailer", "%!PS-Adobe-3.0\n%%EndComments\n0 0 m 10 10 L S\n", "DataTypeEPS", false, 0},
        {"not PostScript", "hello\n", "DataTypeEPS", false, 0},
        {"first line runs to the end", "%!PS-Adobe-3.0", "DataTypeEPS", false, 0},
        {"embedded native document",
         "%!PS-Adobe-3.0\n%%BeginKVXEmbeddedDoc\n%%EndKVXEmbeddedDoc\n%%EndComments\n%%Trailer\n", "DataTypeEPS",
         false, 0},
        {"font in the header", "%!PS-Adobe-3.0\n%%BeginFont\n%%EndFont\n%%Trailer\n", "DataTypeEPS", false, 0},
        {"binary in the header", "%!PS-Adobe-3.0\n%%BeginBinary: 10\n%%Trailer\n", "DataTypeEPS", false, 0},
        {"setgray declines", AIFile("0.5 setgray"), "DataTypeEPS", false, 0},
        {"clipboard data raises 14", "%!PS-Adobe-3.0\nnot in the format\n", "DataTypeAICB", false, 14},
        {"an empty file", "", "DataTypeEPS", false, 0},
        {"a valid empty body", AIFile(""), "DataTypeEPS", true, 0},
        {"stray end of group", AIFile("U"), "DataTypeEPS", false, 5},
        {"a missing operand", AIFile("10 m"), "DataTypeEPS", false, 0},
        {"a token of 256 characters", AIFile(std::string(256, 'a')), "DataTypeEPS", false, 0},
        {"a string of 256 characters", AIFile("(" + std::string(256, 'a') + ") Tx"), "DataTypeEPS", false, 0},
    };
    // Starts at -1 because the index is raised before the filter below can skip the case; the
    // first row is therefore case 0.
    int32_t caseIndex = -1;
    for (const auto& c : cases) {
        ++caseIndex;
        // With AI_CASE set in the environment the loop runs just the row with that index, counted
        // from 0. The text goes through atoi, so a value that isn't a number selects row 0.
        if (getenv("AI_CASE") && atoi(getenv("AI_CASE")) != caseIndex)
            continue;
        const Read r = ReadAI(c.text, c.type);
        EXPECT_EQ(r.document.get() != nullptr, c.document) << c.label;
        EXPECT_EQ(r.code, c.code) << c.label;
    }
}

// Thirty nested groups with a filled path inside fail with code 10 although each one is closed,
// and 25 are read. The limit therefore lies somewhere between these two depths, and the test
// doesn't pin it more closely.
TEST_F(AIRdrTest, GroupDepthLimits) {
    std::string deep30;
    for (int32_t i = 0; i < 30; ++i)
        deep30 += "u\n";
    deep30 += "0 0 m 10 0 L 10 10 L f\n";
    for (int32_t i = 0; i < 30; ++i)
        deep30 += "U\n";
    EXPECT_EQ(ReadAI(AIFile(deep30)).code, 10);
    // Here 38 groups are opened and none is closed. The depth error, 10, must come out of this
    // file as well, not some other complaint about groups left open.
    std::string begun37;
    for (int32_t i = 0; i < 38; ++i)
        begun37 += "u\n";
    EXPECT_EQ(ReadAI(AIFile(begun37)).code, 10);
    // Eleven nested clips end in code 5, a different code from the one for nested groups, so the
    // two depths are told apart by the error they raise.
    std::string clips;
    for (int32_t i = 0; i < 11; ++i)
        clips += "q\n";
    EXPECT_EQ(ReadAI(AIFile(clips)).code, 5);
    // 25 deep with content is still read.
    std::string deep25;
    for (int32_t i = 0; i < 25; ++i)
        deep25 += "u\n";
    deep25 += "0 0 m 10 0 L 10 10 L f\n";
    for (int32_t i = 0; i < 25; ++i)
        deep25 += "U\n";
    EXPECT_NE(ReadAI(AIFile(deep25)).document.get(), nullptr);
}

TEST_F(AIRdrTest, CreatorKinds) {
    // The kind isn't the version number: 5.0 maps to 4 and "88" to 2, while 7.0, 3.2 and 1.1
    // happen to map to their own major number. A creator that isn't recognised, and an empty one,
    // fall back to 2.
    const std::pair<const char*, int16_t> cases[] = {
        {"Adobe Illustrator(TM) 5.0", 4}, {"Adobe Illustrator(TM) 7.0", 7}, {"Adobe Illustrator(TM) 1.1", 1},
        {"Adobe Illustrator(TM) 3.2", 3}, {"Adobe Illustrator 88", 2},      {"Orvik Draw 4", 5},
        {"Tamsor Draw", 5},               {"Ghostscript", 2},               {"", 2},
    };
    for (const auto& [creator, kind] : cases)
        EXPECT_EQ(ai::CreatorKindFor(creator), kind) << creator;
    // Two reads in a row, the second without a creator line: the remembered kind must go from 7
    // back to 2, so nothing is carried over from the file before.
    ReadAI("%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(TM) 7.0\n%%EndComments\n%%Trailer\n");
    EXPECT_EQ(LastAICreatorKindForTesting(), 7);
    ReadAI("%!PS-Adobe-3.0\n%%EndComments\n%%Trailer\n");
    EXPECT_EQ(LastAICreatorKindForTesting(), 2);
}

// --- Tokenizer

std::vector<std::pair<int32_t, std::string>> Tokens(const std::string& text, int16_t kind = 4) {
    // Collects token codes with their texts. A string's characters are in the state's text field,
    // other tokens' in its token field. The loop ends at 100 tokens even if the end token doesn't
    // come, so a tokenizer that stops advancing can't hang the test.
    ai::AIImportState s;
    OPtr<DataStream> stream = StreamOf(text);
    ai::InitTokenizer(s, stream.get());
    // Has to be set before the first token is read, because the creator kind changes how a string
    // is decoded: the escape for a tab becomes a space for kind 3 and a real tab for kind 4.
    s.creatorKind = kind;
    std::vector<std::pair<int32_t, std::string>> out;
    for (int32_t i = 0; i < 100; ++i) {
        const int32_t t = ai::NextToken(s);
        if (t == ai::kTokEnd)
            break;
        out.emplace_back(t, t == ai::kTokString ? s.text : s.token);
        // Strings that follow one another are gathered into the same text, so it must be emptied
        // after each string; otherwise the second entry in the list would also contain the first.
        if (t == ai::kTokString)
            s.text.clear();
    }
    return out;
}

TEST_F(AIRdrTest, TokenizerStringsNumbersAndComments) {
    using V = std::vector<std::pair<int32_t, std::string>>;
    // The codes in these lists are 34 for a string, 31 for a number, 32 for an operator or name,
    // 22 for a structure comment's keyword, and 1 and 2 for the brackets. Octal 101 is 65, the
    // letter A; the octal escape in the next line ends after one digit because x isn't a digit.
    EXPECT_EQ(Tokens("(\\101)"), (V{{34, "A"}}));
    EXPECT_EQ(Tokens("(\\7x)"), (V{{34, std::string("\x07x")}}));
    EXPECT_EQ(Tokens("(a(b)c)"), (V{{34, "a(b)c"}}));
    EXPECT_EQ(Tokens("(a\\tb)", 3), (V{{34, "a b"}}));
    EXPECT_EQ(Tokens("(a\\tb)", 4), (V{{34, "a\tb"}}));
    // Braces leave no token of their own, and a dictionary between double angle brackets becomes
    // the single token 7, with its key and value swallowed.
    EXPECT_EQ(Tokens("{ 1 } u"), (V{{31, "1"}, {32, "u"}}));
    EXPECT_EQ(Tokens("<< /a 1 >> x"), (V{{7, ""}, {32, "x"}}));
    // A keyword comes back without its prefix, "%AI5_BeginLayer" as "BeginLayer", and the rest of
    // a "%%Page:" line is read on as tokens. The unknown "%AI9_Foo 1" and the ordinary comment
    // vanish with everything on their lines.
    EXPECT_EQ(Tokens("%AI9_Foo 1\n%AI5_BeginLayer\n%%Page: 1\n%not a comment\n/Name *u"),
                     (V{{22, "BeginLayer"}, {22, "Page"}, {31, "1"}, {32, "/Name"}, {32, "*u"}}));
    // The "%_" prefix is a token of its own and the remainder of the line is read as code, which
    // lets operators stand on lines that look like comments.
    EXPECT_EQ(Tokens("%_ 1 u\n"), (V{{32, "%_"}, {31, "1"}, {32, "u"}}));
    EXPECT_EQ(Tokens("[1 2]"), (V{{1, "["}, {31, "1"}, {31, "2"}, {2, "]"}}));

    ai::AIImportState s;
    OPtr<DataStream> stream = StreamOf("1.5 -.25 (a) (b) 2");
    ai::InitTokenizer(s, stream.get());
    ai::NextToken(s);
    ai::PushNumber(s);
    ai::NextToken(s);
    ai::PushNumber(s);
    // Operands are 16.16 fixed-point numbers: 1.5 x 65536 is 98304, or 0x18000, and -0.25 x 65536
    // is -16384, or -0x4000. The first number pushed lies at index 0.
    EXPECT_EQ(s.operands[0], 0x18000);
    EXPECT_EQ(s.operands[1], -0x4000);
    ai::NextToken(s);
    ai::NextToken(s);
    EXPECT_EQ(s.text, "ab");  // two strings in a row are one text
    // The operand stack holds 20.
    ai::ClearStack(s);
    // Twenty values fill the stack after it was cleared; the push after them must raise code 14
    // instead of writing past the end. In a whole file the outcome is different: BodyFragments has
    // 22 numbers in front of an operator and still gets a document.
    for (int32_t i = 0; i < 20; ++i)
        ai::PushValue(s, i);
    int32_t code = 0;
    try {
        ai::PushValue(s, 21);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 14);
}

TEST_F(AIRdrTest, SkipsEndAtTheirKeyword) {
    // The column "next" is the first token after the skip, which shows where it stopped.
    // "%%EndCropsX" is a longer word and doesn't count, so the skip runs on to z; a digit does end
    // the keyword, so "%%EndCrops1" stops it and y follows. A procedure set may also be ended by
    // the end of the prolog.
    const struct {
        const char* label;
        std::string text;
        std::string end;
        std::string next;
    } cases[] = {
        {"letter after the keyword", "\n%%EndCropsX\n%%EndCrops\nz", "EndCrops", "z"},
        {"digit after the keyword", "\n%%EndCrops1\ny\n%%EndCrops\nz", "EndCrops", "y"},
        {"AI9 prefix", "\n%AI9_EndCrops\nz", "EndCrops", "z"},
        {"prolog ends a procedure set", "\n%%EndProlog\nz\n%%EndProcSet\ny", "EndProcSet", "z"},
        {"IW8 prefix", "\n%IW8_EndSkip\nz", "EndSkip", "z"},
    };
    for (const auto& c : cases) {
        ai::AIImportState s;
        OPtr<DataStream> stream = StreamOf(c.text);
        ai::InitTokenizer(s, stream.get());
        ai::SkipTo(s, c.end);
        ai::NextToken(s);
        EXPECT_EQ(s.token, c.next) << c.label;
    }
}

// --- Header and page

TEST_F(AIRdrTest, PageFromTheHeader) {
    // The offsets follow from centring. A tile of 500 x 700 on 612 x 792 leaves (612 - 500) / 2 =
    // 56 and (792 - 700) / 2 = 46. A tile of 700 x 500 turns the page to 792 x 612, which swaps
    // the two. An art size of 400 x 400 gives (400 - 612) / 2 = -106 and (400 - 792) / 2 = -196.
    const struct {
        const char* label;
        std::string header;
        double width, height;
        int16_t paper;
        double dx, dy;
    } cases[] = {
        {"tile 500 x 700", "%%TileBox: 0 0 500 700\n", 612, 792, 2, 56, 46},
        {"tile 700 x 500", "%%TileBox: 0 0 700 500\n", 792, 612, 2, 46, 56},
        {"page origin", "%%PageOrigin: 10 20\n", 612, 792, 2, -10, -20},
        {"art size wins over page origin", "%%PageOrigin: 10 20\n%AI3_ArtSize: 400 400\n", 400, 400, 0, -106,
         -196},
    };
    for (const auto& c : cases) {
        // The fragment begins at 0 0 so that its first anchor on the page is the offset itself,
        // and it has three corners so that it can't be recognised as a rectangle, which would fail
        // the cast to Path below.
        const Read r = ReadAI(AIFile("0 0 m 1 0 L 1 1 L F", c.header));
        ASSERT_NE(r.document.get(), nullptr) << c.label;
        // Positions are compared relative to the first page's lower left corner, because the
        // reader may put the page anywhere in the document's space. Other tests in this file do
        // the same.
        FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
        EXPECT_EQ(page.x1 - page.x0, F(c.width)) << c.label;
        EXPECT_EQ(page.y1 - page.y0, F(c.height)) << c.label;
        // The paper code ignores orientation: 612 x 792 and 792 x 612 both give 2. A size that
        // matches no known paper, 400 x 400, gives 0.
        EXPECT_EQ(ai::PaperCodeFor(F(c.width), F(c.height)), c.paper) << c.label;
        // The path's first point is the offset.
        const std::vector<Element*> list = r.elements();
        ASSERT_EQ(list.size(), 1u) << c.label;
        auto* path = ObjectCast<Path>(list[0]);
        ASSERT_NE(path, nullptr) << c.label;
        PathPoint p;
        path->AccessPoint(0, &p, true);
        EXPECT_EQ(p.anchor.x - page.x0, F(c.dx)) << c.label;
        EXPECT_EQ(p.anchor.y - page.y0, F(c.dy)) << c.label;
    }
}

TEST_F(AIRdrTest, SetupColoursAndGradients) {
    // The "%%+" line continues the list of custom colours, so "Sky" must be found although its
    // line has no keyword. The process colour list is a separate comment, and its "Red" ends up in
    // the same colour list of the block.
    const std::string colors =
        "%%CMYKCustomColor: 0 0 0 0.4 (Grey40)\n%%+ 0.1 0.2 0 0 (Sky)\n%%CMYKProcessColor: 0 1 1 0 (Red)\n";
    // The operator "0 0 0 0.4 k" is the same one that gives a tint of black in FillColours. Here
    // the setup declares a colour with exactly these inks, and the match by value takes
    // precedence.
    const Read r = ReadAI(AIFile("0 0 0 0.4 k 0 0 m 10 0 L 10 5 L f", colors));
    ASSERT_NE(r.document.get(), nullptr);
    std::vector<std::string> names;
    MList* list = r.block()->GetColorList();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(list->At(i)))
            names.push_back(c->GetNameText());
    for (const char* n : {"Grey40", "Sky", "Red"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // The body's "k" with exactly those inks is the named colour.
    Color6* fill = FillColor(r.elements().at(0));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetNameText(), "Grey40");

    // Builds a gradient whose declared count and number of stop lines can disagree. The stops
    // alternate between no black and full black and are spread over 0 to 100; with two stops the
    // positions are 0 and 100. The max keeps the division valid when there is a single stop.
    const auto gradient = [](int32_t count, int32_t stops) {
        std::string g = "%AI5_BeginGradient: (G)\n(G) 0 " + std::to_string(count) + " Bd\n[\n";
        for (int32_t i = 0; i < stops; ++i)
            g += "0 0 0 " + std::to_string(i % 2) + " 1 50 " + std::to_string(i * 100 / std::max(1, stops - 1)) +
                 " %_Bs\n";
        return g + "BD\n%AI5_EndGradient\n";
    };
    // Two declared and two given is accepted. Thirty-three stops decline the file, while
    // GradientBandsAreCapped reads 32, and a gradient that declares three stops but brings two
    // declines as well.
    EXPECT_NE(ReadAI(AIFile("", "", gradient(2, 2))).document.get(), nullptr);
    EXPECT_EQ(ReadAI(AIFile("", "", gradient(33, 33))).document.get(), nullptr);
    EXPECT_EQ(ReadAI(AIFile("", "", gradient(3, 2))).document.get(), nullptr);
}

// --- Body

TEST_F(AIRdrTest, BodyFragments) {
    // The circle's handles lie 27.615 from the middle for a radius of 50, a ratio of 0.5523, which
    // is the usual approximation of a quarter circle; the row with 0.6 (30 of 50) must stay a
    // path. In a clip group the clipping path is the first child, so "K(PPP)" is the clip and two
    // figures.
    const struct {
        const char* label;
        std::string body;
        std::string kinds;
    } cases[] = {
        {"rectangle", "0 0 m 100 0 L 100 50 L 0 50 L f", "R"},
        {"rectangle closed on its first point", "0 0 m 100 0 L 100 50 L 0 50 L 0 0 L f", "R"},
        {"rotated square", "0 0 m 70.7107 70.7107 L 0 141.4214 L -70.7107 70.7107 L f", "R"},
        {"parallelogram stays a path", "0 0 m 100 0 L 150 50 L 50 50 L f", "P"},
        {"circle", "0 50 m 0 77.615 22.385 100 50 100 c 77.615 100 100 77.615 100 50 c "
                   "100 22.385 77.615 0 50 0 c 22.385 0 0 22.385 0 50 c f",
         "O"},
        {"ratio 0.6 stays a path", "0 50 m 0 80 20 100 50 100 c 80 100 100 80 100 50 c "
                                   "100 20 80 0 50 0 c 20 0 0 20 0 50 c f",
         "P"},
        {"open line", "0 0 m 100 100 L S", "P"},
        {"a guide goes to the guides", "0 0 m 100 0 L (S) *", ""},
        {"group of a group", "u u 0 0 m 10 0 L 5 5 L f 0 0 m 10 0 L 5 9 L f U U", "G(PP)"},
        {"empty group", "u U", ""},
        {"compound path", "*u 0 0 m 10 0 L 5 5 L f 20 0 m 30 0 L 25 5 L f *U", "C(PP)"},
        {"clip group", "q 0 0 m 100 0 L 50 50 L h W n 0 0 m 10 0 L 5 5 L f 0 0 m 10 0 L 5 9 L f Q", "K(PPP)"},
        {"clip without contents", "q 0 0 m 100 0 L 50 50 L h W n Q", ""},
        {"mesh", "%AI8_BeginMesh\n%AI8_BeginRider\n1 g q 0 0 m 10 0 L 5 5 L h Q\n%AI8_EndMesh\n", "P"},
        {"19 operands then more", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 m", ""},
        {"skipped sections", "%%BeginCrops\n0 0 m\n%%EndCrops\n%%BeginSkip\nsetgray\n%%EndSkip\n", ""},
        {"underscore line groups", "%_u\n0 0 m 10 0 L 5 5 L f\n%_U\n", "G(P)"},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(AIFile(c.body));
        // A row with an empty kinds string still has to produce a document. Without this check a
        // declined file would pass such a row, as its element list is empty too.
        ASSERT_NE(r.document.get(), nullptr) << c.label;
        EXPECT_EQ(KindsOf(r.elements()), c.kinds) << c.label;
    }
}

TEST_F(AIRdrTest, RotatedRectangleKeepsItsCorners) {
    // A square with side 100 turned by 45 degrees: 70.7107 x the square root of 2 is 100. Its
    // corners reach from -70.71 to 70.71 across and up to 141.42, so the box tells a rectangle
    // that kept its rotation from one that was set upright, which would be 100 wide.
    const Read r = ReadAI(AIFile("0 0 m 70.7107 70.7107 L 0 141.4214 L -70.7107 70.7107 L f"));
    ASSERT_EQ(r.elements().size(), 1u);
    FixedRect box{};
    r.elements()[0]->GetBBox(0, &box);
    FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
    EXPECT_NEAR(FixedToDouble(box.x0 - page.x0), -70.71, 0.05);
    EXPECT_NEAR(FixedToDouble(box.x1 - page.x0), 70.71, 0.05);
    EXPECT_NEAR(FixedToDouble(box.y1 - page.y0), 141.42, 0.05);
}

TEST_F(AIRdrTest, LayersByName) {
    // Three layer sections, two of them named "Ink", the last without an "Lb" line. Art of equal
    // layer names goes to one layer, so Ink holds two paths and Notes one.
    const Read r = ReadAI(AIFile("%AI5_BeginLayer\n1 1 1 1 0 0 1 255 0 0 Lb\n(Ink) Ln\n0 0 m 10 0 L 5 5 L f\nLB\n"
                                 "%AI5_EndLayer--\n%AI5_BeginLayer\n1 1 0 1 0 0 1 255 0 0 Lb\n(Notes) Ln\n"
                                 "0 0 m 10 0 L 5 9 L f\nLB\n%AI5_EndLayer--\n%AI5_BeginLayer\n(Ink) Ln\n"
                                 "0 0 m 10 0 L 5 2 L f\nLB\n%AI5_EndLayer--\n"));
    ASSERT_NE(r.document.get(), nullptr);
    std::map<std::string, int32_t> counts;
    MList* layers = r.block()->GetLayerList();
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            counts[AINameText(layer->GetName())] = layer->GetCount();
    // Reading a missing name through the map's index gives 0, which fails the comparison as
    // wanted. The absent layers below are asked with count, since the index would insert the name.
    EXPECT_EQ(counts["Ink"], 2);
    EXPECT_EQ(counts["Notes"], 1);
    EXPECT_EQ(counts.count("Foreground"), 0u);
    EXPECT_EQ(counts.count("Background"), 0u);
}

// --- Colours

TEST_F(AIRdrTest, FillColours) {
    // Grey 0.25 is black ink of 0.75, and 0.75 x 65535 is 49151; 0.4 x 65535 is 26214. As soon as
    // another ink is present the colour is a process colour with its own inks and no tint. The
    // last operand of "x" counts away from the full colour: 0 is the full "Ink", 0.5 a tint of
    // 32767.
    const struct {
        const char* label;
        std::string ops;
        uint16_t tint;  // 65535: no tint
        bool process;
        uint16_t cmyk[4];
        const char* name;
    } cases[] = {
        {"grey 0.25", "0.25 g", 49151, false, {0, 0, 0, 65535}, nullptr},
        {"k 0 0 0 0.4", "0 0 0 0.4 k", 26214, false, {0, 0, 0, 65535}, nullptr},
        {"k 0.1 0 0 0.4", "0.1 0 0 0.4 k", 65535, true, {6553, 0, 0, 26214}, nullptr},
        {"x new name tint 0", "0 0 0 1 (Ink) 0 x", 65535, true, {0, 0, 0, 65535}, "Ink"},
        {"x tint 0.5", "0 0 0 1 (Ink) 0.5 x", 32767, true, {0, 0, 0, 65535}, "Ink"},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(AIFile(c.ops + " 0 0 m 10 0 L 5 5 L f"));
        ASSERT_EQ(r.elements().size(), 1u) << c.label;
        Color6* color = FillColor(r.elements()[0]);
        ASSERT_NE(color, nullptr) << c.label;
        // A tint colour stands in front of the colour it weakens, so inks and name are asked of
        // the base. A colour without a tint counts as 65535, the value the table uses for that
        // case.
        const bool tint = color->IsKindOf(classid::kTintColor6);
        EXPECT_NEAR(tint ? color->GetTint() : 65535, c.tint, 1) << c.label;
        Color6* base = tint ? color->GetBaseColor() : color;
        ASSERT_NE(base, nullptr) << c.label;
        uint16_t inks[4];
        base->GetCMYK(inks);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(inks[i], c.cmyk[i], 1) << c.label << " ink " << i;
        }
        if (c.name) {
            EXPECT_EQ(base->GetNameText(), c.name) << c.label;
        }
    }
    // Pure white and pure black must be the block's own colour objects: the pointers are compared,
    // not the inks, so an equal copy would fail.
    const Read white = ReadAI(AIFile("1 g 0 0 m 10 0 L 5 5 L f 0 g 0 0 m 10 0 L 5 9 L f"));
    ASSERT_EQ(white.elements().size(), 2u);
    EXPECT_EQ(FillColor(white.elements()[0]), white.block()->FindColorOfKind(kColorKindWhite));
    EXPECT_EQ(FillColor(white.elements()[1]), white.block()->GetBlack());
}

TEST_F(AIRdrTest, GradientsAndPatterns) {
    // The two gradients differ in the operand after the name, 0 for the linear and 1 for the
    // radial one. Their stops are written from position 100 down to 0: full black at 100 and no
    // ink at 0.
    const std::string setup =
        "%AI5_BeginGradient: (Lin)\n(Lin) 0 2 Bd\n[\n0 0 0 1 1 50 100 %_Bs\n0 0 0 0 1 50 0 %_Bs\nBD\n"
        "%AI5_EndGradient\n%AI5_BeginGradient: (Rad)\n(Rad) 1 2 Bd\n[\n0 0 0 1 1 50 100 %_Bs\n"
        "0 0 0 0 1 50 0 %_Bs\nBD\n%AI5_EndGradient\n";
    const std::string box = "0 0 m 100 0 L 100 50 L 0 50 L f";
    // After the name, "Bg" takes the origin, the angle and the length of the axis. Starting at 0
    // with length 100 it covers the box of 100 x 50, and the figure remains one rectangle.
    // Starting at 25 with length 50 it covers half, and the result is a clip group. On a compound
    // path the whole compound becomes the clip.
    const struct {
        const char* label;
        std::string body;
        std::string kinds;
    } cases[] = {
        {"axis spans the box", "Bb 2 (Lin) 0 25 0 100 1 0 0 1 0 0 Bg " + box + " 0 BB", "R"},
        {"axis spans half the box", "Bb 2 (Lin) 25 25 0 50 1 0 0 1 0 0 Bg " + box + " 0 BB", "K(RRRR)"},
        {"undefined gradient", "Bb 2 (None) 0 25 0 100 1 0 0 1 0 0 Bg " + box + " 0 BB", "R"},
        {"gradient on a compound path",
         "*u Bb 2 (Lin) 0 25 0 100 1 0 0 1 0 0 Bg 0 0 m 10 0 L 5 5 L f 0 BB 20 0 m 30 0 L 25 5 L f *U", "K(C(PP)R)"},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(AIFile(c.body, "", setup));
        ASSERT_NE(r.document.get(), nullptr) << c.label;
        EXPECT_EQ(KindsOf(r.elements()), c.kinds) << c.label;
    }
    // Radial: 20 shapes per interval, the first a rectangle.
    const Read radial = ReadAI(AIFile("Bb 2 (Rad) 50 25 0 50 1 0 0 1 0 0 Bg " + box + " 0 BB", "", setup));
    // The clip group has 21 children: the box as the clip, then the 20 shapes of the one interval
    // between two stops. The first shape is a rectangle and the other 19 are ovals, hence "RR" and
    // nineteen times O.
    ASSERT_EQ(radial.elements().size(), 1u);
    const std::string kinds = Kinds(radial.elements()[0]);
    EXPECT_EQ(kinds, "K(RR" + std::string(19, 'O') + ")");
    // An undefined pattern declines the file.
    EXPECT_EQ(ReadAI(AIFile("(Nope) 0 0 1 1 0 0 0 0 0 1 0 0 1 0 0 p " + box)).document.get(), nullptr);
}

TEST_F(AIRdrTest, GradientArithmetic) {
    // The band count grows with the length of the axis and the change of ink. No change still
    // gives 2 bands, and 30000 points with a full change are held at 256.
    const int32_t full[4] = {0, 0, 0, 65535};
    EXPECT_EQ(ai::GradientBandCount(300 * kFixedOne, full), 35);
    const int32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(ai::GradientBandCount(300 * kFixedOne, none), 2);
    const int32_t huge[4] = {65535, 0, 0, 0};
    EXPECT_EQ(ai::GradientBandCount(30000 * kFixedOne, huge), 256);
    EXPECT_EQ(ai::LogEase(0), 0);
    EXPECT_NEAR(ai::LogEase(kFixedOne), kFixedOne, 1);
    // Equal inks come through exactly, 100 stays 100, and 0 stays 0. Where the ends differ, a
    // value above 0 may come out one lower: between 7 and 9 the result is 6 at fraction 0 and 8 at
    // fraction 1. The expected lists fix this rounding, so a change of the arithmetic shows here.
    const uint16_t a[4] = {0, 100, 65535, 7}, b[4] = {65535, 100, 0, 9};
    uint16_t out[4];
    ai::InterpolateInks(a, b, 0, out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{0, 100, 65534, 6}));
    ai::InterpolateInks(a, b, kFixedOne, out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{65534, 100, 0, 8}));
}

// --- Placed art

TEST_F(AIRdrTest, FileFromPathSplitsAtTheLastSeparator) {
    // Backslash, colon and slash each count as separators whatever system the test runs on,
    // because the path was written by the program that made the file. A name without a separator
    // has no folder.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"C:\\art\\logo.eps", "logo.eps", "C:\\art"},
        {"Disk:Art:logo.eps", "logo.eps", "Disk:Art"},
        {"logo.eps", "logo.eps", ""},
        {"/tmp/x/logo.eps", "logo.eps", "/tmp/x"},
    };
    for (const auto& c : cases) {
        OPtr<Object> file = ai::FileFromPath(c.path);
        auto* mfile = ObjectCast<MFile>(file.get());
        ASSERT_NE(mfile, nullptr) << c.path;
        std::string name;
        mfile->GetName(name);
        EXPECT_EQ(name, c.name) << c.path;
        MDirectory* dir = mfile->GetDirectory();
        // For a bare name the directory may be null or hold some path, as long as it isn't the
        // file name itself.
        if (*c.folder == 0) {
            EXPECT_TRUE(dir == nullptr || dir->Path().empty() || dir->Path() != "logo.eps") << c.path;
        } else {
            ASSERT_NE(dir, nullptr) << c.path;
        }
    }
    EXPECT_EQ(ai::FileFromPath("").get(), nullptr);
}


// --- Round trips through our own Illustrator writer

namespace roundtrip {

// What both sides of a round trip are reduced to. Layers, bounds and texts are filled in the same
// walk, so the position in bounds is the element's place counted through the kept layers; the
// comparison later depends on that order.
struct Summary {
    // Layer name to the kinds of its elements, for layers holding any.
    std::vector<std::pair<std::string, std::string>> layers;
    std::vector<std::string> colorNames;
    // The bounds of each top-level element, relative to the first page.
    std::vector<FixedRect> bounds;
    std::vector<std::u16string> texts;
};

// Text elements end the recursion and containers are searched, so text is found whether it lies on
// the layer directly or inside a group, as the older flavours write it.
void CollectTexts(Element* e, std::vector<std::u16string>* out) {
    if (e->IsKindOf(classid::kTextColumn) || e->IsKindOf(classid::kTextInPath) || e->IsKindOf(classid::kTFOnPath)) {
        if (auto* column = AsTextColumn(e))
            if (TString* text = column->GetText()) {
                std::u16string chars = text->Characters();
                // Trailing returns and zero characters are cut off, since one side may carry a
                // closing paragraph mark that the other lacks. Returns inside the text stay.
                while (!chars.empty() && (chars.back() == u'\r' || chars.back() == 0))
                    chars.pop_back();
                out->push_back(chars);
            }
        return;
    }
    for (int16_t i = 0; i < e->GetCount(); ++i)
        CollectTexts(e->GetElem(i), out);
}

Summary Summarise(IWDocHeader* header) {
    Summary s;
    auto* block = ObjectCast<Block>(header->GetBlock());
    const FixedRect page = PageGetRect(header->GetPageList()->At(0));
    MList* layers = block->GetLayerList();
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Empty layers and the guides layer are left out, so that a layer present on one side with
        // nothing on it makes no difference.
        if (!layer || layer->GetCount() == 0 || layer == block->FindGuidesLayer())
            continue;
        std::vector<Element*> list;
        for (int16_t j = 0; j < layer->GetCount(); ++j)
            list.push_back(layer->GetElem(j));
        // The kinds are worked out before anything of the layer is stored. One unknown element
        // therefore removes the whole layer, with its bounds and texts, and no half-recorded layer
        // remains to shift the indices.
        const std::string kinds = KindsOf(list);
        if (kinds.find('?') != std::string::npos)
            continue;  // the pages layer
        for (Element* e : list) {
            FixedRect box{};
            e->GetBBox(0, &box);
            // Stored relative to the page's corner, because the source document and the one read
            // back may have their pages at different places.
            s.bounds.push_back(FixedRect{box.x0 - page.x0, box.y0 - page.y0, box.x1 - page.x0, box.y1 - page.y0});
            CollectTexts(e, &s.texts);
        }
        s.layers.emplace_back(AINameText(layer->GetName()), kinds);
    }
    MList* colors = block->GetColorList();
    for (int32_t i = 0; i < colors->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(colors->At(i)); c && !c->GetNameText().empty())
            s.colorNames.push_back(c->GetNameText());
    std::sort(s.colorNames.begin(), s.colorNames.end());
    return s;
}

}  // namespace roundtrip

class AIRoundTripTest : public AIRdrTest {
protected:
    // The base set-up must come first: it resets the runtime and installs the text services, and
    // both would come too late once a document exists. The page rectangle is kept here because P
    // needs it for each coordinate.
    void SetUp() override {
        AIRdrTest::SetUp();
        doc = testdoc::NewNativeDocMan();
        dbif = DBIFCreate(doc.get());
        dbif->SetDoc(doc->GetHeader());
        page = PageGetRect(doc->GetPageList()->At(0));
    }
    // Taken apart in the reverse order: the interface that works on the document, then the
    // document, then the runtime in the base class. Clearing the pointer releases the document
    // while the runtime it was made in is still there.
    void TearDown() override {
        DBIFDestroy(dbif);
        if (doc && !doc->IsClosed())
            doc->Close();
        doc = nullptr;
        AIRdrTest::TearDown();
    }
    // Test coordinates are points from the lower left corner of the page; this moves them into the
    // document's space.
    FixedPoint P(double x, double y) const { return FixedPoint{page.x0 + F(x), page.y0 + F(y)}; }
    // The drawing interface works on a stack. The element to be painted must be on top when this
    // is called: a new fill goes above it, the colour above that, ApplyColor puts the colour into
    // the fill, and ApplyFill puts the fill on the element, which is then on top again.
    void Fill(Object* color) {
        dbif->NewBasicFill(0);
        dbif->Push(color);
        dbif->ApplyColor(0);
        dbif->ApplyFill();
    }
    // A null in place of a line removes the stroke, so that an element has no outline left over
    // from the current settings.
    void NoStroke() {
        dbif->Push(nullptr);
        dbif->ApplyStroke();
    }
    void Stroke(Object* color, double width) {
        dbif->NewBasicStroke(0, F(width), F(4), 0, 0);
        dbif->Push(color);
        dbif->ApplyColor(0);
        dbif->ApplyStroke();
    }
    // Both handles of each point lie on the point itself, which makes the segments straight. The
    // path is left on top of the stack, and the caller has to paint and file it with EndElem or
    // take it off with Pop.
    void Polygon(const std::vector<std::pair<double, double>>& points, bool closed) {
        dbif->NewPath();
        for (const auto& [x, y] : points) {
            const FixedPoint p = P(x, y);
            dbif->PathAppendPoint(0, p.x, p.y, kHandleModeFixed, p.x, p.y, kHandleModeFixed, p.x, p.y);
        }
        dbif->SetPathFlags(closed ? 5 : 0);
    }
    // Fetches a named colour without changing the depth of the stack: it is pushed, held in a
    // local, and popped. Taking hold of it comes before the Pop, so the colour isn't lost with its
    // stack entry.
    OPtr<Object> Named(const char* name) {
        dbif->PushColorNamed(name);
        OPtr<Object> c(dbif->PeekFileable(0));
        dbif->Pop(1);
        return c;
    }
    // Paths, shapes, a compound path, a clip group, two layers, spot and
    // process colours with a tint, and point text.
    void BuildDocument() {
        // The colours are made and named before any element, since the elements below refer to
        // them. "Sea" is a process colour and "Sun" one with a name of its own; both names are
        // looked for after each round trip.
        dbif->NewProcessColor(40000, 10000, 0, 0);
        dbif->AddNamedColor("Sea");
        dbif->NewCMYKColor(0, 0, 30000, 60000, 0, false);
        dbif->AddNamedColor("Sun");
        OPtr<Object> sea(Named("Sea")), sun(Named("Sun"));
        // A tint is made empty and then given its base colour through the same ApplyColor that
        // fills a colour slot. 32768 is half of the full range of 65535.
        dbif->NewTint(32768);
        dbif->Push(sun.get());
        dbif->ApplyColor(0);
        OPtr<Object> halfSun(dbif->PeekFileable(0));
        dbif->Pop(1);
        Object* black = ObjectCast<Block>(doc->GetHeader()->GetBlock())->GetBlack();

        // EndElem files the finished element, so the order of these calls is the order the tests
        // see: R, P, O, C, K and T on the default layer, then P and R on Notes. The text is number
        // 5 counted from 0, and EveryFlavourReadsBack relies on that position.
        dbif->NewRectangle(FixedRect{P(10, 10).x, P(10, 10).y, P(110, 60).x, P(110, 60).y}, 0, 0);
        Fill(sea.get());
        NoStroke();
        dbif->EndElem(true, false);

        Polygon({{20, 100}, {80, 130}, {150, 105}}, false);
        Stroke(sun.get(), 2);
        dbif->EndElem(true, false);

        dbif->NewEllipse(FixedRect{P(200, 200).x, P(200, 200).y, P(300, 260).x, P(300, 260).y});
        Fill(halfSun.get());
        NoStroke();
        dbif->EndElem(true, false);

        // While the compound path is open, each EndElem adds a polygon to it instead of to the
        // layer. Fill and stroke are set afterwards, once for the compound as a whole, and the
        // third EndElem files it.
        dbif->NewCompositePath();
        Polygon({{300, 10}, {340, 10}, {320, 50}}, true);
        dbif->EndElem(true, false);
        Polygon({{350, 10}, {390, 10}, {370, 50}}, true);
        dbif->EndElem(true, false);
        Fill(black);
        NoStroke();
        dbif->EndElem(true, false);

        // The clipping triangle stays on the stack without being filed while a group is opened
        // above it and receives the two polygons. MakeClipGroup then joins both into one element
        // with the triangle as its first child, which reads as "K(PPP)".
        Polygon({{400, 300}, {500, 300}, {450, 380}}, true);
        NoStroke();
        dbif->NewGroup(false);
        Polygon({{380, 290}, {520, 290}, {520, 320}, {430, 330}}, true);
        Fill(sea.get());
        NoStroke();
        dbif->EndElem(true, false);
        Polygon({{380, 340}, {520, 340}, {470, 400}}, true);
        Fill(sun.get());
        NoStroke();
        dbif->EndElem(true, false);
        dbif->MakeClipGroup();
        dbif->EndElem(true, false);

        // The text is set and fitted at the origin and moved to its place afterwards, so the
        // translation carries the finished column to the point 100, 500.
        DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, F(18));
        DBIFTextAppend(*dbif, 11, "Hello world");
        DBIFFitTextBlock(*dbif, true, true, 0);
        FixedMatrix m;
        MtxSetTranslate(m, P(100, 500).x, P(100, 500).y);
        dbif->Transform(m);
        dbif->EndElem(true, false);

        // From here on elements go to "Notes". It is the second layer with content, and the
        // flavours that have layers must bring back its name.
        dbif->UseLayer("Notes", true, false, true, false);
        Polygon({{50, 600}, {150, 650}, {60, 700}}, true);
        Fill(sea.get());
        NoStroke();
        dbif->EndElem(true, false);

        // A linear graduated fill from the spot colour to black.
        dbif->NewRectangle(FixedRect{P(200, 600).x, P(200, 600).y, P(300, 650).x, P(300, 650).y}, 0, 0);
        // The graduated fill has two colour slots, 1 and 2, which are filled one after the other
        // before the fill is applied. It is the one figure here that the flavours write in
        // different ways.
        dbif->NewTaperedFill(0, 1);
        dbif->Push(sun.get());
        dbif->ApplyColor(1);
        dbif->Push(black);
        dbif->ApplyColor(2);
        dbif->ApplyFill();
        NoStroke();
        dbif->EndElem(true, false);
    }
    // Writes the document as it is at the moment of the call and gives the text back. It can be
    // called several times, once for each flavour or after a change to the document.
    std::string Export(int32_t flavour) {
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        WriteIllustratorFile(doc->GetHeader(), stream.get(), nullptr, nullptr, flavour);
        return stream->text;
    }
    OPtr<DocMan> doc;
    DBIF* dbif = nullptr;
    FixedRect page{};
};

TEST_F(AIRoundTripTest, EveryFlavourReadsBack) {
    BuildDocument();
    // The source is summarised the same way as the results, and its layout is asserted first. A
    // failure there means the document was built wrongly, and the flavours needn't be looked at.
    const roundtrip::Summary source = roundtrip::Summarise(doc->GetHeader());
    using Layers = std::vector<std::pair<std::string, std::string>>;
    // The default layer of a new document has no name of its own.
    ASSERT_EQ(source.layers, (Layers{{"", "RPOC(PP)K(PPP)T"}, {"Notes", "PR"}}));
    const std::pair<int32_t, const char*> flavours[] = {
        {aiflavour::kAI7, "7"},   {aiflavour::kAI5, "5"},   {aiflavour::kPhotoshop3, "Photoshop 3"},
        {aiflavour::kAI3, "3"},   {aiflavour::kAI88, "88"}, {aiflavour::kAI11, "1.1"},
        {aiflavour::kAICB, "clipboard"},
    };
    for (const auto& [code, label] : flavours) {
        const std::string file = Export(code);
        // With AI_DUMP set in the environment each exported file is also written to /tmp under the
        // flavour's label, to be inspected after a failure.
        if (getenv("AI_DUMP"))
            std::ofstream(std::string("/tmp/aidump_") + label + ".ai", std::ios::binary) << file;
        const Read r = ReadAI(file, code == aiflavour::kAICB ? "DataTypeAICB" : "DataTypeEPS");
        // A flavour that isn't read is reported with the start of its file, and the loop goes on
        // with the next one. A fatal assertion would end the test and hide the results of the
        // remaining flavours.
        if (!r.document) {
            ADD_FAILURE() << label << " not read, code " << r.code << "\n" << file.substr(0, 4000);
            continue;
        }
        const roundtrip::Summary back = roundtrip::Summarise(r.header());
        // The writer draws a graduated fill as bands clipped by the path: a
        // clip group of the path and rectangles reads back for it.
        const auto unband = [](const std::string& kinds) {
            // Turns "K(PRRR)" back into "R". At least two rectangles are required after the path,
            // so the document's real clip group, "K(PPP)", isn't touched.
            return std::regex_replace(kinds, std::regex("K\\(PR{2,}\\)"), "R");
        };
        // These two flavours carry layers, so kinds are compared layer by layer. The name is
        // compared where the source has one; the default layer has none, and whatever name it gets
        // in the file is accepted.
        if (code == aiflavour::kAI7 || code == aiflavour::kAI5) {
            ASSERT_EQ(back.layers.size(), source.layers.size()) << label;
            for (size_t i = 0; i < source.layers.size(); ++i) {
                EXPECT_EQ(unband(back.layers[i].second), source.layers[i].second) << label << " layer " << i;
                if (!source.layers[i].first.empty()) {
                    EXPECT_EQ(back.layers[i].first, source.layers[i].first) << label << " layer " << i;
                }
            }
        } else {
            // The flavours without layers put everything on one layer; the
            // old text form comes as a group around the text.
            std::string all, allBack;
            // Without layers the source's strings are joined in order: "RPOC(PP)K(PPP)T" and "PR"
            // become "RPOC(PP)K(PPP)TPR".
            for (const auto& l : source.layers)
                all += l.second;
            for (const auto& l : back.layers)
                allBack += unband(l.second);
            // The document has a single text, so replacing one occurrence of the four characters
            // is enough.
            if (const size_t at = allBack.find("G(T)"); at != std::string::npos)
                allBack.replace(at, 4, "T");
            // Illustrator 88 has no compound paths (they are written as
            // groups), 1.1 neither compound paths nor clipping.
            // 88 writes no bands of a graduated fill (its clip is empty).
            if (code == aiflavour::kAI88)
                all = "RPOG(PP)K(PPP)TP";
            else if (code == aiflavour::kAI11)
                all = "RPOG(PP)PG(PP)TPR";
            EXPECT_EQ(allBack, all) << label;
            // These two end here because their elements no longer pair up with the source by
            // position. The source has 8 top-level elements, the 88 form 7, as the graduated
            // rectangle is absent, and the 1.1 form 9, as the clip group falls apart into a path
            // and a group.
            if (code == aiflavour::kAI11 || code == aiflavour::kAI88)
                continue;
        }
        EXPECT_EQ(back.texts, source.texts) << label;
        for (const char* name : {"Sea", "Sun"})
            EXPECT_NE(std::find(back.colorNames.begin(), back.colorNames.end(), name), back.colorNames.end())
                << label << " " << name;
        ASSERT_EQ(back.bounds.size(), source.bounds.size()) << label;
        // The clipboard form is placed relative to the artwork's bounds.
        const Fixed ox = code == aiflavour::kAICB ? back.bounds[0].x0 - source.bounds[0].x0 : 0;
        const Fixed oy = code == aiflavour::kAICB ? back.bounds[0].y0 - source.bounds[0].y0 : 0;
        for (size_t i = 0; i < source.bounds.size(); ++i) {
            // Number 5 is the text. Its left and upper edge are compared to half a point, and its
            // right and lower edge not at all.
            if (i == 5) {
                // The text's bounds follow the font's metrics: its corner.
                EXPECT_NEAR(FixedToDouble(source.bounds[i].x0 + ox), FixedToDouble(back.bounds[i].x0), 0.5) << label;
                EXPECT_NEAR(FixedToDouble(source.bounds[i].y1 + oy), FixedToDouble(back.bounds[i].y1), 0.5) << label;
                continue;
            }
            const FixedRect& a = source.bounds[i];
            const FixedRect& b = back.bounds[i];
            for (auto [u, v] : {std::pair{a.x0 + ox, b.x0}, {a.y0 + oy, b.y0}, {a.x1 + ox, b.x1}, {a.y1 + oy, b.y1}})
                EXPECT_NEAR(FixedToDouble(u), FixedToDouble(v), 0.01) << label << " element " << i;
        }
    }
}


// --- Files converted by Ghostscript's ps2ai.ps

// A seeded drawing: filled polygons, stroked curves, circles, grey and
// colours, some in clipped groups.
std::string GeneratedDrawing(uint64_t seed) {
    // The seed selects the drawing, so a failure reported with its seed can be looked at again.
    test::SplitMix rng(seed);
    // Round joins: the ink of a stroke lies within half its width of the path.
    std::string ps = "%!PS\n1 setlinejoin\n";
    char line[256];
    // Between 8 and 20 figures, each with its own colour and a line width of at most 6. Later
    // figures may cover earlier ones.
    const int32_t n = static_cast<int32_t>(rng.Int(8, 20));
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f setrgbcolor %.2f setlinewidth newpath\n", rng.Real(0, 1),
                      rng.Real(0, 1), rng.Real(0, 1), rng.Real(0.5, 6));
        ps += line;
        const int64_t kind = rng.Int(0, 2);
        if (kind == 0) {
            // With corners from 40 to 560 and 40 to 740 and at most 3 points of stroke beyond the
            // path, polygons stay inside a page of 612 x 792. Ink off the page would be cut in the
            // rendering and disturb the comparison of bounds and pixels.
            std::snprintf(line, sizeof line, "%.2f %.2f moveto\n", rng.Real(40, 560), rng.Real(40, 740));
            ps += line;
            // Two to seven further corners follow the first, so there are three at least and the
            // closed figure isn't just a line drawn back on itself.
            for (int64_t k = rng.Int(2, 7); k > 0; --k) {
                std::snprintf(line, sizeof line, "%.2f %.2f lineto\n", rng.Real(40, 560), rng.Real(40, 740));
                ps += line;
            }
            ps += rng.Int(0, 1) ? "closepath fill\n" : "closepath stroke\n";
        } else if (kind == 1) {
            // A curve whose control points stay inside its ends' box, so
            // that the control hull is the ink's box.
            const double x0 = rng.Real(40, 300), y0 = rng.Real(40, 400);
            const double x1 = x0 + rng.Real(20, 240), y1 = y0 + rng.Real(20, 300);
            std::snprintf(line, sizeof line, "%.2f %.2f moveto %.2f %.2f %.2f %.2f %.2f %.2f curveto fill\n", x0,
                          y0, x0, y1, x1, y0, x1, y1);
            ps += line;
        } else {
            // The centre keeps 80 from the left and lower page edges and the radius is at most 60,
            // so a circle stays at least 20 inside. On the other sides it reaches 580 of 612 and
            // 760 of 792.
            std::snprintf(line, sizeof line, "%.2f %.2f %.2f 0 360 arc fill\n", rng.Real(80, 520), rng.Real(80, 700),
                          rng.Real(5, 60));
            ps += line;
        }
    }
    return ps + "showpage\n";
}

std::string Ps2Ai(const std::string& ps) {
    namespace fs = std::filesystem;
    // The process number in the folder's name keeps test processes running at the same time out of
    // each other's files.
    const fs::path dir = fs::temp_directory_path() / ("iw-ps2ai-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / "in.ps";
    // The unnamed stream is closed at the end of this statement, which puts the whole file on disk
    // before the tool opens it. A named stream would still be open during the run.
    std::ofstream(in, std::ios::binary) << ps;
    const std::optional<std::string> out = test::RunTool(
        "gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=nullpage -sOutputFile=/dev/null "
        "/usr/share/ghostscript/10.00.0/lib/ps2ai.ps " + in.string());
    fs::remove_all(dir);
    // If the tool gives no output the result is an empty string; the callers notice it because the
    // trailer comment or the rendered pixels are missing.
    return out.value_or("");
}

TEST_F(AIRdrTest, Ps2AiFilesKeepTheirArtworkBounds) {
    // A machine without Ghostscript or its script skips the test instead of failing it. The path
    // includes the version, so another installed version is skipped too.
    if (!test::ToolAvailable("gs") || !std::filesystem::exists("/usr/share/ghostscript/10.00.0/lib/ps2ai.ps"))
        GTEST_SKIP() << "Ghostscript's ps2ai.ps is not installed";
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        const std::string ai = Ps2Ai(GeneratedDrawing(seed));
        ASSERT_NE(ai.find("%%Trailer"), std::string::npos) << seed;
        // The reference is the box of the converted file, not of the original drawing. Differences
        // brought in by the conversion are therefore on both sides and don't count against the
        // reader.
        const test::GhostscriptBox gs = test::RunGhostscriptBBox(ai);
        ASSERT_TRUE(gs.ok && gs.marked) << seed << gs.messages;
        const Read r = ReadAI(ai);
        ASSERT_NE(r.document.get(), nullptr) << seed << " code " << r.code;
        // Starts from the empty rectangle, the neutral value for collecting bounds. A rectangle of
        // zeros would pull the point 0, 0 into the result.
        FixedRect bounds = kEmptyFixedRect;
        r.block()->GetElementBounds(true, true, true, &bounds, nullptr);
        const FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
        // Ghostscript's box is whole pixels at 72 dpi around the ink.
        EXPECT_NEAR(FixedToDouble(bounds.x0 - page.x0), gs.x0, 1.5) << seed;
        EXPECT_NEAR(FixedToDouble(bounds.y0 - page.y0), gs.y0, 1.5) << seed;
        EXPECT_NEAR(FixedToDouble(bounds.x1 - page.x0), gs.x1, 1.5) << seed;
        EXPECT_NEAR(FixedToDouble(bounds.y1 - page.y0), gs.y1, 1.5) << seed;
        EXPECT_FALSE(r.elements().empty()) << seed;
    }
}


// --- Text

TextColumn* FirstText(const Read& r) {
    // Looks at the elements themselves and one level below them, enough for text that comes
    // wrapped in a group. Text nested deeper isn't found and gives null. The column belongs to the
    // document in the Read.
    for (Element* e : r.elements()) {
        if (TextColumn* c = AsTextColumn(e))
            return c;
        for (int16_t i = 0; i < e->GetCount(); ++i)
            if (TextColumn* c = AsTextColumn(e->GetElem(i)))
                return c;
    }
    return nullptr;
}

std::u16string TextOf(TextColumn* column) {
    // The column must not be null, and it must have a text. Closing returns and zero characters
    // are removed as in CollectTexts; returns between paragraphs stay, which the old-style block
    // in TextKinds checks.
    std::u16string chars = column->GetText()->Characters();
    while (!chars.empty() && (chars.back() == u'\r' || chars.back() == 0))
        chars.pop_back();
    return chars;
}

TEST_F(AIRdrTest, TextAttributes) {
    // The attribute operators stand after "TP" and before the string, so they are in force when
    // "Tx" sets the characters. An empty attribute string tests the defaults.
    const auto pointText = [](const std::string& attrs) {
        return AIFile("0 To\n1 0 0 1 100 500 0 Tp\nTP\n" + attrs + "\n(Hi) Tx\nTO\n");
    };
    // The values are raw 16.16 numbers or mode codes. 78643 is 1.2 x 65536 and 52429 is 0.8 x
    // 65536. A leading equal to the size is relative too, with factor 1, whereas 15 for a size of
    // 10 is kept as an absolute 15 points. A horizontal scale of 0 is raised to one per cent, 655.
    const struct {
        const char* label;
        std::string attrs;
        TagId tag;
        int32_t value;
    } cases[] = {
        {"leading 0 is auto: mode", "/_Helvetica 10 Tf 0 0 Tl", tag::kLeadingMode, 2},
        {"leading 0 is auto: 1.2", "/_Helvetica 10 Tf 0 0 Tl", tag::kLeading, 78643},
        {"leading of the size is solid", "/_Helvetica 10 Tf 10 0 Tl", tag::kLeading, kFixedOne},
        {"leading 15 is absolute: mode", "/_Helvetica 10 Tf 15 0 Tl", tag::kLeadingMode, 1},
        {"leading 15 is absolute", "/_Helvetica 10 Tf 15 0 Tl", tag::kLeading, 15 * kFixedOne},
        {"Ta 4 justifies", "4 Ta", tag::kAlignment, 3},
        {"Ta 4 companion", "4 Ta", tag::kFlushZone, 0},
        {"Ta 1 centres", "1 Ta", tag::kAlignment, 2},
        {"Tz 50", "50 Tz", tag::kHorizontalScale, kFixedOne / 2},
        {"Tz 0", "0 Tz", tag::kHorizontalScale, 655},
        {"Ti first indent", "5 10 15 Ti", tag::kFirstIndent, 5 * kFixedOne},
        {"Ti right indent", "5 10 15 Ti", tag::kRightIndent, 15 * kFixedOne},
        {"TW optimum word spacing", "80 100 150 TW", tag::kWordSpaceOpt, kFixedOne},
        {"TC letter spacing minimum", "-10 0 10 TC", tag::kLetterSpaceMin, kFixedOne - kFixedOne / 10},
        // Without "TC" and "TW" letters and words keep their normal spacing.
        {"letter spacing without TC", "", tag::kLetterSpaceOpt, kFixedOne},
        {"word spacing without TW", "", tag::kWordSpaceOpt, kFixedOne},
        {"word spacing minimum without TW", "", tag::kWordSpaceMin, 52429},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(pointText(c.attrs));
        TextColumn* column = FirstText(r);
        ASSERT_NE(column, nullptr) << c.label;
        EXPECT_EQ(TextOf(column), u"Hi") << c.label;
        // The tags of the first character are enough, since one set of attributes applies to the
        // whole string.
        OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
        EXPECT_EQ(GetTagInt(tags.get(), c.tag), c.value) << c.label;
    }
}

// Text along a path goes out as one text object on its path and comes back
// as text on a path with the same characters, path and start.
TEST_F(AIRoundTripTest, TextOnAPathReadsBackAsTextOnAPath) {
    Polygon({{100, 300}, {250, 380}, {400, 300}}, false);
    NoStroke();
    // The path is taken off the stack so that the text column can be made, and is pushed again on
    // top of the column later. DBIFNewTextOnPath finds the two in this order, column below and
    // path above.
    OPtr<Object> path(dbif->PeekFileable(0));
    dbif->Pop(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 3200, 1, F(18));
    DBIFTextAppend(*dbif, 11, "Along a way");
    DBIFFitTextBlock(*dbif, false, true, 0);
    dbif->Push(path.get());
    DBIFNewTextOnPath(*dbif, kIdentityMatrix, 1, 0, true);
    auto* made = ObjectCast<Element>(dbif->PeekFileable(0));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(classid::kTFOnPath));
    // The offset is set on the element itself, in points along the path, before the start point is
    // measured. The measured point thus already includes the 40 points.
    PutTagFixed(made, pathtexttag::kStartOffset, F(40));
    FixedPoint startBefore{};
    ASSERT_TRUE(PathTextHandlePoint(made, kPartPathTextStart, &startBefore));
    const FixedRect pageBefore = page;
    dbif->EndElem(true, false);
    const std::string file = Export(aiflavour::kAI7);
    std::string missing;
    // Everything after the setup is kept just for the failure messages, where the prolog would
    // bury the part that matters.
    const std::string body = file.substr(file.find("%%EndSetup"));
    const Read r = ReadAI(file);
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "A") << body;
    Element* back = r.elements()[0];
    TextColumn* column = AsTextColumn(back);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(TextOf(column), u"Along a way") << body;
    // The start lies 40 points along the path, as it was.
    EXPECT_NEAR(FixedToDouble(GetTagFixed(back, pathtexttag::kStartOffset)), 40, 0.05) << body;
    // The text starts at the same place on its page.
    FixedPoint startAfter{};
    ASSERT_TRUE(PathTextHandlePoint(back, kPartPathTextStart, &startAfter));
    const FixedRect pageAfter = PageGetRect(r.header()->GetPageList()->At(0));
    EXPECT_NEAR(FixedToDouble(startAfter.x - pageAfter.x0), FixedToDouble(startBefore.x - pageBefore.x0), 0.05);
    EXPECT_NEAR(FixedToDouble(startAfter.y - pageAfter.y0), FixedToDouble(startBefore.y - pageBefore.y0), 0.05);
    // The path keeps its three corners (it is kept in the text's own space,
    // which the text's matrix places on the page).
    auto* frame = ObjectCast<Element>(GetTagObject(back, tag::kTextPath));
    ASSERT_NE(frame, nullptr);
    FixedMatrix own = kIdentityMatrix;
    back->GetMatrix(&own, nullptr, true);
    const FixedRect backPage = PageGetRect(r.header()->GetPageList()->At(0));
    const std::pair<double, double> corners[] = {{100, 300}, {250, 380}, {400, 300}};
    auto* line = ObjectCast<Path>(frame);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetPointCount(), 3);
    for (int16_t i = 0; i < 3; ++i) {
        PathPoint p;
        line->AccessPoint(i, &p, true);
        const FixedPoint q = MtxTransformPoint(own, p.anchor.x, p.anchor.y);
        EXPECT_NEAR(FixedToDouble(q.x - backPage.x0), corners[i].first, 0.01) << i;
        EXPECT_NEAR(FixedToDouble(q.y - backPage.y0), corners[i].second, 0.01) << i;
    }
    // A path that shows a stroke comes first as a figure of its own, with
    // the text, in one group.
    Object* black = ObjectCast<Block>(doc->GetHeader()->GetBlock())->GetBlack();
    // The element is already filed in the document, and its path is changed in place: the pointer
    // taken earlier still refers to it. A second export then shows the effect of the stroke alone,
    // with text and path unchanged.
    OPtr<BasicLine> line2(MakeBasicLine(static_cast<Color6*>(black), F(1)));
    auto* ownPath = ObjectCast<Element>(GetTagObject(made, tag::kTextPath));
    ASSERT_NE(ownPath, nullptr);
    ownPath->SetAttr(PropKey(Key::kStroke), line2.get());
    const Read shown = ReadAI(Export(aiflavour::kAI7));
    ASSERT_NE(shown.document.get(), nullptr) << shown.code;
    EXPECT_EQ(KindsOf(shown.elements()), "G(PA)");
}

// Text along a path goes out run by run, each run with its own font and
// size, inside the one text object on the path, and each comes back with
// its own attributes.
TEST_F(AIRoundTripTest, TextOnAPathIsWrittenRunByRun) {
    Polygon({{50, 300}, {300, 420}, {550, 300}}, false);
    NoStroke();
    OPtr<Object> path(dbif->PeekFileable(0));
    dbif->Pop(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 3200, 1, F(18));
    DBIFTextAppend(*dbif, 19, "Small words, larger");
    // "Small words," has 12 characters, so the first range ends just before the space and the
    // second starts with it. The length 32000 reaches past the 19 characters and means up to the
    // end.
    DBIFTextSetRangeFont(*dbif, "Helvetica", F(10), 0, 0, 12, false);
    DBIFTextSetRangeFont(*dbif, "Times", F(14), 0, 12, 32000, false);
    DBIFFitTextBlock(*dbif, false, true, 0);
    dbif->Push(path.get());
    DBIFNewTextOnPath(*dbif, kIdentityMatrix, 1, 0, true);
    auto* made = ObjectCast<Element>(dbif->PeekFileable(0));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(classid::kTFOnPath));
    dbif->EndElem(true, false);
    const std::string file = Export(aiflavour::kAI7);
    std::string body = file.substr(file.find("%%EndSetup"));
    // Carriage returns are dropped so that the patterns below, which end in a line feed, match
    // whatever precedes it.
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = body.find(what); at != std::string::npos; at = body.find(what, at + 1))
            ++n;
        return n;
    };
    // One text object on the path; no fallback text blocks.
    EXPECT_EQ(count("2 To\n"), 1u) << body;
    EXPECT_EQ(count("TO\n"), 1u) << body;
    EXPECT_EQ(count(") t\n"), 0u) << body;
    EXPECT_EQ(count(") Tx\n"), 0u) << body;
    // The small run's font line, its characters, then the large run's.
    const size_t small = body.find(" 10 Tf\n"), large = body.find(" 14 Tf\n");
    ASSERT_NE(small, std::string::npos) << body;
    ASSERT_NE(large, std::string::npos) << body;
    // The glyphs that look the same are gathered into one string.
    const size_t smallText = body.find("(Small words,) TX"), largeText = body.find("larger) TX");
    ASSERT_NE(smallText, std::string::npos) << body;
    EXPECT_LT(small, smallText) << body;
    EXPECT_LT(smallText, large) << body;
    EXPECT_LT(large, largeText) << body;
    EXPECT_EQ(count(") TX\n"), 2u) << body;
    // Goes back from the size to the nearest font name, which begins with "/_", and returns the
    // piece between. The two runs must name different fonts, not merely different sizes.
    const auto fontOn = [&](size_t at) {
        const size_t from = body.rfind("/_", at);
        return body.substr(from, at - from);
    };
    EXPECT_NE(fontOn(small), fontOn(large)) << body;

    const Read r = ReadAI(file);
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "A") << body;
    TextColumn* column = AsTextColumn(r.elements()[0]);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(TextOf(column), u"Small words, larger") << body;
    OPtr<VDict> first(column->GetText()->GetRangeTags(0, 1));
    // Character 14 lies inside "larger", past the space at 12 where the second run begins, so its
    // tags are those of the second font.
    OPtr<VDict> second(column->GetText()->GetRangeTags(14, 1));
    auto* firstFont = ObjectCast<KVXFont>(GetTagObject(first.get(), tag::kFont));
    auto* secondFont = ObjectCast<KVXFont>(GetTagObject(second.get(), tag::kFont));
    ASSERT_NE(firstFont, nullptr);
    ASSERT_NE(secondFont, nullptr);
    EXPECT_EQ(firstFont->GetSize(), F(10));
    EXPECT_EQ(secondFont->GetSize(), F(14));
    EXPECT_NE(PSEmitter::FontPostScriptName(firstFont), PSEmitter::FontPostScriptName(secondFont));
}

// Text longer than its path: the characters that ran past the path's end
// are written after the last run, and the whole line comes back.
TEST_F(AIRoundTripTest, TextPastThePathsEndIsKept) {
    // A path of 60 points can hold just a few characters at 12 points. The text has 31 characters
    // in its first line, then a return and an X, 33 in all.
    Polygon({{100, 300}, {160, 300}}, false);
    NoStroke();
    OPtr<Object> path(dbif->PeekFileable(0));
    dbif->Pop(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 3200, 1, F(18));
    DBIFTextAppend(*dbif, 33, "A line far longer than its path\rX");
    DBIFTextSetRangeFont(*dbif, "Helvetica", F(12), 0, 0, 32000, false);
    DBIFFitTextBlock(*dbif, false, true, 0);
    dbif->Push(path.get());
    DBIFNewTextOnPath(*dbif, kIdentityMatrix, 1, 0, true);
    ASSERT_NE(ObjectCast<Element>(dbif->PeekFileable(0)), nullptr);
    dbif->EndElem(true, false);
    const std::string file = Export(aiflavour::kAI7);
    const std::string body = file.substr(file.find("%%EndSetup"));
    const Read r = ReadAI(file);
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "A") << body;
    TextColumn* column = AsTextColumn(r.elements()[0]);
    ASSERT_NE(column, nullptr);
    // A path carries the first line only.
    EXPECT_EQ(TextOf(column), u"A line far longer than its path") << body;
    // What follows the return belongs to a second line, which a path doesn't carry, so the X must
    // not reach the file either.
    EXPECT_EQ(body.find("(X)"), std::string::npos) << body;
}

// Text inside a path goes out as one text object framed by its path, its
// runs one after the other with their own attributes, and comes back as
// text inside the same path.
TEST_F(AIRoundTripTest, TextInAPathIsOneTextObjectWrittenRunByRun) {
    Polygon({{100, 300}, {300, 300}, {200, 450}}, true);
    NoStroke();
    OPtr<Object> path(dbif->PeekFileable(0));
    dbif->Pop(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 3200, 1, F(18));
    DBIFTextAppend(*dbif, 20, "Inside a tall shape.");
    // The first seven characters are "Inside" and its space. The rest, from the letter a at index
    // 7 to the end, gets 14 points.
    DBIFTextSetRangeFont(*dbif, "Helvetica", F(10), 0, 0, 7, false);
    DBIFTextSetRangeFont(*dbif, "Helvetica", F(14), 0, 7, 32000, false);
    DBIFFitTextBlock(*dbif, false, true, 0);
    dbif->Push(path.get());
    DBIFNewTextInPath(*dbif, kIdentityMatrix, F(18), 1, true);
    auto* made = ObjectCast<Element>(dbif->PeekFileable(0));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(classid::kTextInPath));
    // The lines are composed inside the shape before the export, so that the writer meets text
    // that has been broken into lines. The final comparison then shows that these breaks add no
    // characters.
    ObjectCast<TextBlock>(made)->Recompose(-1, 0);
    dbif->EndElem(true, false);
    const std::string file = Export(aiflavour::kAI7);
    std::string body = file.substr(file.find("%%EndSetup"));
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    // One text object, no text blocks of the fallback form; both sizes.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = body.find(what); at != std::string::npos; at = body.find(what, at + 1))
            ++n;
        return n;
    };
    // "1 To" is text inside a path. The old form with "t" must not appear, and the small run's
    // font line has to come before the large one's.
    EXPECT_EQ(count("1 To\n"), 1u) << body;
    EXPECT_EQ(count("TO\n"), 1u) << body;
    EXPECT_EQ(count(") t\n"), 0u) << body;
    EXPECT_NE(body.find(" 10 Tf\n"), std::string::npos) << body;
    EXPECT_NE(body.find(" 14 Tf\n"), std::string::npos) << body;
    EXPECT_LT(body.find(" 10 Tf\n"), body.find(" 14 Tf\n")) << body;

    const Read r = ReadAI(file);
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "I") << body;
    TextColumn* column = AsTextColumn(r.elements()[0]);
    ASSERT_NE(column, nullptr);
    std::u16string text = TextOf(column);
    // Lines the composer broke come back as the same characters.
    EXPECT_EQ(text, u"Inside a tall shape.") << body;
    OPtr<VDict> small(column->GetText()->GetRangeTags(0, 1));
    // Index 8 is the space after "a" and lies in the second run, one past its first character.
    OPtr<VDict> large(column->GetText()->GetRangeTags(8, 1));
    Object* smallFont = GetTagObject(small.get(), tag::kFont);
    Object* largeFont = GetTagObject(large.get(), tag::kFont);
    ASSERT_NE(smallFont, nullptr);
    ASSERT_NE(largeFont, nullptr);
    EXPECT_EQ(ObjectCast<KVXFont>(smallFont)->GetSize(), F(10));
    EXPECT_EQ(ObjectCast<KVXFont>(largeFont)->GetSize(), F(14));
    // The path keeps its corners on the page.
    FixedRect box{};
    // The corners are 100, 300 and 300, 300 and 200, 450, so the frame's box must be 100 to 300
    // across and 300 to 450 up.
    r.elements()[0]->GetBBox(0, &box);
    const FixedRect backPage = PageGetRect(r.header()->GetPageList()->At(0));
    EXPECT_NEAR(FixedToDouble(box.x0 - backPage.x0), 100, 0.05);
    EXPECT_NEAR(FixedToDouble(box.x1 - backPage.x0), 300, 0.05);
    EXPECT_NEAR(FixedToDouble(box.y0 - backPage.y0), 300, 0.05);
    EXPECT_NEAR(FixedToDouble(box.y1 - backPage.y0), 450, 0.05);
}

// In a CJK edition a vertical text column goes out with "1 Tv" on its text
// path and comes back standing in that path; horizontal text says "0 Tv".
TEST_F(AIRoundTripTest, CjkVerticalAreaTextReadsBackVertical) {
    // The edition has to be on from the making of the column to the end of the read, because
    // writer and reader both depend on it. It is set back before the first check that looks at the
    // result, so a failure there doesn't pass the edition on.
    SetEditionCode(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, F(18));
    DBIFTextAppend(*dbif, 9, "Tate gaki");
    DBIFFitTextBlock(*dbif, true, true, 0);
    auto* column = ObjectCast<Element>(dbif->PeekFileable(0));
    ASSERT_NE(column, nullptr);
    // The column is marked vertical after it was fitted and before it is moved and filed.
    PutTagInt(column, tag::kVertical, 1);
    FixedMatrix m;
    MtxSetTranslate(m, P(300, 600).x, P(300, 600).y);
    dbif->Transform(m);
    dbif->EndElem(true, false);
    std::string file = Export(aiflavour::kAI7);
    const Read r = ReadAI(file);
    SetEditionCode(0);
    file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
    const std::string body = file.substr(file.find("%%EndSetup"));
    EXPECT_NE(body.find(" 0 Tp\n1 Tv\n"), std::string::npos) << body;
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "I") << body;
    EXPECT_EQ(GetTagInt(r.elements()[0], tag::kVertical), 1);
    EXPECT_EQ(TextOf(AsTextColumn(r.elements()[0])), u"Tate gaki");
}

// A horizontal group inside Japanese vertical text goes out as "1 TY" and
// comes back as a group over the same characters; the runs around it stay
// single glyphs.
TEST_F(AIRoundTripTest, CjkHorizontalGroupReadsBackAsAGroup) {
    // Back to the single-byte edition however the test ends.
    struct EditionReset {
        ~EditionReset() { SetEditionCode(0); }
    } reset;
    SetEditionCode(1);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, F(18));
    DBIFTextAppend(*dbif, 9, "Tate12abc");
    OPtr<VDict> group(NewTagSet());
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    // The group covers two characters from index 4, the digits of "Tate12abc".
    DBIFSetTextAttrs(*dbif, nullptr, group.get(), 4, 2);
    DBIFFitTextBlock(*dbif, true, true, 0);
    auto* column = ObjectCast<Element>(dbif->PeekFileable(0));
    ASSERT_NE(column, nullptr);
    PutTagInt(column, tag::kVertical, 1);
    FixedMatrix m;
    MtxSetTranslate(m, P(300, 600).x, P(300, 600).y);
    dbif->Transform(m);
    dbif->EndElem(true, false);
    std::string file = Export(aiflavour::kAI7);
    const Read r = ReadAI(file);
    file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
    const std::string body = file.substr(file.find("%%EndSetup"));
    EXPECT_NE(body.find("1 TY\n"), std::string::npos) << body;
    ASSERT_NE(r.document.get(), nullptr) << r.code << "\n" << body;
    ASSERT_EQ(KindsOf(r.elements()), "I") << body;
    TextColumn* back = AsTextColumn(r.elements()[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TextOf(back), u"Tate12abc");
    // Each of the nine characters is asked separately: 4 and 5 must have mode 2 and the others 1,
    // so a group that grew or shrank by one character is noticed.
    for (int32_t at = 0; at < 9; ++at) {
        OPtr<VDict> tags(back->GetText()->GetRangeTags(at, 1));
        EXPECT_EQ(GetTagInt(tags.get(), tag::kCjkGroupMode), at == 4 || at == 5 ? 2 : 1) << at << "\n" << body;
    }
    SetEditionCode(0);
}

// In the Japanese edition the character frame's amounts (6052, 6044) of a
// paragraph with the frame flag come back as they were written out.
TEST_F(AIRoundTripTest, CjkFrameAmountsSurviveARoundTrip) {
    struct EditionReset {
        ~EditionReset() { SetEditionCode(0); }
    } reset;
    SetEditionCode(1);
    // The amounts a read of "%_0 1 80 60 Xu" keeps: a quarter and a half.
    const Fixed amount2 = FixedMul(kFixedOne * 80 / 100, kFixedOne / 4);
    const Fixed amount1 = FixedMul(kFixedOne * 60 / 100, kFixedOne / 2);
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, F(18));
    DBIFTextAppend(*dbif, 5, "Frame");
    OPtr<VDict> paragraph(NewTagSet());
    PutTagInt(paragraph.get(), tag::kJapaneseJustify, 1);
    PutTagFixed(paragraph.get(), tag::kJapaneseAmount2, amount2);
    PutTagFixed(paragraph.get(), tag::kJapaneseAmount1, amount1);
    // The paragraph tags are given as the second argument and the character tags are null; the
    // length 32000 covers the whole text.
    DBIFSetTextAttrs(*dbif, paragraph.get(), nullptr, 0, 32000);
    DBIFFitTextBlock(*dbif, true, true, 0);
    FixedMatrix m;
    MtxSetTranslate(m, P(100, 500).x, P(100, 500).y);
    dbif->Transform(m);
    dbif->EndElem(true, false);
    std::string file = Export(aiflavour::kAI7);
    EXPECT_NE(file.find("%_0 1 80 60 Xu"), std::string::npos) << file;
    const Read r = ReadAI(file);
    ASSERT_NE(r.document.get(), nullptr) << r.code;
    TextColumn* back = FirstText(r);
    ASSERT_NE(back, nullptr);
    OPtr<VDict> tags(back->GetText()->GetRangeTags(0, 1));
    EXPECT_NEAR(GetTagFixed(tags.get(), tag::kJapaneseAmount2), amount2, 2);
    EXPECT_NEAR(GetTagFixed(tags.get(), tag::kJapaneseAmount1), amount1, 2);
}

// "Tq" hangs the edition's punctuation (the paragraph's hanging set with
// its characters and the full amount), "0 Tq" takes it away.
TEST_F(AIRdrTest, HangingPunctuationIsApplied) {
    // The same text is read with the flag on and off. The string ends in a full stop, a character
    // that hangs, and begins with one that doesn't.
    const auto read = [](const char* flag) {
        return ReadAI(AIFile(std::string("0 To\n1 0 0 1 100 500 0 Tp\nTP\n") + flag + " Tq\n(Hang.) Tx\nTO\n"));
    };
    const Read on = read("1");
    TextColumn* column = FirstText(on);
    ASSERT_NE(column, nullptr);
    OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
    Object* hanging = GetTagObject(tags.get(), tag::kHangingPunctuation);
    ASSERT_NE(hanging, nullptr);
    Fixed amount = 0;
    // The full stop must hang by its full width, an amount of 1, while the lookup for an ordinary
    // letter reports that there is none.
    EXPECT_TRUE(HangingAmountFor(hanging, u'.', &amount));
    EXPECT_EQ(amount, kFixedOne);
    EXPECT_FALSE(HangingAmountFor(hanging, u'H', &amount));
    const Read off = read("0");
    ASSERT_NE(FirstText(off), nullptr);
    OPtr<VDict> none(FirstText(off)->GetText()->GetRangeTags(0, 1));
    EXPECT_EQ(GetTagObject(none.get(), tag::kHangingPunctuation), nullptr);
}

// Area text whose first line was set with more leading than the line is
// high keeps that leading above its first line; a leading within the line's
// height leaves the first line as it is.
TEST_F(AIRdrTest, AreaTextKeepsALargeFirstLeading) {
    // The frame is a rectangle of 300 x 290 that is stroked, so it is kept as the path around the
    // text. The single attribute that changes is the leading, given to 10 point text.
    const auto area = [](const char* leading) {
        return AIFile(std::string("1 To\n1 0 0 1 10 300 0 Tp\n10 300 m\n310 300 L\n310 10 L\n10 10 L\n10 300 L\n") +
                      "S\nTP\n/_Helvetica 10 Tf\n" + leading + " 0 Tl\n(first line) Tx\nTO\n");
    };
    const struct {
        const char* leading;
        int32_t mode;
        // 49152 is 0.75 and 3277 is 0.05 in 16.16, so a leading of 40 gives a first line of 40 x
        // 0.75 + 0.05 = 30.05 points. With 5 nothing is set, which the mode 0 in the table stands
        // for.
        Fixed value;
    } cases[] = {{"40", 1, FixedMul(40 * kFixedOne, 49152) + 3277}, {"5", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leading);
        const Read r = ReadAI(area(c.leading));
        ASSERT_NE(r.document.get(), nullptr) << r.code;
        Element* text = nullptr;
        for (Element* e : r.elements())
            if (e->IsKindOf(classid::kTextInPath))
                text = e;
        ASSERT_NE(text, nullptr) << KindsOf(r.elements());
        if (c.mode == 0) {
            EXPECT_NE(GetTagInt(text, tag::kFirstLeadingMode), 1);  // the default kept
        } else {
            EXPECT_EQ(GetTagInt(text, tag::kFirstLeadingMode), c.mode);
            EXPECT_EQ(GetTagFixed(text, tag::kFirstLeading), c.value);
        }
    }
}

TEST_F(AIRdrTest, TextKinds) {
    const std::string path = "0 0 m\n100 0 L\n200 50 L\nN\n";
    // On a path the characters come from "TX", and those of "Tx" are ignored; a return ends the
    // text, so a later string is dropped as well. In the old-style block each "t" is a line of its
    // own, and a return joins them.
    const struct {
        const char* label;
        std::string body;
        std::string kinds;
        std::u16string text;
    } cases[] = {
        {"point text", "0 To\n1 0 0 1 100 500 0 Tp\nTP\n(one) Tx\n(two) Tx\nTO\n", "T", u"onetwo"},
        {"tab stops", "0 To\n1 0 0 1 100 500 0 Tp\nTP\n0 0 Xb\n0 0 1 72 Xe\n0 0 3 144 Xe\nXB\n(a\\tb) Tx\nTO\n",
         "T", u"a\tb"},
        {"path text keeps TX only", "2 To\n1 0 0 1 0 0 0 Tp\n" + path + "TP\n(a) Tx\n(b) TX\nTO\n", "A", u"b"},
        {"path text stops at a return", "2 To\n1 0 0 1 0 0 0 Tp\n" + path + "TP\n(ab\\rc) TX\n(d) TX\nTO\n", "A",
         u"ab"},
        {"old-style block", "/_Helvetica 12 0 0 0 z\n[1 0 0 1 100 500] e\n(one) t\n(two) t\nT\n", "T",
         u"one\rtwo"},
        {"area text in a filled frame",
         "1 To\n1 0 0 1 10 100 0 Tp\n10 100 m\n110 100 L\n110 10 L\n10 10 L\n10 100 L\nf\nTP\n(in) Tx\nTO\n", "I",
         u"in"},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(AIFile(c.body));
        ASSERT_NE(r.document.get(), nullptr) << c.label << " code " << r.code;
        EXPECT_EQ(KindsOf(r.elements()), c.kinds) << c.label;
        TextColumn* column = FirstText(r);
        ASSERT_NE(column, nullptr) << c.label;
        EXPECT_EQ(TextOf(column), c.text) << c.label;
    }
}

// --- Crop marks and placed art

TEST_F(AIRdrTest, CropMarksOnlyWhenNamed) {
    // Without the crop mark comment there must be no marks, although the file has a bounding box
    // they could be derived from.
    EXPECT_EQ(KindsOf(ReadAI(AIFile("")).elements()), "");
    const Read r = ReadAI(AIFile("", "%AI3_Cropmarks: 100 100 300 400\n"));
    // One group for the marks, four corner groups in it, two lines in each. With the corner at 100
    // the lines begin 9 points outside, at 91, and are 27 long, which gives 64.
    ASSERT_EQ(KindsOf(r.elements()), "G(G(PP)G(PP)G(PP)G(PP))");
    const FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
    Element* marks = r.elements()[0];
    // Bottom left corner: (64..91, 100) and (100, 64..91), 0.5 point wide.
    Element* corner = marks->GetElem(0);
    FixedRect a{}, b{};
    corner->GetElem(0)->GetBBox(0, &a);
    corner->GetElem(1)->GetBBox(0, &b);
    EXPECT_EQ(a.x0 - page.x0, F(64));
    EXPECT_EQ(a.x1 - page.x0, F(91));
    EXPECT_EQ(b.y0 - page.y0, F(64));
    EXPECT_EQ(b.y1 - page.y0, F(91));
    auto* line = ObjectCast<BasicLine>(corner->GetElem(0)->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(line, nullptr);
    LineParams params;
    line->GetLineParams(&params, true);
    EXPECT_EQ(params.width, kFixedOne / 2);
}

// The CJK editions add a centre mark on each side: a line 72 points long
// 18 points outside the side, and one across it from 36 to 12 points out.
TEST_F(AIRdrTest, CJKEditionsAddCentreMarks) {
    // The edition is needed during the read alone and is set back at once; the marks are then
    // ordinary paths that can be measured in any edition.
    SetEditionCode(1);
    const Read r = ReadAI(AIFile("", "%AI3_Cropmarks: 100 100 300 400\n"));
    SetEditionCode(0);
    ASSERT_EQ(KindsOf(r.elements()), "G(G(PP)G(PP)G(PP)G(PP)G(PP)G(PP)G(PP)G(PP))");
    const FixedRect page = PageGetRect(r.header()->GetPageList()->At(0));
    const auto box = [&](Element* e) {
        FixedRect b{};
        e->GetBBox(0, &b);
        return std::array<double, 4>{FixedToDouble(b.x0 - page.x0), FixedToDouble(b.y0 - page.y0),
                                     FixedToDouble(b.x1 - page.x0), FixedToDouble(b.y1 - page.y0)};
    };
    Element* marks = r.elements()[0];
    // Left side (its middle at y 250), right side, top (middle x 200), bottom.
    const std::array<double, 4> want[4][2] = {
        {{82, 214, 82, 286}, {64, 250, 88, 250}},
        {{318, 214, 318, 286}, {312, 250, 336, 250}},
        {{164, 418, 236, 418}, {200, 412, 200, 436}},
        {{164, 82, 236, 82}, {200, 64, 200, 88}},
    };
    for (int side = 0; side < 4; ++side)
        for (int line = 0; line < 2; ++line)
            EXPECT_EQ(box(marks->GetElem(static_cast<int16_t>(4 + side))->GetElem(static_cast<int16_t>(line))),
                      want[side][line])
                << "side " << side << " line " << line;
}

// In the Japanese edition a double-byte font's runs are Shift-JIS, and the
// character frame of "Xu" and the vertical scale of "Tz" become paragraph
// and character tags; the Western edition reads the same bytes as code
// page 1252 and leaves the frame alone.
TEST_F(AIRdrTest, JapaneseTextTakesItsCodePageAndFrame) {
    // The string's bytes are 82 A0, 41 and B1. As Shift-JIS the first two make one character,
    // three characters in all; in code page 1252 each byte is one, which gives four. The same file
    // is read in both editions, so the edition alone makes the difference.
    const std::string file = AIFile(
        "0 To\n1 0 0 1 100 500 0 Tp\nTP\n/_Ryumin-Light-83pv-RKSJ-H 12 Tf\n%_0 1 100 100 Xu\n100 80 Tz\n"
        "(\\202\\240A\\261) Tx\nTO\n");
    // The CJK tags are kept only in the CJK editions: read them there.
    SetEditionCode(1);
    const Read japanese = ReadAI(file);
    TextColumn* column = FirstText(japanese);
    ASSERT_NE(column, nullptr) << japanese.code;
    // Hiragana a, a Latin A, a half-width katakana a.
    EXPECT_EQ(TextOf(column), u"\u3042A\uFF71");
    OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
    // With the flag at 1, operands of 100 mean the whole of the two base amounts, a quarter and a
    // half.
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kJapaneseAmount2), kFixedOne / 4);
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kJapaneseAmount1), kFixedOne / 2);
    EXPECT_EQ(GetTagInt(tags.get(), tag::kJapaneseJustify), 1);
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kCjkVerticalScale), (80 << 16) / 100);  // operand / 100
    SetEditionCode(0);

    const Read western = ReadAI(file);
    column = FirstText(western);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(TextOf(column), u"\u201A\u00A0A\u00B1");
}

// The CJK paragraph options and the run's group mode. The Japanese edition
// takes them from "Xu" (its flag turns on the justification and both
// switches) and from "TY"/"TV" (an upright run inside vertical lines is a
// horizontal group); the other CJK editions give fixed values.
TEST_F(AIRdrTest, CjkOptionsAndGroupModeFromTheirOperators) {
    // Back to the single-byte edition however the test ends.
    struct EditionReset {
        ~EditionReset() { SetEditionCode(0); }
    } reset;
    // One row per edition and operator string. A justify of -1 means that the row has no "Xu" and
    // that the paragraph tags aren't looked at; the group mode is checked in each row.
    struct Case {
        int edition;
        const char* attrs;
        int justify, switches;  // 5923; 6027 and 6035 (-1: no "Xu", not checked)
        Fixed amount1, amount2;  // 6044, 6052 (outside the Japanese edition they read as 0)
        int group;               // 5971 (1 when no mark was read)
    };
    const Fixed one = kFixedOne;
    // With the flag at 0 the percentages stand by themselves: 50 gives one half for the second
    // amount and 25 a quarter for the first. With the flag at 1 they are shares of a quarter and
    // of a half. Group mode 2 needs the Japanese edition and "1 TY", together with "1 Tv" or "1
    // TV".
    const Case cases[] = {
        {1, "%_0 1 100 100 Xu", 1, 1, one / 2, one / 4, 1},
        {1, "%_0 0 50 25 Xu", 0, 0, one / 4, one / 2, 1},
        {2, "%_0 1 100 100 Xu", 0, 1, 0, 0, 1},
        {3, "%_0 0 50 25 Xu", 0, 1, 0, 0, 1},
        {1, "1 Tv\n1 TY 1 TV", -1, -1, 0, 0, 2},
        {1, "1 Tv\n1 TY 0 TV", -1, -1, 0, 0, 2},
        {1, "1 TY 1 TV", -1, -1, 0, 0, 2},
        {1, "1 TY 0 TV", -1, -1, 0, 0, 1},
        {1, "1 Tv\n0 TY 1 TV", -1, -1, 0, 0, 1},
        {2, "1 Tv\n1 TY 1 TV", -1, -1, 0, 0, 1},
        {4, "1 TY", -1, -1, 0, 0, 1},
        {1, "0 Tv", -1, -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The edition changes with each row and is put back at the end of the loop; the guard
        // object above covers the way out through a failed assertion.
        SetEditionCode(c.edition);
        const Read r = ReadAI(AIFile("0 To\n1 0 0 1 100 500 0 Tp\nTP\n/_Ryumin-Light-83pv-RKSJ-H 12 Tf\n" +
                                     std::string(c.attrs) + "\n(AB) Tx\nTO\n"));
        // The CJK tags read back only in a CJK edition.
        TextColumn* column = FirstText(r);
        ASSERT_NE(column, nullptr) << c.attrs << " " << r.code;
        OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
        const std::string what = std::to_string(c.edition) + ": " + c.attrs;
        if (c.justify >= 0) {
            EXPECT_EQ(GetTagInt(tags.get(), tag::kJapaneseJustify), c.justify) << what;
            EXPECT_EQ(GetTagInt(tags.get(), tag::kJapaneseSwitch1), c.switches) << what;
            EXPECT_EQ(GetTagInt(tags.get(), tag::kJapaneseSwitch2), c.switches) << what;
            EXPECT_EQ(GetTagFixed(tags.get(), tag::kJapaneseAmount1), c.amount1) << what;
            EXPECT_EQ(GetTagFixed(tags.get(), tag::kJapaneseAmount2), c.amount2) << what;
            EXPECT_EQ(GetTagInt(tags.get(), tag::kKinsokuMode), 2) << what;
        }
        EXPECT_EQ(GetTagInt(tags.get(), tag::kCjkGroupMode), c.group) << what;
        SetEditionCode(0);
    }
    // The single-byte edition takes the operands and reads the text on.
    const Read western = ReadAI(AIFile("0 To\n1 0 0 1 100 500 0 Tp\nTP\n%_0 1 100 100 Xu\n1 TY 1 TV\n(AB) Tx\nTO\n"));
    ASSERT_NE(FirstText(western), nullptr) << western.code;
    EXPECT_EQ(TextOf(FirstText(western)), u"AB");
}

// Vertical text ("Tv"). A single-byte edition sets it as a line turned a
// quarter clockwise, starting at the text's origin; a CJK edition makes a
// standing column, whose scales and "Td" offset run across its lines.
struct VerticalRead {
    // Keeps the document together with what was taken from it, since the column points into that
    // document. The matrix stays the identity and the tags stay empty if there was no text.
    Read read;
    TextColumn* column = nullptr;
    OPtr<VDict> tags;
    FixedMatrix matrix = kIdentityMatrix;
};
// Reads one point text at 100, 500, which differs between calls just in its attributes or its
// string. The document is stored first, because the column is looked up in the stored copy.
VerticalRead ReadVertical(const std::string& attrs, const std::string& run = "(Hi) Tx") {
    VerticalRead v;
    v.read = ReadAI(AIFile("0 To\n1 0 0 1 100 500 0 Tp\nTP\n" + attrs + "\n" + run + "\nTO\n"));
    v.column = FirstText(v.read);
    if (v.column) {
        v.tags = OPtr<VDict>(v.column->GetText()->GetRangeTags(0, 1));
        v.column->GetMatrix(&v.matrix, nullptr, true);
    }
    return v;
}

TEST_F(AIRdrTest, VerticalPointAndAreaText) {
    // Both texts are read under the same conditions and differ in "1 Tv" alone, so the horizontal
    // one supplies the lengths and the origin for the vertical one.
    const VerticalRead flat = ReadVertical("/_Helvetica 10 Tf");
    const VerticalRead turned = ReadVertical("1 Tv\n/_Helvetica 10 Tf");
    ASSERT_NE(flat.column, nullptr) << flat.read.code;
    ASSERT_NE(turned.column, nullptr) << turned.read.code;
    EXPECT_EQ(TextOf(turned.column), u"Hi");
    // A quarter turn clockwise: the text runs down the page.
    EXPECT_EQ(turned.matrix.a, 0);
    EXPECT_EQ(turned.matrix.b, -kFixedOne);
    EXPECT_EQ(turned.matrix.c, kFixedOne);
    EXPECT_EQ(turned.matrix.d, 0);
    // Turned about the middle of the text's height (ascent 7.5, descent
    // -2.5: 2.5 points above the baseline) and moved back up by as much: the
    // first line's middle runs down from the origin (100, 500).
    FixedRect box{};
    turned.column->GetBBox(0, &box);
    FixedRect flatBox{};
    flat.column->GetBBox(0, &flatBox);
    // The box hangs from the origin, with its top at 500, and is as high as the horizontal text is
    // wide.
    EXPECT_NEAR(FixedToDouble(box.y1), 500, 0.05);
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), FixedToDouble(flatBox.x1 - flatBox.x0), 0.05);
    // The line's middle (2.5 above its baseline) sits on x = 100.
    const FixedPoint middle = MtxTransformPoint(turned.matrix, 0, F(2.5));
    const FixedPoint origin = MtxTransformPoint(flat.matrix, 0, 0);
    EXPECT_NEAR(FixedToDouble(middle.x), FixedToDouble(origin.x), 0.05);
    // The width it was set in stays.
    EXPECT_EQ(GetTagFixed(turned.column, tag::kRowWidth), GetTagFixed(flat.column, tag::kRowWidth));
    // In the single-byte edition the matrix alone does the turning; the column isn't marked as
    // vertical, otherwise the text would be turned a second way.
    EXPECT_EQ(GetTagInt(turned.column, tag::kVertical), 0);

    // Area text in an unpainted frame: lines as long as the frame is high,
    // the first along its right edge, the text running down from its top.
    const Read area = ReadAI(AIFile("1 To\n1 0 0 1 10 300 0 Tp\n1 Tv\n10 300 m\n60 300 L\n60 100 L\n10 100 L\n"
                                    "10 300 L\nn\nTP\n/_Helvetica 10 Tf\n(down) Tx\nTO\n"));
    TextColumn* column = FirstText(area);
    ASSERT_NE(column, nullptr) << area.code;
    EXPECT_EQ(TextOf(column), u"down");
    EXPECT_EQ(GetTagFixed(column, tag::kRowWidth), F(200));
    FixedRect areaBox{};
    column->GetBBox(0, &areaBox);
    EXPECT_NEAR(FixedToDouble(areaBox.x1), 60, 0.05);
    EXPECT_NEAR(FixedToDouble(areaBox.y1), 300, 0.05);
    EXPECT_NEAR(FixedToDouble(areaBox.y0), 100, 0.05);

    // CJK vertical area text keeps its frame as its path and stands in it.
    SetEditionCode(1);
    // The same file as above, but the result is text in a path and not a free column: the frame is
    // kept even though it isn't painted.
    const Read cjk = ReadAI(AIFile("1 To\n1 0 0 1 10 300 0 Tp\n1 Tv\n10 300 m\n60 300 L\n60 100 L\n10 100 L\n"
                                   "10 300 L\nn\nTP\n/_Helvetica 10 Tf\n(down) Tx\nTO\n"));
    SetEditionCode(0);
    ASSERT_NE(cjk.document.get(), nullptr) << cjk.code;
    ASSERT_EQ(KindsOf(cjk.elements()), "I");
    EXPECT_EQ(GetTagInt(cjk.elements()[0], tag::kVertical), 1);
    EXPECT_EQ(TextOf(AsTextColumn(cjk.elements()[0])), u"down");
}

// A frame that only bounds its text gives a column of its width in whole
// points rounded up, so that a line that exactly fits it does not break.
TEST_F(AIRdrTest, UnpaintedRectangleFrameWidthRoundsUp) {
    // The frame is 110.02 - 10 = 100.02 wide, which gives a column of 101. The "n" leaves the
    // frame unpainted, and so the text comes back as a plain column, where the filled frame in
    // TextKinds stays a path.
    const Read r = ReadAI(AIFile("1 To\n1 0 0 1 10 300 0 Tp\n10 300 m\n110.02 300 L\n110.02 270 L\n10 270 L\n"
                                 "10 300 L\nn\nTP\n(wide) Tx\nTO\n"));
    TextColumn* column = FirstText(r);
    ASSERT_NE(column, nullptr) << r.code;
    EXPECT_EQ(KindsOf(r.elements()), "T");
    EXPECT_EQ(GetTagFixed(column, tag::kRowWidth), F(101));
}

TEST_F(AIRdrTest, VerticalTextAttributes) {
    // Rows that are about the characters alone name the vertical tag as a placeholder, and the
    // loop then skips the tag comparison. The other rows check a raw 16.16 value or a mode of the
    // first character.
    const struct {
        const char* label;
        int edition;
        std::string attrs;
        std::string run;
        TagId tag;
        int32_t value;
        std::u16string text;
    } cases[] = {
        // Leading 0 is 1.2 x the size in vertical text (13.2 for 11: the
        // relative 1.2); horizontal text takes 2.4 x 11 rounded, halved: 13.
        {"vertical leading 0", 0, "1 Tv\n/_Helvetica 11 Tf\n0 0 Tl", "(ab) Tx", tag::kLeading, 78643, u"ab"},
        {"vertical leading 0: relative", 0, "1 Tv\n/_Helvetica 11 Tf\n0 0 Tl", "(ab) Tx", tag::kLeadingMode, 2,
         u"ab"},
        {"horizontal leading 0", 0, "/_Helvetica 11 Tf\n0 0 Tl", "(ab) Tx", tag::kLeading, 13 * kFixedOne, u"ab"},
        // Japanese vertical text: a return in an upright run is a line break.
        {"upright return", 1, "1 Tv\n1 TY", "(a\\rb) Tx", tag::kVertical, 0, u"a\u2028b"},
        {"return without TY", 1, "1 Tv\n0 TY", "(a\\rb) Tx", tag::kVertical, 0, u"a\rb"},
        {"upright return, horizontal text", 1, "1 TY", "(a\\rb) Tx", tag::kVertical, 0, u"a\rb"},
        {"upright return, Chinese edition", 3, "1 Tv\n1 TY", "(a\\rb) Tx", tag::kVertical, 0, u"a\rb"},
        // The scales change places in CJK vertical text.
        {"vertical: Tz to the vertical scale", 1, "1 Tv\n50 80 Tz", "(ab) Tx", tag::kCjkVerticalScale,
         kFixedOne / 2, u"ab"},
        {"vertical: second Tz to the horizontal", 1, "1 Tv\n50 80 Tz", "(ab) Tx", tag::kHorizontalScale,
         (80 << 16) / 100, u"ab"},
        {"horizontal: Tz as it is", 1, "50 80 Tz", "(ab) Tx", tag::kHorizontalScale, kFixedOne / 2, u"ab"},
        {"horizontal: second Tz vertical", 1, "50 80 Tz", "(ab) Tx", tag::kCjkVerticalScale, (80 << 16) / 100,
         u"ab"},
        // A single-byte edition keeps the horizontal scale horizontal.
        {"western vertical: Tz", 0, "1 Tv\n50 Tz", "(ab) Tx", tag::kHorizontalScale, kFixedOne / 2, u"ab"},
    };
    for (const auto& c : cases) {
        SetEditionCode(c.edition);
        const VerticalRead v = ReadVertical(c.attrs, c.run);
        // Set back right after the read and before the assertion, which may leave the function.
        SetEditionCode(0);
        ASSERT_NE(v.column, nullptr) << c.label << " code " << v.read.code;
        EXPECT_EQ(TextOf(v.column), c.text) << c.label;
        if (c.tag != tag::kVertical) {
            EXPECT_EQ(GetTagInt(v.tags.get(), c.tag), c.value) << c.label;
        }
    }
}

// CJK vertical point text stands up: width and height change places (half
// the size wider), the origin moves left by the old height and down by the
// ascent, the column is marked vertical; "Td" moves it by x, not y.
TEST_F(AIRdrTest, CjkVerticalPointTextStandsUp) {
    SetEditionCode(1);
    // Four reads in one edition: without and with "1 Tv", each without and with the "Td" offset.
    // Each effect is measured as the difference of two of them, so the defaults of the column
    // don't enter the expected numbers.
    const VerticalRead flat = ReadVertical("/_Helvetica 10 Tf");
    const VerticalRead up = ReadVertical("1 Tv\n/_Helvetica 10 Tf");
    const VerticalRead moved = ReadVertical("1 Tv\n/_Helvetica 10 Tf\n5 7 Td");
    const VerticalRead movedFlat = ReadVertical("/_Helvetica 10 Tf\n5 7 Td");
    SetEditionCode(0);
    ASSERT_NE(flat.column, nullptr);
    ASSERT_NE(up.column, nullptr);
    ASSERT_NE(moved.column, nullptr);
    ASSERT_NE(movedFlat.column, nullptr);
    EXPECT_EQ(GetTagInt(flat.column, tag::kVertical), 0);
    EXPECT_EQ(GetTagInt(up.column, tag::kVertical), 1);
    // (The horizontal column's height then follows its text: the old
    // height is read from the standing column's move.)
    const Fixed width = GetTagFixed(flat.column, tag::kRowWidth);
    // The column moved left by its old height, so the difference of the two x origins gives that
    // height.
    const Fixed height = GetTagFixed(flat.column, tag::kOriginX) - GetTagFixed(up.column, tag::kOriginX);
    EXPECT_GT(height, F(10));
    // The new width is the old height plus half the size, 10 / 2 = 5, and the new height is the
    // old width. The origin goes down by the ascent, 7.5 for 10 point text.
    EXPECT_EQ(GetTagFixed(up.column, tag::kRowWidth), height + F(5));
    EXPECT_EQ(GetTagFixed(up.column, tag::kColumnHeight), width);
    EXPECT_EQ(GetTagFixed(up.column, tag::kOriginY), GetTagFixed(flat.column, tag::kOriginY) - F(7.5));
    // "Td": horizontal text keeps its y, vertical text its x.
    const auto origin = [](const VerticalRead& v) {
        // The origin is taken through the column's matrix, so the move is found whether it is
        // stored in the matrix or in the origin tags.
        return MtxTransformPoint(v.matrix, GetTagFixed(v.column, tag::kOriginX), GetTagFixed(v.column, tag::kOriginY));
    };
    // "5 7 Td" moves horizontal text up by 7 and leaves its x alone, and moves vertical text right
    // by 5 and leaves its y alone. The offset across the lines is the one that counts in each
    // case.
    EXPECT_EQ(origin(movedFlat).x, origin(flat).x);
    EXPECT_EQ(origin(movedFlat).y, origin(flat).y + F(7));
    EXPECT_EQ(origin(moved).x, origin(up).x + F(5));
    EXPECT_EQ(origin(moved).y, origin(up).y);
}

// In the right-to-left editions a right-to-left font's characters are kept
// in the private range and its spaces become no-break spaces; other fonts,
// and every font of the other editions, read their bytes as ANSI.
TEST_F(AIRdrTest, RightToLeftFontsKeepTheirBytesInThePrivateRange) {
    // Two runs in two fonts: the first starts with byte E0 and has a space and a return, the
    // second is plain Latin with a space. Both spaces are needed to show that the change to
    // no-break spaces follows the font.
    const std::string file = AIFile(
        "0 To\n1 0 0 1 100 500 0 Tp\nTP\n/_DejaVuSans 12 Tf\n(\\340b c\\r) Tx\n/_NimbusSans-Regular 12 Tf\n"
        "(d e) Tx\nTO\n");
    // Edition and scripts are switched on for one read and off again before the assertions. The
    // characters are copied out in between, while the settings they were read under are still in
    // force.
    SetRightToLeftEdition(true);
    SetMiddleEastScripts(true, false);
    const Read rtl = ReadAI(file);
    TextColumn* column = FirstText(rtl);
    std::u16string rtlText = column ? TextOf(column) : u"";
    SetMiddleEastScripts(false, false);
    SetRightToLeftEdition(false);
    ASSERT_NE(column, nullptr) << rtl.code;
    // The private characters are the byte plus F100: E0 gives F1E0 and b, 62, gives F162. The
    // return isn't moved, and the second font's letters and space remain as they are.
    EXPECT_EQ(rtlText, (std::u16string{char16_t(0xF1E0), char16_t(0xF162), u'\u00A0', char16_t(0xF163), u'\r', u'd',
                                       u' ', u'e'}));
    const Read western = ReadAI(file);
    column = FirstText(western);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(TextOf(column), u"\u00E0b c\rd e");
}

TEST_F(AIRdrTest, PlacedArt) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("iw-aiplace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string eps = (dir / "logo.eps").string();
    // As with the other files made here, the unnamed stream closes with the statement, so the
    // content is complete when the reader opens it.
    std::ofstream(eps, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 40\n%%EndComments\n"
                                            "0 0 moveto 50 40 lineto stroke\n%%EOF\n";
    const std::string text = (dir / "notes.txt").string();
    std::ofstream(text, std::ios::binary) << "not a picture";
    const std::string tiff = (dir / "photo.tif").string();
    {
        // The offset of the pixels is the size of everything before them, which isn't known until
        // the file is made. So it is made once with offset 0 to learn the size and again with that
        // size; the number's width is fixed and the length stays the same. The 8 grey bytes of the
        // 4 x 2 picture are appended.
        const auto make = [](uint32_t pixelsAt) {
            return test::MakeTiff({{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                   {273, 4, {pixelsAt}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {8}}},
                                  false);
        };
        std::vector<uint8_t> bytes = make(0);
        bytes = make(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), {0, 40, 80, 120, 160, 200, 240, 255});
        std::ofstream(tiff, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    // The matrix leaves the art in place and the box is 50 x 40; the open bracket is completed by
    // each use with a path and the closing part.
    const std::string place = "1 0 0 1 0 0 0 0 50 40 (";
    // Two rows put "setgray" after the placed art. That operator declines a file, as
    // DecliningAndErrors shows, so getting a document proves that the embedded copy between the
    // markers is skipped. A linked raster needs the "XG" line with its path; the image operator
    // alone places nothing.
    const struct {
        const char* label;
        std::string body;
        std::string kinds;
    } cases[] = {
        {"placed EPS", "%%BeginPlace\n" + place + eps + ") `\nsetgray whatever\n%%EndPlace\n", "E"},
        {"placed TIFF", place + tiff + ") `\n", "M"},
        {"linked raster", "%%BeginRaster\n(" + tiff + ") 1 XG\n1 0 0 1 0 0 0 0 50 40 4 2 8 1 0 0 1 0 XI\n"
                          "%%BeginData\nffff setgray\n%%EndData\n%%EndRaster\n",
         "M"},
        {"a missing EPS stays a link", place + "/no/such/folder/art.eps) `\n", "E"},
        {"a missing raster stays a link", "%%BeginRaster\n(/no/such/folder/photo.tif) 0 XG\n"
                                          "1 0 0 1 0 0 0 0 50 40 4 2 8 1 0 0 1 0 XI\n%%EndRaster\n",
         "M"},
        {"raster without XG places nothing", "%%BeginRaster\n1 0 0 1 0 0 0 0 50 40 50 40 8 1 0 0 1 0 XI\n"
                                             "%%BeginData\nffff setgray\n%%EndData\n%%EndRaster\n",
         ""},
    };
    for (const auto& c : cases) {
        const Read r = ReadAI(AIFile(c.body));
        ASSERT_NE(r.document.get(), nullptr) << c.label << " code " << r.code;
        EXPECT_EQ(KindsOf(r.elements()), c.kinds) << c.label;
    }
    // A placed file that is neither EPS nor a picture declines the file, and
    // so does a name that is no regular file (a folder, a device).
    EXPECT_EQ(ReadAI(AIFile(place + text + ") `\n")).document.get(), nullptr);
    // These names exist but aren't regular files. A folder has no content to recognise, and
    // /dev/zero has no end, so an attempt to load it whole would not come back.
    EXPECT_EQ(ReadAI(AIFile(place + dir.string() + ") `\n")).document.get(), nullptr);
    EXPECT_EQ(ReadAI(AIFile(place + "/dev/zero) `\n")).document.get(), nullptr);
    fs::remove_all(dir);
}


// Placed art goes through our writer and back: a placed EPS and a placed
// TIFF read from a file, exported in every flavour that carries them,
// come back as the same kinds of element with the same bounds.
TEST_F(AIRdrTest, PlacedArtRoundTripsThroughTheWriter) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("iw-aiplace-rt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string eps = (dir / "logo.eps").string();
    std::ofstream(eps, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 40\n%%EndComments\n"
                                            "0 0 moveto 50 40 lineto stroke\n%%EOF\n";
    const std::string tiff = (dir / "photo.tif").string();
    {
        // Made twice for the same reason as in PlacedArt: the first pass gives the length that the
        // second writes as the pixels' offset.
        const auto make = [](uint32_t pixelsAt) {
            return test::MakeTiff({{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                   {273, 4, {pixelsAt}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {8}}},
                                  false);
        };
        std::vector<uint8_t> bytes = make(0);
        bytes = make(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), {0, 40, 80, 120, 160, 200, 240, 255});
        std::ofstream(tiff, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    // The EPS lies at 100, 200 and is 50 x 40. The picture's matrix makes a pixel 12.5 wide and 10
    // high with the rows going down from 420, so 4 x 2 pixels cover 300 to 350 and 400 to 420.
    const Read first = ReadAI(AIFile("%%BeginPlace\n1 0 0 1 100 200 0 0 50 40 (" + eps + ") `\n%%EndPlace\n" +
                                     "%%BeginRaster\n(" + tiff + ") 0 XG\n" +
                                     "[12.5 0 0 -10 300 420] 4 2 0 Xh\n[12.5 0 0 -10 300 420] 0 0 4 2 4 2 8 1 0 0 1 0 XI\n"
                                     "%%EndRaster\n"));
    ASSERT_NE(first.document.get(), nullptr) << first.code;
    ASSERT_EQ(KindsOf(first.elements()), "EM");
    std::vector<FixedRect> before;
    // The bounds are taken from the first read, not computed, so the test compares what the writer
    // was given with what came back.
    for (Element* e : first.elements()) {
        FixedRect b{};
        e->GetBBox(0, &b);
        before.push_back(b);
    }
    const std::pair<int32_t, const char*> flavours[] = {{aiflavour::kAI7, "7"}, {aiflavour::kAICB, "clipboard"},
                                                        {aiflavour::kAI5, "5"}};
    for (const auto& [code, label] : flavours) {
        SCOPED_TRACE(label);
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        WriteIllustratorFile(first.document.get(), stream.get(), nullptr, nullptr, code);
        const Read back = ReadAI(stream->text, code == aiflavour::kAICB ? "DataTypeAICB" : "DataTypeEPS");
        ASSERT_NE(back.document.get(), nullptr) << back.code << "\n" << stream->text;
        // Version 5 has no raster references: the image is left out.
        const std::string kinds = KindsOf(back.elements());
        EXPECT_EQ(kinds, code == aiflavour::kAI5 ? "E" : "EM") << stream->text;
        const std::vector<Element*> elements = back.elements();
        // Stops at the shorter list, because version 5 brings back one element instead of two.
        // Index 0 is the EPS and index 1 the picture in both lists.
        for (size_t i = 0; i < elements.size() && i < before.size(); ++i) {
            FixedRect b{};
            elements[i]->GetBBox(0, &b);
            // The links keep their files' full paths.
            if (auto* placed = ObjectCast<Import>(elements[i])) {
                std::string path;
                if (MFile* file = placed->GetLinkedFile())
                    file->GetPath(path);
                EXPECT_EQ(path, i == 0 ? eps : tiff) << i;
            }
            // The clipboard form is placed relative to the artwork's bounds.
            if (code == aiflavour::kAICB)
                continue;
            EXPECT_NEAR(FixedToDouble(b.x0), FixedToDouble(before[i].x0), 0.01) << i;
            EXPECT_NEAR(FixedToDouble(b.y0), FixedToDouble(before[i].y0), 0.01) << i;
            EXPECT_NEAR(FixedToDouble(b.x1), FixedToDouble(before[i].x1), 0.01) << i;
            EXPECT_NEAR(FixedToDouble(b.y1), FixedToDouble(before[i].y1), 0.01) << i;
        }
    }
    fs::remove_all(dir);
}

// A crafted resolution asks for many bands: the count of one interval stays
// within 256 / 5 (and the caps of 1,024 an interval and 32,000 a gradient).
TEST_F(AIRdrTest, GradientBandsAreCapped) {
    // The declared 32 stops are the most that are accepted, and they alternate between no black
    // and full black, so each of the 31 intervals has the greatest change of ink. The resolution
    // of 1000000 in the body asks for as many bands as possible.
    std::string setup = "%AI5_BeginGradient: (Many)\n(Many) 1 32 Bd\n[\n";
    for (int32_t i = 0; i < 32; ++i)
        setup += "0 0 0 " + std::string(i % 2 ? "1" : "0") + " 1 50 " + std::to_string(i * 100 / 31) + " %_Bs\n";
    setup += "BD\n%AI5_EndGradient\n";
    const Read r = ReadAI(AIFile("1000000 Ar Bb 2 (Many) 50 25 0 50 1 0 0 1 0 0 Bg 0 0 m 100 0 L 100 50 L 0 50 L f 0 BB",
                                 "", setup));
    ASSERT_EQ(r.elements().size(), 1u);
    Element* clip = r.elements()[0];
    ASSERT_TRUE(clip->IsKindOf(classid::kClipGroup));
    // The clipping path is a child of the group too and is taken off the count.
    const int32_t shapes = clip->GetCount() - 1;
    // 256 / 5 is 51 in whole numbers, and 31 intervals of 51 make 1581 shapes, well below both
    // larger caps.
    EXPECT_EQ(shapes, 31 * 51);  // the first of them the outer rectangle
    EXPECT_LE(shapes, 31 * 1024);
    EXPECT_LE(shapes, 32000);
}


// A binary EPS: the 30-byte header (C5 D0 D3 C6, then the PostScript
// section's offset and length, little-endian), the PostScript, then a
// preview; the header's section must lie inside the file.
TEST_F(AIRdrTest, BinaryEpsIsReadFromItsPostScriptSection) {
    const std::string ps = AIFile("0 0 m 100 0 L 100 50 L 0 50 L f");
    // Builds the header from the given numbers whether they are true or not. The mark has 4 bytes,
    // the six numbers 24 and the checksum 2, which is why the PostScript begins at 30. The 64 zero
    // bytes at the end stand for the preview and must not be read as part of the section.
    const auto dosEps = [&](uint32_t offset, uint32_t length) {
        std::string bytes = "\xC5\xD0\xD3\xC6";
        for (uint32_t v : {offset, length, 0u, 0u, 0u, 0u})
            for (int32_t i = 0; i < 4; ++i)
                bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        bytes += "\xFF\xFF";  // checksum
        return bytes + ps + std::string(64, '\0');
    };
    EXPECT_EQ(KindsOf(ReadAI(dosEps(30, static_cast<uint32_t>(ps.size()))).elements()), "R");
    // A length that runs past the end of the file declines it, as does an offset past the end
    // further down.
    EXPECT_EQ(ReadAI(dosEps(30, 1000000)).document.get(), nullptr);
    // The section ends before the trailer: the body runs out (declined).
    EXPECT_EQ(ReadAI(dosEps(30, static_cast<uint32_t>(ps.size() - 20))).document.get(), nullptr);
    EXPECT_EQ(ReadAI(dosEps(5000, 10)).document.get(), nullptr);
    // Here the file ends inside the header, one byte after the mark.
    EXPECT_EQ(ReadAI(std::string("\xC5\xD0\xD3\xC6\x1E", 5)).document.get(), nullptr);
}


// The Illustrator operators in plain PostScript, enough to paint what our
// Illustrator 88 export writes.
const char kAIPaintProlog[] = R"(%!PS
/m {moveto} bind def /l {lineto} bind def /L {lineto} bind def
/c {curveto} bind def /C {curveto} bind def
/v {currentpoint 6 2 roll curveto} bind def /V /v load def
/y {2 copy curveto} bind def /Y /y load def
/fillcmyk [0 0 0 1] def /strokecmyk [0 0 0 1] def
/k {4 array astore /fillcmyk exch def} bind def
/K {4 array astore /strokecmyk exch def} bind def
/x {pop pop k} bind def /X {pop pop K} bind def
/g {1 exch sub 0 0 0 4 -1 roll k} bind def /G {1 exch sub 0 0 0 4 -1 roll K} bind def
/dofill {gsave fillcmyk aload pop setcmykcolor fill grestore} bind def
/dostroke {gsave strokecmyk aload pop setcmykcolor stroke grestore} bind def
/clipping false def
/endpath {clipping {clip /clipping false def} if newpath} bind def
/f {closepath dofill endpath} bind def /F {dofill endpath} bind def
/s {closepath dostroke endpath} bind def /S {dostroke endpath} bind def
/b {closepath dofill dostroke endpath} bind def /B {dofill dostroke endpath} bind def
/n {endpath} bind def /N {endpath} bind def
/h {closepath} bind def /H {} bind def /W {/clipping true def} bind def
/q {gsave} bind def /Q {grestore} bind def
/u {} def /U {} def /*u {} def /*U {} def
/w {setlinewidth} bind def /j {setlinejoin} bind def /J {setlinecap} bind def
/M {setmiterlimit} bind def /d {setdash} bind def /i {pop} bind def
/A {pop} def /O {pop} def /R {pop} def /XR {pop} def /D {pop} def
/Ln {pop} def /Lb {10 {pop} repeat} def /LB {} def /Ar {pop} def
/annotatepage {} def
)";

// Ghostscript's rendering of a ps2ai file at 72 dpi against its rendering
// of our own export of the document the reader made of it.
TEST_F(AIRdrTest, Ps2AiFilesRenderAsGhostscriptRendersThem) {
    // The rendering needs both tools in addition to the script, so each of them is looked for
    // before anything is generated.
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert") ||
        !std::filesystem::exists("/usr/share/ghostscript/10.00.0/lib/ps2ai.ps"))
        GTEST_SKIP() << "Ghostscript's ps2ai.ps or ImageMagick is not installed";
    for (uint64_t seed : {11u, 12u, 13u}) {
        const std::string ai = Ps2Ai(GeneratedDrawing(seed));
        const test::RgbImage original = test::RenderPostScriptRGB(ai, 612, 792);
        ASSERT_FALSE(original.pixels.empty()) << seed;
        const Read r = ReadAI(ai);
        ASSERT_NE(r.document.get(), nullptr) << seed;
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        // The 88 form is used because the PostScript definitions above cover its operators. The
        // exported text becomes a program by putting them in front of it.
        WriteIllustratorFile(r.header(), stream.get(), nullptr, nullptr, aiflavour::kAI88);
        std::string program = kAIPaintProlog;
        size_t at = 0;
        const std::string& out = stream->text;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos)
                end = out.size();
            const std::string l = out.substr(at, end - at);
            at = end + 1;
            // The lines that start up and shut down the procedure sets are left out, since the
            // definitions above contain nothing under these names and the program would stop
            // there.
            if (l.find("/initialize") == std::string::npos && l.find("/terminate") == std::string::npos)
                program += l + "\n";
        }
        // Without this the page would be painted but not put out, as the definitions have no page
        // operator of their own.
        program += "showpage\n";
        const test::RgbImage ours = test::RenderPostScriptRGB(program, 612, 792);
        // The loop below reads both pictures with one index, so their sizes have to be equal
        // first.
        ASSERT_EQ(ours.pixels.size(), original.pixels.size()) << seed;
        // Edge pixels differ with the anti-aliasing of curves flattened
        // differently; the pictures agree elsewhere.
        size_t differing = 0;
        for (size_t i = 0; i < ours.pixels.size(); i += 3) {
            // A pixel counts by its worst channel, and a difference of up to 40 out of 255 is let
            // through.
            int32_t worst = 0;
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int32_t(ours.pixels[i + c]) - int32_t(original.pixels[i + c])));
            if (worst > 40)
                ++differing;
        }
        size_t inked = 0;
        for (size_t i = 0; i < original.pixels.size(); i += 3)
            if (original.pixels[i] < 250 || original.pixels[i + 1] < 250 || original.pixels[i + 2] < 250)
                ++inked;
        // A page of 612 x 792 has 484704 pixels. At least a twentieth, 24235, must have ink, and
        // fewer than a hundredth, 4847, may differ. The first limit is needed because two blank
        // pages would agree perfectly.
        EXPECT_GT(inked, original.pixels.size() / 3 / 20) << seed << ": the drawing is nearly empty";
        EXPECT_LT(differing, ours.pixels.size() / 3 / 100) << seed << ": " << differing << " pixels differ of "
                                                           << inked << " inked";
    }
}

// The program's own print of a ps2ai file it opened (the document's print
// job, rendered by Ghostscript at 72 dpi) against Ghostscript's rendering of
// the file itself.
TEST_F(AIRdrTest, Ps2AiFilesPrintAsGhostscriptRendersThem) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert") ||
        !std::filesystem::exists("/usr/share/ghostscript/10.00.0/lib/ps2ai.ps"))
        GTEST_SKIP() << "Ghostscript's ps2ai.ps or ImageMagick is not installed";
    for (uint64_t seed : {21u, 22u}) {
        const std::string ai = Ps2Ai(GeneratedDrawing(seed));
        const test::RgbImage original = test::RenderPostScriptRGB(ai, 612, 792);
        ASSERT_FALSE(original.pixels.empty()) << seed;
        const Read r = ReadAI(ai);
        ASSERT_NE(r.document.get(), nullptr) << seed;
        // The reader gives a bare root object, while printing needs a whole document. The root is
        // bound to a document object, and the manager takes over its content from there.
        OPtr<DocMan> doc(DocMan::Create());
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, nullptr));
        binding->SetRoot(r.document.get());
        doc->TakeContent(binding.get());
        const std::string job = WriteDocumentPrintJob(doc.get());
        // A job without a page operator would be rendered as nothing; this reports it with the
        // start of the job instead of as a difference in size.
        ASSERT_NE(job.find("showpage"), std::string::npos) << seed << job.substr(0, 2000);
        const test::RgbImage printed = test::RenderPostScriptRGB(job, 612, 792);
        doc->Close();
        ASSERT_EQ(printed.pixels.size(), original.pixels.size()) << seed;
        size_t differing = 0, inked = 0;
        for (size_t i = 0; i < printed.pixels.size(); i += 3) {
            int32_t worst = 0;
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int32_t(printed.pixels[i + c]) - int32_t(original.pixels[i + c])));
            // The comparisons give 0 or 1 and are added directly. The limits are the same as in
            // the test before: 40 for a channel and 250 for ink.
            differing += worst > 40;
            inked += original.pixels[i] < 250 || original.pixels[i + 1] < 250 || original.pixels[i + 2] < 250;
        }
        EXPECT_GT(inked, original.pixels.size() / 3 / 20) << seed << ": the drawing is nearly empty";
        // Curves flattened differently move edge pixels only.
        EXPECT_LT(differing, printed.pixels.size() / 3 / 100) << seed << ": " << differing << " pixels differ of "
                                                              << inked << " inked";
    }
}

TEST_F(AIRdrTest, PatternFill) {
    // The pattern is a tile of 10 x 10 with two parts, one that sets the colours and one that
    // draws a triangle.
    const std::string setup =
        "%AI3_BeginPattern: (Dots)\n(Dots) 0 0 10 10 [\n%AI3_Tile\n(0 O 0 R 0.5 g 0 G\n) @\n"
        "(\n0 0 m 5 0 L 5 5 L f\n) &\n] E\n%AI3_EndPattern\n";
    // The name and the fifteen numbers after it belong to "p", which makes the pattern the current
    // fill. The path itself stays a plain path: the tile is kept as its fill and isn't spread out
    // into copies.
    const Read r = ReadAI(AIFile("(Dots) 0 0 1 1 0 0 0 0 0 1 0 0 1 0 0 p 0 0 m 100 0 L 50 50 L f", "", setup));
    ASSERT_NE(r.document.get(), nullptr) << r.code;
    ASSERT_EQ(KindsOf(r.elements()), "P");
    Object* fill = r.elements()[0]->GetAttr(PropKey(Key::kFill));
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->IsKindOf(classid::kTileFill));
}


// A user abort ends the read as a success: the document keeps the elements
// finished before the first check.
TEST_F(AIRdrTest, UserAbortKeepsWhatWasRead) {
    // The abort is latched before the read starts, so the first check inside the reader already
    // finds it. Fewer than three of the three triangles may then be there, but there must be a
    // document.
    LatchUserAbort();
    const Read r = ReadAI(AIFile("0 0 m 10 0 L 5 5 L f 0 0 m 10 0 L 5 9 L f 0 0 m 10 0 L 5 2 L f"));
    ResetUserAbort();
    ASSERT_NE(r.document.get(), nullptr) << r.code;
    EXPECT_LT(r.elements().size(), 3u);
}


// Path text runs from its start offset ("Tp": point index and fraction) to
// the path's end, or as its alignment says.
TEST_F(AIRdrTest, PathTextOffsets) {
    // The two segments are 100 and 50 long, so the whole path measures 150.
    const std::string path = "0 0 m\n100 0 L\n100 50 L\nN\n";
    const struct {
        const char* label;
        std::string attrs;
        double start, end;
    } cases[] = {
        {"from the start", "0 Ta", 0, 150},
        {"from half the first segment", "0 Ta", 50, 150},
        {"justified: the whole path", "3 Ta", 0, 150},
        {"centred at the start", "1 Ta", 50, 50},
    };
    int32_t index = 0;
    for (const auto& c : cases) {
        // The first row starts at point 0 exactly, the others at fraction 0.5 of the first
        // segment, which is 50 points along. Justified text ignores this and takes the whole path
        // from 0 to 150, and centred text has its start and end at the same place, 50.
        const std::string offset = index++ == 0 ? "0" : "0.5";
        const Read r = ReadAI(AIFile("2 To\n1 0 0 1 0 0 " + offset + " Tp\n" + path + "TP\n" + c.attrs +
                                     "\n(abc) TX\nTO\n"));
        ASSERT_EQ(KindsOf(r.elements()), "A") << c.label;
        Element* e = r.elements()[0];
        // The tags are given by number here; the first holds the start and the second the end of
        // the text along the path, in points as 16.16 numbers.
        EXPECT_NEAR(FixedToDouble(GetTagFixed(e, 4948)), c.start, 0.01) << c.label;
        EXPECT_NEAR(FixedToDouble(GetTagFixed(e, 5036)), c.end, 0.01) << c.label;
    }
}

}  // namespace
}  // namespace iw::airdr_test
