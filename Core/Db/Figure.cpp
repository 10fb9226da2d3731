/*
 * Draws, measures, hit-tests, recolours, transforms and writes to PostScript an element that has
 * an outline, a fill, a stroke and contents clipped to that outline. The methods mostly hand over
 * to free functions taking an Element, so that elements which are not a Figure can share them. On
 * screen, control runs from the guide and keyline set-up through a dispatch on the draw mode to
 * the outline, fast or filled route; PostScript output follows the same order of fill, contents,
 * stroke and arrowheads. Paints are shared between figures, so a change is made on a clone that is
 * then stored through SetAttr. Contents can lead back to themselves, which is why the walks into
 * them are guarded against entering the same contents twice.
 */
#include "Core/Db/Figure.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathSplitter.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Db/LensFill.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(Figure);

namespace {

// Guides draw in cyan unless the user picked another colour ("r g b").
const PrefDefault kGuideColor("GuideColor", "0.0 1.0 1.0");

// Half the square root of two, rounded to a 16.16 fixed-point fraction: 46341 / 65536 = 0.70711.
inline constexpr double kHalfSqrt2 = 46341.0 / 65536.0;
// The tiled fill (its class comes with the tiled fills).
inline constexpr int32_t kTileFillId = 419;

// State kept per Runtime rather than in the figures, so that nested LinkAttrs calls on different
// figures all see the same stack.
struct FigureState : RuntimeState {
    OPtr<Color6> white;  // the default colour of dropped gradients
    // The figures whose contents are being linked or unlinked, outermost
    // first.
    std::vector<const Element*> linkingContents;
};

// The result is null when the figure has no such attribute or holds something other than a
// Procedure there, so callers test it before use.
Procedure* ProcAttr(Element* e, Key key) {
    return ObjectCast<Procedure>(e->GetAttr(PropKey(key)));
}

Element* ContentsOf(Element* e) {
    return ObjectCast<Element>(e->GetAttr(PropKey(Key::kContents)));
}

bool IsComposite(const Element* e) {
    return e && e->IsKindOf(classid::kCompositePath);
}

bool IsClipGroup(const Element* e) {
    return e && e->IsKindOf(classid::kClipGroup);
}

// Whether the port's current path, stroked with the pen, holds the point.
bool StrokeHit(const HitRequest& request, Fixed width, uint8_t cap, uint8_t join) {
    // The pen set here is for the test alone, and the saver takes it back at the end of the scope.
    // The port's path has to survive the call, because FigureHitsPoint goes on to test the fill of
    // the same path.
    PortSaver saver;
    PortSetLineWidth(width);
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    return PortStrokeContains(request.x, request.y);
}

// --- Bounds of a stroked outline

class BoundsSink : public OutlineSink {
public:
    // Works out how far the pen reaches once the matrix has been applied. With width 4 and a
    // matrix scaling x by 2 and y by 3, h is 2, penX_ is 4, penY_ is 6 and half_ is 2 * sqrt(6) =
    // 4.9. Without params, or with width 0, all three stay 0 and the box is that of the bare
    // control points.
    BoundsSink(const LineParams* params, const FixedMatrix* matrix) : params_(params) {
        if (params && params->width > 0) {
            const double h = FixedToDouble(params->width) / 2;
            double a = 1, b = 0, c = 0, d = 1;
            if (matrix) {
                const bool fl = (matrix->flags & kMtxFloat) != 0;
                // The matrix words hold either float bits or 16.16 values, depending on kMtxFloat;
                // reading them the wrong way would give a meaningless pen size.
                auto v = [fl](int32_t w) { return fl ? static_cast<double>(MtxBitsFloat(w)) : FixedToDouble(w); };
                a = v(matrix->a);
                b = v(matrix->b);
                c = v(matrix->c);
                d = v(matrix->d);
            }
            penX_ = (std::fabs(a) + std::fabs(c)) * h;
            penY_ = (std::fabs(b) + std::fabs(d)) * h;
            half_ = h * std::sqrt(std::fabs(a * d - b * c));
        }
    }

    // A new subpath ends the previous one as open, which is when that one receives its caps.
    void MoveTo(Fixed x, Fixed y) override {
        EndSubpath(false);
        current_ = {Pt(x, y)};
    }
    void LineTo(Fixed x, Fixed y) override { Segment({Pt(x, y)}); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        Segment({Pt(c1x, c1y), Pt(c2x, c2y), Pt(x, y)});
    }
    void ClosePath() override { EndSubpath(true); }

    // The box: points widened by the pen, joins, caps; dashes widen all.
    FixedRect Finish(bool dashed) {
        // The last subpath has no MoveTo after it to end it, so its caps would be missing from the
        // box without this call. After a ClosePath it does nothing, since current_ is already
        // empty.
        EndSubpath(false);
        if (empty_)
            return FixedRect{};
        double x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_;
        // Dashes add a margin for cap 2 alone. With a penX_ of 4 the left and right sides each
        // move out by 4 * 0.70711 / 2 + 1 = 2.41.
        if (dashed && params_ && params_->cap == 2) {
            const double wx = penX_ * kHalfSqrt2 / 2 + 1.0;
            const double wy = penY_ * kHalfSqrt2 / 2 + 1.0;
            x0 -= wx;
            x1 += wx;
            y0 -= wy;
            y1 += wy;
        }
        return FixedRect{DoubleToFixed(x0), DoubleToFixed(y0), DoubleToFixed(x1), DoubleToFixed(y1)};
    }

private:
    struct P {
        double x, y;
    };
    static P Pt(Fixed x, Fixed y) { return P{FixedToDouble(x), FixedToDouble(y)}; }

    // Grows the box by a point with a margin of ex and ey on either side. The first point seeds
    // all four sides; otherwise the initial zeros would pull the origin into the box of a figure
    // that lies far from it.
    void Add(P p, double ex, double ey) {
        if (empty_) {
            x0_ = x1_ = p.x;
            y0_ = y1_ = p.y;
            empty_ = false;
        }
        x0_ = std::min(x0_, p.x - ex);
        y0_ = std::min(y0_, p.y - ey);
        x1_ = std::max(x1_, p.x + ex);
        y1_ = std::max(y1_, p.y + ey);
    }
    void AddPen(P p) { Add(p, penX_, penY_); }

    // Tangent of a segment at its start (towards its end) and at its end.
    static bool Unit(P from, P to, P* out) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double len = std::hypot(dx, dy);
        // Points closer than this have no usable direction. The result is then false with out
        // untouched, and Segment tries the next control point instead of dividing by almost zero.
        if (len < 1e-9)
            return false;
        *out = P{dx / len, dy / len};
        return true;
    }

    // Takes the points after the current one: one for a line, three for a curve. The curve's
    // handles are added as if they were on the outline, so the box can be larger than the curve
    // but never cuts it. A curve from (0,0) to (10,0) with handles (0,10) and (10,10) rises to
    // 7.5, yet its box reaches 10.
    void Segment(std::vector<P> pts) {
        if (current_.empty())
            current_ = {pts.back()};
        const P start = current_.back();
        P tangentIn{}, tangentOut{};
        // Direction leaving the start and arriving at the end.
        bool haveIn = false;
        // A handle may lie on its anchor, so the leaving direction is taken towards the first
        // point that differs from the start.
        for (const P& q : pts)
            if ((haveIn = Unit(start, q, &tangentIn)))
                break;
        bool haveOut = false;
        // The same search backwards for the arriving direction: from the second handle to the end,
        // else from the first handle, else from the start. A curve whose second handle sits on its
        // end point thus still has a direction for its cap or join.
        for (size_t i = pts.size(); i-- > 0 && !haveOut;) {
            const P from = i == 0 ? start : pts[i - 1];
            haveOut = Unit(from, pts.back(), &tangentOut);
        }
        // A segment of zero length has no direction, so it makes no join and leaves lastTangent_
        // from the segment before it in force for the next one.
        if (haveIn) {
            if (segments_ == 0)
                firstTangent_ = tangentIn, haveFirst_ = true;
            if (haveLast_)
                Join(start, lastTangent_, tangentIn);
        }
        for (const P& q : pts)
            AddPen(q);
        AddPen(start);
        if (haveOut) {
            lastTangent_ = tangentOut;
            haveLast_ = true;
        }
        current_.push_back(pts.back());
        ++segments_;
    }

    // Adds the tip of a mitred corner; other joins stay within the margin given to the points.
    // With t1 = (1,0), t2 = (0,1) and half_ = 2, sinHalf is 0.707, the length is 2.83 and the tip
    // lies at the vertex plus (2,-2), on the outer side of the turn.
    void Join(P vertex, P t1, P t2) {
        if (!params_ || params_->join != 0 || half_ <= 0)
            return;
        const double sx = t1.x + t2.x, sy = t1.y + t2.y;
        // Opposite tangents cancel out: the line turns straight back, and a miter there would be
        // infinitely long.
        if (std::fabs(sx) < 4.0 / 65536 && std::fabs(sy) < 4.0 / 65536)
            return;
        const double sinHalf = std::hypot(sx, sy) / 2;
        const double limit = FixedToDouble(params_->miterLimit);
        // The miter length divided by the line width is 1 / sinHalf, so this is the miter limit
        // test. With a limit of 10, corners whose sinHalf is below 0.1 get no tip.
        if (sinHalf <= 0 || sinHalf < 1.0 / limit)
            return;
        const double bx = t1.x - t2.x, by = t1.y - t2.y;
        const double blen = std::hypot(bx, by);
        // Equal tangents mean that the line runs straight on; there is no outer side to point the
        // tip to, and the division below would fail.
        if (blen < 1e-12)
            return;
        const double length = half_ / sinHalf;
        Add(P{vertex.x + bx / blen * length, vertex.y + by / blen * length}, 0, 0);
    }

    // Widens the box at an open end; outward is a unit vector pointing away from the line. Cap 0
    // adds nothing to the margin of the end point itself.
    void Cap(P end, P outward) {
        if (!params_ || half_ <= 0)
            return;
        const P normal{-outward.y, outward.x};
        if (params_->cap == 1) {
            // The half circle is sampled at 17 points from -90 to 90 degrees around the outward
            // direction, so the outermost point straight ahead, at i = 8, is among them.
            for (int i = 0; i <= 16; ++i) {
                const double angle = (i / 16.0 - 0.5) * 3.14159265358979323846;
                const double u = std::cos(angle) * half_, v = std::sin(angle) * half_;
                Add(P{end.x + outward.x * u + normal.x * v, end.y + outward.y * u + normal.y * v}, 0, 0);
            }
        } else if (params_->cap == 2) {
            // The two outer corners of the square cap. For an end at (10,0) with outward (1,0) and
            // half_ 2 they are (12,-2) and (12,2).
            for (int side : {-1, 1})
                Add(P{end.x + (outward.x + side * normal.x) * half_, end.y + (outward.y + side * normal.y) * half_}, 0, 0);
        }
    }

    // Settles what can be known only at the end of a subpath: caps for an open one, or the closing
    // segment and its joins for a closed one. The tangents and the count are then reset, so that
    // nothing joins across to the next subpath. A second call in a row has no effect.
    void EndSubpath(bool closed) {
        if (current_.empty())
            return;
        // A lone MoveTo still counts, as a dot of the pen's size.
        if (segments_ == 0) {
            AddPen(current_.front());
        } else if (closed) {
            // The closing segment back to the start, then the joins there.
            const P start = current_.front();
            const P last = current_.back();
            P closing{};
            // When the last point already lies on the start there is no closing segment, and the
            // join at the start is made from the tangent of the last real segment.
            if (Unit(last, start, &closing)) {
                if (haveLast_)
                    Join(last, lastTangent_, closing);
                lastTangent_ = closing;
            }
            if (haveFirst_ && haveLast_)
                Join(start, lastTangent_, firstTangent_);
        } else {
            // The first tangent points into the line, so it is reversed to give the outward
            // direction of the start cap.
            if (haveFirst_)
                Cap(current_.front(), P{-firstTangent_.x, -firstTangent_.y});
            if (haveLast_)
                Cap(current_.back(), lastTangent_);
        }
        current_.clear();
        segments_ = 0;
        haveFirst_ = haveLast_ = false;
    }

    // Borrowed from the caller and read until Finish, so the parameters must outlive the sink;
    // null when the outline alone is measured.
    const LineParams* params_;
    // penX_ and penY_ are the pen's reach along the axes and widen points. half_ is half the line
    // width scaled by the root of the matrix determinant, and sizes the miter tips and caps.
    double penX_ = 0, penY_ = 0, half_ = 0;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    bool empty_ = true;
    std::vector<P> current_;
    int segments_ = 0;
    P firstTangent_{}, lastTangent_{};
    bool haveFirst_ = false, haveLast_ = false;
};

// While empty is true the first box replaces whatever into holds. FigureBoundsXformed passes false
// from the start, so there the figure's own box stays part of the union.
void UnionBox(FixedRect& into, const FixedRect& box, bool& empty) {
    if (empty) {
        into = box;
        empty = false;
        return;
    }
    into.x0 = std::min(into.x0, box.x0);
    into.y0 = std::min(into.y0, box.y0);
    into.x1 = std::max(into.x1, box.x1);
    into.y1 = std::max(into.y1, box.y1);
}

// --- PostScript output of an outline

// Counts the outline's points.
class CountSink : public OutlineSink {
public:
    // Counts anchors and handles alike: a closed outline of four curves gives 1 + 4 * 3 = 13.
    // WriteFigureProcs compares this with its limit.
    void MoveTo(Fixed, Fixed) override { ++points; }
    void LineTo(Fixed, Fixed) override { ++points; }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed, Fixed) override { points += 3; }
    void ClosePath() override {}
    int32_t points = 0;
};

bool IsBasicFill(const Procedure* p) {
    return p && p->IsKindOf(classid::kBasicFill);
}

bool IsBasicLine(const Procedure* p) {
    return p && p->IsKindOf(classid::kBasicLine);
}

}  // namespace

// A copy of the stroke with the arrowhead's join, cap and miter limit and
// no dash.
Procedure* ArrowStroke(ArrowPath* arrow, Procedure* stroke) {
    // The stroke is shared and must stay as it is, so the arrowhead's values are read into p,
    // changed there and written back to a clone by the same GetLineParams with false. The caller
    // receives the clone and has to hold it in a guard.
    NewGuard<Procedure> copy(static_cast<Procedure*>(stroke->Clone()));
    LineParams p;
    copy->GetLineParams(&p, true);
    p.join = arrow->GetJoin();
    p.cap = arrow->GetCap();
    p.miterLimit = arrow->GetMiterLimit();
    p.dash = nullptr;
    copy->GetLineParams(&p, false);
    return copy.Hand();
}

namespace {

// The outline of the element that draws or writes an arrowhead: text on a
// path gives its path and the text's matrix (none here yet); other elements
// themselves.
Element* ArrowCarrier(Element* figure) {
    return figure;
}

}  // namespace

// --- Figure

void Figure::FileFields(NoteableStream& stream) {
    // The base class's fields come first, then two big-endian 16-bit values. The stream offers a
    // run of four bytes when it can write or read them in one go; otherwise the two Short calls
    // handle the fields singly. The routes must agree in order and size, or files written by one
    // could not be read by the other.
    Element::FileFields(stream);
    if (uint8_t* run = stream.PutRun(4)) {
        StoreBE16(run, static_cast<uint16_t>(flatness_));
        StoreBE16(run + 2, static_cast<uint16_t>(reserved_));
        return;
    }
    if (const uint8_t* run = stream.TakeRun(4)) {
        flatness_ = static_cast<int16_t>(LoadBE16(run));
        reserved_ = static_cast<int16_t>(LoadBE16(run + 2));
        return;
    }
    stream.Short(&flatness_);
    stream.Short(&reserved_);
}

void Figure::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<Figure&>(other);
    std::swap(flatness_, o.flatness_);
    std::swap(reserved_, o.reserved_);
}

void Figure::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kFigureCapability) {
        if (value)
            *value = TagValue::Int(1);
        return;
    }
    Element::GetTag(id, value);
}

// This query can change the figure: a fill on an element that cannot be filled is removed here
// instead of being asked.
bool Figure::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    if (Procedure* fill = ProcAttr(this, Key::kFill)) {
        if (IsFillable(this).fillable)
            uses = fill->UsesColor(color, flags, redraw, docMan);
        else
            SetAttr(PropKey(Key::kFill), nullptr);
    }
    // The call stands before the || so that it is made even when an earlier part already uses the
    // colour; the other order would skip it and whatever it does with flags and redraw.
    if (Procedure* stroke = ProcAttr(this, Key::kStroke))
        uses = stroke->UsesColor(color, flags, redraw, docMan) || uses;
    // The contents are asked without redraw, because the figure that shows them queues itself
    // below, once for all its parts.
    if (Element* contents = ContentsOf(this))
        if (ContentsEntry entry(ContentsWalk::kUsesColor, contents); entry.Entered())
            uses = contents->UsesColor(color, flags, false, docMan) || uses;
    if (uses && redraw && docMan)
        docMan->QueueRedraw(this, 0);
    return uses;
}

// The larger of the fill's own depth and the contents' depth plus one: a fill of 1 and contents of
// 2 give 3. Contents that are already being measured add nothing, which ends a cycle.
int16_t Figure::ClipDepth() {
    int16_t depth = 0;
    if (Procedure* fill = ProcAttr(this, Key::kFill))
        depth = fill->ClipDepth();
    if (Element* contents = ContentsOf(this))
        if (ContentsEntry entry(ContentsWalk::kClipDepth, contents); entry.Entered())
            depth = std::max<int16_t>(depth, static_cast<int16_t>(contents->ClipDepth() + 1));
    return depth > 0 ? depth : 0;
}

int16_t Figure::GroupDepth(bool flag) {
    Element* contents = ContentsOf(this);
    if (!contents)
        return 0;
    ContentsEntry entry(ContentsWalk::kGroupDepth, contents);
    if (!entry.Entered())
        return 0;
    const int32_t depth = contents->GroupDepth(flag);
    // One more than 0x7FFF does not fit the 16-bit result, so that depth is answered with 0.
    return depth >= 0x7FFF ? 0 : static_cast<int16_t>(depth + 1);
}

void Figure::ForEachContents(ContentsCallback callback, void* user) {
    if (Element* contents = ContentsOf(this))
        callback(contents, user);
}

void Figure::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    FigureBoundsXformed(this, withStroke, matrix, out);
}

// Unites up to three boxes: the outline widened by its stroke, the arrowheads at both ends, and
// the artwork of a brush stroke. Without withStroke just the bare outline is measured. A matrix
// applies to all three parts, so the result is in the matrix's target space.
void FigureBoundsXformed(Element* figure, bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    LineParams params;
    bool haveParams = false;
    if (withStroke)
        if (Procedure* stroke = ProcAttr(figure, Key::kStroke)) {
            stroke->GetLineParams(&params, true);
            haveParams = params.isStroke != 0;
        }
    FigureBounds(figure, haveParams ? &params : nullptr, matrix, out);
    // A brush stroke has no line parameters, but its artwork widens the box.
    if (!withStroke)
        return;
    bool empty = false;
    // Arrowheads belong to single open outlines. Closed figures have no ends, and lists,
    // composites and the two text kinds are left out as well.
    if (haveParams && !figure->IsClosed() && !figure->IsKindOf(classid::kTextColumn) && !figure->IsKindOf(classid::kTextInPath) &&
        !figure->IsKindOf(classid::kElemList) && !figure->IsKindOf(classid::kCompositePath)) {
        // Start and end are told apart by position, not by the arrowhead:
        // one interned arrowhead is often used at both ends.
        const std::pair<Object*, bool> ends[] = {{params.startArrow, true}, {params.endArrow, false}};
        for (const auto& [arrowObject, atStart] : ends) {
            auto* arrow = ObjectCast<ArrowPath>(arrowObject);
            if (!arrow)
                continue;
            FixedMatrix placement = kIdentityMatrix;
            arrow->PlaceAtEnd(figure, atStart, &placement, true);
            if (matrix) {
                FixedMatrix both = *matrix;
                MtxConcat(placement, both);  // the placement, then the caller's matrix
                placement = both;
            }
            // The arrowhead takes the line width from the figure's stroke but the join, cap and
            // miter limit from itself, as ArrowStroke does for drawing.
            LineParams arrowParams = params;
            arrowParams.join = arrow->GetJoin();
            arrowParams.cap = arrow->GetCap();
            arrowParams.miterLimit = arrow->GetMiterLimit();
            FixedRect box;
            FigureBounds(arrow, (arrow->GetArrowFlags() & kArrowStroke) ? &arrowParams : nullptr, &placement, &box);
            // A perfectly flat arrowhead gets an extent of one unit, 1/65536 in 16.16, so its box
            // has no side of zero length.
            if (box.x1 - box.x0 == 0)
                ++box.x1;
            if (box.y1 - box.y0 == 0)
                ++box.y1;
            UnionBox(*out, box, empty);
        }
    }
    if (auto getArt = GetBrushHooks().getBrushArtwork) {
        if (Procedure* stroke = ProcAttr(figure, Key::kStroke); stroke && stroke->IsKindOf(classid::kBrushStroke)) {
            // The hook hands its artwork out retained: the holder takes that
            // reference over.
            OPtr<Element> art(getArt(stroke, figure));
            if (art)
                art->Release();
            if (art) {
                FixedRect box;
                art->GetBBoxXformed(true, matrix, &box);
                UnionBox(*out, box, empty);
            }
        }
    }
}

// Prepares the port and a private copy of the context; false means that the element is not to be
// drawn at all. The saver is filled only where the port is changed, and since the caller owns it,
// the pen and colour set here last until the caller has finished drawing.
bool BeginFigureDraw(Element* element, const DrawInfo& context, bool blackGuidesInOutline, DrawInfo* local,
                     std::optional<PortSaver>* saver) {
    *local = context;
    if (context.drawMode > kDrawKeylineOutline && context.drawMode != kDrawFast && element->IsKeyline()) {
        saver->emplace();
        local->drawMode = kDrawOutline;
        PortSetGray(0);
        PortSetHairline();
        PortSetDash(false);
        return true;
    }
    if (!element->IsGuide())
        return true;
    // A guide can carry a scale below which it disappears: with a value of 1.0 it is drawn at a
    // pixel size of 0.5 and left out at 2.0. This is decided before the port is saved or changed.
    Object* scale = element->GetAttr(PropKey(Key::kGuideFigScale));
    if (scale && MStringToFixed(ObjectCast<MString>(scale)) < context.pixelSize)
        return false;
    saver->emplace();
    if (element->IsKeyline() || (blackGuidesInOutline && context.drawMode < kDrawPicture)) {
        PortSetGray(0);
    } else {
        // Starts out as the same cyan as the default text of the preference, 0.0 1.0 1.0.
        uint16_t rgb[3] = {0, 65535, 65535};
        MStringToShorts3(GetPrefValue("GuideColor"), rgb);
        PortSetColor(rgb[0], rgb[1], rgb[2]);
    }
    PortSetHairline();
    PortSetDash(false);
    // The fast mode is kept, because FigureDrawDispatch hands figures to the visitor in that mode
    // alone.
    if (context.drawMode != kDrawFast)
        local->drawMode = kDrawOutline;
    return true;
}

void DrawAsFigure(Element* element, DrawInfo& context, bool blackGuidesInOutline) {
    DrawInfo local;
    std::optional<PortSaver> saver;
    if (!BeginFigureDraw(element, context, blackGuidesInOutline, &local, &saver))
        return;
    FigureShape request;
    request.element = element;
    request.evenOdd = element->IsEvenOdd();
    FigureDrawDispatch(local, request);
    // Drawing counted on the local copy. Without this line the count would be lost, while the
    // changed draw mode is meant to stay behind.
    context.drawnCount = local.drawnCount;
}

void Figure::Draw(DrawInfo& context) {
    DrawAsFigure(this, context, false);
}

bool Figure::CopyIfInRect(Element* target, CopyRequest& request) {
    return CopyWholeIfInRect(target, request, true, 0, 1);
}

void Figure::AdjustColors() {
    FigureAdjustColors(this);
}

// Replaces the fill, the stroke and the contents by adjusted copies. A null from CloneAdjusted
// leaves the paint as it is. The originals are not altered, since other figures may be using them.
void FigureAdjustColors(Element* figure) {
    if (Procedure* fill = ProcAttr(figure, Key::kFill)) {
        NewGuard<Procedure> adjusted(fill->CloneAdjusted());
        if (adjusted.get())
            figure->SetAttr(PropKey(Key::kFill), adjusted.get());
    }
    if (Procedure* stroke = ProcAttr(figure, Key::kStroke)) {
        NewGuard<Procedure> adjusted(stroke->CloneAdjusted());
        if (adjusted.get())
            figure->SetAttr(PropKey(Key::kStroke), adjusted.get());
    }
    if (Element* contents = ContentsOf(figure)) {
        // The copy's own contents can come from the same style as the
        // figure's: contents already being adjusted are left as they are.
        ContentsEntry entry(ContentsWalk::kAdjustColors, contents);
        if (!entry.Entered())
            return;
        // The clone is adjusted before it is stored, so an exception on the way leaves the figure
        // with its old contents.
        NewGuard<Element> copy(static_cast<Element*>(contents->Clone()));
        copy->AdjustColors();
        figure->SetAttr(PropKey(Key::kContents), copy.get());
    }
}

int16_t Figure::HitsPoint(HitRequest& request) {
    return FigureHitsPoint(this, request);
}

// Answers what lies under the point, from the top down: 3 the stroke, 2 the fill, 4 the contents,
// 1 the bare outline, 0 nothing. In mode 0 neither the interior nor the line width counts, only
// nearness to the outline.
int16_t FigureHitsPoint(Element* figure, HitRequest& request) {
    figure->AddOutlineToPort();
    // Guides are hit on their outline alone in every mode but 0. Keylines behave the same way
    // except in mode 3, which treats them like ordinary figures.
    const bool skipToOutline = (figure->IsGuide() && request.mode != 0) ||
                               (figure->IsKeyline() && request.mode != 0 && request.mode != 3);
    if (!skipToOutline) {
        Element* parent = figure->GetParentElement();
        uint16_t pathFlags = 0;
        if (auto* path = ObjectCast<Path>(figure))
            pathFlags = path->GetPathFlags();
        // The first member of a clip group is its clipping path.
        const bool clipPath = IsClipGroup(parent) && parent->GetElem(0) == figure;
        const bool closed = figure->IsClosed() || (pathFlags & kPathFillOpen) || clipPath || IsComposite(figure);
        Element* contents = ContentsOf(figure);
        // The fill the figure shows: an open path's fill does not catch the
        // pointer. A clipping path is hit over its whole area.
        Procedure* fill = clipPath ? ProcAttr(figure, Key::kFill) : ObjectCast<Procedure>(figure->GetEffectiveFill());
        Procedure* stroke = ProcAttr(figure, Key::kStroke);
        if (stroke) {
            auto getArt = GetBrushHooks().getBrushArtwork;
            if (stroke->IsKindOf(classid::kBrushStroke) && request.mode != 0 && getArt) {
                // The hook hands its artwork out retained.
                OPtr<Element> art(getArt(stroke, figure));
                if (art)
                    art->Release();
                if (art && art->HitsPoint(request))
                    return 3;
                // Testing the artwork has put other outlines into the port, so the figure's own is
                // set again for the fill and contents tests below.
                figure->AddOutlineToPort();
            } else {
                LineParams p;
                stroke->GetLineParams(&p, true);
                const Fixed width = request.mode == 0 ? 0 : p.width;
                // A thin line can be caught within the tolerance on either side: a tolerance of 3
                // and a width of 1 test with a pen of 6, while a width of 10 is used as it is.
                if (StrokeHit(request, std::max(2 * request.tolerance, width), p.cap, p.join))
                    return 3;
            }
        }
        // A closed figure without a fill catches the pointer inside in mode 3 alone; in the other
        // modes the click falls through to what lies below.
        if ((fill || (closed && request.mode == 3)) && request.mode != 0) {
            if (PortFillContains(request.x, request.y, figure->IsEvenOdd()))
                return 2;
        }
        if (contents && request.mode != 0 && PortFillContains(request.x, request.y, figure->IsEvenOdd()))
            return 4;
    }
    // Last resort for figures without a stroke and for the guides and keylines that skipped the
    // tests above.
    return StrokeHit(request, 2 * request.tolerance, 0, 0) ? 1 : 0;
}

bool Figure::TraverseStep(ElemTraversal& t) {
    switch (t.phase) {
    case kPhaseContents: {
        // The phase moves on before the push. When the walk comes back from the contents it then
        // continues with the next phase, instead of pushing them again.
        t.NextPhase();
        // An element that the traversal already holds is not pushed, so contents that contain
        // themselves do not make the walk endless.
        if (Element* contents = ContentsOf(this); contents && !t.Holds(contents))
            t.Push(contents);
        return false;
    }
    case kPhaseTiles: {
        t.NextPhase();
        Procedure* fill = ProcAttr(this, Key::kFill);
        // Tiled and lens fills can carry an element of their own as a property; other fills have
        // nothing to walk into.
        if (fill && (fill->IsKindOf(classid::kTileProc) || fill->IsKindOf(classid::kLensFill)))
            if (auto* tile = ObjectCast<Element>(fill->GetObjectProp(PropName(Prop::kTile), 0)); tile && !t.Holds(tile))
                t.Push(tile);
        return false;
    }
    default:
        return Element::TraverseStep(t);
    }
}

Object* Figure::GetColorAt(Fixed x, Fixed y, int16_t kind) {
    return FigureColorAt(this, x, y, kind);
}

// Kinds 0 and 5 ask the stroke, all others the fill. The point is passed both as it is and
// relative to the bounding box. A procedure that cannot name the colour at the point may still
// name the property that holds it, which is then read.
Object* FigureColorAt(Element* figure, Fixed x, Fixed y, int16_t kind) {
    Procedure* procedure = ProcAttr(figure, kind == 0 || kind == 5 ? Key::kStroke : Key::kFill);
    if (!procedure)
        return nullptr;
    const FixedPoint uv = RelativePosition(figure, x, y);
    if (Object* color = procedure->GetColorAt(x, y, uv.x, uv.y, figure))
        return color;
    MName* name = procedure->ColorPropName(uv.x, uv.y);
    return name ? procedure->GetObjectProp(name, 0) : nullptr;
}

void Figure::WritePS(PSEmitter* emitter) {
    FigureWritePS(this, emitter);
}

Object* Figure::GetFill() {
    return GetAttr(PropKey(Key::kFill));
}

int16_t Figure::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kFlatness))
        return flatness_;
    return Element::GetShortProp(name, index);
}

void Figure::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == PropName(Prop::kFlatness))
        flatness_ = value;
    else
        Element::SetShortProp(name, index, value);
}

void Figure::AccessColor(int16_t which, Object** color, bool get) {
    FigureAccessColor(this, which, color, get);
}

// Reads or sets the colour of the stroke (which 0) or of the fill (any other value). Reading gives
// null when there is no such paint. Setting a null colour removes the paint altogether.
void FigureAccessColor(Element* figure, int16_t which, Object** color, bool get) {
    const Key key = which == 0 ? Key::kStroke : Key::kFill;
    Procedure* procedure = ProcAttr(figure, key);
    if (get) {
        if (color) {
            *color = nullptr;
            if (procedure)
                procedure->AccessColor(color, 0, true);
        }
        return;
    }
    if (!color || !*color) {
        figure->SetAttr(PropKey(key), nullptr);
        return;
    }
    // Without an attribute list the figure keeps no paint: a procedure
    // made for it would be interned and never released.
    if (!figure->GetAttrList())
        return;
    // The existing paint is cloned, never recoloured in place, as it may be shared. Without one a
    // basic line or fill is made, and Reset gives it its starting values before the colour goes
    // in.
    Procedure* made = nullptr;
    if (which == 0) {
        made = procedure ? static_cast<Procedure*>(procedure->Clone()) : NewBasicLine();
        if (!procedure)
            made->Reset();
    } else {
        if (!procedure) {
            made = NewBasicFill();
            made->Reset();
        } else {
            made = static_cast<Procedure*>(procedure->Clone());
        }
    }
    // Guards the new procedure while AccessColor can still throw; afterwards it is handed to
    // InternOrDrop, and the figure stores what that returns.
    NewGuard<Procedure> guard(made);
    made->AccessColor(color, 0, false);
    figure->SetAttr(PropKey(key), InternOrDrop(guard.Hand()));
}

// Returns the flatness held after the call in either direction; with a null value nothing is
// stored and the call just reads.
int16_t Figure::AccessFlatness(int16_t* value, bool get) {
    if (!get && value)
        flatness_ = *value;
    else if (get && value)
        *value = flatness_;
    return flatness_;
}

// Follows the same parts as the PostScript writing does: contents, fill and stroke. The contents
// are guarded here too, so a cycle is collected once.
void Figure::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    Element::CollectPSUsage(emitter, rect, flag);
    if (emitter)
        emitter->NeedResource(kPSOutlineProcSet);  // the outline operators
    if (Element* contents = ContentsOf(this))
        if (ContentsEntry entry(ContentsWalk::kPSUsage, contents); entry.Entered())
            contents->CollectPSUsage(emitter, nullptr, flag);
    if (Procedure* fill = ProcAttr(this, Key::kFill))
        fill->CollectPSUsage(emitter, nullptr, flag);
    if (Procedure* stroke = ProcAttr(this, Key::kStroke))
        stroke->CollectPSUsage(emitter, nullptr, flag);
}

void DropColorAsFigure(Element* figure, AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    // Mode 7 drops the colour on the fill and on the stroke, as a mode 6 drop followed by a mode 5
    // drop.
    if (mode == 7) {
        FigureApplyDroppedColor(figure, command, color, x, y, 6);
        FigureApplyDroppedColor(figure, command, color, x, y, 5);
        return;
    }
    FigureApplyDroppedColor(figure, command, color, x, y, mode);
}

void Figure::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    DropColorAsFigure(this, command, color, x, y, mode);
}

void Figure::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // A lens fill learns its owner here once lens fills exist; every other
    // value goes to the command's copy.
    MpObject::CopyPutTag(command, id, value);
}

// On entry point is the position to measure from; on success it becomes the nearest point of the
// outline. When nothing lies within maxDistance the result is false and both point and out stay as
// they were.
bool Figure::NearestOutlinePoint(HitRequest& request, Fixed maxDistance, FixedPoint* point, Element** out) {
    // The outline flattened in the drawing of the path walk; the nearest
    // point of its segments.
    class Nearest : public OutlineSink {
    public:
        explicit Nearest(FixedPoint p) : p_(p) {}
        // The new start is tried as a segment of no length, so a subpath that consists of one
        // point can be found as well.
        void MoveTo(Fixed x, Fixed y) override { start_ = last_ = FixedPoint{x, y}, Try(last_, last_); }
        void LineTo(Fixed x, Fixed y) override {
            const FixedPoint to{x, y};
            Try(last_, to);
            last_ = to;
        }
        void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
            const CubicSegment s{last_, {c1x, c1y}, {c2x, c2y}, {x, y}};
            PolySegment poly;
            BezierToPoly(s, &poly);
            FixedPoint prev = last_;
            // The curve is replaced by 32 chords at equal steps of the parameter. i * kFixedOne /
            // 32 has no rounding loss, as 65536 / 32 = 2048, and i = 32 gives exactly 1.
            for (int i = 1; i <= 32; ++i) {
                const FixedPoint q = PolyPointAt(poly, i * kFixedOne / 32);
                Try(prev, q);
                prev = q;
            }
            // The exact end point, not the last computed one, starts the next segment, so rounding
            // does not build up along the path.
            last_ = FixedPoint{x, y};
        }
        void ClosePath() override { LineTo(start_.x, start_.y); }
        FixedPoint best{};
        Fixed distance = kFixedMax;

    private:
        void Try(FixedPoint a, FixedPoint b) {
            FixedPoint q;
            const Fixed d = PointSegmentDistance(a.x, a.y, b.x, b.y, p_.x, p_.y, &q);
            if (d < distance) {
                distance = d;
                best = q;
            }
        }
        FixedPoint p_;
        FixedPoint start_{}, last_{};
    };
    (void)request;
    Nearest sink(*point);
    PathForAll(nullptr, sink);
    // An outline without points leaves the distance at kFixedMax, which fails here for any smaller
    // maxDistance.
    if (sink.distance > maxDistance)
        return false;
    *point = sink.best;
    if (out)
        *out = this;
    return true;
}

void Figure::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    // The paints and contents are transformed first; the base class then deals with the element
    // itself.
    FigureTransformAttrs(this, transform);
    Element::Transform(transform, part, flags);
}

bool Figure::IsPaintAttr(MName* name) {
    return name == PropKey(Key::kFill) || name == PropKey(Key::kStroke) || name == PropKey(Key::kContents);
}

void Figure::LinkAttrs(bool attach, int32_t mode) {
    // Contents taken from a style or a parent list can lead back to a figure
    // whose contents are being linked (a path based on the style that holds
    // it as contents): that figure's lists are being linked by the outer
    // call already, so the walk stops there instead of going round without
    // end (and without linking a list twice).
    std::vector<const Element*>& linking = Runtime::Get().State<FigureState>().linkingContents;
    if (std::find(linking.begin(), linking.end(), this) != linking.end())
        return;
    Element::LinkAttrs(attach, mode);
    Element* contents = ContentsOf(this);
    if (!contents)
        return;
    linking.push_back(this);
    // Takes the mark off again when the scope is left, by an exception too. A mark left behind
    // would make later LinkAttrs calls on this figure do nothing.
    struct Unmark {
        std::vector<const Element*>& linking;
        ~Unmark() { linking.pop_back(); }
    } unmark{linking};
    contents->LinkAttrs(attach, 0);
}

// Paints, contents and other attributes take separate ways. A paint or contents value is dropped
// silently when the figure has no attribute list. If storing throws, the former value is put back
// before the exception goes on, so callers see either the new value or the old one.
void Figure::SetAttr(MName* name, Object* value) {
    PropLst* list = GetAttrList();
    const bool fill = name == PropKey(Key::kFill);
    const bool stroke = name == PropKey(Key::kStroke);
    if (fill || stroke) {
        if (!list)
            return;
        // The stroke's width and arrowheads count in the bounding box; a fill does not change it.
        if (stroke)
            InvalidateBBox();
        Object* held = nullptr;
        const bool had = list->FindOwn(name, &held);
        // Held across PutValue, which may let go of the list's own reference; otherwise the value
        // would be gone when the handler needs it.
        OPtr<Object> previous(held);
        try {
            list->PutValue(name, value);
        } catch (...) {
            // Goes to the dictionary underneath, past the PropLst step that has just failed. When
            // the list had no value of its own there is nothing to put back.
            if (had)
                list->MDict::Set(name, previous.get());
            throw;
        }
        NoteElemChanged(this);
        return;
    }
    if (name == PropKey(Key::kContents)) {
        if (!list)
            return;
        // Keeps the old contents alive until RelinkAttrElement has seen both the old and the new
        // element.
        OPtr<Object> old(list->Get(name));
        try {
            list->Put(name, value);
        } catch (...) {
            list->MDict::Set(name, old.get());
            throw;
        }
        RelinkAttrElement(old.get(), value);
        NoteElemChanged(this);
        return;
    }
    Element::SetAttr(name, value);
}

bool Figure::GetShapeTransform(FixedMatrix*) {
    return false;
}

// A plain figure has no frame; the rectangle is left untouched in both directions.
void Figure::AccessFrame(FixedRect*, bool) {}

bool Figure::IsRectangle() {
    return false;
}

// --- Free functions: drawing

void FigureDrawDispatch(DrawInfo& context, const FigureShape& request) {
    // The fast mode needs a visitor in the context. Without one the figure is painted in full like
    // in the other modes.
    if (context.drawMode == kDrawOutline || context.drawMode == kDrawKeylineOutline)
        FigureDrawOutline(context, request);
    else if (context.drawMode == kDrawFast && context.fastVisitor)
        FigureDrawFast(context, request);
    else
        FigureDrawFilled(context, request);
}

void FigureDrawOutline(DrawInfo& context, const FigureShape& request) {
    // Kind 0 is the element's own outline, 1 to 3 are a rectangle, a rounded rectangle and an oval
    // drawn from the request, and 4 is a group whose first member clips the others.
    switch (request.kind) {
    case 0: {
        request.element->AddOutlineToPort();
        PortStroke();
        // A brush stroke shows the outlines of its artwork too.
        Procedure* stroke = request.element ? ProcAttr(request.element, Key::kStroke) : nullptr;
        if (stroke && stroke->IsKindOf(classid::kBrushStroke))
            stroke->Draw(context, request);
        return;
    }
    case 1:
        PortFrameRect(request.rect);
        return;
    case 2:
        PortFrameRoundRect(request.rect, request.radius);
        return;
    case 3:
        PortFrameOval(request.rect);
        return;
    case 4: {
        Element* container = request.element;
        Element* member = container->GetCount() > 0 ? container->GetElem(0) : nullptr;
        if (!member)
            return;
        // The members are drawn first, clipped, and the clipping path's own outline goes on top of
        // them. A first member that cannot be filled has no area to clip to, so then it is drawn
        // alone.
        if (IsFillable(member).fillable) {
            FigureShape clipRequest = request;
            clipRequest.kind = 0;
            clipRequest.element = member;
            DrawClippedContents(context, clipRequest, container);
        }
        member->Draw(context);
        return;
    }
    default:
        return;
    }
}

void FigureDrawFast(DrawInfo& context, const FigureShape& request) {
    // Classes the visitor leaves to their own drawing are painted through
    // the port, so that no figure goes missing in web mode.
    if (!context.fastVisitor(context, request.element))
        FigureDrawFilled(context, request);
}

// Draws contents inside the outline of request.element. For a clip group, contents is the group
// and request.element its first member, which must not be drawn here again: the members are taken
// from index 1 on.
void DrawClippedContents(DrawInfo& context, const FigureShape& request, Element* contents) {
    if (!contents)
        return;
    // The contents are marked as being drawn while they are; contents met
    // again inside themselves are left out.
    ContentsEntry entry(ContentsWalk::kDraw, contents);
    if (!entry.Entered())
        return;
    // Confines the clip to this call; otherwise the figure's stroke, drawn next by
    // FigureDrawFilled, would be cut in half along the outline.
    PortSaver saver;
    request.element->AddOutlineToPort();
    if (request.evenOdd)
        PortEoClip();
    else
        PortClip();
    // Clipping leaves the outline as the current path, so it is cleared before the contents start
    // building their own.
    PortNewPath();
    if (IsClipGroup(contents) || (contents->IsKindOf(classid::kElemList) && contents != request.element &&
                                  contents->GetCount() > 0 && contents->GetElem(0) == request.element)) {
        // The members after the clipping path.
        for (int16_t i = 1; i < contents->GetCount(); ++i)
            if (Element* member = contents->GetElem(i); member && !member->IsHidden())
                member->Draw(context);
    } else {
        contents->Draw(context);
    }
}

// Paints in the order fill, contents, stroke, arrowheads, each over the one before. A kind 4
// request is turned into a kind 0 request for the group's first member, with the group kept aside
// in container as the thing to clip.
void FigureDrawFilled(DrawInfo& context, const FigureShape& incoming) {
    FigureShape request = incoming;
    Element* container = nullptr;
    if (request.kind == 4) {
        if (request.element->GetCount() == 0)
            return;
        container = request.element;
        request.element = container->GetElem(0);
        request.kind = 0;
        if (!request.element)
            return;
    }
    Element* element = request.element;
    const bool closed = element->IsClosed();
    const bool fillable = IsFillable(element).fillable;
    Object* contentsObj = nullptr;
    Object* strokeObj = nullptr;
    GetEffectiveAttrs(element->GetAttrList(), &contentsObj, nullptr, &strokeObj);
    auto* contents = ObjectCast<Element>(closed || fillable ? contentsObj : nullptr);
    auto* fill = ObjectCast<Procedure>(element->GetEffectiveFill());
    auto* stroke = ObjectCast<Procedure>(strokeObj);
    // An open figure shows no contents. For a clip group the group's members take their place, so
    // the clipping path's own contents are dropped too.
    if (!closed)
        contents = nullptr;
    if (container)
        contents = nullptr;
    // Contents met again while they are being drawn (contents that show
    // themselves through a style) count as absent, and so do the members of
    // a clip group met again.
    bool showMembers = true;
    // Tested before anything is painted, so a cycle still shows the fill and stroke of this figure
    // and leaves out just the inner drawing.
    if (Element* shown = contents ? contents : container; shown && ContentsEntry::Inside(ContentsWalk::kDraw, shown)) {
        contents = nullptr;
        showMembers = false;
    }
    LineParams params;
    if (fill || stroke) {
        if (stroke)
            stroke->GetLineParams(&params, true);
    } else if (!container) {
        return;
    }
    if (request.kind == 0)
        element->AddOutlineToPort();  // a new path holding the outline
    if (fill) {
        // Filling uses up the path, so the port is saved when contents or a stroke still follow.
        // An open outline is built again and closed inside the saver, which leaves the stroke with
        // the open one.
        PortSaver saver(contents || stroke);
        if (!closed) {
            element->AddOutlineToPort();
            PortClosePath();
        }
        fill->Draw(context, request);
    }
    if (contents)
        DrawClippedContents(context, request, contents);
    else if (container && showMembers)
        DrawClippedContents(context, request, container);
    if (stroke) {
        stroke->Draw(context, request);
        // Closed figures and composites have no ends to carry arrowheads.
        if (closed || IsComposite(element))
            return;
        DrawArrowhead(ObjectCast<ArrowPath>(params.startArrow), element, true, fill, stroke, context, true);
        DrawArrowhead(ObjectCast<ArrowPath>(params.endArrow), element, false, fill, stroke, context, false);
    }
}

// Places the arrowhead at one end and paints it with the figure's own paints: its fill flag asks
// for the figure's fill, its stroke flag for a copy of the figure's stroke.
void DrawArrowhead(ArrowPath* arrow, Element* figure, bool atStart, Procedure* fill, Procedure* stroke,
                   DrawInfo& context, bool first) {
    if (!arrow)
        return;
    FixedMatrix placement = kIdentityMatrix;
    arrow->PlaceAtEnd(ArrowCarrier(figure), atStart, &placement, first);
    FixedMatrix inverse;
    MtxInvert(placement, inverse);
    PortSaver saver;
    PortConcat(placement);
    arrow->AddOutlineToPort();
    PortConcat(inverse);  // the pen is not scaled by the placement
    // Below picture mode a thin outline is enough, and the paints are not touched.
    if (context.drawMode < kDrawPicture) {
        PortSetHairline();
        PortStroke();
        return;
    }
    const uint16_t flags = arrow->GetArrowFlags();
    NewGuard<Procedure> strokeCopy((flags & kArrowStroke) && stroke ? ArrowStroke(arrow, stroke) : nullptr);
    PortSetMiterLimit(arrow->GetMiterLimit());
    PortSetLineCap(arrow->GetCap());
    PortSetLineJoin(arrow->GetJoin());
    FigureShape shape;
    shape.element = arrow;
    shape.evenOdd = arrow->IsEvenOdd();
    if (flags & kArrowFill) {
        // A figure without a fill lends its stroke colour, so the arrowhead of a plain line is
        // solid in the colour of the line.
        NewGuard<Procedure> made(fill ? nullptr : (stroke ? StrokeToFill(stroke) : nullptr));
        if (Procedure* painter = fill ? fill : made.get()) {
            // The fill would use up the path, which is saved only if the arrowhead is to be
            // stroked afterwards.
            PortSaver keepPath(strokeCopy.get() != nullptr);
            painter->Draw(context, shape);
        }
    }
    if (strokeCopy.get())
        strokeCopy->Draw(context, shape);
}

// Closed elements and composites can be filled; an open path can only with its kPathFillOpen flag.
// The second value is the high byte of the path flags and is 0 in all other cases.
Fillable IsFillable(Element* element) {
    if (!element)
        return Fillable{false, 0};
    if (element->IsClosed())
        return Fillable{true, 0};
    if (auto* path = ObjectCast<Path>(element)) {
        const uint16_t flags = path->GetPathFlags();
        return Fillable{(flags & kPathFillOpen) != 0, static_cast<uint8_t>(flags >> 8)};
    }
    if (IsComposite(element))
        return Fillable{true, 0};
    return Fillable{false, 0};
}

// The matrix is used twice: PathForAll applies it to the points, and the sink to the pen. With
// null params the result is the box of the outline without any stroke.
void FigureBounds(Element* element, const LineParams* params, const FixedMatrix* matrix, FixedRect* out) {
    BoundsSink sink(params, matrix);
    element->PathForAll(matrix, sink);
    *out = sink.Finish(params && params->dash != nullptr);
}

// Carries a transformation over to fill, stroke and contents, as far as the options ask for each.
// Members of a composite path are passed over.
void FigureTransformAttrs(Element* figure, const TransformRecord& transform) {
    Element* parent = figure->GetParentElement();
    if (IsComposite(parent))
        return;
    MName* fillKey = PropKey(Key::kFill);
    MName* strokeKey = PropKey(Key::kStroke);
    MName* contentsKey = PropKey(Key::kContents);
    // The three old values are held to the end, both because SetAttr may release them and because
    // the handler needs them to undo a partly finished change.
    OPtr<Object> oldFill(figure->GetAttr(fillKey));
    OPtr<Object> oldStroke(figure->GetAttr(strokeKey));
    OPtr<Object> oldContents(figure->GetAttr(contentsKey));
    try {
        // A lens showing a fixed point of the page: the point moves with the
        // figure, on a copy of the shared lens.
        if (auto* lens = ObjectCast<LensFill>(oldFill.get()); lens && (lens->GetLensFlags() & kLensCenterPoint)) {
            OPtr<LensFill> moved(TransformLensCenter(lens, transform.matrix));
            moved->Release();
            if (moved.get() != lens)
                figure->SetAttr(fillKey, moved.get());
        } else if (transform.options & kXformFills)
            if (auto* fill = ObjectCast<Procedure>(oldFill.get())) {
                Procedure* result = fill->Transformed(transform);
                // Transformed returns the same procedure when nothing has to change; the attribute
                // is then left alone.
                if (result != fill) {
                    // Held, not guarded: storing a paint may put the shared
                    // equal one in its place and let the new copy go, so the
                    // copy must not be touched after SetAttr.
                    OPtr<Procedure> held(result);
                    figure->SetAttr(fillKey, held.get());
                }
            }
        if (transform.options & kXformStrokes)
            if (auto* stroke = ObjectCast<Procedure>(oldStroke.get())) {
                Procedure* result = stroke->Transformed(transform);
                if (result != stroke) {
                    OPtr<Procedure> held(result);
                    figure->SetAttr(strokeKey, held.get());
                }
            }
        if (transform.options & kXformContents)
            if (auto* contents = ObjectCast<Element>(oldContents.get())) {
                // A copy of the contents can take the same contents from its
                // style: contents already being transformed are left alone.
                ContentsEntry entry(ContentsWalk::kTransform, contents);
                if (!entry.Entered())
                    return;
                // The contents receive the same matrix with kXformMapped added. In place they are
                // transformed themselves; otherwise a clone is transformed and stored, and other
                // holders of the old contents see no change.
                TransformRecord inner = transform;
                inner.options |= kXformMapped;
                if (transform.options & kXformInPlace) {
                    contents->Transform(inner, kPartWhole, 0);
                } else {
                    NewGuard<Element> copy(static_cast<Element*>(contents->Clone()));
                    copy->Transform(inner, kPartWhole, 0);
                    figure->SetAttr(contentsKey, copy.get());
                }
            }
    } catch (...) {
        // All three attributes go back directly into the dictionary, not through SetAttr, which
        // could throw again or intern anew.
        PropLst* list = figure->GetAttrList();
        if (list) {
            list->MDict::Set(fillKey, oldFill.get());
            list->MDict::Set(strokeKey, oldStroke.get());
            list->MDict::Set(contentsKey, oldContents.get());
        }
        throw;
    }
}

// Gives the position inside the bounding box as fractions from 0 to 1. In a box from x = 10 to 30,
// x = 15 gives 5 / 20 = 0.25 and x = 40 is clamped to 1. An axis without extent gives one half,
// which avoids a division by zero.
FixedPoint RelativePosition(Element* element, Fixed x, Fixed y) {
    FixedRect box;
    element->GetBBox(0, &box);
    auto axis = [](Fixed v, Fixed lo, Fixed hi) {
        if (hi <= lo)
            return kFixedHalf;
        return FixedDiv(std::clamp(v, lo, hi) - lo, hi - lo);
    };
    return FixedPoint{axis(x, box.x0, box.x1), axis(y, box.y0, box.y1)};
}

// Makes a paint for filling from a stroke. A basic line becomes a basic fill with its colour and
// bit 0 of its flags; other kinds are cloned and used as they are. The caller owns the result
// either way.
Procedure* StrokeToFill(Procedure* stroke) {
    if (IsBasicLine(stroke)) {
        LineParams p;
        stroke->GetLineParams(&p, true);
        NewGuard<BasicFill> fill(NewBasicFill());
        fill->SetColorAndFlags(p.color, static_cast<uint16_t>(p.flags & 1));
        return fill.Hand();
    }
    return static_cast<Procedure*>(stroke->Clone());
}

// Modes 0 and 5 work on the stroke, the rest on the fill. Mode 1 recolours the fill at the point
// of the drop, 2 replaces it by a plain one, and 6 sets its colour regardless of the point. With
// nothing to recolour, a basic line or fill is made.
void FigureApplyDroppedColor(Element* figure, AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    const bool strokeMode = mode == 0 || mode == 5;
    MName* key = PropKey(strokeMode ? Key::kStroke : Key::kFill);
    auto* existing = ObjectCast<Procedure>(figure->GetAttr(key));
    const FixedPoint uv = RelativePosition(figure, x, y);
    OPtr<Procedure> made;
    auto recolour = [&](Procedure* p) { made = CloneWithColorAt(p, color, uv.x, uv.y); };
    auto newFill = [&]() {
        NewGuard<BasicFill> fill(NewBasicFill());
        fill->Reset();
        fill->SetObjectProp(PropName(Prop::kColor), 0, color);
        made = fill.Hand();
    };
    switch (mode) {
    case 0:
    case 5:
        if (existing) {
            recolour(existing);
        } else {
            NewGuard<BasicLine> line(NewBasicLine());
            line->Reset();
            line->SetObjectProp(PropName(Prop::kColor), 0, color);
            made = line.Hand();
        }
        break;
    case 1:
        if (existing)
            recolour(existing);
        else
            newFill();
        break;
    case 2:
        newFill();
        break;
    case 6:
        if (existing) {
            NewGuard<Procedure> copy(static_cast<Procedure*>(existing->Clone()));
            copy->AccessColor(&color, 0, false);
            made = copy.Hand();
        } else {
            newFill();
        }
        break;
    default:
        // Modes 3, 4 and 8 make gradient fills once those kinds exist; 7
        // and the rest keep the existing fill.
        if (existing)
            made = existing;
        else
            newFill();
        break;
    }
    // Equal paints are shared, so the new one is interned before it is stored. existing itself is
    // not modified in any mode.
    Procedure* result = made.get() ? InternProcedure(made.get()) : nullptr;
    if (!command) {
        figure->SetAttr(key, result);
        return;
    }
    // With a command the new paint goes to the command's copy, and the figure itself is not
    // changed here.
    auto* copy = ObjectCast<Element>(command->GetCopyAt(figure, 3, 3));
    if (copy)
        copy->SetAttr(key, result);
    // In the default case made is existing itself, which does not count as a new paint.
    const bool madeNew = made.get() && made.get() != existing;
    const uint8_t first = (mode == 5 || mode == 6 || !madeNew) ? 1 : 3;
    uint8_t second = strokeMode || mode == 5 || mode == 6 ? 1 : 3;
    // Modes 5 and 6 give 1 and 1. Mode 0 on a figure with a stroke gives 3 and 3, so no entry is
    // added; without a stroke it gives 3 and 1. Mode 1 on a tiled fill also ends at 3 and 1, since
    // a tiled fill is set to 1 like a missing one.
    if (!existing || (!strokeMode && existing->IsKindOf(kTileFillId)))
        second = 1;
    else if (mode != 5 && mode != 6)
        second = 3;
    if (first < 3 || second < 3)
        command->AddEntry(figure, copy, first, second);
}

// --- Free functions: PostScript

void WriteNoteComment(PSEmitter* emitter, Object* note) {
    auto* text = ObjectCast<MString>(note);
    if (!text)
        return;
    emitter->Write("%");
    emitter->Write(text->GetText());
    emitter->Write("\r\n");
}

namespace {

// The piece writer: paints the outline just written.
struct PieceWriter {
    Element* figure;
    PSEmitter* emitter;
    // A null fill, contents or stroke is left out of the piece.
    Procedure* fill;
    Element* contents;  // for a clip group: the group
    Procedure* stroke;
    bool defining;
    // False for the fill pieces of a split figure that also has a stroke; the step is then left to
    // the stroke pieces.
    bool overprintStep = true;

    // Runs after an outline has been written. While a procedure is being defined it just closes
    // the string, makes it executable and names it, and paints nothing. For a figure already
    // defined it first writes the call that stands in for the outline.
    void Paint() {
        if (emitter->GetDefinedFigures()) {
            if (emitter->definingProc >= 0) {
                emitter->Write(") cvx def\r\n");
                return;
            }
            if (emitter->pendingProc >= 0) {
                emitter->Write(" fid_" + std::to_string(emitter->pendingProc) + "\r\n");
                // Cleared at once, so that contents written further down do not repeat this
                // figure's call.
                emitter->pendingProc = -1;
            }
        }
        // True until the first part of the piece is written. The fill is told whether contents or
        // a stroke still follow, and the stroke whether it is the first.
        bool start = true;
        bool wroteFill = false;
        if (fill) {
            fill->WritePS(emitter, figure, start && (contents || stroke));
            start = false;
            wroteFill = IsBasicFill(fill);
        }
        if (contents) {
            if (start)
                emitter->WriteTemplate(28);
            emitter->SetState(kPSGsave);
            emitter->WriteTemplate(30);
            emitter->WriteTemplate(29);
            FixedRect box;
            figure->GetBBoxXformed(true, nullptr, &box);
            emitter->ClipTo(&box);
            // Contents met again inside themselves are not written again:
            // the clip is written and restored with nothing inside.
            ContentsEntry entry(ContentsWalk::kWritePS, contents);
            if (entry.Entered() && IsClipGroup(contents)) {
                // Starts after the clipping path at index 0, whose outline has just been used as
                // the clip. Members whose box the emitter does not accept are skipped.
                for (int16_t i = 1; i < contents->GetCount(); ++i) {
                    Element* member = contents->GetElem(i);
                    if (!member)
                        continue;
                    FixedRect memberBox;
                    member->GetBBoxXformed(true, nullptr, &memberBox);
                    if (emitter->AcceptsBox(memberBox))
                        member->WritePS(emitter);
                }
            } else if (entry.Entered()) {
                contents->WritePS(emitter);
            }
            emitter->SetState(kPSGrestore);
            start = false;
        }
        bool wroteStroke = false;
        if (stroke) {
            stroke->WritePS(emitter, figure, start);
            wroteStroke = true;
        }
        if ((emitter->GetFlags() & kPSOverprintTemplates) && overprintStep &&
            (!emitter->IsLevelOneJob() || (emitter->GetFlags() & kPSIllustrator))) {
            // The stroke comes last, so it decides: the fill's step is written only when there was
            // no stroke, and either one only for the basic kind of paint.
            if (wroteStroke) {
                if (IsBasicLine(stroke))
                    emitter->WriteTemplate(37);
            } else if (wroteFill) {
                emitter->WriteTemplate(36);
            }
        }
        emitter->WriteTemplate(29);
    }
};

}  // namespace

// Has three routes. With defining set, the outline is written once as the body of a procedure such
// as /fid_3; a figure that has such a procedure is later painted by calling fid_3; all others are
// written out in full, in pieces if they are too complex.
void FigurePSBody(Element* element, PSEmitter* emitter, const FixedMatrix* matrix, Procedure* fill,
                  Element* contents, Procedure* stroke, bool defining) {
    int16_t flatness = 0;
    element->AccessFlatness(&flatness, true);
    if (!defining) {
        // A flatness of 0 means that the element has none of its own, and the emitter's value
        // applies. No state is set while defining, because the state belongs to the place where
        // the procedure is called.
        const int16_t effective = flatness != 0 ? flatness : emitter->GetFlatness();
        emitter->SetState(kPSFlatness, &effective);
    }
    // The two fill rules give the same area for a simple outline, so the even-odd rule is asked
    // for only when it can matter.
    const bool evenOdd = element->IsEvenOdd() && !element->IsSimple();
    if (!defining && (fill || contents))
        emitter->SetState(evenOdd ? kPSEvenOdd : kPSNonZero);
    PieceWriter writer{element, emitter, fill, contents, stroke, defining};
    const int32_t index = emitter->GetDefinedFigures() ? emitter->FindDefinedFigure(element) : -1;
    if (index >= 0 && defining) {
        // Paint looks at this index to know that it has to close the definition. It is set back to
        // -1 as soon as the outline is written, or the next figure would be taken for a definition
        // too.
        emitter->definingProc = index;
        emitter->Write("/fid_" + std::to_string(index) + "(");
        OPtr<PathSplitter> splitter(
            PathSplitter::Create(element, emitter, matrix, flatness, evenOdd, 0, nullptr, nullptr));
        splitter->WriteWhole([&writer](PSEmitter*, bool, bool final) {
            if (final)
                writer.Paint();
        });
        emitter->definingProc = -1;
        return;
    }
    if (index >= 0) {
        emitter->pendingProc = index;
        writer.Paint();
        return;
    }
    bool splitFill = false;
    bool splitSubpaths = false;
    OPtr<PathSplitter> splitter(
        PathSplitter::Create(element, emitter, matrix, flatness, evenOdd, 0, &splitFill, &splitSubpaths));
    // A figure with contents is not split, since the contents have to be clipped by the whole
    // outline at once.
    if (splitFill && fill && !contents) {
        // Too complex for one path: the fill band by band, then the stroke
        // one subpath at a time.
        PieceWriter fillWriter{element, emitter, fill, nullptr, nullptr, defining};
        fillWriter.overprintStep = !stroke;
        while (splitter->WriteNextBand([&fillWriter](PSEmitter*, bool, bool) { fillWriter.Paint(); })) {
        }
        if (stroke) {
            PieceWriter strokeWriter{element, emitter, nullptr, nullptr, stroke, defining};
            while (splitter->WriteNextSubpath([&strokeWriter](PSEmitter*, bool, bool) { strokeWriter.Paint(); })) {
            }
        }
        return;
    }
    splitter->WriteWhole([&writer](PSEmitter*, bool, bool final) {
        if (final)
            writer.Paint();
    });
}

// For a clip group the clipping path becomes the figure that is written, and the group itself its
// contents; PieceWriter then skips the first member. Clipping elements of other kinds leave the
// group as the work element.
void FigureWritePS(Element* figure, PSEmitter* emitter) {
    Element* work = figure;
    Element* contents = ContentsOf(figure);
    if (IsClipGroup(figure)) {
        if (figure->GetCount() == 0)
            return;
        Element* clip = figure->GetElem(0);
        if (!clip)
            return;
        if (clip->IsKindOf(classid::kFigure) || clip->IsKindOf(classid::kTextFormatter) || IsComposite(clip)) {
            work = clip;
            contents = figure;
        }
    }
    Procedure* fill = ObjectCast<Procedure>(work->GetEffectiveFill());
    Procedure* stroke = ProcAttr(work, Key::kStroke);
    Object* halftone = work->GetAttr(PropKey(Key::kHalftone));
    if (emitter->GetFlags() & kPSNoteComments)
        WriteNoteComment(emitter, work->GetAttr(PropKey(Key::kNote)));
    LineParams params;
    if (stroke)
        stroke->GetLineParams(&params, true);
    const bool closed = work->IsClosed() || IsComposite(work);
    // Set before the body and ended after the arrowheads, so that both are written under the same
    // halftone.
    emitter->SetState(kPSHalftone, &halftone);
    FigurePSBody(work, emitter, nullptr, fill, contents, stroke, false);
    if (!closed && stroke) {
        ArrowheadWritePS(ObjectCast<ArrowPath>(params.startArrow), emitter, work, true, fill, stroke, true);
        ArrowheadWritePS(ObjectCast<ArrowPath>(params.endArrow), emitter, work, false, fill, stroke, false);
    }
    emitter->SetState(kPSEndHalftone, &halftone);
}

// The counterpart of DrawArrowhead. The placement is passed on as a matrix for the outline's
// points instead of being set in the output, so here too the pen is not scaled by it.
void ArrowheadWritePS(ArrowPath* arrow, PSEmitter* emitter, Element* figure, bool atStart, Procedure* fill,
                      Procedure* stroke, bool first) {
    if (!arrow)
        return;
    FixedMatrix placement = kIdentityMatrix;
    arrow->PlaceAtEnd(ArrowCarrier(figure), atStart, &placement, first);
    const uint16_t flags = arrow->GetArrowFlags();
    NewGuard<Procedure> madeFill((flags & kArrowFill) && !fill && stroke ? StrokeToFill(stroke) : nullptr);
    Procedure* arrowFill = (flags & kArrowFill) ? (fill ? fill : madeFill.get()) : nullptr;
    NewGuard<Procedure> arrowStroke((flags & kArrowStroke) && stroke ? ArrowStroke(arrow, stroke) : nullptr);
    FigurePSBody(arrow, emitter, &placement, arrowFill, nullptr, arrowStroke.get(), false);
}

void WriteFigureProcs(PSEmitter* emitter) {
    MList* candidates = emitter->GetFigureCandidates();
    // Goes backwards, so that removing an entry does not shift those still to be looked at.
    // Entries that are not elements go, as do figures that reach the limit by either point count.
    for (int32_t i = candidates->Count() - 1; i >= 0; --i) {
        auto* figure = ObjectCast<Element>(candidates->At(i));
        CountSink count;
        if (figure)
            figure->PathForAll(nullptr, count);
        if (!figure || figure->GetPointCount() >= kFigureProcMaxPoints || count.points >= kFigureProcMaxPoints)
            candidates->RemoveAt(i);
    }
    std::vector<Element*> figures;
    for (int32_t i = 0; i < candidates->Count(); ++i)
        figures.push_back(static_cast<Element*>(candidates->At(i)));
    // Has to come before the loop below, since FigurePSBody finds the index of each definition in
    // this list.
    emitter->SetDefinedFigures(figures);
    if (figures.empty())
        return;
    const int32_t n = static_cast<int32_t>(figures.size());
    emitter->WriteTemplate(297, [n](char c) { return c == '1' ? std::to_string(n) : std::string(); });
    for (int32_t i = n - 1; i >= 0; --i) {
        Element* figure = figures[static_cast<size_t>(i)];
        Procedure* fill = ProcAttr(figure, Key::kFill);
        Procedure* stroke = ProcAttr(figure, Key::kStroke);
        FigurePSBody(figure, emitter, nullptr, fill, ContentsOf(figure), stroke, true);
    }
    emitter->WriteTemplate(298);
    // The procedures must outlive the reclaims of the level they are
    // defined in.
    emitter->KeepDefinitions(true);
}

// Passes the callback's result on, so that it reaches the code walking the outline. A null matrix
// leaves the point as it is.
int32_t CallPointCbXformed(PointCallback callback, const FixedMatrix* matrix, Fixed x, Fixed y, void* user) {
    const FixedPoint p = matrix ? MtxTransformPoint(*matrix, x, y) : FixedPoint{x, y};
    return callback(p.x, p.y, user);
}

void CallPointCbXformedVoid(void (*callback)(Fixed x, Fixed y, void* user), const FixedMatrix* matrix, Fixed x,
                            Fixed y, void* user) {
    const FixedPoint p = matrix ? MtxTransformPoint(*matrix, x, y) : FixedPoint{x, y};
    callback(p.x, p.y, user);
}

}  // namespace iw
