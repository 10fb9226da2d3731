/*
 * Captures an area of a view as an offscreen canvas that can be drawn into, copied back to the
 * screen canvas or replaced by a warped copy. NewTempImage builds the object and runs Init, which
 * records the port's matrix and the depth before MakeCanvas turns the area into a pixel rectangle
 * and a canvas of that size. BeginDrawing and EndDrawing bracket drawing with a pushed port frame,
 * so they must be paired. CopyTo works on whatever canvas the port has at that moment, so the
 * snapshot's own frame has to be popped first.
 */
#include "Core/Db/TempImage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Core/Db/DocumentView.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DisplayPalette.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace {

constexpr int32_t kNoMemory = -108;

int32_t Floor(Fixed v) { return static_cast<int32_t>(v >> 16); }
// Widened to 64 bits so that adding 0xFFFF cannot overflow near the top of the range. For example
// 1.5 gives 2 and -1.5 gives -1.
int32_t Ceil(Fixed v) { return static_cast<int32_t>((int64_t{v} + 0xFFFF) >> 16); }

// The port's user matrix: document units to the current canvas's pixels.
FixedMatrix PortUserMatrix() {
    const PortFrame* f = PortCurrentFrame();
    return f ? f->userMatrix : kIdentityMatrix;
}

int16_t ScreenDepth() {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return 32;
    const int bits = dc->caps(static_cast<int>(plat::BITSPIXEL));
    return static_cast<int16_t>(bits > 0 ? bits : 32);
}

}  // namespace

// The copy shares the canvas and takes its own reference to it. drawing_ is left out and starts
// false, because the open port frame belongs to the original alone.
TempImage::TempImage(const TempImage& other)
    : Object(other), canvas_(other.canvas_), deviceRect_(other.deviceRect_), origin_(other.origin_),
      matrix_(other.matrix_), depth_(other.depth_), transferMode_(other.transferMode_) {
    RetainObj(canvas_);
}

TempImage::~TempImage() {
    if (canvas_)
        canvas_->Release();
}

bool TempImage::Init(DocumentView* view, const FixedRect& area, bool monochrome, int16_t transferMode) {
    if (view) {
        FixedRect visible{};
        view->GetVisibleDocRect(&visible);
        // A snapshot of the whole visible area would be the view's own
        // buffer again: refused.
        const int64_t areaW = int64_t{area.x1} - area.x0, areaH = int64_t{area.y1} - area.y0;
        if (areaW >= int64_t{visible.x1} - visible.x0 || areaH >= int64_t{visible.y1} - visible.y0)
            return false;
    }
    // The matrix and depth must be set before MakeCanvas, which reads both.
    matrix_ = PortUserMatrix();
    depth_ = monochrome ? int16_t{1} : ScreenDepth();
    transferMode_ = transferMode;
    MakeCanvas(area);
    return true;
}

void TempImage::MakeCanvas(const FixedRect& area) {
    FixedRect device{};
    RectTransform(&matrix_, area, &device);
    // A flipping matrix can swap the edges, hence the min and max. Device edges 10.25 and 20.5
    // become 10 and 21, a width of 11 pixels.
    const plat::Rect r{Floor(std::min(device.x0, device.x1)), Floor(std::min(device.y0, device.y1)),
                       Ceil(std::max(device.x0, device.x1)), Ceil(std::max(device.y0, device.y1))};
    // An empty area still gets a canvas of one pixel each way.
    const int32_t w = std::max(1, r.right - r.left), h = std::max(1, r.bottom - r.top);
    OffscreenCanvas* canvas = NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne},
                                                 FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, depth_);
    RetainObj(canvas);
    // The old canvas goes only once the new one is held, so a throw while making it leaves the
    // snapshot as it was.
    if (canvas_)
        canvas_->Release();
    canvas_ = canvas;
    deviceRect_ = plat::Rect{r.left, r.top, r.left + w, r.top + h};
    origin_ = FixedPoint{area.x0, area.y0};
}

void TempImage::BeginDrawing() {
    // A second call while drawing does nothing, so one EndDrawing is enough to pop the single
    // frame.
    if (!canvas_ || drawing_)
        return;
    PortPush();
    PortSetCanvas(canvas_);
    // Document units to the snapshot's pixels: the view's matrix, then the
    // device rectangle's corner to the canvas's origin.
    FixedMatrix toCanvas;
    MtxSetTranslate(toCanvas, -deviceRect_.left * kFixedOne, -deviceRect_.top * kFixedOne);
    MtxConcat(matrix_, toCanvas);
    PortSetMatrix(toCanvas);
    drawing_ = true;
}

void TempImage::EndDrawing() {
    if (!drawing_)
        return;
    drawing_ = false;
    PortPop();
}

void TempImage::CopyTo(int16_t mode, plat::Point offset, bool withPalette) {
    MCanvas* destination = PortGetCanvas();
    plat::DC* target = destination ? destination->GetHDC() : nullptr;
    plat::DC* source = canvas_ ? canvas_->GetHDC() : nullptr;
    if (!target || !source)
        return;
    const plat::Palette* palette = withPalette ? GetAppPalette() : nullptr;
    const bool selects = palette && !palette->empty();
    plat::Palette before[2];
    if (selects) {
        // The previous palettes are kept so that both contexts get them back after the copy.
        before[0] = target->selectPalette(*palette);
        target->realizePalette();
        before[1] = source->selectPalette(*palette);
        source->realizePalette();
    }
    canvas_->BlitTo(destination, 0, 0, deviceRect_.right - deviceRect_.left, deviceRect_.bottom - deviceRect_.top,
                    deviceRect_.left + offset.x, deviceRect_.top + offset.y, mode);
    if (selects) {
        target->selectPalette(before[0]);
        target->realizePalette();
        source->selectPalette(before[1]);
        source->realizePalette();
    }
}

bool TempImage::Rebind(const FixedMatrix* matrix) {
    if (!canvas_)
        return false;
    OffscreenCanvas* warped = nullptr;
    // Everything that can fail here runs before a field changes, so a false return keeps the old
    // canvas.
    try {
        warped = canvas_->Warp(matrix ? *matrix : kIdentityMatrix);
    } catch (const ExceptionRec&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!warped)
        return false;
    FixedRect bounds{};
    warped->GetMapping(nullptr, nullptr, &bounds, nullptr);
    if (matrix)
        origin_ = MtxTransformPoint(*matrix, origin_.x, origin_.y);
    const int32_t w = std::max(1, Ceil(bounds.x1 - bounds.x0)), h = std::max(1, Ceil(bounds.y1 - bounds.y0));
    // The top left corner stays where it was; only the size follows the warped canvas.
    deviceRect_.right = deviceRect_.left + w;
    deviceRect_.bottom = deviceRect_.top + h;
    RetainObj(warped);
    canvas_->Release();
    canvas_ = warped;
    return true;
}

TempImage* NewTempImage(DocumentView* view, const FixedRect& area, bool monochrome, int16_t transferMode) {
    TempImage* image = nullptr;
    try {
        image = new TempImage();
        image->Object::Init(TempImage::kClassId);
        if (!image->Init(view, area, monochrome, transferMode)) {
            // Deleting also releases a canvas that was already made, through the destructor.
            delete image;  // not yet held by anyone
            return nullptr;
        }
    } catch (const ExceptionRec&) {
        delete image;
        return nullptr;
    } catch (const std::bad_alloc&) {
        // The pointer is still null if the allocation itself threw, and deleting null does
        // nothing.
        delete image;
        return nullptr;
    }
    return image;
}

}  // namespace iw
