// The element lists an opened document reaches, found without trusting the
// reader: tests of damaged files check each tree these give.
#pragma once

#include <unordered_set>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"

namespace iw::test {

// Every object an opened document reaches, each once, through the block's
// layer, style and colour lists and its symbol library, the elements'
// attribute lists, the values of dictionaries and the entries of lists.
// visit(object, reach) sees each object first and may reach further
// objects (a container's own lists).
template <typename Visit>
void WalkReached(Object* root, Visit&& visit) {
    std::unordered_set<Object*> seen;
    std::vector<Object*> pending;
    const auto reach = [&](Object* object) {
        if (object && seen.insert(object).second)
            pending.push_back(object);
    };
    reach(root);
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        visit(object, reach);
        if (auto* element = ObjectCast<Element>(object))
            reach(element->GetAttrList());
        if (auto* list = ObjectCast<MList>(object))
            for (int32_t i = 0; i < list->Count(); ++i)
                reach(list->At(i));
        if (auto* dict = ObjectCast<MDict>(object)) {
            for (int32_t i = 0; i < dict->GetEntryCount(); ++i) {
                Object* value = nullptr;
                dict->GetAt(i, nullptr, &value);
                reach(value);
            }
        }
        if (auto* header = ObjectCast<IWDocHeader>(object))
            reach(header->GetBlock());
        if (auto* block = ObjectCast<Block>(object)) {
            reach(block->GetLayerList());
            reach(block->GetStyleList());
            reach(block->GetColorList());
            reach(block->PeekSymbolLibrary());
        }
    }
}

// The element lists among them, and the members of each; each list once.
inline std::vector<ElemList*> ReachedLists(Object* root) {
    std::vector<ElemList*> lists;
    WalkReached(root, [&lists](Object* object, const auto& reach) {
        if (auto* list = ObjectCast<ElemList>(object)) {
            lists.push_back(list);
            reach(list->GetElems());
        }
    });
    return lists;
}

}  // namespace iw::test
