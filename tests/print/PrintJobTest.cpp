// The print job routine: which pages, plates, tiles and copies a job
// writes (counted by psselect and by Ghostscript's bbox device, an
// independent reader of the page structure), the order of its parts with
// and without section files, the queue's side of a cancel, a failed start
// and print to file, and the page range a selection gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintAbort.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "print/PrintJobOutput.h"
#include "print/PrintJobRaster.h"
#include "support/CommaLocale.h"
#include "support/DocumentBuilders.h"
#include "tests/print/FakePrintQueue.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "tests/Core/Object/StreamTestSupport.h"

namespace iw::printjob_test {
namespace {

using testlit::F;
using namespace printtag;

using namespace fake_print_queue;

std::vector<std::string> gErrors;

// Pages as an independent reader counts them: psselect's page list, and
// Ghostscript's bbox device (one box per page it renders).
int PsselectPages(const std::string& ps) {
    if (!test::ToolAvailable("psselect"))
        return -1;
    const auto out = test::RunTool("psselect 1- 2>&1 >/dev/null", ps);
    if (!out)
        return -1;
    // psselect reports "[1] [2] ... Wrote n pages".
    const size_t at = out->find("Wrote ");
    return at == std::string::npos ? -1 : std::stoi(out->substr(at + 6));
}

int GhostscriptPages(const std::string& ps) {
    const auto out = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox - 2>&1", ps);
    if (!out)
        return -1;
    int pages = 0;
    for (size_t at = 0; (at = out->find("%%BoundingBox:", at)) != std::string::npos; ++at)
        ++pages;
    return pages;
}

std::filesystem::path Scratch(const char* name) {
    return std::filesystem::temp_directory_path() / ("iw_" + std::to_string(::getpid()) + "_" + name);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        gLog = Log{};
        gPostScript = true;
        gDpi = 600;
        gErrors.clear();
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        plat::setRawJobSinkForTesting(&kSink);
        PrintJobUi ui;
        ui.showError = [](const std::string& text) { gErrors.push_back(text); };
        SetPrintJobUi(ui);
        InstallPrinterJobOutput();
        doc = testdoc::NewNativeDocMan();
    }
    void TearDown() override {
        // The page records and their guide groups refer to each other, and
        // closing breaks the document's cycles with its board.
        if (MList* pages = doc ? doc->GetPageList() : nullptr)
            for (int32_t i = 0; i < pages->Count(); ++i)
                PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        if (doc)
            doc->Close();
        doc = nullptr;
        SetPrintJobUi(PrintJobUi{});
        SetPrintJobRunner(nullptr);
        SetPrologSectionFolderForTesting("");
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        plat::setRawJobSinkForTesting(nullptr);
        Runtime::Get().Reset();
    }
    // n pages of w x h points side by side, each with a mark: the first in
    // the block's black, the others in the ink (black without one).
    void MakePages(int n, double w = 300, double h = 200, Color6* ink = nullptr) {
        MList* pages = doc->GetHeader()->GetPageList();
        Object* first = pages->At(0);
        PutTagFixed(first, tag::kPageWidth, DoubleToFixed(w));
        PutTagFixed(first, tag::kPageHeight, DoubleToFixed(h));
        for (int i = 1; i < n; ++i) {
            OPtr<VMpObj> page(NewPageRecord(0, 0, false, DoubleToFixed(w), DoubleToFixed(h)));
            ASSERT_TRUE(PlacePage(pages, page.get(), false, nullptr));
            pages->Append(page.get());
        }
        // The block's own black: a page of it uses the black plate only.
        Color6* black = doc->AccessBlock()->GetBlack();
        for (int i = 0; i < pages->Count(); ++i) {
            const FixedRect r = PageGetRect(pages->At(i));
            OPtr<Path> mark(testdoc::FilledRect(FixedRect{r.x0 + F(10), r.y0 + F(10), r.x0 + F(40 + 10 * i), r.y0 + F(40)},
                                                i > 0 && ink ? ink : black));
            mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
        }
    }
    std::string Run(PrintDoc* settings, PrintPageRange range) {
        OPtr<PSMemoryStream> out(NewObject<PSMemoryStream>());
        PrintJobRequest r;
        r.document = doc.get();
        r.settings = settings;
        r.range = range;
        r.output = out.get();
        EXPECT_TRUE(RunPrintJob(r));
        return out->text;
    }
    OPtr<PrintDoc> Settings() {
        OPtr<PrintDoc> s(PrintDoc::Create(doc.get(), nullptr, true, false, false));
        return s;
    }
    OPtr<DocMan> doc;
};

struct RangeCase {
    const char* name;
    int pages;
    double w, h;
    PrintPageRange range;
    bool separations, blankPlates;
    int tiling;
    int printerPages;
} const kRangeCases[] = {
    {"pages 2 and 3 of five", 5, 300, 200, {2, 3, 1}, false, false, kTilingNone, 2},
    {"three copies are one sequence", 5, 300, 200, {1, 5, 3}, false, false, kTilingNone, 5},
    {"a range past the end", 3, 300, 200, {2, 9, 1}, false, false, kTilingNone, 2},
    // Page 1 in the block's black, page 2 in a process colour. -1: a
    // printer page for each plate that has ink on each page (as the
    // settings' ink records tell); -2: for each plate that prints.
    {"plates with ink", 2, 300, 200, {1, 2, 1}, true, false, kTilingNone, -1},
    {"blank plates printed", 2, 300, 200, {1, 2, 1}, true, true, kTilingNone, -2},
    {"two by two tiles", 1, 1000, 1300, {1, 1, 1}, false, false, kTilingAuto, 4},
    {"no page selected", 3, 300, 200, {0, 0, 1}, false, false, kTilingNone, 0},
};

class PrintJobRangeTest : public PrintJobTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PrintJobRangeTest, RangesCopiesPlatesAndTilesGiveTheirPrinterPages) {
    const RangeCase& c = kRangeCases[GetParam()];
    SCOPED_TRACE(c.name);
    OPtr<Color6> process(testdoc::SharedCmyk(65535, 0, 0, 0));
    MakePages(c.pages, c.w, c.h, c.separations ? process.get() : nullptr);
    SetPrefByName("PrintBlankPlates", c.blankPlates ? "Yes" : "No");
    OPtr<PrintDoc> s = Settings();
    PutTagBool(s.get(), kSeparations, c.separations);
    PutTagInt(s.get(), kTiling, c.tiling);
    std::string ps;
    try {
        ps = Run(s.get(), c.range);
    } catch (const ExceptionRec& e) {
        ADD_FAILURE() << "raised " << e.code();
        return;
    }
    int expected = c.printerPages;
    if (expected < 0) {
        expected = 0;
        for (int page = 1; page <= 2; ++page)
            for (int plate = 1; plate <= s->PlateCount(); ++plate)
                expected += s->PlatePrints(plate) && (c.printerPages == -2 || s->PlateHasInk(page, plate));
        EXPECT_GE(expected, 2);
    }
    const size_t pagesExpected = static_cast<size_t>(expected);
    EXPECT_EQ(Count(ps, "%%Page: "), pagesExpected);
    EXPECT_EQ(Count(ps, "1 dict begin\n/showpage {} def\nend\n"), pagesExpected);
    EXPECT_EQ(Count(ps, "/#copies " + std::to_string(c.range.copies) + " def"), pagesExpected);
    EXPECT_EQ(GhostscriptPages(ps), expected);
    const int counted = PsselectPages(ps);
    if (counted >= 0) {
        EXPECT_EQ(counted, expected);
    }
    // The job starts and ends whatever it prints.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
    EXPECT_NE(ps.find("%%EOF"), std::string::npos);
    // Paper from no printer: Letter, whole points.
    EXPECT_EQ(GetTagFixed(s.get(), kPaperWidth), F(612));
    EXPECT_EQ(GetTagFixed(s.get(), kPaperHeight), F(792));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintJobRangeTest, ::testing::Range(size_t{0}, std::size(kRangeCases)));

// The printable area without a printer's own: the whole paper, stored as
// the text of four whole points (left, top, right, bottom) in the C locale
// whatever the user's locale; the job reads it back as the paper.
TEST_F(PrintJobTest, ThePrintableAreaIsStoredAsTextInWholePoints) {
    MakePages(1);
    test::CommaLocaleScope comma;
    OPtr<PrintDoc> s = Settings();
    Run(s.get(), {1, 1, 1});
    char text[260] = {};
    GetTagString(s.get(), kDriverPrintable, text);
    EXPECT_STREQ(text, "0.0000000000 792.0000000000 612.0000000000 0.0000000000") << comma.Reason();
    // The whole paper, turned or not.
    const FixedRect a = s->GetImageableRect();
    EXPECT_EQ(std::minmax(a.x1 - a.x0, a.y1 - a.y0), std::minmax(F(612), F(792)));
}

TEST_F(PrintJobTest, ARangePrintsItsOwnPages) {
    // Pages 2 and 3 are the document's second and third pages.
    MakePages(5);
    OPtr<PrintDoc> s = Settings();
    const std::string ps = Run(s.get(), {2, 3, 1});
    EXPECT_NE(ps.find("%%Page: 2 1\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Page: 3 2\n"), std::string::npos);
    EXPECT_NE(ps.find("% Page 2 of 5\n"), std::string::npos);
}

TEST_F(PrintJobTest, SectionFilesStandInTheirPlacesAndChangeNothingElse) {
    MakePages(2);
    OPtr<PrintDoc> plain = Settings();
    const std::string without = Run(plain.get(), {1, 2, 1});
    const std::filesystem::path folder = Scratch("print_job_sections");
    std::filesystem::create_directories(folder);
    const std::string big(700, 'x');  // more than two pieces of 260 bytes
    for (const char* name : {"PSDN1", "PSDN2", "PSHDR", "PSEND"}) {
        std::ofstream(folder / (std::string(name) + "_NT.PS"), std::ios::binary)
            << "%" << name << "-begin " << big << "\n%" << name << "-end\n";
    }
    std::ofstream(folder / "PSDN1_95.PS") << "%never-used\n";
    SetPrologSectionFolderForTesting(folder.string());
    OPtr<PrintDoc> again = Settings();
    const std::string with = Run(again.get(), {1, 2, 1});
    EXPECT_EQ(with.find("%never-used"), std::string::npos);
    std::string stripped = with;
    for (const char* name : {"PSDN1", "PSDN2", "PSHDR", "PSEND"}) {
        const std::string text = std::string("%") + name + "-begin " + big + "\n%" + name + "-end\n";
        const size_t at = stripped.find(text);
        ASSERT_NE(at, std::string::npos) << name;
        stripped.erase(at, text.size());
    }
    EXPECT_EQ(stripped, without);
    // The order: header, PSDN1, PSDN2, PSHDR, printer set-up, pages,
    // trailer, PSEND last.
    const size_t title = with.find("%%Title:");
    const size_t d1 = with.find("%PSDN1-begin"), d2 = with.find("%PSDN2-begin"), hdr = with.find("%PSHDR-begin");
    const size_t setup = with.find("% printer set-up");
    const size_t page = with.find("%%Page: 1 1");
    const size_t trailer = with.find("%%Trailer");
    const size_t end = with.find("%PSEND-begin");
    EXPECT_LT(title, d1);
    EXPECT_LT(d1, d2);
    EXPECT_LT(d2, hdr);
    EXPECT_LT(hdr, setup);
    EXPECT_LT(setup, page);
    EXPECT_LT(page, trailer);
    EXPECT_LT(trailer, end);
    EXPECT_EQ(with.substr(with.size() - std::string("%PSEND-end\n").size()), "%PSEND-end\n");
    EXPECT_EQ(GhostscriptPages(with), 2);
}

TEST(PrintJobSections, ASectionCopyThatTheStreamCutsFailsTheJob) {
    Runtime::Get().Reset();
    const std::filesystem::path folder = Scratch("print_job_short");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "PSHDR_NT.PS") << std::string(1000, 'y');
    SetPrologSectionFolderForTesting(folder.string());
    class ShortStream : public testing::MemoryTestStream {
    public:
        void Write(int32_t* count, const void*) override {
            if (*count > 100)
                *count = 100;
        }
    };
    OPtr<ShortStream> shortStream(new ShortStream);
    int32_t code = 0;
    try {
        CopyPrologSection(shortStream.get(), "PSHDR");
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, err::kWriteFailed);
    // Missing file or name: nothing written, nothing raised.
    OPtr<testing::MemoryTestStream> memory(new testing::MemoryTestStream);
    CopyPrologSection(memory.get(), "PSNONE");
    CopyPrologSection(memory.get(), "");
    CopyPrologSection(nullptr, "PSHDR");
    EXPECT_TRUE(memory->bytes.empty());
    SetPrologSectionFolderForTesting("");
}

TEST_F(PrintJobTest, TheQueueGetsTheJobAndACancelLeavesNothing) {
    MakePages(6);
    EXPECT_TRUE(SendJobToDocumentPrinter(doc.get()));
    EXPECT_EQ(gLog.started, 1);
    EXPECT_EQ(gLog.finished, 1);
    EXPECT_EQ(GhostscriptPages(gLog.bytes), 6);
    const size_t whole = gLog.bytes.size();

    // Escape after the first pages went out: the job stops at the next
    // tile, the warning shows and the queue's job is cancelled; nothing is
    // raised.
    gLog = Log{};
    gLog.abortAfter = whole / 3;
    bool printed = true;
    EXPECT_NO_THROW(printed = SendJobToDocumentPrinter(doc.get()));
    EXPECT_FALSE(printed);
    EXPECT_EQ(gLog.cancelled, 1);
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(WarningCount(kPrintCancelledWarning), 1);
    EXPECT_LT(Count(gLog.bytes, "%%Page: "), 6u);
    EXPECT_FALSE(PrintJobAborted());
}

TEST_F(PrintJobTest, AStartThePrinterRefusesIsAFailureShown) {
    MakePages(1);
    gLog.refuseStart = true;
    EXPECT_FALSE(SendJobToDocumentPrinter(doc.get()));
    EXPECT_EQ(gLog.started, 0);
    EXPECT_TRUE(gLog.bytes.empty());
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_FALSE(gErrors[0].empty());
}

// The pages of a PWG raster job as the independent reader decodes them:
// one header line and the pixels of each page.
struct RasterPages {
    std::vector<std::string> headers;
    std::vector<std::string> pixels;
    std::string output;
};

RasterPages DecodeRaster(const std::string& job) {
    RasterPages r;
    const std::filesystem::path dir = Scratch("pwg");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "job.pwg", std::ios::binary);
        f << job;
    }
    const std::string script = std::string(IW_TEST_DATA_DIR) + "/printers/pwg_decode.py";
    r.output = test::ToolOutput("python3 '" + script + "' '" + (dir / "job.pwg").string() + "' '" + dir.string() + "'");
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        r.headers.push_back(line);
        std::ifstream in(dir / ("page-" + std::to_string(r.headers.size()) + ".rgb"), std::ios::binary);
        r.pixels.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return r;
}

// The box of the dark pixels of a width-pixel-wide RGB page: x0 y0 x1 y1
// (exclusive) and their count; all 0 when there are none.
struct DarkBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, count = 0;
};
DarkBox Dark(const std::string& rgb, int width) {
    DarkBox b;
    b.x0 = b.y0 = 1 << 30;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (static_cast<uint8_t>(rgb[i]) > 64 || static_cast<uint8_t>(rgb[i + 1]) > 64 || static_cast<uint8_t>(rgb[i + 2]) > 64)
            continue;
        const int x = static_cast<int>(i / 3) % width, y = static_cast<int>(i / 3) / width;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
        ++b.count;
    }
    if (b.count == 0)
        b = DarkBox{};
    return b;
}

TEST_F(PrintJobTest, APrinterWithoutPostScriptGetsEveryCopyDrawnAsPwgRaster) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is missing";
    gPostScript = false;
    gDpi = 72;
    GetPrinterServices(nullptr);  // the printers made again, asking their queues anew
    PortInit();  // the drawing port the pages are drawn through
    struct PortDown {
        ~PortDown() { PortShutdown(); }
    } portDown;
    MakePages(2);
    // The page is turned to suit the paper, as the PostScript job turns it.
    OPtr<PrintDoc> s = Settings();
    PutTagBool(s.get(), kAutoOrientation, true);
    PrintJobRequest r;
    r.document = doc.get();
    r.settings = s.get();
    r.range = PrintPageRange{1, 2, 3};
    ASSERT_TRUE(RunPrintJob(r));
    EXPECT_TRUE(gErrors.empty());
    EXPECT_EQ(gLog.started, 1);
    EXPECT_EQ(gLog.finished, 1);
    EXPECT_EQ(gLog.format, "image/pwg-raster");
    for (const auto& option : gLog.options)
        EXPECT_NE(option.first, "copies");
    ASSERT_EQ(gLog.bytes.rfind("RaS2", 0), 0u);

    // Two pages three times over: six pages of Letter at the queue's 72 dpi.
    const RasterPages pages = DecodeRaster(gLog.bytes);
    ASSERT_EQ(pages.headers.size(), 6u) << pages.output;
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages.headers[i], "612 792 8 24 1836 19 3 72 72 612 792 1 0 na_letter_8.5x11in");
        EXPECT_EQ(pages.pixels[i].size(), 612u * 792 * 3);
        // The copies are the same drawing.
        EXPECT_TRUE(pages.pixels[i] == pages.pixels[i % 2]);
    }
    // Each page's mark: 30 x 30 points on the first, 40 x 30 on the
    // second (the page may be turned to suit the paper), black on white,
    // from the same corner of the paper.
    const DarkBox first = Dark(pages.pixels[0], 612), second = Dark(pages.pixels[1], 612);
    EXPECT_NEAR(first.count, 900, 70);
    EXPECT_NEAR(second.count, 1200, 80);
    EXPECT_NEAR(std::max(first.x1 - first.x0, first.y1 - first.y0), 30, 1);
    EXPECT_NEAR(std::max(second.x1 - second.x0, second.y1 - second.y0), 40, 1);
    EXPECT_NEAR(std::min(second.x1 - second.x0, second.y1 - second.y0), 30, 1);

    // The same page as a PostScript printer gets it, rendered by
    // Ghostscript at the same resolution: a mark of the same size (the
    // PostScript job may turn the page to suit the paper).
    if (!test::ToolAvailable("gs"))
        return;
    OPtr<PrintDoc> ps = Settings();
    PutTagBool(ps.get(), kAutoOrientation, true);
    const std::string job = Run(ps.get(), PrintPageRange{1, 1, 1});
    // The page is turned once, by its own set-up: a turn in the job's
    // header would stay in force and turn the first page twice.
    EXPECT_EQ(Count(job, "-90 rotate"), 1u);
    EXPECT_LT(job.find("%%BeginPageSetup"), job.find("-90 rotate"));
    const auto ppm = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sDEVICE=ppmraw -sOutputFile=- - 2>/dev/null", job);
    ASSERT_TRUE(ppm.has_value());
    // "P6", width, height and maximum (comment lines between), one white
    // space, then the pixels.
    ASSERT_EQ(ppm->rfind("P6", 0), 0u);
    size_t at = 2;
    std::vector<int> fields;
    while (fields.size() < 3 && at < ppm->size()) {
        const char c = (*ppm)[at];
        if (c == '#') {
            at = ppm->find('\n', at);
            if (at == std::string::npos)
                break;
        } else if (c >= '0' && c <= '9') {
            size_t used = 0;
            fields.push_back(std::stoi(ppm->substr(at, 12), &used));
            at += used;
            continue;
        }
        ++at;
    }
    ++at;
    ASSERT_EQ(fields, (std::vector<int>{612, 792, 255}));
    ASSERT_GE(ppm->size(), at + 612u * 792 * 3);
    // The raster page stands where the PostScript page stands: the same
    // box on the paper, within a pixel, turned or not.
    const DarkBox gs = Dark(ppm->substr(at, 612u * 792 * 3), 612);
    EXPECT_NEAR(gs.x0, first.x0, 1);
    EXPECT_NEAR(gs.y0, first.y0, 1);
    EXPECT_NEAR(gs.x1, first.x1, 1);
    EXPECT_NEAR(gs.y1, first.y1, 1);
    EXPECT_NEAR(gs.count, first.count, 70);
}

// A selection-only job prints only the pages the selection reaches, and on
// them only the selection: the PostScript job and the raster job alike.
TEST_F(PrintJobTest, ASelectionOnlyJobSkipsThePagesWithoutTheSelection) {
    MakePages(3);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 3);
    // The second page's mark (40 x 30 points) is the selection.
    doc->SetSelectionElement(layer->GetElem(1), true);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    {
        OPtr<PrintDoc> s = Settings();
        PutTagBool(s.get(), kSelectionOnly, true);
        const std::string ps = Run(s.get(), {1, 3, 1});
        EXPECT_EQ(Count(ps, "%%Page: "), 1u);
        EXPECT_NE(ps.find("%%Page: 2 1\n"), std::string::npos);
        EXPECT_EQ(GhostscriptPages(ps), 1);
    }
    if (!test::ToolAvailable("python3"))
        return;
    gPostScript = false;
    gDpi = 72;
    GetPrinterServices(nullptr);
    PortInit();
    struct PortDown {
        ~PortDown() { PortShutdown(); }
    } portDown;
    // A mark of page 1 is selected too: pages 1 and 2 print, each with its
    // selected mark only.
    const FixedRect page1 = PageGetRect(doc->GetHeader()->GetPageList()->At(0));
    OPtr<Path> extra(testdoc::FilledRect(FixedRect{page1.x0 + F(200), page1.y0 + F(100), page1.x0 + F(260), page1.y0 + F(160)},
                                         doc->AccessBlock()->GetBlack()));
    extra->AddTo(layer, kAppendIndex);
    OPtr<MList> both(NewMList(classid::kElement));
    both->Append(layer->GetElem(1));
    both->Append(layer->GetElem(3));
    doc->SetSelection(both.get(), true);
    OPtr<PrintDoc> s = Settings();
    PutTagBool(s.get(), kSelectionOnly, true);
    PrintJobRequest r;
    r.document = doc.get();
    r.settings = s.get();
    r.range = PrintPageRange{1, 3, 1};
    ASSERT_TRUE(RunPrintJob(r));
    const RasterPages pages = DecodeRaster(gLog.bytes);
    ASSERT_EQ(pages.headers.size(), 2u) << pages.output;
    // Page 1 shows the extra 60 x 60 square, not its own 30 x 30 mark;
    // page 2 its 40 x 30 mark.
    const DarkBox first = Dark(pages.pixels[0], 612), second = Dark(pages.pixels[1], 612);
    EXPECT_NEAR(first.x1 - first.x0, 60, 1);
    EXPECT_NEAR(first.count, 3600, 150);
    EXPECT_NEAR(std::max(second.x1 - second.x0, second.y1 - second.y0), 40, 1);
    EXPECT_NEAR(second.count, 1200, 80);
}

// The shared-fill table of a page: the fills more than one element meeting
// the page uses, each once; elements of other pages do not count; no
// table when nothing is shared, and none once the job is done.
TEST_F(PrintJobTest, ThePagesSharedFillsAreTheFillsUsedMoreThanOnce) {
    MakePages(2);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 2);
    const FixedRect first = PageGetRect(doc->GetHeader()->GetPageList()->At(0));
    const FixedRect second = PageGetRect(doc->GetHeader()->GetPageList()->At(1));
    OPtr<Color6> cyan(testdoc::SharedCmyk(65535, 0, 0, 0));
    OPtr<BasicFill> shade(MakeBasicFill(cyan.get()));
    Object* fill = shade.get();
    // Two elements on page 1 and one on page 2 with one fill (each page's
    // mark has a fill of its own page's use).
    for (const FixedRect& r : {first, first, second}) {
        OPtr<Path> more(testdoc::FilledRect(FixedRect{r.x0 + F(100), r.y0 + F(100), r.x0 + F(120), r.y0 + F(120)},
                                            doc->AccessBlock()->GetBlack()));
        more->SetAttr(PropKey(Key::kFill), fill);
        more->AddTo(layer, kAppendIndex);
    }
    OPtr<PrintDoc> s = Settings();
    s->SetupPage(1, nullptr);
    OPtr<MList> shared = s->BuildSharedFills();
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->Count(), 1);
    EXPECT_EQ(shared->At(0), fill);
    // Page 2: its own mark and one element with the fill: nothing shared.
    s->SetupPage(2, nullptr);
    EXPECT_FALSE(s->BuildSharedFills());
    Run(s.get(), {1, 2, 1});
    EXPECT_EQ(CurrentSharedFills(), nullptr);
}

TEST_F(PrintJobTest, ACancelledRasterJobLeavesNothingOnTheQueue) {
    gPostScript = false;
    gDpi = 72;
    GetPrinterServices(nullptr);
    MakePages(4);
    gLog.abortAfter = 4;
    bool printed = true;
    EXPECT_NO_THROW(printed = SendJobToDocumentPrinter(doc.get()));
    EXPECT_FALSE(printed);
    EXPECT_EQ(gLog.cancelled, 1);
    EXPECT_EQ(gLog.finished, 0);
    EXPECT_EQ(WarningCount(kPrintCancelledWarning), 1);
    EXPECT_FALSE(PrintJobAborted());
}

// The raster resolution: the device mode's, 300 without one, both axes
// lowered by one factor when the paper would pass 8,000 pixels a side.
TEST(PrintJobRasterResolution, DeviceModeDefaultAndLimit) {
    struct Case {
        int32_t x, y;
        double w, h;
        uint32_t dpiX, dpiY;
    } const cases[] = {
        {0, 0, 612, 792, 300, 300},      {600, 0, 612, 792, 600, 600},   {600, 300, 612, 792, 600, 300},
        {1200, 1200, 612, 792, 727, 727}, {2400, 1200, 792, 612, 727, 363},
    };
    for (const Case& c : cases) {
        uint32_t x = 0, y = 0;
        RasterJobResolution(c.x, c.y, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.dpiX) << c.x << "x" << c.y;
        EXPECT_EQ(y, c.dpiY) << c.x << "x" << c.y;
        EXPECT_LE(std::max(c.w * x, c.h * y) / 72.0, 8000.0);
    }
}

struct FileDialogLog {
    std::string key, title, defaultName;
    bool accept = false;
    int asked = 0;
} gFile;

TEST_F(PrintJobTest, PrintToFileAsksForTheDocumentsNameWithPs) {
    MakePages(1);
    PrintJobUi ui = GetPrintJobUi();
    ui.printDialog = [](DocMan* document, bool, bool, PrintDialogResult* result) {
        result->settings = PrintDoc::Create(document, nullptr, true, false, false);
        result->settings->Retain();
        PutTagString(result->settings, kTitle, "Poster");
        result->pages.assign(1, 1);
        result->printToFile = true;
        return true;
    };
    ui.askSavePath = [](const std::string& key, const std::string& title, const std::string& name, std::string* path) {
        ++gFile.asked;
        gFile.key = key;
        gFile.title = title;
        gFile.defaultName = name;
        *path = Scratch("print_to_file.ps").string();
        return gFile.accept;
    };
    SetPrintJobUi(ui);
    gFile = FileDialogLog{};
    PrintJobRequest r;
    r.document = doc.get();
    EXPECT_FALSE(RunPrintJob(r));
    EXPECT_EQ(gFile.asked, 1);
    EXPECT_EQ(gFile.key, "PrintToFile");
    EXPECT_EQ(gFile.defaultName, "Poster.ps");
    EXPECT_FALSE(gFile.title.empty());
    EXPECT_EQ(gLog.started, 0);
    EXPECT_TRUE(gLog.bytes.empty());
    EXPECT_FALSE(std::filesystem::exists(Scratch("print_to_file.ps")));
    // Accepted: the job goes to the file, not to the queue.
    gFile.accept = true;
    EXPECT_TRUE(RunPrintJob(r));
    EXPECT_EQ(gLog.started, 0);
    std::ifstream in(Scratch("print_to_file.ps"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GhostscriptPages(written), 1);
    std::filesystem::remove(Scratch("print_to_file.ps"));
}

TEST_F(PrintJobTest, SelectedPageRangeClamps) {
    MakePages(5);
    struct Case {
        std::vector<uint8_t> selection;
        int32_t first, last;
    } cases[] = {
        {{0, 1, 1, 0, 0}, 2, 3},
        {{1, 0, 0, 0, 1}, 1, 5},
        {{0, 0, 0, 0, 0}, 5, 1},  // none: a range that holds no page
        {{0, 0, 0, 0, 1}, 5, 5},
        {{2, 1, 0, 0, 0}, 2, 2},  // only a byte of 1 selects
        {{0, 0, 1}, 3, 3},        // a short array: the pages it has
        {{1, 1, 1, 1, 1, 1, 1}, 1, 5},
    };
    for (const Case& c : cases) {
        int32_t first = -9, last = -9;
        GetSelectedPageRange(doc.get(), &c.selection, &first, &last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    int32_t first = -9, last = -9;
    GetSelectedPageRange(nullptr, &cases[0].selection, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    GetSelectedPageRange(doc.get(), nullptr, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

TEST_F(PrintJobTest, TheTestSinkGetsTheSameJobAsThePrinter) {
    MakePages(2);
    InstallPrinterJobOutput();
    ASSERT_TRUE(PrintDocument(doc.get()));
    const std::string queued = gLog.bytes;
    static std::string captured;
    captured.clear();
    SetPrintJobSink([](DocMan*, const std::string&, const std::string& ps) {
        captured = ps;
        return true;
    });
    EXPECT_TRUE(PrintDocument(doc.get()));
    SetPrintJobSink(nullptr);
    SetPrintJobRunner(nullptr);
    EXPECT_EQ(captured, queued);
    EXPECT_EQ(gLog.started, 1) << "the sink's job is not a second printer job";
}

}  // namespace
}  // namespace iw::printjob_test
