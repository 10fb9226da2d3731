// Plug-in data kept with documents: named byte blocks stored as attributes
// of the document's block under "IWX_QuibData_" and the entry's name (a
// blob below 16384 bytes, a list of blobs from there on), saved and read
// with the document; and a document's file information (IPexIw60Callback
// 71 to 73 and 77). Bad arguments answer 0 and change nothing; no messages.

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"

namespace iw {

MName* CbkMakeCustomDataKey(const char* name) {
    if (!name)
        return nullptr;
    const size_t length = strnlen(name, kMaxCustomDataName + 1);
    if (length == 0 || length > kMaxCustomDataName)
        return nullptr;
    return MNameIntern(std::string("IWX_QuibData_") + std::string(name, length));
}

namespace callbackdocdata_detail {

constexpr int32_t kBlobListFrom = 16384;

Block* BlockOf(void* document) {
    DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
    return doc ? doc->AccessBlock() : nullptr;
}

Object* Stored(Block* block, MName* key) {
    Object* value = nullptr;
    if (!block || !key || !block->HasAttr(key, &value))
        return nullptr;
    return value && (value->IsKindOf(classid::kData) || value->IsKindOf(classid::kDataList)) ? value : nullptr;
}

int32_t SetCustomDataEx(::IPexIw60Callback*, void* document, const char* name, int32_t length, const void* bytes) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Block* block = BlockOf(document);
        MName* key = CbkMakeCustomDataKey(name);
        if (!block || !key || !block->GetAttrList())
            return 0;
        if (!bytes) {
            block->GetAttrList()->Remove(key);
            return 1;
        }
        // The length comes from the plug-in: nothing below 1 or above the
        // budget is read.
        if (length <= 0 || length > kMaxCustomDataBytes)
            return 0;
        OPtr<Object> container;
        if (length < kBlobListFrom)
            container = OPtr<Object>(NewData(length));
        else
            container = OPtr<Object>(NewDataList(length));
        BlobWriteBytes(container.get(), 0, length, bytes);
        block->SetAttr(key, container.get());
        return Stored(block, key) == container.get() ? 1 : 0;
    });
}

int32_t GetCustomDataSize(::IPexIw60Callback*, void* document, const char* name) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Object* stored = Stored(BlockOf(document), CbkMakeCustomDataKey(name));
        return stored ? BlobByteCount(stored) : 0;
    });
}

// At most the buffer's size of the stored bytes; nothing marks their end.
int32_t GetCustomDataEx(::IPexIw60Callback*, void* document, const char* name, int32_t size, void* buffer) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (size <= 0 || !buffer)
            return 0;
        Object* stored = Stored(BlockOf(document), CbkMakeCustomDataKey(name));
        if (!stored)
            return 0;
        const int32_t count = std::min(size, BlobByteCount(stored));
        if (count > 0)
            BlobReadBytes(stored, 0, count, buffer);
        return 1;
    });
}

int32_t GetDocFileInfo(::IPexIw60Callback*, void* document, char* path, void* record) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
        if (!doc || !CbkFillDocFileInfo(doc, path, record))
            return 0;
        // A view's document has unsaved changes when its main one has.
        if (record && doc->GetMainDocMan() != doc && doc->GetMainDocMan()->IsModified())
            static_cast<uint8_t*>(record)[7] = 1;
        return 1;
    });
}

}  // namespace callbackdocdata_detail

void FillIw60DocDataSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackdocdata_detail;
    t.IWISetCustomDataEx = SetCustomDataEx;
    t.IWIGetCustomDataSize = GetCustomDataSize;
    t.IWIGetCustomDataEx = GetCustomDataEx;
    t.IWIGetDocFileInfo = GetDocFileInfo;
}

}  // namespace iw
