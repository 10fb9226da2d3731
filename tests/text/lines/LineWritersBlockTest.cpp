// A text block with tab leaders through both line writers: its PostScript
// (Ghostscript shows the text in the font files) and its conversion to
// outline paths (written as PostScript figures) paint the same page, and
// Ghostscript's text device reads the words and the leader in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/Ghostscript.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"

namespace iw::line_writers_block_test {
namespace {

// Composes one two-paragraph text block and writes it twice, each time through its own emitter:
// first as text, then as the elements that ConvertToPaths returns for it. Each emitter goes
// through a usage pass, then its resources, then the body, and its output is wrapped into a
// complete PostScript program. The text program is read back as words to check their order, and
// both programs are rendered at the same size and compared pixel by pixel. The steps share the
// Runtime singleton, which is reset at the start and again at the end.
Fixed Pt(double v) { return DoubleToFixed(v); }

TEST(LineWritersBlock, PostScriptAndOutlinesOfATabbedBlockPaintTheSamePage) {
    // Skipping returns from the test here, before the Runtime or the font configuration has been
    // touched.
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(18)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TabTable> tabs(NewTabTable());
    tabs->SetTab(0, Pt(150));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    OPtr<UString> leaders(NewUString("."));
    PutTagObject(tags.get(), tag::kTabMarks, leaders.get());
    const std::u16string chars = u"Name\tValue\rItem\tPrice";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> made(NewTextColumn(nullptr, text.get(), FixedRect{Pt(20), Pt(40), Pt(380), Pt(140)}));
    OPtr<TextBlock> block(AsTextBlock(made.get()));
    ASSERT_TRUE(block);
    block->Recompose(-1, 0);

    OPtr<PSEmitter> shows(PSEmitter::Create(nullptr, 300, 0, 0));
    // Usage is collected before the resources are written, since WriteResources can only emit what
    // has been noted by then, and the resources have to precede the body that uses them.
    block->CollectPSUsage(shows.get(), nullptr, 0);
    shows->WriteResources();
    block->WritePS(shows.get());
    // The emitter's output has neither header nor page end; without showpage Ghostscript would put
    // out no page.
    const std::string shown = "%!PS\n" + shows->GetOutput() + "showpage\n";

    OPtr<List> outlines(block->ConvertToPaths());
    ASSERT_TRUE(outlines);
    OPtr<PSEmitter> paths(PSEmitter::Create(nullptr, 300, 0, 0));
    // Two loops, not one: the resources are written once, after every element has noted its usage
    // and before the first one draws.
    for (int32_t i = 0; i < outlines->Count(); ++i)
        static_cast<Element*>(outlines->At(i))->CollectPSUsage(paths.get(), nullptr, 0);
    paths->WriteResources();
    for (int32_t i = 0; i < outlines->Count(); ++i)
        static_cast<Element*>(outlines->At(i))->WritePS(paths.get());
    const std::string drawn = "%!PS\n" + paths->GetOutput() + "showpage\n";

    if (const char* dump = std::getenv("IW_LINEPS_DUMP")) {
        std::ofstream(std::string(dump) + "-block-shows.ps") << shown;
        std::ofstream(std::string(dump) + "-block-outlines.ps") << drawn;
    }
    const auto words = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", shown);
    ASSERT_TRUE(words);
    const size_t name = words->find("Name");
    // The search starts at the first word, so dots in front of it don't count; if the word is
    // missing it starts at 0, and the check on name reports that.
    const size_t dots = words->find("...", name == std::string::npos ? 0 : name);
    const size_t value = words->find("Value");
    const size_t price = words->find("Price");
    EXPECT_NE(name, std::string::npos) << *words;
    EXPECT_NE(dots, std::string::npos) << "the leader after the first word: " << *words;
    EXPECT_LT(dots, value) << *words;
    EXPECT_LT(value, price) << *words;

    const test::GreyImage a = test::RenderPostScript(shown, 400, 160);
    const test::GreyImage b = test::RenderPostScript(drawn, 400, 160);
    ASSERT_FALSE(a.pixels.empty());
    ASSERT_FALSE(b.pixels.empty());
    // Shows and filled outlines round their edges differently: a pixel
    // differs only where the other page has no ink within one pixel.
    const auto inkNear = [](const test::GreyImage& g, int x, int y) {
        // Looks at the 3 by 3 square around the pixel, leaving out neighbours beyond the page
        // edge, so a corner pixel tests only four positions.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < g.width && y + dy < g.height && g.At(x + dx, y + dy) < 128)
                    return true;
        return false;
    };
    int inked = 0, differing = 0, leaderInk = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const bool ia = a.At(x, y) < 128, ib = b.At(x, y) < 128;
            inked += ia;
            // Ink at x 50 on one page and 51 on the other counts as equal; at 50 and 52 both
            // pixels count as differing.
            differing += (ia && !inkNear(b, x, y)) || (ib && !inkNear(a, x, y));
            // The leader's dots between the first word's end and the stop.
            leaderInk += ib && x > 90 && x < 160;
        }
    EXPECT_GT(inked, 500);
    // Integer division: with 1234 inked pixels the limit is 12, so at most 11 may differ.
    EXPECT_LT(differing, inked / 100) << "of " << inked << " inked pixels";
    EXPECT_GT(leaderInk, 10) << "the outlines carry the leader";
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::line_writers_block_test
