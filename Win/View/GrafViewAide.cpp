/*
 * Connects a document view to its window: key, mouse, timer and preference events become calls on
 * an AideView, and the document is drawn either straight to the window or through a front and a
 * back offscreen buffer. Points from events are converted to document coordinates before the view
 * sees them, and the view asks back for zoom, scrolling and layers through the ViewLink adapter. A
 * press goes through Click, then Track, then MouseUp or ContextClick, which share one tracking
 * record kept in the runtime state. Painting relies on GetCanvas to keep the buffers in step with
 * the clip view and on SetupBuffers to create or drop them.
 */
#include "Win/View/GrafViewAide.h"

#include <algorithm>
#include <cmath>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/Canvas.h"
#include "Win/View/ClipView.h"
#include "Win/View/IWWindow.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/MWindow.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Geometry/RectHelpers.h"
#include "Win/View/Rulers.h"
#include "Win/View/ScrollView.h"
#include "Win/View/TabletInput.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace grafviewaide_detail {

// Defaults are held as text. GetMaxMagnification parses this one as a number and starts from the
// same 256 when no value is found.
const PrefDefault kMaxMagnificationDefault("MaxMagnification", "256");
const PrefDefault kBufferedDrawingDefault("BufferedDrawing", "No");
const PrefDefault kHiliteSelectedPathsDefault("HiliteSelectedPaths", "No");
const PrefDefault kUseSmallHandlesDefault("UseSmallHandles", "Yes");

// The name of the program's private drag-and-drop format.
constexpr const char* kPrivateFormatName = "_Inkwright10Private_";
// A context action that keeps tracking going.
constexpr int32_t kContextCancelsTracking = 99;

// One record per Runtime, shared by the aides that run in it, so tracking state describes a single
// mouse track at a time. A null clock or pointer means that the platform's own tick count or
// cursor position is used.
struct AideModule : RuntimeState {
    AideTracking tracking;
    DragStarter starter;
    uint32_t (*clock)() = nullptr;
    plat::Point (*pointer)() = nullptr;
    // Gives back the reference that SetToolCursor took on the cursor it remembered.
    ~AideModule() override { ReleaseObj(std::exchange(tracking.cursor, nullptr)); }
};

AideModule& Module() {
    return Runtime::Get().State<AideModule>();
}

uint32_t Now() {
    AideModule& m = Module();
    return m.clock ? m.clock() : plat::tickCount();
}

plat::Point Pointer() {
    AideModule& m = Module();
    return m.pointer ? m.pointer() : plat::cursorPos();
}

// The application aide of the frame window.
MApp* FrameApp() {
    // The frame's aide is preferred and the current one is the fallback. Both can be null, so
    // callers test the result.
    MApp* app = GetFrameAide();
    return app ? app : GetCurrentAide();
}

// Without an application the answer is 0, which callers read as no modifier keys held.
uint16_t KeyWord() {
    MApp* app = FrameApp();
    return app ? app->GetKeyState() : 0;
}

// Disjoint rectangles are not turned into an empty one: 0..100 clipped to 200..300 gives left 200
// and right 100.
plat::Rect Clipped(plat::Rect r, const plat::Rect& bound) {
    r.left = std::max(r.left, bound.left);
    r.top = std::max(r.top, bound.top);
    r.right = std::min(r.right, bound.right);
    r.bottom = std::min(r.bottom, bound.bottom);
    return r;
}

// The edges are converted before they are subtracted, so a span too wide for a Fixed does not
// overflow.
double Width(const FixedRect& r) {
    return FixedToDouble(r.x1) - FixedToDouble(r.x0);
}
double Height(const FixedRect& r) {
    return FixedToDouble(r.y1) - FixedToDouble(r.y0);
}

// Adding the half in 64 bits keeps values near the top of the range from overflowing. The shift
// rounds down, so halves go up: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundPixels(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

// Set by Click when Alt is held with a transform tool, and read through TransformSwitchPending. It
// is a plain global, not part of AideModule.
bool PendingTransformSwitch = false;

}  // namespace grafviewaide_detail

// ---- Shared state and helpers

AideTracking& TheAideTracking() {
    return grafviewaide_detail::Module().tracking;
}

// An installed starter takes the place of the platform drag in DragOut; an empty one brings the
// platform drag back.
void SetDragStarter(DragStarter starter) {
    grafviewaide_detail::Module().starter = std::move(starter);
}

// The clock times the delay before edge scrolling. Null returns to plat::tickCount.
void SetAideClock(uint32_t (*clock)()) {
    grafviewaide_detail::Module().clock = clock;
}

// The position must be in screen pixels, since it is compared with window rectangles on the
// screen. Null returns to plat::cursorPos.
void SetAidePointer(plat::Point (*pointer)()) {
    grafviewaide_detail::Module().pointer = pointer;
}

Fixed AideView::GetMaxMagnification() const {
    double maximum = 256.0;
    if (const MString* text = GetPrefValue("MaxMagnification"))
        maximum = MStringToDouble(text);
    // The clamp keeps an odd preference usable: 0.5 becomes 1 and anything above kMaxZoomFactor
    // becomes kMaxZoomFactor.
    return DoubleToFixed(std::clamp(maximum, 1.0, kMaxZoomFactor));
}

Fixed AideView::GetFirstZoomValue() const {
    return ZoomLevelValue(0);
}

// r is the client area and w the whole window, both in screen pixels. The direction bits are 1
// left, 2 right, 4 bottom and 8 top, and a corner combines two. With r at 100..500 by 100..400 and
// w.top 70, the point (495, 395) gives 2 | 4 = 6 and is in the zone. The point (495, 900) still
// gives direction 2 but is not in the zone, because it is too far below.
void EdgeZones(const plat::Rect& r, const plat::Rect& w, plat::Point p, int32_t* directions, bool* inZone) {
    int32_t d = 0;
    bool z = false;
    if (r.right - 16 < p.x && p.x < r.right + 12) {
        d = 2;
        z = w.top - 20 < p.y && p.y < r.bottom + 12;
    }
    if (r.left - 12 < p.x && p.x < r.left + 16) {
        d |= 1;
        z = w.top - 20 < p.y && p.y < r.bottom + 12;
    }
    if (r.bottom - 16 < p.y && p.y < r.bottom + 12) {
        d |= 4;
        z = r.left - 12 < p.x && p.x < r.right + 12;
    }
    // The top zone starts above the window's own top edge, not the client's, so the band between
    // the two counts as a place to scroll up from.
    if (w.top - 20 < p.y && p.y < r.top + 16) {
        d |= 8;
        z = r.left - 12 < p.x && p.x < r.right + 12;
    }
    *directions = d;
    *inZone = z;
}

// Uses the same outer margins as EdgeZones, so a drag leaves the window only beyond the scroll
// zones. The comparisons are strict on both sides: a point exactly at r.right + 12 neither scrolls
// nor drags out.
bool OutsideDragRect(const plat::Rect& r, const plat::Rect& w, plat::Point p) {
    return p.x < r.left - 12 || p.x > r.right + 12 || p.y < w.top - 20 || p.y > r.bottom + 12;
}

// ---- GrafViewAide

// What the document view asks of its aide, answered by the aide's own
// operations.
class GrafViewAide::ViewLink final : public GrafViewAideLink {
public:
    // The pointer is borrowed. The aide owns this link through link_, so the link does not outlive
    // it.
    explicit ViewLink(GrafViewAide* aide) : aide_(aide) {}

    Fixed GetPixelSize() override { return aide_->GetPixelSize(); }
    Fixed GetZoom() override {
        Fixed zoom = kFixedOne;
        aide_->GetZoom(&zoom);
        return zoom;
    }
    bool GetVisibleRect(FixedRect& out) override {
        // GetVisibleDocArea returns true in all cases, so the rectangle itself is tested to find
        // out whether anything is visible.
        aide_->GetVisibleDocArea(&out);
        return out.x0 < out.x1 && out.y0 < out.y1;
    }
    void ZoomAtPoint(Fixed zoom, FixedPoint centre) override { aide_->ZoomAtPoint(zoom, &centre); }
    Fixed ZoomForRect(const FixedRect& rect) override { return aide_->ZoomForRect(rect); }
    void ZoomForRectRelative(const FixedRect& rect, Fixed* zoom, FixedPoint* centre) override {
        const Fixed z = aide_->ZoomForRectRelative(rect, centre);
        if (zoom)
            *zoom = z;
    }
    void ScrollBy(Fixed dx, Fixed dy) override { aide_->ScrollDocumentBy(dx, dy); }
    void SetDocFrame(const FixedRect& frame) override { aide_->SetDocFrame(frame); }
    void SetIdleTimer(int32_t milliseconds) override {
        // Clamping before the narrowing cast keeps a long interval from wrapping to a negative
        // one: 40000 becomes 32767. SetIdleTimer treats 0 and -1 alike, as a request to stop.
        aide_->SetIdleTimer(static_cast<int16_t>(std::clamp<int32_t>(milliseconds, -1, INT16_MAX)));
    }
    void BeginLayer(int16_t layer) override { aide_->BeginLayer(layer); }
    void EndLayer(int16_t layer) override { aide_->EndLayer(layer); }
    void CopyLayerUp(int16_t layers) override {
        FixedRect visible{};
        // The copy is limited to the visible part of the document, since the view names only the
        // layer.
        aide_->GetVisibleDocArea(&visible);
        aide_->CopyLayerUp(layers, visible);
    }
    MCanvas* GetDrawCanvas() override { return PortGetCanvas(); }
    bool IsBuffered() override { return aide_->IsDoubleBuffered(); }
    void DrawModeChanged(int16_t mode) override { aide_->DrawModeChanged(mode); }
    LayerCopier* GetLayerCopier() override { return aide_; }
    DrawEnvZero* GetDrawEnv() override { return aide_->GetDrawEnv(); }
    // Passing null also takes the aide off the preferences board, and the view_ tests in the event
    // methods then turn later events away.
    void ViewGone() override { aide_->SetManager(nullptr); }

private:
    GrafViewAide* aide_;
};

GrafViewAideLink* GrafViewAide::GetViewLink() {
    if (!link_)
        link_ = std::make_unique<ViewLink>(this);
    return link_.get();
}

GrafViewAide* NewGrafViewAide() {
    auto* aide = new GrafViewAide();
    // InitAide runs after the constructor and may raise, so the half-made aide is deleted here
    // before the exception goes on.
    try {
        aide->InitAide(GrafViewAide::kClassId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

GrafViewAide::~GrafViewAide() {
    if (AideView* view = view_) {
        view->ForgetAide();
        // SetManager(nullptr) removes the preference listeners. Without it the board would keep a
        // pointer to an aide that is being destroyed.
        SetManager(nullptr);
    }
    ReleaseObj(std::exchange(back_, nullptr));
    ReleaseObj(std::exchange(front_, nullptr));
    ReleaseObj(std::exchange(env_, nullptr));
}

void GrafViewAide::Dispose() {
    // The timer is stopped first because SetIdleTimer finds the window through the view, which
    // MView::Dispose has yet to take down.
    SetIdleTimer(0);
    if (AideView* view = view_)
        view->ForgetAide();
    SetManager(nullptr);
    // Each member is cleared as it is released, so the destructor that runs later finds null and
    // does not release the same object twice.
    ReleaseObj(std::exchange(back_, nullptr));
    ReleaseObj(std::exchange(front_, nullptr));
    ReleaseObj(std::exchange(env_, nullptr));
    view_ = nullptr;
    MView::Dispose();
}

void GrafViewAide::InitAide(int32_t classId) {
    const FixedRect empty{};
    InitView(classId, &empty);
    MView::SetOrigin(0, 0);
    SetFlag8(false);
    timerRunning_ = 0;
    // Assigns the whole word, so the aide starts unbuffered, unpainted and with no failed
    // allocation on record. Buffers come later, from AttachToWindow.
    flags_ = kFlagDither;
}

namespace grafviewaide_detail {
// The same list serves adding and removing listeners, which keeps the two paired. A key added here
// also needs a place in PreferenceChanged, which otherwise returns without doing anything for it.
constexpr std::string_view kListenedPrefs[] = {"BufferedDrawing",   "ShowOverprintPreview",   "DrawTextEffects",
                                               "HighQualityGrads",  "SmartImagePreview",      "ImageDisplayResolution",
                                               "GridColor",         "GuideColor",             "HiliteSelectedPaths"};
}  // namespace grafviewaide_detail

void GrafViewAide::SetManager(AideView* view) {
    // Listeners are removed for the old view before view_ changes and added for the new one after
    // it, so setting the same view twice does not register the aide twice. A null view only
    // removes them.
    BlackBoard* prefs = GetPrefsBoard();
    if (view_ && prefs)
        for (std::string_view key : grafviewaide_detail::kListenedPrefs)
            prefs->RemoveListener(MNameIntern(key), this);
    view_ = view;
    if (view_ && prefs)
        for (std::string_view key : grafviewaide_detail::kListenedPrefs)
            prefs->AddListener(MNameIntern(key), this, selector::kManagers);
}

void GrafViewAide::OnSelector8(Object* key, Object*) {
    if (key && key->IsKindOf(classid::kMString))
        PreferenceChanged(static_cast<MString*>(key)->GetText());
}

bool GrafViewAide::AttachToWindow(MWindow* window) {
    if (!window)
        return false;
    // The draw mode is set before the buffers are made. Nothing is copied, as no earlier picture
    // needs to be kept, and an allocation that has already failed is not tried again.
    window->SetTarget(this);
    if (view_)
        view_->SetDrawModeQuietly(2);
    SetupBuffers(false, false);
    return true;
}

void GrafViewAide::PreferenceChanged(std::string_view key) {
    static constexpr std::string_view kDisplayKeys[] = {"ShowOverprintPreview", "DrawTextEffects", "HighQualityGrads",
                                                        "SmartImagePreview",    "ImageDisplayResolution",
                                                        "GridColor",            "GuideColor"};
    // Both keys need SetupBuffers: one decides whether there are buffers, and the other is read
    // only when GetDrawEnv builds a drawing environment, which SetupBuffers discards. The call is
    // forced, so buffers that failed earlier get another try.
    const bool buffers = key == "BufferedDrawing" || key == "HiliteSelectedPaths";
    if (buffers)
        SetupBuffers(false, true);
    if (!buffers && std::find(std::begin(kDisplayKeys), std::end(kDisplayKeys), key) == std::end(kDisplayKeys))
        return;
    // Makes the next DrawSelf draw the document itself rather than bring the existing layer up to
    // date, since the buffered picture was made with the old setting.
    flags_ |= kFlagFullRedraw;
    FixedRect interior;
    GetInterior(&interior);
    if (view_)
        view_->InvalidateDocRects(&interior, 1);
}

// Null when the aide is not placed directly in a clip view. Zoom then counts as 1, and scrolling
// requests do nothing.
ClipView* GrafViewAide::GetClipView() const {
    MView* super = GetSuperview();
    return super && super->IsKindOf(classid::kClipView) ? static_cast<ClipView*>(super) : nullptr;
}

plat::WindowId GrafViewAide::WindowHandle() {
    MWindow* window = GetWindow();
    return window ? window->GetHWND() : 0;
}

FixedPoint GrafViewAide::ToLocal(Fixed x, Fixed y) {
    FixedPoint p{x, y};
    ConvertPointFrom(nullptr, x, y, &p);
    return p;
}

// ---- Keys

Word GrafViewAide::HandleKey(int16_t code) {
    // The result is 1 when the key was turned into a command and 0 when it was not used here.
    if (!view_)
        return 0;
    const uint16_t mods = grafviewaide_detail::KeyWord();
    int32_t command = 0;
    switch (code) {
    // Return is taken here only with Shift and Ctrl held together. With Shift alone the result is
    // 0, and HandleChar deals with the character.
    case 13:
        if ((mods & kModShift) && (mods & kModCtrl)) {
            view_->ForwardTextCommand(11);
            return 1;
        }
        return 0;
    case kKeyLeft:
        command = kTextLeft;
        break;
    case kKeyRight:
        command = kTextRight;
        break;
    case kKeyUp:
        command = kTextUp;
        break;
    case kKeyDown:
        command = kTextDown;
        break;
    case kKeyDelete:
        command = kTextDelete;
        break;
    // For these two keys the key code itself serves as the text command.
    case kKeyBackspace:
    case kKeyTab:
        command = code;
        break;
    case kKeyHome:
        command = kTextHome;
        break;
    case kKeyEnd:
        command = kTextEnd;
        break;
    case 14:
        command = 48;
        break;
    case 15:
        command = 27;
        break;
    default:
        return 0;
    }
    view_->TextCommand(command);
    return 1;
}

Word GrafViewAide::HandleChar(int16_t ch) {
    if (!view_)
        return 0;
    const bool manager = view_->HasTextManager();
    // HandleKey already turns the Tab key into a command, so with a text manager the character is
    // accepted without sending a second one.
    if (ch == '\t' && manager)
        return 1;
    // The key of text command 96: item 6 of list 20776, the grave accent by
    // default, also when the language resources lack the list (its loader
    // raises then): every other character still reaches the view.
    std::string commandKey;
    try {
        commandKey = LoadListString(20776, 6);
    } catch (const ExceptionRec&) {
        commandKey.clear();
    }
    const char key96 = commandKey.empty() ? '`' : commandKey[0];
    if (ch == key96 && !manager) {
        view_->TextCommand(96);
        return 1;
    }
    if (ch == 13 && (grafviewaide_detail::KeyWord() & kModShift)) {
        // 0x2028 is the Unicode line separator. It does not fit the eight bits that the call at
        // the end of this method passes on.
        view_->ForwardTextCommand(0x2028);
        return 1;
    }
    // The cast undoes sign extension: a character that arrives as -23 is sent as 233, not as a
    // negative command.
    view_->TextCommand(static_cast<uint8_t>(ch));
    return 1;
}

void GrafViewAide::ModifiersChanged(uint16_t) {
    // The keys held now choose the tool a click uses (Ctrl the pointer,
    // Space the hand, Ctrl+Space the magnifier; their release the chosen
    // tool again): the application picks "ActiveTool" anew, the view
    // follows it, and the cursor shows the tool that is active then. A
    // drag keeps the tool it started with.
    if (!IsTrackingMouse())
        RefreshAppToolCursor();
    if (view_)
        SetToolCursor(view_->GetToolCursor());
}

// ---- Mouse

bool PointOverDocWindow() {
    return true;
}

void SetTransformSwitchPending(bool on) {
    grafviewaide_detail::PendingTransformSwitch = on;
}

bool TransformSwitchPending() {
    return grafviewaide_detail::PendingTransformSwitch;
}

MRespond* GrafViewAide::Click(const ClickInfo& info) {
    if (!view_)
        return nullptr;
    const FixedPoint p = ToLocal(info.where.x, info.where.y);
    SetToolCursor(view_->GetToolCursor());
    AideTracking& t = TheAideTracking();
    // A pressure tool starts with the pressure of the press (the tablet
    // context is opened on the first such press of the run).
    if (view_->ToolTakesPressure()) {
        // The flag is what allows Track to read the tablet again while this tool is tracking.
        SetPressureFlag(true);
        OpenTabletContext();
        Fixed pressure = 0;
        ReadPressure(&pressure);
        t.lastPressure = pressure;
        // A negative reading is remembered as the last pressure but is not given to the tool.
        if (pressure >= 0)
            view_->SetToolPressure(pressure);
    }
    const uint16_t mods = grafviewaide_detail::KeyWord();
    // Set before the click is handed over, so the tool already finds the switch pending when it
    // receives the press.
    if ((mods & kModAlt) && view_->ToolIsTransformTool())
        SetTransformSwitchPending(true);
    view_->ClickWithToolKind(0, p, static_cast<int16_t>(mods), info.count);
    view_->ShowPointerPosition(p);
    // Clears what the previous track left behind. If draggedOut stayed set, MouseUp and
    // ContextClick would return early and this track would not be ended by them.
    t.draggedOut = false;
    t.inEdgeZone = false;
    t.autoscrolled = false;
    return this;
}

// Phase 0 is the pointer entering, 2 is the pointer leaving, and other values are a move. A move
// autoscrolls first, then moves the tracker, and last checks whether the pointer has gone far
// enough out to start a drag.
void GrafViewAide::Track(int16_t phase, Fixed x, Fixed y) {
    const FixedPoint p = ToLocal(x, y);
    AideTracking& t = TheAideTracking();
    FixedRect visible{};
    GetVisibleDocArea(&visible);
    // Updated before anything else, because SetToolCursor uses it to choose between the tool's
    // cursor and the arrow.
    t.pointerInside = FixedRectContains(visible, p.x, p.y);
    if (!view_ || !GetWindow()) {
        if (t.cursor)
            plat::setCursor(t.cursor->GetHandle());
        return;
    }
    PollTabletCursor();
    // Read once, before the view is told of the motion. While a track runs the cursor is left
    // alone in all phases, so a drag keeps the cursor it began with.
    const bool tracking = view_->IsTracking();
    if (phase == 0) {
        if (!tracking)
            SetToolCursor(view_->GetToolCursor());
        view_->PointerEntered(p);
        return;
    }
    if (phase == 2) {
        view_->PointerLeft();
        if (!tracking)
            SetToolCursor(nullptr);
        return;
    }
    if (!tracking)
        SetToolCursor(view_->GetToolCursor());
    Autoscroll(view_->GetTrackerKind(), p);
    Fixed pressure = t.lastPressure;
    // The tablet is read only while a tool tracks with the pressure flag on. Otherwise, or when
    // ReadPressure reports nothing new, the tracker makes a plain move.
    const bool pressureChanged = (flags_ & kFlagPressure) && tracking && ReadPressure(&pressure);
    if (pressureChanged) {
        t.lastPressure = pressure;
        view_->MoveTrackerWithPressure(p, pressure);
    } else {
        view_->MoveTracker(p);
        view_->ShowPointerPosition(p);
    }
    // Drag out.
    const plat::WindowId hwnd = WindowHandle();
    if (!hwnd || !t.draggedOut) {
        plat::Rect r{}, w{};
        if (hwnd) {
            const plat::Rect client = plat::clientRect(hwnd);
            const plat::Point tl = plat::toScreen(hwnd, plat::Point{client.left, client.top});
            r = plat::Rect{tl.x, tl.y, tl.x + client.width(), tl.y + client.height()};
            w = plat::windowRect(hwnd);
        }
        const plat::Point pointer = grafviewaide_detail::Pointer();
        if (hwnd && view_->ToolAllowsDragOut() && OutsideDragRect(r, w, pointer)) {
            // The tool's track ends without a commit before the drag starts, because the gesture
            // has become a drag of the selection and not an edit at the pointer.
            view_->EndToolTracking(p, false);
            view_->ToolDraggedOut();
            // Set before DragOut, so that a move or release handled while the drag runs does not
            // start a second drag or end the tool's track again.
            t.draggedOut = true;
            DragOut();
        }
    }
}

// Kind 0 does not scroll, kind 1 leaves the decision to the clip view, and kind 2 scrolls by lines
// once the pointer has rested in an edge zone for kEdgeScrollDelayMs.
void GrafViewAide::Autoscroll(int16_t kind, FixedPoint point) {
    ClipView* clip = GetClipView();
    AideTracking& t = TheAideTracking();
    if (kind == 0 || !clip)
        return;
    t.autoscrolled = true;
    FixedPoint origin{};
    bool scroll = false;
    bool stepped = true;
    if (kind == 1) {
        FixedPoint inClip{};
        clip->ConvertPointFrom(this, point.x, point.y, &inClip);
        scroll = clip->AutoscrollPoint(inClip.x, inClip.y, &origin);
    } else if (kind == 2) {
        const plat::WindowId hwnd = WindowHandle();
        if (!hwnd)
            return;
        const plat::Rect client = plat::clientRect(hwnd);
        const plat::Point tl = plat::toScreen(hwnd, plat::Point{client.left, client.top});
        plat::Rect r{tl.x, tl.y, tl.x + client.width(), tl.y + client.height()};
        plat::Rect w = plat::windowRect(hwnd);
        // Limits both rectangles to the application frame, so a document window that reaches past
        // it scrolls at the edge the user can see. A client right edge of 1200 in a frame ending
        // at 1000 puts the right zone around 1000.
        if (MApp* app = grafviewaide_detail::FrameApp())
            if (const plat::WindowId frame = app->GetFrameWindow(); frame && plat::isWindow(frame)) {
                const plat::Rect bound = plat::windowRect(frame);
                r = grafviewaide_detail::Clipped(r, bound);
                w = grafviewaide_detail::Clipped(w, bound);
            }
        int32_t directions = 0;
        bool inZone = false;
        EdgeZones(r, w, grafviewaide_detail::Pointer(), &directions, &inZone);
        const uint32_t now = grafviewaide_detail::Now();
        // The deadline is set only on entering the zone. Setting it on each motion would keep
        // pushing it back, and scrolling would not begin while the mouse moved.
        if (inZone && inZone != t.inEdgeZone)
            t.edgeDeadline = now + kEdgeScrollDelayMs;
        stepped = false;
        // The signed difference survives the wrap of the tick counter: with a deadline of
        // 0xFFFFFFF0 and now at 5 it is 21, so the delay counts as over.
        if (inZone && static_cast<int32_t>(now - t.edgeDeadline) >= 0) {
            stepped = true;
            scroll = clip->LineScrollPoint(directions, &origin);
        }
        // Leaving the zone clears this, so coming back starts a new delay.
        t.inEdgeZone = inZone;
    }
    if (scroll)
        ScrollForTracking(origin);
    // The motion that asked for the scroll moves the tracker next (Track):
    // without a scroll a move here would draw the same feedback twice.
    if (stepped && scroll && view_) {
        view_->MoveTracker(point);
        view_->ShowPointerPosition(point);
    }
}

void GrafViewAide::ScrollForTracking(FixedPoint origin) {
    ClipView* clip = GetClipView();
    if (!clip || !view_)
        return;
    // The feedback is taken off before the scroll and put back after it. Left on, its pixels would
    // move with the document and could not be erased at their old place.
    view_->HideTrackFeedback();
    clip->ScrollToNow(origin.x, origin.y);
    view_->ShowTrackFeedback();
}

void GrafViewAide::MouseUp(Fixed x, Fixed y) {
    // After a drag out, Track has already ended the tool's tracking, so the release has nothing
    // more to finish.
    if (!view_ || TheAideTracking().draggedOut)
        return;
    view_->EndToolTracking(ToLocal(x, y), true);
}

void GrafViewAide::ContextClick(Fixed x, Fixed y) {
    if (!view_ || TheAideTracking().draggedOut)
        return;
    const FixedPoint p = ToLocal(x, y);
    SetIdleTimer(0);
    // With the answer 1 the track is committed first and the action runs on the result. Otherwise
    // the action runs while the track is open, and its answer decides whether the track is
    // committed.
    if (view_->ToolContextQuery() == 1) {
        view_->EndToolTracking(p, true);
        view_->ToolContextAction(p);
    } else {
        // The answer 99 (the menu's cancel item, or a dismissed menu) ends
        // the track without its commit; any other answer commits it.
        const bool accept = view_->ToolContextAction(p) != grafviewaide_detail::kContextCancelsTracking;
        view_->EndToolTracking(p, accept);
    }
}

void GrafViewAide::DragOut() {
    if (!view_)
        Raise(err::kMemory);
    plat::DragSpec spec;
    // drag (document window): the selection is offered in the drag export
    // formats that have a clipboard format, then the program's private
    // format; the document window's drag starter renders them.
    const DocWindowHooks& hooks = GetDocWindowHooks();
    if (hooks.dragExportFormats)
        spec.formats = hooks.dragExportFormats();
    spec.formats.push_back(plat::registerClipboardFormat(grafviewaide_detail::kPrivateFormatName));
    // drag: end
    spec.render = [](uint32_t, std::vector<uint8_t>&) { return false; };
    spec.allowed = 1;
    grafviewaide_detail::AideModule& m = grafviewaide_detail::Module();
    if (m.starter)
        m.starter(WindowHandle(), spec);
    else if (WindowHandle())
        plat::doDragDrop(WindowHandle(), spec);
}

void GrafViewAide::SetToolCursor(MCursor* cursor) {
    AideTracking& t = TheAideTracking();
    const bool tracking = view_ && view_->IsTracking();
    // The tool's cursor shows over the visible document, or anywhere during a track. In other
    // cases the arrow is shown and the remembered cursor is dropped.
    if (cursor && (t.pointerInside || tracking) && (plat::capture() != 0 || PointOverDocWindow())) {
        plat::setCursor(cursor->GetHandle());
        // The new cursor is retained before the old one is released. They may be the same object,
        // and releasing first could destroy it.
        RetainObj(cursor);
        ReleaseObj(std::exchange(t.cursor, cursor));
        return;
    }
    plat::setCursor(plat::loadCursor(plat::IDC_ARROW));
    ReleaseObj(std::exchange(t.cursor, nullptr));
}

void GrafViewAide::SetPressureFlag(bool on) {
    flags_ = on ? (flags_ | kFlagPressure) : (flags_ & ~kFlagPressure);
}

void GrafViewAide::Refresh(const FixedRect* local) {
    // In this state the clip view has been told by SetImmediateScroll to redraw at once, so no
    // area is queued here.
    if (!(flags_ & kFlagBuffered) && (flags_ & kFlagImmediateScroll))
        return;
    if (!view_)
        return;
    FixedRect r;
    if (local)
        r = *local;
    else
        GetInterior(&r);
    view_->InvalidateDocRects(&r, 1);
    view_->RequestIdleRefresh();
}

void GrafViewAide::UpdatePending() {
    if (view_)
        view_->DrawPending();
}

// ---- Painting

void GrafViewAide::DrawSelf(const FixedRect* rects, int32_t count) {
    if (!view_)
        return;
    MCanvas* canvas = GetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    const int16_t bits = dc ? static_cast<int16_t>(dc->caps(static_cast<int>(plat::BITSPIXEL))) : int16_t{1};
    // A drop in colour depth, say from 32 to 16 bits, makes buffers smaller, so a view painting
    // without them tries again. kFlagPainted is required because bitsPerPixel_ holds a real depth
    // only after the first painting.
    if (view_->GetDrawMode() == 2 && !front_ && (flags_ & kFlagPainted) && bits < bitsPerPixel_)
        SetupBuffers(false, true);
    bitsPerPixel_ = bits;
    // Taken after SetupBuffers may have run, so buffers made just now are seen as new below.
    const uint32_t old = flags_;
    // The two one-time flags are cleared before drawing, not after, so that a request made while
    // drawing runs is kept for the next painting.
    flags_ = (flags_ & ~(kFlagBuffersNew | kFlagFullRedraw)) | kFlagPainted;
    FixedRect interior;
    GetInterior(&interior);
    if (!(old & kFlagBuffered) || (old & kFlagBuffersNew) || (old & kFlagFullRedraw)) {
        // New buffers do not hold a complete picture yet, so the whole interior is drawn whatever
        // rectangles were passed.
        if (!rects || count == 0 || (old & kFlagBuffersNew))
            view_->DrawRects(&interior, 1);
        else
            view_->DrawRects(rects, count);
        return;
    }
    view_->PrepareOffscreen();
    if (!rects || count == 0) {
        view_->InvalLayerRect(1, &interior);
    } else {
        // A single rectangle is used as it is. A longer list starts at index 1, so with three
        // entries 1 and 2 are invalidated, and the list must cover in those what rects[0] covers.
        for (int32_t i = count > 1 ? 1 : 0; i < count; ++i)
            view_->InvalLayerRect(1, &rects[i]);
    }
    view_->UpdateLayer(1);
}

// ---- Geometry

DrawEnvZero* GrafViewAide::GetDrawEnv() {
    // Made on demand, in a kind that depends on whether the aide is buffered. That is why
    // SetupBuffers discards it when the buffers change.
    if (!env_) {
        DrawEnvZero* env = nullptr;
        if (flags_ & kFlagBuffered) {
            env = NewDrawEnvDouble();
            env->SetHiliteSelectedPaths(GetPrefBool("HiliteSelectedPaths"));
        } else {
            env = NewDrawEnvZero();
            env->SetHiliteSelectedPaths(false);
        }
        env->SetSmallHandles(GetPrefBool("UseSmallHandles"));
        env->SetView(view_);
        env_ = static_cast<DrawEnvZero*>(RetainObj(env));
    }
    // Set on each call, since the zoom can change while the environment lives on.
    if (flags_ & kFlagBuffered)
        env_->SetPixelSize(GetPixelSize());
    return env_;
}

// The length of one screen pixel in document units: at a zoom of 2 it is 0.5.
Fixed GrafViewAide::GetPixelSize() {
    Fixed zoom = kFixedOne;
    GetZoom(&zoom);
    return FixedDiv(kFixedOne, zoom);
}

// The result places the zoom in its range: 1 at or above the maximum, -1 at or below the first
// level, 0 between them. Reading x alone is enough after ZoomAtPoint, which gives both axes the
// same scale.
int16_t GrafViewAide::GetZoom(Fixed* zoom) {
    const ClipView* clip = GetClipView();
    const Fixed z = clip ? clip->GetScale().x : kFixedOne;
    if (zoom)
        *zoom = z;
    const Fixed maximum = view_ ? view_->GetMaxMagnification() : DoubleToFixed(256.0);
    const Fixed first = view_ ? view_->GetFirstZoomValue() : ZoomLevelValue(0);
    if (z >= maximum)
        return 1;
    if (z <= first)
        return -1;
    return 0;
}

bool GrafViewAide::GetVisibleDocArea(FixedRect* out) {
    ClipView* clip = GetClipView();
    if (clip)
        clip->GetVisibleRect(out);
    else
        GetVisibleRect(out);
    return true;
}

int32_t GrafViewAide::ScrollDocumentBy(Fixed dx, Fixed dy) {
    if (dx == 0 && dy == 0)
        return 0;
    ClipView* clip = GetClipView();
    if (!clip)
        return 0;
    FixedRect interior;
    clip->GetInterior(&interior);
    // The document moves with the arguments, so the visible corner moves against them: a corner at
    // x 100 with dx 30 scrolls to 70.
    FixedPoint p{interior.x0 - dx, interior.y0 - dy};
    clip->ConstrainScrollPoint(&p);
    // With a scroller the scroll goes through it, so that the scroll bars follow and its answer is
    // returned. A bare clip view is scrolled directly and 1 is returned.
    if (ClipScroller* scroller = clip->GetScroller()) {
        scroller->ScrollClipTo(clip, p.x, p.y);
        return scroller->SyncScrollBars();
    }
    clip->ScrollTo(p.x, p.y);
    return 1;
}

// Passes the present zoom back in, so only the centre of the view moves.
void GrafViewAide::ZoomAroundPoint(FixedPoint point) {
    Fixed zoom = kFixedOne;
    GetZoom(&zoom);
    ZoomAtPoint(zoom, &point);
}

void GrafViewAide::ZoomAtPoint(Fixed zoom, const FixedPoint* point) {
    ClipView* clip = GetClipView();
    if (!clip)
        return;
    // The limit is worked out and compared in 64 bits. Only the upper end is limited here, so
    // callers must not pass a zoom of zero or less.
    zoom = std::min<int64_t>(zoom, static_cast<int64_t>(kMaxZoomFactor * kFixedOne));
    FixedPoint centre{};
    if (point) {
        centre = *point;
    } else {
        // A null point keeps the middle of the window in place. It has to be read before SetScale,
        // which changes how much of the document is visible.
        FixedRect visible{};
        GetVisibleDocArea(&visible);
        FixedRectCenter(visible, centre);
    }
    const Fixed before = clip->GetScale().x;
    clip->SetScale(zoom, zoom);
    // Marks drawn on the rulers stand at the old scale: erase them while
    // they can still be inverted in place.
    if (auto* graf = dynamic_cast<GrafView*>(view_))
        if (auto* rulers = ObjectCast<RulerMgr>(graf->GetValue(MNameIntern("RulerMgr"))); rulers && rulers->RulersShown())
            rulers->EraseMarks();
    // Read after SetScale, so that the size belongs to the new zoom. With an interior 400 wide and
    // a centre at 500, the origin becomes 500 - 200 = 300.
    FixedRect interior;
    clip->GetInterior(&interior);
    clip->SetOrigin(centre.x - (interior.x1 - interior.x0) / 2, centre.y - (interior.y1 - interior.y0) / 2);
    // The scroll view prepares the canvas for the new scale and draws the
    // rulers at it.
    if (MView* super = clip->GetSuperview(); super && super->IsKindOf(classid::kScrollView))
        static_cast<ScrollView*>(super)->RefreshCanvas();
    // The view may now show another page: the idle pass checks which page
    // is under the window, as after a scroll, so that the rulers measure
    // from that page.
    if (view_)
        view_->RequestIdleRefresh();
    // A new zoom is told once the view stands at it, so that a listener
    // that reads the view finds the new scale and origin.
    if (view_ && clip->GetScale().x != before)
        view_->ZoomChanged(clip->GetScale().x);
    const plat::WindowId hwnd = WindowHandle();
    if (hwnd && plat::isVisible(hwnd)) {
        // Drawing errors are dropped, because the new scale and origin already stand. The inner
        // try makes sure Unfocus follows FocusDraw even when DrawSelf raises.
        try {
            clip->FocusDraw();
            try {
                clip->DrawSelf(nullptr, 0);
            } catch (const ExceptionRec&) {
            }
            clip->Unfocus();
        } catch (const ExceptionRec&) {
        }
        clip->GetInterior(&interior);
        if (view_)
            view_->DrawRects(&interior, 1);
    }
}

void GrafViewAide::SetImmediateScroll(bool on) {
    if (ClipView* clip = GetClipView())
        clip->SetImmediateRedraw(on);
    // The aide keeps its own copy of the setting, which Refresh tests.
    flags_ = on ? (flags_ | kFlagImmediateScroll) : (flags_ & ~kFlagImmediateScroll);
}

int32_t GrafViewAide::SetIdleTimer(int16_t milliseconds) {
    const plat::WindowId hwnd = WindowHandle();
    // A running timer is stopped before a new one is set, so a value below 1 simply stops it. The
    // result tells whether a timer runs now, which is also 0 when there is no window.
    if (timerRunning_) {
        if (hwnd)
            plat::killTimer(hwnd, kIdleTimerId);
        timerRunning_ = 0;
    }
    if (milliseconds >= 1 && hwnd)
        timerRunning_ = plat::setTimer(hwnd, kIdleTimerId, static_cast<uint32_t>(milliseconds)) != 0;
    return timerRunning_;
}

void GrafViewAide::SetDocFrame(const FixedRect& frame) {
    SetFrame(frame);
    // Giving the origin the frame's corner makes local coordinates equal document coordinates,
    // also when the frame starts at a negative position.
    MView::SetOrigin(frame.x0, frame.y0);
    if (ClipView* clip = GetClipView())
        clip->ReconstrainOrigin();
}

void GrafViewAide::DrawModeChanged(int16_t mode) {
    const plat::WindowId hwnd = WindowHandle();
    // The new mode is compared with the one the view still holds, so the view must call this
    // before it stores the new mode. A hidden window does not set up buffers here.
    if (view_ && mode != view_->GetDrawMode() && hwnd && plat::isVisible(hwnd))
        SetupBuffers(false, false);
    // Every mode a view takes, the one a new window starts in too, shows
    // in the View menu's checks.
    CheckDrawModeItems(mode);
}

void GrafViewAide::IdleTick() {
    if (!view_)
        return;
    view_->ToolIdle();
    view_->OnScreenManagerIdle();
}

void GrafViewAide::RefreshTraceFeedback(int16_t request, int16_t type) {
    const plat::WindowId hwnd = WindowHandle();
    if (type == 1) {
        // Type 1 draws nothing and only schedules a later refresh, 50 ms for each unit of request:
        // 4 gives 200 ms.
        if (hwnd && request > 0)
            plat::setTimer(hwnd, kTraceTimerId, 50u * static_cast<uint32_t>(request));
        return;
    }
    if (!view_ || !view_->TraceToolIsCurrent())
        return;
    const bool buffered = GetPrefBool("BufferedDrawing");
    DrawEnvZero* env = GetDrawEnv();
    env->BeginDraw(true);
    try {
        if (type == 2) {
            view_->DrawTraceFeedback(buffered ? 1 : 2);
        } else if (type == 3 || type == 4) {
            if (buffered) {
                view_->DrawTraceFeedback(6);
                if (type == 4)
                    view_->DrawTraceFeedback(10);
            } else {
                view_->DrawTraceFeedback(5);
            }
        }
    } catch (...) {
        // BeginDraw must be matched on the failing path too, so the drawing is ended before the
        // exception goes on.
        env->EndDraw();
        throw;
    }
    env->EndDraw();
    if (hwnd)
        plat::killTimer(hwnd, kTraceTimerId);
}

Fixed GrafViewAide::ZoomForRect(const FixedRect& rect) {
    Fixed zoom = kFixedOne;
    GetZoom(&zoom);
    // A rectangle with no width or no height would divide by zero below, so the zoom stays as it
    // is.
    if (rect.x1 == rect.x0 || rect.y1 == rect.y0)
        return zoom;
    ClipView* clip = GetClipView();
    if (!clip)
        return zoom;
    FixedRect frame;
    clip->GetFrame(&frame);
    // The smaller ratio lets both sides fit: a frame of 800 by 600 and a rectangle of 400 by 200
    // give 2 and 3, so the zoom is 2.
    const double ratio = std::min(grafviewaide_detail::Width(frame) / grafviewaide_detail::Width(rect),
                                  grafviewaide_detail::Height(frame) / grafviewaide_detail::Height(rect));
    return DoubleToFixed(ratio);
}

Fixed GrafViewAide::ZoomForRectRelative(const FixedRect& rect, FixedPoint* centre) {
    Fixed zoom = kFixedOne;
    GetZoom(&zoom);
    FixedRect interior{0, 0, kFixedOne, kFixedOne};
    if (ClipView* clip = GetClipView())
        clip->GetInterior(&interior);
    // Sizes below 1 count as 1, which keeps the divisions below finite for an empty interior.
    const double w = std::max(1.0, grafviewaide_detail::Width(interior));
    const double h = std::max(1.0, grafviewaide_detail::Height(interior));
    // Works the opposite way to ZoomForRect: the smaller the rectangle, the lower the zoom. At
    // zoom 1, a 400 by 300 rectangle in an interior of 800 by 600 gives 0.5, provided the limits
    // below allow it.
    double result = FixedToDouble(zoom) *
                    std::max(grafviewaide_detail::Width(rect) / w, grafviewaide_detail::Height(rect) / h);
    result = std::clamp(result, FixedToDouble(kMinRelativeZoom), kMaxZoomFactor);
    if (centre)
        FixedRectCenter(rect, *centre);
    return DoubleToFixed(result);
}

void GrafViewAide::CentreSelectionOnPoint(Fixed x, Fixed y) {
    if (!view_)
        return;
    const FixedPoint p = ToLocal(x, y);
    try {
        FixedRect bounds{};
        if (view_->GetSelectionBounds(&bounds)) {
            FixedPoint centre{};
            FixedRectCenter(bounds, centre);
            // Moves the selection by the distance from its centre to the point: a centre at x 100
            // and a point at 130 move it 30 to the right.
            view_->NudgeSelection(p.x - centre.x, p.y - centre.y);
            RequestIdleUpdate();
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

void GrafViewAide::DropAtPoint(Fixed x, Fixed y, int16_t modifiers) {
    if (!view_)
        return;
    const FixedPoint p = ToLocal(x, y);
    try {
        // The drop highlight goes before the drop changes the document beneath it.
        view_->HighlightGone();
        view_->DropAtPoint(p, modifiers);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
    // Reached after a failed drop too, since the error is posted and not passed on.
    RequestIdleUpdate();
    view_->PrepareOffscreen();
}

// ---- Layers and buffers

void GrafViewAide::BeginLayer(int16_t layer) {
    GetCanvas();  // brings the buffers in step with a scroll or resize first
    // Layer 1 is the front buffer and layer 2 the back one. Any other number, or a missing buffer,
    // draws to the window.
    OffscreenCanvas* buffer = layer == 1 ? front_ : (layer == 2 ? back_ : nullptr);
    if ((flags_ & kFlagBuffered) && buffer) {
        PortPush();
        PortSetCanvas(buffer);
    } else {
        FocusDraw();
    }
    PortSyncClip();
    if (flags_ & kFlagDither)
        PortSetDither(true);
}

void GrafViewAide::EndLayer(int16_t layer) {
    // Must reach the same choice as BeginLayer in order to undo the right thing, so the buffers
    // must not be replaced between the two calls.
    OffscreenCanvas* buffer = layer == 1 ? front_ : (layer == 2 ? back_ : nullptr);
    if ((flags_ & kFlagBuffered) && buffer)
        PortPop();
    else
        Unfocus();
}

void GrafViewAide::CopyBuffer(OffscreenCanvas* source, MCanvas* target, const FixedRect& rect) {
    if (!source || !target)
        return;
    FixedPoint origin{}, scale{kFixedOne, kFixedOne};
    FixedRect frame{};
    source->GetMapping(&origin, &scale, &frame, nullptr);
    // The part of the document the buffer holds: its origin plus its pixel size divided by the
    // scale. An origin of 100, a width of 800 and a scale of 2 cover 100..500. What lies outside
    // is not copied, and the rest lands at the same document position in the target.
    const FixedRect coverage{origin.x, origin.y, origin.x + FixedDiv(frame.x1 - frame.x0, scale.x),
                             origin.y + FixedDiv(frame.y1 - frame.y0, scale.y)};
    FixedRect area;
    if (!RectIntersect(coverage, rect, &area))
        return;
    source->CopyTo(target, &area, FixedPoint{area.x0, area.y0}, 0);
}

// Restores an area of one layer from the layer beneath it: the window from the front buffer, the
// front from the back. The back buffer has nothing beneath it and is painted white. Without
// buffers the window itself is whitened, whatever the layer.
void GrafViewAide::RestoreLayerRect(int16_t layer, const FixedRect& rect) {
    if (RedrawLayers::IsEmptyArea(rect))
        return;
    GetCanvas();
    // Tested after GetCanvas, which can rebuild the buffers or lose them.
    const bool buffered = (flags_ & kFlagBuffered) && front_ && back_;
    auto whiten = [&](int16_t drawLayer) {
        BeginLayer(drawLayer);
        try {
            PortSetGray(65535);
            PortFillRect(rect);
        } catch (const ExceptionRec&) {
        }
        EndLayer(drawLayer);
    };
    if (!buffered) {
        whiten(0);
        return;
    }
    switch (layer) {
    case 0:
        // Names the base class so that the override's buffer check does not run again in the
        // middle of the copy.
        CopyBuffer(front_, MView::GetCanvas(), rect);
        break;
    case 1:
        CopyBuffer(back_, front_, rect);
        break;
    case 2:
        whiten(2);
        break;
    default:
        break;
    }
}

void GrafViewAide::CopyLayerUp(int16_t layer, const FixedRect& rect) {
    if (RedrawLayers::IsEmptyArea(rect) || !(flags_ & kFlagBuffered))
        return;
    GetCanvas();
    // The number names the layer copied from, unlike RestoreLayerRect, where it names the one
    // repaired. Layer 3 takes whichever offscreen canvas is current and copies it straight to the
    // window.
    switch (layer) {
    case 1:
        CopyBuffer(front_, MView::GetCanvas(), rect);
        break;
    case 2:
        CopyBuffer(back_, front_, rect);
        break;
    case 3:
        if (MCanvas* bound = PortGetCanvas(); bound && bound->IsKindOf(classid::kOffscreenCanvas))
            CopyBuffer(static_cast<OffscreenCanvas*>(bound), MView::GetCanvas(), rect);
        break;
    default:
        break;
    }
}

// Makes a new pair of buffers, or none, and then swaps it in for the old pair. copy carries the
// old pictures over, and force tries again after a failure. The result is true only when new
// buffers were made.
bool GrafViewAide::SetupBuffers(bool copy, bool force) {
    const bool wanted = GetPrefBool("BufferedDrawing");
    OffscreenCanvas* newFront = nullptr;
    OffscreenCanvas* newBack = nullptr;
    bool result = false;
    if (!wanted) {
        // There is nothing to take down, so the flags and the drawing environment stay as they
        // are.
        if (!back_)
            return false;
    } else if (force || !(flags_ & kFlagBufferFailed)) {
        ClipView* clip = GetClipView();
        MCanvas* like = clip ? clip->GetCanvas() : nullptr;
        try {
            // Raised inside the try, so a missing canvas ends in the same unbuffered state as a
            // failed allocation.
            if (!like)
                Raise(err::kFirstAllocFailure);
            newFront = static_cast<OffscreenCanvas*>(RetainObj(NewOffscreenLike(like)));
            newBack = static_cast<OffscreenCanvas*>(RetainObj(NewOffscreenLike(like)));
            if (copy) {
                if (front_)
                    front_->CopyTo(newFront, nullptr, FixedPoint{0, 0}, 0);
                if (back_)
                    back_->CopyTo(newBack, nullptr, FixedPoint{0, 0}, 0);
            }
            flags_ = (flags_ & ~kFlagBufferFailed) | kFlagBuffersNew;
            result = true;
        } catch (const ExceptionRec&) {
            // One new buffer may exist when the other fails. The old pair goes as well, so the
            // aide falls back to drawing straight to the window.
            ReleaseObj(std::exchange(newFront, nullptr));
            ReleaseObj(std::exchange(newBack, nullptr));
            ReleaseObj(std::exchange(front_, nullptr));
            ReleaseObj(std::exchange(back_, nullptr));
            // The error is posted for the first failure only. The flag is cleared by the next
            // success, after which a new failure is reported again.
            if (!(flags_ & kFlagBufferFailed))
                PostError(kErrNoBuffers, kNoBuffersContext, nullptr);
            flags_ |= kFlagBufferFailed;
            result = false;
        }
    }
    // Buffering needs both layers, so one alone does not count, and the clip view is told to
    // match.
    const bool both = newFront && newBack;
    flags_ = both ? (flags_ | kFlagBuffered) : (flags_ & ~kFlagBuffered);
    if (ClipView* clip = GetClipView())
        clip->SetUnbuffered(!both);
    // The members get their new values before the old buffers are released, so they do not point
    // at freed objects.
    OffscreenCanvas* oldFront = std::exchange(front_, newFront);
    OffscreenCanvas* oldBack = std::exchange(back_, newBack);
    ReleaseObj(std::exchange(env_, nullptr));
    ReleaseObj(oldFront);
    ReleaseObj(oldBack);
    return result;
}

// Returns true when the pixel sizes differ, which tells the caller to make new buffers; the
// mapping is then left alone. At equal size the picture is shifted to the canvas's origin and the
// mapping taken over.
bool GrafViewAide::SyncBuffer(MCanvas* clipCanvas, OffscreenCanvas* buffer) {
    using grafviewaide_detail::RoundPixels;
    FixedPoint canvasOrigin{}, canvasScale{kFixedOne, kFixedOne}, bufferOrigin{}, bufferScale{kFixedOne, kFixedOne};
    FixedRect canvasFrame{}, canvasVisible{}, bufferFrame{};
    clipCanvas->GetMapping(&canvasOrigin, &canvasScale, &canvasFrame, &canvasVisible);
    buffer->GetMapping(&bufferOrigin, &bufferScale, &bufferFrame, nullptr);
    // Compared in whole pixels, so a difference that rounds away does not cost new buffers.
    if (RoundPixels(canvasFrame.x1 - canvasFrame.x0) != RoundPixels(bufferFrame.x1 - bufferFrame.x0) ||
        RoundPixels(canvasFrame.y1 - canvasFrame.y0) != RoundPixels(bufferFrame.y1 - bufferFrame.y0))
        return true;
    if (!(canvasOrigin == bufferOrigin)) {
        // An origin 10 units further right at scale 2 moves the picture 20 pixels left. The sign
        // for y is the other way round because document y runs up while pixel rows run down.
        const int32_t dx = -RoundPixels(FixedMul(canvasOrigin.x - bufferOrigin.x, canvasScale.x));
        const int32_t dy = RoundPixels(FixedMul(canvasOrigin.y - bufferOrigin.y, canvasScale.y));
        if (plat::DC* dc = buffer->GetHDC()) {
            PortPush();
            PortSetCanvas(buffer);
            const plat::Rect all{0, 0, buffer->GetBitmap().width(), buffer->GetBitmap().height()};
            dc->scroll(dx, dy, &all, &all);
            PortPop();
        }
    }
    // Done after the scroll, which needed the old origin. The next call then finds both mappings
    // equal.
    buffer->SetMapping(canvasOrigin.x, canvasOrigin.y, canvasScale.x, canvasScale.y, canvasFrame, canvasVisible);
    return false;
}

MCanvas* GrafViewAide::GetCanvas() {
    // Read before the base call, which may bring the mapping up to date and clear the flag.
    const bool changed = (GetFlags() & kMappingStale) != 0;
    MCanvas* canvas = MView::GetCanvas();
    if (!front_ || !back_ || !changed)
        return canvas;
    ClipView* clip = GetClipView();
    MCanvas* clipCanvas = clip ? clip->GetCanvas() : nullptr;
    if (!clipCanvas)
        return canvas;
    FixedRect frame{};
    clipCanvas->GetMapping(nullptr, nullptr, &frame, nullptr);
    // The product is formed in 64 bits, so large frames do not overflow it.
    const int64_t area = static_cast<int64_t>(grafviewaide_detail::RoundPixels(frame.x1 - frame.x0)) *
                         grafviewaide_detail::RoundPixels(frame.y1 - frame.y0);
    const int64_t lastArea = static_cast<int64_t>(grafviewaide_detail::RoundPixels(lastWidth_)) *
                             grafviewaide_detail::RoundPixels(lastHeight_);
    // kFlagSizeKnown keeps the first pass from comparing with a size that has not been recorded
    // yet.
    const bool shrank = (flags_ & kFlagSizeKnown) && area < lastArea;
    // Each result is stored first, so that both buffers are brought in step. Joining the calls
    // with || would skip the second whenever the first returned true.
    const bool frontDiffers = SyncBuffer(clipCanvas, front_);
    const bool backDiffers = SyncBuffer(clipCanvas, back_);
    // The old pictures are copied into the new buffers, which gives them content until the view is
    // drawn again.
    if (frontDiffers || backDiffers || shrank)
        SetupBuffers(true, shrank);
    lastWidth_ = frame.x1 - frame.x0;
    lastHeight_ = frame.y1 - frame.y0;
    flags_ |= kFlagSizeKnown;
    if (view_)
        view_->RequestIdleRefresh();
    return canvas;
}

IW_REGISTER_CLASS(GrafViewAide);

}  // namespace iw
