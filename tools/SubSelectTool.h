#pragma once
// The subselect tool: the select tool with every role of Alt switched on,
// so that clicks and marquees reach the members of groups and the points
// of paths. Over a point of a selected path (or of a selected clip group
// whose first member is a path) it shows the point cursor "PenSelectPoint",
// elsewhere its own cursor "subselect".

#include "tools/PointerTool.h"

namespace iw {

// How near (in document units, on both axes) a point must be for the point
// cursor.
inline constexpr Fixed kSubselectPointTolerance = 3 * kFixedOne;

class SubSelectTool : public SelectTool {
    IW_OBJECT_CLASS(SubSelectTool, classid::kSubSelectTool)
    IW_CLONEABLE(SubSelectTool)
public:
    SubSelectTool() = default;
    ~SubSelectTool() override;
    // Loads both cursors ("subselect" is also the default cursor);
    // initialising a second subselect tool answers the shared one.
    Object* Init(int32_t classId) override;
    // The pointer options dialog, as the pointer tool's.
    void ShowOptions() override;
    // The point cursor over a point of a selected path, else the subselect
    // cursor.
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    int32_t GetToolCmdId() override { return 802; }

    // Whether (x, y) lies within the tolerance of an anchor of a selected,
    // unlocked path (or of the path that is the first member of a selected
    // clip group), the point mapped into the path's own space.
    static bool OverSelectedPoint(DocMan* doc, Fixed x, Fixed y, Fixed tolerance);
    MCursor* GetSubselectCursor() const { return subselectCursor_; }
    MCursor* GetPointCursor() const { return pointCursor_; }

protected:
    SubSelectTool(const SubSelectTool& other);

private:
    MCursor* subselectCursor_ = nullptr;  // retained
    MCursor* pointCursor_ = nullptr;      // retained
};

// The shared subselect tool, made and initialised on first use; -108 when
// it cannot be made.
SubSelectTool* GetSubSelectToolInstance();

}  // namespace iw
