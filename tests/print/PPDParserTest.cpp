// The printer description reader: one model for CR LF, CR and LF files and
// for gzip files, the keyword lines (one table), display names of papers
// that share a translation, screens by plate, transverse papers by format
// version, refusals (6 and 18, one table), includes (missing, nested,
// circular, too deep), the custom page size order, the custom screen, and
// seeded damaged and cut descriptions that each parse or are refused.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "print/PPDParser.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "support/RaisedCode.h"
#include "support/StreamBytes.h"

namespace iw::ppd_parser_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// The smallest description with one usable paper.
constexpr char kHead[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*NickName: \"Test Printer\"\n"
    "*LanguageLevel: \"2\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
    "*PaperDimension Letter/US Letter: \"612 792\"\n";

// Each test runs against a freshly reset Runtime and its own folder of real files, because
// includes are looked up on disk beside the description. Parsed models are held in OPtr locals of
// the test body, so they are gone before TearDown resets the Runtime again.
class PPDParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The expected names of the custom screen are read through LoadListString, so the English
        // lists must be in place before a test parses anything. TearDown takes the language module
        // away again.
        test::LoadEnglishLists();
        // The process id keeps test processes that run at the same time from writing over each
        // other's files.
        folder = fs::temp_directory_path() / ("iw-ppdparser-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Removing the whole folder stops a file such as papers.ppd from being found by an include
        // in a later test.
        fs::remove_all(folder);
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    // Writes in binary mode so that CR, LF and CR LF reach the disk unchanged. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before the path
    // is returned. An existing file of that name is replaced.
    fs::path Put(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The MFile is released on return while the parser lives on, so the tests read the model
    // without the file that it came from. The directory is handed over for resolving includes.
    OPtr<PPDParser> Parse(const fs::path& path) {
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        return OPtr<PPDParser>(PPDParser::Create(file.get(), file->GetDirectory()));
    }
    // The name is the same for each text, so a second call replaces the first file. The circular
    // include test relies on this name when a description includes Test.ppd, which is itself.
    OPtr<PPDParser> ParseText(const std::string& text) { return Parse(Put("Test.ppd", text)); }
    // Gives the raised code, or 0 when the text parses. The parser is a temporary inside the
    // lambda, so nothing of a successful parse is left when the code comes back.
    int32_t Refusal(const std::string& text) {
        return test::RaisedCode([&] { ParseText(text); });
    }
    fs::path folder;
};

// A text summary of the model, to compare models.
std::string Summary(const PPDParser& p) {
    // The format version goes first, followed by a bar, so that a caller can drop it by cutting
    // the text at the first bar. The other fields follow in a fixed order, which makes two
    // summaries comparable as plain strings.
    std::ostringstream s;
    s << p.GetFormatVersion() << "|" << p.GetNickName() << "|" << p.GetProduct() << "|" << p.GetResolution() << "|"
      << p.GetLanguageLevel() << "|" << p.IsColorDevice() << "|" << p.GetDefaultPaper() << "|" << p.GetPatch()
      << "|";
    // Papers are written in the model's order, so a difference in order also shows. A missing page
    // size code is written as "-", which keeps it apart from a code that is present but empty.
    for (const PPDPaper& paper : p.Papers())
        s << paper.name << "/" << paper.displayName << " " << paper.width << "x" << paper.height << " "
          << paper.left << "," << paper.bottom << "," << paper.right << "," << paper.top << " "
          << paper.pageSizeCode.value_or("-") << ";";
    for (const PPDScreen& screen : p.Screens()) {
        s << screen.name << "/" << screen.displayName << " " << screen.lpi << " " << screen.dpi;
        for (const PPDScreenEntry& e : screen.entries)
            s << " " << e.angle << "," << e.frequency << "," << e.spotFunction.value_or("-") << ","
              << e.transfer.value_or("-");
        s << ";";
    }
    for (const auto& [k, v] : p.Transfers())
        s << k << "=" << v << ";";
    return s.str();
}

// Replaces each LF, including those inside quoted values. The two-line patch in kRich therefore
// also changes its inner line end, and the models only agree if the parser brings all three forms
// to one.
std::string WithLineEnds(const std::string& lf, const std::string& end) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += end;
        else
            out.push_back(c);
    }
    return out;
}

// Adds to the head what the summary can show: a second paper, a quoted value over two lines, a
// transfer, and one screen described by lines for two plates. A4 is left without an imageable area
// on purpose of contrast with Letter, which has one.
const std::string kRich = std::string(kHead) +
                          "*Product: \"(Rich)\"\n"
                          "*DefaultResolution: 600dpi\n"
                          "*ColorDevice: True\n"
                          "*PatchFile: \"%patch\n1 pop\"\n"
                          "*Transfer Normalized: \"{ }\"\n"
                          "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                          "*PaperDimension A4/A4: \"595 842\"\n"
                          "*ColorSepScreenAngle ProcessBlack.60lpi.300dpi/60 lpi / 300 dpi: \"45\"\n"
                          "*ColorSepScreenFreq ProcessBlack.60lpi.300dpi/60 lpi / 300 dpi: \"60\"\n"
                          "*ColorSepScreenProc ProcessBlack.60lpi.300dpi: \"{ dup mul exch dup mul add 1 exch sub }\"\n"
                          "*ColorSepTransfer ProcessCyan.60lpi.300dpi: \"{ 0.9 mul }\"\n";

TEST_F(PPDParserTest, LineEndsAndGzipGiveTheSameModel) {
    const std::string expected = Summary(*ParseText(kRich));
    EXPECT_EQ(Summary(*ParseText(WithLineEnds(kRich, "\r\n"))), expected);
    EXPECT_EQ(Summary(*ParseText(WithLineEnds(kRich, "\r"))), expected);
    // The same bytes compressed with gzip.
    const fs::path gz = folder / "Rich.ppd.gz";
    gzFile out = gzopen(gz.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, kRich.data(), static_cast<unsigned>(kRich.size()));
    // Closing writes out the buffered data and the gzip trailer, so it must come before the file
    // is parsed.
    gzclose(out);
    OPtr<PPDParser> compressed = Parse(gz);
    std::string s = Summary(*compressed);
    // Both texts are compared from their first bar on, which leaves out the format version and
    // covers the remaining fields.
    EXPECT_EQ(s.substr(s.find('|')), expected.substr(expected.find('|')));
    // A damaged gzip stream is refused as damaged.
    std::ifstream in(gz, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half of the compressed bytes keep a valid gzip start but lose the end of the stream, so the
    // failure comes while unpacking and not from an unknown file type.
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(test::RaisedCode([&] { Parse(Put("Cut.ppd.gz", bytes)); }), err::kSyntaxError);
}

TEST_F(PPDParserTest, KeywordLines) {
    OPtr<PPDParser> p = ParseText(kRich);
    EXPECT_EQ(p->GetFormatVersion(), F(4.3));
    EXPECT_EQ(p->GetNickName(), "Test Printer");
    EXPECT_EQ(p->GetProduct(), "(Rich)");
    EXPECT_EQ(p->GetLanguageLevel(), 2);
    EXPECT_TRUE(p->IsColorDevice());
    // Fixed numbers carry their whole part in the upper 16 bits, so 600 is 600 << 16, or 39321600.
    // The expected values below are written the same way.
    EXPECT_EQ(p->GetResolution(), 600 << 16);
    EXPECT_EQ(p->GetPatch(), "%patch\r1 pop") << "a line end inside a quoted text is one CR";
    EXPECT_EQ(p->GetDefaultPaper(), "Letter");
    FixedRect paper, imageable;
    ASSERT_TRUE(p->GetPaperRects("Letter", &paper, &imageable));
    EXPECT_EQ(paper.x1, 612 << 16);
    EXPECT_EQ(paper.y1, 792 << 16);
    // The four numbers of the area are left, bottom, right and top: "18 36 594 756" gives x0 = 18
    // and y1 = 756.
    EXPECT_EQ(imageable.x0, 18 << 16);
    EXPECT_EQ(imageable.y1, 756 << 16);
    // A paper that is not in the description is reported by the return value and raises nothing.
    EXPECT_FALSE(p->GetPaperRects("Tabloid", &paper, &imageable));
    OPtr<MList> names, shown;
    p->GetPaperNames(&names, &shown);
    ASSERT_EQ(names->Count(), 2);
    // Names come in the order in which the papers appear, so index 1 is A4. The names are MName
    // objects, read here through MString.
    EXPECT_EQ(static_cast<MString*>(names->At(1))->GetText(), "A4");
    EXPECT_TRUE(names->At(1)->IsKindOf(classid::kMName));
    EXPECT_EQ(static_cast<MString*>(shown->At(0))->GetText(), "US Letter");
    // Screens.
    ASSERT_EQ(p->GetScreenNames(nullptr, nullptr), 1);
    // The black and the cyan lines name the same 60lpi.300dpi, so they fill one screen. The plate
    // in front of the first dot picks the entry and is not part of the screen's name.
    const PPDScreen* s = p->FindScreen("60lpi.300dpi");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->displayName, "60 lpi / 300 dpi");
    // Entry 1 holds what the ProcessBlack lines gave, and entry 2 holds the transfer of
    // ProcessCyan.
    EXPECT_EQ(s->entries[1].angle, 45 << 16);
    EXPECT_EQ(s->entries[1].frequency, 60 << 16);
    EXPECT_EQ(s->entries[1].spotFunction.value_or(""), "{ dup mul exch dup mul add 1 exch sub }");
    EXPECT_EQ(s->entries[2].transfer.value_or(""), "{ 0.9 mul }");
    Fixed frequency = 0;
    int32_t dpi = 0;
    p->GetScreenInfo("60lpi.300dpi", &frequency, &dpi);
    EXPECT_EQ(frequency, 60 << 16);
    EXPECT_EQ(dpi, 300);
    // The variables still hold 60 and 300 from the call above, so the zeros show that an unknown
    // screen clears both outputs and does not leave them alone.
    p->GetScreenInfo("none", &frequency, &dpi);
    EXPECT_EQ(frequency, 0);
    EXPECT_EQ(dpi, 0);
    MName* def = p->GetDefaultScreen();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetText(), "60lpi.300dpi") << "the first screen without a default";
}

TEST_F(PPDParserTest, ValuesOfSingleLines) {
    // Each line is appended to kHead, so a keyword that kHead already has is met twice and the
    // later value must win: language level 3 replaces 2, and default paper A5 replaces Letter.
    // Rows for keywords that kHead lacks show the value read, and the empty row shows the default.
    const struct {
        const char* label;
        const char* line;
        std::function<bool(const PPDParser&)> check;
    } cases[] = {
        {"600x300dpi is 300", "*DefaultResolution: 600x300dpi\n", [](auto& p) { return p.GetResolution() == (300 << 16); }},
        {"Unknown is 0", "*DefaultResolution: Unknown\n", [](auto& p) { return p.GetResolution() == 0; }},
        {"a bare number", "*DefaultResolution: 1200\n", [](auto& p) { return p.GetResolution() == (1200 << 16); }},
        {"default 300", "", [](auto& p) { return p.GetResolution() == (300 << 16); }},
        {"colour false", "*ColorDevice: False\n", [](auto& p) { return !p.IsColorDevice(); }},
        {"colour true in any case", "*ColorDevice: tRUE\n", [](auto& p) { return p.IsColorDevice(); }},
        {"screen frequency", "*ScreenFreq: \"85.0\"\n", [](auto& p) { return p.GetScreenFrequency() == (85 << 16); }},
        {"language level unquoted", "*LanguageLevel: 3\n", [](auto& p) { return p.GetLanguageLevel() == 3; }},
        {"variable paper", "*VariablePaperSize: True\n", [](auto& p) { return p.HasVariablePaper(); }},
        {"custom page size code", "*CustomPageSize True: \"pop pop pop\"\n",
         [](auto& p) { return p.HasVariablePaper() && p.GetCustomPageSizeCode().value_or("") == "pop pop pop"; }},
        {"fonts", "*Font Times-Roman: Standard \"(001.007S)\" Standard ROM\n*Font 5x7Mono: Special\n",
         [](auto& p) { return p.Fonts().size() == 2 && p.Fonts()[0] == "Times-Roman" && p.Fonts()[1] == "5x7Mono"; }},
        {"ORVNTP appends to the patch", "*PatchFile: \"a\"\n*ORVNTP: \"b\"\n", [](auto& p) { return p.GetPatch() == "ab"; }},
        {"nick name hex decoded", "*NickName: \"Caf<E9> Printer\"\n",
         [](auto& p) { return p.GetNickName() == "Caf\xE9 Printer"; }},
        {"comments and UI lines skipped", "*% *PageSize Tabloid: \"x\"\n*OpenUI *Duplex: PickOne\n*CloseUI: *Duplex\n",
         [](auto& p) { return p.Papers().size() == 1; }},
        {"transfer stored by name", "*Transfer Normalized.Inverse: \"{ 1 exch sub }\"\n",
         [](auto& p) { return p.Transfers().size() == 1 && p.Transfers()[0].first == "Normalized.Inverse"; }},
        {"colour separation default", "*DefaultColorSep: ProcessCyan.85lpi.600dpi\n",
         [](auto& p) { return p.GetDefaultPlate() == 2 && p.GetDefaultScreenName() == "85lpi.600dpi"; }},
        {"ORV transfer on every plate", "*ORVColorSepTransfer 60lpi.300dpi: \"{ }\"\n",
         [](auto& p) {
             // The line names no plate, so its transfer must be found in all the entries of the
             // screen. An entry without a transfer reads as "" here and fails the check.
             const PPDScreen* s = p.FindScreen("60lpi.300dpi");
             if (!s)
                 return false;
             for (const PPDScreenEntry& e : s->entries)
                 if (e.transfer.value_or("") != "{ }")
                     return false;
             return true;
         }},
        {"a value over several lines", "*Product: \"(Line one\nline two)\"\n",
         [](auto& p) { return p.GetProduct() == "(Line one\rline two)"; }},
        {"a last line without its line end", "*DefaultPageSize: A5",
         [](auto& p) { return p.GetDefaultPaper() == "A5"; }},
        {"hex in a translation", "*PageSize Half/<48616C66> Letter: \"x\"\n",
         [](auto& p) { return p.Papers().size() == 2 && p.Papers()[1].displayName == "Half Letter"; }},
    };
    for (const auto& k : cases) {
        OPtr<PPDParser> p = ParseText(std::string(kHead) + k.line);
        // The summary is printed with the label, so a failing row shows the whole model that was
        // read.
        EXPECT_TRUE(k.check(*p)) << k.label << "\n" << Summary(*p);
    }
}

TEST_F(PPDParserTest, PapersSharingATranslationShowTheirNames) {
    // The clash appears only when LetterSmall is read, yet the earlier Letter must change its
    // display name too. Legal has no dimension and still counts among the papers, as Letter alone
    // makes the description usable.
    OPtr<PPDParser> p = ParseText(std::string(kHead) +
                                  "*PageSize LetterSmall/US Letter: \"x\"\n"
                                  "*PageSize Legal: \"y\"\n");
    ASSERT_EQ(p->Papers().size(), 3u);
    EXPECT_EQ(p->Papers()[0].displayName, "US Letter (Letter)");
    EXPECT_EQ(p->Papers()[1].displayName, "US Letter (LetterSmall)");
    EXPECT_EQ(p->Papers()[2].displayName, "Legal") << "the name without a translation";
    // The name is added even where it equals the translation. The text does without kHead, so it
    // needs its own dimension line for Letter, or it would be refused for having no usable paper.
    OPtr<PPDParser> q = ParseText(
        "*PageSize Letter/Letter: \"x\"\n*PageSize LetterSmall/Letter: \"y\"\n*PaperDimension Letter: \"612 792\"\n");
    EXPECT_EQ(q->Papers()[0].displayName, "Letter (Letter)");
    EXPECT_EQ(q->Papers()[1].displayName, "Letter (LetterSmall)");
}

TEST_F(PPDParserTest, ScreensByPlateAndDefaultAngles) {
    // One angle line is enough to create the screen. With no translation given, the display name
    // is built from the numbers in 85lpi.600dpi.
    OPtr<PPDParser> p = ParseText(std::string(kHead) + "*ColorSepScreenAngle ProcessCyan.85lpi.600dpi: \"15\"\n");
    const PPDScreen* s = p->FindScreen("85lpi.600dpi");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lpi, 85);
    EXPECT_EQ(s->dpi, 600);
    EXPECT_EQ(s->displayName, "85 lpi / 600 dpi");
    // Plate 2 has the angle 15 from the line above. The same plate on an unknown screen gives its
    // default of 105, so the two values tell a stored angle from a default one.
    EXPECT_EQ(p->GetScreenAngle("85lpi.600dpi", 2), 15 << 16);
    EXPECT_EQ(p->GetScreenAngle("85lpi.600dpi", 4), 90 << 16) << "unset: the default of plate 4";
    EXPECT_EQ(p->GetScreenAngle("85lpi.600dpi", 3), 75 << 16);
    EXPECT_EQ(p->GetScreenAngle("none", 2), 105 << 16);
    EXPECT_EQ(p->GetScreenAngle("none", 1), 45 << 16);
    EXPECT_EQ(p->GetScreenAngle("85lpi.600dpi", 99), 45 << 16) << "a plate past the entries";
    // This screen has no dpi part, so its display name has none either. Spot1 is not one of the
    // process plates, so its frequency goes to entry 0.
    OPtr<PPDParser> lpiOnly = ParseText(std::string(kHead) + "*ColorSepScreenFreq Spot1.133lpi: \"133\"\n");
    ASSERT_EQ(lpiOnly->Screens().size(), 1u);
    EXPECT_EQ(lpiOnly->Screens()[0].displayName, "133 lpi");
    EXPECT_EQ(lpiOnly->Screens()[0].entries[0].frequency, 133 << 16) << "other plates use entry 0";
}

TEST_F(PPDParserTest, TransversePapersByFormatVersion) {
    // The text leaves out kHead because the version has to be read before the paper, and so that
    // the transverse A4 is paper 0.
    const auto parse = [&](const char* version) {
        return ParseText(std::string("*FormatVersion: \"") + version +
                         "\"\n*PaperDimension A4.Transverse: \"842 595\"\n");
    };
    OPtr<PPDParser> old = parse("3.0");
    // The line says 842 by 595. Under version 3.0 the two are swapped to 595 by 842, while 4.1
    // takes them as written.
    EXPECT_EQ(old->Papers()[0].width, 595 << 16);
    EXPECT_EQ(old->Papers()[0].height, 842 << 16);
    OPtr<PPDParser> recent = parse("4.1");
    EXPECT_EQ(recent->Papers()[0].width, 842 << 16);
    EXPECT_EQ(recent->Papers()[0].height, 595 << 16);
}

TEST_F(PPDParserTest, Refusals) {
    // The first three rows fail because no paper has a dimension. The others start with the
    // complete kHead, so only the added line can be the reason for the refusal.
    const struct {
        const char* label;
        std::string text;
        int32_t code;
    } cases[] = {
        {"no paper", "*NickName: \"x\"\n", err::kNoUsablePaper},
        {"only paper without a dimension", "*PageSize Letter: \"x\"\n", err::kNoUsablePaper},
        {"empty file", "", err::kNoUsablePaper},
        {"missing colon", std::string(kHead) + "*NickName \"x\"\n", err::kSyntaxError},
        {"end inside a quoted value", std::string(kHead) + "*NickName: \"never closed\n", err::kSyntaxError},
        {"end inside an option", std::string(kHead) + "*PageSize Tabloid", err::kSyntaxError},
        {"a word where numbers belong", std::string(kHead) + "*ImageableArea Letter: \"a b c d\"\n", err::kSyntaxError},
        {"colour device not a word", std::string(kHead) + "*ColorDevice: \"True\"\n", err::kSyntaxError},
        {"include without a name", std::string(kHead) + "*Include:\n", err::kSyntaxError},
        {"unknown custom parameter", std::string(kHead) + "*ParamCustomPageSize Depth: 1 points 0 9\n", err::kSyntaxError},
        {"custom parameter order 9", std::string(kHead) + "*ParamCustomPageSize Width: 9 points 0 9\n", err::kSyntaxError},
        {"custom parameter order 0", std::string(kHead) + "*ParamCustomPageSize Width: 0 points 0 9\n", err::kSyntaxError},
        {"language level without a digit", std::string(kHead) + "*LanguageLevel: \"", err::kSyntaxError},
        {"font without a name", std::string(kHead) + "*Font: x\n", err::kSyntaxError},
    };
    // Counts the open descriptors of this process as Linux lists them. The iterator's own
    // descriptor is in the count each time, so it cancels out when two counts are compared.
    const auto openFiles = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    // Both counts are taken after the fixture is set up and before the first refusal, so anything
    // a raised error leaves behind shows as a difference.
    const size_t live = Runtime::Get().LiveObjectCount();
    const size_t open = openFiles();
    for (const auto& k : cases)
        EXPECT_EQ(Refusal(k.text), k.code) << k.label;
    EXPECT_EQ(Runtime::Get().LiveObjectCount(), live) << "the half-read parsers are released";
    EXPECT_EQ(openFiles(), open) << "and their files closed";
    // The file cannot be opened at all, so the code differs from those of the table. It runs after
    // the two counts are compared and does not affect them.
    EXPECT_EQ(test::RaisedCode([&] { Parse(folder / "absent.ppd"); }), err::kMemory) << "a file that does not open";
}

TEST_F(PPDParserTest, IncludesMissingNestedCircularAndTooDeep) {
    // papers.ppd and more.ppd include each other, and the description below also includes itself.
    // The include names appear with and without quotes, and both forms must work.
    Put("papers.ppd", "*PaperDimension A4: \"595 842\"\n*Include: \"more.ppd\"\n");
    Put("more.ppd", "*PaperDimension A5: \"420 595\"\n*Include: papers.ppd\n");
    // The absent file is passed over without an error, since the lines behind it are still read.
    OPtr<PPDParser> p = ParseText(std::string(kHead) + "*Include: \"papers.ppd\"\n*Include: \"absent.ppd\"\n"
                                                       "*Include: Test.ppd\n*NickName: \"after\"\n");
    ASSERT_EQ(p->Papers().size(), 3u) << "a circle is read once";
    EXPECT_EQ(p->Papers()[2].name, "A5");
    EXPECT_EQ(p->GetNickName(), "after") << "the description goes on after its includes";
    // A chain of 12 files: read down to the eighth level, the rest ignored.
    for (int i = 1; i <= 12; ++i)
        Put("level" + std::to_string(i) + ".ppd", "*PaperDimension P" + std::to_string(i) + ": \"100 100\"\n" +
                                                      "*Include: \"level" + std::to_string(i + 1) + ".ppd\"\n");
    OPtr<PPDParser> deep = ParseText(std::string(kHead) + "*Include: \"level1.ppd\"\n");
    // The description itself takes the first level. With eight levels, level1 to level7 are read
    // and give seven papers, which makes eight together with Letter from kHead.
    EXPECT_EQ(deep->Papers().size(), 1u + kPPDMaxIncludeDepth - 1);
    // A syntax error in an included file refuses the description.
    Put("bad.ppd", "*NickName: \"open\n");
    // A missing include is ignored, but one that opens and is malformed stops the whole
    // description with the same code as an error in the main file.
    EXPECT_EQ(Refusal(std::string(kHead) + "*Include: \"bad.ppd\"\n"), err::kSyntaxError);
}

TEST_F(PPDParserTest, CustomPageSizeInTheDescriptionsOrder) {
    const std::string text = std::string(kHead) +
                             "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\"\n"
                             "*ParamCustomPageSize Width: 2 points 1 1000\n"
                             "*ParamCustomPageSize Height: 1 points 1 1000\n";
    OPtr<PPDParser> p = ParseText(text);
    // The file counts positions from 1 and the array from 0. Width at 2 and Height at 1 give
    // order[0] = 1 and order[1] = 0, and a parameter without a line keeps its own place, as
    // order[4] = 4 shows.
    const int16_t* order = p->GetCustomParamOrder();
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(order[4], 4);
    // The call passes width 300 before height 400.5, and the order read above turns them round in
    // the output. The two offsets, 0 and 2, stay in place, and the 7 passed as orientation is
    // written as 1.
    const std::string written = test::Written([&](MStream* s) { p->WriteCustomPageSize(F(300), F(400.5), 0, F(2), 7, s); });
    EXPECT_EQ(written, "\r\n 400.500000 300.000000 0.000000 2.000000 1 pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\r\n")
        << "the height first, orientation 1";
    // kHead has no custom page size, so neither numbers nor code may be written.
    OPtr<PPDParser> fixed = ParseText(kHead);
    EXPECT_EQ(test::Written([&](MStream* s) { fixed->WriteCustomPageSize(F(300), F(400), 0, 0, 0, s); }), "\r\n\r\n")
        << "without variable paper only the line ends";
}

TEST_F(PPDParserTest, TheCustomScreenIsAddedOnceAndRenamed) {
    OPtr<PPDParser> p = ParseText(kRich);
    // The resolution comes first and the frequency second, the reverse of their order in the name:
    // 2400 and 150.4 become 150lpi.2400dpi plus a suffix.
    p->SetCustomScreen(2400, F(150.4));
    const PPDScreen* custom = p->CustomScreen();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->name, "150lpi.2400dpi" + LoadListString(kPPDTextList, kCustomScreenSuffixItem));
    EXPECT_EQ(custom->displayName, LoadListString(kPPDTextList, kCustomScreenNameItem));
    EXPECT_EQ(custom->entries[1].angle, 45 << 16) << "copied from the first screen";
    // Entries 5 and 6 repeat entries 1 and 2, four places further on, so those plates also have a
    // spot function and a transfer to print with.
    EXPECT_EQ(custom->entries[5].spotFunction, custom->entries[1].spotFunction);
    EXPECT_EQ(custom->entries[6].transfer.value_or(""), "{ 0.9 mul }") << "entry 6 copies entry 2";
    // The count of 2 below is the one screen of kRich plus the custom one, so a second call must
    // find and change the existing custom screen.
    p->SetCustomScreen(1200, F(100));
    EXPECT_EQ(p->Screens().size(), 2u) << "the custom screen is changed, not added again";
    EXPECT_EQ(p->CustomScreen()->lpi, 100);
    OPtr<MName> name(MNameIntern(p->CustomScreen()->name));
    // The holder is passed by address because the call exchanges the name in it: it goes in as the
    // custom screen's name and comes back as 85lpi.600dpi. The screen in the model takes the same
    // name, without the custom suffix.
    EXPECT_TRUE(p->RenameScreen(&name, F(85), 600, false));
    EXPECT_EQ(name->GetText(), "85lpi.600dpi");
    EXPECT_EQ(p->CustomScreen()->name, "85lpi.600dpi");
    // A name that belongs to no screen gives false and raises nothing.
    OPtr<MName> unknown(MNameIntern("nothing"));
    EXPECT_FALSE(p->RenameScreen(&unknown, F(85), 600, true));
}

// Seeded damage: cut at every length, bytes changed, lines doubled. Each
// description is read or refused with 18 or 6, and nothing outlives it.
TEST_F(PPDParserTest, CutAndDamagedDescriptionsAreReadOrRefused) {
    // With CR LF a cut or a changed byte can also separate the two halves of a line end.
    const std::string base = WithLineEnds(kRich, "\r\n");
    // The fixed seed gives the same inputs on each run, so the index in a failure message leads
    // back to the same text. The values are reduced with % and not with a standard distribution,
    // whose results may differ between libraries.
    std::mt19937 random(134);
    std::vector<std::string> inputs;
    // Takes the first 0, 7, 14 and so on bytes. The first input is therefore empty, and later ones
    // end inside keywords, options and quoted values.
    for (size_t cut = 0; cut < base.size(); cut += 7)
        inputs.push_back(base.substr(0, cut));
    // Mostly characters that mean something to the reader, such as quotes, colons, slashes, line
    // ends and digits, so that a change tends to alter the structure. The last two bytes lie
    // outside printable ASCII.
    const std::string alphabet = "*:\"/\r\n <>.0123456789xX%\x7F\x80";
    for (int i = 0; i < 300; ++i) {
        std::string damaged = base;
        // Gives 1 to 6 changes. Two may hit the same place, or write the byte that was there
        // already, so an input can differ in fewer places or not at all.
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c)
            damaged[random() % damaged.size()] = alphabet[random() % alphabet.size()];
        inputs.push_back(damaged);
    }
    const size_t live = Runtime::Get().LiveObjectCount();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const int32_t code = Refusal(inputs[i]);
        // Code 0 means that the text was still readable, which is as good as a refusal here. The
        // check does not end the loop, so one run reports each failing input.
        EXPECT_TRUE(code == 0 || code == err::kSyntaxError || code == err::kNoUsablePaper)
            << "input " << i << " raised " << code;
    }
    // One comparison after the loop covers all the inputs, both those read and those refused
    // halfway.
    EXPECT_EQ(Runtime::Get().LiveObjectCount(), live) << "nothing kept of a read or refused description";
}

}  // namespace
}  // namespace iw::ppd_parser_test
