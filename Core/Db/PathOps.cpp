// The shared routines of the path operations (candidate filter, attribute
// copy, point kinds, commits, the path-library services they need) and the
// boolean, direction, simplify, divide and join operations.
#include "Core/Db/PathOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Geometry/ContainTree.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace pathops_detail {

// PathOpsKeepSources reads this the other way round: with "Yes" the sources are replaced unless
// Shift is held.
const PrefDefault kRemoveOriginalPaths("RemoveOriginalPaths", "Yes");


// FilterPathSelection tests the result for null when reading a selection. Lists it has returned
// hold elements, which is why the operations use entries from them directly.
Element* At(MList* list, int32_t i) {
    return ObjectCast<Element>(list->At(i));
}

// The element's outline in page space. The matrix to the page leaves out
// the element's own transform (a turned rectangle's or oval's): its outline
// walk applies that itself, so asking for it here would turn the outline
// twice.
PHandle* PageOutline(Element* e) {
    FixedMatrix toPage = kIdentityMatrix;
    e->GetMatrix(&toPage, nullptr, false);
    PHandle* ph = ElemToPHandle(e, &toPage);
    PHandleCheckError();
    return ph;
}

// The page-space outline without self-overlaps, by the element's own fill
// rule; null when it covers nothing.
PHandle* ResolvedPageOutline(Element* e) {
    PHandle* ph = PHandleRemoveOverlap(PageOutline(e), 0);
    PHandleCheckError();
    return ph;
}

// Whether e is the clipping path (member 0) of a clip group; the group.
ClipGroup* ClipGroupOf(Element* e) {
    auto* g = ObjectCast<ClipGroup>(e->GetParentElement());
    return g && g->GetCount() > 0 && g->GetElem(0) == e ? g : nullptr;
}

// The container that receives new elements when the sources stay.
Element* LayerFor(const PathOpContext& context, Element* fallback) {
    // The result can be null when the context has no layer and the fallback no parent.
    // ReplaceElements and AddAlongside then leave the new element out.
    if (context.currentLayer)
        return context.currentLayer;
    if (context.document)
        if (Element* layer = context.document->GetDefaultLayer())
            return layer;
    return fallback ? fallback->GetParentElement() : nullptr;
}

void ForEachPathOf(Element* e, void (*f)(Path*, void*), void* user) {
    // Visits the path itself or the direct path members of a composite path; other elements are
    // passed over without an error.
    if (auto* path = ObjectCast<Path>(e)) {
        f(path, user);
        return;
    }
    if (auto* composite = ObjectCast<CompositePath>(e))
        for (int16_t i = 0; i < composite->GetCount(); ++i)
            if (auto* sub = ObjectCast<Path>(composite->GetElem(i)))
                f(sub, user);
}

// The elements of a result: the paths of a container of several paths, or
// the element itself.
std::vector<Element*> PiecesOf(Element* result, bool split) {
    // The pointers are borrowed from the result, so the caller has to keep that alive or take
    // references of its own, as DividePathsOp does.
    std::vector<Element*> out;
    if (!result)
        return out;
    if (split && result->IsKindOf(classid::kElemList) && result->GetCount() > 1) {
        for (int16_t i = 0; i < result->GetCount(); ++i)
            out.push_back(result->GetElem(i));
        return out;
    }
    out.push_back(result);
    return out;
}

// The new element gets the source's attributes, its point kinds and the
// even-odd flag.
void Adopt(Element* from, Element* to, bool evenOdd) {
    CopyElemAttrs(from, to);
    RetypePathPoints(to);
    to->SetEvenOdd(evenOdd);
}

// A replace-in-place entry: the result goes beside the source, which is
// deleted.
void ReplaceInPlace(AssocCmd* command, Element* source, Element* result, List* shown) {
    if (result) {
        // The insertion is recorded before the deletion because the source marks the place where
        // the result goes. A null result leaves just the deletion, so callers that want the source
        // kept must not call this.
        command->AddInsertion(source, result);
        if (shown)
            shown->Append(result);
    }
    command->Associate(source, nullptr);
}

// An added element (sources kept): inserted at the end of its parent.
void AddAlongside(AssocCmd* command, Element* element, Element* layer, List* shown) {
    if (!element)
        return;
    // A given layer replaces the parent the element got from CopyElemAttrs. An element without any
    // parent is skipped, since there is nowhere to insert it.
    if (layer)
        element->SetParent(layer);
    if (!element->GetParentElement())
        return;
    command->Associate(nullptr, element);
    if (shown)
        shown->Append(element);
}

OPtr<AssocCmd> Finish(const PathOpContext& context, OPtr<AssocCmd> command, OPtr<List>& shown,
                      OPtr<List>* shownOut) {
    // An empty command is never run, and callers see null with shownOut untouched. That is how an
    // operation reports that it changed nothing.
    if (!command || command->IsEmpty())
        return nullptr;
    // The results are selected after the command (after the larger edit
    // when there is one). A command that leaves no results selects
    // nothing: the selection it was made over holds the sources it takes
    // out of the document (the members of a group it removes among them),
    // which a later command would otherwise work on and its undo put back.
    if (shown && shown->Count() > 0) {
        if (context.multiCmd)
            context.multiCmd->SetShowList(shown.get());
        else
            command->SetShowList(shown.get());
    } else if (shown && !context.multiCmd) {
        // Inside a larger edit an empty list is not handed on, so the show list set by an earlier
        // step stays.
        command->SetShowList(shown.get());
    }
    // The show list has to be set before the command runs. Only afterwards is the list moved to
    // the caller.
    RunOrAddCommand(context.document, command.get(), context.multiCmd);
    if (shownOut)
        *shownOut = std::move(shown);
    return command;
}

// The sources replaced by new elements (a list or one element); nothing
// when keeping and there is nothing new.
OPtr<AssocCmd> ReplaceElements(const PathOpContext& context, MList* sources, Element* single, MList* many,
                               bool keep, OPtr<List>* shownOut) {
    // Without new elements but with keep off, the sources are still deleted: two figures that do
    // not overlap both disappear under Intersect.
    const bool none = !single && (!many || many->Count() == 0);
    if (keep && none)
        return nullptr;
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    // The deletions go into the command before the insertions. The command then has them recorded
    // even when add drops each new element for want of a parent.
    if (!keep)
        DeleteElementsCmd(context.document, command.get(), sources);
    auto add = [&](Element* e) {
        if (!e)
            return;
        // A parent set by the caller stands. The bottom source, entry 0, is used only for elements
        // that have none.
        if (!e->GetParentElement())
            e->SetParent(LayerFor(context, sources->Count() > 0 ? At(sources, 0) : nullptr));
        if (!e->GetParentElement())
            return;
        command->Associate(nullptr, e);
        shown->Append(e);
    };
    add(single);
    if (many)
        for (int32_t i = 0; i < many->Count(); ++i)
            add(At(many, i));
    return Finish(context, std::move(command), shown, shownOut);
}

// Whether flag i of a flag row ("0100101") is set.
bool FlagSet(const char* flags, int i) {
    // There is no length check, so a row must have at least seven characters, the highest index
    // MakePathFilter reads being 6.
    return flags[i] == '1';
}

}  // namespace pathops_detail

// --- Selection filter

PathFilter MakePathFilter(const char* f) {
    using pathops_detail::FlagSet;
    // Position decides the meaning. "0100101", for example, accepts closed paths, allows a group
    // on top and lets an open path that is filled count as closed; open paths, text shapes, blend
    // parts and envelopes are refused.
    PathFilter r;
    r.acceptOpen = FlagSet(f, 0);
    r.acceptClosed = FlagSet(f, 1);
    r.acceptTextShapes = FlagSet(f, 2);
    r.acceptBlendParts = FlagSet(f, 3);
    r.allowGroupOnTop = FlagSet(f, 4);
    r.acceptEnvelopes = FlagSet(f, 5);
    r.openFilledCountsClosed = FlagSet(f, 6);
    return r;
}

List* FilterPathSelection(MList* selection, const PathFilter& flags) {
    using namespace pathops_detail;
    // Works in two passes: the first opens up groups and gathers candidates, the second sieves
    // them. A null selection counts as empty. Selection order is kept, which the callers need
    // because they take the first entry as the bottom and the last as the top.
    const int32_t n = selection ? selection->Count() : 0;
    if (!flags.allowGroupOnTop && n > 0) {
        // Just the topmost entry is tested. An operation that uses the top element as its tool
        // cannot take a plain group there; a clip group passes, as it stands for its clipping
        // path.
        Element* top = At(selection, n - 1);
        if (top && top->IsKindOf(classid::kGroup) && !top->IsKindOf(classid::kClipGroup))
            Raise(kErrGroupOnTop);
    }
    NewGuard<List> gathered(NewList());
    // The root itself is not gathered, just what the traversal finds below it.
    auto leaves = [&](Element* root) {
        ElemTraversal t(0xE2);
        t.Push(root);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current != root)
                gathered->Append(t.current);
    };
    for (int32_t i = 0; i < n; ++i) {
        Element* e = At(selection, i);
        if (!e)
            continue;
        // A clip group is represented by its clipping path, member 0; its other members are not
        // offered to the operations. The test comes before the one for plain groups, which would
        // otherwise gather the contents as well if a clip group counts as a group.
        if (e->IsKindOf(classid::kClipGroup)) {
            if (e->GetCount() > 0)
                gathered->Append(e->GetElem(0));
        } else if (e->IsKindOf(classid::kGroup)) {
            leaves(e);
        } else if (e->IsKindOf(classid::kNewBlend) && flags.acceptBlendParts) {
            leaves(e);
        } else {
            gathered->Append(e);
        }
    }
    NewGuard<List> out(NewList());
    // The parent tests below also catch a text shape or blend part that was selected directly, not
    // just those found through a group.
    for (int32_t i = 0; i < gathered->Count(); ++i) {
        Element* e = At(gathered.get(), i);
        if (!e || !(e->IsKindOf(classid::kFigure) || e->IsKindOf(classid::kCompositePath)))
            continue;
        if (e->IsLocked())
            continue;
        if (e->IsKindOf(classid::kEnvelope) && !flags.acceptEnvelopes)
            continue;
        Element* parent = e->GetParentElement();
        if (parent && parent->IsKindOf(classid::kTextInPath) && !flags.acceptTextShapes)
            continue;
        if (parent && parent->IsKindOf(classid::kNewBlend) && !flags.acceptBlendParts)
            continue;
        bool closed = e->IsClosed();
        // This lets callers split a selection in two without overlap. DividePathsOp asks with
        // "0100101" and "1000101": a filled open path goes into the closed list and is refused by
        // the other. JoinPathsOp leaves the flag off, so the same path is still open there.
        if (!closed && flags.openFilledCountsClosed) {
            auto* path = ObjectCast<Path>(e);
            if (path && (path->GetPathFlags() & kPathFillOpen) && path->GetAttr(PropKey(Key::kFill)))
                closed = true;
        }
        if (closed ? !flags.acceptClosed : !flags.acceptOpen)
            continue;
        out->Append(e);
    }
    // Ownership passes to the caller, who keeps the list in an OPtr.
    return out.Hand();
}

// --- Attributes and point kinds

void CopyElemAttrs(Element* from, Element* to) {
    if (!from || !to)
        return;
    // A source without an attribute list leaves the target's list as it is. Each call makes a
    // fresh clone with its own contents object, so that the members of a composite path do not
    // share one.
    auto copyList = [](Element* source, Element* target) {
        PropLst* list = source->GetAttrList();
        if (!list)
            return;
        NewGuard<PropLst> copy(static_cast<PropLst*>(list->Clone()));
        MName* contentsKey = PropKey(Key::kContents);
        Object* contents = nullptr;
        if (copy->FindOwn(contentsKey, &contents) && contents) {
            OPtr<Object> contentsCopy(contents->Clone());
            copy->MDict::Set(contentsKey, contentsCopy.get());
        }
        target->SetAttrList(copy.get());
    };
    copyList(from, to);
    // The members of a composite path each get the attributes too. The two short properties and
    // the parent below are set on the whole alone.
    if (auto* composite = ObjectCast<CompositePath>(to))
        for (int16_t i = static_cast<int16_t>(composite->GetCount() - 1); i >= 0; --i)
            copyList(from, composite->GetElem(i));
    MName* evenOdd = PropName(Prop::kEvenOdd);
    MName* flatness = PropName(Prop::kFlatness);
    to->SetShortProp(evenOdd, 0, from->GetShortProp(evenOdd, 0));
    to->SetShortProp(flatness, 0, from->GetShortProp(flatness, 0));
    // The parent is overwritten as well. Callers that want the result on a layer or in a clip
    // group have to set it after this call.
    to->SetParent(from->GetParent());
}

namespace pathops_detail {

// a / b as 16.16, rounded half away from zero and saturated as FixedDiv,
// for differences of two coordinates (below 2^33 in magnitude); b is not 0.
Fixed HandleRatio(int64_t a, int64_t b) {
    // The scaled value stays below 2^49, well inside 64 bits. For 2 / 3 it is 131072, the quotient
    // 43690 with remainder 2, and since 4 >= 3 the result is 43691; -2 / 3 gives -43691.
    const int64_t n = a * kFixedOne;
    int64_t q = n / b;
    const int64_t r = n % b;
    // The sign comes from the operands, not from the quotient, which may be 0. For -1 / 131072 the
    // quotient is 0 and the remainder -65536, exactly half, so the result is -1.
    if (2 * std::llabs(r) >= std::llabs(b))
        q += (n < 0) != (b < 0) ? -1 : 1;
    // Ratios beyond the 16.16 range stop at its ends, so a nearly upright handle cannot wrap to
    // the other sign.
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace pathops_detail

int16_t ClassifyPointKind(const PathPoint& p, int32_t divisor) {
    using pathops_detail::HandleRatio;
    // A handle may reach from one end of the coordinate range to the other:
    // the differences are taken in 64 bits.
    const int64_t dx1 = int64_t{p.anchor.x} - p.in.x, dy1 = int64_t{p.anchor.y} - p.in.y;
    // Both vectors point along the path, from the in handle to the anchor and from the anchor to
    // the out handle. On a straight run through the point they have the same slope.
    const int64_t dx2 = int64_t{p.out.x} - p.anchor.x, dy2 = int64_t{p.out.y} - p.anchor.y;
    // Returns 2 when the handles lie on one line through the anchor and 0 for a corner. Two
    // vertical vectors line up; if both are zero the point has no handles and is a corner.
    if (dx1 == 0 && dx2 == 0)
        return (dy1 == 0 && dy2 == 0) ? 0 : 2;
    if (dy1 == 0 && dy2 == 0)
        return 2;
    // With the purely vertical and horizontal cases settled above, a zero here means that one
    // vector is upright, level or missing while the other is not in line with it. Leaving now also
    // keeps zero divisors away from HandleRatio.
    if (dx1 == 0 || dx2 == 0 || dy1 == 0 || dy2 == 0)
        return 0;
    Fixed r1, r2;
    // The in vector picks which way round the ratio is taken, and the out vector follows it, so
    // that like is compared with like.
    if (dy1 > dx1) {
        r1 = HandleRatio(dx1, dy1);
        r2 = HandleRatio(dx2, dy2);
    } else {
        r1 = HandleRatio(dy1, dx1);
        r2 = HandleRatio(dy2, dx2);
    }
    // The tolerance grows with the slopes. With divisor 100, vectors (100, 50) and (200, 101) give
    // 32768 and 33096: the difference 328 is within 65864 / 100 = 658, so 2. With (200, 103) the
    // second ratio is 33751, and 983 exceeds 665, so 0.
    const int64_t diff = std::llabs(static_cast<int64_t>(r1) - r2);
    const int64_t bound = (std::llabs(static_cast<int64_t>(r1)) + std::llabs(static_cast<int64_t>(r2))) /
                          std::max<int32_t>(divisor, 1);
    return diff <= bound ? 2 : 0;
}

void RetypePathPoints(Element* element) {
    // Operations call this on their results because cutting and merging make points whose old
    // kinds no longer fit. Just the kind is written; anchors and handles stay, so the bounds need
    // no refresh.
    pathops_detail::ForEachPathOf(
        element,
        [](Path* path, void*) {
            for (int16_t i = 0; i < path->GetPointCount(); ++i) {
                PathPoint p;
                path->AccessPoint(i, &p, true);
                p.kind = ClassifyPointKind(p, 100);
                path->Points()[i].kind = p.kind;
            }
        },
        nullptr);
}

// --- Commits

bool PathOpsKeepSources() {
    return !GetPrefBool("RemoveOriginalPaths") || (TrackModifiers() & kTrackShift) != 0;
}

PathOpContext PathOpContextFor(DocMan* document, MName* name) {
    // A null document leaves the selection and the layer null, and FilterPathSelection treats such
    // a selection as empty. The fields not set here keep the defaults of PathOpContext.
    PathOpContext context;
    context.document = document;
    context.selection = document ? document->GetSelection() : nullptr;
    context.currentLayer = document ? document->GetDefaultLayer() : nullptr;
    context.name = name;
    return context;
}

void RunOrAddCommand(DocMan* document, Command* command, MultiCmd* multiCmd) {
    if (!command)
        return;
    // The larger edit takes precedence over the document. The command is added to it and also done
    // at once, so that later steps of that edit see its effect.
    if (multiCmd) {
        multiCmd->Add(command);
        command->Do();
    } else if (document) {
        document->DoCommand(command);
    } else {
        // With neither an edit nor a document the command is just carried out; nothing here
        // records it for undo.
        command->Do();
    }
}

// --- Path library services

// The offsetter cuts off the loops an offset makes within a few segments
// of each other, not every loop: a contour it leaves may still cross
// itself (where a loop spans more segments than that), so the contours are
// split at their own crossings too. Unsplit, the trace ran round such a
// crossing until its step bound raised 47.
PHandle* PHandleKeepPositive(PHandle* ph) {
    PHandle* result = PathResolve(ph, kFillPositive, 0, 1);
    PHandleCheckError();
    return result;
}

void PHandleMergeSegments(PHandle* ph, Fixed tolerance, int) {
    if (!ph)
        return;
    // A segment is straight when both of its control points sit on their own anchors.
    auto straight = [](const PNode* prev, const PNode* node) {
        return node->c1 == prev->anchor && node->c2 == node->anchor;
    };
    for (PContour* c = ph->contours; c; c = c->next) {
        // With fewer than three nodes there is no inner node to drop.
        if (!c->head || c->nodeCount < 3)
            continue;
        Fixed x0 = c->head->anchor.x, x1 = x0, y0 = c->head->anchor.y, y1 = y0;
        for (PNode* n = c->head; n; n = n->next) {
            x0 = std::min(x0, n->anchor.x), x1 = std::max(x1, n->anchor.x);
            y0 = std::min(y0, n->anchor.y), y1 = std::max(y1, n->anchor.y);
        }
        const double side = std::max(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
        // The cap protects small outlines. With a tolerance of 0.2 point, a contour 100 points
        // long uses 0.2, while one 10 points long uses 0.05.
        const double tol = std::min(static_cast<double>(tolerance), side / 200);
        // A run of straight segments from runStart collapses onto one line
        // while every anchor it skips lies within the tolerance of it.
        PNode* runStart = c->head;
        std::vector<PNode*> skipped;
        PNode* prev = c->head;
        PNode* node = prev->next;
        while (node) {
            PNode* next = node->next;
            // The head and the tail are never dropped, and a curve on either side of the node
            // keeps it, since dropping the node would flatten that curve.
            const bool canSkip = next && straight(prev, node) && straight(node, next) && node != c->tail;
            bool merged = false;
            if (canSkip) {
                // The line runs from the start of the run to the next node, and the nodes dropped
                // earlier are measured against it again. Testing just the current node would let a
                // gentle bend drift further with each step. Example: (0, 0), (50, 0.1), (100, 0)
                // with tolerance 0.2 loses its middle node.
                const double ax = runStart->anchor.x, ay = runStart->anchor.y;
                const double bx = next->anchor.x, by = next->anchor.y;
                const double len = std::hypot(bx - ax, by - ay);
                auto within = [&](const PNode* q) {
                    // When the run returns to its start there is no line to measure from, so the
                    // distance to that point is used, which also avoids a division by zero.
                    if (len == 0)
                        return std::hypot(q->anchor.x - ax, q->anchor.y - ay) <= tol;
                    return std::fabs((bx - ax) * (q->anchor.y - ay) - (by - ay) * (q->anchor.x - ax)) / len <= tol;
                };
                merged = within(node) && std::all_of(skipped.begin(), skipped.end(), within);
            }
            if (merged) {
                // The node is unlinked but not freed, because the distance test goes on reading
                // its anchor for the rest of the run.
                skipped.push_back(node);
                prev->next = next;
                // The segment now starts at the previous node, and its first control point must
                // follow. Otherwise it would no longer count as straight, and the run would end
                // after one merge.
                next->c1 = prev->anchor;
                --c->nodeCount;
                node = next;
                continue;
            }
            // A node that is kept starts a new run, so the earlier dropped nodes no longer matter.
            runStart = node;
            skipped.clear();
            prev = node;
            node = next;
        }
    }
}

int32_t PHandlePointCount(PHandle* ph) {
    // A null outline counts as zero points, which lets callers test for an empty result in one
    // expression.
    return ph ? PHandleCountNodes(ph) : 0;
}

void PHandleAppend(PHandle* a, PHandle* b) {
    if (a && b)
        PHandleAppendPHandle(a, b);
}

PHandle* ElemToPHandleWithRule(Element* element, const FixedMatrix* matrix) {
    PHandle* ph = ElemToPHandle(element, matrix);
    PHandleCheckError();
    // The path library has to be told the element's fill rule: non-zero unless the element is
    // even-odd. Operations that depend on what counts as inside use this in place of the plain
    // conversion.
    PHandleSetWinding(ph, !element->IsEvenOdd());
    return ph;
}

PHandle* PHandleCutOpen(PHandle* a, PHandle* b) {
    PHandle* result = PHandleCutAt(a, b);
    PHandleCheckError();
    return result;
}

// --- Union and Intersect

OPtr<AssocCmd> UnionIntersectOp(const PathOpContext& context, int16_t code, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    // The job frees the outlines on each return, so results are turned into elements before it
    // ends. The other operations rely on the same pattern.
    PathOpJob job;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("0100101")));
    const int32_t n = candidates->Count();
    if (n < 2)
        return nullptr;
    // Union gathers the resolved contours and merges them once at the end, whereas Intersect
    // narrows the running result one figure at a time.
    const bool unite = code == kPathOpUnion;
    // Union resolves every outline by its own fill rule first (Intersect
    // resolves its operands itself).
    auto outlineOf = [&](Element* e) { return unite ? ResolvedPageOutline(e) : PageOutline(e); };
    PHandle* acc = outlineOf(At(candidates.get(), n - 1));
    for (int32_t i = 0; i < n - 1; ++i) {
        PHandle* outline = outlineOf(At(candidates.get(), i));
        if (unite) {
            // A resolved outline that covers nothing is null and adds nothing. If the topmost one
            // was null, the first outline that is not becomes the start.
            if (acc && outline)
                PHandleAppend(acc, outline);
            else if (!acc)
                acc = outline;
        } else {
            acc = PHandleIntersect(acc, outline, 0);
        }
        PHandleCheckError();
    }
    if (unite && acc) {
        // Overlapping contours merge under the non-zero rule.
        PHandleSetWinding(acc, true);
        acc = PHandleRemoveOverlap(acc, 0);
        PHandleCheckError();
    }
    // No matrix is passed, so the result stays in page space; that is why it goes to a layer
    // before the bottom figure's own parent is considered.
    OPtr<Element> result = AdoptPHandleElems(acc, nullptr, false);
    if (result) {
        Element* bottom = At(candidates.get(), 0);
        CopyElemAttrs(bottom, result.get());
        // Attributes come from the bottom figure, but contents placed inside that one figure are
        // not carried over to the combined shape.
        result->RemoveAttr(PropKey(Key::kContents));
        RetypePathPoints(result.get());
        // CopyElemAttrs has just copied the bottom figure's fill rule, so the flag is reset after
        // it. The parent on the next line has to follow that call for the same reason.
        result->SetEvenOdd(false);
        result->SetParent(LayerFor(context, bottom));
    }
    return ReplaceElements(context, candidates.get(), result.get(), nullptr, context.keepSources, shownOut);
}

// --- Punch and Clip

OPtr<AssocCmd> CutWithTopOp(const PathOpContext& context, int16_t code, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    PathOpJob job;
    // "0100001" does not allow a group on top, so the filter raises an error if a plain group
    // would have to serve as the cutter.
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("0100001")));
    const int32_t n = candidates->Count();
    if (n < 2)
        return nullptr;
    Element* top = At(candidates.get(), n - 1);
    // This one outline is used again for each lower figure, so the combine and intersect calls
    // must leave their operands intact.
    PHandle* cutter = PageOutline(top);
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    const bool keep = context.keepSources;
    for (int32_t i = 0; i < n - 1; ++i) {
        Element* lower = At(candidates.get(), i);
        // Back into the space of L's parent, where the result goes (a
        // path has no own transform).
        FixedMatrix fromPage = kIdentityMatrix;
        lower->GetMatrix(nullptr, &fromPage, false);
        PHandle* outline = PageOutline(lower);
        // Punch subtracts the first operand from the second, leaving the lower figure minus the
        // cutter. Clip keeps what the two share.
        PHandle* r = code == kPathOpPunch ? PHandleCombine(cutter, outline, 0) : PHandleIntersect(cutter, outline, 0);
        PHandleCheckError();
        OPtr<Element> result = AdoptPHandleElems(r, &fromPage, false);
        if (result) {
            CopyElemAttrs(lower, result.get());
            RetypePathPoints(result.get());
        }
        if (!keep) {
            if (result) {
                command->AddInsertion(lower, result.get());
                shown->Append(result.get());
            }
            // When nothing is left of a clipping path, its whole clip group is deleted, because
            // the group cannot do without member 0. A figure outside a clip group is deleted by
            // itself.
            ClipGroup* group = result ? nullptr : ClipGroupOf(lower);
            command->Associate(group ? static_cast<Element*>(group) : lower, nullptr);
        } else {
            AddAlongside(command.get(), result.get(), LayerFor(context, lower), shown.get());
        }
    }
    // The cutter is used up along with the sources, but it is recorded once, after the loop. With
    // keep on, neither it nor the lower figures are deleted.
    if (!keep)
        command->Associate(top, nullptr);
    return Finish(context, std::move(command), shown, shownOut);
}

// --- Correct Direction, Reverse Direction, Remove Overlap

OPtr<AssocCmd> AlterEachPathOp(const PathOpContext& context, int16_t code, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    PathOpJob job;
    const bool withText = code == kPathOpCorrectDirection || code == kPathOpReverseDirection;
    // The two direction commands also take text shapes and blend parts; Remove Overlap refuses
    // both.
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter(withText ? "1111101" : "1100101")));
    if (candidates->Count() == 0)
        return nullptr;
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* c = At(candidates.get(), i);
        // The outline is taken without a matrix, in the element's own space, because the result
        // goes back beside its source under the same parent.
        PHandle* h = code == kPathOpRemoveOverlap ? ElemToPHandle(c, nullptr) : ElemToPHandleWithRule(c, nullptr);
        PHandleCheckError();
        const bool evenOdd = c->IsEvenOdd();
        if (code == kPathOpCorrectDirection) {
            int32_t open = 0, closed = 0;
            PHandleCountContours(h, &open, &closed);
            // Orientation by nesting needs at least one closed contour; an outline of open
            // contours alone goes through unchanged.
            if (closed >= 1)
                h = PHandleOrientByNesting(h);
        } else if (code == kPathOpReverseDirection) {
            PHandleReverse(h);
        } else {
            h = PHandleRemoveOverlap(h, 0);
        }
        PHandleCheckError();
        OPtr<Element> result = AdoptPHandleElems(h, nullptr, false);
        // An outline that comes to nothing leaves the source in place, as no entry is recorded for
        // it.
        if (!result)
            continue;
        // The attributes first: the fill rule of the result is the
        // operation's, not the source's.
        CopyElemAttrs(c, result.get());
        RetypePathPoints(result.get());
        auto* source = ObjectCast<Path>(c);
        auto* path = ObjectCast<Path>(result.get());
        // An open path that fills, for example, keeps doing so after a change of direction. A
        // closed source is left to the flags its converted result already has.
        if (withText && source && !source->IsClosed() && path)
            path->SetPathFlags(source->GetPathFlags());
        // Reversing the direction does not change which areas count as inside, so the source's
        // rule stays. The other two leave contours meant for the non-zero rule.
        result->SetEvenOdd(code == kPathOpReverseDirection ? evenOdd : false);
        ReplaceInPlace(command.get(), c, result.get(), shown.get());
    }
    return Finish(context, std::move(command), shown, shownOut);
}

// --- Simplify

OPtr<AssocCmd> SimplifyPathsOp(const PathOpContext& context, Fixed tolerance, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    // One is the smallest fixed-point step, so zero and negative tolerances end here.
    if (tolerance < 1)
        return nullptr;
    PathOpJob job;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("1101101")));
    if (candidates->Count() == 0)
        return nullptr;
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* c = At(candidates.get(), i);
        PHandle* h = ElemToPHandleWithRule(c, nullptr);
        // Counted before the fitting, so that the comparison below has the untouched outline's
        // total.
        const int32_t before = PHandlePointCount(h);
        const bool evenOdd = c->IsEvenOdd();
        PHandle* fitted = PHandleMapContours(h, tolerance, 30 * kFixedOne, 16, false, false);
        PHandleCheckError();
        const int32_t after = PHandlePointCount(fitted);
        // Point counts compared in full width: totals of composite paths go
        // beyond 16 bits.
        if (before == 0 || after == 0 || after >= before)
            continue;
        // Reached only when the fit has fewer points than the source. A path of 40 points fitted
        // with 40 or 41 stays as it was and does not appear among the results.
        OPtr<Element> result = AdoptPHandleElems(fitted, nullptr, false);
        if (!result)
            continue;
        CopyElemAttrs(c, result.get());
        RetypePathPoints(result.get());
        // Fitting moves the curves but not the nesting, so the source's own fill rule still
        // applies.
        result->SetEvenOdd(evenOdd);
        auto* source = ObjectCast<Path>(c);
        auto* path = ObjectCast<Path>(result.get());
        if (source && !source->IsClosed() && path)
            path->SetPathFlags(source->GetPathFlags());
        ReplaceInPlace(command.get(), c, result.get(), shown.get());
    }
    return Finish(context, std::move(command), shown, shownOut);
}

// --- Divide

namespace pathops_detail {

Element* PieceParentFor(const PathOpContext& context, Element* source) {
    // Making the clip group the parent of a piece marks it for RegroupDividedPieces, which finds
    // such pieces by their parent and puts each into a copy of the group.
    if (ClipGroup* g = ClipGroupOf(source))
        return g;
    return LayerFor(context, source);
}

OPtr<Element> ConvertPiece(PHandle* ph, Element* attrsFrom, Element* parent, bool evenOddFalse) {
    // An empty outline gives null, so callers may pass the result of a subtraction straight in and
    // test only the element.
    OPtr<Element> e = AdoptPHandleElems(ph, nullptr, false);
    if (!e)
        return nullptr;
    CopyElemAttrs(attrsFrom, e.get());
    RetypePathPoints(e.get());
    // Pieces made by a boolean operation are already resolved and use the non-zero rule. An
    // outline passed on unresolved keeps the copied flag, which the caller may then set.
    if (evenOddFalse)
        e->SetEvenOdd(false);
    // Set last, because CopyElemAttrs has put the attribute source's parent in its place.
    e->SetParent(parent);
    return e;
}

// Pieces of one clip group merged into one clipping path inside a copy of
// the group; pieces of one gradient fill merged into one path (Alt).
void RegroupDividedPieces(List* list, bool altDown, bool mergeClipPieces) {
    // Gathers the contours of the members into one element with the first one's attributes. The
    // matrix brings the outline back from the page into the space of that element's parent.
    auto combine = [](std::vector<Element*>& members, Element* like, Object* parent) -> OPtr<Element> {
        NewGuard<List> l(NewList());
        for (Element* e : members)
            l->Append(e);
        PHandle* ph = ElemListToPHandle(l.get());
        PHandleCheckError();
        FixedMatrix fromPage = kIdentityMatrix;
        like->GetMatrix(nullptr, &fromPage, false);
        OPtr<Element> merged = AdoptPHandleElems(ph, &fromPage, false);
        if (merged) {
            CopyElemAttrs(like, merged.get());
            RetypePathPoints(merged.get());
            merged->SetParent(parent);
        }
        return merged;
    };
    for (int32_t i = 0; i < list->Count(); ++i) {
        Element* x = At(list, i);
        auto* g = ObjectCast<ClipGroup>(x ? x->GetParent() : nullptr);
        if (!g)
            continue;
        // The piece is held because ReplaceAll below takes it out of the list, which may have the
        // last reference.
        OPtr<Element> keepX(x);
        Element* clipPath = x;
        OPtr<Element> merged;
        if (mergeClipPieces) {
            std::vector<Element*> same{x};
            // Going backwards and inserting at index 1 keeps the list order behind x: for x, y1,
            // y2 the vector grows from {x, y2} to {x, y1, y2}.
            for (int32_t k = list->Count() - 1; k > i; --k) {
                Element* y = At(list, k);
                if (y && y->GetParent() == g) {
                    same.insert(same.begin() + 1, y);
                }
            }
            if (same.size() >= 2) {
                merged = combine(same, x, g);
                // The other pieces leave the list because the merged path stands for them; entry i
                // still holds x until it is replaced.
                for (size_t k = 1; k < same.size(); ++k)
                    list->Remove(same[k]);
                if (merged)
                    clipPath = merged.get();
            }
        }
        // The group is cloned and its first member exchanged, so the original group stays as it is
        // while the source exists. With merging off, each piece of a clipping path gets a copy of
        // its own.
        OPtr<ClipGroup> copy(static_cast<ClipGroup*>(g->Clone()));
        copy->SetParent(g->GetParent());
        MList* members = copy->GetElems();
        if (members && members->Count() > 0) {
            members->RemoveAt(0);
            members->Prepend(clipPath);
        }
        // The new parent is the copy, no longer the group tested for above, and the list entry now
        // stands for the whole group. It is therefore not handled again.
        clipPath->SetParent(copy.get());
        list->ReplaceAll(x, copy.get());
    }
    if (!altDown)
        return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Element* x = At(list, i);
        // A gradient runs over the bounds of its path, so pieces of one figure would each show
        // their own run; merging them keeps it in one. The types listed are the ones merged.
        Object* fill = x ? x->GetAttr(PropKey(Key::kFill)) : nullptr;
        if (!fill || !(fill->IsKindOf(classid::kRadialFill) || fill->IsKindOf(classid::kRadialFillX) ||
                       fill->IsKindOf(classid::kTaperedFill) || fill->IsKindOf(classid::kTaperedFillX)))
            continue;
        std::vector<Element*> same{x};
        for (int32_t k = i + 1; k < list->Count(); ++k) {
            Element* y = At(list, k);
            // The fill objects are compared by identity: pieces count as belonging together when
            // they share the same fill object, not when two fills merely look alike.
            if (y && y->GetAttr(PropKey(Key::kFill)) == fill)
                same.push_back(y);
        }
        if (same.size() < 2)
            continue;
        OPtr<Element> merged = combine(same, x, x->GetParent());
        for (size_t k = 1; k < same.size(); ++k)
            list->Remove(same[k]);
        if (merged)
            list->ReplaceAll(x, merged.get());
    }
}

}  // namespace pathops_detail

OPtr<AssocCmd> DividePathsOp(const PathOpContext& context, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    PathOpJob job;
    // Both rows let filled open paths count as closed, so a path lands in exactly one list. The
    // first list holds the areas to be divided, the second the lines that cut them.
    OPtr<List> closed(FilterPathSelection(context.selection, MakePathFilter("0100101")));
    OPtr<List> open(FilterPathSelection(context.selection, MakePathFilter("1000101")));
    // Figures of more than 500 points are neither cut nor deleted.
    for (List* l : {closed.get(), open.get()})
        for (int32_t i = l->Count() - 1; i >= 0; --i)
            if (At(l, i)->GetPointCount() > kFigureProcMaxPoints &&
                (At(l, i)->IsKindOf(classid::kPath) || At(l, i)->IsKindOf(classid::kCompositePath)))
                l->RemoveAt(i);
    const int32_t nc = closed->Count();
    // There must be two areas to overlap, or one area and a line to cut it.
    if (nc == 0 || (nc == 1 && open->Count() == 0))
        return nullptr;
    // Holds pieces that do not overlap each other, ordered from the top down. Each lower figure is
    // split against them in turn, and what remains of it is added at the end.
    std::vector<OPtr<Element>> pieces;
    {
        // The topmost figure starts as a single piece. It is cloned, so the later cuts do not
        // touch the source.
        Element* topmost = At(closed.get(), nc - 1);
        OPtr<Element> first(static_cast<Element*>(topmost->Clone()));
        if (ClipGroup* g = ClipGroupOf(topmost)) {
            first->SetParent(g);
        } else {
            // The clone keeps the figure's own transform: only the matrix
            // of its parents moves it onto the page.
            FixedMatrix toPage = kIdentityMatrix;
            topmost->GetMatrix(&toPage, nullptr, false);
            if (!(toPage.flags & kMtxIdentity)) {
                TransformRecord record;
                record.matrix = toPage;
                record.options = 9;
                first->Transform(record, kPartWhole, 0);
            }
            first->SetParent(LayerFor(context, topmost));
        }
        pieces.push_back(std::move(first));
    }
    // From the second highest figure down. Example: a top square covers x 0 to 10 and a lower one
    // 5 to 15. The top piece becomes 0 to 5 and 5 to 10, both with its attributes, and 10 to 15 is
    // left over with the lower square's attributes.
    for (int32_t k = nc - 2; k >= 0; --k) {
        Element* source = At(closed.get(), k);
        // From here on this outline is the part of the source not yet matched to a piece; it
        // shrinks as the loop goes on.
        PHandle* kh = PageOutline(source);
        bool finished = false;
        for (size_t j = 0; j < pieces.size() && !finished;) {
            Element* piece = pieces[j].get();
            PHandle* nh = ElemToPHandle(piece, nullptr);
            PHandleCheckError();
            PHandle* rest = PHandleCombine(nh, kh, 0);  // source minus piece
            PHandleCheckError();
            const bool restEmpty = !rest || PHandlePointCount(rest) == 0;
            // Read before the piece is erased from the vector, which may release it.
            Object* parent = piece->GetParent();
            if (restEmpty) {
                // The source lies inside the piece.
                OPtr<Element> q = ConvertPiece(PHandleCombine(kh, nh, 0), piece, static_cast<Element*>(parent), true);
                OPtr<Element> r = ConvertPiece(kh, piece, static_cast<Element*>(parent), false);
                // R is the source's own outline, not resolved: it keeps the
                // source's fill rule, so that it covers what the source
                // covered. The piece's rule would fill the hole of an
                // even-odd source (which Q covers too) or empty the doubly
                // covered part of a non-zero one (which Q leaves out).
                if (r)
                    r->SetEvenOdd(source->IsEvenOdd());
                std::vector<OPtr<Element>> replacement;
                if (q)
                    replacement.push_back(std::move(q));
                if (r)
                    replacement.push_back(std::move(r));
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(j),
                              std::make_move_iterator(replacement.begin()), std::make_move_iterator(replacement.end()));
                // The whole remainder has been used up, so no later piece can overlap it and
                // nothing is left to add after the loop.
                finished = true;
                break;
            }
            PHandle* overlap = PHandleIntersect(kh, nh, 0);
            PHandleCheckError();
            OPtr<Element> inter = ConvertPiece(overlap, piece, static_cast<Element*>(parent), true);
            // No shared area: the piece stays whole, and the source's outline goes on unchanged to
            // the next one.
            if (!inter) {
                ++j;
                continue;
            }
            OPtr<Element> r = ConvertPiece(PHandleCombine(kh, nh, 0), piece, static_cast<Element*>(parent), true);
            std::vector<OPtr<Element>> replacement;
            if (r)
                replacement.push_back(std::move(r));
            replacement.push_back(std::move(inter));
            const size_t added = replacement.size();
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(j),
                          std::make_move_iterator(replacement.begin()), std::make_move_iterator(replacement.end()));
            // Steps over the one or two replacements just inserted. They need no second look,
            // because the remainder no longer overlaps them.
            j += added;
            kh = rest;
        }
        // The part that no higher piece covered is the one place where the lower figure's own
        // attributes appear.
        if (!finished && kh && PHandlePointCount(kh) > 0) {
            OPtr<Element> left = AdoptPHandleElems(kh, nullptr, false);
            if (left) {
                CopyElemAttrs(source, left.get());
                RetypePathPoints(left.get());
                left->SetParent(PieceParentFor(context, source));
                pieces.push_back(std::move(left));
            }
        }
    }
    // The open paths cut the pieces like knives.
    for (int32_t o = 0; o < open->Count(); ++o) {
        auto* knifePath = ObjectCast<Path>(At(open.get(), o));
        if (!knifePath)
            continue;
        // The same width and merge tolerance as the thin knife in KnifeCut, about 0.05 and 0.2
        // point. A line has no area, so it is widened before it can be subtracted.
        PHandle* knife = PHandleExpandStroke(PageOutline(knifePath), 3276, kJoinMiter, 10 * kFixedOne, kCapRound);
        PHandleCheckError();
        PHandleMergeSegments(knife, 13104, 0);
        std::vector<OPtr<Element>> cut;
        for (auto& piece : pieces) {
            PHandle* nh = ElemToPHandle(piece.get(), nullptr);
            PHandleCheckError();
            PHandle* r = PHandleCombine(knife, nh, 0);
            PHandleCheckError();
            OPtr<Element> result = AdoptPHandleElems(r, nullptr, false);
            // A piece lying wholly within the knife's width leaves nothing and is dropped.
            if (!result)
                continue;
            // A composite piece stays together even when the cut separates it, because its
            // contours may be holes that belong to an outline.
            const bool split = !piece->IsKindOf(classid::kCompositePath);
            for (Element* e : PiecesOf(result.get(), split)) {
                // The reference outlasts the container, which goes away at the end of this round
                // while the part lives on in the new vector.
                OPtr<Element> held(e);
                CopyElemAttrs(piece.get(), e);
                RetypePathPoints(e);
                e->SetParent(piece->GetParent());
                cut.push_back(std::move(held));
            }
        }
        // The next line cuts the parts made by this one, so crossing lines divide a piece further.
        pieces = std::move(cut);
    }
    // Both kinds of sources are replaced, so they are joined into one list for the deletion at the
    // end.
    if (!context.keepSources)
        for (int32_t o = 0; o < open->Count(); ++o)
            closed->Append(At(open.get(), o));
    OPtr<List> list(NewList());
    // The pieces are stored from the top down but inserted one after the other, so they are listed
    // in reverse and the topmost goes in last.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        list->Append(it->get());
    // Alt swaps the two kinds of merging: without it pieces of a clipping path are merged, with it
    // pieces that share a gradient fill are.
    RegroupDividedPieces(list.get(), context.altDown, !context.altDown);
    // Keeping the sources applies to the divided figures. The open paths served as cutting lines
    // and are removed even then, which is why keep is passed as false with the open list.
    if (context.keepSources && open->Count() > 0)
        return ReplaceElements(context, open.get(), nullptr, list.get(), false, shownOut);
    return ReplaceElements(context, closed.get(), nullptr, list.get(), context.keepSources, shownOut);
}

// --- Join

OPtr<AssocCmd> JoinPathsOp(const PathOpContext& context, OPtr<List>* shownOut) {
    using namespace pathops_detail;
    PathOpJob job;
    // The last flag is off in both rows, so a filled open path is joined by its ends like other
    // open paths and not treated as an area.
    OPtr<List> closed(FilterPathSelection(context.selection, MakePathFilter("0100100")));
    OPtr<List> open(FilterPathSelection(context.selection, MakePathFilter("1000100")));
    // Two or more closed figures take precedence; open paths in the same selection are then left
    // alone.
    if (closed->Count() >= 2) {
        PHandle* ph = ElemListToPHandle(closed.get());
        PHandleCheckError();
        OPtr<Element> joined = AdoptPHandleElems(ph, nullptr, false);
        if (!joined)
            return nullptr;
        Element* bottom = At(closed.get(), 0);
        CopyElemAttrs(bottom, joined.get());
        RetypePathPoints(joined.get());
        joined->SetParent(LayerFor(context, bottom));
        // Under the even-odd rule a figure lying inside another becomes a hole. It is set after
        // CopyElemAttrs, which has copied the bottom figure's rule.
        joined->SetEvenOdd(true);
        // Keep is passed as false whatever the context says, so a join replaces its sources.
        return ReplaceElements(context, closed.get(), joined.get(), nullptr, false, shownOut);
    }
    if (open->Count() < 2)
        return nullptr;
    // The joining of open paths: each next path joins at the nearest pair
    // of ends; the joined path replaces them.
    auto* first = ObjectCast<Path>(At(open.get(), 0));
    if (!first)
        return nullptr;
    // The joining works on a clone, so the first path stays unchanged until the command removes
    // it.
    NewGuard<Path> joined(static_cast<Path*>(first->Clone()));
    for (int32_t i = 1; i < open->Count(); ++i) {
        auto* next = ObjectCast<Path>(At(open.get(), i));
        if (!next)
            continue;
        Fixed distance = 0;
        // The ends are measured on the path as joined so far, so the order of the selection
        // affects the outcome. The mode found here tells AppendPath which ends to connect and
        // belongs to this pair alone.
        const int16_t mode = joined->NearestEnds(next, &distance);
        joined->AppendPath(next, mode, 0);
    }
    joined->SetParent(first->GetParent());
    OPtr<Path> result(joined.Hand());
    return ReplaceElements(context, open.get(), result.get(), nullptr, false, shownOut);
}

PathOpJob::~PathOpJob() {
    // No handle is passed: the call covers the outlines as a whole. A PHandle must therefore not
    // be used once the job that surrounds it has ended.
    PHandleFreeAll();
}

OPtr<Element> AdoptPHandleElems(PHandle* ph, const FixedMatrix* matrix, bool checkError) {
    // A null outline is the usual sign of an empty result, and it comes back as a null element for
    // the caller to test.
    if (!ph)
        return nullptr;
    Element* retained = PHandleToElems(ph, matrix);
    if (checkError)
        PHandleCheckError();
    OPtr<Element> held(retained);
    // The conversion hands over a reference of its own and the OPtr takes another. Releasing the
    // first leaves the OPtr in charge; without it the element would never be freed.
    if (retained)
        retained->Release();
    return held;
}

}  // namespace iw
