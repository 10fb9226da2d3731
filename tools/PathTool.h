#pragma once
// PathTool: the engine of the point-placing tools (the point tool here, the
// Bezier pen in BezierTool.h). A click starts a path, adds a point to the
// end of the selected path, closes it, joins it to another open path end to
// end, inserts a point into a segment, deletes a point or retracts handles,
// and the drag that follows moves what the click picked. While the pointer
// hovers, the tool classifies what a click would do there (the hover mode)
// and shows that mode's cursor.
//
// Every edit is made on a working copy and committed at the release as one
// command named by an item of the command-name list; nothing in the
// document changes before. A click that only picks another point of the
// selected path changes the selection marks without an undo step.

#include <array>
#include <cstdint>

#include "Core/Db/Path.h"
#include "Core/Props/ElementTypes.h"
#include "tools/Tool.h"

namespace iw {

class Element;

// The hover modes, which are also the indexes of the tool's cursors.
enum PenMode : int16_t {
    kPenModeContinue = 0,   // "Pen": add a point to the selected path
    kPenModeContinueOther = 1,  // "PenContinuePath": continue the path under the pointer
    kPenModeJoin = 2,       // "PenMergePaths"
    kPenModeStart = 3,      // "PenStartPath"
    kPenModeInsert = 4,     // "PenInsertPoint"
    kPenModeSelect = 5,     // "PenSelectPoint" (never chosen by the hover)
    kPenModeRetract = 6,    // "PenRetractBcp"
    kPenModeDelete = 7,     // "PenDeletePoint"
    kPenModeClose = 8,      // "PenClosePath"
    kPenModeEditHandle = 9, // "PenEditBcp" (the Bezier pen while dragging)
};
inline constexpr int kPenCursorCount = 10;

// The command names of the pen tools (items of the command-name list).
inline constexpr int32_t kPenNewPathItem = 4;
inline constexpr int32_t kPenAddPointItem = 5;
inline constexpr int32_t kPenInsertPointItem = 6;
inline constexpr int32_t kPenPickPointItem = 7;
inline constexpr int32_t kPenJoinItem = 37;
inline constexpr int32_t kPenDeletePointItem = 38;
inline constexpr int32_t kPenRetractItem = 44;

// Modifier bits the pen tools test (the tracking flag word).
inline constexpr int32_t kPenModAltRetract = 0x00000100;  // Alt: the continued end's handle retracts
inline constexpr int32_t kPenModAltNoRight = 0x00020000;  // Alt without the right button
inline constexpr int32_t kPenModAltRight = 0x00040000;    // Alt with the right button

class PathTool : public Tool {
    IW_OBJECT_CLASS(PathTool, classid::kPathTool)
    IW_CLONEABLE(PathTool)
public:
    // What a hit test found for one path: the selected path, or the path
    // under the pointer.
    struct HoverRecord {
        OPtr<Path> element;
        PathPoint first{};
        PathPoint last{};
        PathPoint under{};
        Fixed detail = 0;        // the curve parameter of a segment hit
        int32_t code = 0;        // the hit code
        int16_t count = 0;       // points of the path
        int16_t index = -1;      // the point (or segment start) under the pointer
        bool selected = false;   // whether that point is selected
        bool onPoint = false;    // the hit lies on a point, not on a segment
    };

    PathTool() = default;
    ~PathTool() override;

    // Loads the ten cursors, makes "Pen" the default cursor and the hover
    // mode 0.
    Object* Init(int32_t classId) override;

    // The press: snapped; a double click deselects the points of every
    // selected element and tracks nothing (answers null); otherwise the
    // click is decided (BeginEdit) and the Shift constraint applied.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    void TrackCleanup() override;
    // The commit (see the file comment).
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void ModifiersChanged() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The drag of the tracked part of the working copy, moved by the drag.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // The base hover (snap cursors), then the hover mode at the unsnapped
    // pointer.
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    // The current point, and while tracking the current point against the
    // reference point.
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // The kind of point a click makes for the modifier word: 0 corner,
    // 1 tangent, 2 smooth (automatic handles), 3 a corner whose outgoing
    // handle the drag pulls out.
    virtual int16_t NewPointKind(int32_t modifiers);

    // Fills both hover records for the point, picks the hover mode and
    // shows its cursor.
    void UpdateHoverMode(DocMan* doc, FixedPoint point);
    // Fills one record: the selection's only element (selectedOnly), else
    // the path the document finds under the point outside the selection.
    void HitPath(DocMan* doc, FixedPoint point, bool selectedOnly, HoverRecord* record);
    // Decides at the press what the click does and prepares the working
    // copy (or a new path).
    void BeginEdit(DocMan* doc, FixedPoint point);
    // The retract (6), delete (7) and join (2) actions of the hover mode,
    // and the continue click (1) without a target; only joining acts at the
    // press. Answers whether it acted.
    bool ApplyClickAction(FixedPoint point, bool atMouseDown);
    // Shift holds the current point to the reference point, once skipped
    // after a Shift hover over a join or insert spot.
    void ConstrainToAnchor();
    // A text's path edited: the selection moves from the text block to the
    // path with the points selected in the working copy.
    void SyncTextPathSelection(DocMan* doc);

    int16_t GetHoverMode() const { return mode_; }
    MCursor* GetModeCursor(int16_t mode) const;
    Path* GetTarget() const { return target_.get(); }
    Path* GetWorkingCopy() const { return work_.get(); }
    Path* GetSecondPath() const { return second_.get(); }
    int32_t GetTrackedPart() const { return part_; }
    FixedPoint GetReferencePoint() const { return reference_; }
    int32_t GetCommandItem() const { return commandItem_; }
    bool GetChanged() const { return changed_; }
    bool GetMoved() const { return moved_; }
    const HoverRecord& GetSelectedRecord() const { return selected_; }
    const HoverRecord& GetUnderRecord() const { return under_; }

protected:
    PathTool(const PathTool& other) = default;
    // The translation from the press to the point, in the working copy's
    // own space.
    TransformRecord DragTransform(FixedPoint to) const;
    // The release's commit: an exchange of contents when nothing changed,
    // else the replacement (with the joined path's partner deleted) or the
    // new path, then the hover mode at the current point.
    void Commit(DocMan* doc);
    void DropTrackObjects();
    void SetMode(int16_t mode);

    OPtr<Path> target_;
    OPtr<Path> work_;
    OPtr<Path> second_;
    FixedPoint reference_{};
    int32_t part_ = 0;
    int32_t commandItem_ = kPenNewPathItem;
    std::array<OPtr<MCursor>, kPenCursorCount> cursors_{};
    int16_t mode_ = kPenModeContinue;
    bool changed_ = false;
    bool skipConstraint_ = false;
    bool moved_ = false;
    HoverRecord selected_;
    HoverRecord under_;
};

}  // namespace iw
