/*
 * Lets plug-in registry entries act as the program's file readers and writers. The install
 * functions ask an entry's item for its data type, check it against the enable list and register
 * an adapter, which holds the entry and asks the cache for an item at each operation. A whole-file
 * read makes a new document, opens it as the callbacks' target, runs the base reader between the
 * item's begin and finish steps and then links run-arounds. The stream step finds that open read
 * through current_ and item_, so an adapter can hold just one read at a time. On the write side,
 * Write leaves behind the document and path that AfterWrite needs, so it must come first.
 */
#include "Core/Mutant/ModletReaders.h"

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "text/composition/TextColumn.h"

namespace iw {

IW_REGISTER_CLASS(MutRead);
IW_REGISTER_CLASS(MutWrite);

namespace modletreaders_detail {

constexpr int32_t kStatusList = 20163;
// SwitchedOff loads the category text from these items of kStatusList, so readers and writers are
// looked up under separate items.
constexpr int32_t kReaderCategoryItem = 65;
constexpr int32_t kWriterCategoryItem = 66;
constexpr TagId kViewFlags = 24411;
constexpr TagId kRunAround = 1633;

// The entry's item object for one operation, let go at the end.
template <class T>
class ItemOf {
public:
    // Raises -108 without a session or cache, or when the call succeeds but gives no object;
    // otherwise a failing result is raised as it is. A constructed ItemOf therefore holds a
    // non-null item, and callers use get() unchecked.
    ItemOf(IPexDictionary* entry, const PexGuid& iid) {
        PexSession* session = GetModletSession();
        IPexCache* cache = session ? PexGetCache(session) : nullptr;
        if (!cache)
            Raise(-108);
        void* made = nullptr;
        const PexResult r = cache->vtbl->CreateFromEntry(cache, entry, &iid, &made);
        // Released before the result is looked at, so the raise below does not leak the cache
        // reference.
        cache->vtbl->Release(cache);
        if (r != 0 || !made)
            Raise(r != 0 ? r : -108);
        item_ = static_cast<T*>(made);
    }
    ~ItemOf() {
        // During host shutdown the item is deliberately not called any more, not even to release
        // it.
        if (item_ && !ModletHostShuttingDown())
            item_->vtbl->Release(item_);
    }
    ItemOf(const ItemOf&) = delete;
    ItemOf& operator=(const ItemOf&) = delete;
    T* get() const { return item_; }

private:
    T* item_ = nullptr;
};
class Item : public ItemOf<IPexIwReaderItem> {
public:
    explicit Item(IPexDictionary* entry) : ItemOf(entry, PexIID_IPexIwReaderItem) {}
};
class WriterItem : public ItemOf<IPexIwWriterItem> {
public:
    explicit WriterItem(IPexDictionary* entry) : ItemOf(entry, PexIID_IPexIwWriterItem) {}
};

// The document is the callbacks' writer target until the end.
class WriterScope {
public:
    explicit WriterScope(Object* document) { CbkBeginWriter(document); }
    // Closing in the destructor ends the target also when the item call raises.
    ~WriterScope() { CbkEndWriter(); }
    WriterScope(const WriterScope&) = delete;
    WriterScope& operator=(const WriterScope&) = delete;
};

// The data type an item answers, when it is one of the registry.
template <class T>
MName* AskedDataType(IPexCache* cache, IPexDictionary* entry, const PexGuid& iid) {
    void* made = nullptr;
    if (cache->vtbl->CreateFromEntry(cache, entry, &iid, &made) != 0 || !made)
        return nullptr;
    auto* item = static_cast<T*>(made);
    void* type = nullptr;
    const PexResult asked = item->vtbl->GetDataType(item, &type);
    // The item is finished with here; the loop below uses just the pointer it answered. That
    // pointer is compared by address and not dereferenced, and a failed or null answer makes the
    // loop run zero times.
    item->vtbl->Release(item);
    for (int32_t i = 0; asked == 0 && type && i < DataTypeCount(); ++i)
        if (DataTypeAt(i) == type)
            return DataTypeAt(i);
    return nullptr;
}

// Whether the enable list switched the type's description off under the
// category of list 20163's item.
bool SwitchedOff(EnableList* list, MName* dataType, int32_t categoryItem) {
    std::string name, description;
    GetDataTypeNames(dataType, &name, &description);
    // Only the text before the first bar is the key in the enable list: "Picture|pic" is looked up
    // as "Picture". Without a list nothing counts as switched off.
    if (const size_t bar = description.find('|'); bar != std::string::npos)
        description.resize(bar);
    return list && list->IsDisabled(description, LoadListString(kStatusList, categoryItem));
}

// The read's document is the callback interfaces' target until the end.
class TargetScope {
public:
    explicit TargetScope(Object* header) { CbkBeginReader(header); }
    ~TargetScope() { CbkEndReader(); }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
};

// A null file gives an empty path, which the item's begin and finish steps then receive.
std::string PathOf(MFile* file) {
    std::string path;
    if (file)
        file->GetPath(path);
    return path;
}

}  // namespace modletreaders_detail

// Gives back the one reference to the entry that SetEntry took.
MutRead::~MutRead() {
    if (entry_)
        entry_->vtbl->Release(entry_);
}

void MutRead::SetEntry(IPexDictionary* entry) {
    // The new entry is referenced before the old one is released, so setting the same entry again
    // cannot drop its last reference. Null just clears the member.
    if (entry)
        entry->vtbl->AddRef(entry);
    if (entry_)
        entry_->vtbl->Release(entry_);
    entry_ = entry;
}

OPtr<MutRead> NewMutRead(IPexDictionary* entry) {
    if (!entry)
        Raise(-108);
    OPtr<MutRead> reader(NewObject<MutRead>());
    reader->SetEntry(entry);
    return reader;
}

OPtr<Object> MutRead::Read(MName* dataType, MFile* file, bool link) {
    using namespace modletreaders_detail;
    current_.reset();
    const std::string path = PathOf(file);
    Item item(entry_);
    ReaderDocument document = NewReaderDocument();
    current_ = document.header;
    OPtr<Object> result;
    try {
        TargetScope target(document.header.get());
        // Borrowed from the local item, so it must be null again before that local is destroyed;
        // both ways out below see to it. With current_ set as well, a ReadStream call made during
        // Reader::Read fills this document instead of making its own.
        item_ = item.get();
        // The result stays null when BeginRead or FinishRead answers non-zero, or when the base
        // read gives no object; in that last case FinishRead is not called.
        if (item_->vtbl->BeginRead(item_, path.c_str()) == 0) {
            OPtr<Object> read = Reader::Read(dataType, file, link);
            if (read && item_->vtbl->FinishRead(item_, path.c_str()) == 0)
                result = read;
        }
        if (result)
            LinkReadRunArounds(result.get());
    } catch (...) {
        // The target scope has already closed when this handler starts. Without the clearing, a
        // later ReadStream would take the branch for an open read and call a released item.
        item_ = nullptr;
        current_.reset();
        throw;
    }
    item_ = nullptr;
    current_.reset();
    return result;
}

OPtr<Object> MutRead::ReadStream(MName*, MStream* stream) {
    using namespace modletreaders_detail;
    if (!stream)
        return nullptr;
    if (current_ && item_) {
        // Inside a read: the item fills the read's document; a failure
        // ends the whole read.
        ReaderStreamScope open(stream);
        if (item_->vtbl->Read(item_, stream) != 0)
            Raise(0);
        return OPtr<Object>(current_.get());
    }
    // Outside a read the stream stands alone: the item's begin and finish steps and the run-around
    // linking are left out, and a failing item gives null instead of a raise.
    Item item(entry_);
    ReaderDocument document = NewReaderDocument();
    PexResult r = 0;
    {
        TargetScope target(document.header.get());
        ReaderStreamScope open(stream);
        r = item.get()->vtbl->Read(item.get(), stream);
    }
    if (r != 0)
        return nullptr;
    return OPtr<Object>(document.header.get());
}

bool InstallModletReader(IPexCache* cache, IPexDictionary* entry, EnableList* list) {
    using namespace modletreaders_detail;
    if (!cache || !entry)
        return false;
    // The answer must be a data type of the registry, never a made-up value.
    MName* dataType = AskedDataType<IPexIwReaderItem>(cache, entry, PexIID_IPexIwReaderItem);
    // Null here covers a failed item, a failed question and an unknown type alike; the entry is
    // skipped without a raise.
    if (!dataType || SwitchedOff(list, dataType, kReaderCategoryItem))
        return false;
    OPtr<MutRead> reader = NewMutRead(entry);
    RegisterReader(classid::kReader, dataType, reader.get());
    return true;
}

bool InstallModletWriter(IPexCache* cache, IPexDictionary* entry, EnableList* list) {
    using namespace modletreaders_detail;
    if (!cache || !entry)
        return false;
    MName* dataType = AskedDataType<IPexIwWriterItem>(cache, entry, PexIID_IPexIwWriterItem);
    if (!dataType || SwitchedOff(list, dataType, kWriterCategoryItem))
        return false;
    OPtr<MutWrite> writer = NewMutWrite(entry);
    RegisterWriter(classid::kWriter, dataType, writer.get());
    return true;
}

MutWrite::~MutWrite() {
    if (entry_)
        entry_->vtbl->Release(entry_);
}

void MutWrite::SetEntry(IPexDictionary* entry) {
    if (entry)
        entry->vtbl->AddRef(entry);
    if (entry_)
        entry_->vtbl->Release(entry_);
    entry_ = entry;
}

OPtr<MutWrite> NewMutWrite(IPexDictionary* entry) {
    if (!entry)
        Raise(-108);
    OPtr<MutWrite> writer(NewObject<MutWrite>());
    writer->SetEntry(entry);
    return writer;
}

void MutWrite::ShowOptions(Object*) {
    // The item's result is ignored, but failing to make the item raises to the caller, unlike in
    // GetFlags and CanWrite.
    modletreaders_detail::WriterItem item(entry_);
    item.get()->vtbl->Options(item.get(), nullptr);
}

// Answers 0 when the item cannot be made or its call fails, so IsAvailable then says no. With
// flags 12 (8 + 4) the writer is available, with 4 it is not.
int32_t MutWrite::GetFlags() {
    try {
        modletreaders_detail::WriterItem item(entry_);
        int32_t flags = 0;
        return item.get()->vtbl->Flags(item.get(), &flags) == 0 ? flags : 0;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

bool MutWrite::IsAvailable() {
    return (GetFlags() & 8) != 0;
}

bool MutWrite::CanWrite(Object*) {
    try {
        modletreaders_detail::WriterItem item(entry_);
        int32_t can = 0;
        return item.get()->vtbl->CanWrite(item.get(), &can) == 0 && can != 0;
    } catch (const ExceptionRec&) {
        return false;
    }
}

void MutWrite::Write(MName*, MStream* stream, Object* document, Object*, MFile* file) {
    using namespace modletreaders_detail;
    WriterItem item(entry_);
    // The value is handed to the item before writing: 0x8000, or 0x8008 when the document's view
    // flags contain 0x4000. Neither the call's result nor the value it leaves is used.
    int32_t flags = 0x8000;
    if (auto* header = ObjectCast<IWDocHeader>(document); header && (GetTagInt(header, kViewFlags) & 0x4000))
        flags |= 8;
    item.get()->vtbl->Flags(item.get(), &flags);
    PexResult written = 0;
    {
        WriterScope target(document);
        written = item.get()->vtbl->Write(item.get(), stream);
    }
    // Stored before the result is checked, so they are also set when the raise below follows. The
    // path is cleared first because a null file would otherwise keep the path of an earlier write.
    lastDocument_ = document;
    lastPath_.clear();
    if (file)
        file->GetPath(lastPath_);
    if (written != 0)
        Raise(written);
}

void MutWrite::AfterWrite() {
    using namespace modletreaders_detail;
    if (!lastDocument_)
        return;
    // The locals are destroyed in reverse order: the writer target closes, then the item is
    // released, and the document is let go last, so it outlives both.
    OPtr<Object> document = std::move(lastDocument_);
    const std::string path = std::move(lastPath_);
    WriterItem item(entry_);
    WriterScope target(document.get());
    item.get()->vtbl->AfterWrite(item.get(), path.c_str());
}

void RemoveModletReaders() {
    // These are the adapters' own classes, not kReader and kWriter, under which they were
    // registered.
    UnregisterReaderObjects(classid::kMutRead);
    UnregisterWriterObjects(classid::kMutWrite);
}

// Makes text wrap around elements that carry a run-around. Only an ExceptionRec is swallowed;
// wraps added before it stay, and other exceptions reach the caller.
void LinkReadRunArounds(Object* document) {
    using namespace modletreaders_detail;
    try {
        auto* header = ObjectCast<IWDocHeader>(document);
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        MList* layers = block ? block->GetLayers() : nullptr;
        if (!layers)
            return;
        for (int32_t l = 0; l < layers->Count(); ++l) {
            auto* layer = ObjectCast<Element>(layers->At(l));
            if (!layer)
                continue;
            // Starts empty for each layer and fills in walking order, so an element affects only
            // text met before it on the same layer.
            std::vector<TextColumn*> blocks;
            ElemTraversal walk(kTraverseMembers, kTraverseNoLimit);
            walk.Push(layer);
            while (walk.depth > 0) {
                Element* e = walk.current;
                if (!e->TraverseStep(walk) || e == layer)
                    continue;
                if (auto* text = ObjectCast<TextColumn>(e))
                    blocks.push_back(text);
                // Groups, blends and direct members of a composite path are passed over even when
                // they carry the tag. A text column can itself be the obstacle for earlier text.
                Object* around = GetTagObject(e, kRunAround);
                Element* parent = e->GetParentElement();
                if (!around || e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kBlendObject) ||
                    (parent && parent->IsKindOf(classid::kCompositePath)))
                    continue;
                FixedRect box;
                e->GetBBox(1, &box);
                // The offsets widen the box on each side. A box from x 100 to 200 with offsets 10
                // and 20 becomes 90 to 220.
                box.x0 -= GetTagFixed(around, TagId(6972));
                box.y0 -= GetTagFixed(around, TagId(6964));
                box.x1 += GetTagFixed(around, TagId(6980));
                box.y1 += GetTagFixed(around, TagId(6988));
                for (TextColumn* text : blocks) {
                    // A text column with a run-around is already in the list by now and must not
                    // wrap around itself.
                    if (text == e)
                        continue;
                    FixedRect textBox;
                    text->GetBBox(5, &textBox);
                    // Strict comparisons: boxes that merely touch do not count. Against 90 to 220,
                    // text starting at x 215 overlaps horizontally and text starting at 220 does
                    // not; the vertical ranges must overlap too.
                    if (textBox.x0 < box.x1 && box.x0 < textBox.x1 && textBox.y0 < box.y1 && box.y0 < textBox.y1) {
                        AddWrapObject(text, e);
                        text->Recompose(-1, 0);
                    }
                }
            }
        }
    } catch (const ExceptionRec&) {
        // The linking is a refinement: an error leaves the document as read.
    }
}

}  // namespace iw
