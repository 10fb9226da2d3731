// The print-area tool: the zones of an area, resizing by its handles, the
// drags that draw, move and resize it, the print click (the job judged by
// Ghostscript), the "PrintAreaInfo" record's bytes and the inspector page.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Props/Data.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MStringConvert.h"
#include "Win/Framework/MCursor.h"
#include "support/GhostscriptBBox.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/PrintAreaTool.h"

namespace iw::tooltest {
namespace {

// A rectangle as its four coordinates in points, for comparisons.
std::vector<double> V(const FixedRect& r) {
    return {D(r.x0), D(r.y0), D(r.x1), D(r.y1)};
}

// Points of a 200 x 100 area at (100, 100) with a tolerance of 3.
const FixedRect kArea{F(100), F(100), F(300), F(200)};
constexpr Fixed kTol = F(3);

TEST(PrintAreaZones, EachPointFallsInTheZoneOfItsBands) {
    const struct {
        double x, y;
        int16_t part, handle;
        bool edge, inner;
    } cases[] = {
        {100, 200, 3, 4, false, false},  // top-left corner
        {300, 200, 5, 6, false, false},  // top-right
        {100, 100, 5, 1, false, false},  // bottom-left
        {300, 100, 3, 3, false, false},  // bottom-right
        {100, 150, 1, 7, false, false},  // left middle
        {303, 150, 1, 8, false, false},  // right middle, on the band's edge
        {200, 200, 2, 5, false, false},  // top middle
        {200, 97, 2, 2, false, false},   // bottom middle, on the band's edge
        {101, 125, 4, 0, true, false},   // left edge between the handles
        {150, 199, 4, 0, true, false},   // top edge
        {150, 150, 6, 0, false, true},   // inside
        {104, 104, 6, 0, false, true},   // just inside the inner area
        {96, 150, 0, 0, false, false},   // just outside the left band
        {200, 300, 0, 0, false, false},  // far above
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const FixedPoint p{F(c.x), F(c.y)};
        EXPECT_EQ(PrintAreaInfo::PartAt(kArea, p, kTol), c.part);
        EXPECT_EQ(PrintAreaInfo::HandleAt(kArea, p, kTol), c.handle);
        EXPECT_EQ(PrintAreaInfo::OnEdge(kArea, p, kTol), c.edge);
        EXPECT_EQ(PrintAreaInfo::InInner(kArea, p, kTol), c.inner);
    }
    // Every zone shows its cursor; outside the area the tool's own.
    const char* expected[] = {"printarea", "scalehndx", "scalehndy", "scalehndu", "hand", "scalehndd", "printareago"};
    for (int16_t zone = 0; zone <= 6; ++zone)
        EXPECT_STREQ(PrintAreaTool::CursorName(PrintAreaTool::CursorForZone(zone)), expected[zone]) << zone;
}

TEST(PrintAreaZones, HandlesMoveTheirEdgesAndShiftSquaresAboutTheOldCentre) {
    const struct {
        const char* label;
        int16_t code;
        double dx, dy;
        bool square;
        FixedRect expected;
    } cases[] = {
        {"bottom-left corner", 1, -10, -20, false, {F(90), F(80), F(300), F(200)}},
        {"top-right corner", 6, 15, 5, false, {F(100), F(100), F(315), F(205)}},
        {"bottom-middle moves y0 only", 2, 50, 30, false, {F(100), F(130), F(300), F(200)}},
        {"right-middle moves x1 only", 8, -40, 70, false, {F(100), F(100), F(260), F(200)}},
        {"dragged past the other edge: normalised", 7, 250, 0, false, {F(300), F(100), F(350), F(200)}},
        // Shift: the left-middle handle makes the height the new width,
        // centred on the old centre y (150).
        {"Shift left-middle", 7, 20, 0, true, {F(120), F(60), F(300), F(240)}},
        {"Shift top-middle", 5, 0, 50, true, {F(125), F(100), F(275), F(250)}},
        // Corners: the smaller side grows to the larger by the dragged edge.
        {"Shift bottom-left", 1, 0, 0, true, {F(100), F(0), F(300), F(200)}},
        {"Shift top-right taller", 6, -150, 0, true, {F(100), F(100), F(200), F(200)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const FixedPoint anchor{F(200), F(150)};
        const FixedRect r = PrintAreaInfo::ResizeByHandle(kArea, anchor, c.code,
                                                          FixedPoint{anchor.x + F(c.dx), anchor.y + F(c.dy)}, c.square);
        EXPECT_EQ(D(r.x0), D(c.expected.x0));
        EXPECT_EQ(D(r.y0), D(c.expected.y0));
        EXPECT_EQ(D(r.x1), D(c.expected.x1));
        EXPECT_EQ(D(r.y1), D(c.expected.y1));
    }
}

TEST(PrintAreaZones, ADragSpansTheAreaAndShiftMakesASquareInTheDragsDirections) {
    const FixedPoint press{F(50), F(50)};
    const struct {
        double x, y;
        bool square;
        FixedRect expected;
    } cases[] = {
        {150, 80, false, {F(50), F(50), F(150), F(80)}},
        {10, 20, false, {F(10), F(20), F(50), F(50)}},
        {150, 80, true, {F(50), F(50), F(150), F(150)}},
        {20, -100, true, {F(-100), F(-100), F(50), F(50)}},
        {50, 50, true, {F(50), F(50), F(50), F(50)}},
    };
    for (const auto& c : cases) {
        const FixedRect r = PrintAreaInfo::AreaFromDrag(press, FixedPoint{F(c.x), F(c.y)}, c.square);
        EXPECT_EQ(V(r), V(c.expected)) << c.x << ", " << c.y << (c.square ? " square" : "");
    }
}

// The jobs the tool printed.
std::vector<std::string>& Jobs() {
    static std::vector<std::string> jobs;
    return jobs;
}
bool CaptureJob(DocMan*, const std::string&, const std::string& postscript) {
    Jobs().push_back(postscript);
    return true;
}

class PrintAreaToolTest : public FilledShapesTest {
protected:
    PrintAreaToolTest() : FilledShapesTest(0, 0, 0, 65535) {}
    void SetUp() override {
        FilledShapesTest::SetUp();
        Jobs().clear();
        SetPrintJobSink(CaptureJob);
        doc->SetValue("ActiveView", view.get());
        previous = ObjectCast<Tool>(GetToolForCommand(623));
        SetSelectedTool(previous);
        tool = ObjectCast<PrintAreaTool>(GetToolForCommand(801));
        ASSERT_NE(tool, nullptr);
        SetSelectedTool(tool);
        doc->SetValue("ActiveTool", tool);
        // One document unit a pixel: the pick tolerance is 3 units.
        ASSERT_EQ(view->GetPixelSize(), kFixedOne);
    }
    void TearDown() override {
        // The board holds the view, which holds the document.
        doc->SetValue("ActiveView", nullptr);
        doc->SetValue("ActiveTool", nullptr);
        SetPrintJobSink(nullptr);
        FilledShapesTest::TearDown();
    }
    FixedRect Area() {
        FixedRect r{};
        doc->GetPrintArea(&r, true);
        return r;
    }
    void SetArea(FixedRect r) { doc->GetPrintArea(&r, false); }
    Tool* previous = nullptr;
    PrintAreaTool* tool = nullptr;
};

TEST_F(PrintAreaToolTest, PressesOutsideInsideOnEdgesAndHandlesDoWhatTheZoneSays) {
    const struct {
        const char* label;
        std::vector<FixedPoint> drag;
        uint16_t keys;
        FixedRect expected;
        size_t jobs;
    } cases[] = {
        {"a click outside removes the area", {{F(20), F(20)}}, 0, {0, 0, 0, 0}, 0},
        {"a drag outside draws a new one", {{F(20), F(20)}, {F(40), F(30)}, {F(60), F(50)}}, 0,
         {F(20), F(20), F(60), F(50)}, 0},
        {"a Shift drag draws a square", {{F(20), F(20)}, {F(60), F(30)}}, kModShift, {F(20), F(20), F(60), F(60)}, 0},
        {"zero width is stored as is", {{F(20), F(20)}, {F(20), F(90)}}, 0, {F(20), F(20), F(20), F(90)}, 0},
        {"the edge moves the area", {{F(101), F(125)}, {F(121), F(135)}}, 0, {F(120), F(110), F(320), F(210)}, 0},
        {"a handle resizes it", {{F(300), F(200)}, {F(320), F(230)}}, 0, {F(100), F(100), F(320), F(230)}, 0},
        {"Shift on the left-middle handle keeps a square on the old centre", {{F(100), F(150)}, {F(120), F(150)}},
         kModShift, {F(120), F(60), F(300), F(240)}, 0},
        {"a press inside released outside does nothing", {{F(150), F(150)}, {F(400), F(400)}}, 0, kArea, 0},
        {"a click inside prints", {{F(150), F(150)}}, 0, kArea, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Jobs().clear();
        SetSelectedTool(previous);
        GetToolForCommand(801);
        SetSelectedTool(tool);
        SetArea(kArea);
        Path* p = NewFilledPath(150, 150, 160, 160);
        Add(p);
        Select({p});
        Drag(tool, c.drag, c.keys);
        EXPECT_EQ(V(Area()), V(c.expected));
        EXPECT_EQ(Jobs().size(), c.jobs);
        EXPECT_EQ(tool->GetMode(), PrintAreaTool::kNewArea) << "the mode is cleared at the release";
        if (c.jobs) {
            // Printing gives the selection back to the tool used before.
            EXPECT_EQ(GetSelectedTool(), previous);
            EXPECT_EQ(ObjectCast<MString>(doc->GetValue("DoingPrintArea")), MStringFromBool(false));
        } else {
            EXPECT_EQ(GetSelectedTool(), tool);
        }
        if ((c.drag.size() > 1 || c.jobs) && c.drag.back().x != F(400)) {
            EXPECT_TRUE(Selected().empty()) << "the selection is emptied";
        }
    }
}

TEST_F(PrintAreaToolTest, TheFeedbackFollowsTheDragAndTheCursorTheZone) {
    SetArea(kArea);
    app->keyWord = 0;
    tool->TrackBegin(F(101), F(125), doc.get(), 1, view.get());
    EXPECT_EQ(tool->GetMode(), PrintAreaTool::kMoveArea);
    tool->TrackMove(F(111), F(120), doc.get());
    EXPECT_EQ(V(tool->PendingArea(doc.get())), V(FixedRect{F(110), F(95), F(310), F(195)}));
    EXPECT_EQ(V(Area()), V(kArea)) << "nothing is stored before the release";
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    EXPECT_EQ(V(Area()), V(FixedRect{F(110), F(95), F(310), F(195)}));
    // Hovering names the zone under the pointer.
    const struct {
        double x, y;
        const char* cursor;
    } hovers[] = {{200, 150, "printareago"}, {110, 95, "scalehndd"}, {150, 195, "hand"}, {500, 500, "printarea"}};
    for (const auto& h : hovers) {
        tool->Hover(F(h.x), F(h.y), doc.get(), view.get(), nullptr);
        MCursor* expected = tool->GetNamedCursor(
            [&] {
                for (int16_t i = 0; i < PrintAreaTool::kCursorCount; ++i)
                    if (std::string(PrintAreaTool::CursorName(i)) == h.cursor)
                        return i;
                return int16_t{0};
            }());
        if (expected) {
            EXPECT_EQ(tool->GetDefaultCursor(), expected) << h.cursor;
        }
    }
}

TEST_F(PrintAreaToolTest, ThePrintedJobMarksOnlyInsideTheArea) {
    // Two squares: one across the area's left edge, one outside it.
    Add(NewFilledPath(50, 120, 150, 180));
    Add(NewFilledPath(400, 400, 450, 450));
    SetArea(kArea);
    Click(tool, FixedPoint{F(200), F(150)});
    ASSERT_EQ(Jobs().size(), 1u);
    const test::GhostscriptBox box = test::RunGhostscriptBBox(Jobs()[0]);
    ASSERT_TRUE(box.ok) << box.messages << Jobs()[0];
    ASSERT_TRUE(box.marked);
    EXPECT_NEAR(box.x0, 100, 1);
    EXPECT_NEAR(box.x1, 150, 1);
    EXPECT_NEAR(box.y0, 120, 1);
    EXPECT_NEAR(box.y1, 180, 1);
    EXPECT_NE(Jobs()[0].find("%%BoundingBox: 100 100 300 200"), std::string::npos);
    // Without a sink the print fails and the tool stays.
    SetPrintJobSink(nullptr);
    SetSelectedTool(previous);
    GetToolForCommand(801);
    SetSelectedTool(tool);
    Click(tool, FixedPoint{F(200), F(150)});
    EXPECT_EQ(GetSelectedTool(), tool);
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(PrintAreaToolTest, ADragKeepsTheRecordsPointsAndWritesItsBytes) {
    // The three points of the record are the document's: a drag keeps them.
    SetArea(kArea);
    FixedPoint pair{F(7), F(-2.5)};
    doc->AccessPrintAreaPairB(&pair, false);
    Drag(tool, {{F(300), F(100)}, {F(310), F(90)}});
    Data* data = ObjectCast<Data>(doc->GetDocPropValue("PrintAreaInfo"));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetByteCount(), 44);
    uint8_t bytes[44];
    data->ReadBytes(0, 44, bytes);
    // Little-endian 16.16: the area, the length, then the three points.
    std::vector<uint8_t> expected;
    for (int32_t v : {F(100), F(90), F(310), F(200), int32_t{44}, -F(1), -F(1), F(7), F(-2.5), -F(1), -F(1)})
        for (int32_t i = 0; i < 4; ++i)
            expected.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 44), expected);
}

TEST_F(PrintAreaToolTest, TheInspectorPageIsOfferedOnlyForANonEmptyArea) {
    const struct {
        FixedRect area;
        int32_t page;
    } cases[] = {{kArea, 512}, {{0, 0, 0, 0}, 0}, {{F(10), F(10), F(10), F(50)}, 0}, {{F(10), F(60), F(50), F(50)}, 0}};
    for (const auto& c : cases) {
        SetArea(c.area);
        EXPECT_EQ(tool->GetInspectorPageId(), c.page);
    }
}

}  // namespace
}  // namespace iw::tooltest
