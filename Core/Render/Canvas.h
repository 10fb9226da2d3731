#pragma once
// MCanvas: the drawing surface of one view or of a bare device context. It
// holds the device context and window, the mapping from document
// coordinates to device pixels, and the pen, brush and pattern it keeps in
// step with the drawing port: the port activates the canvas of its current
// frame, asks it to apply the frame's attributes before painting, and uses
// its shape calls for axis-aligned rectangles, ovals and rounded rectangles.
//
// Coordinates: document (16.16, y up); view (16.16 pixels of the client
// area, y up from its bottom edge; bounds and visible are in these); device
// (pixels, y down).

#include <cstdint>
#include <memory>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"
#include "platform/base.h"

namespace plat {
class DC;
}

namespace iw {

class MClip;

// state
inline constexpr uint16_t kCanvasActive = 0x01;
inline constexpr uint16_t kCanvasFloatMatrix = 0x80;
// deviceFlags
inline constexpr uint16_t kCanvasInverted = 0x04;
inline constexpr uint16_t kCanvasNoDeviceHandling = 0x10;
inline constexpr uint16_t kCanvasTrueColor = 0x20;
inline constexpr uint16_t kCanvasRecreatePens = 0x40;

// A translation beyond this many pixels gives a floating-point base matrix.
inline constexpr double kCanvasFixedTranslationLimit = 24000.0;

// The context record of InitFromContext: a window and a device context
// (not owned by the canvas).
struct CanvasContext {
    plat::WindowId window = 0;
    plat::DC* dc = nullptr;
};

// What the selected pen and brush are.
struct CanvasLogPen {
    uint32_t style = 0xFFFFFFFF;
    int32_t width = -1;
    int32_t widthY = -1;
    uint32_t color = 0xFFFFFFFF;
};
struct CanvasLogBrush {
    uint32_t style = 0xFFFFFFFF;
    uint32_t color = 0xFFFFFFFF;
    uint64_t hatch = ~uint64_t{0};  // the pattern rows of a pattern brush
};

class MCanvas : public Object {
    IW_OBJECT_CLASS(MCanvas, classid::kMCanvas)
    IW_CLONEABLE(MCanvas)
public:
    MCanvas();
    ~MCanvas() override;

    virtual void InitFromContext(int32_t classId, const CanvasContext* context);
    // Gets the window's device context and owns it.
    virtual void InitForWindow(int32_t classId, plat::WindowId window);
    virtual void EraseClipBox();
    virtual void FrameClipBox();
    virtual void GetVisibleRect(FixedRect& out);
    virtual uint16_t GetDeviceFlags() const { return deviceFlags_; }
    // The canvas's kind flags: 0x04 printer canvas, 0x10 metafile canvas,
    // 0x40 enhanced-metafile canvas; 0 for screens and offscreen images.
    virtual uint16_t GetKind() const { return kind_; }
    virtual void SetKind(uint16_t kind) { kind_ = kind; }
    // get: writes the shift; set: stores 0..4, anything else as 0.
    virtual void ResolutionShift(int16_t* value, bool get);
    virtual void SetDeviceFlags(uint16_t flags) { deviceFlags_ = flags; }
    virtual void CopyTo(MCanvas* destination, const FixedRect* source, FixedPoint destinationPoint, int16_t mode);
    virtual void BlitTo(MCanvas* destination, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                        int32_t dy, int16_t mode);
    virtual void Activate();
    virtual void GetVisibleDeviceRect(FixedRect& out);
    // Made on first request from the visible device rectangle.
    virtual MClip* GetClip();
    virtual uint16_t GetState() const { return state_; }
    virtual Object* GetOwner() const { return owner_; }
    virtual void GetMatrix(FixedMatrix& out);
    virtual void GetMapping(FixedPoint* origin, FixedPoint* scale, FixedRect* bounds, FixedRect* visible);
    virtual int16_t GetColorMode() const { return colorMode_; }
    virtual bool IsRectVisible(const FixedRect& deviceRect);
    virtual void InvalidateVisible();
    virtual void InvalidateArea(const FixedRect& viewRect);
    virtual void SetOwner(Object* owner) { owner_ = owner; }
    virtual void SetMapping(Fixed originX, Fixed originY, Fixed sx, Fixed sy, const FixedRect& bounds,
                            const FixedRect& visible);
    virtual void StretchBlitTo(MCanvas* destination, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dx,
                               int32_t dy, int32_t dw, int32_t dh, int16_t mode);
    virtual void StretchCopyTo(MCanvas* destination, const FixedRect* source, const FixedRect* destinationRect,
                               int16_t mode);
    virtual void Deactivate();
    virtual void GetTranslation(FixedPoint& out);
    virtual plat::DC* GetHDC() const { return dc_; }
    virtual plat::WindowId GetHWND() const { return window_; }
    // The cursor in view coordinates; true while a button is down.
    virtual bool GetMouse(FixedPoint& out);
    virtual void GetOrigin(FixedPoint& out) { out = origin_; }
    virtual void GetGreyPattern(const uint16_t rgb[3], uint8_t out[8]);
    virtual void GetScale(FixedPoint& out) { out = scale_; }
    virtual int16_t GetColorMode2() const { return colorMode_; }
    virtual void SetHDC(plat::DC* dc);
    virtual void SetPenWidth(int16_t width);
    virtual bool FillOval(const FixedRect& r);
    virtual bool FrameOval(const FixedRect& r);
    virtual bool FillRect(const FixedRect& r);
    virtual bool InvalidateDeviceRect(const FixedRect& r);
    virtual bool FrameRect(const FixedRect& r);
    virtual bool FillRoundRect(const FixedRect& r, Fixed rx, Fixed ry);
    virtual bool FrameRoundRect(const FixedRect& r, Fixed rx, Fixed ry);
    // Sends the port's current frame to the device context.
    virtual void Apply();
    virtual void ToClientRect(const FixedRect& viewRect, plat::Rect& out);

    const CanvasLogPen& GetPenCache() const { return penCache_; }
    const CanvasLogBrush& GetBrushCache() const { return brushCache_; }
    // How many pens and brushes this canvas has made.
    int32_t GetMadeObjectCount() const { return madeObjects_; }

protected:
    // Shares the canvas clip; no pen, brush or ownership of the context.
    MCanvas(const MCanvas& other);

private:
    int32_t ClientHeight() const;
    void SelectPenAndBrush(const uint16_t color[3], int16_t colorMode, int16_t dither);
    // The frame's pen size in whole pixels; false when a device pen
    // cannot draw it.
    bool FramePenSize(int32_t& w, int32_t& h) const;
    // Frames r with a device pen of the frame's size and no brush: draw gets
    // r's pixel rectangle grown by the pen. False when no device pen of at
    // most 5 pixels can draw it.
    template <class Draw>
    bool FrameWithPen(const FixedRect& r, Draw draw);
    bool PaletteInUse() const;

    FixedRect bounds_{};
    FixedRect visible_{};
    FixedPoint origin_{0, 0};
    FixedPoint scale_{kFixedOne, kFixedOne};
    MClip* canvasClip_ = nullptr;  // retained
    uint16_t state_ = 0;
    int16_t colorMode_ = 0;
    plat::WindowId window_ = 0;
    bool hasPen_ = false;
    bool hasBrush_ = false;
    plat::DC* dc_ = nullptr;
    CanvasLogPen penCache_;
    CanvasLogBrush brushCache_;
    uint16_t deviceFlags_ = 0;
    uint16_t kind_ = 0;
    int16_t resolutionShift_ = 0;
    uint8_t ownsContext_ = 0;
    int32_t translation_[2] = {0, 0};  // float bits in floating-point form
    Object* owner_ = nullptr;          // not retained
    std::shared_ptr<plat::DC> ownedDc_;
    int32_t madeObjects_ = 0;
};

// A canvas for a window (or none); -108 when out of memory.
MCanvas* NewMCanvas(plat::WindowId window);
MCanvas* NewMCanvasForContext(const CanvasContext* context);
// Loads the 8-row pen pattern into the shared pattern bitmap (inverted and
// turned by the active canvas's viewport origin); none or a solid pattern
// unloads it.
void LoadPatternBitmap(const uint8_t* pattern);
// The rows of the pattern bitmap when loaded, else null.
const uint8_t* GetPatternBitmap();
void CreatePatternBitmap();
// The active canvas's visible area in device pixels.
plat::Rect CanvasDeviceRect();
// Narrows (or restores) that area, as strip drawing does around each strip;
// the next activation of a canvas sets it anew.
void SetCanvasDeviceRect(const plat::Rect& rect);

}  // namespace iw
