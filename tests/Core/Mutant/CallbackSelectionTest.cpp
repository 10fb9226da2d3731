// The selection a plug-in builds (at once, or with its command and its undo
// and redo), the selection it sees while building, conversion to paths in a
// command with undo, clip-group contents read and replaced, and the
// document's undo and redo name from a plug-in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "DebugSinkForTests.h"
#include "support/FixedLiterals.h"

namespace iw::callback_selection_test {
namespace {

namespace fs = std::filesystem;
using mutant_test::SinkSaid;
using testlit::F;

// Runs the plug-in callback table against a live document and checks both what the plug-in is told
// and what the document then holds. The shell hooks collect menu entries in a function-local
// static list that outlives each test, so the fixture empties it before starting the host. Tests
// put elements on the default layer, turn them into handles, call through the table, and then look
// at the selection, the layer and the captured debug texts. The host must be running before the
// callback object is fetched, and the document must be current before calls that work on it. The
// last test restarts the host with a plug-in file and fetches the callback object again.
std::vector<std::pair<std::string, ::IPexDictionary*>>& Entries() {
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    return entries;
}

// With the variable unset or empty the folder is found from the running binary: /b/bin/run gives
// /b, then /b/testplugins. The canonical call resolves the /proc link to the real file first.
std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// Gives each test a freshly started host, an empty document made current, and a message sink that
// holds only that test's texts.
class CallbackSelection : public ::testing::Test {
protected:
    // Hooks and folder are set before the host starts, because starting it is what uses them. The
    // sink is attached last, so messages from the start do not mix with those a test looks for.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the name, which is why the folder is removed before it is made.
        root_ = fs::temp_directory_path() / ("iw_cbksel_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        // Stores each item as "category/name", the form the last test searches for. The ids start
        // at 1001, since the entry is already in the list when its size is read.
        hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                               ModletItemRecord* out) {
            Entries().emplace_back(std::string(category) + "/" + name, entry);
            out->commandId = uint16_t(1000 + Entries().size());
        };
        Entries().clear();
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        // A failure here skips the test body, but TearDown still runs, so it has to cope with a
        // document that was not made.
        ASSERT_NE(cb_, nullptr);
        doc_ = std::make_unique<DocMan>();
        // Only a plain pointer is handed over. The fixture stays the owner and must withdraw it
        // before the document is destroyed.
        SetCurrentDocMan(doc_.get());
        layer_ = doc_->GetDefaultLayer();
        mutant_test::SinkTexts().clear();
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    // Undoes SetUp roughly backwards. The plug-in call is ended while the document still exists,
    // and the document stops being current before it is destroyed.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        CbkEndPluginCall();
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }

    // The holder covers the element during the insertion, and the caller gets back a plain pointer
    // without ownership. Without a parent the element goes to the default layer.
    template <class T>
    T* Add(T* element, Element* parent = nullptr) {
        OPtr<T> hold(element);
        // The tests count on this index putting the element last: a rectangle added first and a
        // path added second are found at 0 and 1.
        doc_->InsertElement(element, parent ? parent : layer_, 0x7FFF);
        return element;
    }
    // The square stands on y = 0, so AddSquare(20) covers x 20 to 30 and y 0 to 10. Different x
    // values keep the squares apart.
    Path* AddSquare(double x, double size = 10) {
        return Add(NewRectPath(FixedRect{F(x), F(0), F(x + size), F(size)}));
    }
    // Pass false for elements that are in no document, such as blend keys or artwork still to be
    // pasted.
    static ::ElemHandle H(Element* e, bool inDocument = true) {
        return reinterpret_cast<::ElemHandle>(GetElemHandle(e, inDocument));
    }
    // Looks the handle up anew on each call, so a test can see that the same handle has come to
    // name another element. An unknown handle gives null.
    static Element* Of(::ElemHandle h) {
        auto* record = CbkFindHandle(h);
        return record ? ObjectCast<Element>(record->element) : nullptr;
    }
    // Counts instead of answering yes or no, so an element listed twice would show as 2 and fail a
    // comparison with 1. A missing selection counts as 0.
    int32_t Selected(Element* e) const {
        List* shown = doc_->GetSelection();
        int32_t n = 0;
        for (int32_t i = 0; shown && i < shown->Count(); ++i)
            n += shown->At(i) == e;
        return n;
    }
    // Sets the document's selection directly, without the plug-in calls under test, to give a
    // known starting point.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc_->SetSelection(list.get(), true);
        doc_->SnapshotSelection(false, false);
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    // Owns the document. The layer pointer below is borrowed from it and is of no use once the
    // document is reset.
    std::unique_ptr<DocMan> doc_;
    Layer* layer_ = nullptr;
};

// Walks through begin, change and apply twice, first from an empty list and then from the shown
// selection.
TEST_F(CallbackSelection, BuiltAndAppliedAtOnce) {
    Path* a = AddSquare(0);
    Path* b = AddSquare(20);
    // Starting with b selected makes the plug-in's empty list differ from what the document shows,
    // so the two can be told apart.
    Select({b});
    ASSERT_EQ(cb_->vtbl->IWISelectBeginEmpty(cb_), 1);
    // While building, the plug-in sees its own list: b is still shown but
    // not in it.
    EXPECT_EQ(cb_->vtbl->IWISelectStatus(cb_, H(b)), 0);
    EXPECT_EQ(Selected(b), 1);
    EXPECT_EQ(cb_->vtbl->IWISelectAddElem(cb_, H(a)), 1);
    // Adding the same element again still answers 1. Only the count shows that the list did not
    // grow.
    EXPECT_EQ(cb_->vtbl->IWISelectAddElem(cb_, H(a)), 1);
    EXPECT_EQ(cb_->vtbl->IWISelectCount(cb_), 1) << "an element goes in once";
    EXPECT_EQ(cb_->vtbl->IWISelectStatus(cb_, H(a)), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectApply(cb_), 1);
    EXPECT_EQ(Selected(a), 1);
    EXPECT_EQ(Selected(b), 0);
    EXPECT_EQ(doc_->GetSelection()->Count(), 1);
    // Applied: the plug-in sees the document's selection again.
    EXPECT_EQ(cb_->vtbl->IWISelectStatus(cb_, H(a)), 1);
    // The first apply ended the building, so a second one has nothing to apply and answers 0 with
    // a message.
    EXPECT_EQ(cb_->vtbl->IWISelectApply(cb_), 0);
    EXPECT_TRUE(SinkSaid("IWISelectApply: Call IWISelectBeginEmpty (or add) first.\n"));

    // Adding to what is shown, then taking one away.
    Select({a, b});
    ASSERT_EQ(cb_->vtbl->IWISelectBeginAdd(cb_), 1);
    // The list starts as a copy of what is shown, a and b. Taking a away leaves b alone after the
    // apply.
    EXPECT_EQ(cb_->vtbl->IWISelectCount(cb_), 2);
    EXPECT_EQ(cb_->vtbl->IWISelectBeginAdd(cb_), 1) << "already building: kept";
    EXPECT_EQ(cb_->vtbl->IWISelectRemoveElem(cb_, H(a)), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectApply(cb_), 1);
    EXPECT_EQ(Selected(a), 0);
    EXPECT_EQ(Selected(b), 1);
}

// Checks that wrong calls answer 0 and say why, and that a missing document stops a selection from
// being begun.
TEST_F(CallbackSelection, MisuseAndUnknownHandles) {
    Path* a = AddSquare(0);
    struct Case {
        const char* what;
        int32_t answer;
        const char* said;
    };
    // The calls run while this array is being filled, from top to bottom, so all four messages are
    // in the sink before the loop starts. Nothing has been begun at this point, yet the null
    // handle gets its own message, which shows that null is tested before the missing begin.
    // Asking for the status needs no begin at all.
    const Case cases[] = {
        {"add before begin", cb_->vtbl->IWISelectAddElem(cb_, H(a)),
         "IWISelectAddItem: Call IWISelectBeginEmpty (or add) first.\n"},
        {"remove before begin", cb_->vtbl->IWISelectRemoveElem(cb_, H(a)),
         "IWISelectRemoveElem: Call IWISelectBeginEmpty (or add) first.\n"},
        {"made-up handle", cb_->vtbl->IWISelectStatus(cb_, reinterpret_cast<::ElemHandle>(0x1234)),
         "IWISelectStatus: invalid element.\n"},
        {"null handle", cb_->vtbl->IWISelectAddElem(cb_, nullptr), "IWISelectAddElem: theElem is 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, 0);
        EXPECT_TRUE(SinkSaid(c.said));
    }
    // Without a document nothing can be begun.
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(cb_->vtbl->IWISelectBeginEmpty(cb_), 0);
    EXPECT_EQ(cb_->vtbl->IWISelectBeginAdd(cb_), 0);
    SetCurrentDocMan(doc_.get());
}

// Shows when a selection applied inside a command takes effect, and that undo and redo carry it
// along with the other changes.
TEST_F(CallbackSelection, InsideACommandWithUndoAndRedo) {
    Path* a = AddSquare(0);
    Path* b = AddSquare(20);
    Select({a});
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Move and select"), 1);
    const PexFixedPoint by{F(5), F(0)};
    // Moving b gives the command a change besides the selection, so it can be undone as a step.
    // The second half leaves such a change out.
    ASSERT_EQ(cb_->vtbl->IWITranslate(cb_, H(b), &by), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectBeginEmpty(cb_), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectAddElem(cb_, H(b)), 1);
    // Apply answers 1 although the document still shows the old selection; the new one waits for
    // the end of the command.
    ASSERT_EQ(cb_->vtbl->IWISelectApply(cb_), 1);
    EXPECT_EQ(Selected(a), 1) << "not before the command ends";
    EXPECT_EQ(Selected(b), 0);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(Selected(b), 1);
    EXPECT_EQ(Selected(a), 0);
    doc_->UndoCommand();
    EXPECT_EQ(Selected(a), 1) << "undo gives the selection from before";
    EXPECT_EQ(Selected(b), 0);
    doc_->RedoCommand();
    EXPECT_EQ(Selected(b), 1);
    EXPECT_EQ(Selected(a), 0);

    // A command that changes nothing but the selection applies it directly.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Select only"), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectBeginEmpty(cb_), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectAddElem(cb_, H(a)), 1);
    ASSERT_EQ(cb_->vtbl->IWISelectApply(cb_), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(Selected(a), 1);
    EXPECT_EQ(Selected(b), 0);
}

// Converts a rectangle and a blend, and checks that the handle follows the new element while undo
// and redo bring back the very same objects.
TEST_F(CallbackSelection, ConversionToPathsWithUndo) {
    RectFigure* rect = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(10), F(10), F(50), F(30)}, nullptr));
    Path* path = AddSquare(100);
    const ::ElemHandle hRect = H(rect), hPath = H(path);

    // Outside a command the call answers 0 and leaves the rectangle alone, so the same handle can
    // be used again below.
    EXPECT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, hRect), 0);
    EXPECT_TRUE(SinkSaid("IWICmdConvertToPath must be between IWIBeginCommand and IWIEndCommand\n"));

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Convert"), 1);
    // Answers 1 for an element that is a path already; the layer check further down finds that
    // same object still in place.
    EXPECT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, hPath), 1) << "a path is made of paths";
    ASSERT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, hRect), 1);
    // The same handle names the path now, in the rectangle's place.
    Element* converted = Of(hRect);
    ASSERT_NE(converted, nullptr);
    EXPECT_TRUE(converted->IsKindOf(classid::kPath));
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, hRect), 1);
    // One triple for each corner of the rectangle.
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, hRect), 4);
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(layer_->GetCount(), 2);
    EXPECT_EQ(layer_->GetElem(0), converted);
    EXPECT_EQ(layer_->GetElem(1), path) << "the path is untouched";
    FixedRect box;
    converted->GetBBox(2, &box);
    // The box still begins at x = 10 and ends at y = 30, as the rectangle did, so the conversion
    // kept the outline where it was.
    EXPECT_EQ(box.x0, F(10));
    EXPECT_EQ(box.y1, F(30));
    doc_->UndoCommand();
    ASSERT_EQ(layer_->GetCount(), 2);
    EXPECT_EQ(layer_->GetElem(0), rect) << "undo brings the rectangle back";
    doc_->RedoCommand();
    // Comparing pointers shows that redo puts back the path made the first time and does not
    // convert again.
    EXPECT_EQ(layer_->GetElem(0), converted);

    // A blend made by the plug-in becomes the group of its keys and steps
    // under the same handle.
    CbkEndPluginCall();
    // The keys are in no document, so these holders keep them alive and their handles are made
    // with false.
    OPtr<Path> keyA(NewRectPath(FixedRect{F(0), F(200), F(10), F(210)}));
    OPtr<Path> keyB(NewRectPath(FixedRect{F(100), F(200), F(110), F(210)}));
    ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, H(keyA.get(), false), -1, H(keyB.get(), false), -1, 3);
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Convert"), 1);
    ASSERT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, blend), 1);
    Element* expanded = Of(blend);
    ASSERT_NE(expanded, nullptr);
    EXPECT_TRUE(expanded->IsKindOf(classid::kGroup));
    EXPECT_EQ(expanded->GetCount(), 5) << "two keys and three steps";
    // The element type follows the conversion: 7 for this group, where the converted rectangle
    // above answered 1 for a path.
    EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, blend), 7);
    cb_->vtbl->IWIAbortCommand(cb_);

    // Elements that cannot be converted.
    CbkEndPluginCall();
    OPtr<Group> group(NewGroup());
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Convert"), 1);
    EXPECT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, H(group.get(), false)), 0);
    EXPECT_TRUE(SinkSaid("IWICmdConvertToPath: elem cannot be converted to paths.\n"));
    cb_->vtbl->IWIAbortCommand(cb_);
}

// Converting the traversal's current element: the traversal stands on the
// path afterwards and goes on to the next element.
TEST_F(CallbackSelection, ConvertingTheCurrentElement) {
    // Two different kinds of shape, so the traversal has to carry on past a replaced element to
    // reach one of another class.
    RectFigure* first = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(0), F(0), F(20), F(20)}, nullptr));
    Oval* second = Add(NewOval(nullptr, nullptr, FixedRect{F(40), F(0), F(60), F(20)}, nullptr));
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Convert all"), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    int visited = 0;
    // The limit of 10 ends the loop if the traversal should keep finding replaced elements. The
    // count of 2 below then reports it as a failure.
    while (cb_->vtbl->IWINextElem(cb_) && visited < 10) {
        ++visited;
        ASSERT_EQ(cb_->vtbl->IWICmdConvertToPath(cb_, CURRENT_ELEMENT), 1);
        EXPECT_EQ(cb_->vtbl->IWIElemType(cb_, CURRENT_ELEMENT), 1) << "the current element is the path";
    }
    cb_->vtbl->IWIEndElemTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(visited, 2);
    ASSERT_EQ(layer_->GetCount(), 2);
    EXPECT_TRUE(layer_->GetElem(0)->IsKindOf(classid::kPath));
    EXPECT_TRUE(layer_->GetElem(1)->IsKindOf(classid::kPath));
    // Both conversions belong to one command, so a single undo restores the rectangle and the
    // oval.
    doc_->UndoCommand();
    EXPECT_EQ(layer_->GetElem(0), first);
    EXPECT_EQ(layer_->GetElem(1), second);
}

// Reads contents, removes them and puts new ones in, each change in its own command and followed
// by an undo where the next part needs the old state.
TEST_F(CallbackSelection, ClipGroupContents) {
    // The test holds the group and its members itself, so their pointers stay good for comparison
    // while commands take them out of the document.
    OPtr<ClipGroup> clip(NewClipGroup());
    Add(clip.get());
    OPtr<Path> clipPath(NewRectPath(FixedRect{F(0), F(0), F(40), F(40)}));
    OPtr<Path> inner1(NewRectPath(FixedRect{F(10), F(10), F(60), F(20)}));
    OPtr<Path> inner2(NewRectPath(FixedRect{F(20), F(20), F(30), F(60)}));
    // The order matters: the first member is the clipping path and the rest are contents. This
    // gives clipPath at 0, inner1 at 1 and inner2 at 2.
    for (Path* p : {clipPath.get(), inner1.get(), inner2.get()})
        doc_->InsertElement(p, clip.get(), 0x7FFF);
    ASSERT_EQ(clip->GetCount(), 3);

    // The contents: a group not in the document of the members after the
    // clipping path; asked through the clipping path, the same.
    for (Element* asked : {static_cast<Element*>(clip.get()), static_cast<Element*>(clipPath.get())}) {
        ::ElemHandle contents = cb_->vtbl->IWIGetContents(cb_, H(asked));
        Element* group = Of(contents);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->IsKindOf(classid::kGroup));
        ASSERT_EQ(group->GetCount(), 2);
        // Reading hands out the members themselves, in their order, and not copies of them.
        EXPECT_EQ(group->GetElem(0), inner1.get());
        EXPECT_EQ(group->GetElem(1), inner2.get());
        // The group made for reading must not turn up on the layer, or asking for contents would
        // change the document.
        EXPECT_EQ(layer_->IndexOfChild(group), -1);
    }
    EXPECT_EQ(cb_->vtbl->IWIGetContents(cb_, H(inner1.get())), nullptr) << "a path has no contents";

    // Removal: only the clipping path stays, and undo brings the group back.
    EXPECT_EQ(cb_->vtbl->IWISetContents(cb_, H(clip.get()), nullptr), 0) << "needs a command";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Release"), 1);
    // Null as contents means taking them all out.
    ASSERT_EQ(cb_->vtbl->IWISetContents(cb_, H(clip.get()), nullptr), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(layer_->GetCount(), 1);
    Element* left = layer_->GetElem(0);
    EXPECT_TRUE(left->IsKindOf(classid::kPath));
    FixedRect box;
    left->GetBBox(2, &box);
    // A box ending at 40 in both directions can only be the clipping path: inner1 reaches x = 60
    // and inner2 reaches y = 60.
    EXPECT_EQ(box.x1, F(40));
    EXPECT_EQ(box.y1, F(40));
    doc_->UndoCommand();
    ASSERT_EQ(layer_->GetCount(), 1);
    EXPECT_EQ(layer_->GetElem(0), clip.get());
    EXPECT_EQ(clip->GetCount(), 3);

    // Contents into a path: a clip group of the path and the contents.
    CbkEndPluginCall();
    // Added after the clip group, so it sits at index 1, which is where the new clip group must
    // appear.
    Path* frame = AddSquare(200, 50);
    OPtr<Path> art(NewRectPath(FixedRect{F(210), F(10), F(300), F(20)}));
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Paste inside"), 1);
    ASSERT_EQ(cb_->vtbl->IWISetContents(cb_, H(frame), H(art.get(), false)), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(layer_->GetCount(), 2);
    auto* made = ObjectCast<ClipGroup>(layer_->GetElem(1));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetCount(), 2);
    // Artwork that had no parent is taken in as it is. Compare the contents read from a clip group
    // below, which are copied.
    EXPECT_EQ(made->GetElem(1), art.get());
    doc_->UndoCommand();
    EXPECT_EQ(layer_->GetElem(1), frame);

    // Contents read from the clip group go into another path as a copy:
    // every element keeps one parent.
    ::ElemHandle read = cb_->vtbl->IWIGetContents(cb_, H(clip.get()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Paste inside"), 1);
    ASSERT_EQ(cb_->vtbl->IWISetContents(cb_, H(frame), read), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    auto* second = ObjectCast<ClipGroup>(layer_->GetElem(1));
    ASSERT_NE(second, nullptr);
    // The contents arrive as one group, so the new clip group has the path at 0 and the copied
    // group at 1.
    Element* copied = second->GetElem(1);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetCount(), 2);
    EXPECT_NE(copied->GetElem(0), inner1.get());
    EXPECT_EQ(copied->GetElem(0)->GetParentElement(), copied);
    // The original member still belongs to the first clip group, so pasting did not move it.
    EXPECT_EQ(inner1->GetParentElement(), clip.get());
}

// Follows the redo name from an empty history to a command that has just been undone.
TEST_F(CallbackSelection, UndoAndRedoName) {
    char name[260];
    // Filling the buffer leaves no terminator in it, so reading an empty string proves that the
    // call wrote one even though it answered 0.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(cb_->vtbl->IWIGetRedoCommandName(cb_, name), 0);
    EXPECT_STREQ(name, "");
    Path* a = AddSquare(0);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Nudge"), 1);
    const PexFixedPoint by{F(5), F(0)};
    ASSERT_EQ(cb_->vtbl->IWITranslate(cb_, H(a), &by), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    FixedRect box;
    a->GetBBox(2, &box);
    ASSERT_EQ(box.x0, F(5));
    ASSERT_EQ(cb_->vtbl->IWIUndoLastCommand(cb_), 1);
    a->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(0));
    EXPECT_EQ(cb_->vtbl->IWIGetRedoCommandName(cb_, name), 1);
    EXPECT_STREQ(name, "Nudge");
    // A command is waiting for redo here, so the 0 comes from the null buffer alone.
    EXPECT_EQ(cb_->vtbl->IWIGetRedoCommandName(cb_, nullptr), 0);
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(cb_->vtbl->IWIUndoLastCommand(cb_), 0);
    SetCurrentDocMan(doc_.get());
}

// A C plug-in in one command converts the selected rectangle and oval into
// paths, frames them with a path built point by point (one curve point
// inserted as a triple) and selects the frame and the converted elements;
// undo brings the shapes back and the selection from before, redo the
// frame and its selection. Run again with its own undo: the plug-in reads
// the name Redo would run.
TEST_F(CallbackSelection, APlugInConvertsFramesAndSelectsInOneCommand) {
    // The fixture started the host with an empty plug-in folder. It is stopped before the file is
    // copied in, and the new start then picks it up.
    StopModletHost(true);
    fs::copy_file(fs::path(PluginDir()) / "frame_selection.m32", root_ / "plugins" / "frame_selection.m32");
    // The plug-in learns this path from the environment and writes its report there, which the
    // test reads after the run.
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    // The pointer from SetUp belongs to the host that was stopped, so it is fetched again.
    cb_ = GetHostIwCallbackObject();
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : Entries())
        if (path == "Sample Edits/Frame Selection")
            item = entry;
    ASSERT_NE(item, nullptr);
    // Together the shapes cover x 100 to 300 and y 100 to 170. The frame corners expected below,
    // 88, 88 and 312, 182, lie 12 outside that on each side.
    RectFigure* rect = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(100), F(100), F(200), F(150)}, nullptr));
    Oval* oval = Add(NewOval(nullptr, nullptr, FixedRect{F(250), F(120), F(300), F(170)}, nullptr));
    // Left out of the selection, so it must come through the run unchanged and stay last on the
    // layer.
    Path* lone = AddSquare(500);
    Select({rect, oval});
    const int32_t before = doc_->GetCommandStack()->Count();
    RunModletItem(item, false);
    {
        std::ifstream in(marker);
        std::string line;
        std::getline(in, line);
        // The numbers agree with the checks below: two shapes converted, five points in the frame,
        // three elements selected.
        EXPECT_EQ(line, "frame 2 5 3");
    }
    // Each conversion replaces its shape in place, so only the frame adds to the three elements.
    ASSERT_EQ(layer_->GetCount(), 4);
    auto* frame = ObjectCast<Path>(layer_->GetElem(0));
    ASSERT_NE(frame, nullptr) << "the frame behind the first element";
    EXPECT_TRUE(frame->IsClosed());
    // Four corners and the inserted curve point. That point sits at index 1, which moves the
    // corner opposite the first from index 2 to 3.
    ASSERT_EQ(frame->GetPointCount(), 5);
    EXPECT_EQ(frame->Points()[1].kind & 0xF, 2);
    EXPECT_EQ(frame->Points()[0].anchor, (FixedPoint{F(88), F(88)}));
    EXPECT_EQ(frame->Points()[3].anchor, (FixedPoint{F(312), F(182)}));
    EXPECT_TRUE(layer_->GetElem(1)->IsKindOf(classid::kPath));
    EXPECT_TRUE(layer_->GetElem(2)->IsKindOf(classid::kPath));
    EXPECT_EQ(layer_->GetElem(3), lone);
    EXPECT_EQ(Selected(frame), 1);
    EXPECT_EQ(Selected(layer_->GetElem(1)), 1);
    EXPECT_EQ(Selected(lone), 0);
    // Conversions, frame and selection together add a single entry to the stack, so one undo takes
    // back everything.
    EXPECT_EQ(doc_->GetCommandStack()->Count(), before + 1);
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Frame Selection"));
    doc_->UndoCommand();
    ASSERT_EQ(layer_->GetCount(), 3);
    EXPECT_EQ(layer_->GetElem(0), rect);
    EXPECT_EQ(layer_->GetElem(1), oval);
    EXPECT_EQ(Selected(rect), 1);
    EXPECT_EQ(Selected(frame), 0);
    doc_->RedoCommand();
    ASSERT_EQ(layer_->GetCount(), 4);
    EXPECT_EQ(layer_->GetElem(0), frame);
    EXPECT_EQ(Selected(frame), 1);
    // Back to the three original elements, so the second run starts from the same document as the
    // first.
    doc_->UndoCommand();

    // Removed so that a report left from the first run cannot pass for the second.
    fs::remove(marker);
    ::setenv("IW_SAMPLE_UNDO", "1", 1);
    Select({lone});
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_UNDO");
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::string line, undo;
    std::getline(in, line);
    std::getline(in, undo);
    // The selected element is a path already, so nothing is converted, and only it and the frame
    // are selected.
    EXPECT_EQ(line, "frame 0 5 2");
    EXPECT_EQ(undo, "undo Frame Selection");
    EXPECT_EQ(layer_->GetCount(), 3) << "the plug-in undid its own frame";
    // The test makes no handles of its own here, so a handle still counted would be left over from
    // the plug-in's run.
    EXPECT_EQ(CbkHandleCount(), 0u);
}

}  // namespace
}  // namespace iw::callback_selection_test
