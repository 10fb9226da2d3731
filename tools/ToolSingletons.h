#pragma once
// The tools built so far as the toolbox and the tool commands hand them
// out: each the one shared instance its getter makes on first use. The tool
// commands (GetToolForCommand) ask here first and fall back to the stand-ins
// of the tools not built yet.

#include <cstdint>

namespace iw {

class Tool;

// The shared tool of a tool command whose tool is built (621 the select
// tool, 623 the rectangle, 625 the ellipse, 802 the subselect tool); null
// for the other commands.
Tool* ToolSingletonForCommand(int32_t id);

// Makes the select tool the application's shared pointer tool
// (SharedPointerTool). Part of InstallToolServices; calling it again
// changes nothing.
void InstallToolSingletons();

}  // namespace iw
