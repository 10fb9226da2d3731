#pragma once
// The rectangle and ellipse tools: a shape drawn by dragging a box. RLTool
// holds what both share: the drag points snapped (request 0x4F), the box
// rotated by the document's constrain angle about the press, Shift for a
// square, Alt for a box drawn from its centre (with the "drawcenter"
// cursor), the inverted rubber band and the tracking display. RectTool and
// OvalTool add the outline of the band and the element made at the
// release, which is one undoable command of the document: nothing in the
// document changes before the release, and a release without motion makes
// nothing.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "tools/Tool.h"

namespace iw {

class Element;

// The command names of the two tools (items of the command-name list).
inline constexpr int32_t kRectangleCommandItem = 2;
inline constexpr int32_t kEllipseCommandItem = 3;

class RLTool : public Tool {
    IW_OBJECT_CLASS(RLTool, classid::kRLTool)
    IW_CLONEABLE(RLTool)
public:
    RLTool() = default;
    ~RLTool() override;

    // Loads the cursors: "cross" the default, "drawcenter" the track cursor
    // while Alt is held.
    Object* Init(int32_t classId) override;

    // Draws the outline of the shape for the box into the environment;
    // nothing here.
    virtual void DrawShape(int32_t unused, const FixedRect& box, DrawEnvZero* env, Fixed scale);

    // The press: snapped, recorded, the page under it made current, the
    // constrain rotation about it taken from "ConstrainAngle".
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    void ModifiersChanged() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The band: the box in the constrain rotation.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    // The current point; while dragging the box's corner on the pointer's
    // side with the box's width and height.
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // The box of the track in the unrotated frame: the three points mapped
    // through the inverse constrain rotation, then constrained (Shift a
    // square of the larger extent keeping the drag's direction, Alt the
    // press as centre), each side at least 1/256.
    FixedRect ComputeBox() const;
    const FixedMatrix& GetConstrainMatrix() const { return constrain_; }
    const FixedMatrix& GetInverseConstrainMatrix() const { return inverse_; }

protected:
    RLTool(const RLTool& other);
    // The release of RectTool and OvalTool: when the pointer moved off the
    // press, the element the shape makes for the box gets the document's
    // default attributes and the constrain rotation and goes into the
    // document's default container as one command named by the item.
    void CommitShape(DocMan* doc, int32_t commandItem);
    // The new element for the box (attached to the container, not in it).
    virtual Element* MakeShape(const FixedRect& box, Object* container);
    // "drawcenter" while the modifier word has Alt, else none.
    void UpdateTrackCursor();

private:
    FixedMatrix constrain_ = kIdentityMatrix;
    FixedMatrix inverse_ = kIdentityMatrix;
    MCursor* normalCursor_ = nullptr;  // always null: the default cursor shows
    MCursor* centreCursor_ = nullptr;  // retained
};

class RectTool : public RLTool {
    IW_OBJECT_CLASS(RectTool, classid::kRectTool)
    IW_CLONEABLE(RectTool)
public:
    RectTool() = default;
    // The rectangle dialog ("RectangleCornerRoundness").
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // A solid inverted frame with the corner radius of
    // "RectangleCornerRoundness".
    void DrawShape(int32_t unused, const FixedRect& box, DrawEnvZero* env, Fixed scale) override;
    int32_t GetToolCmdId() override { return 623; }

protected:
    Element* MakeShape(const FixedRect& box, Object* container) override;
};

class OvalTool : public RLTool {
    IW_OBJECT_CLASS(OvalTool, classid::kOvalTool)
    IW_CLONEABLE(OvalTool)
public:
    OvalTool() = default;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // The inverted oval with its centre mark.
    void DrawShape(int32_t unused, const FixedRect& box, DrawEnvZero* env, Fixed scale) override;
    int32_t GetToolCmdId() override { return 625; }

protected:
    Element* MakeShape(const FixedRect& box, Object* container) override;
};

// The shared tools, made and initialised on first use and kept for the
// run; -108 when they cannot be made.
RectTool* GetRectTool();
OvalTool* GetOvalTool();

}  // namespace iw
