#pragma once
// The shared tool instances that the view commands choose: one object per
// tool, made on first use and then always the same. The objects carry the
// class id of their tool, so that the checks "is the current tool a
// TraceTool" and the like answer as they will with the tools themselves;
// the tools' tracking and feedback come with the tools subsystem. The
// pointer tool (621, SelectTool) is the application's shared pointer tool.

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

// The tool chosen by a tool command (621 to 641, 801, 802, 803), made on
// first use; null for any other id.
Object* GetToolForCommand(int32_t id);
// The tool class name of a tool command ("SelectTool" ...); empty for other
// ids.
std::string_view ToolNameForCommand(int32_t id);

}  // namespace iw
