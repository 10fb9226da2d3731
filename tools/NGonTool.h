#pragma once
// The polygon tool: a regular polygon or star centred on the press, its
// first vertex on the pointer's direction and its outer radius the
// pointer's distance. Shift turns it in steps (a quarter of the vertex
// angle for a polygon, half of it for a star) from the document's constrain
// angle. The sides, the star switch and the star's inner radius come from
// the polygon preferences read at the press. One command at the release; a
// click without motion makes nothing.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Object.h"
#include "tools/Tool.h"

namespace iw {

class Path;

// The command name of the polygon (an item of the command-name list).
inline constexpr int32_t kPolygonCommandItem = 4;
// The side counts the tool draws (fewer are taken as the least, more as the
// most the options dialog offers).
inline constexpr int16_t kMinPolygonSides = 3;
inline constexpr int16_t kMaxPolygonSides = 360;

// The polygon options as read at the press.
struct PolygonOptions {
    int16_t sides = 6;
    bool star = false;
    Fixed sharpness = -kFixedOne;  // negative: automatic
};
PolygonOptions ReadPolygonOptions();
// The inner radius of a star relative to its outer one: the value given,
// at most 1.0, or when negative the ratio whose inner vertices lie on the
// lines joining every second outer vertex (computed for at least 5 points).
Fixed StarSharpness(int16_t sides, Fixed sharpness);

class NGonTool : public Tool {
    IW_OBJECT_CLASS(NGonTool, classid::kNGonTool)
    IW_CLONEABLE(NGonTool)
public:
    NGonTool() = default;
    // "cross" the default cursor; initialising a second polygon tool
    // answers the shared one.
    Object* Init(int32_t classId) override;
    // Reads the options and makes the unit shape.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    // The polygon options dialog.
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void TrackCleanup() override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The shape under the shape matrix, stroked inverted.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 624; }

    // Rotation by the angle, scaling by the radius, then translation to
    // the centre.
    static FixedMatrix ShapeMatrix(FixedPoint centre, Fixed radius, Fixed angle);
    // The closed unit polygon (radius 1.0 about the origin) for the
    // options: k = n (2n for a star) corner points, vertex i at angle
    // -i * 360 / k, the odd vertices of a star at the sharpness. Retained
    // for the caller.
    static OPtr<Path> MakeUnitShape(const PolygonOptions& options, Object* container);

    Path* GetShape() const { return shape_.get(); }
    Fixed GetAngle() const { return angle_; }
    Fixed GetRadius() const { return radius_; }
    Fixed GetAngleStep() const { return angleStep_; }
    int16_t GetSideCount() const { return sides_; }

protected:
    NGonTool(const NGonTool& other) = default;

private:
    OPtr<Path> shape_;
    Fixed angleStep_ = 0;
    Fixed constraintAngle_ = 0;
    Fixed angle_ = 0;
    Fixed radius_ = 0;
    int16_t sides_ = 6;
};

// The shared polygon tool; -108 when it cannot be made.
NGonTool* GetNGonTool();

}  // namespace iw
