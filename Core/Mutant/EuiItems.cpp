/*
 * Makes dialog items and sets their properties, either through installed service functions or
 * through a recording form of its own. Each call looks for its own service first; without one, the
 * item becomes a plain window and the values set are appended to a list of calls as text. The
 * recorded calls and the containers' child lists live in one shared state, separate from the
 * services. Child lists are also reachable through a window property that holds their address.
 */
#include "Core/Mutant/EuiItems.h"

#include <map>
#include <memory>

#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

namespace {

struct EuiState {
    std::vector<EuiCall> calls;
    // Each list is held by pointer, so the address stored in the window property stays the same
    // while other containers come and go.
    std::map<plat::WindowId, std::unique_ptr<std::vector<plat::WindowId>>> lists;
};

// The pointers are null until services are installed, and each is tested on its own, so a partly
// filled set mixes real and recorded operations.
EuiItemServices gServices;

EuiState& State() {
    static EuiState state;
    return state;
}

// A dead window gives false and leaves no entry, so the recorded calls hold only settings made on
// live windows.
bool Record(std::string what, plat::WindowId control, int32_t property, std::string value) {
    if (!plat::isWindow(control))
        return false;
    State().calls.push_back({std::move(what), control, property, std::move(value)});
    return true;
}

void RegisterItemClass() {
    plat::WindowClass cls;
    // The class is registered on first need; later calls find it and return.
    if (plat::classInfo(kEuiItemClass, cls))
        return;
    cls.name = kEuiItemClass;
    cls.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
    plat::registerClass(cls);
}

}  // namespace

std::vector<EuiCall>& EuiRecordedCalls() { return State().calls; }

plat::WindowId EuiCreateItem(plat::WindowId parent, int32_t id, int32_t kind, const plat::Rect& rect,
                             const void* templateValue, std::string_view text, intptr_t helpValue) {
    (void)templateValue, (void)helpValue;
    // The text is handed on as the gadget name here, and nothing is recorded on this path.
    if (gServices.create)
        return gServices.create(parent, id, kind, rect, text);
    RegisterItemClass();
    plat::CreateSpec spec;
    spec.cls = kEuiItemClass;
    spec.text = std::string(text);
    spec.rect = rect;
    // A parent that is given but no longer a window is treated like none: the item becomes a popup
    // without a parent.
    const bool child = parent && plat::isWindow(parent);
    spec.style = child ? plat::WS_CHILD | plat::WS_VISIBLE : plat::WS_POPUP;
    spec.parent = child ? parent : 0;
    // Only the low 16 bits go to the window, so id -1 becomes 65535, while the recorded call below
    // keeps "-1".
    spec.id = static_cast<uint32_t>(id & 0xFFFF);
    const plat::WindowId w = plat::create(spec);
    // A window that could not be made is not recorded, and the caller receives the null id.
    if (w)
        State().calls.push_back({"create", w, kind, std::to_string(id) + " " + std::string(text)});
    return w;
}

// Replaces the whole set at once; passing a default EuiItemServices brings the recording form
// back.
void SetEuiItemServices(const EuiItemServices& services) { gServices = services; }

bool EuiSetItemBool(plat::WindowId control, int32_t property, bool value) {
    // With a service installed, its answer is returned as it is, and the window test in Record is
    // not made.
    if (gServices.setBool)
        return gServices.setBool(control, property, value);
    return Record("bool", control, property, value ? "1" : "0");
}

bool EuiSetItemInt(plat::WindowId control, int32_t property, int32_t value) {
    if (gServices.setInt)
        return gServices.setInt(control, property, value);
    return Record("int", control, property, std::to_string(value));
}

bool EuiSetItemBitmap(plat::WindowId control, int32_t property, std::string_view bitmapName) {
    if (gServices.setBitmap)
        return gServices.setBitmap(control, property, bitmapName);
    return Record("bitmap", control, property, std::string(bitmapName));
}

bool EuiSetItemFixed(plat::WindowId control, int32_t property, Fixed value) {
    if (gServices.setFixed)
        return gServices.setFixed(control, property, value);
    return Record("fixed", control, property, std::to_string(value));
}

bool EuiSetItemPoint(plat::WindowId control, int32_t property, plat::Point value) {
    if (gServices.setPoint)
        return gServices.setPoint(control, property, value);
    return Record("point", control, property, std::to_string(value.x) + "," + std::to_string(value.y));
}

bool EuiSetItemRect(plat::WindowId control, int32_t property, const plat::Rect& value) {
    if (gServices.setRect)
        return gServices.setRect(control, property, value);
    // The order is top, left, bottom, right, unlike the left, top, right, bottom of the rectangle
    // that EuiCreateItem takes.
    return Record("rect", control, property,
                  std::to_string(value.top) + "," + std::to_string(value.left) + "," + std::to_string(value.bottom) +
                      "," + std::to_string(value.right));
}

bool EuiSetItemString(plat::WindowId control, int32_t property, std::string_view value) {
    if (gServices.setString)
        return gServices.setString(control, property, value);
    return Record("string", control, property, std::string(value));
}

std::vector<plat::WindowId>* EuiChildList(plat::WindowId container) {
    if (!plat::isWindow(container))
        return nullptr;
    // The lookup adds an empty slot for a new container, so the window test has to come first or
    // dead ids would gain entries.
    auto& slot = State().lists[container];
    if (!slot)
        slot = std::make_unique<std::vector<plat::WindowId>>();
    // Set on every call, not just the first, so the property is put back if it was removed in
    // between. The returned pointer is good until the list is dropped or everything is reset.
    plat::setProp(container, kRadioGroupListProp, reinterpret_cast<intptr_t>(slot.get()));
    return slot.get();
}

void EuiDropChildList(plat::WindowId container) {
    // The list goes even when the window is already dead. On a live window the property must go as
    // well, since it would otherwise keep the address of a freed list.
    State().lists.erase(container);
    if (plat::isWindow(container))
        plat::removeProp(container, kRadioGroupListProp);
}

// Installed services are left in place.
void EuiResetItems() {
    State().calls.clear();
    State().lists.clear();
}

}  // namespace iw
