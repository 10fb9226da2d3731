/*
 * Keeps one point tool per runtime state, made on demand and shared by direct callers and the
 * registered getter.
 */
#include "tools/PointTool.h"

#include "Core/Object/Runtime.h"
#include "Win/Framework/MCursor.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(PointTool);

namespace pointtool_detail {

struct PointToolState : RuntimeState {
    OPtr<PointTool> tool;
};

PointToolState& TheState() {
    return Runtime::Get().State<PointToolState>();
}

}  // namespace pointtool_detail

Object* PointTool::Init(int32_t classId) {
    OPtr<PointTool>& slot = pointtool_detail::TheState().tool;
    // Empty while GetPointTool initialises the first tool, so that one gets the full set-up;
    // callers must use the returned object, not assume it is this.
    if (slot && slot.get() != this)
        return slot.get();
    Object* self = PathTool::Init(classId);
    OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
    SetDefaultCursor(cross.get());
    return self;
}

int16_t PointTool::NewPointKind(int32_t modifiers) {
    // Tested first, so 1 wins when bits of both masks are set.
    if (modifiers & kPenModAltRight)
        return 1;
    if (modifiers & kPenModAltNoRight)
        return 2;
    return 0;
}

PointTool* GetPointTool() {
    OPtr<PointTool>& slot = pointtool_detail::TheState().tool;
    if (!slot) {
        OPtr<PointTool> tool(NewToolObject<PointTool>());
        tool->Init(classid::kPointTool);
        // Stored after Init, so a throw there leaves the slot empty and the next call tries again.
        slot = tool;
    }
    return slot.get();
}

static Tool* PointToolGetter() {
    return GetPointTool();
}

IW_REGISTER_TOOL_GETTER(classid::kPointTool, PointToolGetter);

}  // namespace iw
