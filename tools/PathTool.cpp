/*
 * Edits Bezier paths with the pen: each press works on a copy, and the document changes only when
 * the track ends. Hover and press both run UpdateHoverMode, which fills two hit records (the only
 * selected path, and an unselected path under the pointer) and picks a mode that also selects the
 * cursor. BeginEdit turns the mode into target_ (the original) and work_ (the edited copy), or
 * into a new path with no target_. Motions only preview the drag on clones of work_; TrackEnd
 * applies it once, lets an unmoved click retract, delete or join instead, and hands over to
 * Commit. Commit chooses the kind of command from target_, second_ and changed_, then drops all
 * three objects.
 */
#include "tools/PathTool.h"

#include <cstdlib>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/ConstrainPoint.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/PathOps.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/PerspectivePointSnap.h"

namespace iw {

IW_REGISTER_CLASS(PathTool);

namespace pathtool_detail {

// Indexed by pen mode: GetModeCursor reads cursors_[mode], so the order here must stay that of the
// mode constants.
constexpr const char* kCursorNames[kPenCursorCount] = {
    "Pen",           "PenContinuePath", "PenMergePaths", "PenStartPath",  "PenInsertPoint",
    "PenSelectPoint", "PenRetractBcp",  "PenDeletePoint", "PenClosePath", "PenEditBcp",
};

// The snap request of the pen's press and motions.
constexpr int32_t kPenSnap = 0x4F;

// The perspective grid first, else the document's snapping.
void SnapPenPoint(DocMan* doc, FixedPoint* p, Fixed pixel, int16_t snapDistance) {
    if (!doc)
        return;
    // The tolerance is in document units: a snap distance of 3 at a pixel size of kFixedOne gives
    // 3 * kFixedOne. A grid hit returns at once, so the point is never snapped twice.
    if (SnapToPerspectiveGrid(doc, p, pixel * snapDistance))
        return;
    doc->SnapPoint(p, pixel, kPenSnap);
}

// The tolerance is inclusive and applies to each axis alone: with 3, an offset of (3, -3) is
// inside and (4, 0) is not. The subtraction is done in 64 bits so that far-apart coordinates
// cannot overflow.
bool InSquare(FixedPoint a, FixedPoint b, Fixed tolerance) {
    return std::llabs(static_cast<int64_t>(a.x) - b.x) <= tolerance &&
           std::llabs(static_cast<int64_t>(a.y) - b.y) <= tolerance;
}

// Point records hold coordinates in the element's own space, while the pointer is in page space;
// an anchor goes through here before the two are compared.
FixedPoint ToPage(Element* e, FixedPoint p) {
    FixedMatrix toPage = kIdentityMatrix;
    e->GetMatrix(&toPage, nullptr, true);
    return (toPage.flags & kMtxIdentity) ? p : MtxTransformPoint(toPage, p.x, p.y);
}

// The element the pen edits for a candidate: a text on a path stands for
// its path, a clip group for its clipping path.
Element* PenSubject(Element* e) {
    if (e && e->IsKindOf(classid::kTextInPath)) {
        TagValue path;
        e->GetTag(tag::kTextPath, &path);
        e = ObjectCast<Element>(path.AsObject());
    }
    // Tests the result of the step above, which is null when the text has no element as its path.
    if (e && e->IsKindOf(classid::kClipGroup))
        e = e->GetElem(0);
    return e;
}

// Null when there is no subject, when it is no path, or when it is a perspective envelope. HitPath
// and BeginEdit both pass possibly null elements and rely on this.
Path* EditablePath(Element* e) {
    auto* path = ObjectCast<Path>(PenSubject(e));
    if (!path || path->IsKindOf(classid::kPerspectiveEnvelope))
        return nullptr;
    return path;
}

// Two or more selected elements count as none: the pen then has no path to edit, and a press
// starts a new one unless it lands on the end of an open path.
Element* OnlySelected(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return nullptr;
    return ObjectCast<Element>(selection->At(0));
}

// Exact equality: a handle even one unit off its anchor still counts as extended, so a click on
// the point retracts it before a further click can delete the point.
bool HandlesRetracted(const PathPoint& p) {
    return p.in == p.anchor && p.out == p.anchor;
}

bool ListHolds(List* list, Object* object) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (list->At(i) == object)
            return true;
    return false;
}

}  // namespace pathtool_detail

PathTool::~PathTool() = default;

Object* PathTool::Init(int32_t classId) {
    using namespace pathtool_detail;
    Object* self = Tool::Init(classId);
    for (int i = 0; i < kPenCursorCount; ++i)
        cursors_[i] = LoadToolCursorQuietly(kCursorNames[i]);
    SetDefaultCursor(cursors_[0].get());
    mode_ = kPenModeContinue;
    return self;
}

// Null for a mode outside the cursor table.
MCursor* PathTool::GetModeCursor(int16_t mode) const {
    return mode >= 0 && mode < kPenCursorCount ? cursors_[mode].get() : nullptr;
}

int16_t PathTool::NewPointKind(int32_t) {
    return 0;
}

// The cursor is touched only when the mode changes, so repeated hovers over one spot do not set it
// again.
void PathTool::SetMode(int16_t mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    SetTrackCursor(GetModeCursor(mode));
}

// Until Commit the edit exists only in work_, so dropping the objects earlier, as TrackCleanup
// does for a track given up, abandons it.
void PathTool::DropTrackObjects() {
    target_.reset();
    work_.reset();
    second_.reset();
}

void PathTool::TrackCleanup() {
    DropTrackObjects();
}

// Fills the record from the only selected element, or from the picked one when that is not
// selected. The record is cleared first, so without a path its element is null, and callers test
// that before reading anything else.
void PathTool::HitPath(DocMan* doc, FixedPoint point, bool selectedOnly, HoverRecord* record) {
    using namespace pathtool_detail;
    *record = HoverRecord{};
    if (!doc)
        return;
    const Fixed tolerance = SnapTolerance();
    Element* candidate = nullptr;
    if (selectedOnly) {
        candidate = OnlySelected(doc);
    } else {
        Element* hit = doc->PickAt(viewDrawFlags_ >= 2 ? 2 : 0, point.x, point.y, false, false, true);
        // Selected elements are left out, so that one path is not reported both as the selected
        // path and as another path under the pointer.
        if (hit && !ListHolds(doc->GetSelection(), hit))
            candidate = hit;
    }
    Path* path = EditablePath(candidate);
    if (!path)
        return;
    const int16_t n = path->GetPointCount();
    record->element = path;
    record->count = n;
    if (n <= 0)
        return;
    record->first = path->Points()[0];
    record->last = path->Points()[n - 1];
    Fixed t = 0;
    const int32_t code = path->HitTestParam(point.x, point.y, tolerance, nullptr, &t);
    record->code = code;
    int32_t index = -1;
    // A positive code with bits 24 to 27 clear is a point number counted from 1: code 3 is index
    // 2. With 0x1000000 in those bits the low 16 bits are a segment index and t is the position
    // along it: 0x1000002 is segment 2. The point case sets detail to 0, which keeps it out of the
    // insert rule in UpdateHoverMode.
    if (code > 0 && (code & 0x0F000000) == 0) {
        index = code - 1;
        record->onPoint = true;
        record->detail = 0;
    } else if ((code & 0x0F000000) == 0x1000000) {
        index = code & 0xFFFF;
        record->detail = t;
    }
    // An index outside the path would read past its points, so such a hit gives up its claim to be
    // on a point.
    if (index >= 0 && index < n) {
        record->index = static_cast<int16_t>(index);
        record->under = path->Points()[index];
        record->selected = (record->under.marks & kPointSelected) != 0;
    } else {
        record->onPoint = false;
    }
}

// The first matching rule wins, and decided shuts out the later ones. With no selected path only
// two outcomes remain: continuing the open path whose end is under the pointer, or starting a new
// one.
void PathTool::UpdateHoverMode(DocMan* doc, FixedPoint point) {
    using namespace pathtool_detail;
    HitPath(doc, point, true, &selected_);
    HitPath(doc, point, false, &under_);
    // The skip belongs to the spot classified last, not to one the pointer
    // has left.
    skipConstraint_ = false;
    const bool shift = (modifiers_ & kToolModConstrain) != 0;
    const Fixed tolerance = SnapTolerance();
    int16_t mode = kPenModeStart;
    if (Path* path = selected_.element.get()) {
        const HoverRecord& s = selected_;
        const bool closed = path->IsClosed();
        const bool firstSelected = (s.first.marks & kPointSelected) != 0;
        const bool lastSelected = (s.last.marks & kPointSelected) != 0;
        // Only an open path has ends. On one of 5 points, indexes 0 and 4 with retracted handles
        // escape deletion and fall through to the later rules; on a closed path each point can be
        // deleted.
        const bool atEnd = !closed && (s.index == 0 || s.index == s.count - 1);
        bool decided = false;
        // 1. Over the other end of an open path whose end is selected.
        if (!closed && s.count >= 2 && (firstSelected || lastSelected)) {
            // The end to close on is the one opposite the selected one. When both ends are
            // selected, lastSelected is tested first, so the first point is the target.
            const FixedPoint other = ToPage(path, lastSelected ? s.first.anchor : s.last.anchor);
            if (InSquare(other, point, tolerance)) {
                mode = kPenModeClose;
                decided = true;
            }
        }
        // 2. Over a point of the selected path.
        if (!decided && s.onPoint) {
            if (!HandlesRetracted(s.under)) {
                mode = kPenModeRetract;
                decided = true;
            } else if (!atEnd) {
                mode = kPenModeDelete;
                decided = true;
            }
        }
        // 3. Strictly inside a segment of the selected path.
        if (!decided && s.code != 0 && s.detail != 0 && s.detail != kFixedOne) {
            // Positions 0 and kFixedOne are the segment's ends, not its inside. With Shift nothing
            // is inserted: the click places a point exactly here, so the constraint is skipped and
            // the mode is left to the rules below.
            if (!shift) {
                mode = kPenModeInsert;
                decided = true;
            } else {
                skipConstraint_ = true;
            }
        }
        // 4. Over an end of another open path.
        if (!decided && under_.element && under_.onPoint) {
            // An end is the first or last index of the other path. A closed, guide or locked path
            // is not joined, and neither is one touched at an inner point.
            Path* other = under_.element.get();
            const bool end = under_.index == 0 || under_.index == under_.count - 1;
            if (!shift) {
                if (!other->IsClosed() && !other->IsGuide() && !other->IsLocked() && end) {
                    mode = kPenModeJoin;
                    decided = true;
                }
            } else {
                skipConstraint_ = true;
            }
        }
        if (!decided)
            mode = path->CanContinue() ? kPenModeContinue : kPenModeStart;
    } else if (under_.element && under_.onPoint && !under_.element->IsClosed() &&
               (under_.index == 0 || under_.index == under_.count - 1)) {
        if (!shift)
            mode = kPenModeContinueOther;
        else
            skipConstraint_ = true;
    }
    SetMode(mode);
}

// Runs at the press and again at a release without a drag; true means work_ holds the result.
// Retracting and deleting are refused at the press, because the same press may begin a drag of the
// point. The cases on an existing target_ start from target_, not work_, so a result at the
// release replaces what the press prepared.
bool PathTool::ApplyClickAction(FixedPoint point, bool atMouseDown) {
    using namespace pathtool_detail;
    const int16_t kind = NewPointKind(modifiers_);
    // Without a target the only possible action is to pick up the open path under the pointer,
    // which then becomes the target.
    if (!target_) {
        if (mode_ != kPenModeContinueOther || !under_.element)
            return false;
        Path::PenTrackResult pick;
        if (!under_.element->TrackPenClick(kind, point, PickTolerance(), modifiers_, true, &pick))
            return false;
        target_ = under_.element;
        work_ = std::move(pick.copy);
        part_ = pick.part;
        reference_ = pick.reference;
        changed_ = pick.changed;
        commandItem_ = kPenPickPointItem;
        return true;
    }
    const int16_t index = selected_.index;
    switch (mode_) {
        case kPenModeRetract: {
            // The index comes from the hit record, not from target_, so it is checked against the
            // path it is about to be used on.
            if (atMouseDown || index < 0 || index >= target_->GetPointCount())
                return false;
            NewGuard<Path> copy(static_cast<Path*>(target_->Clone()));
            const bool closed = copy->IsClosed();
            const int16_t last = static_cast<int16_t>(copy->GetPointCount() - 1);
            const FixedPoint anchor = copy->Points()[index].anchor;
            MName* in = MNameIntern("bcp1location");
            MName* out = MNameIntern("bcp2location");
            // An end of an open path keeps the handle that points along the
            // path and loses the one that would shape a continuation.
            if (closed || (index != 0 && index != last))
                copy->SetPointProp(in, index, anchor.x, anchor.y);
            // On an open path of 4 points, index 0 retracts only the incoming handle, index 3 only
            // the outgoing one, and index 1 both.
            copy->SetPointProp(!closed && index == 0 ? in : out, index, anchor.x, anchor.y);
            // The point is read, the low four bits of its kind are cleared, and it is written
            // back: a kind of 0x23 becomes 0x20.
            if (modifiers_ & kToolModFromCentre) {
                PathPoint p;
                copy->AccessPoint(index, &p, true);
                p.kind = static_cast<int16_t>(p.kind & ~0xF);
                copy->AccessPoint(index, &p, false);
            }
            // Leaves this as the one selected point; the selection marks of the ends decide the
            // close rule at the next hover.
            copy->DeselectAll();
            copy->SelectPoint(index, true);
            work_ = copy.Hand();
            part_ = 0;
            commandItem_ = kPenRetractItem;
            changed_ = true;
            return true;
        }
        case kPenModeDelete: {
            if (atMouseDown || index < 0 || index >= target_->GetPointCount())
                return false;
            NewGuard<Path> copy(static_cast<Path*>(target_->Clone()));
            copy->DeletePoint(index);
            work_ = copy.Hand();
            part_ = 0;
            commandItem_ = kPenDeletePointItem;
            changed_ = true;
            return true;
        }
        case kPenModeJoin: {
            Path* other = under_.element.get();
            if (!other || other == target_.get())
                return false;
            NewGuard<Path> joined(static_cast<Path*>(target_->Clone()));
            const bool firstSelected = target_->GetPointCount() > 0 && (target_->Points()[0].marks & kPointSelected);
            const bool onFirst = under_.index == 0;
            // The pairing names the ends that meet: 1 first to first, 2 first to last, 3 last to
            // first, 4 last to last, the target's end before the other's. With the target's last
            // point selected and a click on the other's first point it is 3. If the first point is
            // not selected, the last is assumed.
            const int16_t pairing = firstSelected ? (onFirst ? 1 : 2) : (onFirst ? 3 : 4);
            joined->AppendPath(other, pairing, snapDistance_ * kFixedOne);
            Path::PenTrackResult pick;
            // Nothing has been stored in the tool yet, so a failure here leaves target_ and work_
            // as they were.
            if (!joined->TrackPenClick(kind, point, PickTolerance(), modifiers_, true, &pick))
                return false;
            CopyElemAttrs(other, pick.copy.get());
            work_ = std::move(pick.copy);
            part_ = pick.part;
            reference_ = pick.reference;
            // A second original is what makes Commit replace two elements with one.
            second_ = other;
            commandItem_ = kPenJoinItem;
            changed_ = true;
            return true;
        }
        default:
            return false;
    }
}

// Tries the selected path first, then an open path under the pointer, and last a new path. Each
// attempt that fails clears target_, and the next step relies on that.
void PathTool::BeginEdit(DocMan* doc, FixedPoint point) {
    using namespace pathtool_detail;
    DropTrackObjects();
    const int16_t kind = NewPointKind(modifiers_);
    changed_ = true;
    commandItem_ = kPenNewPathItem;
    part_ = 0;
    // A locked path is never taken as the target.
    if (Path* candidate = EditablePath(OnlySelected(doc)); candidate && !candidate->IsLocked())
        target_ = candidate;
    // False also covers the retract and delete modes, which wait for the release; the branch below
    // then prepares a drag of the point.
    if (target_ && !ApplyClickAction(point, true)) {
        if (mode_ == kPenModeInsert) {
            OPtr<Path> copy;
            int32_t part = 0;
            FixedPoint at{};
            if (target_->InsertPointAtHit(kind, point.x, point.y, PickTolerance(), &copy, &part, &at)) {
                work_ = std::move(copy);
                part_ = part;
                reference_ = at;
                commandItem_ = kPenInsertPointItem;
            } else {
                target_.reset();
            }
        } else {
            // Over an existing point the press only picks it: dragging moves it, and letting go
            // without a drag retracts or deletes it.
            const bool selectOnly = selected_.onPoint &&
                                    (mode_ == kPenModeSelect || mode_ == kPenModeRetract || mode_ == kPenModeDelete);
            Path::PenTrackResult click;
            if (target_->TrackPenClick(kind, point, PickTolerance(), modifiers_, selectOnly, &click)) {
                work_ = std::move(click.copy);
                part_ = click.part;
                reference_ = click.reference;
                changed_ = click.changed;
                commandItem_ = click.pickedExisting ? kPenPickPointItem : kPenAddPointItem;
            } else {
                target_.reset();
            }
        }
    }
    if (!target_ && mode_ == kPenModeContinueOther)
        ApplyClickAction(point, true);
    // An edit is already under way, or there is no document to hold a new path.
    if (work_ || !doc)
        return;
    // A new path with its first point.
    target_.reset();
    changed_ = true;
    commandItem_ = kPenNewPathItem;
    reference_ = point;
    NewGuard<Path> path(NewPath());
    PropLst* attrs = nullptr;
    if (Block* block = doc->AccessBlock())
        if (PropLst* defaults = block->GetPropLst())
            attrs = static_cast<PropLst*>(defaults->Clone());
    OPtr<PropLst> holdAttrs(attrs);
    // The path starts with a clone of the block's default properties, or with none when the block
    // has no property list.
    path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, attrs);
    // part_ is the part that the drag transform will act on, here the point just added.
    part_ = path->AddTrackPoint(0, kind, point.x, point.y);
    work_ = path.Hand();
}

// Restricts the current point relative to reference_. The skip flag is used up by one call: a
// Shift-press on a segment keeps its exact spot, while the motions after it are constrained again.
void PathTool::ConstrainToAnchor() {
    if (!(modifiers_ & kToolModConstrain))
        return;
    if (skipConstraint_) {
        skipConstraint_ = false;
        return;
    }
    current_ = ConstrainPoint(reference_, current_);
}

Tool* PathTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    // Without a view, or with a pixel size that is not positive, one pixel counts as one document
    // unit.
    pathtool_detail::SnapPenPoint(doc, &p, view && view->GetPixelSize() > 0 ? view->GetPixelSize() : kFixedOne,
                                  snapDistance_);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    // A double-click starts no edit. It runs the selection test on the selected elements between
    // the undraw and redraw of the selection, and returns null instead of the tool.
    if (ClickCount(clickInfo) >= 2) {
        if (doc) {
            doc->SetValue("UndrawSelection", nullptr);
            if (List* selection = doc->GetSelection())
                for (int32_t i = 0; i < selection->Count(); ++i)
                    if (auto* e = ObjectCast<Element>(selection->At(i)))
                        e->SelectTest(3, nullptr, 0, nullptr, nullptr, nullptr);
            doc->SetValue("RedrawSelection", nullptr);
        }
        DropTrackObjects();
        return nullptr;
    }
    // The classification of the last hover is made again at the press, so
    // that the click never acts on records an edit since then made stale.
    UpdateHoverMode(doc, p);
    BeginEdit(doc, p);
    // Must follow both calls above: UpdateHoverMode sets the skip flag and BeginEdit sets the
    // reference point.
    ConstrainToAnchor();
    moved_ = false;
    return this;
}

// The drag from the press to a point, as a translation in the space of work_. It is always
// measured from start_, so it must be applied to an untransformed work_, never on top of an
// earlier result.
TransformRecord PathTool::DragTransform(FixedPoint to) const {
    TransformRecord record;
    FixedMatrix move;
    MtxSetTranslate(move, to.x - start_.x, to.y - start_.y);
    if (work_) {
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        work_->GetMatrix(&toPage, &fromPage, true);
        if (!(toPage.flags & kMtxIdentity)) {
            // own space -> page, moved, back to own space
            MtxConcat(toPage, move);
            // Each concatenation leaves its result in the second argument, hence the final copy
            // from fromPage. For a path shown at twice its size, a page drag of 10 takes x to 2x,
            // to 2x + 10, and back to x + 5: a shift of 5 in its own space.
            MtxConcat(move, fromPage);
            move = fromPage;
        }
    }
    MtxClassify(move);
    record.matrix = move;
    return record;
}

int32_t PathTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    // Any motion makes the edit an undoable change, even when the press merely picked a point.
    changed_ = true;
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    pathtool_detail::SnapPenPoint(doc, &p, pixelSize_, snapDistance_);
    const int32_t word = Tool::TrackMove(p.x, p.y, doc);
    ConstrainToAnchor();
    if (work_) {
        // The close test follows the snapped pointer.
        OPtr<Path> trial(static_cast<Path*>(work_->Clone()));
        // The trial is a clone because work_ must stay as it was at the press until TrackEnd;
        // transforming it on each motion would add the drags up.
        trial->Transform(DragTransform(p), part_, modifiers_ & ~kToolModConstrain);
        if (trial->EndsMeet(SnapTolerance())) {
            mode_ = kPenModeClose;
            SetTrackCursor(GetModeCursor(kPenModeClose));
        } else {
            mode_ = kPenModeContinue;
            SetTrackCursor(GetModeCursor(kPenModeContinue));
        }
    }
    // Set once and never taken back during the track: a drag that returns to its start is still a
    // drag, not a click.
    if (!pathtool_detail::InSquare(p, start_, SnapTolerance()))
        moved_ = true;
    return word;
}

// Draws from work_ and the current drag without storing the result, so it can be repeated for each
// redraw.
void PathTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || !work_)
        return;
    // The part drag frames its moved segments only in an environment that
    // frames paths; the tracking environment does not by itself.
    const bool framed = env->HilitesSelectedPaths();
    env->SetHiliteSelectedPaths(true);
    try {
        work_->DrawPartDrag(part_, modifiers_ & ~kToolModConstrain, DragTransform(current_), env, false);
    } catch (const ExceptionRec&) {
        // A failed band leaves the track going.
    }
    // Reached after a caught failure too, so the environment gets its own setting back.
    env->SetHiliteSelectedPaths(framed);
}

// Four outcomes: an exchange without undo, a join of two paths, a replacement of one path, or the
// creation of a new one when there is no target_.
void PathTool::Commit(DocMan* doc) {
    if (doc && work_) {
        MName* name = CommandName(commandItem_);
        if (!changed_ && target_) {
            // Only the selected point changed: no undo step.
            doc->SetValue("UndrawSelection", nullptr);
            // The selection is undrawn before the exchange, while the path still has the points it
            // was drawn from.
            target_->Swap(*work_);
            doc->SetValue("RedrawSelection", nullptr);
        } else if (target_ && second_) {
            OPtr<MList> olds(NewMList(classid::kObject));
            olds->Append(target_.get());
            olds->Append(second_.get());
            OPtr<MList> news(NewMList(classid::kObject));
            news->Append(work_.get());
            // The lists pair up by position: the target is replaced by the joined path, and the
            // second path by nothing.
            news->Append(nullptr);
            ReplaceElementsCmd(name, doc, olds.get(), news.get());
        } else if (target_) {
            // Done before the command, while target_ still has its old contents.
            SyncTextPathSelection(doc);
            Element* parent = target_->GetParentElement();
            if (parent && parent->IsKindOf(classid::kTextFormatter)) {
                // A text's path is held by its text, not by a container: it
                // exchanges its contents with the edited copy in place.
                OPtr<AssocCmd> command(AssocCmd::Create(doc, name));
                command->Associate(target_.get(), work_.get());
                doc->DoCommand(command.get());
                parent->Refresh(doc);
            } else {
                ReplaceElementsCmd(name, doc, target_.get(), work_.get());
            }
        } else {
            RunElementCommand(CommandName(kPenNewPathItem), doc, work_.get());
        }
    }
    // The hover records are made again after the change, so that they describe the document as it
    // now is.
    DropTrackObjects();
    UpdateHoverMode(doc, current_);
    StopBusyIndicator();
}

void PathTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    if (work_) {
        // The whole drag is applied here, once. The constrain bit is masked out because current_
        // has already been constrained.
        work_->Transform(DragTransform(current_), part_, modifiers_ & ~kToolModConstrain);
        work_->CloseIfEndsMeet(SnapTolerance());
    }
    // The motions have overwritten the mode with close or continue. It is classified again before
    // the click action, which chooses its case by the mode.
    UpdateHoverMode(doc, current_);
    if (!moved_)
        ApplyClickAction(current_, false);
    Commit(doc);
}

// Applies only to an open path held by a text, and only when the edited copy has a selected point.
// The path takes the text's place in the selection, so that OnlySelected can find it afterwards.
void PathTool::SyncTextPathSelection(DocMan* doc) {
    if (!doc || !target_ || !work_ || target_->IsClosed())
        return;
    Element* parent = target_->GetParentElement();
    if (!parent || !parent->IsKindOf(classid::kTextFormatter) || work_->NextSelectedPoint(-1) < 0)
        return;
    List* selection = doc->GetSelection();
    OPtr<MList> copy(NewMList(classid::kObject));
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        Object* e = selection->At(i);
        // A selection of A, the text and B becomes A, the path and B; order and count stay the
        // same.
        copy->Append(e == parent ? target_.get() : e);
    }
    doc->SetSelection(copy.get(), true);
    // Indexes are read from the copy and marked on the original. The walk starts at -1 and ends at
    // the first negative result.
    for (int16_t i = work_->NextSelectedPoint(-1); i >= 0; i = work_->NextSelectedPoint(i))
        target_->SelectPoint(i, true);
}

void PathTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    if (view && view->GetPixelSize() > 0)
        pixelSize_ = view->GetPixelSize();
    // HitPath passes these flags on to its pick, so they are stored before the classification
    // below.
    if (view)
        viewDrawFlags_ = view->GetDrawFlags();
    start_ = previous_ = current_ = FixedPoint{x, y};
    UpdateHoverMode(doc, current_);
}

// The pointer has not moved, but the keys alone can change the mode: pressing Shift over a segment
// turns insertion into continuing or starting a path.
void PathTool::ModifiersChanged() {
    prevModifiers_ = modifiers_;
    modifiers_ = GetTrackModifiers();
    if (DocMan* doc = GetCurrentDocMan())
        UpdateHoverMode(doc, current_);
}

void PathTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    // Shows the drag as the vector between the current point and reference_. Hovering is left out
    // because reference_ is set by a press.
    if (display && mode != kHovering)
        display->ShowDragVector(current_.x, current_.y, reference_.x, reference_.y);
}

}  // namespace iw
