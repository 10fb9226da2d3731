#pragma once
// GrafViewAide: the window side of a document view. It sits inside the clip
// view of a document window's scroll view, paints the document into the
// window's update areas, turns mouse and key input into tool tracking and
// text commands, autoscrolls while a tool drags near the window's edges,
// sets the tool's cursor, owns the view's feedback environment and its two
// offscreen buffers, and does the geometry of zooming and scrolling: the
// zoom factor of a document view is the x scale of its clip view.
//
// The document view itself is reached through AideView, the operations of
// the view (drawing passes, layers, text commands and the tools' roles)
// that the aide calls; the view implements them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "Core/Object/ClassIds.h"
#include "Core/Render/InvalList.h"
#include "Win/Framework/MView.h"
#include "platform/base.h"

namespace plat {
struct DragSpec;
}

namespace iw {

class ClipView;
class GrafViewAideLink;
class MWindow;
class DrawEnvZero;
class MCursor;
class OffscreenCanvas;

// Timers on a document window: the view's idle tick and the trace tool's
// feedback refresh.
inline constexpr uint32_t kIdleTimerId = 102;
inline constexpr uint32_t kTraceTimerId = 103;
// Error reported once when a view's buffers cannot be made.
inline constexpr int32_t kErrNoBuffers = 44;
inline constexpr int32_t kNoBuffersContext = 2002;
// Zoom limits of the aide's geometry.
inline constexpr double kMaxZoomFactor = 16384.0;
inline constexpr Fixed kMinRelativeZoom = kFixedOne / 8;
// Edge autoscroll: the delay after entering a zone, and the zones' reach.
inline constexpr uint32_t kEdgeScrollDelayMs = 167;
// Text commands of the special keys.
inline constexpr int32_t kTextLeft = 0xFEAC;
inline constexpr int32_t kTextRight = 0xFEAE;
inline constexpr int32_t kTextUp = 0xFEAD;
inline constexpr int32_t kTextDown = 0xFEAF;
inline constexpr int32_t kTextDelete = 127;
inline constexpr int32_t kTextBackspace = 8;
inline constexpr int32_t kTextTab = 9;
inline constexpr int32_t kEscapeKey = 27;
// The two keys that select the groups around subselected members.
inline constexpr int32_t kSelectParentsKey = 95;
inline constexpr int32_t kSelectParentGroupKey = 96;
inline constexpr int32_t kTextHome = -511;
inline constexpr int32_t kTextEnd = -510;

// The document view as its aide reaches it. Every operation has a neutral
// default so that a view implements only what it has.
class AideView : public LayeredView {
public:
    // Layers (LayeredView): nothing by default.
    void InvalLayerRect(int16_t, const FixedRect*) override {}
    void RestoreLayer(int16_t) override {}
    void UpdateLayer(int16_t) override {}
    void BeginLayerDrawing(int16_t) override {}
    void EndLayerDrawing(int16_t) override {}

    // Drawing.
    virtual void DrawRects(const FixedRect*, int32_t) {}
    // Draws pending document changes into the back buffer.
    virtual void PrepareOffscreen() {}
    virtual void InvalidateDocRects(const FixedRect*, int32_t) {}
    virtual void RequestIdleRefresh() {}
    // The view's zoom became another: the view tells its document.
    virtual void ZoomChanged(Fixed) {}
    // Draws what is pending now (the idle refresh done at once).
    virtual void DrawPending() {}
    virtual int16_t GetDrawMode() const { return 2; }
    // Sets the draw mode without drawing again.
    virtual void SetDrawModeQuietly(int16_t) {}
    // The maximum magnification and the zoom table's first usable value.
    virtual Fixed GetMaxMagnification() const;
    virtual Fixed GetFirstZoomValue() const;

    // Text.
    virtual void TextCommand(int32_t) {}
    // To the on-screen text manager or the modal text dialog.
    virtual void ForwardTextCommand(int32_t) {}
    virtual bool HasTextManager() const { return false; }

    // The tools' roles.
    virtual MCursor* GetToolCursor() { return nullptr; }
    virtual bool ToolTakesPressure() { return false; }
    virtual void SetToolPressure(int32_t) {}
    virtual bool ToolIsTransformTool() { return false; }
    // The tracker that receives the drag (null: none).
    virtual MRespond* ClickWithToolKind(int16_t, FixedPoint, int16_t, int16_t) { return nullptr; }
    virtual void ShowPointerPosition(FixedPoint) {}
    virtual bool IsTracking() { return false; }
    // 0 none, 1 autoscroll by point, 2 autoscroll at the edges.
    virtual int16_t GetTrackerKind() { return 0; }
    virtual void MoveTracker(FixedPoint) {}
    virtual void MoveTrackerWithPressure(FixedPoint, int32_t) {}
    virtual void EndToolTracking(FixedPoint, bool) {}
    virtual void HideTrackFeedback() {}
    virtual void ShowTrackFeedback() {}
    virtual void PointerEntered(FixedPoint) {}
    virtual void PointerLeft() {}
    virtual bool ToolAllowsDragOut() { return false; }
    virtual void ToolDraggedOut() {}
    virtual int32_t ToolContextQuery() { return 0; }
    virtual int32_t ToolContextAction(FixedPoint) { return 0; }
    virtual void ToolIdle() {}
    // The trace tool: whether it is the current tool, and its feedback in a
    // mode.
    virtual bool TraceToolIsCurrent() { return false; }
    virtual void DrawTraceFeedback(int16_t) {}
    // The on-screen text manager's idle step.
    virtual void OnScreenManagerIdle() {}
    // The selection's bounds (false: nothing selected), and moving it.
    virtual bool GetSelectionBounds(FixedRect*) { return false; }
    virtual void NudgeSelection(Fixed, Fixed) {}
    virtual void DropAtPoint(FixedPoint, int16_t) {}
    virtual void HighlightGone() {}
    // The aide goes away (its window closes).
    virtual void ForgetAide() {}
};

// Autoscroll at the edges: the zones around the view window's client
// rectangle R (screen pixels, clipped to the frame window) and its window
// rectangle W, for the pointer P. Bits of directions: 1 left, 2 right,
// 4 down, 8 up; inZone tells whether the pointer counts as inside a zone.
void EdgeZones(const plat::Rect& r, const plat::Rect& w, plat::Point p, int32_t* directions, bool* inZone);
// True when the pointer lies outside the drag-out rectangle (12 pixels
// beyond R left, right and below, 20 above W).
bool OutsideDragRect(const plat::Rect& r, const plat::Rect& w, plat::Point p);

// The application-wide tracking state of the document views.
struct AideTracking {
    bool pointerInside = false;
    MCursor* cursor = nullptr;  // retained
    uint32_t edgeDeadline = 0;
    bool draggedOut = false;
    bool inEdgeZone = false;
    bool autoscrolled = false;  // the drag autoscrolled (cleared at the next press)
    int32_t lastPressure = -1;
};
AideTracking& TheAideTracking();

// Runs the drag of a drag out; plat::doDragDrop unless a test replaces it.
using DragStarter = std::function<uint32_t(plat::WindowId, const plat::DragSpec&)>;
void SetDragStarter(DragStarter starter);
// The clock of the edge delay (milliseconds); plat's tick count unless
// replaced; and the pointer's screen position.
void SetAideClock(uint32_t (*clock)());
void SetAidePointer(plat::Point (*pointer)());

class GrafViewAide : public MView, public LayerCopier {
    IW_OBJECT_CLASS(GrafViewAide, classid::kGrafViewAide)
public:
    static constexpr uint32_t kFlagBufferFailed = 0x1;
    static constexpr uint32_t kFlagSizeKnown = 0x2;
    static constexpr uint32_t kFlagPainted = 0x4;
    static constexpr uint32_t kFlagPressure = 0x8;
    static constexpr uint32_t kFlagBuffersNew = 0x10;
    static constexpr uint32_t kFlagDither = 0x20;
    static constexpr uint32_t kFlagBuffered = 0x40;
    static constexpr uint32_t kFlagImmediateScroll = 0x80;
    static constexpr uint32_t kFlagFullRedraw = 0x100;

    GrafViewAide() = default;
    ~GrafViewAide() override;

    // MView's Init for the aide: an empty frame at the origin, no automatic
    // refresh, flags 0x20.
    void InitAide(int32_t classId);
    // Keeps the document view and listens to the display preferences
    // ("BufferedDrawing", "ShowOverprintPreview" ... "HiliteSelectedPaths");
    // null forgets the view and stops listening.
    void SetManager(AideView* view);
    AideView* GetManager() const { return view_; }
    // A display preference changed ("BufferedDrawing" ... "GuideColor").
    void PreferenceChanged(std::string_view key);
    // Board deliveries of the preferences listened to.
    void OnSelector8(Object* key, Object* value) override;
    // Attaches the view to its document window: the window's target, the
    // preview draw mode without redraw and the buffers the preference asks
    // for.
    bool AttachToWindow(MWindow* window);

    // ---- Responder and view protocol.
    bool AcceptsTarget() override { return true; }
    // The view's menu commands (ViewCommands.h); false for ids the view
    // does not handle.
    bool ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) override;
    // The view's command table, asked without running (ViewCommands::HasCommand).
    bool CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) override;
    Word HandleKey(int16_t code) override;
    Word HandleChar(int16_t ch) override;
    void ModifiersChanged(uint16_t word) override;
    MRespond* Click(const ClickInfo& info) override;
    void Track(int16_t phase, Fixed x, Fixed y) override;
    void MouseUp(Fixed x, Fixed y) override;
    void ContextClick(Fixed x, Fixed y) override;
    void Refresh(const FixedRect* local) override;
    MCanvas* GetCanvas() override;
    void DrawSelf(const FixedRect* rects, int32_t count) override;

    // ---- Own operations.
    bool IsDoubleBuffered() const { return (flags_ & kFlagBuffered) != 0; }
    DrawEnvZero* GetDrawEnv();
    Fixed GetPixelSize();
    int16_t GetZoom(Fixed* zoom);
    bool GetVisibleDocArea(FixedRect* out);
    // GrafViewAide::ScrollBy (the MView operation of that name moves the view
    // itself): scrolls the document by (dx, dy); 0 for (0, 0).
    int32_t ScrollDocumentBy(Fixed dx, Fixed dy);
    void ZoomAroundPoint(FixedPoint point);
    void SetToolCursor(MCursor* cursor);
    void SetPressureFlag(bool on);
    void ZoomAtPoint(Fixed zoom, const FixedPoint* point);
    void SetImmediateScroll(bool on);
    // Stops the idle timer, and starts it again for a period of 1 ms or more.
    int32_t SetIdleTimer(int16_t milliseconds);
    void SetDocFrame(const FixedRect& frame);
    void RequestFullRedraw() { flags_ |= kFlagFullRedraw; }
    void DrawModeChanged(int16_t mode);
    void IdleTick();
    // The trace tool's feedback refresh: type 1 starts timer 103 with a
    // period of 50 ms times the request; other types draw the feedback
    // through the view's environment and stop the timer.
    void RefreshTraceFeedback(int16_t request, int16_t type);
    void DragOut();
    Fixed ZoomForRect(const FixedRect& rect);
    Fixed ZoomForRectRelative(const FixedRect& rect, FixedPoint* centre);
    void CentreSelectionOnPoint(Fixed x, Fixed y);
    void DropAtPoint(Fixed x, Fixed y, int16_t modifiers);
    // Redraws the document view's pending areas now (after a scroll).
    void UpdatePending();

    // ---- Layers and buffers.
    void RestoreLayerRect(int16_t layer, const FixedRect& rect) override;
    void CopyLayerUp(int16_t layer, const FixedRect& rect) override;
    void BeginLayer(int16_t layer);
    void EndLayer(int16_t layer);
    bool SetupBuffers(bool copy, bool force);

    uint32_t GetAideFlags() const { return flags_; }
    OffscreenCanvas* GetFrontBuffer() const { return front_; }
    OffscreenCanvas* GetBackBuffer() const { return back_; }
    bool IdleTimerRunning() const { return timerRunning_ != 0; }
    ClipView* GetClipView() const;
    // What the document view asks of this aide (GrafView::SetAideLink).
    GrafViewAideLink* GetViewLink();

protected:
    void Dispose() override;

private:
    FixedPoint ToLocal(Fixed x, Fixed y);
    plat::WindowId WindowHandle();
    void Autoscroll(int16_t kind, FixedPoint point);
    void ScrollForTracking(FixedPoint origin);
    // Copies the source buffer's document coverage inside rect to target.
    static void CopyBuffer(OffscreenCanvas* source, MCanvas* target, const FixedRect& rect);
    // Compares a buffer with the clip view's canvas; true when the size
    // differs; otherwise moves its pixels with the scroll and takes the
    // canvas's mapping.
    static bool SyncBuffer(MCanvas* clipCanvas, OffscreenCanvas* buffer);

    AideView* view_ = nullptr;  // not retained
    OffscreenCanvas* back_ = nullptr;   // retained
    OffscreenCanvas* front_ = nullptr;  // retained
    DrawEnvZero* env_ = nullptr;        // retained
    uint32_t flags_ = 0;
    Fixed lastWidth_ = 0;
    Fixed lastHeight_ = 0;
    int16_t bitsPerPixel_ = 0;
    int32_t timerRunning_ = 0;
    int32_t layerDepth_[3] = {0, 0, 0};
    class ViewLink;
    std::unique_ptr<ViewLink> link_;
};

// Whether the pointer is over a document window; true while no document
// window registers itself for this test.
bool PointOverDocWindow();

// The transform panel's pending-switch flag, set when a transform tool is
// clicked with Alt held.
void SetTransformSwitchPending(bool on);
bool TransformSwitchPending();

// A new aide (class id 161); -108 when out of memory.
GrafViewAide* NewGrafViewAide();

}  // namespace iw
