/*
 * Runs the trace tool from hover to finished paths. Hover, press and drag settle state_, and the
 * release acts on it: trace an area, take a region out of the selection, or convert the selection
 * through an undoable-style document command. The selection is two lists, outlines_ and paths_,
 * that are edited at the same indices. In a list a filled element opens a region and the unfilled
 * ones after it are its holes, which the search, combining and conversion functions rely on. The
 * view animates the outlines through numbered requests.
 */
#include "tools/TraceTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Command/ElementCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TrkDisp.h"
#include "tools/ToolInstances.h"
#include "tools/TraceJob.h"
#include "tools/TracePaths.h"

namespace iw {

IW_REGISTER_CLASS(TraceTool);

namespace tracetool_detail {

// Holds the one tool of the runtime; Init and GetTraceTool both go through this slot.
struct TraceToolState : RuntimeState {
    OPtr<TraceTool> tool;
};
TraceToolState& TheState() {
    return Runtime::Get().State<TraceToolState>();
}

TraceDialogHooks& Hooks() {
    static TraceDialogHooks hooks;
    return hooks;
}

// The diagonal stripe of the copy-mode animation and the exclusive-or
// patterns of the other mode.
constexpr uint8_t kStripe[8] = {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87};
constexpr uint8_t kXor1[8] = {0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44};
constexpr uint8_t kXor2[8] = {0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22};
constexpr uint8_t kXor3[8] = {0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11};
constexpr uint8_t kXor4[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};

// The outline of a path as a polygon (16 steps a curve segment).
std::vector<FixedPoint> Polygon(Path* path) {
    // The first anchor opens the outline and the last segment comes back to it, so a path of four
    // straight sides gives 5 points, the first and last alike. A path without points gives an
    // empty vector.
    std::vector<FixedPoint> out;
    const int16_t n = path ? path->GetPointCount() : 0;
    if (n == 0)
        return out;
    PathPoint first;
    path->AccessPoint(0, &first, true);
    out.push_back(first.anchor);
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p, q;
        path->AccessPoint(i, &p, true);
        // The modulo joins the last point to the first, so the outline is closed whether or not
        // the path is.
        path->AccessPoint(static_cast<int16_t>((i + 1) % n), &q, true);
        // Both handles lying on their anchors make the cubic a straight line, for which its end
        // point is enough.
        const bool straight = p.out == p.anchor && q.in == q.anchor;
        const int steps = straight ? 1 : 16;
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps, u = 1 - t;
            const double x = u * u * u * p.anchor.x + 3 * u * u * t * p.out.x + 3 * u * t * t * q.in.x +
                             t * t * t * q.anchor.x;
            const double y = u * u * u * p.anchor.y + 3 * u * u * t * p.out.y + 3 * u * t * t * q.in.y +
                             t * t * t * q.anchor.y;
            out.push_back(FixedPoint{static_cast<Fixed>(std::lround(x)), static_cast<Fixed>(std::lround(y))});
        }
    }
    return out;
}

// Counts the edges crossed to the right of the point; an odd count means inside. For a square from
// 0 to 10 and the point (5, 5), the edge at x = 10 counts and the one at x = 0 does not.
bool PolygonContains(const std::vector<FixedPoint>& poly, Fixed x, Fixed y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        // One end counts as above and the other not, so a vertex shared by two edges is not
        // counted twice. Level edges fail this first test, which also keeps the division from a
        // zero height.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// The fill tells a region from a hole. An entry that is null or no Element answers false and so
// counts as a hole.
bool HasFill(Object* item) {
    auto* e = ObjectCast<Element>(item);
    return e && e->GetAttr(PropKey(Key::kFill)) != nullptr;
}

// A null element gives the all-zero rectangle.
FixedRect BoundsOf(Element* e) {
    FixedRect r{};
    if (e)
        e->GetBBox(0, &r);
    return r;
}

void StopAnts(GrafView* view) {
    if (GrafViewAide* aide = view ? view->GetViewAide() : nullptr)
        aide->RefreshTraceFeedback(0, 2);
}

void StartAnts(GrafView* view) {
    if (GrafViewAide* aide = view ? view->GetViewAide() : nullptr)
        aide->RefreshTraceFeedback(kTraceAntsInterval, 1);
}

}  // namespace tracetool_detail

void SetTraceDialogHooksForTesting(const TraceDialogHooks& hooks) {
    tracetool_detail::Hooks() = hooks;
}

const TraceDialogHooks& GetTraceDialogHooks() {
    return tracetool_detail::Hooks();
}

TraceTool::TraceTool(const TraceTool& other)
    : Tool(other),
      outlines_(other.outlines_),
      paths_(other.paths_),
      traceCursor_(other.traceCursor_),
      addCursor_(other.addCursor_),
      convertCursor_(other.convertCursor_),
      state_(other.state_),
      click_(other.click_),
      antsVisible_(other.antsVisible_),
      antsPhase_(other.antsPhase_) {
    // The copy shares the lists and the cursors, each retained once more.
    RetainObj(traceCursor_);
    RetainObj(addCursor_);
    RetainObj(convertCursor_);
    std::copy(std::begin(other.pattern_), std::end(other.pattern_), pattern_);
}

TraceTool::~TraceTool() {
    // Each slot is emptied before its cursor is released, balancing the retain made by Init or by
    // the copy constructor.
    ReleaseObj(std::exchange(traceCursor_, nullptr));
    ReleaseObj(std::exchange(addCursor_, nullptr));
    ReleaseObj(std::exchange(convertCursor_, nullptr));
}

Object* TraceTool::Init(int32_t classId) {
    tracetool_detail::TraceToolState& state = tracetool_detail::TheState();
    // Another tool already fills the runtime's slot, so that one is answered and this object stays
    // without cursors. Callers must go on with the returned object.
    if (state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    auto load = [](MCursor** slot, const char* name) {
        // The new cursor is retained before the old one is released, so a second Init that loads
        // the same cursor does not drop its last reference.
        MCursor* c = LoadToolCursorQuietly(name);
        RetainObj(c);
        ReleaseObj(std::exchange(*slot, c));
    };
    load(&traceCursor_, "trace");
    load(&addCursor_, "traceas");
    load(&convertCursor_, "tracenow");
    SetDefaultCursor(traceCursor_);
    antsVisible_ = false;
    antsPhase_ = 0;
    return self;
}

void TraceTool::SetSelection(OPtr<List> outlines, OPtr<List> paths) {
    // Both lists are replaced together because an index in one stands for the same entry in the
    // other.
    outlines_ = std::move(outlines);
    paths_ = std::move(paths);
}

void TraceTool::ReleaseSelection() {
    outlines_ = nullptr;
    paths_ = nullptr;
}

bool TraceTool::HasSelection() const {
    // Only outlines_ is asked: while tracing inside a selection paths_ is null although a
    // selection still exists.
    return outlines_ && outlines_->Count() > 0;
}

FixedRect TraceTool::MarqueeRect() const {
    FixedRect box{};
    ConstrainDragRect(start_, start_, current_, (modifiers_ & kToolModConstrain) != 0, false, false,
                      (modifiers_ & kToolModFromCentre) != 0, &box, nullptr);
    // Puts the corners in order, so x0 <= x1 and y0 <= y1 whichever way the drag ran.
    if (box.x1 < box.x0)
        std::swap(box.x0, box.x1);
    if (box.y1 < box.y0)
        std::swap(box.y0, box.y1);
    return box;
}

Tool* TraceTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    tracetool_detail::StopAnts(view);
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, 79);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    click_ = p;
    // With the constrain modifier a press on a selection edits it. A state of ready left by Hover
    // or by the last release is kept, so the release converts; anything else starts a fresh trace.
    if (HasSelection() && (modifiers_ & kToolModConstrain))
        state_ = kTraceExtendSelection;
    else if (!(state_ == kTraceSelectionReady && HasSelection()))
        state_ = kTraceClick;
    return this;
}

int32_t TraceTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    // TrackEnd is waiting on its dialog; a move let through now could turn the state into a
    // marquee under it.
    if (dialogOpen_)
        return modifiers_;
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, pixelSize_, 79);
    const int32_t m = Tool::TrackMove(p.x, p.y, doc);
    const Fixed pick = PickTolerance();
    // Both directions must pass the tolerance: with a tolerance of 3, a drag of 50 by 2 is still a
    // click. Once set, the marquee state stays even if the pointer returns to the start.
    if (std::abs(current_.x - start_.x) > pick && std::abs(current_.y - start_.y) > pick)
        state_ = kTraceMarquee;
    return m;
}

void TraceTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env || state_ != kTraceMarquee)
        return;
    env->FrameRectDotted(MarqueeRect(), nullptr);
}

void TraceTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    // The search has to be given these, but only whether it hits matters here.
    int32_t index = 0, holes = 0;
    if (HasSelection() && (modifiers_ & kToolModConstrain)) {
        SetTrackCursor(addCursor_);
        // The state is set along with the cursor because TrackBegin reads it to decide what the
        // press means.
        state_ = kTraceExtendSelection;
    } else if (HasSelection() && FindTracedRegionAt(paths_.get(), current_.x, current_.y, &index, &holes)) {
        SetTrackCursor(convertCursor_);
        state_ = kTraceSelectionReady;
    } else {
        SetTrackCursor(traceCursor_);
        state_ = kTraceClick;
    }
}

void TraceTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display)
        return;
    if (mode == kHovering) {
        Tool::UpdateTrackDisplay(display, mode);
        return;
    }
    const FixedRect box = MarqueeRect();
    // Shows the corner on the pointer's side: from x = 100 to 40 the box is 40 to 100, so 40 is
    // shown with a width of 60.
    const Fixed x = current_.x < start_.x ? box.x0 : box.x1;
    const Fixed y = current_.y < start_.y ? box.y0 : box.y1;
    display->ShowRect(x, y, std::abs(box.x1 - box.x0), std::abs(box.y1 - box.y0));
}

void TraceTool::ShowOptions() {
    TraceOptions options = ReadTraceOptions();
    // A hook, when set, takes the place of the dialog.
    if (tracetool_detail::Hooks().options)
        tracetool_detail::Hooks().options(&options);
    else
        RunTraceOptions(&options);
    // Written back whatever the dialog answered: a cancelled dialog left
    // the record unchanged.
    WriteTraceOptions(options);
}

void TraceTool::RestartAnts(GrafView* view) {
    // Phase 0 makes the next request 4 lay down the whole stripe, which the exclusive-or steps
    // after it need as their base.
    antsPhase_ = 0;
    tracetool_detail::StartAnts(view);
}

void TraceTool::ConvertSelection(DocMan* doc) {
    List* paths = paths_.get();
    if (!paths || paths->Count() == 0)
        return;
    // Decides the whole conversion. Several regions are combined with their holes, filled black
    // where no fill is set, and united; a single region keeps its entries apart and its holes turn
    // white.
    const bool several = HasSeveralRegions(paths);
    if (several)
        CombineRegionHoles(paths);
    const bool rgb = !GetPrefBool("TraceColorMode") && GetPrefInteger("TraceColorMode") == 0;
    for (int32_t i = 0; i < paths->Count(); ++i) {
        auto* e = ObjectCast<Element>(paths->At(i));
        if (!e)
            continue;
        // An existing fill is kept; the stroke below is replaced in every case.
        if (!e->GetAttr(PropKey(Key::kFill)))
            SetTracedFill(e, rgb, several);
        SetTracedStroke(e, rgb);
    }
    if (several) {
        // Comes after the painting, since the united element copies its attributes from the first
        // entry.
        UniteRegionOutlines(paths);
        StackNestedRegions(paths, rgb);
    }
    // Without a document the entries are painted and merged but not inserted.
    if (doc) {
        OPtr<ElementCmd> command(ElementCmd::Create(doc, CommandName(kTraceCommandItem), nullptr, paths, nullptr));
        doc->DoCommand(command.get());
    }
}

// Handles a ready selection first: ask what to do, then convert it or trace inside it. Every other
// state edits or drops the selection as needed and may trace the area. A selection present
// afterwards is animated and waits for the next click.
void TraceTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    Block* block = doc ? doc->AccessBlock() : nullptr;
    bool cancelled = false;
    try {
        if (state_ == kTraceSelectionReady) {
            int16_t action = static_cast<int16_t>(GetPrefInteger("WandToolOptions"));
            // Holding the from-centre modifier skips the question and uses the stored choice.
            if (!(modifiers_ & kToolModFromCentre)) {
                dialogOpen_ = true;
                bool asked = false;
                if (tracetool_detail::Hooks().wandAction) {
                    asked = tracetool_detail::Hooks().wandAction(&action);
                    // Stored as a preference because the choice is read back from there below,
                    // whichever way the question was asked.
                    if (asked)
                        SetPrefByName("WandToolOptions", action == 1 ? "1" : "0");
                } else {
                    asked = RunWandOptions();
                }
                cancelled = !asked;
                dialogOpen_ = false;
            }
            // Choice 0 traces inside the selection. Changing the state sends control into the
            // tracing branch further down, and outlines_ survives there as the area to trace
            // within.
            if (!cancelled && GetPrefInteger("WandToolOptions") == 0) {
                paths_ = nullptr;
                CombineRegionHoles(outlines_.get());
                state_ = kTraceInsideSelection;
            }
        }
        // Tested again because the step above may have changed the state.
        if (state_ == kTraceSelectionReady) {
            // A cancelled question keeps the selection and the ready state, so the user can click
            // again.
            if (cancelled) {
                if (HasSelection())
                    RestartAnts(view);
            } else if (HasSelection()) {
                ConvertSelection(doc);
                ReleaseSelection();
                state_ = kTraceClick;
            }
        } else {
            if (state_ == kTraceExtendSelection && HasSelection()) {
                int32_t index = 0, holes = 0;
                if (FindTracedRegionAt(paths_.get(), click_.x, click_.y, &index, &holes)) {
                    // Runs from the last hole back to the region, so a removal does not shift the
                    // entries still to go: index 2 with 1 hole removes 3, then 2. Both lists lose
                    // the same entries.
                    for (int32_t k = index + holes; k >= index; --k) {
                        if (k < paths_->Count())
                            paths_->RemoveAt(k);
                        if (k < outlines_->Count())
                            outlines_->RemoveAt(k);
                    }
                    if (outlines_->Count() == 0)
                        ReleaseSelection();
                } else {
                    // The click hit no selected region, so the area is traced after all, with the
                    // present selection still in place.
                    state_ = kTraceClick;
                }
            } else if (HasSelection() && state_ != kTraceInsideSelection) {
                // A plain click or marquee starts over; tracing inside a selection still needs the
                // outlines.
                ReleaseSelection();
            }
            if (!cancelled && state_ != kTraceExtendSelection)
                TraceArea(this, doc, block, nullptr, nullptr);
            if (HasSelection()) {
                RestartAnts(view);
                // After a removal the state is left for the reset below, while a fresh selection
                // becomes ready at once.
                if (state_ != kTraceExtendSelection) {
                    SetTrackCursor(convertCursor_);
                    state_ = kTraceSelectionReady;
                }
            }
        }
        // Ready is the one state carried over to the next press.
        if (!cancelled && state_ != kTraceSelectionReady)
            state_ = kTraceClick;
    } catch (const ExceptionRec& error) {
        // Must be cleared here too, or TrackMove would ignore every later drag.
        dialogOpen_ = false;
        StopBusyIndicator();
        ReleaseSelection();
        // Running out of memory is reported under the tracer's own code with the same context;
        // other errors go on unchanged.
        if (error.code() == err::kMemory)
            Raise(kErrTraceMemory, error.context());
        throw;
    }
    dialogOpen_ = false;
    StopBusyIndicator();
}

void TraceTool::AnimateSelection(int16_t request, GrafView* view) {
    using namespace tracetool_detail;
    // Requests 3 and 4 draw a step. The others take the ants away and have nothing to do when none
    // are showing.
    if (request == 3 || request == 4) {
        antsVisible_ = true;
    } else if (request == 1 || request == 2 || request == 5 || request == 6) {
        if (!antsVisible_)
            return;
        antsVisible_ = false;
    } else {
        return;  // 10: published on the view's board by the view itself
    }
    if (!HasSelection())
        return;
    bool copyMode = true;
    if (request == 3) {
        // Each step moves the stripe by one row: in phase 1, row 0 takes kStripe[7] and row 1
        // takes kStripe[0]. The added 8 keeps the index from going negative.
        for (int r = 0; r < 8; ++r)
            pattern_[r] = kStripe[(r + 8 - antsPhase_) & 7];
        antsPhase_ = static_cast<int16_t>((antsPhase_ + 1) & 7);
    } else if (request == 4) {
        const uint8_t* p = kStripe;
        // Phase 0 copies the stripe; phases 1 to 4 and again 5 to 8 run through the four
        // exclusive-or patterns, phase 8 by way of the default case.
        switch (antsPhase_) {
            case 0:
                p = kStripe;
                break;
            case 1:
            case 5:
                p = kXor1;
                copyMode = false;
                break;
            case 2:
            case 6:
                p = kXor2;
                copyMode = false;
                break;
            case 3:
            case 7:
                p = kXor3;
                copyMode = false;
                break;
            default:
                p = kXor4;
                copyMode = false;
                break;
        }
        std::copy(p, p + 8, pattern_);
        // After 8 the count goes back to 1, not 0, because the stripe is already on the screen and
        // need not be copied again.
        antsPhase_ = static_cast<int16_t>(antsPhase_ >= 8 ? 1 : antsPhase_ + 1);
    } else if (request == 1 || request == 6) {
        // copyMode is still true here, so the empty pattern replaces the pixels whatever step they
        // show.
        std::fill(std::begin(pattern_), std::end(pattern_), uint8_t{0});
    }
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    // These two redraw the document under the ants instead of painting over them.
    if (request == 2 || request == 5) {
        FixedRect all{};
        bool any = false;
        for (int32_t i = 0; i < outlines_->Count(); ++i) {
            const FixedRect r = BoundsOf(ObjectCast<Element>(outlines_->At(i)));
            // The first rectangle is taken as it is; joining it with the zero rectangle would
            // stretch the area to the origin.
            all = any ? FixedRect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
                                  std::max(all.y1, r.y1)}
                      : r;
            any = true;
        }
        if (doc && any) {
            doc->InvalidateRect(all);
            doc->UpdateSelection(false);
        }
        if (request == 5)
            ReleaseSelection();
        return;
    }
    DrawEnvZero* env = view ? view->GetDrawEnv() : nullptr;
    if (env) {
        // Each outline goes into the port through the environment's path
        // callbacks and is stroked as a black hairline in this step's own
        // mode: the environment's framing would always invert, so the copy
        // steps would toggle the pixels of the step before instead of
        // replacing them.
        struct Walk final : OutlineSink {
            DrawEnvZero& env;
            explicit Walk(DrawEnvZero& e) : env(e) {}
            void MoveTo(Fixed x, Fixed y) override { env.MoveTo(FixedPoint{x, y}); }
            void LineTo(Fixed x, Fixed y) override { env.LineTo(FixedPoint{x, y}); }
            void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
                const FixedPoint p[3] = {{c1x, c1y}, {c2x, c2y}, {x, y}};
                env.CurveTo(p);
            }
            void ClosePath() override { env.ClosePath(); }
        } walk(*env);
        PortPush();
        PortSetPenPattern(pattern_, 1);
        for (int32_t i = 0; i < outlines_->Count(); ++i) {
            auto* path = ObjectCast<Path>(outlines_->At(i));
            if (!path)
                continue;
            // Each outline starts from an empty port path, so a stroke covers that outline alone.
            // Stroking an earlier one twice would undo its exclusive-or step.
            PortNewPath();
            path->PathForAll(nullptr, walk);
            env->StrokeStyled(0, 0, 0, copyMode, 0);
        }
        PortNewPath();
        PortPop();
    }
    // Released last, since the loop above still draws from outlines_.
    if (request == 6)
        ReleaseSelection();
}

namespace tracetool_detail {

// The view's tool, else the application's current tool (the view keeps its
// tool only while it tracks).
TraceTool* CurrentTraceTool(GrafView* view) {
    if (auto* tool = ObjectCast<TraceTool>(view->GetClickTool()))
        return tool;
    BlackBoard* board = GetAppBoard();
    Object* current = board ? board->Lookup(MNameIntern("CurrentTool")) : nullptr;
    return ObjectCast<TraceTool>(current);
}

}  // namespace tracetool_detail

bool GrafView::TraceToolIsCurrent() {
    return tracetool_detail::CurrentTraceTool(this) != nullptr;
}

void GrafView::DrawTraceFeedback(int16_t request) {
    if (TraceTool* tool = tracetool_detail::CurrentTraceTool(this))
        tool->AnimateSelection(request, this);
}

TraceTool* GetTraceTool() {
    OPtr<TraceTool>& slot = tracetool_detail::TheState().tool;
    if (!slot) {
        OPtr<TraceTool> tool(NewToolObject<TraceTool>());
        if (!tool)
            Raise(err::kMemory);
        tool->Init(classid::kTraceTool);
        // Filled only after Init has finished, so if Init throws the slot stays empty and the next
        // call tries again.
        slot = tool;
    }
    return slot.get();
}

bool RegionContainsPoint(Element* element, Fixed x, Fixed y) {
    // An element that does not cast to Path contains no point.
    auto* path = ObjectCast<Path>(element);
    if (!path)
        return false;
    const FixedRect r = tracetool_detail::BoundsOf(path);
    // The cheap bounds test spares flattening the curves for points far off.
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1)
        return false;
    const std::vector<FixedPoint> poly = tracetool_detail::Polygon(path);
    return poly.size() >= 3 && tracetool_detail::PolygonContains(poly, x, y);
}

// Answers the region's index and its number of holes. In a list of region, hole, hole, region, a
// hit on the first gives index 0 and 2 holes. Both outputs must be non-null and are left untouched
// when nothing is hit.
bool FindTracedRegionAt(List* list, Fixed x, Fixed y, int32_t* index, int32_t* holes) {
    using tracetool_detail::HasFill;
    const int32_t n = list ? list->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!HasFill(list->At(i)) || !RegionContainsPoint(ObjectCast<Element>(list->At(i)), x, y))
            continue;
        int32_t j = i + 1;
        bool inHole = false;
        // Goes through all holes even after a hit, because j must end at the next region for the
        // count.
        for (; j < n && !HasFill(list->At(j)); ++j)
            inHole = inHole || RegionContainsPoint(ObjectCast<Element>(list->At(j)), x, y);
        // A point in a hole is outside this region, but the search goes on: a later region may lie
        // within that hole.
        if (inHole)
            continue;
        *index = i;
        *holes = j - i - 1;
        return true;
    }
    return false;
}

bool HasSeveralRegions(List* list) {
    // Starts at 1 because the first entry is the first region. Region, hole, hole answers false;
    // region, hole, region answers true.
    for (int32_t i = 1; list && i < list->Count(); ++i)
        if (tracetool_detail::HasFill(list->At(i)))
            return true;
    return false;
}

void SetTracedFill(Element* path, bool rgb, bool black) {
    if (!path)
        return;
    // black chooses between a black and a white fill, while rgb chooses the colour model.
    OPtr<Object> fill = black ? NewBlackFill(!rgb) : NewWhiteFill(!rgb);
    path->SetAttr(PropKey(Key::kFill), fill.get());
}

void SetTracedStroke(Element* path, bool rgb) {
    if (!path)
        return;
    OPtr<Object> line = NewBlackLine(!rgb, kFixedOne);
    path->SetAttr(PropKey(Key::kStroke), line.get());
}

void StackNestedRegions(List* list, bool rgb) {
    const int32_t n = list ? list->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            const FixedRect a = tracetool_detail::BoundsOf(ObjectCast<Element>(list->At(i)));
            const FixedRect b = tracetool_detail::BoundsOf(ObjectCast<Element>(list->At(j)));
            // Swaps when the later bounds enclose the earlier ones, so larger shapes move to the
            // front of the list and the shapes they enclose come after them.
            if (b.x0 <= a.x0 && b.y0 <= a.y0 && b.x1 >= a.x1 && b.y1 >= a.y1) {
                // Held by OPtr so that neither element goes away while it is out of the list. The
                // later index is handled first, which leaves the earlier one valid.
                OPtr<Object> ai(list->At(i)), bj(list->At(j));
                list->RemoveAt(j);
                list->InsertAt(j, ai.get());
                list->RemoveAt(i);
                list->InsertAt(i, bj.get());
            }
        }
    for (int32_t s = 0; s < n; ++s) {
        auto* path = ObjectCast<Path>(list->At(s));
        if (!path || path->GetPointCount() == 0)
            continue;
        PathPoint mid;
        // One anchor halfway through the points stands for the whole path, which assumes that
        // outlines do not cross.
        path->AccessPoint(static_cast<int16_t>(path->GetPointCount() / 2), &mid, true);
        int containing = 0;
        for (int32_t o = 0; o < n; ++o)
            if (o != s && RegionContainsPoint(ObjectCast<Element>(list->At(o)), mid.anchor.x, mid.anchor.y))
                ++containing;
        // Odd depth is white: an outline inside one other turns white, one inside two keeps its
        // fill.
        if (containing & 1)
            SetTracedFill(path, rgb, false);
    }
}

// Rewrites the list in place so that a region and its holes become one composite: region, hole,
// hole, region turns into composite, region. A list without holes is left as it is.
void CombineRegionHoles(List* list) {
    const int32_t n = list ? list->Count() : 0;
    bool anyHole = false;
    for (int32_t i = 0; i < n; ++i)
        anyHole = anyHole || !tracetool_detail::HasFill(list->At(i));
    if (!anyHole)
        return;
    OPtr<List> out(NewList());
    for (int32_t i = 0; i < n;) {
        auto* filled = ObjectCast<Element>(list->At(i));
        int32_t j = i + 1;
        while (j < n && !tracetool_detail::HasFill(list->At(j)))
            ++j;
        // A region without holes passes through unchanged, and so does an unfilled entry that no
        // region precedes.
        if (!filled || !tracetool_detail::HasFill(filled) || j == i + 1) {
            out->Append(list->At(i));
            i = j == i + 1 ? i + 1 : i + 1;
            continue;
        }
        // The composite and its members share one attribute list (a
        // composite copies a member's changed paint onto itself and the
        // other members), so every member takes the filled path's: holes
        // without a fill would take the fill of the whole away at the next
        // paint change.
        OPtr<CompositePath> composite(NewCompositePath());
        // Read before the members move into the composite, which may change their parent.
        Object* parent = filled->GetParent();
        for (int32_t k = i; k < j; ++k)
            if (auto* member = ObjectCast<Element>(list->At(k)))
                composite->InsertElem(member, composite->GetCount());
        composite->ChildChanged(filled);
        // Inserted where the filled path would have gone: an element
        // without a parent is left out by the insertion command.
        composite->SetParent(parent);
        out->Append(composite.get());
        i = j;
    }
    // The new order is complete in out by now, so the caller's list can be emptied and refilled.
    while (list->Count() > 0)
        list->RemoveAt(list->Count() - 1);
    for (int32_t i = 0; i < out->Count(); ++i)
        list->Append(out->At(i));
}

}  // namespace iw

namespace iw {

// Lets the tool registry reach the same instance that GetTraceTool answers.
static Tool* TraceToolGetter() {
    return GetTraceTool();
}

IW_REGISTER_TOOL_GETTER(classid::kTraceTool, TraceToolGetter);

// Grows each outline by one unit, unites them and shrinks the result by the same amount.
// Neighbours 1.5 units apart overlap by 0.5 once both have grown, so they merge, and the shrinking
// brings the outer edges back. Fewer than two entries are left alone.
void UniteRegionOutlines(List* list) {
    const int32_t n = list ? list->Count() : 0;
    if (n < 2)
        return;
    auto* first = ObjectCast<Element>(list->At(0));
    if (!first)
        return;
    // The element joins the layer the regions were traced onto: the
    // insertion command puts an element into its parent, and one without
    // a parent would be left out of the document.
    Object* parent = nullptr;
    for (int32_t i = 0; i < n && !parent; ++i)
        if (auto* e = ObjectCast<Element>(list->At(i)))
            parent = e->GetParent();
    PathOpJob job;
    constexpr Fixed kGrow = kFixedOne;
    constexpr Fixed kMiter = 72089;  // 1.1, raised to the offsetter's least miter limit
    PHandle* united = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        auto* e = ObjectCast<Element>(list->At(i));
        // Overlaps within one outline are resolved before it is grown; entries that give no
        // outline are passed over.
        PHandle* outline = e ? PHandleRemoveOverlap(ElemToPHandle(e, nullptr), 0) : nullptr;
        PHandleCheckError();
        if (!outline)
            continue;
        PHandle* grown = PHandleKeepPositive(PHandleInset(outline, kGrow, kJoinMiter, kMiter, false));
        PHandleCheckError();
        if (!grown)
            continue;
        united = united ? PHandleUnion(united, grown, 0) : grown;
        PHandleCheckError();
    }
    united = PHandleRemoveOverlap(united, 0);
    PHandleCheckError();
    PHandle* shrunk = united ? PHandleKeepPositive(PHandleInset(united, -kGrow, kJoinMiter, kMiter, false)) : nullptr;
    PHandleCheckError();
    OPtr<Element> result = AdoptPHandleElems(shrunk, nullptr, true);
    // Nothing came out, so the list keeps its separate regions.
    if (!result)
        return;
    // The first entry's paint stands for the whole, which is why it had to be an Element.
    CopyElemAttrs(first, result.get());
    result->SetParent(parent);
    RetypePathPoints(result.get());
    // Emptied only once the united element is ready; it then becomes the single entry.
    while (list->Count() > 0)
        list->RemoveAt(list->Count() - 1);
    list->Append(result.get());
}

}  // namespace iw
