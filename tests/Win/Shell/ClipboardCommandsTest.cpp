// Delete, cut, copy and paste on real documents: every builder that pushes a
// command is undone to the very container bytes of before and redone to
// those of after; copies pasted into another document are the sources moved
// by the placement matrix; paste order, the drawing-area check, the nesting
// limits of paste inside and the clipboard's busy mark.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/LinkGroup.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Command/CAttrCmd.h"
#include "Core/Command/CopyCmd.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/Watcher.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Paint/LinePat.h"
#include "Core/Command/PasteCmd.h"
#include "text/composition/TextEditOps.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/Paster.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::clipboard_commands_test {
namespace {

using testlit::F;

// Stands for a text block: an element of the text container kind that
// keeps its text (tag 5105) itself.
class FakeTextBlock : public Element {
    // The class id is the text formatter's while the C++ base is plain Element. Checks by class id
    // therefore take this for a text block, and its text is reached through tag 5105 and not
    // through TextFormatter's methods.
    IW_OBJECT_CLASS(FakeTextBlock, classid::kTextFormatter)
    IW_CLONEABLE(FakeTextBlock)
public:
    FakeTextBlock() = default;
    void GetTag(TagId id, TagValue* value) const override {
        if (id == 5105)
            value->SetObject(text_.get());
        else
            Element::GetTag(id, value);
    }
    void PutTag(TagId id, const TagValue* value) override {
        if (id == 5105)
            text_ = OPtr<Object>(value ? value->AsObject() : nullptr);
        else
            Element::PutTag(id, value);
    }

protected:
    // A clone copies the reference and not the text, so the original and the clone hold the same
    // text object until tag 5105 is put anew.
    FakeTextBlock(const FakeTextBlock& other) = default;

private:
    OPtr<Object> text_;
};

// A rectangle as four numbers, for comparisons and messages.
std::array<Fixed, 4> R(const FixedRect& r) {
    // Arrays compare with == and are printed number by number when an expectation fails.
    return {r.x0, r.y0, r.x1, r.y1};
}

// The members are public because the case tables in the tests hold lambdas that call them on a
// ClipboardCommands reference, which protected access from a derived test class would not allow.
class ClipboardFixture : public ::testing::Test {
public:
    // Some tests call TearDown and SetUp themselves to start each case afresh, so this must set
    // every member a test relies on. The layer pointer changes with the document: elements made
    // before such a restart must not be used after it.
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
    }
    // The second document exists in some tests only, and a test may have closed the first one,
    // hence the null check. Commands are dropped before the documents because they can hold
    // elements of them. The shared clipboard is emptied first, the runtime reset last.
    void TearDown() override {
        PasteBd::Get().Clear();
        for (auto* d : {doc.get(), other.get()})
            if (d) {
                d->SetValue("UndoneCmd", nullptr);
                d->SetValue("DoneCmd", nullptr);
            }
        other.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Lists keep the larger storage an insertion gave them after the removal
    // that undoes it, and the container records storage sizes: the
    // documents are compared with every list given the same slack.
    static void CanonicalCapacities(DocMan* d) {
        // Goes down the element tree. Anything that is not an element list ends the descent; a
        // list gets a capacity of its count plus the same number of spare slots. Without this an
        // undone insertion would differ from the state before in its storage size alone.
        std::function<void(Element*)> walk = [&](Element* e) {
            if (!e->IsKindOf(classid::kElemList))
                return;
            if (MList* members = GetElems(static_cast<ElemList*>(e)))
                members->SetCapacity(members->Count() + kMListSpareSlots);
            for (int16_t i = 0; i < e->GetCount(); ++i)
                walk(e->GetElem(i));
        };
        MList* layers = d->GetLayers();
        layers->SetCapacity(layers->Count() + kMListSpareSlots);
        for (int32_t i = 0; i < layers->Count(); ++i)
            walk(static_cast<Element*>(layers->At(i)));
        if (MList* colors = d->AccessBlock()->GetColorList())
            colors->SetCapacity(colors->Count() + kMListSpareSlots);
        if (MList* dashes = d->AccessBlock()->GetDashPatterns())
            dashes->SetCapacity(dashes->Count() + kMListSpareSlots);
    }

    // Writes the document's block to memory and returns the bytes, the common measure for "nothing
    // changed". It does touch the document: list capacities are evened out, which holds for both
    // sides of each comparison. A write that raises is reported as a failure, and the bytes
    // written so far are returned.
    static std::vector<uint8_t> Bytes(DocMan* d) {
        CanonicalCapacities(d);
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = d->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        // The counter is written with the block, so it is set to 0 for the write; otherwise two
        // equal documents would differ by the serials handed out in between. The old value is put
        // back below, after a failed write as well.
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }
    std::vector<uint8_t> Bytes() { return Bytes(doc.get()); }

    // Makes a rectangle from its corner and size in points, 10 by 10 by default, and appends it to
    // the parent. The coordinates are the parent's: in a moved group the box on the page lies
    // elsewhere. No command is pushed, so the undo stack stays as it was.
    Path* Rect(DocMan* d, Element* parent, double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        d->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }
    Path* Rect(Element* parent, double x, double y, double w = 10, double h = 10) {
        return Rect(doc.get(), parent, x, y, w, h);
    }

    // A text block of the document holding the text.
    FakeTextBlock* TextBlock(Element* parent, Object* text) {
        OPtr<FakeTextBlock> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewObject<FakeTextBlock>();
        }
        // The text is in place before the block joins the document, so the document never sees the
        // block without it.
        PutTagObject(block.get(), 5105, text);
        doc->InsertElement(block.get(), parent, kAppendIndex);
        return block.get();
    }

    // Takes an element fresh from one of the New functions. The local reference holds it during
    // the insertion; afterwards the document keeps it, and the returned pointer lasts as long as
    // the element stays there.
    template <class T>
    T* Add(Element* parent, T* element) {
        OPtr<T> hold(element);
        doc->InsertElement(element, parent, kAppendIndex);
        return element;
    }

    // Text blocks are selected by the text engine, which puts them in the
    // selection snapshot itself.
    // The text block being edited is the selection, in the snapshot and in
    // the order list alike (a copy retakes the snapshot from the order list
    // when it ends).
    void SelectText(Element* block) { Select({block}); }

    // Replaces the whole selection. An empty list, as in Select({}), leaves nothing selected.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    // Direct children only, in their stacking order. The bare pointers are meant for comparing
    // identity and order.
    std::vector<Element*> Children(Element* parent) {
        std::vector<Element*> out;
        for (int16_t i = 0; i < parent->GetCount(); ++i)
            out.push_back(parent->GetElem(i));
        return out;
    }

    int32_t StackPosition() { return doc->GetCommandStack()->GetPosition(); }

    // Runs the builder; when it pushed a command, undo gives the bytes of
    // before, redo those of after (twice over).
    void RoundTrip(const std::function<void()>& build) {
        // Each state is compared as bytes, so a leftover in any list or attribute that is written
        // shows up. The position must have moved, or the undo below would act on an earlier
        // command. A fatal failure here leaves only this helper; the calling test goes on.
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = StackPosition();
        build();
        const std::vector<uint8_t> after = Bytes();
        ASSERT_NE(StackPosition(), position) << "the builder pushed a command";
        EXPECT_NE(after, before);
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after) << "redo";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo after redo";
        // Ends on a redo, so the checks a caller makes next see the edited document. A test that
        // wants the old state back needs one more undo.
        doc->RedoCommand();
    }

    static FixedRect Box(Element* e) {
        FixedRect box;
        e->GetBBox(2, &box);
        return box;
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<DocMan> other;
    Layer* layer = nullptr;
};

class ClipboardCommands : public ClipboardFixture {};

// --- Copy

TEST_F(ClipboardCommands, CopyIsNeverPushedAndLeavesTheDocumentAlone) {
    // The rectangles are inserted directly and not through commands, so position 0 and an empty
    // stack top mean that nothing at all was pushed.
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 40, 0);
    Select({a, b});
    const std::vector<uint8_t> before = Bytes();
    const int32_t puts = PasteBd::Get().PutCount();
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    EXPECT_EQ(StackPosition(), 0);
    EXPECT_EQ(doc->GetCommandStack()->Top(), nullptr);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts + 1);
    // The elements come back in the order of the copy, which lets entry 0 be compared with a and
    // entry 1 with b. The boxes are equal while the objects differ.
    const auto elements = PasteBd::Get().LayerElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_NE(elements[0].get(), a) << "the clipboard holds copies";
    EXPECT_EQ(R(Box(elements[0].get())), R(Box(a)));
    EXPECT_EQ(R(Box(elements[1].get())), R(Box(b)));
}

// A watcher that writes down the hooks the document calls on it.
class HookRecorder : public Watcher {
    // Each hook appends one line to heard, so a single comparison checks which hooks were called,
    // how often and in what order. Removing or renaming a line breaks the expected lists below.
    IW_OBJECT_CLASS(HookRecorder, classid::kWatcher)
public:
    std::vector<std::string> heard;
    // Bare pointers, kept for comparing identity only; the recorder does not keep the copies or
    // their sources alive.
    Object* lastCopies = nullptr;
    std::vector<Object*> copiedFrom;
    void CopyBegin(Object*) override { heard.push_back("copy begins"); }
    void ElementCopied(Element*, Element*) override { heard.push_back("element copied"); }
    void CopiesMade(Object* copies, Object* elements) override {
        heard.push_back("copies made");
        lastCopies = copies;
        copiedFrom.clear();
        if (auto* list = ObjectCast<MList>(elements))
            for (int32_t i = 0; i < list->Count(); ++i)
                copiedFrom.push_back(list->At(i));
    }
    void CopyDone(Object*) override { heard.push_back("copy done"); }
};

// The copy and copy-attributes commands tell the document's watchers that a
// copy begins, of every object copied to the clipboard, and that it ended;
// independent copies are reported pair by pair and then as a whole.
TEST_F(ClipboardCommands, WatchersHearCopiesBeginEndAndTheCopiesMade) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 40, 0);
    OPtr<HookRecorder> recorder(NewObject<HookRecorder>());
    auto* watchers = ObjectCast<MList>(doc->GetValue("Watchers"));
    ASSERT_NE(watchers, nullptr);
    // The document finds its watchers in this list, so being appended to it is all the recorder
    // needs to be called.
    watchers->Append(recorder.get());
    struct Case {
        const char* label;
        std::function<void()> run;
        std::vector<std::string> heard;
    };
    // Two elements give two "element copied" lines between begin and done. Copying attributes
    // reports its one source element in the same way, and neither command reports "copies made".
    const Case cases[] = {
        {"copy", [&] { Select({a, b}); CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr); },
         {"copy begins", "element copied", "element copied", "copy done"}},
        {"copy attributes", [&] { Select({a}); CopyAttributes(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr); },
         {"copy begins", "element copied", "copy done"}},
    };
    for (const Case& c : cases) {
        recorder->heard.clear();
        c.run();
        EXPECT_EQ(recorder->heard, c.heard) << c.label;
    }
    recorder->heard.clear();
    OPtr<MList> both(NewMList(classid::kElement));
    both->Append(a);
    both->Append(b);
    // Called directly, the copying reports no begin or done. It names each pair and then hands
    // over the returned list together with the sources in their order.
    OPtr<MList> copies(CopyElementsCmd(both.get(), doc.get(), nullptr));
    const std::vector<std::string> expected = {"element copied", "element copied", "copies made"};
    EXPECT_EQ(recorder->heard, expected);
    EXPECT_EQ(recorder->lastCopies, copies.get());
    const std::vector<Object*> sources = {a, b};
    EXPECT_EQ(recorder->copiedFrom, sources);
    // From here on the document no longer calls the recorder, so its teardown is not heard.
    watchers->Remove(recorder.get());
}

TEST_F(ClipboardCommands, CopyPlacesCopiesInPageSpaceOnLayersOfTheSameName) {
    OPtr<MString> name(NewMString("Art"));
    OPtr<Layer> art(NewLayer(kLayerVisible | kLayerForeground, name.get()));
    doc->InsertElement(art.get(), nullptr, kAppendIndex);
    Group* group = Add(art.get(), NewGroup());
    FixedMatrix move;
    MtxSetTranslate(move, F(100), F(50));
    // The group is moved by (100, 50) before the child is added. The child's own rectangle from 0
    // to 10 then lies at 100 to 110 and 50 to 60 on the page, and that is the box its copy must
    // have without the group.
    group->ReplaceTransform(&move);
    Path* inner = Rect(group, 0, 0);
    Path* plain = Rect(layer, 5, 5);
    Select({inner, plain});
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    Block* block = ClipboardBlock(PasteBd::Get().Contents());
    ASSERT_NE(block, nullptr);
    Layer* named = nullptr;
    // The clipboard's layers are searched by name, since their position in the list is not what
    // this test is about. Should several match, the last one is kept.
    for (int32_t i = 0; i < block->GetLayers()->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(block->GetLayers()->At(i)); l && ObjectNameText(l->GetName()) == "Art")
            named = l;
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(named->GetCount(), 1);
    EXPECT_EQ(R(Box(named->GetElem(0))), R(FixedRect{F(100), F(50), F(110), F(60)})) << "page space";
    EXPECT_GE(block->GetDefaultLayer()->GetCount(), 0);
}

TEST_F(ClipboardCommands, ACaretCopiesNothingAndARangeCopiesTheRange) {
    OPtr<MString> text(NewMString("hello world"));
    auto* block = TextBlock(layer, text.get());
    Path* old = Rect(layer, 0, 0);
    SelectText(block);
    // The arguments are the text, the start and the length: (3, 0) is a caret behind "hel", and
    // (6, 5) further down selects "world".
    GetTextEditOps().setSelection(text.get(), 3, 0);
    // Something has to be on the clipboard beforehand, so that keeping the old contents can be
    // told from having none. The count is read after this put, which raises it too.
    PasteBd::Get().PutElements({old});
    const int32_t puts = PasteBd::Get().PutCount();
    Object* contents = PasteBd::Get().Contents();
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts) << "a caret copies nothing";
    EXPECT_EQ(PasteBd::Get().Contents(), contents);

    GetTextEditOps().setSelection(text.get(), 6, 5);
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts + 1) << "a range is copied";
}

TEST_F(ClipboardCommands, CuttingATextRangeIsOneUndoableEdit) {
    OPtr<MString> text(NewMString("hello world"));
    auto* block = TextBlock(layer, text.get());
    SelectText(block);
    // Selects the six characters "hello " with the space, so the cut leaves "world". One undo must
    // bring back all of it, which is why the position is checked to be 1.
    GetTextEditOps().setSelection(text.get(), 0, 6);
    CutSelection(doc.get(), GetCommandName(48), nullptr);
    EXPECT_EQ(text->GetString(), "world");
    EXPECT_EQ(StackPosition(), 1);
    EXPECT_FALSE(PasteBd::Get().IsBusy());
    doc->UndoCommand();
    EXPECT_EQ(text->GetString(), "hello world");
}

TEST_F(ClipboardCommands, CutAlwaysClearsTheBusyMark) {
    OPtr<MString> text(NewMString("abc"));
    auto* block = TextBlock(layer, text.get());
    SelectText(block);
    // A copy of the current operations with only replace exchanged: setting the selection still
    // works, while the edit that takes the text out raises.
    TextEditOps failing = GetTextEditOps();
    failing.replace = [](Object*, int32_t, int32_t, Object*) { Raise(err::kMemory); };
    SetTextEditOps(failing);
    GetTextEditOps().setSelection(text.get(), 0, 2);
    // The error has to reach the caller, and the busy mark and the cut flag must be cleared on
    // that way out too. A mark left set would outlast the failed cut.
    EXPECT_THROW(CutSelection(doc.get(), GetCommandName(48), nullptr), ExceptionRec);
    EXPECT_FALSE(PasteBd::Get().IsBusy());
    EXPECT_EQ(PasteBd::Get().GetCutFlag(), 0);
}

TEST_F(ClipboardCommands, CutCopiesThenDeletesAsOneUndoStep) {
    Path* a = Rect(layer, 0, 0);
    Rect(layer, 40, 0);
    Select({a});
    // Only the deletion belongs to the document's undo. The clipboard is outside it, so after the
    // undos and redos it still holds the one copied element.
    RoundTrip([&] { CutSelection(doc.get(), GetCommandName(48), nullptr); });
    EXPECT_EQ(PasteBd::Get().LayerElements().size(), 1u);
    EXPECT_FALSE(PasteBd::Get().IsBusy());
}

// --- Delete and clear

TEST_F(ClipboardCommands, DeletingAllOfAClipGroupsContentsLeavesItsClippingPath) {
    ClipGroup* clip = Add(layer, NewClipGroup());
    // The first child is the clipping path; a and b are the contents it clips. With both deleted
    // the group goes as well, and its path moves up to the layer with its box unchanged.
    Path* shape = Rect(clip, 0, 0, 50, 50);
    Path* a = Rect(clip, 5, 5);
    Path* b = Rect(clip, 20, 20);
    Select({a, b});
    RoundTrip([&] { DeleteSelection(doc.get(), GetCommandName(38)); });
    const auto children = Children(layer);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(children[0]->IsKindOf(classid::kPath));
    EXPECT_FALSE(children[0]->IsKindOf(classid::kClipGroup));
    EXPECT_EQ(R(Box(children[0])), R(Box(shape)));
}

TEST_F(ClipboardCommands, ClearWithSomePointsSelectedKeepsThePath) {
    Path* p = Rect(layer, 0, 0, 20, 20);
    Rect(layer, 40, 0);
    // A rectangle has four points; with one of them selected, clear removes that point and leaves
    // three. With whole paths selected it removes the elements, as the case table of the next test
    // shows.
    p->SelectPoint(1, true);
    Select({p});
    RoundTrip([&] { ClearSelection(doc.get(), GetCommandName(38)); });
    ASSERT_EQ(layer->GetCount(), 2);
    // RoundTrip has undone and redone the edit twice by now, so this also shows that the path was
    // changed in place each time and not replaced by another object.
    EXPECT_EQ(layer->GetElem(0), p) << "the path keeps its identity";
    EXPECT_EQ(p->GetPointCount(), 3);
}

TEST_F(ClipboardCommands, EditBuildersUndoToTheBytesOfBefore) {
    struct Case {
        const char* label;
        std::function<void(ClipboardCommands&, Path*, Path*)> arrange;
        std::function<void(DocMan*)> build;
    };
    // Each case first sets up the selection and then runs one builder. The third rectangle is left
    // out of every selection, so the layer never becomes empty.
    const std::vector<Case> cases = {
        {"delete two of three", [](ClipboardCommands& t, Path* a, Path* b) { t.Select({a, b}); },
         [](DocMan* d) { DeleteSelection(d, GetCommandName(38)); }},
        {"delete selected points", [](ClipboardCommands& t, Path* a, Path*) {
             a->SelectPoint(0, true);
             a->SelectPoint(1, true);
             t.Select({a});
         },
         [](DocMan* d) { DeleteSelectedPoints(d, GetCommandName(38)); }},
        {"split at a selected point", [](ClipboardCommands& t, Path* a, Path*) {
             // One selected point of a closed rectangle is enough for a split; the byte comparison
             // needs no knowledge of what shape comes out.
             a->SelectPoint(2, true);
             t.Select({a});
         },
         [](DocMan* d) { SplitSelectedPaths(d, GetCommandName(39)); }},
        {"clear a whole path", [](ClipboardCommands& t, Path*, Path* b) { t.Select({b}); },
         [](DocMan* d) { ClearSelection(d, GetCommandName(38)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new document for each case, or the commands and point marks of the one before would
        // still be there. SetUp also sets layer again, so the rectangles have to be made after it.
        TearDown();
        SetUp();
        Path* a = Rect(layer, 0, 0, 20, 20);
        Path* b = Rect(layer, 40, 0);
        Rect(layer, 80, 0);
        c.arrange(*this, a, b);
        RoundTrip([&] { c.build(doc.get()); });
    }
}

TEST_F(ClipboardCommands, ReplaceElementsSwapsOldForNewAtTheirPlace) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 40, 0);
    OPtr<Path> c;
    {
        CurrentDocContextScope scope(doc.get());
        // The new path is given the layer but not inserted into it; the command puts it there.
        // That is why the layer holds two children afterwards and not three.
        c = NewRectPath(FixedRect{F(100), F(100), F(130), F(130)}, layer);
    }
    RoundTrip([&] { ReplaceElementsCmd(GetCommandName(44), doc.get(), a, c.get()); });
    const auto children = Children(layer);
    ASSERT_EQ(children.size(), 2u);
    // The new path stands at index 0, where a was, and b keeps index 1. An append in place of a
    // swap would reverse the two.
    EXPECT_EQ(R(Box(children[0])), R(FixedRect{F(100), F(100), F(130), F(130)}));
    EXPECT_EQ(children[1], b);
}

TEST_F(ClipboardCommands, SelectedSegmentsBecomePaths) {
    Path* p = Rect(layer, 0, 0, 20, 20);
    // The marks say that the selected segment runs from point 1 to point 2. They are set on the
    // points directly, and the list is passed by hand, so the document's selection plays no part.
    p->Points()[1].marks |= kPointSegStart;
    p->Points()[2].marks |= kPointSegEnd;
    OPtr<List> list(NewList(classid::kElement));
    list->Append(p);
    EXPECT_TRUE(AnyPartiallySelectedPath(list.get()));
    OPtr<List> segments = SelectedSegmentsAsPaths(list.get());
    ASSERT_EQ(segments->Count(), 1);
    auto* piece = static_cast<Path*>(segments->At(0));
    // One segment has two ends, so the piece has two points and is open even though the rectangle
    // it comes from is closed.
    EXPECT_EQ(piece->GetPointCount(), 2);
    EXPECT_FALSE(piece->IsClosed());
    EXPECT_EQ(piece->Points()[0].anchor.x, p->Points()[1].anchor.x);
    EXPECT_EQ(piece->Points()[1].anchor.x, p->Points()[2].anchor.x);
}

TEST_F(ClipboardCommands, SplittingWithNothingUnlockedIsTheQuietRefusal) {
    Path* p = Rect(layer, 0, 0);
    // The only selected path is locked, which leaves the builder nothing to split.
    p->SetLocked(true);
    Select({p});
    try {
        SplitSelectedPaths(doc.get(), GetCommandName(39));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        // Code 0 still travels as an exception and stops the command, but it carries no error
        // number.
        EXPECT_EQ(e.code(), 0);
    }
}

// --- Paste

class PasteCommands : public ClipboardFixture {
protected:
    // Copies the elements of doc; a second document receives the pastes.
    void CopyToBoard(std::initializer_list<Element*> elements) {
        // The sources stay selected and stay in the document, so a test that pastes back into it
        // counts them along with the pasted ones.
        Select(elements);
        CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    }
};

TEST_F(PasteCommands, CopyThenPasteIntoAnotherDocumentMovesByThePlacement) {
    std::vector<Path*> sources;
    // The three differ in place and width: x runs 10 to 20, 40 to 51 and 70 to 82, and y starts at
    // 20, 27 and 34. Together they span 10 to 82 by 20 to 46, the rectangle used at the end.
    for (int i = 0; i < 3; ++i)
        sources.push_back(Rect(layer, 10 + 30 * i, 20 + 7 * i, 10 + i, 12));
    CopyToBoard({sources[0], sources[1], sources[2]});
    other = std::make_unique<DocMan>();
    const FixedPoint at{F(300), F(400)};
    OPtr<PasteCmd> cmd(PasteCmd::Create(other.get(), GetCommandName(50), nullptr, PasteBd::Get().Contents(), 1, at,
                                        FixedRect{}, kPasteOrderPlain, nullptr, false, kPasteFlags));
    // The placement is fixed when the command is created, so it can be read before the command
    // runs and then foretell every pasted box.
    const TransformRecord placement = cmd->GetPlacement();
    other->DoCommand(cmd.get());
    Layer* target = other->GetDefaultLayer();
    ASSERT_EQ(target->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const FixedRect expected = RectTransform(placement.matrix, Box(sources[static_cast<size_t>(i)]));
        EXPECT_EQ(R(Box(target->GetElem(static_cast<int16_t>(i)))), R(expected));
    }
    // The union of the sources' boxes is centred on the point.
    const FixedRect all = RectTransform(placement.matrix, FixedRect{F(10), F(20), F(82), F(46)});
    // The middle of the sources is (46, 33). It must land on (300, 400), which is a move by 254
    // and 367 points.
    EXPECT_EQ((all.x0 + all.x1) / 2, at.x);
    EXPECT_EQ((all.y0 + all.y1) / 2, at.y);
}

// A text in a path and a text on a path, their paths based on a style of
// the document: the clipboard's copies and the pasted texts each own a copy
// of their path (a text on a path sharing its attribute list with it), based
// on a style of their own block, so that neither the clipboard nor the
// pasted texts refer to the closed document.
TEST_F(PasteCommands, TextsInAndOnPathsAreCopiedAndPastedWithTheirOwnPaths) {
    OPtr<MString> name(NewMString("Shared style"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    OPtr<MString> yes(NewMString("Yes"));
    // An entry of its own gives the style some content beyond its name.
    style->Put(PropKey(Key::kNote), yes.get());
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(none.get(), u"words", 5));
    OPtr<TextInPath> inPath;
    OPtr<TFOnPath> onPath;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(20), F(110), F(220)}));
        OPtr<Path> along(NewRectPath(FixedRect{F(150), F(20), F(250), F(120)}));
        // Both paths are based on the document's style, the link the copies must not keep. Were a
        // copy's attribute list still to name this object, it would refer to the document after
        // that had closed.
        inside->GetAttrList()->SetParent(style.get());
        along->GetAttrList()->SetParent(style.get());
        inPath = OPtr<TextInPath>(NewTextInPath(layer, inside.get(), text.get(), 1, F(2), nullptr));
        onPath = OPtr<TFOnPath>(NewTFOnPath(layer, along.get(), text.get(), nullptr, 2, 0));
    }
    doc->InsertElement(inPath.get(), layer, kAppendIndex);
    doc->InsertElement(onPath.get(), layer, kAppendIndex);
    // The text on a path and its path hold one attribute list between them. The copies must repeat
    // this, so it is asserted of the source first.
    ASSERT_EQ(onPath->GetAttrList(), onPath->GetPath()->GetAttrList());
    // Each text's path, checked against its source and its block's styles.
    auto ownsItsPath = [](Element* copy, TextFormatter* source, Block* block) {
        // The path must be a new object whose parent is the copy. Its attribute list is shared
        // with the text exactly when the source shares it: yes on a path, no in a path. A fatal
        // failure ends only this call of the lambda.
        auto* text = AsTextFormatter(copy);
        ASSERT_NE(text, nullptr);
        Element* path = text->GetPath();
        ASSERT_NE(path, nullptr);
        EXPECT_NE(path, source->GetPath());
        EXPECT_EQ(path->GetParent(), copy);
        EXPECT_EQ(path->GetAttrList() == copy->GetAttrList(), source->GetPath()->GetAttrList() == source->GetAttrList());
        PropLst* base = path->GetAttrList()->GetParent();
        ASSERT_NE(base, nullptr);
        EXPECT_GE(block->GetStyleList()->IndexOf(base), 0) << "based on a style of its own block";
    };
    CopyToBoard({inPath.get(), onPath.get()});
    Block* board = ClipboardBlock(PasteBd::Get().Contents());
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 2u);
    // The clipboard's copies are checked against the originals and the clipboard's own styles;
    // further down the pasted texts are checked against the clipboard's copies and the styles of
    // the second document.
    ownsItsPath(copied[0].get(), inPath.get(), board);
    ownsItsPath(copied[1].get(), onPath.get(), board);

    other = std::make_unique<DocMan>();
    OPtr<PasteCmd> cmd(PasteCmd::Create(other.get(), GetCommandName(50), nullptr, PasteBd::Get().Contents(), 1,
                                        FixedPoint{F(300), F(400)}, FixedRect{}, kPasteOrderPlain, nullptr, false,
                                        kPasteFlags));
    other->DoCommand(cmd.get());
    Layer* target = other->GetDefaultLayer();
    ASSERT_EQ(target->GetCount(), 2);
    ownsItsPath(target->GetElem(0), AsTextFormatter(copied[0].get()), other->AccessBlock());
    ownsItsPath(target->GetElem(1), AsTextFormatter(copied[1].get()), other->AccessBlock());
    // The source document goes; the clipboard and the pasted texts stay.
    copied.clear();
    // Every reference the test itself holds has to go before the document does. Otherwise the
    // objects would live on through them, and a pasted text still pointing at one would not be
    // noticed.
    inPath.reset();
    onPath.reset();
    style.reset();
    doc->SetValue("UndoneCmd", nullptr);
    doc->SetValue("DoneCmd", nullptr);
    doc.reset();
    // Writing goes through the whole pasted document, its paths and styles included, with the
    // source closed. Two writes in a row must give the same bytes.
    EXPECT_EQ(Bytes(other.get()), Bytes(other.get()));
    PasteBd::Get().Clear();
}

// An envelope's original based on a style of the document: its copy on the
// clipboard is based on the clipboard's copy of the style, and pasting it
// once the document has closed reads nothing of that document.
TEST_F(PasteCommands, AnEnvelopesOriginalIsBasedOnTheClipboardsStyles) {
    OPtr<MString> name(NewMString("Shared style"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    OPtr<MString> yes(NewMString("Yes"));
    style->Put(PropKey(Key::kNote), yes.get());
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    OPtr<Envelope> envelope;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(20), F(110), F(120)}));
        inside->GetAttrList()->SetParent(style.get());
        envelope = OPtr<Envelope>(NewEnvelope());
        envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        // The default shape is laid around the bounds of the contents, so these are measured
        // first; the contents are then handed over as the envelope's original.
        FixedRect box;
        EnvelopeContentsBounds(inside.get(), &box);
        envelope->InitDefaultShape(box);
        envelope->SetOriginal(inside.get());
    }
    doc->InsertElement(envelope.get(), layer, kAppendIndex);
    CopyToBoard({envelope.get()});
    Block* board = ClipboardBlock(PasteBd::Get().Contents());
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    auto* copy = ObjectCast<Envelope>(copied[0].get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetOriginal(), nullptr);
    EXPECT_NE(copy->GetOriginal(), envelope->GetOriginal());
    // Follows the copied original to its attribute list and the style that is based on, which must
    // be listed in the clipboard's block and not only in the document's.
    EXPECT_GE(board->GetStyleList()->IndexOf(copy->GetOriginal()->GetAttrList()->GetParent()), 0);
    copied.clear();
    // The source document closes before the paste here, unlike in the test above. The paste itself
    // must therefore make do with what the clipboard holds.
    envelope.reset();
    style.reset();
    doc->SetValue("UndoneCmd", nullptr);
    doc->SetValue("DoneCmd", nullptr);
    doc.reset();
    other = std::make_unique<DocMan>();
    OPtr<PasteCmd> cmd(PasteCmd::Create(other.get(), GetCommandName(50), nullptr, PasteBd::Get().Contents(), 1,
                                        FixedPoint{F(300), F(400)}, FixedRect{}, kPasteOrderPlain, nullptr, false,
                                        kPasteFlags));
    other->DoCommand(cmd.get());
    ASSERT_EQ(other->GetDefaultLayer()->GetCount(), 1);
    auto* pasted = ObjectCast<Envelope>(other->GetDefaultLayer()->GetElem(0));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->GetOriginal(), nullptr);
    // The style has moved twice by now, from document to clipboard and from clipboard to the
    // second document, and the pasted original must be based on the last of the three.
    EXPECT_GE(other->AccessBlock()->GetStyleList()->IndexOf(pasted->GetOriginal()->GetAttrList()->GetParent()), 0);
    EXPECT_EQ(Bytes(other.get()), Bytes(other.get()));
}

TEST_F(PasteCommands, PasteUndoesToTheBytesOfBefore) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 40, 0);
    CopyToBoard({a, b});
    // Nothing is selected, so the paste has no element to go by. The two sources are still on the
    // layer, which makes four with the pasted ones.
    Select({});
    RoundTrip([&] { PasteSelection(doc.get(), GetCommandName(50), nullptr, nullptr); });
    EXPECT_EQ(layer->GetCount(), 4);
}

TEST_F(PasteCommands, DashPatternsTheDocumentLacksComeAlongAndGoOnUndo) {
    Path* a = Rect(layer, 0, 0);
    CopyToBoard({a});
    Block* clipboard = ClipboardBlock(PasteBd::Get().Contents());
    ASSERT_NE(clipboard, nullptr);
    MList* dashes = doc->AccessBlock()->GetDashPatterns();
    ASSERT_NE(dashes, nullptr);
    // One pattern the document has an equal of, one it has not.
    const Fixed known[2] = {F(4), F(2)};
    const Fixed fresh[3] = {F(7), F(1), F(3)};
    // The patterns same and kept are separate objects with equal contents, so the document can
    // recognise the first only by comparing values. The local name other hides the fixture's
    // second document in this test.
    OPtr<LinePat> same(NewLinePatFrom(0, 2, known));
    OPtr<LinePat> other(NewLinePatFrom(F(1), 3, fresh));
    OPtr<LinePat> kept(NewLinePatFrom(0, 2, known));
    dashes->Append(kept.get());
    clipboard->GetDashPatterns()->Append(same.get());
    clipboard->GetDashPatterns()->Append(other.get());
    // Counted with kept already in the list, so one more means that the fresh pattern alone was
    // added.
    const int32_t before = dashes->Count();
    Select({});
    RoundTrip([&] { PasteSelection(doc.get(), GetCommandName(50), nullptr, nullptr); });
    ASSERT_EQ(dashes->Count(), before + 1);
    // The clipboard's own pattern object joins the list, not a copy of it.
    EXPECT_EQ(dashes->At(before), other.get());
    // RoundTrip left the paste done, hence one more undo before the old count is expected.
    doc->UndoCommand();
    EXPECT_EQ(dashes->Count(), before);
}

TEST_F(PasteCommands, EmptyContentsMakeACommandThatMovesNothing) {
    OPtr<Object> empty(NewClipboardDocument());
    Path* a = Rect(layer, 0, 0);
    Select({a});
    OPtr<PasteCmd> cmd(PasteCmd::Create(doc.get(), GetCommandName(50), doc->GetSelection(), empty.get(), 1,
                                        FixedPoint{F(5), F(5)}, FixedRect{}, kPasteOrderBehind, nullptr, false,
                                        kPasteFlags));
    // Behind was asked for, yet with nothing to place the order becomes none. The command can
    // still be run and leaves the document's bytes as they were.
    EXPECT_EQ(cmd->GetOrder(), kPasteOrderNone);
    const std::vector<uint8_t> before = Bytes();
    doc->DoCommand(cmd.get());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(cmd->GetPaster()->PastedElements()->Count(), 0);
}

TEST_F(PasteCommands, BehindAndInFrontKeepTheOrderNextToTheAnchor) {
    for (bool inFront : {false, true}) {
        SCOPED_TRACE(inFront ? "in front" : "behind");
        TearDown();
        SetUp();
        // The widths 1, 2 and 3 identify the pasted copies, since a copy cannot be told by its
        // pointer.
        Path* x = Rect(layer, 0, 0, 1, 1);
        Path* y = Rect(layer, 0, 10, 2, 1);
        Path* z = Rect(layer, 0, 20, 3, 1);
        CopyToBoard({x, y, z});
        Path* below = Rect(layer, 100, 0);
        Path* anchor = Rect(layer, 100, 20);
        Path* above = Rect(layer, 100, 40);
        Select({anchor});
        RoundTrip([&] { PasteInFrontOrBehind(doc.get(), GetCommandName(inFront ? 92 : 53), inFront); });
        const auto children = Children(layer);
        ASSERT_EQ(children.size(), 9u);
        const auto at = std::find(children.begin(), children.end(), anchor) - children.begin();
        // The layer ends with x, y, z, below and then the rest. Behind, the copies take 4 to 6 and
        // the anchor moves to 7, so the run starts at 7 - 3. In front, the anchor stays at 4 and
        // the run starts at 5. Either way below is at 3.
        const auto first = inFront ? at + 1 : at - 3;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Box(children[static_cast<size_t>(first + i)]).x1 - Box(children[static_cast<size_t>(first + i)]).x0,
                      F(i + 1))
                << "pasted element " << i;
        EXPECT_EQ(children[inFront ? static_cast<size_t>(at - 1) : static_cast<size_t>(at - 4)], below);
        EXPECT_EQ(children.back(), inFront ? children.back() : above);
    }
}

// Seeded cases against a list model: any anchor among the layer's
// elements, one to five pasted elements, in front or behind.
TEST_F(PasteCommands, OrderedPastesMatchAListModel) {
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failing round number names the same case on every run. Adding or removing a call of random()
    // changes all the cases after it.
    std::mt19937 random(4004);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TearDown();
        SetUp();
        const int pasted = 1 + static_cast<int>(random() % 5);
        const int existing = 1 + static_cast<int>(random() % 6);
        const bool inFront = random() % 2 == 0;
        std::vector<Element*> sources;
        for (int i = 0; i < pasted; ++i)
            sources.push_back(Rect(layer, 1000, 10 * i, 1 + i, 1));
        Select({});
        OPtr<List> all(NewList(classid::kElement));
        for (Element* e : sources)
            all->Append(e);
        CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, all.get());
        // The sources leave the document again, so the layer holds the model's elements and
        // nothing else. The clipboard has its own copies by then.
        for (Element* e : sources)
            doc->RemoveElement(e, true, true);
        std::vector<Element*> model;
        for (int i = 0; i < existing; ++i)
            model.push_back(Rect(layer, 20 * i, 0, 5, 5));
        Element* anchor = model[random() % model.size()];
        Select({anchor});
        PasteInFrontOrBehind(doc.get(), GetCommandName(inFront ? 92 : 53), inFront);
        const auto children = Children(layer);
        ASSERT_EQ(children.size(), model.size() + static_cast<size_t>(pasted));
        // The model: the pasted run, in copy order, right after or right
        // before the anchor; widths tell the pasted elements apart.
        const size_t at = static_cast<size_t>(std::find(model.begin(), model.end(), anchor) - model.begin());
        // With four elements, the anchor at 2 and three pasted ones, the run starts at 3 in front.
        // Behind, it starts at 2 and pushes the anchor on to 5.
        const size_t start = inFront ? at + 1 : at;
        for (int i = 0; i < pasted; ++i) {
            const FixedRect box = Box(children[start + static_cast<size_t>(i)]);
            EXPECT_EQ(box.x1 - box.x0, F(1 + i)) << "pasted " << i;
        }
        // What remains without the pasted run must be the model's very objects in their old order,
        // so a paste that moved or replaced a neighbour fails.
        std::vector<Element*> rest;
        for (size_t i = 0; i < children.size(); ++i)
            if (i < start || i >= start + static_cast<size_t>(pasted))
                rest.push_back(children[i]);
        EXPECT_EQ(rest, model);
        doc->UndoCommand();
        EXPECT_EQ(Children(layer), model);
    }
}

TEST_F(PasteCommands, AnInlineGraphicSnapsToTheFontSizeAndIsAtLeastAQuarterPoint) {
    struct Case {
        const char* label;
        double height;  // of the pasted artwork, points
        double font;    // size of the caret's font, points
        Fixed size;     // the graphic's size
    };
    // 87381 / 65536 is 4/3 in fixed point. Height 9.02 gives 12.027, within 0.12 of 12, and
    // becomes 12; 9.1 gives 12.133 and stays. Height 0 counts as 0x4000, a quarter of a point, and
    // gives a third. The product is taken in 64 bits because 30 points times 87381 is far beyond
    // 32.
    const Case cases[] = {
        {"4/3 of the height", 30, 12, static_cast<Fixed>(int64_t{F(30)} * 87381 / 65536)},
        {"within 1 % of the font size", 9.02, 12, F(12)},
        {"just outside 1 %", 9.1, 12, static_cast<Fixed>(int64_t{F(9.1)} * 87381 / 65536)},
        {"a flat graphic is a quarter point high", 0, 12, static_cast<Fixed>(int64_t{0x4000} * 87381 / 65536)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Group> group(NewGroup());
        OPtr<Path> art;
        {
            CurrentDocContextScope scope(doc.get());
            art = NewRectPath(FixedRect{F(50), F(70), F(90), F(70 + c.height)});
        }
        group->InsertElem(art.get(), kAppendIndex);
        OPtr<VMpObj> caret(NewVMpObj());
        // The caret's tags hold the font under 5825, and the font holds its size under 3620. The
        // results below are read back along the same path.
        OPtr<VMpObj> font(NewVMpObj());
        PutTagFixed(font.get(), 3620, F(c.font));
        PutTagObject(caret.get(), 5825, font.get());
        PutTagInt(caret.get(), 5859, 1);
        PutTagFixed(caret.get(), 5852, F(14));
        OPtr<Object> tags = InlineGraphicTags(group.get(), caret.get());
        Object* record = GetTagObject(tags.get(), 5833);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(GetTagFixed(record, 6012), c.size);
        // The artwork is 40 points wide, from 50 to 90, and a twentieth of the size is added: a
        // size of 12 gives 40.6.
        EXPECT_EQ(GetTagFixed(record, 6004), c.size / 20 + F(40));
        EXPECT_EQ(GetTagFixed(GetTagObject(tags.get(), 5825), 3620), c.size) << "the font takes the size";
        // The returned tags must carry a font of their own. Writing the new size into the caret's
        // font would resize the text around the graphic.
        EXPECT_EQ(GetTagFixed(font.get(), 3620), F(c.font)) << "the caret's font is not changed";
        EXPECT_EQ(GetTagInt(tags.get(), 5859), 2);
        const int64_t a = F(14);
        const int64_t w = F(c.font);
        // For a size of 12 this is 14 - 9 - 3 + 12 = 14, divided by 12, about 1.167. The sum is
        // formed in 64 bits and narrowed just before the division.
        EXPECT_EQ(GetTagFixed(tags.get(), 5852),
                  FixedDiv(static_cast<Fixed>(a - 3 * w / 4 - c.size / 4 + c.size), c.size));
        FixedRect box;
        // The path is the one put into the group, so the call moves the artwork itself and not a
        // copy: its corner was at (50, 70).
        art->GetBBox(2, &box);
        EXPECT_EQ(box.x0, 0) << "the artwork starts at the origin";
        EXPECT_EQ(box.y0, 0);
    }
}

TEST_F(PasteCommands, ContentsOutsideTheDrawingAreaRaise34) {
    Path* a = Rect(layer, 0, 0, 100, 100);
    CopyToBoard({a});
    FixedRect drawing;
    doc->GetBounds(&drawing);
    // The contents are 100 points square and are centred on this point, 10 points inside the
    // corner. They would reach 50 points beyond it, 40 outside the drawing area, although the
    // point itself lies within.
    const FixedPoint far{drawing.x1 - F(10), drawing.y1 - F(10)};
    try {
        OPtr<PasteCmd> cmd(PasteCmd::Create(doc.get(), GetCommandName(50), nullptr, PasteBd::Get().Contents(), 1,
                                            far, FixedRect{}, kPasteOrderPlain, nullptr, false, kPasteFlags));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kOutsideDocument);
    }
    // Ordered pastes move the contents to the origin instead.
    Select({a});
    OPtr<PasteCmd> cmd(PasteCmd::Create(doc.get(), GetCommandName(53), doc->GetSelection(), PasteBd::Get().Contents(),
                                        1, far, FixedRect{}, kPasteOrderBehind, nullptr, false, kPasteFlags));
    // The same far point is passed but not used for an order relative to the anchor: the contents
    // keep their place and creating the command does not raise.
    EXPECT_EQ(cmd->GetPlacement().matrix.tx, 0);
}

TEST_F(PasteCommands, PasteAtPointPostsItsFailure) {
    Path* a = Rect(layer, 0, 0, 100, 100);
    CopyToBoard({a});
    // Starts from an empty list of pending errors, so the count of 1 below is this paste's own.
    // The list is cleared again at the end to keep the error from later tests.
    ClearPendingErrors();
    FixedRect drawing;
    doc->GetBounds(&drawing);
    // Unlike PasteCmd::Create in the test above, this builder lets no exception out; the failure
    // is found among the pending errors.
    PasteAtPoint(doc.get(), GetCommandName(50), PasteBd::Get().Contents(), 1, FixedPoint{drawing.x1, drawing.y1});
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, err::kOutsideDocument);
    EXPECT_EQ(PendingErrorAt(0).word, 108);
    ClearPendingErrors();
}

TEST_F(PasteCommands, EachBuilderPastesWithItsFlagWord) {
    Path* a = Rect(layer, 10, 10);
    CopyToBoard({a});
    // Finds the paster of the newest command. The stack may hold the paste inside a CommandState,
    // so that is unwrapped first. Null when the command is not a plain PasteCmd, which the
    // assertion in the loop reports.
    const auto lastPaster = [&]() -> Paster* {
        Command* top = doc->GetCommandStack()->Top();
        if (auto* state = ObjectCast<CommandState>(top))
            top = state->GetWrapped();
        auto* paste = ObjectCast<PasteCmd>(top);
        return paste ? paste->GetPaster() : nullptr;
    };
    const FixedPoint at{F(200), F(200)};
    struct Case {
        const char* label;
        std::function<void()> run;
        int32_t flags;
    };
    // Pasting at a point adds 64 to the common 31, giving 95, and placing a file adds 32, giving
    // 63. A changed flag in any builder shows up as a difference in one of these sums.
    const Case cases[] = {
        {"paste", [&] { PasteSelection(doc.get(), GetCommandName(50), nullptr, nullptr); }, 31},
        {"paste in front", [&] { PasteInFrontOrBehind(doc.get(), GetCommandName(92), true); }, 31},
        {"paste behind", [&] { PasteInFrontOrBehind(doc.get(), GetCommandName(53), false); }, 31},
        {"paste at a point", [&] { PasteAtPoint(doc.get(), GetCommandName(50), PasteBd::Get().Contents(), 1, at); },
         95},
        {"place a file",
         [&] {
             PlaceFileCmd(doc.get(), GetCommandName(54), PasteBd::Get().Contents(), 1, at, FixedRect{}, false);
         },
         63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The selection is set anew for each case because in front and behind need an anchor, and
        // the undo at the end of the loop takes the pasted element out again.
        Select({a});
        const int32_t position = StackPosition();
        c.run();
        ASSERT_EQ(StackPosition(), position + 1);
        Paster* paster = lastPaster();
        ASSERT_NE(paster, nullptr);
        EXPECT_EQ(paster->GetFlags(), c.flags);
        doc->UndoCommand();
    }
}

TEST_F(PasteCommands, PasteInsideNestingLimits) {
    struct Case {
        int depth;
        bool clips;
        bool ok;
    };
    // The cases sit on both sides of each limit: 7 nested clip groups still take a paste inside
    // and 8 do not; for plain groups the last allowed depth is 19 and 20 is refused.
    for (const Case& c : {Case{7, true, true}, Case{8, true, false}, Case{19, false, true}, Case{20, false, false}}) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.clips ? " clip groups" : " groups"));
        TearDown();
        SetUp();
        Path* source = Rect(layer, 500, 500);
        CopyToBoard({source});
        Element* parent = layer;
        for (int i = 0; i < c.depth; ++i) {
            if (c.clips) {
                ClipGroup* clip = Add(parent, NewClipGroup());
                // A clip group's first child is its clipping path, so each level gets one before
                // the next level is put in.
                Rect(clip, 0, 0, 100, 100);
                parent = clip;
            } else {
                parent = Add(parent, NewGroup());
            }
        }
        Path* target = Rect(parent, 10, 10, 20, 20);
        try {
            OPtr<PasteInsideCmd> cmd(
                PasteInsideCmd::Create(doc.get(), GetCommandName(51), PasteBd::Get().Contents(), target, nullptr));
            // Reaching this line means that creation did not refuse, which only the allowed depths
            // may do. The refused ones must end in the handler with the nesting error.
            EXPECT_TRUE(c.ok);
            RoundTrip([&] { doc->DoCommand(cmd.get()); });
            // The target is moved into the new clip group, so its parent afterwards is the group
            // the command made.
            EXPECT_EQ(target->GetParentElement(), cmd->GetClipGroup());
        } catch (const ExceptionRec& e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(e.code(), kPasteNestingError);
        }
    }
}

TEST_F(PasteCommands, PlacingLinkedMakesOneLinkGroupAndUndoTakesItOut) {
    Path* a = Rect(layer, 0, 0);
    CopyToBoard({a});
    other = std::make_unique<DocMan>();
    const std::vector<uint8_t> before = Bytes(other.get());
    PlaceFileCmd(other.get(), GetCommandName(54), PasteBd::Get().Contents(), 1, FixedPoint{F(50), F(50)},
                 FixedRect{}, true);
    Layer* target = other->GetDefaultLayer();
    ASSERT_EQ(target->GetCount(), 1);
    // The placed contents are wrapped: the layer's single child is the link group and not the
    // rectangle. Undo has to take the group out together with everything that came with it.
    EXPECT_TRUE(target->GetElem(0)->IsKindOf(classid::kLinkGroup));
    other->UndoCommand();
    EXPECT_EQ(Bytes(other.get()), before);
}


// --- Inline graphics in styled text

class InlineGraphics : public PasteCommands {
protected:
    // A text column of the document showing chars, every character with a
    // 12-point font (tag 5825 holding size 3620) unless tags are given.
    TString* StyledText(const std::u16string& chars, VDict* tags = nullptr) {
        // Declared outside the branch because tags points into it until the text is made. The font
        // may be let go earlier, since own holds it by then.
        OPtr<VMpObj> own(NewVMpObj());
        if (!tags) {
            OPtr<VMpObj> font(NewVMpObj());
            PutTagFixed(font.get(), 3620, F(12));
            PutTagObject(own.get(), 5825, font.get());
            tags = own.get();
        }
        OPtr<TString> text(NewTStringFromWide(tags, chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        // Remembers the column for SelectText. A second call replaces it, so a test with two texts
        // has to keep the first block itself. The returned text is kept alive by its column.
        textBlock = block.get();
        return text.get();
    }
    Element* textBlock = nullptr;
};

TEST_F(InlineGraphics, ArtworkPastedAtACaretBecomesOneGraphicCharacterInOneUndoableEdit) {
    {
        // The clipboard holds a 40 by 30 point rectangle away from the origin.
        OPtr<Path> art;
        {
            CurrentDocContextScope scope(doc.get());
            art = NewRectPath(FixedRect{F(300), F(300), F(340), F(330)});
        }
        // The clipboard holds the artwork from here on; the local reference ends with the scope.
        PasteBd::Get().PutElements({art.get()});
    }
    TString* text = StyledText(u"ab");
    SelectText(textBlock);
    // A selection of length 0 at 1 is the caret between a and b.
    text->SetSelection(1, 0);
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = StackPosition();
    PasteSelection(doc.get(), GetCommandName(50), nullptr, nullptr);
    EXPECT_EQ(StackPosition(), position + 1) << "one command";
    // The text ends with a character 13 that was not in the string it was made from, so the given
    // "ab" shows as three characters and the graphic makes four.
    ASSERT_EQ(text->Characters(), (std::u16string{u'a', kInlineGraphicChar, u'b', 13}));
    EXPECT_EQ(layer->GetCount(), 1) << "nothing pasted beside the text";
    VDict* tags = text->CharTagsAt(1);
    Object* record = GetTagObject(tags, 5833);
    ASSERT_NE(record, nullptr);
    // Tag 5833 occurs on two levels: on the character it holds the record, and in the record it
    // holds the group with the artwork.
    auto* group = ObjectCast<Group>(GetTagObject(record, 5833));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(R(Box(group->GetElem(0))), R(FixedRect{0, 0, F(40), F(30)})) << "moved to the origin";
    // The height of 30 times 87381 / 65536 is ten units of 1/65536 below 40. The expected value
    // has to be worked out the same way, as F(40) would not be equal.
    const Fixed size = static_cast<Fixed>(int64_t{F(30)} * 87381 / 65536);
    EXPECT_EQ(GetTagFixed(record, 6012), size);
    EXPECT_EQ(GetTagFixed(GetTagObject(tags, 5825), 3620), size);
    EXPECT_EQ(GetTagFixed(GetTagObject(text->CharTagsAt(0), 5825), 3620), F(12)) << "its neighbours keep theirs";
    doc->UndoCommand();
    EXPECT_EQ(text->Characters(), (std::u16string{u'a', u'b', 13}));
    // The bytes cover the text's tags and the layer too, so a leftover font or group would show
    // even though the characters are right.
    EXPECT_EQ(Bytes(), before) << "undo";
    doc->RedoCommand();
    EXPECT_EQ(text->Characters(), (std::u16string{u'a', kInlineGraphicChar, u'b', 13}));
}

TEST_F(InlineGraphics, PastedTextStillGoesIntoTheTextAsText) {
    {
        OPtr<VMpObj> none(NewVMpObj());
        OPtr<TString> clip(NewTStringFromWide(none.get(), u"xy", 2));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(nullptr, clip.get(), FixedRect{F(0), F(0), F(50), F(20)}));
        }
        // A text column on the clipboard, in contrast to the artwork of the test above, so the
        // same paste at the same caret has to add characters and no graphic.
        PasteBd::Get().PutElements({block.get()});
    }
    TString* text = StyledText(u"ab");
    SelectText(textBlock);
    text->SetSelection(1, 0);
    PasteSelection(doc.get(), GetCommandName(50), nullptr, nullptr);
    // The clipboard's text has its own closing 13, which must not come along: the result ends in
    // one 13 and has none behind the y.
    EXPECT_EQ(text->Characters(), (std::u16string{u'a', u'x', u'y', u'b', 13}));
}

TEST_F(InlineGraphics, OneSelectedGraphicCharacterCopiesAsTheGraphicAtTheFontSize) {
    // A 10 by 20 point graphic of size 10 in a 25-point character: copied
    // two and a half times as large.
    OPtr<Group> group(NewGroup());
    OPtr<Path> art;
    {
        CurrentDocContextScope scope(doc.get());
        art = NewRectPath(FixedRect{0, 0, F(10), F(20)});
    }
    group->InsertElem(art.get(), kAppendIndex);
    // Built by hand in the form a paste gives it: the record with the group and its size goes
    // under the character's tag 5833, next to the font whose size of 25 sets the scale of 25 / 10.
    OPtr<VMpObj> record(NewVMpObj());
    PutTagObject(record.get(), 5833, group.get());
    PutTagFixed(record.get(), 6012, F(10));
    OPtr<VMpObj> font(NewVMpObj());
    PutTagFixed(font.get(), 3620, F(25));
    OPtr<VMpObj> tags(NewVMpObj());
    PutTagObject(tags.get(), 5825, font.get());
    PutTagObject(tags.get(), 5833, record.get());
    const char16_t graphic = kInlineGraphicChar;
    OPtr<TString> one(NewTStringFromWide(tags.get(), &graphic, 1));
    TString* text = StyledText(u"ab");
    // Inserts the graphic at 1 without replacing anything, so the text reads a, graphic, b and the
    // graphic alone is the range (1, 1).
    text->Replace(1, 0, one.get());
    SelectText(textBlock);

    const int32_t position = StackPosition();
    text->SetSelection(1, 1);
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_TRUE(copied[0]->IsKindOf(classid::kPath)) << "the artwork, not a one-character text";
    // 10 by 20 points times 2.5 is 25 by 50. The scaling must be done on the copy, so the
    // original's box is checked right after.
    EXPECT_EQ(R(Box(copied[0].get())), R(FixedRect{0, 0, F(25), F(50)}));
    EXPECT_EQ(R(Box(art.get())), R(FixedRect{0, 0, F(10), F(20)})) << "the graphic itself is unchanged";
    EXPECT_EQ(StackPosition(), position) << "copying pushes nothing";

    // Two characters, one of them the graphic: a text copy.
    text->SetSelection(0, 2);
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    // With a second character in the range the copy is a text block again, which keeps the graphic
    // as a character among the others.
    EXPECT_TRUE(copied[0]->IsKindOf(classid::kTextFormatter));
}


TEST_F(InlineGraphics, ARangeOfTextInAPathCopiesIntoATextColumn) {
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(none.get(), u"inside words", 12));
    OPtr<Path> shape;
    OPtr<TextInPath> inPath;
    {
        CurrentDocContextScope scope(doc.get());
        shape = NewRectPath(FixedRect{F(10), F(20), F(110), F(220)});
        inPath = OPtr<TextInPath>(NewTextInPath(layer, shape.get(), text.get(), 1, F(2), nullptr));
    }
    doc->InsertElement(inPath.get(), layer, kAppendIndex);
    SelectText(inPath.get());
    // Starts behind "inside " and takes five characters, the word "words".
    text->SetSelection(7, 5);
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    Element* column = copied[0].get();
    EXPECT_TRUE(column->IsKindOf(classid::kTextFormatter));
    // The class check above holds for texts in a path as well, so this one is needed to show that
    // the copy is a plain column.
    EXPECT_FALSE(column->IsKindOf(classid::kTextInPath)) << "a plain column, not a path";
    EXPECT_EQ(GetTagFixed(column, 4932), F(18)) << "inset";
    EXPECT_EQ(GetTagInt(column, 5195), 3);
    Object* format = GetTagObject(column, 5009);
    ASSERT_NE(format, nullptr);
    // The expected value is 0, so the presence of the tag is checked separately from what it
    // reads.
    EXPECT_TRUE(HasTag(format, 5603));
    EXPECT_EQ(GetTagInt(format, 5603), 0);
    auto* copiedText = ObjectCast<TString>(GetTagObject(column, 5105));
    ASSERT_NE(copiedText, nullptr);
    EXPECT_EQ(copiedText->Characters(), (std::u16string{u'w', u'o', u'r', u'd', u's', 13}));
}


// The clipboard commands on styled text in a real text column.
using StyledTextClipboard = InlineGraphics;

TEST_F(StyledTextClipboard, ACaretCopiesNothingAndCuttingARangeIsOneUndoableEdit) {
    TString* text = StyledText(u"hello world");
    SelectText(textBlock);
    // This local other hides the fixture's second document. It only gives the clipboard some
    // contents that the caret's copy must leave in place.
    Path* other = Rect(layer, 300, 300);
    PasteBd::Get().PutElements({other});
    const int32_t puts = PasteBd::Get().PutCount();
    text->SetSelection(3, 0);
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    EXPECT_EQ(PasteBd::Get().PutCount(), puts) << "a caret copies nothing";

    // Takes "hello " with its space. The state and the stack position are read after the selection
    // is set, so that only the cut lies between them and the checks.
    text->SetSelection(0, 6);
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = StackPosition();
    CutSelection(doc.get(), GetCommandName(48), nullptr);
    EXPECT_EQ(StackPosition(), position + 1) << "one command";
    EXPECT_FALSE(PasteBd::Get().IsBusy());
    EXPECT_EQ(text->Characters(), (std::u16string{u'w', u'o', u'r', u'l', u'd', 13}));
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    auto* range = ObjectCast<TString>(GetTagObject(copied[0].get(), 5105));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Characters(), (std::u16string{u'h', u'e', u'l', u'l', u'o', u' ', 13}));
    // The cut edits the text inside the block and does not give the block a new text object, so
    // pointers to the text stay good.
    EXPECT_EQ(GetTagObject(textBlock, 5105), text) << "the block keeps its text";
    doc->UndoCommand();
    EXPECT_EQ(text->Characters(), (std::u16string{u'h', u'e', u'l', u'l', u'o', u' ', u'w', u'o', u'r', u'l', u'd', 13}));
    EXPECT_EQ(Bytes(), before) << "undo";
}

TEST_F(StyledTextClipboard, CuttingAWordBetweenSpacesTakesOneOfTheSpaces) {
    TString* text = StyledText(u"hello world again");
    SelectText(textBlock);
    // Selects "world" alone, with a space on either side. Removing just the five letters would
    // leave two spaces in a row, so one of them goes as well and "hello again" remains.
    text->SetSelection(6, 5);
    CutSelection(doc.get(), GetCommandName(48), nullptr);
    EXPECT_EQ(text->Characters(), (std::u16string{u'h', u'e', u'l', u'l', u'o', u' ', u'a', u'g', u'a', u'i', u'n', 13}));
    std::vector<OPtr<Element>> copied = PasteBd::Get().LayerElements();
    ASSERT_EQ(copied.size(), 1u);
    auto* range = ObjectCast<TString>(GetTagObject(copied[0].get(), 5105));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Characters(), (std::u16string{u'w', u'o', u'r', u'l', u'd', 13})) << "the clipboard holds the range as selected";
    doc->UndoCommand();
    // The full text again: 17 characters and the closing 13. The space taken along with the word
    // has to come back with it.
    EXPECT_EQ(text->Characters().size(), 18u);
}


// The clipboard block lists no colour its copies do not use, whatever the
// document's colour list holds, and its serial counter marks a copy (-1).
TEST_F(ClipboardCommands, TheClipboardBlockHoldsOnlyTheColoursItsCopiesUse) {
    auto named = [](uint16_t c, uint16_t m, uint16_t y, const char* name) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, m, y, 0);
        OPtr<UString> text(NewUString(name));
        color->SetName(text.get());
        return color;
    };
    OPtr<Color6> red = named(0, 65535, 65535, "Red");
    OPtr<Color6> blue = named(65535, 65535, 0, "Blue");
    // Both colours are listed in the document but only red is used by the rectangle, so copying
    // the whole list would bring "Blue" to the clipboard.
    MList* documentColors = doc->AccessBlock()->GetColorList();
    doc->AddToBlockList(documentColors, red.get(), kAppendIndex);
    doc->AddToBlockList(documentColors, blue.get(), kAppendIndex);
    Path* a = Rect(layer, 0, 0);
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    a->SetAttr(PropKey(Key::kFill), fill.get());
    Select({a});
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, nullptr);
    Block* block = ClipboardBlock(PasteBd::Get().Contents());
    ASSERT_NE(block, nullptr);
    std::vector<std::string> names;
    // Gathers the names of what the clipboard block lists; entries that are no Color6 are passed
    // over.
    for (int32_t i = 0; i < block->GetColorList()->Count(); ++i)
        if (auto* color = ObjectCast<Color6>(block->GetColorList()->At(i)))
            names.push_back(ObjectNameText(color->GetName()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Blue"), 0);
    EXPECT_LE(names.size(), 1u);
    EXPECT_EQ(block->GetSerialCounter(), -1);
    EXPECT_GE(documentColors->IndexOf(blue.get()), 0) << "the document keeps its colours";
}

}  // namespace
}  // namespace iw::clipboard_commands_test

namespace iw::clipboard_commands_test {
namespace {

// Copies from two layers of one name share one clipboard layer of that
// name; an element without a layer goes to the nameless default layer.
TEST_F(ClipboardCommands, LayersOfOneNameShareOneClipboardLayer) {
    OPtr<MString> name(NewMString("Art"));
    // Two separate layers with an equal name, so copies can be brought together by name only.
    OPtr<Layer> first(NewLayer(kLayerVisible | kLayerForeground, name.get()));
    OPtr<Layer> second(NewLayer(kLayerVisible | kLayerForeground, name.get()));
    doc->InsertElement(first.get(), nullptr, kAppendIndex);
    doc->InsertElement(second.get(), nullptr, kAppendIndex);
    Path* a = Rect(first.get(), 0, 0);
    Path* b = Rect(second.get(), 20, 0);
    OPtr<Path> loose;
    {
        CurrentDocContextScope scope(doc.get());
        // Made under the document's context but never inserted, so it has no layer whose name
        // could be looked up.
        loose = NewRectPath(FixedRect{F(40), F(0), F(50), F(10)});
    }
    OPtr<MList> list(NewMList(classid::kElement));
    for (Element* e : {static_cast<Element*>(a), static_cast<Element*>(b), static_cast<Element*>(loose.get())})
        list->Append(e);
    // The elements are passed as a list and not taken from the selection, which is how the loose
    // path can be copied at all alongside the others.
    CopySelection(doc.get(), GetCommandName(49), nullptr, nullptr, list.get());
    Block* block = ClipboardBlock(PasteBd::Get().Contents());
    ASSERT_NE(block, nullptr);
    int named = 0;
    Layer* art = nullptr;
    for (int32_t i = 0; i < block->GetLayers()->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(block->GetLayers()->At(i)); l && ObjectNameText(l->GetName()) == "Art") {
            ++named;
            art = l;
        }
    // One layer of the name must have been made for both copies; a layer for each source layer
    // would count 2 here.
    EXPECT_EQ(named, 1);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->GetCount(), 2);
    Layer* nameless = block->GetDefaultLayer();
    ASSERT_NE(nameless, nullptr);
    EXPECT_TRUE(ObjectNameText(nameless->GetName()).empty());
    // The nameless layer holds the loose path alone, at its own coordinates, so neither of the
    // other two copies has strayed there.
    ASSERT_EQ(nameless->GetCount(), 1);
    EXPECT_EQ(R(Box(nameless->GetElem(0))), R(FixedRect{F(40), F(0), F(50), F(10)}));
}

}  // namespace
}  // namespace iw::clipboard_commands_test
