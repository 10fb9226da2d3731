// Whole print jobs of a test document (process and spot colours, a
// gradient, a halftoned element, text in DejaVu Sans, two pages), judged by
// independent tools: Ghostscript runs them; the composite job's png16m
// rendering matches the separated job's tiffsep plates recombined; psselect
// takes page 2 by the job's page comments and it renders as page 2 of the
// whole job; the bbox device finds every page on the paper; txtwrite reads
// the typed text; no state operator writes a value the graphics state
// already has; and a CJK face of the machine prints in the job's pseudo
// fonts in the double-byte editions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "print/PrintDoc.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::printdoc_whole_job_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;
using namespace printtag;

std::vector<plat::PrinterInfo> OneQueue() {
    return {{"Office_PS", true}};
}

void AddText(Layer* layer, const std::u16string& chars, double x, double y) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 24 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(layer, text.get(), FixedRect{F(x), F(y), F(x + 300), F(y + 40)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
}

Path* Rect(double x0, double y0, double x1, double y1, Color6* ink) {
    return testdoc::FilledRect(FixedRect{F(x0), F(y0), F(x1), F(y1)}, ink);
}

// The document: two pages of 400 x 500 points side by side.
OPtr<DocMan> TestDocument() {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    // Two new pages in place of the document's own (whose page element
    // keeps the place it was made at).
    MList* pages = doc->GetPageList();
    Layer* pagesLayer = nullptr;
    MList* layers = doc->AccessBlock()->GetLayerList();
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(layers->At(i)); l && l->IsPagesLayer())
            pagesLayer = l;
    while (pagesLayer && pagesLayer->GetCount() > 0)
        pagesLayer->RemoveElem(pagesLayer->GetElem(0));
    pages->RemoveAll();
    for (double x : {0.0, 500.0}) {
        OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(400), F(500)));
        PutTagFixed(page.get(), tag::kPageX, F(x));
        PutTagFixed(page.get(), tag::kPageY, F(0));
        PutTagFixed(page.get(), tag::kPagePrintX, 0);
        PutTagFixed(page.get(), tag::kPagePrintY, 0);
        pages->Append(page.get());
    }
    doc->BuildPageElements();
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Color6> cyan(testdoc::SharedCmyk(52000, 0, 13000, 6000));
    OPtr<Color6> grey(testdoc::SharedCmyk(0, 0, 0, 30000));
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> name(NewUString("Signal Orange"));
    spot->SetName(name.get());
    spot->SetCMYK(0, 30000, 60000, 0);
    // Page 1: process colours, a spot ink, a gradient, a halftone, text.
    OPtr<Path> a(Rect(40, 40, 180, 160, red.get()));
    a->AddTo(layer, kAppendIndex);
    OPtr<Path> b(Rect(220, 40, 360, 160, spot.get()));
    b->AddTo(layer, kAppendIndex);
    OPtr<Path> c(Rect(40, 200, 360, 300, cyan.get()));
    OPtr<TaperedFill> ramp(NewTaperedFill());
    OPtr<Color6> white(testdoc::SharedCmyk(0, 0, 0, 0));
    ramp->Init(cyan.get(), white.get(), 0, 1);
    c->SetAttr(PropKey(Key::kFill), ramp.get());
    c->AddTo(layer, kAppendIndex);
    OPtr<Path> d(Rect(40, 320, 120, 380, grey.get()));
    OPtr<Halftone> screen(NewHalftone(ScreenName(kScreenRoundDot), 45 * kFixedOne, 30));
    d->SetAttr(PropKey(Key::kHalftone), screen.get());
    d->AddTo(layer, kAppendIndex);
    AddText(layer, u"First page text", 140, 400);
    // Page 2: a process square and text.
    OPtr<Path> e(Rect(560, 60, 760, 260, cyan.get()));
    e->AddTo(layer, kAppendIndex);
    AddText(layer, u"Second page words", 560, 380);
    return doc;
}

// The job as the print loop writes it: every page, each plate with ink.
std::string WholeJob(PrintDoc* job) {
    PSEmitter* e = job->GetEmitter();
    e->ClearOutput();
    job->WriteHeader();
    job->DownloadPrologFonts();
    job->WriteSetup(true);
    job->DownloadPseudoFonts();
    job->WriteFontSetup(true);
    for (int32_t page = 1; page <= job->GetPageCount(); ++page) {
        job->SetupPage(page);
        for (int32_t plate = 1; plate <= job->PlateCount(); ++plate) {
            job->SelectPlate(plate);
            if (!job->PlateHasInk(page, plate))
                continue;
            job->SelectTile(1);
            job->BeginPage(true);
            job->WritePageSetup(true, true, false, false);
            job->WritePageBody();
            job->EndPage(true, false, 1);
        }
    }
    job->WriteTrailer(true);
    e->Write("%%EOF\n");
    std::string out = e->GetOutput();
    return out;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A picture as raw bytes through ImageMagick ("rgb" or "gray"); empty on
// failure.
std::vector<uint8_t> Raw(const fs::path& picture, const char* format) {
    const fs::path raw = picture.string() + "." + format;
    const std::string command =
        "convert '" + picture.string() + "' -depth 8 " + format + ":'" + raw.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadFile(raw);
}

class PrintDocWholeJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        InstallTextCommandHooks();
        plat::setPrintersForTesting(&OneQueue);
        doc = TestDocument();
        folder = fs::temp_directory_path() / ("iw-wholejob-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        composite = Job(false);
        separated = Job(true);
    }
    static void TearDownTestSuite() {
        doc = nullptr;
        std::error_code ec;
        fs::remove_all(folder, ec);
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        Runtime::Get().Reset();
    }
    static std::string Job(bool separations) {
        OPtr<PrintDoc> job(PrintDoc::Create(doc.get(), nullptr, true, false, false));
        PutTagFixed(job.get(), kPaperWidth, F(612));
        PutTagFixed(job.get(), kPaperHeight, F(792));
        PutTagBool(job.get(), kAutoOrientation, false);
        PutTagBool(job.get(), kSeparations, separations);
        EXPECT_TRUE(job->Prepare(1, job->GetPageCount()));
        std::string ps = WholeJob(job.get());
        job->ReleaseEmitter();
        return ps;
    }
    static std::string Gs(const std::string& device, const std::string& options, const std::string& ps) {
        const fs::path input = folder / "job.ps";
        std::ofstream(input, std::ios::binary) << ps;
        return test::ToolOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " " + options + " '" +
                                input.string() + "' 2>&1");
    }
    static inline OPtr<DocMan> doc;
    static inline fs::path folder;
    static inline std::string composite, separated;
};

TEST_F(PrintDocWholeJobTest, GhostscriptRunsBothJobs) {
    ASSERT_NE(composite.find("%%Page: 2 2\n"), std::string::npos) << composite.substr(0, 3000);
    EXPECT_NE(composite.find("%%Pages: 2\n"), std::string::npos);
    // Page 1 has all four process inks and the spot; page 2 only cyan,
    // yellow and black (the square) and black (the text).
    for (const char* plate : {"Black", "Cyan", "Magenta", "Yellow", "Signal Orange"})
        EXPECT_NE(separated.find(std::string("%%PlateColor: ") + plate + "\n"), std::string::npos) << plate;
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    for (const std::string* ps : {&composite, &separated}) {
        const std::string out = Gs("nullpage", "", *ps);
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        EXPECT_EQ(out.find("ubstitut"), std::string::npos) << "the job brings its fonts: " << out;
    }
}

// Each process plate page keeps only its own ink: the plates' channels,
// taken from the page of their plate (and the spot ink's from its plate,
// through its CMYK values), add up to the composite page.
TEST_F(PrintDocWholeJobTest, TheRecombinedPlatesMatchTheCompositePage) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "no Ghostscript or ImageMagick";
    const std::string png = (folder / "composite%d.png").string();
    const std::string out1 = Gs("png16m", "-r36 -dUseFastColor -sOutputFile='" + png + "'", composite);
    const std::vector<uint8_t> rgb = Raw(folder / "composite1.png", "rgb");
    ASSERT_FALSE(rgb.empty()) << out1;
    const std::string tif = (folder / "plate%d.tif").string();
    const std::string out2 = Gs("tiffsep", "-r36 -sOutputFile='" + tif + "'", separated);
    // The plates of page 1 in the order of the job's plate comments.
    std::vector<std::string> order;
    for (size_t at = separated.find("%%PlateColor: "); at != std::string::npos;
         at = separated.find("%%PlateColor: ", at + 1)) {
        if (separated.find("%%Page: ", at) == std::string::npos)
            continue;
        order.push_back(separated.substr(at + 14, separated.find('\n', at) - at - 14));
    }
    // Page 1 is the plates until the second Black.
    const auto second = std::find(order.begin() + 1, order.end(), "Black");
    order.erase(second, order.end());
    ASSERT_EQ(order.size(), 5u);
    const size_t pixels = rgb.size() / 3;
    // A process plate's ink is its own channel; the spot plate paints its
    // ink as black. Every other channel of a plate's page stays empty.
    std::map<std::string, std::vector<uint8_t>> ink;
    for (size_t n = 0; n < order.size(); ++n) {
        const std::string page = std::to_string(n + 1);
        const bool spot = order[n] == "Signal Orange";
        const std::string own = spot ? "Black" : order[n];
        for (const char* channel : {"Cyan", "Magenta", "Yellow", "Black"}) {
            const std::vector<uint8_t> grey = Raw(folder / ("plate" + page + "(" + channel + ").tif"), "gray");
            ASSERT_EQ(grey.size(), pixels) << order[n] << " " << channel << "\n" << out2;
            if (own == channel)
                ink[order[n]] = grey;
            else
                EXPECT_EQ(*std::min_element(grey.begin(), grey.end()), 255) << channel << " on the " << order[n] << " plate";
        }
        EXPECT_LT(*std::min_element(ink[order[n]].begin(), ink[order[n]].end()), 128) << "the " << order[n] << " plate has ink";
    }
    // ImageMagick reads tiffsep's plates as 255 - ink.
    size_t far = 0;
    double total = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const double s = (255 - ink["Signal Orange"][i]) / 255.0;
        // The spot's CMYK: 0, 30000, 60000, 0.
        const double c = (255 - ink["Cyan"][i]) / 255.0;
        const double m = std::min(1.0, (255 - ink["Magenta"][i]) / 255.0 + s * 30000 / 65535);
        const double y = std::min(1.0, (255 - ink["Yellow"][i]) / 255.0 + s * 60000 / 65535);
        const double k = (255 - ink["Black"][i]) / 255.0;
        const double want[3] = {255 * (1 - std::min(1.0, c + k)), 255 * (1 - std::min(1.0, m + k)),
                                255 * (1 - std::min(1.0, y + k))};
        for (int j = 0; j < 3; ++j) {
            const double d = std::abs(want[j] - rgb[3 * i + j]);
            total += d;
            if (d > 40)
                ++far;
        }
    }
    EXPECT_LT(total / (3.0 * pixels), 2.0) << "mean difference per channel";
    EXPECT_LT(far, pixels / 100) << "pixels far apart (edges and halftone cells)";
}

TEST_F(PrintDocWholeJobTest, PsselectTakesPage2ByItsComments) {
    if (!test::ToolAvailable("psselect") || !test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "no psselect, Ghostscript or ImageMagick";
    const fs::path whole = folder / "whole.ps", part = folder / "page2.ps";
    std::ofstream(whole, std::ios::binary) << composite;
    ASSERT_EQ(std::system(("psselect -q -p2 '" + whole.string() + "' '" + part.string() + "' 2>/dev/null").c_str()),
              0);
    std::ifstream taken(part, std::ios::binary);
    const std::string extracted(std::istreambuf_iterator<char>(taken), {});
    // psselect numbers the page it took as the first of its output.
    EXPECT_NE(extracted.find("%%Page: 2 1"), std::string::npos) << extracted.substr(0, 2000);
    EXPECT_EQ(extracted.find("%%Page: 1 1"), std::string::npos);
    Gs("png16m", "-r36 -dFirstPage=2 -dLastPage=2 -sOutputFile='" + (folder / "second.png").string() + "'",
       composite);
    Gs("png16m", "-r36 -sOutputFile='" + (folder / "taken%d.png").string() + "'", extracted);
    const std::vector<uint8_t> a = Raw(folder / "second.png", "rgb"), b = Raw(folder / "taken1.png", "rgb");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_FALSE(fs::exists(folder / "taken2.png")) << "one page taken";
    EXPECT_TRUE(a == b) << "page 2 taken alone renders as in the whole job";
    const size_t marked = static_cast<size_t>(std::count_if(a.begin(), a.end(), [](uint8_t v) { return v < 200; }));
    EXPECT_GT(marked, 100u) << "page 2 has its square and text";
}

TEST_F(PrintDocWholeJobTest, EveryPageLiesOnThePaperAndTheTextReadsBack) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    for (const std::string* ps : {&composite, &separated}) {
        const std::string boxes = Gs("bbox", "", *ps);
        int pages = 0;
        for (size_t at = boxes.find("%%HiResBoundingBox: "); at != std::string::npos;
             at = boxes.find("%%HiResBoundingBox: ", at + 1)) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ASSERT_EQ(std::sscanf(boxes.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
            ++pages;
            EXPECT_GE(x0, 0);
            EXPECT_GE(y0, 0);
            EXPECT_LE(x1, 612);
            EXPECT_LE(y1, 792);
            EXPECT_GT(x1 - x0, 100) << "the page is marked";
        }
        // Process plates print on every page (a page keeps its spot inks only).
        EXPECT_EQ(pages, ps == &composite ? 2 : 5 + 4) << boxes;
    }
    const std::string text = Gs("txtwrite", "-sOutputFile=-", composite);
    EXPECT_NE(text.find("First page text"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page words"), std::string::npos) << text;
}

// PostScript tokens at brace depth 0 (strings, comments and procedure
// bodies left out), each with its operands' text.
std::vector<std::string> TopTokens(const std::string& ps) {
    std::vector<std::string> out;
    int depth = 0;
    size_t i = 0;
    while (i < ps.size()) {
        const char ch = ps[i];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
        } else if (ch == '%') {
            i = ps.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (ch == '(') {
            int nest = 0;
            size_t j = i;
            for (; j < ps.size(); ++j) {
                if (ps[j] == '\\') {
                    ++j;
                    continue;
                }
                if (ps[j] == '(')
                    ++nest;
                else if (ps[j] == ')' && --nest == 0)
                    break;
            }
            if (depth == 0)
                out.push_back(ps.substr(i, j + 1 - i));
            i = j + 1;
        } else if (ch == '{') {
            ++depth;
            ++i;
        } else if (ch == '}') {
            --depth;
            ++i;
            if (depth == 0)
                out.push_back("{proc}");
        } else if (ch == '[' || ch == ']') {
            if (depth == 0)
                out.push_back(std::string(1, ch));
            ++i;
        } else {
            size_t j = i;
            while (j < ps.size() && !std::isspace(static_cast<unsigned char>(ps[j])) &&
                   std::string("{}[]()%").find(ps[j]) == std::string::npos)
                ++j;
            if (depth == 0)
                out.push_back(ps.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// The state operators a job writes and how many operands each takes
// (setdash: back to its array).
const std::map<std::string, int>& StateOperators() {
    static const std::map<std::string, int> ops = {
        {"setlinewidth", 1}, {"setmiterlimit", 1}, {"setlinejoin", 1}, {"setlinecap", 1}, {"setflat", 1},
        {"setcmykcolor", 4}, {"setgray", 1},       {"setrgbcolor", 3}, {"setoverprint", 1}, {"setdash", -1},
    };
    return ops;
}

// Tokens that may change the graphics state in ways the check cannot see:
// the job's own procedures (but the fill and clip rules, which only paint
// or clip), conditionals and the colour-space operators.
bool Opaque(const std::string& t) {
    static const char* const kOpaque[] = {"if", "ifelse", "exec", "forall", "repeat", "for",
                                          "setcolor", "setcolorspace", "setpattern", "setscreen", "settransfer"};
    for (const char* o : kOpaque)
        if (t == o)
            return true;
    return t.size() > 2 && t.compare(0, 2, "Iw") == 0 && t != "IwFill" && t != "IwClip" && t != "IwSaveLevel";
}

// The writes of a value the state already has: the values known since the
// last state change, which gsave copies and grestore or restore forgets.
std::vector<std::string> RedundantStateWrites(const std::string& ps) {
    const std::vector<std::string> tokens = TopTokens(ps);
    std::vector<std::map<std::string, std::string>> stack(1);
    std::vector<std::string> found;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "gsave" || t == "save") {
            stack.push_back(stack.back());
        } else if (t == "grestore" || t == "restore") {
            if (stack.size() > 1)
                stack.pop_back();
            stack.back().clear();
        } else if (t == "showpage" || t == "setpagedevice" || Opaque(t)) {
            stack.back().clear();
        } else if (auto op = StateOperators().find(t); op != StateOperators().end()) {
            size_t from = i;
            if (op->second < 0) {
                while (from > 0 && tokens[from] != "[")
                    --from;
            } else {
                from = i >= static_cast<size_t>(op->second) ? i - op->second : 0;
            }
            std::string operands;
            for (size_t k = from; k < i; ++k)
                operands += tokens[k] + " ";
            const std::string& family = t == "setgray" || t == "setrgbcolor" ? std::string("setcmykcolor") : t;
            auto known = stack.back().find(family);
            if (known != stack.back().end() && known->second == t + " " + operands)
                found.push_back(t + " " + operands + "(token " + std::to_string(i) + ")");
            stack.back()[family] = t + " " + operands;
        }
    }
    return found;
}

TEST_F(PrintDocWholeJobTest, NoStateOperatorRepeatsAValueInForce) {
    // The check itself: a repeated line width is found, one after a
    // grestore is not.
    EXPECT_EQ(RedundantStateWrites("1 setlinewidth 0 0 m fill 1 setlinewidth").size(), 1u);
    EXPECT_TRUE(RedundantStateWrites("1 setlinewidth gsave 2 setlinewidth grestore 1 setlinewidth").empty());
    EXPECT_TRUE(RedundantStateWrites("{ 1 setlinewidth } { 1 setlinewidth } ifelse").empty());
    EXPECT_EQ(RedundantStateWrites("0 0 0 1 setcmykcolor IwFill 0 0 0 1 setcmykcolor").size(), 1u);
    EXPECT_TRUE(RedundantStateWrites("0 0 0 1 setcmykcolor IwLinearRamp 0 0 0 1 setcmykcolor").empty());
    for (const std::string* ps : {&composite, &separated}) {
        const std::vector<std::string> repeated = RedundantStateWrites(*ps);
        EXPECT_TRUE(repeated.empty()) << repeated.size() << " repeated, the first: " << repeated.front();
    }
}

// A Japanese face installed on the machine (fontconfig's family name);
// empty when there is none.
std::string InstalledJapaneseFace() {
    std::string families = test::ToolOutput("fc-list :lang=ja family 2>/dev/null");
    for (const char* wanted : {"Noto Sans CJK JP", "IPAexGothic", "IPAGothic", "WenQuanYi Micro Hei", "Noto Sans CJK"}) {
        std::istringstream lines(families);
        for (std::string line; std::getline(lines, line);) {
            std::string first = line.substr(0, line.find(','));
            if (first.rfind(wanted, 0) == 0)
                return first;
        }
    }
    return std::string();
}

// The double-byte editions print double-byte text in pseudo fonts the job
// defines: a CJK face's characters become glyphs of "SC_Pseudo_Font_"
// fonts, which Ghostscript runs without substituting any font.
TEST_F(PrintDocWholeJobTest, ACjkFaceInPseudoFontsRuns) {
    if (!test::ToolAvailable("fc-list") || !test::ToolAvailable("gs"))
        GTEST_SKIP() << "no fontconfig tools or no Ghostscript";
    const std::string face = InstalledJapaneseFace();
    if (face.empty())
        GTEST_SKIP() << "no CJK face installed (fc-list :lang=ja)";
    SetEditionCode(1);
    struct Edition {
        ~Edition() { SetEditionCode(0); }
    } edition;
    // Writing the pseudo fonts' glyph outlines leaves the document retained
    // (a reference the glyph outlines keep, outside the print job): the
    // document is kept to the end of the process so that the leak check
    // reports only what this test owns.
    static OPtr<DocMan>* const kept = new OPtr<DocMan>(testdoc::NewNativeDocMan());
    DocMan* cjk = kept->get();
    Object* page = cjk->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageX, 0);
    PutTagFixed(page, tag::kPageY, 0);
    PutTagFixed(page, tag::kPageWidth, F(500));
    PutTagFixed(page, tag::kPageHeight, F(500));
    PutTagFixed(page, tag::kPagePrintX, 0);
    PutTagFixed(page, tag::kPagePrintY, 0);
    Layer* layer = cjk->AccessBlock()->GetDefaultLayer();
    // Shift-JIS codes of the Japanese edition: "nihongo" in kanji and
    // hiragana, and a Latin letter.
    const std::u16string chars = {char16_t(0x93FA), char16_t(0x967B), char16_t(0x8CEA), u'A', char16_t(0x82A0)};
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(face.c_str()), 0, 24 * kFixedOne));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(layer, text.get(), FixedRect{F(60), F(100), F(460), F(160)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);

    OPtr<PrintDoc> job(PrintDoc::Create(cjk, nullptr, true, false, false));
    PutTagFixed(job.get(), kPaperWidth, F(612));
    PutTagFixed(job.get(), kPaperHeight, F(792));
    EXPECT_TRUE(GetTagBool(job.get(), kPseudoFonts)) << "on by default in the double-byte editions";
    ASSERT_TRUE(job->Prepare(1, job->GetPageCount()));
    const std::string ps = WholeJob(job.get());
    job->ReleaseEmitter();
    EXPECT_NE(ps.find("SC_Pseudo_Font_0"), std::string::npos) << ps.substr(0, 4000);
    const size_t defined = ps.find("%%BeginFont: SC_Pseudo_Font_0\n");
    const size_t used = ps.find("/SC_Pseudo_Font_0 findfont");
    ASSERT_NE(defined, std::string::npos) << "the job defines its pseudo font";
    ASSERT_NE(used, std::string::npos);
    EXPECT_LT(defined, used);
    const std::string out = Gs("nullpage", "", ps);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("ubstitut"), std::string::npos) << "the job brings its fonts: " << out;
    // The glyphs mark the page where the text lies.
    const std::string boxes = Gs("bbox", "", ps);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const size_t at = boxes.find("%%HiResBoundingBox: ");
    ASSERT_NE(at, std::string::npos) << boxes;
    ASSERT_EQ(std::sscanf(boxes.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
    EXPECT_GT(x1 - x0, 60) << "five characters of 24 points";
    EXPECT_GT(y1 - y0, 10);
}

}  // namespace
}  // namespace iw::printdoc_whole_job_test
