/*
 * Turns a press, drag and release into one cut of the selected paths, on top of the stroke capture
 * inherited from InkwrightLineTool. TrackBegin reads the preferences afresh and sets up the
 * capture, TrackMove marks the track as a drag, and TrackEnd either splits at the point or builds
 * a cutter path and cuts with it. The settings taken at the press hold until the release. One
 * shared instance lives in the runtime state and is handed out by GetKnifeTool.
 */
#include "tools/KnifeTool.h"

#include <algorithm>
#include <utility>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrackFeedback.h"
#include "tools/InkwrightTool.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(KnifeTool);

namespace knifetool_detail {

struct KnifeToolState : RuntimeState {
    OPtr<KnifeTool> tool;
};

// These defaults, the fallbacks in ReadKnifeOptions and the initial values of KnifeOptions say the
// same thing three times; a changed default has to be changed in each.
PrefDefault gFreeDrawn("KnifeIsIW", "Yes");
PrefDefault gFit("KnifeFit", "Yes");
PrefDefault gWidth("KnifeWidth", "0");
PrefDefault gClosed("KnifeIsClosed", "No");

// The fallback counts only when the preference has no value at all; a stored "No" is not
// overridden by it.
bool PrefYes(const char* name, bool fallback) {
    return GetPrefValue(name) ? GetPrefBool(name) : fallback;
}

}  // namespace knifetool_detail

KnifeOptions ReadKnifeOptions() {
    using namespace knifetool_detail;
    KnifeOptions o;
    o.freeDrawn = PrefYes("KnifeIsIW", true);
    o.tightFit = PrefYes("KnifeFit", true);
    // The clamp works on the double before the conversion to Fixed: -3 becomes 0 and 5000 becomes
    // 1000.
    o.width = DoubleToFixed(std::clamp(ReadPrefNumber("KnifeWidth", 0.0), 0.0, 1000.0));
    o.closed = PrefYes("KnifeIsClosed", false);
    return o;
}

void StoreKnifeOptions(const KnifeOptions& o) {
    SetPrefByName("KnifeIsIW", o.freeDrawn ? "Yes" : "No");
    SetPrefByName("KnifeFit", o.tightFit ? "Yes" : "No");
    SetPrefByName("KnifeWidth", PrefNumberText(FixedToDouble(o.width)));
    SetPrefByName("KnifeIsClosed", o.closed ? "Yes" : "No");
}

Object* KnifeTool::Init(int32_t classId) {
    auto& state = Runtime::Get().State<knifetool_detail::KnifeToolState>();
    // Once a shared knife exists, initialising another instance answers the shared one and leaves
    // the new one without its cursor and widths.
    if (state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> knife(LoadToolCursorQuietly("knife"));
    SetDefaultCursor(knife.get());
    variable_ = false;
    currentWidth_ = 0;
    minWidth_ = kFixedOne;
    return self;
}

Tool* KnifeTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    const KnifeOptions o = ReadKnifeOptions();
    closedCut_ = o.closed;
    freeDrawn_ = o.freeDrawn;
    // With the minimum of half a point, a stored 0.4 cuts with width 0 while 0.5 is kept.
    width_ = o.width < kKnifeMinimumWidth ? 0 : o.width;
    ReleaseHeld();
    SetCaptureOptions(false, true, width_, width_, false, 0, o.tightFit ? 5 : 3);
    currentWidth_ = width_;
    // Every track starts as a click; the first TrackMove clears this, however short the motion.
    click_ = true;
    Tool* tracker = InkwrightLineTool::TrackBegin(x, y, doc, clickInfo, view);
    SetForcedStraight(!freeDrawn_);
    return tracker;
}

int32_t KnifeTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t m = InkwrightLineTool::TrackMove(x, y, doc);
    click_ = false;
    return m;
}

int32_t KnifeTool::FeedbackFlags(DrawEnvZero* env) {
    return InkwrightLineTool::FeedbackFlags(env) | kFeedbackBracketEnd;
}

void KnifeTool::ShowOptions() {
    RunKnifeOptions();
}

void KnifeTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    MApp* app = GetCurrentAide();
    // The right button is looked at here, at the release, so it can close a cut that began as an
    // open one.
    const bool closed = closedCut_ || (app && (app->GetKeyState() & kModRightButton));
    FixedRect damage = strokeBox_;
    // Half the cut's width lies on either side of the stroke: a width of 10 grows the box by 5
    // plus one pixelSize_ on each side.
    const Fixed grow = width_ / 2 + pixelSize_;
    damage.x0 -= grow;
    damage.y0 -= grow;
    damage.x1 += grow;
    damage.y1 += grow;
    if (!doc)
        return;
    doc->InvalidateRect(damage);
    try {
        PathOpContext context = PathOpContextFor(doc, CommandName(kKnifeCommandItem));
        if (click_) {
            KnifeSplitAtPoint(context, current_.x, current_.y, PickTolerance());
        } else {
            OPtr<Element> cutter = BuildPath(doc, nullptr);
            // The last argument is true only for a closed cut of zero width. Without a cutter
            // nothing is cut and only the selection is updated.
            if (cutter)
                KnifeCut(context, cutter.get(), closed, closed && width_ == 0);
            else
                doc->UpdateSelection(false);
        }
    } catch (...) {
        // The busy indicator has to stop on the failing path too, before the exception travels on
        // to the caller.
        PHandleFreeAll();
        StopBusyIndicator();
        throw;
    }
    StopBusyIndicator();
}

KnifeTool* GetKnifeTool() {
    OPtr<KnifeTool>& slot = Runtime::Get().State<knifetool_detail::KnifeToolState>().tool;
    if (!slot) {
        OPtr<KnifeTool> tool(NewToolObject<KnifeTool>());
        tool->Init(classid::kKnifeTool);
        // The slot is filled after Init, so Init still finds it empty and sets up this very
        // instance.
        slot = tool;
    }
    return slot.get();
}

namespace knifetool_detail {
Tool* KnifeToolGetter() {
    return GetKnifeTool();
}
}  // namespace knifetool_detail

using knifetool_detail::KnifeToolGetter;
IW_REGISTER_TOOL_GETTER(classid::kKnifeTool, KnifeToolGetter);

}  // namespace iw
