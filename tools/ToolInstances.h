#pragma once
// The shared tool instances that the view commands choose: one object per
// tool, made on first use and then always the same. The objects are Tools
// (Tool.h) carrying the class id of their tool, so that the checks "is the
// current tool a TraceTool" and the like answer as they will with the tools
// themselves; the tools' tracking and feedback come with the tools
// subsystem. The pointer tool (621, SelectTool) is the application's shared
// pointer tool.

#include <cstdint>
#include <string_view>

#include "tools/Tool.h"

namespace iw {

// A tool not built yet: a Tool answering the class id and name of the tool
// it stands for (so that kind tests by class id answer as they will with
// the tool itself), with the base behaviour of every operation and the
// command id of its class.
class ToolStandIn : public Tool {
public:
    explicit ToolStandIn(int32_t classId, std::string_view name = "Tool") : classId_(classId), name_(name) {}
    int32_t GetClassId() const override { return classId_; }
    const MetaClass* GetMetaClass() const override { return GetClassRecord(classId_); }
    size_t GetInstanceSize() const override { return sizeof(ToolStandIn); }
    Object* CreateClone(intptr_t) const override { return new ToolStandIn(*this); }
    int32_t GetToolCmdId() override;
    std::string_view GetToolName() const { return name_; }
    // The text tool's sticky flag ("StickyText" when the tool is chosen).
    bool IsSticky() const { return sticky_; }
    void SetSticky(bool on) { sticky_ = on; }

private:
    int32_t classId_;
    std::string_view name_;
    bool sticky_ = false;
};

// The command id of a tool class (GetToolCmdId): 0 for the tools without a
// command of their own.
int32_t ToolCmdIdForClass(int32_t classId);

// The shared tool of each tool class. A tool that is built registers the
// getter of its singleton (IW_REGISTER_TOOL_GETTER in its .cpp, or
// RegisterToolGetter before first use); GetToolOfClass answers it, and for
// a class without a getter a ToolStandIn of that class, made on first use
// and then always the same. Null for an id that is not a tool class.
using ToolGetter = Tool* (*)();
bool RegisterToolGetter(int32_t classId, ToolGetter getter);
ToolGetter FindToolGetter(int32_t classId);
Tool* GetToolOfClass(int32_t classId);
#define IW_REGISTER_TOOL_GETTER(classId, getter) \
    [[maybe_unused]] static const bool iwToolGetter##getter = ::iw::RegisterToolGetter((classId), &(getter))

// The application's pointer tool: the select tool's singleton
// (GetToolOfClass(classid::kSelectTool)).
Tool* GetPointerTool();

// The tool chosen by a tool command (621 to 641, 801, 802, 803), made on
// first use; null for any other id.
Object* GetToolForCommand(int32_t id);
// The tool class name of a tool command ("SelectTool" ...); empty for other
// ids.
std::string_view ToolNameForCommand(int32_t id);

// Installs what the document windows get from the tools: GetToolForCommand
// as the source of the view's tool commands (SetToolCommandSource), the
// pointer tool as the application's shared pointer tool (SharedPointerTool),
// the view's calls on tools (ViewToolHooks), the
// page tool's keys (DocWindowHooks), the tracking tool's marks in the rulers
// and the guide tools' ruler drags (RulerTrackingHooks). The program's
// start-up calls it once; calling it again changes nothing.
void InstallToolServices();

}  // namespace iw
