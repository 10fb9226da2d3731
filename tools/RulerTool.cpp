/*
 * Edits tab stops and paragraph indents by dragging or double-clicking markers on the text ruler
 * of a view. TrackBegin finds the shown ruler and records which marker or tab well was pressed,
 * TrackMove decides whether the pointer has really moved, and DrawFeedback shows a guide line at
 * the pending position. The document changes at the release, when TrackEnd works out the old and
 * new positions and hands them to RunTabCommand, which applies them as paragraph attributes.
 * Points arrive in document coordinates and go through the inverse ruler matrix before any hit
 * test or position lookup.
 */
#include "tools/RulerTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/composition/TextFormatter.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(RulerTool);

namespace rulertool_detail {

// dialog stays null until SetTabDialogRunner installs a runner; TrackEnd checks it, so without one
// a double-click opens nothing and changes nothing.
struct RulerToolState : RuntimeState {
    OPtr<RulerTool> tool;
    TabDialogRunner dialog = nullptr;
};

RulerToolState& TheState() {
    return Runtime::Get().State<RulerToolState>();
}

// Null when there is no presenter, when its element is not a text formatter or when the formatter
// has no text.
TString* TextOf(RulerPresenter* presenter) {
    TextFormatter* f = presenter ? AsTextFormatter(presenter->GetElement()) : nullptr;
    return f ? f->GetText() : nullptr;
}

Fixed RowWidthOf(RulerPresenter* presenter) {
    TextFormatter* f = presenter ? AsTextFormatter(presenter->GetElement()) : nullptr;
    return f ? GetTagFixed(f, tag::kRowWidth) : 0;
}

// Looks up the text manager stored in the view under "OSMgr" and answers its ruler only while that
// is shown. A hidden ruler counts as none, so TrackBegin then starts no marker track.
RulerPresenter* PresenterOf(GrafView* view) {
    auto* mgr = view ? ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))) : nullptr;
    RulerPresenter* presenter = mgr ? mgr->GetRuler() : nullptr;
    return presenter && presenter->IsShown() ? presenter : nullptr;
}

}  // namespace rulertool_detail

namespace rtd = rulertool_detail;

void SetTabDialogRunner(TabDialogRunner runner) {
    rtd::TheState().dialog = runner;
}

// Kinds 0 to 4 are tab stops, 6 the first-line indent, 9 the left indent and 8 the right indent;
// other kinds do nothing. A tab edit needs both kinds in the tab range, so an indent cannot become
// a tab or a tab an indent. The mask tells which field of the values is filled: 1 first line, 2
// left, 4 right, 8 tabs.
void RunTabCommand(DocMan* doc, TString* text, int16_t oldKind, Fixed oldPosition, Fixed newPosition,
                   int16_t newKind, int32_t third, Fixed rowWidth) {
    (void)third;
    if (!doc || !text)
        return;
    bool mixed = false;
    OPtr<VDict> settings(text->GetRulerParagraphTags(&mixed));
    RulerEditValues values;
    // Declared outside the branches because values.tabs is set from its raw pointer; the table
    // must live until ApplyParagraphAttrs has run.
    OPtr<TabTable> tabs;
    if (newKind >= 0 && newKind <= 4 && oldKind >= 0 && oldKind <= 4) {
        // The edit works on a clone, or on a new table when the paragraphs have none, so the table
        // in use is not altered outside the command.
        auto* current = ObjectCast<TabTable>(GetTagObject(settings.get(), tag::kTabTable));
        tabs = current ? OPtr<TabTable>(static_cast<TabTable*>(current->Clone()))
                       : OPtr<TabTable>(NewObject<TabTable>());
        const auto before = tabs->Stops();
        tabs->MoveTab(newKind, oldPosition, newPosition);
        // When an existing table comes out with the same stops, no command is run.
        if (tabs->Stops() == before && current)
            return;
        values.mask = 8;
        values.tabs = tabs.get();
    } else if (newKind == 6 || newKind == 9 || newKind == 8) {
        // An indent needs a real position, so a marker dropped where the ruler gives none keeps
        // its old value. The tab branch has no such check and passes the missing position on to
        // MoveTab.
        if (newPosition == kRulerNoPosition)
            return;
        const Fixed left = GetTagFixed(settings.get(), tag::kLeftIndent);
        if (newKind == 9) {
            values.mask = 2;
            values.leftIndent = newPosition;
        } else if (newKind == 6) {
            // The first-line indent is kept from the left indent.
            values.mask = 1;
            // With a left indent of 36, a marker dropped at 54 stores 18 and one dropped at 20
            // stores -16.
            values.firstIndent = newPosition - left;
        } else {
            values.mask = 4;
            // The right indent counts inwards from the row's end: in a row 300 wide, a marker at
            // 280 stores 20.
            values.rightIndent = rowWidth - newPosition;
        }
    } else {
        return;
    }
    ApplyParagraphAttrs(doc, GetCommandName(kTabCommandItem), text, values);
}

// --- Geometry

bool RulerTool::RulerPoint(RulerPresenter* presenter, FixedPoint point, FixedPoint* ruler) {
    // Fails without a presenter or when the ruler matrix has no inverse; *ruler is then left
    // untouched, so callers must test the result.
    FixedMatrix inverse = kIdentityMatrix;
    if (!presenter || !MtxInvert(presenter->GetRulerMatrix(), inverse))
        return false;
    *ruler = MtxTransformPoint(inverse, point.x, point.y);
    return true;
}

// The position depends on the kind of marker as well as on the point, so the kind being dragged
// must be passed.
Fixed RulerTool::ValueAt(RulerPresenter* presenter, int16_t kind, FixedPoint point) {
    FixedPoint r{};
    if (!RulerPoint(presenter, point, &r))
        return kRulerNoPosition;
    return presenter->DropPosition(kind, r.x, r.y);
}

bool RulerTool::HitMarker(RulerPresenter* presenter, FixedPoint point, int16_t* kind, Fixed* position) {
    FixedPoint r{};
    if (!RulerPoint(presenter, point, &r))
        return false;
    // The wells are tested first and need no text. They report no position, which is how TrackEnd
    // tells a new tab from an existing one.
    if (const int32_t well = RulerPresenter::HitTabWell(r.x, r.y); well >= 0) {
        *kind = static_cast<int16_t>(well);
        *position = kRulerNoPosition;
        return true;
    }
    TString* text = rtd::TextOf(presenter);
    if (!text)
        return false;
    bool mixed = false;
    OPtr<VDict> settings(text->GetRulerParagraphTags(&mixed));
    TextFormatter* f = AsTextFormatter(presenter->GetElement());
    const Fixed width = GetTagFixed(f, tag::kRowWidth);
    int32_t k = 0;
    Fixed q = 0, dx = 0, dy = 0;
    // Works on the current paragraph settings, fetched anew for each call, so a hit at the release
    // reflects the text as it is then.
    if (!RulerPresenter::HitTestMarkers(settings.get(), r.x, r.y, presenter->GetPixelScale(), width, &k, &q, &dx,
                                        &dy))
        return false;
    *kind = static_cast<int16_t>(k == 7 ? 9 : k);
    *position = q;
    return true;
}

// --- The tool

RulerTool::~RulerTool() {
    ReleaseObj(presenter_);
}

Object* RulerTool::Init(int32_t classId) {
    rtd::RulerToolState& state = rtd::TheState();
    if (classId == classid::kRulerTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> arrow(LoadToolCursorQuietly("arrow"));
    SetDefaultCursor(arrow.get());
    return self;
}

Tool* RulerTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    // Gives up a presenter still held from a track that did not reach TrackEnd, before the field
    // is overwritten.
    ReleaseObj(presenter_);
    presenter_ = rtd::PresenterOf(view);
    if (!presenter_)
        return this;
    RetainObj(presenter_);
    // The state of the last track is cleared before the hit test, since a press beside the markers
    // writes neither part_ nor grabbed_ and must leave them at "none".
    part_ = kRulerNoPart;
    grabbed_ = kRulerNoPosition;
    changed_ = false;
    moved_ = false;
    drewLine_ = false;
    clicks_ = ClickCount(clickInfo);
    view_ = view;
    int16_t kind = 0;
    Fixed position = 0;
    if (HitMarker(presenter_, FixedPoint{x, y}, &kind, &position)) {
        part_ = kind;
        grabbed_ = position;
    }
    return this;
}

int32_t RulerTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    // Once set, moved_ stays set for the track, so dragging away and back still counts as a move.
    // The limit is half the snap distance in pixels: with a pixel size of 1 and a snap distance of
    // 4 it is 2, so a motion of 3 passes (9 > 4) and one of exactly 2 does not.
    if (!moved_) {
        const double half = FixedToDouble(pixelSize_) * snapDistance_ / 2;
        const double dx = FixedToDouble(current_.x) - FixedToDouble(start_.x);
        const double dy = FixedToDouble(current_.y) - FixedToDouble(start_.y);
        if (half * half < dx * dx + dy * dy)
            moved_ = true;
    }
    const int32_t word = Tool::TrackMove(x, y, doc);
    // Tested again because the base call has taken in the new point; the first test saw the points
    // of the previous move.
    if (!moved_) {
        const double half = FixedToDouble(pixelSize_) * snapDistance_ / 2;
        const double dx = FixedToDouble(current_.x) - FixedToDouble(start_.x);
        const double dy = FixedToDouble(current_.y) - FixedToDouble(start_.y);
        moved_ = half * half < dx * dx + dy * dy;
    }
    return word;
}

void RulerTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    drewLine_ = false;
    if (!presenter_ || part_ == kRulerNoPart || !env)
        return;
    if (!GetPrefBool("TrackTabMovement") || current_.x == start_.x)
        return;
    // A vertical line through the text at the marker's position, long
    // enough to cross the visible area.
    const Fixed value = ValueAt(presenter_, part_, current_);
    if (value == kRulerNoPosition)
        return;
    FixedPoint top{}, bottom{};
    const FixedMatrix& m = presenter_->GetRulerMatrix();
    // The value is in text units, while the ruler matrix expects scaled ones.
    const Fixed rx = FixedMul(value, presenter_->GetPixelScale());
    top = MtxTransformPoint(m, rx, -14 * kFixedOne);
    bottom = MtxTransformPoint(m, rx, 26 * kFixedOne);
    FixedRect visible{};
    if (GrafView* v = view ? view : view_; v && v->GetVisibleDocRect(&visible)) {
        // Stretched across the visible area along the ruler's vertical.
        const double vx = FixedToDouble(bottom.x) - FixedToDouble(top.x);
        const double vy = FixedToDouble(bottom.y) - FixedToDouble(top.y);
        // The lower bound keeps the division below defined when both ends fall on the same point.
        const double len = std::max(1e-9, std::hypot(vx, vy));
        // The diagonal is the longest distance within the visible area, so a line of that length
        // covers it in whatever direction the ruler is turned. A visible area of 300 by 400 gives
        // 500.
        const double reach = std::hypot(FixedToDouble(visible.x1) - FixedToDouble(visible.x0),
                                        FixedToDouble(visible.y1) - FixedToDouble(visible.y0));
        bottom = FixedPoint{DoubleToFixed(FixedToDouble(top.x) + vx / len * reach),
                            DoubleToFixed(FixedToDouble(top.y) + vy / len * reach)};
    }
    env->DrawLine(top.x, top.y, bottom.x, bottom.y, false);
    drewLine_ = true;
}

void RulerTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    // The local pointer keeps the presenter for the rest of the method, so the fields can be
    // cleared here, ahead of all the early returns and whatever the commands do.
    OPtr<RulerPresenter> presenter(presenter_);
    ReleaseObj(presenter_);
    presenter_ = nullptr;
    view_ = nullptr;
    if (!presenter || !doc)
        return;
    TString* text = rtd::TextOf(presenter.get());
    const bool alt = (modifiers_ & kToolModFromCentre) != 0;
    TabDialogRunner dialog = rtd::TheState().dialog;
    try {
        if (part_ == kRulerNoPart) {
            if (clicks_ >= 2) {
                int16_t kind = 0;
                // The dialog starts from the released position as a tab of kind 0 and may change
                // both. The command gets no old position, which marks the tab as new.
                Fixed position = ValueAt(presenter.get(), 0, current_);
                int32_t third = 0xFFFF;
                if (dialog && dialog(&kind, &position, &third)) {
                    RunTabCommand(doc, text, kind, kRulerNoPosition, position, kind, third);
                    changed_ = true;
                }
            } else if (alt) {
                RunTabCommand(doc, text, 0, kRulerNoPosition, kRulerNoPosition, 0, 0xFFFF);
            }
            return;
        }
        if (clicks_ < 2) {
            Fixed grabbed = grabbed_;
            Fixed position = ValueAt(presenter.get(), part_, current_);
            // Also covers a tab taken from a well and let go where the ruler has no position: both
            // values are then "none" and nothing is added.
            if (position == grabbed && !alt)
                return;
            // A new tab dropped on an existing stop takes that stop's position as both old and
            // new, so the command addresses the stop already there instead of a second one close
            // beside it.
            if (grabbed == kRulerNoPosition && part_ <= 4) {
                int16_t kind = 0;
                Fixed at = 0;
                if (HitMarker(presenter.get(), current_, &kind, &at) && kind <= 4 && at != kRulerNoPosition)
                    grabbed = position = at;
            }
            // With Alt the marker keeps its grabbed position however far it was dragged, and
            // setting moved_ lets the command run even for a plain click.
            if (alt) {
                moved_ = true;
                position = grabbed;
            }
            const int32_t third = grabbed == kRulerNoPosition ? 0xFFFF : 0;
            // A still click can give a position slightly off the marker's own, because the press
            // need not hit its exact place; moved_ keeps such a click from shifting the marker.
            if (moved_)
                RunTabCommand(doc, text, part_, grabbed, position, part_, third, rtd::RowWidthOf(presenter.get()));
            changed_ = true;
            return;
        }
        // On a double-click the dialog edits copies, so the command still has the old kind and
        // position to find the marker by. A well has no position, so the dialog then starts at 0.
        int16_t kind = part_;
        Fixed position = grabbed_ == kRulerNoPosition ? 0 : grabbed_;
        int32_t third = 0;
        if (dialog && dialog(&kind, &position, &third)) {
            RunTabCommand(doc, text, part_, grabbed_, position, kind, third, rtd::RowWidthOf(presenter.get()));
            changed_ = true;
        }
    } catch (const ExceptionRec& e) {
        // A failed command is reported under the tab command's name and goes no further, so the
        // release ends normally.
        PostError(e.code(), 0, GetCommandName(kTabCommandItem));
    }
}

RulerTool* GetRulerTool() {
    OPtr<RulerTool>& slot = rtd::TheState().tool;
    if (!slot) {
        // Stored only after Init, which would otherwise find a filled slot; if Init throws, the
        // slot stays empty and the next call tries again.
        OPtr<RulerTool> tool(NewToolObject<RulerTool>());
        tool->Init(classid::kRulerTool);
        slot = tool;
    }
    return slot.get();
}

namespace {

Tool* RulerToolGetter() {
    return GetRulerTool();
}

}  // namespace

IW_REGISTER_TOOL_GETTER(classid::kRulerTool, RulerToolGetter);

}  // namespace iw
