#pragma once
// The least form of the plug-in dialog layer's item services that the UI
// list reader uses: EuiCreateItem makes a plain child window with the
// item's id, rectangle and text, and the property setters record what they
// are given (the layer's own item classes and selectors come with the
// plug-in dialog layer). Also the radio-group child lists ("NAME_RDGLIST").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace iw {

// The window class of the items this form makes.
inline constexpr char kEuiItemClass[] = "EUIITEM";
// The icon of an icon button (kind 5), as a window property.
inline constexpr char kIconButtonIconProp[] = "NAME_ICONBUTTONICON";
// The child windows of a container (kinds 15 and 19): a property holding
// the address of the container's list.
inline constexpr char kRadioGroupListProp[] = "NAME_RDGLIST";

// One recorded call: what was made or set, on which control, with which
// property id, and the value as text ("1"/"0", decimal, "x,y",
// "top,left,bottom,right", the text, a bitmap's name).
struct EuiCall {
    std::string what;  // "create", "bool", "int", "bitmap", "fixed", "point", "rect", "string"
    plat::WindowId control = 0;
    int32_t property = 0;  // for "create": the kind
    std::string value;     // for "create": "id text"
};
std::vector<EuiCall>& EuiRecordedCalls();

// A control of the kind under the parent (a top-level window when the parent
// is 0): id, rectangle (left, top, right, bottom) and text. Null when the
// window cannot be made.
plat::WindowId EuiCreateItem(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                             const void* templateValue, std::string_view text, intptr_t helpValue);
// The property setters; false for a dead window.
bool EuiSetItemBool(plat::WindowId control, int32_t property, bool value);
bool EuiSetItemInt(plat::WindowId control, int32_t property, int32_t value);
// A bitmap by resource name ("#32760": the system check mark).
bool EuiSetItemBitmap(plat::WindowId control, int32_t property, std::string_view bitmapName);
bool EuiSetItemFixed(plat::WindowId control, int32_t property, Fixed value);
bool EuiSetItemPoint(plat::WindowId control, int32_t property, plat::Point value);
bool EuiSetItemRect(plat::WindowId control, int32_t property, const plat::Rect& value);
bool EuiSetItemString(plat::WindowId control, int32_t property, std::string_view value);

// The container's child list, made empty (and its property set) on the
// first call; null for a dead window.
std::vector<plat::WindowId>* EuiChildList(plat::WindowId container);
// Forgets the container's child list (when its window goes).
void EuiDropChildList(plat::WindowId container);
// Forgets every child list and the recorded calls (for tests).
void EuiResetItems();

// The dialog layer (Win/Framework) installs its item services at start-up;
// EuiCreateItem and the EuiSetItem... setters then make and set real items
// through the layer's operations. Without them (or for a service left
// null) this file's recording form answers (the tests' double).
struct EuiItemServices {
    // The item of the kind under the parent with its gadget name (the text
    // is set by a text property).
    plat::WindowId (*create)(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                             std::string_view gadgetName) = nullptr;
    bool (*setBool)(plat::WindowId control, int32_t selector, bool value) = nullptr;
    bool (*setInt)(plat::WindowId control, int32_t selector, int32_t value) = nullptr;
    // An icon button's bitmap by resource name of the module being read.
    bool (*setBitmap)(plat::WindowId control, int32_t selector, std::string_view name) = nullptr;
    bool (*setFixed)(plat::WindowId control, int32_t selector, Fixed value) = nullptr;
    bool (*setPoint)(plat::WindowId control, int32_t selector, plat::Point value) = nullptr;
    bool (*setRect)(plat::WindowId control, int32_t selector, const plat::Rect& value) = nullptr;
    bool (*setString)(plat::WindowId control, int32_t selector, std::string_view value) = nullptr;
};
void SetEuiItemServices(const EuiItemServices& services);

}  // namespace iw
