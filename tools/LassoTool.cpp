/*
 * Records the pointer's way as a temporary path and turns it into a selection at the release.
 * TrackBegin starts path_ at the press, TrackMove extends it, DrawFeedback strokes it and
 * TrackCleanup drops it, so TrackEnd must run before the cleanup. TrackEnd makes a closed region
 * of the points and walks a list of candidates from the document's hit test; the list can grow on
 * the way, as groups are opened into their members. The contact setting is read at the press and
 * holds for the whole track.
 */
#include "tools/LassoTool.h"
#include "tools/ToolOptionDialogs.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/Shapes.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Geometry/Winding.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "tools/PointerTool.h"
#include "tools/ToolInstances.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"

namespace iw {

IW_REGISTER_CLASS(LassoTool);

namespace lassotool_detail {

PrefDefault gLassoContact("LassoContactSensitive", "No");

struct LassoToolState : RuntimeState {
    OPtr<LassoTool> tool;
};

LassoToolState& TheState() {
    return Runtime::Get().State<LassoToolState>();
}

// The lasso's region: the recorded points as one closed straight contour.
// The caller frees it.
PHandle* RegionOf(Path* lasso) {
    PHandle* region = PHandleNew();
    const int16_t n = lasso->GetPointCount();
    PathPoint first;
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p;
        lasso->AccessPoint(i, &p, true);
        if (i == 0) {
            first = p;
            PHandleMoveTo(region, p.anchor.x, p.anchor.y);
        } else {
            PHandleLineTo(region, p.anchor.x, p.anchor.y);
        }
    }
    // The last line goes back to the first point, so points A, B, C give the contour A-B-C-A. The
    // caller makes sure that there are at least three points.
    PHandleLineTo(region, first.anchor.x, first.anchor.y);
    return region;
}

// Any nonzero winding counts as inside, so both loops of a lasso drawn as an eight enclose things,
// although they run in opposite directions.
bool Inside(PHandle* region, Fixed x, Fixed y) {
    return PHandleWinding(region, x, y) != 0;
}

// Points on the edge count as inside. TrackEnd uses this as a cheap test ahead of the winding.
bool InBox(const FixedRect& box, Fixed x, Fixed y) {
    return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
}

// Looks at the four corners only, not at the edges between them.
bool CornersInside(PHandle* region, const FixedRect& box) {
    return Inside(region, box.x0, box.y0) && Inside(region, box.x1, box.y0) && Inside(region, box.x1, box.y1) &&
           Inside(region, box.x0, box.y1);
}

bool Within(const FixedRect& inner, const FixedRect& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

// Whether an outline (a new PHandle, freed here) crosses the region.
bool OutlineMeets(PHandle* outline, PHandle* region) {
    if (!outline)
        return false;
    const bool meets = PHandleIntersects(outline, region);
    PHandleFree(outline);
    return meets;
}

// The outline of a rectangle figure made from the box.
PHandle* BoxOutline(const FixedRect& box) {
    OPtr<Element> figure(NewRectFigure(nullptr, nullptr, 0, 0, box, nullptr));
    return ElemToPHandle(figure.get(), nullptr);
}

// Whether nothing of the element's outline region lies outside the lasso
// region: the area of the element not covered by the lasso is empty.
bool RegionWithin(PHandle* outline, PHandle* region) {
    if (!outline)
        return false;
    PHandle* rest = PHandleCombine(region, outline, 0);
    // No result and a result without contours both mean that nothing sticks out. The outline is
    // used up here, so a caller that needs it again must build a new one.
    const bool empty = !rest || rest->contourCount == 0;
    PHandleFree(rest);
    PHandleFree(outline);
    return empty;
}

bool IsGroupLike(Element* e) {
    return e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kCollector) || e->IsKindOf(classid::kClipGroup) ||
           e->IsKindOf(classid::kNewBlend) || e->IsKindOf(classid::kBlendObject);
}

// A candidate of the walk and the element a hit on it selects.
struct Candidate {
    Element* element;
    Element* standsFor;  // the group a member stands for, else null
};

}  // namespace lassotool_detail

bool ReadLassoContactSensitive() {
    return GetPrefValue("LassoContactSensitive") && GetPrefBool("LassoContactSensitive");
}

// The copy takes its own reference to the cursor, because each destructor releases one. The
// recorded path is not copied: the copy starts with none, and its motion flag is back at the
// default.
LassoTool::LassoTool(const LassoTool& other) : Tool(other), lassoCursor_(other.lassoCursor_), contact_(other.contact_) {
    RetainObj(lassoCursor_);
}

LassoTool::~LassoTool() {
    ReleaseObj(std::exchange(lassoCursor_, nullptr));
    ReleaseObj(std::exchange(path_, nullptr));
}

Object* LassoTool::Init(int32_t classId) {
    lassotool_detail::LassoToolState& state = lassotool_detail::TheState();
    // The check of classId limits the shared answer to the lasso itself; an instance initialised
    // under another class id gets its own set-up.
    if (classId == classid::kLassoTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    if (!lassoCursor_) {
        lassoCursor_ = LoadToolCursorQuietly("lasso");
        RetainObj(lassoCursor_);
    }
    SetDefaultCursor(lassoCursor_);
    return self;
}

Tool* LassoTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t, GrafView*) {
    contact_ = ReadLassoContactSensitive();
    OPtr<Path> path(NewPath());
    path->AppendPoint(MakeCornerPoint(x, y));
    // The new path is retained before the old one is released, and it needs this reference to
    // outlive the local OPtr. A path left over from an earlier track goes at the same time.
    RetainObj(path.get());
    ReleaseObj(std::exchange(path_, path.get()));
    if (doc)
        doc->SetValue("UndrawSelection", nullptr);
    noMotion_ = true;
    state_ = kBegun;
    start_ = previous_ = current_ = FixedPoint{x, y};
    return this;
}

int32_t LassoTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    noMotion_ = false;
    const int32_t m = Tool::TrackMove(x, y, doc);
    if (!path_)
        return m;
    // The count check protects the press point. With the bit set throughout, moves to A and B
    // after a press at P give P-A and then P-B; a move to C without the bit adds a corner, P-B-C,
    // and a further move to D with it gives P-B-D.
    if ((m & kLassoStraight) && path_->GetPointCount() > 1)
        path_->DeletePoint(static_cast<int16_t>(path_->GetPointCount() - 1));
    path_->AppendPoint(MakeCornerPoint(x, y));
    return m;
}

// Before the first motion there is nothing to stroke. The outline is shown open; the closing line
// is added only in the region.
void LassoTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || !path_ || noMotion_)
        return;
    for (int16_t i = 0; i < path_->GetPointCount(); ++i) {
        PathPoint p;
        path_->AccessPoint(i, &p, true);
        if (i == 0)
            env->MoveTo(p.anchor);
        else
            env->LineTo(p.anchor);
    }
    env->StrokePath();
}

void LassoTool::TrackCleanup() {
    ReleaseObj(std::exchange(path_, nullptr));
}

void LassoTool::ShowOptions() {
    RunLassoOptions(this);
}

// Runs in stages: a click goes to the pointer tool, the old selection is noted and perhaps
// cleared, the hit test gives the candidates, and each is tested against the region.
void LassoTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace lassotool_detail;
    Tool::TrackEnd(doc, view);
    if (!doc)
        return;
    const bool extend = (modifiers_ & 0x1) != 0;
    const bool insideGroups = (modifiers_ & 0x4) != 0;
    const bool contact = contact_;
    OrderList* order = doc->GetOrderList();
    // Shared by the click, the empty hit test and the full walk. Its "RedrawSelection" answers the
    // "UndrawSelection" sent at the press, so a new early exit with a document has to call it as
    // well.
    auto commit = [&] {
        doc->SnapshotSelection(true, true);
        doc->MarkSelectionStale(true);
        doc->UpdateSelection(false);
        doc->NotifyChanges(false);
        doc->SetValue("RedrawSelection", nullptr);
        doc->SetValue("ObjectPicked", nullptr);
    };
    if (!path_ || noMotion_ || path_->GetPointCount() < 3 || !order) {
        // A click of the pointer tool at the press.
        OPtr<PointerTool> pointer(NewToolObject<PointerTool>());
        pointer->Init(classid::kPointerTool);
        // The pointer tool gets a press at start_, where the lasso began, and a release with no
        // motion between. The tracker it answers may be another tool, hence the separate hold on
        // it until its cleanup is done.
        if (Tool* tracker = pointer->TrackBegin(start_.x, start_.y, doc, 1, view)) {
            OPtr<Tool> hold(tracker);
            tracker->TrackEnd(doc, view);
            tracker->TrackCleanup();
        }
        commit();
        return;
    }
    FixedRect box{};
    path_->GetBBox(0, &box);
    // What was selected before the lasso (Shift deselects enclosed
    // elements other than paths that were).
    std::set<Element*> before;
    // Collected before anything is deselected, since the test for Shift below needs the selection
    // as it was at the release.
    if (List* selection = doc->GetSelection())
        for (int32_t i = 0; i < selection->Count(); ++i)
            before.insert(static_cast<Element*>(selection->At(i)));
    if (!extend) {
        // Without Shift the point selections of the paths are cleared along with the selection of
        // the elements.
        for (Element* e : before)
            if (auto* path = ObjectCast<Path>(e))
                path->DeselectAll();
        order->SelectAll(false);
    }
    // The lasso's bounding box gives a first rough choice; the exact tests follow. An empty result
    // leaves before the region is made, so there is nothing to free.
    OPtr<List> hits(doc->HitTestTop(box, false, false));
    if (!hits || hits->Count() == 0) {
        commit();
        return;
    }
    PathOpJob job;
    PHandle* region = RegionOf(path_);
    std::vector<Candidate> candidates;
    for (int32_t i = 0; i < hits->Count(); ++i)
        if (auto* e = ObjectCast<Element>(hits->At(i)))
            candidates.push_back({e, nullptr});
    std::set<Element*> selectedNow;
    auto selectHit = [&](Element* e, bool keepIfSelected) {
        // The first hit on an element decides and later ones are ignored. With Shift, a selected
        // group touched first through a path member stays selected, even if an oval member, which
        // would take it out, is reached afterwards.
        if (!selectedNow.insert(e).second)
            return;
        if (extend && before.count(e) && !keepIfSelected)
            order->SetSelected(e, false);
        else
            order->SetSelected(e, true);
    };
    try {
        // The loop goes by index and copies both pointers first, because the inserts below may
        // move the vector's storage.
        for (size_t k = 0; k < candidates.size(); ++k) {
            Element* e = candidates[k].element;
            Element* group = candidates[k].standsFor;
            // A composite path is not opened into its members, even where it counts as one of
            // these kinds; it goes on to the tests below as one element.
            if (IsGroupLike(e) && !e->IsKindOf(classid::kCompositePath)) {
                auto members = [&](std::vector<Candidate>& out, Element* standsFor) {
                    // Of a clip group only the first member is taken, and none when it is empty.
                    const int16_t n = e->IsKindOf(classid::kClipGroup) ? std::min<int16_t>(1, e->GetCount())
                                                                       : e->GetCount();
                    for (int16_t m = 0; m < n; ++m)
                        if (Element* member = e->GetElem(m))
                            out.push_back({member, standsFor});
                };
                if (insideGroups) {
                    // Alt: the members are tested as elements of their own.
                    std::vector<Candidate> more;
                    members(more, nullptr);
                    candidates.insert(candidates.end(), more.begin(), more.end());
                    continue;
                }
                FixedRect gbox{};
                e->GetBBox(0, &gbox);
                // An enclosed group is selected as a whole without looking at its members. With
                // Shift, one that was selected before is taken out.
                if (CornersInside(region, gbox)) {
                    selectHit(group ? group : e, false);
                } else if (contact) {
                    std::vector<Candidate> more;
                    // The outermost group is passed down: if G holds H and H holds a path, H and
                    // the path both stand for G, so touching the path selects G.
                    members(more, group ? group : e);
                    // The members go in right behind their group and are tested next, ahead of the
                    // remaining candidates.
                    candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(k) + 1, more.begin(),
                                      more.end());
                }
                continue;
            }
            // The element a hit selects: the group a member stands for, the
            // clip group of a clip group's first member, else itself.
            Element* target = group;
            if (!target) {
                auto* parent = e->GetParentElement();
                target = parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == e && !insideGroups
                             ? parent
                             : e;
            }
            if (auto* path = ObjectCast<Path>(e)) {
                // The anchors are taken through the element's matrix before they are compared with
                // the lasso, whose points were recorded from the pointer.
                FixedMatrix toPage = kIdentityMatrix;
                e->GetMatrix(&toPage, nullptr, true);
                std::vector<int16_t> inside;
                for (int16_t i = 0; i < path->GetPointCount(); ++i) {
                    PathPoint p;
                    path->AccessPoint(i, &p, true);
                    const FixedPoint a = MtxTransformPoint(toPage, p.anchor.x, p.anchor.y);
                    if (InBox(box, a.x, a.y) && Inside(region, a.x, a.y))
                        inside.push_back(i);
                }
                // One enclosed anchor is enough to select the path.
                if (!inside.empty()) {
                    // A path keeps its selection with Shift and gains the
                    // enclosed points.
                    const bool wasSelected = extend && before.count(target);
                    selectHit(target, true);
                    // Points are marked only if the path itself is selected, not a group in its
                    // place. If anchors 1 and 2 are enclosed, just these end up selected; with
                    // Shift and anchor 4 selected before, the result is 1, 2 and 4.
                    if (target == e) {
                        if (!wasSelected)
                            path->DeselectAll();
                        for (int16_t i : inside)
                            path->SelectPoint(i, true);
                    }
                } else if (contact && OutlineMeets(ElemToPHandle(e, &toPage), region)) {
                    selectHit(target, true);
                }
                continue;
            }
            FixedRect ebox{};
            e->GetBBox(0, &ebox);
            if (e->IsKindOf(classid::kTextColumn) || e->IsKindOf(classid::kRectFigure) ||
                e->IsKindOf(classid::kOval)) {
                FixedMatrix toPage = kIdentityMatrix;
                e->GetMatrix(&toPage, nullptr, true);
                const bool column = e->IsKindOf(classid::kTextColumn);
                // The box test comes first, so the costly outline is built only for elements that
                // can be enclosed. Using the real outline lets an oval count as enclosed although
                // the corners of its box lie outside the lasso.
                if (Within(ebox, box) &&
                    RegionWithin(column ? BoxOutline(ebox) : ElemToPHandle(e, &toPage), region)) {
                    selectHit(target, false);
                } else if (contact &&
                           OutlineMeets(column ? BoxOutline(ebox) : ElemToPHandle(e, &toPage), region)) {
                    selectHit(target, false);
                }
                continue;
            }
            if (e->IsKindOf(classid::kTFOnPath) || e->IsKindOf(classid::kTextInPath))
                continue;  // text on a path counts through its path only
            // All remaining kinds are judged by their bounding box alone.
            if (CornersInside(region, ebox))
                selectHit(target, false);
            else if (contact && OutlineMeets(BoxOutline(ebox), region))
                selectHit(target, false);
        }
    } catch (...) {
        // The region is a plain pointer with no owner object, so it is freed here as well as after
        // the loop.
        PHandleFree(region);
        throw;
    }
    PHandleFree(region);
    commit();
}

LassoTool* GetLassoTool() {
    OPtr<LassoTool>& slot = lassotool_detail::TheState().tool;
    if (!slot) {
        OPtr<LassoTool> tool(NewToolObject<LassoTool>());
        tool->Init(classid::kLassoTool);
        // Stored only after Init has finished: if making the tool throws, the slot stays empty and
        // the next call tries again.
        slot = tool;
    }
    return slot.get();
}

static Tool* LassoToolGetter() {
    return GetLassoTool();
}

IW_REGISTER_TOOL_GETTER(classid::kLassoTool, LassoToolGetter);

}  // namespace iw
