/*
 * Redraws parts of a document in its views and supplies a view aide that draws into a memory
 * bitmap. Invalidation collects rectangles per view in runtime state and raises a board flag;
 * DocViewDrawPending later takes that list, puts a bounding box in front when there are several,
 * and hands it to DocViewDrawView. MemoryViewAide keeps an origin and a zoom, and its methods that
 * change either one reapply the canvas mapping.
 */
#include "Win/Code/DocView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/EditHelpers.h"
#include "Win/Code/Canvas.h"
#include "Win/Code/DrawInfo.h"
#include "Win/Code/DrawPort.h"
#include "Win/Code/LensEffects.h"
#include "platform/gfx.h"

namespace iw {

namespace docview_detail {

// The dirty area of each view, in document units.
struct DocViewState : RuntimeState {
    // The keys are plain pointers that own nothing. DocViewForget has to run when a view goes
    // away, or a later view at the same address would inherit its rectangles.
    std::map<const GrafView*, std::vector<FixedRect>> dirty;
};

DocViewState& TheDocViewState() { return Runtime::Get().State<DocViewState>(); }

// Only inverted edges count as empty; a rectangle with x0 equal to x1 is kept and drawn.
bool IsEmptyRect(const FixedRect& r) { return r.x0 > r.x1 || r.y0 > r.y1; }

std::vector<GrafView*> ViewsOf(DocMan* doc) {
    std::vector<GrafView*> views;
    if (auto* list = ObjectCast<DocViewList>(doc ? doc->GetValue("DocViewList") : nullptr))
        for (int32_t i = 0; i < list->CountViews(); ++i)
            if (auto* view = ObjectCast<GrafView>(list->GetView(i)))
                views.push_back(view);
    return views;
}

bool BoardFlag(GrafView* view, std::string_view key) {
    return view && view->GetBoard() && MStringIsYes(ObjectCast<MString>(view->GetValue(MNameIntern(key))));
}

void SetBoardFlag(GrafView* view, std::string_view key, bool on) {
    if (view && view->GetBoard())
        view->SetValue(MNameIntern(key), MStringFromBool(on));
}

}  // namespace docview_detail

void DocViewDrawView(DocMan* doc, GrafView* view, const FixedRect* rects, int32_t count, DrawInfo& info) {
    (void)view;
    ClearLensEffects();
    if (!doc || !doc->AccessBlock() || !rects || count <= 0)
        return;
    info.updateRects = rects;
    // The count field has 16 bits, so a longer list is cut to 32767 here rather than wrapping to a
    // negative number. The loops below still use the full count.
    info.updateRectCount = static_cast<int16_t>(std::min<int32_t>(count, 32767));
    // With several rectangles, entry 0 is just their bounding box and painting it would whiten
    // areas that are not dirty. A count of 3 handles entries 1 and 2; a count of 1 handles entry
    // 0.
    const int32_t first = count > 1 ? 1 : 0;
    {
        // The inner scope ends the saver before the layers draw, so the white fill colour does not
        // carry over to them.
        PortSaver white;
        PortSetGray(65535);
        for (int32_t i = first; i < count; ++i)
            if (!docview_detail::IsEmptyRect(rects[i]))
                PortFillRect(rects[i]);
    }
    {
        PortSaver saver;
        if (IsKeylineMode(info.drawMode)) {
            PortSetGray(0);
            PortSetHairline();
            PortSetDash(false);
        }
        Block* block = doc->AccessBlock();
        block->DrawLayers(info, false);
        block->DrawLayers(info, true);
    }
    for (int32_t i = first; i < count; ++i)
        DrawInfoAddToPass(info, rects[i]);
}

void DocViewInvalidateRect(DocMan* doc, GrafView* view, const FixedRect& rect) {
    if (!doc || docview_detail::IsEmptyRect(rect))
        return;
    auto& state = docview_detail::TheDocViewState();
    std::vector<GrafView*> views;
    if (view)
        views.push_back(view);
    else
        views = docview_detail::ViewsOf(doc);
    for (GrafView* v : views) {
        state.dirty[v].push_back(rect);
        docview_detail::SetBoardFlag(v, "ViewClipUpdateFlag", true);
    }
    RequestIdleUpdate();
}

bool DocViewHasPendingUpdate(DocMan* doc, GrafView* view) {
    if (!doc || !view)
        return false;
    auto& state = docview_detail::TheDocViewState();
    auto it = state.dirty.find(view);
    return (it != state.dirty.end() && !it->second.empty()) ||
           docview_detail::BoardFlag(view, "ViewClipUpdateFlag") || docview_detail::BoardFlag(view, "ViewTopUpdateFlag");
}

void DocViewDrawPending(DocMan* doc, GrafView* view, DrawInfo& info) {
    auto& state = docview_detail::TheDocViewState();
    std::vector<FixedRect> rects;
    if (auto it = state.dirty.find(view); it != state.dirty.end())
        rects.swap(it->second);
    docview_detail::SetBoardFlag(view, "ViewClipUpdateFlag", false);
    docview_detail::SetBoardFlag(view, "ViewTopUpdateFlag", false);
    if (rects.empty())
        return;
    // One list in the region convention: the bounding box first.
    FixedRect bounds = rects.front();
    for (const FixedRect& r : rects) {
        DrawInfo grow;
        grow.passRect = bounds;
        DrawInfoAddToPass(grow, r);
        bounds = grow.passRect;
    }
    std::vector<FixedRect> list;
    if (rects.size() > 1)
        list.push_back(bounds);
    list.insert(list.end(), rects.begin(), rects.end());
    DocViewDrawView(doc, view, list.data(), static_cast<int32_t>(list.size()), info);
}

void DocViewForget(GrafView* view) {
    docview_detail::TheDocViewState().dirty.erase(view);
}

// --- MemoryViewAide

struct MemoryViewAide::Surface {
    // Members are destroyed in reverse order: the canvas reference goes before the DC it draws on,
    // and the DC before its bitmap.
    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;
};

MemoryViewAide::MemoryViewAide(int32_t width, int32_t height)
    : surface_(std::make_unique<Surface>()), width_(std::max(1, width)), height_(std::max(1, height)) {
    surface_->bitmap = plat::Bitmap::create(width_, height_, 32);
    surface_->dc = plat::DC::onBitmap(surface_->bitmap);
    Clear();
    CanvasContext context;
    context.dc = surface_->dc.get();
    surface_->canvas = NewMCanvasForContext(&context);
    surface_->canvas->SetDeviceFlags(kCanvasTrueColor);
    ApplyMapping();
}

MemoryViewAide::~MemoryViewAide() {
    // Layers still open are closed here, so their port frames do not outlast the aide.
    while (layerDepth_ > 0)
        EndLayer(kLayerArtwork);
}

const plat::Bitmap& MemoryViewAide::GetBitmap() const { return surface_->bitmap; }

plat::DC* MemoryViewAide::GetDC() const { return surface_->dc.get(); }

MCanvas* MemoryViewAide::GetDrawCanvas() { return surface_->canvas.get(); }

void MemoryViewAide::Clear() {
    surface_->dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
}

void MemoryViewAide::ApplyMapping() {
    const FixedRect bounds{0, 0, width_ * kFixedOne, height_ * kFixedOne};
    surface_->canvas->SetMapping(origin_.x, origin_.y, zoom_, zoom_, bounds, bounds);
}

Fixed MemoryViewAide::GetPixelSize() { return FixedDiv(kFixedOne, zoom_); }

bool MemoryViewAide::GetVisibleRect(FixedRect& out) {
    // Pixels divided by zoom give document units: 800 pixels at zoom 2 show 400 units to the right
    // of the origin.
    const double z = FixedToDouble(zoom_);
    out = FixedRect{origin_.x, origin_.y, origin_.x + DoubleToFixed(width_ / z), origin_.y + DoubleToFixed(height_ / z)};
    return true;
}

void MemoryViewAide::SetOrigin(FixedPoint bottomLeft, Fixed zoom) {
    origin_ = bottomLeft;
    zoom_ = zoom;
    ApplyMapping();
}

void MemoryViewAide::ZoomAtPoint(Fixed zoom, FixedPoint centre) {
    zoom = std::clamp(zoom, kFixedOne / 16, 16384 * kFixedOne);
    const double z = FixedToDouble(zoom);
    // Half the visible size is subtracted from the centre. With 800 pixels, zoom 2 and centre x
    // 300, the origin becomes 300 - 800 / 4 = 100, so 100 to 500 is visible.
    origin_ = FixedPoint{DoubleToFixed(FixedToDouble(centre.x) - width_ / (2 * z)),
                         DoubleToFixed(FixedToDouble(centre.y) - height_ / (2 * z))};
    zoom_ = zoom;
    ApplyMapping();
}

Fixed MemoryViewAide::ZoomForRect(const FixedRect& rect) {
    const double w = FixedToDouble(rect.x1 - rect.x0);
    const double h = FixedToDouble(rect.y1 - rect.y0);
    if (w <= 0 || h <= 0)
        return zoom_;
    // The smaller ratio makes the whole rectangle fit. A 400 by 100 rectangle in an 800 by 600
    // view gives min(2, 6), so zoom 2. An empty rectangle has already returned the current zoom.
    return DoubleToFixed(std::clamp(std::min(width_ / w, height_ / h), 1.0 / 16, 16384.0));
}

void MemoryViewAide::ZoomForRectRelative(const FixedRect& rect, Fixed* zoom, FixedPoint* centre) {
    if (zoom)
        *zoom = ZoomForRect(rect);
    // The sum is formed in 64 bits because two large coordinates, such as 30000 and 30000, add up
    // to more than a Fixed can hold.
    if (centre)
        *centre = FixedPoint{static_cast<Fixed>((int64_t{rect.x0} + rect.x1) / 2),
                             static_cast<Fixed>((int64_t{rect.y0} + rect.y1) / 2)};
}

void MemoryViewAide::ScrollBy(Fixed dx, Fixed dy) {
    origin_.x += dx;
    origin_.y += dy;
    ApplyMapping();
}

void MemoryViewAide::BeginLayer(int16_t) {
    // The push must come before PortSetCanvas, which replaces the canvas of the top frame only;
    // EndLayer's pop then brings the caller's canvas back.
    PortPush();
    ++layerDepth_;
    PortSetCanvas(surface_->canvas.get());
}

void MemoryViewAide::EndLayer(int16_t) {
    // An EndLayer without its BeginLayer is ignored, since popping would remove a frame that
    // belongs to someone else.
    if (layerDepth_ <= 0)
        return;
    --layerDepth_;
    PortPop();
}

void MemoryViewAide::CopyLayerUp(int16_t) { ++copyUps_; }

}  // namespace iw
