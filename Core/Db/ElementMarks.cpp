// The selection marks of elements: what a selected element shows over the
// artwork (its characteristic points marked with handle sprites, the lens
// centre, the outline inside clipping groups), drawn into the drawing
// environment of a view. Paths draw their own point marks (PathHitTest.cpp);
// every other element marks the points it reports.

#include <algorithm>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Shapes.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawView.h"

namespace iw {

namespace elementmarks_detail {

constexpr FixedRect kNoMarks{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};

void Include(FixedRect* box, FixedPoint p) {
    if (!box)
        return;
    box->x0 = std::min(box->x0, p.x);
    box->y0 = std::min(box->y0, p.y);
    box->x1 = std::max(box->x1, p.x);
    box->y1 = std::max(box->y1, p.y);
}

// Marks every reported point with the handle of its kind in the
// environment (when there is one) and grows the box by it.
class MarksSink final : public PointSink {
public:
    MarksSink(DrawEnv* env, FixedRect* box) : env_(env), box_(box) {}
    void ReportPoint(int16_t kind, Fixed x, Fixed y) override {
        Include(box_, FixedPoint{x, y});
        shown_ = true;
        if (env_)
            env_->DrawHandle(kind, x, y);
    }
    DrawEnv* MarksEnv() override { return env_; }
    bool Shown() const { return shown_; }

private:
    DrawEnv* env_;
    FixedRect* box_;
    bool shown_ = false;
};

// Collects the reported points' extent only.
class ExtentSink final : public PointSink {
public:
    explicit ExtentSink(FixedRect* box) : box_(box) {}
    void ReportPoint(int16_t, Fixed x, Fixed y) override {
        Include(box_, FixedPoint{x, y});
        shown_ = true;
    }
    bool Shown() const { return shown_; }

private:
    FixedRect* box_;
    bool shown_ = false;
};

// Whether the element lies inside a clipping group at any depth.
bool InsideClipGroup(Element* e) {
    for (Element* p = e ? e->GetParentElement() : nullptr; p; p = p->GetParentElement())
        if (p->IsKindOf(classid::kClipGroup))
            return true;
    return false;
}

}  // namespace elementmarks_detail

void Element::CollectHandles(FixedRect* box, DrawEnv* env) {
    elementmarks_detail::MarksSink sink(env, box);
    ReportPoints(box, &sink);
}

bool Element::GetHighlightBox(FixedRect* box, DrawEnv*) {
    FixedRect extent = elementmarks_detail::kNoMarks;
    elementmarks_detail::ExtentSink sink(&extent);
    ReportPoints(&extent, &sink);
    if (box)
        *box = extent;
    return sink.Shown();
}

void Element::DrawSelectionMarks(FixedRect* box, DrawInfo& info) {
    DrawEnvZero* env = info.view ? info.view->GetDrawEnv() : nullptr;
    if (env)
        CollectHandles(box, env);
}

// --- Rectangles and ovals

void ShapeFigure::CollectHandles(FixedRect* box, DrawEnv* env) {
    using namespace elementmarks_detail;
    FixedPoint centre{};
    if (GetLensCenter(this, &centre, true)) {
        Include(box, centre);
        if (env)
            env->DrawHandle(19, centre.x, centre.y);
    }
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, false);
    if (env && InsideClipGroup(this)) {
        auto* clip = ObjectCast<ClipGroup>(GetParentElement());
        if (!clip || clip->GetHandlePass())
            env->FramePath(this, &toPage, 1);
    }
    int16_t count = 0;
    FixedPoint corners[kMaxHandles];
    GetHandles(&count, corners);
    for (int16_t i = 0; i < count && i < 4; ++i) {
        const FixedPoint p = MtxTransformPoint(toPage, corners[i].x, corners[i].y);
        Include(box, p);
        if (env)
            env->DrawHandle(5, p.x, p.y);
    }
}

void ShapeFigure::ReportPoints(FixedRect* rect, PointSink* sink) {
    if (!sink)
        return;
    if (DrawEnv* env = sink->MarksEnv()) {
        CollectHandles(rect, env);
        return;
    }
    FixedPoint centre{};
    if (GetLensCenter(this, &centre, true)) {
        elementmarks_detail::Include(rect, centre);
        sink->ReportPoint(19, centre.x, centre.y);
    }
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, false);
    int16_t count = 0;
    FixedPoint corners[kMaxHandles];
    GetHandles(&count, corners);
    for (int16_t i = 0; i < count && i < 4; ++i) {
        const FixedPoint p = MtxTransformPoint(toPage, corners[i].x, corners[i].y);
        elementmarks_detail::Include(rect, p);
        sink->ReportPoint(5, p.x, p.y);
    }
}

}  // namespace iw
