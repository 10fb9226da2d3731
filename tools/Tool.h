#pragma once
// Tool: the contract between an interactive tool of the document window and
// the view that drives it. The view owns the sequence (press, motions,
// release, keys, hover, idle; GrafViewDispatch.cpp); the tool owns the
// geometry and the commit. A tool is a manager on the application board, so
// it reads preferences and publishes board keys ("ActiveTool" when its
// cursor changes). Tools are long-lived: each tool of the toolbox is one
// shared instance, and a tool may hand the rest of a drag to a second tool
// (TrackBegin answers that tool, which gets the state through CopyState and
// TakeOverTrack).
//
// Points are document coordinates in 16.16 fixed point. The modifier words
// are the tracking flag words of GetTrackModifiers (TrackModifiers.h); the
// bits with a fixed meaning are named below.
//
// The view's feedback drawing reaches the tool through TrackFeedback (the
// view's side of DrawFeedback and FeedbackFlags), so that the view draws
// the feedback of any tool without knowing the tools' classes.

#include <cstdint>
#include <new>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Props/VeltoManager.h"
#include "Win/View/ToolSource.h"
#include "Win/View/TrackFeedback.h"

namespace plat {
class Module;
}

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;
class MCursor;
class RulerMgr;
class TrkDisp;

// Bits of the tracking flag word with a fixed meaning across the tools.
inline constexpr int32_t kToolModConstrain = 0x00000008;     // Shift: square or circle
inline constexpr int32_t kToolModFromCentre = 0x00000010;    // Alt: draw from the centre, alternative cursor
inline constexpr int32_t kToolModSubselect = 0x00000004;     // Alt with the temporary pointer
inline constexpr int32_t kToolModPointer = 0x00000040;       // Ctrl or the right button: temporary pointer
inline constexpr int32_t kToolModZoomOut = 0x00000080;       // Alt: the zoom tool zooms out
inline constexpr int32_t kToolModZoomStep = 0x00000200;      // Shift: the zoom tool steps by a percentage
inline constexpr int32_t kToolModZoom = 0x00010000;          // Ctrl+Space or the right button: temporary zoom
inline constexpr int32_t kToolModHand = 0x10000000;          // Space: temporary hand
inline constexpr int32_t kToolModRightZoom = 0x40000000;     // the right button as zoom

// Snap request words of DocMan::SnapPoint that the tools pass.
inline constexpr int32_t kSnapGrid = 0x01;
inline constexpr int32_t kSnapGuides = 0x02;
inline constexpr int32_t kSnapPoints = 0x04;
inline constexpr int32_t kSnapSound = 0x08;
inline constexpr int32_t kSnapSecondSound = 0x10;
inline constexpr int32_t kSnapGridAlways = 0x20;
inline constexpr int32_t kSnapForgetTarget = 0x40;
inline constexpr int32_t kSnapKeepPage = 0x80;
inline constexpr int32_t kSnapHover = 0x57;
inline constexpr int32_t kSnapShapeTools = 0x4F;
inline constexpr int32_t kSnapPointerTools = 0x4C;
inline constexpr int32_t kSnapGuideTools = 0x4D;

// Automatic scrolling while a tool tracks (AutoScrollMode).
inline constexpr int16_t kAutoScrollNone = 0, kAutoScrollOutside = 1, kAutoScrollEdgeBand = 2;

// The low 16 bits of a press's click info: the click count (1 to 3).
inline int16_t ClickCount(int32_t clickInfo) {
    return static_cast<int16_t>(clickInfo & 0xFFFF);
}

class Tool : public VeltoManager, public TrackFeedback {
    IW_OBJECT_CLASS(Tool, classid::kTool)
    IW_CLONEABLE(Tool)
public:
    // Tracking states: begun (TrackBegin), moving (every TrackMove), ended
    // (TrackEnd), hovering (Hover).
    enum TrackState : int16_t { kBegun = 0, kMoving = 1, kEnded = 2, kHovering = 3 };

    Tool() = default;
    // Releases the three cursors.
    ~Tool() override;
    Tool& operator=(const Tool&) = delete;

    // A tool has no inspector page.
    int32_t GetInspectorPage() const { return 0; }

    // --- The protocol, in slot order, with the behaviour of the base.
    // Marks the current point in the window's rulers (null: nothing).
    virtual void ShowRulerPosition(RulerMgr* rulers, int16_t mode);
    // Copies the points, state, both modifier words, pixel size, both
    // distances and the view's draw flags from the source (a tool handing
    // over its track).
    virtual void CopyState(const Tool* source);
    // The press at (x, y): reads the modifier word, "SnapDistance" and
    // "PickDistance" (default 3), the view's pixel size and draw flags;
    // state := begun, the three points := (x, y), both modifier words := the
    // word; ends in-place text editing in the view unless the tool is a
    // text, zoom, ruler, place, plug-in or hand tool. Answers the tool that
    // tracks the rest of the drag: this one.
    virtual Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view);
    // Called on a tool that receives tracking from another, after its
    // CopyState; nothing here.
    virtual void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view);
    // Whether the tool draws rubber-band shapes; false.
    virtual bool DrawsFeedback();
    // With "DoSmartCursors" off the default cursor; otherwise the track
    // cursor when set, else the hover cursor when set, else the default.
    virtual MCursor* GetCursor();
    // Releases what one track made; nothing here.
    virtual void TrackCleanup();
    // The tool's options dialog (double click in the toolbox); none here.
    virtual void ShowOptions();
    // The release with commit: state := ended and the toolbar's status text
    // cleared. Subclasses make or change elements and commit a command.
    virtual void TrackEnd(DocMan* doc, GrafView* view);
    // A key while the tool tracks; false (not taken).
    virtual bool KeyHook(int32_t key, DocMan* doc);
    // The modifier keys changed; nothing here.
    virtual void ModifiersChanged();
    // A motion while tracking: previous point := current, state := moving,
    // current := (x, y), previous modifiers := modifiers := the new word,
    // which it answers.
    virtual int32_t TrackMove(Fixed x, Fixed y, DocMan* doc);
    // The tool that becomes current when the track ends; null (the
    // application then restores the tool chosen before).
    virtual Object* NextTool();
    // A motion with tablet pressure; nothing here.
    virtual void TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc);
    // Retains the new default cursor and releases the old one.
    virtual void SetDefaultCursor(MCursor* cursor);
    // With "DoSmartCursors" on: retains the new hover cursor, republishes
    // "ActiveTool" when it changed, releases the old one.
    virtual void SetHoverCursor(MCursor* cursor);
    // Whether a press makes the page under the point active (when
    // "ToolsSetActivePage" is on); true.
    virtual bool ClickSetsActivePage();
    // The view's idle step while the tool is current; nothing here.
    virtual void Idle();
    // Draws the tool's feedback in the environment; nothing here.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // How the feedback is drawn and taken off (kFeedback* of
    // TrackFeedback.h); 2 (inverted).
    int32_t FeedbackFlags(DrawEnvZero* env) override;
    // Motion without a button: the hover cursor cleared, the point snapped
    // (request 0x57, which may set a snap cursor), the three points := the
    // snapped point, state := hovering, modifiers re-read.
    virtual void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env);
    // kAutoScrollOutside.
    virtual int16_t AutoScrollMode();
    // Whether a drag that leaves the window becomes a drag and drop; false.
    virtual bool CanDragOut();
    // Whether Hover gets a drawing environment; false.
    virtual bool WantsHoverFeedback();
    // Whether motions come with tablet pressure; false.
    virtual bool WantsPressure();
    // Shows the current point in the tracking display (null: nothing).
    virtual void UpdateTrackDisplay(TrkDisp* display, int16_t mode);
    // The menu command that selects the tool (0 for none).
    virtual int32_t GetToolCmdId();
    // The context menu's command (0: none) and whether the tool has one.
    virtual int32_t DoContextMenu();
    virtual bool HasContextMenu();

    // --- Cursors
    // With "DoSmartCursors" off does nothing and answers false; otherwise
    // retains the new track cursor, republishes "ActiveTool" when it
    // changed, releases the old one, and answers true.
    bool SetTrackCursor(MCursor* cursor);
    // Store a new cursor (retained) and hand the previous one to the caller,
    // who releases it.
    MCursor* ExchangeDefaultCursor(MCursor* cursor);
    MCursor* ExchangeHoverCursor(MCursor* cursor);
    MCursor* ExchangeTrackCursor(MCursor* cursor);
    MCursor* GetDefaultCursor() const { return defaultCursor_; }
    MCursor* GetHoverCursor() const { return hoverCursor_; }
    MCursor* GetTrackCursor() const { return trackCursor_; }

    // --- The recorded track
    FixedPoint GetStartPoint() const { return start_; }
    FixedPoint GetPreviousPoint() const { return previous_; }
    FixedPoint GetCurrentPoint() const { return current_; }
    int16_t GetTrackState() const { return state_; }
    int32_t GetModifiers() const { return modifiers_; }
    int32_t GetPreviousModifiers() const { return prevModifiers_; }
    Fixed GetPixelSize() const { return pixelSize_; }
    int16_t GetSnapDistance() const { return snapDistance_; }
    int16_t GetPickDistance() const { return pickDistance_; }
    int16_t GetViewDrawFlags() const { return viewDrawFlags_; }
    // The distances in document units: distance times the pixel size.
    Fixed SnapTolerance() const { return pixelSize_ * snapDistance_; }
    Fixed PickTolerance() const { return pixelSize_ * pickDistance_; }

protected:
    // A copy shares the cursors (retained) and the recorded track.
    Tool(const Tool& other);
    // Publishes the tool as "ActiveTool" so that the view shows its new
    // cursor.
    void RepublishActiveTool();

    MCursor* defaultCursor_ = nullptr;  // retained
    MCursor* hoverCursor_ = nullptr;    // retained; may be null
    MCursor* trackCursor_ = nullptr;    // retained; may be null
    FixedPoint start_{};
    FixedPoint previous_{};
    FixedPoint current_{};
    int16_t state_ = kEnded;
    int32_t modifiers_ = 0;
    int32_t prevModifiers_ = 0;
    Fixed pixelSize_ = kFixedOne;
    int16_t snapDistance_ = 3;
    int16_t pickDistance_ = 3;
    int16_t viewDrawFlags_ = 0;
};

// A snap cursor of DocMan::SnapPoint ("snaphoriz", "snapvert", "snappoint",
// "snapobj") as the hover cursor of the application's "ActiveTool"; false
// (nothing set) for another name, without an active tool and while the
// active tool is the page tool.
bool ShowSnapCursorOnActiveTool(const char* name);

// The seven track keys of the application board chain, interned once.
struct TrackKeys {
    Object* setup;
    Object* begin;
    Object* movedSetup;
    Object* moved;
    Object* updateInfo;
    Object* endSetup;
    Object* end;
};
const TrackKeys& GetTrackKeys();

// A new tool object of class T; -108 when memory runs out.
template <class T>
T* NewToolObject() {
    try {
        return new T();
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

// A named cursor loaded for a tool. Loading a cursor shows it in an active
// document window; the cursor shown stays what it was until the tool is used.
MCursor* LoadToolCursorQuietly(const char* name);
// The same with a cursor of another module (a plug-in library's).
MCursor* LoadToolCursorQuietlyFrom(const plat::Module* module, const char* name);

}  // namespace iw
