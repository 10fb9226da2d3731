// Painting of the order list: a full repaint, a repaint of the redraw area,
// the top update of the changed elements, what lies under a lens, and the
// overlays (perspective grid, print area, grid) painted over the layers.

#include <algorithm>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Render/InvalList.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListPaint.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Db/DocumentGrid.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterSurface.h"
#include "Core/Render/RasterPass.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace orderlist_paint_detail {

// A function-local static: built on first use, and the one instance behind both
// GetOrderListGlobals and SetOrderListGlobals.
OrderListGlobals& TheOrderListGlobals() {
    static OrderListGlobals globals;
    return globals;
}

// Grays run from 0 (black) to 65535, so the pasteboard's 0.8 is 0.8 * 65535 = 52428.
constexpr int32_t kWhite = 65535;
constexpr int32_t kPasteboardGray = 52428;  // 0.8
constexpr uint8_t kPrintAreaPattern[8] = {0x77, 0xDD, 0xBB, 0xEE, 0x77, 0xDD, 0xBB, 0xEE};
// The handle sprite of the print-area tool's handles.
constexpr int16_t kPrintAreaHandle = 5;

// With no update rectangles the answer is false, so PaintAll and PaintUnderLens then draw nothing.
bool MeetsAnyRect(const FixedRect& area, const DrawInfo& context) {
    for (int32_t i = 0; i < context.updateRectCount; ++i)
        if (orderlist_walk::Meets(area, context.updateRects[i]))
            return true;
    return false;
}

// A rectangle fill of the paint: the rasteriser's in mode 8 while one
// takes figures, else the port's.
void FillPaintRect(const DrawInfo& context, const FixedRect& rect) {
    if (context.drawMode == kDrawFast && RasterDrawing())
        RasterFillRect(rect);
    else
        PortFillRect(rect);
}

// Clips the port to the rectangles (each a closed path right-bottom,
// left-bottom, left-top, right-top); their union.
// Under the web mode's anti-aliased surface a pass's rectangles are taken
// to whole pixels, so that the pass clears every pixel it composes in full.
FixedRect PassRect(const FixedRect& r) { return CurrentRasterSurface() ? RasterWholePixels(r) : r; }

FixedRect ClipToRects(const FixedRect* rects, int32_t count) {
    // Holds the widened copies that rects is pointed at below, so it has to live until the
    // function ends.
    std::vector<FixedRect> whole;
    if (CurrentRasterSurface() && count > 0) {
        whole.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            whole.push_back(PassRect(rects[i]));
        rects = whole.data();
    }
    // Without rectangles the result is this zero rectangle and no clip is set; the port keeps
    // whatever clip it had.
    FixedRect area{};
    PortNewPath();
    for (int32_t i = 0; i < count; ++i) {
        const FixedRect& r = rects[i];
        PortMoveTo(r.x1, r.y0);
        PortLineTo(r.x0, r.y0);
        PortLineTo(r.x0, r.y1);
        PortLineTo(r.x1, r.y1);
        PortClosePath();
        // The first rectangle seeds the union. Starting from the zero rectangle could pull the
        // origin in: x 5 to 10 would become 0 to 10.
        area = i == 0 ? r : orderlist_walk::Union(area, r);
    }
    if (count > 0) {
        PortClip();
        // Drops the clip outline so that it does not become part of the next path drawn.
        PortNewPath();
        // A web-mode pass composes only inside the rectangles too.
        LimitCurrentRasterCompose(rects, count);
    }
    return area;
}

// The frame shared by every paint: globals set, the stroke width rule of
// the mode, the port state pushed; undone at the end (also on error).
class PaintFrame {
public:
    // The context is kept by reference and written again at the end, so it must outlive the frame.
    // The excluded element goes into the globals only; the paints here pass null.
    PaintFrame(DocMan* document, OrderList* list, DrawInfo& context, Element* excluded) : context_(context) {
        SetOrderListGlobals(document, document ? document->GetLayers() : nullptr, excluded, list);
        PortSetLineWidth(0);
        // Preview modes draw strokes at their widths; the outline modes one
        // device pixel wide.
        PortSetLineWeightLevel(context.drawMode >= kDrawPicture ? 1 : 0);
        PortPush();
    }
    ~PaintFrame() {
        PortPop();
        // The globals are cleared, not put back to what they were, so a second frame opened inside
        // this one would leave the outer paint without its document and layers.
        SetOrderListGlobals(nullptr, nullptr, nullptr, nullptr);
        // Reports to the caller what the pass covered. If an error struck before painted was set,
        // the pass counts as empty.
        context_.passRect = orderlist_walk::IsEmptyRect(painted) ? kDrawEmptyRect : painted;
    }
    // A copy would pop the port state a second time when destroyed.
    PaintFrame(const PaintFrame&) = delete;
    PaintFrame& operator=(const PaintFrame&) = delete;

    // Filled in by the paint function once its clip is known; the destructor reads it.
    FixedRect painted{};

private:
    DrawInfo& context_;
};

bool IsMasterPageDocument(DocMan* document) {
    return document && document->IsMasterPageDocument();
}

// Null without a document, without a page list or with an empty one; callers then leave out the
// page.
Object* FirstPage(DocMan* document) {
    auto* pages = document ? ObjectCast<MList>(document->GetValue("PageList")) : nullptr;
    return pages && pages->Count() > 0 ? pages->At(0) : nullptr;
}

// Draws the layers bottom up; an element's drawing error is kept until
// every layer was drawn and then raised as -108 with the value 110.
void DrawLayers(DocMan* document, DocumentView* view, DrawInfo& context, bool background) {
    MList* layers = document ? document->GetLayers() : nullptr;
    bool failed = false;
    bool drewLayer = false;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        Layer* layer = orderlist_walk::LayerAt(layers, i);
        if (!layer)
            continue;
        // One try covers both background and layer, so when the background fails that layer's own
        // elements are skipped too, while the layers above are still drawn.
        try {
            // The background is drawn when the walk reaches the pages layer, so layers below it in
            // the list lie beneath the background. drewLayer tells DrawBackground, in the preview
            // modes only, that something has been painted already.
            if (layer->IsPagesLayer() && background)
                document->DrawBackground(view, context.drawMode >= kDrawPicture && drewLayer, &context);
            if (layer->IsVisible() && layer->GetCount() > 0) {
                layer->Draw(context);
                drewLayer = true;
            }
        } catch (const ExceptionRec&) {
            failed = true;
        }
        // Clears the port's error after each layer, failed or not, so that it is not carried into
        // the next one.
        PortLastError() = 0;
    }
    if (failed)
        Raise(err::kMemory, 110);
}

// Runs after the elements, so the perspective grid, print area and grid lie on top of them in that
// order. When drawing the elements raises, the overlays are not reached.
void Overlays(DocMan* document, DocumentView* view, const FixedRect& painted, DrawInfo& context, bool grid) {
    PaintPerspectiveGrid(document, painted, context);
    PaintPrintArea(document, view);
    if (grid)
        PaintGrid(document, painted, context);
}

}  // namespace orderlist_paint_detail

OrderListGlobals& GetOrderListGlobals() {
    return orderlist_paint_detail::TheOrderListGlobals();
}

void SetOrderListGlobals(DocMan* document, MList* layers, Element* excluded, OrderList* list) {
    auto& g = orderlist_paint_detail::TheOrderListGlobals();
    g.document = document;
    g.layers = layers;
    g.excluded = excluded;
    g.orderList = list;
}

void OrderList::PaintAll(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context, bool grid) {
    using namespace orderlist_paint_detail;
    // Tested before the frame exists: a paint with nothing to do leaves the globals, the port and
    // the context's pass rectangle untouched.
    if (!MeetsAnyRect(update, context))
        return;
    PaintFrame frame(document, this, context, nullptr);
    // A full repaint collects the lenses anew: while the layers draw, PaintUnderLens notes each
    // lens that comes with a mapping.
    lensElements_->RemoveAll();
    const bool master = IsMasterPageDocument(document);
    PortSetGray(master ? kPasteboardGray : kWhite);
    if (context.updateRectCount > 0) {
        // painted is the union, but the fill goes rectangle by rectangle. Rectangles at x 0 to 10
        // and 90 to 100 give a union of 0 to 100, and the gap between them is not filled.
        frame.painted = ClipToRects(context.updateRects, context.updateRectCount);
        for (int32_t i = 0; i < context.updateRectCount; ++i)
            FillPaintRect(context, PassRect(context.updateRects[i]));
    }
    PortSetGray(0);
    // A master page document shows its first page as a white sheet on the gray ground; other
    // documents are white throughout.
    if (master)
        if (Object* page = FirstPage(document)) {
            PortSetGray(kWhite);
            FillPaintRect(context, PageGetRect(page));
            PortSetGray(0);
        }
    DrawLayers(document, view, context, true);
    Overlays(document, view, frame.painted, context, grid);
}

bool OrderList::PaintInvalid(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context,
                             bool grid) {
    using namespace orderlist_paint_detail;
    const Fixed pixel = view ? view->GetPixelSize() : context.pixelSize;
    // Runs first so that the loop below, which casts and measures the entries, meets only lenses
    // that are still valid and in a tree.
    PruneLensList();
    FixedRect rects[kInvalListMax];
    int16_t n = redrawArea_->GetRects(rects, pixel);
    // A lens shows what lies beneath it, so a change under any part of it can alter the whole.
    // Once its box meets one redraw rectangle, the full box joins the area.
    for (int32_t i = 0; i < lensElements_->Count(); ++i) {
        auto* lens = static_cast<Element*>(lensElements_->At(i));
        const FixedRect source = orderlist_walk::VisualBox(lens);
        for (int16_t k = 0; k < n; ++k)
            if (orderlist_walk::Meets(source, rects[k])) {
                InvalidateRect(source);
                break;
            }
    }
    // Fetched again because the lens boxes may have changed both the rectangles and their number.
    n = redrawArea_->GetRects(rects, pixel);
    if (n == 0)
        return false;
    // The whole redraw area is painted as soon as one of its rectangles meets the update, even the
    // parts outside it. ClearRedrawArea is not called here, so emptying the area is left to the
    // caller.
    bool meets = false;
    for (int16_t k = 0; k < n; ++k)
        meets = meets || orderlist_walk::Meets(update, rects[k]);
    if (!meets)
        return false;
    PaintFrame frame(document, this, context, nullptr);
    frame.painted = ClipToRects(rects, n);
    // With context.background set, the ground is not cleared and DrawLayers is told not to draw
    // the document background, so what is already there stays visible.
    if (!context.background) {
        PortSetGray(IsMasterPageDocument(document) ? kPasteboardGray : kWhite);
        // Fills the union in one go and relies on the clip set above to keep the fill to the
        // rectangles.
        FillPaintRect(context, frame.painted);
        PortSetGray(0);
    }
    if (IsMasterPageDocument(document))
        if (Object* page = FirstPage(document)) {
            PortSetGray(kWhite);
            FillPaintRect(context, PageGetRect(page));
            PortSetGray(0);
        }
    DrawLayers(document, view, context, !context.background);
    Overlays(document, view, frame.painted, context, grid);
    return false;
}

// Draws only the changed elements, in list order, over the existing picture: no ground is cleared
// and no other layer content is drawn. It suits changes that ViewChanged has found fit to paint on
// top.
void OrderList::PaintChanged(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context,
                             bool grid) {
    using namespace orderlist_paint_detail;
    const Fixed pixel = view ? view->GetPixelSize() : context.pixelSize;
    PaintFrame frame(document, this, context, nullptr);
    bool movedMeet = false;
    for (int16_t i = 0; i < movedCount_; ++i)
        movedMeet = movedMeet || orderlist_walk::Meets(movedBoxes_[i], update);
    FixedRect clipArea = update;
    // If one moved box meets the update, the clip becomes all of the moved boxes, each grown by a
    // pixel. Otherwise the clip is the update rectangle itself.
    if (movedCount_ > 0 && movedMeet) {
        FixedRect grown[kMaxMovedBoxes];
        for (int16_t i = 0; i < movedCount_; ++i)
            grown[i] = orderlist_walk::Grow(movedBoxes_[i], pixel);
        clipArea = ClipToRects(grown, movedCount_);
    } else {
        ClipToRects(&update, 1);
    }
    frame.painted = clipArea;
    bool failed = false;
    // The changed elements were drawn already by the invalid-area pass when
    // their areas were invalid: they are drawn over their own pixels.
    const bool wasOver = context.overOwnPixels;
    context.overOwnPixels = true;
    for (int32_t i = 0; i < changed_->Count(); ++i) {
        auto* e = static_cast<Element*>(changed_->At(i));
        // An element may have left the document since it was noted as changed; such entries are
        // passed over.
        if (document && !document->OwnsElement(e))
            continue;
        if (!orderlist_walk::Meets(orderlist_walk::VisualBox(e), clipArea) || e->IsHidden())
            continue;
        try {
            // Drawn outside its layer, an element gets no mapping from its parents, so its own
            // matrix is applied here. The saver's scope is this one element, which keeps the
            // mapping away from the next.
            FixedMatrix toPage = kIdentityMatrix;
            if (e->GetMatrix(&toPage, nullptr, false) != 0 && !MtxEqual(toPage, kIdentityMatrix)) {
                PortSaver saver;
                PortConcat(toPage);
                e->Draw(context);
            } else {
                e->Draw(context);
            }
        } catch (const ExceptionRec&) {
            failed = true;
        }
    }
    // Put back before the error is raised, so the caller's context has its old flag either way.
    context.overOwnPixels = wasOver;
    if (failed)
        Raise(err::kMemory, 110);
    Overlays(document, view, frame.painted, context, grid);
}

void OrderList::PaintUnderLens(Element* lens, DrawInfo& context, const FixedMatrix* matrix) {
    using namespace orderlist_paint_detail;
    OrderListGlobals& g = TheOrderListGlobals();
    // Inside a paint the layers come from the globals set by PaintFrame; outside one they come
    // from the list's own document.
    MList* layers = g.layers ? g.layers : (document_ ? document_->GetLayers() : nullptr);
    FixedRect box;
    lens->GetBBox(1, &box);
    const FixedRect deviceBox = RectTransform(context.matrix, box);
    if (!MeetsAnyRect(deviceBox, context))
        return;
    FixedRect painted{};
    // Only a lens with a mapping is noted, for it shows content from elsewhere and PaintInvalid
    // must find it later. Without one, the area is the union of the box's cuts with the update
    // rectangles: a box 0 to 100 with updates at 10 to 20 and 50 to 60 gives 10 to 60.
    if (matrix) {
        NoteLensElement(lens);
        painted = RectTransform(*matrix, box);
    } else {
        bool any = false;
        for (int32_t i = 0; i < context.updateRectCount; ++i) {
            FixedRect cut;
            if (FixedRectIntersect(box, context.updateRects[i], cut)) {
                painted = any ? orderlist_walk::Union(painted, cut) : cut;
                any = true;
            }
        }
        if (!any)
            return;
    }
    PortSaver saver;
    PortSetGray(kWhite);
    PortSetGray(0);
    bool failed = false;
    // Walks bottom up and stops at the layer where DrawUnlessSelf answers false, meaning the lens
    // was reached, so nothing above the lens is drawn.
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        Layer* layer = orderlist_walk::LayerAt(layers, i);
        if (!layer || !IsOrdinaryLayer(layer) || !layer->IsVisible() || layer->GetCount() == 0)
            continue;
        bool reached = false;
        try {
            reached = !layer->DrawUnlessSelf(context, lens);
        } catch (const ExceptionRec&) {
            failed = true;
        }
        if (reached)
            break;
    }
    // Painting under a lens happens inside another pass: its area grows that
    // pass's rectangle.
    DrawInfoAddToPass(context, painted);
    // Raised only after the pass rectangle has grown, so what was painted is accounted for even on
    // an error.
    if (failed)
        Raise(err::kMemory, 110);
}

// --- Overlays

void PaintMasterPageFrame(DocMan* document, DrawInfo& context) {
    // Fills in whatever gray the port holds at the call.
    if (Object* page = orderlist_paint_detail::FirstPage(document))
        orderlist_paint_detail::FillPaintRect(context, PageGetRect(page));
}

void PaintPerspectiveGrid(DocMan* document, const FixedRect& painted, DrawInfo& context) {
    PerspectiveGrid* grid = document ? document->GetActivePerspectiveGrid() : nullptr;
    if (!grid)
        return;
    // The current page is preferred, then the first page; a document with neither gets a page of
    // 612 by 792 units at the origin.
    Object* page = document->GetValue("CurrentPage");
    if (!page)
        page = orderlist_paint_detail::FirstPage(document);
    const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    FixedRect bounds;
    grid->GetDrawBounds(pageRect, context.pixelSize, &bounds);
    if (orderlist_walk::Meets(bounds, painted))
        grid->Draw(context, pageRect);
}

void PaintPrintArea(DocMan* document, DocumentView* view) {
    (void)view;
    if (!document)
        return;
    FixedRect area;
    document->GetPrintArea(&area, true);
    if (orderlist_walk::IsEmptyRect(area))
        return;
    // Pattern, width, mode and colour all change below; the saver restores them on both the early
    // return and the normal end.
    PortSaver saver;
    PortSetPenPattern(orderlist_paint_detail::kPrintAreaPattern, 1);
    PortSetLineWidth(0);
    PortSetLineWeightLevel(0);
    PortSetPenMode(0);
    PortSetDither(false);
    // Red needs both preferences on; with either off the frame is black.
    const bool red = GetPrefBool("BufferedDrawing") && GetPrefBool("HiliteSelectedPaths");
    if (red)
        PortSetColor(65535, 0, 0);
    else
        PortSetGray(0);
    // Not tested against the painted area as the two grids are; the port's clip limits what shows.
    PortFrameRect(area);
    if (!document->PrintAreaToolActive())
        return;
    // The handles of the print-area tool, at the corners and edge middles
    // from the top left round by the left edge (y grows upwards here).
    const Fixed mx = static_cast<Fixed>((int64_t{area.x0} + area.x1) / 2);
    const Fixed my = static_cast<Fixed>((int64_t{area.y0} + area.y1) / 2);
    const FixedPoint handles[8] = {{area.x0, area.y1}, {area.x0, my}, {area.x0, area.y0}, {mx, area.y0},
                                   {area.x1, area.y0}, {area.x1, my}, {area.x1, area.y1}, {mx, area.y1}};
    for (const FixedPoint& p : handles)
        DrawHandleSprite(orderlist_paint_detail::kPrintAreaHandle, p.x, p.y, false, false);
}

namespace orderlist_paint_detail {

// The rectangles of area around the hole (up to four, empty ones dropped).
void CutOut(std::vector<FixedRect>& rects, const FixedRect& hole) {
    // Built apart and swapped in at the end, since rects is being walked.
    std::vector<FixedRect> out;
    for (const FixedRect& r : rects) {
        if (!orderlist_walk::Overlaps(r, hole)) {
            out.push_back(r);
            continue;
        }
        // Full-width strips below and above the hole, then left and right pieces at the hole's
        // height, so no two overlap. Area 0,0 to 10,10 with hole 4,4 to 6,6 gives 10 by 4, 10 by
        // 4, 4 by 2 and 4 by 2: 96 of 100. Where the hole overhangs an edge, that side's piece
        // turns inside out and is dropped.
        const FixedRect pieces[4] = {{r.x0, r.y0, r.x1, hole.y0},
                                     {r.x0, hole.y1, r.x1, r.y1},
                                     {r.x0, std::max(r.y0, hole.y0), hole.x0, std::min(r.y1, hole.y1)},
                                     {hole.x1, std::max(r.y0, hole.y0), r.x1, std::min(r.y1, hole.y1)}};
        for (const FixedRect& p : pieces)
            if (!orderlist_walk::IsEmptyRect(p))
                out.push_back(p);
    }
    rects.swap(out);
}

}  // namespace orderlist_paint_detail

void PaintGrid(DocMan* document, const FixedRect& painted, DrawInfo& context) {
    if (!document)
        return;
    Fixed numerator = 0, denominator = 0;
    document->GetGridSpacing(&numerator, &denominator);
    // A spacing that is zero or negative in either part means no grid.
    if (numerator <= 0 || denominator <= 0)
        return;
    FixedRect bounds;
    document->GetBounds(&bounds);
    // Starts as the whole document; each page drawn is cut out, and what is left gets the grid of
    // the area outside the pages.
    std::vector<FixedRect> remaining{bounds};
    DocumentContext* drawn = context.document;
    // The grid is drawn with this document in the context; both ways out of the function put the
    // former one back.
    context.document = document;
    auto* pages = ObjectCast<MList>(document->GetValue("PageList"));
    try {
        for (int32_t i = 0; pages && i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            const FixedRect rect = PageGetRect(page);
            // A page away from the painted area need not be cut out either, as the remainder is
            // intersected with the same area.
            if (!orderlist_walk::Meets(rect, painted))
                continue;
            TagValue x, y;
            page->GetTag(tag::kPagePlacedX, &x);
            page->GetTag(tag::kPagePlacedY, &y);
            FixedRect inside;
            // Each page's grid is measured from that page's placed position, so it moves with the
            // page.
            if (FixedRectIntersect(rect, painted, inside))
                DrawDocumentGrid(inside, x.AsFixed(), y.AsFixed(), context, false);
            orderlist_paint_detail::CutOut(remaining, rect);
        }
        for (const FixedRect& r : remaining) {
            FixedRect inside;
            // Outside the pages the grid starts from the document origin.
            if (FixedRectIntersect(r, painted, inside))
                DrawDocumentGrid(inside, 0, 0, context, true);
        }
    } catch (...) {
        context.document = drawn;
        throw;
    }
    context.document = drawn;
}

}  // namespace iw
