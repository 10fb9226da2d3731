#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "tests/Core/Db/ElemTestUtil.h"
#include "tests/Core/Db/StyleRing.h"

namespace iw {
namespace {

using test::ElementTest;

using PropLstTest = ElementTest;

OPtr<MString> Text(const char* s) {
    return NewMString(s);
}

TEST_F(PropLstTest, PutInheritsWhatTheParentHolds) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(style.get());
    MName* key = MNameIntern("note");
    OPtr<MString> a(Text("a"));
    style->Put(key, a.get());
    list->Put(key, a.get());
    EXPECT_FALSE(list->FindOwn(key, nullptr));  // equal to the style's: inherited
    EXPECT_EQ(list->Get(key), a.get());
    OPtr<MString> b(Text("b"));
    list->Put(key, b.get());
    EXPECT_TRUE(list->FindOwn(key, nullptr));
    // A stored null ends the search.
    list->Put(key, nullptr);
    EXPECT_TRUE(list->FindOwn(key, nullptr));
    EXPECT_EQ(list->Get(key), nullptr);
}

TEST_F(PropLstTest, PutValueInternsAndDropsEqualFills) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(style.get());
    MName* fill = PropKey(Key::kFill);
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    style->PutValue(fill, red.get());
    // An equal but separate fill is replaced by the shared one, which the
    // style already holds: the element inherits.
    OPtr<BasicFill> again(NewBasicFill());
    again->SetColorAndFlags(red->GetColor(), 0);
    list->PutValue(fill, again.get());
    EXPECT_FALSE(list->FindOwn(fill, nullptr));
    EXPECT_EQ(list->Get(fill), red.get());
    // Null through PutValue where the chain has none removes the entry.
    OPtr<ElemPropLst> bare(NewElemPropLst());
    bare->PutValue(fill, nullptr);
    EXPECT_FALSE(bare->FindOwn(fill, nullptr));
    bare->Put(fill, nullptr);
    EXPECT_TRUE(bare->FindOwn(fill, nullptr));
    // The marker changes nothing.
    bare->PutValue(fill, MultiValuedMarker());
    Object* v = reinterpret_cast<Object*>(1);
    bare->FindOwn(fill, &v);
    EXPECT_EQ(v, nullptr);
}

TEST_F(PropLstTest, TextStylesTakeOnlyTheirMarker) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<MString> yes(Text("Yes"));
    style->Put(PropKey(Key::kTextStyle), yes.get());
    EXPECT_TRUE(style->IsTextStyle());
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    style->Put(PropKey(Key::kFill), fill.get());
    style->PutValue(PropKey(Key::kStroke), fill.get());
    EXPECT_EQ(style->Count(), 1);
    // A list of the other kind is refused as a parent.
    OPtr<PropLst> plain(NewPropLst());
    plain->SetParent(style.get());
    EXPECT_EQ(plain->GetParent(), nullptr);
}

TEST_F(PropLstTest, DependentsRing) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<ElemPropLst> a(NewElemPropLst());
    OPtr<ElemPropLst> b(NewElemPropLst());
    a->SetParent(style.get());
    b->SetParent(style.get());
    a->AttachToParent(0);
    b->AttachToParent(0);
    EXPECT_EQ(style->GetDependents(), b.get());
    EXPECT_EQ(a->GetRefCount(), 2);  // the ring holds each member once
    EXPECT_TRUE(style->AddDependent(a.get(), 0));  // already in the ring: nothing changes
    EXPECT_EQ(a->GetRefCount(), 2);
    a->DetachFromParent(0);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(style->GetDependents(), b.get());
    // The ring's only member links to itself: it is linked already.
    EXPECT_TRUE(style->AddDependent(b.get(), 0));
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(style->GetDependents(), b.get());
    b->DetachFromParent(0);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(style->GetDependents(), nullptr);
    // A self-linked list is linked anew.
    a->SetRingLinks(a.get(), a.get());
    EXPECT_FALSE(style->AddDependent(a.get(), 0));
    EXPECT_EQ(style->GetDependents(), a.get());
    style.reset();  // the style clears the parent of its ring members
    EXPECT_EQ(a->GetParent(), nullptr);
}

// An exchange of contents moves a list's place in its style's ring (its
// neighbours' links, the ring's head, the ring's hold) to the list that
// takes its links, and a style's ring to the style that takes it: every
// ring stays whole, and releasing everything afterwards touches no freed
// list (ASan) and leaves none alive.
TEST_F(PropLstTest, ExchangedListsKeepTheirRingsWhole) {
    std::vector<const Object*> made;
    {
        OPtr<StylePropLst> style(NewStylePropLst(nullptr));
        OPtr<ElemPropLst> a(NewElemPropLst());
        OPtr<ElemPropLst> b(NewElemPropLst());
        OPtr<ElemPropLst> c(NewElemPropLst());
        for (ElemPropLst* list : {a.get(), b.get(), c.get()}) {
            list->SetParent(style.get());
            list->AttachToParent(0);
        }
        ASSERT_EQ(test::StyleRing(style.get()), (std::vector<PropLst*>{c.get(), b.get(), a.get()}));
        // A member (the head) exchanged with a list outside any ring.
        OPtr<ElemPropLst> fresh(NewElemPropLst());
        c->Swap(*fresh);
        EXPECT_EQ(test::StyleRing(style.get()), (std::vector<PropLst*>{fresh.get(), b.get(), a.get()}));
        EXPECT_EQ(fresh->GetParent(), style.get());
        EXPECT_EQ(fresh->GetRefCount(), 2);
        EXPECT_EQ(c->GetRefCount(), 1);
        EXPECT_EQ(c->GetNextDependent(), nullptr);
        // Two neighbours exchanged: their places swap.
        a->Swap(*b);
        EXPECT_EQ(test::StyleRing(style.get()), (std::vector<PropLst*>{fresh.get(), a.get(), b.get()}));
        EXPECT_EQ(a->GetRefCount(), 2);
        EXPECT_EQ(b->GetRefCount(), 2);
        // The ring's only member exchanged.
        OPtr<StylePropLst> single(NewStylePropLst(nullptr));
        OPtr<ElemPropLst> only(NewElemPropLst());
        only->SetParent(single.get());
        only->AttachToParent(0);
        OPtr<ElemPropLst> taker(NewElemPropLst());
        only->Swap(*taker);
        EXPECT_EQ(test::StyleRing(single.get()), (std::vector<PropLst*>{taker.get()}));
        EXPECT_EQ(taker->GetRefCount(), 2);
        EXPECT_EQ(only->GetRefCount(), 1);
        // A style exchanged: its ring's members name the style holding it.
        OPtr<StylePropLst> empty(NewStylePropLst(nullptr));
        made = {style.get(), a.get(), b.get(), c.get(), fresh.get(), single.get(), only.get(), taker.get(), empty.get()};
        style->Swap(*empty);
        EXPECT_EQ(style->GetDependents(), nullptr);
        EXPECT_EQ(test::StyleRing(empty.get()), (std::vector<PropLst*>{fresh.get(), a.get(), b.get()}));
        for (PropLst* list : {fresh.get(), a.get(), b.get()})
            EXPECT_EQ(list->GetParent(), empty.get());
        style.reset();
        EXPECT_EQ(a->GetParent(), empty.get());
        empty.reset();
        EXPECT_EQ(a->GetParent(), nullptr);
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(fresh->GetRefCount(), 1);
        single.reset();
        EXPECT_EQ(taker->GetRefCount(), 1);
        EXPECT_EQ(taker->GetParent(), nullptr);
    }
    for (const Object* list : made)
        EXPECT_FALSE(Runtime::Get().IsLiveObject(list));
}

TEST_F(PropLstTest, ListsReadWaitForTheirParents) {
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    OPtr<ElemPropLst> a(NewElemPropLst());
    a->SetParent(style.get());
    bool flag = true;
    a->ResolveAfterRead(&flag);
    EXPECT_TRUE(HasPendingPropLsts());
    a->AttachToParent(0);  // not while lists are being read
    EXPECT_EQ(style->GetDependents(), nullptr);
    AttachPendingPropLsts();
    EXPECT_FALSE(HasPendingPropLsts());
    EXPECT_EQ(style->GetDependents(), a.get());
    a->DetachFromParent(0);
}

TEST_F(PropLstTest, DiffAndFlatten) {
    MName* k1 = MNameIntern("note");
    MName* k2 = MNameIntern("SetName");
    OPtr<MString> x(Text("x")), y(Text("y")), y2(Text("y"));
    OPtr<PropLst> a(NewPropLst()), b(NewPropLst());
    a->Put(k1, x.get());
    a->Put(k2, y.get());
    b->Put(k2, y2.get());  // equal by value
    const PropChangeList diff = a->Diff(b.get());
    ASSERT_EQ(diff.Count(), 1);
    EXPECT_EQ(diff.At(0).key, k1);
    EXPECT_FALSE(diff.At(0).newValue.present);
    OPtr<PropLst> empty(NewPropLst());
    EXPECT_EQ(a->Diff(empty.get()).Count(), 2);
    EXPECT_EQ(a->Diff(a.get()).Count(), 0);

    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    style->Put(k1, y.get());
    style->Put(k2, x.get());
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(style.get());
    list->Put(k1, x.get());
    OPtr<PropLst> flat(list->Flatten());
    EXPECT_EQ(flat->GetParent(), nullptr);
    EXPECT_EQ(flat->Get(k1), x.get());  // its own value wins
    EXPECT_EQ(flat->Get(k2), x.get());  // the style's fills in
}

TEST_F(PropLstTest, ChangesForStyleAndReparent) {
    MName* k1 = MNameIntern("note");
    MName* fill = PropKey(Key::kFill);
    OPtr<MString> x(Text("x"));
    OPtr<BasicFill> blue(test::Fill(65535, 0, 0, 0));
    OPtr<StylePropLst> oldStyle(NewStylePropLst(nullptr));
    oldStyle->PutValue(fill, blue.get());
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(oldStyle.get());
    // No common key: one empty record; the fill pinned to the current one.
    OPtr<PropLst> newStyle(NewPropLst());
    newStyle->Put(k1, x.get());
    PropChangeList changes = list->ChangesForStyle(newStyle.get(), true, false);
    ASSERT_EQ(changes.Count(), 2);
    EXPECT_EQ(changes.At(0).key, nullptr);
    EXPECT_EQ(changes.At(1).key, fill);
    EXPECT_EQ(changes.At(1).newValue.object, blue.get());
    // Re-basing on a style without the fill keeps the old style's fill.
    OPtr<StylePropLst> bare(NewStylePropLst(nullptr));
    changes = list->ChangesForReparent(oldStyle.get(), bare.get());
    ASSERT_EQ(changes.Count(), 1);
    EXPECT_EQ(changes.At(0).key, fill);
    EXPECT_FALSE(changes.At(0).oldValue.present);
    EXPECT_EQ(changes.At(0).newValue.object, blue.get());
}

TEST_F(PropLstTest, ElementListsFollowTheirStyle) {
    MName* fill = PropKey(Key::kFill);
    MName* note = MNameIntern("note");
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> blue(test::Fill(65535, 0, 0, 0));
    OPtr<ElemPropLst> own(NewElemPropLst()), inherits(NewElemPropLst());
    OPtr<MString> text(Text("t"));
    own->Put(note, text.get());
    PropChangeList changes;
    // An override of another kind takes the parent's new value.
    own->PropagateChange(changes, note, PropValue{nullptr}, PropValue{blue.get()}, false);
    // Without an override the element is only notified.
    inherits->PropagateChange(changes, fill, PropValue{red.get()}, PropValue{blue.get()}, false);
    ASSERT_EQ(changes.Count(), 2);
    EXPECT_EQ(changes.At(0).newValue.object, blue.get());
    EXPECT_TRUE(changes.At(1).oldValue.present && !changes.At(1).oldValue.object);
    EXPECT_TRUE(changes.At(1).newValue.present && !changes.At(1).newValue.object);
    EXPECT_TRUE(DefinesPaint(nullptr) == false);
    inherits->PutValue(fill, red.get());
    EXPECT_TRUE(DefinesPaint(inherits.get()));
}

TEST_F(PropLstTest, DuplicateIntoAnotherDocumentKeepsTheLook) {
    DocMan source, target;
    MName* fill = PropKey(Key::kFill);
    OPtr<MString> name(Text("Plain"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    style->PutValue(fill, red.get());
    source.AccessBlock()->GetStyleList()->Append(style.get());
    // The target has a style of the same name whose fill differs.
    OPtr<StylePropLst> theirs(NewStylePropLst(name.get()));
    OPtr<BasicFill> blue(test::Fill(65535, 0, 0, 0));
    theirs->PutValue(fill, blue.get());
    target.AccessBlock()->GetStyleList()->Append(theirs.get());
    OPtr<ElemPropLst> list(NewElemPropLst());
    list->SetParent(style.get());
    GetScratchPropLstList();
    OPtr<Object> copy(list->Duplicate(&target, target.AccessBlock(), nullptr, nullptr));
    auto* dup = ObjectCast<ElemPropLst>(copy.get());
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->GetParent(), theirs.get());
    EXPECT_EQ(dup->Get(fill), red.get());
    dup->DetachFromParent(0);
    GetScratchPropLstList();
}

}  // namespace
}  // namespace iw
