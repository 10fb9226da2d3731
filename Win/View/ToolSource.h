#pragma once
// What the view and its window parts need of the tools without knowing the
// tool classes (tools/Tool.h lies above the view): the shared tool of a
// tool command, whether tools may change their cursors, and the few calls
// on a tool object that the tracking display, the view commands and the
// snap feedback make. The tools install them at start-up
// (InstallToolServices).

#include <cstdint>

namespace iw {

class DocMan;

class Object;
class TrkDisp;

// Whether the tools may change their cursors ("DoSmartCursors", "Yes" when
// not set).
bool SmartCursorsOn();

// The shared tool of a tool command (621 to 641, 801, 802, 803), as the
// tools make it (GetToolForCommand); null for other ids and before the tools
// installed their source.
using ToolCommandSource = Object* (*)(int32_t id);
void SetToolCommandSource(ToolCommandSource source);
Object* ToolForCommand(int32_t id);

// Calls on a tool object: the tracking display shows the tracker's
// progress (the tool's UpdateTrackDisplay with its tracking state), the
// text tool command sets the text tool's sticky flag, a snap shows its
// cursor as the active tool's hover cursor. Each does nothing while not
// installed or for an object that is not a tool.
struct ViewToolHooks {
    void (*updateTrackDisplay)(Object* tool, TrkDisp* display) = nullptr;
    void (*setSticky)(Object* tool, bool sticky) = nullptr;
    // True when the snap cursor was taken by the active tool.
    bool (*showSnapCursor)(const char* name) = nullptr;
    // A key the view does not handle itself, for the application's tool
    // keys (the shell installs it).
    void (*handleToolKey)(int32_t key) = nullptr;
    // The tool option commands (709 to 716) with their toolbox index, and
    // the end of in-place text editing, for the toolbox (the tools install
    // them with the tool manager).
    void (*toolOptionCommand)(int32_t index) = nullptr;
    void (*textEditingEnded)() = nullptr;
    // The text ruler tool, which the in-place text editor makes the tool
    // over its ruler (the tools install it).
    Object* (*rulerTool)() = nullptr;
    // The transform-handle mode of the document's selection (the handle
    // tool becomes the selected tool; the tools install it).
    void (*enterTransformHandles)(DocMan* document) = nullptr;
};
const ViewToolHooks& GetViewToolHooks();
void SetViewToolHooks(const ViewToolHooks& hooks);

}  // namespace iw
