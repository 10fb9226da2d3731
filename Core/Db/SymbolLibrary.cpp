#include "Core/Db/SymbolLibrary.h"

#include <utility>

#include "Core/Object/NoteableStream.h"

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

}  // namespace iw
