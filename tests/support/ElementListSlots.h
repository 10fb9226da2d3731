// The element lists of a document written without spare slots. A list
// files its slot count (its capacity), which follows the list's history of
// growing by ten slots and trimming back to at most ten spare ones: a list
// that grew and lost its new entries again, as an undone insertion leaves
// it, keeps up to ten spare slots. That count is no part of what the
// document holds, so tests that compare a document's bytes across undo and
// redo hold every element list under the layers at exactly its entries
// while they write, and give the lists their slots back afterwards. A
// blend's key list and its keys are looked into as well: both are filed
// like any other list, and a command that replaces the keys in place
// (Reverse Direction on the blend) grows them as it grows a layer's.
// Header only: only the programs that include it link the document model.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/NewBlend.h"
#include "Core/Object/MList.h"

namespace iw::testdoc {

class ElementListsWithoutSpareSlots {
public:
    explicit ElementListsWithoutSpareSlots(DocMan* doc) {
        MList* layers = doc ? doc->GetLayers() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            Collect(layers->At(i));
        for (const auto& [list, capacity] : slots_)
            list->SetCapacity(list->Count());
    }
    ~ElementListsWithoutSpareSlots() {
        for (const auto& [list, capacity] : slots_)
            list->SetCapacity(capacity);
    }
    ElementListsWithoutSpareSlots(const ElementListsWithoutSpareSlots&) = delete;
    ElementListsWithoutSpareSlots& operator=(const ElementListsWithoutSpareSlots&) = delete;

private:
    // The members of groups and layers, and the keys of blends (which a
    // command replacing a key in place grows the same way).
    void Collect(Object* container) {
        MList* members = nullptr;
        if (auto* list = ObjectCast<ElemList>(container))
            members = list->GetElems();
        else if (auto* blend = ObjectCast<NewBlend>(container))
            members = blend->GetKeys();
        if (!members)
            return;
        slots_.emplace_back(members, members->Capacity());
        for (int32_t i = 0; i < members->Count(); ++i)
            Collect(members->At(i));
    }

    std::vector<std::pair<MList*, int32_t>> slots_;
};

}  // namespace iw::testdoc
