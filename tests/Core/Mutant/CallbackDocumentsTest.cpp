// The document operations that need no application shell: matrices of
// elements inside transformed groups, ruler origins in a reader, the crop
// of an element that is no image, the update of an open command (and its
// re-entry), and the document operations without the shell's services.
#include <gtest/gtest.h>

#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MList.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Object/Tag.h"
#include "CallbackHostFixture.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackDocuments : public CallbackHostFixture {};

// The box starts on the layer and is moved into a group scaled by 2, so its own matrix and its
// whole matrix differ: 1 against 2 on the diagonal. The first flag of IWINewGetMatrix chooses
// between them, 1 for the element's own matrix and 0 for the one with the group's scale in it.
TEST_F(CallbackDocuments, OwnOnlyMatrixInsideAScaledGroupLeavesTheParent) {
    Path* box = Box(0, 0, 10, 10);
    OPtr<iw::Group> group(NewGroup());
    FixedMatrix twice = kIdentityMatrix;
    MtxSetScale(twice, 2 * kFixedOne, 2 * kFixedOne);
    group->SetOwnTransform(&twice);
    {
        // keep holds the box while it has no parent, between its removal from the layer and its
        // insertion into the group.
        OPtr<Element> keep(box);
        doc_->RemoveElement(box, false, false);
        doc_->InsertElement(group.get(), layer_, 0x7FFF);
        doc_->InsertElement(box, group.get(), 0x7FFF);
    }
    ::ElemHandle h = Handle(box);
    PexFixedMatrix own{}, whole{};
    ASSERT_EQ(iw80_->vtbl->IWINewGetMatrix(iw80_, h, &own, 1, 0), 1);
    EXPECT_EQ(own.a, kFixedOne) << "the element's own matrix only";
    EXPECT_EQ(own.d, kFixedOne);
    EXPECT_EQ(GetTagObject(box, TagId(1609)), static_cast<Object*>(group.get())) << "the parent is put back";
    ASSERT_EQ(iw80_->vtbl->IWINewGetMatrix(iw80_, h, &whole, 0, 0), 1);
    EXPECT_EQ(whole.a, 2 * kFixedOne) << "the group's scale counts";
    EXPECT_EQ(whole.d, 2 * kFixedOne);
    EXPECT_EQ(iw80_->vtbl->IWINewGetMatrix(iw80_, nullptr, &whole, 0, 0), 0);
}

TEST_F(CallbackDocuments, CropInfoOfANonImageAnswers0AndLeavesTheRecord) {
    ::ElemHandle h = Handle(Box(0, 0, 10, 10));
    // Six different starting values, so a write to the first or the last field would show.
    PexCropInfo crop{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(iw80_->vtbl->IWIGetCropInfo(iw80_, h, &crop), 0);
    EXPECT_EQ(crop.imageWidth, 1);
    EXPECT_EQ(crop.cropOffsetY, 6);
}

// IWISetRulerOrigin answers 0 whether or not it takes the point, so only the page's placed
// position tells the cases apart.
TEST_F(CallbackDocuments, RulerOriginInAReaderTakesOnlyPointsInsideTheDocument) {
    PutTagFixed(page_, tag::kPagePlacedX, F(5));
    PutTagFixed(page_, tag::kPagePlacedY, F(6));
    FixedRect bounds{};
    static_cast<DocumentContext*>(doc_.get())->GetBounds(&bounds);
    CbkBeginReader(doc_->GetHeader());
    struct Case {
        const char* label;
        Fixed x, y;
        int32_t undoable;
        Fixed expectX;
    };
    // With a right edge at 200, the first case asks for 201 and the page keeps its 5, the second
    // asks for 200 and gets it because the edge itself counts as inside, and the third asks for
    // 210 and gets it because a direct change is not held to the bounds.
    const Case cases[] = {
        {"undoable, outside the bounds: nothing", bounds.x1 + F(1), F(0), 1, F(5)},
        {"undoable, on the edge: taken", bounds.x1, F(0), 1, bounds.x1},
        {"direct, anywhere", bounds.x1 + F(10), F(0), 0, bounds.x1 + F(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Put back to 5 before each case; otherwise a refused point would show the value left by
        // the case before.
        PutTagFixed(page_, tag::kPagePlacedX, F(5));
        EXPECT_EQ(iw80_->vtbl->IWISetRulerOrigin(iw80_, doc_.get(), 0, c.x, c.y, c.undoable), 0);
        EXPECT_EQ(GetTagFixed(page_, tag::kPagePlacedX), c.expectX);
    }
    CbkEndReader();
    PexFixedPoint origin{};
    EXPECT_EQ(iw80_->vtbl->IWIGetRulerOrigin(iw80_, doc_.get(), 7, &origin), kRulerOriginFailed);
    EXPECT_EQ(iw80_->vtbl->IWIGetRulerOrigin(iw80_, doc_.get(), -1, nullptr), kRulerOriginFailed);
}

// The hook below captures nothing, so it reaches its counter and the interface it calls back
// through these two.
int gUpdates = 0;
::IPexIw80Callback* gIw80 = nullptr;

// The hook calls the very operation that runs it. Were the inner call not ignored, the two would
// call each other without end; a count of exactly 1 shows that the outer update ran and the inner
// one did not.
TEST_F(CallbackDocuments, UpdateDuringCommandDoesNothingFromInsideItself) {
    // Starts from the hooks already set, so that only runPendingWork changes.
    ModletShellHooks hooks = GetModletShellHooks();
    hooks.runPendingWork = [] {
        ++gUpdates;
        // A redraw the update causes asks for one more: nothing happens.
        gIw80->vtbl->IWIUpdateDuringCommand(gIw80);
    };
    SetModletShellHooks(hooks);
    gUpdates = 0;
    gIw80 = iw80_;
    OPtr<Object> view(NewMList());
    doc_->SetValue("ActiveView", view.get());
    iw80_->vtbl->IWIUpdateDuringCommand(iw80_);
    EXPECT_EQ(gUpdates, 0) << "no open command, no changes";
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Update"), 1);
    ::ElemHandle h = Handle(Box(0, 0, 10, 10));
    // The two leading zeros come before the coefficients 1, 0, 0, 1 and an offset of 5 in x and y.
    // The move gives the open command a change; the call before the command had none and ran no
    // update.
    const PexFixedMatrix move{0, 0, kFixedOne, 0, 0, kFixedOne, F(5), F(5)};
    ASSERT_EQ(cb_->vtbl->IWIMatrix(cb_, h, &move), 1);
    iw80_->vtbl->IWIUpdateDuringCommand(iw80_);
    EXPECT_EQ(gUpdates, 1) << "one update, the nested one ignored";
    cb_->vtbl->IWIEndCommand(cb_);
    doc_->SetValue("ActiveView", nullptr);
}

TEST_F(CallbackDocuments, WithoutTheShellNothingOpensAndTheModeResets) {
    EXPECT_EQ(iw80_->vtbl->IWIOpenHiddenDocument(iw80_, "/no/such/file.iw10"), nullptr);
    EXPECT_EQ(iw60_->vtbl->IWIOpenDocument(iw60_, nullptr, nullptr), nullptr);
    EXPECT_EQ(CbkGetUiMode(), 0) << "quiet mode ends on failure too";
    CbkSetUiMode(7);
    EXPECT_EQ(CbkGetUiMode(), 0) << "out of range reads as 0";
    EXPECT_EQ(cb_->vtbl->IWIShowDoc(cb_, doc_.get()), 0) << "no window";
    EXPECT_EQ(iw80_->vtbl->IWISetDocOverride(iw80_, reinterpret_cast<void*>(intptr_t(0x1234))), nullptr);
    EXPECT_EQ(iw80_->vtbl->IWISetDocOverride(iw80_, nullptr), nullptr) << "a made-up value is no override";
    PexOutputOptions options{};
    options.version = 1;
    EXPECT_EQ(iw60_->vtbl->IWIGetOutputOptions(iw60_, doc_.get(), &options), 0);
}

}  // namespace
}  // namespace iw::mutant_test
