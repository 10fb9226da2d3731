/*
 * Draws editing feedback (handles, frames, outlines, strokes) through the current port, in two
 * ways. The base environment draws mostly with an inverting pen on layer 0 and keeps no record of
 * what it touched. The double environment draws on its own layer, mostly in a stored colour, and
 * grows a damage rectangle mapped through a matrix stack that follows the port's. Its BeginDraw
 * empties that rectangle, EndDraw refreshes the layer by it, and Erase uses it again later, so the
 * damage has to survive between passes.
 */
#include "Core/Db/DrawEnvZero.h"

#include <algorithm>

#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/InvalList.h"
#include "Core/Geometry/RectHelpers.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace drawenvzero_detail {

constexpr int16_t kPenCopy = 0;
constexpr int16_t kPenInvert = 1;
constexpr int16_t kSpriteLineEnd = 3;
constexpr int16_t kSpriteCentre = 4;
constexpr int16_t kSpriteElementHandle = 5;

// Without a current port frame this does nothing, and the getter below then reports 1.0.
void SetStrokeQuality(Fixed quality) {
    if (PortFrame* frame = PortCurrentFrame())
        frame->strokeQuality = quality;
}

Fixed StrokeQuality() {
    const PortFrame* frame = PortCurrentFrame();
    return frame ? frame->strokeQuality : kFixedOne;
}

// Feeds an element's outline into an environment.
class EnvOutline final : public OutlineSink {
public:
    // Outline points go through the environment's own path methods instead of straight to the
    // port, so whatever those methods add happens for each point. Only a reference is held: the
    // environment must outlive the sink.
    explicit EnvOutline(DrawEnvZero& env) : env_(env) {}
    void MoveTo(Fixed x, Fixed y) override { env_.MoveTo(FixedPoint{x, y}); }
    void LineTo(Fixed x, Fixed y) override { env_.LineTo(FixedPoint{x, y}); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const FixedPoint p[3] = {{c1x, c1y}, {c2x, c2y}, {x, y}};
        env_.CurveTo(p);
    }
    void ClosePath() override { env_.ClosePath(); }

private:
    DrawEnvZero& env_;
};

// Runs a framing step so that the pop and new path always follow; errors
// inside are dropped.
template <class Body>
void Framed(Body body) {
    // Only ExceptionRec is swallowed. A body must not leave by another exception type, since the
    // PortPop that callers place after this call would then be skipped.
    try {
        body();
    } catch (const ExceptionRec&) {
    }
}

// The count goes in as 4 and is read back; with fewer than four handles the result is false and
// out is left untouched, so callers draw nothing.
bool ElementHandlePoints(Element* element, FixedPoint out[4]) {
    if (!element)
        return false;
    int16_t count = 4;
    FixedPoint points[8]{};
    element->GetHandles(&count, points);
    if (count < 4)
        return false;
    std::copy(points, points + 4, out);
    return true;
}

}  // namespace drawenvzero_detail

// Shared by both environments: the base one asks for inverted sprites, the double one for copied
// ones after it has grown its damage.
void DrawElementCornerHandles(Element* element, bool invert) {
    FixedPoint points[4];
    if (!drawenvzero_detail::ElementHandlePoints(element, points))
        return;
    for (const FixedPoint& p : points)
        DrawHandleSprite(drawenvzero_detail::kSpriteElementHandle, p.x, p.y, invert, true);
}

// ---- DrawEnvZero

void DrawEnvZero::InvertHairline() {
    // Changes four port settings and restores none, so callers wrap it in PortPush and PortPop.
    PortSetPenMode(drawenvzero_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenvzero_detail::SetStrokeQuality(0);
}

// With kEnvSolidPoints set, kinds 0, 1, 2 and 5 become 12, 13, 14 and 15; others, such as 3 for a
// line end, keep their sprite. Element corner handles do not pass through here, so their kind 5
// stays 5.
int16_t DrawEnvZero::SolidKind(int16_t kind) const {
    if (!(flags_ & kEnvSolidPoints))
        return kind;
    switch (kind) {
    case 0:
        return 12;
    case 1:
        return 13;
    case 2:
        return 14;
    case 5:
        return 15;
    default:
        return kind;
    }
}

void DrawEnvZero::Concat(const FixedMatrix& matrix) {
    PortConcat(matrix);
}

void DrawEnvZero::CurveTo(const FixedPoint p[3]) {
    PortCurveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
}

// With pathOnly the segment joins the current path for the caller to stroke; otherwise it is
// stroked at once as a path of its own. Equal ends draw nothing, not even the handle.
void DrawEnvZero::DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly) {
    if (x0 == x1 && y0 == y1)
        return;
    // Set outside the push, so the inverting pen also holds for pathOnly and for the handle at the
    // end, and stays in force after the call.
    PortSetPenMode(drawenvzero_detail::kPenInvert);
    if (pathOnly) {
        PortMoveTo(x0, y0);
        PortLineTo(x1, y1);
    } else {
        PortPush();
        drawenvzero_detail::Framed([&] {
            InvertHairline();
            PortNewPath();
            PortMoveTo(x0, y0);
            PortLineTo(x1, y1);
            PortStroke();
        });
        PortPop();
    }
    DrawHandle(drawenvzero_detail::kSpriteLineEnd, x1, y1);
}

void DrawEnvZero::DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags) {
    PortPush();
    drawenvzero_detail::Framed([&] {
        PortSetGray(0);
        PortSetDither(false);
        PortSetPenMode(drawenvzero_detail::kPenInvert);
        if (flags & kHandlesEight)
            for (int i = 0; i < 8; ++i)
                DrawHandleBox(points[i], 4, false);
        if (flags & kHandlesCentre) {
            // Both boxes invert, so the smaller one flips the middle of the larger back and leaves
            // a visible dot in the centre mark.
            DrawHandleBox(centre, 5, true);
            DrawHandleBox(centre, 1, true);
        }
        if (flags & kHandlesFrameLines) {
            // The pattern is set after the boxes so that it affects the frame lines only.
            PortSetPenPattern(kStripedPattern, 1);
            DrawHandleFrameLines(points);
        }
    });
    PortPop();
}

// Clips only for a clip group whose path is a closed figure, text formatter or composite path; in
// other cases the drawable is drawn unclipped. Its position is the rectangle's x0, y0.
void DrawEnvZero::ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect) {
    bool pushed = false;
    try {
        if (element && element->IsKindOf(classid::kClipGroup)) {
            Element* path = static_cast<ClipGroup*>(element)->GetClipPath();
            if (path && (path->IsKindOf(classid::kFigure) || path->IsKindOf(classid::kTextFormatter) ||
                         path->IsKindOf(classid::kCompositePath)) &&
                path->IsClosed()) {
                PortPush();
                // Noted right after the push, so that a failure while the clip is being built
                // still reaches the pop and the clip does not outlast this call.
                pushed = true;
                PortNewPath();
                path->AddOutlineToPort();
                PortClip();
            }
        }
        if (drawable)
            drawable->DrawAt(rect.x0, rect.y0);
    } catch (const ExceptionRec&) {
    }
    if (pushed)
        PortPop();
}

void DrawEnvZero::DrawElementHandles(Element* element) {
    DrawElementCornerHandles(element, true);
}

void DrawEnvZero::DrawHandle(int16_t kind, Fixed x, Fixed y) {
    DrawHandleSprite(SolidKind(kind), x, y, true, (flags_ & kEnvSmallHandles) != 0);
}

void DrawEnvZero::FillPath(bool copy, int32_t grey) {
    PortSetPenMode(copy ? drawenvzero_detail::kPenCopy : drawenvzero_detail::kPenInvert);
    PortSetGray(grey);
    PortFill();
}

// The erase request is ignored here. Without a view, both this and EndDraw do nothing.
void DrawEnvZero::BeginDraw(bool) {
    if (view_)
        view_->BeginLayerDrawing(0);
}

void DrawEnvZero::EndDraw() {
    if (view_)
        view_->EndLayerDrawing(0);
}

void DrawEnvZero::Pop() {
    PortPop();
}

void DrawEnvZero::Push() {
    PortPush();
}

void DrawEnvZero::FrameOval(const FixedRect& rect) {
    PortPush();
    drawenvzero_detail::Framed([&] {
        InvertHairline();
        PortFrameOval(rect);
        // The centre is x0 plus half the difference because a sum could leave the 16.16 range:
        // 20000.0 + 30000.0 does not fit, while 20000.0 + 10000.0 / 2 gives 25000.0.
        DrawHandle(drawenvzero_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                   rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    // Emptied outside the framed step, so no outline is left for the next stroke even when the
    // framing failed.
    PortNewPath();
}

// Not solid means a dotted frame without a centre handle; a radius of 0 means square corners.
void DrawEnvZero::FrameRect(const FixedRect& rect, Fixed radius, bool solid) {
    PortPush();
    drawenvzero_detail::Framed([&] {
        if (!solid)
            PortSetPenPattern(kDottedPattern, 1);
        InvertHairline();
        if (radius != 0)
            PortFrameRoundRect(rect, radius);
        else
            PortFrameRect(rect);
        if (solid)
            DrawHandle(drawenvzero_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                       rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    PortNewPath();
}

// Uses up the current path: it is emptied even when the stroke fails.
void DrawEnvZero::StrokePath() {
    PortPush();
    drawenvzero_detail::Framed([] {
        InvertHairline();
        PortStroke();
    });
    PortPop();
    PortNewPath();
}

// Unlike StrokePath this sets no pen mode, so the caller's mode decides how the stroke combines
// with the picture. The polygon switch is set inside the push to confine it to this stroke.
void DrawEnvZero::StrokePathMode() {
    PortPush();
    drawenvzero_detail::Framed([] {
        PortSetPolygonStroke(true);
        PortSetGray(0);
        PortSetLineWidth(0);
        drawenvzero_detail::SetStrokeQuality(0);
        PortStroke();
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::LineTo(FixedPoint point) {
    PortLineTo(point.x, point.y);
}

void DrawEnvZero::MoveTo(FixedPoint point) {
    PortMoveTo(point.x, point.y);
}

// Neither pushes nor touches the dash, so a dash set by the caller applies. Only the stroke
// quality is put back; pen mode, grey and line width stay changed.
void DrawEnvZero::FrameRectKeepDash(const FixedRect& rect) {
    const Fixed quality = drawenvzero_detail::StrokeQuality();
    PortSetPenMode(drawenvzero_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenvzero_detail::SetStrokeQuality(0);
    PortFrameRect(rect);
    drawenvzero_detail::SetStrokeQuality(quality);
}

void DrawEnvZero::StrokeKeepDash() {
    const Fixed quality = drawenvzero_detail::StrokeQuality();
    PortSetPenMode(drawenvzero_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenvzero_detail::SetStrokeQuality(0);
    PortStroke();
    drawenvzero_detail::SetStrokeQuality(quality);
}

// There is no push here, so cap, join, width and grey stay set for whatever is drawn next.
void DrawEnvZero::StrokeStyled(Fixed width, int16_t cap, int16_t join, bool copy, int32_t grey) {
    PortSetPenMode(copy ? drawenvzero_detail::kPenCopy : drawenvzero_detail::kPenInvert);
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetLineWidth(width);
    PortSetGray(grey);
    PortStroke();
}

void DrawEnvZero::NewPath(Element*) {
    PortNewPath();
}

// The colour argument is ignored by this inverting version; the double environment uses it.
void DrawEnvZero::FrameRectDotted(const FixedRect& rect, const uint16_t*) {
    PortPush();
    drawenvzero_detail::Framed([&] {
        PortSetPenPattern(kDottedPattern, 1);
        InvertHairline();
        PortFrameRect(rect);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color) {
    // The device takes 8-bit components, so the low byte of each is dropped: 0xFF00 and 0xFFFF
    // both give 255. With a null colour the handle takes the colours already set.
    if (color) {
        PortSetForeColor(color);
        PortForceFocus();
        if (MCanvas* canvas = PortGetCanvas())
            if (plat::DC* dc = canvas->GetHDC())
                dc->setTextColor(plat::rgb(color[0] >> 8, color[1] >> 8, color[2] >> 8));
    }
    DrawHandleSprite(SolidKind(kind), x, y, false, (flags_ & kEnvSmallHandles) != 0);
}

void DrawEnvZero::ClosePath() {
    PortClosePath();
}

// The path is closed here, so the first point need not be repeated at the end. Fewer than two
// points draw nothing and leave the current path alone.
void DrawEnvZero::FramePolygon(const FixedPoint* points, int32_t count) {
    if (!points || count < 2)
        return;
    PortNewPath();
    MoveTo(points[0]);
    for (int32_t i = 1; i < count; ++i)
        LineTo(points[i]);
    ClosePath();
    StrokePath();
}

// A nonzero force draws the figure even when kEnvHiliteSelectedPaths is off. No new path is
// started, so points already in the current path are stroked along with the figure.
void DrawEnvZero::FramePath(Element* figure, const FixedMatrix* matrix, int32_t force) {
    if (!figure || (!(flags_ & kEnvHiliteSelectedPaths) && !force))
        return;
    drawenvzero_detail::EnvOutline sink(*this);
    figure->PathForAll(matrix, sink);
    StrokePath();
}

void DrawEnvZero::FramePathDashed(Element* figure, const FixedMatrix* matrix, bool force) {
    Push();
    drawenvzero_detail::Framed([&] {
        // The dash scales with pixelSize_: a value of 0.5 gives 0.5 drawn and 1.5 open.
        const Fixed dash[2] = {pixelSize_, 3 * pixelSize_};
        PortSetDash(2, dash, 0);
        FramePath(figure, matrix, force ? 1 : 0);
    });
    Pop();
}

DrawEnvZero* NewDrawEnvZero() {
    auto* env = new DrawEnvZero();
    env->Init(DrawEnvZero::kClassId);
    return env;
}

// ---- DrawEnvDouble

DrawEnvDouble::DrawEnvDouble() : damage_(kEmptyRect) {
    // Identity at every depth, so points given before the first BeginDraw map to themselves.
    for (FixedMatrix& m : matrices_)
        m = kIdentityMatrix;
}

DrawEnvDouble* NewDrawEnvDouble() {
    auto* env = new DrawEnvDouble();
    env->Init(DrawEnvDouble::kClassId);
    return env;
}

void DrawEnvDouble::AccessColor(uint16_t color[3], bool get) {
    if (get)
        std::copy(color_, color_ + 3, color);
    else
        std::copy(color, color + 3, color_);
}

// Sets no pen mode, so the port's current one applies. The colour is whatever AccessColor or
// SetColorFromLayer stored last.
void DrawEnvDouble::Opaque() {
    PortSetLineWidth(0);
    drawenvzero_detail::SetStrokeQuality(0);
    PortSetDither(false);
    PortSetForeColor(color_);
}

// Damage is kept in the coordinates that hold outside all Concat calls. After a Concat that shifts
// by 10 in x, the point (5, 0) grows the damage at (15, 0).
void DrawEnvDouble::GrowByPoint(FixedPoint p) {
    RectIncludePoint(MtxTransformPoint(matrices_[depth_], p.x, p.y), damage_);
}

void DrawEnvDouble::GrowByRect(const FixedRect& r) {
    // An inverted rectangle stands for an empty one; mapped through a flipping matrix it could
    // turn into a real area.
    if (RectIsInverted(r))
        return;
    FixedRect mapped;
    RectTransform(&matrices_[depth_], r, &mapped);
    RectUnion(damage_, mapped, &damage_);
}

void DrawEnvDouble::GrowByPointBox(const FixedPoint* points, int count) {
    FixedRect box = kEmptyRect;
    for (int i = 0; i < count; ++i)
        RectIncludePoint(points[i], box);
    // Widened before the mapping, so the margin passes through the current matrix together with
    // the points.
    RectOutset(box, M());
    GrowByRect(box);
}

// The port's matrix and the stored one must change together. A direct PortConcat would draw in one
// place and record the damage in another.
void DrawEnvDouble::Concat(const FixedMatrix& matrix) {
    PortConcat(matrix);
    MtxConcat(matrix, matrices_[depth_]);
}

void DrawEnvDouble::CurveTo(const FixedPoint p[3]) {
    // Control points count too: a Bezier curve stays within the hull of its points, so the damage
    // covers it, though it may be larger than needed. The start point was recorded when the path
    // reached it.
    for (int i = 0; i < 3; ++i)
        GrowByPoint(p[i]);
    DrawEnvZero::CurveTo(p);
}

void DrawEnvDouble::DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly) {
    if (x0 == x1 && y0 == y1)
        return;
    const FixedPoint ends[2] = {{x0, y0}, {x1, y1}};
    // Recorded here because the segment goes straight to the port and bypasses this class's MoveTo
    // and LineTo.
    GrowByPointBox(ends, 2);
    // Done before the push, so that with pathOnly the port is left ready for the caller's stroke
    // in this colour.
    Opaque();
    if (pathOnly) {
        PortMoveTo(x0, y0);
        PortLineTo(x1, y1);
    } else {
        PortPush();
        drawenvzero_detail::Framed([&] {
            PortSetLineWidth(0);
            drawenvzero_detail::SetStrokeQuality(0);
            PortNewPath();
            PortMoveTo(x0, y0);
            PortLineTo(x1, y1);
            PortStroke();
        });
        PortPop();
    }
    DrawHandle(drawenvzero_detail::kSpriteLineEnd, x1, y1);
}

void DrawEnvDouble::DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags) {
    PortPush();
    drawenvzero_detail::Framed([&] {
        PortSetDither(false);
        // A black handle with a white rim: white at half size 4, then black
        // at half size 3.
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t half = pass == 0 ? 4 : 3;
            PortSetGray(pass == 0 ? 65535 : 0);
            PortSetPenMode(drawenvzero_detail::kPenCopy);
            if (flags & kHandlesEight)
                for (int i = 0; i < 8; ++i) {
                    GrowByPointBox(&points[i], 1);
                    DrawHandleBox(points[i], half, false);
                }
            if (flags & kHandlesCentre) {
                GrowByPointBox(&centre, 1);
                DrawHandleBox(centre, half + 1, true);
            }
            // The frame lines get no white rim, so they are left to the black pass.
            if ((flags & kHandlesFrameLines) && pass == 1) {
                PortSetPenPattern(kStripedPattern, 1);
                DrawHandleFrameLines(points);
            }
        }
        // The copying pen cannot flip the middle back as inversion does, so the dot is painted:
        // the centre ends as white at 5, black at 4 and white at 1.
        if (flags & kHandlesCentre) {
            PortSetGray(65535);
            DrawHandleBox(centre, 1, true);
        }
    });
    PortPop();
}

void DrawEnvDouble::ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect) {
    // The damage takes the whole rectangle even if the clip hides part of it; at worst more is
    // refreshed than was drawn.
    GrowByRect(rect);
    DrawEnvZero::ClipToElement(element, drawable, rect);
}

void DrawEnvDouble::DrawElementHandles(Element* element) {
    FixedPoint points[4];
    if (!drawenvzero_detail::ElementHandlePoints(element, points))
        return;
    // The corner sprites are not drawn through DrawHandle, which would record them, so their area
    // is added here.
    GrowByPointBox(points, 4);
    DrawElementCornerHandles(element, false);
}

// Copied in the stored colour instead of inverted; DrawHandleCopy grows the damage.
void DrawEnvDouble::DrawHandle(int16_t kind, Fixed x, Fixed y) {
    DrawHandleCopy(kind, x, y, color_);
}

// The copy flag is ignored: this layer is cleared by restoring it, not by drawing the same shape
// inverted again.
void DrawEnvDouble::FillPath(bool, int32_t grey) {
    PortSetPenMode(drawenvzero_detail::kPenCopy);
    PortSetGray(grey);
    PortFill();
}

void DrawEnvDouble::BeginDraw(bool erase) {
    // Damage, matrix and depth are reset together, so an unbalanced Push in an earlier pass does
    // not reach this one. Erase needs the old damage and therefore has to run before this.
    damage_ = kEmptyRect;
    matrices_[0] = kIdentityMatrix;
    depth_ = 0;
    if (LayeredView* view = GetView()) {
        view->BeginLayerDrawing(layer_);
        if (erase)
            view->RestoreLayer(layer_);
    }
}

void DrawEnvDouble::EndDraw() {
    LayeredView* view = GetView();
    if (!view)
        return;
    // When nothing was recorded the rectangle is still inverted and the update is skipped, but the
    // layer drawing is ended all the same to match BeginDraw.
    if (!RectIsInverted(damage_)) {
        FixedRect grown = damage_;
        // A pixel more on each side takes in hairlines and rounding at the edge. Only the copy is
        // widened, so that Erase can start from the same damage.
        RectOutset(grown, GetPixelSize());
        view->InvalLayerRect(layer_, &grown);
        view->UpdateLayer(layer_);
    }
    view->EndLayerDrawing(layer_);
}

// Takes away what the last pass drew, using the damage that pass left behind. It only marks the
// area invalid and, unlike EndDraw, does not call UpdateLayer.
void DrawEnvDouble::Erase() {
    LayeredView* view = GetView();
    if (!view || RectIsInverted(damage_))
        return;
    view->BeginLayerDrawing(layer_);
    view->RestoreLayer(layer_);
    FixedRect grown = damage_;
    RectOutset(grown, GetPixelSize());
    view->InvalLayerRect(layer_, &grown);
    view->EndLayerDrawing(layer_);
}

void DrawEnvDouble::Pop() {
    PortPop();
    if (depth_ > 0)
        --depth_;
}

void DrawEnvDouble::Push() {
    PortPush();
    if (depth_ < kMaxDepth) {
        ++depth_;
        // The new level starts from the outer matrix, so a Concat inside builds on it and Pop
        // returns to the outer one.
        matrices_[depth_] = matrices_[depth_ - 1];
    }
}

void DrawEnvDouble::FrameOval(const FixedRect& rect) {
    GrowByRect(rect);
    // No push surrounds this, so these settings stay in the port after the call.
    Opaque();
    PortFrameOval(rect);
    DrawHandle(drawenvzero_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2, rect.y0 + (rect.y1 - rect.y0) / 2);
}

void DrawEnvDouble::FrameRect(const FixedRect& rect, Fixed radius, bool solid) {
    GrowByRect(rect);
    PortPush();
    drawenvzero_detail::Framed([&] {
        if (!solid) {
            PortSetPenPattern(kDottedPattern, 1);
            // A dotted frame keeps the inverting pen even in this environment and does not use the
            // stored colour; a solid one does.
            PortSetPenMode(drawenvzero_detail::kPenInvert);
            PortSetGray(0);
            PortSetLineWidth(0);
            drawenvzero_detail::SetStrokeQuality(0);
        } else {
            Opaque();
        }
        if (radius != 0)
            PortFrameRoundRect(rect, radius);
        else
            PortFrameRect(rect);
        if (solid)
            DrawHandle(drawenvzero_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                       rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    PortNewPath();
}

// No damage is added here: the points did that as they entered the path through MoveTo, LineTo and
// CurveTo.
void DrawEnvDouble::StrokePath() {
    Opaque();
    PortStroke();
}

void DrawEnvDouble::StrokePathMode() {
    PortSetPolygonStroke(true);
    StrokePath();
}

void DrawEnvDouble::LineTo(FixedPoint point) {
    GrowByPoint(point);
    DrawEnvZero::LineTo(point);
}

void DrawEnvDouble::MoveTo(FixedPoint point) {
    GrowByPoint(point);
    DrawEnvZero::MoveTo(point);
}

void DrawEnvDouble::FrameRectKeepDash(const FixedRect& rect) {
    Opaque();
    PortFrameRect(rect);
}

// Takes the edit colour of the layer that holds the element. Black remains when the element is
// null, no layer is found above it, or the layer has no edit colour.
void DrawEnvDouble::SetColorFromLayer(Element* element) {
    color_[0] = color_[1] = color_[2] = 0;
    Object* node = element;
    // The element may itself be the layer. A node that is no element offers no parent to follow
    // and ends the search.
    while (node && !node->IsKindOf(classid::kLayer))
        node = node->IsKindOf(classid::kElement) ? static_cast<Element*>(node)->GetParent() : nullptr;
    if (!node)
        return;
    if (Color6* color = static_cast<Layer*>(node)->GetEditColor())
        color->GetDrawRGB(color_, 2);
}

void DrawEnvDouble::StrokeKeepDash() {
    Opaque();
    PortStroke();
}

void DrawEnvDouble::StrokeStyled(Fixed width, int16_t cap, int16_t join, bool, int32_t grey) {
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetLineWidth(width);
    PortSetGray(grey);
    PortStroke();
    // The stroke reaches half its width beyond the path.
    if (!RectIsInverted(damage_))
        RectOutset(damage_, width / 2);
}

void DrawEnvDouble::NewPath(Element* element) {
    // The bounds hook of this system fills nothing: the damage does not
    // grow here (what the path draws grows it point by point).
    DrawEnvZero::NewPath(element);
}

void DrawEnvDouble::FrameRectDotted(const FixedRect& rect, const uint16_t* color) {
    PortPush();
    GrowByRect(rect);
    drawenvzero_detail::Framed([&] {
        PortSetPenPattern(kDottedPattern, 1);
        PortSetLineWidth(0);
        drawenvzero_detail::SetStrokeQuality(0);
        PortSetDither(false);
        // A null colour means black here, whereas DrawHandleCopy draws nothing without one.
        if (color)
            PortSetForeColor(color);
        else
            PortSetGray(0);
        PortFrameRect(rect);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvDouble::DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color) {
    if (!color)
        return;
    const Fixed m = M();
    // Recorded before drawing and mapped like any other rectangle; the base version called below
    // knows nothing of damage.
    GrowByRect(FixedRect{x - m, y - m, x + m, y + m});
    PortSetDither(false);
    DrawEnvZero::DrawHandleCopy(kind, x, y, color);
}

IW_REGISTER_CLASS(DrawEnvZero);
IW_REGISTER_CLASS(DrawEnvDouble);

}  // namespace iw
