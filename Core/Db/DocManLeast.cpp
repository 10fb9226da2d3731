// The block-list and move operations of the document manager in their least
// form, as the layer command uses them: plain list and member changes
// without change records or announcements.
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElementTypes.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"

namespace iw {

namespace docman_least_detail {

constexpr int32_t kMaxBlockListEntries = 1000;

}  // namespace docman_least_detail

void DocMan::AddToBlockList(MList* list, Object* object, int16_t index) {
    if (!list || !object)
        return;
    if (object->IsClass(classid::kMList)) {
        auto* items = static_cast<MList*>(object);
        for (int32_t i = items->Count() - 1; i >= 0; --i)
            AddToBlockList(list, items->At(i), index);
        return;
    }
    if (list->Count() >= docman_least_detail::kMaxBlockListEntries)
        Raise(err::kMemory);
    list->InsertAt(index, object);
}

int16_t DocMan::RemoveFromBlockList(MList* list, Object* object) {
    if (!list || !object)
        return -1;
    if (object->IsClass(classid::kMList)) {
        auto* items = static_cast<MList*>(object);
        int16_t index = -1;
        for (int32_t i = 0; i < items->Count(); ++i)
            index = RemoveFromBlockList(list, items->At(i));
        return index;
    }
    OPtr<Object> hold(object);
    const auto index = static_cast<int16_t>(list->Remove(object));
    Block* block = AccessBlock();
    if (block && list == block->GetLayerList() && object == block->GetDefaultLayer())
        block->SetDefaultLayer(list->Count() > 0 ? ObjectCast<Layer>(list->At(list->Count() - 1)) : nullptr);
    return index;
}

void DocMan::MoveElement(Element* element, Element* parent, int16_t index) {
    if (!element || !parent)
        return;
    OPtr<Element> hold(element);
    if (auto* from = ObjectCast<Element>(element->GetParent()))
        from->RemoveElem(element);
    parent->InsertElem(element, index);
}

}  // namespace iw
