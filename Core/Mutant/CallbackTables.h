#pragma once
// The tables of the host callback interfaces: every slot after the three
// base ones starts as "not available" (the failure value, and "<name>: not
// available" on the debug sink), and the built operations replace their
// slots. The slot names come from the generated list (CallbackSlotNames.inc).

#include <cstddef>
#include <cstdint>

#include "Core/Mutant/sdk/PexSdk.h"

namespace iw {

// The interfaces the application object serves, in the order of the name
// tables.
enum class CallbackIface : int32_t {
    kCallback,
    kIw60,
    kIw80,
    kIw81,
    kIw90,
    kIw10,
    kDbcs,
    kVersionInfo,
    kEUI,
    kFgpi,
    kCount
};

// The slot count and the name of slot n (null past the end).
size_t CallbackSlotCount(CallbackIface iface);
const char* CallbackSlotName(CallbackIface iface, size_t slot);
// Fills slots 3 .. count-1 of the table with the not-available answers: 0
// (or null), or 0x80040018 for the status-answering interfaces.
void FillNotAvailable(void* table, CallbackIface iface);

void FillCallbackDocumentSlots(IPexIwCallbackVtbl& table);
void FillIw80Slots(IPexIw80CallbackVtbl& table);
void FillIw90Slots(IPexIw90CallbackVtbl& table);
void FillIw60Slots(IPexIw60CallbackVtbl& table);

}  // namespace iw
