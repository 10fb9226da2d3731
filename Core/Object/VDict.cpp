#include "Core/Object/VDict.h"

#include <algorithm>
#include <utility>

#include "Core/Object/Assert.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(VDict);

const VDictEntry* FindTagEntry(const VDictEntry* entries, int32_t count, TagId id, int32_t* index) {
    int32_t lo = 0;
    int32_t hi = count;
    while (lo < hi) {
        const int32_t mid = (lo + hi - 1) / 2;
        const auto entryId = static_cast<TagId>(entries[mid].idWord & 0xFFFF);
        if (id > entryId) {
            lo = mid + 1;
        } else if (id < entryId) {
            hi = mid;
        } else {
            if (index)
                *index = mid;
            return &entries[mid];
        }
    }
    if (index)
        *index = lo;
    return nullptr;
}

VDict::VDict(const VDict& other)
    : Fileable(other), count_(other.count_), savedCount_(other.savedCount_), capacity_(GetElemCount()) {
    if (other.count_ > 0 && !GetElems())
        Raise(err::kMemory);
    for (int32_t i = 0; i < count_; ++i)
        if (Entries()[i].idWord & kVDictOwnsObject)
            RetainObj(Entries()[i].value.AsObject());
}

VDict::~VDict() {
    const int32_t n = std::exchange(count_, 0);
    for (int32_t i = 0; i < n; ++i)
        if (Entries()[i].idWord & kVDictOwnsObject)
            ReleaseObj(Entries()[i].value.AsObject());
}

void VDict::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<VDict&>(other);
    std::swap(count_, o.count_);
    std::swap(savedCount_, o.savedCount_);
    std::swap(capacity_, o.capacity_);
}

void VDict::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    const VDictEntry* e = FindTagEntry(Entries(), count_, id, nullptr);
    *value = e ? e->value : TagValue();
}

void VDict::PutTag(TagId id, const TagValue* value) {
    const TagValue v = value ? *value : TagValue();
    int32_t index = 0;
    if (const VDictEntry* found = FindTagEntry(Entries(), count_, id, &index)) {
        VDictEntry& e = Entries()[index];
        const bool owned = (found->idWord & kVDictOwnsObject) != 0;
        const TagValue old = e.value;
        e.value = v;
        if (IsObjectTag(id))
            RetainObj(v.AsObject());
        if (owned)
            ReleaseObj(old.AsObject());
        return;
    }
    if (count_ >= capacity_) {
        const int32_t grown = capacity_ + kVDictGrowth;
        if (grown > 0xFFFF || !SetElemCount(grown))
            Raise(err::kMemory);
        capacity_ = grown;
    }
    VDictEntry* entries = Entries();
    for (int32_t i = count_; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index] = VDictEntry{uint32_t{id} | (IsObjectTag(id) ? kVDictOwnsObject : 0u), v};
    ++count_;
    if (IsObjectTag(id))
        RetainObj(v.AsObject());
}

void VDict::RemoveTag(TagId id) {
    int32_t index = 0;
    if (!FindTagEntry(Entries(), count_, id, &index))
        return;
    VDictEntry* entries = Entries();
    const VDictEntry removed = entries[index];
    for (int32_t i = index; i + 1 < count_; ++i)
        entries[i] = entries[i + 1];
    entries[--count_] = VDictEntry{0, TagValue()};
    if (removed.idWord & kVDictOwnsObject)
        ReleaseObj(removed.value.AsObject());
}

uint16_t VDict::TagState(TagId id) {
    if (!FindTagEntry(Entries(), count_, id, nullptr))
        return 0;
    return IsMemoryOnlyTag(id) ? kTagPresent | kTagReadable | kTagWritable
                               : kTagPresent | kTagReadable | kTagWritable | kTagStored;
}

TagId VDict::GetTagAt(int32_t index, TagValue* value) const {
    const int32_t stored = index - BuiltinTagCount();
    if (stored < 0 || stored >= count_)
        RaiseAssertion(__FILE__, __LINE__, "VDict tag index out of range");
    const VDictEntry& e = Entries()[stored];
    if (value)
        *value = e.value;
    return static_cast<TagId>(e.idWord & 0xFFFF);
}

void VDict::FileFields(NoteableStream& stream) {
    uint16_t counters[3] = {static_cast<uint16_t>(count_), static_cast<uint16_t>(savedCount_),
                            static_cast<uint16_t>(capacity_)};
    stream.ShortsB(3, counters);
    if (stream.IsReading()) {
        // The entries read are the stored ones; the storage is what the
        // element count allocated.
        if (counters[1] > GetElemCount())
            Raise(err::kBadData);
        savedCount_ = counters[1];
        capacity_ = GetElemCount();
    }
}

void VDict::FileElements(NoteableStream& stream) {
    VDictEntry* entries = Entries();
    if (stream.IsReading()) {
        for (int32_t i = 0; i < savedCount_; ++i) {
            uint32_t idWord = 0;
            stream.LongD(&idWord);
            const bool owned = (idWord & kVDictOwnsObject) != 0;
            if (owned != IsObjectTag(static_cast<TagId>(idWord & 0xFFFF)) || (idWord & 0xFFFF) == 0)
                Raise(err::kBadData);
            TagValue value;
            if (owned) {
                Object* object = nullptr;
                stream.ObjectRef(&object, true);
                value = TagValue::Obj(object);
            } else {
                int32_t word = 0;
                stream.LongC(&word);
                value = TagValue::Int(word);
            }
            entries[i] = VDictEntry{idWord, value};
            count_ = i + 1;
        }
        std::sort(entries, entries + count_, [](const VDictEntry& a, const VDictEntry& b) {
            return (a.idWord & 0xFFFF) < (b.idWord & 0xFFFF);
        });
        for (int32_t i = 1; i < count_; ++i)
            if ((entries[i].idWord & 0xFFFF) == (entries[i - 1].idWord & 0xFFFF))
                Raise(err::kBadData);
        return;
    }
    int32_t saved = 0;
    for (int32_t i = 0; i < count_; ++i) {
        VDictEntry& e = entries[i];
        if (IsMemoryOnlyTag(static_cast<TagId>(e.idWord & 0xFFFF)))
            continue;
        ++saved;
        if (stream.IsCollecting()) {
            if (e.idWord & kVDictOwnsObject) {
                Object* object = e.value.AsObject();
                stream.ObjectRef(&object, true);
                e.value = TagValue::Obj(object);
            }
            continue;
        }
        uint32_t idWord = e.idWord;
        stream.LongD(&idWord);
        if (e.idWord & kVDictOwnsObject) {
            Object* object = e.value.AsObject();
            stream.ObjectRef(&object, true);
        } else {
            int32_t word = e.value.AsInt();
            stream.LongC(&word);
        }
    }
    if (stream.IsCollecting())
        savedCount_ = saved;
}

VDict* NewVDict() {
    return NewObject<VDict>();
}

int32_t GetTagInt(const Object* obj, TagId id) {
    TagValue v;
    if (obj)
        obj->GetTag(id, &v);
    return v.AsInt();
}

Fixed GetTagFixed(const Object* obj, TagId id) {
    return GetTagInt(obj, id);
}

bool GetTagBool(const Object* obj, TagId id) {
    return GetTagInt(obj, id) != 0;
}

Object* GetTagObject(const Object* obj, TagId id) {
    TagValue v;
    if (obj)
        obj->GetTag(id, &v);
    return v.AsObject();
}

bool HasTag(Object* obj, TagId id) {
    auto* f = ObjectCast<Fileable>(obj);
    return f && (f->TagState(id) & kTagPresent) != 0;
}

namespace {

void Put(Object* obj, TagId id, const TagValue& v) {
    if (auto* f = ObjectCast<Fileable>(obj))
        f->PutTag(id, &v);
}

}  // namespace

void PutTagInt(Object* obj, TagId id, int32_t value) {
    Put(obj, id, TagValue::Int(value));
}

void PutTagFixed(Object* obj, TagId id, Fixed value) {
    Put(obj, id, TagValue::Fixed(value));
}

void PutTagBool(Object* obj, TagId id, bool value) {
    Put(obj, id, TagValue::Bool(value));
}

void PutTagObject(Object* obj, TagId id, Object* value) {
    Put(obj, id, TagValue::Obj(value));
}

}  // namespace iw
