#include "tools/GuideTools.h"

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

bool Inside(const FixedRect& r, FixedPoint p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

GrafView* DocumentViewOf(IWScrollView* scrollView) {
    auto* aide = scrollView ? ObjectCast<GrafViewAide>(scrollView->GetDocumentView()) : nullptr;
    return aide ? dynamic_cast<GrafView*>(aide->GetManager()) : nullptr;
}

FixedPoint ToDocument(IWScrollView* scrollView, Fixed x, Fixed y) {
    FixedPoint p{x, y};
    if (MView* docView = scrollView ? scrollView->GetDocumentView() : nullptr)
        docView->ConvertPointFrom(nullptr, x, y, &p);
    return p;
}

DrawEnvZero* FeedbackEnv(GrafView* view) {
    GrafViewAide* aide = view ? view->GetViewAide() : nullptr;
    return aide ? aide->GetDrawEnv() : nullptr;
}

void ShowFeedback(GuideTool* tool, GrafView* view) {
    DrawEnvZero* env = FeedbackEnv(view);
    if (!env)
        return;
    env->BeginDraw(true);
    try {
        if (tool)
            tool->DrawFeedback(view->GetDocMan(), env);
        else
            GetOriginTool()->DrawFeedback(env);
    } catch (...) {
        env->EndDraw();
        throw;
    }
    env->EndDraw();
}

bool ShiftDown() {
    MApp* app = GetFrameAide();
    return app && (app->GetKeyState() & kModShift);
}

bool BeginOrigin(IWScrollView* scrollView, GrafView* view, const ClickInfo& info) {
    GuideToolState& st = TheGuideToolState();
    DocMan* doc = view->GetDocMan();
    try {
        GetOriginTool()->TrackBegin(ToDocument(scrollView, info.where.x, info.where.y), info.count, doc, view);
        st.origin = true;
        st.view = view;
        ShowFeedback(nullptr, view);
    } catch (const ExceptionRec& e) {
        st.origin = false;
        st.view = nullptr;
        PostError(e.code(), 0, GetCommandName(kOriginCommandItem));
        return false;
    }
    return true;
}

// Takes the feedback drawn last off the view. An unbuffered view draws it
// inverted, so the same lines are drawn once more (call this before the
// tool moves on); a buffered view puts back what its layer held.
void EraseFeedback(GuideTool* tool, GrafView* view) {
    DrawEnvZero* env = FeedbackEnv(view);
    if (!env)
        return;
    if (auto* buffered = ObjectCast<DrawEnvDouble>(env))
        buffered->Erase();
    else
        ShowFeedback(tool, view);
}

bool BeginFromRuler(IWScrollView* scrollView, RulerTool which, const ClickInfo& info) {
    GuideToolState& st = TheGuideToolState();
    GrafView* view = DocumentViewOf(scrollView);
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (!doc)
        return false;
    if (which == RulerTool::kOrigin)
        return BeginOrigin(scrollView, view, info);
    GuideTool* tool = which == RulerTool::kHorzGuide ? GetHorzGuideTool() : GetVertGuideTool();
    try {
        tool->TrackBegin(ToDocument(scrollView, info.where.x, info.where.y), doc, view);
        st.active = tool;
        st.view = view;
        ShowFeedback(tool, view);
    } catch (const ExceptionRec& e) {
        st.active = nullptr;
        st.view = nullptr;
        PostError(e.code(), 0, nullptr);
        return false;
    }
    return true;
}

void TrackFromRuler(IWScrollView* scrollView, int16_t, Fixed x, Fixed y) {
    GuideToolState& st = TheGuideToolState();
    if (st.origin && st.view && DocumentViewOf(scrollView) == st.view) {
        try {
            EraseFeedback(nullptr, st.view);
            GetOriginTool()->TrackMove(ToDocument(scrollView, x, y), ShiftDown(), st.view->GetDocMan());
            ShowFeedback(nullptr, st.view);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
        return;
    }
    if (!st.active || !st.view || DocumentViewOf(scrollView) != st.view)
        return;
    try {
        EraseFeedback(st.active, st.view);
        st.active->TrackMove(ToDocument(scrollView, x, y), st.view->GetDocMan());
        ShowFeedback(st.active, st.view);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

void EndFromRuler(IWScrollView* scrollView, FixedPoint point) {
    GuideToolState& st = TheGuideToolState();
    GuideTool* tool = std::exchange(st.active, nullptr);
    GrafView* view = std::exchange(st.view, nullptr);
    if (std::exchange(st.origin, false)) {
        if (!view || DocumentViewOf(scrollView) != view)
            return;
        try {
            EraseFeedback(nullptr, view);
            GetOriginTool()->TrackMove(point, ShiftDown(), view->GetDocMan());
            GetOriginTool()->TrackEnd(view->GetDocMan());
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, GetCommandName(kOriginCommandItem));
        }
        return;
    }
    if (!tool || !view || DocumentViewOf(scrollView) != view)
        return;
    DocMan* doc = view->GetDocMan();
    try {
        EraseFeedback(tool, view);
        tool->TrackMove(point, doc);
        tool->TrackEnd(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kGuideCommandItem));
    }
}

}  // namespace guidetools_detail

GuideTool::GuideTool(bool horizontal) : horizontal_(horizontal) {}

FixedPoint GuideTool::Snap(FixedPoint point, DocMan* doc) const {
    if (doc)
        doc->SnapPoint(&point, pixelSize_, kGuideSnapFlags);
    return point;
}

void GuideTool::TrackBegin(FixedPoint point, DocMan* doc, GrafView* view) {
    pixelSize_ = view ? view->GetPixelSize() : kFixedOne;
    if (pixelSize_ <= 0)
        pixelSize_ = kFixedOne;
    current_ = Snap(point, doc);
    visible_ = FixedRect{};
    if (!view || !view->GetVisibleDocRect(&visible_))
        visible_ = FixedRect{};
    entered_ = guidetools_detail::Inside(visible_, current_);
}

void GuideTool::TrackMove(FixedPoint point, DocMan* doc) {
    current_ = Snap(point, doc);
    if (!entered_)
        entered_ = guidetools_detail::Inside(visible_, current_);
}

int16_t GuideTool::AutoScrollMode() const {
    return entered_ && GetPrefBool("GuidesAutoscroll") ? 1 : 0;
}

void GuideTool::DrawFeedback(DocMan* doc, DrawEnvZero* env) {
    MList* pages = doc ? doc->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, current_, false) : nullptr;
    const FixedRect r = page ? PageGetRect(page) : visible_;
    if (horizontal_) {
        lineFrom_ = FixedPoint{r.x0, current_.y};
        lineTo_ = FixedPoint{r.x1, current_.y};
    } else {
        lineFrom_ = FixedPoint{current_.x, r.y1};
        lineTo_ = FixedPoint{current_.x, r.y0};
    }
    if (!env)
        return;
    env->MoveTo(lineFrom_);
    env->LineTo(lineTo_);
    env->StrokeKeepDash();
}

void GuideTool::TrackEnd(DocMan* doc) {
    MList* pages = doc ? doc->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, current_, false) : nullptr;
    if (!page)
        return;
    auto* guides = ObjectCast<Element>(PageGetGuideGroup(page));
    if (!guides)
        return;
    OPtr<GuidesCmd> command(GuidesCmd::Create(doc, GetCommandName(kGuideCommandItem), guides, current_.x,
                                              current_.y, -1, !horizontal_));
    if (command)
        doc->DoCommand(command.get());
}

GuideTool* GetHorzGuideTool() {
    OPtr<GuideTool>& slot = guidetools_detail::TheGuideToolState().horizontal;
    if (!slot)
        slot = NewObject<GuideTool>(true);
    return slot.get();
}

GuideTool* GetVertGuideTool() {
    OPtr<GuideTool>& slot = guidetools_detail::TheGuideToolState().vertical;
    if (!slot)
        slot = NewObject<GuideTool>(false);
    return slot.get();
}

void InstallGuideTools() {
    RulerTrackingHooks hooks = GetRulerTrackingHooks();
    hooks.begin = &guidetools_detail::BeginFromRuler;
    hooks.track = &guidetools_detail::TrackFromRuler;
    hooks.end = &guidetools_detail::EndFromRuler;
    SetRulerTrackingHooks(hooks);
}

}  // namespace iw
