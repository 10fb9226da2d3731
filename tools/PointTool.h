#pragma once
// The point tool: the pen engine (PathTool) placing points whose handles the
// path computes: a corner, with Alt a smooth point, with Alt and the right
// button a tangent point. Its cursor is the cross.

#include "tools/PathTool.h"

namespace iw {

class PointTool : public PathTool {
    IW_OBJECT_CLASS(PointTool, classid::kPointTool)
    IW_CLONEABLE(PointTool)
public:
    PointTool() = default;
    // The pen's initialisation with "cross" as the default cursor;
    // initialising a second point tool answers the shared one.
    Object* Init(int32_t classId) override;
    int32_t GetToolCmdId() override { return 630; }
    // 2 with Alt alone, 1 with Alt and the right button, else 0.
    int16_t NewPointKind(int32_t modifiers) override;

protected:
    PointTool(const PointTool& other) = default;
};

// The shared point tool, made and initialised on first use; -108 when it
// cannot be made.
PointTool* GetPointTool();

}  // namespace iw
