#pragma once
// The shared tool instances that the view commands choose: one object per
// tool, made on first use and then always the same. The objects carry the
// class id of their tool, so that the checks "is the current tool a
// TraceTool" and the like answer as they will with the tools themselves;
// the tools' tracking and feedback come with the tools subsystem. The
// pointer tool (621, SelectTool) is the application's shared pointer tool.

#include <cstdint>
#include <string_view>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"

namespace iw {

class Tool : public Object {
public:
    static constexpr int32_t kClassId = classid::kTool;
    Tool() = default;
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

private:
    int32_t toolClass_ = classid::kTool;
    std::string_view name_ = "Tool";
    bool sticky_ = false;
};

// The tool chosen by a tool command (621 to 641, 801, 802, 803), made on
// first use; null for any other id.
Object* GetToolForCommand(int32_t id);
// The tool class name of a tool command ("SelectTool" ...); empty for other
// ids.
std::string_view ToolNameForCommand(int32_t id);

}  // namespace iw
