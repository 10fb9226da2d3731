#pragma once
// The reader of "UILIST" resources: a flat byte list of item records from
// which the plug-in dialog layer's items are made and their attributes set
// (through Core/Mutant/EuiItems.h, which the layer serves). Byte layout
// (little-endian 16-bit values, each followed by 2 bytes not read):
//   item:      kind, id, name (NUL-terminated, at most 256 characters
//              kept, then one more byte; the gadget name of the item), then
//              four decimal texts (each NUL and one more byte): top, left,
//              bottom, right, each from -32768 to 32767 (an edge beyond
//              makes the record malformed); then attribute records up to
//              the attributes' end (-2); radio groups (15) and sub-groups
//              (19) then hold their nested items up to an end record.
//              Kind -1 makes no window: its attributes are read and the
//              record ends the list it stands in. Kind -3 ends a list: the
//              dialog's own list with the kind alone (nothing after it is
//              read), a nested list as a whole header without attributes.
//   attribute: selector (-2 ends the item's attributes), value type 0-5,
//              value text (NUL and one more byte); a rectangle value's
//              edges are held to the same range
// The first item is the dialog; the later ones are made inside it until a
// record makes no window (an end record, kind -1, or a failed creation:
// the dialog made so far is the result). The cursor never leaves the
// resource: data cut short or malformed ends the read with null and the
// dialog made so far is destroyed; items nest at most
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
// The module of the resource LoadUIListResource is reading; null outside
// a read.
const plat::Module* CurrentUIListModule();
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
