/*
 * Turns a drag that starts in a ruler into a tool drag of the document view. The three ruler hooks
 * find the view behind the scroll view and feed it the press, the moves and the release; the view
 * in turn drives the GuideTool through the tool protocol. The tool snaps each point into current_,
 * draws its line from there, and on release runs one GuidesCmd for the page under it. The state
 * shared by the hooks names the view of the running drag: begin sets it, end clears it, and moves
 * without it are ignored.
 */
#include "tools/GuideTools.h"

#include <new>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/LockCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Win/Framework/MCursor.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "tools/OriginTool.h"
#include "Core/Props/Prefs.h"
#include "Win/View/Rulers.h"
#include "Win/View/ScrollView.h"

namespace iw {

namespace guidetools_detail {

// Kept in the Runtime. The two OPtr members hold the shared tools, while active and view are plain
// pointers that count only during a drag.
struct GuideToolState : RuntimeState {
    OPtr<GuideTool> horizontal;
    OPtr<GuideTool> vertical;
    // The drag running from a ruler: its tool and view (the view lives as
    // long as its window, which the drag runs in).
    GuideTool* active = nullptr;
    GrafView* view = nullptr;
    // A drag from the origin box runs the zero-point tool instead.
    bool origin = false;
};
GuideToolState& TheGuideToolState() {
    return Runtime::Get().State<GuideToolState>();
}

// All four edges count as inside.
bool Inside(const FixedRect& r, FixedPoint p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// Answers null when there is no scroll view, no aide, or a manager of another kind; callers
// compare or test the result.
GrafView* DocumentViewOf(IWScrollView* scrollView) {
    auto* aide = scrollView ? ObjectCast<GrafViewAide>(scrollView->GetDocumentView()) : nullptr;
    return aide ? dynamic_cast<GrafView*>(aide->GetManager()) : nullptr;
}

FixedPoint ToDocument(IWScrollView* scrollView, Fixed x, Fixed y) {
    FixedPoint p{x, y};
    // Without a document view the point comes back unconverted.
    if (MView* docView = scrollView ? scrollView->GetDocumentView() : nullptr)
        docView->ConvertPointFrom(nullptr, x, y, &p);
    return p;
}

// A press in a ruler is a press of the document view with the ruler as
// its source (1 the horizontal ruler, 2 the vertical one, 3 the origin
// corner): the view starts the ruler's tool and drives it through the tool
// protocol, its feedback following the track keys.
bool BeginFromRuler(IWScrollView* scrollView, RulerDrag which, const ClickInfo& info) {
    GuideToolState& st = TheGuideToolState();
    GrafView* view = DocumentViewOf(scrollView);
    if (!view || !view->GetDocMan())
        return false;
    const int16_t source = which == RulerDrag::kOrigin ? 3 : which == RulerDrag::kHorzGuide ? 1 : 2;
    const FixedPoint p = ToDocument(scrollView, info.where.x, info.where.y);
    view->MouseDown(p.x, p.y, info.count, source);
    // The press may start no tool, for instance when the view refuses it. The view is then
    // forgotten, so later track and end calls do nothing.
    if (!view->GetTrackingTool()) {
        st.view = nullptr;
        return false;
    }
    st.view = view;
    st.active = which == RulerDrag::kOrigin ? nullptr : ObjectCast<GuideTool>(view->GetTrackingTool());
    st.origin = which == RulerDrag::kOrigin;
    return true;
}

void TrackFromRuler(IWScrollView* scrollView, int16_t, Fixed x, Fixed y) {
    GuideToolState& st = TheGuideToolState();
    // Moves count only while the scroll view still shows the view in which the drag began.
    if (!st.view || DocumentViewOf(scrollView) != st.view)
        return;
    const FixedPoint p = ToDocument(scrollView, x, y);
    st.view->MouseMoved(p.x, p.y);
}

void EndFromRuler(IWScrollView* scrollView, FixedPoint point) {
    GuideToolState& st = TheGuideToolState();
    st.active = nullptr;
    st.origin = false;
    // The shared state is emptied before the view ends the tracking, so an exception or a nested
    // call there finds no drag left over.
    GrafView* view = std::exchange(st.view, nullptr);
    if (!view || DocumentViewOf(scrollView) != view)
        return;
    view->EndToolTracking(point, true);
}

}  // namespace guidetools_detail

GuideTool::GuideTool(bool horizontal) : horizontal_(horizontal) {}

Tool* GuideTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    TrackBegin(FixedPoint{x, y}, doc, view);
    return this;
}

// The base class goes first because it records the raw point in current_; the second call then
// replaces it with the snapped one.
int32_t GuideTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = Tool::TrackMove(x, y, doc);
    TrackMove(FixedPoint{x, y}, doc);
    return word;
}

void GuideTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    // A failed command is reported here, so that the base class still ends its track and the busy
    // indicator still stops.
    try {
        TrackEnd(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kGuideCommandItem));
    }
    Tool::TrackEnd(doc, view);
    StopBusyIndicator();
}

void GuideTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    DrawFeedback(view ? view->GetDocMan() : nullptr, env);
}

int32_t GuideTool::FeedbackFlags(DrawEnvZero*) {
    return kFeedbackScreenLayer | kFeedbackErases;
}

FixedPoint GuideTool::Snap(FixedPoint point, DocMan* doc) const {
    if (doc)
        doc->SnapPoint(&point, pixelSize_, kGuideSnapFlags);
    return point;
}

void GuideTool::TrackBegin(FixedPoint point, DocMan* doc, GrafView* view) {
    SetHoverCursor(nullptr);
    // Set before the first Snap, which passes it on to the document; zero or a negative size falls
    // back to 1.
    pixelSize_ = view ? view->GetPixelSize() : kFixedOne;
    if (pixelSize_ <= 0)
        pixelSize_ = kFixedOne;
    current_ = Snap(point, doc);
    // Taken once at the press and not refreshed while the view scrolls. It is cleared again on
    // failure, in case the call left it partly filled.
    visible_ = FixedRect{};
    if (!view || !view->GetVisibleDocRect(&visible_))
        visible_ = FixedRect{};
    entered_ = guidetools_detail::Inside(visible_, current_);
}

void GuideTool::TrackMove(FixedPoint point, DocMan* doc) {
    SetHoverCursor(nullptr);
    current_ = Snap(point, doc);
    // Once true it stays true until the next press, so leaving the view again does not reset it.
    if (!entered_)
        entered_ = guidetools_detail::Inside(visible_, current_);
}

// The drag begins in a ruler, outside the visible rectangle. Without the entered_ test the view
// could start scrolling before the pointer had reached it.
int16_t GuideTool::AutoScrollMode() {
    return entered_ && GetPrefBool("GuidesAutoscroll") ? 1 : 0;
}

void GuideTool::DrawFeedback(DocMan* doc, DrawEnvZero* env) {
    MList* pages = doc ? doc->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, current_, false) : nullptr;
    // Outside the pages the line spans the rectangle that was visible at the press.
    const FixedRect r = page ? PageGetRect(page) : visible_;
    if (horizontal_) {
        lineFrom_ = FixedPoint{r.x0, current_.y};
        lineTo_ = FixedPoint{r.x1, current_.y};
    } else {
        // On a page from 0,0 to 612,792 a vertical guide at x 100 runs from 100,792 to 100,0.
        lineFrom_ = FixedPoint{current_.x, r.y1};
        lineTo_ = FixedPoint{current_.x, r.y0};
    }
    // The line ends are already stored, so LineFrom and LineTo are current even without a drawing
    // environment.
    if (!env)
        return;
    env->MoveTo(lineFrom_);
    env->LineTo(lineTo_);
    env->StrokeKeepDash();
}

void GuideTool::TrackEnd(DocMan* doc) {
    MList* pages = doc ? doc->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, current_, false) : nullptr;
    // A release outside the pages makes no guide, which lets the user drop a drag on the
    // pasteboard.
    if (!page)
        return;
    auto* guides = ObjectCast<Element>(PageGetGuideGroup(page));
    if (!guides)
        return;
    // Index -1 asks for a new guide, and the last argument is true for a vertical one. Both
    // coordinates are passed, already snapped.
    OPtr<GuidesCmd> command(GuidesCmd::Create(doc, GetCommandName(kGuideCommandItem), guides, current_.x,
                                              current_.y, -1, !horizontal_));
    if (command)
        doc->DoCommand(command.get());
}

namespace guidetools_detail {

// The singleton of a direction, made on first use with its cursor: "vmove"
// for the horizontal guide (it moves up and down), "hmove" for the vertical
// one.
GuideTool* Singleton(OPtr<GuideTool>& slot, bool horizontal) {
    if (!slot) {
        OPtr<GuideTool> tool;
        try {
            tool = NewObject<GuideTool>(horizontal);
        } catch (const std::bad_alloc&) {
            // Turned into an ExceptionRec, the kind of exception the handlers around the guide
            // commands catch.
            throw ExceptionRec(err::kMemory);
        }
        OPtr<MCursor> cursor(LoadToolCursorQuietly(horizontal ? "vmove" : "hmove"));
        tool->SetDefaultCursor(cursor.get());
        // Filled last, so a failure above leaves the slot empty and the next call tries again.
        slot = tool;
    }
    return slot.get();
}

}  // namespace guidetools_detail

GuideTool* GetHorzGuideTool() {
    return guidetools_detail::Singleton(guidetools_detail::TheGuideToolState().horizontal, true);
}

GuideTool* GetVertGuideTool() {
    return guidetools_detail::Singleton(guidetools_detail::TheGuideToolState().vertical, false);
}

void InstallGuideTools() {
    // Starts from the hooks now in place and replaces three of them, so other members keep their
    // values.
    RulerTrackingHooks hooks = GetRulerTrackingHooks();
    hooks.begin = &guidetools_detail::BeginFromRuler;
    hooks.track = &guidetools_detail::TrackFromRuler;
    hooks.end = &guidetools_detail::EndFromRuler;
    SetRulerTrackingHooks(hooks);
}

}  // namespace iw
