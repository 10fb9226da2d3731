// Drawing passes of the document manager: a view draws its rectangles or
// prepares its off-screen image through the order list's painting, the
// selection marks and the handles box are drawn over it, and the area
// outside the document is greyed.

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/InvalList.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace docman_draw_detail {

// Runs the drawing passes of a document and keeps track of what is still to be redrawn.
// UpdateViewFlags leaves flags on each view's board; DrawRects and DrawOffscreen take them off
// between BeginDrawingPass and EndDrawingPass, let the order list paint, and put the changed
// elements back for the other views. A pass stopped by the user sets flags again and leaves a
// nonzero progress word, so that NeedsRedraw asks for another pass. The selection marks, the
// handles box and the grey surround are separate calls outside this bracket.
struct DrawingState {
    bool drawing = false;      // a pass runs (the user-abort test reads it)
    bool interrupted = false;  // the last pass was interrupted
};

// One state serves all documents: after an interrupted pass NeedsRedraw is true for each of them,
// although the progress word belongs to a single document.
DrawingState& TheDrawingState() {
    static DrawingState state;
    return state;
}

// Keys on the view's board: the first is set when the invalidation list holds rectangles, the
// second when the order list reports the view changed, the third when a selection change is
// pending.
constexpr const char* kClipFlag = "ViewClipUpdateFlag";
constexpr const char* kTopFlag = "ViewTopUpdateFlag";
constexpr const char* kSelectFlag = "ViewSelectUpdateFlag";
constexpr int32_t kBackgroundGray = 0xC000;
// The draw mode in which Prepare copies the changed elements and DrawOffscreen runs to its end
// despite a user abort.
constexpr int32_t kKindFast = 8;

// What a pass captured of the view and the document.
struct PassRecord {
    bool grid = false;
    bool clip = false;
    bool top = false;
    bool select = false;
    FixedRect visible{};
    // Null means there is nothing to put back; an empty list is different, as PutBackChanged then
    // empties the document's list.
    OPtr<MList> keptChanged;
    bool keptEverything = false;  // with keptChanged: everything counted as changed
    int32_t viewCount = 0;
};

// The flags are cleared as soon as they are read, so one set while the pass runs stays for the
// next pass. Without a view, or when the view has no visible rectangle to give, the whole document
// counts as visible.
void CaptureView(DocMan* doc, DocumentView* view, PassRecord& pass) {
    pass.grid = (doc->GetSnapSwitches() & 0x20) != 0;
    if (view) {
        pass.clip = view->GetBoardFlag(kClipFlag);
        pass.top = view->GetBoardFlag(kTopFlag);
        pass.select = view->GetBoardFlag(kSelectFlag);
        view->ClearBoardKey(kClipFlag);
        view->ClearBoardKey(kTopFlag);
        view->ClearBoardKey(kSelectFlag);
        if (!view->GetVisibleDocRect(&pass.visible))
            doc->GetBounds(&pass.visible);
    } else {
        doc->GetBounds(&pass.visible);
    }
}

// A document without a view list counts as having one view, so Prepare makes no copy for it.
int32_t CountViews(DocMan* doc) {
    auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList"));
    return views ? views->CountViews() : 1;
}

// Prepare step: keeps a copy of the changed elements when several views
// share them, then asks the update test.
bool Prepare(DocMan* doc, DrawInfo& info, PassRecord& pass) {
    OrderList* list = doc->GetOrderList();
    if (info.drawMode == kKindFast) {
        pass.viewCount = CountViews(doc);
        if (pass.viewCount > 1) {
            // The copy is taken before InvalidateChanged and the painting run, so PutBackChanged
            // restores what stood at the start of the pass.
            pass.keptChanged = NewMList(classid::kObject);
            pass.keptEverything = list->IsEverythingChanged();
            for (int32_t i = 0; i < list->GetChangedElements()->Count(); ++i)
                pass.keptChanged->Append(list->GetChangedElements()->At(i));
        }
    }
    const bool changed = list->InvalidateChanged();
    // With the select flag dropped, DrawOffscreen paints the change through PaintInvalid alone and
    // does not run PaintChanged as well.
    if (changed)
        pass.select = false;
    // The clip flag is reason enough to paint, even when no element changed.
    return pass.clip || changed;
}

void PutBackChanged(DocMan* doc, PassRecord& pass) {
    if (!pass.keptChanged)
        return;
    // The list is emptied first, so elements still in it are not entered twice.
    MList* changed = doc->GetOrderList()->GetChangedElements();
    changed->RemoveAll();
    for (int32_t i = 0; i < pass.keptChanged->Count(); ++i)
        changed->Append(pass.keptChanged->At(i));
    if (pass.keptEverything)
        doc->GetOrderList()->NoteEverythingChanged();
}

}  // namespace docman_draw_detail

bool DocMan::IsDrawing() {
    return docman_draw_detail::TheDrawingState().drawing;
}

bool DocMan::NeedsRedraw() const {
    return drawingWord_ != 0 || docman_draw_detail::TheDrawingState().interrupted;
}

// A pending selection change alone does not count here; only the clip and top flags do.
bool DocMan::ViewNeedsRedraw(DocumentView* view) const {
    using namespace docman_draw_detail;
    return NeedsRedraw() || (view && (view->GetBoardFlag(kClipFlag) || view->GetBoardFlag(kTopFlag)));
}

void DocMan::ResetViewUpdateFlags() {
    using namespace docman_draw_detail;
    // The selection is brought up to date before the flags are cleared, so a flag set on the way
    // is cleared too.
    UpdateSelection(false);
    ClearSelectionBounds();
    auto* views = ObjectCast<DocViewList>(GetValue("DocViewList"));
    for (int32_t i = 0; views && i < views->CountViews(); ++i)
        if (auto* view = dynamic_cast<DocumentView*>(views->GetView(i))) {
            view->ClearBoardKey(kClipFlag);
            view->ClearBoardKey(kTopFlag);
            view->ClearBoardKey(kSelectFlag);
        }
}

void DocMan::PrepareAllViews() {
    auto* views = ObjectCast<DocViewList>(GetValue("DocViewList"));
    for (int32_t i = 0; views && i < views->CountViews(); ++i)
        if (auto* view = dynamic_cast<DocumentView*>(views->GetView(i)))
            view->PrepareOffscreen();
}

// Flags are only set here, never cleared, so they gather until a pass takes them.
void DocMan::UpdateViewFlags(bool selectionPending) {
    using namespace docman_draw_detail;
    auto* views = ObjectCast<DocViewList>(GetValue("DocViewList"));
    for (int32_t i = 0; views && i < views->CountViews(); ++i) {
        auto* view = dynamic_cast<DocumentView*>(views->GetView(i));
        // A view list can be shared with sub-documents, so each view is judged by the order list
        // of the document it shows. The select flag goes only to views of this document.
        DocMan* owner = view ? view->GetDocMan() : nullptr;
        OrderList* list = owner ? owner->GetOrderList() : nullptr;
        if (!list)
            continue;
        const bool top = list->ViewChanged(true);
        if (list->GetInvalList() && list->GetInvalList()->HasRects())
            view->SetBoardKey(kClipFlag);
        if (top)
            view->SetBoardKey(kTopFlag);
        if (owner == this && selectionPending)
            view->SetBoardKey(kSelectFlag);
    }
}

// Both switches move together. With the hover flag on, an unbuffered view draws the handles box
// once and DrawSelectionMarks then ends the mode, unless the handle tool is active.
void DocMan::SetPreviewMode(bool on) {
    handlesMode_ = on;
    SetPointerToolHoverFlag(on);
}

void DocMan::BeginDrawingPass(DrawInfo& info) {
    // The word left by the last pass is handed to the painters through info, nonzero when that
    // pass was interrupted, and this pass starts again from 0.
    info.previousProgress = std::exchange(drawingWord_, 0);
    info.progress = 0;
    docman_draw_detail::TheDrawingState().drawing = true;
    drawing_ = true;
}

// A pass left by an exception only stops drawing; the progress word and the
// interrupted mark stay as they were.
void DocMan::EndDrawingPass(const DrawInfo* info, bool interrupted) {
    docman_draw_detail::DrawingState& state = docman_draw_detail::TheDrawingState();
    state.drawing = false;
    drawing_ = false;
    if (!info)
        return;
    // An interrupted pass must leave a nonzero word: progress 5 is stored as 5, but progress 0 as
    // 1, or NeedsRedraw would take the word for a finished pass.
    drawingWord_ = interrupted ? (info->progress != 0 ? info->progress : 1) : 0;
    state.interrupted = interrupted;
}

void DocMan::DrawRects(DocumentView* view, const FixedRect* rects, int32_t count, DrawInfo& info) {
    using namespace docman_draw_detail;
    BeginDrawingPass(info);
    PassRecord pass;
    bool interrupted = false;
    try {
        CaptureView(this, view, pass);
        info.updateRects = rects;
        // The field has 16 bits: 40000 rectangles are recorded as 32767 and a negative count as 0.
        // The union below still goes through the full count.
        info.updateRectCount = static_cast<int16_t>(std::clamp<int32_t>(count, 0, INT16_MAX));
        // The answer is not used, since the given rectangles are painted whether or not anything
        // changed; the call is still needed for the copy that PutBackChanged restores.
        Prepare(this, info, pass);
        // The visible area serves only when there are no rectangles: the first one replaces it
        // instead of being joined to it.
        FixedRect update = pass.visible;
        for (int32_t i = 0; i < count; ++i)
            update = i == 0 ? rects[i] : orderlist_walk::Union(update, rects[i]);
        orderList_->PaintAll(view, this, update, info, pass.grid);
        PutBackChanged(this, pass);
        // The rectangles came from the caller, so they are invalidated again and the clip flag is
        // set, which makes the next pass paint them.
        if (UserAbortRequested()) {
            for (int32_t i = 0; i < count; ++i)
                InvalidateRect(rects[i]);
            if (view)
                view->SetBoardKey(kClipFlag);
            interrupted = true;
        }
    } catch (...) {
        // The drawing mark must fall before the exception travels on, or IsDrawing would stay
        // true.
        EndDrawingPass(nullptr, false);
        throw;
    }
    EndDrawingPass(&info, interrupted);
}

void DocMan::DrawOffscreen(DocumentView* view, DrawInfo& info) {
    using namespace docman_draw_detail;
    BeginDrawingPass(info);
    PassRecord pass;
    bool interrupted = false;
    try {
        CaptureView(this, view, pass);
        // The caller's rectangle is the area for PaintChanged when Prepare finds nothing to paint;
        // otherwise the visible area takes its place.
        FixedRect area = info.passRect;
        if (Prepare(this, info, pass)) {
            area = pass.visible;
            orderList_->PaintInvalid(view, this, area, info, pass.grid);
        }
        // The abort is asked once, so both tests below act on the same answer. In the fast mode it
        // is ignored: the selection is still painted and the pass counts as complete.
        const bool stop = UserAbortRequested();
        if (pass.select && (!stop || info.drawMode == kKindFast)) {
            orderList_->PaintChanged(view, this, area, info, pass.grid);
            info.passRect = orderlist_walk::Union(area, info.passRect);
        }
        PutBackChanged(this, pass);
        // Only flags that this pass captured go back; the select flag does not return if Prepare
        // dropped it.
        if (stop && info.drawMode != kKindFast) {
            if (view) {
                if (pass.clip)
                    view->SetBoardKey(kClipFlag);
                if (pass.top)
                    view->SetBoardKey(kTopFlag);
                if (pass.select)
                    view->SetBoardKey(kSelectFlag);
            }
            interrupted = true;
        }
    } catch (...) {
        EndDrawingPass(nullptr, false);
        throw;
    }
    EndDrawingPass(&info, interrupted);
}

namespace docman_draw_detail {

// The bounds of an element's marks: its bounds, with the centre of its
// lens fill when it has one.
FixedRect MarksBounds(Element* e) {
    FixedRect box;
    e->GetBBox(0, &box);
    FixedPoint centre;
    // The centre joins as a rectangle without size. It can lie outside the shape, and without it
    // DrawSelectionMarks would skip the element when only the centre is in the area to redraw.
    if (GetLensCenter(e, &centre, true))
        box = orderlist_walk::Union(box, FixedRect{centre.x, centre.y, centre.x, centre.y});
    return box;
}

// An inverted rectangle stands for "nothing gathered yet"; a single point, with equal edges,
// counts as set.
bool Unset(const FixedRect& r) { return r.x0 > r.x1 || r.y0 > r.y1; }

// The selection marks of one element, drawn into the view's environment.
// Elements report their marks in page coordinates (they map their points
// through their own matrix), so the port keeps the view's transform.
void DrawMarksOf(Element* e, DrawInfo& info, FixedRect* out) {
    info.target = e;
    FixedRect box = MarksBounds(e);
    // The box goes in by pointer, so it is joined to the result only after the call, with whatever
    // the element made of it.
    e->DrawSelectionMarks(&box, info);
    *out = Unset(*out) ? box : orderlist_walk::Union(*out, box);
}

}  // namespace docman_draw_detail

// Starts from the list's own bounds and adds what they may not cover. A null or empty list is
// allowed, and a null list gives kDrawEmptyRect.
void SelectionBoundsWithCentres(List* list, int16_t kind, FixedRect* out) {
    FixedRect box = kDrawEmptyRect;
    if (list)
        list->GetBounds(kind != 0, &box);
    for (int32_t i = list ? list->Count() - 1 : -1; i >= 0; --i) {
        auto* e = ObjectCast<Element>(list->At(i));
        // A clip group is represented by its clip path; a group without one is skipped.
        if (auto* group = ObjectCast<ClipGroup>(e))
            e = group->GetClipPath();
        if (!e)
            continue;
        // An oval's handles are taken through its matrix first, because the box is gathered in
        // page coordinates. The loop stops at the array's size even if a larger count is reported.
        if (e->IsKindOf(classid::kOval)) {
            FixedMatrix m = kIdentityMatrix;
            e->GetMatrix(&m, nullptr, false);
            int16_t count = 0;
            FixedPoint points[kMaxHandles];
            e->GetHandles(&count, points);
            for (int16_t k = 0; k < count && k < kMaxHandles; ++k) {
                const FixedPoint p = MtxTransformPoint(m, points[k].x, points[k].y);
                box = docman_draw_detail::Unset(box) ? FixedRect{p.x, p.y, p.x, p.y}
                                                     : orderlist_walk::Union(box, FixedRect{p.x, p.y, p.x, p.y});
            }
        }
        // For an element inside a text formatter the box of the whole formatter is added, not just
        // that of the element.
        Element* parent = e->GetParentElement();
        if (parent && parent->IsKindOf(classid::kTextFormatter)) {
            FixedRect r;
            parent->GetBBox(1, &r);
            box = docman_draw_detail::Unset(box) ? r : orderlist_walk::Union(box, r);
        }
    }
    if (out)
        *out = box;
}

void DocMan::DrawSelectionMarks(DocumentView* view, const FixedRect* rects, int32_t count, FixedRect* out,
                                DrawInfo& info) {
    using namespace docman_draw_detail;
    FixedRect visible{};
    // No rectangles means the whole visible area. The pointer then refers to the local variable,
    // which therefore has to live as long as the loop below.
    if (count == 0) {
        if (!view || !view->GetVisibleDocRect(&visible))
            GetBounds(&visible);
        rects = &visible;
        count = 1;
    }
    if (view && !info.view)
        info.view = view;
    // Starting from the caller's rectangle lets several calls gather their marks in one area.
    FixedRect drawn = out ? *out : kDrawEmptyRect;
    for (int32_t i = selection_ ? selection_->Count() - 1 : -1; i >= 0; --i) {
        auto* e = ObjectCast<Element>(selection_->At(i));
        if (!e)
            continue;
        const FixedRect box = MarksBounds(e);
        bool meets = false;
        for (int32_t k = 0; k < count; ++k)
            meets = meets || orderlist_walk::Meets(box, rects[k]);
        if (meets)
            DrawMarksOf(e, info, &drawn);
    }
    // The handle tool always shows the handles box; otherwise an unbuffered
    // view draws it and keeps the handles mode only while the pointer does
    // not hover in transform-handle mode, and a buffered view ends the mode.
    if (selection_ && selection_->Count() > 0 && handlesMode_) {
        Object* tool = GetValue("ActiveTool");
        const bool doubleBuffered = view && view->GetDrawEnvClassId() == classid::kDrawEnvDouble;
        if (tool && tool->IsKindOf(classid::kHandleTool)) {
            DrawTransformHandles(view, &drawn, info);
        } else if (!doubleBuffered) {
            DrawTransformHandles(view, &drawn, info);
            handlesMode_ = !GetPointerToolHoverFlag();
        } else {
            handlesMode_ = false;
        }
    }
    if (out)
        *out = drawn;
}

// Without a drawing environment nothing is drawn, yet the output area still grows by the box.
void DocMan::DrawHandlesBox(DocumentView* view, FixedRect* out, DrawInfo& info) {
    if (!selection_ || selection_->Count() == 0)
        return;
    FixedRect box;
    SelectionBoundsWithCentres(selection_, 1, &box);
    // The margin is counted in pixels so that it looks the same at every zoom: with a pixel size
    // of 0.5, eleven pixels are 5.5 document units.
    const Fixed pixel = view ? view->GetPixelSize() : info.pixelSize;
    DrawEnvZero* env = view ? view->GetDrawEnv() : nullptr;
    const bool doubleBuffered = env && env->GetClassId() == classid::kDrawEnvDouble;
    box = orderlist_walk::Grow(box, pixel * (doubleBuffered ? 12 : 11));
    // The sum needs 64 bits: in 16.16 two edges at 20000 add up to 2,621,440,000, beyond the
    // 32-bit range, though their mean fits.
    const Fixed mx = static_cast<Fixed>((static_cast<int64_t>(box.x0) + box.x1) / 2);
    const Fixed my = static_cast<Fixed>((static_cast<int64_t>(box.y0) + box.y1) / 2);
    // The four corners, then the four edge middles, middle i + 4 between
    // corners i and i + 1.
    const FixedPoint handles[8] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1},
                                   {mx, box.y0},     {box.x1, my},     {mx, box.y1},     {box.x0, my}};
    FixedPoint reference;
    AccessSnapState(&reference, true);
    if (env)
        env->DrawHandles(handles, reference, kHandlesEight | kHandlesCentre | kHandlesFrameLines);
    if (out) {
        // The reference point is drawn too and may lie outside the box, so it is joined
        // separately.
        FixedRect r = *out;
        r = docman_draw_detail::Unset(r) ? box : orderlist_walk::Union(r, box);
        *out = orderlist_walk::Union(r, FixedRect{reference.x, reference.y, reference.x, reference.y});
    }
}

// Switching on leaves the hover flag alone, unlike SetPreviewMode; switching off clears it as
// well.
void DocMan::SetTransformHandles(bool on) {
    handlesMode_ = on;
    if (!on)
        SetPointerToolHoverFlag(false);
}

void DocMan::DrawTransformHandles(DocumentView* view, FixedRect* out, DrawInfo& info) {
    DrawHandlesBox(view, out, info);
}

void GetTransformBounds(List* list, FixedRect* out) {
    SelectionBoundsWithCentres(list, 1, out);
}

// Marks are drawn for the elements of changedSelection_ without a test against update rectangles,
// and no drawn area is reported back.
void DocMan::DrawChangedSelection(DocumentView* view, DrawInfo& info) {
    if (view && !info.view)
        info.view = view;
    DrawEnvZero* env = view ? view->GetDrawEnv() : nullptr;
    for (int32_t i = changedSelection_ ? changedSelection_->Count() - 1 : -1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(changedSelection_->At(i))) {
            info.target = e;
            FixedRect box{};
            e->GetHighlightBox(&box, env);
            e->DrawSelectionMarks(&box, info);
        }
    for (int32_t i = selection_ ? selection_->Count() - 1 : -1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(selection_->At(i))) {
            FixedRect box{};
            e->GetHighlightBox(&box, env);
        }
}

void DocMan::DrawBackground(DocumentView* view, bool mask, DrawInfo* info) {
    (void)mask;
    FixedRect bounds = bounds_;
    FixedRect visible{};
    // Without a visible rectangle the union of the update rectangles stands in; with neither,
    // nothing is greyed.
    if (!view || !view->GetVisibleDocRect(&visible)) {
        if (!info || info->updateRectCount == 0)
            return;
        visible = info->updateRects[0];
        for (int32_t i = 1; i < info->updateRectCount; ++i)
            visible = orderlist_walk::Union(visible, info->updateRects[i]);
    }
    // The side strips take the full visible height and the other two only the document's width, so
    // no corner is filled twice. With 0,0 to 100,80 visible and the document at 10,10 to 90,60,
    // the strips are x 0 to 10, x 90 to 100, then y 60 to 80 and y 0 to 10 between x 10 and 90.
    const FixedRect parts[4] = {
        {visible.x0, visible.y0, std::min(visible.x1, bounds.x0), visible.y1},
        {std::max(visible.x0, bounds.x1), visible.y0, visible.x1, visible.y1},
        {std::max(visible.x0, bounds.x0), std::max(visible.y0, bounds.y1), std::min(visible.x1, bounds.x1), visible.y1},
        {std::max(visible.x0, bounds.x0), visible.y0, std::min(visible.x1, bounds.x1), std::min(visible.y1, bounds.y0)},
    };
    PortSaver saver;
    PortSetGray(docman_draw_detail::kBackgroundGray);
    // Where the document reaches past the visible edge its strip comes out inverted or without
    // width, and is skipped.
    for (const FixedRect& r : parts)
        if (!orderlist_walk::IsEmptyRect(r))
            PortFillRect(r);
}

}  // namespace iw
