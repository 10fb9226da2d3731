#include "Core/Db/SymbolLibrary.h"

#include <utility>

#include "Core/Object/NoteableStream.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/ElementTypes.h"

namespace iw {

IW_REGISTER_CLASS(SymbolLibrary);
IW_REGISTER_CLASS(BrushList);

SymbolLibrary::SymbolLibrary(const SymbolLibrary& other) : MList(other), owned_(RetainObj(other.owned_)) {}

SymbolLibrary::~SymbolLibrary() {
    ReleaseObj(std::exchange(owned_, nullptr));
}

void SymbolLibrary::FileFields(NoteableStream& stream) {
    MList::FileFields(stream);
    stream.ObjectRef(&owned_, true);
}

void SymbolLibrary::SwapMembers(Object& other) {
    MList::SwapMembers(other);
    std::swap(owned_, static_cast<SymbolLibrary&>(other).owned_);
}

BrushList::BrushList(const BrushList& other) : MList(other), owned_(RetainObj(other.owned_)) {}

BrushList::~BrushList() {
    ReleaseObj(std::exchange(owned_, nullptr));
}

void BrushList::FileFields(NoteableStream& stream) {
    MList::FileFields(stream);
    stream.ObjectRef(&owned_, true);
}

void BrushList::SwapMembers(Object& other) {
    MList::SwapMembers(other);
    std::swap(owned_, static_cast<BrushList&>(other).owned_);
}

SymbolLibrary* NewSymbolLibrary() {
    return NewObject<SymbolLibrary>();
}

BrushList* NewBrushList() {
    return NewObject<BrushList>();
}

Object* DuplicateBrush(Object* brush, Block*, Block* target, DocMan* document) {
    if (!brush || !target)
        return nullptr;
    auto* list = ObjectCast<MList>(target->GetBrushList());
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Object* entry = list->At(i);
        if (entry == brush || (entry && entry->GetClassId() == brush->GetClassId() && CompareObjects(entry, brush) == 0))
            return entry;
    }
    OPtr<Object> copy(brush->Clone());
    if (!copy)
        Raise(err::kMemory);
    if (document)
        document->AddToBlockList(list, copy.get(), kAppendIndex);
    else
        list->Append(copy.get());
    return copy.get();
}

}  // namespace iw
