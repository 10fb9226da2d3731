// The run-around watcher of a document: which elements enter a text
// column's wrap-object list as they are put in front of it, behind it,
// inside it or near it, what the transform command and the watching switch
// do, and which elements are candidates at all.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/composition/RunArndWatcher.h"

namespace iw::run_arnd_watcher_test {
namespace {

using testlit::F;

class RunArndWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        SetRunAroundWatching(true);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    TextColumn* Column(double x, double y, double w, double h, int16_t index = kAppendIndex) {
        OPtr<TextColumn> c;
        {
            CurrentDocContextScope scope(doc.get());
            OPtr<TString> text(NewTStringFromWide(nullptr, u"words", 5));
            c = NewTextColumn(nullptr, text.get(), F(h), F(w), 0, 1, F(x), F(y + h));
        }
        doc->InsertElement(c.get(), layer, index);
        return c.get();
    }
    // A rectangle with a run-around record of the standoff on every side.
    Path* Obstacle(double x, double y, double w, double h, double standoff, Element* parent = nullptr,
                   int16_t index = kAppendIndex) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
            OPtr<VMpObj> record(NewObject<VMpObj>());
            for (TagId id : {6972, 6980, 6988, 6964})
                PutTagFixed(record.get(), id, DoubleToFixed(standoff));
            PutTagObject(p.get(), tag::kRunaround, record.get());
        }
        doc->InsertElement(p.get(), parent ? parent : layer, index);
        return p.get();
    }
    static int32_t Listed(TextColumn* c) { return c->WrapObjects() ? c->WrapObjects()->Count() : 0; }
    static bool Holds(TextColumn* c, Element* e) { return c->WrapObjects() && c->WrapObjects()->IndexOf(e) >= 0; }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
};

TEST_F(RunArndWatcherTest, ANewDocumentWatchesFirst) {
    auto* watchers = ObjectCast<MList>(doc->GetValue("Watchers"));
    ASSERT_NE(watchers, nullptr);
    ASSERT_GE(watchers->Count(), 1);
    EXPECT_TRUE(watchers->At(0)->IsClass(classid::kRunArndWatcher));
}

TEST_F(RunArndWatcherTest, InFrontOverlappingEntersBehindDoesNot) {
    TextColumn* column = Column(0, 0, 200, 100);
    // Put in front and overlapping: enters, and the column is recomposed
    // after the change.
    Path* front = Obstacle(50, 20, 40, 40, 6);
    EXPECT_TRUE(Holds(column, front));
    // The column was queued: the document's update recomposes it, building
    // its wrap polygons.
    doc->UpdateAfterChange(false, false);
    ASSERT_NE(column->WrapShapes(), nullptr);
    EXPECT_EQ(column->WrapShapes()->size(), 1u);
    // Put behind the column: stays off.
    Path* behind = Obstacle(120, 20, 40, 40, 6, nullptr, 0);
    EXPECT_FALSE(Holds(column, behind));
    // In front but far away: stays off.
    Path* far = Obstacle(500, 500, 10, 10, 6);
    EXPECT_FALSE(Holds(column, far));
    EXPECT_EQ(Listed(column), 1);
    // Taken out: leaves the list.
    doc->RemoveElement(front, true, true);
    EXPECT_FALSE(Holds(column, front));
}

TEST_F(RunArndWatcherTest, StandoffsReachAColumnWhenTheObjectIsAddedNotWhenTheColumnIs) {
    TextColumn* column = Column(0, 0, 100, 100);
    // 5 points right of the column, with a standoff of 10.
    Path* near = Obstacle(105, 20, 20, 20, 10);
    EXPECT_TRUE(Holds(column, near));
    // A column added behind an object whose plain box misses it: its own
    // box is searched, the object stays off.
    Path* other = Obstacle(305, 20, 20, 20, 10);
    TextColumn* second = Column(200, 0, 100, 100, 0);
    EXPECT_FALSE(Holds(second, other));
    // An object overlapping it, in front of it, does enter when the column
    // is added behind it.
    Path* over = Obstacle(250, 20, 20, 20, 0);
    TextColumn* third = Column(200, 0, 100, 100, 0);
    EXPECT_TRUE(Holds(third, over));
    EXPECT_FALSE(Holds(third, other));
}

TEST_F(RunArndWatcherTest, WithWatchingOffNothingChanges) {
    TextColumn* column = Column(0, 0, 200, 100);
    SetRunAroundWatching(false);
    Path* front = Obstacle(50, 20, 40, 40, 6);
    EXPECT_FALSE(Holds(column, front));
    SetRunAroundWatching(true);
    Path* later = Obstacle(100, 20, 40, 40, 6);
    EXPECT_TRUE(Holds(column, later));
    SetRunAroundWatching(false);
    doc->RemoveElement(later, true, true);
    EXPECT_TRUE(Holds(column, later));
}

TEST_F(RunArndWatcherTest, MovingAnObjectLeavesTheOldColumnAndJoinsTheNew) {
    TextColumn* left = Column(0, 0, 100, 100);
    TextColumn* right = Column(300, 0, 100, 100);
    Path* mover = Obstacle(20, 20, 30, 30, 0);
    EXPECT_TRUE(Holds(left, mover));
    EXPECT_FALSE(Holds(right, mover));
    OPtr<List> selection(NewList(classid::kElement));
    selection->Append(mover);
    doc->SetSelection(selection.get(), false);
    TransformRecord record;
    MtxSetTranslate(record.matrix, F(300), 0);
    RunTransformCmd(doc.get(), GetCommandName(47), record, nullptr, nullptr, false);
    Element* moved = mover;
    EXPECT_EQ(Listed(left), 0);
    EXPECT_TRUE(Holds(right, moved));
}

TEST_F(RunArndWatcherTest, CandidatesAndADocumentWithoutRunaround) {
    EXPECT_FALSE(AnyRunAround(doc.get()));
    TextColumn* column = Column(0, 0, 200, 100);
    EXPECT_EQ(Listed(column), 0);
    EXPECT_FALSE(GetTagBool(column, tag::kRecompose));
    // A text object is always a candidate, a plain path only with a record,
    // a group or a part of a composite path never.
    EXPECT_TRUE(WrapCandidateFilter(column));
    OPtr<Path> plain;
    OPtr<Group> group;
    {
        CurrentDocContextScope scope(doc.get());
        plain = NewRectPath(FixedRect{0, 0, F(1), F(1)});
        group = NewGroup();
    }
    EXPECT_FALSE(WrapCandidateFilter(plain.get()));
    OPtr<VMpObj> record(NewObject<VMpObj>());
    PutTagObject(plain.get(), tag::kRunaround, record.get());
    EXPECT_TRUE(WrapCandidateFilter(plain.get()));
    PutTagObject(group.get(), tag::kRunaround, record.get());
    EXPECT_FALSE(WrapCandidateFilter(group.get()));
    EXPECT_FALSE(WrapCandidateFilter(nullptr));
    // The search rectangle grows by the standoffs.
    Path* p = Obstacle(10, 10, 10, 10, 4);
    const FixedRect r = WrapSearchRect(p);
    EXPECT_LE(r.x0, F(6));
    EXPECT_GE(r.x1, F(24));
    EXPECT_TRUE(AnyRunAround(doc.get()));
}


// The stacking commands change what lies in front of a column without
// moving anything: the object sent behind the column leaves its list, sent
// to the front it enters again. Grouping keeps a member that ends up in
// front of the column on its list, and puts there one that was behind it.
TEST_F(RunArndWatcherTest, StackingAndGroupingCommandsReachTheLists) {
    TextColumn* column = Column(0, 0, 200, 100);
    Path* front = Obstacle(50, 20, 40, 40, 6);
    ASSERT_TRUE(Holds(column, front));
    auto select = [&](std::initializer_list<Element*> elements) {
        OPtr<List> selection(NewList(classid::kElement));
        for (Element* e : elements)
            selection->Append(e);
        doc->SetSelection(selection.get(), false);
    };
    select({front});
    RunArrangeCmd(doc.get(), GetCommandName(29), ArrangeCmd::kToBack);
    ASSERT_EQ(layer->GetElem(0), front);
    EXPECT_FALSE(Holds(column, front));
    select({front});
    RunArrangeCmd(doc.get(), GetCommandName(28), ArrangeCmd::kToFront);
    EXPECT_TRUE(Holds(column, front));
    // The column brought in front of the object loses it.
    select({column});
    RunArrangeCmd(doc.get(), GetCommandName(28), ArrangeCmd::kToFront);
    EXPECT_FALSE(Holds(column, front));

    // Grouped with the column, in front of it inside the group.
    select({column, front});
    RunGroupOrUngroup(doc.get(), GetCommandName(34), true);
    ASSERT_TRUE(column->GetParentElement()->IsKindOf(classid::kGroup));
    ASSERT_EQ(column->GetParentElement(), front->GetParentElement());
    const bool inFront = column->GetParentElement()->IndexOfChild(front) >
                         column->GetParentElement()->IndexOfChild(column);
    EXPECT_EQ(Holds(column, front), inFront);
    doc->UpdateAfterChange(false, false);
    EXPECT_EQ(Listed(column), inFront ? 1 : 0);
}


// A two-column block with a filled circle in front of it set to run around
// with 12-point standoffs: the lines stop short of the circle on both of its
// sides; moved 165 points right by the transform command into the second
// column, the circle takes its gap with it and the lines it left run across
// again.
TEST_F(RunArndWatcherTest, TwoColumnsFlowAroundACircleThatMoves) {
    AddFixedMetricFamily("Inkwright Fixed Metric");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Inkwright Fixed Metric"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    std::u16string words;
    for (int i = 0; i < 400; ++i)
        words += u"ab ";
    OPtr<TextColumn> column;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), words.data(), static_cast<int32_t>(words.size())));
        column = NewTextColumn(nullptr, text.get(), F(200), F(150), F(20), 2, 0, F(200));
    }
    doc->InsertElement(column.get(), layer, kAppendIndex);
    OPtr<Oval> circle;
    {
        CurrentDocContextScope scope(doc.get());
        circle = NewOval(nullptr, nullptr, FixedRect{F(45), F(60), F(125), F(140)}, nullptr);
        OPtr<VMpObj> record(NewObject<VMpObj>());
        for (TagId id : {6972, 6980, 6988, 6964})
            PutTagFixed(record.get(), id, F(12));
        PutTagObject(circle.get(), tag::kRunaround, record.get());
    }
    doc->InsertElement(circle.get(), layer, kAppendIndex);
    doc->UpdateAfterChange(false, false);
    ASSERT_TRUE(Holds(column.get(), circle.get()));

    // The pieces of each line between y 90 and 110 (the circle's middle,
    // where it is nearly 80 points wide): none reaches into the circle
    // widened by its standoff, and some line has text on both sides.
    auto check = [&](double cx, const char* label) {
        SCOPED_TRACE(label);
        const LineTable* table = column->Lines();
        ASSERT_NE(table, nullptr);
        bool bothSides = false;
        for (int32_t i = 0; i < table->CountLines(); ++i) {
            LineDesc d;
            table->GetLine(i, &d);
            const double y = FixedToDouble(d.y);
            if (y < 90 || y > 110 || d.count == 0)
                continue;
            const double x0 = FixedToDouble(d.x), x1 = x0 + FixedToDouble(d.width);
            EXPECT_TRUE(x1 <= cx - 40 - 12 + 0.5 || x0 >= cx + 40 + 12 - 0.5) << "line " << i << " " << x0 << ".." << x1;
            if (i + 1 < table->CountLines()) {
                LineDesc e;
                table->GetLine(i + 1, &e);
                if (e.y == d.y && e.count > 0 && x1 <= cx && FixedToDouble(e.x) >= cx)
                    bothSides = true;
            }
        }
        EXPECT_TRUE(bothSides);
    };
    check(85, "in the first column");
    OPtr<List> selection(NewList(classid::kElement));
    selection->Append(circle.get());
    doc->SetSelection(selection.get(), false);
    TransformRecord record;
    MtxSetTranslate(record.matrix, F(165), 0);
    RunTransformCmd(doc.get(), GetCommandName(47), record, nullptr, nullptr, false);
    ASSERT_TRUE(Holds(column.get(), circle.get()));
    check(250, "moved into the second column");
    // The first column's middle lines run across its whole width again.
    const LineTable* table = column->Lines();
    bool full = false;
    for (int32_t i = 0; i < table->CountLines(); ++i) {
        LineDesc d;
        table->GetLine(i, &d);
        if (FixedToDouble(d.y) >= 90 && FixedToDouble(d.y) <= 110 && d.x == 0 && d.width == F(150))
            full = true;
    }
    EXPECT_TRUE(full);
}

// A move of many columns together with the object in front of one of them,
// undone and redone: the object stays on that column's list and off the
// others' through every step. Without any run-around object on the drawing
// the same steps leave every list empty.
TEST_F(RunArndWatcherTest, MovingManyColumnsWithTheirObjectKeepsTheLists) {
    for (const bool withObstacle : {true, false}) {
        SCOPED_TRACE(withObstacle ? "with an obstacle" : "without run-around");
        std::vector<TextColumn*> columns;
        for (int i = 0; i < 12; ++i)
            columns.push_back(Column(i * 150.0, withObstacle ? 0 : 400, 100, 100));
        Path* front = withObstacle ? Obstacle(20, 20, 30, 30, 0) : nullptr;
        OPtr<List> selection(NewList(classid::kElement));
        for (TextColumn* c : columns)
            selection->Append(c);
        if (front)
            selection->Append(front);
        doc->SetSelection(selection.get(), false);
        TransformRecord record;
        MtxSetTranslate(record.matrix, F(40), F(10));
        RunTransformCmd(doc.get(), GetCommandName(47), record, nullptr, nullptr, false);
        auto expectLists = [&](const char* step) {
            SCOPED_TRACE(step);
            for (size_t i = 0; i < columns.size(); ++i)
                EXPECT_EQ(Holds(columns[i], front), front && i == 0) << "column " << i;
            for (size_t i = 1; i < columns.size(); ++i)
                EXPECT_EQ(Listed(columns[i]), 0) << "column " << i;
        };
        expectLists("moved");
        doc->UndoCommand();
        expectLists("undone");
        doc->RedoCommand();
        expectLists("redone");
        doc->UpdateAfterChange(false, false);
        if (front) {
            // Moved away from the columns alone, the object leaves the list.
            OPtr<List> only(NewList(classid::kElement));
            only->Append(front);
            doc->SetSelection(only.get(), false);
            MtxSetTranslate(record.matrix, F(0), F(900));
            RunTransformCmd(doc.get(), GetCommandName(47), record, nullptr, nullptr, false);
            EXPECT_EQ(Listed(columns[0]), 0);
            doc->UndoCommand();
            EXPECT_TRUE(Holds(columns[0], front));
            doc->RemoveElement(front, true, true);
        }
        for (TextColumn* c : columns)
            doc->RemoveElement(c, true, true);
    }
}

}  // namespace
}  // namespace iw::run_arnd_watcher_test
