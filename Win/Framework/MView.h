#pragma once
// MView: a rectangular area of a window with its own coordinate system
// (scroll origin and scale), a list of subviews and its own clone of the
// window's canvas. Views hit-test clicks, convert coordinates between each
// other and the device (the window's client area, 16.16 pixels, y up), follow
// their superview's resizing by a binding word, invalidate what changes and
// draw through the drawing port, focused on themselves.
//
// Errors (context 0): -100 the focus stack is full, -101 Unfocus with no view
// focused, -102 Unfocus of a view that is not on top; each leaves the focus
// stack and the port as they were.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Framework/MRespond.h"

namespace iw {

class MCanvas;
class MList;
class MWindow;

inline constexpr int32_t kErrFocusStackFull = -100;
inline constexpr int32_t kErrFocusStackEmpty = -101;
inline constexpr int32_t kErrNotFocusedView = -102;
// The focus stack: a permanent empty bottom and at most 31 views.
inline constexpr int kFocusStackSize = 32;
// A subview is handed at most this many update rectangles.
inline constexpr int32_t kMaxUpdateRects = 15;

class MView : public MRespond {
    IW_OBJECT_CLASS(MView, classid::kMView)
public:
    // Flag bits.
    static constexpr uint32_t kTopView = 0x1;
    static constexpr uint32_t kVisible = 0x2;
    static constexpr uint32_t kFollowResize = 0x4;
    static constexpr uint32_t kAutoRefresh = 0x8;
    static constexpr uint32_t kMappingStale = 0x8000;

    using DrawCallback = void (*)(MView* view, const FixedRect* rects, int32_t count);

    MView() = default;
    ~MView() override;

    virtual bool AcceptsFirstClick() { return false; }
    virtual void AddSubview(MView* view);
    virtual void Draw(const FixedRect* rects, int32_t count);
    virtual void DrawFromTop(const FixedRect* rects, int32_t count);
    virtual bool FocusDraw();
    virtual void GetInterior(FixedRect* out) const { *out = interior_; }
    virtual void GetFrame(FixedRect* out) const { *out = frame_; }
    virtual MList* GetSubviews() const { return subviews_; }
    virtual MView* GetSuperview() const { return superview_; }
    virtual bool GetVisibleRect(FixedRect* out);
    virtual MWindow* GetWindow() const { return window_; }
    // The deepest view under the device point, the last added first; null
    // when the point is outside this view's visible part.
    virtual MView* FindSubviewAt(Fixed x, Fixed y);
    virtual void Refresh(const FixedRect* local);
    virtual bool IsTopView() const { return (flags_ & kTopView) != 0; }
    virtual bool IsOnScreen();
    virtual void MoveBy(Fixed dx, Fixed dy);
    virtual void MoveTo(Fixed x, Fixed y);
    virtual MView* GetTopView();
    // Points and rectangles between this view's local coordinates and
    // another view's (null: the device). False when a result's whole part
    // lies outside -32767 .. 32767 (the stored value is then truncated).
    virtual bool ConvertPointFrom(MView* other, Fixed x, Fixed y, FixedPoint* out);
    virtual bool ConvertPointTo(MView* other, Fixed x, Fixed y, FixedPoint* out);
    virtual bool ConvertRectFrom(MView* other, const FixedRect& rect, FixedRect* out);
    virtual bool ConvertRectTo(MView* other, const FixedRect& rect, FixedRect* out);
    virtual void RemoveFromSuperview();
    virtual void ScaleBy(Fixed mx, Fixed my);
    virtual void SetFlag8(bool on);
    virtual void SetFlag4(bool on);
    virtual void SetBinding(uint16_t binding) { binding_ = binding; }
    virtual void SetOrigin(Fixed x, Fixed y);
    virtual void SetScale(Fixed sx, Fixed sy);
    virtual void SetFrame(const FixedRect& frame);
    virtual void SetFlag1(bool on);
    virtual void SetVisible(bool on);
    virtual void ResizeBy(Fixed dw, Fixed dh);
    virtual bool ConvertDeltaFrom(MView* other, Fixed dx, Fixed dy, FixedPoint* out);
    virtual void ResizeTo(Fixed width, Fixed height);
    virtual void ScrollBy(Fixed dx, Fixed dy);
    virtual void Unfocus();
    virtual MCanvas* GetCanvas();
    virtual void Attach(MWindow* window, MView* superview);
    // Responder initialisation, scale 1.0, flags visible and automatic
    // refresh, then the frame when one is given.
    virtual void InitView(int32_t classId, const FixedRect* frame);
    virtual void DrawSelf(const FixedRect* rects, int32_t count);
    virtual void SuperFrameChanged(Fixed oldWidth, Fixed oldHeight);
    virtual void AdaptToSuperFrame(Fixed oldWidth, Fixed oldHeight);
    virtual void Changed();

    uint32_t GetFlags() const { return flags_; }
    uint16_t GetBinding() const { return binding_; }
    FixedPoint GetOrigin() const { return origin_; }
    FixedPoint GetScale() const { return scale_; }
    // A test's drawing in place of the view's own (the program's views
    // override DrawSelf).
    void SetDrawCallbackForTesting(DrawCallback callback) { drawCallback_ = callback; }

protected:
    void Dispose() override;

private:
    void RecomputeInterior();
    void PrepareCanvas();

    FixedRect frame_;
    FixedRect interior_;
    FixedPoint origin_{0, 0};
    FixedPoint scale_{kFixedOne, kFixedOne};
    MView* superview_ = nullptr;
    MList* subviews_ = nullptr;  // retained; it retains its views
    MWindow* window_ = nullptr;
    MCanvas* canvas_ = nullptr;  // retained
    uint32_t flags_ = 0;
    DrawCallback drawCallback_ = nullptr;
    uint16_t binding_ = 0;
};

// A plain view with the optional frame; -108 when it cannot be made.
MView* NewMView(const FixedRect* frame = nullptr);
// Ends a view whose initialisation failed: through Delete once something
// holds it, otherwise at once.
void DiscardHalfMadeView(MView* view);

// Views focused now (0 .. 31), for the port's reset between messages.
int FocusedViewCount();

}  // namespace iw
