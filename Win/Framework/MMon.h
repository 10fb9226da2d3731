#pragma once
// MMon: the subscribers of one board key among the plug-ins' monitor items.
// Each element is an UnkHolder of one plug-in object; an object is in the
// list at most once, known by the pointer its IUnknown query answers, so the
// same object given through two of its interfaces is one element.

#include <cstdint>

#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Object/MList.h"

namespace iw {

class UnkHolder;

class MMon : public MList {
    IW_OBJECT_CLASS(MMon, classid::kMMon)
public:
    MMon() : MList(classid::kObject) {}

    // Null, or an object that does not answer IUnknown: nothing. Otherwise a
    // holder is appended unless one holds the same IUnknown pointer. The
    // element count.
    int32_t AddItem(IPexUnknown* object);
    // Removes the element holding the object's IUnknown pointer, if any; the
    // element count.
    int32_t RemoveItem(IPexUnknown* object);
    // The holder of that IUnknown pointer, or null.
    UnkHolder* FindItem(IPexUnknown* unknown) const;
    // Tells every held object that answers IPexIwMonitorItem, in list order,
    // the key's name (cut to 259 bytes); the others are skipped. A plug-in's
    // error in one call does not stop the walk.
    void NotifyAll(const char* keyName);
};

// -108 when memory runs out.
MMon* NewMMon();

}  // namespace iw
