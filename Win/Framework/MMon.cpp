#include "Win/Framework/MMon.h"

#include <cstring>
#include <string>
#include <vector>

#include "Core/Mutant/UnkHolder.h"

namespace iw {

IW_REGISTER_CLASS(MMon);

namespace {

// The object's IUnknown pointer, with the reference the query took; null
// when it does not answer.
IPexUnknown* UnknownOf(IPexUnknown* object) {
    if (!object)
        return nullptr;
    void* out = nullptr;
    try {
        if (object->vtbl->QueryInterface(object, &kIID_IPexUnknown, &out) != 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return static_cast<IPexUnknown*>(out);
}

}  // namespace

UnkHolder* MMon::FindItem(IPexUnknown* unknown) const {
    if (!unknown)
        return nullptr;
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* holder = ObjectCast<UnkHolder>(At(i)); holder && holder->GetUnknown() == unknown)
            return holder;
    return nullptr;
}

int32_t MMon::AddItem(IPexUnknown* object) {
    IPexUnknown* unknown = UnknownOf(object);
    if (!unknown)
        return Count();
    if (!FindItem(unknown)) {
        OPtr<UnkHolder> holder = NewUnkHolder(unknown);
        Append(holder.get());
    }
    unknown->vtbl->Release(unknown);
    return Count();
}

int32_t MMon::RemoveItem(IPexUnknown* object) {
    IPexUnknown* unknown = UnknownOf(object);
    if (!unknown)
        return Count();
    if (UnkHolder* holder = FindItem(unknown))
        Remove(holder);
    unknown->vtbl->Release(unknown);
    return Count();
}

void MMon::NotifyAll(const char* keyName) {
    char name[kPexMaxNameBytes] = {};
    if (keyName)
        std::strncpy(name, keyName, sizeof name - 1);
    // A subscriber may remove itself or others while it is told: walk a
    // snapshot that keeps the holders alive.
    std::vector<OPtr<UnkHolder>> holders;
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* holder = ObjectCast<UnkHolder>(At(i)))
            holders.emplace_back(holder);
    for (const OPtr<UnkHolder>& holder : holders) {
        IPexUnknown* unknown = holder->GetUnknown();
        if (!unknown)
            continue;
        void* out = nullptr;
        try {
            if (unknown->vtbl->QueryInterface(unknown, &kIID_IPexIwMonitorItem, &out) != 0 || !out)
                continue;
            auto* item = static_cast<IPexIwMonitorItem*>(out);
            try {
                item->vtbl->KeyChanged(item, name);
            } catch (...) {
            }
            item->vtbl->Release(item);
        } catch (...) {
            // A subscriber that fails to answer is skipped.
        }
    }
}

MMon* NewMMon() {
    return NewObject<MMon>();
}

}  // namespace iw
