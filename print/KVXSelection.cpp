/*
 * Keeps a counted list of 32-bit user words taken from elements and answers whether an element's
 * word is among them. Build fills the list from elements, FileFields and FileElements move it to
 * and from a stream, and Contains searches it. A negative count holds no words and stands for
 * every element except layers.
 */
#include "print/KVXSelection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(KVXSelection);

namespace kvx_selection_detail {

// An element's user word, and the deepest walk.
constexpr TagId kUserWord = 1627;
constexpr int16_t kWalkDepthLimit = 32001;
// The count is a signed 16-bit number, so Build stops at this many words and ignores the rest.
constexpr size_t kMostWords = 32767;

uint32_t UserWord(Element* element) {
    return static_cast<uint32_t>(GetTagInt(element, kUserWord));
}

}  // namespace kvx_selection_detail

KVXSelection::KVXSelection(const KVXSelection& other)
    : Fileable(other), count_(other.count_), value_(other.value_), object_(other.object_) {
    // The copy needs its own reference, because each destructor releases one.
    RetainObj(object_);
}

KVXSelection::~KVXSelection() {
    ReleaseObj(object_);
}

KVXSelection* NewKVXSelection() {
    return NewObject<KVXSelection>();
}

// A negative count gets storage for no words but is kept as given, since Contains reads meaning
// into it.
void KVXSelection::SetCount(int16_t count) {
    if (!SetElemCount(std::max<int32_t>(count, 0)))
        Raise(err::kMemory);
    count_ = count;
}

void KVXSelection::FileFields(NoteableStream& stream) {
    // When reading, the count goes through SetCount, so the storage exists before FileElements
    // fills it.
    int16_t count = count_;
    stream.Short(&count);
    stream.Short(&value_);
    stream.ObjectRef(&object_, true);
    if (stream.IsReading())
        SetCount(count);
}

void KVXSelection::FileElements(NoteableStream& stream) {
    if (count_ > 0)
        stream.LongsD(count_, ElemsAs<uint32_t>());
}

// Orders by count, then by the first differing word; value_ and object_ play no part.
int32_t KVXSelection::Compare(const Object* other) const {
    auto* set = dynamic_cast<const KVXSelection*>(other);
    if (!set)
        return Fileable::Compare(other);
    if (count_ != set->count_)
        return count_ < set->count_ ? -1 : 1;
    for (int16_t i = 0; i < count_; ++i)
        if (Words()[i] != set->Words()[i])
            return Words()[i] < set->Words()[i] ? -1 : 1;
    return 0;
}

void KVXSelection::Build(MList* elements, bool sort, bool traverse) {
    using namespace kvx_selection_detail;
    std::vector<uint32_t> words;
    for (int32_t i = 0; elements && i < elements->Count() && words.size() < kMostWords; ++i) {
        auto* element = ObjectCast<Element>(elements->At(i));
        if (!element)
            continue;
        // These two contribute only their own word; their members are not walked.
        if (element->IsKindOf(classid::kLinkGroup) || element->IsKindOf(classid::kBlendObject)) {
            words.push_back(UserWord(element));
            continue;
        }
        ElemTraversal walk(traverse ? kTraverseMembers : 0, kWalkDepthLimit);
        walk.Push(element);
        while (walk.depth > 0 && words.size() < kMostWords)
            if (walk.current->TraverseStep(walk))
                words.push_back(UserWord(walk.current));
    }
    // Contains relies on ascending order, so a list built without sorting cannot be searched
    // reliably.
    if (sort)
        std::sort(words.begin(), words.end());
    SetCount(static_cast<int16_t>(words.size()));
    std::copy(words.begin(), words.end(), ElemsAs<uint32_t>());
}

bool KVXSelection::Contains(Element* element) const {
    using namespace kvx_selection_detail;
    if (count_ < 0)
        return !element || !element->IsKindOf(classid::kLayer);
    if (!element)
        return false;
    const uint32_t word = UserWord(element);
    int32_t low = 0;
    int32_t high = count_;
    // Searches from low up to but not including high. For 9 in 3, 7, 9, 12, mid is 1, then low
    // becomes 2 and mid 2 finds it.
    while (low < high) {
        const int32_t mid = (low + high - 1) / 2;
        if (Words()[mid] < word)
            low = mid + 1;
        else if (Words()[mid] == word)
            return true;
        else
            high = mid;
    }
    return false;
}

void KVXSelection::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<KVXSelection&>(other);
    std::swap(count_, o.count_);
    std::swap(value_, o.value_);
    // The references change owners with the pointers, so no count changes.
    std::swap(object_, o.object_);
}

}  // namespace iw
