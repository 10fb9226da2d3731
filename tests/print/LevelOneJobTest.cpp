// Whole "Level 1 output" print jobs of a page holding what writes its own
// procedures (text, a gradient between a spot ink and white, a process
// gradient, a tiled fill, a one-bit pattern, bricks, a spot ink, the
// registration colour), judged
// against the same page's level-2 job by independent means: a scan of
// every name the job executes finds no operator that level 1 lacks, and
// Ghostscript's separations (tiffsep) of the two jobs agree ink for ink,
// composite and separated. The registration colour prints on every plate
// of a separated job at either level.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "print/EPSWriters.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "print/PrintJobOutput.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "tests/print/FakePrintQueue.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::level_one_job_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;
using testing::MemoryTestStream;
using namespace printtag;
using namespace fake_print_queue;
using Bytes = std::vector<uint8_t>;

// The operators level 2 and level 3 added (the CMYK colour extensions of
// level 1, setcmykcolor, setcolortransfer, colorimage and their kin, are
// not among them), with the dictionary brackets.
const std::set<std::string>& LevelTwoOperators() {
    static const std::set<std::string> names = {
        "<<", ">>", "arct", "cshow", "currentcacheparams", "currentcolor", "currentcolorrendering",
        "currentcolorspace", "currentdevparams", "currentglobal", "currentgstate", "currenthalftone",
        "currentobjectformat", "currentoverprint", "currentpacking", "currentpagedevice", "currentshared",
        "currentstrokeadjust", "currentsystemparams", "currentuserparams", "defineresource",
        "defineuserobject", "deletefile", "execform", "execuserobject", "filenameforall", "fileposition",
        "filter", "findencoding", "findresource", "gcheck", "globaldict", "GlobalFontDirectory", "glyphshow",
        "gstate", "ISOLatin1Encoding", "languagelevel", "makepattern", "packedarray", "printobject",
        "realtime", "rectclip", "rectfill", "rectstroke", "renamefile", "resourceforall", "resourcestatus",
        "revision", "rootfont", "scheck", "selectfont", "serialnumber", "setbbox", "setcachedevice2",
        "setcacheparams", "setcolor", "setcolorrendering", "setcolorspace", "setdevparams", "setfileposition",
        "setglobal", "setgstate", "sethalftone", "setobjectformat", "setoverprint", "setpacking",
        "setpagedevice", "setpattern", "setshared", "setstrokeadjust", "setsystemparams", "setucacheparams",
        "setuserparams", "setvmthreshold", "shareddict", "SharedFontDirectory", "startjob", "uappend",
        "ucache", "ucachestatus", "ueofill", "ufill", "undef", "undefinefont", "undefineresource",
        "undefineuserobject", "upath", "userobjects", "UserObjects", "ustroke", "ustrokepath", "vmreclaim",
        "writeobject", "xshow", "xyshow", "yshow",
        // level 3
        "shfill", "setsmoothness", "currentsmoothness", "composefont", "addglyph", "beginbfchar",
        "findcolorrendering", "setoverprintmode", "currentoverprintmode", "cliprestore", "clipsave",
        "setdistillerparams", "currenttrapparams", "settrapparams", "settrapzone",
    };
    return names;
}

// The executable names (and dictionary brackets) of a PostScript text
// that are level-2 or level-3 operators, each once. Comments, strings
// "(...)" and hexadecimal strings "<...>" are skipped; a literal name
// ("/rectfill") is not executed and does not count.
std::set<std::string> LevelTwoNamesIn(const std::string& ps) {
    std::set<std::string> found;
    const auto& level2 = LevelTwoOperators();
    const auto delimiter = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '<' || c == '>' ||
               c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
    };
    for (size_t i = 0; i < ps.size();) {
        const char c = ps[i];
        if (c == '%') {
            i = ps.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (c == '(') {
            int depth = 0;
            for (; i < ps.size(); ++i) {
                if (ps[i] == '\\') {
                    ++i;
                    continue;
                }
                depth += ps[i] == '(' ? 1 : ps[i] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            ++i;
        } else if (c == '<' || c == '>') {
            if (i + 1 < ps.size() && ps[i + 1] == c) {
                found.insert(std::string(2, c));
                i += 2;
            } else if (c == '<') {
                i = ps.find('>', i);
                i = i == std::string::npos ? ps.size() : i + 1;
            } else {
                ++i;
            }
        } else if (delimiter(c)) {
            if (c == '/')  // a literal name
                for (++i; i < ps.size() && !delimiter(ps[i]);)
                    ++i;
            else
                ++i;
        } else {
            const size_t from = i;
            while (i < ps.size() && !delimiter(ps[i]))
                ++i;
            const std::string name = ps.substr(from, i - from);
            if (level2.count(name))
                found.insert(name);
        }
    }
    return found;
}

// One separation of one page of a job by Ghostscript's tiffsep at 72 dpi
// on US letter paper, as grey bytes (ink dark); empty when the
// separation does not exist or a tool is missing.
class Separations {
public:
    Separations(const std::string& ps, const fs::path& dir) : dir_(dir) {
        if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
            return;
        fs::create_directories(dir);
        std::ofstream(dir / "job.ps", std::ios::binary) << ps;
        ran_ = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -r72 -g612x792 -sOutputFile='" +
                             (dir / "p%d.tif").string() + "' '" + (dir / "job.ps").string() + "' 2>&1")
                   .has_value();
    }
    bool Ran() const { return ran_; }
    Bytes Ink(int page, const std::string& ink) const {
        const fs::path file = dir_ / ("p" + std::to_string(page) + "(" + ink + ").tif");
        if (!fs::exists(file))
            return {};
        const auto grey = test::RunTool("convert '" + file.string() + "' -depth 8 gray:-");
        if (!grey || grey->size() != size_t{612} * 792)
            return {};
        return Bytes(grey->begin(), grey->end());
    }

    // The page's composite (every ink, spot inks as their process
    // equivalent) as CMYK bytes.
    Bytes Composite(int page) const {
        const fs::path file = dir_ / ("p" + std::to_string(page) + ".tif");
        const auto cmyk = fs::exists(file) ? test::RunTool("convert '" + file.string() + "' -depth 8 cmyk:-")
                                           : std::nullopt;
        return cmyk ? Bytes(cmyk->begin(), cmyk->end()) : Bytes{};
    }

private:
    fs::path dir_;
    bool ran_ = false;
};

constexpr const char* kProcessInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// Pixels of a separation inked at all (tiffsep shows ink as dark).
int Inked(const Bytes& sep) {
    return static_cast<int>(std::count_if(sep.begin(), sep.end(), [](uint8_t v) { return v < 128; }));
}

int LargestDifference(const Bytes& a, const Bytes& b) {
    int most = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return most;
}

OPtr<SpotColor6> Spot(const char* name, uint16_t c, uint16_t m, uint16_t y, uint16_t k, int16_t kind = kSpotInk) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> text(NewUString(name));
    spot->SetName(text.get());
    spot->SetCMYK(c, m, y, k);
    spot->SetSpotKind(kind);
    return spot;
}

class LevelOneJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        InstallTextCommandHooks();
        PortInit();
        gLog = Log{};
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        plat::setRawJobSinkForTesting(&kSink);
        InstallPrinterJobOutput();
        doc = testdoc::NewNativeDocMan();
        page = PageGetRect(doc->GetHeader()->GetPageList()->At(0));
        SetPrefByName("PrintBlankPlates", "Yes");
    }
    void TearDown() override {
        if (doc)
            doc->Close();
        doc = nullptr;
        SetPrefByName("PrintBlankPlates", "No");
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        PortShutdown();
        Runtime::Get().Reset();
    }
    // A rectangle of the page (points from its top-left) in a fill.
    void AddBox(double x0, double y0, double x1, double y1, Object* fill) {
        OPtr<Path> box(NewRectPath(FixedRect{page.x0 + F(x0), page.y0 + F(y0), page.x0 + F(x1), page.y0 + F(y1)}));
        box->SetAttr(PropKey(Key::kFill), fill);
        box->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    }
    void AddInkBox(double x0, double y0, double x1, double y1, Color6* ink) {
        OPtr<BasicFill> fill(MakeBasicFill(ink));
        AddBox(x0, y0, x1, y1, fill.get());
    }
    void AddText(const std::u16string& chars, double x, double y, Color6* ink = nullptr) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 24 * kFixedOne));
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<BasicFill> fill(ink ? MakeBasicFill(ink) : nullptr);
        if (fill)
            PutTagObject(tags.get(), tag::kTextFill, fill.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        Layer* layer = doc->AccessBlock()->GetDefaultLayer();
        OPtr<TextFormatter> column(NewTextColumn(
            layer, text.get(), FixedRect{page.x0 + F(x), page.y0 + F(y), page.x0 + F(x + 300), page.y0 + F(y + 40)}));
        OPtr<TextBlock> block(AsTextBlock(column.get()));
        block->Recompose(-1, 0);
        block->AddTo(layer, kAppendIndex);
    }
    // outputMode: the print dialog's 0 "Level 2 output" or 3 "Level 1
    // output".
    std::string Run(bool separations, int outputMode, PPDParser* description = nullptr, Object* customPaper = nullptr,
                    bool marks = false) {
        OPtr<PrintDoc> s(PrintDoc::Create(doc.get(), nullptr, true, false, false));
        PutTagBool(s.get(), kSeparations, separations);
        PutTagBool(s.get(), kRegistrationMarks, marks);
        PutTagBool(s.get(), kCropMarks, marks);
        PutTagBool(s.get(), kEmitter4, outputMode != 3);
        PutTagBool(s.get(), kEmitter100Old, false);
        if (description)
            s->BindPrinterDescription(description);
        if (customPaper)
            PutTagObject(s.get(), kCustomPaper, customPaper);
        OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
        PrintJobRequest r;
        r.document = doc.get();
        r.settings = s.get();
        r.range = PrintPageRange{1, 1, 1};
        r.output = out.get();
        EXPECT_TRUE(RunPrintJob(r));
        return out->text;
    }
    fs::path Folder(const std::string& name) const {
        return fs::temp_directory_path() / ("iw_level1job_" + std::to_string(::getpid())) / name;
    }
    OPtr<DocMan> doc;
    FixedRect page{};
};

TEST_F(LevelOneJobTest, TheNameScanFindsLevelTwoOperatorsOnlyWhereTheyAreExecuted) {
    struct Case {
        const char* label;
        const char* ps;
        std::set<std::string> found;
    };
    const Case cases[] = {
        {"an operator", "0 0 10 10 rectfill", {"rectfill"}},
        {"a literal name", "/rectfill { } def", {}},
        {"in a string", "(rectfill setpagedevice) show", {}},
        {"in a comment", "% setcolorspace\nfill", {}},
        {"a dictionary", "<< /A 1 >> pop", {"<<", ">>"}},
        {"a hexadecimal string", "<0A0B> pop", {}},
        {"escaped parentheses", "(a \\) setcolor) pop setoverprint", {"setoverprint"}},
        {"a longer name", "rectfillx", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelTwoNamesIn(c.ps), c.found) << c.label;
}

// Text, gradients (one between a spot ink and white), a tiled fill, a spot
// ink and the registration colour: the level-1 job executes no level-2
// operator, and Ghostscript separates it as it separates the level-2 job.
TEST_F(LevelOneJobTest, ALevelOneJobPrintsAsTheLevelTwoJob) {
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 30000, 60000, 0);
    OPtr<SpotColor6> registration = Spot("Registration", 65535, 65535, 65535, 65535, kSpotRegistration);
    OPtr<Color6> white(testdoc::SharedCmyk(0, 0, 0, 0));
    OPtr<Color6> teal(testdoc::SharedCmyk(52000, 0, 13000, 6000));
    AddInkBox(40, 40, 140, 100, orange.get());
    AddInkBox(180, 40, 260, 80, registration.get());
    OPtr<TaperedFill> spotRamp(NewTaperedFill());
    spotRamp->Init(white.get(), orange.get(), 0, 1);
    AddBox(40, 140, 300, 200, spotRamp.get());
    OPtr<TaperedFill> processRamp(NewTaperedFill());
    processRamp->Init(teal.get(), white.get(), 0, 1);
    AddBox(40, 220, 300, 280, processRamp.get());
    // A tile of a 6-point square in a 12-point cell, in magenta.
    OPtr<Color6> magenta(testdoc::SharedCmyk(0, 65535, 0, 0));
    OPtr<Group> tile(NewGroup());
    OPtr<Path> square(testdoc::FilledRect(FixedRect{0, 0, F(6), F(6)}, magenta.get()));
    tile->InsertElem(square.get(), kAppendIndex);
    OPtr<Path> corner(testdoc::FilledRect(FixedRect{F(11.5), F(11.5), F(12), F(12)}, white.get()));
    tile->InsertElem(corner.get(), kAppendIndex);
    OPtr<TileFill> tiled(NewTileFill());
    tiled->Init(F(1), F(1), 0, 0, 0);
    tiled->SetObjectProp(PropName(Prop::kTile), 0, tile.get());
    AddBox(320, 140, 460, 280, tiled.get());
    // An 8 x 8 one-bit pattern: stripes and a dot, in red.
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    static constexpr uint8_t kCell[8] = {0xFF, 0x00, 0x0F, 0xF0, 0x18, 0x00, 0xAA, 0x55};
    OPtr<PatternFill> pattern(NewPatternFill());
    pattern->Set(red.get(), kCell);
    AddBox(320, 40, 420, 110, pattern.get());
    // Bricks, a custom procedure fill.
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    OPtr<CustomProc> bricks(NewCustomFill(0));
    bricks->SetObjectProp(PropName(Prop::kColor), 0, red.get());
    bricks->SetObjectProp(PropName(Prop::kColor2), 0, black.get());
    AddBox(360, 300, 460, 380, bricks.get());
    AddText(u"Level one text", 40, 320);

    // An EPS of the page in the document's "Level 1" output mode (bits 9 to
    // 11 of the document flags) is as clean, and Ghostscript reads it.
    {
        IWDocHeader* header = doc->GetHeader();
        const int32_t flags = GetTagInt(header, tag::kHeaderDocFlags);
        PutTagInt(header, tag::kHeaderDocFlags, (flags & ~(7 << 9)) | (3 << 9));
        OPtr<EPSWrt> writer(NewObject<EPSWrt>());
        OPtr<MemoryTestStream> out(new MemoryTestStream);
        writer->Write(MNameIntern("DataTypeEPS"), out.get(), header, header->GetPageList()->At(0), nullptr);
        PutTagInt(header, tag::kHeaderDocFlags, flags);
        const std::string eps = out->Text();
        ASSERT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
        EXPECT_EQ(LevelTwoNamesIn(eps), std::set<std::string>{}) << eps;
        EXPECT_NE(eps.find("IwTileCopies"), std::string::npos) << "the level-1 tile form";
        if (test::ToolAvailable("gs")) {
            const auto ran = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage - 2>&1", eps);
            ASSERT_TRUE(ran.has_value());
            EXPECT_EQ(ran->find("Error"), std::string::npos) << *ran;
        }
    }
    for (bool separated : {false, true}) {
        SCOPED_TRACE(separated ? "separated" : "composite");
        const std::string one = Run(separated, 3), two = Run(separated, 0);
        EXPECT_NE(one.find("%%LanguageLevel: 1"), std::string::npos);
        // The level-2 job does use what the level-1 job leaves out.
        EXPECT_FALSE(LevelTwoNamesIn(two).empty());
        EXPECT_EQ(LevelTwoNamesIn(one), std::set<std::string>{}) << one;
        for (const char* used : {"IwTileCopies", "IwLinearSpotRamp", "IwLinearRamp", "IwTextFill", "IwPatFill", "bricks"})
            EXPECT_NE(one.find(used), std::string::npos) << used;

        const Separations a(one, Folder(std::string(separated ? "s" : "c") + "1"));
        const Separations b(two, Folder(std::string(separated ? "s" : "c") + "2"));
        if (!a.Ran() || !b.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        if (!separated) {
            // The level-2 job's spot ink has a separation of its own; the
            // composites of the two jobs agree.
            const Bytes x = a.Composite(1), y = b.Composite(1);
            ASSERT_EQ(x.size(), size_t{4} * 612 * 792);
            ASSERT_EQ(y.size(), x.size());
            EXPECT_LE(LargestDifference(x, y), 3) << "the composite page";
            continue;
        }
        int inked = 0;
        for (int n = 1; n <= 5; ++n)
            for (const char* ink : kProcessInks) {
                const Bytes x = a.Ink(n, ink), y = b.Ink(n, ink);
                ASSERT_FALSE(x.empty()) << n << " " << ink;
                ASSERT_FALSE(y.empty()) << n << " " << ink;
                EXPECT_LE(LargestDifference(x, y), 3) << "page " << n << ", " << ink;
                inked += Inked(x) > 0;
            }
        EXPECT_GE(inked, 4);
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// A separated job of a registration-coloured box and a small spot-ink box:
// at either level, each plate page (the four process inks and the spot
// ink's) has the box in its own ink (the spot plate as black), and in no
// other ink; the composite page has it in all four process inks.
TEST_F(LevelOneJobTest, TheRegistrationColourPrintsOnEveryPlate) {
    OPtr<SpotColor6> registration = Spot("Registration", 65535, 65535, 65535, 65535, kSpotRegistration);
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 30000, 60000, 0);
    AddInkBox(100, 100, 160, 140, registration.get());  // 60 x 40 points
    AddInkBox(300, 300, 310, 310, orange.get());        // 10 x 10
    constexpr int kBox = 60 * 40, kSpotBox = 10 * 10;
    for (int mode : {3, 0}) {
        SCOPED_TRACE(mode == 3 ? "level 1" : "level 2");
        const std::string job = Run(true, mode);
        // The plate of each page, by its "% <plate> page" comment.
        std::vector<std::string> plates;
        for (size_t at = job.find("\n% "); at != std::string::npos; at = job.find("\n% ", at + 1)) {
            const size_t end = job.find('\n', at + 1);
            const std::string line = job.substr(at + 3, end - at - 3);
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " page") == 0)
                plates.push_back(line.substr(0, line.size() - 5));
        }
        ASSERT_EQ(plates.size(), 5u) << job;
        const Separations separated(job, Folder("r" + std::to_string(mode)));
        const Separations composite(Run(false, mode), Folder("rc" + std::to_string(mode)));
        if (!separated.Ran() || !composite.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        for (int n = 1; n <= 5; ++n)
            for (const char* ink : kProcessInks) {
                const std::string& plate = plates[static_cast<size_t>(n - 1)];
                const bool spot = plate == "Signal Orange";
                const int expected = ink != (spot ? std::string("Black") : plate) ? 0 : spot ? kBox + kSpotBox : kBox;
                EXPECT_NEAR(Inked(separated.Ink(n, ink)), expected, 130) << "the " << plate << " plate, " << ink;
            }
        // The spot box is on the composite page's process inks at level 1
        // only (at level 2 it has a separation of its own).
        for (const char* ink : kProcessInks) {
            const int inked = Inked(composite.Ink(1, ink));
            EXPECT_GE(inked, kBox - 130) << "composite, " << ink;
            EXPECT_LE(inked, kBox + kSpotBox + 130) << "composite, " << ink;
        }
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// Registration and crop marks print on every plate page, in the plate's
// own ink (the spot plate's as black), at either level: a job with marks
// has more of each plate's ink than the same job without them. They used
// to print only where the colour in force did (on the black plate).
TEST_F(LevelOneJobTest, MarksPrintOnEveryPlate) {
    // A page smaller than the paper, so that the marks around it are on
    // the paper.
    Object* record = doc->GetHeader()->GetPageList()->At(0);
    PutTagFixed(record, tag::kPageWidth, F(400));
    PutTagFixed(record, tag::kPageHeight, F(500));
    page = PageGetRect(record);
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 30000, 60000, 0);
    OPtr<SpotColor6> registration = Spot("Registration", 65535, 65535, 65535, 65535, kSpotRegistration);
    AddInkBox(40, 40, 80, 80, orange.get());
    AddInkBox(100, 40, 140, 80, registration.get());
    for (int mode : {3, 0}) {
        SCOPED_TRACE(mode == 3 ? "level 1" : "level 2");
        const std::string with = Run(true, mode, nullptr, nullptr, true);
        const std::string without = Run(true, mode);
        std::vector<std::string> plates;
        for (size_t at = with.find("\n% "); at != std::string::npos; at = with.find("\n% ", at + 1)) {
            const std::string line = with.substr(at + 3, with.find('\n', at + 1) - at - 3);
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " page") == 0)
                plates.push_back(line.substr(0, line.size() - 5));
        }
        ASSERT_EQ(plates.size(), 5u);
        EXPECT_EQ(LevelTwoNamesIn(with).empty(), mode == 3);
        const Separations a(with, Folder("m" + std::to_string(mode))), b(without, Folder("n" + std::to_string(mode)));
        if (!a.Ran() || !b.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        for (size_t n = 0; n < plates.size(); ++n) {
            const std::string ink = plates[n] == "Signal Orange" ? "Black" : plates[n];
            const int page = static_cast<int>(n) + 1;
            EXPECT_GT(Inked(a.Ink(page, ink)), Inked(b.Ink(page, ink)) + 20) << "the " << plates[n] << " plate";
        }
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// A gradient from white to a spot ink, text and a one-bit pattern in the
// ink print on the ink's own plate (as black by its tint), not on the black plate, at
// either level; on the composite page they are the ink's own separation at
// level 2 and its process equivalent (magenta and yellow here) at level 1.
// Both used to paint grey by the tint everywhere.
TEST_F(LevelOneJobTest, SpotInkGradientsTextAndPatternsPrintOnTheInksPlate) {
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 40000, 65535, 0);
    OPtr<Color6> white(testdoc::SharedCmyk(0, 0, 0, 0));
    OPtr<TaperedFill> ramp(NewTaperedFill());
    ramp->Init(white.get(), orange.get(), 0, 1);
    AddBox(40, 140, 300, 200, ramp.get());
    AddText(u"Spot text", 40, 240, orange.get());
    static constexpr uint8_t kCell[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    OPtr<PatternFill> pattern(NewPatternFill());
    pattern->Set(orange.get(), kCell);
    AddBox(320, 140, 420, 200, pattern.get());
    for (int mode : {3, 0}) {
        SCOPED_TRACE(mode == 3 ? "level 1" : "level 2");
        const std::string job = Run(true, mode);
        std::vector<std::string> plates;
        for (size_t at = job.find("\n% "); at != std::string::npos; at = job.find("\n% ", at + 1)) {
            const std::string line = job.substr(at + 3, job.find('\n', at + 1) - at - 3);
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " page") == 0)
                plates.push_back(line.substr(0, line.size() - 5));
        }
        const Separations separated(job, Folder("g" + std::to_string(mode)));
        const Separations composite(Run(false, mode), Folder("gc" + std::to_string(mode)));
        if (!separated.Ran() || !composite.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        bool spotPlate = false;
        for (size_t n = 0; n < plates.size(); ++n) {
            const int black = Inked(separated.Ink(static_cast<int>(n) + 1, "Black"));
            if (plates[n] == "Signal Orange") {
                spotPlate = true;
                EXPECT_GT(black, 2000) << "the ink's plate";
            } else {
                EXPECT_EQ(black, 0) << "the " << plates[n] << " plate";
            }
        }
        EXPECT_TRUE(spotPlate);
        EXPECT_EQ(Inked(composite.Ink(1, "Black")), 0) << "composite";
        if (mode == 3) {
            EXPECT_GT(Inked(composite.Ink(1, "Yellow")), 2000);
        } else {
            EXPECT_GT(Inked(composite.Ink(1, "Signal Orange")), 2000);
            EXPECT_EQ(Inked(composite.Ink(1, "Yellow")), 0);
        }
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// Pixels inked in a box of a separation (page points, y upwards).
int InkedIn(const Bytes& sep, int x0, int y0, int x1, int y1) {
    int n = 0;
    if (sep.size() != size_t{612} * 792)
        return 0;
    for (int y = 792 - y1; y < 792 - y0; ++y)
        for (int x = x0; x < x1; ++x)
            n += sep[size_t{612} * y + x] < 128;
    return n;
}

// The custom procedures in spot inks (bricks and tiger teeth, two inks
// each, and a texture) paint in their inks: each ink's plate holds its
// share, no process plate holds anything, and the level-1 and level-2
// jobs give the same plates: where another spot ink covers one, it is
// knocked out at either level.
TEST_F(LevelOneJobTest, CustomProceduresInSpotInksPrintOnTheInksPlates) {
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 30000, 60000, 0);
    OPtr<SpotColor6> green = Spot("Leaf Green", 50000, 0, 60000, 0);
    struct Box {
        int x0, y0, x1, y1;
    };
    const Box kBricks{40, 40, 200, 140}, kTeeth{240, 40, 400, 140}, kSand{40, 200, 200, 300};
    auto add = [&](const Box& b, Object* fill) { AddBox(b.x0, b.y0, b.x1, b.y1, fill); };
    // Bricks in orange on green mortar, green teeth on orange ground.
    OPtr<CustomProc> bricks(NewCustomFill(0));
    bricks->SetObjectProp(PropName(Prop::kColor), 0, orange.get());
    bricks->SetObjectProp(PropName(Prop::kColor2), 0, green.get());
    add(kBricks, bricks.get());
    OPtr<CustomProc> teeth(NewCustomFill(1));
    teeth->SetObjectProp(PropName(Prop::kColor), 0, green.get());
    teeth->SetObjectProp(PropName(Prop::kColor2), 0, orange.get());
    add(kTeeth, teeth.get());
    OPtr<CustomProc> sand(NewCustomTexture(3, orange.get()));
    add(kSand, sand.get());
    auto in = [](const Bytes& sep, const Box& b) { return InkedIn(sep, b.x0, b.y0, b.x1, b.y1); };
    constexpr int kArea = 160 * 100;
    // The black separation of each spot plate page, by level.
    std::map<std::string, Bytes> plates[2];
    for (int level = 0; level < 2; ++level) {
        const int mode = level == 0 ? 3 : 0;
        SCOPED_TRACE(mode == 3 ? "level 1" : "level 2");
        const std::string job = Run(true, mode);
        auto count = [&job](const std::string& text) {
            int n = 0;
            for (size_t at = job.find(text); at != std::string::npos; at = job.find(text, at + 1))
                ++n;
            return n;
        };
        // Every colour operand is an ink procedure, none a "[tint index]".
        EXPECT_GT(count("}] bricks"), 0);
        EXPECT_EQ(count("] bricks"), count("}] bricks"));
        EXPECT_EQ(count("] tigerteeth"), count("}] tigerteeth"));
        EXPECT_EQ(count("] texture"), count("}] texture"));
        std::vector<std::string> names;
        for (size_t at = job.find("\n% "); at != std::string::npos; at = job.find("\n% ", at + 1)) {
            const std::string line = job.substr(at + 3, job.find('\n', at + 1) - at - 3);
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " page") == 0)
                names.push_back(line.substr(0, line.size() - 5));
        }
        const Separations separated(job, Folder("cp" + std::to_string(mode)));
        if (!separated.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string& plate = names[n];
            const bool spot = plate == "Signal Orange" || plate == "Leaf Green";
            for (const char* ink : kProcessInks) {
                const Bytes sep = separated.Ink(static_cast<int>(n) + 1, ink);
                ASSERT_FALSE(sep.empty()) << plate << " " << ink;
                if (!spot || std::string(ink) != "Black")
                    EXPECT_EQ(Inked(sep), 0) << "the " << plate << " plate, " << ink;
                else
                    plates[level][plate] = sep;
            }
        }
        ASSERT_EQ(plates[level].size(), 2u) << "a plate for each spot ink";
        const Bytes& o = plates[level]["Signal Orange"];
        const Bytes& g = plates[level]["Leaf Green"];
        // The bricks on top, the grains: orange only.
        EXPECT_GT(in(o, kBricks), kArea / 2);
        EXPECT_LT(in(o, kBricks), kArea - 200) << "the mortar is green";
        EXPECT_GT(in(o, kSand), 50);
        EXPECT_EQ(in(g, kSand), 0);
        // The teeth on top: green, and the ground orange.
        EXPECT_GT(in(g, kTeeth), kArea / 5);
        EXPECT_LT(in(g, kTeeth), kArea * 4 / 5);
        EXPECT_GT(in(o, kTeeth), kArea / 5);
        EXPECT_GT(in(g, kBricks), 200) << "the mortar";
    }
    // The inks on top agree pixel for pixel; beneath, level 1 knocks out.
    auto box = [](const Bytes& sep, const Box& b) {
        Bytes out;
        for (int y = 792 - b.y1; y < 792 - b.y0; ++y)
            out.insert(out.end(), sep.begin() + 612 * y + b.x0, sep.begin() + 612 * y + b.x1);
        return out;
    };
    for (const auto& [plate, b] : {std::pair<const char*, Box>{"Signal Orange", kBricks},
                                   {"Signal Orange", kSand},
                                   {"Leaf Green", kTeeth}})
        EXPECT_LE(LargestDifference(box(plates[0][plate], b), box(plates[1][plate], b)), 3) << plate;
    // Beneath, the ink on top knocks out at either level.
    for (const char* plate : {"Signal Orange", "Leaf Green"})
        EXPECT_LE(LargestDifference(plates[0][plate], plates[1][plate]), 3) << plate;
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// Colours on top of a spot ink on a separated job: white, a process
// colour, another spot ink and text in it knock the ink out of its plate, as a
// level-1 job does; the same process colour and spot ink set to
// overprint leave it. On the process plates the spot ink on top of a
// process colour knocks that out.
TEST_F(LevelOneJobTest, ColoursOnTopKnockOutOfOtherPlatesUnlessTheyOverprint) {
    OPtr<SpotColor6> orange = Spot("Signal Orange", 0, 30000, 60000, 0);
    OPtr<SpotColor6> green = Spot("Leaf Green", 50000, 0, 60000, 0);
    OPtr<Color6> white(testdoc::SharedCmyk(0, 0, 0, 0));
    OPtr<Color6> teal(testdoc::SharedCmyk(52000, 0, 13000, 6000));
    struct Box {
        int x0, y0, x1, y1;
    };
    auto add = [&](const Box& b, Object* ink, bool overprint) {
        OPtr<BasicFill> fill(MakeBasicFill(ink, overprint));
        AddBox(b.x0, b.y0, b.x1, b.y1, fill.get());
    };
    const Box kUnder{40, 500, 560, 760}, kText{60, 700, 360, 740};
    struct OnTop {
        const char* what;
        Box box;
        Object* ink;
        bool overprint;
    };
    const OnTop kOnTop[] = {
        {"white", {60, 520, 140, 680}, white.get(), false},
        {"a process colour", {160, 520, 240, 680}, teal.get(), false},
        {"another spot ink", {260, 520, 340, 680}, green.get(), false},
        {"an overprinting process colour", {360, 520, 440, 680}, teal.get(), true},
        {"an overprinting spot ink", {460, 520, 540, 680}, green.get(), true},
    };
    // A process box with the spot ink on part of it.
    const Box kProcess{40, 100, 300, 300}, kSpotOnProcess{100, 150, 200, 250};
    add(kUnder, orange.get(), false);
    for (const OnTop& t : kOnTop)
        add(t.box, t.ink, t.overprint);
    add(kProcess, teal.get(), false);
    add(kSpotOnProcess, orange.get(), false);
    // Text in the other spot ink, knocking out too.
    AddText(u"Knocked out", kText.x0, kText.y0, green.get());

    auto in = [](const Bytes& sep, const Box& b) { return InkedIn(sep, b.x0, b.y0, b.x1, b.y1); };
    auto area = [](const Box& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
    Bytes orangePlate[2], cyanPlate[2];
    for (int level = 0; level < 2; ++level) {
        const int mode = level == 0 ? 3 : 0;
        SCOPED_TRACE(mode == 3 ? "level 1" : "level 2");
        const std::string job = Run(true, mode);
        std::vector<std::string> names;
        for (size_t at = job.find("\n% "); at != std::string::npos; at = job.find("\n% ", at + 1)) {
            const std::string line = job.substr(at + 3, job.find('\n', at + 1) - at - 3);
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " page") == 0)
                names.push_back(line.substr(0, line.size() - 5));
        }
        const Separations separated(job, Folder("ko" + std::to_string(mode)));
        if (!separated.Ran())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing";
        for (size_t n = 0; n < names.size(); ++n) {
            if (names[n] == "Signal Orange")
                orangePlate[level] = separated.Ink(static_cast<int>(n) + 1, "Black");
            if (names[n] == "Cyan")
                cyanPlate[level] = separated.Ink(static_cast<int>(n) + 1, "Cyan");
        }
        ASSERT_FALSE(orangePlate[level].empty()) << job.substr(0, 4000);
        ASSERT_FALSE(cyanPlate[level].empty());
        const Bytes& o = orangePlate[level];
        EXPECT_EQ(in(o, Box{40, 500, 60, 700}), 20 * 200) << "the uncovered spot ink";
        for (const OnTop& t : kOnTop) {
            const bool leaves = t.overprint && level == 1;
            EXPECT_EQ(in(o, t.box), leaves ? area(t.box) : 0) << t.what;
        }
        EXPECT_EQ(in(o, kSpotOnProcess), area(kSpotOnProcess));
        EXPECT_LT(in(o, kText), area(kText) - 100) << "the text knocks out";
        const Bytes& c = cyanPlate[level];
        EXPECT_EQ(in(c, kSpotOnProcess), 0) << "the spot ink knocks the process colour out";
        EXPECT_EQ(in(c, kProcess), area(kProcess) - area(kSpotOnProcess));
    }
    // Outside what overprints, the level-2 plates are the level-1 plates.
    auto blank = [&](Bytes sep) {
        for (const OnTop& t : kOnTop)
            if (t.overprint)
                for (int y = 792 - t.box.y1; y < 792 - t.box.y0; ++y)
                    std::fill_n(sep.begin() + 612 * y + t.box.x0, t.box.x1 - t.box.x0, uint8_t{255});
        return sep;
    };
    EXPECT_LE(LargestDifference(blank(orangePlate[0]), blank(orangePlate[1])), 3);
    EXPECT_LE(LargestDifference(cyanPlate[0], cyanPlate[1]), 3);
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

// A custom paper on a printer that takes variable sizes: a level-1
// description without code of its own gets the level-1 device's page
// parameters (statusdict's setpageparams), and Ghostscript's page device
// takes the size from them; a level-2 description's own code is the
// printer's and is written as it stands, also in "Level 1 output".
TEST_F(LevelOneJobTest, ACustomPaperOnALevelOnePrinterUsesItsPageParameters) {
    const fs::path dir = Folder("ppd");
    fs::create_directories(dir);
    auto description = [&](const char* level, const char* code) {
        const fs::path path = dir / (std::string("level") + level + ".ppd");
        std::ofstream out(path, std::ios::binary);
        out << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageLevel: \"" << level << "\"\n"
            << "*ColorDevice: False\n*DefaultPageSize: Letter\n"
               "*PageSize Letter/Letter: \"statusdict begin lettertray end\"\n"
               "*PaperDimension Letter/Letter: \"612 792\"\n*ImageableArea Letter/Letter: \"0 0 612 792\"\n"
               "*VariablePaperSize: True\n";
        if (*code)
            out << "*CustomPageSize True: \"" << code << "\"\n*End\n";
        out << "*ParamCustomPageSize Width: 1 points 72 1224\n*ParamCustomPageSize Height: 2 points 72 1728\n"
               "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
               "*ParamCustomPageSize Orientation: 5 int 0 3\n";
        out.close();
        OPtr<MFile> file(NewMFile(path.string(), nullptr));
        return OPtr<PPDParser>(PPDParser::Create(file.get(), file->GetDirectory()));
    };
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    AddInkBox(40, 40, 100, 100, black.get());
    OPtr<VDict> custom(NewVDict());
    PutTagFixed(custom.get(), tag::kPageWidth, F(450));
    PutTagFixed(custom.get(), tag::kPageHeight, F(600));
    // The page device's size at each page's end, "w h" a page.
    auto pageSizes = [](const std::string& job) -> std::optional<std::string> {
        const std::string probe =
            "<< /EndPage { exch pop 2 ne { (IwSize ) print currentpagedevice /PageSize get aload pop exch "
            "round cvi =only ( ) print round cvi = } if true } >> setpagedevice\n";
        const auto out = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r4 -o /dev/null - 2>&1", probe + job);
        if (!out || out->find("Error") != std::string::npos)
            return std::nullopt;
        std::string sizes;
        for (size_t at = out->find("IwSize "); at != std::string::npos; at = out->find("IwSize ", at + 1))
            sizes += out->substr(at + 7, out->find('\n', at) - at - 6);
        return sizes;
    };
    struct Case {
        const char* label;
        const char* level;
        const char* code;
        int outputMode;
        bool pageParameters;
    };
    const Case cases[] = {
        {"a level-1 printer", "1", "", 0, true},
        {"level 1 output on a level-2 printer", "2", "", 3, true},
        {"the printer's own code", "2", "pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<PPDParser> ppd = description(c.level, c.code);
        ASSERT_TRUE(ppd);
        const std::string job = Run(false, c.outputMode, ppd.get(), custom.get());
        EXPECT_NE(job.find("450.000000 600.000000"), std::string::npos) << job;
        EXPECT_EQ(job.find("setpageparams") != std::string::npos, c.pageParameters) << job;
        if (c.pageParameters) {
            EXPECT_EQ(LevelTwoNamesIn(job), std::set<std::string>{}) << job;
        }
        if (!test::ToolAvailable("gs"))
            continue;
        const auto sizes = pageSizes(job);
        ASSERT_TRUE(sizes.has_value()) << job;
        EXPECT_EQ(*sizes, "450 600\n") << job;
    }
    if (!std::getenv("IW_KEEP_JOBS"))
        fs::remove_all(Folder(""));
}

}  // namespace
}  // namespace iw::level_one_job_test
