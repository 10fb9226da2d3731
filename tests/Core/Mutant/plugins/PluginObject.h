/* The interface objects the test plug-ins hand to the host: a table pointer,
 * the owning instance and a reference count, allocated from the instance's
 * allocator; queries go to the instance, and the last release frees the
 * object and lets the instance go. Plain C against the SDK headers only,
 * shared by the test plug-ins so that each states only what it does. */
#ifndef IW_TEST_PLUGIN_OBJECT_H
#define IW_TEST_PLUGIN_OBJECT_H

#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

static inline int Same(const PexGuid* a, const PexGuid* b) {
    return memcmp(a, b, sizeof *a) == 0;
}

typedef struct Obj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
} Obj;

static inline PexResult ObjQuery(Obj* self, const PexGuid* iid, void** out) {
    IPexUnknown* owner = (IPexUnknown*)self->owner;
    return owner->vtbl->QueryInterface(owner, iid, out);
}
static inline uint32_t ObjAddRef(Obj* self) {
    return (uint32_t)++self->refs;
}
static inline uint32_t ObjRelease(Obj* self) {
    PexInstanceHeader* owner;
    if (--self->refs > 0)
        return (uint32_t)self->refs;
    owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    ((IPexUnknown*)owner)->vtbl->Release((IPexUnknown*)owner);
    return 0;
}
static inline PexResult MakeObj(PexInstanceHeader* owner, const void* vtbl, void** out) {
    Obj* o = (Obj*)owner->allocator->vtbl->Alloc(owner->allocator, sizeof(Obj));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    o->vtbl = vtbl;
    o->owner = owner;
    o->refs = 1;
    ((IPexUnknown*)owner)->vtbl->AddRef((IPexUnknown*)owner);
    *out = o;
    return 0;
}

#endif /* IW_TEST_PLUGIN_OBJECT_H */
