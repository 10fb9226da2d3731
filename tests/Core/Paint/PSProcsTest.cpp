// PostScript fills and strokes: sharing, comparison, scaling, old 8-bit
// texts, and their output run through Ghostscript.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

// Builds PSFill and PSLine objects directly, then checks either their stored properties or the
// text they write into a PSEmitter, which is searched and in places rendered to pixels. The
// Runtime singleton is reset before and after each test, so state held there does not pass from
// one test to the next. IW_RESOURCES points at the source tree's resources directory.
class PSProcsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(PSProcsTest, ScalingMakesACopyAndKeepsTheSharedStroke) {
    OPtr<PSLine> line(NewPSLine());
    line->SetText("stroke");
    line->SetIntProp(PropName(Prop::kWidth), 0, 2 * kFixedOne);
    OPtr<Procedure> shared(InternProcedure(line.get()));
    TransformRecord t;
    MtxSetScale(t.matrix, 2 * kFixedOne, 2 * kFixedOne);
    OPtr<Procedure> scaled(shared->Transformed(t));
    ASSERT_NE(scaled.get(), shared.get());
    // Width 2 under a scale of 2 in both directions gives 4, while the line that was interned must
    // still read 2.
    EXPECT_EQ(static_cast<PSLine*>(scaled.get())->GetWidth(), 4 * kFixedOne);
    EXPECT_EQ(line->GetWidth(), 2 * kFixedOne);
    EXPECT_EQ(line->GetShortProp(PropName(Prop::kProcType), 0), 4);
}

// The stroke-parameter record stores a colour as it is (not interned), so
// two equal colours stay distinct objects.
TEST_F(PSProcsTest, EqualButDistinctColoursDifferShallowAndMatchDeep) {
    OPtr<Color6> c1(NewColor6()), c2(NewColor6());
    c1->SetCMYK(1, 2, 3, 4);
    c2->SetCMYK(1, 2, 3, 4);
    OPtr<PSLine> l1(NewPSLine()), l2(NewPSLine());
    l1->SetText("stroke");
    l2->SetText("stroke");
    LineParams p;
    p.width = kFixedOne;
    p.color = c1.get();
    // With false the call stores the record into the line, despite its name; GetColor below reads
    // the colour back.
    l1->GetLineParams(&p, false);
    p.color = c2.get();
    l2->GetLineParams(&p, false);
    ASSERT_NE(l1->GetColor(), l2->GetColor());
    // Text and width are equal, so only the identity of the two colour objects can make the
    // shallow comparison differ.
    EXPECT_NE(CompareProcedures(l1.get(), l2.get(), false), 0);
    EXPECT_EQ(CompareProcedures(l1.get(), l2.get(), true), 0);
}

TEST_F(PSProcsTest, OutputWritesTheWholeTextInsideASavedState) {
    OPtr<PSFill> fill(NewPSFill());
    // The trailing % turns the 300 x's into a PostScript comment, so whatever follows is only
    // executed if the writer ends the line after the text.
    std::string text = "0 0 moveto 50 0 lineto 50 50 lineto closepath fill %";
    text += std::string(300, 'x');  // longer than any cut-off
    fill->SetText(text.c_str());
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    fill->WritePS(emitter.get(), nullptr, true);
    const std::string& out = emitter->GetOutput();
    EXPECT_NE(out.find(text + "\r\n"), std::string::npos);
    // The text itself has "closepath fill" with a space, so a match here could only come from the
    // emitter.
    EXPECT_EQ(out.find("closepath\n"), std::string::npos);  // no close for keep path
    const test::GreyImage image = test::RenderPostScript(out + "showpage\n");
    ASSERT_FALSE(image.pixels.empty()) << out;
    // The triangle (0,0), (50,0), (50,50) covers points with y below x: (40,10) is inked and
    // (10,40) stays paper.
    EXPECT_LT(image.At(40, 10), 128);
    EXPECT_GT(image.At(10, 40), 128);

    OPtr<PSLine> empty(NewPSLine());
    // A null text must still give a balanced gsave and grestore around an empty line, which
    // renders without error.
    empty->SetObjectProp(PropName(Prop::kPostScript), 0, nullptr);
    emitter->ClearOutput();
    empty->WritePS(emitter.get(), nullptr, false);
    const std::string line = emitter->GetOutput();
    EXPECT_NE(line.find("gsave\n\r\ngrestore"), std::string::npos) << line;
    EXPECT_FALSE(test::RenderPostScript(line + "showpage\n").pixels.empty());
}

TEST_F(PSProcsTest, EightBitStoredTextReadsAsATextString) {
    OPtr<PSFill> fill(NewPSFill());
    OPtr<MString> old(NewMString("1 0 0 setrgbcolor fill"));
    // Setting the property directly puts an MString where SetText is bypassed; after the round
    // trip the same property must hold a UString.
    fill->SetObjectProp(PropName(Prop::kPostScript), 0, old.get());
    OPtr<MList> list(NewMList(0));
    list->Append(fill.get());
    for (int i = 0; i < 10; ++i) {
        OPtr<PSLine> pad(NewPSLine());
        pad->SetText(("pad " + std::to_string(i)).c_str());
        list->Append(pad.get());
    }
    OPtr<Object> back = test::ContainerRoundTrip(list.get(), "KVX5");
    auto* read = ObjectCast<MList>(back.get());
    ASSERT_NE(read, nullptr);
    auto* p = ObjectCast<PSFill>(read->At(0));
    ASSERT_NE(p, nullptr);
    auto* text = ObjectCast<UString>(p->GetObjectProp(PropName(Prop::kPostScript), 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetString(), "1 0 0 setrgbcolor fill");
}

// Without a painting after it, the procedure ends the figure's path: the
// next figure's fill must not take it in.
TEST_F(PSProcsTest, TheLastPainterEndsThePath) {
    OPtr<PSFill> fill(NewPSFill());
    // A lone comment consumes no path, so any newpath found must come from WritePS itself.
    fill->SetText("% paints nothing");
    for (bool keep : {false, true}) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        emitter->NeedResource(kPSOutlineProcSet);
        emitter->WriteResources();
        emitter->Write("10 10 m 40 10 L 40 40 L 10 40 L closepath\n");
        // Searching from here leaves out the procedure set and the path written above.
        const size_t start = emitter->GetOutput().size();
        fill->WritePS(emitter.get(), nullptr, keep);
        const std::string own = emitter->GetOutput().substr(start);
        EXPECT_EQ(own.find("newpath") != std::string::npos, !keep) << own;
        // With keep the first square's path is still current by design, so the render check below
        // applies only to the other pass.
        if (keep)
            continue;
        emitter->Write("60 60 m 90 60 L 90 90 L 60 90 L closepath IwFill showpage\n");
        const test::GreyImage image = test::RenderPostScript(emitter->GetOutput());
        ASSERT_FALSE(image.pixels.empty()) << emitter->GetOutput();
        EXPECT_LT(image.At(75, 75), 128);
        // (25,25) lies in the first square, 10 to 40; had its path survived, IwFill would have
        // painted it along with the second.
        EXPECT_GT(image.At(25, 25), 200);
    }
}

}  // namespace
}  // namespace iw
