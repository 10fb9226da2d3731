#pragma once
// The Bezier pen: the pen engine (PathTool), whose drag after a click
// shapes the handles of the point the click placed or picked. The opposite
// handle mirrors the dragged one (a new point: the same length; an
// existing point: its own length kept); Alt moves the dragged handle alone
// (a corner), releasing Alt brings the other back into line; Ctrl moves the
// point with both handles; Alt with the right button lays the handle along
// the direction in which the path arrives.

#include "tools/PathTool.h"

namespace iw {

// The handle vector is halved until each component lies in this bound, so
// that its length stays within 16.16.
inline constexpr Fixed kBezierHandleBound = 23169 * kFixedOne;

// Modifier bits of the handle drag.
inline constexpr int32_t kBezierModMovePoint = 0x00001000;  // Ctrl
inline constexpr int32_t kBezierModOneHandle = 0x00002000;  // Alt

class BezierTool : public PathTool {
    IW_OBJECT_CLASS(BezierTool, classid::kBezierTool)
    IW_CLONEABLE(BezierTool)
public:
    BezierTool() = default;
    // The pen's initialisation with "Pen" as the default cursor;
    // initialising a second Bezier tool answers the shared one.
    Object* Init(int32_t classId) override;
    // The pen's press; then a Shift click moves the new point onto the
    // constrained position and the tracked point's anchor and handles are
    // taken (document space).
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // Writes the shaped point when the pointer moved, else runs the click
    // action of the hover mode; then the pen's commit.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // Unsnapped; Shift constrains around the reference point; the handles
    // follow; a retract or delete click that moves edits handles instead.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The tracked point written into the working copy with its two
    // segments and handle lines drawn.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 3; }
    bool WantsHoverFeedback() override { return true; }
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 628; }
    // 1 with Alt and the right button, else 3.
    int16_t NewPointKind(int32_t modifiers) override;

    // The handles for the pointer under the modifier word (see the file
    // comment); only when forced or once the pointer moved.
    void UpdateHandles(bool force);

    FixedPoint GetAnchor() const { return anchor_; }
    FixedPoint GetInHandle() const { return in_; }
    FixedPoint GetOutHandle() const { return out_; }
    int16_t GetPointTypeToWrite() const { return typeToWrite_; }

protected:
    BezierTool(const BezierTool& other) = default;

private:
    // The tracked point in the working copy's own space.
    PathPoint OwnSpacePoint() const;

    FixedPoint anchor_{};
    FixedPoint in_{};
    FixedPoint out_{};
    int16_t typeToWrite_ = 0;
    FixedPoint referenceAtDown_{};
    bool singleHandle_ = false;
};

// The shared Bezier tool, made and initialised on first use; -108 when it
// cannot be made.
BezierTool* GetBezierTool();

}  // namespace iw
