// The printer description writers: the bytes of the patch, transfer and
// screen setups, and their PostScript run through Ghostscript: the paper
// feature and the custom page size set the page device, a plate's screen
// and a transfer become the graphics state's, and a composite job gets the
// default plate's screen or the four colour screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Core/Object/MFile.h"
#include "Core/Object/Runtime.h"
#include "print/PPDParser.h"
#include "support/CommandTestDocument.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/StreamBytes.h"

namespace iw::ppd_writers_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// Each plate lacks something on purpose: ProcessBlack has no spot function, ProcessMagenta no
// frequency, and only ProcessCyan has a transfer. The tests rely on these gaps, so filling one in
// changes their expected values. The custom page size code takes five operands in the numbered
// order: with 300 400 0 0 0 the three pops leave 300 400, and "5 -2 roll" lifts these two over the
// dictionary mark, the key and the array mark, giving [300 400].
constexpr char kPPD[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*PatchFile: \"/IwPatched true def\"\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*PaperDimension Letter/Letter: \"612 792\"\n"
    "*ImageableArea A4/A4: \"18 36 577 806\"\n"
    "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
    "*ParamCustomPageSize Width: 1 points 1 5000\n"
    "*ParamCustomPageSize Height: 2 points 1 5000\n"
    "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
    "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
    "*ParamCustomPageSize Orientation: 5 int 0 3\n"
    "*Transfer Normalized.Inverse: \"{ 1 exch sub }\"\n"
    "*DefaultColorSep: ProcessBlack.60lpi.300dpi\n"
    "*ColorSepScreenAngle ProcessBlack.60lpi.300dpi: \"45\"\n"
    "*ColorSepScreenFreq ProcessBlack.60lpi.300dpi: \"60\"\n"
    "*ColorSepScreenAngle ProcessCyan.60lpi.300dpi: \"15\"\n"
    "*ColorSepScreenFreq ProcessCyan.60lpi.300dpi: \"60\"\n"
    "*ColorSepScreenProc ProcessCyan.60lpi.300dpi: \"{ abs exch abs 2 copy add 1 gt { 1 sub dup mul exch 1 sub dup mul add 1 sub } { dup mul exch dup mul add 1 exch sub } ifelse }\"\n"
    "*ColorSepTransfer ProcessCyan.60lpi.300dpi: \"{ 0.5 mul }\"\n"
    "*ColorSepScreenAngle ProcessMagenta.60lpi.300dpi: \"75\"\n"
    "*ORVScreenProc Cyan: \"70 15 { dup mul exch dup mul add 1 exch sub }\"\n"
    "*ORVScreenProc Magenta: \"70 75 { dup mul exch dup mul add 1 exch sub }\"\n"
    "*ORVScreenProc Yellow: \"70 0 { dup mul exch dup mul add 1 exch sub }\"\n"
    "*ORVScreenProc Black: \"70 45 { dup mul exch dup mul add 1 exch sub }\"\n";

// Each test starts from a parser built on kPPD; a test that needs another description overwrites
// the same file and builds a second parser from it.
class PPDWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        // The process id keeps test processes running at the same time from sharing a file.
        path = fs::temp_directory_path() / ("iw-ppdwriters-" + std::to_string(::getpid()) + ".ppd");
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the parser reads it.
        std::ofstream(path, std::ios::binary) << kPPD;
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        ppd = PPDParser::Create(file.get(), file->GetDirectory());
    }
    void TearDown() override {
        // The fixture lets go of its parser before the language module is cleared and the runtime
        // reset.
        ppd = nullptr;
        fs::remove(path);
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    // What the program prints on Ghostscript's standard output; nullopt on
    // a PostScript error.
    static std::optional<std::string> Run(const std::string& program) {
        // A missing Ghostscript gives the same nullopt as a failed program, so callers check for
        // the tool first and skip.
        if (!test::ToolAvailable("gs"))
            return std::nullopt;
        // The quiet option and the bbox device, which reports its boxes on standard error, leave
        // standard output to the program's own "=" lines.
        return test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox -o /dev/null - 2>/dev/null",
                             "%!PS\n" + program + "\nshowpage\n");
    }
    fs::path path;
    OPtr<PPDParser> ppd;
};

TEST_F(PPDWritersTest, PatchAndTransferBytes) {
    EXPECT_EQ(test::Written([&](MStream* s) { ppd->WritePatch(s); }), "\r\n/IwPatched true def\r\n");
    const std::string transfer = test::Written([&](MStream* s) { EXPECT_TRUE(ppd->WriteTransfer("Normalized.Inverse", s)); });
    // The 18 bytes are two line ends of 2 and the 14 of the procedure; what follows them is
    // checked only for its closing line end.
    EXPECT_EQ(transfer.substr(0, 18), "\r\n{ 1 exch sub }\r\n");
    EXPECT_EQ(transfer.substr(transfer.size() - 2), "\r\n");
    // A name must match a whole entry: "Normalized" is just the start of one. Failure is reported
    // by the return value, with nothing written.
    EXPECT_EQ(test::Written([&](MStream* s) { EXPECT_FALSE(ppd->WriteTransfer("Normalized", s)); }), "");
    EXPECT_EQ(test::Written([&](MStream* s) { EXPECT_FALSE(ppd->WritePaperFeature("Tabloid", true, s)); }), "");
    const std::string fallback =
        test::Written([&](MStream* s) { EXPECT_TRUE(ppd->WriteScreenSetup("none", 1, nullptr, false, s)); });
    // The black plate has no spot function, so the one in use is kept: above 60 45, currentscreen
    // pushes frequency, angle and procedure, the roll puts the procedure beneath the other two,
    // and the pops leave 60 45 and the procedure for setscreen.
    EXPECT_EQ(fallback, "\r\n60 45 currentscreen 3 1 roll pop pop\n setscreen\n\r\n")
        << "an unknown screen: the default screen's default plate";
    // This replaces the description on disk with one that has no screen entries; the fixture's
    // TearDown still removes it.
    std::ofstream(path, std::ios::binary) << "*PaperDimension A4: \"595 842\"\n";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    OPtr<PPDParser> bare(PPDParser::Create(file.get(), file->GetDirectory()));
    EXPECT_EQ(test::Written([&](MStream* s) { EXPECT_FALSE(bare->WriteScreenSetup("none", 1, nullptr, false, s)); }),
              "")
        << "no screen at all";
    EXPECT_EQ(test::Written([&](MStream* s) { EXPECT_TRUE(bare->WriteScreenSetup("none", 1, nullptr, true, s)); }),
              "")
        << "a composite job without screens writes nothing";
}

TEST_F(PPDWritersTest, GhostscriptRunsTheSetups) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    // Sizes taken from the description print as integers, the custom size as reals, hence 595 but
    // 300.0 below.
    const auto page = "currentpagedevice /PageSize get { = } forall\n";
    // The procedure is on top and is dropped, then the angle prints before the frequency:
    // "45.0\n60.0\n" means 60 lines at 45 degrees.
    const auto screen = "currentscreen pop = =\n";
    // The cyan query also runs 0.5 through the transfer: 0.25 proves { 0.5 mul } was installed, as
    // an identity transfer would print 0.5. In the composite case currentcolorscreen returns
    // twelve operands with the grey component's on top, so only the black screen, 70 at 45, is
    // compared and the other nine are popped.
    const struct {
        const char* label;
        std::function<void(MStream*)> write;
        std::string query;
        std::string expected;
    } cases[] = {
        {"paper feature", [&](MStream* s) { ppd->WritePaperFeature("A4", false, s); }, page, "595\n842\n"},
        {"paper feature with size", [&](MStream* s) { ppd->WritePaperFeature("Letter", true, s); }, page,
         "612\n792\n"},
        {"custom page size", [&](MStream* s) { ppd->WriteCustomPageSize(F(300), F(400), 0, 0, 0, s); }, page,
         "300.0\n400.0\n"},
        {"black plate", [&](MStream* s) { ppd->WriteScreenSetup("60lpi.300dpi", 1, nullptr, false, s); }, screen,
         "45.0\n60.0\n"},
        {"cyan plate with its own spot function and transfer",
         [&](MStream* s) { ppd->WriteScreenSetup("60lpi.300dpi", 2, nullptr, false, s); },
         screen + std::string("0.5 currenttransfer exec =\n"), "15.0\n60.0\n0.25\n"},
        {"an angle given", [&](MStream* s) {
             // A non-null angle replaces the description's 45, while the frequency stays 60.
             const Fixed angle = F(22.5);
             ppd->WriteScreenSetup("60lpi.300dpi", 1, &angle, false, s);
         },
         screen, "22.5\n60.0\n"},
        {"magenta keeps the frequency in use", [&](MStream* s) {
             // Magenta has no frequency entry, so a known one is set first; 50 in the result shows
             // that it came from the graphics state, 75 that the angle came from the description.
             std::string set = "50 0 { pop } setscreen\n";
             s->WriteBytes(static_cast<int32_t>(set.size()), set.data());
             ppd->WriteScreenSetup("60lpi.300dpi", 3, nullptr, false, s);
         },
         screen, "75.0\n50.0\n"},
        {"unknown screen: the default one", [&](MStream* s) { ppd->WriteScreenSetup("9lpi", 7, nullptr, false, s); },
         screen, "45.0\n60.0\n"},
        {"composite: the four colour screens",
         [&](MStream* s) { ppd->WriteScreenSetup("60lpi.300dpi", 0, nullptr, true, s); },
         "currentcolorscreen pop = = 9 { pop } repeat\n", "45.0\n70.0\n"},
    };
    for (const auto& k : cases) {
        const std::string setup = test::Written(k.write);
        // Every case gets its own Ghostscript run, so no screen or page size carries over to the
        // next.
        const std::optional<std::string> out = Run(setup + "\n" + k.query);
        // The assertion must precede the dereference of the result below.
        ASSERT_TRUE(out.has_value()) << k.label << ": Ghostscript refused\n" << setup;
        EXPECT_EQ(*out, k.expected) << k.label << "\n" << setup;
    }
}

TEST_F(PPDWritersTest, CompositeScreenOfAMonochromeDescription) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    // The added line comes after "ColorDevice: True" and is expected to prevail. Four colour
    // screens would make currentscreen report black's 70; the expected 60 is the default plate's.
    const std::string mono = std::string(kPPD) + "*ColorDevice: False\n";
    std::ofstream(path, std::ios::binary) << mono;
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    OPtr<PPDParser> p(PPDParser::Create(file.get(), file->GetDirectory()));
    const std::string setup = test::Written([&](MStream* s) { EXPECT_TRUE(p->WriteScreenSetup("x", 0, nullptr, true, s)); });
    // A refused program compares as "refused", so it fails the test without dereferencing an empty
    // optional.
    EXPECT_EQ(Run(setup + "\ncurrentscreen pop = =\n").value_or("refused"), "45.0\n60.0\n") << setup;
    // The custom screen writes its default plate's entry.
    p->SetCustomScreen(2400, F(133));
    const std::string custom = test::Written(
        [&](MStream* s) { EXPECT_TRUE(p->WriteScreenSetup(p->CustomScreen()->name, 0, nullptr, true, s)); });
    // The 45 is still the default black plate's angle; 133 is the frequency passed to
    // SetCustomScreen.
    EXPECT_EQ(Run(custom + "\ncurrentscreen pop = =\n").value_or("refused"), "45.0\n133.0\n") << custom;
}

}  // namespace
}  // namespace iw::ppd_writers_test
