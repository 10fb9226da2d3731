/*
 * Chooses between two cursors as the pointer moves over the selection. Hover calls
 * OverSelectedPoint, which maps the pointer into a selected path's own space and compares it with
 * the anchors there. One shared tool lives in the runtime state, made on first use by
 * GetSubSelectToolInstance and reached by class id through the getter registered at the end.
 */
#include "tools/SubSelectTool.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Win/Framework/MCursor.h"
#include "tools/ToolInstances.h"
#include "tools/ToolOptionDialogs.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(SubSelectTool);

namespace subselect_detail {

struct SubSelectState : RuntimeState {
    OPtr<SubSelectTool> tool;
};

SubSelectState& TheState() {
    return Runtime::Get().State<SubSelectState>();
}

// The path a selected element offers to the point test: a path itself,
// the first member of a clip group when that is a path; null otherwise.
Path* TestedPath(Element* e) {
    if (!e || e->IsLocked())
        return nullptr;
    if (auto* path = ObjectCast<Path>(e))
        return path;
    // The count comes first because an empty clip group has no member 0 to ask for.
    if (e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0)
        return ObjectCast<Path>(e->GetElem(0));
    return nullptr;
}

}  // namespace subselect_detail

SubSelectTool::SubSelectTool(const SubSelectTool& other)
    : SelectTool(other), subselectCursor_(other.subselectCursor_), pointCursor_(other.pointCursor_) {
    // The initialiser list copied bare pointers, so the copy takes its own references to match the
    // releases in its destructor.
    RetainObj(subselectCursor_);
    RetainObj(pointCursor_);
}

SubSelectTool::~SubSelectTool() {
    ReleaseObj(std::exchange(subselectCursor_, nullptr));
    ReleaseObj(std::exchange(pointCursor_, nullptr));
}

Object* SubSelectTool::Init(int32_t classId) {
    subselect_detail::SubSelectState& state = subselect_detail::TheState();
    // Once the shared tool exists, any other object stays uninitialised here and the caller must
    // go on with the one returned.
    if (classId == classid::kSubSelectTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = SelectTool::Init(classId);
    MCursor* sub = LoadToolCursorQuietly("subselect");
    MCursor* point = LoadToolCursorQuietly("PenSelectPoint");
    // The new cursors are retained before the old ones are released, so a repeated Init that loads
    // the same object cannot free it in between.
    RetainObj(sub);
    RetainObj(point);
    ReleaseObj(std::exchange(subselectCursor_, sub));
    ReleaseObj(std::exchange(pointCursor_, point));
    SetDefaultCursor(subselectCursor_);
    return self;
}

void SubSelectTool::ShowOptions() {
    RunPointerOptions(this);
}

bool SubSelectTool::OverSelectedPoint(DocMan* doc, Fixed x, Fixed y, Fixed tolerance) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        Path* path = subselect_detail::TestedPath(e);
        if (!path)
            continue;
        // The pointer in the path's own space.
        FixedMatrix fromPage = kIdentityMatrix;
        FixedMatrix toPage = kIdentityMatrix;
        path->GetMatrix(&toPage, &fromPage, true);
        const FixedPoint p = MtxTransformPoint(fromPage, x, y);
        const PathPoint* points = path->Points();
        // Both axes must be strictly inside the tolerance: at 3.0 an anchor 2.9 away matches, one
        // exactly 3.0 away does not. The 64-bit difference cannot overflow for coordinates far
        // apart.
        for (int16_t k = 0; points && k < path->GetPointCount(); ++k)
            if (std::abs(int64_t(points[k].anchor.x) - p.x) < tolerance &&
                std::abs(int64_t(points[k].anchor.y) - p.y) < tolerance)
                return true;
    }
    return false;
}

void SubSelectTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    // Without a view, or with a pick tolerance of 0, the tolerance is 0 and the selection is not
    // searched.
    const Fixed tolerance = view && PickTolerance() != 0 ? kSubselectPointTolerance : 0;
    const bool over = tolerance != 0 && OverSelectedPoint(doc, x, y, tolerance);
    SetTrackCursor(over ? pointCursor_ : subselectCursor_);
}

SubSelectTool* GetSubSelectToolInstance() {
    OPtr<SubSelectTool>& slot = subselect_detail::TheState().tool;
    if (!slot) {
        OPtr<SubSelectTool> tool;
        try {
            tool = new SubSelectTool();
        } catch (const std::bad_alloc&) {
            throw ExceptionRec(err::kMemory);
        }
        // The slot is filled after Init, so Init finds no shared tool and sets this one up; if it
        // throws, the next call starts again.
        tool->Init(classid::kSubSelectTool);
        slot = tool;
    }
    return slot.get();
}

}  // namespace iw

namespace iw {

static Tool* SubSelectToolGetter() {
    return GetSubSelectToolInstance();
}

IW_REGISTER_TOOL_GETTER(classid::kSubSelectTool, SubSelectToolGetter);

}  // namespace iw
