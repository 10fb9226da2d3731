// The knife: the drag cut along a drawn path and the click cut at a point,
// with the attributes and end clean-up of the pieces.
#include <cstdlib>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Db/PathOps.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Geometry/PathOffset.h"

namespace iw {

namespace pathknife_detail {

// In 16.16 fixed point 0.1 is 6553.6, cut to 6553. SnapPointOnto rejects a distance of 6553 or
// more, so 6552 is the largest that snaps; kShortHandle is that same 6552 because its test
// includes the bound. Change the two together.
constexpr Fixed kSnapDistance = 6553;    // 0.1 point
constexpr Fixed kShortHandle = 6552;
// About 0.002 point. It must stay well below kSnapDistance, so that SnapPathEnds can pull the
// nudged end back onto its partner after the cut.
constexpr Fixed kNudge = 117;
constexpr Fixed kThinKnifeWidth = 3276;  // 0.05 point
// About 0.2 point, wider than the thin knife itself. PHandleMergeSegments also caps the tolerance
// at 1/200 of a contour's longer side, so for knives shorter than about 40 points the cap decides.
constexpr Fixed kKnifeMergeTolerance = 13104;
constexpr Fixed kPieceMiterLimit = 253212;



// The callers use the result without testing it, so the list must hold elements;
// FilterPathSelection drops null entries before it hands its list over.
Element* Item(MList* list, int32_t i) {
    return ObjectCast<Element>(list->At(i));
}

// The clipping path of a clip group is its member 0. KnifeCut must know this because the group
// needs one path in that place: a clipping path is not cut open and is not broken up into separate
// elements.
bool IsClipPath(Element* e) {
    auto* g = ObjectCast<ClipGroup>(e->GetParentElement());
    return g && g->GetCount() > 0 && g->GetElem(0) == e;
}

// Gives null for a null or non-procedure argument, and also when AccessColor leaves the colour
// unset, so one null test covers these cases for the caller.
Object* ProcedureColor(Object* proc) {
    auto* p = ObjectCast<Procedure>(proc);
    if (!p)
        return nullptr;
    Object* color = nullptr;
    p->AccessColor(&color, 0, true);
    return color;
}

// The open piece's first point a corner with a cleared flag byte, and its
// last point likewise, selected when asked.
void MarkPieceEnds(Path* piece, bool selectLast) {
    // This has to run after RetypePathPoints, which rewrites the whole kind and would undo the
    // corners set here. With a single point both ends are the same entry and the last writes win.
    const int16_t n = piece->GetPointCount();
    if (n <= 0)
        return;
    PathPoint* p = piece->Points();
    // The low four bits are cleared to make a corner; the higher bits of the kind are kept.
    p[0].kind = static_cast<int16_t>(p[0].kind & ~0xF);
    p[0].marks = 0;
    p[n - 1].kind = static_cast<int16_t>(p[n - 1].kind & ~0xF);
    p[n - 1].marks = selectLast ? kPointSelected : 0;
}

// The pieces of an open cut without the single-point pieces that are left
// of a segment inside the knife's width once short segments are dropped;
// the one piece left stands alone.
OPtr<Element> DropPointPieces(OPtr<Element> result) {
    // Anything but a container of two or more pieces goes back as it came, so a lone single-point
    // result is not removed here.
    if (!result || !result->IsKindOf(classid::kElemList) || result->GetCount() < 2)
        return result;
    // Walking backwards keeps the indices still to visit valid while pieces are removed. The count
    // test leaves at least one piece even if they are all single points.
    for (int16_t i = static_cast<int16_t>(result->GetCount() - 1); i >= 0 && result->GetCount() > 1; --i) {
        Element* piece = result->GetElem(i);
        if (piece->GetPointCount() < 2)
            result->RemoveElem(piece);
    }
    if (result->GetCount() != 1)
        return result;
    // The piece is held before it leaves the container, whose reference may be the last one. Its
    // parent is then cleared, because the container goes away on return.
    OPtr<Element> only(result->GetElem(0));
    result->RemoveElem(only.get());
    only->SetParent(nullptr);
    return only;
}

}  // namespace pathknife_detail

void CopyAttrsToOpenPiece(Element* source, Element* piece) {
    using namespace pathknife_detail;
    // Unlike CopyElemAttrs, this leaves the parent and the members of a composite path alone and
    // may add a stroke. The caller sets the parent itself.
    if (!source || !piece)
        return;
    if (PropLst* list = source->GetAttrList()) {
        // The list is cloned and its contents entry cloned again on its own, so that the piece
        // does not share a contents object with the source or with its sibling pieces.
        NewGuard<PropLst> copy(static_cast<PropLst*>(list->Clone()));
        MName* contentsKey = PropKey(Key::kContents);
        Object* contents = nullptr;
        if (copy->FindOwn(contentsKey, &contents) && contents) {
            OPtr<Object> contentsCopy(contents->Clone());
            copy->MDict::Set(contentsKey, contentsCopy.get());
        }
        piece->SetAttrList(copy.get());
    }
    // An opened piece of a filled figure stays visible: stroked in the fill
    // colour.
    if (!source->GetAttr(PropKey(Key::kStroke))) {
        Object* color = ProcedureColor(source->GetAttr(PropKey(Key::kFill)));
        if (color && color->IsKindOf(classid::kColor6)) {
            OPtr<BasicLine> line(NewBasicLine());
            line->Set(color, nullptr, kFixedOne, 0, 0, kPieceMiterLimit, 0);
            piece->SetAttr(PropKey(Key::kStroke), line.get());
        }
    }
    auto* path = ObjectCast<Path>(source);
    auto* piecePath = ObjectCast<Path>(piece);
    // The flags are taken over from an open source that fills its open path. A closed source is
    // left out because its flags would carry kPathClosed onto a piece that is open.
    if (path && piecePath && (path->GetPathFlags() & kPathFillOpen) && !(path->GetPathFlags() & kPathClosed))
        piecePath->SetPathFlags(path->GetPathFlags());
    MName* evenOdd = PropName(Prop::kEvenOdd);
    MName* flatness = PropName(Prop::kFlatness);
    // Even-odd and flatness are short properties read apart from the attribute list, so cloning
    // the list is not relied on to carry them.
    piece->SetShortProp(evenOdd, 0, source->GetShortProp(evenOdd, 0));
    piece->SetShortProp(flatness, 0, source->GetShortProp(flatness, 0));
}

void RetractShortHandles(PathPoint& p) {
    using namespace pathknife_detail;
    // Each axis is tested by itself, so the range is a square around the anchor. A handle 3276
    // away on both axes is near; one at 0 and 7000 is not. The difference is taken in 64 bits
    // because two coordinates far apart would overflow 32.
    auto near = [&](FixedPoint h) {
        return std::llabs(static_cast<int64_t>(h.x) - p.anchor.x) <= kShortHandle &&
               std::llabs(static_cast<int64_t>(h.y) - p.anchor.y) <= kShortHandle;
    };
    if (near(p.in))
        p.in = p.anchor;
    if (near(p.out))
        p.out = p.anchor;
}

bool SnapPointOnto(const PathPoint& target, PathPoint& point) {
    using namespace pathknife_detail;
    // Again 64 bits, so that distant points cannot wrap round and look close.
    const int64_t dx = static_cast<int64_t>(target.anchor.x) - point.anchor.x;
    const int64_t dy = static_cast<int64_t>(target.anchor.y) - point.anchor.y;
    if (std::llabs(dx) >= kSnapDistance || std::llabs(dy) >= kSnapDistance)
        return false;
    // The range test above bounds both shifts below 6553, so the narrowing loses nothing. The
    // handles move by the same shift as the anchor, which keeps the tangents. For example, a
    // target at x 100000 and a point at 94000 shift the anchor and both handles by 6000.
    const auto sx = static_cast<Fixed>(dx), sy = static_cast<Fixed>(dy);
    point.anchor = target.anchor;
    point.in = {point.in.x + sx, point.in.y + sy};
    point.out = {point.out.x + sx, point.out.y + sy};
    return true;
}

// Path b is the one that moves, onto the ends of a. Passing the same path twice closes a small gap
// between its own last and first point.
void SnapPathEnds(Path* a, Path* b) {
    if (!a || !b || a->GetPointCount() == 0 || b->GetPointCount() == 0)
        return;
    const int16_t na = a->GetPointCount(), nb = b->GetPointCount();
    PathPoint aFirst = a->Points()[0];
    // Handles are retracted on copies. A copy is written back only when its point snaps, so a
    // failed snap leaves the stored point as it was.
    RetractShortHandles(aFirst);
    PathPoint bLast = b->Points()[nb - 1];
    RetractShortHandles(bLast);
    if (SnapPointOnto(aFirst, bLast)) {
        b->Points()[nb - 1] = bLast;
    } else {
        // The first point of b is tried just when its last point did not snap, so one end of a
        // attracts at most one end of b in this step.
        PathPoint bFirst = b->Points()[0];
        if (SnapPointOnto(aFirst, bFirst))
            b->Points()[0] = bFirst;
    }
    // For a single path the pair of ends has been handled above; a second round is needed only
    // between two different paths.
    if (a != b) {
        PathPoint aLast = a->Points()[na - 1];
        RetractShortHandles(aLast);
        // Read afresh from b, because the step above may have moved this point.
        PathPoint bFirst = b->Points()[0];
        if (SnapPointOnto(aLast, bFirst)) {
            b->Points()[0] = bFirst;
        } else {
            bLast = b->Points()[nb - 1];
            if (SnapPointOnto(aLast, bLast))
                b->Points()[nb - 1] = bLast;
        }
    }
    // The points were written directly, so the stored bounds have to be dropped by hand. This
    // happens even when nothing snapped.
    b->InvalidateBBox();
}

void SnapPieceEnds(Element* element) {
    if (auto* path = ObjectCast<Path>(element)) {
        SnapPathEnds(path, path);
        return;
    }
    auto* composite = ObjectCast<CompositePath>(element);
    if (!composite)
        return;
    std::vector<Path*> open;
    // Closed members have no free ends to match and are left out.
    for (int16_t i = 0; i < composite->GetCount(); ++i)
        if (auto* p = ObjectCast<Path>(composite->GetElem(i)); p && !p->IsClosed())
            open.push_back(p);
    // Each path first closes its own small gap, then draws the ends of the later paths to itself.
    // Since the later path moves, the order of the members decides which position wins.
    for (size_t i = 0; i < open.size(); ++i) {
        SnapPathEnds(open[i], open[i]);
        for (size_t k = i + 1; k < open.size(); ++k)
            SnapPathEnds(open[i], open[k]);
    }
}

bool EndsCoincide(Path* path) {
    // The comparison is exact, without the snap tolerance. A null or empty path gives false, while
    // a path of one point gives true.
    const int16_t n = path ? path->GetPointCount() : 0;
    return n > 0 && path->Points()[0].anchor == path->Points()[n - 1].anchor;
}

void NudgeFirstPoint(Path* path) {
    if (path && path->GetPointCount() > 0) {
        // Just the anchor moves, not its handles. KnifeCut calls this on a clone, so the
        // document's path keeps its place.
        path->Points()[0].anchor.x += pathknife_detail::kNudge;
        path->InvalidateBBox();
    }
}

OPtr<AssocCmd> KnifeCut(const PathOpContext& context, Element* knife, bool closedCuts, bool thinKnife,
                        OPtr<List>* shownOut) {
    using namespace pathknife_detail;
    if (!knife)
        return nullptr;
    // Its destructor frees the path library's outlines on each way out, including a raised error.
    // Outlines must therefore be turned into elements before this function returns.
    PathOpJob job;
    // The row accepts open and closed paths, also out of a group on top, but no text shapes, blend
    // parts or envelopes.
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("1100101")));
    // Backwards, so that a removal does not shift entries not yet looked at. Paths and composite
    // paths of kKnifeMaxPoints points or more stay uncut.
    for (int32_t i = candidates->Count() - 1; i >= 0; --i) {
        Element* c = Item(candidates.get(), i);
        if ((c->IsKindOf(classid::kPath) || c->IsKindOf(classid::kCompositePath)) &&
            c->GetPointCount() >= kKnifeMaxPoints)
            candidates->RemoveAt(i);
    }
    if (candidates->Count() == 0)
        return nullptr;
    // The matrices to the page leave out the figures' own transforms (a
    // turned rectangle's or oval's): their outline walks apply those.
    FixedMatrix knifeToPage = kIdentityMatrix;
    knife->GetMatrix(&knifeToPage, nullptr, false);
    PHandle* k = ElemToPHandle(knife, &knifeToPage);
    PHandleCheckError();
    if (thinKnife) {
        // A drawn line covers no area, and a closed cut takes away area. Widening it to 0.05 point
        // gives the knife an outline that can be subtracted.
        k = PHandleExpandStroke(k, kThinKnifeWidth, kJoinMiter, 10 * kFixedOne, kCapRound);
        PHandleCheckError();
        PHandleMergeSegments(k, kKnifeMergeTolerance, 0);
    }
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* c = Item(candidates.get(), i);
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        c->GetMatrix(&toPage, &fromPage, false);
        PHandle* o = nullptr;
        auto* cPath = ObjectCast<Path>(c);
        if (cPath && !cPath->IsClosed() && EndsCoincide(cPath)) {
            // An open path whose ends meet stays open.
            NewGuard<Path> nudged(static_cast<Path*>(cPath->Clone()));
            NudgeFirstPoint(nudged.get());
            o = ElemToPHandle(nudged.get(), &toPage);
        } else {
            o = ElemToPHandle(c, &toPage);
        }
        PHandleCheckError();
        // A clipping path counts as untouched even where the knife crosses it. An open cut then
        // skips it, while a closed cut still works on it but keeps the result in one element.
        const bool untouched = IsClipPath(c) || !PHandleIntersects(o, k);
        const bool closed = c->IsClosed();
        const bool closedCut = closedCuts && closed;
        PHandle* r = nullptr;
        if (closedCut) {
            if (untouched) {
                // Outlines that do not cross may still overlap: the knife can lie inside the
                // figure and punch a hole, or swallow the figure whole. Only an empty intersection
                // shows that there is nothing to do.
                PHandle* inside = PHandleIntersect(k, o, 0);
                PHandleCheckError();
                if (!inside || PHandlePointCount(inside) == 0)
                    continue;
            }
            // The first operand is taken away from the second, so this is the figure minus the
            // knife. PHandleCutOpen below takes its operands the other way round: the figure
            // first, then the knife.
            r = PHandleCombine(k, o, 0);
        } else {
            if (untouched)
                continue;
            r = PHandleCutOpen(o, k);
        }
        PHandleCheckError();
        OPtr<Element> result = AdoptPHandleElems(r, &fromPage, true);
        // Nothing is left of the figure, so its deletion alone is recorded.
        if (!result) {
            command->Associate(c, nullptr);
            continue;
        }
        if (!closedCut) {
            // Snapping comes first, while the pieces are still together and can be matched with
            // each other; the single-point leftovers are dropped afterwards.
            SnapPieceEnds(result.get());
            result = DropPointPieces(std::move(result));
        }
        // An open cut gets here only when the knife touched the figure.
        const bool crossed = closedCut ? !untouched : true;
        // The pieces become separate elements unless the source is a composite path or was not
        // crossed. In those cases several contours can be an outline with its hole, and separating
        // them would fill the hole.
        if (crossed && result->IsKindOf(classid::kElemList) && result->GetCount() > 1 &&
            !c->IsKindOf(classid::kCompositePath)) {
            // The references keep the pieces alive while they lose their parent and once the
            // container is gone.
            std::vector<OPtr<Element>> pieces;
            for (int16_t p = 0; p < result->GetCount(); ++p)
                pieces.emplace_back(result->GetElem(p));
            for (size_t p = 0; p < pieces.size(); ++p) {
                Element* piece = pieces[p].get();
                piece->SetParent(nullptr);
                if (closedCut) {
                    CopyElemAttrs(c, piece);
                } else {
                    CopyAttrsToOpenPiece(c, piece);
                }
                RetypePathPoints(piece);
                // A closed source gets the last point of each piece selected. With an open source
                // the first piece is left out, as it ends at the original path's own side of the
                // cut.
                if (!closedCut)
                    if (auto* pp = ObjectCast<Path>(piece))
                        MarkPieceEnds(pp, closed || p > 0);
                piece->SetParent(c->GetParent());
                // The insertions are recorded against the source, so its deletion is recorded
                // after the last of them.
                command->AddInsertion(c, piece);
                shown->Append(piece);
            }
            command->Associate(c, nullptr);
            continue;
        }
        if (closedCut) {
            CopyElemAttrs(c, result.get());
        } else {
            if (auto* rp = ObjectCast<Path>(result.get()); rp && closed && rp->GetPointCount() > 0)
                rp->Points()[rp->GetPointCount() - 1].marks |= kPointSelected;
            CopyAttrsToOpenPiece(c, result.get());
            if (Object* stroke = c->GetAttr(PropKey(Key::kStroke)))
                result->SetAttr(PropKey(Key::kStroke), stroke);
        }
        result->SetParent(c->GetParent());
        command->AddInsertion(c, result.get());
        command->Associate(c, nullptr);
        shown->Append(result.get());
    }
    // No candidate was changed, so nothing is run and shownOut is left as it was.
    if (command->IsEmpty())
        return nullptr;
    RunOrAddCommand(context.document, command.get(), context.multiCmd);
    if (shownOut)
        *shownOut = std::move(shown);
    return command;
}

OPtr<AssocCmd> KnifeSplitAtPoint(const PathOpContext& context, Fixed x, Fixed y, Fixed tolerance,
                                 OPtr<List>* shownOut) {
    using namespace pathknife_detail;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("1100101")));
    // The list is searched from its start, and the first figure hit is cut and ends the search.
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* c = Item(candidates.get(), i);
        if (!c->IsKindOf(classid::kFigure) || c->IsLocked())
            continue;
        Object* converted = c->ConvertToPath(nullptr);
        auto* p = ObjectCast<Path>(converted);
        if (!p) {
            if (converted && converted != c) {
                converted->Retain();
                converted->Release();
            }
            continue;
        }
        // A figure that is a path already may come back as itself; it is cloned, so that
        // transforming, marking and splitting do not touch the document's path.
        OPtr<Path> path(p == c ? static_cast<Path*>(c->Clone()) : p);
        // The path converted from a shape is already turned by the shape's
        // own transform: only its parents' matrix is left to apply.
        FixedMatrix toPage = kIdentityMatrix;
        c->GetMatrix(&toPage, nullptr, false);
        if (!(toPage.flags & kMtxIdentity)) {
            TransformRecord record;
            record.matrix = toPage;
            record.options = 12;
            path->Transform(record, kPartWhole, 0);
        }
        // The segment under the point.
        const FixedPoint at{x, y};
        int16_t h = -1;
        // The search stops at the first segment within the tolerance, which need not be the
        // nearest one.
        for (int16_t s = 0; s < path->SegmentCount() && h < 0; ++s) {
            CubicPts seg;
            path->GetSegment(s, seg.p);
            const FixedPoint q = CubicPointAt(seg, CubicNearestT(seg, at));
            const double dx = static_cast<double>(q.x) - x, dy = static_cast<double>(q.y) - y;
            // Squares are compared in double: a tolerance of two points is 131072, and its square
            // no longer fits in 32 bits.
            if (dx * dx + dy * dy <= static_cast<double>(tolerance) * tolerance)
                h = s;
        }
        if (h < 0)
            continue;
        // A click close to an existing anchor cuts there instead of making a tiny segment beside
        // it. The segment's start is tried first, then its end.
        const FixedRect box{x - tolerance, y - tolerance, x + tolerance, y + tolerance};
        const int16_t n = path->GetPointCount();
        bool atPoint = false;
        if (FixedRectContains(box, path->Points()[h].anchor.x, path->Points()[h].anchor.y)) {
            atPoint = true;
        } else {
            const int16_t next = path->NextPointIndex(h);
            if (h != n - 1 && next >= 0 &&
                FixedRectContains(box, path->Points()[next].anchor.x, path->Points()[next].anchor.y)) {
                h = next;
                atPoint = true;
            }
        }
        // The old selection marks are cleared first, since SplitAtSelection works from the marks
        // and would cut at leftover ones too.
        for (int16_t k = 0; k < path->GetPointCount(); ++k)
            path->Points()[k].marks &= 0xE3;
        if (atPoint)
            path->Points()[h].marks |= kPointSelected;
        else
            path->SmoothPoint(h, 0, x, y);
        Object* split = path->SplitAtSelection();
        OPtr<List> pieces;
        if (auto* list = ObjectCast<List>(split)) {
            pieces = list;
        } else {
            pieces = NewList();
            pieces->Append(path.get());
        }
        // The path was moved to page space above, so a layer is preferred; the figure's parent is
        // used when neither context nor document offers one.
        Element* layer = context.currentLayer;
        if (!layer && context.document)
            layer = context.document->GetDefaultLayer();
        if (!layer)
            layer = c->GetParentElement();
        for (int32_t k = 0; k < pieces->Count(); ++k) {
            Element* piece = Item(pieces.get(), k);
            CopyAttrsToOpenPiece(c, piece);
            piece->SetParent(layer);
        }
        OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
        OPtr<List> shown(NewList());
        command->Associate(c, nullptr);
        for (int32_t k = 0; k < pieces->Count(); ++k) {
            Element* piece = Item(pieces.get(), k);
            // A piece that found no parent cannot be inserted and is left out of both the command
            // and the shown list.
            if (!piece->GetParentElement())
                continue;
            command->Associate(nullptr, piece);
            shown->Append(piece);
        }
        RunOrAddCommand(context.document, command.get(), context.multiCmd);
        if (shownOut)
            *shownOut = std::move(shown);
        return command;
    }
    return nullptr;
}

}  // namespace iw
