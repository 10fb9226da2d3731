#pragma once
// MCursor: a mouse cursor chosen by tools, views and inspectors. The object
// holds one cursor handle loaded by name from the program module's cursor
// resources (or, for plug-ins, from another module). Handles are shared:
// loading a name twice gives the same handle, and no object destroys one.
//
// Loading while a document window is active (the active document window
// aide's window lies in the active top-level window) shows the cursor at
// once, so that a tool switch is visible without moving the mouse; while a
// panel or dialog is the active window the visible cursor stays.

#include <cstdint>
#include <string_view>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace plat {
class Module;
}  // namespace plat

namespace iw {

class MCursor : public Object {
    IW_OBJECT_CLASS(MCursor, classid::kMCursor)
    IW_CLONEABLE(MCursor)
public:
    MCursor() = default;
    // The class table has no row for this class yet: the name comes from here.
    const char* GetClassName() const override { return "MCursor"; }
    virtual plat::CursorId GetHandle() const { return handle_; }
    void SetHandle(plat::CursorId handle) { handle_ = handle; }

protected:
    MCursor(const MCursor& other) = default;
    void SwapMembers(Object& other) override;

private:
    plat::CursorId handle_ = 0;  // shared; never destroyed by the object
};

// A new empty cursor object (class id 227); -108 when it cannot be made.
MCursor* NewMCursor();
// The named cursor of the program module (names match without regard to
// case: "arrow" finds "ARROW"), or null when there is none. The class id is
// not used.
MCursor* LoadMCursor(int32_t classId, std::string_view name);
// The same with a cursor of another module.
MCursor* LoadMCursorFrom(int32_t classId, const plat::Module* module, std::string_view name);
// The shared handle of a module's cursor by name or number (LoadCursor);
// 0 when the module has no such cursor.
plat::CursorId LoadCursorResource(const plat::Module* module, const plat::ResId& id);

}  // namespace iw
