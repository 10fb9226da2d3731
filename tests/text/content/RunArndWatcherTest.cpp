// The run-around watcher of a document: which elements enter a text
// column's wrap-object list as they are put in front of it, behind it,
// inside it or near it, what the transform command and the watching switch
// do, and which elements are candidates at all.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "text/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/RunArndWatcher.h"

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

}  // namespace
}  // namespace iw::run_arnd_watcher_test
