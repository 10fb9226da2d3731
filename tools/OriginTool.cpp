/*
 * Moves a page's ruler origin by dragging. The overrides called by the view run the base Tool and
 * pass the work to overloads of the same name, which keep the press point, the current point and
 * the visible area. The press records the area and pixel size that later steps rely on, so it must
 * come first. The release works out the new origin and sends it through SetPageOrigin, as a double
 * click does at the press.
 */
#include "tools/OriginTool.h"

#include <new>

#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/MCursor.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Command.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Command/PageCmd.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Win/View/GrafView.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace origintool_detail {

struct OriginToolState : RuntimeState {
    OPtr<OriginTool> tool;
};

// Both ends count as inside, so a point exactly on the edge is accepted.
bool WithinX(const FixedRect& r, Fixed x) {
    return x >= r.x0 && x <= r.x1;
}
bool WithinY(const FixedRect& r, Fixed y) {
    return y >= r.y0 && y <= r.y1;
}

}  // namespace origintool_detail

OriginTool::OriginTool() {
}

Tool* OriginTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    // Runs after the base call and gets the raw point; the overload snaps it and sets current_ to
    // the result.
    TrackBegin(FixedPoint{x, y}, ClickCount(clickInfo), doc, view);
    return this;
}

int32_t OriginTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = Tool::TrackMove(x, y, doc);
    TrackMove(FixedPoint{x, y}, (word & kToolModConstrain) != 0, doc);
    return word;
}

void OriginTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    // An ExceptionRec is reported here instead of passed on, so the base class still ends the
    // track and the busy indicator still stops.
    try {
        TrackEnd(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kOriginCommandItem));
    }
    Tool::TrackEnd(doc, view);
    StopBusyIndicator();
}

void OriginTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    DrawFeedback(env);
}

OriginTool* GetOriginTool() {
    OPtr<OriginTool>& slot = Runtime::Get().State<origintool_detail::OriginToolState>().tool;
    if (!slot) {
        OPtr<OriginTool> tool;
        try {
            tool = NewObject<OriginTool>();
        } catch (const std::bad_alloc&) {
            // Turned into the exception type that the tool code handles, with the memory error
            // code.
            throw ExceptionRec(err::kMemory);
        }
        OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
        tool->SetDefaultCursor(cross.get());
        // Filled last, so a failure above leaves the slot empty and the next call tries again.
        slot = tool;
    }
    return slot.get();
}

Object* RulerOriginPage(DocMan* doc) {
    if (!doc)
        return nullptr;
    if (Object* current = doc->GetValue("CurrentPage"))
        return current;
    MList* pages = doc->GetPageList();
    return pages && pages->Count() > 0 ? pages->At(0) : nullptr;
}

FixedPoint PageRulerOrigin(Object* page) {
    // Without a page the origin reads as (0, 0).
    if (!page)
        return FixedPoint{};
    return FixedPoint{GetTagFixed(page, tag::kPagePlacedX), GetTagFixed(page, tag::kPagePlacedY)};
}

void SetPageOrigin(DocMan* doc, Object* page, Fixed x, Fixed y) {
    SetPageRulerOrigin(doc, GetCommandName(kOriginCommandItem), page, FixedPoint{x, y});
}

// Works on its own copy of the point and returns it unchanged without a document.
FixedPoint OriginTool::Snap(FixedPoint point, DocMan* doc) const {
    if (doc)
        doc->SnapPoint(&point, pixelSize_, kOriginSnapFlags);
    return point;
}

void OriginTool::TrackBegin(FixedPoint point, int16_t clicks, DocMan* doc, GrafView* view) {
    SetHoverCursor(nullptr);
    // Must be set before the Snap call below, which reads it; a missing view or a size of 0 or
    // less gives 1.0.
    pixelSize_ = view ? view->GetPixelSize() : kFixedOne;
    if (pixelSize_ <= 0)
        pixelSize_ = kFixedOne;
    visible_ = FixedRect{};
    if (!view || !view->GetVisibleDocRect(&visible_))
        visible_ = FixedRect{};
    press_ = current_ = Snap(point, doc);
    // The reset happens at the press. If the pointer does not move, TrackEnd finds the origin
    // equal to the press point and returns, so the reset stands.
    if (clicks >= 2)
        if (Object* page = RulerOriginPage(doc))
            SetPageOrigin(doc, page, GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY));
}

void OriginTool::TrackMove(FixedPoint point, bool constrain, DocMan* doc) {
    SetHoverCursor(nullptr);
    current_ = Snap(point, doc);
    // Constraining follows snapping, so the final point keeps the 45-degree direction even where
    // that takes it off the snapped position.
    if (constrain) {
        FixedPoint constrained = current_;
        ConstrainTo45(press_, current_, &constrained);
        current_ = constrained;
    }
}

void OriginTool::TrackEnd(DocMan* doc) {
    using namespace origintool_detail;
    Object* page = RulerOriginPage(doc);
    if (!page)
        return;
    const FixedPoint old = PageRulerOrigin(page);
    // Each axis is decided alone. With a visible area from (0, 0) to (600, 800), an old origin of
    // (10, 20) and a release at (300, 900), the new origin is (300, 20).
    const FixedPoint origin{WithinX(visible_, current_.x) ? current_.x : old.x,
                            WithinY(visible_, current_.y) ? current_.y : old.y};
    // Both coordinates must match for the release to be ignored; a change on one axis still runs
    // the command.
    if ((origin.x == press_.x && origin.y == press_.y) || (origin.x == old.x && origin.y == old.y))
        return;
    SetPageOrigin(doc, page, origin.x, origin.y);
}

void OriginTool::DrawFeedback(DrawEnvZero* env) {
    // Lines are stored as rectangles without height or width. They are set before the environment
    // is tested, so the line getters are current even when nothing is drawn.
    horizontal_ = FixedRect{visible_.x0, current_.y, visible_.x1, current_.y};
    vertical_ = FixedRect{current_.x, visible_.y0, current_.x, visible_.y1};
    if (!env)
        return;
    env->MoveTo(FixedPoint{horizontal_.x0, horizontal_.y0});
    env->LineTo(FixedPoint{horizontal_.x1, horizontal_.y1});
    env->MoveTo(FixedPoint{vertical_.x0, vertical_.y0});
    env->LineTo(FixedPoint{vertical_.x1, vertical_.y1});
    env->StrokeKeepDash();
}

}  // namespace iw
