#pragma once
// Plug-in tools as the callback interface and the toolbars reach them. A
// plug-in tool is a registry entry of IPexIwToolItem; the drawing tool that
// stands for it while it is in use (MutantTool) belongs to the tools folder,
// which installs these hooks at start-up. Without them the slots answer
// their failure values.
//
// Cursors a plug-in loads (IWILoadCursor) are host cursor objects kept by
// the host for the process, so the pointers plug-ins hold stay valid; a
// cursor handed back to the host is accepted only when it is one of them.

#include <cstdint>

#include "Core/Mutant/PexRuntime.h"
#include "Core/Object/Object.h"

namespace plat {
class Module;
}

namespace iw {

class Block;
class DocMan;
class List;

struct ModletToolHooks {
    // Makes a drawing tool for the tool entry and makes it the application's
    // "SelectedTool".
    void (*setActiveTool)(IPexDictionary* entry) = nullptr;
    // The entry of the application's "ActiveTool" when that is a plug-in
    // tool, else null.
    IPexDictionary* (*activeTool)() = nullptr;
    // The entry's cursor: stored in the entry and given to its live tool.
    void (*setToolCursor)(IPexDictionary* entry, Object* cursor) = nullptr;
    // The named cursor of the module (null: the program's own cursors) as a
    // new cursor object, or null.
    Object* (*loadCursor)(const plat::Module* module, const char* name) = nullptr;
    // The auto-trace of the document's artwork inside the listed elements'
    // area (IWIAutoTrace): the traced paths handed over in out (none: out
    // stays null). Raises as the trace does.
    void (*autoTrace)(DocMan* document, Block* block, List* elements, OPtr<List>* out) = nullptr;
};
void SetModletToolHooks(const ModletToolHooks& hooks);
const ModletToolHooks& GetModletToolHooks();

// Whether the dictionary is an IPexIwToolItem entry of the running
// component system's registry (a pointer from a plug-in is compared, never
// read, before that).
bool IsModletToolEntry(IPexDictionary* entry);

// The cursor of that name in the module (null: the program's own cursors),
// kept for the process (one object per module and name; null when the
// module has no such cursor or no hook loads one).
Object* LoadModletCursor(const plat::Module* module, const char* name);
// Whether the pointer is a cursor object LoadModletCursor handed out.
bool IsModletCursor(const void* cursor);

}  // namespace iw
