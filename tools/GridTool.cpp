#include "tools/GridTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Command/GridCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/Block.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveEnvelope.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(GridTool);

namespace gridtool_detail {

using gridplane::Plane;
using gridplane::Quad;

struct GridToolState : RuntimeState {
    OPtr<GridTool> tool;
};

constexpr const char* kCursorNames[7] = {"vanishingpt", "horiline", "floorplain", "leftside",
                                         "rightside",   "gridcursor", "optgridcursor"};
constexpr size_t kGridCursor = 5, kOptGridCursor = 6;

// The default page when the document has no current page: US Letter.
constexpr FixedRect kDefaultPage{0, 0, 612 * kFixedOne, 792 * kFixedOne};

double D(Fixed v) {
    return FixedToDouble(v);
}

FixedRect CurrentPageRect(DocMan* doc) {
    Object* page = doc ? doc->GetValue("CurrentPage") : nullptr;
    return page ? PageGetRect(page) : kDefaultPage;
}

PerspectiveGrid* CurrentGrid(DocMan* doc) {
    Block* block = doc ? doc->AccessBlock() : nullptr;
    return block ? block->GetFirstPerspectiveGrid(doc) : nullptr;
}

double SegmentDistance(FixedPoint a, FixedPoint b, FixedPoint p) {
    const double dx = D(b.x) - D(a.x), dy = D(b.y) - D(a.y);
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((D(p.x) - D(a.x)) * dx + (D(p.y) - D(a.y)) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = D(a.x) + t * dx - D(p.x), ey = D(a.y) + t * dy - D(p.y);
    return std::sqrt(ex * ex + ey * ey);
}

// Whether the point lies within the tolerance of a grid line of one plane
// (mask 1 the left wall, 2 the right wall, 4 the floor): the grid's own
// line test on a cache built for that plane alone.
bool NearPlaneLine(const PageGridRec& rec, int32_t mask, FixedPoint q, Fixed tol) {
    GridLineCache cache;
    cache.geometry = rec;
    cache.tolerance = tol;
    cache.Build(mask);
    bool near = false;
    cache.Snap(&q, &near);
    return near;
}

// The target's own geometric bounds.
FixedRect GeometricBounds(Element* e) {
    FixedRect r{};
    if (e)
        e->GetBBox(0, &r);
    return r;
}

// Elements of a copied envelope result no longer name the envelope's
// original.
void StripMarkers(Element* e) {
    if (!e)
        return;
    e->RemoveAttr(MNameIntern("EnveloperMarker"));
    for (int32_t i = 0; i < e->GetCount(); ++i)
        StripMarkers(ObjectCast<Element>(e->GetElem(i)));
}

// The flat source of an element: a perspective envelope's original, an
// envelope's result (its parts without their markers), else the element.
FixedRect FlatSourceBounds(Element* e) {
    if (auto* pe = ObjectCast<PerspectiveEnvelope>(e))
        if (Element* original = pe->GetOriginal())
            return GeometricBounds(original);
    return GeometricBounds(e);
}

// Whether an element can be put into perspective: what an envelope can
// distort.
bool CanPutInPerspective(Element* e) {
    return e && CanEnvelopeTree(e);
}

FixedRect QuadBounds(const Quad& q) {
    FixedRect r{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const FixedPoint& p : q) {
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x), r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

bool AllEqual(const Quad& q) {
    return q[0] == q[1] && q[1] == q[2] && q[2] == q[3];
}

// The perpendicular foot of q on the line through a in direction (dx, dy).
FixedPoint Foot(FixedPoint a, double dx, double dy, FixedPoint q) {
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0)
        return a;
    const double t = ((D(q.x) - D(a.x)) * dx + (D(q.y) - D(a.y)) * dy) / len2;
    return {DoubleToFixed(D(a.x) + t * dx), DoubleToFixed(D(a.y) + t * dy)};
}

double Distance(FixedPoint a, FixedPoint b) {
    return std::hypot(D(a.x) - D(b.x), D(a.y) - D(b.y));
}

void DrawLine(DrawEnvZero* env, FixedPoint a, FixedPoint b) {
    env->MoveTo(a);
    env->LineTo(b);
}

// A vanishing-point marker: a square of the marker size above the point.
void DrawMarker(DrawEnvZero* env, FixedPoint p, Fixed m) {
    env->FrameRect(FixedRect{p.x - m / 2, p.y, p.x + m / 2, p.y + m}, 0, false);
}

}  // namespace gridtool_detail

using namespace gridtool_detail;

GridTool::~GridTool() {
    for (MCursor*& cursor : cursors_)
        ReleaseObj(std::exchange(cursor, nullptr));
}

Object* GridTool::Init(int32_t classId) {
    Object* self = Tool::Init(classId);
    if (!cursors_[kGridCursor]) {
        for (size_t i = 0; i < cursors_.size(); ++i) {
            MCursor* cursor = LoadToolCursorQuietly(kCursorNames[i]);
            RetainObj(cursor);
            ReleaseObj(std::exchange(cursors_[i], cursor));
        }
        SetDefaultCursor(cursors_[kGridCursor]);
    }
    part_ = kGridPartNone;
    SetTrackCursor(cursors_[kGridCursor]);
    return self;
}

PerspectiveGrid* GridTool::GetWorkingGrid() const {
    return ObjectCast<PerspectiveGrid>(work_.get());
}

bool GridTool::GridMode() const {
    return ObjectCast<PerspectiveGrid>(target_.get()) != nullptr;
}

bool GridTool::Moved() const {
    return std::abs(int64_t(current_.x) - start_.x) > 0xFFFF || std::abs(int64_t(current_.y) - start_.y) > 0xFFFF;
}

void GridTool::SetPartCursor(int16_t part) {
    size_t index = kGridCursor;
    switch (part) {
    case kGridPartLeftVP:
    case kGridPartRightVP:
    case kGridPartThirdVP: index = 0; break;
    case kGridPartHorizon: index = 1; break;
    case kGridPartGround: index = 2; break;
    case kGridPartLeftSide: index = 3; break;
    case kGridPartRightSide: index = 4; break;
    default: break;
    }
    SetTrackCursor(cursors_[index]);
}

int16_t GridTool::FindPart(DocMan* doc, FixedPoint q, Fixed pixel) const {
    PerspectiveGrid* grid = CurrentGrid(doc);
    if (!grid)
        return kGridPartNone;
    PageGridRec g;
    grid->GetGeometry(CurrentPageRect(doc), &g);
    Fixed tol = static_cast<Fixed>(std::clamp<int64_t>(int64_t(snapDistance_) * pixel, 0, INT32_MAX));
    if (tol <= 0)
        tol = 5 * kFixedOne;
    const Fixed m = static_cast<Fixed>(std::clamp<int64_t>(int64_t(8) * pixel, 1, INT32_MAX / 4));
    const double reach = 1.5 * D(m);
    auto onMarker = [&](FixedPoint vp) {
        return std::fabs(D(q.x) - D(vp.x)) < reach && std::fabs(D(q.y) - (D(vp.y) + D(m) / 2)) < reach;
    };
    if (onMarker(g.vp1))
        return kGridPartLeftVP;
    if (g.count >= 2 && onMarker(g.vp2))
        return kGridPartRightVP;
    if (onMarker(g.vp3))
        return kGridPartThirdVP;
    const FixedRect b{g.bounds.x0 - m, g.bounds.y0, g.bounds.x1 + m, g.bounds.y1 + m};
    if (!FixedRectContains(b, q.x, q.y))
        return kGridPartNone;
    if (Element* hit = doc->PickAt(2, q.x, q.y, false, false, false); hit && !hit->IsGuide())
        return kGridPartNone;
    const double t = D(tol);
    int16_t part = kGridPartNone;
    if (std::fabs(D(q.y) - D(g.horizonY)) <= t)
        part = kGridPartHorizon;
    if (!part && !(g.flags & kGridLeftHidden)) {
        const bool near = g.count >= 3 ? SegmentDistance(g.vp1, g.vp3, q) <= t
                                       : std::fabs(D(q.x) - D(g.leftFoot.x)) <= t;
        if (near)
            part = kGridPartLeftSide;
    }
    if (!part && g.count >= 2 && !(g.flags & kGridRightHidden)) {
        const bool near = g.count >= 3 ? SegmentDistance(g.vp2, g.vp3, q) <= t
                                       : std::fabs(D(q.x) - D(g.rightFoot.x)) <= t;
        if (near)
            part = kGridPartRightSide;
    }
    if (!part && !(g.flags & kGridFloorHidden) && std::fabs(D(q.y) - D(g.groundY)) <= t)
        part = kGridPartGround;
    if (!part && !(g.flags & kGridLeftHidden) && NearPlaneLine(g, 1, q, tol))
        part = kGridPartLeftSide;
    if (!part && g.count >= 2 && !(g.flags & kGridRightHidden) && NearPlaneLine(g, 2, q, tol))
        part = kGridPartRightSide;
    if (!part && !(g.flags & kGridFloorHidden) && NearPlaneLine(g, 4, q, tol))
        part = kGridPartGround;
    return part;
}

void GridTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    part_ = doc && doc->PerspectiveGridShown() ? FindPart(doc, current_, pixel) : kGridPartNone;
    SetPartCursor(part_);
}

void GridTool::ResetTrack() {
    target_.reset();
    work_.reset();
    startRec_.reset();
    workRec_.reset();
    dragPart_ = 0;
    flatBounds_ = {};
    anchor_ = grab_ = {};
    quad_ = {};
    plane_ = 0;
    mirrored_ = false;
    placed_ = false;
    steps_ = ratios_ = {};
    scale_ = {kFixedOne, kFixedOne};
}

Tool* GridTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    ResetTrack();
    if (!doc)
        return this;
    // The part under the press decides the mode, as the hover found it.
    part_ = doc->PerspectiveGridShown() ? FindPart(doc, start_, pixelSize_) : kGridPartNone;
    page_ = CurrentPageRect(doc);
    PerspectiveGrid* grid = CurrentGrid(doc);
    if (grid) {
        startRec_ = std::make_unique<PageGridRec>();
        grid->GetGeometry(page_, startRec_.get());
    }
    if (part_ != kGridPartNone && grid) {
        target_ = grid;
        OPtr<PerspectiveGrid> copy(ObjectCast<PerspectiveGrid>(grid->Clone()));
        work_ = copy.get();
        dragPart_ = part_;
        if (ClickCount(clickInfo) > 1) {
            int16_t flip = 0;
            switch (part_) {
            case kGridPartLeftVP: flip = kGridLeftHidden; break;
            case kGridPartRightVP: flip = kGridRightHidden; break;
            case kGridPartThirdVP: flip = grid->GetCount() >= 2 ? (kGridLeftHidden | kGridRightHidden) : kGridLeftHidden; break;
            case kGridPartHorizon: flip = kGridFloorHidden; break;
            default: break;
            }
            copy->SetFlags(int16_t(copy->GetFlags() ^ flip));
        }
        workRec_ = std::make_unique<PageGridRec>();
        copy->GetGeometry(page_, workRec_.get());
        return this;
    }
    Element* hit = doc->PickAt(2, x, y, false, false, false);
    if (hit && !hit->IsGuide() && !hit->IsLocked() && !hit->IsKindOf(classid::kMasterPageLayerInstance)) {
        target_ = hit;
        flatBounds_ = GeometricBounds(hit);
        return this;
    }
    doc->BroadcastValue("UndrawSelection", nullptr);
    doc->SetSelection(nullptr, true);
    doc->SnapshotSelection(true, true);
    doc->UpdateSelection(false);
    return this;
}

void GridTool::ApplyPartDrag(FixedPoint d) {
    auto* from = ObjectCast<PerspectiveGrid>(target_.get());
    PerspectiveGrid* g = GetWorkingGrid();
    if (!from || !g)
        return;
    const bool two = g->GetCount() >= 2;
    const Fixed sep = kGridMinSeparation;
    auto within = [sep](Fixed a, Fixed b) { return std::abs(int64_t(a) - b) < sep; };
    switch (dragPart_) {
    case kGridPartLeftVP:
        g->vp1x = from->vp1x + d.x;
        if (two && within(g->vp1x, g->vp2x))
            g->vp1x = g->vp2x - sep;
        break;
    case kGridPartRightVP:
        g->vp2x = from->vp2x + d.x;
        if (two && within(g->vp2x, g->vp1x))
            g->vp2x = g->vp1x + sep;
        break;
    case kGridPartThirdVP:
        g->vp3y = from->vp3y + d.y;
        if (g->GetCount() >= 3)
            g->vp3x = from->vp3x + d.x;
        break;
    case kGridPartHorizon:
        g->horizon = from->horizon + d.y;
        if (within(g->horizon, g->ground))
            g->horizon = g->ground + sep;
        break;
    case kGridPartGround:
        g->ground = from->ground + d.y;
        if (within(g->horizon, g->ground))
            g->ground = g->horizon - sep;
        break;
    case kGridPartLeftSide:
        g->leftFootX = from->leftFootX + d.x;
        if (within(g->leftFootX, g->rightFootX))
            g->leftFootX = g->rightFootX;
        break;
    case kGridPartRightSide:
        g->rightFootX = from->rightFootX + d.x;
        if (within(g->rightFootX, g->leftFootX))
            g->rightFootX = g->leftFootX;
        break;
    default: break;
    }
    if (!workRec_)
        workRec_ = std::make_unique<PageGridRec>();
    g->GetGeometry(page_, workRec_.get());
}

int32_t GridTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t m = Tool::TrackMove(x, y, doc);
    const bool alt = modifiers_ & kToolModFromCentre;
    if (GridMode()) {
        const double dead = 2.5 * D(pixelSize_);
        if (std::fabs(D(current_.x) - D(start_.x)) <= dead && std::fabs(D(current_.y) - D(start_.y)) <= dead)
            return m;
        ApplyPartDrag({current_.x - start_.x, current_.y - start_.y});
        if (alt)
            SetTrackCursor(cursors_[kOptGridCursor]);
        else
            SetPartCursor(dragPart_);
        return m;
    }
    SetTrackCursor(cursors_[alt ? kOptGridCursor : kGridCursor]);
    if (plane_ != 0 && target_)
        ReprojectElement();
    return m;
}

void GridTool::ReprojectElement() {
    Plane pl;
    if (!startRec_ || !gridplane::PlaneOf(*startRec_, plane_, &pl))
        return;
    FixedPoint q = current_;
    if (modifiers_ & kToolModConstrain) {
        // Along the plane's directions through the anchor: the farther of
        // the two perpendicular feet.
        const double hx = pl.hasH ? D(pl.h.x) - D(anchor_.x) : 1.0, hy = pl.hasH ? D(pl.h.y) - D(anchor_.y) : 0.0;
        const double vx = pl.hasV ? D(pl.v.x) - D(anchor_.x) : 0.0, vy = pl.hasV ? D(pl.v.y) - D(anchor_.y) : 1.0;
        const FixedPoint a = Foot(anchor_, hx, hy, q), b = Foot(anchor_, vx, vy, q);
        q = Distance(a, anchor_) >= Distance(b, anchor_) ? a : b;
    }
    const FixedPoint grab{grab_.x + (q.x - anchor_.x), grab_.y + (q.y - anchor_.y)};
    for (int attempt = 0; attempt < 2; ++attempt) {
        FixedPoint flat{};
        Quad qd{};
        bool ok = gridplane::PlaneToFlat(pl, grab, &flat) &&
                  gridplane::ProjectToPlane(pl, flat, flatBounds_, ratios_, steps_, &qd);
        if (ok && (plane_ == gridplane::kLeftWall || plane_ == gridplane::kRightWall) && pl.hasH)
            ok = gridplane::OnSideY(pl.o, pl.h, qd[0]);
        if (ok && pl.hasV)
            ok = gridplane::OnSideY(pl.o, pl.v, qd[0]);
        if (ok) {
            if (pl.hasH && pl.h.x < pl.o.x)
                std::swap(qd[0], qd[1]), std::swap(qd[3], qd[2]);
            if (pl.hasV && pl.v.y < pl.o.y)
                std::swap(qd[0], qd[3]), std::swap(qd[1], qd[2]);
            if (mirrored_) {
                if (plane_ == gridplane::kLeftWall || plane_ == gridplane::kRightWall)
                    std::swap(qd[0], qd[1]), std::swap(qd[2], qd[3]);
                else
                    std::swap(qd[0], qd[3]), std::swap(qd[1], qd[2]);
            }
            quad_ = qd;
            placed_ = true;
            return;
        }
        if (placed_ || (ratios_.x == 0 && ratios_.y == 0))
            return;
        ratios_ = {0, 0};
    }
}

bool GridTool::ChoosePlane(int16_t plane) {
    if (plane == plane_)
        return false;
    auto* target = ObjectCast<Element>(target_.get());
    if (!target || !(target->IsKindOf(classid::kEnvelope) || CanPutInPerspective(target))) {
        plane_ = 0;
        return false;
    }
    Plane pl;
    if (!startRec_ || !gridplane::PlaneOf(*startRec_, plane, &pl))
        return false;
    plane_ = plane;
    anchor_ = current_;
    scale_ = gridplane::PlaneScale(*startRec_, plane);
    flatBounds_ = gridplane::ScaleBoundsAbout(FlatSourceBounds(target), scale_, current_);
    grab_ = current_;
    quad_ = {pl.o, pl.o, pl.o, pl.o};
    placed_ = false;
    FixedPoint flat{};
    if (gridplane::PlaneToFlat(pl, current_, &flat)) {
        const FixedRect b = gridplane::ScaleBoundsAbout(GeometricBounds(target), scale_, start_);
        const double w = D(b.x1) - D(b.x0), h = D(b.y1) - D(b.y0);
        double rx = w > 0 ? (D(start_.x) - D(b.x0)) / w : 0.0;
        double ry = h > 0 ? (D(start_.y) - D(b.y0)) / h : 0.0;
        rx = std::clamp(rx, 0.0, 1.0), ry = std::clamp(ry, 0.0, 1.0);
        if (pl.hasH && pl.h.x < pl.o.x)
            rx = 1.0 - rx;
        if (pl.hasV && pl.v.y < pl.o.y)
            ry = 1.0 - ry;
        ratios_ = {DoubleToFixed(rx), DoubleToFixed(ry)};
    } else {
        grab_ = pl.o;
    }
    return true;
}

bool GridTool::KeyHook(int32_t key, DocMan*) {
    if (!startRec_ || !target_ || GridMode())
        return false;
    const bool oneVP = startRec_->count <= 1;
    bool taken = false;
    switch (key) {
    case kTextLeft: taken = ChoosePlane(gridplane::kLeftWall); break;
    case kTextRight:
        taken = oneVP ? (plane_ != gridplane::kLeftWall && ChoosePlane(gridplane::kLeftWall))
                      : ChoosePlane(gridplane::kRightWall);
        break;
    case kTextDown: taken = ChoosePlane(gridplane::kFloor); break;
    case kTextUp:
        taken = oneVP ? (plane_ != gridplane::kFloor && ChoosePlane(gridplane::kFloor))
                      : ChoosePlane(gridplane::kFloorTurned);
        break;
    default: {
        if (plane_ == 0)
            return false;
        const Fixed one = kFixedOne;
        switch (key) {
        case kEscapeKey:
            plane_ = 0;
            flatBounds_ = GeometricBounds(ObjectCast<Element>(target_.get()));
            return true;
        case ' ': mirrored_ = !mirrored_; break;
        case '1': steps_.x -= one, steps_.y -= one; break;
        case '2': steps_.x += one, steps_.y += one; break;
        case '3': steps_.x -= one; break;
        case '4': steps_.x += one; break;
        case '5': steps_.y -= one; break;
        case '6': steps_.y += one; break;
        default: return false;
        }
        taken = true;
    }
    }
    if (taken && plane_ != 0)
        ReprojectElement();
    return taken;
}

void GridTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    if (GridMode()) {
        const double dead = 2.5 * D(pixelSize_);
        if (!workRec_ || (std::fabs(D(current_.x) - D(start_.x)) <= dead &&
                          std::fabs(D(current_.y) - D(start_.y)) <= dead))
            return;
        const PageGridRec& g = *workRec_;
        const Fixed m = 8 * pixelSize_;
        const bool two = g.count >= 2;
        auto leftWall = [&] {
            DrawLine(env, g.leftFoot, g.vp1);
            DrawLine(env, g.leftFoot, g.count >= 3 ? g.vp3 : FixedPoint{g.leftFoot.x, g.bounds.y1});
        };
        auto rightWall = [&] {
            if (!two)
                return;
            DrawLine(env, g.rightFoot, g.vp2);
            DrawLine(env, g.rightFoot, g.count >= 3 ? g.vp3 : FixedPoint{g.rightFoot.x, g.bounds.y1});
        };
        auto floor = [&] {
            DrawLine(env, {g.bounds.x0, g.groundY}, {g.bounds.x1, g.groundY});
            DrawLine(env, g.leftFoot, g.vp1);
            if (two)
                DrawLine(env, g.rightFoot, g.vp2);
        };
        switch (dragPart_) {
        case kGridPartLeftVP: DrawMarker(env, g.vp1, m), leftWall(), floor(); break;
        case kGridPartRightVP: DrawMarker(env, g.vp2, m), rightWall(), floor(); break;
        case kGridPartThirdVP: DrawMarker(env, g.vp3, m), leftWall(), rightWall(); break;
        case kGridPartHorizon:
            DrawMarker(env, g.vp1, m);
            if (two)
                DrawMarker(env, g.vp2, m);
            DrawLine(env, {g.bounds.x0, g.horizonY}, {g.bounds.x1, g.horizonY});
            floor(), leftWall(), rightWall();
            break;
        case kGridPartGround: floor(), leftWall(), rightWall(); break;
        case kGridPartLeftSide: leftWall(); break;
        case kGridPartRightSide: rightWall(); break;
        default: break;
        }
        env->StrokeKeepDash();
        return;
    }
    if (!target_)
        return;
    if (plane_ != 0) {
        env->MoveTo(quad_[0]);
        env->LineTo(quad_[1]);
        env->LineTo(quad_[2]);
        env->LineTo(quad_[0]);
        env->LineTo(quad_[3]);
        env->LineTo(quad_[2]);
        env->StrokeKeepDash();
        return;
    }
    FixedRect r = flatBounds_;
    FixedRectOffset(r, current_.x - start_.x, current_.y - start_.y);
    if (r.x1 - r.x0 < 2 * pixelSize_ || r.y1 - r.y0 < 2 * pixelSize_) {
        DrawLine(env, {r.x0, r.y0}, {r.x1, r.y1});
        env->StrokeKeepDash();
    } else {
        env->FrameRect(r, 0, false);
    }
}

void GridTool::CommitGrid(DocMan* doc) {
    auto* grid = ObjectCast<PerspectiveGrid>(target_.get());
    PerspectiveGrid* copy = GetWorkingGrid();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!grid || !copy || !block)
        return;
    const bool alt = modifiers_ & kToolModFromCentre, shift = modifiers_ & kToolModConstrain;
    // A plain click changes nothing and leaves nothing to undo.
    if (copy->SameFields(grid) && !(alt && Moved()))
        return;
    PerspectiveGrid* current = block->GetFirstPerspectiveGrid(doc);
    PerspectiveGrid* active = block->GetActivePerspectiveGrid(doc);
    MName* name = CommandName(kGridCommandItem);
    OPtr<GridCmd> command;
    if (alt && !shift) {
        copy->SetName(MakeNewGridName(block->GetPerspectiveGrids(doc)));
        command = GridCmd::Create(doc, name, nullptr, copy, current, active, nullptr, nullptr);
    } else {
        command = GridCmd::Create(doc, name, grid, copy, current, active, nullptr, nullptr);
    }
    doc->DoCommand(command.get());
}

void GridTool::CommitElement(DocMan* doc) {
    auto* target = ObjectCast<Element>(target_.get());
    if (!target || !doc)
        return;
    MName* name = CommandName(kGridCommandItem);
    const bool alt = modifiers_ & kToolModFromCentre;
    Object* container = doc->GetDefaultContainer();
    if (plane_ == 0) {
        // A plain move by the drag, as the pointer moves; with Alt a moved
        // copy.
        TransformRecord move;
        MtxSetTranslate(move.matrix, current_.x - start_.x, current_.y - start_.y);
        move.options = MoveTransformKind();
        if (alt && Moved()) {
            OPtr<MList> copies(CopyElementsCmd(target, doc, nullptr));
            auto* copy = copies && copies->Count() > 0 ? ObjectCast<Element>(copies->At(0)) : nullptr;
            if (!copy)
                return;
            copy->Transform(move, kPartWhole, 0);
            copy->SetParent(container);
            RunElementCommand(name, doc, copy);
            return;
        }
        if (!Moved())
            return;
        doc->SetSelectionElement(target, true);
        OPtr<MList> list(NewMList());
        list->Append(target);
        TransformOptions options;
        options.flags = modifiers_ & ~kToolModConstrain;
        options.tolerance = SnapTolerance();
        TransformOrRepeat(doc, name, list.get(), move, options, nullptr, nullptr, 0);
        return;
    }
    if (AllEqual(quad_))
        return;
    // The flat source, copied.
    OPtr<Element> source;
    if (auto* pe = ObjectCast<PerspectiveEnvelope>(target)) {
        source = pe->CopyOriginal();
    } else if (auto* envelope = ObjectCast<Envelope>(target)) {
        if (EnvelopeHasText(envelope) && !ConfirmEnvelopeWarning(1))
            return;
        Element* result = envelope->GetResult();
        OPtr<MList> copies(result ? CopyElementsCmd(result, doc, nullptr) : nullptr);
        source = copies && copies->Count() > 0 ? ObjectCast<Element>(copies->At(0)) : nullptr;
        StripMarkers(source.get());
    } else {
        OPtr<MList> copies(CopyElementsCmd(target, doc, nullptr));
        source = copies && copies->Count() > 0 ? ObjectCast<Element>(copies->At(0)) : nullptr;
    }
    if (!source)
        return;
    FixedRect cb = GeometricBounds(source.get());
    if (steps_.x != 0 || steps_.y != 0) {
        const double w = D(cb.x1) - D(cb.x0), h = D(cb.y1) - D(cb.y0);
        const double fx = w > 0 ? (w + 2 * D(steps_.x) / D(scale_.x)) / w : 1.0;
        const double fy = h > 0 ? (h + 2 * D(steps_.y) / D(scale_.y)) / h : 1.0;
        const double cx = (D(cb.x0) + D(cb.x1)) / 2, cy = (D(cb.y0) + D(cb.y1)) / 2;
        TransformRecord scale;
        MtxSetFloatValues(scale.matrix, fx, 0, 0, fy, cx - fx * cx, cy - fy * cy);
        const bool small = (w < 10.0 || h < 10.0) && (fx > 2.0 || fy > 2.0);
        scale.options = small ? 13 : 15;
        source->Transform(scale, kPartWhole, 0);
        cb = GeometricBounds(source.get());
    }
    if (ObjectCast<Envelope>(source->GetParent()))
        source->SetParent(nullptr);
    OPtr<PerspectiveEnvelope> envelope(NewPerspectiveEnvelope());
    envelope->SetParent(container);
    envelope->InitFromPoints(quad_.data(), 4);
    envelope->SetStrokeScale(gridplane::AreaScale(QuadBounds(quad_), cb));
    envelope->SetOriginal(source.get());
    if (alt && Moved())
        RunElementCommand(name, doc, envelope.get());
    else
        ReplaceElementsCmd(name, doc, target, envelope.get());
}

void GridTool::TrackEnd(DocMan* doc, GrafView* view) {
    Tool::TrackEnd(doc, view);
    if (GridMode())
        CommitGrid(doc);
    else
        CommitElement(doc);
    ResetTrack();
}

// --- The singleton

GridTool* GetGridTool() {
    OPtr<GridTool>& slot = Runtime::Get().State<GridToolState>().tool;
    if (!slot) {
        GridTool* made = nullptr;
        try {
            made = new GridTool();
        } catch (const std::bad_alloc&) {
            throw ExceptionRec(err::kMemory);
        }
        OPtr<GridTool> tool(made);
        tool->Init(classid::kGridTool);
        slot = tool;
    }
    return slot.get();
}

namespace {

Tool* GridToolGetter() {
    return GetGridTool();
}

}  // namespace

IW_REGISTER_TOOL_GETTER(classid::kGridTool, GridToolGetter);

}  // namespace iw
