// Multi-part commands: parts that already ran are undone last first and
// redone in order; affected elements are kept once each.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/MultiCmd.h"

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"
#include "support/CommandTestDocument.h"

namespace iw::test {
namespace {

// A command that writes what it does into a shared log.
class LogCmd : public Command {
public:
    LogCmd() = default;
    // Set comes before the first Do, Undo or Redo, since those write through log_ without a check.
    // NewObject<LogCmd>() passes no arguments, so the log cannot go in through the constructor.
    void Set(std::string* log, char tag) {
        log_ = log;
        tag_ = tag;
    }
    void Do() override { *log_ += std::string("d") + tag_; }
    void Redo() override { *log_ += std::string("r") + tag_; }
    void Undo() override { *log_ += std::string("u") + tag_; }

private:
    std::string* log_ = nullptr;
    char tag_ = '?';
};

class MultiCmdTest : public ::testing::Test {
protected:
    // Reset on both sides: no state comes in from an earlier test and none is left for the next.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(MultiCmdTest, PartsUndoLastFirstAndRedoInOrder) {
    std::string log;
    OPtr<MultiCmd> multi(NewMultiCmd(nullptr, nullptr));
    ASSERT_TRUE(multi->IsKindOf(classid::kCommand));
    OPtr<LogCmd> a(NewObject<LogCmd>()), b(NewObject<LogCmd>());
    a->Set(&log, 'a');
    b->Set(&log, 'b');
    // Each part runs first and is added afterwards; Add records it and marks it as nested but does
    // not run it.
    for (LogCmd* c : {a.get(), b.get()}) {
        c->Do();
        multi->Add(c);
        EXPECT_TRUE(c->IsNested());
    }
    // A null part is ignored, so the count stays at 2.
    multi->Add(nullptr);
    EXPECT_EQ(multi->GetSubCommands()->Count(), 2);
    multi->Do();
    EXPECT_EQ(log, "dadb") << "doing the whole does not run the parts again";
    multi->Undo();
    multi->Redo();
    multi->Rollback();
    // The literals join into one string: after the first dadb, Undo adds ubua, Redo adds rarb and
    // Rollback adds ubua again, so Rollback also goes backwards through the parts.
    EXPECT_EQ(log, "dadb" "ubua" "rarb" "ubua");
}

TEST_F(MultiCmdTest, AffectedElementsAreKeptOnce) {
    OPtr<MultiCmd> multi(NewMultiCmd(nullptr, nullptr));
    OPtr<Element> e(NewObject<Element>()), f(NewObject<Element>());
    multi->AddAffected(e.get(), true);
    multi->AddAffected(e.get(), true);
    multi->AddAffected(f.get(), false);
    // Adding e twice gives one entry, and f, added with false, is not listed.
    ASSERT_EQ(multi->GetAffected()->Count(), 1);
    EXPECT_EQ(multi->GetAffected()->At(0), e.get());
}


// A document with three rectangles on its default layer, built by real
// element edits through AssocCmds.
class MultiCmdDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        LoadEnglishLists();
        family = std::make_unique<CommandFamily>();
        d = &family->Add("main", 10);
        layer = d->doc->GetDefaultLayer();
        // Three rectangles side by side, each 65536 raw units wide; e keeps them in the order of
        // the layer's children, which the tests compare with Members.
        for (int i = 0; i < 3; ++i) {
            OPtr<Element> p(NewRectPath(FixedRect{i * 65536, 0, (i + 1) * 65536, 65536}));
            d->doc->InsertElement(p.get(), layer, 0x7FFF);
            e.push_back(p);
        }
    }
    void TearDown() override {
        // What uses something goes before what it uses: the elements first, then the document
        // family, then the language lists, and the runtime last.
        e.clear();
        family.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    DocMan* Doc() { return d->doc.get(); }
    // Runs one part the way a builder inside the edit does: Do, then Add.
    OPtr<AssocCmd> LockPart(MultiCmd* multi, Element* element) {
        OPtr<AssocCmd> part(AssocCmd::Create(Doc(), nullptr));
        // The lock is set on the copy that the part hands out. Do brings the change to the element
        // in the document, and the tests then read it from e itself.
        static_cast<Element*>(part->GetCopy(element))->SetLocked(true);
        part->Do();
        DocNoteAffected(Doc(), element, true);
        multi->Add(part.get());
        return part;
    }
    OPtr<AssocCmd> DeletePart(MultiCmd* multi, Element* element) {
        OPtr<AssocCmd> part(AssocCmd::Create(Doc(), nullptr));
        // Associating the element with nullptr makes the part a deletion. Unlike LockPart, this
        // helper does not call DocNoteAffected, so the affected list below counts only the locked
        // element.
        part->Associate(element, nullptr);
        part->Do();
        multi->Add(part.get());
        return part;
    }
    std::vector<Element*> Members() {
        std::vector<Element*> v;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            v.push_back(layer->GetElem(i));
        return v;
    }

    std::unique_ptr<CommandFamily> family;
    // d and layer point into what family owns, so they are good only until TearDown resets it.
    CommandFamily::Doc* d = nullptr;
    Layer* layer = nullptr;
    std::vector<OPtr<Element>> e;
};

TEST_F(MultiCmdDocTest, AnEditWithoutPartsIsNeverPushed) {
    OPtr<AssocCmd> before(AssocCmd::Create(Doc(), GetCommandName(24)));
    static_cast<Element*>(before->GetCopy(e[0].get()))->SetLocked(true);
    family->DoCommand(*d, before.get());
    OPtr<MultiCmd> multi(MultiCmd::Create(Doc(), GetCommandName(85)));
    DocSetBuildingMultiCmd(Doc(), multi.get());
    DocSetBuildingMultiCmd(Doc(), nullptr);
    // An edit that did nothing must not reach the stack, where it would give the user an Undo that
    // changes nothing; the check is up to the caller.
    if (multi->HasParts())
        family->DoCommand(*d, multi.get());
    EXPECT_EQ(d->stack->Top(), before.get());
    family->UndoCommand(*d);
    EXPECT_FALSE(e[0]->IsLocked()) << "Undo reverts the command before";
}

TEST_F(MultiCmdDocTest, PartsUndoAsOneAndRestoreTheSelection) {
    DocSetSelection(Doc(), e[2].get(), false);
    OPtr<MultiCmd> multi(MultiCmd::Create(Doc(), GetCommandName(85)));
    DocSetBuildingMultiCmd(Doc(), multi.get());
    LockPart(multi.get(), e[0].get());
    LockPart(multi.get(), e[0].get());  // the same element changed twice
    DeletePart(multi.get(), e[1].get());
    // The selection changes after the parts have run. Undo still returns to e[2], selected before
    // the first of them, so the list to restore is not the selection at the time of the push.
    DocSetSelection(Doc(), e[0].get(), false);
    EXPECT_EQ(DocGetBuildingMultiCmd(Doc()), multi.get());
    EXPECT_EQ(multi->GetAffected()->Count(), 1) << "an element changed twice is listed once";
    DocSetBuildingMultiCmd(Doc(), nullptr);
    multi->SetShowList(e[0].get());
    family->DoCommand(*d, multi.get());
    EXPECT_EQ(d->stack->Top(), multi.get());
    ASSERT_EQ(DocGetSelection(Doc())->Count(), 1);
    EXPECT_EQ(DocGetSelection(Doc())->At(0), e[0].get()) << "the list to show after the edit";
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[2].get()}));
    EXPECT_TRUE(e[0]->IsLocked());
    family->UndoCommand(*d);
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get()}));
    EXPECT_FALSE(e[0]->IsLocked());
    ASSERT_EQ(DocGetSelection(Doc())->Count(), 1);
    EXPECT_EQ(DocGetSelection(Doc())->At(0), e[2].get()) << "the selection from before the first part";
    family->RedoCommand(*d);
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[2].get()}));
    EXPECT_TRUE(e[0]->IsLocked());
    ASSERT_EQ(DocGetSelection(Doc())->Count(), 1);
    EXPECT_EQ(DocGetSelection(Doc())->At(0), e[0].get());
}

TEST_F(MultiCmdDocTest, AbandoningRestoresDocumentAndSelection) {
    DocSetSelection(Doc(), e[1].get(), false);
    OPtr<MultiCmd> multi(MultiCmd::Create(Doc(), GetCommandName(85)));
    DocSetBuildingMultiCmd(Doc(), multi.get());
    LockPart(multi.get(), e[2].get());
    DeletePart(multi.get(), e[1].get());
    DocSetSelection(Doc(), e[2].get(), false);
    multi->SetAfterListRaw(nullptr);
    DocSetBuildingMultiCmd(Doc(), nullptr);
    if (multi->HasParts())
        multi->Rollback();
    EXPECT_EQ(Members(), (std::vector<Element*>{e[0].get(), e[1].get(), e[2].get()}));
    EXPECT_FALSE(e[2]->IsLocked());
    EXPECT_FALSE(multi->HasParts());
    ASSERT_EQ(DocGetSelection(Doc())->Count(), 1);
    EXPECT_EQ(DocGetSelection(Doc())->At(0), e[1].get());
}

TEST_F(MultiCmdDocTest, AGuidesOrPagesCurrentLayerIsReplaced) {
    MList* layers = Doc()->GetLayers();
    OPtr<Layer> guides(NewLayer(kLayerGuides | kLayerVisible, nullptr));
    OPtr<Layer> pages(NewLayer(kLayerPages | kLayerVisible, nullptr));
    layers->InsertAt(0, pages.get());
    // Both go in at index 0, so guides ends up first and pages second, ahead of the ordinary
    // layer.
    layers->InsertAt(0, guides.get());
    for (Layer* current : {guides.get(), pages.get()}) {
        DocSetCurrent(Doc(), "CurrentLayer", current);
        OPtr<MultiCmd> multi(MultiCmd::Create(Doc(), GetCommandName(85)));
        // On the second pass e[0] is already locked; the part is there to give the command
        // something to carry.
        LockPart(multi.get(), e[0].get());
        family->DoCommand(*d, multi.get());
        EXPECT_EQ(Doc()->GetValue("CurrentLayer"), layer);
    }
    DocSetCurrent(Doc(), "CurrentLayer", layer);
    // With an ordinary layer already current, the call changes nothing.
    EnsureNormalCurrentLayer(Doc());
    EXPECT_EQ(Doc()->GetValue("CurrentLayer"), layer);
    layers->Remove(guides.get());
    layers->Remove(pages.get());
}

}  // namespace
}  // namespace iw::test
