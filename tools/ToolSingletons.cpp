/*
 * Maps tool command ids to the shared tool instances and registers the select tool's getter as the
 * pointer tool maker, so both routes reach one object.
 */
#include "tools/ToolSingletons.h"

#include "Core/Db/AppShell.h"
#include "tools/PointerTool.h"
#include "tools/RLTool.h"
#include "tools/SubSelectTool.h"

namespace iw {

Tool* ToolSingletonForCommand(int32_t id) {
    switch (id) {
        case 621: return GetPointerTool();
        case 623: return GetRectTool();
        case 625: return GetOvalTool();
        case 802: return GetSubSelectToolInstance();
        default: return nullptr;
    }
}

void InstallToolSingletons() {
    SetPointerToolMaker([]() -> Object* { return GetPointerTool(); });
}

}  // namespace iw
