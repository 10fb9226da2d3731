/* A plug-in that works on text through the story walk alone: one menu item
 * "Upper Case Text" in the category "Sample Edits". Every story of the
 * selection is read paragraph by paragraph and each paragraph's characters
 * are replaced by their upper-case form, all in one command named
 * "Upper Case Text". When IW_SAMPLE_MARKER names a file, a line
 * "stories <count> chars <visible characters>" is appended to it.
 * Written against the SDK headers only (C99). */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

/* Adds a menu item that rewrites the selected text in capitals. The host finds the class through
   DllGetClassInfo and DllGetClassForm, and DllGetInterface hands out one of three tables: Register
   names the menu entry, InitFromDict accepts it unread, and Invoke does the work. Invoke brackets
   everything in one command and one text traversal, and passes each story's length to UpperStory,
   which reads and replaces through the traversal's current story. Nothing that changes is kept in
   the library between calls. */
#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kUpperClass, 0x5A3B1E00, 0x0005, 0x0001, 0x55, 0x50, 0x50, 0x45, 0x52, 0x54, 0x58, 0x54);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kUpperClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    /* The entry exists only once AddRegistryEntry has succeeded, so each step runs only while r is
       still 0, and the first failure is what the host gets back. */
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Upper Case Text", 0, "IPex_Item_Name");
    return r;
}
/* The first three slots are shared functions whose parameter types differ from this interface's,
   hence the casts; their order must match the vtable's. */
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static void Note(int stories, long chars) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    /* An unset variable and an empty one both mean that nothing is logged. */
    if (!path || !*path)
        return;
    /* Append mode keeps the lines of earlier runs. */
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "stories %d chars %ld\n", stories, chars);
    fclose(f);
}

/* Upper-cases one story from its start; answers whether every replacement
 * went in. */
static int UpperStory(IPexIwCallback* cb, int32_t length) {
    char buffer[256];
    int32_t position = 0;
    /* Positions count a paragraph end as one character, while the buffer holds it as two (CR LF).
       For "ab\r\n" n is 4, k becomes 2 and ended 1, so position moves from 0 to 3. */
    while (position < length) {
        int32_t n = cb->vtbl->IWITextGetParaChars(cb, buffer, (int32_t)sizeof buffer, position);
        int32_t k = n, i, ended = 0;
        if (n <= 0)
            break;
        if (k >= 2 && buffer[k - 2] == '\r' && buffer[k - 1] == '\n') {
            k -= 2;
            ended = 1;
        }
        buffer[k] = 0;
        /* The cast to unsigned char is needed because toupper is undefined for negative values
           other than EOF. One byte gives one byte, so the replacement is as long as the original
           and later positions and the story's length still hold. */
        for (i = 0; i < k; ++i)
            buffer[i] = (char)toupper((unsigned char)buffer[i]);
        /* An empty paragraph has k 0: there is nothing to replace, and only its end is stepped
           over. */
        if (k > 0 && !cb->vtbl->IWITextReplaceRun(cb, position, k, buffer))
            return 0;
        position += k + ended;
    }
    return 1;
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    int stories = 0;
    long chars = 0;
    (void)repeat;
    /* A successful query gives a reference that the Release at the end pays back; the early return
       holds none. */
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (cb->vtbl->IWIBeginCommand(cb, "Upper Case Text")) {
        if (cb->vtbl->IWITextBeginTraverse(cb, 1)) {
            int32_t length;
            /* A length of 0 or less ends the walk, so an empty story would end it too. */
            while ((length = cb->vtbl->IWITextNextRun(cb)) > 0) {
                ++stories;
                chars += length;
                /* A refused replacement stops the whole walk, yet the traversal and the command
                   are still closed below. The story that failed is already in both counts. */
                if (!UpperStory(cb, length))
                    break;
            }
            cb->vtbl->IWITextEndTraverse(cb);
        }
        cb->vtbl->IWIEndCommand(cb);
    }
    /* Runs even when the command was refused, and then logs "stories 0 chars 0". */
    Note(stories, chars);
    cb->vtbl->Release(cb);
    return 0;
}
static const IPexIwMenuItemVtbl kMenuVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Invoke};

static PexResult Construct(PexInstanceHeader* instance) {
    (void)instance;
    return 0;
}
static void Destruct(PexInstanceHeader* instance) {
    (void)instance;
}

EXPORT PexResult DllGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}

EXPORT PexResult DllGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    *out = NULL;
    /* The class id is not looked at, since the library has a single class; out is already NULL for
       an interface it does not know. */
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    if (Same(iid, &PexIID_IPexIwMenuItem))
        return MakeObj(instance, &kMenuVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    /* The instance is the bare header with no fields of its own, which is why the constructor and
       destructor have nothing to do. */
    if (!Same(classId, &kUpperClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    /* The all-zero record ends the list, so new records go before it. */
    const PexClassInfo records[] = {{kUpperClass, 1, PexIID_ClassFactory, 1},
                                    {kUpperClass, 1, PexIID_IPexRegister, 1},
                                    {kUpperClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kUpperClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    /* The array is local, so it is copied into memory from the caller's allocator; out is written
       only when that succeeds. */
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
