/*
 * Runs undoable attribute, style and dash pattern commands against small documents built in memory
 * and checks the model after doing, undoing and redoing them. A test typically places elements,
 * builds a command from the document and its targets, hands it to DoCommand, and then steps
 * through the document's undo stack. Results are mostly compared by pointer, so undo has to bring
 * back the same fill, note or style object and not merely an equal one. The last attribute test
 * looks instead at the repaint area that the order list has gathered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Command/LinePatCmd.h"
#include "Core/Command/PropCmd.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Db/CommandStack.h"
#include "Core/Paint/LinePat.h"
#include "tests/Core/Db/DocManTestUtil.h"

namespace iw {
namespace {

using test::PlaceRect;

class PropCmdTest : public test::ElementTest {};

// A placed symbol: its fill and stroke come from the symbol.
class TestSymbolInstance : public Element {
    // The class id is what makes this bare element count as a symbol instance; it adds no
    // behaviour of its own.
    IW_OBJECT_CLASS(TestSymbolInstance, classid::kSymbolInstance)
};

TEST_F(PropCmdTest, SymbolInstancesTakeOnlyNoFill) {
    DocMan doc;
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    OPtr<TestSymbolInstance> symbol(NewObject<TestSymbolInstance>());
    symbol->Attach(nullptr, nullptr);
    symbol->SetAttr(PropKey(Key::kFill), red.get());
    doc.InsertElement(symbol.get(), doc.GetDefaultLayer(), kAppendIndex);
    // Taken from the element rather than from red, so the later checks compare with what GetAttr
    // really reports before any command.
    Object* before = symbol->GetAttr(PropKey(Key::kFill));

    // A real fill aimed at a symbol instance must leave its fill alone, while the null fill below
    // is accepted.
    OPtr<PropCmd> colour(PropCmd::Create(&doc, CommandName(36), PropKey(Key::kFill), blue.get(), symbol.get(),
                                         false, true));
    doc.DoCommand(colour.get());
    EXPECT_EQ(symbol->GetAttr(PropKey(Key::kFill)), before);

    OPtr<PropCmd> none(PropCmd::Create(&doc, CommandName(36), PropKey(Key::kFill), nullptr, symbol.get(), false,
                                       true));
    doc.DoCommand(none.get());
    EXPECT_EQ(symbol->GetAttr(PropKey(Key::kFill)), nullptr);
    doc.UndoCommand();
    EXPECT_EQ(symbol->GetAttr(PropKey(Key::kFill)), before);
    // This undo goes past the null fill to the colour command. That one changed nothing on the
    // symbol, so taking it back must change nothing either.
    doc.UndoCommand();
    EXPECT_EQ(symbol->GetAttr(PropKey(Key::kFill)), before);
}

TEST_F(PropCmdTest, NullFillOnPathsAndUndoRestores) {
    DocMan doc;
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    OPtr<Group> group(NewGroup());
    doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
    Path* inner = PlaceRect(doc, group.get(), 2, 2, 3, 3);
    a->SetAttr(PropKey(Key::kFill), red.get());
    inner->SetAttr(PropKey(Key::kFill), red.get());
    OPtr<MList> targets(NewMList());
    targets->Append(a);
    // The inner path is not listed itself. Its fill can be cleared only if the command goes down
    // into the group.
    targets->Append(group.get());
    OPtr<PropCmd> cmd(PropCmd::Create(&doc, CommandName(36), PropKey(Key::kFill), nullptr, targets.get(), false,
                                      true));
    EXPECT_EQ(cmd->Count(), 3);  // the group stands for itself and its member
    doc.DoCommand(cmd.get());
    EXPECT_EQ(a->GetAttr(PropKey(Key::kFill)), nullptr);
    EXPECT_EQ(inner->GetAttr(PropKey(Key::kFill)), nullptr);
    // The mask tests a single bit, so other stale bits may be set along with it.
    EXPECT_NE(doc.GetStaleBits() & kStaleSelection, 0);
    doc.UndoCommand();
    EXPECT_EQ(a->GetAttr(PropKey(Key::kFill)), red.get());
    EXPECT_EQ(inner->GetAttr(PropKey(Key::kFill)), red.get());
    doc.RedoCommand();
    EXPECT_EQ(a->GetAttr(PropKey(Key::kFill)), nullptr);
}

TEST_F(PropCmdTest, DefaultsOnlyWithAnEmptySelection) {
    DocMan doc;
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    // The list exists but holds nothing, so the single record counted below is the one for the
    // document's own attribute list. The first flag is true here and false in the tests that pass
    // elements.
    OPtr<MList> none(NewMList());
    OPtr<PropCmd> cmd(
        PropCmd::Create(&doc, CommandName(36), PropKey(Key::kFill), blue.get(), none.get(), true, true));
    ASSERT_EQ(cmd->Count(), 1);
    doc.DoCommand(cmd.get());
    EXPECT_EQ(doc.AccessBlock()->GetAttrList()->Get(PropKey(Key::kFill)), blue.get());
    doc.UndoCommand();
    // The earlier default fill was not recorded, so the check is only that blue is gone.
    EXPECT_NE(doc.AccessBlock()->GetAttrList()->Get(PropKey(Key::kFill)), blue.get());
}

TEST_F(PropCmdTest, RecordsHaveRemoveAndNotifyOnlyKinds) {
    DocMan doc;
    Path* a = PlaceRect(doc, doc.GetDefaultLayer(), 0, 0, 1, 1);
    PropLst* list = a->GetAttrList();
    OPtr<MString> note(NewMString("note"));
    list->Put(PropKey(Key::kNote), note.get());
    PropChangeList changes;
    // The value held now comes first and the value to end with second. None as the new value is
    // what turns this change into a kRemove record.
    changes.Append(list, PropKey(Key::kNote), PropValue{note.get()}, PropValue::None());
    // With no key and two empty values there is nothing to write, which gives the kNotifyOnly
    // record.
    changes.Append(list, nullptr, PropValue{}, PropValue{});
    // Built by hand instead of through PropCmd::Create, because the records come from a ready
    // change list and not from a key, a value and targets.
    OPtr<PropCmd> cmd(NewObject<PropCmd>());
    cmd->Init(classid::kPropCmd, &doc, CommandName(36));
    cmd->AddChanges(changes, nullptr);
    ASSERT_EQ(cmd->Count(), 2);
    EXPECT_EQ(cmd->RecordAt(0).action, PropCmd::Action::kRemove);
    EXPECT_EQ(cmd->RecordAt(1).action, PropCmd::Action::kNotifyOnly);
    EXPECT_EQ(cmd->RecordAt(0).kind, PropCmd::TargetKind::kList);
    doc.DoCommand(cmd.get());
    Object* value = nullptr;
    EXPECT_FALSE(list->FindOwn(PropKey(Key::kNote), &value));
    doc.UndoCommand();
    // The note must be back in the list's own entries, and the next check wants the same object
    // that was removed.
    EXPECT_TRUE(list->FindOwn(PropKey(Key::kNote), &value));
    EXPECT_EQ(value, note.get());
}

// A document with a default style S0 and a style S1 based on it with a red
// fill.
struct StyledDoc {
    // Members are destroyed in reverse order, so the references to the fill and the styles are
    // dropped before the document goes.
    DocMan doc;
    OPtr<StylePropLst> base;
    OPtr<StylePropLst> style;
    OPtr<BasicFill> red;
    StyledDoc() {
        red = test::Fill(0, 65535, 65535, 0);
        base = NewStylePropLst(nullptr);
        style = NewStylePropLst(nullptr);
        // Setting the parent and attaching to it go together wherever these tests base one list on
        // another. The style editing test relies on the pair to find the element's list among the
        // style's dependents.
        style->SetParent(base.get());
        style->AttachToParent(0);
        style->PutValue(PropKey(Key::kFill), red.get());
        MList* styles = doc.AccessBlock()->GetStyleList();
        styles->Append(base.get());
        styles->Append(style.get());
    }
};

TEST_F(PropCmdTest, DeletingAStyleKeepsTheLookAndUndoPutsTheSameStyleBack) {
    StyledDoc d;
    Path* e = PlaceRect(d.doc, d.doc.GetDefaultLayer(), 0, 0, 1, 1);
    e->GetAttrList()->SetParent(d.style.get());
    e->GetAttrList()->AttachToParent(0);
    // The element has no fill set on it, so red can only come from the style. This is the look
    // that has to survive the deletion.
    ASSERT_EQ(e->GetAttr(PropKey(Key::kFill)), d.red.get());
    MList* styles = d.doc.AccessBlock()->GetStyleList();
    const int32_t at = styles->IndexOf(d.style.get());
    ASSERT_GE(at, 0);
    // A null replacement means the style is deleted.
    OPtr<PropLstCmd> cmd(PropLstCmd::Create(&d.doc, CommandName(37), d.style.get(), nullptr, styles, nullptr));
    d.doc.DoCommand(cmd.get());
    EXPECT_LT(styles->IndexOf(d.style.get()), 0);
    EXPECT_EQ(e->GetAttrList()->GetParent(), d.base.get());
    // The parent is now the base style, to which no fill was given, so red must have been written
    // into the element's own list.
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), d.red.get());
    d.doc.UndoCommand();
    EXPECT_EQ(styles->IndexOf(d.style.get()), at);
    EXPECT_EQ(e->GetAttrList()->GetParent(), d.style.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), d.red.get());
    d.doc.RedoCommand();
    EXPECT_LT(styles->IndexOf(d.style.get()), 0);
}

TEST_F(PropCmdTest, ApplyingAStyleWithMixedFillsKeepsTheElementsFill) {
    StyledDoc d;
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    OPtr<BasicLine> thick(test::Stroke(6));
    d.style->PutValue(PropKey(Key::kStroke), thick.get());
    // Marks the style's fill as mixed. Applying the style then brings its stroke but leaves the
    // element's blue fill, although the style still holds red.
    d.style->Put(PropKey(Key::kFillMultiple), MultiValuedMarker());
    Path* e = PlaceRect(d.doc, d.doc.GetDefaultLayer(), 0, 0, 1, 1);
    e->SetAttr(PropKey(Key::kFill), blue.get());
    OPtr<MList> targets(NewMList());
    targets->Append(e);
    MList* styles = d.doc.AccessBlock()->GetStyleList();
    // Passing the same style as old and new, together with targets, applies it to those targets
    // without altering the style.
    OPtr<PropLstCmd> cmd(
        PropLstCmd::Create(&d.doc, CommandName(37), d.style.get(), d.style.get(), styles, targets.get()));
    d.doc.DoCommand(cmd.get());
    EXPECT_EQ(e->GetAttrList()->GetParent(), d.style.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), blue.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kStroke)), thick.get());
    d.doc.UndoCommand();
    EXPECT_NE(e->GetAttrList()->GetParent(), d.style.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), blue.get());
}

TEST_F(PropCmdTest, EditingAStyleKeepsItsIdentity) {
    StyledDoc d;
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    Path* e = PlaceRect(d.doc, d.doc.GetDefaultLayer(), 0, 0, 1, 1);
    e->GetAttrList()->SetParent(d.style.get());
    e->GetAttrList()->AttachToParent(0);
    // The edit is made on a clone, so the style in the document and the elements based on it stay
    // red until the command runs.
    OPtr<StylePropLst> edited(static_cast<StylePropLst*>(d.style->Clone()));
    edited->PutValue(PropKey(Key::kFill), blue.get());
    MList* styles = d.doc.AccessBlock()->GetStyleList();
    const int32_t at = styles->IndexOf(d.style.get());
    ASSERT_GE(at, 0);
    OPtr<PropLstCmd> cmd(PropLstCmd::Create(&d.doc, CommandName(37), d.style.get(), edited.get(), styles, nullptr));
    d.doc.DoCommand(cmd.get());
    // The new values go into the existing style object: its index, its address and the lists based
    // on it stay the same, and only its contents change.
    EXPECT_EQ(styles->IndexOf(d.style.get()), at);
    EXPECT_EQ(d.style->Get(PropKey(Key::kFill)), blue.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), blue.get());
    EXPECT_EQ(d.style->GetDependents(), e->GetAttrList());
    d.doc.UndoCommand();
    EXPECT_EQ(d.style->Get(PropKey(Key::kFill)), d.red.get());
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), d.red.get());
    EXPECT_EQ(d.style->GetDependents(), e->GetAttrList());
}

class LinePatCmdTest : public test::ElementTest {};

TEST_F(LinePatCmdTest, AddsAtTheEndPublishesAndUndoes) {
    DocMan doc;
    auto* dashes = ObjectCast<MList>(doc.AccessBlock()->GetDashPatterns());
    ASSERT_NE(dashes, nullptr);
    OPtr<MString> first(NewMString("first"));
    // An entry already in the list makes the position meaningful: the new pattern has to land at
    // index 1, behind this one. Only its pointer matters, so a plain string will do.
    dashes->Append(first.get());
    const Fixed lengths[] = {test::F(4), test::F(2)};
    OPtr<LinePat> pattern(NewLinePatFrom(0, 2, lengths));
    OPtr<test::KeyRecorder> rec = test::NewRecorder();
    rec->Listen(doc, {"DashPatterns"});
    OPtr<LinePatCmd> cmd(NewLinePatCmd(&doc, CommandName(38), pattern.get()));
    doc.DoCommand(cmd.get());
    ASSERT_EQ(dashes->Count(), 2);
    EXPECT_EQ(dashes->At(1), pattern.get());
    // The notice is counted after the flush, and adding one pattern must produce exactly one.
    FlushPendingDocChanges();
    EXPECT_EQ(rec->Count("DashPatterns"), 1);
    doc.UndoCommand();
    EXPECT_EQ(dashes->Count(), 1);
    doc.RedoCommand();
    EXPECT_EQ(dashes->At(1), pattern.get());
}

namespace propcmd_redraw {

// Whether the document's pending repaint (the invalidated area and the
// boxes of the elements noted as changed) covers the box.
bool RepaintCovers(DocMan& doc, const FixedRect& box) {
    // The answer is judged by the single box around all the areas: pieces reaching from 0 to 10
    // and from 20 to 30 count as 0 to 30.
    std::vector<FixedRect> area = doc.GetOrderList()->GetRedrawArea();
    MList* changed = doc.GetOrderList()->GetChangedElements();
    for (int32_t i = 0; changed && i < changed->Count(); ++i) {
        FixedRect r;
        // Measured in the same mode, 5, as the expected box in the test below, so the two are
        // comparable.
        static_cast<Element*>(changed->At(i))->GetBBox(5, &r);
        area.push_back(r);
    }
    // With nothing pending there is no box to start from, and front() may not be called on an
    // empty vector.
    if (area.empty())
        return false;
    FixedRect all = area.front();
    for (const FixedRect& r : area)
        all = FixedRect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
                        std::max(all.y1, r.y1)};
    return all.x0 <= box.x0 && all.y0 <= box.y0 && all.x1 >= box.x1 && all.y1 >= box.y1;
}

}  // namespace propcmd_redraw

// Attribute commands change no geometry, so they must ask for the repaint
// themselves: a style applied to a rectangle, a fill, a thick stroke made
// thin, each done and undone, leaves the element's old and new areas to
// repaint.
TEST_F(PropCmdTest, AttributeChangesRepaintTheElementsOldAndNewArea) {
    StyledDoc d;
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    OPtr<BasicLine> thick(test::Stroke(20));
    OPtr<BasicLine> thin(test::Stroke(1));
    MList* styles = d.doc.AccessBlock()->GetStyleList();
    struct Case {
        const char* label;
        // The command is made from the path because each case gets its own rectangle, which does
        // not exist yet when the table is filled.
        std::function<Command*(Path*)> make;
    };
    const std::vector<Case> cases = {
        {"apply a style",
         [&](Path* e) {
             return PropLstCmd::Create(&d.doc, CommandName(64), d.style.get(), d.style.get(), styles, e);
         }},
        {"fill", [&](Path* e) {
             return PropCmd::Create(&d.doc, CommandName(36), PropKey(Key::kFill), blue.get(), e, false, true);
         }},
        {"thick stroke made thin", [&](Path* e) {
             return PropCmd::Create(&d.doc, CommandName(36), PropKey(Key::kStroke), thin.get(), e, false, true);
         }},
    };
    for (const Case& c : cases) {
        Path* e = PlaceRect(d.doc, d.doc.GetDefaultLayer(), 100, 100, 200, 160);
        e->SetAttr(PropKey(Key::kStroke), thick.get());
        // The box is measured again with the thick stroke on. This one box serves both checks, so
        // when the stroke becomes thin the area to repaint must still reach out to the old
        // outline.
        e->InvalidateBBox();
        FixedRect wide;
        e->GetBBox(5, &wide);
        OPtr<Command> cmd(c.make(e));
        // Drops what placing and stroking the rectangle had already asked for, so the check sees
        // the command's own request. The same is done again before the undo.
        d.doc.GetOrderList()->ClearBounds();
        d.doc.DoCommand(cmd.get());
        EXPECT_TRUE(propcmd_redraw::RepaintCovers(d.doc, wide)) << c.label << " done";
        d.doc.GetOrderList()->ClearBounds();
        d.doc.UndoCommand();
        EXPECT_TRUE(propcmd_redraw::RepaintCovers(d.doc, wide)) << c.label << " undone";
    }
}

}  // namespace
}  // namespace iw
