#include "Core/Resources/PlatformUtils.h"

#include <array>
#include <string>

#include "Core/Object/Assert.h"
#include "Core/Object/Runtime.h"
#include "platform/resources.h"

namespace iw {

namespace {

struct ResourceSlot {
    const std::string* resource = nullptr;  // the loaded resource; null: the slot is free
    const plat::Module* info = nullptr;     // the module that holds it
};

struct ResourceSlotState : RuntimeState {
    std::array<ResourceSlot, kResourceSlots> slots{};
};

ResourceSlotState& Slots() { return Runtime::Get().State<ResourceSlotState>(); }

}  // namespace

uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c) {
    a &= 0xFFFF;
    b &= 0xFFFF;
    c &= 0xFFFF;
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "MulDiv16 by zero");
    return static_cast<uint16_t>((a * b + c / 2) / c);
}

void ScaleArray16(uint32_t count, uint16_t* values, uint32_t b, uint32_t c) {
    for (uint32_t i = 0; i < count; ++i)
        values[i] = MulDiv16(values[i], b, c);
}

uint16_t LoadResourceSlot(const plat::Module& module, const plat::ResId& type, const plat::ResId& name) {
    auto& slots = Slots().slots;
    for (int i = 0; i < kResourceSlots; ++i) {
        if (slots[i].resource)
            continue;
        const std::string* data = module.raw(type, name);
        if (!data)
            return 0;
        slots[i] = {data, &module};
        return static_cast<uint16_t>(i + 1);
    }
    return 0;
}

const void* LockResourceSlot(uint16_t handle, uint32_t* size) {
    if (handle < 1 || handle > kResourceSlots)
        return nullptr;
    const ResourceSlot& slot = Slots().slots[handle - 1];
    if (!slot.resource)
        return nullptr;
    if (size)
        *size = static_cast<uint32_t>(slot.resource->size());
    return slot.resource->data();
}

uint16_t ReleaseResourceSlot(uint16_t handle) {
    if (handle >= 1 && handle <= kResourceSlots)
        Slots().slots[handle - 1] = {};
    return 0;
}

}  // namespace iw
