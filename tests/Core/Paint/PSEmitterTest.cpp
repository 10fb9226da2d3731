#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"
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

namespace iw {
namespace {

// Spot inks come out as their own colorants: a Separation colour space per
// ink, whose alternate is the ink's process equivalent. Ghostscript's
// tiffsep device puts each such ink on a plate of its own and leaves the
// process plates alone; a tint puts its share of ink on the plate; the
// registration colour reaches every plate; with spotascmyk the ink prints
// as process.
class PSEmitterSpotInkTest : public PSEmitterTest {
protected:
    // The Separation forms are those of a level-2 job.
    void SetUp() override {
        PSEmitterTest::SetUp();
        emitter->SetFlags(emitter->GetFlags() | kPSLevel2Output);
    }
    static OPtr<SpotColor6> Ink(const char* name, uint16_t c, uint16_t m, uint16_t y, uint16_t k, int16_t kind) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        if (kind == kSpotRegistration) {
            // The registration colour as documents make it: black RGB, spot
            // kind 5.
            const uint16_t black[3] = {0, 0, 0};
            spot->InitRGB(black, kSpotRegistration, kScreenAngleUnset);
        }
        spot->SetCMYK(c, m, y, k);
        if (name) {
            OPtr<UString> text(NewUString(name));
            spot->SetName(text.get());
        }
        SpotRecord record{kind, kScreenAngleUnset, 1, 1};
        spot->AccessScreen(&record, false);
        return spot;
    }
    // A square (20, 20)-(80, 80) painted in each colour in turn, over the
    // left (x < 50) or right half.
    std::string Program(std::initializer_list<std::pair<Object*, bool>> paints, const std::string& before = {}) {
        std::string program = before;
        for (const auto& [colour, left] : paints) {
            emitter->ClearOutput();
            emitter->InvalidateState();
            Object* c = colour;
            emitter->SetState(kPSColor, &c);
            program += emitter->GetOutput();
            program += left ? "20 20 30 60 rectfill\n" : "50 20 30 60 rectfill\n";
        }
        return program + "showpage\n";
    }
    // The plates of the program by their colorant names (ink amounts 0..255
    // per pixel, 100 x 100, top row first); empty without the tools.
    std::map<std::string, std::string> Plates(const std::string& program) {
        std::map<std::string, std::string> plates;
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("iw_spot_tiffsep_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string out = (dir / "page.tif").string();
        if (test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -r72 -g100x100 -sOutputFile=" + out + " -",
                    program)) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                const std::string file = entry.path().filename().string();
                const size_t open = file.find('('), close = file.rfind(')');
                if (open == std::string::npos || close == std::string::npos || close < open)
                    continue;
                if (auto grey = test::RunTool("convert '" + entry.path().string() + "' -depth 8 gray:-"))
                    plates[file.substr(open + 1, close - open - 1)] = *grey;
            }
        }
        std::filesystem::remove_all(dir);
        return plates;
    }
    static int InkAt(const std::string& plate, int x, int y) {
        return 255 - static_cast<uint8_t>(plate[static_cast<size_t>((99 - y) * 100 + x)]);
    }
};

TEST_F(PSEmitterSpotInkTest, ASpotColourIsASeparationOfItsInkWithTheProcessAlternate) {
    OPtr<SpotColor6> gold = Ink("Gold (metallic)", 0, 13107, 65535, 0, kSpotInk);
    Object* c = gold.get();
    emitter->SetState(kPSColor, &c);
    const std::string out = emitter->GetOutput();
    EXPECT_NE(out.find("[/Separation (Gold \\(metallic\\)) cvn /DeviceCMYK"), std::string::npos) << out;
    EXPECT_NE(out.find("dup 0 mul exch dup 0.2 mul exch dup 1 mul exch 0 mul"), std::string::npos) << out;
    EXPECT_NE(out.find("setcolorspace 1 setcolor"), std::string::npos) << out;
    // Unchanged, nothing more is written.
    emitter->ClearOutput();
    emitter->SetState(kPSColor, &c);
    EXPECT_EQ(emitter->GetOutput(), "");
    // A level-1 job names the ink and its process equivalent for the job's
    // IwSpotInk: no colour space.
    emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    emitter->SetState(kPSColor, &c);
    const std::string one = emitter->GetOutput();
    EXPECT_NE(one.find("(Gold \\(metallic\\)) 1 0 0.2 1 0 /IwJobDict where"), std::string::npos) << one;
    EXPECT_EQ(one.find("setcolorspace"), std::string::npos) << one;
    // A process colour and an unnamed ink stay process colours.
    OPtr<Color6> cyan(NewColor6());
    cyan->SetCMYK(65535, 0, 0, 0);
    OPtr<SpotColor6> unnamed = Ink(nullptr, 0, 65535, 0, 0, kSpotInk);
    for (Object* other : {static_cast<Object*>(cyan.get()), static_cast<Object*>(unnamed.get())}) {
        emitter->ClearOutput();
        emitter->SetState(kPSColor, &other);
        EXPECT_EQ(emitter->GetOutput().find("Separation"), std::string::npos);
        EXPECT_NE(emitter->GetOutput().find("setcmykcolor"), std::string::npos);
    }
}

// Six-colour output on a print job's plate: a process colour's request
// carries its six inks after its four; a spot tint, the page defaults'
// colour and an emitter writing no plate (whose setcmykcolor is the
// printer's own) do not.
TEST_F(PSEmitterSpotInkTest, SixColourOutputAppendsTheSixInksToProcessColours) {
    OPtr<Color6> six(NewColor6());
    six->SetSixInks(0, 65535, 0, 0, 32768, 65535);
    OPtr<SpotColor6> gold = Ink("Gold", 0, 13107, 65535, 0, kSpotInk);
    const struct {
        int32_t flags;
        int16_t plate;
        int32_t kind;
        Object* color;
        bool array;
    } cases[] = {{kPSSixInks, 0, kPSColor, six.get(), true},
                 {kPSSixInks, 4, kPSColor, six.get(), true},
                 {kPSSixInks, -1, kPSColor, six.get(), false},
                 {0, 0, kPSColor, six.get(), false},
                 {kPSSixInks, 0, kPSColor, gold.get(), false},
                 {kPSSixInks, 0, kPSDefaults, six.get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.flags << " " << c.kind << " " << c.array);
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        emitter->SetFlags(c.flags);
        emitter->SetSixInkPlate(c.plate);
        Object* color = c.color;
        emitter->SetState(c.kind, &color);
        const std::string out = emitter->GetOutput();
        EXPECT_EQ(out.find(" [0 1 0 0 0.5 1] setcmykcolor") != std::string::npos, c.array) << out;
    }
}

TEST_F(PSEmitterSpotInkTest, TiffsepPutsEachInkOnItsOwnPlate) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    OPtr<SpotColor6> gold = Ink("Gold", 0, 13107, 65535, 0, kSpotInk);
    OPtr<SpotColor6> teal = Ink("Teal", 65535, 0, 26214, 0, kSpotInk);
    OPtr<TintColor6> halfTeal(NewTintColor6());
    halfTeal->Init(teal.get(), 32768);
    const auto plates = Plates(Program({{gold.get(), true}, {halfTeal.get(), false}}));
    ASSERT_TRUE(plates.count("Gold") && plates.count("Teal") && plates.count("Cyan")) << plates.size();
    const std::string& goldPlate = plates.at("Gold");
    const std::string& tealPlate = plates.at("Teal");
    ASSERT_EQ(goldPlate.size(), 10000u);
    ASSERT_EQ(tealPlate.size(), 10000u);
    EXPECT_NEAR(InkAt(goldPlate, 35, 50), 255, 2);
    EXPECT_NEAR(InkAt(goldPlate, 65, 50), 0, 2);
    EXPECT_NEAR(InkAt(tealPlate, 65, 50), 128, 3);
    EXPECT_NEAR(InkAt(tealPlate, 35, 50), 0, 2);
    // The process plates stay empty: the inks are not their equivalents.
    for (const char* process : {"Cyan", "Magenta", "Yellow", "Black"})
        for (int x : {35, 65})
            EXPECT_EQ(InkAt(plates.at(process), x, 50), 0) << process << " at " << x;
}

// The job's spot inks: one entry per ink, also for two colour objects of
// one ink name; the process plates are not among them.
TEST_F(PSEmitterSpotInkTest, SpotColoursNameEachInkOnce) {
    OPtr<SpotColor6> gold = Ink("Gold", 0, 10000, 60000, 5000, kSpotInk);
    OPtr<SpotColor6> goldAgain = Ink("Gold", 0, 10000, 60000, 5000, kSpotInk);
    OPtr<SpotColor6> teal = Ink("Teal", 60000, 0, 20000, 0, kSpotInk);
    // The cyan plate's colour, as documents make it: a spot of kind 2.
    OPtr<SpotColor6> cyanPlate(NewSpotColor6());
    const uint16_t cyan[3] = {0, 65535, 65535};
    cyanPlate->InitRGB(cyan, kSpotCyanPlate, kScreenAngleUnset);
    for (Object* c : {static_cast<Object*>(gold.get()), static_cast<Object*>(goldAgain.get()),
                      static_cast<Object*>(teal.get()), static_cast<Object*>(cyanPlate.get())})
        emitter->NoteColor(c);
    MList* spots = emitter->GetSpotColors();
    ASSERT_EQ(spots->Count(), 2);
    EXPECT_EQ(ObjectCast<Color6>(spots->At(0))->GetNameText(), "Gold");
    EXPECT_EQ(ObjectCast<Color6>(spots->At(1))->GetNameText(), "Teal");
    EXPECT_EQ(emitter->GetPlatesUsed(), 1);
}

TEST_F(PSEmitterSpotInkTest, RegistrationReachesEveryPlateAndSpotascmykPrintsProcess) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    OPtr<SpotColor6> gold = Ink("Gold", 0, 13107, 65535, 0, kSpotInk);
    OPtr<SpotColor6> registration = Ink("Registration", 65535, 65535, 65535, 65535, kSpotRegistration);
    {
        const std::string program = Program({{gold.get(), true}, {registration.get(), false}});
        const auto plates = Plates(program);
        SCOPED_TRACE(program);
        ASSERT_TRUE(plates.count("Gold") && plates.count("Black"));
        for (const auto& [name, plate] : plates)
            EXPECT_NEAR(InkAt(plate, 65, 50), 255, 2) << name;
    }
    {
        const auto plates = Plates(Program({{gold.get(), true}}, "/spotascmyk true def\n"));
        EXPECT_FALSE(plates.count("Gold"));
        ASSERT_TRUE(plates.count("Magenta") && plates.count("Yellow"));
        EXPECT_NEAR(InkAt(plates.at("Magenta"), 35, 50), 51, 3);
        EXPECT_NEAR(InkAt(plates.at("Yellow"), 35, 50), 255, 2);
        EXPECT_EQ(InkAt(plates.at("Cyan"), 35, 50), 0);
    }
}

}  // namespace
}  // namespace iw
