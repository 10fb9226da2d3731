/*
 * Runs two drag tools for text: one links a text block to the element it is dropped on, or fits
 * the block on a double click, the other slides text along its path. PointerTool keeps the drag's
 * start, current point and dragged element; TakeOverTrack prepares a track, the feedback previews
 * it, and TrackEnd works out the result afresh and runs the command. The path tool previews on a
 * clone, so the document's text stays untouched until the release. The free functions below turn a
 * point into a distance along the path and that distance into new text offsets.
 */
#include "tools/TextLinkTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "platform/app.h"
#include "text/composition/TextFormatter.h"
#include "text/TextHandleParts.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(LinkTextTool);
IW_REGISTER_CLASS(ChooChooTextTool);

namespace textlink_detail {

struct TextLinkToolsState : RuntimeState {
    OPtr<LinkTextTool> link;
    OPtr<ChooChooTextTool> pathText;
};

TextLinkToolsState& TheState() {
    return Runtime::Get().State<TextLinkToolsState>();
}

// Without an application no modifier counts as held, so callers see both Alt and Shift as up.
uint16_t Keys() {
    MApp* app = GetCurrentAide();
    return app ? app->GetKeyState() : 0;
}

// Whether the element or one of its ancestors is a clipping group.
bool InClipGroup(Element* e) {
    for (Element* p = e; p; p = p->GetParentElement())
        if (p->IsKindOf(classid::kClipGroup))
            return true;
    return false;
}

// The first member of a clipping group when it is a text block.
Element* ClipGroupText(Element* group) {
    if (!group || group->GetCount() <= 0)
        return nullptr;
    Element* first = group->GetElem(0);
    return first && first->IsKindOf(classid::kTextFormatter) ? first : nullptr;
}

void LoadArrow(Tool* tool) {
    OPtr<MCursor> arrow(LoadToolCursorQuietly("arrow"));
    tool->SetDefaultCursor(arrow.get());
}

}  // namespace textlink_detail

// --- LinkTextTool

Object* LinkTextTool::Init(int32_t classId) {
    auto& state = textlink_detail::TheState();
    // A second object does not initialise itself; the caller gets the shared tool back and must
    // use that.
    if (classId == classid::kLinkTextTool && state.link && state.link.get() != this)
        return state.link.get();
    Object* self = PointerTool::Init(classId);
    textlink_detail::LoadArrow(this);
    return self;
}

void LinkTextTool::TakeOverTrack(Fixed, Fixed, DocMan*, int32_t clickInfo, GrafView*) {
    // The same tool object serves one drag after another, so the elbow of the last drag must be
    // cleared here. Only a count of exactly 2 is a double click; a third click is not.
    elbow_ = kElbowNone;
    doubleClick_ = ClickCount(clickInfo) == 2;
}

void LinkTextTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    const Fixed dx = current_.x - start_.x, dy = current_.y - start_.y;
    const Fixed zone = DeadZone();
    // Coming back inside the dead zone on both axes forgets the elbow, so the user can leave again
    // in the other direction.
    if (std::abs(int64_t(dx)) < zone && std::abs(int64_t(dy)) < zone) {
        elbow_ = kElbowNone;
        return;
    }
    // The direction is fixed when the drag leaves the dead zone and then kept. Leaving with dx 10
    // and dy 4 gives a horizontal elbow at (current x, start y), which stays horizontal even if dy
    // later grows to 50. Equal distances count as vertical.
    if (elbow_ == kElbowNone)
        elbow_ = std::abs(int64_t(dx)) > std::abs(int64_t(dy)) ? kElbowHorizontal : kElbowVertical;
    elbowPoint_ = elbow_ == kElbowVertical ? FixedPoint{start_.x, current_.y} : FixedPoint{current_.x, start_.y};
    // The elbow is settled before this test because TrackEnd calls with a null env just to have it
    // decided.
    if (!env)
        return;
    env->SetColorFromLayer(ObjectCast<Element>(dragSet_.get()));
    // Both control points sit on the elbow, so the curve leaves the start along one axis and
    // arrives along the other.
    const FixedPoint curve[3] = {elbowPoint_, elbowPoint_, current_};
    env->MoveTo(start_);
    env->CurveTo(curve);
    env->StrokeKeepDash();
}

void LinkTextTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace textlink_detail;
    FlagNonTextAction();
    PointerTool::TrackEnd(doc, view);
    // A local object stops the busy indicator, so each early return below and an exception do it
    // too.
    struct StopBusy {
        ~StopBusy() { StopBusyIndicator(); }
    } stop;
    Element* source = ObjectCast<Element>(dragSet_.get());
    if (!doc || !source)
        return;
    // The drag decides its elbow as the feedback does, also when no
    // feedback was drawn (a fast drag).
    const Fixed zone = DeadZone();
    const bool left = std::abs(int64_t(current_.x - start_.x)) >= zone || std::abs(int64_t(current_.y - start_.y)) >= zone;
    // A release inside the dead zone is a click, whatever the feedback drew before: without an
    // elbow no target is looked for and no link is made.
    if (!left)
        elbow_ = kElbowNone;
    else if (elbow_ == kElbowNone)
        DrawFeedback(view, nullptr);
    Element* tested = source;
    if (source->IsKindOf(classid::kClipGroup)) {
        Element* text = ClipGroupText(source);
        if (!text)
            return;
        // The test starts at the group's parent, since the group itself would count as a clipping
        // group. A text reached through its own group may be linked unless a further clipping
        // group encloses it.
        tested = source->GetParentElement();
        source = text;
    }
    if (InClipGroup(tested)) {
        plat::beep();
        return;
    }
    Element* target = nullptr;
    if (elbow_ != kElbowNone) {
        target = doc->PickAt(3, current_.x, current_.y, false, false, false);
        if (target && target->IsGuide())
            target = nullptr;
        // A clipping group without a text block as its first member takes
        // nothing; one with it holds its text block inside a clipping group,
        // which a link may not reach (a beep, as for a block inside one).
        if (target && target->IsKindOf(classid::kClipGroup)) {
            if (!ClipGroupText(target))
                return;
            plat::beep();
            return;
        }
        if (target && InClipGroup(target)) {
            plat::beep();
            return;
        }
        // A hit on a direct child of a text block stands for the block. A member of a composite
        // path stands for the outermost composite, so the text goes to the whole shape.
        if (target)
            if (Element* parent = target->GetParentElement(); parent && parent->IsKindOf(classid::kTextFormatter))
                target = parent;
        while (target && target->GetParentElement() && target->GetParentElement()->IsKindOf(classid::kCompositePath))
            target = target->GetParentElement();
        // An element that cannot take text is treated like a drop on empty space, not as an error.
        if (target && GetTagInt(target, tag::kCanTakeText) == 0)
            target = nullptr;
    }
    // Both elements are held so that they outlive the command that works on them.
    OPtr<Element> holdSource(source);
    OPtr<Element> holdTarget(target);
    try {
        if (doubleClick_) {
            // A drop on nothing still reaches LinkTextBlocks, with a null target; a drop on the
            // source itself runs no command.
            FitTextBlockToText(doc, GetCommandName(kFitTextBlockItem), source);
        } else if (elbow_ != kElbowNone && target != source) {
            LinkTextBlocks(doc, GetCommandName(kLinkTextItem), source, target);
        }
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, GetCommandName(doubleClick_ ? kFitTextBlockItem : kLinkTextItem));
    }
}

// --- ChooChooTextTool

ChooChooTextTool::ChooChooTextTool(const ChooChooTextTool& other)
    : PointerTool(other), altUp_(other.altUp_), mode_(other.mode_) {
    // The preview element is cloned, not shared, as TrackMove writes offsets into it.
    if (other.copy_)
        copy_ = OPtr<Element>(static_cast<Element*>(other.copy_->Clone()));
}

ChooChooTextTool::~ChooChooTextTool() = default;

Object* ChooChooTextTool::Init(int32_t classId) {
    auto& state = textlink_detail::TheState();
    if (classId == classid::kChooChooTextTool && state.pathText && state.pathText.get() != this)
        return state.pathText.get();
    Object* self = PointerTool::Init(classId);
    textlink_detail::LoadArrow(this);
    return self;
}

Element* ChooChooTextTool::GetText() const {
    return ObjectCast<Element>(dragSet_.get());
}

void ChooChooTextTool::TakeOverTrack(Fixed, Fixed, DocMan*, int32_t, GrafView*) {
    Element* text = GetText();
    if (text && text->IsKindOf(classid::kClipGroup) && text->GetCount() > 0) {
        // The clip group is replaced by its first member in the drag set itself, so that TrackMove
        // and TrackEnd, which ask GetText, work on the text and not on the group.
        dragSet_ = OPtr<Object>(text->GetElem(0));
        text = GetText();
    }
    // TrackMove changes only this clone. Without a text it is null, and TrackMove and DrawFeedback
    // then skip the preview.
    copy_ = text ? OPtr<Element>(static_cast<Element*>(text->Clone())) : OPtr<Element>();
    altUp_ = true;
}

int32_t ChooChooTextTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = PointerTool::TrackMove(x, y, doc);
    const uint16_t keys = textlink_detail::Keys();
    altUp_ = (keys & kModAlt) == 0;
    const bool shift = (keys & kModShift) != 0;
    Element* text = GetText();
    if (!text || !copy_)
        return word;
    Fixed length = 0;
    const Fixed pos = PathPositionAt(text, current_, &length);
    const FlatTextPath path = FlattenTextPath(text);
    Fixed s = 0, e = 0;
    // The offsets are read from the untouched text on each move, not from the clone, so successive
    // moves do not add up.
    PathTextOffsets(text, path, &s, &e);
    Fixed ns = s, ne = e;
    if (mode_ == kPartPathTextRange) {
        // The sum is taken in 64 bits, as two large offsets could overflow a Fixed. The preview
        // uses the plain shift; the limits at the path's ends are applied by MovedPathTextSpan on
        // release.
        const Fixed shiftBy = pos - Fixed((int64_t(s) + e) >> 1);
        ns = s + shiftBy;
        ne = e + shiftBy;
    } else if (mode_ == kPartPathTextEnd) {
        if (shift)
            ns = s + (pos - e);
        ne = pos;
    } else if (mode_ == kPartPathTextStart) {
        if (shift)
            ne = e + (pos - s);
        ns = pos;
    }
    PutTagFixed(copy_.get(), pathtexttag::kStartOffset, ns);
    PutTagFixed(copy_.get(), pathtexttag::kEndOffset, ne);
    // The clone's text must be laid out again for its new offsets.
    PutTagInt(copy_.get(), tag::kRecompose, 1);
    return word;
}

void ChooChooTextTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || !copy_ || state_ == kBegun)
        return;
    // The copy's path with the text's placement, and the three handles at
    // their moved places, so the user sees where the text will run.
    TransformRecord none;
    copy_->DrawPartDrag(kPartWhole, modifiers_, none, env, false);
    for (const int32_t part : {kPartPathTextStart, kPartPathTextEnd, kPartPathTextRange}) {
        FixedPoint p{};
        if (PathTextHandlePoint(copy_.get(), part, &p))
            env->DrawHandle(5, p.x, p.y);
    }
}

void ChooChooTextTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    PointerTool::TrackEnd(doc, view);
    // The preview is finished; the command below works from the text and the release point, not
    // from the clone's offsets.
    copy_ = nullptr;
    Element* text = GetText();
    // A press released at its starting point changes nothing, so a plain click on a handle does
    // not move the text.
    if (doc && text && (current_.x != start_.x || current_.y != start_.y)) {
        OPtr<Element> hold(text);
        try {
            // Shift is read again at the release, so its state at that moment decides, not its
            // state during the last move.
            MovePathTextSpan(doc, text, mode_, PathPositionAt(text, current_),
                             (textlink_detail::Keys() & kModShift) != 0);
        } catch (const ExceptionRec& error) {
            PostError(error.code(), 0, GetCommandName(kPathTextMoveItem));
        }
    }
    StopBusyIndicator();
}

void ChooChooTextTool::TrackCleanup() {
    // Dropping the clone here as well covers a track that is cleaned up without reaching TrackEnd.
    copy_ = nullptr;
    PointerTool::TrackCleanup();
}

// --- Path positions and the span command

Fixed PathPositionOnPolyline(const FlatTextPath& path, FixedPoint local) {
    // Projects the point onto each segment and returns the distance along the path to the nearest
    // projection. For (0,0), (100,0), (100,50) and the point (110,20), the first segment gives its
    // end at distance 22.4, the second (100,20) at distance 10, so the result is 100 + 20 = 120.
    // With fewer than two points the result is 0.
    double best = 32000.0 * 65536.0;
    double result = 0, before = 0;
    for (size_t i = 0; i + 1 < path.points.size(); ++i) {
        const double ax = path.points[i].x, ay = path.points[i].y;
        const double bx = path.points[i + 1].x, by = path.points[i + 1].y;
        const double vx = bx - ax, vy = by - ay;
        const double len2 = vx * vx + vy * vy;
        // A segment of zero length takes its start point, which avoids dividing by zero. The clamp
        // keeps the projection on the segment, not on the line beyond it.
        double t = len2 > 0 ? ((local.x - ax) * vx + (local.y - ay) * vy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double nx = ax + t * vx, ny = ay + t * vy;
        const double d = std::hypot(local.x - nx, local.y - ny);
        // The strict comparison lets the earlier segment win a tie, so at the seam of a closed
        // path the result is the start, not the full length.
        if (d < best) {
            best = d;
            result = before + std::hypot(nx - ax, ny - ay);
        }
        before += path.lengths[i];
    }
    // The cap of 32767.0 keeps the rounded value within a Fixed.
    return Fixed(std::lround(std::min(result, double(0x7FFF0000))));
}

Fixed PathPositionAt(Element* text, FixedPoint point, Fixed* length, bool* closed) {
    const FlatTextPath path = FlattenTextPath(text);
    if (length)
        *length = path.total;
    if (closed)
        *closed = path.closed;
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    if (text)
        text->GetMatrix(&toPage, nullptr, true);
    FixedPoint local = point;
    // When the matrix cannot be inverted, the point is used as it came, as if already in the
    // text's space.
    if (MtxInvert(toPage, fromPage))
        local = MtxTransformPoint(fromPage, point.x, point.y);
    return PathPositionOnPolyline(path, local);
}

void MovedPathTextSpan(int16_t mode, Fixed s, Fixed e, Fixed pos, Fixed length, bool closed, bool shift,
                       Fixed* newStart, Fixed* newEnd) {
    Fixed ns = s, ne = e;
    if (mode == kPartPathTextRange) {
        const Fixed mid = Fixed((int64_t(s) + e) >> 1);
        const Fixed by = pos - mid;
        ns = s + by;
        ne = e + by;
        // On a closed path a span may cross the seam. A start of 90 and an end of 30 on a length
        // of 100 become -10 and 30: the same stretch of 40, with the start before the end.
        if (closed) {
            if (ns > ne)
                ns -= length;
        } else if (ns < 0) {
            // On an open path the far end gives up twice the overshoot. Moving 10 to 50 to a
            // middle of 10 gives -10 to 30, which becomes 0 to 10. Past the other end it works in
            // mirror image: 70 to 110 on a length of 100 becomes 90 to 100.
            ne = std::max<Fixed>(e + by + 2 * ns, 0);
            ns = 0;
        } else if (ne > length) {
            ns = std::min<Fixed>(ns + 2 * (ne - length), length);
            ne = length;
        }
    } else if (mode == kPartPathTextEnd) {
        if (shift)
            ns = std::max<Fixed>(s + (pos - e), 0);
        ne = pos;
    } else if (mode == kPartPathTextStart) {
        if (shift)
            ne = std::min<Fixed>(e + (pos - s), length);
        ns = pos;
    }
    *newStart = ns;
    *newEnd = ne;
}

void MovePathTextSpan(DocMan* doc, Element* text, int16_t mode, Fixed pos, bool shift) {
    if (!doc || !text)
        return;
    const FlatTextPath path = FlattenTextPath(text);
    // A path needs at least one segment to have positions along it.
    if (path.points.size() < 2)
        return;
    Fixed s = 0, e = 0;
    PathTextOffsets(text, path, &s, &e);
    Fixed ns = 0, ne = 0;
    MovedPathTextSpan(mode, s, e, pos, path.total, path.closed, shift, &ns, &ne);
    OPtr<AssocCmd> command(AssocCmd::Create(doc, GetCommandName(kPathTextMoveItem)));
    // A text without an end offset of its own is written even when the numbers are unchanged,
    // which makes its offsets explicit. Otherwise an unchanged span leaves the command empty.
    if (ns != s || ne != e || !HasTag(text, pathtexttag::kEndOffset)) {
        // The changes go into the command's copy, not into the text itself.
        Object* copy = command->GetCopy(text);
        PutTagFixed(copy, pathtexttag::kStartOffset, ns);
        PutTagFixed(copy, pathtexttag::kEndOffset, ne);
        PutTagInt(copy, tag::kRecompose, 1);
        // The text's place on the path has changed, so the bounds worked out before no longer
        // hold.
        if (auto* e2 = ObjectCast<Element>(copy))
            e2->InvalidateBBox();
    }
    DoCommandUnlessEmpty(doc, command.get());
}

// --- Instances

LinkTextTool* GetLinkTextTool() {
    OPtr<LinkTextTool>& slot = textlink_detail::TheState().link;
    if (!slot) {
        OPtr<LinkTextTool> tool(NewToolObject<LinkTextTool>());
        tool->Init(classid::kLinkTextTool);
        // Stored after Init, so a failure there leaves the slot empty and the next call makes a
        // new tool.
        slot = tool;
    }
    return slot.get();
}

ChooChooTextTool* GetPathTextTool() {
    OPtr<ChooChooTextTool>& slot = textlink_detail::TheState().pathText;
    if (!slot) {
        OPtr<ChooChooTextTool> tool(NewToolObject<ChooChooTextTool>());
        tool->Init(classid::kChooChooTextTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* LinkTextToolGetter() {
    return GetLinkTextTool();
}
static Tool* PathTextToolGetter() {
    return GetPathTextTool();
}

IW_REGISTER_TOOL_GETTER(classid::kLinkTextTool, LinkTextToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kChooChooTextTool, PathTextToolGetter);

}  // namespace iw
