#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Object/Runtime.h"
#include "print/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

class PSEmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    }
    void TearDown() override {
        emitter.reset();
        Runtime::Get().Reset();
    }
    // The text of a template as the emitter writes it.
    static std::string Template(int32_t number) {
        std::string text;
        RunPostResource(text, number);
        return text;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    void Reclaim() {
        for (int i = 0; i < 20; ++i)
            emitter->SetState(kPSReclaimStep);
    }
    OPtr<PSEmitter> emitter;
};

// After a reclaim the cache holds what the restore brought back: the values
// of the level's save when the emitter opened that level, nothing known when
// it restored a level of the job's.
TEST_F(PSEmitterTest, ReclaimsLeaveTheCacheAsTheRestoreLeavesThePrinter) {
    struct Case {
        const char* label;
        bool setBefore;  // the width is set before the level is opened
        bool ownLevel;   // the emitter opens the level (kind 13)
        bool writtenAgain;
    };
    const Case cases[] = {
        {"job's level, set before", true, false, true},
        {"own level, set inside", false, true, true},
        {"own level, set before it", true, true, false},
    };
    const Fixed width = 8 * kFixedOne;
    const uint8_t round = 1;
    for (const Case& c : cases) {
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        if (c.setBefore) {
            emitter->SetState(kPSLineWidth, &width);
            emitter->SetState(kPSLineJoin, &round);
            emitter->SetState(kPSEvenOdd);
        }
        if (c.ownLevel)
            emitter->SetState(kPSSave);
        emitter->SetState(kPSLineWidth, &width);
        emitter->SetState(kPSLineJoin, &round);
        emitter->SetState(kPSEvenOdd);
        Reclaim();
        const std::string& out = emitter->GetOutput();
        ASSERT_EQ(Count(out, Template(12)), 1u) << c.label;
        const size_t before = out.size();
        emitter->SetState(kPSLineWidth, &width);
        emitter->SetState(kPSLineJoin, &round);
        emitter->SetState(kPSEvenOdd);
        const std::string after = emitter->GetOutput().substr(before);
        EXPECT_EQ(after.find(Template(4).substr(1)) != std::string::npos, c.writtenAgain) << c.label << after;
        EXPECT_EQ(after.find("setlinejoin") != std::string::npos, c.writtenAgain) << c.label << after;
        EXPECT_EQ(after.find(Template(16)) != std::string::npos, c.writtenAgain) << c.label << after;
    }
}

// The same through Ghostscript: a line 8 wide, a reclaim that restores the
// job's page level, and a second line asked for 8 wide again.
TEST_F(PSEmitterTest, WidthAfterAReclaimOfTheJobsLevelIsWritten) {
    OPtr<PSEmitter> job(PSEmitter::Create(nullptr, 300, 0, 0));
    job->SetState(kPSSave);
    const Fixed width = 8 * kFixedOne;
    emitter->SetState(kPSLineWidth, &width);
    emitter->Write("10 20 moveto 90 20 lineto\n");
    emitter->WriteTemplate(34);
    Reclaim();
    emitter->SetState(kPSLineWidth, &width);
    emitter->Write("10 60 moveto 90 60 lineto\n");
    emitter->WriteTemplate(34);
    job->SetState(kPSRestore);
    const std::string& outer = job->GetOutput();
    const std::string page = "%!PS\n" + outer.substr(0, outer.find("IwSaveLevel restore")) + emitter->GetOutput() +
                             outer.substr(outer.find("IwSaveLevel restore")) + "showpage\n";
    test::GreyImage image = test::RenderPostScript(page, 100, 100);
    ASSERT_EQ(image.pixels.size(), 100u * 100u) << page;
    EXPECT_LT(image.At(50, 23), 64) << page;  // the first line is 8 wide
    EXPECT_LT(image.At(50, 63), 64) << page;  // and so is the second
    EXPECT_GT(image.At(50, 40), 192) << page;
}

// Definitions written by the emitter get a save level of their own, closed
// with the level around them; the figure procedures are forgotten then.
TEST_F(PSEmitterTest, KeptDefinitionsCloseWithTheLevelAroundThem) {
    const std::string save = Template(11), restore = Template(13);
    struct Case {
        const char* label;
        int32_t open, close;
    };
    const Case cases[] = {
        {"save level", kPSSave, kPSRestore},
        {"gsave", kPSGsave, kPSGrestore},
        {"group level", kPSOpenUntil, kPSCloseUntil},
    };
    for (const Case& c : cases) {
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        emitter->NeedResource(kPSOutlineProcSet);
        emitter->NeedResource(kPSOutlineProcSet);
        EXPECT_EQ(emitter->GetResourceKeys().size(), 1u);
        emitter->SetState(c.open);
        emitter->WriteResources();
        EXPECT_NE(emitter->GetOutput().find(Template(kPSOutlineProcSet)), std::string::npos);
        emitter->SetDefinedFigures({});
        emitter->KeepDefinitions(true);
        EXPECT_NE(emitter->GetDefinedFigures(), nullptr);
        EXPECT_EQ(emitter->Depth(), 4) << c.label;
        Reclaim();  // restores the innermost kept level
        EXPECT_EQ(emitter->Depth(), 4) << c.label;
        emitter->SetState(c.close);
        EXPECT_EQ(emitter->Depth(), 1) << c.label;
        EXPECT_EQ(emitter->GetDefinedFigures(), nullptr) << c.label;
        const std::string& out = emitter->GetOutput();
        const size_t own = c.open == kPSSave ? 1 : 0;
        EXPECT_EQ(Count(out, save), 3 + own) << c.label << out;  // the reclaim saves again too
        EXPECT_EQ(Count(out, restore), 2 + own) << c.label << out;
    }
    // Nothing collected: nothing written, no level.
    emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    emitter->WriteResources();
    EXPECT_EQ(emitter->GetOutput(), "");
    EXPECT_EQ(emitter->Depth(), 1);
}

}  // namespace
}  // namespace iw
