// Associating commands: copies made on first use, exchanges in place that
// keep the document's element objects, deletions and insertions at their
// indexes, the copies-only option, class changes, and the selection lists.

#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"

namespace iw::assoc_cmd_test {
namespace {

// Takes whole units and scales each by 65536 to fixed point, so RectPath(10, 0, 15, 5) runs from
// 655360 to 983040 across. The result is a raw pointer that callers put straight into an OPtr.
Path* RectPath(int x0, int y0, int x1, int y1) {
    return NewRectPath(FixedRect{x0 * 65536, y0 * 65536, x1 * 65536, y1 * 65536});
}

// Each test works on a fresh document between two runtime resets. The fixture owns the document,
// while layer is only borrowed from it and is valid no longer than doc. Tests fill the layer,
// record changes in a command, then compare Members() after Do, Undo and Redo.
class AssocCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        // The document goes first, so that its objects are released before the runtime is reset.
        doc.reset();
        Runtime::Get().Reset();
    }

    // n rectangles appended to the default layer.
    std::vector<OPtr<Element>> Fill(int n) {
        std::vector<OPtr<Element>> v;
        for (int i = 0; i < n; ++i) {
            OPtr<Element> p(RectPath(i * 10, 0, i * 10 + 5, 5));
            // The tests count on the new element landing last: in an empty layer Fill(3) gives
            // e[0], e[1] and e[2] the indexes 0, 1 and 2.
            doc->InsertElement(p.get(), layer, 0x7FFF);
            v.push_back(p);
        }
        return v;
    }
    // Answers the layer's elements as raw pointers in layer order, so comparing two results checks
    // identity and position, not equal contents.
    std::vector<Element*> Members() {
        std::vector<Element*> v;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            v.push_back(layer->GetElem(i));
        return v;
    }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
};

TEST_F(AssocCmdTest, ASecondCopyRequestAnswersTheSameCopyWithTheLowerLevels) {
    auto e = Fill(1);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    Object* first = cmd->GetCopyAt(e[0].get(), 3, 4);
    EXPECT_NE(first, e[0].get());
    // Each level keeps the lower of the old and new values on its own: (3, 4) followed by (2, 5)
    // leaves apply at 2 and revert at 4.
    EXPECT_EQ(cmd->GetCopyAt(e[0].get(), 2, 5), first);
    ASSERT_EQ(cmd->Count(), 1);
    EXPECT_EQ(cmd->GetEntry(0).applyLevel, 2);
    EXPECT_EQ(cmd->GetEntry(0).revertLevel, 4);
    // The form without levels finds the same copy too, and pulls both recorded levels down to 1.
    EXPECT_EQ(cmd->GetCopy(e[0].get()), first);
    EXPECT_EQ(cmd->GetEntry(0).applyLevel, 1);
    EXPECT_EQ(cmd->GetEntry(0).revertLevel, 1);
    EXPECT_EQ(cmd->GetEntry(0).position, 0);
    Object* found = nullptr;
    EXPECT_TRUE(cmd->Lookup(e[0].get(), &found));
    EXPECT_EQ(found, first);
    EXPECT_EQ(cmd->FindEntry(e[0].get()), 0);
}

TEST_F(AssocCmdTest, CopiesOnlyRecordsNothing) {
    auto e = Fill(2);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    cmd->SetFlag(AssocCmd::kAssocCopiesOnly, true);
    auto* copy = static_cast<Element*>(cmd->GetCopy(e[0].get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(cmd->GetCopy(e[0].get()), copy);
    copy->SetLocked(true);
    cmd->Associate(e[1].get(), nullptr);
    EXPECT_TRUE(cmd->IsEmpty());
    // Copies are known apart from the entries: no entry is found for the element, yet Lookup still
    // answers true. A null second argument asks only whether a copy exists.
    EXPECT_EQ(cmd->FindEntry(e[0].get()), -1);
    EXPECT_TRUE(cmd->Lookup(e[0].get(), nullptr));
    // With no entries Do has nothing to carry out, so neither the locked copy nor the requested
    // deletion reaches the layer.
    cmd->Do();
    EXPECT_FALSE(e[0]->IsLocked());
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get()}));
}

TEST_F(AssocCmdTest, DoingKeepsTheElementAndGivesItTheEdit) {
    auto e = Fill(3);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    auto* copy = static_cast<Element*>(cmd->GetCopy(e[1].get()));
    copy->SetLocked(true);
    EXPECT_FALSE(e[1]->IsLocked()) << "the document is unchanged until Do";
    cmd->Do();
    // Do exchanges contents, not pointers: the layer keeps the same element object, which now
    // carries the edit, and the copy takes the old state. Undo can therefore exchange them back,
    // and other holders of the element's pointer stay valid.
    EXPECT_EQ(layer->GetElem(1), e[1].get());
    EXPECT_TRUE(e[1]->IsLocked());
    EXPECT_FALSE(copy->IsLocked()) << "the copy holds the old contents";
    EXPECT_EQ(doc->GetValue("ItemChange"), e[1].get());
    cmd->Undo();
    EXPECT_FALSE(e[1]->IsLocked());
    cmd->Redo();
    EXPECT_TRUE(e[1]->IsLocked());
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get()}));
}

TEST_F(AssocCmdTest, APathReplacedByAGroupTakesItsIndex) {
    auto e = Fill(3);
    OPtr<Group> g(NewGroup());
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    // A path and a group cannot exchange contents, so this one call records two entries: an
    // insertion, which has no target, and then a deletion, which has no replacement.
    cmd->Associate(e[1].get(), g.get());
    ASSERT_EQ(cmd->Count(), 2);
    EXPECT_EQ(cmd->GetEntry(0).target.get(), nullptr);
    // The position counts the path as still present at index 1. Once the path is deleted, the
    // group moves from 2 to 1, the index the path had.
    EXPECT_EQ(cmd->GetEntry(0).position, 2) << "inserted after the path";
    EXPECT_EQ(cmd->GetEntry(1).replacement.get(), nullptr);
    cmd->Do();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), g.get(), e[2].get()}));
    cmd->Undo();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get()}));
    cmd->Redo();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), g.get(), e[2].get()}));
}

TEST_F(AssocCmdTest, DeletionsComeBackInOrderAtTheirIndexes) {
    auto e = Fill(5);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    for (int i : {1, 2, 4})
        cmd->Associate(e[i].get(), nullptr);
    OPtr<Element> added(RectPath(100, 100, 110, 110));
    // The new element gets the layer as its parent before it is recorded; it is not among the
    // layer's elements until Do.
    added->SetParent(layer);
    cmd->AddInsertion(e[0].get(), added.get());
    cmd->Do();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), added.get(), e[3].get()}));
    // With the insertion gone only e[0] and e[3] remain. Putting back e[1] at 1, e[2] at 2 and
    // then e[4] at 4 restores the order; index 4 does not exist until the two others are back.
    cmd->Undo();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get(), e[3].get(), e[4].get()}));
    cmd->Redo();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), added.get(), e[3].get()}));
}

TEST_F(AssocCmdTest, ClassChangesSplitIntoInsertionAndDeletion) {
    auto e = Fill(3);
    OPtr<Group> g(NewGroup());
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    Object* ref = cmd->GetCopy(e[1].get());
    EXPECT_TRUE(cmd->ReplaceCopy(&ref, g.get()));
    // On success the caller's reference changes from the copy to the element it stood for, here
    // e[1].
    EXPECT_EQ(ref, e[1].get());
    EXPECT_TRUE(cmd->ReplaceCopy(&ref, e[1].get())) << "already holding it";
    OPtr<Element> stranger(RectPath(0, 0, 1, 1));
    Object* unknown = stranger.get();
    EXPECT_FALSE(cmd->ReplaceCopy(&unknown, e[0].get()));
    // Must run before Do, because the entry now pairs a path with a group. The split gives the
    // insertion and deletion that Associate records at once for such a pair.
    cmd->SplitClassChanges();
    ASSERT_EQ(cmd->Count(), 2);
    cmd->Do();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), g.get(), e[2].get()}));
    cmd->Undo();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get()}));
}

// A path of another class but of the very size of a path: Swap refuses to
// exchange the two, so the command must take it as a class change.
class SameSizeOtherPath : public Path {
    IW_OBJECT_CLASS(SameSizeOtherPath, classid::kCompositePath)
};
// The class may add no data members: with a different size the test would no longer cover the case
// where only the class differs.
static_assert(sizeof(SameSizeOtherPath) == sizeof(Path));

TEST_F(AssocCmdTest, AReplacementOfTheSameSizeAndAnotherClassIsAClassChange) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split after a copy" : "associated");
        // Both rounds share one document. The layer is empty in the first round; in the second it
        // holds the three elements left by Undo, so the expected lists have six.
        const std::vector<Element*> before = Members();
        auto e = Fill(3);
        OPtr<Path> other(new SameSizeOtherPath);
        ASSERT_EQ(other->GetInstanceSize(), e[1]->GetInstanceSize());
        OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
        if (split) {
            Object* ref = cmd->GetCopy(e[1].get());
            ASSERT_TRUE(cmd->ReplaceCopy(&ref, other.get()));
            cmd->SplitClassChanges();
        } else {
            cmd->Associate(e[1].get(), other.get());
        }
        ASSERT_EQ(cmd->Count(), 2) << "an insertion and a deletion";
        // Fill appends: the three follow what the first case left.
        const auto with = [&](Element* middle) {
            std::vector<Element*> v = before;
            v.insert(v.end(), {e[0].get(), middle, e[2].get()});
            return v;
        };
        ASSERT_EQ(Members(), with(e[1].get()));
        cmd->Do();
        EXPECT_EQ(Members(), with(other.get()));
        // An exchange in place would have given e[1] the other class, so its unchanged class id
        // shows that the objects themselves were replaced.
        EXPECT_EQ(e[1]->GetClassId(), classid::kPath) << "the path was not exchanged in place";
        cmd->Undo();
        EXPECT_EQ(Members(), with(e[1].get()));
    }
}

TEST_F(AssocCmdTest, TheSelectionBeforeAndAfter) {
    auto e = Fill(3);
    OPtr<List> both(NewList());
    both->Append(e[0].get());
    both->Append(e[2].get());
    DocSetSelection(doc.get(), both.get(), false);
    // The selection has to be set before this call: the after list already holds both elements
    // when the command has only just been created.
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    ASSERT_NE(cmd->GetAfterList(), nullptr);
    EXPECT_EQ(cmd->GetAfterList()->Count(), 2);
    cmd->Associate(e[0].get(), nullptr);
    cmd->Do();
    // The deleted element leaves the list shown after the command.
    ASSERT_EQ(DocGetSelection(doc.get())->Count(), 1);
    EXPECT_EQ(DocGetSelection(doc.get())->At(0), e[2].get());
    cmd->Undo();
    ASSERT_EQ(DocGetSelection(doc.get())->Count(), 2);
    EXPECT_EQ(DocGetSelection(doc.get())->At(0), e[0].get());
    cmd->Redo();
    EXPECT_EQ(DocGetSelection(doc.get())->Count(), 1);
}

TEST_F(AssocCmdTest, RestoringAnEqualSelectionOnlyMarksItStale) {
    auto e = Fill(2);
    DocSetSelection(doc.get(), e[0].get(), false);
    List* current = DocGetSelection(doc.get());
    // Two separate lists with the same member, so the comparison has to go by members and not by
    // list object.
    OPtr<List> a(NewList()), b(NewList());
    a->Append(e[0].get());
    b->Append(e[0].get());
    // The first list is the one to show. As it matches the second, the current list object stays
    // and only the stale bit is set; when they differ, as below, the selection is replaced.
    ShowCaseCmd::RestoreSelection(doc.get(), a.get(), b.get());
    EXPECT_EQ(DocGetSelection(doc.get()), current);
    EXPECT_EQ(DocSelectionStaleBits(doc.get()), 1);
    b->Append(e[1].get());
    ShowCaseCmd::RestoreSelection(doc.get(), b.get(), a.get());
    EXPECT_NE(DocGetSelection(doc.get()), current);
    EXPECT_EQ(DocGetSelection(doc.get())->Count(), 2);
}

TEST_F(AssocCmdTest, ANestedCommandKeepsNoLists) {
    auto e = Fill(2);
    DocSetSelection(doc.get(), e[1].get(), false);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    cmd->SetNested(true);
    cmd->Associate(e[0].get(), nullptr);
    cmd->Do();
    EXPECT_EQ(cmd->GetBeforeList(), nullptr);
    EXPECT_EQ(cmd->GetAfterList(), nullptr);
    EXPECT_EQ(DocGetSelection(doc.get())->Count(), 1) << "a nested command leaves the selection alone";
}

TEST_F(AssocCmdTest, TransformMemoryFollowsDoAndUndo) {
    Fill(1);
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    // An identity matrix in 16.16 fixed point, apart from a horizontal shift of 5 units.
    const FixedMatrix shift{0, 0, 65536, 0, 0, 65536, 5 * 65536, 0};
    cmd->RecordTransform(shift, true, false);
    TransformRecord acc, last;
    cmd->Do();
    EXPECT_TRUE(DocGetTransformMemory(doc.get(), &acc, &last));
    EXPECT_EQ(last.matrix.tx, 5 * 65536);
    cmd->Undo();
    // Undo leaves no remembered transform, so the answer is false, but last is still written and
    // comes back as the identity.
    EXPECT_FALSE(DocGetTransformMemory(doc.get(), &acc, &last));
    EXPECT_EQ(last.matrix, kIdentityMatrix);
}

TEST_F(AssocCmdTest, ManyClassChangesUseWideCounts) {
    OPtr<AssocCmd> cmd(AssocCmd::Create(nullptr, nullptr));
    std::vector<OPtr<Element>> keep;
    // Each path and group pair takes two entries, so 20000 pairs make 40000. That is beyond 32767,
    // and a signed 16-bit count would wrap to -25536.
    for (int i = 0; i < 20000; ++i) {
        OPtr<Element> p(RectPath(0, 0, 1, 1));
        OPtr<Element> g(NewGroup());
        cmd->Associate(p.get(), g.get());
        keep.push_back(p);
        keep.push_back(g);
    }
    EXPECT_EQ(cmd->Count(), 40000);
    EXPECT_EQ(cmd->GetCapacity(), 40000);
    for (int i = 0; i < 39900; ++i)
        cmd->RemoveEntry(cmd->Count() - 1);
    EXPECT_EQ(cmd->Count(), 100);
    // Removing entries gives storage back: with 100 entries left the capacity has dropped from
    // 40000 to 200, twice the count.
    EXPECT_EQ(cmd->GetCapacity(), 200);
}

}  // namespace
}  // namespace iw::assoc_cmd_test
