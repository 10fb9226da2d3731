// The page geometry of a print job: paper and printable area, orientation,
// scale to fit, automatic tiles counted and numbered through the first
// column first, centring, the fit check, and plates. Generated cases are
// checked against the geometry computed here in floating point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/CIwPrinter.h"
#include "platform/print.h"
#include "print/PrintDoc.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"

namespace iw::printdoc_geometry_test {
namespace {

using testlit::F;
using namespace printtag;

double D(Fixed v) {
    return FixedToDouble(v);
}

std::vector<plat::PrinterInfo> OneQueue() {
    return {{"Office_PS", true}};
}

class PrintDocGeometryTest : public ::testing::Test {
protected:
    // One document for the suite on a desktop with one printer: the page
    // takes each case's size.
    static void SetUpTestSuite() {
        Runtime::Get().Reset();
        plat::setPrintersForTesting(&OneQueue);
        doc = testdoc::NewNativeDocMan();
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 0, 0));
        OPtr<Path> mark(testdoc::FilledRect(FixedRect{F(150), F(250), F(160), F(260)}, ink.get()));
        mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    }
    static void TearDownTestSuite() {
        doc = nullptr;
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        Runtime::Get().Reset();
    }
    void TearDown() override { job = nullptr; }
    // A document of one page of the given size (points) and bleed, and a job
    // on paper w x h without a printer description.
    void Make(double width, double height, double bleed, double paperW, double paperH, double placedX = 0) {
        job = nullptr;
        // The document's own page takes each case's size (page records
        // taken out of a document are not all let go either).
        MList* pages = doc->GetPageList();
        ASSERT_TRUE(pages && pages->Count() >= 1);
        while (pages->Count() > 1)
            pages->RemoveAt(pages->Count() - 1);
        Object* page = pages->At(0);
        PutTagFixed(page, tag::kPageX, F(100));
        PutTagFixed(page, tag::kPageY, F(200));
        PutTagFixed(page, tag::kPageWidth, DoubleToFixed(width));
        PutTagFixed(page, tag::kPageHeight, DoubleToFixed(height));
        PutTagFixed(page, tag::kPageBleed, DoubleToFixed(bleed));
        PutTagFixed(page, tag::kPagePrintX, 0);
        PutTagFixed(page, tag::kPagePrintY, 0);
        PutTagFixed(page, tag::kPagePlacedX, DoubleToFixed(placedX));
        job = PrintDoc::Create(doc.get(), nullptr, true, false, false);
        // The cases name their orientation and overlap themselves, not the
        // document's stored ones (automatic orientation, 18 points).
        PutTagBool(job.get(), kAutoOrientation, false);
        PutTagFixed(job.get(), kOverlap, 0);
        PutTagFixed(job.get(), kPaperWidth, DoubleToFixed(paperW));
        PutTagFixed(job.get(), kPaperHeight, DoubleToFixed(paperH));
    }
    static inline OPtr<DocMan> doc;
    OPtr<PrintDoc> job;
};

TEST_F(PrintDocGeometryTest, APageWiderThanThePaperFitsOnlyWhenScaled) {
    const double cm3 = 3 * 72 / 2.54;
    Make(612 + cm3, 792, 0, 612, 792);
    EXPECT_FALSE(job->Prepare(1, 1));
    PutTagBool(job.get(), kScaleToFit, true);
    EXPECT_TRUE(job->Prepare(1, 1));
    const double ratio = 612 / (612 + cm3);
    const double s = D(GetTagFixed(job.get(), kScaleX));
    EXPECT_LT(s, ratio);
    EXPECT_GT(s, ratio - 80.0 / 65536);
    EXPECT_EQ(GetTagFixed(job.get(), kScaleY), GetTagFixed(job.get(), kScaleX));
    // Scaled, the page is centred in the height it leaves.
    EXPECT_NEAR(D(job->GetCenterOffset().x), (612 - s * (612 + cm3)) / 2, 0.01);
    EXPECT_NEAR(D(job->GetCenterOffset().y), (792 - s * 792) / 2, 0.01);
}

TEST_F(PrintDocGeometryTest, AutomaticTilesCountRowsAtThePrintableEdge) {
    // Crop marks take 18 points on each side of the printable area.
    for (const auto& [height, rows] : {std::pair{792.0 - 36, 1}, std::pair{792.0 - 35, 2}}) {
        Make(300, height, 0, 612, 792);
        PutTagInt(job.get(), kTiling, kTilingAuto);
        PutTagBool(job.get(), kCropMarks, true);
        EXPECT_TRUE(job->Prepare(1, 1));
        EXPECT_EQ(job->TilesDown(), rows) << height;
        EXPECT_EQ(job->TilesAcross(), 1);
    }
}

TEST_F(PrintDocGeometryTest, TilesRunThroughTheFirstColumnFirst) {
    Make(1500, 1300, 0, 612, 792);
    PutTagInt(job.get(), kTiling, kTilingAuto);
    job->Prepare(1, 1);
    ASSERT_EQ(job->TilesDown(), 2);
    ASSERT_EQ(job->TilesAcross(), 3);
    const struct {
        int32_t n, column, row;
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {6, 2, 1}, {7, 2, 1}, {400, 2, 1}, {0, 0, 0}, {-3, 0, 0}};
    for (const auto& c : cases) {
        job->SelectTile(c.n);
        EXPECT_EQ(job->TileColumn(), c.column) << c.n;
        EXPECT_EQ(job->TileRow(), c.row) << c.n;
    }
    // The last tile is cut at the page's far edges; the emitter clips to it.
    job->SelectTile(6);
    const FixedRect page = job->GetPageRect();
    EXPECT_EQ(job->GetTileRect().x1, page.x1);
    EXPECT_EQ(job->GetTileRect().y1, page.y1);
    EXPECT_EQ(job->GetTileRect().x0, page.x0 + 2 * F(612));
    FixedRect clip{};
    job->GetEmitter()->GetClip(&clip);
    EXPECT_EQ(clip.x0, job->GetTileRect().x0);
    EXPECT_EQ(clip.y1, job->GetTileRect().y1);
}

TEST_F(PrintDocGeometryTest, ALandscapePageTurnsPortraitPaper) {
    Make(792, 612, 0, 612, 792);
    PutTagBool(job.get(), kAutoOrientation, true);
    EXPECT_TRUE(job->Prepare(1, 1));
    EXPECT_TRUE(GetTagBool(job.get(), kRotated));
    EXPECT_TRUE(job->IsRotated());
    EXPECT_EQ(job->GetPaperRect().x1, F(792));
    EXPECT_EQ(job->GetPaperRect().y1, F(612));
    // A driver's printable area turns with the paper: (h - y1, x0, h - y0, x1).
    OPtr<VDict> area(NewVDict());
    PutTagFixed(area.get(), tag::kPageWidth, F(580));
    PutTagFixed(area.get(), tag::kPageHeight, F(760));
    PutTagFixed(area.get(), tag::kPageX, F(12));
    PutTagFixed(area.get(), tag::kPageY, F(20));
    PutTagObject(job.get(), kDriverPrintable, area.get());
    job->SetupPage(1);
    EXPECT_EQ(job->GetImageableRect().x0, F(792 - 780));
    EXPECT_EQ(job->GetImageableRect().y0, F(12));
    EXPECT_EQ(job->GetImageableRect().x1, F(792 - 20));
    EXPECT_EQ(job->GetImageableRect().y1, F(592));
    // A portrait page leaves the paper as it is.
    Make(612, 792, 0, 612, 792);
    PutTagBool(job.get(), kAutoOrientation, true);
    job->Prepare(1, 1);
    EXPECT_FALSE(GetTagBool(job.get(), kRotated));
    EXPECT_EQ(job->GetPaperRect().x1, F(612));
}

// The print dialog stores the driver's printable area as text, "left top
// right bottom" in points; the job reads it like the record form, and text
// that is not four numbers leaves the whole paper printable.
TEST_F(PrintDocGeometryTest, APrintableAreaStoredAsTextBoundsThePaper) {
    struct Case {
        const char* text;
        FixedRect expected;
    } cases[] = {
        {"18.0000000000 774.0000000000 594.0000000000 18.0000000000", {F(18), F(18), F(594), F(774)}},
        {"594 18 18 774", {F(18), F(18), F(594), F(774)}},
        {"12.5 20.25 600 780", {F(12) + kFixedOne / 2, F(20) + kFixedOne / 4, F(600), F(780)}},
        {"18 18 594", {0, 0, F(612), F(792)}},
        {"18 18 594 774 9", {0, 0, F(612), F(792)}},
        {"a b c d", {0, 0, F(612), F(792)}},
        {"1e300 0 1 1", {0, 0, F(612), F(792)}},
        {"", {0, 0, F(612), F(792)}},
    };
    for (const Case& c : cases) {
        Make(612, 792, 0, 612, 792);
        PutTagString(job.get(), kDriverPrintable, c.text);
        job->Prepare(1, 1);
        job->SetupPage(1);
        const FixedRect a = job->GetImageableRect();
        EXPECT_EQ(a.x0, c.expected.x0) << c.text;
        EXPECT_EQ(a.y0, c.expected.y0) << c.text;
        EXPECT_EQ(a.x1, c.expected.x1) << c.text;
        EXPECT_EQ(a.y1, c.expected.y1) << c.text;
    }
}

TEST_F(PrintDocGeometryTest, AScaleAtOrBelowZeroCountsAsOne) {
    for (Fixed scale : {Fixed{0}, -F(2)}) {
        Make(400, 500, 0, 612, 792);
        PutTagFixed(job.get(), kScaleX, scale);
        PutTagInt(job.get(), kTiling, kTilingAuto);
        EXPECT_TRUE(job->Prepare(1, 1));
        EXPECT_EQ(job->GetPrintableWidth(), F(612));
        EXPECT_EQ(job->TileCount(), 1);
        EXPECT_EQ(GetTagFixed(job.get(), kScaleX), scale);
    }
}

TEST_F(PrintDocGeometryTest, APageBeyondTheDocumentRaises) {
    Make(400, 500, 0, 612, 792);
    EXPECT_EQ(job->GetPageCount(), 1);
    try {
        job->SetupPage(2);
        FAIL();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

TEST_F(PrintDocGeometryTest, SpotsAsProcessPrintOnlyTheProcessPlates) {
    Make(400, 500, 0, 612, 792);
    OPtr<SpotColor6> spot(NewSpotColor6());
    PutTagBool(job.get(), kSeparations, true);
    EXPECT_EQ(job->PlateCount(), 6) << "black and the five standard inks";
    // A spot ink the pre-pass found follows the process plates.
    OPtr<PrintDoc> again(PrintDoc::Create(doc.get(), nullptr, true, false, false));
    auto* colors = ObjectCast<MList>(GetTagObject(again.get(), kSeparatedColors));
    ASSERT_NE(colors, nullptr);
    colors->Append(spot.get());
    auto* plates = ObjectCast<MList>(GetTagObject(again.get(), kPlateList));
    plates->Append(spot.get());
    PutTagBool(again.get(), kSeparations, true);
    PutTagBool(again.get(), kSpotsAsProcess, true);
    again->EnablePlates();
    ASSERT_EQ(again->PlateCount(), 7);
    for (int32_t n = 1; n <= 7; ++n)
        EXPECT_EQ(again->PlatePrints(n), n <= 4) << n;
    PutTagBool(again.get(), kSpotsAsProcess, false);
    again->EnablePlates();
    EXPECT_TRUE(again->PlatePrints(7));
    EXPECT_EQ(again->SelectPlate(7), spot.get());
    // Without separations there is one composite pass and no plate colour.
    PutTagBool(again.get(), kSeparations, false);
    EXPECT_EQ(again->PlateCount(), 1);
    EXPECT_EQ(again->SelectPlate(1), nullptr);
    EXPECT_TRUE(again->PlateHasInk(1, 1));
}

TEST_F(PrintDocGeometryTest, AColourSwitchedNotToPrintHasNoPlate) {
    Make(400, 500, 0, 612, 792);
    MList* inks = doc->AccessBlock()->GetInkList();
    SpotColor6* orange = nullptr;
    for (int32_t i = 0; inks && i < inks->Count(); ++i)
        if (auto* ink = ObjectCast<SpotColor6>(inks->At(i)); ink && ink->GetSpotKind() == kSpotOrangePlate)
            orange = ink;
    ASSERT_NE(orange, nullptr);
    SpotRecord record;
    orange->AccessScreen(&record, true);
    const uint16_t kept = record.flags;
    record.flags = static_cast<uint16_t>(kept & ~1u);
    orange->AccessScreen(&record, false);
    OPtr<PrintDoc> job2(PrintDoc::Create(doc.get(), nullptr, true, false, false));
    PutTagBool(job2.get(), kSeparations, true);
    auto* colors = ObjectCast<MList>(GetTagObject(job2.get(), kSeparatedColors));
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->IndexOf(orange), -1);
    EXPECT_EQ(job2->PlateCount(), 5);
    record.flags = kept;
    orange->AccessScreen(&record, false);
}

// The geometry of one generated case, computed here in floating point.
struct Expected {
    int tilesDown = 1, tilesAcross = 1;
    double cx = 0, cy = 0, printableW = 0, printableH = 0;
    bool fits = true;
};

Expected Compute(double pw, double ph, double gw, double gh, double bleed, double scale, int tiling, double overlap,
                 double margin) {
    Expected e;
    const double s = scale > 0 ? scale : 1.0;
    const double availW = pw - 2 * margin, availH = ph - 2 * margin;
    const double pageW = gw + 2 * bleed, pageH = gh + 2 * bleed;
    if (tiling == kTilingAuto) {
        e.printableW = availW / s;
        e.printableH = availH / s;
        auto count = [](double num, double den) {
            return den <= 0 || num <= 0 ? 1 : std::max(1, static_cast<int>(std::ceil(num / den - 1e-9)));
        };
        e.tilesDown = count(s * pageH - overlap, availH - overlap);
        e.tilesAcross = count(s * pageW - overlap, availW - overlap);
    } else {
        e.printableW = pw / s;
        e.printableH = ph / s;
        e.cx = std::max(0.0, (pw - s * pageW) / 2);
        e.cy = std::max(0.0, (ph - s * pageH) / 2);
    }
    if (tiling == kTilingNone)
        e.fits = s * (std::round(gw) + 2 * bleed) + 2 * margin <= std::round(pw) + 1e-6 &&
                 s * (std::round(gh) + 2 * bleed) + 2 * margin <= std::round(ph) + 1e-6;
    return e;
}

TEST_F(PrintDocGeometryTest, GeneratedCasesAgreeWithAnIndependentComputation) {
    std::mt19937 rng(20261231);
    auto pick = [&](double lo, double hi) {
        // Whole quarter points, so that 16.16 holds every input exactly.
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 4) / 4;
    };
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const double pw = pick(144, 1700), ph = pick(144, 2400);
        const double gw = pick(10, 5000), gh = pick(10, 5000), bleed = i % 3 == 0 ? pick(0, 36) : 0;
        const double scales[] = {1.0, 0.5, 2.0, 0.25, 1.5, 0.0, -1.0, 3.0};
        const double scale = scales[i % 8];
        const int tiling = i % 5 == 0 ? kTilingNone : (i % 5 == 1 ? kTilingManual : kTilingAuto);
        const double overlap = tiling == kTilingAuto && i % 2 ? pick(0, 72) : 0;
        const bool marks = i % 4 == 0;
        // Manual tiles start where the page's placement puts them: the
        // print-area origin plus the placement less the page's corner.
        const double placed = pick(-200, 200);
        Make(gw, gh, bleed, pw, ph, placed);
        PutTagFixed(job.get(), kScaleX, DoubleToFixed(scale));
        PutTagInt(job.get(), kTiling, tiling);
        PutTagFixed(job.get(), kOverlap, DoubleToFixed(overlap));
        PutTagBool(job.get(), kCropMarks, marks);
        const bool fits = job->Prepare(1, 1);
        const Expected e = Compute(pw, ph, gw, gh, bleed, scale, tiling, overlap, marks ? 18 : 0);
        const double tol = 2e-3 * std::max(1.0, std::abs(scale) > 1 ? scale : 1.0) * 10;
        EXPECT_EQ(job->TilesDown(), e.tilesDown);
        EXPECT_EQ(job->TilesAcross(), e.tilesAcross);
        EXPECT_NEAR(D(job->GetPrintableWidth()), e.printableW, tol);
        EXPECT_NEAR(D(job->GetPrintableHeight()), e.printableH, tol);
        EXPECT_NEAR(D(job->GetCenterOffset().x), e.cx, tol);
        EXPECT_NEAR(D(job->GetCenterOffset().y), e.cy, tol);
        EXPECT_EQ(fits, e.fits);
        // Every tile lies inside the page grown by its bleed, and the tiles
        // step by the printable size less the overlap.
        const FixedRect page = job->GetPageRect();
        const double s = scale > 0 ? scale : 1.0;
        for (int32_t n = 1; n <= std::min(job->TileCount(), 12); ++n) {
            job->SelectTile(n);
            const FixedRect t = job->GetTileRect();
            EXPECT_LE(t.x1, page.x1 + job->GetBleed());
            EXPECT_LE(t.y1, page.y1 + job->GetBleed());
            const double step = e.printableW - overlap / s;
            const double origin = tiling == kTilingManual ? placed : D(page.x0) - bleed;
            EXPECT_NEAR(D(t.x0), origin + step * job->TileColumn(), tol * 4);
        }
    }
}

}  // namespace
}  // namespace iw::printdoc_geometry_test
