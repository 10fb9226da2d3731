// Tablet input with a tablet: the eraser end of the pen makes the knife the
// active tool and the pen tip brings back the tool chosen before; an axis
// whose minimum is above 0 never gives less than minimum / maximum; without
// a tablet the context is never opened, and opening is tried once a run.
#include <gtest/gtest.h>

#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Win/View/TabletInput.h"
#include "platform/sys.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/InkwrightTool.h"
#include "tools/FreeTool.h"
#include "tools/KnifeTool.h"

namespace iw::tooltest {
namespace {

namespace tab = plat::tablet;

class TabletSwitchTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        board = NewBlackBoard();
        SetAppBoard(board.get());
        for (const char* key : {"ActiveTool", "CurrentTool"})
            board->Declare(MNameIntern(key), nullptr);
    }
    void TearDown() override {
        // The tools made meanwhile live on the board they hold: the values
        // go first.
        for (const char* key : {"ActiveTool", "CurrentTool"})
            board->Set(MNameIntern(key), nullptr);
        SetAppBoard(nullptr);
        board.reset();
        CloseTabletContext();
        tab::close();
        tab::testing::setDevicePresent(-1);
        tab::testing::setPressureAxis({});
        ToolTest::TearDown();
    }
    OPtr<BlackBoard> board;
    Object* App(const char* key) { return GetAppBoard()->Lookup(MNameIntern(key)); }
    void SetApp(const char* key, Object* v) { GetAppBoard()->Set(MNameIntern(key), v); }
    void Packet(uint32_t cursor, int32_t pressure) {
        tab::Packet p;
        p.cursor = cursor;
        p.pressure = pressure;
        p.buttons = 1;
        tab::testing::queuePacket(p);
    }
};

TEST_F(TabletSwitchTest, TheEraserChoosesTheKnifeAndThePenTipTheToolBefore) {
    tab::testing::setDevicePresent(1);
    LoadTablet();
    ASSERT_TRUE(TabletLoaded());
    OpenTabletContext();
    ASSERT_TRUE(TabletContextOpen());
    Tool* pencil = GetInkwrightTool();
    SetApp("CurrentTool", pencil);
    SetApp("ActiveTool", pencil);
    // The tip while nothing is saved changes nothing.
    Packet(tab::kCursorPen, 100);
    PollTabletCursor();
    EXPECT_EQ(App("ActiveTool"), pencil);
    Packet(tab::kCursorEraser, 300);
    Packet(tab::kCursorEraser, 400);
    PollTabletCursor();
    EXPECT_EQ(App("ActiveTool"), GetKnifeTool());
    EXPECT_EQ(TabletSavedTool(), pencil) << "saved once, not overwritten by the second packet";
    Packet(tab::kCursorPen, 200);
    PollTabletCursor();
    EXPECT_EQ(App("ActiveTool"), pencil);
    EXPECT_EQ(TabletSavedTool(), nullptr);
    // With the knife chosen the eraser saves nothing.
    SetApp("CurrentTool", GetKnifeTool());
    SetApp("ActiveTool", GetKnifeTool());
    Packet(tab::kCursorEraser, 300);
    PollTabletCursor();
    EXPECT_EQ(TabletSavedTool(), nullptr);
    EXPECT_EQ(App("ActiveTool"), GetKnifeTool());
}

TEST_F(TabletSwitchTest, APacketsPressureIsAFractionOfTheAxisNeverBelowItsMinimum) {
    tab::testing::setDevicePresent(1);
    tab::testing::setPressureAxis({200, 1000});
    LoadTablet();
    OpenTabletContext();
    ASSERT_TRUE(TabletContextOpen());
    EXPECT_EQ(TabletPressureMinimum(), 200);
    EXPECT_EQ(TabletPressureMaximum(), 1000);
    const struct {
        int32_t raw;
        Fixed expected;
    } cases[] = {{0, 200 * 65536 / 1000}, {100, 200 * 65536 / 1000}, {500, 500 * 65536 / 1000},
                 {1000, kFixedOne}, {5000, kFixedOne}, {-7, 200 * 65536 / 1000}};
    Fixed last = -1;
    for (const auto& c : cases) {
        Packet(tab::kCursorPen, c.raw);
        Fixed p = -1;
        const bool changed = ReadPressure(&p);
        EXPECT_EQ(p, c.expected) << c.raw;
        EXPECT_EQ(changed, p != last) << c.raw;
        EXPECT_GE(p, 200 * 65536 / 1000);
        last = p;
    }
}

TEST_F(TabletSwitchTest, WithoutATabletTheContextStaysClosedAndTheFirstReadingIsAChange) {
    tab::testing::setDevicePresent(0);
    LoadTablet();
    EXPECT_FALSE(TabletLoaded());
    OpenTabletContext();
    EXPECT_FALSE(TabletContextOpen());
    Fixed p = -1;
    EXPECT_TRUE(ReadPressure(&p));
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(ReadPressure(&p));
    // A tablet that appears later is not opened in this run: the opening
    // was tried once.
    tab::testing::setDevicePresent(1);
    LoadTablet();
    OpenTabletContext();
    EXPECT_TRUE(TabletContextOpen()) << "loading again is a new start";
    CloseTabletContext();
    OpenTabletContext();
    EXPECT_FALSE(TabletContextOpen()) << "tried once per start";
}


// Making a tool is not choosing it: the new pencil, knife and freeform tool
// leave "ActiveTool" as it was.
TEST_F(TabletSwitchTest, MakingTheToolsLeavesTheActiveToolAlone) {
    Tool* pointer = GetPointerTool();
    SetApp("ActiveTool", pointer);
    GetInkwrightTool();
    GetKnifeTool();
    GetFreeTool();
    EXPECT_EQ(App("ActiveTool"), pointer);
}

}  // namespace
}  // namespace iw::tooltest
