// The sections of a print job: which templates each section writes under
// which settings (read through a template source that writes each
// template's number), and whole jobs that Ghostscript runs, composite and
// separated, whose pages land on the paper.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintDoc.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/GhostscriptBBox.h"

namespace iw::printdoc_sections_test {
namespace {

using testlit::F;
using namespace printtag;

std::vector<plat::PrinterInfo> OneQueue() {
    return {{"Office_PS", true}};
}

// Each template as its number in brackets.
bool Numbers(int32_t number, std::string* text) {
    *text = "[" + std::to_string(number) + "]";
    return true;
}

bool Has(const std::string& out, int n) {
    return out.find("[" + std::to_string(n) + "]") != std::string::npos;
}
size_t At(const std::string& out, int n) {
    return out.find("[" + std::to_string(n) + "]");
}

class PrintDocSectionsTest : public ::testing::Test {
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
        // Closing breaks the document's cycles with its board.
        if (doc)
            doc->Close();
        doc = nullptr;
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        Runtime::Get().Reset();
    }
    void TearDown() override {
        job = nullptr;
        SetPostTemplateSource(nullptr);
    }
    void MakeJob(bool eps) {
        job = PrintDoc::Create(doc.get(), nullptr, true, eps, false);
        PutTagFixed(job.get(), kPaperWidth, F(612));
        PutTagFixed(job.get(), kPaperHeight, F(792));
    }
    // One page, plate and tile as the print loop runs them.
    std::string Page(int32_t tile = 1) {
        job->GetEmitter()->ClearOutput();
        job->SelectTile(tile);
        job->BeginPage(true);
        job->WritePageSetup(true, true, false, false);
        job->WritePageBody();
        job->EndPage(true, false, 1);
        return job->GetEmitter()->GetOutput();
    }
    static inline OPtr<DocMan> doc;
    OPtr<PrintDoc> job;
};

TEST_F(PrintDocSectionsTest, AnEpsWritesNoPageStartAndKeepsItsState) {
    SetPostTemplateSource(&Numbers);
    MakeJob(true);
    job->Prepare(1, 1);
    job->WriteHeader();
    const std::string header = job->GetEmitter()->GetOutput();
    EXPECT_EQ(header.rfind("[70]", 0), 0u) << header;
    EXPECT_FALSE(Has(header, 285));
    const std::string page = Page();
    for (int n : {113, 255, 114, 123, 133})
        EXPECT_FALSE(Has(page, n)) << n;
    EXPECT_TRUE(Has(page, 253));
    EXPECT_TRUE(Has(page, 119));
    EXPECT_LT(At(page, 253), At(page, 119));
}

TEST_F(PrintDocSectionsTest, ACompositePageNamesNoPlate) {
    SetPostTemplateSource(&Numbers);
    MakeJob(false);
    job->Prepare(1, 1);
    job->WriteHeader();
    EXPECT_EQ(job->GetEmitter()->GetOutput().rfind("[285]", 0), 0u);
    const std::string page = Page();
    EXPECT_TRUE(Has(page, 101));
    for (int n : {93, 94, 95, 96, 97, 98, 99, 281, 282, 103})
        EXPECT_FALSE(Has(page, n)) << n;
    for (int n : {113, 255, 114, 115, 121, 123, 133, 107, 106})
        EXPECT_TRUE(Has(page, n)) << n;
    EXPECT_FALSE(Has(page, 120)) << "scale 1";
}

TEST_F(PrintDocSectionsTest, PlatesWriteTheirInkTemplates) {
    SetPostTemplateSource(&Numbers);
    MakeJob(false);
    PutTagBool(job.get(), kSeparations, true);
    PutTagBool(job.get(), kSpotsAsProcess, true);
    OPtr<SpotColor6> spot(NewSpotColor6());
    auto* colors = ObjectCast<MList>(GetTagObject(job.get(), kSeparatedColors));
    colors->Append(spot.get());
    ObjectCast<MList>(GetTagObject(job.get(), kPlateList))->Append(spot.get());
    job->Prepare(1, 1);
    // A six-ink colour brings the orange and green plates.
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(0, 0, 0, 0, 65535, 0);
    job->GetEmitter()->RegisterInk(six.get());
    // The plates take tag 15634 from the six-colour preference, which is
    // off by default: the orange and green plates then stay unprinted.
    PutTagBool(job.get(), kSixColor, true);
    SetPrefByName(kSixColorPref, "No");
    job->EnablePlates();
    EXPECT_FALSE(GetTagBool(job.get(), kSixColor));
    EXPECT_FALSE(job->PlatePrints(5));
    EXPECT_FALSE(job->PlatePrints(6));
    SetPrefByName(kSixColorPref, "Yes");
    const struct {
        int32_t plate;  // black, cyan, magenta, yellow, orange, green, the spot
        bool spotsAsProcess;
        int ink;
        bool processFollows;
    } cases[] = {{1, true, 97, true}, {2, true, 94, true}, {5, true, 281, true}, {6, true, 282, true},
                 {7, false, 99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        PutTagBool(job.get(), kSpotsAsProcess, c.spotsAsProcess);
        job->EnablePlates();
        ASSERT_TRUE(job->PlatePrints(c.plate));
        job->SelectPlate(c.plate);
        const std::string page = Page();
        EXPECT_TRUE(Has(page, 93));
        EXPECT_TRUE(Has(page, c.ink));
        EXPECT_EQ(Has(page, 98), c.processFollows);
        if (c.processFollows) {
            EXPECT_LT(At(page, c.ink), At(page, 98));
        }
        EXPECT_FALSE(Has(page, 101));
        EXPECT_TRUE(Has(page, 103));
        EXPECT_TRUE(Has(page, 108));
        EXPECT_TRUE(Has(page, c.spotsAsProcess ? 280 : 279));
    }
    SetPrefByName(kSixColorPref, "No");
}

TEST_F(PrintDocSectionsTest, APlateThatDoesNotPrintEndsTheJob) {
    MakeJob(false);
    PutTagBool(job.get(), kSeparations, true);
    job->Prepare(1, 1);
    // No ink on the cyan plate of this document's pre-pass: it does not
    // print, and writing it stops the job.
    job->SelectPlate(6);
    ASSERT_FALSE(job->PlatePrints(6));
    try {
        job->WritePageSetup(true, true, false, false);
        FAIL();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

TEST_F(PrintDocSectionsTest, CopiesAndTileEdges) {
    SetPostTemplateSource(&Numbers);
    MakeJob(false);
    job->Prepare(1, 1);
    job->GetEmitter()->ClearOutput();
    job->EndPage(true, true, 3);
    EXPECT_NE(job->GetEmitter()->GetOutput().find("/#copies 3 def\n[49]"), std::string::npos);
    // One row of two tiles: a page wider than the paper but not higher.
    Object* page = doc->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageWidth, F(900));
    MakeJob(false);
    PutTagInt(job.get(), kTiling, kTilingAuto);
    PutTagBool(job.get(), kCropMarks, true);
    job->Prepare(1, 1);
    PutTagFixed(page, tag::kPageWidth, F(400));
    ASSERT_EQ(job->TilesDown(), 1);
    ASSERT_EQ(job->TilesAcross(), 2);
    const std::string left = Page(1), right = Page(2);
    EXPECT_TRUE(Has(left, 131));
    EXPECT_FALSE(Has(left, 132));
    EXPECT_TRUE(Has(right, 132));
    EXPECT_FALSE(Has(right, 131));
    for (const std::string* s : {&left, &right}) {
        EXPECT_FALSE(Has(*s, 129));
        EXPECT_FALSE(Has(*s, 130));
        EXPECT_TRUE(Has(*s, 118));
        EXPECT_TRUE(Has(*s, 128));
    }
}

// A whole job: header, prolog and setup, the pages and the trailer.
std::string WholeJob(PrintDoc* job, int32_t plates) {
    PSEmitter* e = job->GetEmitter();
    e->ClearOutput();
    job->WriteHeader();
    job->WriteSetup(true);
    job->WriteFontSetup(true);
    for (int32_t plate = 1; plate <= plates; ++plate) {
        job->SelectPlate(plate);
        if (!job->PlateHasInk(1, plate))
            continue;
        job->SelectTile(1);
        job->BeginPage(true);
        job->WritePageSetup(true, true, false, false);
        job->WritePageBody();
        job->EndPage(true, false, 1);
    }
    job->WriteTrailer(true);
    e->Write("%%EOF\n");
    return e->GetOutput();
}

TEST_F(PrintDocSectionsTest, GhostscriptRunsTheJobAndItsPageLiesOnThePaper) {
    for (bool marks : {false, true}) {
        MakeJob(false);
        PutTagBool(job.get(), kCropMarks, marks);
        PutTagBool(job.get(), kScaleToFit, marks);
        ASSERT_TRUE(job->Prepare(1, 1));
        const std::string ps = WholeJob(job.get(), job->PlateCount());
        EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos) << ps;
        EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
        const test::GhostscriptBox box = test::RunGhostscriptBBox(ps);
        ASSERT_TRUE(box.ok) << box.messages << ps;
        ASSERT_TRUE(box.marked);
        EXPECT_GE(box.x0, 0);
        EXPECT_GE(box.y0, 0);
        EXPECT_LE(box.x1, 612);
        EXPECT_LE(box.y1, 792);
        if (!marks) {
            // The page (100, 200)-(500, 700) centred on the paper, 106
            // points in and 146 up: its square at (150, 250) follows.
            EXPECT_NEAR(box.x0, 156, 1);
            EXPECT_NEAR(box.y0, 196, 1);
            EXPECT_NEAR(box.x1, 256, 1);
            EXPECT_NEAR(box.y1, 296, 1);
        }
    }
}

TEST_F(PrintDocSectionsTest, ASeparatedJobWritesOnePagePerInkedPlate) {
    MakeJob(false);
    PutTagBool(job.get(), kSeparations, true);
    ASSERT_TRUE(job->Prepare(1, 1));
    const std::string ps = WholeJob(job.get(), job->PlateCount());
    // A process colour puts the page on the four process plates; the
    // six-ink plates have no ink.
    for (const char* plate : {"Black", "Cyan", "Magenta", "Yellow"})
        EXPECT_NE(ps.find(std::string("%%PlateColor: ") + plate + "\n"), std::string::npos) << plate;
    EXPECT_EQ(ps.find("%%PlateColor: Orange"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 4\n"), std::string::npos);
    const test::GhostscriptBox box = test::RunGhostscriptBBox(ps);
    EXPECT_TRUE(box.ok) << box.messages;
}

// A six-ink colour with six-colour printing on: its colour requests carry
// its six inks, the orange and green plates print, and each plate page
// keeps only that plate's ink of the six.
TEST_F(PrintDocSectionsTest, ASixInkColourPrintsOnTheSixColourPlates) {
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(0, 0, 0, 0, 65535, 32768);
    // A document of its own: the page and red square of the suite's, and
    // the six-ink square.
    OPtr<DocMan> own = testdoc::NewNativeDocMan();
    // Closing breaks the document's cycles with its board, on every way out
    // of the test (the skips and failed assertions too).
    struct Closer {
        DocMan* doc;
        ~Closer() { doc->Close(); }
    } closer{own.get()};
    Object* page = own->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageX, F(100));
    PutTagFixed(page, tag::kPageY, F(200));
    PutTagFixed(page, tag::kPageWidth, F(400));
    PutTagFixed(page, tag::kPageHeight, F(500));
    PutTagFixed(page, tag::kPagePrintX, 0);
    PutTagFixed(page, tag::kPagePrintY, 0);
    Layer* layer = own->AccessBlock()->GetDefaultLayer();
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Path> square(testdoc::FilledRect(FixedRect{F(150), F(250), F(250), F(350)}, red.get()));
    square->AddTo(layer, kAppendIndex);
    OPtr<Path> mark(testdoc::FilledRect(FixedRect{F(300), F(500), F(350), F(550)}, six.get()));
    mark->AddTo(layer, kAppendIndex);
    struct Pref {
        ~Pref() { SetPrefByName(kSixColorPref, "No"); }
    } pref;
    SetPrefByName(kSixColorPref, "Yes");
    job = PrintDoc::Create(own.get(), nullptr, true, false, false);
    PutTagFixed(job.get(), kPaperWidth, F(612));
    PutTagFixed(job.get(), kPaperHeight, F(792));
    PutTagBool(job.get(), kSeparations, true);
    ASSERT_TRUE(job->Prepare(1, 1));
    EXPECT_TRUE(GetTagBool(job.get(), kSixColor));
    EXPECT_NE(job->GetEmitter()->GetFlags() & kPSSixInks, 0);
    const std::string ps = WholeJob(job.get(), job->PlateCount());
    // Every process colour carries its six inks after its four.
    EXPECT_NE(ps.find(" [0 0 0 0 1 0.5] setcmykcolor\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("0 1 1 0 [0 1 1 0 0 0] setcmykcolor\n"), std::string::npos) << ps;
    std::vector<std::string> plates;
    for (size_t at = ps.find("%%PlateColor: "); at != std::string::npos; at = ps.find("%%PlateColor: ", at + 1))
        plates.push_back(ps.substr(at + 14, ps.find('\n', at) - at - 14));
    ASSERT_EQ(plates, (std::vector<std::string>{"Black", "Cyan", "Magenta", "Yellow", "Orange", "Green"}));
    const test::GhostscriptBox box = test::RunGhostscriptBBox(ps);
    ASSERT_TRUE(box.ok) << box.messages;
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "no Ghostscript or ImageMagick";
    // The inked pixels of each plate's own channel at 36 dpi: the red
    // square is 50 x 50 pixels, the six-ink one 25 x 25.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("iw-sixink-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "job.ps";
    std::ofstream(input, std::ios::binary) << ps;
    const std::string out = test::ToolOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r36 -sOutputFile='" +
                                             (folder / "plate%d.tif").string() + "' '" + input.string() + "' 2>&1");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    auto inked = [&](int page, const char* channel) {
        const std::string file = (folder / ("plate" + std::to_string(page) + "(" + channel + ").tif")).string();
        const std::string n = test::ToolOutput("convert '" + file + "' -negate -threshold 20% -format '%[fx:mean*w*h]' info: 2>&1");
        return std::atof(n.c_str());
    };
    const struct {
        int page;
        const char* channel;
        double pixels;
    } cases[] = {{1, "Black", 0}, {2, "Cyan", 0}, {3, "Magenta", 2500}, {4, "Yellow", 2500},
                 {5, "Black", 625}, {6, "Black", 625}};
    for (const auto& c : cases) {
        SCOPED_TRACE(plates[static_cast<size_t>(c.page - 1)]);
        EXPECT_NEAR(inked(c.page, c.channel), c.pixels, 120);
        // The other channels of a six-colour plate stay empty.
        if (c.page >= 5) {
            for (const char* other : {"Cyan", "Magenta", "Yellow"}) {
                EXPECT_EQ(inked(c.page, other), 0) << other;
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    job = nullptr;
}

}  // namespace
}  // namespace iw::printdoc_sections_test
