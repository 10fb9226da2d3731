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

namespace tagtable {

namespace {

VDictEntry* EntriesOf(const Object& holder) {
    return static_cast<VDictEntry*>(holder.GetElems());
}

}  // namespace

void RetainAll(Object& holder, const TagTableCounters& c) {
    if (c.count > 0 && !holder.GetElems())
        Raise(err::kMemory);
    for (int32_t i = 0; i < c.count; ++i)
        if (EntriesOf(holder)[i].idWord & kVDictOwnsObject)
            RetainObj(EntriesOf(holder)[i].value.AsObject());
}

void ReleaseAll(Object& holder, TagTableCounters& c) {
    const int32_t n = std::exchange(c.count, 0);
    for (int32_t i = 0; i < n; ++i)
        if (EntriesOf(holder)[i].idWord & kVDictOwnsObject)
            ReleaseObj(EntriesOf(holder)[i].value.AsObject());
}

void Get(const Object& holder, const TagTableCounters& c, TagId id, TagValue* value) {
    if (!value)
        return;
    const VDictEntry* e = FindTagEntry(EntriesOf(holder), c.count, id, nullptr);
    *value = e ? e->value : TagValue();
}

void Put(Object& holder, TagTableCounters& c, TagId id, const TagValue* value) {
    const TagValue v = value ? *value : TagValue();
    int32_t index = 0;
    if (const VDictEntry* found = FindTagEntry(EntriesOf(holder), c.count, id, &index)) {
        VDictEntry& e = EntriesOf(holder)[index];
        const bool owned = (found->idWord & kVDictOwnsObject) != 0;
        const TagValue old = e.value;
        e.value = v;
        if (IsObjectTag(id))
            RetainObj(v.AsObject());
        if (owned)
            ReleaseObj(old.AsObject());
        return;
    }
    if (c.count >= c.capacity) {
        const int32_t grown = c.capacity + kVDictGrowth;
        if (grown > 0xFFFF || !holder.SetElemCount(grown))
            Raise(err::kMemory);
        c.capacity = grown;
    }
    VDictEntry* entries = EntriesOf(holder);
    for (int32_t i = c.count; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index] = VDictEntry{uint32_t{id} | (IsObjectTag(id) ? kVDictOwnsObject : 0u), v};
    ++c.count;
    if (IsObjectTag(id))
        RetainObj(v.AsObject());
}

void Remove(Object& holder, TagTableCounters& c, TagId id) {
    int32_t index = 0;
    if (!FindTagEntry(EntriesOf(holder), c.count, id, &index))
        return;
    RemoveAt(holder, c, index);
}

void RemoveAt(Object& holder, TagTableCounters& c, int32_t index) {
    if (index < 0 || index >= c.count)
        RaiseAssertion(__FILE__, __LINE__, "tag entry index out of range");
    VDictEntry* entries = EntriesOf(holder);
    const VDictEntry removed = entries[index];
    for (int32_t i = index; i + 1 < c.count; ++i)
        entries[i] = entries[i + 1];
    entries[--c.count] = VDictEntry{0, TagValue()};
    if (removed.idWord & kVDictOwnsObject)
        ReleaseObj(removed.value.AsObject());
}

uint16_t State(const Object& holder, const TagTableCounters& c, TagId id) {
    if (!FindTagEntry(EntriesOf(holder), c.count, id, nullptr))
        return 0;
    return IsMemoryOnlyTag(id) ? kTagPresent | kTagReadable | kTagWritable
                               : kTagPresent | kTagReadable | kTagWritable | kTagStored;
}

TagId At(const Object& holder, const TagTableCounters& c, int32_t stored, TagValue* value) {
    if (stored < 0 || stored >= c.count)
        RaiseAssertion(__FILE__, __LINE__, "tag index out of range");
    const VDictEntry& e = EntriesOf(holder)[stored];
    if (value)
        *value = e.value;
    return static_cast<TagId>(e.idWord & 0xFFFF);
}

void FileCounters(Object& holder, TagTableCounters& c, NoteableStream& stream) {
    uint16_t counters[3] = {static_cast<uint16_t>(c.count), static_cast<uint16_t>(c.savedCount),
                            static_cast<uint16_t>(c.capacity)};
    stream.ShortsB(3, counters);
    if (stream.IsReading()) {
        // The entries read are the stored ones; the storage is what the
        // element count allocated.
        if (counters[1] > holder.GetElemCount())
            Raise(err::kBadData);
        c.savedCount = counters[1];
        c.capacity = holder.GetElemCount();
    }
}

void FileEntries(Object& holder, TagTableCounters& c, NoteableStream& stream) {
    VDictEntry* entries = EntriesOf(holder);
    if (stream.IsReading()) {
        for (int32_t i = 0; i < c.savedCount; ++i) {
            uint32_t idWord = 0;
            stream.LongD(&idWord);
            const bool owned = (idWord & kVDictOwnsObject) != 0;
            if (owned != IsObjectTag(static_cast<TagId>(idWord & 0xFFFF)) || (idWord & 0xFFFF) == 0 ||
                (idWord & ~(0xFFFFu | kVDictOwnsObject)) != 0)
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
            c.count = i + 1;
        }
        std::sort(entries, entries + c.count, [](const VDictEntry& a, const VDictEntry& b) {
            return (a.idWord & 0xFFFF) < (b.idWord & 0xFFFF);
        });
        for (int32_t i = 1; i < c.count; ++i)
            if ((entries[i].idWord & 0xFFFF) == (entries[i - 1].idWord & 0xFFFF))
                Raise(err::kBadData);
        return;
    }
    int32_t saved = 0;
    for (int32_t i = 0; i < c.count; ++i) {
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
        c.savedCount = saved;
}

}  // namespace tagtable

VDict::VDict(const VDict& other) : Fileable(other), table_(other.table_) {
    table_.capacity = GetElemCount();
    tagtable::RetainAll(*this, table_);
}

VDict::~VDict() {
    tagtable::ReleaseAll(*this, table_);
}

void VDict::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    std::swap(table_, static_cast<VDict&>(other).table_);
}

void VDict::GetTag(TagId id, TagValue* value) const {
    tagtable::Get(*this, table_, id, value);
}

void VDict::PutTag(TagId id, const TagValue* value) {
    tagtable::Put(*this, table_, id, value);
}

void VDict::RemoveTag(TagId id) {
    tagtable::Remove(*this, table_, id);
}

uint16_t VDict::TagState(TagId id) {
    return tagtable::State(*this, table_, id);
}

void VDict::ResizeStorage(int32_t n) {
    if (n > 0xFFFF || !SetElemCount(n))
        Raise(err::kMemory);
    table_.capacity = n;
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
        if ((i > 0 && ids[i] == ids[i - 1]) || FindTagEntry(Entries(), table_.count, ids[i], nullptr))
            Raise(err::kBadData);
    ResizeStorage(table_.count + n);
    VDictEntry* entries = Entries();
    int32_t added = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TagId id = pairs[i].first;
        if (id == 0)
            continue;
        const bool object = IsObjectTag(id);
        entries[table_.count + added] = VDictEntry{uint32_t{id} | (object ? kVDictOwnsObject : 0u), pairs[i].second};
        if (object)
            RetainObj(pairs[i].second.AsObject());
        ++added;
    }
    table_.count += added;
    table_.savedCount += added;
    std::sort(entries, entries + table_.count,
              [](const VDictEntry& a, const VDictEntry& b) { return EntryId(a) < EntryId(b); });
    return true;
}

void VDict::AppendTags(const VDictEntry* pairs, int32_t n) {
    if (n <= 0 || !pairs)
        return;
    if (GetElemCount() < table_.count + n)
        ResizeStorage(table_.count + n);
    VDictEntry* entries = Entries();
    for (int32_t i = 0; i < n; ++i) {
        if (pairs[i].idWord == 0)
            continue;
        VDictEntry e = pairs[i];
        if (IsObjectTag(EntryId(e))) {
            e.idWord |= kVDictOwnsObject;
            RetainObj(e.value.AsObject());
        }
        entries[table_.count++] = e;
    }
}

void VDict::MergeTags(const VDict& other) {
    if (other.table_.count == 0 || &other == this)
        return;
    const int32_t total = table_.count + other.table_.count;
    if (GetElemCount() < total)
        ResizeStorage(total);
    VDictEntry* entries = Entries();
    const VDictEntry* theirs = other.Entries();
    int32_t mine = table_.count;      // this table's unconsumed entries: [0, mine)
    int32_t left = other.table_.count;  // the other's: [0, left)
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
    table_.count = total - gap;
}

void VDict::RemoveTagAt(int32_t index) {
    tagtable::RemoveAt(*this, table_, index);
}

Object* VDict::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<VDict> copy(static_cast<VDict*>(Clone()));
    for (int32_t i = 0; i < copy->table_.count; ++i) {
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
    return tagtable::At(*this, table_, index - BuiltinTagCount(), value);
}

void VDict::FileFields(NoteableStream& stream) {
    tagtable::FileCounters(*this, table_, stream);
}

void VDict::FileElements(NoteableStream& stream) {
    tagtable::FileEntries(*this, table_, stream);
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
