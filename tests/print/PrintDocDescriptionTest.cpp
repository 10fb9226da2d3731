// A print job with a printer description: the job's paper, paper setup,
// custom size, screens and spot functions come from the description. The
// three descriptions of the application's PPD folder each print a job that
// Ghostscript runs on the description's paper.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"
#include "print/PrinterDescriptionWriters.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/TestPaths.h"

namespace iw::printdoc_description_test {
namespace {

using testlit::F;
using namespace printtag;

// Passed to setPrintersForTesting, so that the tests see the same single printer on every machine.
std::vector<plat::PrinterInfo> OneQueue() {
    return {{"Office_PS", true}};
}

// Loads a description from the source tree, plain or gzipped by the same path. The result is not
// checked here; a test that goes on to use the parser asserts on it first.
OPtr<PPDParser> Description(const std::string& name) {
    OPtr<MFile> file(NewMFile(std::string(IW_SOURCE_DIR) + "/resources/lang/English/PPDs/" + name, nullptr));
    return OPtr<PPDParser>(PPDParser::Create(file.get(), file->GetDirectory()));
}

// The job's page sizes as Ghostscript's page device has them at each
// page's end, one "w h" line per page; nullopt on a PostScript error.
std::optional<std::string> PageSizes(const std::string& job) {
    // A missing Ghostscript gives nullopt just as a failed run does, so callers ask ToolAvailable
    // again before they treat nullopt as an error.
    if (!test::ToolAvailable("gs"))
        return std::nullopt;
    // EndPage receives a page count and a reason code. The count is dropped, and reason 2, the
    // device being deactivated, prints nothing; otherwise a changed paper size would add a false
    // line. Width and height are rounded to whole points. Page device settings accumulate, so the
    // procedure stays in force when the job sets its own paper.
    const std::string probe =
        "<< /EndPage { exch pop 2 ne { (IwSize ) print currentpagedevice /PageSize get aload pop exch "
        "round cvi =only ( ) print round cvi = } if true } >> setpagedevice\n";
    // The rendered pages go to /dev/null, which leaves standard output to the probe's lines and to
    // error messages. Four dots per inch keeps the rendering cheap, as only the sizes matter.
    std::optional<std::string> out =
        test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r4 -o /dev/null - 2>&1", probe + job);
    if (!out)
        return out;
    std::string sizes;
    // Cuts out the numbers together with their newline. For "IwSize 612 792" the newline is at 14,
    // so 14 - 0 - 6 = 8 characters from position 7 give "612 792" and the line end. A run without
    // pages gives an empty string, not nullopt.
    for (size_t at = out->find("IwSize "); at != std::string::npos; at = out->find("IwSize ", at + 1))
        sizes += out->substr(at + 7, out->find('\n', at) - at - 6);
    return sizes;
}

// The document is built once and shared by all tests; each test makes its own jobs from it. Its
// page is 400 x 500 points, with one red square of 100 x 100 inside, so there is something to
// print in magenta and yellow.
class PrintDocDescriptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Runtime::Get().Reset();
        plat::setPrintersForTesting(&OneQueue);
        doc = testdoc::NewNativeDocMan();
        Object* page = doc->GetPageList()->At(0);
        PutTagFixed(page, tag::kPageX, F(100));
        PutTagFixed(page, tag::kPageY, F(200));
        PutTagFixed(page, tag::kPageWidth, F(400));
        PutTagFixed(page, tag::kPageHeight, F(500));
        PutTagFixed(page, tag::kPagePrintX, 0);
        PutTagFixed(page, tag::kPagePrintY, 0);
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 65535, 0));
        OPtr<Path> mark(testdoc::FilledRect(FixedRect{F(150), F(250), F(250), F(350)}, ink.get()));
        mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    }
    static void TearDownTestSuite() {
        // A static member would otherwise live until the program ends, so the document is let go
        // here, before the printer services and the Runtime under it are reset.
        doc = nullptr;
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        // Clears the source even when the test that installed it ended early.
        SetJobPrinterDescriptionSource(nullptr);
        Runtime::Get().Reset();
    }
    void TearDown() override { job = nullptr; }

    // The job as the print loop writes it to a printer, with the paper
    // setup of every page.
    std::string WholeJob() {
        // Expects a job that Prepare has accepted. The emitter collects its output, so it is
        // emptied first to leave the text of this one job. Only page 1 and tile 1 are written,
        // which is enough because the document has one page and the tests do not tile.
        PSEmitter* e = job->GetEmitter();
        e->ClearOutput();
        job->WriteHeader();
        job->WriteSetup(true);
        job->WriteFontSetup(true);
        for (int32_t plate = 1; plate <= job->PlateCount(); ++plate) {
            job->SelectPlate(plate);
            // A plate without ink produces no page at all, so the number of pages in the output is
            // the number of plates that had some. Plates count from 1, and a composite job has a
            // single pass.
            if (!job->PlateHasInk(1, plate))
                continue;
            job->SelectTile(1);
            job->BeginPage(true);
            job->WritePageSetup(true, true, true, false);
            job->WritePageBody();
            job->EndPage(true, false, 1);
        }
        job->WriteTrailer(true);
        // The end-of-file comment has to be the last line of the job, so it follows the trailer.
        e->Write("%%EOF\n");
        return e->GetOutput();
    }
    static inline OPtr<DocMan> doc;
    OPtr<PrintDoc> job;
};

// Follows the paper from the description to the device: the default name after binding, the
// rectangles after Prepare, the PageSize feature in the output, and last the size Ghostscript
// really used.
TEST_F(PrintDocDescriptionTest, EachDescriptionPrintsOnItsPaper) {
    const struct {
        const char* file;
        const char* paper;
        const char* size;
        bool color;
        const char* screen;  // the composite screen's frequency and angle as written
    } cases[] = {
        {"InkwrightMono.ppd", "Letter", "612 792", false, "85 45 currentscreen"},
        {"InkwrightColor.ppd", "A4", "595 842", true, "150 45 currentscreen"},
        {"InkwrightWide.ppd.gz", "A2", "1191 1684", true, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        OPtr<PPDParser> ppd = Description(k.file);
        ASSERT_TRUE(ppd);
        job = PrintDoc::Create(doc.get(), nullptr, true, false, false);
        job->BindPrinterDescription(ppd.get());
        char name[kTagStringBufferSize];
        // Read before Prepare, which shows that binding alone already sets the paper name.
        EXPECT_STREQ(GetTagString(job.get(), kPaperName, name), k.paper) << "the description's default paper";
        ASSERT_TRUE(job->Prepare(1, 1));
        FixedRect paper{}, printable{};
        ASSERT_TRUE(ppd->GetPaperRects(k.paper, &paper, &printable));
        EXPECT_EQ(job->GetPaperRect().x1, paper.x1);
        EXPECT_EQ(job->GetPaperRect().y1, paper.y1);
        EXPECT_EQ(job->GetImageableRect().x0, printable.x0);
        EXPECT_EQ((job->GetEmitter()->GetFlags() & 0x1000) != 0, k.color) << "colour device";
        EXPECT_NE(job->GetEmitter()->GetFlags() & 0x40, 0) << "level 2 and above";
        const std::string ps = WholeJob();
        EXPECT_NE(ps.find("%%BeginFeature: *PageSize " + std::string(k.paper)), std::string::npos) << ps;
        // A case with no screen text leaves this check out.
        if (k.screen) {
            EXPECT_NE(ps.find(k.screen), std::string::npos) << "the description's screen\n" << ps;
        }
        const std::optional<std::string> sizes = PageSizes(ps);
        // Without Ghostscript only the size comparison is skipped; the checks above have already
        // run for this description.
        if (!test::ToolAvailable("gs"))
            continue;
        ASSERT_TRUE(sizes.has_value()) << ps;
        // One line, because a composite job of one page ends exactly one page.
        EXPECT_EQ(*sizes, std::string(k.size) + "\n") << ps;
    }
}

// The same 450 x 600 paper is asked of two descriptions. What to expect comes from
// HasVariablePaper and not from the file name, so the test follows the description if its content
// changes.
TEST_F(PrintDocDescriptionTest, ACustomPaperGoesThroughTheCustomSizeWhereTheDescriptionTakesOne) {
    for (const char* file : {"InkwrightColor.ppd", "InkwrightMono.ppd"}) {
        SCOPED_TRACE(file);
        OPtr<PPDParser> ppd = Description(file);
        ASSERT_TRUE(ppd);
        job = PrintDoc::Create(doc.get(), nullptr, true, false, false);
        job->BindPrinterDescription(ppd.get());
        OPtr<VDict> custom(NewVDict());
        PutTagFixed(custom.get(), tag::kPageWidth, F(450));
        PutTagFixed(custom.get(), tag::kPageHeight, F(600));
        // Has to be in the job before Prepare, which works out the paper. The document's 400 x 500
        // page fits on 450 x 600, so Prepare can succeed without scaling or tiles.
        PutTagObject(job.get(), kCustomPaper, custom.get());
        ASSERT_TRUE(job->Prepare(1, 1));
        const std::string ps = WholeJob();
        const bool variable = ppd->HasVariablePaper();
        // Comparing two truth values checks both directions: the size must appear when the
        // description takes custom sizes and must be absent when it does not.
        EXPECT_EQ(ps.find("450.000000 600.000000") != std::string::npos, variable) << ps;
        const std::optional<std::string> sizes = PageSizes(ps);
        if (!test::ToolAvailable("gs"))
            continue;
        ASSERT_TRUE(sizes.has_value()) << ps;
        // Without variable paper sizes the page device keeps its own paper.
        if (variable)
            EXPECT_EQ(*sizes, "450 600\n") << ps;
        else
            EXPECT_NE(*sizes, "450 600\n") << ps;
    }
}

// With separations on, each ink is printed as a page of its own, so the description's settings for
// single plates show up in one job.
TEST_F(PrintDocDescriptionTest, ScreensSpotFunctionsAndSeparatedPlates) {
    OPtr<PPDParser> ppd = Description("InkwrightColor.ppd");
    ASSERT_TRUE(ppd);
    job = PrintDoc::Create(doc.get(), nullptr, true, false, false);
    job->BindPrinterDescription(ppd.get());
    PutTagBool(job.get(), kSeparations, true);
    ASSERT_TRUE(job->Prepare(1, 1));
    // The description's "Dot" procedure is the emitter's spot function.
    auto* procs = ObjectCast<MDict>(job->GetEmitter()->GetScreenProcs());
    ASSERT_NE(procs, nullptr);
    EXPECT_NE(procs->Lookup(MNameIntern("Dot")), nullptr);
    const std::string ps = WholeJob();
    // Each process plate takes the description's screen of its plate:
    // cyan 15, magenta 75, yellow 0 (with its transfer), black 45 degrees.
    for (const char* screen : {"150 15 currentscreen", "150 75 currentscreen", "150 0 currentscreen", "150 45 currentscreen"})
        EXPECT_NE(ps.find(screen), std::string::npos) << screen;
    EXPECT_NE(ps.find("{ 0.95 mul }"), std::string::npos) << "the yellow plate's transfer";
    const std::optional<std::string> sizes = PageSizes(ps);
    if (!test::ToolAvailable("gs"))
        return;
    ASSERT_TRUE(sizes.has_value()) << ps;
    // Four lines for the four process plates, each on the A4 paper. A further plate that passed
    // PlateHasInk would add a fifth.
    EXPECT_EQ(*sizes, "595 842\n595 842\n595 842\n595 842\n");
}

TEST_F(PrintDocDescriptionTest, AJobTakesTheSourcesDescriptionUnlessItHasOne) {
    // Static so that the lambda below can use it without a capture.
    static OPtr<PPDParser> installed;
    installed = Description("InkwrightMono.ppd");
    SetJobPrinterDescriptionSource([](DocMan*) { return installed; });
    job = PrintDoc::Create(doc.get(), nullptr, true, false, false);
    // Nothing was bound to this job, so Create itself must have asked the source.
    EXPECT_EQ(job->GetPrinterDescription(), installed.get());
    // The source is still installed at this point, so a null description shows that an EPS job
    // passes it over.
    OPtr<PrintDoc> eps(PrintDoc::Create(doc.get(), nullptr, true, true, false));
    EXPECT_EQ(eps->GetPrinterDescription(), nullptr) << "an EPS is written for no printer";
    SetJobPrinterDescriptionSource(nullptr);
    OPtr<PrintDoc> plain(PrintDoc::Create(doc.get(), nullptr, true, false, false));
    EXPECT_EQ(plain->GetPrinterDescription(), nullptr);
    // Being static, it would otherwise keep the parser until the program ends, after the suite has
    // reset the Runtime.
    installed = nullptr;
}

}  // namespace
}  // namespace iw::printdoc_description_test
