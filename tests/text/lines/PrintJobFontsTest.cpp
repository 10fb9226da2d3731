// The document's print job sends the fonts of its text: a block whose runs
// each keep their own font reference prints in a Type 1 program generated
// from the face, which Ghostscript runs without substituting any font and
// reads back as the typed text; the family of the document's printer is
// not sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Props/VMpObj.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"

namespace iw::print_job_fonts_test {
namespace {

// Each test builds a document, fills it through AddBlock and checks the job from
// WriteDocumentPrintJob twice: first as text, which needs no outside tool, then by running it
// through Ghostscript where that is installed.
class PrintJobFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        // The program's start-up: the document finds its text's fonts.
        InstallTextCommandHooks();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// x and y are the frame's lower corner in points, and the frame is 428 wide and 60 high, so the
// default x of 72 reaches to 500. Each call makes its own 36 point font, so two blocks of one
// family share no font object.
void AddBlock(DocMan& doc, const char* family, const std::u16string& chars, Fixed y, Fixed x = 72 * kFixedOne) {
    Layer* layer = doc.AccessBlock()->GetDefaultLayer();
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, 36 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(
        NewTextColumn(layer, text.get(), FixedRect{x, y, x + 428 * kFixedOne, y + 60 * kFixedOne}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    // The text is composed before the block joins the layer. The local references end with this
    // function, and from then on the layer keeps the block.
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
}

TEST_F(PrintJobFontsTest, TheJobCarriesAGeneratedProgramOfItsFont) {
    DocMan doc;
    ASSERT_TRUE(doc.AccessBlock() && doc.AccessBlock()->GetDefaultLayer());
    AddBlock(doc, "DejaVu Serif", u"Hello Print", 600 * kFixedOne);
    AddBlock(doc, "DejaVu Serif", u"Second block", 500 * kFixedOne);
    const std::string job = WriteDocumentPrintJob(&doc);
    const size_t program = job.find("%%BeginFont: Gen_DejaVu-Serif\n");
    ASSERT_NE(program, std::string::npos) << job.substr(0, 2000);
    // Both blocks have separate font objects for the same face, yet the program may appear only
    // once. The search resumes one character past the first match.
    EXPECT_EQ(job.find("%%BeginFont: Gen_DejaVu-Serif\n", program + 1), std::string::npos) << "sent once";
    const size_t page = job.find("[36 0 0 36 0 0] makefont setfont");
    ASSERT_NE(page, std::string::npos);
    // PostScript runs in order, so the font has to be defined before the page selects it.
    EXPECT_LT(program, page);
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // The quoted heredoc marker stops the shell from expanding dollar signs or backslashes in the
    // job. Folding stderr into the output lets the checks below see font messages as well as the
    // text.
    const std::string run = test::ToolOutput(
        "gs -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- - 2>&1 <<'IWJOB'\n" + job + "\nIWJOB\n");
    EXPECT_NE(run.find("Hello Print"), std::string::npos) << run;
    EXPECT_NE(run.find("Second block"), std::string::npos) << run;
    // Leaving out the first letter matches the word with either a capital or a small s.
    EXPECT_EQ(run.find("ubstitut"), std::string::npos) << "every font came with the job: " << run;
    EXPECT_EQ(run.find("Error"), std::string::npos) << run;
}

// The document's page lies on the paper: a page far from the origin puts its
// text on the paper, where Ghostscript marks it.
TEST_F(PrintJobFontsTest, ThePagesCornerIsThePapersOrigin) {
    DocMan doc;
    ASSERT_TRUE(doc.AccessBlock() && doc.AccessBlock()->GetDefaultLayer());
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, 612 * kFixedOne, 792 * kFixedOne));
    ASSERT_TRUE(page);
    PutTagFixed(page.get(), tag::kPageX, 1728 * kFixedOne);
    PutTagFixed(page.get(), tag::kPageY, 1728 * kFixedOne);
    OPtr<MList> pages(NewMList());
    pages->Append(page.get());
    doc.SetValue("PageList", pages.get());
    // On the page this is 72 from the left and 600 from the bottom; the page's own corner at 1728
    // is added to both.
    AddBlock(doc, "DejaVu Sans", u"On the paper", (1728 + 600) * kFixedOne, (1728 + 72) * kFixedOne);
    const std::string job = WriteDocumentPrintJob(&doc);
    // The job moves the page's corner to the origin, so 1800 across becomes 72 and 2328 up becomes
    // 600.
    EXPECT_NE(job.find("-1728.0000 -1728.0000 translate\n"), std::string::npos) << job.substr(0, 300);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const size_t box = job.find("%%BoundingBox: ");
    ASSERT_NE(box, std::string::npos);
    // In a scanf format two percent signs match one, so four are needed for the comment's leading
    // pair.
    ASSERT_EQ(std::sscanf(job.c_str() + box, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4);
    // The limits leave some slack around the text's corner at 72 and 600. Without the shift the
    // values would be near 1800 and 2328 and fail the upper bounds.
    EXPECT_GE(x0, 60);
    EXPECT_LT(x1, 612);
    EXPECT_GT(y0, 550);
    EXPECT_LT(y1, 792);
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // The bbox device reports on stderr, hence the redirection. Quiet mode drops the banner, so
    // the output starts with the box that sscanf expects.
    const std::string marked = test::ToolOutput(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox - 2>&1 <<'IWJOB'\n" + job + "\nIWJOB\n");
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    ASSERT_EQ(std::sscanf(marked.c_str(), "%%%%BoundingBox: %d %d %d %d", &gx0, &gy0, &gx1, &gy1), 4) << marked;
    // Ghostscript measures the marks actually made, so its box may differ from the job's own by a
    // few points.
    EXPECT_NEAR(gx0, x0, 4);
    EXPECT_NEAR(gy1, y1, 8);
    EXPECT_LT(gx1, 612);
}

}  // namespace
}  // namespace iw::print_job_fonts_test
