#include "Core/Object/VDict.h"

#include <algorithm>
#include <vector>
#include <utility>

#include "Core/Object/Assert.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(VDict);

namespace {

VDictRedrawHook g_redrawHook = nullptr;
VDictValueDuplicator g_valueDuplicator = nullptr;

TagId EntryId(const VDictEntry& e) {
    return static_cast<TagId>(e.idWord & 0xFFFF);
}

}  // namespace

void SetVDictRedrawHook(VDictRedrawHook hook) {
    g_redrawHook = hook;
}

VDictRedrawHook GetVDictRedrawHook() {
    return g_redrawHook;
}

void SetVDictValueDuplicator(VDictValueDuplicator hook) {
    g_valueDuplicator = hook;
}

VDictValueDuplicator GetVDictValueDuplicator() {
    return g_valueDuplicator;
}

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

void VDict::ResizeStorage(int32_t n) {
    if (n > 0xFFFF || !SetElemCount(n))
        Raise(err::kMemory);
    capacity_ = n;
}

bool VDict::PutTags(int32_t n, const std::pair<TagId, TagValue>* pairs) {
    if (n <= 0 || !pairs)
        return true;
    // Refused before anything changes: a pair whose id is stored already or
    // given twice would leave two entries of one id.
    std::vector<TagId> ids;
    ids.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (pairs[i].first != 0)
            ids.push_back(pairs[i].first);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        if ((i > 0 && ids[i] == ids[i - 1]) || FindTagEntry(Entries(), count_, ids[i], nullptr))
            Raise(err::kBadData);
    ResizeStorage(count_ + n);
    VDictEntry* entries = Entries();
    int32_t added = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TagId id = pairs[i].first;
        if (id == 0)
            continue;
        const bool object = IsObjectTag(id);
        entries[count_ + added] = VDictEntry{uint32_t{id} | (object ? kVDictOwnsObject : 0u), pairs[i].second};
        if (object)
            RetainObj(pairs[i].second.AsObject());
        ++added;
    }
    count_ += added;
    savedCount_ += added;
    std::sort(entries, entries + count_,
              [](const VDictEntry& a, const VDictEntry& b) { return EntryId(a) < EntryId(b); });
    return true;
}

void VDict::AppendTags(const VDictEntry* pairs, int32_t n) {
    if (n <= 0 || !pairs)
        return;
    if (GetElemCount() < count_ + n)
        ResizeStorage(count_ + n);
    VDictEntry* entries = Entries();
    for (int32_t i = 0; i < n; ++i) {
        if (pairs[i].idWord == 0)
            continue;
        VDictEntry e = pairs[i];
        if (IsObjectTag(EntryId(e))) {
            e.idWord |= kVDictOwnsObject;
            RetainObj(e.value.AsObject());
        }
        entries[count_++] = e;
    }
}

void VDict::MergeTags(const VDict& other) {
    if (other.count_ == 0 || &other == this)
        return;
    const int32_t total = count_ + other.count_;
    if (GetElemCount() < total)
        ResizeStorage(total);
    VDictEntry* entries = Entries();
    const VDictEntry* theirs = other.Entries();
    int32_t mine = count_;      // this table's unconsumed entries: [0, mine)
    int32_t left = other.count_;  // the other's: [0, left)
    int32_t out = total;        // filled downwards: [out, total)
    while (left > 0) {
        const VDictEntry& e = theirs[left - 1];
        if (mine > 0 && EntryId(e) < EntryId(entries[mine - 1])) {
            entries[--out] = entries[--mine];
            continue;
        }
        if (mine > 0 && EntryId(e) == EntryId(entries[mine - 1])) {
            const VDictEntry replaced = entries[--mine];
            if (e.idWord & kVDictOwnsObject)
                RetainObj(e.value.AsObject());
            if (replaced.idWord & kVDictOwnsObject)
                ReleaseObj(replaced.value.AsObject());
        } else if (e.idWord & kVDictOwnsObject) {
            RetainObj(e.value.AsObject());
        }
        entries[--out] = e;
        --left;
    }
    // This table's remaining entries [0, mine) stand in place; equal ids
    // left a gap of out - mine entries between them and the merged run.
    const int32_t gap = out - mine;
    if (gap > 0) {
        for (int32_t i = out; i < total; ++i)
            entries[i - gap] = entries[i];
        for (int32_t i = total - gap; i < total; ++i)
            entries[i] = VDictEntry{0, TagValue()};
    }
    count_ = total - gap;
}

void VDict::RemoveTagAt(int32_t index) {
    if (index < 0 || index >= count_)
        RaiseAssertion(__FILE__, __LINE__, "VDict entry index out of range");
    VDictEntry* entries = Entries();
    const VDictEntry removed = entries[index];
    for (int32_t i = index; i + 1 < count_; ++i)
        entries[i] = entries[i + 1];
    entries[--count_] = VDictEntry{0, TagValue()};
    if (removed.idWord & kVDictOwnsObject)
        ReleaseObj(removed.value.AsObject());
}

Object* VDict::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<VDict> copy(static_cast<VDict*>(Clone()));
    for (int32_t i = 0; i < copy->count_; ++i) {
        const VDictEntry e = copy->Entries()[i];
        if (!(e.idWord & kVDictOwnsObject) || !e.value.AsObject())
            continue;
        Object* value = e.value.AsObject();
        OPtr<Object> replacement;
        if (value->IsKindOf(classid::kMList))
            replacement = value->Clone();
        else if (g_valueDuplicator)
            replacement = g_valueDuplicator(value, target, block, container, docMan);
        else
            replacement = value;
        PutTagObject(copy.get(), EntryId(e), replacement.get());
    }
    return copy.Hand();
}

void VDict::UpdateDependent(Object*, Object*, int32_t, void* data, int16_t) {
    if (g_redrawHook && data)
        g_redrawHook(static_cast<DocMan*>(data), this, kVDictRedrawBit);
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

char* GetTagString(const Object* obj, TagId id, char* buffer) {
    if (!buffer)
        return buffer;
    buffer[0] = 0;
    if (auto* text = ObjectCast<MString>(GetTagObject(obj, id)))
        text->GetCString(buffer, kTagStringBufferSize);
    return buffer;
}

void PutTagString(Object* obj, TagId id, std::string_view text) {
    OPtr<MString> value(NewMString(text));
    PutTagObject(obj, id, value.get());
}

void PutTagList(Object* obj, int32_t n, const std::pair<TagId, TagValue>* pairs) {
    if (!obj || n <= 0 || !pairs)
        return;
    if (auto* dict = ObjectCast<VDict>(obj)) {
        dict->PutTags(n, pairs);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        Put(obj, pairs[i].first, pairs[i].second);
}

void MergeTags(VDict* dest, const VDict* source) {
    if (dest && source)
        dest->MergeTags(*source);
}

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
