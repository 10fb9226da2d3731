// The document view's pointer and key dispatch: the window's presses,
// motions, releases and keys turned into calls of the tool protocol
// (Tool.h). The view keeps its current tool (following "ActiveTool"), the
// override tool the on-screen manager substitutes, and the tracking tool
// from press to release; the seven track keys on the view's board carry the
// tracking tool during the phases they name, and the view's feedback
// drawing (GrafViewTracking.cpp) follows them.
//
// These are GrafView operations defined with the tools, because the view
// (below this folder) cannot see the Tool class.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "Core/Command/ColorBuilders.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/Rulers.h"
#include "Win/View/ToolSource.h"
#include "Win/View/TrkDisp.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "text/content/TextTags.h"
#include "tools/GuideTools.h"
#include "tools/OriginTool.h"
#include "tools/PrintAreaTool.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"

namespace iw {

namespace grafviewdispatch_detail {

// The command names of an element click on the fill side and on the
// stroke side (items of the command-name list).
constexpr int32_t kClickOnFillItem = 20;
constexpr int32_t kClickOnStrokeItem = 21;

struct DispatchState : RuntimeState {
    ClickHook clickHook = nullptr;
    bool buttonDown = false;
    bool tracking = false;
};

DispatchState& TheState() {
    return Runtime::Get().State<DispatchState>();
}

// The feedback bracket around a tool's press (and, with flag 0x20, its
// release): the view marks its feedback as open while the tool runs, and
// the bracket closes on every way out.
class FeedbackBracket {
public:
    explicit FeedbackBracket(GrafView* view) : view_(view) { view_->SetFeedbackOpen(true); }
    ~FeedbackBracket() { view_->SetFeedbackOpen(false); }
    FeedbackBracket(const FeedbackBracket&) = delete;
    FeedbackBracket& operator=(const FeedbackBracket&) = delete;

private:
    GrafView* view_;
};

Object* BoardKey(std::string_view name) {
    return MNameIntern(name);
}

bool AppFlag(std::string_view name) {
    BlackBoard* app = GetAppBoard();
    Object* value = app ? app->Lookup(MNameIntern(name)) : nullptr;
    if (!value)
        return false;
    auto* text = ObjectCast<MString>(value);
    // A key set to an object other than a text counts as set.
    return !text || MStringIsYes(text);
}

// "ToolsSetActivePage", "Yes" when not set.
bool ToolsSetActivePage() {
    return !GetPrefValue("ToolsSetActivePage") || GetPrefBool("ToolsSetActivePage");
}

uint16_t RawKeys() {
    MApp* app = GetCurrentAide();
    return app ? app->GetKeyState() : 0;
}

void Report(const ExceptionRec& e) {
    PostError(e.code(), 0, nullptr);
}

// Sets the track keys to null in the order the release uses.
void ClearTrackKeys(GrafView* view) {
    const TrackKeys& k = GetTrackKeys();
    for (Object* key : {k.setup, k.begin, k.moved, k.updateInfo, k.movedSetup, k.end, k.endSetup})
        view->SetValue(key, nullptr);
}

RulerMgr* ShownRulers(GrafView* view) {
    auto* rulers = ObjectCast<RulerMgr>(view->GetValue(MNameIntern("RulerMgr")));
    return rulers && rulers->RulersShown() ? rulers : nullptr;
}

TrkDisp* TrackDisplay(GrafView* view) {
    return ObjectCast<TrkDisp>(view->GetValue(MNameIntern("TrackDisplay")));
}

// "PickDistance" in device pixels (3 when not set).
int32_t PickDistancePixels() {
    MString* value = GetPrefValue("PickDistance");
    if (!value)
        return 3;
    const int32_t n = GetPrefInteger("PickDistance");
    return n < 0 ? 0 : n;
}

// The application's "SuperLocked" ("Yes" when not set): locked elements
// take no clicks.
bool SuperLocked() {
    return !GetPrefValue("SuperLocked") || GetPrefBool("SuperLocked");
}

}  // namespace grafviewdispatch_detail

void SetClickHook(ClickHook hook) {
    grafviewdispatch_detail::TheState().clickHook = hook;
}

ClickHook GetClickHook() {
    return grafviewdispatch_detail::TheState().clickHook;
}

bool ViewButtonDown() {
    auto* state = Runtime::Get().StateIfPresent<grafviewdispatch_detail::DispatchState>();
    return state && state->buttonDown;
}

void SetViewButtonDown(bool down) {
    grafviewdispatch_detail::TheState().buttonDown = down;
}

bool ViewToolTracking() {
    auto* state = Runtime::Get().StateIfPresent<grafviewdispatch_detail::DispatchState>();
    return state && state->tracking;
}

void SetViewToolTracking(bool on) {
    grafviewdispatch_detail::TheState().tracking = on;
}

FixedPoint SnapPointToDevicePixels(GrafView* view, FixedPoint point) {
    const Fixed z = view ? view->GetZoom() : kFixedOne;
    if (z <= 0)
        return point;
    auto snap = [z](Fixed v) {
        // The nearest multiple of 8 units is split off first so that the
        // product with the zoom stays in range.
        const Fixed b = 8 * FixedRoundWhole(v / 8);
        return b + FixedDiv(FixedRoundWhole(FixedMul(v - b, z)), z);
    };
    return FixedPoint{snap(point.x), snap(point.y)};
}

// --- Picking the tool

void GrafView::PickTool(Fixed x, Fixed y) {
    Object* t = tool_.get();
    Object* original = t;
    bool r = false;
    if (auto* manager = ObjectCast<OnscreenMgr>(GetValue(MNameIntern("OSMgr")))) {
        OPtr<OnscreenMgr> hold(manager);
        r = manager->HandleClick(&t, x, y);
    }
    if (t != original) {
        SetTool(t, r, !r);
        return;
    }
    if (tempTool_ && !r)
        SetTool(tool_.get(), false, true);
}

// --- Press, motion, release

void GrafView::MouseDown(Fixed x, Fixed y, int32_t clickInfo, int16_t source) {
    using namespace grafviewdispatch_detail;
    SetViewButtonDown(true);
    if (AppFlag("ModalTextDialog")) {
        Object* current = GetClickTool();
        if (source != 0 || !(current && current->IsKindOf(classid::kMagnifyTool))) {
            plat::beep();
            return;
        }
    }
    OPtr<Tool> tracker;
    bool open = false;
    try {
        DocMan* doc = GetDocMan();
        Tool* tool = nullptr;
        switch (source) {
        case 1: tool = GetHorzGuideTool(); break;
        case 2: tool = GetVertGuideTool(); break;
        case 3: tool = GetOriginTool(); break;
        default:
            PickTool(x, y);
            tool = ObjectCast<Tool>(GetClickTool());
            break;
        }
        if (tool) {
            OPtr<Tool> hold(tool);
            if (doc && tool->ClickSetsActivePage() && ToolsSetActivePage())
                doc->SetCurrentPageAt(FixedPoint{x, y});
            if (viewAide_)
                viewAide_->SetPressureFlag(tool->WantsPressure());
            FeedbackBracket bracket(this);
            open = true;
            const FixedPoint p = SnapPointToDevicePixels(this, FixedPoint{x, y});
            SetViewToolTracking(true);
            tracker = tool->TrackBegin(p.x, p.y, doc, clickInfo, this);
            open = false;
        }
    } catch (const ExceptionRec& e) {
        (void)open;
        tracker_.reset();
        SetViewToolTracking(false);
        Report(e);
        return;
    }
    tracker_ = tracker.get();
    const TrackKeys& k = GetTrackKeys();
    SetValue(k.setup, tracker.get());
    SetValue(k.begin, tracker.get());
}

void GrafView::MouseMoved(Fixed x, Fixed y) {
    using namespace grafviewdispatch_detail;
    try {
        DocMan* doc = GetDocMan();
        const FixedPoint p = SnapPointToDevicePixels(this, FixedPoint{x, y});
        if (auto* tracker = ObjectCast<Tool>(tracker_.get())) {
            OPtr<Tool> hold(tracker);
            const TrackKeys& k = GetTrackKeys();
            SetValue(k.movedSetup, tracker);
            tracker->TrackMove(p.x, p.y, doc);
            SetValue(k.moved, tracker);
            return;
        }
        PickTool(p.x, p.y);
        auto* tool = ObjectCast<Tool>(GetClickTool());
        if (!tool)
            return;
        OPtr<Tool> hold(tool);
        DrawEnvZero* env = tool->WantsHoverFeedback() ? GetDrawEnv() : nullptr;
        if (!env) {
            tool->Hover(p.x, p.y, doc, this, nullptr);
            return;
        }
        int32_t f = 0;
        auto* buffered = ObjectCast<DrawEnvDouble>(env);
        if (buffered) {
            f = tool->FeedbackFlags(env);
            buffered->SetLayer((f & kFeedbackScreenLayer) ? 0 : 1);
        }
        if (doc)
            env->SetColorFromLayer(ObjectCast<Element>(doc->GetValue("CurrentLayer")));
        // The environment's mode word: the high feedback bits moved down a
        // byte, and whether the feedback inverts.
        const int32_t mode = (((f >> 9) << 8) | ((f >> 1) & 1));
        env->BeginDraw(mode != 0);
        try {
            tool->Hover(p.x, p.y, doc, this, env);
        } catch (...) {
            env->EndDraw();
            throw;
        }
        env->EndDraw();
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

void GrafView::MouseMovedWithPressure(Fixed x, Fixed y, int32_t pressure) {
    using namespace grafviewdispatch_detail;
    auto* tracker = ObjectCast<Tool>(tracker_.get());
    if (!tracker)
        return;
    try {
        OPtr<Tool> hold(tracker);
        const FixedPoint p = SnapPointToDevicePixels(this, FixedPoint{x, y});
        const TrackKeys& k = GetTrackKeys();
        SetValue(k.movedSetup, tracker);
        tracker->TrackMoveWithPressure(p.x, p.y, pressure, GetDocMan());
        SetValue(k.moved, tracker);
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

void GrafView::MouseUp(Fixed x, Fixed y, bool commit) {
    using namespace grafviewdispatch_detail;
    DocMan* doc = GetDocMan();
    SetViewButtonDown(false);
    OPtr<Object> trackerObject(tracker_.get());
    auto* t = ObjectCast<Tool>(trackerObject.get());
    OPtr<Object> next;
    if (trackerObject) {
        const TrackKeys& k = GetTrackKeys();
        SetValue(k.endSetup, trackerObject.get());
        if (t && commit) {
            try {
                if (t->FeedbackFlags(GetDrawEnv()) & kFeedbackBracketEnd) {
                    FeedbackBracket bracket(this);
                    t->TrackEnd(doc, this);
                } else {
                    t->TrackEnd(doc, this);
                }
            } catch (const ExceptionRec& e) {
                // The feedback is taken off by drawing the view again.
                if (link_ && link_->IsBuffered())
                    InvalLayerRect(0, nullptr);
                else if (!UserAbortRequested())
                    InvalidateDocRects(nullptr, 0, false);
                Report(e);
            }
        }
        tracker_.reset();
        SetValue(k.end, trackerObject.get());
        try {
            if (t) {
                t->TrackCleanup();
                next = t->NextTool();
            }
        } catch (const ExceptionRec& e) {
            Report(e);
        }
        trackerObject.reset();
        ClearTrackKeys(this);
    }
    try {
        PickTool(x, y);
        ChooseAppActiveTool(next.get());
    } catch (const ExceptionRec& e) {
        SetViewToolTracking(false);
        Report(e);
        return;
    }
    SetViewToolTracking(false);
}

// --- Tracking information, hover, scrolling

void GrafView::TrackInfo(Fixed x, Fixed y) {
    using namespace grafviewdispatch_detail;
    try {
        const FixedPoint p = SnapPointToDevicePixels(this, FixedPoint{x, y});
        if (tracker_) {
            SetValue(GetTrackKeys().updateInfo, tracker_.get());
            return;
        }
        if (!IsHovering())
            return;
        PickTool(p.x, p.y);
        auto* tool = ObjectCast<Tool>(GetClickTool());
        if (!tool)
            return;
        OPtr<Tool> hold(tool);
        if (TrkDisp* display = TrackDisplay(this))
            tool->UpdateTrackDisplay(display, Tool::kHovering);
        if (RulerMgr* rulers = ShownRulers(this))
            tool->ShowRulerPosition(rulers, Tool::kHovering);
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

void GrafView::EnterHover() {
    flags_ |= kViewPointerOver;
}

void GrafView::LeaveHover() {
    using namespace grafviewdispatch_detail;
    flags_ &= ~kViewPointerOver;
    try {
        if (TrkDisp* display = TrackDisplay(this))
            display->ClearTrack();
        if (RulerMgr* rulers = ShownRulers(this))
            rulers->EraseMarks();
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

void GrafView::EraseFeedbackForScroll() {
    auto* tracker = ObjectCast<Tool>(tracker_.get());
    if (!tracker)
        return;
    if (!link_ || !link_->IsBuffered()) {
        SetValue(GetTrackKeys().movedSetup, tracker);
        return;
    }
    if (tracker->FeedbackFlags(GetDrawEnv()) & kFeedbackScreenLayer) {
        InvalLayerRect(0, nullptr);
        RestoreLayer(0);
    }
}

void GrafView::RedrawFeedbackAfterScroll() {
    if (!tracker_ || (link_ && link_->IsBuffered()))
        return;
    SetValue(GetTrackKeys().moved, tracker_.get());
}

// --- The window's calls

MRespond* GrafView::ClickWithToolKind(int16_t, FixedPoint point, int16_t, int16_t clicks) {
    MouseDown(point.x, point.y, clicks, 0);
    return nullptr;
}

bool GrafView::IsTracking() {
    return tracker_.get() != nullptr;
}

void GrafView::MoveTracker(FixedPoint point) {
    MouseMoved(point.x, point.y);
}

void GrafView::MoveTrackerWithPressure(FixedPoint point, int32_t pressure) {
    if (tracker_)
        MouseMovedWithPressure(point.x, point.y, pressure);
    else
        MouseMoved(point.x, point.y);
}

void GrafView::EndToolTracking(FixedPoint point, bool accept) {
    if (!tracker_)
        return;
    // A release away from the last motion the tool saw is that motion
    // first, so that the tool commits where the button came up.
    if (accept)
        if (auto* tool = ObjectCast<Tool>(tracker_.get())) {
            const FixedPoint p = SnapPointToDevicePixels(this, point);
            const FixedPoint last = tool->GetCurrentPoint();
            if (p.x != last.x || p.y != last.y)
                MouseMoved(point.x, point.y);
        }
    MouseUp(point.x, point.y, accept);
}

MCursor* GrafView::GetToolCursor() {
    Object* object = tracker_ ? tracker_.get() : GetClickTool();
    auto* tool = ObjectCast<Tool>(object);
    return tool ? tool->GetCursor() : nullptr;
}

void GrafView::ShowPointerPosition(FixedPoint point) {
    TrackInfo(point.x, point.y);
}

bool GrafView::ToolTakesPressure() {
    auto* tool = ObjectCast<Tool>(tracker_ ? tracker_.get() : GetClickTool());
    return tool && tool->WantsPressure();
}

int16_t GrafView::GetTrackerKind() {
    auto* tool = ObjectCast<Tool>(tracker_.get());
    return tool ? tool->AutoScrollMode() : kAutoScrollNone;
}

void GrafView::PointerEntered(FixedPoint) {
    EnterHover();
}

bool GrafView::ToolAllowsDragOut() {
    auto* tool = ObjectCast<Tool>(tracker_.get());
    return tool && tool->CanDragOut();
}

int32_t GrafView::ToolContextQuery() {
    auto* tool = ObjectCast<Tool>(GetClickTool());
    return tool && tool->HasContextMenu() ? 1 : 0;
}

int32_t GrafView::ToolContextAction(FixedPoint) {
    auto* tool = ObjectCast<Tool>(GetClickTool());
    if (!tool)
        return 0;
    try {
        OPtr<Tool> hold(tool);
        return tool->DoContextMenu();
    } catch (const ExceptionRec& e) {
        grafviewdispatch_detail::Report(e);
        return 0;
    }
}

void GrafView::ToolIdle() {
    auto* tool = ObjectCast<Tool>(GetClickTool());
    if (!tool)
        return;
    try {
        OPtr<Tool> hold(tool);
        tool->Idle();
    } catch (const ExceptionRec& e) {
        grafviewdispatch_detail::Report(e);
    }
}

// --- Keys

namespace grafviewdispatch_detail {

// Escape while the print-area tool is selected and the document has a
// print area gives the selection back to the tool used before it.
void LeavePrintAreaTool(DocMan* doc) {
    if (!doc)
        return;
    try {
        if (!doc->PrintAreaToolActive())
            return;
        FixedRect area{};
        doc->GetPrintArea(&area, true);
        if (area.x0 >= area.x1 || area.y0 >= area.y1)
            return;
        if (auto* tool = ObjectCast<PrintAreaTool>(GetSelectedTool()))
            tool->ReturnToPreviousTool(doc);
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

// Typing in the double-byte and right-to-left editions: a character the
// typing font cannot show (a double-byte character typed in a single-byte
// font, or a change of keyboard script) first switches the typing font to
// the font manager's, so that the character is inserted in a font that
// shows it. The editor is not given key 0 first: it keeps no typed
// characters back to flush (each one goes into the text at once), and its
// key 0 ends the edit of the text, after which the font would go to the
// whole block instead of the typing attributes at the caret.
void SwitchTypingFontFor(GrafView* view, DocMan* doc, int32_t key) {
    if (!doc || (!IsDoubleByteMode() && !IsRightToLeftEdition()))
        return;
    auto* typing = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    auto* font = ObjectCast<KVXFont>(GetTagObject(typing, tag::kFont));
    if (!NeedsFontSwitch(font, static_cast<uint16_t>(key)))
        return;
    view->ApplyManagerFont();
}

}  // namespace grafviewdispatch_detail

void GrafView::Key(int32_t key) {
    using namespace grafviewdispatch_detail;
    if (auto* tracker = ObjectCast<Tool>(tracker_.get())) {
        try {
            OPtr<Tool> hold(tracker);
            const TrackKeys& k = GetTrackKeys();
            SetValue(k.movedSetup, tracker);
            tracker->KeyHook(key, GetDocMan());
            SetValue(k.moved, tracker);
        } catch (const ExceptionRec& e) {
            Report(e);
        }
        return;
    }
    if (tracker_)
        return;
    if (auto* text = ObjectCast<OnscreenTextMgr>(GetValue(MNameIntern("OSMgr")))) {
        OPtr<OnscreenTextMgr> hold(text);
        try {
            SwitchTypingFontFor(this, GetDocMan(), key);
            text->TypeKey(key);
        } catch (const ExceptionRec& e) {
            Report(e);
        }
        return;
    }
    if (key == kEscapeKey)
        LeavePrintAreaTool(GetDocMan());
    ViewKey(key);
}

// --- Point queries

int16_t HitTestPartKind(GrafView* view, Fixed x, Fixed y, Element* element) {
    const uint16_t keys = grafviewdispatch_detail::RawKeys();
    const bool shift = keys & kModShift, alt = keys & kModAlt, ctrl = keys & kModCtrl;
    if (shift && ctrl)
        return 0;
    if (shift)
        return 2;
    if (alt && ctrl)
        return 8;
    if (alt)
        return 3;
    if (ctrl)
        return 4;
    if (!element)
        return 1;
    // The outermost compound path or text block holding the element.
    Element* container = element;
    for (auto* parent = ObjectCast<Element>(container->GetParent());
         parent && (parent->IsKindOf(classid::kCompositePath) || parent->IsKindOf(classid::kTextFormatter));
         parent = ObjectCast<Element>(container->GetParent()))
        container = parent;
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    const Fixed tolerance = static_cast<Fixed>(
        std::min<int64_t>(int64_t{grafviewdispatch_detail::PickDistancePixels()} * pixel, INT32_MAX));
    Object* hit = nullptr;
    return container->HitTest(x, y, tolerance, nullptr, &hit) == 3 ? 0 : 1;
}

void GrafView::ClickObjectAt(Object* kind, Fixed x, Fixed y) {
    using namespace grafviewdispatch_detail;
    if (ClickHook hook = GetClickHook()) {
        hook(this, kind, x, y);
        return;
    }
    try {
        DocMan* doc = GetDocMan();
        if (!doc)
            return;
        Element* element = nullptr;
        {
            FeedbackBracket bracket(this);
            element = doc->PickAt(3, x, y, false, false, true);
            while (element) {
                auto* parent = ObjectCast<Element>(element->GetParent());
                if (!parent || !parent->IsKindOf(classid::kCompositePath))
                    break;
                element = parent;
            }
            if (element && SuperLocked() && element->IsLocked())
                element = nullptr;
        }
        if (!element)
            return;
        const int16_t part = HitTestPartKind(this, x, y, element);
        MName* name = GetCommandName(part != 0 ? kClickOnFillItem : kClickOnStrokeItem);
        try {
            DropColorOnElement(doc, name, element, kind, x, y, part);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), e.context(), name);
        }
    } catch (const ExceptionRec& e) {
        Report(e);
    }
}

Element* GrafView::FindPartAt(Fixed x, Fixed y) {
    using namespace grafviewdispatch_detail;
    try {
        DocMan* doc = GetDocMan();
        if (!doc)
            return nullptr;
        FeedbackBracket bracket(this);
        Element* element = doc->PickAt(3, x, y, false, false, true);
        while (element) {
            auto* parent = ObjectCast<Element>(element->GetParent());
            if (!parent || !parent->IsKindOf(classid::kCompositePath))
                break;
            element = parent;
        }
        return element;
    } catch (const ExceptionRec& e) {
        Report(e);
    }
    return nullptr;
}

Object* GrafView::PaintAt(Fixed x, Fixed y) {
    using namespace grafviewdispatch_detail;
    try {
        DocMan* doc = GetDocMan();
        if (!doc)
            return nullptr;
        FeedbackBracket bracket(this);
        Element* element = doc->PickAt(2, x, y, false, false, true);
        if (!element)
            return nullptr;
        const int16_t part = HitTestPartKind(this, x, y, element);
        if (auto* parent = ObjectCast<Element>(element->GetParent()); parent && parent->IsKindOf(classid::kNewBlend))
            element = parent;
        if (auto* clip = ObjectCast<ClipGroup>(element))
            element = clip->GetClipPath();
        if (!element)
            return nullptr;
        // The element answers from its stroke for a click on its outline
        // (part kind 0), from its fill for every other part kind.
        return element->GetColorAt(x, y, part);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

}  // namespace iw
