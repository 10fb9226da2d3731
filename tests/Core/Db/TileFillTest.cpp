// Tiled fills: angle normalisation, the grid layout, the stored record, the
// tile definition written before the pages as a pattern named by the
// emitter's tile index (rendered by Ghostscript), every copy written under
// a colour lens, and a tile that holds its own fill.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/TileFill.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptRgb.h"

namespace iw {
namespace {

// Converts points to 16.16 fixed point. The cast cuts towards zero, so 12.34 (808714.24 units)
// becomes 808714.
constexpr Fixed TilePt(double v) { return static_cast<Fixed>(v * 65536.0); }

class TileFillTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    // Lens effects are cleared as well as popped, so a test that ends early on a failed assertion
    // can't leave a lens on for the next one.
    void TearDown() override {
        ClearLensEffects();
        Runtime::Get().Reset();
    }
    // A black square tile of the size at (x, y).
    static OPtr<Group> SquareTile(double x, double y, double size) {
        OPtr<Group> group(NewGroup());
        OPtr<Path> square(NewRectPath(FixedRect{TilePt(x), TilePt(y), TilePt(x + size), TilePt(y + size)}));
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<BasicFill> fill(MakeBasicFill(InternColor(black.get())));
        square->SetAttr(PropKey(Key::kFill), fill.get());
        group->InsertElem(square.get(), kAppendIndex);
        return group;
    }
    // The scales are factors of the tile's own size, not distances: 2 on a 10-point tile steps by
    // 20 points. Both offsets start at zero, so a test that needs one sets it through the
    // property.
    static OPtr<TileFill> Tiled(Element* tile, double sx, double sy, double angle = 0) {
        OPtr<TileFill> fill(NewTileFill());
        fill->Init(TilePt(sx), TilePt(sy), 0, 0, TilePt(angle));
        fill->SetObjectProp(PropName(Prop::kTile), 0, tile);
        return fill;
    }
};

TEST_F(TileFillTest, AnglesAreRoundedToTenthsAndReduced) {
    struct Case {
        double in, out;
    };
    // Rounding has to come before the reduction to one turn: 719.96 rounds to 720.0 and then
    // reduces to 0, whereas reducing first would give 359.96 and round up to a full 360. The
    // tolerance is there because 12.3 has no exact 16.16 value.
    for (const Case& c : {Case{370, 10}, Case{360, 0}, Case{-10, 350}, Case{12.34, 12.3}, Case{719.96, 0}}) {
        EXPECT_NEAR(NormalizeTileAngle(TilePt(c.in)) / 65536.0, c.out, 1e-3) << c.in;
    }
}

TEST_F(TileFillTest, LayoutStepsAndGrid) {
    // With this 10-point tile a scale of 0.05 would step by half a point, which the layout raises
    // to 1. No figure is passed here, as the step depends only on the tile and the scale.
    OPtr<Group> tile = SquareTile(0, 0, 10);
    // Horizontal steps are at least 1 point.
    EXPECT_EQ(Tiled(tile.get(), 0.05, 1)->ComputeLayout(nullptr).stepX, kFixedOne);
    EXPECT_EQ(Tiled(tile.get(), 2, 1)->ComputeLayout(nullptr).stepX, TilePt(20));
    struct Case {
        const char* label;
        double width, height, scale, angle;
        int16_t columns, rows;
    };
    // The expected counts are the whole steps that fit, plus two. 90 / 10 gives 9 + 2 = 11 columns
    // and 95 / 10 also gives 9 + 2; at step 20, 90 gives 4 + 2 = 6 and 40 gives 2 + 2 = 4. A
    // quarter turn measures the columns along the height: 40 / 10 + 2 = 6.
    for (const Case& c : {
             Case{"90 wide, step 10", 90, 40, 1, 0, 11, 6},
             Case{"95 wide, step 10", 95, 40, 1, 0, 11, 6},
             Case{"step 20", 90, 40, 2, 0, 6, 4},
             Case{"turned a quarter: width and height swap", 90, 40, 1, 90, 6, 11},
         }) {
        OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, TilePt(c.width), TilePt(c.height)}, nullptr));
        const TileLayout layout = Tiled(tile.get(), c.scale, c.scale, c.angle)->ComputeLayout(figure.get());
        EXPECT_EQ(layout.columns, c.columns) << c.label;
        EXPECT_EQ(layout.rows, c.rows) << c.label;
    }
}

TEST_F(TileFillTest, PropertiesColourAndComparison) {
    OPtr<Group> tile = SquareTile(0, 0, 10);
    OPtr<TileFill> a = Tiled(tile.get(), 1, 1), b = Tiled(tile.get(), 2, 2);
    EXPECT_EQ(a->GetShortProp(PropName(Prop::kProcType), 0), 7);
    EXPECT_EQ(a->GetEditorId(), 417);
    EXPECT_EQ(a->GetObjectProp(PropName(Prop::kTile), 0), tile.get());
    Object* color = nullptr;
    a->AccessColor(&color, 0, true);
    // A tile can hold many colours, so the fill answers with the shared marker for mixed values
    // instead of one colour; the check is on the marker's identity.
    EXPECT_EQ(color, MultiValuedMarker());
    EXPECT_NE(a->CompareFields(b.get(), false, false), 0);
    EXPECT_EQ(a->CompareFields(b.get(), false, true), 0) << "only the scales differ";
    // The identity leaves the fill itself; any other transform is added to
    // a copy's placement.
    TransformRecord identity;
    EXPECT_EQ(a->Transformed(identity), a.get());
    TransformRecord move;
    MtxSetTranslate(move.matrix, TilePt(5), 0);
    // This transform yields a separate object, so the result gets its own owner. The move shows up
    // in the copy's matrix.
    OPtr<Procedure> moved(a->Transformed(move));
    EXPECT_EQ(static_cast<TileProc*>(moved.get())->GetMatrix().tx, TilePt(5));
}

TEST_F(TileFillTest, StoredRecordRoundTrips) {
    OPtr<Group> tile = SquareTile(3, 4, 10);
    OPtr<TileFill> fill = Tiled(tile.get(), 1.5, 0.5, 30);
    // The offset and the placement are stored apart. Giving the offset 7 and the move 2 and 9
    // makes every value different, so a record that mixed up two fields would fail one of the
    // checks below.
    fill->SetIntProp(PropName(Prop::kOffsetX), 0, TilePt(7));
    TransformRecord move;
    MtxSetTranslate(move.matrix, TilePt(2), TilePt(9));
    OPtr<Procedure> placed(fill->Transformed(move));
    for (const char* magic : {"KVX3", "KVX5"}) {
        OPtr<Object> back = test::ContainerRoundTrip(placed.get(), magic);
        auto* read = ObjectCast<TileFill>(back.get());
        // The cast result is asserted before use, so a record read back as another class ends the
        // test instead of dereferencing null.
        ASSERT_TRUE(read) << magic;
        EXPECT_EQ(read->GetIntProp(PropName(Prop::kScaleX), 0), TilePt(1.5));
        EXPECT_EQ(read->GetIntProp(PropName(Prop::kScaleY), 0), TilePt(0.5));
        EXPECT_EQ(read->GetIntProp(PropName(Prop::kAngle), 0), TilePt(30));
        EXPECT_EQ(read->GetIntProp(PropName(Prop::kOffsetX), 0), TilePt(7));
        EXPECT_EQ(read->GetMatrix().ty, TilePt(9));
        ASSERT_TRUE(read->GetTile());
        EXPECT_EQ(read->GetTile()->GetCount(), 1);
    }
}

// The pre-pass registers the fill (index 0), the tile is defined before the
// page, and the square is filled with the pattern.
std::string TiledProgram(TileFill* fill, Element* figure, int32_t flags, bool prepass = true) {
    // Each call makes a new emitter, so tile indices start again at 0 and two programs can be
    // compared as text. The order of the calls matters: the procedure set and the tile have to be
    // known before WriteResources writes the definitions, and the path has to be current before
    // WritePS fills it. The path is the square from 10 to 90 whatever figure is passed, so tests
    // that probe pixels use a figure of the same bounds.
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 0, flags));
    emitter->NeedResource(kPSOutlineProcSet);
    // Without this pass the emitter knows no pattern for the fill, and WritePS has to write the
    // copies one by one.
    if (prepass)
        fill->CollectInks(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    emitter->Write("10 10 m 90 10 L 90 90 L 10 90 L closepath\n");
    fill->WritePS(emitter.get(), figure, false);
    emitter->Write("showpage\n");
    return emitter->GetOutput();
}

TEST_F(TileFillTest, PatternDefinitionRendersTheGridInsideTheFigure) {
    // A 5-point black square in a 10 x 10 cell: tile bounds 0..10 with the
    // square in the lower left quarter.
    OPtr<Group> tile = SquareTile(0, 0, 5);
    // This tiny path stretches the tile's bounds to 10 x 10. Without it the bounds would be those
    // of the square, the step would be 5 points and the squares would touch, leaving no white to
    // probe.
    OPtr<Path> corner(NewRectPath(FixedRect{TilePt(9.9), TilePt(9.9), TilePt(10), TilePt(10)}));
    tile->InsertElem(corner.get(), kAppendIndex);
    OPtr<TileFill> fill = Tiled(tile.get(), 1, 1);
    OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{TilePt(10), TilePt(10), TilePt(90), TilePt(90)}, nullptr));
    const std::string program = TiledProgram(fill.get(), figure.get(), 0);
    EXPECT_NE(program.find("/IwTilePaint00000000 {"), std::string::npos) << program;
    EXPECT_NE(program.find("IwTileDict00000000 "), std::string::npos);
    const test::GreyImage image = test::RenderPostScript(program);
    ASSERT_FALSE(image.pixels.empty()) << program;
    // Cells begin at multiples of 10 and the square covers the first 5 points of each. (12, 12)
    // lies 2 points into a cell and is black, (17, 17) lies 7 points in and is white, and (52, 62)
    // is again 2 points in.
    EXPECT_LT(image.At(12, 12), 64) << "a tile's square";
    EXPECT_GT(image.At(17, 17), 192) << "the rest of the cell";
    EXPECT_LT(image.At(52, 62), 64) << "a square further on";
    EXPECT_GT(image.At(5, 5), 192) << "nothing outside the figure";
    EXPECT_GT(image.At(95, 52), 192);
    // The output names patterns by index, so it does not depend on where the
    // fill lies in memory.
    OPtr<TileFill> other = Tiled(tile.get(), 1, 1);
    EXPECT_EQ(TiledProgram(other.get(), figure.get(), 0), program);
}

TEST_F(TileFillTest, EveryCopyIsWrittenUnderAColourLensOrWithoutADefinition) {
    OPtr<Group> tile = SquareTile(0, 0, 5);
    OPtr<Path> corner(NewRectPath(FixedRect{TilePt(9.9), TilePt(9.9), TilePt(10), TilePt(10)}));
    tile->InsertElem(corner.get(), kAppendIndex);
    OPtr<TileFill> fill = Tiled(tile.get(), 1, 1);
    OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{TilePt(10), TilePt(10), TilePt(90), TilePt(90)}, nullptr));
    for (bool lens : {true, false}) {
        // A darkening lens keeps the black squares black (the colours of
        // copies under a lens are checked in colour below).
        if (lens) {
            ASSERT_TRUE(PushLensEffect(kLensDarken, nullptr, 50 * kFixedOne, 2, nullptr, 1));
        }
        // Under the lens the definition is there but not used; without the
        // lens there is none to use.
        const std::string program = TiledProgram(fill.get(), figure.get(), 0, lens);
        // The lens is needed only while the program is written. It is popped before the
        // assertions, which may leave the test at once.
        if (lens)
            PopLensEffect();
        EXPECT_EQ(program.find("makepattern setpattern"), std::string::npos) << program;
        EXPECT_NE(program.find(" translate"), std::string::npos);
        const test::GreyImage image = test::RenderPostScript(program);
        ASSERT_FALSE(image.pixels.empty()) << program;
        EXPECT_LT(image.At(12, 12), 64) << lens;
        EXPECT_GT(image.At(17, 17), 192) << lens;
        // (82, 72) is 2 points into the cell at (80, 70), in the last column of the figure, so the
        // copies must reach its far side.
        EXPECT_LT(image.At(82, 72), 64) << lens;
        EXPECT_GT(image.At(5, 5), 192) << lens;
    }
}

// A tile of a red square in its lower left quarter and a blue one in its
// upper right, rendered in colour (png16m): as the pattern, at twice the
// size, and copy by copy under an invert lens (red shows cyan, blue
// yellow).
TEST_F(TileFillTest, ColourRendersOfThePatternAndOfTheCopiesUnderALens) {
    if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    // Full magenta and yellow give red, full cyan and magenta give blue. The two squares meet at
    // (5, 5) and together span 10 x 10, so this tile needs no extra path to set its bounds.
    auto square = [](double x, double y, uint16_t c, uint16_t m, uint16_t yellow) {
        OPtr<Path> p(NewRectPath(FixedRect{TilePt(x), TilePt(y), TilePt(x + 5), TilePt(y + 5)}));
        OPtr<Color6> ink(NewColor6());
        ink->SetCMYK(c, m, yellow, 0);
        OPtr<BasicFill> fill(MakeBasicFill(InternColor(ink.get())));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        return p;
    };
    OPtr<Group> tile(NewGroup());
    OPtr<Path> red = square(0, 0, 0, 65535, 65535), blue = square(5, 5, 65535, 65535, 0);
    tile->InsertElem(red.get(), kAppendIndex);
    tile->InsertElem(blue.get(), kAppendIndex);
    OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{TilePt(10), TilePt(10), TilePt(90), TilePt(90)}, nullptr));
    using Rgb = std::array<int, 3>;
    const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kCyan{0, 255, 255}, kYellow{255, 255, 0};
    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* label;
        double scale;
        bool lens;
        std::vector<Probe> probes;
    };
    // Probes follow from the position within a cell. At scale 1, (53, 73) is 3 points in, on red,
    // and (88, 38) is 8 points in, on blue. At scale 2 the cells begin at multiples of 20, not at
    // the figure's corner: (13, 13) is 13 points in, which is 6.5 in the tile and blue, while (22,
    // 22) is 2 points in, so 1 in the tile and red.
    const Case cases[] = {
        {"pattern", 1, false, {{12, 12, kRed}, {17, 17, kBlue}, {12, 17, kWhite}, {53, 73, kRed}, {88, 38, kBlue},
                               {5, 5, kWhite}, {95, 50, kWhite}}},
        {"twice the size", 2, false, {{13, 13, kBlue}, {13, 25, kWhite}, {22, 22, kRed}, {35, 35, kBlue}, {22, 35, kWhite},
                                      {62, 82, kRed}, {75, 55, kBlue}}},
        {"copies under an invert lens", 1, true, {{12, 12, kCyan}, {17, 17, kYellow}, {12, 17, kWhite},
                                                  {53, 73, kCyan}, {88, 38, kYellow}, {5, 5, kWhite}}},
    };
    for (const Case& c : cases) {
        OPtr<TileFill> fill = Tiled(tile.get(), c.scale, c.scale);
        if (c.lens) {
            ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
        }
        // The pre-pass is left out under the lens, so that case has no pattern definition at all
        // and its colours come from the copies alone.
        const std::string program = TiledProgram(fill.get(), figure.get(), 0, !c.lens);
        if (c.lens)
            PopLensEffect();
        const test::RgbImage image = test::RenderPostScriptRGB(program);
        ASSERT_FALSE(image.pixels.empty()) << program;
        for (const Probe& p : c.probes) {
            const Rgb got = image.At(p.x, p.y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], p.colour[i], 2) << c.label << " at " << p.x << ", " << p.y << " component " << i;
        }
    }
}

TEST_F(TileFillTest, ATileHoldingItsOwnFillIsDrawnAndWrittenOnce) {
    OPtr<Group> tile = SquareTile(0, 0, 5);
    OPtr<TileFill> fill = Tiled(tile.get(), 1, 1);
    // The tile's own square is filled with the fill that holds the tile.
    ObjectCast<Element>(tile->GetElem(0))->SetAttr(PropKey(Key::kFill), fill.get());
    OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{0, 0, TilePt(20), TilePt(20)}, nullptr));
    const std::string program = TiledProgram(fill.get(), figure.get(), 0);
    EXPECT_FALSE(program.empty());
    EXPECT_FALSE(test::RenderPostScript(program).pixels.empty()) << program;
    RecordingPort port;
    SetCurrentPort(&port);
    DrawInfo info;
    FigureShape shape;
    shape.kind = 1;
    shape.rect = FixedRect{0, 0, TilePt(20), TilePt(20)};
    shape.element = figure.get();
    fill->Draw(info, shape);
    // The port lives on this function's stack, so it is taken out of use before it goes out of
    // scope.
    SetCurrentPort(nullptr);
    // The ring of counted references would keep its members alive for good, so it is broken by
    // hand.
    ObjectCast<Element>(tile->GetElem(0))->RemoveAttr(PropKey(Key::kFill));
}

TEST_F(TileFillTest, ChangingASharedTileKeepsItRegistered) {
    OPtr<Group> tile = SquareTile(0, 0, 5), other = SquareTile(0, 0, 8);
    // The scales differ so that interning finds the fills unequal and hands each back as its own
    // shared instance, while both hold the same tile.
    OPtr<TileFill> a = Tiled(tile.get(), 1, 1), b = Tiled(tile.get(), 2, 2);
    Procedure* sharedA = InternProcedure(a.get());
    Procedure* sharedB = InternProcedure(b.get());
    ASSERT_EQ(sharedA, a.get());
    ASSERT_EQ(sharedB, b.get());
    TileProc::TileParams params;
    // Reading first fills the whole record. Only the tile is then replaced, so writing it back
    // leaves the other parameters as they were.
    a->AccessTileParams(true, &params);
    EXPECT_EQ(params.tile, tile.get());
    params.tile = other.get();
    a->AccessTileParams(false, &params);
    EXPECT_EQ(a->GetTile(), other.get());
    EXPECT_EQ(b->GetTile(), tile.get()) << "the other fill keeps the shared tile";
}

}  // namespace
}  // namespace iw
