// The Illustrator export: the sections of every flavour, the header keys,
// numbers and matrices, elements, paint, gradients and patterns; and
// Ghostscript, given a prolog of our own that defines the Illustrator
// operators, as the judge of the geometry.

#include <gtest/gtest.h>

#include "Core/Props/VeltoManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Data.h"
#include "Core/Props/VMpObj.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Object/NewGuard.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "print/AIExport.h"
#include "print/AIWrt.h"
#include "support/CommaLocale.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/GhostscriptBBox.h"
#include "support/ImageFiles.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TagSets.h"
#include "text/content/TextTags.h"

namespace iw::aiexport_test {
namespace {

using testlit::F;

std::time_t FixedClock() {
    return 1798761600;  // 2027-01-01 00:00:00 UTC, a Friday
}

// Whether the text holds the line (the emitter ends its lines in LF, the
// writer's own in CR LF).
bool HasLine(const std::string& text, const std::string& line) {
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const size_t end = at + line.size();
        const bool ends = end == text.size() || text[end] == '\n' || text.compare(end, 2, "\r\n") == 0;
        if (starts && ends)
            return true;
    }
    return false;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The lines of the text, without their CR LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Whether the wanted lines appear in this order, each on a line of its own,
// with only the lines between them that sit between them in the text.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::string* missing) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size()) {
            *missing = w;
            return false;
        }
        ++at;
    }
    return true;
}

// The lines from the first line equal to first up to (without) the first
// following line equal to last.
std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& first,
                                 const std::string& last) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
        if (!in && l == first)
            in = true;
        else if (in && l == last)
            break;
        if (in)
            out.push_back(l);
    }
    return out;
}

class AIExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        setenv("TZ", "UTC", 1);
        tzset();
        SetAIClockForTesting(&FixedClock);
        RegisterPrefs();
        doc = testdoc::NewNativeDocMan();
        block = doc->AccessBlock();
        layer = block->GetDefaultLayer();
        page = PageGetRect(doc->GetPageList()->At(0));
    }
    void TearDown() override {
        SetAIClockForTesting(nullptr);
        ResetUserAbort();
        if (doc && !doc->IsClosed())
            doc->Close();
        doc = nullptr;
        Runtime::Get().Reset();
    }
    std::string Export(int32_t code, Object* pageRecord = nullptr) {
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        WriteIllustratorFile(doc->GetHeader(), stream.get(), nullptr, pageRecord, code);
        return stream->text;
    }
    std::string ExportType(const char* type) {
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        OPtr<AIWrt> writer(NewAIWrt());
        writer->Write(MNameIntern(type), stream.get(), doc->GetHeader(), nullptr, nullptr);
        return stream->text;
    }
    // A rectangle at (x, y) of the page's corner, w x h points.
    OPtr<Path> Rect(double x, double y, double w, double h, uint16_t k = 65535) {
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 0, 0, k));
        return OPtr<Path>(testdoc::FilledRect(
            FixedRect{page.x0 + F(x), page.y0 + F(y), page.x0 + F(x + w), page.y0 + F(y + h)}, ink.get()));
    }
    void Stroke(Element* e, double width) {
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 0, 0, 65535));
        OPtr<BasicLine> line(MakeBasicLine(ink.get(), F(width)));
        e->SetAttr(PropKey(Key::kStroke), line.get());
    }
    void Add(Element* e) { e->AddTo(layer, kAppendIndex); }
    OPtr<DocMan> doc;
    Block* block = nullptr;
    Layer* layer = nullptr;
    FixedRect page{};
};

// --- Flavours and sections

TEST_F(AIExportTest, DataTypesChooseTheirFlavour) {
    const std::pair<const char*, int32_t> table[] = {
        {"DataTypeIllustrator7", 0}, {"DataTypeIllustrator5", 1},  {"DataTypePhotoshop3", 2},
        {"DataTypeAICB", 6},         {"DataTypeIllustrator3", 3},  {"DataTypeIllustrator3E", 3},
        {"DataTypeIllustrator88", 4}, {"DataTypeIllustrator11", 5}, {"DataTypeSomethingElse", 5},
        {"", 5},                     {"dataTypeIllustrator7", 5},
    };
    for (const auto& [type, code] : table)
        EXPECT_EQ(AIFlavourForDataType(type), code) << type;
    Add(Rect(10, 10, 20, 20).get());
    // The writer's flags and its output follow the same table.
    OPtr<AIWrt> writer(NewAIWrt());
    EXPECT_EQ(writer->GetFlags(MNameIntern("DataTypeIllustrator7")), 3);
    EXPECT_EQ(writer->GetFlags(MNameIntern("DataTypeIllustrator5")), 2);
    // The file dialogs ask through the manager base: the same flags.
    EXPECT_EQ(static_cast<VeltoManager*>(writer.get())->GetFlags(MNameIntern("DataTypeIllustrator7")), 3);
    EXPECT_TRUE(writer->IsAvailable());
    EXPECT_EQ(ExportType("DataTypeIllustrator11").rfind("%!PS-Adobe-2.0\r\n", 0), 0u);
    EXPECT_NE(ExportType("NoSuchType").find("%%DocumentProcSets: Adobe_Illustrator_1.1 1 0"), std::string::npos);
}

struct FlavourSections {
    int32_t code;
    std::vector<std::string> header, prolog, trailer;
};

// The sections of an empty document as each flavour writes them, line by
// line (the keys of the header filled for a Letter page).
std::vector<FlavourSections> SectionTable() {
    const std::vector<std::string> common = {"%%Creator: Inkwright", "%%Title: (Untitled)",
                                             "%%CreationDate: (Fri Jan  1 00:00:00 2027 )",
                                             "%%DocumentProcessColors: Black"};
    auto with = [&](std::string first, std::vector<std::string> rest) {
        std::vector<std::string> v = {std::move(first)};
        v.insert(v.end(), common.begin(), common.end());
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    const std::vector<std::string> ai5Tail = {"%%+ procset Adobe_screens_AI5 1.0 0", "%%BoundingBox: 306 396 306 396",
                                              "%AI3_TemplateBox: 306 396 306 396", "%AI3_TileBox: 30 31 582 761",
                                              "%AI3_DocumentPreview: None", "%AI3_ColorUsage: Color"};
    std::vector<FlavourSections> t;
    {
        FlavourSections f{0, with("%!PS-Adobe-3.0", {"%%DocumentNeededResources: procset procset Adobe_level2_AI5 1.2 0",
                                                      "%%+ procset Adobe_typography_AI5 1.0 1",
                                                      "%%+ procset Adobe_ColorImage_AI6 1.1 0",
                                                      "%%+ procset Adobe_Illustrator_AI5 1.2 0",
                                                      "%%+ procset Adobe_cshow 2.0 8"}),
                          {}, {}};
        f.header.insert(f.header.end(), ai5Tail.begin(), ai5Tail.end());
        f.header.insert(f.header.end(), {"%AI7_ImageSettings: 0", "%AI5_ArtSize: 612 792", "%AI5_ArtFlags: 0 0 0 1 0 0",
                                         "%AI5_TargetResolution: 300", "%AI5_RulerUnits: 2", "%AI5_FileFormat 3"});
        f.prolog = {"%%EndComments", "%%BeginProlog", "%%IncludeResource: procset procset Adobe_level2_AI5 1.2 0",
                    "%%IncludeResource: Adobe_typography_AI5 1.0 1", "%%IncludeResource: Adobe_ColorImage_AI6 1.1 0",
                    "%%IncludeResource: Adobe_Illustrator_AI5 1.2 0", "%%IncludeResource: Adobe_cshow 2.0 8",
                    "%%IncludeResource: procset Adobe_screens_AI5 1.0 0", "%%EndProlog", "%%BeginSetup",
                    "Adobe_level2_AI5 /initialize get exec", "Adobe_cshow /initialize get exec",
                    "Adobe_IllustratorA_AI5_vars Adobe_IllustratorA_AI5 Adobe_typography_AI5 /initialize get exec",
                    "Adobe_ColorImage_AI6 /initialize get exec", "Adobe_screens_AI5 /initialize get exec",
                    "Adobe_IllustratorA_AI5 /initialize get exec", "%%EndSetup"};
        f.trailer = {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                     "Adobe_IllustratorA_AI5 /terminate get exec", "Adobe_screens_AI5 /terminate get exec",
                     "Adobe_ColorImage_AI6 /terminate get exec", "Adobe_typography_AI5 /terminate get exec",
                     "Adobe_cshow /terminate get exec", "Adobe_level2_AI5 /terminate get exec", "%%EOF"};
        t.push_back(f);
    }
    {
        FlavourSections f{1, with("%!PS-Adobe-3.0", {"%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0",
                                                      "%%+ procset Adobe_IllustratorA_AI5 1.0 0",
                                                      "%%+ procset Adobe_typography_AI5 1.0 0"}),
                          {}, {}};
        f.header.insert(f.header.end(), ai5Tail.begin(), ai5Tail.end());
        f.header.insert(f.header.end(), {"%AI5_ArtSize: 612 792", "%AI5_ArtFlags: 0 0 0 1 0 0",
                                         "%AI5_TargetResolution: 300", "%AI5_RulerUnits: 2", "%AI5_FileFormat 1.1"});
        f.prolog = {"%%EndComments", "%%BeginProlog", "%%IncludeResource: procset Adobe_level2_AI5 1.0 0",
                    "%%IncludeResource: procset Adobe_IllustratorA_AI5 1.0 0",
                    "%%IncludeResource: procset Adobe_typography_AI5 1.0 0",
                    "%%IncludeResource: procset Adobe_screens_AI5 1.0 0", "%%EndProlog", "%%BeginSetup",
                    "Adobe_level2_AI5 /initialize get exec",
                    "Adobe_IllustratorA_AI5_vars Adobe_IllustratorA_AI5 Adobe_typography_AI5 /initialize get exec",
                    "Adobe_screens_AI5 /initialize get exec", "Adobe_IllustratorA_AI5 /initialize get exec",
                    "%%EndSetup"};
        f.trailer = {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                     "Adobe_IllustratorA_AI5 /terminate get exec", "Adobe_screens_AI5 /terminate get exec",
                     "Adobe_typography_AI5 /terminate get exec", "Adobe_level2_AI5 /terminate get exec", "%%EOF"};
        t.push_back(f);
    }
    for (int32_t code : {2, 3}) {
        FlavourSections f{code,
                          with("%!PS-Adobe-3.0",
                               {"%%DocumentNeededResources: procset Adobe_packedarray 2.0 0",
                                "%%+ procset Adobe_cmykcolor 1.1 0", "%%+ procset Adobe_cshow 1.1 0",
                                "%%+ procset Adobe_customcolor 1.0 0", "%%+ procset Adobe_typography_AI3 1.0 0",
                                "%%+ procset Adobe_IllustratorA_AI3 1.0 0", "%%+ procset Adobe_pattern_AI3 1.0 0",
                                "%%+ procset Adobe_Illustrator88 1.0 0", "%%BoundingBox: 306 396 306 396",
                                "%AI3_TemplateBox: 306 396 306 396", "%AI3_TileBox: 30 31 582 761",
                                "%AI3_DocumentPreview: None", "%%PageOrigin:0 0", "%%AI3_PaperRect:0 792 612 0",
                                "%%AI3_Margin:0 0 0 0", "%%ColorUsage: Color"}),
                          {}, {}};
        f.prolog = {"%%EndComments", "%%BeginProlog", "%%IncludeResource: procset Adobe_packedarray 2.0 0",
                    "Adobe_packedarray /initialize get exec", "%%IncludeResource: procset Adobe_cmykcolor 1.1 0",
                    "%%IncludeResource: procset Adobe_cshow 1.1 0", "%%IncludeResource: procset Adobe_customcolor 1.0 0",
                    "%%IncludeResource: procset Adobe_typography_AI3 1.0 0",
                    "%%IncludeResource: procset Adobe_IllustratorA_AI3 1.0 0",
                    "%%IncludeResource: procset Adobe_pattern_AI3 1.0 0",
                    "%%IncludeResource: procset Adobe_Illustrator88 1.0 0", "%%EndProlog", "%%BeginSetup",
                    "Adobe_cmykcolor /initialize get exec", "Adobe_cshow /initialize get exec",
                    "Adobe_customcolor /initialize get exec", "Adobe_typography_AI3 /initialize get exec",
                    "Adobe_IllustratorA_AI3 /initialize get exec", "Adobe_pattern_AI3 /initialize get exec",
                    "Adobe_Illustrator88 /initialize get exec", "%%EndSetup"};
        f.trailer = {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                     "Adobe_Illustrator88 /terminate get exec", "Adobe_pattern_AI3 /terminate get exec",
                     "Adobe_IllustratorA_AI3 /terminate get exec", "Adobe_typography_AI3 /terminate get exec",
                     "Adobe_customcolor /terminate get exec", "Adobe_cshow /terminate get exec",
                     "Adobe_cmykcolor /terminate get exec", "Adobe_packedarray /terminate get exec", "%%EOF"};
        t.push_back(f);
    }
    t.push_back(FlavourSections{
        4,
        with("%!PS-Adobe-2.0",
             {"%%DocumentProcSets: Adobe_packedarray 1.0 0", "%%DocumentProcSets: Adobe_cmykcolor 1.1 0",
              "%%DocumentProcSets: Adobe_cshow 1.1 0", "%%DocumentProcSets: Adobe_customcolor 1.0 0",
              "%%DocumentProcSets: Adobe_Illustrator881 1.19 0", "%%BoundingBox:306 396 306 396",
              "%%TemplateBox:306 396 306 396", "%%TileBox:30 31 582 761", "%%DocumentPreview: None",
              "%%PageOrigin:0 0", "%%ColorUsage: Color"}),
        {"%%EndComments", "%%EndProlog", "%%BeginSetup", "Adobe_packedarray /initialize get exec",
         "Adobe_cmykcolor /initialize get exec", "Adobe_cshow /initialize get exec",
         "Adobe_customcolor /initialize get exec", "Adobe_Illustrator881 /initialize get exec", "%%EndSetup"},
        {"%%PageTrailer", "%%Trailer", "Adobe_Illustrator881 /terminate get exec", "Adobe_customcolor /terminate get exec",
         "Adobe_cshow /terminate get exec", "Adobe_cmykcolor /terminate get exec",
         "Adobe_packedarray /terminate get exec", "%%EOF"}});
    t.push_back(FlavourSections{
        5,
        with("%!PS-Adobe-2.0", {"%%DocumentProcSets: Adobe_Illustrator_1.1 1 0", "%%BoundingBox:306 396 306 396",
                                "%%TemplateBox:306 396 306 396", "%%TileBox:30 31 582 761", "%%PageOrigin:0 0",
                                "%%DocumentPreview: None"}),
        {"%%EndComments", "%%EndProlog", "%%BeginSetup", "Adobe_Illustrator_1.1 begin", "%%EndSetup"},
        {"%%Trailer", "_E end", "%%EOF"}});
    return t;
}

TEST_F(AIExportTest, EachFlavourWritesItsSectionsLineForLine) {
    // An element placed and taken away again: the document is empty.
    OPtr<Path> gone = Rect(10, 10, 10, 10);
    Add(gone.get());
    layer->RemoveElem(gone.get());
    for (const FlavourSections& f : SectionTable()) {
        SCOPED_TRACE(f.code);
        const std::string out = Export(f.code);
        const std::vector<std::string> lines = Lines(out);
        ASSERT_GE(lines.size(), f.header.size());
        // The header and the prolog are whole; nothing between them but the
        // colour and font comments (none in an empty document).
        const std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(f.header.size()));
        EXPECT_EQ(head, f.header);
        const std::vector<std::string> prolog = Between(lines, "%%EndComments", "%%EndSetup");
        std::vector<std::string> expected(f.prolog.begin(), f.prolog.end() - 1);
        EXPECT_EQ(prolog, expected);
        const std::vector<std::string> tail(lines.end() - static_cast<long>(f.trailer.size()), lines.end());
        EXPECT_EQ(tail, f.trailer);
        // The writer's lines end in CR LF.
        EXPECT_EQ(Count(out.substr(0, out.find("%%EndSetup")), "\n"), Count(out.substr(0, out.find("%%EndSetup")), "\r\n"));
    }
}

TEST_F(AIExportTest, TheClipboardFormWithoutRGBPasteWritesTheShortProlog) {
    SetPrefByName("Photoshop4RGBPaste", "No");
    Add(Rect(10, 10, 50, 20).get());
    const std::vector<std::string> lines = Lines(Export(aiflavour::kAICB));
    std::string missing;
    EXPECT_TRUE(InOrder(lines,
                        {"%!PS-Adobe-3.0", "%%DocumentProcessColors: Black", "%AI5_FileFormat 1.1", "%%BoundingBox: 0 0 50 20",
                         "%%EndComments", "%%BeginProlog", "/z {0 To Ta pop pop Tf} def",
                         "/e {aload pop 0 Tp TP 0 Tr} def", "/a {aload pop 0 Tp TP 1 Tr} def",
                         "/r {aload pop 0 Tp TP 2 Tr} def", "/t {Tx pop} def", "/T {TO} def", "%%EndProlog",
                         "%%BeginSetup", "%%EndSetup", "%%Trailer", "%%EOF"},
                        &missing))
        << missing;
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("IncludeResource"), std::string::npos);
        EXPECT_EQ(l.find("/terminate"), std::string::npos);
    }
    // The artwork starts at its own corner: the rectangle's first point is 0 0.
    EXPECT_TRUE(InOrder(lines, {"0 0 m", "50 0 L", "50 20 L", "0 20 L", "0 0 L"}, &missing)) << missing;
    SetPrefByName("Photoshop4RGBPaste", "Yes");
    const std::string full = Export(aiflavour::kAICB);
    EXPECT_NE(full.find("%%IncludeResource: procset Adobe_Illustrator88 1.0 0"), std::string::npos);
}

TEST_F(AIExportTest, HeaderKeysTakeTheBoundsTheClockAndTheLayerNames) {
    Add(Rect(10.2, 20.7, 100.1, 50.1).get());
    OPtr<Layer> odd(NewLayer(kLayerVisible | kLayerForeground, NewMString("a(b)\\c")));
    block->GetLayerList()->Append(odd.get());
    const std::string out = Export(0);
    // Left and bottom rounded down, right and top up, relative to the page.
    EXPECT_NE(out.find("\r\n%%BoundingBox: 10 20 111 71\r\n"), std::string::npos) << out.substr(0, 600);
    EXPECT_NE(out.find("%%CreationDate: (Fri Jan  1 00:00:00 2027 )\r\n"), std::string::npos);
    EXPECT_NE(out.find("(a\\(b\\)\\\\c) Ln\r\n"), std::string::npos);
    EXPECT_NE(out.find("1 1 1 1 0 0 0 79 128 255 Lb"), std::string::npos);
    // Flavour 3 announces a named layer instead.
    EXPECT_NE(Export(3).find("%%IW3_Note: (a\\(b\\)\\\\c) FL"), std::string::npos);
}

// --- Numbers and matrices

TEST(AIExportValues, NumbersAndMatricesAreWrittenInTheirShortestForm) {
    const std::pair<Fixed, const char*> numbers[] = {
        {F(12.5), "12.5 "}, {F(3), "3 "}, {-F(0.25), "-0.25 "}, {0, "0 "}, {1, "0 "}, {4, "0.0001 "},
        {F(1296), "1296 "}, {-F(32767), "-32767 "}, {F(0.125), "0.125 "}, {-1, "0 "},
    };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(FormatAINumber(value), text) << value;
    FixedMatrix m{};
    MtxSetValues(m, 0, kFixedOne, -kFixedOne, 0, F(10), F(20));
    EXPECT_EQ(FormatAIMatrix(m), "[0 1 -1 0 10 20]");
    MtxSetValues(m, 0, 0, 0, F(2), 0, 0);
    EXPECT_EQ(SanitizeAIMatrix(m).a, 66);
    EXPECT_EQ(SanitizeAIMatrix(m).d, F(2));
    MtxSetValues(m, 5, -7, 0, F(1), 0, 0);
    const FixedMatrix s = SanitizeAIMatrix(m);
    EXPECT_EQ(s.a, 66);
    EXPECT_EQ(s.b, -66);
    EXPECT_EQ(s.c, 0);
    MtxSetValues(m, F(1), 0, 0, 0, 0, 0);
    EXPECT_EQ(SanitizeAIMatrix(m).d, 66);
    // Seeded values against the reading of the text: four decimals, the
    // shortest form, one blank.
    std::mt19937 random(141);
    std::uniform_int_distribution<int32_t> any(-0x7FFFFFFF, 0x7FFFFFFF);
    for (int i = 0; i < 2000; ++i) {
        const Fixed v = any(random);
        const std::string t = FormatAINumber(v);
        ASSERT_EQ(t.back(), ' ');
        const double read = std::stod(t);
        EXPECT_NEAR(read, v / 65536.0, 0.00005 + 1e-9) << t;
        EXPECT_NE(t.find(".") == std::string::npos ? '1' : t[t.size() - 2], '0') << t;
    }
}

TEST_F(AIExportTest, NumbersIgnoreADecimalCommaLocale) {
    test::CommaLocaleScope comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.Reason();
    EXPECT_EQ(FormatAINumber(F(0.5)), "0.5 ");
    FixedMatrix m{};
    MtxSetValues(m, F(0.5), 0, 0, F(1.25), F(2.5), 0);
    EXPECT_EQ(FormatAIMatrix(m), "[0.5 0 0 1.25 2.5 0]");
    Add(Rect(10.5, 10.25, 20, 20).get());
    const std::string out = Export(0);
    EXPECT_NE(out.find("10.5 10.25 m"), std::string::npos);
    EXPECT_EQ(out.find("10,5"), std::string::npos);
}

TEST(AIExportValues, StringsEscapeParenthesesBackslashesAndEightBitBytes) {
    EXPECT_EQ(EscapeAIString("a(b)c\\"), "a\\(b\\)c\\\\");
    EXPECT_EQ(EscapeAIString(std::string("\x01^\x7F\xE9", 4)), "\\001\\136\\177\\351");
    EXPECT_EQ(EscapeAIString("/name 100%"), "/name 100%");
}

// --- Elements and paint

TEST_F(AIExportTest, AFilledAndStrokedRectangleIsAGroupWithItsCentre) {
    OPtr<Path> r = Rect(100, 200, 50, 40);
    Stroke(r.get(), 2);
    Add(r.get());
    std::string missing;
    EXPECT_TRUE(InOrder(Lines(Export(0)),
                        {"u", "100 200 m", "150 200 L", "150 240 L", "100 240 L", "100 200 L", "b", "125 220 m", "B",
                         "U"},
                        &missing))
        << missing;
}

TEST_F(AIExportTest, OpenAndClosedStrokesEndInTheirOperators) {
    for (bool closed : {false, true}) {
        OPtr<Path> p(NewObjectWith<Path>([&](Path& path) {
            path.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
            path.AppendPoint(MakeCornerPoint(page.x0 + F(10), page.y0 + F(10)));
            path.AppendPoint(MakeCornerPoint(page.x0 + F(60), page.y0 + F(10)));
            path.AppendPoint(MakeCornerPoint(page.x0 + F(60), page.y0 + F(40)));
        }));
        Stroke(p.get(), 1);
        Add(p.get());
        const std::vector<std::string> lines = Lines(Export(0));
        std::string missing;
        EXPECT_TRUE(InOrder(lines, {"10 10 m", "60 10 L", "60 40 L", closed ? "s" : "S"}, &missing)) << missing;
        layer->RemoveElem(p.get());
    }
}

// An open stroked path with arrowheads is a group: each arrowhead as a path
// of its own (a filled one painted with the stroke's colour, an outlined
// one stroked), then the path; a closed path and a stroke without
// arrowheads write no group.
TEST_F(AIExportTest, ArrowheadsArePathsOfTheirOwnInAGroupWithThePath) {
    const auto arrow = [](bool filled) {
        NewGuard<ArrowPath> made(NewObjectWith<ArrowPath>([&](ArrowPath& a) {
            a.SetLineParams(filled, !filled, 0, 0, kDefaultMiterLimit, nullptr);
            for (const auto& [x, y] : {std::pair{0.0, -1.0}, {3.0, 0.0}, {0.0, 1.0}})
                a.AppendPoint(MakeCornerPoint(F(x), F(y)));
            a.SetClosed(true, false);
        }));
        ArrowPath* shared = made->Intern();
        return OPtr<ArrowPath>(shared == made.get() ? made.Hand() : shared);
    };
    struct Case {
        bool closed, start, end, filled;
        int arrows;
    };
    const Case cases[] = {
        {false, true, true, true, 2}, {false, false, true, false, 1}, {true, true, true, true, 0},
        {false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.arrows) + (c.closed ? " closed" : " open") + (c.filled ? " filled" : " outlined"));
        OPtr<Path> p(NewObjectWith<Path>([&](Path& path) {
            path.SetupTrack(nullptr, nullptr, nullptr, c.closed, 0, nullptr);
            path.AppendPoint(MakeCornerPoint(page.x0 + F(10), page.y0 + F(10)));
            path.AppendPoint(MakeCornerPoint(page.x0 + F(60), page.y0 + F(10)));
        }));
        OPtr<Color6> ink(testdoc::SharedCmyk(65535, 0, 0, 0));
        OPtr<BasicLine> line(MakeBasicLine(ink.get(), F(2)));
        OPtr<ArrowPath> head = arrow(c.filled);
        if (c.start)
            line->SetObjectProp(PropName(Prop::kArrow1), 0, head.get());
        if (c.end)
            line->SetObjectProp(PropName(Prop::kArrow2), 0, head.get());
        p->SetAttr(PropKey(Key::kStroke), line.get());
        Add(p.get());
        const std::vector<std::string> lines = Lines(Export(0));
        layer->RemoveElem(p.get());
        const auto path = std::find(lines.begin(), lines.end(), "10 10 m");
        ASSERT_NE(path, lines.end());
        // Back from the path to the group's start, then the arrowheads'
        // subpaths forward from there.
        auto at = path;
        while (at != lines.begin() && *(at - 1) != "u" && *(at - 1) != "U")
            --at;
        std::vector<std::vector<std::pair<double, double>>> heads;
        for (auto l = at; l != path; ++l) {
            double x = 0, y = 0;
            char op = 0;
            if (std::sscanf(l->c_str(), "%lf %lf %c", &x, &y, &op) != 3)
                continue;
            if (op == 'm')
                heads.emplace_back();
            if ((op == 'm' || op == 'L') && !heads.empty())
                heads.back().emplace_back(x, y);
        }
        const bool grouped = at != lines.begin() && *(at - 1) == "u";
        EXPECT_EQ(grouped, c.arrows > 0);
        if (c.arrows == 0)
            continue;
        ASSERT_EQ(static_cast<int>(heads.size()), c.arrows);
        std::string missing;
        EXPECT_TRUE(InOrder(std::vector<std::string>(path, lines.end()), {"10 10 m", "60 10 L", "S", "U"}, &missing))
            << missing;
        // Painted with the stroke's colour: filled ("f") or stroked ("s").
        EXPECT_NE(std::find(at, path, c.filled ? "f" : "s"), path);
        // The end's arrowhead lies beyond the end and points along the
        // path; the start's beyond the start, turned round.
        for (const auto& points : heads) {
            // Three corners, the walk closing with a line back to the first.
            ASSERT_GE(points.size(), 3u);
            if (points.size() == 4) {
                EXPECT_EQ(points[3], points[0]);
            }
            const bool atEnd = points[1].first > 35;
            for (const auto& [x, y] : points)
                EXPECT_TRUE(atEnd ? x >= 60 - 1e-3 : x <= 10 + 1e-3) << x;
            EXPECT_NEAR(points[1].second, 10, 1e-3) << "the tip on the path's line";
            EXPECT_NEAR(points[0].second + points[2].second, 20, 1e-3) << "symmetric about it";
        }
    }
}

TEST_F(AIExportTest, ALockedGroupWritesOneLockPair) {
    OPtr<Path> a = Rect(10, 10, 10, 10), b = Rect(30, 10, 10, 10);
    OPtr<Group> g(NewGroup());
    g->InsertElem(a.get(), kAppendIndex);
    g->InsertElem(b.get(), kAppendIndex);
    g->SetLocked(true);
    a->SetLocked(true);
    layer->SetLocked(true);
    Add(g.get());
    for (int32_t code : {0, 1, 2, 3, 4}) {
        const std::string out = Export(code);
        EXPECT_EQ(Count(out, "\n1 A\r\n"), 1u) << code;
        EXPECT_EQ(Count(out, "\n0 A\r\n"), 1u) << code;
        EXPECT_LT(out.find("\n1 A\r\n"), out.find("\n0 A\r\n")) << code;
    }
    EXPECT_EQ(Count(Export(5), " A\r\n"), 0u);
}

TEST_F(AIExportTest, StrokeWidthsFollowRotationsButNotScales) {
    struct Case {
        double angle, scale, width;
        const char* written;
    } cases[] = {{45, 0.5, 2, "1 w"}, {0, 0.5, 2, "2 w"}, {30, 1, 3, "3 w"}, {0, 3, 2000, "1296 w"}};
    for (const Case& c : cases) {
        OPtr<Path> r = Rect(100, 100, 20, 20);
        Stroke(r.get(), c.width);
        OPtr<Group> g(NewGroup());
        g->InsertElem(r.get(), kAppendIndex);
        const double rad = c.angle * 3.14159265358979 / 180;
        FixedMatrix m{};
        MtxSetValues(m, DoubleToFixed(std::cos(rad) * c.scale), DoubleToFixed(std::sin(rad) * c.scale),
                     DoubleToFixed(-std::sin(rad) * c.scale), DoubleToFixed(std::cos(rad) * c.scale), 0, 0);
        g->SetOwnTransform(&m);
        Add(g.get());
        const std::string out = Export(0);
        EXPECT_TRUE(HasLine(out, c.written)) << c.angle << " " << c.scale << out.substr(out.find("%%EndSetup"));
        layer->RemoveElem(g.get());
    }
}

// --- Gradients and patterns

TEST(AIExportValues, BandCountsFollowTheScreenAndTheInkDifference) {
    const uint16_t black[4] = {0, 0, 0, 65535}, white[4] = {0, 0, 0, 0}, c4000[4] = {0, 0, 0, 4000};
    EXPECT_EQ(AIGradientSteps(black, white, 0, 0, 1200), 256);  // 453 bands, at most 256
    EXPECT_EQ(AIGradientSteps(black, black, 0, 0, 1200), 2);
    EXPECT_EQ(AIGradientSteps(white, c4000, 0, 0, 300), 4);
    // r = 1200 / 60 = 20: 451 levels; half the ink difference gives 227 bands.
    const uint16_t half[4] = {0, 0, 0, 32768};
    EXPECT_EQ(AIGradientSteps(white, half, 0, 0, 1200), (451 * 32768 + 32768) / 65536 + 2);
    // A halftone of its own: 0 degrees at 100 lines.
    EXPECT_EQ(AIGradientSteps(white, black, 0, F(100), 1000), (101 * 65535 + 32768) / 65536 + 2);
}

TEST_F(AIExportTest, ARadialGradientWritesShrinkingOvals) {
    OPtr<Color6> outer(testdoc::SharedCmyk(0, 0, 0, 0)), inner(testdoc::SharedCmyk(0, 0, 0, 4000));
    OPtr<RadialFill> fill(NewRadialFill());
    fill->Init(outer.get(), inner.get(), 1, kFixedOne / 2, kFixedOne / 2, 0);
    const FixedRect circle{page.x0 + F(200), page.y0 + F(300), page.x0 + F(400), page.y0 + F(500)};
    OPtr<Oval> oval(NewOval(fill.get(), nullptr, circle, nullptr));
    Add(oval.get());
    const std::string out = Export(0);
    std::string missing;
    // The outline clips; the bands start on the right of the centre (300, 400).
    EXPECT_TRUE(InOrder(Lines(out), {"q", "W", "u", "%%IW3_Note: 300 400 FR", "400 400 m", "375 400 m", "350 400 m",
                                     "%%IW3_Mark:", "%%IW3_Note: Ft", "325 400 m", "%%IW3_Mark:", "U", "Q"},
                        &missing))
        << missing << "\n"
        << out.substr(out.find("%%EndSetup"));
    EXPECT_EQ(Count(out, "\nf\r\n"), 4u);
}

TEST_F(AIExportTest, APatternIsDefinedOnceAndItsStringsSplitIntoArraysOf128) {
    OPtr<Group> tile(NewGroup());
    for (int i = 0; i < 200; ++i) {
        OPtr<Path> p = Rect(i % 20, i / 20, 0.5, 0.5);
        tile->InsertElem(p.get(), kAppendIndex);
    }
    OPtr<TileFill> fill(NewTileFill());
    fill->SetObjectProp(PropName(Prop::kTile), 0, tile.get());
    for (int i = 0; i < 300; ++i) {
        OPtr<Path> r = Rect(i % 30 * 15, i / 30 * 15, 10, 10);
        r->SetAttr(PropKey(Key::kFill), fill.get());
        Add(r.get());
    }
    const std::string out = Export(0);
    EXPECT_EQ(Count(out, "%AI3_BeginPattern: (Tile_1)"), 1u);
    EXPECT_EQ(Count(out, "BeginPattern"), 1u);
    const std::string def = out.substr(out.find("%AI3_Tile\r\n"), out.find("%AI3_EndPattern") - out.find("%AI3_Tile\r\n"));
    EXPECT_EQ(Count(def, ") &"), 200u);
    EXPECT_EQ(Count(def, "] ["), 1u);
    EXPECT_EQ(Count(def.substr(0, def.find("] [")), ") &"), 128u);
    EXPECT_EQ(Count(out, "(Tile_1) 0 0 1 1 0 0 0 0 0 "), 300u);
    // Version 1.1 has no patterns.
    EXPECT_EQ(Export(5).find("Pattern"), std::string::npos);
}

// The pattern operator carries the tile's offset and scale, and its matrix
// is the tile's placement (turned by the tile's angle) then the element's.
TEST_F(AIExportTest, ThePatternOperatorCarriesTheTilesOffsetScaleAndTurn) {
    const struct {
        const char* label;
        double sx, sy, ox, oy, angle;
        const char* values;  // offset and scale as written
        const char* matrix;
    } cases[] = {
        {"plain", 1, 1, 0, 0, 0, "0 0 1 1", "[1 0 0 1 0 0]"},
        {"scaled and moved", 0.5, 2, 10, -20, 0, "10 -20 0.5 2", "[1 0 0 1 0 0]"},
        {"turned a quarter", 1, 1, 3, 4, 90, "3 4 1 1", "[0 1 -1 0 0 0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        OPtr<Group> tile(NewGroup());
        tile->InsertElem(Rect(0, 0, 5, 5).get(), kAppendIndex);
        OPtr<TileFill> fill(NewTileFill());
        fill->Init(DoubleToFixed(c.sx), DoubleToFixed(c.sy), DoubleToFixed(c.ox), DoubleToFixed(c.oy),
                   DoubleToFixed(c.angle));
        fill->SetObjectProp(PropName(Prop::kTile), 0, tile.get());
        OPtr<Path> r = Rect(100, 100, 50, 50);
        r->SetAttr(PropKey(Key::kFill), fill.get());
        Add(r.get());
        const std::string out = Export(0);
        const std::string want = std::string("(Tile_1) ") + c.values + " 0 0 0 0 0 " + c.matrix + " p";
        EXPECT_TRUE(HasLine(out, want)) << want << "\n" << out.substr(out.find("%%EndSetup"));
    }
}

// The element's own screen decides the band count: a coarse screen has few
// grey levels, so few bands.
TEST_F(AIExportTest, TheElementsHalftoneDecidesTheBandCount) {
    OPtr<Color6> outer(testdoc::SharedCmyk(0, 0, 0, 0)), inner(testdoc::SharedCmyk(0, 0, 0, 65535));
    OPtr<RadialFill> fill(NewRadialFill());
    fill->Init(outer.get(), inner.get(), 1, kFixedOne / 2, kFixedOne / 2, 0);
    const FixedRect circle{page.x0 + F(200), page.y0 + F(300), page.x0 + F(400), page.y0 + F(500)};
    OPtr<Oval> oval(NewOval(fill.get(), nullptr, circle, nullptr));
    Add(oval.get());
    const uint16_t white[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 65535};
    const std::string plain = Export(0);
    // The default screen (45 degrees, 60 lines) at the document's 300 dpi:
    // r = 5, 33 levels, 35 bands.
    EXPECT_EQ(Count(plain, "\nf\r\n"), 35u);
    OPtr<Halftone> coarse(NewHalftone(MNameIntern("Round"), 0, 200));
    oval->SetAttr(PropKey(Key::kHalftone), coarse.get());
    const std::string screened = Export(0);
    // 0 degrees at 200 lines: r = 1.5, ceil(1.5)^2 + 0 + 1 = 5 levels, 7 bands.
    EXPECT_EQ(AIGradientSteps(white, black, 0, F(200), 300), 7);
    EXPECT_EQ(Count(screened, "\nf\r\n"), 7u) << screened.substr(screened.find("%%EndSetup"));
}

// A blend is written as what it shows: its keys with every step between
// them, in one group; an envelope as its distorted result.
TEST_F(AIExportTest, BlendsWriteTheirStepsAndEnvelopesTheirResult) {
    OPtr<Path> a = Rect(0, 0, 10, 10, 0), b = Rect(100, 0, 10, 10, 65535);
    OPtr<NewBlend> blend;
    {
        CurrentDocContextScope scope(doc.get());
        blend = OPtr<NewBlend>(NewNewBlend());
    }
    OPtr<MList> keys(NewMList());
    keys->Append(a.get());
    keys->Append(b.get());
    blend->InitFromList(keys.get(), nullptr);
    blend->SetShortProp(PropName(Prop::kSteps), 0, 3);
    blend->SetIntProp(PropName(Prop::kStart), 0, F(25));
    blend->SetIntProp(PropName(Prop::kFinish), 0, F(75));
    blend->Rebuild();
    doc->InsertElement(blend.get(), layer, kAppendIndex);
    std::string out = Export(0);
    std::string body = out.substr(out.find("%%EndSetup"));
    // Two keys and three steps, each a filled rectangle.
    EXPECT_EQ(Count(body, "\nf\r\n"), 5u) << body;
    // The middle step lies halfway, in the middle grey.
    EXPECT_TRUE(HasLine(body, "50 0 m")) << body;
    EXPECT_TRUE(HasLine(body, "0 0 0 0.5 k")) << body;
    doc->RemoveElement(blend.get(), false, false);

    OPtr<Path> original = Rect(200, 200, 40, 20, 30000);
    OPtr<Envelope> envelope(NewEnvelope());
    envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    FixedRect box{};
    EnvelopeContentsBounds(original.get(), &box);
    envelope->InitDefaultShape(box);
    envelope->SetOriginal(static_cast<Element*>(original->Clone()));
    Add(envelope.get());
    out = Export(0);
    body = out.substr(out.find("%%EndSetup"));
    // The result is painted; the envelope's unpainted outline is not.
    EXPECT_EQ(Count(body, "\nf\r\n"), 1u) << body;
    EXPECT_EQ(Count(body, "\nn\r\n"), 0u) << body;
    EXPECT_NE(body.find("200 200 "), std::string::npos) << body;
}

// A brush stroke is written as plain artwork: the element without its
// stroke and the artwork the brush paints along it, in one group.
TEST_F(AIExportTest, ABrushStrokeIsWrittenAsItsArtwork) {
    static Object* brush = nullptr;
    static FixedRect art{};
    art = FixedRect{page.x0 + F(300), page.y0 + F(300), page.x0 + F(320), page.y0 + F(320)};
    OPtr<BrushStroke> stroke(NewBrushStroke(nullptr, kFixedOne));
    brush = stroke.get();
    BrushHooks hooks;
    hooks.getBrushArtwork = [](Object* s, Element*) -> Element* {
        if (s != brush)
            return nullptr;
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 0, 0, 65535));
        // The hook hands out one reference, which the caller releases.
        Element* made = testdoc::FilledRect(art, ink.get());
        made->Retain();
        return made;
    };
    const BrushHooks saved = GetBrushHooks();
    SetBrushHooks(hooks);
    OPtr<Path> r = Rect(10, 10, 50, 50, 20000);
    r->SetAttr(PropKey(Key::kStroke), stroke.get());
    Add(r.get());
    const std::string out = Export(0);
    SetBrushHooks(saved);
    const std::vector<std::string> lines = Lines(out.substr(out.find("%%EndSetup")));
    std::string missing;
    EXPECT_TRUE(InOrder(lines, {"u", "10 10 m", "f", "300 300 m", "f", "U"}, &missing))
        << missing << "\n" << out.substr(out.find("%%EndSetup"));
    for (const char* op : {"S", "s", "b", "B"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(op)), 0) << op;
}

// A lens shows the artwork beneath it: its outline clips a group of what it
// sees, which is written after it; the lens element itself is not among it.
TEST_F(AIExportTest, ALensWritesTheArtworkItShowsInsideItsOutline) {
    SetCurrentDocMan(doc.get());
    OPtr<Path> under = Rect(0, 0, 100, 100, 65535);
    Add(under.get());
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> white(testdoc::SharedCmyk(0, 0, 0, 0));
    lens->InitNew(kLensTransparency, white.get(), F(50), 0, 0, 0, false);
    OPtr<Path> window = Rect(50, 50, 100, 100);
    window->SetAttr(PropKey(Key::kFill), lens.get());
    Add(window.get());
    const std::string out = Export(0);
    SetCurrentDocMan(nullptr);
    const std::vector<std::string> lines = Lines(out.substr(out.find("%%EndSetup")));
    std::string missing;
    // The black square, then the lens: its outline as a clip, the copy of the
    // square it sees, the clip's end.
    EXPECT_TRUE(InOrder(lines, {"0 0 m", "f", "q", "50 50 m", "W", "u", "0 0 m", "f", "U", "Q"}, &missing))
        << missing << "\n" << out.substr(out.find("%%EndSetup"));
    // Seen through a half-white lens the square is grey, not black.
    const std::vector<std::string> seen = Between(lines, "q", "Q");
    bool grey = false;
    for (const std::string& l : seen)
        grey = grey || (l.size() > 2 && l.compare(l.size() - 2, 2, " k") == 0 && l != "0 0 0 1 k");
    EXPECT_TRUE(grey) << out.substr(out.find("%%EndSetup"));
}

// A placed image is written as a raster reference (its data stays out) in
// version 7 and the clipboard form, and not at all in the other versions.
TEST_F(AIExportTest, APlacedTiffIsARasterReferenceOnlyInVersion7AndTheClipboard) {
    const uint32_t w = 4, h = 3;
    std::vector<test::Field> fields = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}},  {262, 3, {1}},
                                       {273, 4, {0}}, {277, 3, {1}}, {278, 4, {h}}, {279, 4, {w * h}}};
    const size_t size = test::MakeTiff(fields, false).size();
    fields[4].values = {static_cast<uint32_t>(size)};
    std::vector<uint8_t> file = test::MakeTiff(fields, false);
    file.resize(file.size() + w * h, 0x80);
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(file.size()), file.data());
    image->SetData(data.get());
    image->PurgeData(true);
    ASSERT_TRUE(image->GetPreview(false));
    FixedMatrix m{};
    MtxSetValues(m, F(10), 0, 0, F(10), page.x0 + F(20), page.y0 + F(30));
    image->SetMatrix(m);
    Add(image.get());
    const std::vector<std::string> raster = {"%AI5_File:", "%AI5_BeginRaster", "() 0 XG", "XF", "XH",
                                             "%AI5_EndRaster", "N",
                                             "/Adobe_TIFF_ColorManageInfo (true) XT"};
    for (const char* type : {"DataTypeIllustrator7", "DataTypeAICB"}) {
        const std::string out = ExportType(type);
        std::string missing;
        EXPECT_TRUE(InOrder(Lines(out), raster, &missing)) << type << ": " << missing << "\n" << out;
        // The size in pixels follows the image matrix.
        EXPECT_NE(out.find(" 4 3 0 Xh"), std::string::npos) << type;
        EXPECT_EQ(out.find("colorimage"), std::string::npos) << type;
    }
    for (const char* type : {"DataTypeIllustrator5", "DataTypeIllustrator3", "DataTypeIllustrator88",
                             "DataTypeIllustrator11"}) {
        const std::string out = ExportType(type);
        EXPECT_EQ(out.find("XG"), std::string::npos) << type;
        EXPECT_EQ(out.find("BeginRaster"), std::string::npos) << type;
    }
}

// Font names by edition while an export runs: a name that is no PostScript
// name and that no installed font has becomes the edition's own font.
TEST_F(AIExportTest, FontNamesFollowTheEdition) {
    const struct {
        int edition;
        const char* name;
        std::string want;
    } cases[] = {
        {1, "\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "Ryumin-Light-83pv-RKSJ-H"},  // MS Mincho in Shift-JIS
        {1, "MSTT31c500", "Mincho"},
        {1, "", "Mincho"},
        {1, "Helvetica-Bold", "Helvetica-Bold"},
        {3, "\xcb\xce\xcc\xe5 x", "\xcb\xce\xcc\xe5"},  // SimSun in GBK
        {4, "Bad Name", "\xb1\xbc\xb8\xb2"},
        {0, "Bad Name", "Bad Name"},  // Western: kept (the writer escapes it)
        {0, "Times012-Roman", "Times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edition) + " " + c.name);
        SetEditionCode(c.edition);
        OPtr<MString> name(NewMString(c.name));
        EXPECT_EQ(AIFontNameInExportForTesting(name.get()), c.want);
    }
    SetEditionCode(0);
}

// --- Pages and aborts

TEST_F(AIExportTest, SeveralPagesWriteOnlyWhatMeetsThePage) {
    MList* pages = doc->GetPageList();
    OPtr<VMpObj> second(NewPageRecord(0, 0, false, F(612), F(792)));
    PutTagFixed(second.get(), tag::kPageX, page.x1 + F(100));
    PutTagFixed(second.get(), tag::kPageY, page.y0);
    pages->Append(second.get());
    Add(Rect(10, 10, 20, 20, 1000).get());    // on the first page
    Add(Rect(800, 10, 20, 20, 2000).get());   // on the second
    // A zero-width line on the first page's right edge.
    OPtr<Path> edge(NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        p.AppendPoint(MakeCornerPoint(page.x1, page.y0 + F(100)));
        p.AppendPoint(MakeCornerPoint(page.x1, page.y0 + F(200)));
    }));
    Stroke(edge.get(), 0);
    Add(edge.get());
    const std::string first = Export(0, pages->At(0));
    EXPECT_NE(first.find("10 10 m"), std::string::npos);
    EXPECT_NE(first.find("612 100 m"), std::string::npos);
    EXPECT_EQ(first.find(" 10 m\r\n"), first.find("10 10 m") + 2);  // one rectangle only
    const std::string other = Export(0, pages->At(1));
    EXPECT_EQ(other.find("10 10 m\r\n"), std::string::npos);
    EXPECT_NE(other.find("\r\n88 10 m"), std::string::npos);
}

TEST_F(AIExportTest, AUserAbortStopsSilently) {
    Add(Rect(10, 10, 20, 20).get());
    LatchUserAbort();
    try {
        Export(0);
        FAIL() << "no abort";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0);
    }
}

// --- Ghostscript as the judge

// The Illustrator operators in plain PostScript: enough of them to paint
// what the export writes (paths, paint, colours, groups, clips, state).
const char kProlog[] = R"(%!PS
/m {moveto} bind def /l {lineto} bind def /L {lineto} bind def
/c {curveto} bind def /C {curveto} bind def
/v {currentpoint 6 2 roll curveto} bind def /V /v load def
/y {2 copy curveto} bind def /Y /y load def
/fillcmyk [0 0 0 1] def /strokecmyk [0 0 0 1] def
/k {4 array astore /fillcmyk exch def} bind def
/K {4 array astore /strokecmyk exch def} bind def
/x {pop pop k} bind def /X {pop pop K} bind def
/Xa {pop pop pop 0 0 0 1 k} bind def /XA {pop pop pop 0 0 0 1 K} bind def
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
/A {pop} def /O {pop} def /R {pop} def /XR {pop} def
/Ln {pop} def /Lb {10 {pop} repeat} def /LB {} def /Ar {pop} def
/annotatepage {} def
)";

TEST_F(AIExportTest, GhostscriptPaintsTheArtworkWithinItsBounds) {
    std::mt19937 random(1410);
    std::uniform_real_distribution<double> at(0, 500), size(1, 90);
    for (int i = 0; i < 40; ++i) {
        OPtr<Path> r = Rect(at(random), at(random), size(random), size(random), uint16_t(20000 + i * 1000));
        if (i % 3 == 0)
            Stroke(r.get(), 0);
        Add(r.get());
    }
    FixedRect bounds = kEmptyFixedRect;
    block->GetElementBounds(true, true, true, &bounds, nullptr);
    for (int32_t code : {0, 1, 3, 4, 5}) {
        std::string out = Export(code);
        // The procedure-set lines are comments and initialisations of
        // resources a real Illustrator prolog would define.
        std::string program = kProlog;
        for (const std::string& l : Lines(out))
            if (l.find("/initialize") == std::string::npos && l.find("/terminate") == std::string::npos &&
                l.find("_E end") == std::string::npos && l.find("Adobe_Illustrator_1.1 begin") == std::string::npos)
                program += l + "\n";
        // The old formats end without a page of their own.
        if (code >= 4)
            program += "showpage\n";
        const test::GhostscriptBox box = test::RunGhostscriptBBox(program);
        if (!box.ok && box.messages.find("not found") != std::string::npos)
            GTEST_SKIP() << "Ghostscript is missing";
        ASSERT_TRUE(box.ok) << code << box.messages;
        ASSERT_TRUE(box.marked);
        EXPECT_NEAR(box.x0, FixedToDouble(bounds.x0 - page.x0), 1) << code;
        EXPECT_NEAR(box.y0, FixedToDouble(bounds.y0 - page.y0), 1) << code;
        EXPECT_NEAR(box.x1, FixedToDouble(bounds.x1 - page.x0), 1) << code;
        EXPECT_NEAR(box.y1, FixedToDouble(bounds.y1 - page.y0), 1) << code;
    }
}

TEST_F(AIExportTest, FileRecognisesTheOutputAsPostScript) {
    if (!test::ToolAvailable("file"))
        GTEST_SKIP() << "file(1) is missing";
    Add(Rect(10, 10, 20, 20).get());
    const std::string path = ::testing::TempDir() + "/aiexport_file_test_" + std::to_string(::getpid()) + ".ai";
    {
        std::ofstream f(path, std::ios::binary);
        f << Export(0);
    }
    const std::string kind = test::ToolOutput("file -b '" + path + "'");
    EXPECT_NE(kind.find("PostScript"), std::string::npos) << kind;
    std::remove(path.c_str());
}

// --- Text

// A one-line text block on the page in DejaVu Sans 12 points; extra tags
// go on characters [from, to).
void AddTextLine(Layer* layer, const FixedRect& page, const std::u16string& chars, VDict* extra = nullptr,
                 int32_t from = 0, int32_t to = 0, Object* hanging = nullptr) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    if (hanging)
        PutTagObject(tags.get(), tag::kHangingPunctuation, hanging);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    if (extra)
        text->ApplyCharTagsBetween(extra, from, to);
    OPtr<TextFormatter> column(
        NewTextColumn(layer, text.get(), FixedRect{page.x0 + F(50), page.y0 + F(500), page.x0 + F(500), page.y0 + F(540)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
}

// Text attribute lines are written only when a run changes them: two runs
// that differ only in colour write each attribute once and the second
// run's colour; tracking of 0.02 em is "20 Tt" and stays within 10000.
TEST_F(AIExportTest, TextRunsWriteOnlyTheAttributesThatChange) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<BasicFill> redFill(MakeBasicFill(red.get()));
    OPtr<VDict> redTags(NewTagSet());
    PutTagObject(redTags.get(), tag::kTextFill, redFill.get());
    AddTextLine(layer, page, u"Plain Red", redTags.get(), 6, 9);
    const std::string ai = Export(0);
    const std::vector<std::string> lines = Lines(ai);
    size_t strings = 0;
    for (const std::string& l : lines)
        strings += l.size() > 3 && l.compare(l.size() - 3, 3, " Tx") == 0;
    EXPECT_GE(strings, 2u) << ai;
    for (const char* op : {"Tf", " Tr", " Tt", " TC", " TW", "Ti", " Ta", "Tl", "Tc", "Tw", "Ts", " TA", " Tq"}) {
        size_t n = 0;
        for (const std::string& l : lines)
            n += l.size() >= std::strlen(op) && l.compare(l.size() - std::strlen(op), std::strlen(op), op) == 0;
        EXPECT_EQ(n, 1u) << op;
    }
    EXPECT_TRUE(HasLine(ai, "0 Tt")) << ai;
    EXPECT_TRUE(HasLine(ai, "0 1 1 0 k")) << ai;

    for (const auto& [em, line] : {std::pair<double, const char*>{0.02, "20 Tt"}, {12.0, "10000 Tt"}, {-3.0, "-1000 Tt"}}) {
        doc->Close();
        doc = testdoc::NewNativeDocMan();
        block = doc->AccessBlock();
        layer = block->GetDefaultLayer();
        OPtr<VDict> tracked(NewTagSet());
        PutTagFixed(tracked.get(), tag::kRangeKern, DoubleToFixed(em));
        AddTextLine(layer, page, u"Spaced", tracked.get(), 0, 6);
        const std::string out = Export(0);
        EXPECT_TRUE(HasLine(out, line)) << em << "\n" << out;
    }
}

// Hanging punctuation is written as the paragraph has it; the CJK editions
// add the grid lines once, the character frame's metrics, the font's
// ascent and descent and the vertical scale beside the horizontal one.
TEST_F(AIExportTest, HangingPunctuationAndTheCJKAttributesAreWritten) {
    OPtr<VDict> hanging(NewHangingPunctuation());
    AddTextLine(layer, page, u"Hang.", nullptr, 0, 0, hanging.get());
    const std::string western = Export(0);
    EXPECT_TRUE(HasLine(western, "1 Tq")) << western;
    EXPECT_EQ(western.find(" Tg"), std::string::npos);
    EXPECT_EQ(western.find("Xu"), std::string::npos);
    EXPECT_TRUE(HasLine(western, "100 Tz")) << western;

    SetEditionCode(1);
    const std::string cjk = Export(0);
    SetEditionCode(0);
    const std::vector<std::string> lines = Lines(cjk);
    std::string missing;
    EXPECT_TRUE(InOrder(lines, {"1 Tq", "1 Tg", "%_0 0 25 50 Xu", "25 TG", "0 TY 0 TV", "100 100 Tz"}, &missing))
        << missing << "\n" << cjk.substr(cjk.find("%%EndSetup"));
    EXPECT_EQ(Count(cjk, " Tg\r\n"), 1u);
    EXPECT_EQ(Count(cjk, " TG\r\n"), 1u);
    // The font line carries the ascent and the (negative) descent.
    bool fourNumbers = false;
    for (const std::string& l : lines)
        if (l.rfind("/_DejaVuSans 12 ", 0) == 0 && l.size() > 2 && l.compare(l.size() - 2, 2, "Tf") == 0) {
            double a = 0, d = 0;
            fourNumbers = std::sscanf(l.c_str() + 16, "%lf %lf", &a, &d) == 2 && a > 0 && d < 0;
        }
    EXPECT_TRUE(fourNumbers) << cjk.substr(cjk.find("%%EndSetup"));
}

// In the Japanese edition a double-byte font's characters are written in
// its code page (Shift-JIS).
TEST_F(AIExportTest, JapaneseTextIsWrittenInItsCodePage) {
    SetEditionCode(1);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("IPAexGothic"), 0, 12 * kFixedOne));
    PutTagInt(font.get(), tag::kFontCharset, kCharsetShiftJis);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    const std::u16string chars = u"\u3042\u3044A";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(
        layer, text.get(), FixedRect{page.x0 + F(50), page.y0 + F(500), page.x0 + F(500), page.y0 + F(540)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
    const std::string out = Export(0);
    // Hiragana a and i in Shift-JIS: 82 A0 and 82 A2, written as octal.
    std::string written;
    for (const std::string& l : Lines(out))
        if (l.size() > 4 && l.compare(l.size() - 4, 4, ") Tx") == 0)
            written += l;
    SetEditionCode(0);
    EXPECT_NE(written.find("\\202\\240\\202\\242A"), std::string::npos) << written;
}

// An em space at 12 points is a blank stretched by a temporary horizontal
// scale to 12 points (the blank is a quarter em): 400 % for it, back to
// 100 % for the next characters.
TEST_F(AIExportTest, AnEmSpaceIsABlankStretchedToItsWidth) {
    AddTextLine(layer, page, u"A\u2003B");
    const std::string ai = Export(0);
    std::string missing;
    EXPECT_TRUE(InOrder(Lines(ai), {"(A) Tx", "400 Tz", "( ) Tx", "100 Tz", "(B) Tx"}, &missing))
        << missing << "\n" << ai;
    // The leading is the line's baseline step, not the space before a run.
    double leading = 0;
    for (const std::string& l : Lines(ai))
        if (l.size() > 3 && l.compare(l.size() - 3, 3, " Tl") == 0)
            leading = std::stod(l);
    EXPECT_GT(leading, 11.0) << ai;
    EXPECT_LT(leading, 20.0) << ai;
}

// A kern set by hand between two characters is written before the second
// one's run, its whole amount in thousandths of an em with the sign
// turned; pairs the font kerns by itself write nothing.
TEST_F(AIExportTest, AManualKernIsWrittenBeforeItsRun) {
    AddTextLine(layer, page, u"AVA");
    auto* column = ObjectCast<TextFormatter>(layer->GetElem(layer->GetCount() - 1));
    ASSERT_TRUE(column && column->GetText());
    column->GetText()->SetKernAt(1, -DoubleToFixed(0.05));
    AsTextBlock(column)->Recompose(-1, 0);
    const std::string ai = Export(0);
    std::string missing;
    const std::vector<std::string> lines = Lines(ai);
    EXPECT_TRUE(InOrder(lines, {"(A) Tx", "0 50 Tk", "(V) Tx"}, &missing)) << missing << "\n" << ai;
    // The font's own pair kerning ("VA") is left to the reader.
    size_t kerns = 0;
    for (const std::string& l : lines)
        kerns += l.size() > 3 && l.compare(l.size() - 3, 3, " Tk") == 0;
    EXPECT_EQ(kerns, 1u) << ai;
}

// A tab stays where it was typed: its own string for codes 0 and 1, a blank
// stretched to the tab's advance for the others; the paragraph's tab stops
// (none explicit here: the default interval) open its first run.
TEST_F(AIExportTest, ATabIsWrittenBetweenItsNeighbours) {
    AddTextLine(layer, page, u"A\tB");
    for (int32_t code : {0, 1, 3}) {
        SCOPED_TRACE(code);
        const std::string ai = Export(code);
        const std::vector<std::string> lines = Lines(ai);
        std::string missing;
        if (code <= 1) {
            EXPECT_TRUE(InOrder(lines, {"36 0 Xb", "XB", "(A) Tx", "(\\t) Tx", "(B) Tx"}, &missing))
                << missing << "\n" << ai;
            // The tab stops are written once, at the paragraph's start.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "XB"), 1) << ai;
        } else {
            const std::vector<std::string> between = Between(lines, "(A) Tx", "(B) Tx");
            ASSERT_GE(between.size(), 3u) << ai;
            EXPECT_NE(std::find(between.begin(), between.end(), "( ) Tx"), between.end()) << ai;
        }
    }
}

}  // namespace
}  // namespace iw::aiexport_test
