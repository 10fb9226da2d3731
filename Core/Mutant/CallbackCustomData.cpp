// Plug-in custom data on elements and layers: IWISetCustomData and
// IWIGetCustomData of the main callback interface, over the element's
// attribute list, so that the data is saved and read with the document.
// A general name is stored as a byte blob under "IWXCD_" and the name;
// "note" is the element's note text, "SavedObj" a saved copy of an element,
// "SetName" the blob "IWXCD_SetName" (removable by size 0).

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Block.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace callbackcustomdata_detail {

constexpr int32_t kMaxCustomBytes = 1024;
constexpr size_t kMaxNoteChars = 259;

bool Is(const char* name, const char* reserved) {
    return std::strcmp(name, reserved) == 0;
}

MName* BlobKey(const char* name) {
    return MNameIntern(std::string("IWXCD_") + name);
}

// The element the first argument names: the layer at that index of the
// current block for "IWXLayerData", else the element behind the handle.
Element* Target(::ElemHandle h, const char* name, const char* slot, int32_t mode) {
    if (Is(name, "IWXLayerData")) {
        Block* block = CbkGetCurrentBlock();
        MList* layers = block ? block->GetLayerList() : nullptr;
        const intptr_t index = reinterpret_cast<intptr_t>(h);
        if (!layers || index < 0 || index >= layers->Count())
            return nullptr;
        return ObjectCast<Element>(layers->At(int32_t(index)));
    }
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), slot, mode));
}

// The element's own list; an element without one gets one, so that a store
// that answers 1 has really kept the value.
PropLst* OwnList(Element* element) {
    if (PropLst* list = element->GetAttrList())
        return list;
    OPtr<PropLst> list(NewElemPropLst());
    element->SetAttrList(list.get());
    return element->GetAttrList();
}

void Store(Element* element, MName* key, Object* value) {
    PropLst* list = OwnList(element);
    if (ObjectCast<Group>(element)) {
        // A group's setter passes values on to its members: the value
        // belongs to the group alone.
        list->Put(key, value);
        return;
    }
    element->SetAttr(key, value);
    if (ObjectCast<Collector>(element))
        list->Put(key, value);
    Object* stored = nullptr;
    if (!list->FindOwn(key, &stored) || stored != value)
        list->MDict::Set(key, value);
}

void Remove(Element* element, MName* key) {
    if (ObjectCast<Group>(element)) {
        if (PropLst* list = element->GetAttrList())
            list->MDict::Remove(key);
        return;
    }
    element->RemoveAttr(key);
}

Object* Own(Element* element, MName* key) {
    PropLst* list = element->GetAttrList();
    Object* value = nullptr;
    if (!list || !list->FindOwn(key, &value))
        return nullptr;
    return value;
}

template <class F>
int32_t Guard(F&& body) {
    return CbkGuarded<int32_t>(0, std::forward<F>(body));
}

int32_t SetCustomDataSlot(::IPexIwCallback*, ::ElemHandle h, const char* name, const void* data, int32_t size) {
    return Guard([&]() -> int32_t {
        if (!name || !*name || size < 0 || size > kMaxCustomBytes)
            return 0;
        Element* element = Target(h, name, "IWISetCustomData", kCbkWrite);
        if (!element)
            return 0;
        return SetModletCustomData(element, name, data, size) ? 1 : 0;
    });
}

int32_t GetCustomDataSlot(::IPexIwCallback*, ::ElemHandle h, const char* name, void* out, int32_t size) {
    return Guard([&]() -> int32_t {
        if (!name || !*name || !out || size < 1 || size > kMaxCustomBytes)
            return 0;
        Element* element = Target(h, name, "IWIGetCustomData", kCbkRead);
        if (!element)
            return 0;
        return GetModletCustomData(element, name, out, size) ? 1 : 0;
    });
}

}  // namespace callbackcustomdata_detail

bool SetModletCustomData(Element* element, const char* name, const void* data, int32_t size) {
    using namespace callbackcustomdata_detail;
    if (!element || !name || !*name || size < 0 || size > kMaxCustomBytes)
        return false;
    if (size == 0) {
        if (Is(name, "note")) {
            Remove(element, PropKey(Key::kNote));
            return true;
        }
        if (Is(name, "SetName")) {
            Remove(element, BlobKey(name));
            return true;
        }
        return false;
    }
    if (Is(name, "note")) {
        if (!data)
            return false;
        // The text ends at its terminator or at the size given, whichever
        // comes first: nothing past the caller's bytes is read.
        const char* text = static_cast<const char*>(data);
        OPtr<UString> note(NewUString());
        note->SetCString(std::string_view(text, strnlen(text, size_t(size))));
        Store(element, PropKey(Key::kNote), note.get());
        return true;
    }
    if (Is(name, "SavedObj")) {
        if (!data)
            return false;
        Element* source = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(const_cast<void*>(data)), "IWISetCustomData", kCbkRead));
        if (!source || ObjectCast<Layer>(source))
            return false;
        OPtr<Element> copy(ObjectCast<Element>(source->Clone()));
        if (!copy)
            Raise(-108);
        PutTagObject(copy.get(), tag::kParent, nullptr);
        Store(element, PropKey(Key::kSavedObj), copy.get());
        return true;
    }
    MName* key = BlobKey(name);
    if (!data) {
        Remove(element, key);
        return true;
    }
    OPtr<Data> blob(NewData(size));
    blob->WriteBytes(0, size, data);
    Store(element, key, blob.get());
    return true;
}

bool GetModletCustomData(Element* element, const char* name, void* out, int32_t size) {
    using namespace callbackcustomdata_detail;
    if (!element || !name || !*name || !out || size < 1 || size > kMaxCustomBytes)
        return false;
    if (Is(name, "note")) {
        UString* note = ObjectCast<UString>(Own(element, PropKey(Key::kNote)));
        if (!note)
            return false;
        const std::string text = note->GetString();
        const size_t n = std::min({text.size(), kMaxNoteChars, size_t(size) - 1});
        std::memcpy(out, text.data(), n);
        static_cast<char*>(out)[n] = '\0';
        return true;
    }
    if (Is(name, "SavedObj")) {
        Element* saved = ObjectCast<Element>(Own(element, PropKey(Key::kSavedObj)));
        if (!saved || size_t(size) < sizeof(::ElemHandle))
            return false;
        PutTagObject(saved, tag::kParent, element);
        const ::ElemHandle handle = reinterpret_cast<::ElemHandle>(GetElemHandle(saved, false));
        std::memcpy(out, &handle, sizeof handle);
        return true;
    }
    Object* blob = Own(element, BlobKey(name));
    if (!ObjectCast<Data>(blob) && !ObjectCast<DataList>(blob))
        return false;
    const int32_t n = std::min(BlobByteCount(blob), size);
    BlobReadBytes(blob, 0, n, out);
    return true;
}

void FillCustomDataSlots(IPexIwCallbackVtbl& t) {
    t.IWISetCustomData = callbackcustomdata_detail::SetCustomDataSlot;
    t.IWIGetCustomData = callbackcustomdata_detail::GetCustomDataSlot;
}

}  // namespace iw
