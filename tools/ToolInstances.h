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

#include "Win/View/Tool.h"

namespace iw {

// The tool chosen by a tool command (621 to 641, 801, 802, 803), made on
// first use; null for any other id.
Object* GetToolForCommand(int32_t id);
// The tool class name of a tool command ("SelectTool" ...); empty for other
// ids.
std::string_view ToolNameForCommand(int32_t id);

// Installs what the document windows get from the tools: GetToolForCommand
// as the source of the view's tool commands (SetToolCommandSource), the
// page tool's keys (DocWindowHooks), the tracking tool's marks in the rulers
// and the guide tools' ruler drags (RulerTrackingHooks). The program's
// start-up calls it once; calling it again changes nothing.
void InstallToolServices();

}  // namespace iw
