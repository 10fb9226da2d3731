/*
 * Holds the arithmetic and document access behind page previews and print placement. The geometry
 * helpers change caller-owned 16.16 values in place and build on one another, so sizing and
 * centring both end in RectOffset. The page helpers keep no document pointer: they look up the
 * current document on every call, so results follow whichever document is current at that moment.
 * A pending offset on a page record is either taken over by CommitPrintOffsets or dropped by
 * CancelPendingOffsets, while ResetPrintOffsets discards committed and pending values alike. The
 * drawing functions take their document as an argument, but print-area mode is still read from the
 * current one.
 */
#include "print/PrintPreviewUtil.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/DrawInfo.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace previewutil_detail {

// One process-wide flag, not a counter: nested users would switch it off for the outer one with
// their first SetPreviewDrawing(false).
bool previewDrawing = false;

// Whole units to 16.16, so 3 becomes 3 * 65536 = 196608; v has to stay within -32768 to 32767 to
// fit.
Fixed ToFixed(int32_t v) {
    return static_cast<Fixed>(v) * kFixedOne;
}

// Null both when no document is current and when its PageList is absent or not an MList, so
// callers need a single test.
MList* CurrentPages() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<MList>(doc->GetValue("PageList")) : nullptr;
}

// Each coordinate of both corners through one 16.16 operation.
void ScaleCoordinates(Fixed* x, Fixed* y, const FixedPoint& scale, bool multiply) {
    if (multiply) {
        *x = FixedMul(*x, scale.x);
        *y = FixedMul(*y, scale.y);
    } else {
        // Each axis is guarded separately: with a scale of (0, 2.0), x stays as it was and y is
        // still halved.
        if (scale.x != 0)
            *x = FixedDiv(*x, scale.x);
        if (scale.y != 0)
            *y = FixedDiv(*y, scale.y);
    }
}

// Both axes are written together, so passing kNoPrintOffset twice clears the page's pending
// placement completely.
void SetPending(Object* page, Fixed x, Fixed y) {
    PutTagFixed(page, tag::kPagePlacementX, x);
    PutTagFixed(page, tag::kPagePlacementY, y);
}

}  // namespace previewutil_detail

void RectSize(const FixedRect* rect, FixedPoint* size) {
    if (!rect || !size)
        return;
    // Works on a copy, since RectToOrigin would move the caller's rect. Once the corner is at
    // zero, x1 and y1 are the signed extents: x from 5.0 to 2.0 gives x1 = -3.0, hence a width of
    // 3.0.
    FixedRect r = *rect;
    RectToOrigin(&r, nullptr);
    size->x = std::abs(r.x1);
    size->y = std::abs(r.y1);
}

void RectToOrigin(FixedRect* rect, FixedPoint* offset) {
    if (!rect)
        return;
    // The offset is taken before the move, because RectOffset overwrites the corner it comes from.
    // A rect (3, 4)-(10, 9) becomes (0, 0)-(7, 5) and reports (-3, -4); moving by the negated
    // offset restores it.
    const FixedPoint by{-rect->x0, -rect->y0};
    RectOffset(rect, &by);
    if (offset)
        *offset = by;
}

void RectScale(FixedRect* rect, const FixedPoint* scale, bool multiply) {
    if (!rect || !scale)
        return;
    // Both corners are scaled about the origin, so the position changes along with the size: x
    // from 2.0 to 6.0 multiplied by 0.5 gives 1.0 to 3.0.
    previewutil_detail::ScaleCoordinates(&rect->x0, &rect->y0, *scale, multiply);
    previewutil_detail::ScaleCoordinates(&rect->x1, &rect->y1, *scale, multiply);
}

void PointScale(FixedPoint* point, const FixedPoint* scale, bool multiply) {
    if (!point || !scale)
        return;
    previewutil_detail::ScaleCoordinates(&point->x, &point->y, *scale, multiply);
}

void RectOffset(FixedRect* rect, const FixedPoint* point) {
    if (!rect || !point)
        return;
    rect->x0 += point->x;
    rect->x1 += point->x;
    rect->y0 += point->y;
    rect->y1 += point->y;
}

void RectClamp(FixedRect* rect, const FixedRect* bounds) {
    if (!rect)
        return;
    // The bounds are copied first, so passing the same rect for both arguments works.
    const FixedRect limits = bounds ? *bounds : FixedRect{0, 0, kMaxDocCoordinate, kMaxDocCoordinate};
    rect->x0 = std::max(rect->x0, limits.x0);
    rect->y0 = std::max(rect->y0, limits.y0);
    // Order is not restored for a rect lying wholly outside: x from 20 to 30 against bounds 0 to
    // 10 comes out as x0 = 20, x1 = 10.
    rect->x1 = std::min(rect->x1, limits.x1);
    rect->y1 = std::min(rect->y1, limits.y1);
}

bool RectContainsPoint(const FixedRect* rect, const FixedPoint* point) {
    if (!rect || !point)
        return false;
    // All four edges count as inside, and the rect must be ordered; with x0 greater than x1 no
    // point passes.
    return rect->x0 <= point->x && point->x <= rect->x1 && rect->y0 <= point->y && point->y <= rect->y1;
}

bool RectsEqual(const FixedRect* a, const FixedRect* b) {
    // When at least one pointer is null, comparing the pointers themselves is true just for two
    // nulls.
    if (!a || !b)
        return a == b;
    return a->x0 == b->x0 && a->y0 == b->y0 && a->x1 == b->x1 && a->y1 == b->y1;
}

bool RectIsVisible(const FixedRect* rect) {
    if (!rect)
        return false;
    FixedPoint size;
    // RectSize gives absolute extents, so a rect with swapped corners is judged by its real size.
    RectSize(rect, &size);
    return size.x >= kFixedOne && size.y >= kFixedOne;
}

void FitScale(const FixedRect* inner, const FixedRect* outer, FixedPoint* scale, bool uniform) {
    if (!inner || !outer || !scale)
        return;
    FixedPoint in, out;
    RectSize(inner, &in);
    RectSize(outer, &out);
    // A zero side would be a division by zero below. The caller's scale keeps its earlier value
    // here, so it should be initialised before the call.
    if (in.x == 0 || in.y == 0)
        return;
    // Fitting 200 x 100 into 100 x 100 gives (0.5, 1.0); uniform takes 0.5 for both, the largest
    // single factor at which neither axis overflows the outer rect.
    FixedPoint s{FixedDiv(out.x, in.x), FixedDiv(out.y, in.y)};
    if (uniform)
        s.x = s.y = std::min(s.x, s.y);
    *scale = s;
}

void CentreRect(FixedRect* rect, const FixedRect* on) {
    if (!rect || !on)
        return;
    const Fixed two = 2 * kFixedOne;
    // Centre of on minus centre of rect, per axis. With on from 0 to 100 and rect from 10 to 30
    // the move is 50 - 20 = 30, giving 40 to 60; the size does not change.
    const FixedPoint by{(on->x0 + FixedDiv(on->x1 - on->x0, two)) - (rect->x0 + FixedDiv(rect->x1 - rect->x0, two)),
                        (on->y0 + FixedDiv(on->y1 - on->y0, two)) - (rect->y0 + FixedDiv(rect->y1 - rect->y0, two))};
    RectOffset(rect, &by);
}

Fixed CentreRectOnAxis(FixedRect* rect, const FixedRect* on, bool vertical) {
    if (!rect || !on)
        return 0;
    const Fixed two = 2 * kFixedOne;
    const Fixed dx = (on->x0 + FixedDiv(on->x1 - on->x0, two)) - (rect->x0 + FixedDiv(rect->x1 - rect->x0, two));
    const Fixed dy = (on->y0 + FixedDiv(on->y1 - on->y0, two)) - (rect->y0 + FixedDiv(rect->y1 - rect->y0, two));
    // The axis not asked for gets a zero move, so rect keeps its position there even though dy is
    // still what is answered.
    const FixedPoint by = vertical ? FixedPoint{0, dy} : FixedPoint{dx, 0};
    RectOffset(rect, &by);
    return dy;
}

void ClientRectFixed(plat::WindowId window, FixedRect* rect) {
    if (!rect)
        return;
    // The output is always written for a non-null rect, so a caller never goes on with a stale
    // rectangle from a window that has gone.
    if (!window || !plat::isWindow(window)) {
        *rect = FixedRect{};
        return;
    }
    const plat::Rect r = plat::clientRect(window);
    *rect = FixedRect{previewutil_detail::ToFixed(r.left), previewutil_detail::ToFixed(r.top), previewutil_detail::ToFixed(r.right), previewutil_detail::ToFixed(r.bottom)};
}

void EraseWindowClient(plat::WindowId window) {
    if (!window || !plat::isWindow(window))
        return;
    plat::Rect r = plat::clientRect(window);
    r.left += 1;
    r.top += 1;
    r.right -= 1;
    r.bottom -= 1;
    // The inset takes two pixels from each dimension, so a client area two pixels wide or high, or
    // smaller, has nothing left to fill.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The device context may not be obtained, in which case the window is simply left unpainted.
    if (auto dc = plat::DC::window(window))
        dc->fillRect(r, plat::sysColorBrush(plat::COLOR_BTNFACE));
}

// --- Page records

int32_t PageCount() {
    MList* pages = previewutil_detail::CurrentPages();
    return pages ? pages->Count() : 0;
}

Object* PageByNumber(int32_t n) {
    MList* pages = previewutil_detail::CurrentPages();
    if (!pages || n <= 0 || n > pages->Count())
        return nullptr;
    // Page numbers start at 1 and list positions at 0, so page 1 is At(0); the check above keeps n
    // - 1 inside the list.
    return pages->At(n - 1);
}

void PageOriginByNumber(int32_t n, FixedPoint* point) {
    Object* page = PageByNumber(n);
    if (!page || !point)
        return;
    *point = FixedPoint{GetTagFixed(page, tag::kPagePlacedX), GetTagFixed(page, tag::kPagePlacedY)};
}

void PageRectByNumber(int32_t n, FixedRect* rect) {
    if (!rect)
        return;
    // Unlike PrintRectByNumber, which leaves its output alone, a page that does not exist yields
    // the zero rect here.
    Object* page = PageByNumber(n);
    *rect = page ? PageGetRect(page) : FixedRect{};
}

bool InPrintAreaMode() {
    DocMan* doc = GetCurrentDocMan();
    return doc && MStringIsYes(ObjectCast<MString>(doc->GetValue("DoingPrintArea")));
}

void PrintRectByNumber(int32_t n, FixedRect* rect) {
    if (!rect)
        return;
    // Page 0 has a meaning in print-area mode only; otherwise it falls through to PageByNumber,
    // which answers null, and rect is left untouched.
    if (n == 0 && InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedRect area;
        doc->GetPrintArea(&area, true);
        // The corners are put in order before the placement is applied, because the placement
        // positions the lower x and y corner. An area with x from 50 to 20 becomes 20 to 50; a
        // placement x of 5 then moves it by -15, to 5 to 35.
        if (area.x0 > area.x1)
            std::swap(area.x0, area.x1);
        if (area.y0 > area.y1)
            std::swap(area.y0, area.y1);
        FixedPoint placement;
        doc->AccessPrintAreaPairA(&placement, true);
        // The x coordinate alone tells whether a placement exists, so x and y must be set and
        // cleared as a pair.
        if (placement.x != kNoPrintOffset) {
            const FixedPoint by{placement.x - area.x0, placement.y - area.y0};
            RectOffset(&area, &by);
        }
        *rect = area;
        return;
    }
    Object* page = PageByNumber(n);
    if (page)
        *rect = PageGetPrintRect(page);
}

bool CommitPrintOffsets() {
    bool committed = false;
    const int32_t count = PageCount();
    for (int32_t n = 1; n <= count; ++n) {
        Object* page = PageByNumber(n);
        const Fixed x = GetTagFixed(page, tag::kPagePlacementX);
        const Fixed y = GetTagFixed(page, tag::kPagePlacementY);
        // The axes are committed independently: a page with a pending x alone keeps its committed
        // y. The "none" value of -1.0 fails both tests, and the pending tags themselves are not
        // cleared here.
        if (x > 0) {
            PutTagFixed(page, tag::kPagePrintX, x);
            committed = true;
        }
        if (y > 0) {
            PutTagFixed(page, tag::kPagePrintY, y);
            committed = true;
        }
    }
    if (InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedPoint placement;
        // In the AccessPrintAreaPair calls true reads into the point and false stores it, so the
        // placement is read once and copied to pairs B and C. This counts as a commit whether or
        // not the placement was set.
        doc->AccessPrintAreaPairA(&placement, true);
        doc->AccessPrintAreaPairB(&placement, false);
        doc->AccessPrintAreaPairC(&placement, false);
        committed = true;
    }
    return committed;
}

void ResetPrintOffsets() {
    const int32_t count = PageCount();
    for (int32_t n = 1; n <= count; ++n) {
        Object* page = PageByNumber(n);
        // The rectangle's first corner is the default print position, so afterwards the page
        // prints where it lies in the document.
        const FixedRect r = PageGetRect(page);
        PutTagFixed(page, tag::kPagePrintX, r.x0);
        PutTagFixed(page, tag::kPagePrintY, r.y0);
        // Pending values have to go as well, or the next CommitPrintOffsets would put the old drag
        // back over the reset.
        previewutil_detail::SetPending(page, kNoPrintOffset, kNoPrintOffset);
    }
    if (InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedPoint none{kNoPrintOffset, kNoPrintOffset};
        doc->AccessPrintAreaPairA(&none, false);
        doc->AccessPrintAreaPairB(&none, false);
        doc->AccessPrintAreaPairC(&none, false);
    }
}

void CancelPendingOffsets() {
    const int32_t count = PageCount();
    for (int32_t n = 1; n <= count; ++n)
        previewutil_detail::SetPending(PageByNumber(n), kNoPrintOffset, kNoPrintOffset);
    if (InPrintAreaMode()) {
        DocMan* doc = GetCurrentDocMan();
        FixedPoint anchor;
        // Commit in reverse: the anchor stored by the last commit is read from pair B and written
        // over the placement in pair A. Pair C is left alone, as nothing uncommitted ever reached
        // it from here.
        doc->AccessPrintAreaPairB(&anchor, true);
        doc->AccessPrintAreaPairA(&anchor, false);
    }
}

// --- Drawing

bool PreviewDrawingOn() {
    return previewutil_detail::previewDrawing;
}

void SetPreviewDrawing(bool on) {
    previewutil_detail::previewDrawing = on;
}

void DrawSelectionForPreview(DocMan* document, const FixedRect* rect, DrawInfo& info) {
    if (!document || !rect)
        return;
    List* selection = document->GetSelection();
    if (!selection)
        return;
    // A copy, retained, so that drawing cannot change what is walked.
    std::vector<OPtr<Element>> elements;
    // Entries that are not elements are left out, so the drawing loop needs no null test.
    for (int32_t i = 0; i < selection->Count(); ++i)
        if (auto* e = ObjectCast<Element>(selection->At(i)))
            elements.emplace_back(e);
    for (const OPtr<Element>& e : elements) {
        FixedMatrix toPage = kIdentityMatrix;
        // Elements without a matrix, or with the identity, are drawn directly, which spares them a
        // clone.
        if (e->GetMatrix(&toPage, nullptr, false) != 0 && !MtxEqual(toPage, kIdentityMatrix)) {
            // The transformation is applied to a clone because Transform alters the element it is
            // called on, and previewing must not change the document. The clone is held for this
            // one pass of the loop.
            OPtr<Element> clone(ObjectCast<Element>(e->Clone()));
            if (!clone)
                continue;
            TransformRecord transform;
            transform.matrix = toPage;
            clone->Transform(transform, kPartWhole, 15);
            clone->Draw(info);
        } else {
            e->Draw(info);
        }
    }
}

bool DrawLayersForPreview(DocMan* document, const FixedRect* rect, DrawInfo& info, bool withHidden, bool withImages,
                          bool pageElements) {
    // Having nothing to draw answers true, since false is reserved for an abort by the user.
    if (!document || !rect)
        return true;
    Block* block = document->AccessBlock();
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return true;
    // A scope guard: its destructor switches image drawing back on at every exit, including the
    // early return on abort. It sets the switch to on rather than to its previous state, so a
    // caller that had images off must switch them off again.
    struct ImageSwitch {
        explicit ImageSwitch(bool on) { ImageImport::SetDrawImages(on); }
        ~ImageSwitch() { ImageImport::SetDrawImages(true); }
    } imageSwitch(withImages);
    const bool printArea = InPrintAreaMode();
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // withHidden lifts the visibility test alone; the layer must still pass the kind test that
        // follows.
        if (!layer || (!layer->IsVisible() && !withHidden))
            continue;
        const bool pages = layer->IsPagesLayer();
        if (!pages && (!layer->IsForeground() || layer->IsGuidesLayer()))
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            // Asked for each element rather than each layer, so a crowded layer can be
            // interrupted. What was drawn before the abort stays drawn.
            if (UserAbortRequested())
                return false;
            Element* e = layer->GetElem(k);
            if (!e)
                continue;
            if (!withImages && e->IsKindOf(classid::kImageImport))
                continue;
            if (pages) {
                // On the pages layer just page elements are drawn, and those in print-area mode
                // when the caller wants them; anything else there is skipped.
                if (!printArea || !pageElements || !e->IsKindOf(classid::kPageElem))
                    continue;
            }
            FixedRect box;
            e->GetBBox(1, &box);
            // Elements whose box misses rect are skipped to save drawing time; those that overlap
            // are drawn whole, so any clipping is up to the drawing target.
            if (RectsOverlap(box, *rect))
                e->Draw(info);
        }
    }
    return true;
}

}  // namespace iw
