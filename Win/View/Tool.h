#pragma once
// The tool as the document view drives it: an object that carries the class
// id of its tool (so that "is the current tool a TraceTool" answers by class
// id), its cursors, and the feedback it gives in the window's rulers and
// tracking display while it tracks or hovers. The tools subsystem makes the
// instances (ToolInstances.h) and the tools with tracking of their own
// derive from it.
//
// The view's tool commands choose the shared instance of a command through
// the source the tools install at start-up (SetToolCommandSource).

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"

namespace iw {

class MCursor;
class RulerMgr;
class TrkDisp;

class Tool : public Object {
public:
    static constexpr int32_t kClassId = classid::kTool;
    // Tracking states: begun (at the press), moving, ended, hovering.
    enum TrackState : int16_t { kBegun = 0, kMoving = 1, kEnded = 2, kHovering = 3 };
    Tool() = default;
    ~Tool() override;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;
    // The tool's class id (kTool for the tools without one of their own)
    // and its class name.
    int32_t GetToolClassId() const { return toolClass_; }
    std::string_view GetToolName() const { return name_; }
    void SetTool(int32_t classId, std::string_view name) {
        toolClass_ = classId;
        name_ = name;
    }
    // The text tool's sticky flag.
    bool IsSticky() const { return sticky_; }
    void SetSticky(bool on) { sticky_ = on; }
    int32_t GetClassId() const override { return toolClass_; }
    const MetaClass* GetMetaClass() const override { return GetClassRecord(toolClass_); }
    size_t GetInstanceSize() const override { return sizeof(Tool); }

    // The cursor to show: with "DoSmartCursors" off the default cursor;
    // otherwise the track cursor when set, else the hover cursor when set,
    // else the default cursor (any of them may be null).
    virtual MCursor* GetCursor();
    // Marks the current point in the window's rulers.
    virtual void ShowRulerPosition(RulerMgr* rulers, int16_t mode);
    // Shows the current point in the tracking display.
    virtual void UpdateTrackDisplay(TrkDisp* display, int16_t mode);
    // The cursors (retained). The hover and track cursors change only while
    // "DoSmartCursors" is on; SetTrackCursor answers whether it was stored.
    void SetDefaultCursor(MCursor* cursor);
    void SetHoverCursor(MCursor* cursor);
    bool SetTrackCursor(MCursor* cursor);
    MCursor* GetDefaultCursor() const { return defaultCursor_; }
    MCursor* GetHoverCursor() const { return hoverCursor_; }
    MCursor* GetTrackCursor() const { return trackCursor_; }
    // The point the tool tracks or hovers at, and its tracking state.
    FixedPoint GetCurrentPoint() const { return current_; }
    int16_t GetTrackState() const { return trackState_; }

protected:
    FixedPoint current_{};
    int16_t trackState_ = kEnded;

private:
    MCursor* defaultCursor_ = nullptr;  // retained
    MCursor* hoverCursor_ = nullptr;    // retained
    MCursor* trackCursor_ = nullptr;    // retained
    int32_t toolClass_ = classid::kTool;
    std::string_view name_ = "Tool";
    bool sticky_ = false;
};

// Whether the tools may change their cursors ("DoSmartCursors", "Yes" when
// not set).
bool SmartCursorsOn();

// The shared tool of a tool command (621 to 641, 801, 802, 803), as the
// tools make it (GetToolForCommand); null for other ids and before the tools
// installed their source.
using ToolCommandSource = Object* (*)(int32_t id);
void SetToolCommandSource(ToolCommandSource source);
Object* ToolForCommand(int32_t id);

}  // namespace iw
