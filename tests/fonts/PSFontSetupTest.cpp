// Fonts in a PostScript job: the Type 1 programs of the emitter's pseudo
// fonts (positions 42 to 126, decoded by t1disasm, drawn by Ghostscript) and
// the set-up snippets of fonts (the escapes, re-encoding checked by
// Ghostscript's text extraction).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/ExternalTool.h"
#include "support/Ghostscript.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "platform/font.h"

namespace iw::test {
namespace {

class SuTextStream : public MStream {
public:
    void Write(int32_t* count, const void* buffer) override {
        text.append(static_cast<const char*>(buffer), static_cast<size_t>(*count));
    }
    std::string text;
};

// A glyph source standing for text composition: every character is a
// square of ((c - U+4E00) mod 7 + 3) x 100 units at 1000 points, advancing its side
// plus 100 units; the font it is given must be 1000 points high.
bool SuSquareGlyph(KVXFont* font, char16_t c, bool, OutlineSink& sink, Fixed* advance) {
    if (!font || font->GetSize() != 1000 * kFixedOne)
        return false;
    const Fixed side = static_cast<Fixed>((c - 0x4E00) % 7 + 3) * 100 * kFixedOne;
    *advance = side + 100 * kFixedOne;
    sink.MoveTo(0, 0);
    sink.LineTo(side, 0);
    sink.LineTo(side, side);
    // A curve back down whose 16.16 points are not whole units.
    sink.CurveTo(side / 3 + 0x4000, side + 0x6000, 0x8000, side / 2 + 0x2000, 0, 0);
    sink.ClosePath();
    return true;
}

class PSFontSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        SetPseudoGlyphOutlineHook(&SuSquareGlyph);
    }
    void TearDown() override {
        SetPseudoGlyphOutlineHook(nullptr);
        std::filesystem::remove_all(dir);
        Runtime::Get().Reset();
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("iw-su-" + std::to_string(::getpid()));
};

// 86 characters make two pseudo fonts: the first has the positions 42 to
// 126, the second position 42 alone.
TEST_F(PSFontSetupTest, PseudoFontsAreType1ProgramsAtPositions42To126) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->SetPseudoFontMode(true);
    std::u16string chars;
    for (char16_t c = 0x4E00; c < 0x4E00 + 86; ++c)
        chars.push_back(c);
    emitter->AddPseudoChars(font.get(), "Source-Font", chars.data(), static_cast<int32_t>(chars.size()));
    emitter->RegisterPseudoFonts();
    emitter->DownloadPseudoFonts();
    const std::string& ps = emitter->GetOutput();
    const size_t second = ps.find("%%BeginFont: SC_Pseudo_Font_1\n");
    ASSERT_EQ(ps.find("%%BeginFont: SC_Pseudo_Font_0\n"), 0u) << ps.substr(0, 200);
    ASSERT_NE(second, std::string::npos);
    const std::string first = ps.substr(0, second);
    const std::regex entry("Encoding (\\d+) /MT(\\d+) put");
    std::vector<int> positions;
    for (auto it = std::sregex_iterator(first.begin(), first.end(), entry); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], (*it)[2]);
        positions.push_back(std::stoi((*it)[1]));
    }
    ASSERT_EQ(positions.size(), 85u);
    EXPECT_EQ(positions.front(), 42);
    EXPECT_EQ(positions.back(), 126);
    const std::string last = ps.substr(second);
    EXPECT_NE(last.find("Encoding 42 /MT42 put "), std::string::npos);
    EXPECT_EQ(last.find("Encoding 43 "), std::string::npos);

    if (ToolAvailable("t1disasm")) {
        std::string pfa = first;
        const size_t eexec = pfa.find("currentdict end currentfile eexec\n");
        ASSERT_NE(eexec, std::string::npos);
        pfa.replace(eexec + 15, 1, "\n");
        const auto path = dir / "pseudo.pfa";
        std::ofstream(path, std::ios::binary) << "%!PS-AdobeFont-1.0: SC_Pseudo_Font_0\n" << pfa;
        const std::string dis = ToolOutput("t1disasm " + path.string() + " 2>&1");
        // U+4E00: a square of 300 units, advance 400.
        const size_t glyph = dis.find("/MT42 {");
        ASSERT_NE(glyph, std::string::npos) << dis.substr(0, 800);
        const std::string body = dis.substr(glyph, dis.find('}', glyph) - glyph);
        EXPECT_NE(body.find("0 400 hsbw"), std::string::npos) << body;
        EXPECT_NE(body.find("300 0 rlineto"), std::string::npos) << body;
        EXPECT_NE(body.find("0 300 rlineto"), std::string::npos) << body;
        // Points rounded first: (100.25, 300.375), (0.5, 150.125), (0, 0)
        // from (300, 300) give -200 0, -99 -150, -1 -150: the contour ends
        // where it began.
        EXPECT_NE(body.find("-200 0 -99 -150 -1 -150 rrcurveto"), std::string::npos) << body;
        EXPECT_NE(body.find("closepath"), std::string::npos) << body;
        const std::regex glyphs("/MT\\d+ \\{");
        EXPECT_EQ(std::distance(std::sregex_iterator(dis.begin(), dis.end(), glyphs), std::sregex_iterator()), 85);
    }
    if (!ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // Code 42 of font 0 is a 300-unit square: at 100 points 30 points wide.
    const GreyImage image = RenderPostScript(
        ps + "/SC_Pseudo_Font_0 findfont 100 scalefont setfont 10 10 moveto (*) show showpage\n", 100, 100);
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_LT(image.At(20, 15), 128) << "inside the square";
    EXPECT_LT(image.At(38, 12), 128);
    EXPECT_GT(image.At(45, 20), 128) << "right of the square";
    EXPECT_GT(image.At(20, 50), 128) << "above the square";
}

TEST_F(PSFontSetupTest, FontSnippetEscapes) {
    Object* name = MNameIntern("Helvetica-Narrow");
    EXPECT_EQ(FontPostCallback('0', name, 7, 0), "Helvetica-Narrow");
    EXPECT_EQ(FontPostCallback('1', name, 7, 0), "7");
    EXPECT_EQ(FontPostCallback('1', name, -1, 0), "-1");
    EXPECT_EQ(FontPostCallback('3', name, 7, 0), "0");
    EXPECT_EQ(FontPostCallback('2', name, 7, 0), "");
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    char ps[260] = {};
    font->GetPostScriptName(ps, 0);
    EXPECT_EQ(FontPostCallback('0', font.get(), 0, 0), std::string(ps));
    EXPECT_FALSE(std::string(ps).empty());
}

// A font known by name: the preamble, then the name kept in its own
// encoding; Ghostscript runs it and shows text in it.
TEST_F(PSFontSetupTest, NamedFontSetupRunsInGhostscript) {
    SuTextStream out;
    WriteNamedFontSetup(MNameIntern("Courier"), &out, 3);
    std::string preamble, own;
    auto escapes = [](char c) { return c == '0' ? std::string("Courier") : c == '1' ? std::string("3") : std::string(); };
    RunPostResource(preamble, 53, escapes);
    RunPostResource(own, 249, escapes);
    EXPECT_EQ(out.text, preamble + own);
    EXPECT_NE(out.text.find("/Courier"), std::string::npos);
    if (!ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    const auto text = RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -",
                              out.text + "/Courier findfont 20 scalefont setfont 72 400 moveto (Named) show showpage\n");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("Named"), std::string::npos) << *text;
}

// A Type 1 file's font (standard glyph names) is re-encoded to the text
// bytes' encoding: the bytes of "café" and the euro sign come back as those
// characters. A generated program (glyphs named by their codes) is left as
// it is and still shows its text.
TEST_F(PSFontSetupTest, ReencodedSetupShowsTheTextBytes) {
    if (!ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    std::string file;
    if (plat::findFontFile("Nimbus Sans", 0, &file) != 3) {
        // The font tests see DejaVu and Liberation only; the URW files are
        // where fonts-urw-base35 puts them.
        file = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
        if (!std::filesystem::exists(file))
            file = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.t1";
    }
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no URW Type 1 file";
    SuTextStream out;
    CopyFontFileAsPS("NimbusSans-Regular", &out, file);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    // The set-up of a reference whose job name is the copied font's.
    PutTagObject(font.get(), tag::kFontJobPSName, MNameIntern("NimbusSans-Regular"));
    font->WriteFontSetup(&out, 0, 0, true);
    std::string expectedTail;
    RunPostResource(expectedTail, 250,
                    [](char c) { return c == '0' ? std::string("NimbusSans-Regular") : c == '1' ? std::string("0") : std::string(); });
    EXPECT_EQ(out.text.substr(out.text.size() - expectedTail.size()), expectedTail);
    DownloadFont(font.get(), &out, 1);  // DejaVu Sans: generated
    char generated[260] = {};
    font->GetPostScriptName(generated, 0);
    ASSERT_EQ(std::string(generated), "Gen_DejaVu-Sans");
    font->WriteFontSetup(&out, 1, 0, false);
    const std::string page = out.text +
                             "/NimbusSans-Regular findfont 20 scalefont setfont 72 400 moveto (caf\\351 \\200) show\n"
                             "/Gen_DejaVu-Sans findfont 20 scalefont setfont 72 300 moveto (caf\\351) show showpage\n";
    const auto text = RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", page);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("café €"), std::string::npos) << *text;
    const size_t second = text->find("café", text->find("café") + 1);
    EXPECT_NE(second, std::string::npos) << *text;
}

}  // namespace
}  // namespace iw::test
