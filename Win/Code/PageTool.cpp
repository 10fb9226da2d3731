/*
 * Keeps an ordered list of selected pages and moves, duplicates or deletes them as one undoable
 * step. The key functions fetch the shared tool from the runtime state, call it and post an
 * ExceptionRec it throws. Both operations collect their page commands in a MultiCmd that the
 * document knows about while they run; the parts are carried out one by one, then the batch goes
 * to DoCommand, or is rolled back when something throws. Afterwards the document's element
 * selection is rebuilt from the page list.
 */
#include "Win/Code/PageTool.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Db/DocMan.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/Command.h"
#include "Core/Other/CommandDocument.h"
#include "Core/Other/EditHelpers.h"
#include "Core/Other/MultiCmd.h"
#include "Core/Other/PageCmd.h"
#include "Core/Other/UserAbort.h"
#include "Win/Code/BlackBoard.h"
#include "Win/Code/ErrorTexts.h"
#include "Win/Code/GrafView.h"
#include "Win/Code/MApp.h"
#include "Win/Code/WindowBinding.h"
#include "Win/Code/Prefs.h"
#include "Win/Code/VeltoManager.h"

namespace iw {

namespace pagetool_detail {

struct PageToolState : RuntimeState {
    OPtr<PageTool> tool;
};

// Strict overlap: touching edges do not overlap.
bool Overlap(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

FixedRect Offset(FixedRect r, Fixed dx, Fixed dy) {
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
    return r;
}

// The difference is taken in 64 bits, where it cannot overflow, and capped so that it fits back
// into a Fixed.
Fixed Distance(Fixed a, Fixed b) {
    const int64_t d = int64_t{a} - b;
    return static_cast<Fixed>(std::min<int64_t>(d < 0 ? -d : d, kMaxPageCoordinate));
}

uint16_t Keys() {
    MApp* app = GetFrameAide();
    return app ? app->GetKeyState() : 0;
}

// Tests the bleed rectangle rather than the page edge, so artwork lying just outside the page
// counts too. Master layer instances are dropped first: a page showing nothing else counts as
// empty.
bool HoldsArtwork(DocMan* doc, Object* page) {
    FixedRect bleed{};
    PageGetBleedRect(page, &bleed);
    OrderList* order = doc->GetOrderList();
    if (!order)
        return false;
    OPtr<List> found(order->HitTest(bleed, false, false, false, false, true, nullptr));
    if (!found)
        return false;
    DropMasterLayerInstances(found.get());
    return found->Count() > 0;
}

}  // namespace pagetool_detail

PageTool::PageTool() {
    SetTool(classid::kPageTool, "PageTool");
}

PageTool::~PageTool() = default;

PageTool* GetPageTool() {
    OPtr<PageTool>& slot = Runtime::Get().State<pagetool_detail::PageToolState>().tool;
    if (!slot)
        slot = NewObject<PageTool>();
    return slot.get();
}

bool PageToolIsCurrent(DocMan* doc) {
    Object* tool = doc ? doc->GetValue("CurrentTool") : nullptr;
    return tool && tool->GetClassId() == classid::kPageTool;
}

void PageToolDeleteKey(DocMan* doc) {
    try {
        GetPageTool()->DeleteSelectedPages(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kDeletePagesItem));
    }
}

void PageToolNudgeKey(DocMan* doc, Fixed dx, Fixed dy) {
    BlackBoard* app = GetAppBoard();
    auto* view = app ? dynamic_cast<GrafView*>(app->Lookup(MNameIntern("ActiveView"))) : nullptr;
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    MString* snap = GetPrefValue("SnapDistance");
    // A missing preference means 3 pixels, and negative text counts as 0, which turns snapping off
    // because no distance is below 0. With 3 pixels and a pixel size of half a unit the tolerance
    // becomes 1.5 units.
    const int32_t pixels = snap ? std::max(0, std::atoi(snap->GetString().c_str())) : 3;
    try {
        GetPageTool()->SetSnapTolerance(static_cast<Fixed>(std::min<int64_t>(int64_t{pixels} * pixel, kMaxPageCoordinate)));
        GetPageTool()->MoveSelectedPages(doc, dx, dy);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kMovePagesItem));
    }
}

void PageTool::ClearPageSelection() {
    pages_.reset();
}

// Null entries and repeats are dropped, so a page cannot be moved or deleted twice in one
// operation.
void PageTool::SelectPages(const std::vector<Object*>& pages) {
    OPtr<MList> list(NewMList());
    for (Object* page : pages)
        if (page && list->IndexOf(page) < 0)
            list->Append(page);
    pages_ = list;
}

bool PageTool::GetSelectionBounds(FixedRect* out) const {
    FixedRect bounds{};
    bool any = false;
    for (int32_t i = 0; pages_ && i < pages_->Count(); ++i) {
        const FixedRect r = PageGetRect(pages_->At(i));
        // The first rectangle is taken as it is; a union with the zero rectangle would stretch the
        // bounds to the origin. With nothing selected the caller gets that zero rectangle and
        // false.
        if (!any)
            bounds = r;
        else
            bounds = FixedRect{std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                               std::max(bounds.y1, r.y1)};
        any = true;
    }
    if (out)
        *out = bounds;
    return any;
}

// Places the page at the wanted offset, lets a lone page snap, then rejects the result if it
// overlaps a page that stays put. On success fitted holds the offset after snapping, which may
// differ from (dx, dy); on failure it is left untouched.
bool PageTool::FitMovedPage(DocMan* doc, Object* page, Fixed dx, Fixed dy, bool duplicate,
                            FixedPoint* fitted) const {
    using namespace pagetool_detail;
    MList* all = doc->GetPageList();
    const FixedRect old = PageGetRect(page);
    FixedRect moved = Offset(old, dx, dy);
    auto selected = [this](Object* p) { return pages_ && pages_->IndexOf(p) >= 0; };
    // Several pages are not snapped, since separate corrections would change their positions
    // relative to one another.
    if (pages_ && pages_->Count() == 1) {
        // A lone page abuts the nearest edge of a neighbour beside it...
        for (int32_t i = 0; all && i < all->Count(); ++i) {
            Object* other = all->At(i);
            if (selected(other))
                continue;
            const FixedRect o = PageGetRect(other);
            // A sideways snap needs a neighbour that shares some of the page's vertical span.
            if (!(moved.y0 < o.y1 && o.y0 < moved.y1))
                continue;
            // Example: with a tolerance of 3 units, a page moved to x0 = 202 next to a page ending
            // at x1 = 200 is 2 away, so it shifts by -2 and touches it. The first match in page
            // list order ends the search.
            if (Distance(moved.x0, o.x1) < snap_) {
                moved = Offset(moved, o.x1 - moved.x0, 0);
                break;
            }
            if (Distance(moved.x1, o.x0) < snap_) {
                moved = Offset(moved, o.x0 - moved.x1, 0);
                break;
            }
        }
        // ... and above or below it.
        for (int32_t i = 0; all && i < all->Count(); ++i) {
            Object* other = all->At(i);
            if (selected(other))
                continue;
            const FixedRect o = PageGetRect(other);
            if (!(moved.x0 < o.x1 && o.x0 < moved.x1))
                continue;
            if (Distance(moved.y0, o.y1) < snap_) {
                moved = Offset(moved, 0, o.y1 - moved.y0);
                break;
            }
            if (Distance(moved.y1, o.y0) < snap_) {
                moved = Offset(moved, 0, o.y0 - moved.y1);
                break;
            }
        }
    }
    for (int32_t i = 0; all && i < all->Count(); ++i) {
        Object* other = all->At(i);
        // In a move the other selected pages travel along and are no obstacle. In a duplication
        // the originals stay, so the copy must clear them too, its own source included: a page 100
        // wide copied 50 to the right is refused.
        if (!duplicate && selected(other))
            continue;
        if (other == page && !duplicate)
            continue;
        if (Overlap(moved, PageGetRect(other)))
            return false;
    }
    *fitted = FixedPoint{moved.x0 - old.x0, moved.y0 - old.y0};
    return true;
}

void PageTool::MoveSelectedPages(DocMan* doc, Fixed dx, Fixed dy) {
    using namespace pagetool_detail;
    if (!doc || !pages_ || pages_->Count() == 0)
        return;
    // The modifiers are read once, so releasing a key midway cannot treat some pages differently
    // from others.
    const uint16_t keys = Keys();
    const bool duplicate = keys & kModAlt;
    const bool withElements = !(keys & kModCtrl);
    // Every page must fit before anything moves.
    for (int32_t i = 0; i < pages_->Count(); ++i) {
        FixedPoint fitted{};
        if (!FitMovedPage(doc, pages_->At(i), dx, dy, duplicate, &fitted)) {
            PublishPageSelection(doc);
            return;
        }
    }
    MName* name = GetCommandName(duplicate ? kDuplicatePagesItem : kMovePagesItem);
    OPtr<MultiCmd> batch(MultiCmd::Create(doc, GetCommandName(kMovePagesItem)));
    DocSetBuildingMultiCmd(doc, batch.get());
    try {
        // The steps run over a copy of the list, so a change to pages_ meanwhile cannot shift the
        // loop.
        OPtr<MList> pages(NewMList());
        for (int32_t i = 0; i < pages_->Count(); ++i)
            pages->Append(pages_->At(i));
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            FixedPoint fitted{};
            // Earlier steps have changed the layout since the first check, so the fit is worked
            // out again; a page that no longer fits is left out.
            if (!FitMovedPage(doc, page, dx, dy, duplicate, &fitted))
                continue;
            // Snapping can cancel a small move: a page touching its neighbour and nudged 1 unit
            // away is pulled back under a tolerance of 3. No command is made then, but the page
            // becomes current.
            if (fitted.x == 0 && fitted.y == 0) {
                doc->SetValue("CurrentPage", page);
                continue;
            }
            OPtr<Command> step;
            if (duplicate)
                step = DuplicatePageBy(doc, name, page, fitted.x, fitted.y, withElements, nullptr);
            else
                step = MovePageCmd(doc, name, page, fitted.x, fitted.y, withElements, nullptr);
            if (!step)
                continue;
            // Added before it runs, so that if Do throws, the step is among the parts to roll
            // back.
            batch->Add(step.get());
            step->Do();
            // An abort spares the remaining pages; steps already done stay in the batch and are
            // committed below.
            if (UserAbortRequested())
                break;
        }
    } catch (...) {
        // The document must let go of the batch on this path too, before the batch is rolled back
        // and released.
        DocSetBuildingMultiCmd(doc, nullptr);
        if (batch->HasParts())
            batch->Rollback();
        throw;
    }
    DocSetBuildingMultiCmd(doc, nullptr);
    // An empty batch is not handed over, so a move without effect adds no command to the document.
    if (batch->HasParts())
        doc->DoCommand(batch.get());
    PublishPageSelection(doc);
    doc->SetValue("ObjectPicked", nullptr);
}

void PageTool::DeleteSelectedPages(DocMan* doc) {
    using namespace pagetool_detail;
    MList* all = doc ? doc->GetPageList() : nullptr;
    if (!all || !pages_ || pages_->Count() == 0)
        return;
    Object* keep = nullptr;
    bool everyPage = true;
    for (int32_t i = 0; i < all->Count() && everyPage; ++i)
        everyPage = pages_->IndexOf(all->At(i)) >= 0;
    // A document has to keep one page. With three of three pages selected, two are deleted; a
    // document's sole page is left alone.
    if (everyPage) {
        if (all->Count() <= 1)
            return;
        Object* current = doc->GetValue("CurrentPage");
        keep = current && pages_->IndexOf(current) >= 0 ? current : pages_->At(0);
    }
    // Runs before any command is made, so answering No leaves the document as it was. The first
    // page found with artwork settles the matter: one question covers the whole deletion. The page
    // being kept is not examined.
    for (int32_t i = pages_->Count() - 1; i >= 0; --i) {
        Object* page = pages_->At(i);
        if (page == keep || !HoldsArtwork(doc, page))
            continue;
        if (!AskYesNo(kDeletePagesWithArtQuestion, nullptr, false))
            return;
        break;
    }
    MName* name = GetCommandName(kDeletePagesItem);
    OPtr<MultiCmd> batch(MultiCmd::Create(doc, name));
    OPtr<MList> doomed(NewMList());
    DocSetBuildingMultiCmd(doc, batch.get());
    try {
        for (int32_t i = pages_->Count() - 1; i >= 0; --i) {
            Object* page = pages_->At(i);
            if (page == keep)
                continue;
            OPtr<AssocCmd> step = DeletePageCmd(doc, name, page, true);
            if (!step)
                continue;
            batch->Add(step.get());
            step->Do();
            // Recorded after Do has returned, so pages without a delete command stay selected.
            doomed->Append(page);
        }
    } catch (...) {
        DocSetBuildingMultiCmd(doc, nullptr);
        if (batch->HasParts())
            batch->Rollback();
        throw;
    }
    DocSetBuildingMultiCmd(doc, nullptr);
    // Pages leave the selection after the loop, which indexes pages_, and after the error path,
    // which keeps the selection whole.
    for (int32_t i = 0; i < doomed->Count(); ++i)
        pages_->Remove(doomed->At(i));
    if (batch->HasParts()) {
        Object* survivor = nullptr;
        // Checking against doomed finds a remaining page whether or not the document's list still
        // contains the deleted ones.
        for (int32_t i = 0; i < all->Count() && !survivor; ++i)
            if (doomed->IndexOf(all->At(i)) < 0)
                survivor = all->At(i);
        // Recorded in the batch before it is committed, so the change of current page belongs to
        // the same undo step as the deletion.
        batch->RecordDocValue(MNameIntern("CurrentPage"), survivor);
        doc->DoCommand(batch.get());
    }
    PublishPageSelection(doc);
}

void PageTool::PublishPageSelection(DocMan* doc) {
    if (!doc)
        return;
    // Pages without a page element are skipped. With no selected pages the list is empty, and the
    // document's selection is replaced by nothing.
    OPtr<MList> elements(NewMList());
    for (int32_t i = 0; pages_ && i < pages_->Count(); ++i)
        if (Object* element = FindPageElemOf(doc, pages_->At(i)))
            elements->Append(element);
    doc->SetSelection(elements.get(), true);
    doc->SnapshotSelection(false, false);
    doc->NotifyChanges(true);
    doc->SetValue("CurrentSelection", doc->GetSelection());
}

}  // namespace iw
