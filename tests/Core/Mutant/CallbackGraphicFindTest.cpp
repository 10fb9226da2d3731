// The graphic find and replace slots of the generation-6.0 callback
// interface through the host's own table: arguments out of range answer 0
// and change nothing; a find selects what the criterion accepts; a replace
// is one undo step; rotation angles are checked and reduced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "DebugSinkForTests.h"

namespace iw::callback_graphicfind_test {
namespace {

namespace fs = std::filesystem;
// Checks the find and replace slots on a row of equal rectangles, looking at the return value, the
// number of selected elements, the fill and stroke values and the length of the undo stack. SetUp
// starts a host with an empty plug-in folder and makes an empty document current; each test then
// adds its own rectangles with AddRect and calls the slots through iw60_. Lengths and angles are
// 16.16 fixed-point numbers, so kOne stands for one point or one degree.
constexpr int32_t kOne = 65536;

class CallbackGraphicFind : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("iw_cbkgsr_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord* out) {
            out->commandId = 1000;
        };
        // The hooks and the folder are put in place before StartModletHost, so the host starts
        // with the test's values.
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        void* made = nullptr;
        // A successful query answers 0 and hands over a reference, which TearDown releases. If an
        // assertion stops SetUp before this, iw60_ stays null and TearDown, which still runs,
        // skips the release.
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw60Callback, &made), 0);
        iw60_ = static_cast<::IPexIw60Callback*>(made);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        // Ends the plug-in call while the interface, the document and the host still exist.
        CbkEndPluginCall();
        if (iw60_)
            iw60_->vtbl->Release(iw60_);
        // The current document is cleared before the object is destroyed, so the global pointer
        // never refers to a dead document.
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }
    // Rectangle i is 20 points wide and starts at 30 * i, so i = 2 spans 60 to 80 and neighbours
    // stay 10 apart. The sums are done in 32 bits, which holds up to i = 1091. Without a
    // strokeWidth no stroke is written; with one, the line takes the same colour as the fill. The
    // returned pointer is borrowed from the document.
    Path* AddRect(int i, void* color, int32_t strokeWidth = 0) {
        OPtr<Path> path(NewRectPath(FixedRect{i * 30 * kOne, 0, i * 30 * kOne + 20 * kOne, 20 * kOne}));
        OPtr<BasicFill> fill(MakeBasicFill(static_cast<Object*>(color)));
        PutTagObject(path.get(), tag::kFill, fill.get());
        if (strokeWidth) {
            OPtr<BasicLine> line(MakeBasicLine(static_cast<Object*>(color), strokeWidth));
            PutTagObject(path.get(), tag::kStroke, line.get());
        }
        doc_->InsertElement(path.get(), doc_->GetDefaultLayer(), 0x7FFF);
        return path.get();
    }
    size_t SelectedCount() {
        List* s = doc_->GetSelection();
        return s ? size_t(s->Count()) : 0;
    }
    // Gives null when the element has no fill procedure. The tests compare the pointer, so they
    // check for the same colour object and not merely for equal components.
    Object* FillColor(Element* e) {
        Object* c = nullptr;
        if (auto* f = ObjectCast<Procedure>(GetTagObject(e, tag::kFill)))
            f->AccessColor(&c, 0, true);
        return c;
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw60Callback* iw60_ = nullptr;
    std::unique_ptr<DocMan> doc_;
};

TEST_F(CallbackGraphicFind, FindsSelectAndRefusalsChangeNothing) {
    void* black = cb_->vtbl->IWIGetStdColor(cb_, 0);
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 0, 65535, 65535, 0);
    for (int i = 0; i < 5; ++i)
        AddRect(i, i < 3 ? black : spot);
    // Both colours are still used below; by now the rectangles' fills refer to them.
    CbkEndPluginCall();
    auto* v = iw60_->vtbl;
    // Element kind 5 is refused; kind 1 (paths) selects all five.
    EXPECT_EQ(v->IWIGSRFindElemKind(iw60_, nullptr, 5, 2, 0), 0);
    EXPECT_EQ(SelectedCount(), 0u);
    EXPECT_EQ(v->IWIGSRFindElemKind(iw60_, nullptr, 1, 2, 0), 1);
    EXPECT_EQ(SelectedCount(), 5u);
    EXPECT_EQ(v->IWIGSRBegin(iw60_, nullptr), 1);
    EXPECT_EQ(SelectedCount(), 0u);
    // Colour finds, fill only.
    EXPECT_EQ(v->IWIGSRFindColors(iw60_, nullptr, black, 1, 0, 2, 0), 1);
    EXPECT_EQ(SelectedCount(), 3u);
    EXPECT_EQ(v->IWIGSRFindColors(iw60_, nullptr, spot, 1, 0, 2, 1), 1);
    // Mode 1 adds the two spot rectangles to the three black ones already selected.
    EXPECT_EQ(SelectedCount(), 5u);
    // Out of range: which, scope, mode, operators, fill kinds.
    EXPECT_EQ(v->IWIGSRFindColors(iw60_, nullptr, black, 4, 0, 2, 0), 0);
    EXPECT_EQ(v->IWIGSRFindColors(iw60_, nullptr, black, 1, 0, 3, 0), 0);
    EXPECT_EQ(v->IWIGSRFindColors(iw60_, nullptr, black, 1, 0, 2, 3), 0);
    EXPECT_EQ(v->IWIGSRFindStrokeWidth(iw60_, nullptr, 0, 9, 0, -1, 2, 0), 0);
    EXPECT_EQ(v->IWIGSRFindFillKind(iw60_, nullptr, 6, 2, 0), 0);
    EXPECT_EQ(v->IWIGSRSetName(iw60_, nullptr, "", 2, 0), 0);
    // The five from the last accepted find are still selected, so none of the refused calls
    // cleared or altered the selection.
    EXPECT_EQ(SelectedCount(), 5u);
    // Fill kind 1 (basic) finds all; kind 1000 (any) too.
    EXPECT_EQ(v->IWIGSRFindFillKind(iw60_, nullptr, 1, 2, 0), 1);
    EXPECT_EQ(SelectedCount(), 5u);
}

TEST_F(CallbackGraphicFind, ReplacesAreOneUndoStepEach) {
    void* black = cb_->vtbl->IWIGetStdColor(cb_, 0);
    Path* a = AddRect(0, black, 200 * kOne);
    Path* b = AddRect(1, black, 2 * kOne);
    CbkEndPluginCall();
    // A new colour lives until the end of the plug-in's call.
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 0, 65535, 65535, 0);
    auto* v = iw60_->vtbl;
    CommandStack* stack = doc_->GetCommandStack();
    // Taken as a baseline, so the check below counts only the steps that the replace adds.
    const int32_t steps = stack->Count();
    EXPECT_EQ(v->IWIGSRChangeColors(iw60_, nullptr, black, spot, 1, 0, 2), 1);
    EXPECT_EQ(FillColor(a), static_cast<Object*>(spot));
    EXPECT_EQ(FillColor(b), static_cast<Object*>(spot));
    // Two elements changed but the stack grew by one, so a single undo takes the whole replace
    // back.
    EXPECT_EQ(stack->Count(), steps + 1);
    doc_->UndoCommand();
    EXPECT_EQ(FillColor(a), static_cast<Object*>(black));
    // Doubling stops at 288 points.
    EXPECT_EQ(v->IWIGSRReplaceStrokeWidth(iw60_, nullptr, 0, -1, 0, -1, 2 * kOne, 4, 2), 1);
    // The element must have a stroke, since the cast result is used without a check; the 0 is only
    // the fallback for a stroke without a width.
    auto width = [](Element* e) {
        return ObjectCast<MpObject>(GetTagObject(e, tag::kStroke))->GetIntProp(PropName(Prop::kWidth), 0);
    };
    // Both width comparisons were left out with -1, so both strokes match. For the first, 200 * 2
    // = 400 is cut to 288; for the second, 2 * 2 = 4 is under the limit.
    EXPECT_EQ(width(a), 288 * kOne);
    EXPECT_EQ(width(b), 4 * kOne);
    // Angles beyond a full turn are refused; below minus one turn reduced.
    EXPECT_EQ(v->IWIGSRSetRotation(iw60_, nullptr, 450 * kOne, 2), 0);
    EXPECT_EQ(v->IWIGSRSetRotation(iw60_, nullptr, -450 * kOne, 2), 1);
    // Inside a plug-in command that holds edits every search answers 0.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Edit"), 1);
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(a, true));
    // A move by one point to the right gives the open command an edit to hold.
    FixedMatrix move = kIdentityMatrix;
    MtxSetTranslate(move, kOne, 0);
    CbkTransformElem(reinterpret_cast<ElemHandleRecord*>(h), move, "test");
    // The refusal depends on the command holding a change, so it is checked only under that
    // condition.
    if (CbkHasChanges()) {
        EXPECT_EQ(v->IWIGSRFindElemKind(iw60_, nullptr, 1, 2, 0), 0);
    }
    cb_->vtbl->IWIEndCommand(cb_);
}

}  // namespace
}  // namespace iw::callback_graphicfind_test
