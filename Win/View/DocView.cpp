/*
 * Creates the document view of a window, joins it to the scroll view through an aide, and provides
 * an aide that draws into a bitmap in memory instead of a window. InstallDocumentViews registers
 * the creating and attaching functions as window hooks; a view must be created first and attached
 * afterwards. MemoryViewAide keeps an origin (the document point at the bottom-left corner) and a
 * zoom, and every change to them goes through ApplyMapping so that the canvas agrees.
 */
#include "Win/View/DocView.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Win/View/ClipView.h"
#include "Win/View/PluginTextEditing.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/IWWindow.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/Framework/MWindow.h"
#include "Win/View/ScrollView.h"
#include "platform/gfx.h"

namespace iw {

namespace docview_detail {

// The result of NewClipView is used untested because a failure there is raised as an error.
// GetScrollClip gives the interface through which the scroll view asks the clip view.
ScrollClip* NewWindowClipView(const FixedRect& frame) {
    return NewClipView(&frame)->GetScrollClip();
}

}  // namespace docview_detail

VeltoManager* NewDocumentViewForWindow(BlackBoard* windowBoard) {
    return NewObjectWith<GrafView>(
        [windowBoard](GrafView& view) { view.InitWithBoard(GrafView::kClassId, windowBoard); });
}

// Does nothing unless the view really is a GrafView and there is a scroll view.
void AttachDocumentViewToWindow(VeltoManager* documentView, IWScrollView* scrollView) {
    auto* view = ObjectCast<GrafView>(documentView);
    if (!view || !scrollView)
        return;
    // The clip view takes the aide's first reference: the window's view
    // tree owns it; the view only points at it.
    GrafViewAide* aide = NewGrafViewAide();
    scrollView->SetDocumentView(aide);
    view->SetViewAide(aide);
    aide->AttachToWindow(scrollView->GetWindow());
    // Now that it has its aide the view takes its window: the document's
    // frame, the draw mode of its flags and the remembered view or page.
    view->AttachWindow(nullptr);
}

void InstallDocumentViews() {
    DocWindowHooks hooks = GetDocWindowHooks();
    hooks.newDocumentView = &NewDocumentViewForWindow;
    hooks.attachDocumentView = &AttachDocumentViewToWindow;
    SetDocWindowHooks(hooks);
    SetClipViewFactory(&docview_detail::NewWindowClipView);
    InstallOnscreenEditingEnd();
    InstallPluginTextEditing();
}

// --- MemoryViewAide

struct MemoryViewAide::Surface {
    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;
};

// Sizes below 1 are raised to 1, so there is always a bitmap to draw on. The canvas is made last
// because its context needs the DC.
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

// Closes layers still open, so that the port stack does not go on pointing at a canvas that is
// about to go.
MemoryViewAide::~MemoryViewAide() {
    while (layerDepth_ > 0)
        EndLayer(kLayerArtwork);
}

const plat::Bitmap& MemoryViewAide::GetBitmap() const { return surface_->bitmap; }

plat::DC* MemoryViewAide::GetDC() const { return surface_->dc.get(); }

MCanvas* MemoryViewAide::GetDrawCanvas() { return surface_->canvas.get(); }

// Fills in device pixels, so origin and zoom make no difference.
void MemoryViewAide::Clear() {
    surface_->dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
}

void MemoryViewAide::ApplyMapping() {
    const FixedRect bounds{0, 0, width_ * kFixedOne, height_ * kFixedOne};
    surface_->canvas->SetMapping(origin_.x, origin_.y, zoom_, zoom_, bounds, bounds);
}

Fixed MemoryViewAide::GetPixelSize() { return FixedDiv(kFixedOne, zoom_); }

// A surface 200 pixels wide at zoom 2 shows 100 document units to the right of the origin.
bool MemoryViewAide::GetVisibleRect(FixedRect& out) {
    const double z = FixedToDouble(zoom_);
    out = FixedRect{origin_.x, origin_.y, origin_.x + DoubleToFixed(width_ / z), origin_.y + DoubleToFixed(height_ / z)};
    return true;
}

// Takes the zoom as given, without the limits of ZoomAtPoint. It must be above zero, since
// GetPixelSize and GetVisibleRect divide by it.
void MemoryViewAide::SetOrigin(FixedPoint bottomLeft, Fixed zoom) {
    origin_ = bottomLeft;
    zoom_ = zoom;
    ApplyMapping();
}

void MemoryViewAide::ZoomAtPoint(Fixed zoom, FixedPoint centre) {
    zoom = std::clamp(zoom, kFixedOne / 16, 16384 * kFixedOne);
    const double z = FixedToDouble(zoom);
    // Puts the centre in the middle of the surface: 400 pixels at zoom 2 around x = 300 give an
    // origin of 300 - 400 / 4 = 200 and a visible range of 200 to 400.
    origin_ = FixedPoint{DoubleToFixed(FixedToDouble(centre.x) - width_ / (2 * z)),
                         DoubleToFixed(FixedToDouble(centre.y) - height_ / (2 * z))};
    zoom_ = zoom;
    ApplyMapping();
}

// The smaller ratio wins, so the whole rectangle fits: 100 by 100 units on 400 by 300 pixels give
// min(4, 3) = 3. An empty or inverted rectangle keeps the current zoom.
Fixed MemoryViewAide::ZoomForRect(const FixedRect& rect) {
    const double w = FixedToDouble(rect.x1 - rect.x0);
    const double h = FixedToDouble(rect.y1 - rect.y0);
    if (w <= 0 || h <= 0)
        return zoom_;
    return DoubleToFixed(std::clamp(std::min(width_ / w, height_ / h), 1.0 / 16, 16384.0));
}

void MemoryViewAide::ZoomForRectRelative(const FixedRect& rect, Fixed* zoom, FixedPoint* centre) {
    if (zoom)
        *zoom = ZoomForRect(rect);
    // The sum is made in 64 bits because two valid coordinates can overflow a Fixed: 20000 + 20000
    // is beyond the 16.16 range, while their mean is not.
    if (centre)
        *centre = FixedPoint{static_cast<Fixed>((int64_t{rect.x0} + rect.x1) / 2),
                             static_cast<Fixed>((int64_t{rect.y0} + rect.y1) / 2)};
}

void MemoryViewAide::ScrollBy(Fixed dx, Fixed dy) {
    // As a window's view: the document moves by (dx, dy) under the window,
    // so the visible area's corner moves the other way.
    origin_.x -= dx;
    origin_.y -= dy;
    ApplyMapping();
}

// The push comes before the canvas is set, so the pop in EndLayer brings back the caller's canvas.
// All layers draw on the one canvas, whatever their number.
void MemoryViewAide::BeginLayer(int16_t) {
    PortPush();
    ++layerDepth_;
    PortSetCanvas(surface_->canvas.get());
}

void MemoryViewAide::EndLayer(int16_t) {
    // An EndLayer without an open layer is ignored; popping here would take an entry that belongs
    // to someone else.
    if (layerDepth_ <= 0)
        return;
    --layerDepth_;
    PortPop();
}

// With a single bitmap there is nothing to copy, so the call is only counted.
void MemoryViewAide::CopyLayerUp(int16_t) { ++copyUps_; }

}  // namespace iw
