// The Illustrator body: the operator loop, paths and their painting with the
// recognition of rectangles and ovals, groups, compound paths, clip groups,
// guides, layers and meshes.

#include "import/AIBody.h"

#include <cmath>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "import/AIColor.h"
#include "import/AIPlace.h"
#include "import/AIState.h"
#include "import/AIText.h"
#include "import/AITokenizer.h"
#include "print/AIExport.h"
#include "text/DBIFText.h"

namespace iw::ai {

namespace {

// The handle length of a quarter circle drawn as one Bezier curve, as a part of the radius, in
// 16.16 fixed point: 0.5523 times 65536.
constexpr Fixed kAICircleRatio = 36195;  // 0.5523

// Points are written one operator late, because a point's outgoing handle is known only when the
// next segment arrives. The first four points are also kept in the state for RecognizeShape, while
// pointCount goes on counting so that longer paths can be told apart.
void AppendPending(AIImportState& s, FixedPoint out) {
    AIImportState::Pending& p = s.pending;
    if (!p.active)
        return;
    s.dbif->PathAppendPoint(p.kind, p.anchor.x, p.anchor.y, kHandleModeFixed, p.in.x, p.in.y, kHandleModeFixed, out.x,
                            out.y);
    if (s.pointCount < 4) {
        s.anchors[s.pointCount] = p.anchor;
        s.ins[s.pointCount] = p.in;
        s.outs[s.pointCount] = out;
    }
    ++s.pointCount;
    p.active = false;
}

void MoveTo(AIImportState& s) {
    const FixedPoint p = PopPoint(s);
    s.paintFill = s.paintStroke = s.paintGuide = false;
    // The bits gather the sorts of segment in the path: 1 for lines, 2 for lower-case curves, 4
    // for upper-case ones. RecognizeShape looks for rectangles when the value is exactly 1 and for
    // ovals when there are curves and no line.
    s.segmentKinds = 0;
    // Bits of pathFlags: 1 closed, 2 even-odd, 4 filled or used for clipping.
    s.pathFlags = s.evenOdd ? 2 : 0;
    s.pointCount = 0;
    s.firstPoint = s.currentPoint = p;
    // The first point is only pending; the new path stays empty until the next segment or the
    // closing step appends it.
    s.pending = AIImportState::Pending{p, p, 0, true};
    s.dbif->NewPath();
    s.dbif->Push(nullptr);
    s.dbif->ApplyStroke();
}

bool TopIsPath(AIImportState& s) {
    if (s.dbif->GetDepth() == 0)
        return false;
    Object* top = s.dbif->PeekFileable(0);
    return top && top->IsKindOf(classid::kPath);
}

void LineTo(AIImportState& s, int16_t kind) {
    // The operands are taken before the test for an open path, so a segment without a path uses
    // them up and does nothing else.
    const FixedPoint p = PopPoint(s);
    if (!TopIsPath(s))
        return;
    AppendPending(s, s.pending.anchor);
    s.pending = AIImportState::Pending{p, p, kind, true};
    s.currentPoint = p;
    s.segmentKinds |= 1;
}

void CurveTo(AIImportState& s, char op) {
    FixedPoint p1{}, p2{}, p3{};
    // Lower-case letters come after the capitals in ASCII. The lower-case form marks the end point
    // with kind 2, a smooth point, the upper-case form with kind 0, a corner.
    const bool lower = op >= 'a';
    switch (op) {
    case 'C':
    case 'c':
        // Operands come off the stack last first, so the end point is popped before the control
        // points.
        p3 = PopPoint(s);
        p2 = PopPoint(s);
        p1 = PopPoint(s);
        break;
    case 'V':
    case 'v':
        p3 = PopPoint(s);
        p2 = PopPoint(s);
        // V and v leave out the first control point: the current point serves as it, so the
        // preceding point has no outgoing handle of any length.
        p1 = s.currentPoint;
        break;
    default:  // Y, y
        p3 = PopPoint(s);
        p1 = PopPoint(s);
        p2 = p3;
        break;
    }
    if (!TopIsPath(s))
        return;
    // The first control point completes the point before as its outgoing handle; the second is the
    // incoming handle of the new pending point.
    AppendPending(s, p1);
    s.pending = AIImportState::Pending{p3, p2, static_cast<int16_t>(lower ? 2 : 0), true};
    s.currentPoint = p3;
    s.segmentKinds |= lower ? 2 : 4;
}

// Ends the path at its first point when the pending point lies there (the
// first point takes its incoming handle and kind); else appends it.
void ClosePending(AIImportState& s) {
    if (!s.pending.active)
        return;
    // The count test keeps a lone starting point from being merged with itself. A square drawn as
    // a move and four lines back to the start has four points appended and the fifth merged here,
    // so pointCount stays at the 4 that RecognizeShape asks for.
    if (s.pointCount > 0 && s.pending.anchor == s.firstPoint) {
        int16_t type = 0;
        FixedPoint a{}, in{}, out{};
        uint8_t ik = 0, ok = 0;
        // The point is read first, so that writing it back changes its kind and incoming handle
        // but keeps its position and outgoing handle.
        s.dbif->PathAccessPoint(0, &type, &a, &ik, &in, &ok, &out, true);
        type = s.pending.kind;
        in = s.pending.in;
        s.dbif->PathAccessPoint(0, &type, &a, &ik, &in, &ok, &out, false);
        // The saved copy has to follow, because RecognizeOval tests the handles in the state and
        // not those in the path.
        s.ins[0] = in;
        s.pending.active = false;
        s.pathFlags |= 1;
        return;
    }
    AppendPending(s, s.pending.anchor);
}

// The difference is taken in 64 bits, so that values far apart cannot overflow.
bool Near(Fixed a, Fixed b, Fixed tolerance) { return std::abs(static_cast<int64_t>(a) - b) < tolerance; }

// Four corner lines of an axis-parallel rectangle.
bool AxisRectangle(const FixedPoint* p) {
    // The first line covers outlines whose first side is vertical, the second those whose first
    // side is horizontal.
    const bool a = p[0].x == p[1].x && p[2].x == p[3].x && p[1].y == p[2].y && p[3].y == p[0].y;
    const bool b = p[0].y == p[1].y && p[2].y == p[3].y && p[1].x == p[2].x && p[3].x == p[0].x;
    return a || b;
}

// Accepts four points that lie at the middles of the sides of their bounding box, with handles
// along those sides of the length a circle or ellipse needs. The box is written only on success.
bool RecognizeOval(AIImportState& s, FixedRect* box) {
    const FixedPoint* a = s.anchors;
    Fixed x0 = a[0].x, x1 = a[0].x, y0 = a[0].y, y1 = a[0].y;
    for (int32_t i = 1; i < 4; ++i) {
        x0 = std::min(x0, a[i].x);
        x1 = std::max(x1, a[i].x);
        y0 = std::min(y0, a[i].y);
        y1 = std::max(y1, a[i].y);
    }
    const Fixed cx = x0 + (x1 - x0) / 2, cy = y0 + (y1 - y0) / 2;
    const Fixed rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    // A flat box is no oval, and the handle test below divides by both radii.
    if (rx <= 0 || ry <= 0)
        return false;
    for (int32_t i = 0; i < 4; ++i) {
        const FixedPoint in = s.ins[i], out = s.outs[i];
        const bool vertical = (a[i].x == x0 || a[i].x == x1) && Near(a[i].y, cy, 35);
        const bool horizontal = (a[i].y == y0 || a[i].y == y1) && Near(a[i].x, cx, 35);
        if (vertical) {
            if (in.x != a[i].x || out.x != a[i].x)
                return false;
            // The handle length over the radius must be within 8 units of 16.16 of the ratio. With
            // a radius of 10, which is 655360, a handle of 361950 gives exactly 36195.
            for (Fixed h : {in.y - a[i].y, out.y - a[i].y})
                if (std::abs((std::abs(static_cast<int64_t>(h)) << 16) / ry - kAICircleRatio) >= 8)
                    return false;
        } else if (horizontal) {
            if (in.y != a[i].y || out.y != a[i].y)
                return false;
            for (Fixed h : {in.x - a[i].x, out.x - a[i].x})
                if (std::abs((std::abs(static_cast<int64_t>(h)) << 16) / rx - kAICircleRatio) >= 8)
                    return false;
        } else {
            return false;
        }
    }
    *box = FixedRect{x0, y0, x1, y1};
    return true;
}

// Pushes and applies the same empty stroke as MoveTo does for a path, so that Paint can go on with
// the new shape as if the path were still on top.
void ReplaceTopBy(AIImportState& s, const FixedRect& box, bool oval) {
    DBIF& d = *s.dbif;
    d.Pop(1);
    if (oval)
        d.NewEllipse(box);
    else
        d.NewRectangle(box, 0, 0);
    d.Push(nullptr);
    d.ApplyStroke();
}

// Rectangles and ovals among the painted paths of four points.
void RecognizeShape(AIImportState& s) {
    // Clipping paths, parts of compound paths and the paths of text kind 2 stay paths even when
    // their outline is a rectangle or oval.
    if (s.pointCount != 4 || (s.clipFlags & 2) || s.compoundDepth > 0 || (s.textOpen && s.textKind == 2))
        return;
    if (!(s.pathFlags & 1))
        return;
    DBIF& d = *s.dbif;
    bool made = false;
    if (s.segmentKinds == 1) {
        const FixedPoint* p = s.anchors;
        if (AxisRectangle(p)) {
            // Points 0 and 2 are opposite corners whichever way the outline runs, so they alone
            // give the box.
            FixedRect r{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                        std::max(p[0].y, p[2].y)};
            ReplaceTopBy(s, r, false);
            made = true;
        } else if (std::abs((static_cast<int64_t>(p[1].x) - p[0].x) - (static_cast<int64_t>(p[2].x) - p[3].x)) < 16 &&
                   std::abs((static_cast<int64_t>(p[1].y) - p[0].y) - (static_cast<int64_t>(p[2].y) - p[3].y)) < 16) {
            // Opposite sides equal: a parallelogram.
            Fixed a1 = FixedVectorAngle(p[1].x - p[0].x, p[1].y - p[0].y);
            Fixed a2 = FixedVectorAngle(p[2].x - p[1].x, p[2].y - p[1].y);
            Fixed diff = a2 - a1;
            // Brings the turn between the first two sides into 0 to 360 degrees and folds the
            // upper half onto the lower, so both directions of drawing pass one test: a turn of
            // 270 becomes 90.
            while (diff < 0)
                diff += 360 * kFixedOne;
            while (diff >= 360 * kFixedOne)
                diff -= 360 * kFixedOne;
            if (diff > 180 * kFixedOne)
                diff -= 180 * kFixedOne;
            if (Near(diff, 90 * kFixedOne, 16)) {
                const Fixed w = ClampFixed(static_cast<int64_t>(
                    std::hypot(static_cast<double>(p[1].x - p[0].x), static_cast<double>(p[1].y - p[0].y))));
                const Fixed h = ClampFixed(static_cast<int64_t>(
                    std::hypot(static_cast<double>(p[2].x - p[1].x), static_cast<double>(p[2].y - p[1].y))));
                // The sign tells on which side of the first side the rectangle lies: zero or above
                // for a turn to the left, with y growing upwards.
                const int64_t cross = static_cast<int64_t>(p[1].x - p[0].x) * (p[2].y - p[1].y) -
                                      static_cast<int64_t>(p[1].y - p[0].y) * (p[2].x - p[1].x);
                const Fixed top = ClampFixed(static_cast<int64_t>(p[0].y) + h);
                const Fixed bottom = ClampFixed(static_cast<int64_t>(p[0].y) - h);
                // The upright rectangle has p[0] as a corner, so that turning it by a1 about that
                // point lays it over the outline. Points (0,0), (3,4), (-1,7) give a width and
                // height of 5 and a cross product of 25, hence the box 0, 0, 5, 5.
                FixedRect r{p[0].x, cross >= 0 ? p[0].y : bottom, ClampFixed(static_cast<int64_t>(p[0].x) + w),
                            cross >= 0 ? top : p[0].y};
                ReplaceTopBy(s, r, false);
                // The matrix moves p[0] to the origin, turns there and moves it back.
                FixedMatrix m;
                MtxSetTranslate(m, -p[0].x, -p[0].y);
                FixedMatrix rot;
                MtxSetRotate(rot, a1);
                MtxConcat(m, rot);
                FixedMatrix back;
                MtxSetTranslate(back, p[0].x, p[0].y);
                MtxConcat(rot, back);
                d.Transform(back);
                made = true;
            }
        }
        if (made && s.textOpen && s.textKind == 1) {
            // Inside text of kind 1 the corners are kept in the order drawn, which the new
            // rectangle no longer shows.
            s.frameRect = true;
            for (int32_t i = 0; i < 4; ++i)
                s.frameCorners[i] = s.anchors[i];
        }
    } else if (s.segmentKinds == 2 || s.segmentKinds == 4 || s.segmentKinds == 6) {
        // Curves only: smooth ones, or corner ones whose handles line up
        // (as our own writer draws ovals); the handle test decides.
        FixedRect box{};
        if (RecognizeOval(s, &box)) {
            ReplaceTopBy(s, box, true);
            made = true;
            if (s.textOpen) {
                s.frameOval = true;
                // True when the oval runs counter-clockwise with y growing upwards, whichever of
                // the four points it starts at. Starting at the right and going over the top, the
                // first test is false and the second true, which gives true.
                s.ovalDirection = (s.anchors[0].x < s.anchors[1].x) != (s.anchors[3].y < s.anchors[0].y);
                for (int32_t i = 0; i < 4; ++i)
                    s.frameCorners[i] = s.anchors[i];
            }
        }
    }
    // The shape is remembered only as the first counted element of its level; EndGroup compares it
    // with the group's single member.
    if (made && s.counts[s.depth] == 0)
        s.shapeAt[s.depth] = d.PeekFileable(0);
}

void Paint(AIImportState& s, char op) {
    s.painted = false;
    if (!TopIsPath(s))
        return;
    DBIF& d = *s.dbif;
    // The lower-case operators close the path before painting. N and n set neither fill nor
    // stroke, which is how an unpainted clipping path comes through here.
    const bool close = op >= 'a';
    s.paintFill = op == 'F' || op == 'f' || op == 'B' || op == 'b';
    s.paintStroke = op == 'S' || op == 's' || op == 'B' || op == 'b';
    if (s.paintFill || (s.clipFlags & 2))
        s.pathFlags |= 4;
    if (s.evenOdd)
        s.pathFlags |= 2;
    d.SetFlatness(static_cast<int16_t>(std::clamp(s.flatness, 0, 100)));
    if (s.pointCount == 0 && !s.pending.active) {
        d.Pop(1);
        s.emptyPathDropped = true;
        return;
    }
    if (close)
        s.pathFlags |= 1;
    ClosePending(s);
    // Tested after ClosePending, which has just appended the last point. A single point with S is
    // dropped here, while with s the closed flag keeps it.
    if (s.pointCount < 2 && !(s.pathFlags & 1)) {
        // A lone point draws nothing: dropped like an empty path.
        d.Pop(1);
        s.emptyPathDropped = true;
        return;
    }
    d.SetPathFlags(s.pathFlags);
    s.emptyPathDropped = false;
    // Recognition has to come before the fill and stroke are applied, because it may replace the
    // object on top of the stack and they would go with the old one.
    RecognizeShape(s);
    d.Push(nullptr);
    d.ApplyFill();
    ApplyCurrentFill(s);
    ApplyCurrentStroke(s);
    // The caller's signal that an object is waiting on the stack: RunAIBody then calls
    // FinishPainted, and Mesh ends the element itself.
    s.painted = true;
}

void CountElement(AIImportState& s) {
    s.counts[s.depth]++;
    if (s.depth > s.deepestContent)
        s.deepestContent = s.depth;
}

// After an operator that painted a path.
void FinishPainted(AIImportState& s) {
    // The order of the tests decides where the object goes: a text frame first, then a guide, the
    // contents of a clip group, the clipping path itself, and at last an ordinary element.
    DBIF& d = *s.dbif;
    if (TakeTextFrame(s))
        return;
    if (s.paintGuide) {
        // A guide gets the current stroke even when its paint operator had none. It is not counted
        // as an element of its level.
        s.paintStroke = true;
        ApplyCurrentStroke(s);
        d.MakeGuide();
        return;
    }
    if ((s.clipFlags & 8) && s.depth == s.clipLevel) {
        // An element at the clip level belongs to the contents group that was opened above the
        // clipping path.
        EndElement(s);
        ++s.clipContents;
        return;
    }
    if (s.clipFlags & 2) {
        // Within a compound path this is just one part of the clipping path; the switch to
        // gathering contents waits for EndCompound.
        if (s.clipFlags & 4) {
            EndElement(s);
            return;
        }
        // The path becomes the clipping path. It is left on the stack without EndElement and a
        // group for the contents is opened above it; ClipEnd expects the two in this order.
        s.clipFlags = (s.clipFlags & ~2) | 8;
        s.clipContents = 0;
        d.NewGroup(false);
        return;
    }
    if (s.clipFlags & 1) {
        EndElement(s);
        return;
    }
    if (s.runaround) {
        for (Held* text : s.textObjects) {
            DBIFSetRunaround(d, text->get(), s.runaroundDistances[0], 0, s.runaroundDistances[1], 0);
        }
    }
    EndElement(s);
}

void BeginCompound(AIImportState& s) {
    if (s.depth >= kMaxOpenGroups)
        Raise(kErrGroupStructure);
    if (s.depth >= kDeepGroupStart)
        Raise(kErrTooDeep);
    ++s.depth;
    s.counts[s.depth] = 0;
    s.shapeAt[s.depth] = nullptr;
    ++s.compoundDepth;
    // Bit 4 records that a compound path was opened in a clip group that has no clipping path yet.
    if (s.clipFlags == 1)
        s.clipFlags = 5;
    s.dbif->NewCompositePath();
}

void EndCompound(AIImportState& s) {
    if (s.compoundDepth == 0 || s.depth == 0)
        Raise(kErrGroupStructure);
    DBIF& d = *s.dbif;
    Object* top = d.PeekFileable(0);
    if (!top || !top->IsKindOf(classid::kCompositePath))
        Raise(kErrGroupStructure);
    --s.compoundDepth;
    --s.depth;
    if ((s.clipFlags & 4) && s.compoundDepth == 0)
        s.clipFlags = (s.clipFlags & 8) ? (s.clipFlags & ~4) : ((s.clipFlags & 2) ? 2 : 2);
    auto* composite = static_cast<Element*>(top);
    // A compound path without parts is taken off the stack and not counted.
    if (composite->GetCount() == 0) {
        d.Pop(1);
        s.fillKind = 0;
        return;
    }
    if (s.clipFlags & 2) {
        // The composite path is the clipping path.
        s.clipFlags = (s.clipFlags & ~2) | 8;
        s.clipContents = 0;
        s.clipLevel = s.depth;
        d.NewGroup(false);
        return;
    }
    // Fill and stroke go on the whole compound path, following the paint flags that the last
    // painted part left in the state.
    d.Push(nullptr);
    d.ApplyFill();
    ApplyCurrentFill(s);
    ApplyCurrentStroke(s);
    s.fillKind = 0;
    FinishPainted(s);
}

// Bits of clipFlags: 1 inside a clip group, 2 a clipping path is due, 4 a compound path is
// involved, 8 the clipping path is set and contents are being gathered. The three values of the
// enclosing clip group are saved here and taken back by ClipEnd in reverse order.
void ClipBegin(AIImportState& s) {
    if (s.clipSaveCount + 3 > kClipSaveEntries)
        Raise(kErrGroupStructure);
    // The group is opened while the outer flags still hold, since BeginGroup chooses between a
    // group and a compound path by them.
    BeginGroup(s);
    s.clipSave[s.clipSaveCount++] = s.clipFlags;
    s.clipSave[s.clipSaveCount++] = s.clipContents;
    s.clipSave[s.clipSaveCount++] = s.clipLevel;
    s.clipFlags = s.compoundDepth > 0 ? 5 : 1;
    s.clipContents = 0;
}

void ClipEnd(AIImportState& s) {
    if (s.clipSaveCount < 3)
        Raise(kErrGroupStructure);
    DBIF& d = *s.dbif;
    // Without a clipping path the operators q and Q amount to a plain group, which EndGroup
    // finishes below.
    if (s.clipFlags & 8) {
        Object* top = d.PeekFileable(0);
        auto* contents = top && top->IsKindOf(classid::kGroup) ? static_cast<Element*>(top) : nullptr;
        if (contents && contents->GetCount() == 1 && contents->GetElem(0)->IsKindOf(classid::kGroup) &&
            !contents->GetElem(0)->IsKindOf(classid::kClipGroup)) {
            // Contents written as one group: its members are the contents.
            OPtr<Element> inner(contents->GetElem(0));
            FixedMatrix transform;
            // A group with a transform of its own is kept whole, since its members would lose the
            // transform on moving out.
            if (!static_cast<Group*>(inner.get())->GetTransform(&transform)) {
                contents->RemoveElem(inner.get());
                // Taking the first member and appending it each time keeps the stacking order. The
                // member is held while it belongs to neither group.
                while (inner->GetCount() > 0) {
                    OPtr<Element> member(inner->GetElem(0));
                    inner->RemoveElem(member.get());
                    member->AddTo(contents, kAppendIndex);
                }
            }
        }
        if (contents && contents->GetCount() > 0) {
            d.MakeClipGroup();
            EndElement(s);
        } else {
            // No contents: the clipping path goes with its empty group.
            d.Pop(2);
        }
    }
    // The outer values must be back before EndGroup runs, because it checks them to count the
    // finished clip group among the contents of an enclosing one.
    s.clipLevel = s.clipSave[--s.clipSaveCount];
    s.clipContents = s.clipSave[--s.clipSaveCount];
    s.clipFlags = s.clipSave[--s.clipSaveCount];
    EndGroup(s);
}

void LayerFlags(AIImportState& s) {
    // With fewer than ten operands the layer is taken as visible, printing and unlocked. Operand 2
    // has the opposite sense to the state: zero there means locked.
    if (s.operandCount >= 10) {
        s.layerVisible = s.operands[0] != 0;
        s.layerPrinting = s.operands[3] != 0;
        s.layerLocked = s.operands[2] == 0;
    } else {
        s.layerVisible = s.layerPrinting = true;
        s.layerLocked = false;
    }
}

void LayerName(AIImportState& s) {
    DBIF& d = *s.dbif;
    const std::string name = s.text;
    s.text.clear();
    // A new layer cannot begin inside a group, so the open ones are ended first. Every EndGroup
    // lowers the depth by one or raises, so the loop ends.
    while (s.depth > 0)
        EndGroup(s);
    d.UseLayer(name.c_str(), s.layerPrinting, false, s.layerVisible, s.layerLocked);
    if (!s.layerSeen && s.creatorKind != 5 && s.block) {
        // The file's own layers replace the two default ones (kept when
        // something was drawn on them already).
        MList* layers = s.block->GetLayerList();
        // Runs backwards, so that removing a layer does not shift those still to be looked at.
        for (int32_t i = layers->Count() - 1; i >= 0; --i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || layer == s.block->GetDefaultLayer() || layer->GetCount() > 0)
                continue;
            const std::string text = AINameText(layer->GetName());
            if (text == s.defaultLayer || text == s.backgroundLayer)
                layers->RemoveAt(i);
        }
    }
    s.layerSeen = true;
}

// Runs the rest of the line with a small set of operators: groups and Xu take effect, other names
// merely clear the operands. The first character is looked at and pushed back, so that an empty
// line ends at once and does not run on into the next.
void RunUnderscoreLine(AIImportState& s) {
    const int32_t c = NextChar(s);
    if (s.charClass == kClassLineEnd || s.charClass == kClassEnd) {
        s.lineStart = true;
        return;
    }
    PushBackChar(s, c);
    ClearStack(s);
    for (;;) {
        const int32_t t = NextToken(s);
        if (t == kTokEnd)
            return;
        if (t == kTokNumber) {
            if (s.operandCount < kBodyOperands)
                PushNumber(s);
        } else if (t == kTokName) {
            if (s.token == "u")
                BeginGroup(s);
            else if (s.token == "U")
                EndGroup(s);
            else if (s.token == "Xu")
                TextOperator(s, "Xu");
            ClearStack(s);
        } else if (t == kTokString) {
            s.text.clear();
        }
        if (s.lineStart)
            return;
    }
}

bool OneLetterOp(AIImportState& s, char op);
bool TwoLetterOp(AIImportState& s, const std::string& op);

// A mesh is imported as one path: the operators after q run until the first path is painted, and
// the rest of the section is skipped.
void Mesh(AIImportState& s) {
    SkipTo(s, "BeginRider");
    for (;;) {
        const int32_t t = NextToken(s);
        if (t == kTokEnd)
            Raise(kErrNotIllustrator);
        if (t == kTokName && s.token == "q")
            break;
    }
    ClearStack(s);
    // Grey of one half is the fill unless a colour operator in the mesh changes it.
    PushValue(s, kFixedOne / 2);
    ColorOperator(s, "g");
    ClearStack(s);
    for (;;) {
        const int32_t t = NextToken(s);
        if (t == kTokEnd)
            Raise(kErrNotIllustrator);
        if (t == kTokNumber) {
            if (s.operandCount < kBodyOperands)
                PushNumber(s);
            continue;
        }
        if (t != kTokName)
            continue;
        std::string op = s.token;
        // The outline may end in h or H, which paint nothing; as f it is closed and filled, which
        // sets painted and ends the loop.
        if (op == "h" || op == "H")
            op = "f";
        s.painted = false;
        if (op.size() == 1)
            OneLetterOp(s, op[0]);
        else if (op.size() == 2)
            TwoLetterOp(s, op);
        ClearStack(s);
        if (s.painted) {
            EndElement(s);
            s.painted = false;
            break;
        }
    }
    SkipTo(s, "EndMesh");
}

bool OneLetterOp(AIImportState& s, char op) {
    switch (op) {
    case 'm': MoveTo(s); return true;
    case 'L': LineTo(s, 0); return true;
    case 'l': LineTo(s, 2); return true;
    case 'C': case 'c': case 'V': case 'v': case 'Y': case 'y': CurveTo(s, op); return true;
    case 'h':
        if (TopIsPath(s)) {
            // Closes without painting; the current point returns to the start, as a following v
            // curve takes it for its first control point.
            ClosePending(s);
            s.pathFlags |= 1;
            s.currentPoint = s.firstPoint;
        }
        return true;
    case 'N': case 'F': case 'S': case 'B': case 'n': case 'f': case 's': case 'b':
        Paint(s, op);
        return true;
    case '*':
        // The paint letter comes as a string before the star: (N) * paints with N and makes the
        // result a guide.
        if (!s.text.empty()) {
            const char paint = s.text[0];
            s.text.clear();
            s.paintGuide = true;
            Paint(s, paint);
            // When nothing was painted, FinishPainted does not run and would not use up the flag,
            // and the next path would become a guide.
            if (!s.painted)
                s.paintGuide = false;
        }
        return true;
    case 'u': BeginGroup(s); return true;
    case 'U': EndGroup(s); return true;
    case 'q': ClipBegin(s); return true;
    case 'Q': ClipEnd(s); return true;
    case 'W':
        // The mark is acted on when the path is painted. Once contents are being gathered a
        // further W is ignored.
        if (!(s.clipFlags & 8)) {
            s.clipFlags |= 2;
            s.clipLevel = s.depth;
        }
        return true;
    case 'A': s.locked = PopBool(s); return true;
    case 'w': s.lineWidth = std::clamp(Pop(s), 0, 288 * kFixedOne); return true;
    case 'j': s.lineJoin = PopInt(s); return true;
    case 'J': s.lineCap = PopInt(s); return true;
    case 'M': s.miterLimit = Pop(s); return true;
    case 'd': {
        s.dashPhase = Pop(s);
        // Numbers after the closing bracket are counted too, up to the operator, so the stack's
        // count corrects the array's. For [4 2] 0 d the array count is 3, two operands remain
        // after the phase, and the dashes are 4 and 2, filled from the back.
        const int32_t n = std::min(s.arrayCount, s.operandCount);
        const int32_t used = std::min(n, kMaxDashes);
        for (int32_t i = used - 1; i >= 0; --i)
            s.dashes[i] = std::clamp(Pop(s), kFixedOne, 200 * kFixedOne);
        s.dashCount = used;
        return true;
    }
    case 'i': s.flatness = PopInt(s); return true;
    case 'D': Discard(s, 1); return true;
    case 'H': case 'Z': case '~': return true;
    default: break;
    }
    // The first of the three that knows the operator takes it. An unknown letter costs the rest of
    // its line, but no error is raised.
    if (ColorOperator(s, std::string(1, op)) || TextOperator(s, std::string(1, op)) ||
        PlaceOperator(s, std::string(1, op)))
        return true;
    s.text.clear();
    SkipLine(s);
    return true;
}

bool TwoLetterOp(AIImportState& s, const std::string& op) {
    if (op == "*u") {
        BeginCompound(s);
        return true;
    }
    if (op == "*U") {
        EndCompound(s);
        return true;
    }
    if (op == "*w") {
        s.runaround = true;
        return true;
    }
    if (op == "*W") {
        s.runaround = false;
        return true;
    }
    // Has to stand after the four star operators above, which it would otherwise swallow.
    if (op[0] == '*') {
        s.text.clear();
        return true;
    }
    if (op == "Lb") {
        LayerFlags(s);
        return true;
    }
    if (op == "Ln") {
        LayerName(s);
        return true;
    }
    if (op == "LB") {
        while (s.depth > 0)
            EndGroup(s);
        return true;
    }
    if (op == "X^") {
        Discard(s, 1);
        s.text.clear();
        return true;
    }
    if (op == "XR") {
        s.evenOdd = PopBool(s);
        return true;
    }
    if (op == "%_") {
        RunUnderscoreLine(s);
        return true;
    }
    if (op == "if")
        return true;
    if (ColorOperator(s, op) || TextOperator(s, op) || PlaceOperator(s, op))
        return true;
    s.text.clear();
    return true;
}

void WordOp(AIImportState& s, const std::string& op) {
    if (op[0] == '/') {
        SelectFontEncoding(s, op);
        return;
    }
    if (op == "cleartomark") {
        ClearStack(s);
        return;
    }
    // A few PostScript words are passed over; any other long word ends the import, unlike unknown
    // operators of one or two letters.
    for (const char* quiet : {"gsave", "grestore", "annotatepage", "userdict", "known", "not", "showpage"})
        if (op == quiet)
            return;
    Raise(kErrNotIllustrator);
}

void BodyComment(AIImportState& s, bool* done) {
    // A reference to the current token, so it changes as soon as another token is read; each
    // branch does its comparing before it reads on.
    const std::string& key = s.token;
    if (KeywordIs(key, "Trailer")) {
        *done = true;
        return;
    }
    if (KeywordIs(key, "BeginPlace")) {
        s.placing = true;
        SkipLine(s);
    } else if (KeywordIs(key, "EndPlace")) {
        s.placing = false;
        SkipLine(s);
    } else if (KeywordIs(key, "BeginRaster")) {
        s.rasterName.clear();
        s.rasterTransparent = false;
        SkipLine(s);
    } else if (KeywordIs(key, "BeginMesh")) {
        Mesh(s);
    } else if (KeywordIs(key, "BeginCrops")) {
        SkipTo(s, "EndCrops");
    } else if (KeywordIs(key, "BeginSkip")) {
        SkipTo(s, "EndSkip");
    } else if (KeywordIs(key, "BeginLayer") || KeywordIs(key, "Begin_NonPrinting") ||
               KeywordIs(key, "BeginPatternLayer") || KeywordIs(key, "BeginData")) {
        // Only the comment's own line is skipped here: what such a section holds is run like the
        // rest of the body.
        SkipLine(s);
    } else if (!SkipSection(s, key)) {
        SkipLine(s);
    }
}

}  // namespace

void EndElement(AIImportState& s) {
    s.dbif->EndElem(true, s.locked);
    CountElement(s);
}

// Does nothing unless the last paint operator asked for a stroke. The colour goes on the stack
// above the stroke and is applied to it, and then the stroke to the object below, so the order of
// the calls matters.
void ApplyCurrentStroke(AIImportState& s) {
    if (!s.paintStroke)
        return;
    DBIF& d = *s.dbif;
    d.NewBasicStroke(s.strokeOverprint ? 1 : 0, s.lineWidth, s.miterLimit, static_cast<uint8_t>(s.lineJoin & 0xFF),
                     static_cast<uint8_t>(s.lineCap & 0xFF));
    if (s.dashCount > 0)
        d.SetStrokeDash(s.dashPhase, static_cast<int16_t>(s.dashCount), s.dashes);
    d.Push(s.strokeColor.get());
    d.ApplyColor(0);
    d.ApplyStroke();
}

void BeginGroup(AIImportState& s) {
    // Inside a compound path that belongs to a clip group, a group is opened as another compound
    // level, so that EndCompound finds its depth counted.
    if (s.clipFlags & 5 && s.compoundDepth > 0) {
        BeginCompound(s);
        return;
    }
    if (s.depth >= kMaxOpenGroups)
        Raise(kErrGroupStructure);
    if (s.depth >= kDeepGroupStart)
        Raise(kErrTooDeep);
    ++s.depth;
    s.counts[s.depth] = 0;
    s.shapeAt[s.depth] = nullptr;
    if (s.compoundDepth > 0)
        s.dbif->NewCompositePath();
    else
        s.dbif->NewGroup(false);
}

void EndGroup(AIImportState& s) {
    if (s.depth == 0)
        Raise(kErrGroupStructure);
    DBIF& d = *s.dbif;
    if (s.compoundDepth > 0) {
        if (Object* top = d.PeekFileable(0); top && top->IsKindOf(classid::kCompositePath)) {
            EndCompound(s);
            return;
        }
    }
    Object* top = d.PeekFileable(0);
    if (!top || !(top->IsKindOf(classid::kGroup) || top->IsKindOf(classid::kCompositePath) ||
                  top->IsKindOf(classid::kBlendObject)))
        Raise(kErrGroupStructure);
    auto* level = static_cast<Element*>(top);
    const int32_t count = s.counts[s.depth];
    Object* shape = s.shapeAt[s.depth];
    --s.depth;
    // Empty groups vanish and are not counted, so a group holding nothing but empty groups
    // vanishes as well.
    if (count == 0 || level->GetCount() == 0) {
        d.Pop(1);
        return;
    }
    if (level->GetCount() == 1) {
        OPtr<Element> only(level->GetElem(0));
        // A group left with just a recognized shape, after an empty path beside it was dropped, is
        // replaced by the shape. A group whose single member is a group is likewise replaced by
        // that member.
        const bool replaceByShape = shape && only.get() == shape && s.emptyPathDropped;
        const bool innerGroup = level->IsKindOf(classid::kGroup) && !level->IsKindOf(classid::kClipGroup) &&
                                only->IsKindOf(classid::kGroup);
        if (replaceByShape || innerGroup) {
            // The held pointer keeps the member alive between leaving the group and being pushed
            // in its place.
            level->RemoveElem(only.get());
            d.Pop(1);
            d.Push(only.get());
        }
    }
    EndElement(s);
    // At the clip level the finished group counts as one piece of the clip group's contents.
    if ((s.clipFlags & 8) && s.depth == s.clipLevel)
        ++s.clipContents;
}

int32_t RunAIBody(AIImportState& s) {
    s.fillKind = 0;
    // The body's first token is already read: a string there is its text.
    if (s.tokenType != kTokString)
        s.text.clear();
    int32_t t = s.tokenType;
    for (;;) {
        bool done = false;
        switch (t) {
        case kTokEnd:
            // The body has to end with the Trailer comment or a stray parenthesis; running out of
            // input before that is an error.
            Raise(kErrNotIllustrator);
        case kTokNumber:
            if (s.operandCount < kBodyOperands)
                PushNumber(s);
            if (s.inArray)
                ++s.arrayCount;
            break;
        case kTokName: {
            // A copy, because operators such as %_ read further tokens and overwrite the state's.
            const std::string op = s.token;
            s.painted = false;
            if (op.size() == 1)
                OneLetterOp(s, op[0]);
            else if (op.size() == 2)
                TwoLetterOp(s, op);
            else
                WordOp(s, op);
            // Operands do not carry over from one operator to the next, whether it used them or
            // not.
            ClearStack(s);
            if (s.painted) {
                s.painted = false;
                FinishPainted(s);
                s.paintGuide = false;
            }
            CloseOldStyleBlock(s);
            AbortCheck();
            s.inArray = false;
            break;
        }
        case kTokString:
            break;
        case kTokOpenArray:
            s.inArray = true;
            s.arrayCount = 0;
            break;
        case kTokCloseArray:
            break;
        case kTokStrayParen:
            done = true;
            break;
        case kTokHex:
            break;
        case kTokComment:
            BodyComment(s, &done);
            break;
        default:
            Raise(kErrNotIllustrator);
        }
        if (done)
            break;
        t = NextToken(s);
    }
    if (s.clipFlags & 8) {
        // Clip groups still gathering contents at the end are finished as if their Q had come. The
        // loop stops at the first enclosing level that has no clipping path.
        while (s.clipSaveCount >= 3 && (s.clipFlags & 8))
            ClipEnd(s);
    }
    return 0;
}

}  // namespace iw::ai
