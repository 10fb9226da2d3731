// Font programs sent ahead of PostScript text: segmented Type 1 files copied
// as text and hex lines between the font snippets, the type manager's
// configuration and fontconfig as the file's source, and generation from the
// face with the supplied bit and the recorded name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ExternalTool.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "platform/settings.h"
#include "platform/sys.h"

namespace iw::test {
namespace {

class DlTextStream : public MStream {
public:
    void Write(int32_t* count, const void* buffer) override {
        text.append(static_cast<const char*>(buffer), static_cast<size_t>(*count));
    }
    std::string text;
};

std::string DlSegment(int type, const std::string& bytes) {
    std::string s = {char(0x80), char(type)};
    const uint32_t n = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i)
        s.push_back(char((n >> (8 * i)) & 0xFF));
    return s + bytes;
}

std::string DlRun(const std::string& command) {
    return test::ToolOutput(command);
}

class PSFontDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        Runtime::Get().Reset();
    }
    std::string Put(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("iw-dl-" + std::to_string(::getpid()));
};

TEST_F(PSFontDownloadTest, PfbSegmentsBecomeTextAndOneHexLineBetweenTheSnippets) {
    const std::string binary = std::string("\x00\x01\xAB\xFF", 4) + std::string(23, '\x5c');
    const std::string path =
        Put("f.pfb", DlSegment(1, "%!PS-AdobeFont-1.0: Seed\n/x 1 def\n") + DlSegment(2, binary) + "\x80\x03");
    DlTextStream out;
    CopyFontFileAsPS("Seed-Regular", &out, path);
    std::string begin, end;
    RunPostResource(begin, 259, [](char c) { return c == '0' ? std::string("Seed-Regular") : std::string(); });
    RunPostResource(end, 260);
    std::string hex = "0001ABFF";
    for (int i = 0; i < 23; ++i)
        hex += "5C";
    EXPECT_EQ(out.text, begin + "%!PS-AdobeFont-1.0: Seed\n/x 1 def\n" + hex + "\r\n" + end);
    EXPECT_EQ(begin, "%%BeginFont: Seed-Regular\n");
}

TEST_F(PSFontDownloadTest, ShortSegmentRaises29WithoutAPartialSegment) {
    std::string bytes = DlSegment(1, "%!\n") + DlSegment(2, std::string(50, 'A'));
    bytes.resize(bytes.size() - 10);  // the binary segment is cut
    DlTextStream out;
    try {
        WritePfbSegmentsAsPS(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 29);
    }
    EXPECT_EQ(out.text, "%!\n") << "the text segment only";
}

// A text-form font file (the URW base35 files) is copied as it is.
TEST_F(PSFontDownloadTest, TextFormFileIsCopiedAsItIs) {
    const std::string program = "%!PS-AdobeFont-1.0: T\n/FontName /T def\ncurrentfile eexec\nABCDEF\n";
    DlTextStream out;
    CopyFontFileAsPS("T", &out, Put("t.t1", program));
    EXPECT_EQ(out.text, "%%BeginFont: T\n" + program + "%%EndFont\n");
}

// A real PFB made by t1binary from a URW base35 font: the copy is the same
// program again (t1ascii of the file, line breaks aside).
TEST_F(PSFontDownloadTest, UrwPfbRoundTrip) {
    std::string source;
    for (const char* p : {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                          "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfa"})
        if (std::filesystem::exists(p))
            source = p;
    if (source.empty() || DlRun("command -v t1binary").empty() || DlRun("command -v t1disasm").empty())
        GTEST_SKIP() << "fonts-urw-base35 or t1utils missing";
    const std::string pfb = (dir / "n.pfb").string();
    DlRun("t1binary " + source + " " + pfb);
    DlTextStream out;
    CopyFontFileAsPS("NimbusSans-Regular", &out, pfb);
    const std::string copy = Put("copy.pfa", out.text.substr(out.text.find('\n') + 1));
    const std::string a = DlRun("t1disasm " + source + " 2>&1");
    const std::string b = DlRun("t1disasm " + copy + " 2>&1");
    EXPECT_GT(a.size(), 10000u);
    EXPECT_EQ(a, b);
}

// The type manager's configuration: a synonym whose entry is missing falls
// back to the family's own entry; "metrics,font" names the font file; a
// value without a comma is missing.
TEST_F(PSFontDownloadTest, TypeManagerConfiguration) {
    const std::string settings = (dir / "settings").string();
    std::filesystem::create_directories(settings);
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    ASSERT_TRUE(plat::writeProfileString("ATM.INI", "Synonyms", "Fam One", "Other Name"));
    ASSERT_TRUE(plat::writeProfileString("ATM.INI", "Fonts", "Fam One,BOLD", "/m/fam.pfm,/f/fam-bold.pfb"));
    ASSERT_TRUE(plat::writeProfileString("ATM.INI", "Fonts", "Fam Two", "/f/only-metrics.pfm"));
    EXPECT_EQ(FindType1FontFile("Fam One", 1), "/f/fam-bold.pfb");
    EXPECT_EQ(FindType1FontFile("Fam One", 0), "");
    EXPECT_EQ(FindType1FontFile("Fam Two", 0), "");
    ASSERT_TRUE(plat::writeProfileString("ATM.INI", "Fonts", "Other Name,BOLD", "/m/o.pfm,/f/other-bold.pfb"));
    EXPECT_EQ(FindType1FontFile("Fam One", 1), "/f/other-bold.pfb") << "the synonym's entry comes first";
    ::unsetenv("XDG_CONFIG_HOME");
}

// Without a Type 1 file a TrueType face's program is generated: named
// "Gen_" + family, recorded in tag 20313, the supplied bit set.
TEST_F(PSFontDownloadTest, GeneratedProgramSetsSuppliedAndTheName) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 1, 12 * kFixedOne));
    ASSERT_NE(font.get(), nullptr);
    font->StateOp(0, 1);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, 0));
    PSEmitterStream stream(emitter.get());
    DownloadFont(font.get(), &stream, 1);
    EXPECT_EQ(font->StateOp(kFontSupplied, 4), kFontSupplied);
    Object* name = GetTagObject(font.get(), tag::kFontJobPSName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name, MNameIntern("Gen_DejaVu-Sans_Bold"));
    const std::string& ps = emitter->GetOutput();
    EXPECT_EQ(ps.rfind("%%BeginFont: Gen_DejaVu-Sans_Bold\n", 0), 0u);
    EXPECT_NE(ps.find("cleartomark\n"), std::string::npos);

}

}  // namespace
}  // namespace iw::test
