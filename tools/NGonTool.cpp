/*
 * Draws a regular polygon or star by dragging from its centre. The press reads the preferences
 * once and builds a closed shape of outer radius 1.0; moves then change only radius_ and angle_.
 * Feedback and release both place that shape with ShapeMatrix, so the result matches the last
 * preview. The press must come first because it makes shape_, which the release takes away and
 * TrackCleanup drops. One shared tool is kept in the runtime state.
 */
#include "tools/NGonTool.h"

#include <algorithm>
#include <cmath>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/PolygonOptionsDialog.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(NGonTool);

namespace ngontool_detail {

struct NGonToolState : RuntimeState {
    OPtr<NGonTool> tool;
};

NGonToolState& TheState() {
    return Runtime::Get().State<NGonToolState>();
}

constexpr int32_t kNGonSnap = 0x4F;
constexpr Fixed k360 = 360 * kFixedOne;
constexpr Fixed k180 = 180 * kFixedOne;

// The walk of the shape into the drawing environment.
class FeedbackSink : public OutlineSink {
public:
    explicit FeedbackSink(DrawEnvZero* env) : env_(env) {}
    void MoveTo(Fixed x, Fixed y) override { env_->MoveTo(FixedPoint{x, y}); }
    void LineTo(Fixed x, Fixed y) override { env_->LineTo(FixedPoint{x, y}); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const FixedPoint points[3] = {{c1x, c1y}, {c2x, c2y}, {x, y}};
        env_->CurveTo(points);
    }
    void ClosePath() override { env_->ClosePath(); }

private:
    DrawEnvZero* env_;
};

}  // namespace ngontool_detail

// A missing preference leaves the default of its field: 6 sides, or the automatic sharpness.
PolygonOptions ReadPolygonOptions() {
    PolygonOptions options;
    if (MString* sides = GetPrefValue("NGonToolNumberOfSides"))
        options.sides = MStringToShort(sides);
    // A stored 2 becomes 3 and a stored 500 becomes 360.
    options.sides = std::clamp(options.sides, kMinPolygonSides, kMaxPolygonSides);
    options.star = GetPrefBool("NGonToolMakeStars");
    if (MString* text = GetPrefValue("NGonToolStarPointSharpness")) {
        const double value = MStringToDouble(text);
        // Clamped before the conversion so the number fits a Fixed. NaN and infinity are caught
        // separately, since a clamp would let NaN through, and give the automatic value, as does a
        // negative number: -5 is stored as -1.0.
        options.sharpness = std::isfinite(value) ? DoubleToFixed(std::clamp(value, -1.0, 32767.0)) : -kFixedOne;
    }
    return options;
}

// For five points a is 72 degrees and t is 54, so the result is 0.809 - 0.727 * 0.588, about
// 0.382, the inner radius of the pentagram. Six points give about 0.577. A given value of 2.5 is
// cut to 1.0.
Fixed StarSharpness(int16_t sides, Fixed sharpness) {
    using namespace ngontool_detail;
    if (sharpness >= 0)
        return std::min(sharpness, kFixedOne);
    // With fewer than five points the formula gives no usable radius: four would yield 0 and three
    // would yield -1.0. Both take the five-point ratio instead.
    const int32_t m = std::max<int32_t>(sides, 5);
    const Fixed a = k360 / m;
    const Fixed t = (k180 - a) / 2;
    return FixedSin(t) - FixedMul(FixedTan(a / 2), FixedCos(t));
}

Object* NGonTool::Init(int32_t classId) {
    OPtr<NGonTool>& slot = ngontool_detail::TheState().tool;
    // When another polygon tool is already shared, this object stays uninitialised and the shared
    // one is returned, so a caller must go on with the returned object.
    if (slot && slot.get() != this)
        return slot.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
    SetDefaultCursor(cross.get());
    return self;
}

void NGonTool::ShowOptions() {
    RunPolygonOptions();
}

OPtr<Path> NGonTool::MakeUnitShape(const PolygonOptions& options, Object* container) {
    using namespace ngontool_detail;
    // Clamped again because options can come from any caller, not just ReadPolygonOptions. It also
    // keeps k at 720 or less, within the 16-bit point index.
    const int16_t n = std::clamp(options.sides, kMinPolygonSides, kMaxPolygonSides);
    const Fixed s = options.star ? StarSharpness(n, options.sharpness) : kFixedOne;
    const int32_t k = options.star ? 2 * n : n;
    const Fixed step = k360 / k;
    NewGuard<Path> shape(NewPath());
    shape->SetupTrack(nullptr, nullptr, container, true, 0, nullptr);
    shape->ReservePoints(static_cast<int16_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        // Even vertices are the outer ones. A five-pointed star has k = 10 and a step of 36
        // degrees, so vertex 1 lies at -36 degrees on the inner radius.
        const Fixed r = (options.star && (i & 1)) ? s : kFixedOne;
        // Vertex 0 lies at angle 0, the point (1, 0). That is why turning the shape by the
        // pointer's angle puts the first vertex in the pointer's direction.
        const Fixed angle = -i * step;
        PathPoint p;
        p.kind = 0;
        p.marks = 0;
        p.handleModes = kHandlesFixed;
        p.anchor = FixedPoint{FixedMul(r, FixedCos(angle)), FixedMul(r, FixedSin(angle))};
        // Both handles sit on the anchor, which makes each side a straight line.
        p.in = p.out = p.anchor;
        shape->InsertPoint(static_cast<int16_t>(i), p, false);
    }
    shape->SetPathFlags(kPathClosed);
    return OPtr<Path>(shape.Hand());
}

Tool* NGonTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace ngontool_detail;
    // The exchange hands back the previous hover cursor, which has to be released here.
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, view && view->GetPixelSize() > 0 ? view->GetPixelSize() : kFixedOne, kNGonSnap);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    const PolygonOptions options = ReadPolygonOptions();
    sides_ = options.sides;
    shape_ = MakeUnitShape(options, doc ? doc->GetDefaultContainer() : nullptr);
    if (doc)
        if (Block* block = doc->AccessBlock())
            if (PropLst* defaults = block->GetPropLst())
                shape_->SetAttrList(static_cast<PropLst*>(defaults->Clone()));
    const int32_t k = options.star ? 2 * sides_ : sides_;
    const Fixed step = k360 / k;
    constraintAngle_ = doc ? ConstrainAngleOf(doc->GetValue("ConstrainAngle")) : 0;
    // Radius 0 collapses the shape to the centre until the first move sets a size.
    angle_ = 0;
    radius_ = 0;
    // A hexagon has a step of 60 degrees and turns by 15; a five-pointed star has a step of 36 and
    // turns by 18.
    angleStep_ = options.star ? step / 2 : step / 4;
    return this;
}

int32_t NGonTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, pixelSize_, ngontool_detail::kNGonSnap);
    const int32_t word = Tool::TrackMove(p.x, p.y, doc);
    // Measured from the members the base call has just updated, so length and direction follow the
    // snapped point.
    const Fixed dx = current_.x - start_.x, dy = current_.y - start_.y;
    radius_ = FixedVectorLength(dx, dy);
    angle_ = FixedVectorAngle(dx, dy);
    // The step is 0 until a press sets it, and the test keeps it out of the division.
    if ((modifiers_ & kToolModConstrain) && angleStep_ > 0) {
        // The nearest whole step of the angle, then turned by the constrain
        // angle: the steps are counted from 0, not from the constrain angle.
        const Fixed steps = FixedRoundWhole(FixedDiv(angle_, angleStep_));
        // With a step of 15, an angle of 50 and a constrain angle of 10: 50 / 15 rounds to 3
        // steps, 45 degrees, and the result is 55.
        angle_ = FixedMul(angleStep_, steps) + constraintAngle_;
    }
    return word;
}

// Each MtxConcat leaves its product in the second argument, so move ends up holding all three
// steps. With angle 0, radius 50 and centre (100, 200), the unit point (1, 0) lands on (150, 200).
FixedMatrix NGonTool::ShapeMatrix(FixedPoint centre, Fixed radius, Fixed angle) {
    FixedMatrix rotate = kIdentityMatrix, scale = kIdentityMatrix, move = kIdentityMatrix;
    MtxSetRotate(rotate, angle);
    MtxSetScale(scale, radius, radius);
    MtxSetTranslate(move, centre.x, centre.y);
    MtxConcat(rotate, scale);
    MtxConcat(scale, move);
    // Classified last, because the concatenation has just changed the matrix.
    MtxClassify(move);
    return move;
}

void NGonTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || !shape_)
        return;
    const FixedMatrix m = ShapeMatrix(start_, radius_, angle_);
    ngontool_detail::FeedbackSink sink(env);
    // The matrix is applied during the walk, so shape_ stays at unit size for the next move.
    shape_->PathForAll(&m, sink);
    env->StrokePath();
}

void NGonTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    // Moving the shape out leaves shape_ empty, so later feedback draws nothing and the shape is
    // let go on return if no command is run.
    OPtr<Path> shape = std::move(shape_);
    // The points compared are the snapped ones, so a small motion that snaps back to the start
    // also makes nothing.
    if (doc && shape && !(current_ == start_)) {
        TransformRecord record;
        record.matrix = ShapeMatrix(start_, radius_, angle_);
        record.options = 8;
        shape->Transform(record, kPartWhole, 0);
        RunElementCommand(CommandName(kPolygonCommandItem), doc, shape.get());
    }
    StopBusyIndicator();
}

// Drops the shape of a track that did not reach TrackEnd; after a normal release there is nothing
// left to drop.
void NGonTool::TrackCleanup() {
    shape_.reset();
}

void NGonTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    // While hovering there is no centre or radius to show, so only the base display is updated.
    if (!display || mode == kHovering)
        return;
    // The centre with the angle, and the radius.
    display->ShowPointAngle(start_.x, start_.y, angle_);
    display->ShowDistance(radius_);
}

NGonTool* GetNGonTool() {
    OPtr<NGonTool>& slot = ngontool_detail::TheState().tool;
    if (!slot) {
        OPtr<NGonTool> tool(NewToolObject<NGonTool>());
        tool->Init(classid::kNGonTool);
        // Filled only after Init: an empty slot makes Init set up this new tool, and a failure
        // leaves the slot empty for another try.
        slot = tool;
    }
    return slot.get();
}

static Tool* NGonToolGetter() {
    return GetNGonTool();
}

IW_REGISTER_TOOL_GETTER(classid::kNGonTool, NGonToolGetter);

}  // namespace iw
