#pragma once
// VDict: the tag dictionary, a table of (tag id, value) entries sorted by
// tag id, each id at most once. Object values are retained by the
// dictionary (flag 0x20000 in the id word). The base of the font reference,
// the text objects, the print settings and several caches.

#include <cstdint>
#include <string_view>
#include <utility>

#include "Core/Object/Fileable.h"

namespace iw {

class Block;
class DocMan;

inline constexpr uint32_t kVDictOwnsObject = 0x20000;
inline constexpr int32_t kVDictGrowth = 25;

struct VDictEntry {
    uint32_t idWord;  // tag id in the low 16 bits, kVDictOwnsObject for owned objects
    TagValue value;
};

// The counters of a tag table kept in an object's element array.
struct TagTableCounters {
    int32_t count = 0;       // entries in use
    int32_t savedCount = 0;  // entries without bit 0x4000, as of the last save
    int32_t capacity = 0;    // allocated entries
};

// The table operations of a tag dictionary over any object's element array
// of VDictEntry. VDict uses them on itself; the element-like text
// containers, which are Elements in memory, keep their dictionary entries
// in their own element array through them.
namespace tagtable {
void Get(const Object& holder, const TagTableCounters& c, TagId id, TagValue* value);
// Stores or replaces; growth by 25 entries; -108 past 65535 entries.
void Put(Object& holder, TagTableCounters& c, TagId id, const TagValue* value);
void Remove(Object& holder, TagTableCounters& c, TagId id);
void RemoveAt(Object& holder, TagTableCounters& c, int32_t index);
uint16_t State(const Object& holder, const TagTableCounters& c, TagId id);
// The id (and value) of the stored-th entry; stored below the count.
TagId At(const Object& holder, const TagTableCounters& c, int32_t stored, TagValue* value);
// After a member-wise copy: every object value retained once more.
void RetainAll(Object& holder, const TagTableCounters& c);
// Every object value released; the count becomes 0.
void ReleaseAll(Object& holder, TagTableCounters& c);
// Count, saved count and capacity as three 16-bit values; reading refuses
// (4) a saved count beyond the storage.
void FileCounters(Object& holder, TagTableCounters& c, NoteableStream& stream);
// The entries whose ids lack bit 0x4000: the id word, then an object
// reference or the 32-bit value. Reading refuses (4) an ownership flag that
// does not match the id's type, id 0, unknown bits and repeated ids.
void FileEntries(Object& holder, TagTableCounters& c, NoteableStream& stream);
}  // namespace tagtable

class VDict : public Fileable {
    IW_OBJECT_CLASS(VDict, classid::kVDict)
    IW_CLONEABLE(VDict)
public:
    VDict() = default;
    ~VDict() override;

    size_t GetElemSize() const override { return sizeof(VDictEntry); }

    // Writes the stored value; 0 (or null) when the tag is absent.
    void GetTag(TagId id, TagValue* value) const override;
    // Stores or replaces; object-typed values are retained before the
    // replaced one is released. Storage grows by 25 entries. -108 when memory
    // runs out or the table would pass 65535 entries.
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    // 15 for a stored tag, 7 for a stored memory-only tag, 0 when absent.
    uint16_t TagState(TagId id) override;

    // Tags answered from the object's own fields ahead of the stored ones.
    virtual int32_t BuiltinTagCount() const { return 0; }
    int32_t TagCount() const { return table_.count + BuiltinTagCount(); }
    // The id of the index-th stored tag and, when value is given, its value.
    // index must be below TagCount().
    virtual TagId GetTagAt(int32_t index, TagValue* value) const;

    int32_t Count() const { return table_.count; }
    int32_t SavedCount() const { return table_.savedCount; }
    int32_t Capacity() const { return table_.capacity; }

    // --- Bulk changes
    // Adds n (id, value) pairs in one step: the storage is resized to
    // exactly count + n entries, pairs with id 0 are skipped, the table is
    // sorted once. The ids must be absent and distinct (a repeated id
    // raises 4 and leaves the dictionary as it was). True.
    virtual bool PutTags(int32_t n, const std::pair<TagId, TagValue>* pairs);
    // Appends n entries in the given order without sorting (callers pass
    // new ids in increasing order); entries whose id word is 0 are skipped.
    void AppendTags(const VDictEntry* pairs, int32_t n);
    // Merges the other dictionary's tags into this one, in place from the
    // back; on equal ids the other's value wins and the replaced object is
    // released once.
    void MergeTags(const VDict& other);
    // Removes the index-th stored entry (index below Count()).
    void RemoveTagAt(int32_t index);

    // --- Copies
    // Clone, then every object value of the copy replaced by its own copy:
    // a list by its Clone, any other object through the installed value
    // duplicator (attributed objects copy themselves, others are shared).
    // The copy constructor retains every object value of the copy.
    virtual Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan);

    // --- Dependencies
    // Called by a dependency table when an object this one depends on
    // changed: the dictionary asks the document (the data word) to redraw
    // it after the current command, with change bit 0x8000.
    void UpdateDependent(Object* changed, Object* other, int32_t changeBits, void* data, int16_t word) override;

    // Count, saved count and capacity as three 16-bit values.
    void FileFields(NoteableStream& stream) override;
    // The entries whose ids lack bit 0x4000: the id word (32-bit, 0x20000 for
    // an owned object), then an object reference or the 32-bit value.
    // Collecting counts them (the saved count); reading takes saved count
    // entries and sorts them, refusing (4) a count beyond the storage, an
    // ownership flag that does not match the id's type and repeated ids.
    void FileElements(NoteableStream& stream) override;

protected:
    VDict(const VDict& other);
    void SwapMembers(Object& other) override;
    VDictEntry* Entries() const { return ElemsAs<VDictEntry>(); }

private:
    // Resizes the storage to exactly n entries (capacity follows); -108
    // when it cannot be had or n passes 65535.
    void ResizeStorage(int32_t n);
    TagTableCounters table_;
};

// Objects of the element-like text kinds (VElement) are Elements in memory,
// not dictionaries: a cast to VDict refuses them.
template <>
inline VDict* ObjectCast<VDict>(Object* obj) {
    return obj && obj->IsKindOf(classid::kVDict) && !obj->IsKindOf(classid::kVElement) ? static_cast<VDict*>(obj)
                                                                                         : nullptr;
}
template <>
inline const VDict* ObjectCast<VDict>(const Object* obj) {
    return obj && obj->IsKindOf(classid::kVDict) && !obj->IsKindOf(classid::kVElement)
               ? static_cast<const VDict*>(obj)
               : nullptr;
}

// Binary search of a tag id: the entry or null, with the found or insertion
// index.
const VDictEntry* FindTagEntry(const VDictEntry* entries, int32_t count, TagId id, int32_t* index);

VDict* NewVDict();

// The change bit a dictionary's redraw request carries.
inline constexpr int32_t kVDictRedrawBit = 0x8000;

// Hooks that the document model installs (it sits above this folder):
// the redraw request of a dictionary after the current command, and the
// copy of an object value for another document (its own Duplicate for
// objects that carry attributes, the object itself otherwise). Without a
// duplicator object values are shared.
using VDictRedrawHook = void (*)(DocMan* document, Object* dict, int32_t bits);
void SetVDictRedrawHook(VDictRedrawHook hook);
VDictRedrawHook GetVDictRedrawHook();
using VDictValueDuplicator = Object* (*)(Object* value, DocumentContext* target, Block* block, Object* container,
                                         DocMan* docMan);
void SetVDictValueDuplicator(VDictValueDuplicator hook);
VDictValueDuplicator GetVDictValueDuplicator();

// Typed tag accessors on any object that speaks the tag protocol. Getters
// start from 0, so a tag the object does not answer reads as 0/false/null.
int32_t GetTagInt(const Object* obj, TagId id);
Fixed GetTagFixed(const Object* obj, TagId id);
bool GetTagBool(const Object* obj, TagId id);
Object* GetTagObject(const Object* obj, TagId id);
bool HasTag(Object* obj, TagId id);
void PutTagInt(Object* obj, TagId id, int32_t value);
void PutTagFixed(Object* obj, TagId id, Fixed value);
void PutTagBool(Object* obj, TagId id, bool value);
void PutTagObject(Object* obj, TagId id, Object* value);

// Size of the buffer GetTagString fills: 259 characters and the zero.
inline constexpr size_t kTagStringBufferSize = 260;
// The object tag's MString copied into buffer (kTagStringBufferSize bytes);
// an empty string when the tag is absent or holds no string. Returns buffer.
char* GetTagString(const Object* obj, TagId id, char* buffer);
// Stores a new MString of the text under the tag.
void PutTagString(Object* obj, TagId id, std::string_view text);
// On a dictionary one PutTags (pairs with id 0 skipped); on any other
// object PutTag for each pair in order.
void PutTagList(Object* obj, int32_t n, const std::pair<TagId, TagValue>* pairs);
// The source's tags merged into the destination dictionary; nothing when
// either is null.
void MergeTags(VDict* dest, const VDict* source);

}  // namespace iw
