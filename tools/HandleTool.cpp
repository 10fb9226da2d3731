/*
 * Turns a drag on a selection's transform frame into a matrix, previews it and commits it on
 * release. Hover runs the hit test and leaves the mode, handle and opposite point in members;
 * TrackBegin relies on that mode and does no hit test of its own. It fixes the element list and
 * centre for the drag, then TrackMove derives matrix_ from the press point and the current point.
 * DrawFeedback and TrackEnd both read that matrix and MovedCentre, so the preview and the command
 * agree. One shared instance lives in the runtime state, and Init sends other instances to it.
 */
#include "tools/HandleTool.h"

#include <cstdlib>
#include <utility>

#include "Core/Command/TransformBuilders.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/ToolInstances.h"
#include "tools/TransformTools.h"

namespace iw {

IW_REGISTER_CLASS(HandleTool);

namespace handletool_detail {

// The cursors in table order: the centre marker, the eight rotation arrows
// plain and with Alt, then plain and Alt for move, the two corners, the two
// sides and the two skews.
constexpr const char* kCursorNames[HandleTool::kCursorCount] = {
    "movecenterhnd",
    "rotatehnd1", "rotatehnd2", "rotatehnd3", "rotatehnd4",
    "rotatehnd5", "rotatehnd6", "rotatehnd7", "rotatehnd8",
    "optrotatehnd1", "optrotatehnd2", "optrotatehnd3", "optrotatehnd4",
    "optrotatehnd5", "optrotatehnd6", "optrotatehnd7", "optrotatehnd8",
    "movehnd", "optmovehnd", "scalehndu", "optscalehndu", "scalehndd", "optscalehndd",
    "scalehndx", "optscalehndx", "scalehndy", "optscalehndy",
    "skewhndh", "optskewhndh", "skewhndv", "optskewhndv",
};
// Index of "movehnd" in the table: one centre marker, eight plain and eight Alt arrows fill 0 to
// 16. ModeCursor holds the same positions as literals, so reordering the names means changing
// both.
constexpr int kMoveCursor = 17;

// The command name item of each mode.
constexpr int32_t kModeCommandItems[] = {9, 7, kRotateCommandItem, 7, kScaleCommandItem, kScaleCommandItem,
                                         kScaleCommandItem, kScaleCommandItem, kSkewCommandItem, kSkewCommandItem};

struct HandleToolState : RuntimeState {
    OPtr<HandleTool> tool;
};

HandleToolState& TheState() {
    return Runtime::Get().State<HandleToolState>();
}

bool Same(FixedPoint a, FixedPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Tests a square of half-width t, edges included. The differences are taken in 64 bits because two
// far apart Fixed values can overflow 32.
bool Near(Fixed x, Fixed y, Fixed a, Fixed b, Fixed t) {
    return std::abs(int64_t{x} - a) <= t && std::abs(int64_t{y} - b) <= t;
}

Fixed AngleOf(FixedPoint from, FixedPoint to) {
    return FixedVectorAngleSigned(to.x - from.x, to.y - from.y);
}

// The tool's own board goes first and the application's board is the fallback. With neither, the
// value is dropped silently.
void Publish(Tool* tool, const char* key, MString* text) {
    Object* name = MNameIntern(key);
    if (tool->GetBoard())
        tool->SetValue(name, text);
    else if (BlackBoard* board = GetAppBoard())
        board->Set(name, text);
}

void PublishPair(Tool* tool, const char* key, Fixed x, Fixed y) {
    OPtr<MString> text(FixedPointToMString(x, y));
    Publish(tool, key, text.get());
}

}  // namespace handletool_detail

// --- HandleTool

HandleTool::HandleTool(const HandleTool& other)
    : PointerTool(other),
      matrix_(other.matrix_),
      mode_(other.mode_),
      centre_(other.centre_),
      handle_(other.handle_),
      opposite_(other.opposite_),
      sx_(other.sx_),
      sy_(other.sy_),
      selectionCentreFlag_(other.selectionCentreFlag_),
      selectionCentre_(other.selectionCentre_) {
    // The array holds raw pointers and the destructor releases each of them, so a copy needs its
    // own reference to every cursor.
    for (int i = 0; i < kCursorCount; ++i) {
        cursors_[i] = other.cursors_[i];
        RetainObj(cursors_[i]);
    }
}

HandleTool::~HandleTool() {
    for (MCursor*& cursor : cursors_)
        ReleaseObj(std::exchange(cursor, nullptr));
}

// Callers must use the returned object: once a shared tool is stored, Init on another instance
// leaves that instance alone and resets the shared one instead. A filled first cursor slot marks
// the loading as done; if that cursor failed to load, the next call loads the whole set again.
Object* HandleTool::Init(int32_t classId) {
    handletool_detail::HandleToolState& state = handletool_detail::TheState();
    HandleTool* tool = this;
    if (state.tool && state.tool.get() != this) {
        tool = state.tool.get();
    } else if (!cursors_[0]) {
        for (int i = 0; i < kCursorCount; ++i) {
            MCursor* cursor = LoadToolCursorQuietly(handletool_detail::kCursorNames[i]);
            // The new cursor is retained before the old one is released, so getting the same
            // object back does not drop its last reference.
            RetainObj(cursor);
            ReleaseObj(std::exchange(cursors_[i], cursor));
        }
        PointerTool::Init(classId);
        SetDefaultCursor(cursors_[0]);
    }
    tool->mode_ = kMove;
    tool->SetTrackCursor(tool->cursors_[handletool_detail::kMoveCursor]);
    return tool;
}

// Rotation adds the octant, and 8 more with Alt: octant 3 with Alt gives 11, "optrotatehnd3". The
// other modes keep the Alt cursor right after the plain one, so a side scale in x goes from 23 to
// 24. The centre marker has no Alt form, and an unknown mode gives null.
MCursor* HandleTool::ModeCursor(int16_t mode, int16_t octant, bool alt) const {
    int index = -1;
    switch (mode) {
        case kMoveCentre: index = 0; break;
        case kRotate: index = (octant >= 1 && octant <= 8 ? octant : 1) + (alt ? 8 : 0); break;
        case kMove: index = 17; break;
        case kScaleCornerU: index = 19; break;
        case kScaleCornerD: index = 21; break;
        case kScaleSideX: index = 23; break;
        case kScaleSideY: index = 25; break;
        case kSkewHorizontal: index = 27; break;
        case kSkewVertical: index = 29; break;
        default: return nullptr;
    }
    if (alt && mode != kRotate && mode != kMoveCentre)
        ++index;
    return cursors_[index];
}

// Angles are 16.16 degrees, so 0x430000 is 67 and 0x160000 is 22. A direction of 100 degrees
// (0x640000) lies above 67 and not above 112, which gives 1. What matches no range lies beyond
// about 157 degrees on either side and falls through to 7, where the signed angle wraps.
int16_t HandleTool::RotateOctant(FixedPoint point, FixedPoint centre) {
    const Fixed a = FixedVectorAngleSigned(point.x - centre.x, point.y - centre.y);
    if (a > 0x430000 && a <= 0x700000)
        return 1;
    if (a > 0x160000 && a <= 0x430000)
        return 2;
    if (a >= -0x16FFFF && a <= 0x160000)
        return 3;
    if (a >= -0x42FFFF && a < -0x16FFFF)
        return 4;
    if (a >= -0x6FFFFF && a < -0x42FFFF)
        return 5;
    if (a >= -0x9CFFFF && a < -0x6FFFFF)
        return 6;
    if (a > 0x700000 && a <= 0x9D0000)
        return 8;
    return 7;
}

// The order of the tests decides overlaps: centre marker, corners, sides, inside, edge bands, then
// rotation for the rest. handle_ and opposite_ change only on a handle hit and keep older values
// otherwise.
int16_t HandleTool::HitTest(DocMan* doc, Fixed x, Fixed y, GrafView* view, int16_t* octant) {
    using handletool_detail::Near;
    const Fixed p = view && view->GetPixelSize() > 0 ? view->GetPixelSize() : kFixedOne;
    // The preference counts pixels and is doubled. With no preference and a pixel size of 1.0 the
    // reach is 3 * 1.0 * 2 = 6 units.
    int64_t tolerance = int64_t{GetPrefValue("SnapDistance") ? GetPrefInteger("SnapDistance") : 3} * p * 2;
    // A preference of zero or less would make the handles nearly impossible to hit, so it becomes
    // ten units.
    if (tolerance <= 0)
        tolerance = 10 * int64_t{kFixedOne};
    // The cap keeps the narrowing to Fixed in range for a large preference or pixel size.
    const Fixed t = static_cast<Fixed>(std::min<int64_t>(tolerance, INT32_MAX / 4));
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0)
        return kNothing;
    FixedPoint c{};
    doc->AccessTransformCenter(&c, true);
    FixedRect r{};
    GetTransformBounds(selection, &r);
    const Fixed m = 11 * p;
    const Fixed X0 = r.x0 - m, Y0 = r.y0 - m, X1 = r.x1 + m, Y1 = r.y1 + m;
    // Each side is halved before the sum, since adding two large coordinates first could overflow.
    const Fixed mx = X1 / 2 + X0 / 2, my = Y1 / 2 + Y0 / 2;
    const Fixed cx = r.x1 / 2 + r.x0 / 2, cy = r.y1 / 2 + r.y0 / 2;
    // Each row pairs a handle on the outer frame with a fixed point on the selection's real
    // bounds. The distance between them therefore includes the 11 pixel margin, and TrackMove's
    // scale factors are measured over it.
    const struct {
        Fixed hx, hy;
        int16_t mode;
        Fixed ox, oy;
    } handles[] = {
        {X0, Y0, kScaleCornerD, r.x1, r.y1}, {X0, Y1, kScaleCornerU, r.x1, r.y0},
        {X1, Y1, kScaleCornerD, r.x0, r.y0}, {X1, Y0, kScaleCornerU, r.x0, r.y1},
        {X0, my, kScaleSideX, r.x1, cy},     {mx, Y1, kScaleSideY, cx, r.y0},
        {X1, my, kScaleSideX, r.x0, cy},     {mx, Y0, kScaleSideY, cx, r.y1},
    };
    if (Near(x, y, c.x, c.y, t))
        return kMoveCentre;
    for (const auto& h : handles)
        if (Near(x, y, h.hx, h.hy, t)) {
            handle_ = FixedPoint{h.hx, h.hy};
            opposite_ = FixedPoint{h.ox, h.oy};
            return h.mode;
        }
    const int64_t lx = int64_t{x}, ly = int64_t{y};
    // Inside means more than t away from all four edges; the strip nearer to an edge is left for
    // the skew test below.
    if (int64_t{X0} + t < lx && lx < int64_t{X1} - t && int64_t{Y0} + t < ly && ly < int64_t{Y1} - t)
        return kMove;
    // What gets here within t of an edge is a skew band. A point near two edges at once was
    // already taken by the corner handle, which uses the same t, so the choice between the bands
    // is not ambiguous.
    if (int64_t{X0} - t <= lx && lx <= int64_t{X1} + t && int64_t{Y0} - t <= ly && ly <= int64_t{Y1} + t)
        return lx >= int64_t{X1} - t || lx <= int64_t{X0} + t ? kSkewVertical : kSkewHorizontal;
    if (octant)
        *octant = RotateOctant(FixedPoint{x, y}, c);
    return kRotate;
}

// SetMode accepts any number, so a mode outside 0 to 9 is mapped to 0 before it indexes the table.
MName* HandleTool::GetCommandName() const {
    const int16_t mode = mode_ >= 0 && mode_ <= 9 ? mode_ : 0;
    return CommandName(handletool_detail::kModeCommandItems[mode]);
}

// Must run before a press, because the mode it stores is the one TrackBegin acts on.
void HandleTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    int16_t octant = 1;
    mode_ = HitTest(doc, x, y, view, &octant);
    if (mode_ == kNothing || !doc || !doc->HasTransformHandles()) {
        SetSelectedTool(GetPointerTool());
        if (doc)
            doc->SetTransformHandles(false);
        return;
    }
    // Hovering shows the plain cursor even with Alt held; the Alt form comes from
    // ChooseTrackCursor once the drag moves.
    SetTrackCursor(ModeCursor(mode_, octant, false));
}

// Returns this when a drag starts and null when the press ends at once, after a double click or
// with nothing to act on.
Tool* HandleTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    // The point is snapped before the base class gets it, so the drag is measured from the snapped
    // position.
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, kSnapShapeTools);
    PointerTool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    clickInfo_ = static_cast<int16_t>(clickInfo);
    auto leave = [&] {
        SetSelectedTool(GetPointerTool());
        if (doc)
            doc->SetTransformHandles(false);
    };
    if (!doc || mode_ == kNothing) {
        leave();
        return nullptr;
    }
    if (ClickCount(clickInfo) >= 2) {
        // An unbuffered view shows marks and handles inverted: they come
        // off together while the mode is still on (drawing them once more),
        // and the marks come back without the handles.
        doc->SetValue("UndrawSelection", nullptr);
        leave();
        doc->SetValue("RedrawSelection", nullptr);
        return nullptr;
    }
    List* selection = doc->GetSelection();
    // Makes a scale work about the middle of the selection instead of the opposite handle. The
    // press point stands in when the selection is empty. TrackEnd clears the flag, so it holds for
    // one drag.
    if (selectionCentreFlag_ || (modifiers_ & kXformModCentreOfBounds)) {
        selectionCentreFlag_ = true;
        selectionCentre_ = start_;
        if (selection && selection->Count() > 0)
            selection->GetBoundsCenter(&selectionCentre_);
    }
    // Shift on the centre marker puts current_ at the middle of the selection. MovedCentre returns
    // current_ in this mode, so the marker goes there unless a later move sets the point again.
    if ((modifiers_ & kToolModConstrain) && mode_ == kMoveCentre && selection && selection->Count() > 0)
        selection->GetBoundsCenter(&current_);
    // The list is fixed at the press, without locked elements, and serves both the feedback and
    // the command.
    OPtr<MList> elements(NewMList(classid::kElement));
    if (selection)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* e = ObjectCast<Element>(selection->At(i)); e && !e->IsLocked())
                elements->Append(e);
    dragSet_ = OPtr<Object>(elements.get());
    doc->AccessTransformCenter(&centre_, true);
    // Starting from identity matters for moving the centre, where TrackMove leaves the matrix
    // alone and the command must not displace the elements.
    matrix_ = kIdentityMatrix;
    sx_ = sy_ = kFixedOne;
    return this;
}

// Matrices are computed from the press point rather than from the previous move, so rounding
// errors do not add up during a long drag. Where a constraint applies, current_ is overwritten
// with the constrained point, because the feedback, the display and the published values read it
// afterwards.
int32_t HandleTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    using handletool_detail::AngleOf;
    using handletool_detail::Same;
    const int32_t word = Tool::TrackMove(x, y, doc);
    const bool shift = (modifiers_ & kToolModConstrain) != 0;
    switch (mode_) {
        case kMoveCentre:
            break;
        case kRotate: {
            matrix_ = kIdentityMatrix;
            if (x == start_.x && y == start_.y)
                break;
            // Shift constrains the turn, not the direction of the pointer. The start angle is
            // taken off, the rest is snapped, and the start angle is put back. Pressed at 30
            // degrees with the pointer at 70, the turn of 40 snaps to 45 and current_ lands at 75
            // degrees, at the pointer's distance from the centre.
            if (shift) {
                const FixedPoint pt{x, y};
                const Fixed g = AngleOf(centre_, start_);
                const Fixed l = FixedVectorLength(pt.x - centre_.x, pt.y - centre_.y);
                const Fixed m = AngleOf(centre_, pt);
                const FixedPoint q{centre_.x + FixedMul(l, FixedCos(m - g)), centre_.y + FixedMul(l, FixedSin(m - g))};
                FixedPoint snapped = q;
                ConstrainTo45(centre_, q, &snapped);
                const Fixed g2 = g + AngleOf(centre_, snapped);
                current_ = FixedPoint{centre_.x + FixedMul(l, FixedCos(g2)), centre_.y + FixedMul(l, FixedSin(g2))};
            }
            Fixed theta = AngleOf(centre_, current_);
            // A press exactly on the centre has no starting direction, so the pointer's own angle
            // is then the rotation. The difference may leave the range of one turn: from 170 to
            // -170 gives -340, which is the same rotation as 20.
            if (!Same(centre_, start_))
                theta -= AngleOf(centre_, start_);
            FixedMatrix r;
            MtxSetRotate(r, theta);
            matrix_ = MatrixAboutCentre(r, centre_);
            break;
        }
        case kMove: {
            if (shift)
                current_ = ConstrainPoint(start_, current_);
            // Pressed at (10, 20) and now at (15, 18), the selection moves by (5, -2).
            MtxSetTranslate(matrix_, current_.x - start_.x, current_.y - start_.y);
            break;
        }
        case kScaleCornerU:
        case kScaleCornerD:
        case kScaleSideX:
        case kScaleSideY: {
            if (x == start_.x && y == start_.y)
                break;
            const bool corner = mode_ == kScaleCornerU || mode_ == kScaleCornerD;
            FixedPoint q{x, y};
            if (shift && corner)
                q = ConstrainPoint(handle_, q);
            // A side handle works on one axis. With the other coordinate pinned to the handle,
            // numerator and denominator below are equal and that factor is exactly 1, even if the
            // two middles differ by a rounding step.
            if (mode_ == kScaleSideX)
                q.y = handle_.y;
            if (mode_ == kScaleSideY)
                q.x = handle_.x;
            current_ = q;
            // For bounds from 0 to 100 at pixel size 1.0, the right handle is at 111 and the fixed
            // side at 0. Dragging to 222 gives 2.0, and dragging to -111 gives -1.0, a mirror
            // image. Without the equality test, a handle level with its fixed point would divide
            // by zero.
            sx_ = handle_.x == opposite_.x ? kFixedOne : FixedDiv(q.x - opposite_.x, handle_.x - opposite_.x);
            sy_ = handle_.y == opposite_.y ? kFixedOne : FixedDiv(q.y - opposite_.y, handle_.y - opposite_.y);
            // Shift keeps the proportions by taking the factor of smaller size together with its
            // sign: 1.5 and -1.2 become -1.2 twice.
            if (shift && corner) {
                if (std::abs(int64_t{sx_}) <= std::abs(int64_t{sy_}))
                    sy_ = sx_;
                else
                    sx_ = sy_;
            }
            sx_ = KeepScaleFactor(sx_);
            sy_ = KeepScaleFactor(sy_);
            FixedMatrix s;
            MtxSetScale(s, sx_, sy_);
            matrix_ = MatrixAboutCentre(s, selectionCentreFlag_ ? selectionCentre_ : opposite_);
            break;
        }
        case kSkewHorizontal:
        case kSkewVertical: {
            if (x == start_.x && y == start_.y)
                break;
            // The axis with the larger movement wins; on a tie the horizontal movement is kept.
            if (shift) {
                if (std::abs(int64_t{x} - start_.x) < std::abs(int64_t{y} - start_.y))
                    current_ = FixedPoint{start_.x, y};
                else
                    current_ = FixedPoint{x, start_.y};
            }
            // Both bands use both components of the drag, so a slanted drag skews in both
            // directions unless Shift is held.
            FixedPoint d{current_.x - start_.x, current_.y - start_.y};
            // When zoomed in, the drag is counted in pixels so that the skew follows the hand. A
            // drag of 10 units at pixel size 0.5 counts as 20, and with 100 standing for a skew of
            // 1.0 this gives 0.2.
            if (pixelSize_ > 0 && pixelSize_ < kFixedOne) {
                d.x = FixedDiv(d.x, pixelSize_);
                d.y = FixedDiv(d.y, pixelSize_);
            }
            FixedMatrix k;
            MtxSetSkew(k, FixedDiv(d.x, 100 * kFixedOne), FixedDiv(d.y, 100 * kFixedOne));
            matrix_ = MatrixAboutCentre(k, centre_);
            break;
        }
        default:
            break;
    }
    // Comes after the switch because the rotation arrow depends on the constrained current_.
    ChooseTrackCursor();
    return word;
}

void HandleTool::ChooseTrackCursor() {
    if (mode_ == kMoveCentre || mode_ == kNothing)
        return;
    const bool alt = (modifiers_ & kToolModFromCentre) != 0;
    SetTrackCursor(ModeCursor(mode_, RotateOctant(current_, centre_), alt));
}

// Reads centre_ as it was at the press. Rotation and skew are built about that point and leave it
// in place apart from rounding, while a scale carries it along: a factor of 2 about x = 0 takes a
// centre at 50 to 100.
FixedPoint HandleTool::MovedCentre() const {
    switch (mode_) {
        case kMoveCentre:
            return current_;
        case kMove: {
            const FixedPoint to = (modifiers_ & kToolModConstrain) ? ConstrainPoint(start_, current_) : current_;
            return FixedPoint{centre_.x + (to.x - start_.x), centre_.y + (to.y - start_.y)};
        }
        default:
            return MtxTransformPoint(matrix_, centre_.x, centre_.y);
    }
}

void HandleTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    // Eight unused positions: the call needs an array, but the flag asks for the centre marker
    // alone.
    const FixedPoint none[8] = {};
    if (mode_ == kMoveCentre) {
        env->DrawHandles(none, current_, kHandlesCentre);
        return;
    }
    auto* elements = ObjectCast<MList>(dragSet_.get());
    if (!elements || elements->Count() == 0)
        return;
    env->DrawHandles(none, MovedCentre(), kHandlesCentre);
    TransformRecord record;
    record.matrix = matrix_;
    // The Shift bit is removed because the constraint is already in the matrix; TrackEnd does the
    // same for the command.
    const int32_t w = modifiers_ & ~kToolModConstrain;
    for (int32_t i = elements->Count() - 1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(elements->At(i)))
            e->DrawPartDrag(kPartWholeSelection, w, record, env, true);
}

void HandleTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // The angle shown is the direction from the centre to the pointer, while PublishValues writes
    // the difference from the press. Pressed at 30 degrees and now at 75, the display says 75 and
    // the published value is 45.
    if (mode_ == kRotate)
        display->ShowPointAngle(centre_.x, centre_.y, handletool_detail::AngleOf(centre_, current_));
    else
        display->ShowDragVector(current_.x, current_.y, start_.x, start_.y);
}

// Called after TrackEnd has stored the new centre, so "XformCenter" is where the centre ended up.
// It is published in every mode.
void HandleTool::PublishValues() {
    using namespace handletool_detail;
    switch (mode_) {
        case kRotate: {
            OPtr<MString> text(FixedToMString(AngleOf(centre_, current_) - AngleOf(centre_, start_)));
            Publish(this, "XformRotate", text.get());
            break;
        }
        case kMove:
            PublishPair(this, "XformMove", current_.x - start_.x, current_.y - start_.y);
            break;
        case kScaleCornerU:
        case kScaleCornerD:
        case kScaleSideX:
        case kScaleSideY:
            PublishPair(this, "XformScale", sx_, sy_);
            break;
        case kSkewHorizontal:
        case kSkewVertical:
            PublishPair(this, "XformSkew", FixedDiv(current_.x - start_.x, 100 * kFixedOne),
                        FixedDiv(current_.y - start_.y, 100 * kFixedOne));
            break;
        default:
            break;
    }
    PublishPair(this, "XformCenter", centre_.x, centre_.y);
}

void HandleTool::TrackEnd(DocMan* doc, GrafView* view) {
    PointerTool::TrackEnd(doc, view);
    TransformRecord record;
    record.matrix = matrix_;
    record.options = TransformPreferenceBits();
    const FixedPoint before = centre_;
    // Computed once, before centre_ is overwritten. MovedCentre starts from centre_, so calling it
    // again after the assignment would apply the move twice.
    const FixedPoint after = MovedCentre();
    centre_ = after;
    auto* elements = ObjectCast<MList>(dragSet_.get());
    if (doc && elements && elements->Count() > 0) {
        const int32_t w = modifiers_ & ~kToolModConstrain;
        // A press that did not move commits no command, but its values are still published below.
        if (!handletool_detail::Same(current_, start_)) {
            // Alt is read from the modifiers at the release, so pressing or letting go of it
            // during the drag changes the outcome.
            if (w & kToolModFromCentre) {
                DuplicateTransformSelection(doc, GetCommandName(), record, &before, &after, true);
            } else {
                TransformOptions options;
                options.mode = kPartWholeSelection;
                options.flags = w;
                TransformOrRepeat(doc, GetCommandName(), elements, record, options, &before, &after, 0);
            }
        }
    }
    PublishValues();
    selectionCentreFlag_ = false;
}

// The slot is filled after Init succeeds. Until then it is empty, which lets Init set up the new
// object instead of redirecting to a stored one, and after a failure the next call starts afresh.
HandleTool* GetHandleToolInstance() {
    OPtr<HandleTool>& slot = handletool_detail::TheState().tool;
    if (!slot) {
        OPtr<HandleTool> tool(NewToolObject<HandleTool>());
        try {
            tool->Init(classid::kHandleTool);
        } catch (const ExceptionRec& e) {
            throw ExceptionRec(e.code(), e.context());
        }
        slot = tool;
    }
    return slot.get();
}

static Tool* HandleToolGetter() {
    return GetHandleToolInstance();
}

IW_REGISTER_TOOL_GETTER(classid::kHandleTool, HandleToolGetter);

}  // namespace iw
