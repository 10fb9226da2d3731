#pragma once
// The records pass's write of an element's property list, inline for the
// writers that call it directly (ElemPropLst::WriteRecord itself, and the
// run writer of a path and its list, Core/Db/Path.cpp).

#include <cstdint>

#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Props/PropLst.h"

namespace iw {

inline bool ElemPropLst::WriteRecordQuickly(Fileable& object, Filer& filer) {
    auto& list = static_cast<ElemPropLst&>(object);
    // Most lists are empty and have no parent: their record is the element
    // count (which the reader takes no more than 16 bits of), the counters
    // and two null references (number 0, no edge), stored in one run of the
    // buffer, which keeps room to spare after it as each of those writes
    // would. That way calls nothing (so needs no registers saved for a
    // call). Any other list is left to WriteRecordInline.
    const int32_t elems = list.GetElemCount();
    if (elems > 0xFFFF) [[unlikely]]
        return false;
    if (list.Count() == 0 && !list.PropLst::GetParent() && list.FiledPairSlots(filer.GetVersion()) == 0) [[likely]] {
        if (filer.HasRoomToSpareAfter<10>()) [[likely]] {
            uint8_t* const run = filer.TakeRoomFor<10>();
            StoreBE16(run, static_cast<uint16_t>(elems));
            StoreBE16(run + 2, 0);
            StoreBE16(run + 4, static_cast<uint16_t>(list.Capacity()));
            StoreBE32(run + 6, 0);
            return true;
        }
    }
    return false;
}

inline void ElemPropLst::WriteRecordInline(Fileable& object, Filer& filer) {
    if (WriteRecordQuickly(object, filer)) [[likely]]
        return;
    // The element count first, as the records pass would write it (the
    // writer is registered as writing it).
    auto& list = static_cast<ElemPropLst&>(object);
    const int32_t elems = list.GetElemCount();
    if (elems > 0xFFFF)
        Raise(err::kWriteFailed);
    WriteRecordInFull(list, filer, elems);
}

}  // namespace iw
