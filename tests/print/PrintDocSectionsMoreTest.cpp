// More of a job's sections: the DCS plate comments and where their
// placeholders lie, font comments when EPS fonts are not included, the
// user's PostScript file, pages of the selection only, the double-byte
// editions' label and mark templates, and the release of the job's font
// names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "platform/print.h"
#include "print/PrintAbort.h"
#include "Core/Resources/LanguageStrings.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"

namespace iw::printdoc_sections_more_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;
using namespace printtag;

std::vector<plat::PrinterInfo> OneQueue() {
    return {{"Office_PS", true}};
}

// Puts each template's number where its text would be, so a test can tell which templates a
// section wrote and in what order. The closing bracket matters: "[10" alone would also match
// "[101]".
bool Numbers(int32_t number, std::string* text) {
    *text = "[" + std::to_string(number) + "]";
    return true;
}

// The search resumes one character past the start of each hit, so overlapping hits count too: "aa"
// is found twice in "aaa".
size_t Count(const std::string& out, const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

// The document and its two squares are built once and shared by the whole suite, while each test
// makes its own jobs. A test that changes the document, a preference, the edition or the abort
// request must undo that itself, or allow for it in later tests, because TearDown only drops the
// job and the template source.
class PrintDocSectionsMoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Runtime::Get().Reset();
        plat::setPrintersForTesting(&OneQueue);
        doc = testdoc::NewNativeDocMan();
        Object* page = doc->GetPageList()->At(0);
        PutTagFixed(page, tag::kPagePrintX, 0);
        PutTagFixed(page, tag::kPagePrintY, 0);
        // The squares are placed relative to the page's own rectangle, so the tests need not know
        // where the page starts on the board.
        const FixedRect sheet = PageGetRect(page);
        x0 = FixedToDouble(sheet.x0);
        y0 = FixedToDouble(sheet.y0);
        // 65535 is full ink. Red therefore appears in the output as "0 1 1 0 setcmykcolor" and
        // blue as "1 1 0 0 setcmykcolor", the strings the selection test looks for.
        OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
        OPtr<Color6> blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
        // The squares are 100 units wide with a gap of 100 between them. The lens test needs the
        // gap: its rectangle from 40 to 160 covers this square and stops short of the other, which
        // starts at 250.
        left = testdoc::FilledRect(FixedRect{F(x0 + 50), F(y0 + 50), F(x0 + 150), F(y0 + 150)}, red.get());
        right = testdoc::FilledRect(FixedRect{F(x0 + 250), F(y0 + 50), F(x0 + 350), F(y0 + 150)}, blue.get());
        left->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
        right->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    }
    static void TearDownTestSuite() {
        // These are static references, so they have to be dropped here, before the runtime is
        // reset below.
        left = right = nullptr;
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
    // Replaces any earlier job, so a test can call it repeatedly. Prepare is left to the caller
    // because tags such as kSeparations and kSelectionOnly have to be set first.
    void MakeJob(bool eps = false) {
        job = PrintDoc::Create(doc.get(), nullptr, true, eps, false);
        PutTagFixed(job.get(), kPaperWidth, F(612));
        PutTagFixed(job.get(), kPaperHeight, F(792));
        PutTagBool(job.get(), kAutoOrientation, false);
    }
    // Writes tile 1 of the currently selected plate. It does not clear the emitter, so the result
    // holds everything written since the last ClearOutput; callers clear first when they want the
    // page alone.
    std::string Page() {
        job->SelectTile(1);
        job->BeginPage(true);
        job->WritePageSetup(true, true, false, false);
        job->WritePageBody();
        job->EndPage(true, false, 1);
        return job->GetEmitter()->GetOutput();
    }
    static inline OPtr<DocMan> doc;
    static inline OPtr<Path> left, right;
    static inline double x0 = 0, y0 = 0;
    OPtr<PrintDoc> job;
};

TEST_F(PrintDocSectionsMoreTest, DcsPlateCommentsRecordWhereEachPlaceholderLies) {
    MakeJob(true);
    PutTagBool(job.get(), kSeparations, true);
    job->SetPlateComments(true);
    ASSERT_TRUE(job->Prepare(1, 1));
    // The recorded positions are compared with offsets into the output, so the header has to start
    // at offset 0.
    job->GetEmitter()->ClearOutput();
    job->WriteHeader();
    job->WriteSetup(true);
    const std::string header = job->GetEmitter()->GetOutput();
    auto* colors = ObjectCast<MList>(GetTagObject(job.get(), kSeparatedColors));
    ASSERT_TRUE(colors);
    const std::vector<int32_t>& at = job->GetPlatePlaceholders();
    ASSERT_EQ(static_cast<int32_t>(at.size()), colors->Count());
    for (size_t i = 0; i < at.size(); ++i) {
        // Must hold before the cast below: a negative position would become a huge size_t and make
        // compare throw.
        ASSERT_GE(at[i], 0);
        // 19 characters are two fields of nine digits and the space between them.
        EXPECT_EQ(header.compare(static_cast<size_t>(at[i]), 19, "000000000 000000000"), 0) << i;
    }
    EXPECT_NE(header.find("%%PlateFile: (Black) EPS #000000000 000000000"), std::string::npos) << header;
    EXPECT_NE(header.find("%%PlateFile: (Cyan) EPS"), std::string::npos);
    EXPECT_NE(header.find("% Desktop Color Separation"), std::string::npos) << "template 296";
    // The pages of a DCS file write the composite template and no plate
    // templates; one 107 closes the page.
    SetPostTemplateSource(&Numbers);
    // The number source is installed only now because the header checks above need the real
    // template text.
    job->GetEmitter()->ClearOutput();
    job->SelectPlate(2);
    const std::string page = Page();
    EXPECT_NE(page.find("[101]"), std::string::npos) << page;
    EXPECT_EQ(page.find("[93]"), std::string::npos);
    EXPECT_EQ(Count(page, "[107]"), 1u) << page;
}

TEST_F(PrintDocSectionsMoreTest, GhostscriptRunsEpsJobsCompositeAndSeparated) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    for (bool separations : {false, true}) {
        SCOPED_TRACE(separations);
        MakeJob(true);
        PutTagBool(job.get(), kSeparations, separations);
        ASSERT_TRUE(job->Prepare(1, 1));
        PSEmitter* e = job->GetEmitter();
        e->ClearOutput();
        job->WriteHeader();
        job->WriteSetup(true);
        job->WriteFontSetup(true);
        for (int32_t plate = 1; plate <= job->PlateCount(); ++plate) {
            job->SelectPlate(plate);
            // Only a separated job skips plates that do not print; a composite job writes a page
            // for every plate number up to PlateCount.
            if (!job->PlatePrints(plate) && separations)
                continue;
            Page();
        }
        job->WriteTrailer(true);
        const std::string ps = e->GetOutput() + "%%EOF\n";
        // The trailing "-" makes Ghostscript read the job from standard input. The nullpage device
        // draws nothing, so this checks that the PostScript runs, not what it looks like. Error
        // messages are merged into the captured output, where the check below searches for them.
        const auto out = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage - 2>&1", ps);
        ASSERT_TRUE(out.has_value()) << ps;
        EXPECT_EQ(out->find("Error"), std::string::npos) << *out << ps.substr(0, 3000);
    }
}

TEST_F(PrintDocSectionsMoreTest, FontCommentsOnlyWhenEpsFontsAreNotIncluded) {
    SetPostTemplateSource(&Numbers);
    for (const char* include : {"Yes", "No"}) {
        SCOPED_TRACE(include);
        SetPrefByName("IncludeEPSFonts", include);
        MakeJob();
        ASSERT_TRUE(job->Prepare(1, 1));
        job->GetEmitter()->NoteFontName("Helvetica");
        job->GetEmitter()->NoteFontName("Times-Roman");
        // Clearing the output does not forget the noted font names: UsedFontNames still has to
        // report at least these two below.
        job->GetEmitter()->ClearOutput();
        job->WriteHeader();
        job->WriteTrailer(true);
        const std::string out = job->GetEmitter()->GetOutput();
        const bool comments = std::string(include) == "No";
        const size_t names = job->UsedFontNames().size();
        ASSERT_GE(names, 2u);
        // Header and trailer: one 80, 256 and 257 each, 81 and 258 for the
        // rest of the names.
        EXPECT_EQ(Count(out, "[80]"), comments ? 2u : 0u) << out;
        EXPECT_EQ(Count(out, "[81]"), comments ? 2 * (names - 1) : 0u);
        EXPECT_EQ(Count(out, "[256]"), comments ? 2u : 0u);
        EXPECT_EQ(Count(out, "[257]"), comments ? 2u : 0u);
        // Each remaining name is written twice in the header and twice in the trailer. With two
        // names that gives 4 * (2 - 1) = 4 of [258], against 2 * (2 - 1) = 2 of [81].
        EXPECT_EQ(Count(out, "[258]"), comments ? 4 * (names - 1) : 0u);
        if (comments) {
            EXPECT_LT(out.find("[80]"), out.find("[82]"));
        }
    }
    SetPostTemplateSource(nullptr);
    // The last pass of the loop left IncludeEPSFonts at "No", so this job writes the font comments
    // too, now with the real template text.
    MakeJob();
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->NoteFontName("Helvetica");
    job->GetEmitter()->ClearOutput();
    job->WriteHeader();
    EXPECT_NE(job->GetEmitter()->GetOutput().find("%%DocumentNeededFonts: Helvetica\n"), std::string::npos)
        << job->GetEmitter()->GetOutput();
}

TEST_F(PrintDocSectionsMoreTest, TheUsersPostScriptFileJoinsThePageSetup) {
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("iw-userprep-" + std::to_string(::getpid()) + ".ps");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a job reads it. The text has no line end; the search below expects the job to supply
    // one.
    std::ofstream(file, std::ios::binary) << "/IwUserPrepRan true def";
    SetPrefByName("UserPSIncludeFile", file.string());
    MakeJob();
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->ClearOutput();
    const std::string with = Page();
    const size_t at = with.find("\n/IwUserPrepRan true def\n");
    ASSERT_NE(at, std::string::npos) << with;
    EXPECT_LT(at, with.find("%%EndPageSetup"));
    fs::remove(file);
    // The preference still names the file just removed, so this job meets a missing file.
    MakeJob();
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->ClearOutput();
    EXPECT_EQ(Page().find("IwUserPrepRan"), std::string::npos) << "a missing file adds nothing";
}

TEST_F(PrintDocSectionsMoreTest, ASelectionOnlyPageWritesTheSelectedElements) {
    OPtr<MList> chosen(NewMList());
    chosen->Append(right.get());
    doc->SetSelection(chosen.get(), true);
    MakeJob();
    PutTagBool(job.get(), kSelectionOnly, true);
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->ClearOutput();
    const std::string page = Page();
    EXPECT_NE(page.find("1 1 0 0 setcmykcolor"), std::string::npos) << page;
    EXPECT_EQ(page.find("0 1 1 0 setcmykcolor"), std::string::npos) << "the unselected element";
    if (test::ToolAvailable("gs")) {
        // The page text was copied out above, so the emitter can be cleared and the header and
        // setup written afterwards, then joined in front of the page.
        job->GetEmitter()->ClearOutput();
        job->WriteHeader();
        job->WriteSetup(true);
        job->WriteFontSetup(true);
        const std::string whole = job->GetEmitter()->GetOutput() + page + "%%EOF\n";
        const auto out = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage - 2>&1", whole);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->find("Error"), std::string::npos) << *out;
    }
    // A cancel while the selection is written ends the job with code 0.
    struct Unselect {
        DocMan* d;
        // The document is shared, so the selection must not outlast this test. The guard is
        // declared after the list, so it runs while the list still exists.
        ~Unselect() { d->SetSelection(nullptr, true); }
    } unselect{doc.get()};
    // The user is told once that the job is being cancelled, however many
    // checks find it so; a new job may tell again.
    static std::vector<std::string> told;
    // The vector is static so that the lambda can use it without a capture, which means it keeps
    // its contents if the test is repeated in one process.
    told.clear();
    PrintJobUi ui;
    ui.statusText = [](const std::string& text) { told.push_back(text); };
    SetPrintJobUi(ui);
    struct Restore {
        ~Restore() { SetPrintJobUi(PrintJobUi{}); }
    } restore;
    RequestPrintAbort();
    job->GetEmitter()->ClearOutput();
    try {
        Page();
        FAIL() << "no abort";
    } catch (const ExceptionRec& e) {
        // Code 0 marks a cancel; a plate that does not print ends its job with -1 instead.
        EXPECT_EQ(e.code(), 0);
    }
    // False means a cancel is pending. This is a further check after the one that stopped the
    // page, yet the message count below must still be 1.
    EXPECT_FALSE(PrintAbortCheck());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], LoadLanguageListString(kPrintJobStrings, 8));
    // Without this, two empty strings would satisfy the comparison above.
    EXPECT_FALSE(told[0].empty());
    // The reset also lets the message be shown again: the next request raises the count from 1 to
    // 2.
    ResetPrintAbort();
    EXPECT_TRUE(PrintAbortCheck());
    RequestPrintAbort();
    EXPECT_FALSE(PrintAbortCheck());
    EXPECT_EQ(told.size(), 2u);
    // The request is kept outside the job, so left pending it would stop the pages of later tests.
    ResetPrintAbort();
}

TEST_F(PrintDocSectionsMoreTest, DoubleByteEditionsWriteTheirLabelAndMarkTemplates) {
    SetPostTemplateSource(&Numbers);
    const struct {
        int edition;
        int below, above, registration, crop;
    } cases[] = {{0, 248, 126, 127, 128}, {1, 272, 273, 261, 262}, {2, 276, 277, 261, 262},
                 {3, 303, 304, 261, 262}, {4, 274, 275, 261, 262}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.edition);
        SetEditionCode(k.edition);
        MakeJob();
        for (TagId id : {kBottomLabel, kTopLabel, kRegistrationMarks, kCropMarks})
            PutTagBool(job.get(), id, true);
        job->Prepare(1, 1);
        job->GetEmitter()->ClearOutput();
        const std::string page = Page();
        for (int n : {k.below, k.above, k.registration, k.crop})
            EXPECT_NE(page.find("[" + std::to_string(n) + "]"), std::string::npos) << n << page;
        // 248 is edition 0's own bottom label, so only the other editions must leave it out.
        if (k.edition != 0) {
            EXPECT_EQ(page.find("[248]"), std::string::npos);
        }
    }
    // The edition is global. The loop uses only EXPECT checks, which carry on after a failure, so
    // a failed check does not skip this line.
    SetEditionCode(0);
}

TEST_F(PrintDocSectionsMoreTest, ReleasingFontsDropsTheirJobNames) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    for (bool whereUsed : {false, true}) {
        MakeJob();
        PutTagBool(job.get(), kFontsWhereUsed, whereUsed);
        job->GetEmitter()->AddFont(font.get());
        PutTagObject(font.get(), tag::kFontJobPSName, MNameIntern("Gen_DejaVu-Sans"));
        job->ReleaseFonts();
        // The name is dropped only when kFontsWhereUsed is off. With it on, ReleaseFonts leaves
        // the name on the font.
        EXPECT_EQ(GetTagObject(font.get(), tag::kFontJobPSName) == nullptr, !whereUsed) << whereUsed;
    }
}

TEST_F(PrintDocSectionsMoreTest, FiguresBeneathALensBecomeProcedures) {
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    // A lens over the left square only, above both squares.
    OPtr<Path> lensed(testdoc::FilledRect(FixedRect{F(x0 + 40), F(y0 + 40), F(x0 + 160), F(y0 + 160)}, nullptr));
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    lens->InitNew(kLensTransparency, red.get(), kFixedOne / 2, 0, 0, 0, false);
    lensed->SetAttr(PropKey(Key::kFill), lens.get());
    // The walk runs in drawing order from the top layer: figures drawn
    // after the lens in the same layer meet its rectangle.
    lensed->AddTo(layer, 0);
    struct Remove {
        Layer* l;
        Element* e;
        // Takes the lens off the shared layer even when an assertion ends the test early. The
        // guard is declared after the figure, so its raw pointer is still valid when it runs.
        ~Remove() { l->RemoveElem(e); }
    } remove{layer, lensed.get()};
    // A limit of 0 yields no procedures, and text that is not a number behaves the same way.
    for (const auto& [pref, expected] : {std::pair{"1000", 1}, std::pair{"0", 0}, std::pair{"x", 0}}) {
        SCOPED_TRACE(pref);
        SetPrefByName("MaxProcedurizedPaths", pref);
        MakeJob();
        ASSERT_TRUE(job->Prepare(1, 1));
        OPtr<MList> procs(job->CollectProcedurePaths());
        // CollectProcedurePaths may return null when there is nothing to collect, so null counts
        // as an empty list.
        ASSERT_EQ(procs ? procs->Count() : 0, expected);
        if (expected) {
            EXPECT_EQ(procs->At(0), left.get()) << "the square beneath the lens, not the other";
        }
    }
    SetPrefByName("MaxProcedurizedPaths", "1000");
    MakeJob();
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->ClearOutput();
    const std::string page = Page();
    // The closing comment contains this phrase as well, 18 characters in. If the opening comment
    // were missing, this search would land past the start of the closing one and the order check
    // below would fail.
    const size_t opened = page.find("figure procedures");
    const size_t closed = page.find("End of the page's figure procedures");
    ASSERT_NE(opened, std::string::npos) << page;
    ASSERT_NE(closed, std::string::npos) << page;
    EXPECT_LT(opened, closed);
    // Without procedures the section is neither opened nor closed.
    SetPrefByName("MaxProcedurizedPaths", "0");
    MakeJob();
    ASSERT_TRUE(job->Prepare(1, 1));
    job->GetEmitter()->ClearOutput();
    const std::string plain = Page();
    EXPECT_EQ(plain.find("End of the page's figure procedures"), std::string::npos);
    SetPrefByName("MaxProcedurizedPaths", "1000");
}

}  // namespace
}  // namespace iw::printdoc_sections_more_test
