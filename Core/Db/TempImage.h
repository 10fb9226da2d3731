#pragma once
// TempImage: an offscreen snapshot of an area of a view. Tools and caches
// draw into it through the drawing port (BeginDrawing ... EndDrawing) and
// copy it back to the current canvas later (CopyTo), for example to restore
// what lay under dragged feedback or to keep a drawn placed EPS.
//
// The snapshot takes the port as it stands when it is made: the port's
// canvas is the view's (the caller has focused the view, as a tool does for
// its feedback) and the user matrix maps document units to that canvas's
// device pixels. Its class id answers without a class record: a snapshot
// is never stored and cannot be made by id.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/gfx.h"

namespace iw {

class DocumentView;
class OffscreenCanvas;

class TempImage : public Object {
    IW_OBJECT_CLASS(TempImage, classid::kTempImage)
    IW_CLONEABLE(TempImage)
public:
    TempImage() = default;
    TempImage(const TempImage& other);
    TempImage& operator=(const TempImage&) = delete;
    using Object::Init;
    ~TempImage() override;

    // With a view, false for an area (document units) not smaller than the
    // view's visible area in either direction. Takes the port's matrix,
    // the depth (1 when monochrome, else the screen's) and makes the
    // canvas. Raises -108 when the canvas cannot be made.
    bool Init(DocumentView* view, const FixedRect& area, bool monochrome, int16_t transferMode);
    // The device rectangle of the area, rounded outwards, and an offscreen
    // canvas of its size.
    void MakeCanvas(const FixedRect& area);
    // Pushes a port frame bound to the snapshot's canvas, the matrix moved
    // so that the area's device pixels land on the canvas; EndDrawing pops
    // it.
    void BeginDrawing();
    void EndDrawing();
    // Copies the canvas to the port's current canvas at the device
    // rectangle moved by `offset` (pixels) with the transfer mode (0 copy,
    // 1 exclusive-or, 2 and, 3 the source's white left out); with
    // `withPalette` the display palette is selected and realised in both
    // contexts while copying.
    void CopyTo(int16_t mode, plat::Point offset, bool withPalette);
    void CopyToDefault(int16_t mode, plat::Point offset) { CopyTo(mode, offset, true); }
    // The canvas replaced by a warped copy of it (the identity for none);
    // the device rectangle follows the new canvas's size and the origin
    // moves through the matrix. False, the snapshot unchanged, when the
    // copy cannot be made.
    bool Rebind(const FixedMatrix* matrix);

    OffscreenCanvas* GetCanvas() const { return canvas_; }
    const plat::Rect& GetDeviceRect() const { return deviceRect_; }
    FixedPoint GetOrigin() const { return origin_; }
    const FixedMatrix& GetMatrix() const { return matrix_; }
    int16_t GetDepth() const { return depth_; }

private:
    OffscreenCanvas* canvas_ = nullptr;  // retained
    plat::Rect deviceRect_{};
    FixedPoint origin_{0, 0};
    FixedMatrix matrix_ = kIdentityMatrix;
    int16_t depth_ = 32;
    int16_t transferMode_ = 0;
    bool drawing_ = false;
};

// A new snapshot, or null when it is refused or cannot be made.
TempImage* NewTempImage(DocumentView* view, const FixedRect& area, bool monochrome, int16_t transferMode);

}  // namespace iw
