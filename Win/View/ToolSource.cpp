/*
 * Keeps the tool lookup function and the hook table in one runtime state object, so that callers
 * reach the tools through function pointers.
 */
#include "Win/View/ToolSource.h"

#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace tool_source_detail {

struct ToolSourceState : RuntimeState {
    ToolCommandSource source = nullptr;
    ViewToolHooks hooks;
};

ToolSourceState& TheState() {
    return Runtime::Get().State<ToolSourceState>();
}

}  // namespace tool_source_detail

bool SmartCursorsOn() {
    // An unset preference counts as on.
    return !GetPrefValue("DoSmartCursors") || GetPrefBool("DoSmartCursors");
}

void SetToolCommandSource(ToolCommandSource source) {
    tool_source_detail::TheState().source = source;
}

Object* ToolForCommand(int32_t id) {
    ToolCommandSource source = tool_source_detail::TheState().source;
    return source ? source(id) : nullptr;
}

const ViewToolHooks& GetViewToolHooks() {
    return tool_source_detail::TheState().hooks;
}

// Replaces the whole table: to add one hook, start from a copy of GetViewToolHooks(), or the
// others are lost.
void SetViewToolHooks(const ViewToolHooks& hooks) {
    tool_source_detail::TheState().hooks = hooks;
}

}  // namespace iw
