// The document's print job through the emitter: the page starts from the
// default state and the block's black, halftoned elements set their screen
// inside a gsave, and the job runs in Ghostscript, which also reads back
// the state at the page's start.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Layer.h"
#include "Core/Paint/Halftone.h"
#include "ElemTestUtil.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"

namespace iw::test {

class DocPrintJob : public ElementTest {};

TEST_F(DocPrintJob, PagesStartFromTheDefaultsAndHalftonesSetTheirScreen) {
    DocMan doc;
    Layer* layer = doc.AccessBlock()->GetDefaultLayer();
    ASSERT_TRUE(layer);
    OPtr<Color6> grey(testdoc::SharedCmyk(0, 0, 0, 32768));
    for (int i = 0; i < 45; ++i) {
        OPtr<Path> square(testdoc::FilledRect(R(20 + (i % 9) * 60, 20 + (i / 9) * 60, 60 + (i % 9) * 60,
                                                60 + (i / 9) * 60),
                                              grey.get()));
        if (i == 7) {
            OPtr<Halftone> screen(NewHalftone(ScreenName(kScreenLine), 30 * kFixedOne, 20));
            square->SetAttr(PropKey(Key::kHalftone), screen.get());
        }
        square->AddTo(layer, kAppendIndex);
    }
    const std::string job = WriteDocumentPrintJob(&doc);
    // Defaults: the fill rule procedures, line state and the black.
    const size_t page = job.find("%%Page: 1 1");
    const size_t defaults = job.find("[] 0 setdash", page);
    ASSERT_NE(defaults, std::string::npos) << job;
    EXPECT_NE(job.find("3.863708 setmiterlimit", defaults), std::string::npos);
    // One screen, a line screen of 20 lines at 90 - 30 degrees, inside a
    // gsave of its own.
    const std::regex screen("gsave\\n20 60 \\{pop\\}\\n setscreen\\n");
    EXPECT_TRUE(std::regex_search(job, screen)) << job;
    // 45 elements: the save level is restored and opened again.
    EXPECT_NE(job.find("IwSaveLevel restore /IwSaveLevel save def"), std::string::npos);
    if (!ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // The job runs; the state at the page's start is the defaults'.
    const auto out = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -", job);
    ASSERT_TRUE(out.has_value()) << job;
    EXPECT_EQ(out->find("Error"), std::string::npos) << *out;
    // The defaults end with the black's colour.
    const size_t black = job.find("setcmykcolor", defaults);
    ASSERT_NE(black, std::string::npos);
    const std::string head = job.substr(0, job.find('\n', black) + 1);
    const auto state = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -",
                               head + "currentlinewidth = currentlinejoin = currentcmykcolor = = = =\n");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, "1.0\n0\n1.0\n0.0\n0.0\n0.0\n");
}

// Over the job's tokens: no state operator sets the value it set last
// (since the last save, restore, gsave or grestore), so the job writes only
// what changed.
TEST_F(DocPrintJob, NoStateOperatorRepeatsItsValue) {
    DocMan doc;
    Layer* layer = doc.AccessBlock()->GetDefaultLayer();
    ASSERT_TRUE(layer);
    OPtr<Color6> inks[3] = {OPtr<Color6>(testdoc::SharedCmyk(0, 0, 0, 32768)),
                            OPtr<Color6>(testdoc::SharedCmyk(65535, 0, 0, 0)),
                            OPtr<Color6>(testdoc::SharedCmyk(0, 0, 65535, 0))};
    for (int i = 0; i < 60; ++i) {
        // Runs of the same ink, with changes between them.
        Color6* ink = inks[(i / 4) % 3].get();
        OPtr<Path> square(testdoc::FilledRect(R(10 + (i % 10) * 50, 10 + (i / 10) * 50, 50 + (i % 10) * 50,
                                                50 + (i / 10) * 50),
                                              ink));
        if (i % 13 == 5) {
            OPtr<Halftone> screen(NewHalftone(ScreenName(kScreenRoundDot), 45 * kFixedOne, 30));
            square->SetAttr(PropKey(Key::kHalftone), screen.get());
        }
        square->AddTo(layer, kAppendIndex);
    }
    const std::string job = WriteDocumentPrintJob(&doc);
    std::istringstream in(job.substr(job.find("%%Page:")));
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        tokens.push_back(t);
    const std::map<std::string, int> operands = {{"setcmykcolor", 4}, {"setlinewidth", 1}, {"setlinejoin", 1},
                                                 {"setlinecap", 1},   {"setmiterlimit", 1}, {"setoverprint", 1}};
    std::map<std::string, std::string> last;
    int checked = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "gsave" || t == "grestore" || t == "save" || t == "restore") {
            last.clear();
            continue;
        }
        auto op = operands.find(t);
        if (op == operands.end() || i < static_cast<size_t>(op->second))
            continue;
        std::string value;
        for (size_t k = i - static_cast<size_t>(op->second); k < i; ++k)
            value += tokens[k] + " ";
        EXPECT_NE(last[t], value) << t << " repeats " << value << " at token " << i;
        last[t] = value;
        ++checked;
    }
    EXPECT_GT(checked, 15);
    if (ToolAvailable("gs")) {
        const auto out = RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -", job);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->find("Error"), std::string::npos) << *out;
    }
}

}  // namespace iw::test
