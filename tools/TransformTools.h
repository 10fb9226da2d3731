#pragma once
// The rotate, scale, reflect and skew tools: a drag in a document view
// transforms the selected elements about a centre (the press point, or with
// Ctrl and Shift the centre of the selection's bounds). TransformTool holds
// the tracking that the four share: the unlocked copy of the selection taken
// at the press, the preview armed by holding still for the double-click
// time (at most "PreviewDragLimit" elements drawn in full), Alt quick copy
// ("EnableQuickCopy"), the outline or full feedback and the one named
// command at the release. The subclasses build the matrix from the drag,
// constrain it with Shift, draw their axis and publish their values on the
// Xform board keys, which the transform panel's pages show.
//
// Matrices are built about the centre c as T(-c), then the tool's linear
// map, then T(c); a point is mapped by the first matrix first. y grows
// upwards, so a drag straight up from the centre is a turn of +90 degrees.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Object.h"
#include "tools/Tool.h"

namespace iw {

class MCursor;
class MList;
class MName;
struct TransformRecord;

// The command names of the tools (items of the command-name list). The
// skew has its own item at the end of the list: item 30 ("Move") names the
// nudge, and its name stays what stored commands and the Undo menu show.
inline constexpr int32_t kRotateCommandItem = 8, kScaleCommandItem = 9, kReflectCommandItem = 10,
                         kSkewCommandItem = 118;
// The transform panel's pages the tools open (ShowTransformPanel kinds).
inline constexpr int32_t kXformPageRotate = 1, kXformPageReflect = 2, kXformPageScale = 3, kXformPageSkew = 4;
// Class ids of the transform panel's pages.
inline constexpr int32_t kReflectPanelId = 352, kRotatePanelId = 355, kScalePanelId = 365, kSkewPanelId = 375;

// Bits of the modifier word the transform tools test.
inline constexpr int32_t kXformModCentreOfBounds = 0x00800000;  // Ctrl and Shift
inline constexpr int32_t kXformModAltClick = 0x8000;            // Alt: the release opens the panel
inline constexpr int32_t kXformModAltRole = 0x1000000;          // Alt held: released, it toggles the preview

// The smallest size a scale factor of a drag keeps (1/65536): a factor of
// zero would flatten the selection into a line and leave a matrix without
// inverse. The sign is kept; zero becomes +1/65536.
Fixed KeepScaleFactor(Fixed factor);

// The matrix `linear` applied about the centre: T(-c), linear, T(c).
FixedMatrix MatrixAboutCentre(const FixedMatrix& linear, FixedPoint centre);

// Shows a page of the transform panel (1 rotate, 2 reflect, 3 scale, 4
// skew), its window deferred to the page (MarkSwitchPanelDeferred);
// another kind does nothing.
void ShowTransformPanelFor(int32_t kind);
// The name the tools' own code uses.
inline void ShowTransformPanel(int32_t kind) { ShowTransformPanelFor(kind); }

// The transform panel's window is made at the first page shown rather than
// when the panel starts: the tools mark this before they open a page (from
// their options, or from an Alt-click in the view). Nothing while the
// window exists. The panel notes its window (NoteSwitchPanelWindow) and
// takes the flag as it makes the window (TakeSwitchPanelDeferred answers
// and clears it).
void MarkSwitchPanelDeferred();
bool IsSwitchPanelDeferred();
bool TakeSwitchPanelDeferred();
void NoteSwitchPanelWindow(bool exists);

// Transformed duplicates of the unlocked selection as one command named by
// name; the document's transform centre becomes centreAfter (when given).
// Does nothing without a selection.
void DuplicateTransformSelection(DocMan* doc, MName* name, const TransformRecord& record,
                                 const FixedPoint* centreBefore, const FixedPoint* centreAfter, bool select);

class TransformTool : public Tool {
    IW_OBJECT_CLASS(TransformTool, classid::kTransformTool)
    IW_CLONEABLE(TransformTool)
public:
    // Phases of a drag: pressed and not yet moved, preview armed, dragging.
    enum Phase : int16_t { kPressed = 0, kPreviewArmed = 1, kDragging = 2 };

    TransformTool() = default;
    ~TransformTool() override;

    // Loads "move", "star" and "copyxform"; "star" becomes the default.
    Object* Init(int32_t classId) override;
    // Copies the matrix; options 1 with "TransformFills", 4 with
    // "TransformContents".
    void FillXformOptions(void* record) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // Lets go of the elements.
    void TrackCleanup() override;
    // Commits the transform (or a transformed copy with quick copy), or
    // after an Alt click publishes the values and opens the page.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // Holding still for the double-click time arms the preview for a
    // selection of 1 to "PreviewDragLimit" elements.
    void Idle() override;
    bool DrawsFeedback() override { return true; }
    // The elements under the matrix, last to first, as outlines or (with
    // the preview) in full.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int16_t AutoScrollMode() override { return kAutoScrollNone; }

    // The tool's matrix of the current drag from the centre, start and
    // current points; nothing here.
    virtual void BuildMatrix() {}
    virtual void OpenTransformPanel() {}
    // Publishes "XformCenter" and the tool's own key; nothing here.
    virtual void PublishValues() {}
    virtual MName* GetCommandName() { return nullptr; }

    const FixedMatrix& GetMatrix() const { return matrix_; }
    FixedPoint GetCentre() const { return centre_; }
    MList* GetElements() const { return elements_.get(); }
    bool IsPreview() const { return preview_; }
    bool IsQuickCopy() const { return quickCopy_; }
    int16_t GetPhase() const { return phase_; }

protected:
    TransformTool(const TransformTool& other);
    // Publishes "XformCenter" := the centre.
    void PublishCentre();
    // The raw Alt key is down and "EnableQuickCopy" is on.
    static bool QuickCopyWanted();

    FixedMatrix matrix_ = kIdentityMatrix;
    OPtr<MList> elements_;
    FixedPoint centre_{};
    bool preview_ = false;
    MCursor* moveCursor_ = nullptr;  // retained
    MCursor* starCursor_ = nullptr;  // retained
    int16_t phase_ = kPressed;
    GrafView* view_ = nullptr;  // not retained; only during a drag
    int32_t altSeen_ = 0;
    bool quickCopy_ = false;
    bool leftStart_ = false;  // the pointer left the start point during this drag
    MCursor* copyCursor_ = nullptr;  // retained
};

class RotateTool : public TransformTool {
    IW_OBJECT_CLASS(RotateTool, classid::kRotateTool)
    IW_CLONEABLE(RotateTool)
public:
    RotateTool() = default;
    Object* Init(int32_t classId) override;
    void ShowOptions() override;
    // With Shift the turn from the start direction snaps to 45 degrees.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // Also the line from the centre towards the pointer.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 633; }
    // Turn by angle(p - c) - angle(s - c) (without the second term when the
    // press is the centre).
    void BuildMatrix() override;
    void OpenTransformPanel() override;
    // "XformRotate" := angle(p - c).
    void PublishValues() override;
    MName* GetCommandName() override;
    // The turn of the current drag in 16.16 degrees.
    Fixed GetAngle() const;

protected:
    RotateTool(const RotateTool& other) = default;
};

class ScaleTool : public TransformTool {
    IW_OBJECT_CLASS(ScaleTool, classid::kScaleTool)
    IW_CLONEABLE(ScaleTool)
public:
    ScaleTool() = default;
    Object* Init(int32_t classId) override;
    // Also option 2 with "TransformLines".
    void FillXformOptions(void* record) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void ShowOptions() override;
    // With Shift both factors follow the dominant direction of the drag.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 635; }
    // One unit of drag (one device pixel when zoomed in beyond 100 %) is
    // one percent; factors kept at 1/65536 or more in size.
    void BuildMatrix() override;
    void OpenTransformPanel() override;
    void PublishValues() override;
    MName* GetCommandName() override;
    Fixed GetScaleX() const { return sx_; }
    Fixed GetScaleY() const { return sy_; }

protected:
    ScaleTool(const ScaleTool& other) = default;

private:
    Fixed sx_ = kFixedOne;
    Fixed sy_ = kFixedOne;
};

class ReflectTool : public TransformTool {
    IW_OBJECT_CLASS(ReflectTool, classid::kReflectTool)
    IW_CLONEABLE(ReflectTool)
public:
    ReflectTool() = default;
    Object* Init(int32_t classId) override;
    // A press without Alt on the centre readies the reflection across the
    // vertical line through it, so that a click reflects.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void ShowOptions() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // Also the axis through the centre across the visible area.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 634; }
    // Reflection across the line through c at angle(p - c) (90 degrees when
    // p is c).
    void BuildMatrix() override;
    void OpenTransformPanel() override;
    void PublishValues() override;
    MName* GetCommandName() override;
    Fixed GetAxisAngle() const;

protected:
    ReflectTool(const ReflectTool& other) = default;
};

class SkewTool : public TransformTool {
    IW_OBJECT_CLASS(SkewTool, classid::kSkewTool)
    IW_CLONEABLE(SkewTool)
public:
    SkewTool() = default;
    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void ShowOptions() override;
    // With Shift only the dominant direction skews.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 636; }
    // kx = dx / 100, ky = dy / 100 (the drag in device pixels when zoomed
    // in beyond 100 %).
    void BuildMatrix() override;
    void OpenTransformPanel() override;
    // "XformSkew" := the drag in document units / 100.
    void PublishValues() override;
    MName* GetCommandName() override;
    Fixed GetSkewX() const { return kx_; }
    Fixed GetSkewY() const { return ky_; }

protected:
    SkewTool(const SkewTool& other) = default;

private:
    Fixed kx_ = 0;
    Fixed ky_ = 0;
};

// The shared tools, made and initialised on first use; -108 when they
// cannot be made (an initialisation error is raised again after the new
// tool is released).
RotateTool* GetRotateTool();
ScaleTool* GetScaleTool();
ReflectTool* GetReflectTool();
SkewTool* GetSkewTool();

}  // namespace iw
