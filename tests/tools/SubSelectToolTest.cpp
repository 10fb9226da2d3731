// The subselect tool: the point cursor within 3 units of a point of a
// selected path (or of a selected clip group's first member) at every
// zoom, clicks that reach the members of a selected group, marquees that
// reach inside groups.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "support/DocumentBuilders.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/SubSelectTool.h"

namespace iw::tooltest {
namespace {

class SubSelectToolTest : public FilledShapesTest {
protected:
    SubSelectToolTest() : FilledShapesTest(65535, 0, 0, 0) {}

    SubSelectTool* Sub() { return GetSubSelectToolInstance(); }
    // The cursor after a hover at (x, y) with the zoom.
    MCursor* HoverAt(double x, double y, double zoom) {
        link->SetOrigin(FixedPoint{F(-100), F(-100)}, F(zoom));
        Sub()->Hover(F(x), F(y), doc.get(), view.get(), nullptr);
        return Sub()->GetCursor();
    }

};

TEST_F(SubSelectToolTest, ThePointCursorShowsNearAPointOfASelectedPathAtEveryZoom) {
    Path* selected = NewFilledPath(10, 10, 60, 60);
    Add(selected);
    Path* other = NewFilledPath(200, 10, 260, 60);
    Add(other);
    Path* clipPath = NewFilledPath(100, 100, 150, 150);
    Element* clip = GroupOf({clipPath, NewFilledPath(110, 110, 120, 120)}, true);
    Select({selected, clip});
    ASSERT_NE(Sub()->GetPointCursor(), nullptr);
    ASSERT_NE(Sub()->GetSubselectCursor(), nullptr);
    const struct {
        const char* label;
        double x, y;
        bool point;
    } cases[] = {
        {"on a point of the selected path", 10, 10, true},
        {"2.9 away on both axes", 62.9, 57.1, true},
        {"3.1 away on one axis", 63.1, 60, false},
        {"a point of an unselected path", 200, 10, false},
        {"the first member of a selected clip group", 150, 100, true},
        {"inside the path, far from its points", 35, 35, false},
    };
    for (const double zoom : {0.25, 1.0, 4.0, 16.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.label << " at zoom " << zoom);
            MCursor* cursor = HoverAt(c.x, c.y, zoom);
            EXPECT_EQ(cursor, c.point ? Sub()->GetPointCursor() : Sub()->GetSubselectCursor());
        }
    }
    // Locked paths are skipped.
    selected->SetLocked(true);
    EXPECT_EQ(HoverAt(10, 10, 1.0), Sub()->GetSubselectCursor());
}

TEST_F(SubSelectToolTest, AClickOnAMemberOfASelectedGroupSelectsTheMember) {
    Path* left = NewFilledPath(10, 10, 40, 40);
    Path* right = NewFilledPath(60, 10, 90, 40);
    Element* group = GroupOf({left, right}, false);
    Select({group});
    doc->SetValue("CurrentTool", Sub());
    Click(Sub(), {F(75), F(25)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{right}));
    // With the pointer the same click takes the whole group.
    Click(GetSelectToolInstance(), {F(25), F(25)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{group}));
}

TEST_F(SubSelectToolTest, AMarqueeReachesThePointsInsideGroups) {
    Path* left = NewFilledPath(10, 10, 40, 40);
    Path* right = NewFilledPath(60, 10, 90, 40);
    Element* group = GroupOf({left, right}, false);
    doc->SetValue("CurrentTool", Sub());
    // The marquee is tracked by the shared select tool, which reads the
    // current tool.
    Tool* tracker = Drag(Sub(), {{F(50), F(0)}, {F(100), F(50)}});
    EXPECT_EQ(tracker, GetSelectToolInstance());
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{right}));
    EXPECT_EQ(right->CountSelectedPoints(), 4);
    EXPECT_FALSE(SelectedSet().count(group));
    // The pointer's marquee over the same box takes nothing: the group is
    // not inside it.
    doc->SetValue("CurrentTool", GetSelectToolInstance());
    Drag(GetSelectToolInstance(), {{F(50), F(0)}, {F(100), F(50)}});
    EXPECT_TRUE(Selected().empty());
}

TEST_F(SubSelectToolTest, TheSubselectToolIsASingletonWithItsCommand) {
    EXPECT_EQ(GetToolForCommand(802), Sub());
    EXPECT_EQ(Sub()->GetToolCmdId(), 802);
    EXPECT_TRUE(Sub()->IsKindOf(classid::kSelectTool));
    EXPECT_TRUE(Sub()->IsSubselect());
    EXPECT_EQ(Sub()->GetDefaultCursor(), Sub()->GetSubselectCursor());
    OPtr<SubSelectTool> other(NewObject<SubSelectTool>());
    EXPECT_EQ(other->Init(classid::kSubSelectTool), Sub());
}

}  // namespace
}  // namespace iw::tooltest
