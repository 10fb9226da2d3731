#pragma once
// The reader of "UILIST" resources: a flat byte list of item records from
// which the plug-in dialog layer's controls are made and their properties
// set. Byte layout (little-endian 16-bit values, each followed by 2 bytes
// not read):
//   item:      kind (-3 ends a list, -1 an item without a control), id,
//              name (NUL-terminated, at most 256 characters kept, then one
//              more byte), then four decimal texts (each NUL and one more
//              byte): top, left, bottom, right, each from -32768 to
//              32767 (an edge beyond makes the record malformed); then
//              property records up to the properties' end (-2); containers
//              (kinds 15 and 19) then hold their child items up to an end
//              marker (-3)
//   property:  id (-2 ends the item's properties), value type 0-5, value
//              text (NUL and one more byte); a rectangle value's edges
//              are held to the same range
// The cursor never leaves the resource: a record cut short ends the read
// (null; controls made so far stay), and containers nest at most
// plat::kMaxResourceNesting deep.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base.h"

namespace plat {
class Module;
}

namespace iw {

inline constexpr int16_t kUIListEnd = -3;
inline constexpr int16_t kUIListNoControl = -1;
inline constexpr int16_t kUIListPropertiesEnd = -2;
inline constexpr int32_t kUIListIconKind = 5;
inline constexpr size_t kUIListMaxText = 256;
// The edges of an item's rectangle and of a rectangle property.
inline constexpr int32_t kUIListMinEdge = -32768;
inline constexpr int32_t kUIListMaxEdge = 32767;

// A read position inside a resource.
struct UIListCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    int depth = 0;  // containers entered
};

// Finds the resource by name in the module and makes its items: the first
// under the parent (the main frame for 0) as the root, the rest under the
// root. The root's window; null when the resource is missing, starts with
// the end marker, or a record is malformed (controls made stay).
plat::WindowId LoadUIListResource(const plat::Module& module, plat::WindowId parent, std::string_view name);
// Reads one item at the cursor and makes its control under the parent
// (none when the parent is not a window), applies its properties and, for
// containers, makes its children. The control; null at the end marker, for
// an item without a control, on a failed creation or a malformed record
// (*failed then tells the last two apart from the first two).
plat::WindowId CreateUIListItem(const plat::Module& module, plat::WindowId parent, UIListCursor& cursor,
                                bool* failed = nullptr);
// Reads one property record at the cursor and applies it to the control
// through the dialog layer's setter of its value type. False at the
// properties' end or for a malformed record (*failed tells them apart).
bool ApplyUIListProperty(const plat::Module& module, plat::WindowId control, int32_t controlKind,
                         UIListCursor& cursor, bool* failed = nullptr);

}  // namespace iw
