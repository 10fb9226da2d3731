// Feedback environments: inverted feedback removes itself, the buffered
// environment's damage, depth and layer calls, handle sprites and patterns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/InvalList.h"
#include "Core/Geometry/RectHelpers.h"
#include "tests/support/PortTestUtil.h"

namespace iw::drawenv_test {

using test::F;

// A view whose window is the fixture's bitmap canvas; it logs the layer
// calls.
class WindowLayers final : public LayeredView {
public:
    // The canvas is borrowed: the test's fixture owns it and has to outlive this view.
    explicit WindowLayers(MCanvas* canvas) : canvas_(canvas) {}
    void InvalLayerRect(int16_t layer, const FixedRect* r) override {
        log.push_back("inval " + std::to_string(layer));
        // A call without a rectangle is still logged, but last keeps the rectangle of the call
        // before it.
        if (r)
            last = *r;
    }
    void RestoreLayer(int16_t layer) override { log.push_back("restore " + std::to_string(layer)); }
    void UpdateLayer(int16_t layer) override { log.push_back("update " + std::to_string(layer)); }
    void BeginLayerDrawing(int16_t layer) override {
        log.push_back("begin " + std::to_string(layer));
        // The push comes before the canvas is set, so the pop in EndLayerDrawing takes the canvas
        // away together with the frame. A begin without its end would leave a frame on the port's
        // stack.
        PortPush();
        PortSetCanvas(canvas_);
    }
    void EndLayerDrawing(int16_t layer) override {
        log.push_back("end " + std::to_string(layer));
        PortPop();
    }
    std::vector<std::string> log;
    FixedRect last{};

private:
    MCanvas* canvas_;
};

class DrawEnvTest : public test::PortCanvasTest {
protected:
    void SetUp() override {
        // The base class goes first, because the fills below already use its dc.
        PortCanvasTest::SetUp();
        // Something under the feedback, so that inverting shows.
        dc->fillRect(plat::Rect{20, 20, 120, 90}, plat::Brush::solid(plat::rgb(200, 30, 60)));
        dc->fillRect(plat::Rect{60, 40, 180, 170}, plat::Brush::solid(plat::rgb(10, 120, 250)));
        InitHandleSprites();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: sprites first, then the canvas.
        ReleaseHandleSprites();
        PortCanvasTest::TearDown();
    }
    // Copies the whole canvas row by row, so comparing two results compares every pixel and not a
    // sample.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(Pixel(x, y));
        return out;
    }
    // Every kind of feedback of the inverting environment, once.
    static void DrawFeedback(DrawEnvZero& env) {
        env.BeginDraw(false);
        env.DrawLine(F(10), F(10), F(150), F(120), false);
        env.FrameRect(FixedRect{F(30), F(30), F(110), F(80)}, 0, false);
        env.FrameRect(FixedRect{F(40), F(100), F(90), F(150)}, 0, true);
        env.FrameOval(FixedRect{F(100), F(20), F(170), F(70)});
        // The sprites sit in one row, 9 units apart: kind 0 at x = 15, kind 1 at 24, kind 2 at 33.
        for (int16_t kind = 0; kind < kSpriteKindCount; ++kind)
            env.DrawHandle(kind, F(15 + 9 * kind), F(180));
        // Corners first, then the middles of the sides: (100, 50) lies halfway between (50, 50)
        // and (150, 50). The centre handle is passed on its own.
        const FixedPoint eight[8] = {{F(50), F(50)},  {F(150), F(50)}, {F(150), F(140)}, {F(50), F(140)},
                                     {F(100), F(50)}, {F(150), F(95)}, {F(100), F(140)}, {F(50), F(95)}};
        env.DrawHandles(eight, FixedPoint{F(100), F(95)}, kHandlesEight | kHandlesCentre | kHandlesFrameLines);
        env.EndDraw();
    }
};

TEST_F(DrawEnvTest, InvertedFeedbackDrawnTwiceLeavesTheWindowUnchanged) {
    WindowLayers view(canvas.get());
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    env->SetView(&view);
    const std::vector<uint32_t> before = Pixels();
    // The four combinations share one environment and one picture, so a pixel left over from one
    // combination would also fail those after it.
    for (bool small : {false, true}) {
        for (bool solid : {false, true}) {
            env->SetSmallHandles(small);
            env->SetSolidPoints(solid);
            DrawFeedback(*env);
            // Without this check an environment that drew nothing would pass the comparison below.
            EXPECT_NE(Pixels(), before) << "the feedback drew nothing";
            DrawFeedback(*env);
            EXPECT_EQ(Pixels(), before) << "small " << small << " solid " << solid;
        }
    }
    EXPECT_EQ(view.log.front(), "begin 0");
    // This environment still reports itself active after EndDraw; the buffered one further down
    // does not.
    EXPECT_TRUE(env->IsActive());
}

TEST_F(DrawEnvTest, ALineBetweenEqualPointsDrawsNothing) {
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    const std::vector<uint32_t> before = Pixels();
    env->DrawLine(F(50), F(50), F(50), F(50), false);
    EXPECT_EQ(Pixels(), before);
    OPtr<DrawEnvDouble> buffered(NewDrawEnvDouble());
    buffered->DrawLine(F(50), F(50), F(50), F(50), false);
    EXPECT_EQ(Pixels(), before);
    // An inverted rectangle stands for no damage yet, so the empty line has not even added its
    // point.
    EXPECT_TRUE(RectIsInverted(buffered->GetDamage()));
}

TEST_F(DrawEnvTest, SolidPointsSwapHollowAndSolidSprites) {
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    const struct {
        // Columns are the kind asked for, the kind drawn with solid points off, and the kind drawn
        // with them on. Kinds 0, 1 and 2 move to 12, 13 and 14 and kind 5 to 15, while 3 and 19
        // have no counterpart and stay.
        int16_t kind, plain, solid;
    } cases[] = {{0, 0, 12}, {1, 1, 13}, {2, 2, 14}, {5, 5, 15}, {3, 3, 3}, {19, 19, 19}};
    for (const auto& c : cases) {
        env->SetSolidPoints(false);
        EXPECT_EQ(env->SolidKind(c.kind), c.plain);
        env->SetSolidPoints(true);
        EXPECT_EQ(env->SolidKind(c.kind), c.solid);
    }
    // Kind 0 with solid points draws a filled square, kind 5 a hollow one.
    UseDeviceSpace();
    // The fixture's two coloured rectangles would be counted too, so the canvas is wiped before
    // each sprite.
    Clear();
    env->SetSolidPoints(true);
    env->DrawHandle(0, F(100), F(100));
    EXPECT_EQ(CountPainted(), 36);  // 6 x 6, all set
    Clear();
    env->DrawHandle(5, F(100), F(100));
    // A 4 x 4 square without its 2 x 2 middle leaves 16 - 4 = 12 pixels, and (100, 100) falls in
    // that middle.
    EXPECT_EQ(CountPainted(), 12);  // the 4 x 4 frame
    EXPECT_FALSE(Painted(100, 100));
}

TEST_F(DrawEnvTest, SpriteSheetsHoldThePatternsAtTheirSizes) {
    const struct {
        int16_t kind;
        int32_t normal, small;
    } sizes[] = {{0, 6, 5}, {3, 6, 4}, {4, 4, 4}, {5, 4, 4}, {6, 6, 6}, {9, 8, 6}, {12, 6, 5}, {15, 4, 4}, {16, 11, 11}};
    for (const auto& s : sizes) {
        EXPECT_EQ(HandleSpriteSize(s.kind, false), s.normal) << s.kind;
        EXPECT_EQ(HandleSpriteSize(s.kind, true), s.small) << s.kind;
        for (bool small : {false, true}) {
            // A pattern is an array of size strings with size characters each, where X marks a set
            // pixel. A short row would make a reader of the pattern run past its end.
            const char* const* rows = HandleSpritePattern(s.kind, small);
            const int32_t size = HandleSpriteSize(s.kind, small);
            for (int32_t y = 0; y < size; ++y)
                EXPECT_EQ(std::string(rows[y]).size(), static_cast<size_t>(size)) << s.kind << " row " << y;
        }
    }
    // Copied sprites put the pattern's set pixels in the text colour.
    UseDeviceSpace();
    for (int16_t kind : {int16_t{1}, int16_t{9}, int16_t{19}}) {
        Clear();
        DrawHandleSprite(kind, F(100), F(100), false, false);
        // The sprite is centred with a halving that rounds down: kind 9 is 8 wide, so it covers 96
        // to 103 around 100.
        const int32_t s = HandleSpriteSize(kind, false);
        const char* const* rows = HandleSpritePattern(kind, false);
        for (int32_t y = 0; y < s; ++y)
            for (int32_t x = 0; x < s; ++x)
                EXPECT_EQ(Pixel(100 - s / 2 + x, 100 - s / 2 + y) == 0, rows[y][x] == 'X')
                    << "kind " << kind << " " << x << "," << y;
    }
}

TEST_F(DrawEnvTest, DottedFramesUseTheirPattern) {
    RecordingPort recorder;
    // While the scope lasts, port calls end up as text in the recorder, so the pen pattern can be
    // counted by its log line.
    PortScope scope(&recorder);
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    env->FrameRect(FixedRect{0, 0, F(10), F(10)}, 0, false);
    env->FrameRectDotted(FixedRect{0, 0, F(10), F(10)}, nullptr);
    // One pattern comes from FrameRect with its last argument false and one from FrameRectDotted.
    // With that argument true, as below, FrameRect sends none.
    EXPECT_EQ(recorder.Count("penpat 77DDBBEE77DDBBEE 1"), 2);
    recorder.ClearLog();
    env->FrameRect(FixedRect{0, 0, F(10), F(10)}, 0, true);
    EXPECT_EQ(recorder.Count("penpat 77DDBBEE77DDBBEE 1"), 0);
}

TEST_F(DrawEnvTest, BufferedEnvironmentKeepsDepthAndDamage) {
    WindowLayers view(canvas.get());
    OPtr<DrawEnvDouble> env(NewDrawEnvDouble());
    env->SetView(&view);
    env->SetPixelSize(F(1));
    // EndDraw after drawing nothing copies nothing.
    env->BeginDraw(true);
    env->EndDraw();
    // The damage is still empty, so neither inval nor update appears, yet begin and end stay
    // paired.
    EXPECT_EQ(view.log, (std::vector<std::string>{"begin 0", "restore 0", "end 0"}));
    // Five pushes keep the depth at 3; a pop at 0 keeps 0.
    env->BeginDraw(false);
    for (int i = 0; i < 5; ++i)
        env->Push();
    // Pushes beyond the third are not counted, so the five pops that follow reach 0 early and the
    // rest must not take the depth below it.
    EXPECT_EQ(env->GetDepth(), 3);
    for (int i = 0; i < 5; ++i)
        env->Pop();
    EXPECT_EQ(env->GetDepth(), 0);
    // Damage is mapped through the environment's own matrix.
    FixedMatrix shift;
    // The shift moves (1, 2) to (11, 22) and (5, 6) to (15, 26), the corners expected below.
    MtxSetTranslate(shift, F(10), F(20));
    env->Push();
    env->Concat(shift);
    env->MoveTo(FixedPoint{F(1), F(2)});
    env->LineTo(FixedPoint{F(5), F(6)});
    // The pop drops the matrix, but damage already collected stays where it was mapped.
    env->Pop();
    EXPECT_EQ(env->GetDamage().x0, F(11));
    EXPECT_EQ(env->GetDamage().y0, F(22));
    EXPECT_EQ(env->GetDamage().x1, F(15));
    EXPECT_EQ(env->GetDamage().y1, F(26));
    // A new path grows nothing (its bounds hook fills no rectangle).
    env->NewPath(nullptr);
    EXPECT_EQ(env->GetDamage().x0, F(11));
    // Drops the entries of BeginDraw, so the comparison below sees EndDraw alone.
    view.log.clear();
    env->EndDraw();
    EXPECT_EQ(view.log, (std::vector<std::string>{"inval 0", "update 0", "end 0"}));
    // The damage from 11 to 26 grows by the pixel size of 1 on each side: 11 - 1 = 10 and 26 + 1 =
    // 27.
    EXPECT_EQ(view.last.x0, F(10));  // grown by one pixel size
    EXPECT_EQ(view.last.y1, F(27));
    EXPECT_FALSE(env->IsActive());
}

}  // namespace iw::drawenv_test
