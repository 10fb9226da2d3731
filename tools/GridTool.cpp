/*
 * Drags either a part of the current perspective grid or an element, which the direction keys can
 * put onto a grid plane in mid-drag. TrackBegin sets the mode by what it stores in target_: a
 * PerspectiveGrid means a grid drag, another object an element drag. Moves and keys change the
 * tool's own fields and a cloned grid, and DrawFeedback paints from those. The grid and the
 * artwork change in TrackEnd, through CommitGrid or CommitElement, after which ResetTrack drops
 * the drag's state.
 */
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
#include "Core/Props/ElementTypes.h"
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

// Holds the reference that keeps the single tool instance alive; GetGridTool fills it on first
// use.
struct GridToolState : RuntimeState {
    OPtr<GridTool> tool;
};

// The order is a contract: SetPartCursor picks entries 0 to 4 by number, and the two constants
// below name the last two. Init loads the cursors in the same order.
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

// Null when the document, its block or the grid is absent; callers take that as having no grid.
PerspectiveGrid* CurrentGrid(DocMan* doc) {
    Block* block = doc ? doc->AccessBlock() : nullptr;
    return block ? block->GetFirstPerspectiveGrid(doc) : nullptr;
}

double SegmentDistance(FixedPoint a, FixedPoint b, FixedPoint p) {
    const double dx = D(b.x) - D(a.x), dy = D(b.y) - D(a.y);
    const double len2 = dx * dx + dy * dy;
    // The clamp makes points past an end measure to that end. For a = (0, 0), b = (10, 0) and p =
    // (13, 4), t falls from 1.3 to 1 and the distance is 5. Coinciding ends give t = 0, the
    // distance to a.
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
    // Snap gets the address of the by-value q, so the caller's point cannot change.
    cache.Snap(&q, &near);
    return near;
}

// The target's own geometric bounds.
FixedRect GeometricBounds(Element* e) {
    // Stays a zero rectangle for a null element, so the result of a failed cast may be passed in.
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
    // Starts from the first corner rather than from zero, which would stretch the bounds to the
    // page origin.
    FixedRect r{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const FixedPoint& p : q) {
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x), r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

// Four equal corners stand for a quad that was never placed: ChoosePlane collapses quad_ onto the
// plane's anchor, and the commit steps skip a quad in that state.
bool AllEqual(const Quad& q) {
    return q[0] == q[1] && q[1] == q[2] && q[2] == q[3];
}

// The perpendicular foot of q on the line through a in direction (dx, dy).
FixedPoint Foot(FixedPoint a, double dx, double dy, FixedPoint q) {
    const double len2 = dx * dx + dy * dy;
    // A zero direction arises when the anchor sits exactly on the vanishing point; the foot is
    // then the anchor itself, which avoids a division by zero.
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
    // The square stands on the point rather than around it; the hit test in FindPart centres its
    // reach on p.y + m / 2 to match.
    env->FrameRect(FixedRect{p.x - m / 2, p.y, p.x + m / 2, p.y + m}, 0, false);
}

// The order the tool stores a quad in: mirrored horizontally when the
// horizontal vanishing point lies left of the anchor, vertically when the
// vertical one lies below it, and once more by the user's mirror flag.
void StoredOrder(const Plane& pl, int16_t plane, bool mirrored, Quad& q) {
    // Flat x grows toward H, so when H is on the left the flat left edge lies on the right of the
    // page. The swap puts the page's left corners back into slots 0 and 3.
    if (pl.hasH && pl.h.x < pl.o.x)
        std::swap(q[0], q[1]), std::swap(q[3], q[2]);
    if (pl.hasV && pl.v.y < pl.o.y)
        std::swap(q[0], q[3]), std::swap(q[1], q[2]);
    if (mirrored) {
        // The flag mirrors walls sideways and floors top to bottom. On a wall whose H lies to the
        // left it undoes the first swap, so the corners return to projected order.
        if (plane == gridplane::kLeftWall || plane == gridplane::kRightWall)
            std::swap(q[0], q[1]), std::swap(q[2], q[3]);
        else
            std::swap(q[0], q[3]), std::swap(q[1], q[2]);
    }
}

// Compares slot by slot, so the same outline stored in another corner order does not match.
// IsOnGridPlane relies on this to tell mirrored placements from plain ones.
bool SameCorners(const Quad& a, const Quad& b, double tol) {
    for (size_t i = 0; i < 4; ++i)
        if (Distance(a[i], b[i]) > tol)
            return false;
    return true;
}

// Whether the lines a1-a2 and b1-b2 meet within tol of the vanishing
// point, or (without one) both run along the axis (horizontal or not).
bool EdgesMeet(FixedPoint a1, FixedPoint a2, FixedPoint b1, FixedPoint b2, bool has, FixedPoint vp,
               bool horizontal, double tol) {
    if (has) {
        FixedPoint m{};
        // Edges that are exactly parallel fail here because Meet has no point for them.
        return gridplane::Meet(a1, a2, b1, b2, &m) && Distance(m, vp) <= tol;
    }
    // Without a vanishing point the two ends of either edge are compared with each other, and the
    // two edges may lie at different heights or widths.
    if (horizontal)
        return std::fabs(D(a1.y) - D(a2.y)) <= tol && std::fabs(D(b1.y) - D(b2.y)) <= tol;
    return std::fabs(D(a1.x) - D(a2.x)) <= tol && std::fabs(D(b1.x) - D(b2.x)) <= tol;
}

// The planes a dragged grid part changes, in the order elements are tried.
std::vector<int16_t> AffectedPlanes(int16_t part, int16_t count) {
    // The order decides ties, since CollectAttached takes the first plane that fits. The lists
    // follow PlaneOf: the third point shapes the walls alone, and a foot anchors just its own
    // wall, while the floors hang between the vanishing points.
    const bool two = count >= 2;
    switch (part) {
    case kGridPartLeftVP: return two ? std::vector<int16_t>{1, 3, 4} : std::vector<int16_t>{1, 3};
    case kGridPartRightVP: return two ? std::vector<int16_t>{2, 3, 4} : std::vector<int16_t>{3};
    case kGridPartThirdVP: return count >= 3 ? std::vector<int16_t>{1, 2} : std::vector<int16_t>{};
    case kGridPartHorizon:
    case kGridPartGround: return two ? std::vector<int16_t>{1, 3, 2, 4} : std::vector<int16_t>{1, 3};
    case kGridPartLeftSide: return {1};
    case kGridPartRightSide: return two ? std::vector<int16_t>{2} : std::vector<int16_t>{};
    default: return {};
    }
}

}  // namespace gridtool_detail

using namespace gridtool_detail;

bool PlaceOnGridPlane(const PageGridRec& grid, int16_t plane, FixedPoint flatPos, const FixedRect& flatBounds,
                      FixedPoint ratios, FixedPoint steps, bool mirrored, Quad* out) {
    Plane pl;
    Quad q{};
    if (!gridplane::PlaneOf(grid, plane, &pl) ||
        !gridplane::ProjectToPlane(pl, flatPos, flatBounds, ratios, steps, &q))
        return false;
    // Recognition in IsOnGridPlane and the re-projection of attached elements both come through
    // here, so their corners are in the same order and can be compared directly.
    StoredOrder(pl, plane, mirrored, q);
    *out = q;
    return true;
}

// Works backward and then checks itself: it derives a flat position from the corners, takes the
// flat size from the original, projects that rectangle again and accepts the plane when the four
// corners come back within one point. out may be null and is written on a match alone.
bool IsOnGridPlane(Element* element, const PageGridRec& g, int16_t plane, GridPlacement* out) {
    auto* pe = ObjectCast<PerspectiveEnvelope>(element);
    Plane pl;
    if (!pe || pe->GetPointCount() != 4 || !pe->GetOriginal() || !gridplane::PlaneOf(g, plane, &pl))
        return false;
    Quad c{};
    for (int16_t i = 0; i < 4; ++i) {
        PathPoint point;
        pe->AccessPoint(i, &point, true);
        // A handle away from its anchor means a curved side, which no projected rectangle has.
        if (!(point.in == point.anchor) || !(point.out == point.anchor))
            return false;
        c[size_t(i)] = point.anchor;
    }
    // Both tests compare heights, for H as well as V, because Depth foreshortens along y. This
    // also keeps PlaneToFlat from being asked about points past a vanishing point.
    for (const FixedPoint& p : c)
        if ((pl.hasH && !gridplane::OnSideY(pl.o, pl.h, p)) || (pl.hasV && !gridplane::OnSideY(pl.o, pl.v, p)))
            return false;
    // Slots 0-1 and 3-2 run toward H, 0-3 and 1-2 toward V. The swaps in StoredOrder exchange
    // whole edges, so these pairs hold for mirrored quads too.
    if (!EdgesMeet(c[0], c[1], c[3], c[2], pl.hasH, pl.h, true, 1.0) ||
        !EdgesMeet(c[0], c[3], c[1], c[2], pl.hasV, pl.v, false, 1.0))
        return false;
    // The anchor-side corner: the one nearest the flat origin.
    FixedPoint pos{};
    bool found = false;
    for (const FixedPoint& p : c) {
        FixedPoint f{};
        if (!gridplane::PlaneToFlat(pl, p, &f))
            return false;
        // The flat bottom-left corner has both the smallest x and the smallest y, hence the
        // smallest sum, whatever slot mirroring put it in. The sum is taken in 64 bits so that it
        // cannot overflow.
        if (!found || int64_t(f.x) + f.y < int64_t(pos.x) + pos.y)
            pos = f, found = true;
    }
    const FixedPoint scale = gridplane::PlaneScale(g, plane);
    const FixedRect source = GeometricBounds(pe->GetOriginal());
    // The size comes from the original times the plane's scale, not from the quad. CommitElement
    // builds grow steps into the source itself, so envelopes enlarged with the step keys still
    // match.
    const FixedRect flat{0, 0, DoubleToFixed((D(source.x1) - D(source.x0)) * D(scale.x)),
                         DoubleToFixed((D(source.y1) - D(source.y0)) * D(scale.y))};
    for (bool mirrored : {false, true}) {
        Quad q{};
        if (PlaceOnGridPlane(g, plane, pos, flat, {0, 0}, {0, 0}, mirrored, &q) && SameCorners(q, c, 1.0)) {
            if (out)
                *out = GridPlacement{plane, c, pos, flat, mirrored};
            return true;
        }
    }
    return false;
}

GridTool::~GridTool() {
    // Gives back the reference that Init took on each cursor.
    for (MCursor*& cursor : cursors_)
        ReleaseObj(std::exchange(cursor, nullptr));
}

Object* GridTool::Init(int32_t classId) {
    Object* self = Tool::Init(classId);
    // One slot stands for the whole set: a repeated Init keeps the loaded cursors, and loads them
    // again if this one is missing.
    if (!cursors_[kGridCursor]) {
        for (size_t i = 0; i < cursors_.size(); ++i) {
            MCursor* cursor = LoadToolCursorQuietly(kCursorNames[i]);
            // Retained before the old entry is released, so an object that is both old and new
            // survives the exchange.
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

// The type of target_ decides, so this is also false when the press hit nothing; element code must
// still test target_.
bool GridTool::GridMode() const {
    return ObjectCast<PerspectiveGrid>(target_.get()) != nullptr;
}

bool GridTool::Moved() const {
    // True from one full point on either axis, since 0xFFFF is one unit less than a point. A drag
    // of 0.9 points both ways does not count. The 64-bit difference avoids overflow between
    // distant points.
    return std::abs(int64_t(current_.x) - start_.x) > 0xFFFF || std::abs(int64_t(current_.y) - start_.y) > 0xFFFF;
}

void GridTool::SetPartCursor(int16_t part) {
    // Covers kGridPartNone and unknown codes; the three vanishing points share cursor 0.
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
    // Snap distance in pixels times the pixel size, computed in 64 bits and then limited. A
    // product of zero falls back to 5 points.
    Fixed tol = static_cast<Fixed>(std::clamp<int64_t>(int64_t(snapDistance_) * pixel, 0, INT32_MAX));
    if (tol <= 0)
        tol = 5 * kFixedOne;
    const Fixed m = static_cast<Fixed>(std::clamp<int64_t>(int64_t(8) * pixel, 1, INT32_MAX / 4));
    // Wider than the drawn marker, for easier grabbing: with a pixel of one point the marker is 8
    // points and the pointer may be just under 12 points from its centre.
    const double reach = 1.5 * D(m);
    auto onMarker = [&](FixedPoint vp) {
        return std::fabs(D(q.x) - D(vp.x)) < reach && std::fabs(D(q.y) - (D(vp.y) + D(m) / 2)) < reach;
    };
    // Markers come before the bounds test and the element pick, so a vanishing point off the
    // grid's bounds or covered by artwork can still be grabbed.
    if (onMarker(g.vp1))
        return kGridPartLeftVP;
    if (g.count >= 2 && onMarker(g.vp2))
        return kGridPartRightVP;
    if (onMarker(g.vp3))
        return kGridPartThirdVP;
    const FixedRect b{g.bounds.x0 - m, g.bounds.y0, g.bounds.x1 + m, g.bounds.y1 + m};
    if (!FixedRectContains(b, q.x, q.y))
        return kGridPartNone;
    // Artwork under the pointer wins over grid lines, so the press drags the element. Guides do
    // not block the grid.
    if (Element* hit = doc->PickAt(2, q.x, q.y, false, false, false); hit && !hit->IsGuide())
        return kGridPartNone;
    const double t = D(tol);
    int16_t part = kGridPartNone;
    // From here the first match wins: horizon, wall edges, ground, then the inner lines. The !part
    // tests depend on kGridPartNone being zero. The horizon has no hidden flag to check, so it can
    // be grabbed even when the planes are hidden.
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
    // NearPlaneLine builds a line cache for each call, so the inner lines are tried after the
    // cheaper edge tests have found nothing.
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
    // A grid that is not shown offers no parts, and the cursor falls back to the plain grid
    // cursor.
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
    // One rather than zero, because CommitElement divides the steps by it.
    scale_ = {kFixedOne, kFixedOne};
    attached_.clear();
    attachedCollected_ = false;
}

Tool* GridTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    ResetTrack();
    // Leaves target_ empty after the reset, so keys and the commit find nothing to work on.
    if (!doc)
        return this;
    // The part under the press decides the mode, as the hover found it.
    part_ = doc->PerspectiveGridShown() ? FindPart(doc, start_, pixelSize_) : kGridPartNone;
    page_ = CurrentPageRect(doc);
    PerspectiveGrid* grid = CurrentGrid(doc);
    if (grid) {
        // The geometry at the time of the press stays fixed for the whole drag; elements are
        // recognised and placed against it. It is taken even when the grid is not shown, so the
        // plane keys work then too.
        startRec_ = std::make_unique<PageGridRec>();
        grid->GetGeometry(page_, startRec_.get());
    }
    if (part_ != kGridPartNone && grid) {
        target_ = grid;
        // The drag edits this clone. The document's grid stays as it was, both as the base for
        // offsets in ApplyPartDrag and as the old state for the command.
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
            // A double click toggles the planes that belong to the part, on the clone. The changed
            // flags make SameFields fail in CommitGrid, so the toggle is committed without a drag.
            copy->SetFlags(int16_t(copy->GetFlags() ^ flip));
        }
        workRec_ = std::make_unique<PageGridRec>();
        copy->GetGeometry(page_, workRec_.get());
        return this;
    }
    Element* hit = doc->PickAt(2, x, y, false, false, false);
    // Guides, locked elements and master page instances cannot be dragged; a press on them goes on
    // to the deselection below.
    if (hit && !hit->IsGuide() && !hit->IsLocked() && !hit->IsKindOf(classid::kMasterPageLayerInstance)) {
        target_ = hit;
        flatBounds_ = GeometricBounds(hit);
        // A perspective envelope already on a plane is picked up there.
        GridPlacement at;
        // PlaneOf fills in the right wall without looking at the count, so with a single vanishing
        // point planes 2 and 4 are left out here.
        const std::vector<int16_t> planes =
            startRec_ && startRec_->count <= 1 ? std::vector<int16_t>{1, 3} : std::vector<int16_t>{1, 2, 3, 4};
        for (int16_t plane : planes) {
            if (!startRec_ || !IsOnGridPlane(hit, *startRec_, plane, &at))
                continue;
            Plane pl;
            gridplane::PlaneOf(*startRec_, plane, &pl);
            plane_ = plane;
            scale_ = gridplane::PlaneScale(*startRec_, plane);
            flatBounds_ = gridplane::ScaleBoundsAbout(FlatSourceBounds(hit), scale_, start_);
            FixedPoint f{};
            const double w = D(at.flatBounds.x1) - D(at.flatBounds.x0), h = D(at.flatBounds.y1) - D(at.flatBounds.y0);
            // Records where in the flat rectangle the press fell, so the element stays gripped
            // there. With flatPos.x = 50, width 200 and a press at flat x = 100 the ratio is 0.25.
            // The clamp covers presses outside the rectangle; if the point cannot be flattened the
            // ratios stay zero.
            if (gridplane::PlaneToFlat(pl, start_, &f) && w > 0 && h > 0)
                ratios_ = {DoubleToFixed(std::clamp((D(f.x) - D(at.flatPos.x)) / w, 0.0, 1.0)),
                           DoubleToFixed(std::clamp((D(f.y) - D(at.flatPos.y)) / h, 0.0, 1.0))};
            mirrored_ = at.mirrored;
            anchor_ = grab_ = start_;
            quad_ = at.corners;
            // The present corners count as a valid placement, so a move that cannot be projected
            // leaves them standing.
            placed_ = true;
            break;
        }
        return this;
    }
    // A press that finds nothing to drag clears the selection. target_ stays empty, so
    // CommitElement does nothing at the end of the track.
    doc->BroadcastValue("UndrawSelection", nullptr);
    doc->SetSelection(nullptr, true);
    doc->SnapshotSelection(true, true);
    doc->UpdateSelection(false);
    return this;
}

// d is the whole offset since the press and is added to the untouched grid, not to the clone's
// last state. Repeated moves therefore do not add up, and a limit that was hit is released when
// the pointer returns.
void GridTool::ApplyPartDrag(FixedPoint d) {
    auto* from = ObjectCast<PerspectiveGrid>(target_.get());
    PerspectiveGrid* g = GetWorkingGrid();
    if (!from || !g)
        return;
    const bool two = g->GetCount() >= 2;
    const Fixed sep = kGridMinSeparation;
    auto within = [](Fixed a, Fixed b) { return std::abs(int64_t(a) - b) < kGridMinSeparation; };
    switch (dragPart_) {
    case kGridPartLeftVP:
        g->vp1x = from->vp1x + d.x;
        // Keeps the span between the points from closing, which PlaneScale divides by.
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
        // With fewer than three vanishing points the marker moves in height alone.
        if (g->GetCount() >= 3)
            g->vp3x = from->vp3x + d.x;
        break;
    case kGridPartHorizon:
        g->horizon = from->horizon + d.y;
        // Horizon and ground stay the minimum apart, so the rise that PlaneScale measures cannot
        // become zero. Whichever line is dragged gives way.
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
        // Unlike the vanishing points, the feet may coincide: within the minimum distance the
        // dragged foot snaps onto the other.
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

void GridTool::CollectAttached(DocMan* doc) {
    // Set before the early return, so the search runs once per drag even when it finds nothing.
    attachedCollected_ = true;
    attached_.clear();
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || !startRec_)
        return;
    // Matched against the grid as it was at the press, because the elements still lie on that one
    // and not on the dragged clone.
    const std::vector<int16_t> planes = AffectedPlanes(dragPart_, startRec_->count);
    for (int32_t i = 0; i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        GridPlacement at;
        for (int16_t plane : planes)
            if (e && IsOnGridPlane(e, *startRec_, plane, &at)) {
                // The outline starts as the present corners and is replaced once ReprojectAttached
                // succeeds. The element is held by reference until ResetTrack.
                attached_.push_back(Attached{OPtr<Element>(e), at, at.corners});
                break;
            }
    }
    // Grouped by plane, as they are re-projected.
    std::stable_sort(attached_.begin(), attached_.end(),
                     [](const Attached& a, const Attached& b) { return a.placement.plane < b.placement.plane; });
}

void GridTool::ReprojectAttached() {
    if (!workRec_)
        return;
    for (Attached& a : attached_) {
        // The flat size on the working grid's scale, so that the envelope
        // lies on the plane of the new grid as it lay on the old one.
        FixedRect flat = a.placement.flatBounds;
        if (auto* pe = ObjectCast<PerspectiveEnvelope>(a.element.get()); pe && pe->GetOriginal()) {
            const FixedPoint scale = gridplane::PlaneScale(*workRec_, a.placement.plane);
            const FixedRect source = GeometricBounds(pe->GetOriginal());
            flat = {0, 0, DoubleToFixed((D(source.x1) - D(source.x0)) * D(scale.x)),
                    DoubleToFixed((D(source.y1) - D(source.y0)) * D(scale.y))};
        }
        gridplane::Quad q{};
        // On failure a.quad keeps its last good corners, so the outline stops where the plane last
        // allowed it.
        if (PlaceOnGridPlane(*workRec_, a.placement.plane, a.placement.flatPos, flat, {0, 0}, {0, 0},
                             a.placement.mirrored, &q))
            a.quad = q;
    }
}

int32_t GridTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t m = Tool::TrackMove(x, y, doc);
    const bool alt = modifiers_ & kToolModFromCentre;
    if (GridMode()) {
        // The pointer must leave a zone of 2.5 pixels on at least one axis before the grid
        // follows; DrawFeedback uses the same test.
        const double dead = 2.5 * D(pixelSize_);
        if (std::fabs(D(current_.x) - D(start_.x)) <= dead && std::fabs(D(current_.y) - D(start_.y)) <= dead)
            return m;
        ApplyPartDrag({current_.x - start_.x, current_.y - start_.y});
        const bool shift = modifiers_ & kToolModConstrain;
        auto* g = GetWorkingGrid();
        // Attached elements are looked up on the first move with Shift. Without a real third point
        // its marker changes no plane, so the step is skipped.
        if (shift && g && (dragPart_ != kGridPartThirdVP || g->GetCount() >= 3)) {
            if (!attachedCollected_)
                CollectAttached(doc);
            ReprojectAttached();
        }
        // The copy cursor shows with Alt, except when Shift is held too and no element is
        // attached.
        if (alt && !(attached_.empty() && shift))
            SetTrackCursor(cursors_[kOptGridCursor]);
        else
            SetPartCursor(dragPart_);
        return m;
    }
    SetTrackCursor(cursors_[alt ? kOptGridCursor : kGridCursor]);
    // A plain move needs no work here, since the feedback shifts flatBounds_ by the pointer
    // offset.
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
        // A missing vanishing point gives the upright axis for V, as a missing one gives the level
        // axis for H.
        const double vx = pl.hasV ? D(pl.v.x) - D(anchor_.x) : 0.0, vy = pl.hasV ? D(pl.v.y) - D(anchor_.y) : 1.0;
        const FixedPoint a = Foot(anchor_, hx, hy, q), b = Foot(anchor_, vx, vy, q);
        q = Distance(a, anchor_) >= Distance(b, anchor_) ? a : b;
    }
    // The gripped point follows the pointer's displacement from the anchor rather than the pointer
    // itself, because ChoosePlane may have put grab_ on the plane's anchor.
    const FixedPoint grab{grab_.x + (q.x - anchor_.x), grab_.y + (q.y - anchor_.y)};
    // The second try grips the flat bottom-left corner instead. It is made just for an element not
    // placed yet, and the zero ratios then last for the following moves.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FixedPoint flat{};
        Quad qd{};
        bool ok = gridplane::PlaneToFlat(pl, grab, &flat) &&
                  gridplane::ProjectToPlane(pl, flat, flatBounds_, ratios_, steps_, &qd);
        // Tested before StoredOrder, while qd[0] is still the flat bottom-left corner; one that
        // has passed a vanishing height would turn the shape inside out.
        if (ok && (plane_ == gridplane::kLeftWall || plane_ == gridplane::kRightWall) && pl.hasH)
            ok = gridplane::OnSideY(pl.o, pl.h, qd[0]);
        if (ok && pl.hasV)
            ok = gridplane::OnSideY(pl.o, pl.v, qd[0]);
        if (ok) {
            StoredOrder(pl, plane_, mirrored_, qd);
            quad_ = qd;
            placed_ = true;
            return;
        }
        // Once placed, a failed move leaves quad_ alone, so the outline rests at its last valid
        // position.
        if (placed_ || (ratios_.x == 0 && ratios_.y == 0))
            return;
        ratios_ = {0, 0};
    }
}

bool GridTool::ChoosePlane(int16_t plane) {
    // Choosing the present plane again is refused, which keeps its ratios and anchor.
    if (plane == plane_)
        return false;
    auto* target = ObjectCast<Element>(target_.get());
    if (!target || !(target->IsKindOf(classid::kEnvelope) || CanPutInPerspective(target))) {
        // An element that cannot be distorted goes back to a plain move.
        plane_ = 0;
        return false;
    }
    Plane pl;
    if (!startRec_ || !gridplane::PlaneOf(*startRec_, plane, &pl))
        return false;
    plane_ = plane;
    // Constrained moves run through the pointer's position at the moment of choosing, not through
    // the press point.
    anchor_ = current_;
    scale_ = gridplane::PlaneScale(*startRec_, plane);
    flatBounds_ = gridplane::ScaleBoundsAbout(FlatSourceBounds(target), scale_, current_);
    grab_ = current_;
    // Marks the quad as not placed. KeyHook calls ReprojectElement right after a successful
    // choice; if that fails too, AllEqual stops the commit.
    quad_ = {pl.o, pl.o, pl.o, pl.o};
    placed_ = false;
    FixedPoint flat{};
    if (gridplane::PlaneToFlat(pl, current_, &flat)) {
        // Scaled about the press point, so the ratios tell where the artwork was gripped on the
        // page before it went onto the plane.
        const FixedRect b = gridplane::ScaleBoundsAbout(GeometricBounds(target), scale_, start_);
        const double w = D(b.x1) - D(b.x0), h = D(b.y1) - D(b.y0);
        double rx = w > 0 ? (D(start_.x) - D(b.x0)) / w : 0.0;
        double ry = h > 0 ? (D(start_.y) - D(b.y0)) / h : 0.0;
        rx = std::clamp(rx, 0.0, 1.0), ry = std::clamp(ry, 0.0, 1.0);
        // Flat x runs toward H. With H on the left the page's left edge is the far one, so a grip
        // a quarter in from the left, 0.25, becomes 0.75.
        if (pl.hasH && pl.h.x < pl.o.x)
            rx = 1.0 - rx;
        if (pl.hasV && pl.v.y < pl.o.y)
            ry = 1.0 - ry;
        ratios_ = {DoubleToFixed(rx), DoubleToFixed(ry)};
    } else {
        // The pointer is at or past a vanishing point and has no flat position, so the element
        // starts at the plane's anchor and moves with the pointer's displacement from there.
        grab_ = pl.o;
    }
    return true;
}

bool GridTool::KeyHook(int32_t key, DocMan*) {
    // Keys count just during an element drag with a grid present; false hands the key back.
    if (!startRec_ || !target_ || GridMode())
        return false;
    const bool oneVP = startRec_->count <= 1;
    bool taken = false;
    switch (key) {
    case kTextLeft: taken = ChoosePlane(gridplane::kLeftWall); break;
    case kTextRight:
        // A single vanishing point has no right wall, so Right stands for the left wall; likewise
        // Up stands for the floor below.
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
            // Back to a plain move: the outline takes the element's own bounds again in place of
            // the scaled ones. With no plane left there is nothing to project, hence the direct
            // return.
            flatBounds_ = GeometricBounds(ObjectCast<Element>(target_.get()));
            return true;
        case ' ': mirrored_ = !mirrored_; break;
        // A step is one point on either side, so a key press changes the flat width or height by
        // two points.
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
    // Projected at once, because the pointer may be at rest and no TrackMove may follow the key.
    if (taken && plane_ != 0)
        ReprojectElement();
    return taken;
}

void GridTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    if (GridMode()) {
        const double dead = 2.5 * D(pixelSize_);
        // Nothing is drawn until the drag has left the dead zone, so a click shows no outline.
        if (!workRec_ || (std::fabs(D(current_.x) - D(start_.x)) <= dead &&
                          std::fabs(D(current_.y) - D(start_.y)) <= dead))
            return;
        const PageGridRec& g = *workRec_;
        const Fixed m = 8 * pixelSize_;
        const bool two = g.count >= 2;
        auto leftWall = [&] {
            DrawLine(env, g.leftFoot, g.vp1);
            // The wall's edge rises to the third point or, without one, straight up to the top of
            // the grid's bounds.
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
        for (const Attached& a : attached_) {
            env->MoveTo(a.quad[0]);
            // The index wraps at 4, so the last line returns to corner 0 and closes the outline.
            for (size_t i = 1; i <= 4; ++i)
                env->LineTo(a.quad[i % 4]);
        }
        // One stroke at the end covers the lines that the helpers have gathered in the path.
        env->StrokeKeepDash();
        return;
    }
    if (!target_)
        return;
    if (plane_ != 0) {
        // One path through corners 0, 1, 2, 0, 3, 2: the four sides and the diagonal from 2 to 0.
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
    // Below two pixels in either direction a frame would collapse, so a line from corner to corner
    // stands in for it.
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
        // Alt alone adds the dragged grid as a new one under its own name, with null in the place
        // of the grid to replace. With Shift held as well the grid itself is replaced.
        copy->SetName(MakeNewGridName(block->GetPerspectiveGrids(doc)));
        command = GridCmd::Create(doc, name, nullptr, copy, current, active, nullptr, nullptr);
    } else {
        command = GridCmd::Create(doc, name, grid, copy, current, active, nullptr, nullptr);
    }
    // The attached elements as new perspective envelopes on the new grid
    // (with Alt as copies, the originals staying).
    const bool copies = alt && Moved();
    for (const Attached& a : attached_) {
        auto* pe = ObjectCast<PerspectiveEnvelope>(a.element.get());
        // The modifier counts as it is at the release: quads gathered earlier in the drag are
        // dropped if Shift has been let go.
        if (!shift || !pe || AllEqual(a.quad))
            continue;
        // The new envelope gets its own copy of the flat artwork, so the old one keeps its
        // original intact.
        OPtr<Element> source = pe->CopyOriginal();
        if (!source)
            continue;
        OPtr<PerspectiveEnvelope> envelope(NewPerspectiveEnvelope());
        envelope->SetParent(copies ? doc->GetDefaultContainer() : pe->GetParent());
        envelope->InitFromPoints(a.quad.data(), 4);
        envelope->SetStrokeScale(gridplane::AreaScale(QuadBounds(a.quad), GeometricBounds(source.get())));
        envelope->SetOriginal(source.get());
        // A null first half adds the envelope and leaves the old element in place. The pairs
        // travel in the same command as the grid, so both change in the one DoCommand below.
        command->AddElementPair(copies ? nullptr : pe, envelope.get());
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
            // The copy is moved before RunElementCommand receives it, so the command deals with an
            // element already in its final place.
            copy->Transform(move, kPartWhole, 0);
            copy->SetParent(container);
            RunElementCommand(name, doc, copy);
            return;
        }
        // A click without a real drag ends here and runs no command.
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
    // A plane was chosen but the element never found a valid position on it.
    if (AllEqual(quad_))
        return;
    // The flat source, copied.
    OPtr<Element> source;
    if (auto* pe = ObjectCast<PerspectiveEnvelope>(target)) {
        source = pe->CopyOriginal();
    } else if (auto* envelope = ObjectCast<Envelope>(target)) {
        // Declining the text warning leaves the document unchanged, as no copy has been made yet.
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
        // The quad grew by the steps in scaled units, so they are divided by the scale for the
        // source. With w = 100, a step of 5 and scale 0.5, fx is 1.2; 120 at scale 0.5 is 60,
        // which is the 50 of before plus 5 on both sides.
        const double fx = w > 0 ? (w + 2 * D(steps_.x) / D(scale_.x)) / w : 1.0;
        const double fy = h > 0 ? (h + 2 * D(steps_.y) / D(scale_.y)) / h : 1.0;
        const double cx = (D(cb.x0) + D(cb.x1)) / 2, cy = (D(cb.y0) + D(cb.y1)) / 2;
        TransformRecord scale;
        // The translation holds the centre still: for cx = 50 and fx = 1.2 it is -10, so 50 maps
        // to 60 - 10 = 50.
        MtxSetFloatValues(scale.matrix, fx, 0, 0, fy, cx - fx * cx, cy - fy * cy);
        const bool small = (w < 10.0 || h < 10.0) && (fx > 2.0 || fy > 2.0);
        scale.options = small ? 13 : 15;
        source->Transform(scale, kPartWhole, 0);
        // Read again because AreaScale must compare the quad with the enlarged source.
        cb = GeometricBounds(source.get());
    }
    // Detached from the envelope it was copied out of before the new envelope takes it as its
    // original.
    if (ObjectCast<Envelope>(source->GetParent()))
        source->SetParent(nullptr);
    OPtr<PerspectiveEnvelope> envelope(NewPerspectiveEnvelope());
    envelope->SetParent(container);
    envelope->InitFromPoints(quad_.data(), 4);
    envelope->SetStrokeScale(gridplane::AreaScale(QuadBounds(quad_), cb));
    envelope->SetOriginal(source.get());
    // With Alt the envelope is added and the target stays; otherwise it takes the target's place.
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
    // Comes last, because both commits read the drag's fields; it also drops the references to the
    // target, the clone and the attached elements.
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
            // Translated into the exception type that the rest of the program throws and catches.
            throw ExceptionRec(err::kMemory);
        }
        OPtr<GridTool> tool(made);
        tool->Init(classid::kGridTool);
        // Stored after Init, so an Init that throws leaves the slot empty and the next call starts
        // afresh.
        slot = tool;
    }
    return slot.get();
}

namespace {

// Returns the tool as its base type, which gives the registration below a plain function to hold.
Tool* GridToolGetter() {
    return GetGridTool();
}

}  // namespace

IW_REGISTER_TOOL_GETTER(classid::kGridTool, GridToolGetter);

}  // namespace iw
