// The custom-view command: adding one view or several at their own places,
// removing and changing views, and undo and redo restoring every value and
// the name; each run announces "CustomViewsChanged".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/ViewCmd.h"
#include "Core/Db/CustomViews.h"

namespace iw {
namespace viewcmdtest {

// Fixed values carry 16 fraction bits, so F(0.5) is 32768 and F(7.25) is 475136. The cast drops
// what lies below 1/65536; the values used here are whole multiples of it, so the text comparisons
// can be exact.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// gtest builds a new fixture for each test, and with it a new document, so views added by one test
// do not reach the next. TearDown destroys the document before it resets the runtime, so the
// document's destructor does not run against a runtime already reset.
class ViewCommand : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        doc.reset();
        Runtime::Get().Reset();
    }

    // Reads the views in list order, so comparing two results checks position as well as content.
    // The cast relies on each entry being an MString, and a null list reads the same as an empty
    // one.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        MList* list = doc->AccessBlock()->GetCustomViews();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.emplace_back(static_cast<MString*>(list->At(i))->GetText());
        return out;
    }
    // For a change, name is the new name and secondName the one the view has now, as in "New
    // name", "Old name". Without a second argument secondName keeps its default.
    static ViewEditRecord Rec(int32_t op, int32_t mode, double zoom, double x, double y, const char* name,
                              const char* second = nullptr) {
        ViewEditRecord r;
        r.operation = op;
        r.drawMode = mode;
        r.zoom = F(zoom);
        r.x = F(x);
        r.y = F(y);
        r.name = NewMString(name);
        if (second)
            r.secondName = NewMString(second);
        return r;
    }
    // Clears the value after reading it, so a later call reports only what was announced since
    // this one. The comparison is with the shared yes object itself.
    bool Announced() {
        const bool yes = doc->FindValue("CustomViewsChanged") == SharedYes();
        doc->SetValue("CustomViewsChanged", SharedNo());
        return yes;
    }

    std::unique_ptr<DocMan> doc = std::make_unique<DocMan>();
};

// Index -1 appends, which is why A comes out before B. Announced() follows each step and resets
// the value, so Do, Undo and Redo must each announce on their own.
TEST_F(ViewCommand, OneAddAppendsAndUndoRemovesIt) {
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 2, F(1), 0, 0, "A"));
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 2, F(1), 0, 0, "B"));
    ViewEditRecord r = Rec(kViewEditAdd, 3, 2, 10, 20, "New");
    OPtr<ViewCmd> cmd(ViewCmd::Create(doc.get(), nullptr, &r, 1));
    cmd->Do();
    EXPECT_TRUE(Announced());
    const std::vector<std::string> after{"P 1.000000 0.000000 0.000000 A", "P 1.000000 0.000000 0.000000 B",
                                         "P 2.000000 10.000000 20.000000 New"};
    EXPECT_EQ(Texts(), after) << "mode 3 is written with the letter P, at the end";
    cmd->Undo();
    EXPECT_TRUE(Announced());
    EXPECT_EQ(Texts().size(), 2u);
    cmd->Redo();
    EXPECT_TRUE(Announced());
    EXPECT_EQ(Texts(), after);
}

TEST_F(ViewCommand, SeveralRecordsGoToTheirOwnIndexes) {
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 0, F(1), 0, 0, "Kept"));
    // Deleting two of three views in an editor and undoing puts them back
    // where they stood.
    ASSERT_TRUE(AddCustomView(doc.get(), 0, 1, F(4), F(1), F(1), "First"));
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 9, F(8), F(2), F(2), "Last"));
    const std::vector<std::string> before = Texts();
    std::vector<ViewEditRecord> recs;
    // Removing "First" moves "Last" from index 2 to 1 before its own record is run. Undo has to
    // bring back the original places, with "Kept" in the middle again.
    recs.push_back(Rec(kViewEditRemove, 1, 4, 1, 1, "First"));
    // This change repeats the mode, zoom, centre and name the view already has, so "Kept" must
    // come through Do unaltered between the two removals.
    recs.push_back(Rec(kViewEditChange, 0, 1, 0, 0, "Kept", "Kept"));
    recs.push_back(Rec(kViewEditRemove, 9, 8, 2, 2, "Last"));
    OPtr<ViewCmd> cmd(ViewCmd::Create(doc.get(), nullptr, recs.data(), int32_t(recs.size())));
    cmd->Do();
    EXPECT_EQ(Texts(), std::vector<std::string>{"K 1.000000 0.000000 0.000000 Kept"});
    cmd->Undo();
    EXPECT_EQ(Texts(), before);
    cmd->Redo();
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(ViewCommand, AChangeUndoesAndRedoesEveryValueAndTheName) {
    // The change replaces mode, zoom, both coordinates and the name at once, so a value that Undo
    // forgot would show in the text. The second Undo shows that Redo leaves the command able to go
    // back again.
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 0, F(0.5), F(-3), F(7.25), "Old name"));
    ViewEditRecord r = Rec(kViewEditChange, 8, 16, 100, 200, "New name", "Old name");
    OPtr<ViewCmd> cmd(ViewCmd::Create(doc.get(), nullptr, &r, 1));
    cmd->Do();
    const std::vector<std::string> changed{"A 16.000000 100.000000 200.000000 New name"};
    const std::vector<std::string> original{"K 0.500000 -3.000000 7.250000 Old name"};
    EXPECT_EQ(Texts(), changed);
    cmd->Undo();
    EXPECT_EQ(Texts(), original);
    cmd->Redo();
    EXPECT_EQ(Texts(), changed);
    cmd->Undo();
    EXPECT_EQ(Texts(), original);
    EXPECT_TRUE(Announced());
}

TEST_F(ViewCommand, TheCommandHoldsItsOwnNamesAndKeepsSecondNamesOnlyForChanges) {
    ViewEditRecord add = Rec(kViewEditAdd, 2, 1, 0, 0, "X", "ignored");
    OPtr<ViewCmd> cmd(ViewCmd::Create(doc.get(), nullptr, &add, 1));
    // Lets go of the caller's name before Do, so "X" can reach the document only if the command
    // has its own hold on the string.
    add.name.reset();
    ASSERT_EQ(cmd->GetRecords().size(), 1u);
    EXPECT_EQ(cmd->GetRecords()[0].secondName.get(), nullptr);
    cmd->Do();
    EXPECT_EQ(Texts(), std::vector<std::string>{"P 1.000000 0.000000 0.000000 X"});
}

// A command is empty when running it would leave every view as it is: the
// custom-views editor closed with OK then runs nothing.
TEST_F(ViewCommand, OnlyCommandsThatAlterAViewAreNotEmpty) {
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 0, F(0.5), F(-3), F(7.25), "Plan"));
    ASSERT_TRUE(AddCustomView(doc.get(), -1, 2, F(2), F(10), F(20), "Detail"));
    struct Case {
        const char* label;
        std::vector<ViewEditRecord> records;
        bool empty;
    };
    // These two records repeat the stored views exactly. The change cases below each alter one
    // value of one of them, such as y from 20 to 21, so a comparison that skipped a field would
    // fail under its own label.
    const ViewEditRecord plan = Rec(kViewEditChange, 0, 0.5, -3, 7.25, "Plan", "Plan");
    const ViewEditRecord detail = Rec(kViewEditChange, 2, 2, 10, 20, "Detail", "Detail");
    const Case cases[] = {
        {"no records", {}, true},
        {"every view kept", {plan, detail}, true},
        {"a view renamed", {plan, Rec(kViewEditChange, 2, 2, 10, 20, "Close-up", "Detail")}, false},
        {"a zoom changed", {Rec(kViewEditChange, 0, 1, -3, 7.25, "Plan", "Plan"), detail}, false},
        {"a centre moved", {plan, Rec(kViewEditChange, 2, 2, 10, 21, "Detail", "Detail")}, false},
        {"a draw mode changed", {Rec(kViewEditChange, 1, 0.5, -3, 7.25, "Plan", "Plan"), detail}, false},
        {"a view deleted", {plan, Rec(kViewEditRemove, 2, 2, 10, 20, "Detail")}, false},
        {"a view added", {Rec(kViewEditAdd, 0, 1, 0, 0, "New")}, false},
        {"a change of a view the document lacks", {Rec(kViewEditChange, 0, 1, 0, 0, "Gone", "Gone")}, false},
    };
    const std::vector<std::string> before = Texts();
    // No command is run here, so all cases are judged against the same two views. If IsEmpty
    // altered the document, the later cases would be measured against the wrong state.
    for (const Case& c : cases) {
        OPtr<ViewCmd> cmd(ViewCmd::Create(doc.get(), nullptr, c.records.data(), int32_t(c.records.size())));
        EXPECT_EQ(cmd->IsEmpty(), c.empty) << c.label;
        EXPECT_EQ(Texts(), before) << c.label << ": asking changes nothing";
    }
}

}  // namespace viewcmdtest
}  // namespace iw
