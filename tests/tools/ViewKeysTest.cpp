// The document view's keys that act on the selection and the selected
// tool: 95 and 96 give subselected members' places to their groups, Escape
// leaves the print-area tool for the tool used before it.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "Win/View/GrafViewAide.h"
#include "support/DocumentBuilders.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/PrintAreaTool.h"

namespace iw::tooltest {
namespace {

class ViewKeysTest : public FilledShapesTest {
protected:
    ViewKeysTest() : FilledShapesTest(0, 65535, 0, 0) {}

    // The print-area tool chosen while `before` was the selected tool, and
    // made the document's active tool.
    PrintAreaTool* ChoosePrintAreaTool(Object* before) {
        SetSelectedTool(before);
        auto* tool = ObjectCast<PrintAreaTool>(GetToolForCommand(801));
        if (!tool)
            return nullptr;
        SetSelectedTool(tool);
        doc->SetValue("ActiveTool", tool);
        return tool;
    }
    void SetPrintArea(FixedRect area) { doc->GetPrintArea(&area, false); }

};

TEST_F(ViewKeysTest, BothSelectParentKeysGiveSubselectedMembersPlacesToTheirGroups) {
    for (const int32_t key : {kSelectParentsKey, kSelectParentGroupKey}) {
        SCOPED_TRACE(key);
        Path* left = NewFilledPath(10, 10, 40, 40);
        Path* right = NewFilledPath(60, 10, 90, 40);
        Element* group = GroupOf({left, right}, false);
        Path* alone = NewFilledPath(200, 10, 240, 40);
        Add(alone);
        Path* inner = NewFilledPath(300, 10, 340, 40);
        Element* outer = GroupOf({GroupOf({inner}, false), NewFilledPath(350, 10, 360, 20)}, false);
        Element* middle = static_cast<Element*>(inner->GetParent());
        Select({right, alone, inner});
        view->Key(key);
        // The member gives way to its group; a top-level element stays.
        EXPECT_EQ(SelectedSet(), (std::set<Element*>{group, alone, middle}));
        // Once more: the nested group gives way to the group around it.
        view->Key(key);
        EXPECT_EQ(SelectedSet(), (std::set<Element*>{group, alone, outer}));
        // Nothing left to climb: the selection stays.
        view->Key(key);
        EXPECT_EQ(SelectedSet(), (std::set<Element*>{group, alone, outer}));
        doc->SelectAllOrNone(false);
    }
}

TEST_F(ViewKeysTest, ASelectParentKeyOnAClipGroupMemberSelectsTheOtherMembersFirst) {
    Path* clipPath = NewFilledPath(10, 10, 100, 100);
    Path* a = NewFilledPath(20, 20, 30, 30);
    Path* b = NewFilledPath(50, 50, 60, 60);
    Element* clip = GroupOf({clipPath, a, b}, true);
    Select({a});
    view->Key(kSelectParentsKey);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a, b}));
    view->Key(kSelectParentsKey);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{clip}));
}

TEST_F(ViewKeysTest, EscapeLeavesThePrintAreaToolForTheToolUsedBeforeIt) {
    Tool* rect = ObjectCast<Tool>(GetToolForCommand(623));
    ASSERT_NE(rect, nullptr);
    const struct {
        const char* label;
        FixedRect area;
        bool returns;
    } cases[] = {
        {"with a print area", {F(0), F(0), F(200), F(100)}, true},
        {"without a print area", {0, 0, 0, 0}, false},
        {"with an area of no width", {F(50), F(0), F(50), F(100)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Path* p = NewFilledPath(10, 10, 40, 40);
        Add(p);
        PrintAreaTool* tool = ChoosePrintAreaTool(rect);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetPreviousTool(), rect);
        SetPrintArea(c.area);
        Select({p});
        view->Key(kEscapeKey);
        if (c.returns) {
            EXPECT_EQ(GetSelectedTool(), rect);
            EXPECT_EQ(tool->GetPreviousTool(), nullptr) << "the previous tool is forgotten";
            EXPECT_TRUE(Selected().empty()) << "everything deselected";
        } else {
            EXPECT_EQ(GetSelectedTool(), tool);
            EXPECT_EQ(Selected().size(), 1u);
        }
        doc->SetValue("ActiveTool", nullptr);
    }
}

TEST_F(ViewKeysTest, ThePrintAreaToolNeverRecordsItselfAsTheToolToReturnTo) {
    Tool* oval = ObjectCast<Tool>(GetToolForCommand(625));
    PrintAreaTool* tool = ChoosePrintAreaTool(oval);
    ASSERT_NE(tool, nullptr);
    // Choosing it again while it is selected keeps the oval tool.
    EXPECT_EQ(GetToolForCommand(801), tool);
    EXPECT_EQ(tool->GetPreviousTool(), oval);
    EXPECT_EQ(tool->GetToolCmdId(), 801);
    EXPECT_TRUE(tool->IsKindOf(classid::kPrintAreaTool));
    // Without a recorded tool the return only deselects.
    tool->ReturnToPreviousTool(doc.get());
    tool->ReturnToPreviousTool(doc.get());
    EXPECT_EQ(GetSelectedTool(), oval);
    // No document: no failure.
    ChoosePrintAreaTool(oval);
    tool->ReturnToPreviousTool(nullptr);
    EXPECT_EQ(GetSelectedTool(), oval);
}

}  // namespace
}  // namespace iw::tooltest
