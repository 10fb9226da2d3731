// Copying and pasting attributes on real documents: the copy takes the
// first copied element's fill, stroke and halftone into the clipboard's
// attribute record and is never pushed; the paste gives them to the
// selected elements (members of groups, a clip group's clipping path), and
// its undo gives back the container bytes of before, its redo those of
// after.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Command/CAttrCmd.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Command/PAttrCmd.h"
#include "Core/Command/PasteBd.h"
#include "support/FixedLiterals.h"

namespace iw::attribute_copy_test {
namespace {

using testlit::F;

// A shared colour; a colour that stands in a colour list has a name.
Color6* SharedColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k, const char* name = nullptr) {
    // InternColor can hand back a different object that already holds the same colour. In that
    // case the Retain and Release pair takes a reference on the fresh colour and drops it, so the
    // spare goes away when nothing else holds it. The result carries no reference for the caller,
    // which is why callers put it in an OPtr.
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    if (name) {
        OPtr<UString> text(NewUString(name));
        color->SetName(text.get());
    }
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

class AttributeCopy : public ::testing::Test {
protected:
    // The runtime is reset before the documents are made, so both start from a clean state and
    // share one set of interned colours. That sharing lets a test compare a colour pasted into the
    // target with the source's by pointer.
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        source = std::make_unique<DocMan>();
        target = std::make_unique<DocMan>();
    }
    void TearDown() override {
        // The order matters: the board and both documents' command entries let go of what they
        // hold while the documents still exist. The runtime is reset last, when both documents are
        // gone.
        PasteBd::Get().Clear();
        for (auto* d : {source.get(), target.get()}) {
            d->SetValue("UndoneCmd", nullptr);
            d->SetValue("DoneCmd", nullptr);
        }
        target.reset();
        source.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Dictionaries and lists keep the larger storage an insertion gave them
    // after the removal that undoes it, and the container records storage
    // sizes: every element's attribute list is given the same slack first.
    static void CanonicalCapacities(Element* e) {
        // Setting the capacity to the count first removes whatever slack was there, so the second
        // call starts from the same point each time. A list of two attributes ends with room for
        // eight, whether or not a third was inserted and removed in between.
        if (PropLst* attrs = e->GetAttrList()) {
            attrs->SetCapacity(attrs->Count());
            attrs->SetCapacity(attrs->Count() + 6);
        }
        // The recursion reaches the members of groups, whose lists a paste changes as well.
        for (int16_t i = 0; i < e->GetCount(); ++i)
            CanonicalCapacities(e->GetElem(i));
    }

    // Turns a document into bytes that can be compared before and after a command. Storage sizes
    // and the serial counter are evened out first, so a difference points to the content.
    static std::vector<uint8_t> Bytes(DocMan* d) {
        MList* layers = d->GetLayers();
        for (int32_t i = 0; i < layers->Count(); ++i)
            CanonicalCapacities(static_cast<Element*>(layers->At(i)));
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = d->AccessBlock();
        // A paste can add a colour to this list and its undo takes it out again, so the list gets
        // the same fixed slack as the attribute lists.
        if (MList* colors = block->GetColorList())
            colors->SetCapacity(colors->Count() + kMListSpareSlots);
        // The write runs with the counter at zero, so serials used up by earlier work do not show
        // in the bytes. The old value is put back afterwards, also when the write threw an
        // ExceptionRec, because measuring must not change the document.
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            // A failed write marks the test as failed and still returns the bytes written so far.
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    static Path* Rect(DocMan* d, Element* parent, double x, double y) {
        // The path is built while the document is the current context, and p holds it until the
        // insertion. The raw pointer returned is then kept alive by the parent, so it is good for
        // as long as the element stays in the document.
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{F(x), F(y), F(x + 10), F(y + 10)});
        }
        d->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }
    template <class T>
    static T* Add(DocMan* d, Element* parent, T* element) {
        // The hold keeps a reference across the insertion, as in Rect. After that the document
        // owns the element and the caller gets a borrowed pointer.
        OPtr<T> hold(element);
        d->InsertElement(element, parent, kAppendIndex);
        return element;
    }
    static void Select(DocMan* d, std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        d->SetSelection(list.get(), false);
    }

    // A source rectangle filled and stroked with a colour of the source's
    // colour list, copied as attributes.
    Path* CopyRedAttributes() {
        // The fixture keeps its own reference to the colour, so the tests can compare with it by
        // pointer after the paste.
        red = OPtr<Color6>(SharedColor(0, 65535, 65535, 0, "Red"));
        // Standing in the source's colour list is what makes the paste bring the colour into the
        // target's list as well.
        source->AddToBlockList(source->AccessBlock()->GetColorList(), red.get(), kAppendIndex);
        Path* a = Rect(source.get(), source->GetDefaultLayer(), 0, 0);
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        OPtr<BasicLine> line(MakeBasicLine(red.get(), F(3)));
        a->SetAttr(PropKey(Key::kFill), fill.get());
        a->SetAttr(PropKey(Key::kStroke), line.get());
        Select(source.get(), {a});
        CopyAttributes(source.get(), GetCommandName(49), nullptr, nullptr, nullptr);
        return a;
    }

    // Gives null when the element has no fill or one that is not a BasicFill. A check that the
    // colour differs from red therefore also passes for an element with no fill at all.
    static Object* FillColor(Element* e) {
        auto* fill = ObjectCast<BasicFill>(e->GetAttr(PropKey(Key::kFill)));
        return fill ? fill->GetColor() : nullptr;
    }

    std::unique_ptr<DocMan> source;
    std::unique_ptr<DocMan> target;
    OPtr<Color6> red;
};

TEST_F(AttributeCopy, CopyFillsTheRecordAndTheClipboardAndIsNeverPushed) {
    // The board outlives a single test, so the count is taken first and the check looks at the
    // increase.
    const int32_t puts = PasteBd::Get().PutCount();
    CopyRedAttributes();
    EXPECT_EQ(source->GetCommandStack()->GetPosition(), 0);
    EXPECT_EQ(source->GetCommandStack()->Top(), nullptr);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts + 1) << "the copy hands its document to the board";
    MDict* record = PasteBd::Get().Attributes();
    ASSERT_NE(record, nullptr);
    auto* fill = ObjectCast<BasicFill>(record->Lookup(PropKey(Key::kFill)));
    ASSERT_NE(fill, nullptr);
    // The same pointer is expected: the record's fill refers to the interned colour itself, not to
    // a copy with equal values.
    EXPECT_EQ(fill->GetColor(), red.get());
    EXPECT_NE(record->Lookup(PropKey(Key::kStroke)), nullptr);
}

TEST_F(AttributeCopy, PasteGivesEveryTargetTheAttributesAndUndoRestoresTheBytes) {
    CopyRedAttributes();
    Layer* layer = target->GetDefaultLayer();
    // The first target starts with a blue fill and the group's members with none set here, so the
    // undo has to restore a replaced value as well as remove added ones.
    OPtr<Color6> blue(SharedColor(65535, 65535, 0, 0));
    target->AddToBlockList(target->AccessBlock()->GetColorList(), blue.get(), kAppendIndex);
    Path* plain = Rect(target.get(), layer, 0, 0);
    OPtr<BasicFill> blueFill(MakeBasicFill(blue.get()));
    plain->SetAttr(PropKey(Key::kFill), blueFill.get());
    Group* group = Add(target.get(), layer, NewGroup());
    Path* inner1 = Rect(target.get(), group, 20, 0);
    Path* inner2 = Rect(target.get(), group, 40, 0);
    // Left out of the selection as a control: a paste that spread to the whole layer would turn it
    // red.
    Path* untouched = Rect(target.get(), layer, 60, 0);
    Select(target.get(), {plain, group});

    // Taken after the selection is made, so the paste is the one step between the two snapshots.
    const std::vector<uint8_t> before = Bytes(target.get());
    const int32_t colorsBefore = target->AccessBlock()->GetColorList()->Count();
    PasteAttributes(target.get(), GetCommandName(50), nullptr);
    ASSERT_EQ(target->GetCommandStack()->GetPosition(), 1) << "one command pushed";
    const std::vector<uint8_t> after = Bytes(target.get());
    EXPECT_NE(after, before);
    for (Element* e : {static_cast<Element*>(plain), static_cast<Element*>(inner1), static_cast<Element*>(inner2)})
        EXPECT_EQ(FillColor(e), red.get());
    EXPECT_NE(FillColor(untouched), red.get());
    EXPECT_EQ(target->AccessBlock()->GetColorList()->Count(), colorsBefore + 1) << "the source's colour came along";
    EXPECT_GE(target->AccessBlock()->GetColorList()->IndexOf(red.get()), 0);

    // The second round undoes a command that has been redone, which shows that the redo leaves the
    // command able to go back again.
    for (int round = 0; round < 2; ++round) {
        target->UndoCommand();
        const std::vector<uint8_t> undoneBytes = Bytes(target.get());
        // Finds the first differing byte for the failure message. With 1 2 3 before and 1 9 3
        // after the undo it stops at 1; with equal bytes it runs to the end.
        size_t at = 0;
        while (at < undoneBytes.size() && at < before.size() && undoneBytes[at] == before[at])
            ++at;
        EXPECT_EQ(undoneBytes, before) << "undo " << round << " differs at " << at << " of " << before.size()
                                       << " / " << undoneBytes.size();
        EXPECT_EQ(FillColor(plain), blue.get());
        EXPECT_EQ(target->AccessBlock()->GetColorList()->IndexOf(red.get()), -1);
        target->RedoCommand();
        EXPECT_EQ(Bytes(target.get()), after) << "redo " << round;
    }
}

// A paste that takes a wide stroke away redraws where the stroke was, not
// only the path's own box: the old stroke's edge would stay on the screen.
TEST_F(AttributeCopy, APasteThatRemovesAStrokeRedrawsWhereTheStrokeWas) {
    // This copy has a fill and no stroke, and pasting it takes the target's stroke away.
    // CopyRedAttributes would not do here, since it sets both.
    red = OPtr<Color6>(SharedColor(0, 65535, 65535, 0));
    Path* plain = Rect(source.get(), source->GetDefaultLayer(), 0, 0);
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    plain->SetAttr(PropKey(Key::kFill), fill.get());
    Select(source.get(), {plain});
    CopyAttributes(source.get(), GetCommandName(49), nullptr, nullptr, nullptr);

    Path* stroked = Rect(target.get(), target->GetDefaultLayer(), 100, 100);
    OPtr<BasicLine> wide(MakeBasicLine(red.get(), F(12)));
    stroked->SetAttr(PropKey(Key::kStroke), wide.get());
    FixedRect visual{};
    stroked->GetBBox(3, &visual);
    // A stroke 12 wide reaches 6 past the path's edge, so the box must begin at 94 or less
    // although the path begins at 100. Without this the checks at the end could pass on the bare
    // path box.
    ASSERT_LE(visual.x0, F(100) - F(6));
    Select(target.get(), {stroked});
    // Inserting and selecting may have marked areas already. Clearing here leaves what the paste
    // itself adds.
    target->GetOrderList()->ClearRedrawArea();
    PasteAttributes(target.get(), GetCommandName(87), nullptr);
    ASSERT_EQ(target->GetCommandStack()->GetPosition(), 1);
    EXPECT_EQ(stroked->GetAttr(PropKey(Key::kStroke)), nullptr);
    const std::vector<FixedRect> area = target->GetOrderList()->GetRedrawArea();
    ASSERT_FALSE(area.empty());
    // Joins the rectangles into one enclosing box. The check above guards front(), which must not
    // be called on an empty vector.
    FixedRect redrawn = area.front();
    for (const FixedRect& r : area)
        redrawn = FixedRect{std::min(redrawn.x0, r.x0), std::min(redrawn.y0, r.y0), std::max(redrawn.x1, r.x1),
                            std::max(redrawn.y1, r.y1)};
    EXPECT_LE(redrawn.x0, visual.x0);
    EXPECT_LE(redrawn.y0, visual.y0);
    EXPECT_GE(redrawn.x1, visual.x1);
    EXPECT_GE(redrawn.y1, visual.y1);
}

TEST_F(AttributeCopy, ClipGroupTakesTheAttributesOnItsClippingPath) {
    CopyRedAttributes();
    Layer* layer = target->GetDefaultLayer();
    ClipGroup* clip = nullptr;
    {
        CurrentDocContextScope scope(target.get());
        clip = Add(target.get(), layer, NewObject<ClipGroup>());
    }
    // The order of insertion matters: the first child is the one expected to act as the clipping
    // path, and the second is its contents.
    Path* clipPath = Rect(target.get(), clip, 0, 0);
    Path* contents = Rect(target.get(), clip, 2, 2);
    Select(target.get(), {clip});
    const std::vector<uint8_t> before = Bytes(target.get());
    PasteAttributes(target.get(), GetCommandName(50), nullptr);
    ASSERT_EQ(target->GetCommandStack()->GetPosition(), 1);
    EXPECT_EQ(FillColor(clipPath), red.get());
    EXPECT_NE(FillColor(contents), red.get()) << "the contents are not entered";
    target->UndoCommand();
    EXPECT_EQ(Bytes(target.get()), before);
}

TEST_F(AttributeCopy, NothingToChangeUndoesItselfAndChangesNothing) {
    Layer* layer = target->GetDefaultLayer();
    Path* plain = Rect(target.get(), layer, 0, 0);
    Select(target.get(), {plain});
    // Taken once for both cases, which share the target, so a change left by the first would show
    // up in the second too.
    const std::vector<uint8_t> before = Bytes(target.get());
    struct Case {
        const char* label;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no contents on the board", [] { PasteBd::Get().Clear(); }},
        {"nothing selected",
         [this] {
             // The board is filled first, so the missing selection is the one reason for the paste
             // to do nothing.
             CopyRedAttributes();
             Select(target.get(), {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The selection comes before prepare, because the second case replaces it with an empty
        // one.
        Select(target.get(), {plain});
        c.prepare();
        // Counted after prepare, whose copy adds red to the source's list and not to this one.
        const int32_t colors = target->AccessBlock()->GetColorList()->Count();
        PasteAttributes(target.get(), GetCommandName(50), nullptr);
        EXPECT_EQ(Bytes(target.get()), before);
        EXPECT_EQ(target->AccessBlock()->GetColorList()->Count(), colors) << "added colours taken out again";
        EXPECT_EQ(target->GetCommandStack()->GetPosition(), 0) << "nothing left to undo";
    }
}

}  // namespace
}  // namespace iw::attribute_copy_test
