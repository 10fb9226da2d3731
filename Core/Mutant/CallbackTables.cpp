/*
 * Gives each callback interface a table of stand-by answers. One small function is instantiated
 * per interface and slot number, so each can print its own slot's name though it receives no
 * index. FillNotAvailable copies these functions into a table, and the other Fill functions must
 * come after it to put real operations in place.
 */
#include "Core/Mutant/CallbackTables.h"

#include <array>
#include <utility>

#include "Core/Mutant/CallbackFrame.h"

namespace iw {

namespace callbacktables_detail {

#include "Core/Mutant/CallbackSlotNames.inc"

struct Names {
    const char* const* names;
    size_t count;
    bool status;
};
// Indexed by CallbackIface, so the rows must follow the enum's order. The assertion below checks
// only their number, not their order.
constexpr Names kNames[] = {
    {kSlotNames_IPexIwCallback, std::size(kSlotNames_IPexIwCallback), false},
    {kSlotNames_IPexIw60Callback, std::size(kSlotNames_IPexIw60Callback), false},
    {kSlotNames_IPexIw80Callback, std::size(kSlotNames_IPexIw80Callback), false},
    {kSlotNames_IPexIw81Callback, std::size(kSlotNames_IPexIw81Callback), false},
    {kSlotNames_IPexIw90Callback, std::size(kSlotNames_IPexIw90Callback), true},
    {kSlotNames_IPexIw10Callback, std::size(kSlotNames_IPexIw10Callback), true},
    {kSlotNames_IPexIwDbcsCallback, std::size(kSlotNames_IPexIwDbcsCallback), false},
    {kSlotNames_IPexIwVersionInfo, std::size(kSlotNames_IPexIwVersionInfo), true},
    {kSlotNames_IPexEUI, std::size(kSlotNames_IPexEUI), false},
    {kSlotNames_IPexFgpi, std::size(kSlotNames_IPexFgpi), false},
};
static_assert(std::size(kNames) == size_t(CallbackIface::kCount));
// No interface may have more slots than this, because FillNotAvailable reads the arrays up to the
// interface's own count.
constexpr size_t kMaxSlots = 295;

template <int Iface, int Slot>
intptr_t NotAvailable(void*) {
    constexpr Names n = kNames[Iface];
    // Arrays are built to kMaxSlots for each interface, so slot numbers past the shorter name
    // lists are instantiated too; this keeps them from reading beyond the names.
    if constexpr (size_t(Slot) < n.count) {
        CbkDebugPrint("%s: not available\n", n.names[Slot]);
        return n.status ? intptr_t(int32_t(0x80040018u)) : 0;
    }
    return 0;
}
template <int Iface, size_t... I>
constexpr std::array<PexAnySlot, sizeof...(I)> Slots(std::index_sequence<I...>) {
    return {&NotAvailable<Iface, int(I)>...};
}
template <int Iface>
const std::array<PexAnySlot, kMaxSlots> kSlots = Slots<Iface>(std::make_index_sequence<kMaxSlots>());

template <size_t... I>
constexpr std::array<const PexAnySlot*, sizeof...(I)> AllSlots(std::index_sequence<I...>) {
    return {kSlots<int(I)>.data()...};
}

}  // namespace callbacktables_detail

size_t CallbackSlotCount(CallbackIface iface) {
    return callbacktables_detail::kNames[size_t(iface)].count;
}

const char* CallbackSlotName(CallbackIface iface, size_t slot) {
    const callbacktables_detail::Names& n = callbacktables_detail::kNames[size_t(iface)];
    return slot < n.count ? n.names[slot] : nullptr;
}

void FillNotAvailable(void* table, CallbackIface iface) {
    using namespace callbacktables_detail;
    static const auto all = AllSlots(std::make_index_sequence<size_t(CallbackIface::kCount)>());
    auto* slots = static_cast<PexAnySlot*>(table);
    const size_t count = kNames[size_t(iface)].count;
    // Slots 0 to 2 are left untouched for the base interface methods.
    for (size_t i = 3; i < count; ++i)
        slots[i] = all[size_t(iface)][i];
}

}  // namespace iw
