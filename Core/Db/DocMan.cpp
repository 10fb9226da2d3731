#include "Core/Db/DocMan.h"

#include "Core/Db/AssocTable.h"
#include "Core/Db/Block.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Win/Code/AppShell.h"

namespace iw {

namespace doc_man_detail {

struct DocManSaveState : RuntimeState {
    DocMan::SaveHook save = nullptr;
};

}  // namespace doc_man_detail

bool DocMan::Save() {
    DocMan::SaveHook hook = Runtime::Get().State<doc_man_detail::DocManSaveState>().save;
    if (!hook || !hook(this))
        return false;
    modified_ = false;
    return true;
}

void DocMan::SetSaveHook(SaveHook hook) {
    Runtime::Get().State<doc_man_detail::DocManSaveState>().save = hook;
}

DocMan::DocMan() : bounds_(kDefaultDocBounds) {
    CurrentDocContextScope scope(this);
    block_ = NewBlock();
    OPtr<Layer> layer(NewLayer(kLayerForeground | kLayerVisible, nullptr));
    block_->GetLayerList()->Append(layer.get());
    block_->SetDefaultLayer(layer.get());
    NoteDocumentOpened(this);
}

DocMan::~DocMan() {
    NoteDocumentClosed(this);
}

Object* DocMan::GetValue(std::string_view key) const {
    return values_ ? values_->Lookup(MNameIntern(key)) : nullptr;
}

void DocMan::SetValue(std::string_view key, Object* value) {
    if (!values_)
        values_ = NewMQuickDict(true);
    values_->Set(MNameIntern(key), value);
}

Layer* DocMan::GetDefaultLayer() const {
    return block_ ? block_->GetDefaultLayer() : nullptr;
}

Object* DocMan::GetDefaultContainer() {
    return GetDefaultLayer();
}

MList* DocMan::GetLayers() {
    return block_ ? block_->GetLayerList() : nullptr;
}

void DocMan::InsertElement(Element* element, Element* container, int16_t index) {
    if (!element || !container)
        return;
    container->InsertElem(element, index);
    element->AttachToDocument(this);
    ElemTraversal t(kTraverseMembers | kTraverseContents);
    t.Push(element);
    while (t.depth > 0) {
        if (t.current->TraverseStep(t) && t.current->GetSerial() == 0) {
            const int32_t serial = block_->NextSerial();
            if (serial >= 0) {
                const TagValue v = TagValue::Int(serial);
                t.current->PutTag(tag::kUserWord, &v);
            }
        }
    }
}

int16_t DocMan::RemoveElement(Element* element, bool, bool) {
    if (!element)
        return 0;
    OPtr<Element> hold(element);
    const int16_t index = element->IndexInParent();
    element->DetachFromDocument(this);
    return index;
}

void DocMan::NoteAffected(Element* element, int32_t) {
    affected_.push_back(element);
}

bool DocMan::QueueRedraw(Element* element, int32_t) {
    if (!redrawOn_)
        return false;
    redraws_.push_back(element);
    return true;
}

AssocTable* DocMan::GetAssocTable() {
    if (!assocTable_)
        assocTable_ = NewAssocTable();
    return assocTable_.get();
}

}  // namespace iw
