/* The component interface shared by the host and plug-in libraries.
 *
 * Plain C, so that a plug-in written in C or C++ and built by any compiler
 * for 64-bit Linux meets the host on one binary interface: every object
 * starts with a pointer to a table of functions whose first three slots are
 * query-interface, add-reference and release; the slot order of each table
 * is the contract and never changes. Ids are 16 bytes; results are 32-bit
 * (0 success, 1 a hook that declines, errors 0x80040001 and up). Records
 * whose layout is stored (PexClassInfo) are pinned by static assertions; the
 * widths of the 32-bit original are given beside the pointer-sized fields.
 */
#ifndef IW_PEX_SDK_H
#define IW_PEX_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PexResult;

#define PEX_OK 0
#define PEX_DECLINED 1
#define PEX_E_MISSING ((PexResult)0x80040001)
#define PEX_E_OUTOFMEMORY ((PexResult)0x80040002)
#define PEX_E_CANNOTUNLOAD ((PexResult)0x80040003)
#define PEX_E_NOINTERFACE ((PexResult)0x80040004)
#define PEX_E_CLASSNOTREG ((PexResult)0x80040005)
#define PEX_E_NOFILE ((PexResult)0x80040006)
#define PEX_E_NOEXPORT ((PexResult)0x80040008)
#define PEX_E_LOADFAILED ((PexResult)0x80040009)
#define PEX_E_NOTLOADED ((PexResult)0x8004000A)
#define PEX_E_NOHANDLE ((PexResult)0x80040012)
#define PEX_E_WRONGSTATE ((PexResult)0x80040014)
#define PEX_E_DESTROYED ((PexResult)0x80040017)
#define PEX_E_KEYABSENT ((PexResult)0x8004002A)
#define PEX_E_WRONGTYPE ((PexResult)0x8004002B)
#define PEX_E_SIZE ((PexResult)0x8004002D)
#define PEX_E_NOTOPEN ((PexResult)0x80040050)
#define PEX_E_ALREADYOPEN ((PexResult)0x80040051)
#define PEX_E_IO ((PexResult)0x80040053)
#define PEX_E_EOF ((PexResult)0x80040054)
#define PEX_E_ACCESS ((PexResult)0x80040055)
#define PEX_E_POSITION ((PexResult)0x80040056)
#define PEX_E_CANCELLED ((PexResult)0x80045208)

/* {d1-d2-d3-d4[0..1]-d4[2..7]} */
typedef struct PexGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
} PexGuid;

#if defined(__GNUC__)
#define PEX_UNUSED __attribute__((unused))
#else
#define PEX_UNUSED
#endif
#define PEX_GUID(name, a, b, c, e0, e1, e2, e3, e4, e5, e6, e7) \
    static const PexGuid name PEX_UNUSED = {a, b, c, {e0, e1, e2, e3, e4, e5, e6, e7}}

PEX_GUID(PexIID_IPexUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
PEX_GUID(PexIID_ClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
PEX_GUID(PexCLSID_Wildcard, 0xAF107CE0, 0x31EA, 0x101C, 0x9A, 0x9F, 0, 0, 0xC0, 0xDD, 0xAA, 0x4B);
PEX_GUID(PexIID_IPexCalloc, 0x3A698C20, 0x39C3, 0x101C, 0x9A, 0x9F, 0, 0, 0xC0, 0xDD, 0xAA, 0x4B);
PEX_GUID(PexIID_IPexCallback, 0xC00BFC80, 0x3164, 0x101C, 0x9A, 0x9C, 0, 0, 0xC0, 0xDD, 0xAA, 0x4B);
PEX_GUID(PexIID_IPexDictionary, 0xAC41A018, 0x0013, 0x4760, 0, 0, 0x08, 0x00, 0x07, 0x37, 0xAF, 0x92);
PEX_GUID(PexIID_IPexCache, 0xAC3E7803, 0x0002, 0x8FE3, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexRegister, 0xAC3E7803, 0x0002, 0x8FE5, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexHandle, 0xAB9D9921, 0x7F02, 0x2F99, 0x48, 0x7F, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexProgressBox, 0xABB2E822, 0x0000, 0x74CD, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_LoadControl, 0x70D7CCF4, 0x615F, 0x11CF, 0xB4, 0x8D, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexInitFromDict, 0xAC416431, 0x000D, 0x7D16, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwMenuItem, 0xAC50DE18, 0x0004, 0x4B7E, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwButtonItem, 0xAC50DE18, 0x0004, 0x4B80, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwToolItem, 0xAC50DE19, 0x0004, 0x4B82, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwMonitorItem, 0xAC50DE19, 0x0004, 0x4B86, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

/* Dictionary value types. */
enum {
    PEX_TYPE_DICTIONARY = 1, /* nested dictionary, referenced (pointer-sized in memory, 4 in the file) */
    PEX_TYPE_INTERFACE = 2,  /* interface pointer, referenced, never cached */
    PEX_TYPE_INT32 = 3,
    PEX_TYPE_VALUE32 = 4,
    PEX_TYPE_FILETIME = 5, /* low word, then high word */
    PEX_TYPE_BOOLEAN = 6,
    PEX_TYPE_GUID = 7,
    PEX_TYPE_BYTES = 8,
    PEX_TYPE_STRING = 9,
    PEX_TYPE_VALUE64 = 10,
    PEX_TYPE_VALUE64B = 11,
    PEX_TYPE_VALUE128 = 12
};

/* Names are at most 260 bytes with their NUL. */
#define PEX_MAX_NAME 260

typedef struct PexSession PexSession;
typedef struct PexLibrary PexLibrary;
typedef struct PexNameTable PexNameTable;

#define PEX_UNKNOWN_SLOTS(T)                                                 \
    PexResult (*QueryInterface)(T * self, const PexGuid* iid, void** out); \
    uint32_t (*AddRef)(T * self);                                          \
    uint32_t (*Release)(T * self)

typedef struct IPexUnknown IPexUnknown;
typedef struct IPexUnknownVtbl {
    PEX_UNKNOWN_SLOTS(IPexUnknown);
} IPexUnknownVtbl;
struct IPexUnknown {
    const IPexUnknownVtbl* vtbl;
};

typedef struct IPexCalloc IPexCalloc;
typedef struct IPexCallocVtbl {
    PEX_UNKNOWN_SLOTS(IPexCalloc);
    void* (*Alloc)(IPexCalloc* self, size_t size); /* zero-filled, null on failure */
    void (*Free)(IPexCalloc* self, void* block);
} IPexCallocVtbl;
struct IPexCalloc {
    const IPexCallocVtbl* vtbl;
};

typedef struct IPexDictionary IPexDictionary;
typedef struct IPexDictionaryVtbl {
    PEX_UNKNOWN_SLOTS(IPexDictionary);
    PexResult (*Reserve)(IPexDictionary* self, int32_t count);
    PexResult (*NewSubDictionary)(IPexDictionary* self, const char* key, IPexDictionary** out);
    PexResult (*Get)(IPexDictionary* self, uint8_t type, void* buffer, uint32_t bufferSize, const char* key);
    PexResult (*Put)(IPexDictionary* self, uint8_t type, const void* data, uint32_t size, const char* key);
    PexResult (*Remove)(IPexDictionary* self, const char* key);
    PexResult (*Count)(IPexDictionary* self, int32_t* out);
    PexResult (*EntryAt)(IPexDictionary* self, int32_t index, uint8_t* type, uint32_t* size, const char** key);
    PexResult (*TypeAndSize)(IPexDictionary* self, uint8_t* type, uint32_t* size, const char* key);
    const char* (*InternKey)(IPexDictionary* self, const char* key);
} IPexDictionaryVtbl;
struct IPexDictionary {
    const IPexDictionaryVtbl* vtbl;
};

/* A walk of a list: the current element and the one after it, so that the
 * current one may be removed during the walk. */
typedef struct PexListIter {
    IPexDictionary* current;
    IPexDictionary* following;
} PexListIter;

typedef struct IPexList IPexList;
typedef struct IPexListVtbl {
    PEX_UNKNOWN_SLOTS(IPexList);
    PexResult (*Clear)(IPexList* self);
    PexResult (*Push)(IPexList* self, IPexDictionary* element);
    PexResult (*Reverse)(IPexList* self);
    PexResult (*Remove)(IPexList* self, IPexDictionary* element);
    PexResult (*IndexOf)(IPexList* self, IPexDictionary* element, int32_t* out);
    PexResult (*First)(IPexList* self, PexListIter* iter);
    PexResult (*Next)(IPexList* self, PexListIter* iter);
} IPexListVtbl;
struct IPexList {
    const IPexListVtbl* vtbl;
};

typedef PexResult (*PexFileFn)(IPexDictionary* file, const char* path, uint32_t timeLow, uint32_t timeHigh,
                               int32_t osType, void* user);
typedef PexResult (*PexClassDictFn)(IPexDictionary* classDictionary, void* user);
typedef PexResult (*PexEntryFn)(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user);
typedef PexResult (*PexFolderEntryFn)(IPexDictionary* file, const char* path, uint32_t timeLow, uint32_t timeHigh,
                                      int32_t osType, IPexDictionary* classDictionary, IPexDictionary* entry,
                                      const PexGuid* classId, const PexGuid* iid, void* user);

typedef struct IPexCache IPexCache;
typedef struct IPexCacheVtbl {
    PEX_UNKNOWN_SLOTS(IPexCache);
    PexResult (*EnumerateFiles)(IPexCache* self, PexFileFn fn, void* user);
    PexResult (*EnumerateClassDictionaries)(IPexCache* self, PexClassDictFn fn, void* user);
    PexResult (*EnumerateRegistryEntries)(IPexCache* self, PexEntryFn fn, void* user);
    PexResult (*SetAlwaysCallRegister)(IPexCache* self, IPexDictionary* classDictionary);
    PexResult (*AddRegistryEntry)(IPexCache* self, IPexDictionary* classDictionary, const PexGuid* classId,
                                  const PexGuid* iid, IPexDictionary** out);
    PexResult (*CreateFromEntry)(IPexCache* self, IPexDictionary* entry, const PexGuid* iid, void** out);
    PexResult (*CreateFromEntryNotRemembered)(IPexCache* self, IPexDictionary* entry, const PexGuid* iid,
                                              void** out);
    PexResult (*EnumerateFolderEntries)(IPexCache* self, const char* folder, int32_t depth, PexFolderEntryFn fn,
                                        void* user);
    PexResult (*FilePath)(IPexCache* self, IPexDictionary* file, char* buffer, uint32_t bufferSize);
    PexResult (*ReadCacheFile)(IPexCache* self, const char* path, PexNameTable* keys);
    PexResult (*WriteCacheFile)(IPexCache* self, const char* path, PexNameTable* keys);
    PexResult (*RebuildFileIndex)(IPexCache* self);
    /* The file's size is the last argument: a file whose size changed
     * counts as changed even when its time did not. */
    PexResult (*AddFile)(IPexCache* self, const char* path, uint32_t timeLow, uint32_t timeHigh, int32_t osType,
                         IPexDictionary** out, uint64_t size);
    PexResult (*RemoveFile)(IPexCache* self, const char* path);
    PexResult (*AddClassDictionary)(IPexCache* self, IPexDictionary* file, PexLibrary* library,
                                    IPexDictionary** out);
    PexResult (*ScanFolders)(IPexCache* self, PexSession* session);
    PexResult (*CallRegister)(IPexCache* self, IPexDictionary* classDictionary, const PexGuid* classId);
    PexResult (*ApplyLoadControlOptions)(IPexCache* self);
} IPexCacheVtbl;
struct IPexCache {
    const IPexCacheVtbl* vtbl;
};

typedef struct IPexCallback IPexCallback;
typedef struct IPexCallbackVtbl {
    PEX_UNKNOWN_SLOTS(IPexCallback);
    PexResult (*CreateInstance)(IPexCallback* self, const PexGuid* classId, const PexGuid* iid, void** out);
    IPexCache* (*GetCache)(IPexCallback* self);
    PexResult (*ClearOnFailure)(IPexCallback* self, PexResult result, void** out);
    void (*Nothing)(IPexCallback* self, void* a, void* b, void* c);
} IPexCallbackVtbl;
struct IPexCallback {
    const IPexCallbackVtbl* vtbl;
};

typedef struct IPexClassFactory IPexClassFactory;
typedef struct IPexClassFactoryVtbl {
    PEX_UNKNOWN_SLOTS(IPexClassFactory);
    PexResult (*CreateInstance)(IPexClassFactory* self, IPexUnknown* outer, const PexGuid* iid, void** out);
} IPexClassFactoryVtbl;
struct IPexClassFactory {
    const IPexClassFactoryVtbl* vtbl;
};

typedef struct IPexRegister IPexRegister;
typedef struct IPexRegisterVtbl {
    PEX_UNKNOWN_SLOTS(IPexRegister);
    PexResult (*Register)(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary);
} IPexRegisterVtbl;
struct IPexRegister {
    const IPexRegisterVtbl* vtbl;
};

typedef struct IPexInitFromDict IPexInitFromDict;
typedef struct IPexInitFromDictVtbl {
    PEX_UNKNOWN_SLOTS(IPexInitFromDict);
    PexResult (*InitFromDict)(IPexInitFromDict* self, IPexDictionary* entry);
} IPexInitFromDictVtbl;
struct IPexInitFromDict {
    const IPexInitFromDictVtbl* vtbl;
};

/* The program's item interfaces: a menu item (invoke; a non-zero repeat
 * reuses the last dialog values), a toolbar button (invoke, then its icon
 * handle) and a monitor item (told the name of a board key whose value
 * changed, a C string of at most 260 bytes with its NUL). */
typedef struct IPexIwMenuItem IPexIwMenuItem;
typedef struct IPexIwMenuItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwMenuItem);
    PexResult (*Invoke)(IPexIwMenuItem* self, int32_t repeat);
} IPexIwMenuItemVtbl;
struct IPexIwMenuItem {
    const IPexIwMenuItemVtbl* vtbl;
};

typedef struct IPexIwButtonItem IPexIwButtonItem;
typedef struct IPexIwButtonItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwButtonItem);
    PexResult (*Invoke)(IPexIwButtonItem* self, int32_t repeat);
    PexResult (*GetButtonIcon)(IPexIwButtonItem* self, uint32_t* iconOut);
} IPexIwButtonItemVtbl;
struct IPexIwButtonItem {
    const IPexIwButtonItemVtbl* vtbl;
};

/* A tool item: the host's plug-in tool hands every step of a drag to it in
 * a tracking record (40 bytes, little-endian 32-bit words): start, current
 * and previous point (16.16 document coordinates), the modifier word (bit
 * 31 set for a key), the last tablet pressure, -1 or the key code, and a
 * result word that is 0 on entry (a key event sets bit 0 when the tool used
 * the key). GetFlags writes the tool's flag bits: 1 auto-scroll, 2 snap the
 * points before tracking, 4 tablet pressure, 8 keys while tracking.
 * GetIcon writes the toolbar icon handle (0: none); the host asks for it
 * when it builds the plug-in tools toolbar. */
typedef struct PexTrackRecord {
    int32_t startX, startY;
    int32_t currentX, currentY;
    int32_t previousX, previousY;
    int32_t modifiers;
    int32_t pressure;
    int32_t key;
    int32_t result;
} PexTrackRecord;
enum {
    PEX_TOOL_AUTOSCROLL = 1,
    PEX_TOOL_SNAP = 2,
    PEX_TOOL_PRESSURE = 4,
    PEX_TOOL_KEYS = 8
};
typedef struct IPexIwToolItem IPexIwToolItem;
typedef struct IPexIwToolItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwToolItem);
    PexResult (*TrackBegin)(IPexIwToolItem* self, PexTrackRecord* record);
    PexResult (*TrackMove)(IPexIwToolItem* self, PexTrackRecord* record);
    PexResult (*DrawFeedback)(IPexIwToolItem* self, PexTrackRecord* record);
    PexResult (*TrackEnd)(IPexIwToolItem* self, PexTrackRecord* record);
    PexResult (*GetFlags)(IPexIwToolItem* self, uint32_t* flagsOut);
    PexResult (*ShowOptions)(IPexIwToolItem* self);
    PexResult (*GetIcon)(IPexIwToolItem* self, uint32_t* iconOut);
} IPexIwToolItemVtbl;
struct IPexIwToolItem {
    const IPexIwToolItemVtbl* vtbl;
};

/* A reader item: the host calls BeginRead with the file's full path, Read
 * with the host stream open for reading (read it through the callback's
 * stream slots), then FinishRead with the path; a non-zero answer fails the
 * read and no document is made. While it reads, the document being built is
 * the target of the callback interfaces: IWICmdInsertElem puts elements
 * straight into it. GetDataType answers the data type (IWINewDataType) the
 * item reads; the host asks for it once at start. Slots 6 and 8 are not
 * called. */
typedef struct IPexIwReaderItem IPexIwReaderItem;
typedef struct IPexIwReaderItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwReaderItem);
    PexResult (*BeginRead)(IPexIwReaderItem* self, const char* path);
    PexResult (*Read)(IPexIwReaderItem* self, void* stream);
    PexResult (*FinishRead)(IPexIwReaderItem* self, const char* path);
    PexResult (*ReaderReserved6)(IPexIwReaderItem* self, void* argument);
    PexResult (*GetDataType)(IPexIwReaderItem* self, void** dataType);
    PexResult (*ReaderReserved8)(IPexIwReaderItem* self, void* argument);
} IPexIwReaderItemVtbl;
struct IPexIwReaderItem {
    const IPexIwReaderItemVtbl* vtbl;
};

/* A writer item: CanWrite sets its word non-zero when it can write the
 * document; Flags gets a word preset by the host (0x8000, with 8 when the
 * document asks for it) and answers its flags: 8 the writer is available,
 * 0x40 it opens and closes the stream itself. Write writes the document,
 * which is the callbacks' target meanwhile, to the host stream; AfterWrite
 * gets the written file's full path; Options shows the writer's options.
 * GetDataType answers the data type it writes, asked once at start. */
typedef struct IPexIwWriterItem IPexIwWriterItem;
typedef struct IPexIwWriterItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwWriterItem);
    PexResult (*CanWrite)(IPexIwWriterItem* self, int32_t* canWrite);
    PexResult (*Write)(IPexIwWriterItem* self, void* stream);
    PexResult (*AfterWrite)(IPexIwWriterItem* self, const char* path);
    PexResult (*Flags)(IPexIwWriterItem* self, int32_t* flags);
    PexResult (*GetDataType)(IPexIwWriterItem* self, void** dataType);
    PexResult (*Options)(IPexIwWriterItem* self, void* argument);
} IPexIwWriterItemVtbl;
struct IPexIwWriterItem {
    const IPexIwWriterItemVtbl* vtbl;
};

typedef struct IPexIwMonitorItem IPexIwMonitorItem;
typedef struct IPexIwMonitorItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwMonitorItem);
    PexResult (*KeyChanged)(IPexIwMonitorItem* self, const char* keyName);
} IPexIwMonitorItemVtbl;
struct IPexIwMonitorItem {
    const IPexIwMonitorItemVtbl* vtbl;
};

/* The registration progress the application class offers: slot 3 begins,
 * slot 6 ticks (done, total; 0 and 0 for an untotalled tick), slot 8 ends. */
typedef struct IPexProgressBox IPexProgressBox;
typedef struct IPexProgressBoxVtbl {
    PEX_UNKNOWN_SLOTS(IPexProgressBox);
    PexResult (*Begin)(IPexProgressBox* self, int32_t cancelAllowed);
    PexResult (*SetTitle)(IPexProgressBox* self, const char* text);
    PexResult (*SetText)(IPexProgressBox* self, const char* text);
    /* -1, -1 ends the display; answers PEX_E_CANCELLED once the user has
     * cancelled. */
    PexResult (*Tick)(IPexProgressBox* self, int32_t done, int32_t total);
    PexResult (*Cancelled)(IPexProgressBox* self); /* 1 cancelled, else 0 */
    PexResult (*End)(IPexProgressBox* self);
} IPexProgressBoxVtbl;
struct IPexProgressBox {
    const IPexProgressBoxVtbl* vtbl;
};

/* --- The host's interfaces (the application class and its items) --- */

PEX_GUID(PexCLSID_Application, 0xAB95FC7D, 0x6684, 0x448A, 0x78, 0x5D, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexCLSID_DebugMenu, 0xAB95FC98, 0x73C7, 0x5F3A, 0x63, 0x84, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwCallback, 0xAB95EC35, 0x675C, 0x6AC6, 0xCB, 0xFB, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIw60Callback, 0x4F3E0960, 0x2A36, 0x11CF, 0x80, 0xC4, 0x00, 0xAA, 0x00, 0xB8, 0x43, 0x56);
PEX_GUID(PexIID_IPexIw80Callback, 0x17EACD80, 0xE246, 0x11D0, 0x95, 0x76, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F);
PEX_GUID(PexIID_IPexIw81Callback, 0x968B8F48, 0xA44D, 0x11D1, 0xA0, 0xD6, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F);
PEX_GUID(PexIID_IPexIw90Callback, 0xA65EFBC0, 0xAA3F, 0x11D2, 0x85, 0x99, 0x00, 0xA0, 0xC9, 0x69, 0x6C, 0xB6);
PEX_GUID(PexIID_IPexIw10Callback, 0xE663341B, 0x79EA, 0x11D4, 0x81, 0x1C, 0x00, 0xC0, 0x4F, 0x60, 0x45, 0xBA);
PEX_GUID(PexIID_IPexIwDbcsCallback, 0x44D3F31C, 0xD5B8, 0x11CF, 0x98, 0xC6, 0x00, 0xA0, 0x40, 0x0E, 0x4C, 0xD8);
PEX_GUID(PexIID_IPexIwVersionInfo, 0xA65EFBC0, 0xAA3F, 0x11D1, 0x85, 0x99, 0x00, 0xA0, 0xC9, 0x69, 0x6C, 0xB6);
PEX_GUID(PexIID_IPexEUI, 0xABB051DA, 0x0015, 0x744C, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexStdPrefs, 0xABB40958, 0x0001, 0x3369, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwFixMath, 0xABB04C21, 0x0014, 0x1BEC, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwMtx, 0xABB05018, 0x0015, 0x0A7C, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexFgpi, 0xB6E8E198, 0xE56B, 0x11CF, 0x95, 0x8C, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwHostMenuItem, 0xAC50DE18, 0x0004, 0x4B7F, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwReaderItem, 0xAC50DE5A, 0x0004, 0x5AD6, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwWriterItem, 0xAC50DE7C, 0x0004, 0x62E2, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwInterrogator, 0xABB3FA13, 0x0034, 0xC83E, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwTerminator, 0xAC540D0E, 0x0001, 0x2418, 0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexIwStartupNotifier, 0xB102852E, 0xE0C3, 0x11CF, 0xBA, 0x7C, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexMutantDebugger, 0xAB95FCD2, 0x1044, 0x4CB3, 0x50, 0x5B, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

/* A slot the table reserves: the host answers 0 (or null) there. */
typedef intptr_t (*PexAnySlot)(void* self);

/* A point of 16.16 document coordinates. */
typedef struct PexFixedPoint {
    int32_t x, y;
} PexFixedPoint;

/* A matrix: flag word (0x400 identity, 0x800 float values), two reserved
 * bytes, then a, b, c, d, tx, ty (16.16, or 32-bit floats with 0x800). */
typedef struct PexFixedMatrix {
    uint16_t flags;
    uint16_t reserved;
    int32_t a, b, c, d, tx, ty;
} PexFixedMatrix;

typedef struct PexRect32 {
    int32_t left, top, right, bottom;
} PexRect32;

/* Objects with one operation after the base slots: an item placed in a
 * fixed host menu, an interrogator and a terminator (told at each start and
 * at each stop), a start-up notifier (once per process) and the debug sink
 * (given each text of the plug-in API's messages). */
typedef struct IPexIwHostMenuItem IPexIwHostMenuItem;
typedef struct IPexIwHostMenuItemVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwHostMenuItem);
    PexResult (*Invoke)(IPexIwHostMenuItem* self, int32_t repeat);
} IPexIwHostMenuItemVtbl;
struct IPexIwHostMenuItem {
    const IPexIwHostMenuItemVtbl* vtbl;
};

typedef struct IPexIwNotified IPexIwNotified;
typedef struct IPexIwNotifiedVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwNotified);
    PexResult (*Notify)(IPexIwNotified* self);
} IPexIwNotifiedVtbl;
struct IPexIwNotified {
    const IPexIwNotifiedVtbl* vtbl;
};

typedef struct IPexMutantDebugger IPexMutantDebugger;
typedef struct IPexMutantDebuggerVtbl {
    PEX_UNKNOWN_SLOTS(IPexMutantDebugger);
    void (*Print)(IPexMutantDebugger* self, const char* text);
} IPexMutantDebuggerVtbl;
struct IPexMutantDebugger {
    const IPexMutantDebuggerVtbl* vtbl;
};

typedef struct IPexIwFixMath IPexIwFixMath;
typedef struct IPexIwFixMathVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwFixMath);
    int32_t (*FixMathCos)(IPexIwFixMath* self, int32_t degrees);
    int32_t (*FixMathDiv)(IPexIwFixMath* self, int32_t a, int32_t b);
    int32_t (*FixMathMul)(IPexIwFixMath* self, int32_t a, int32_t b);
    int32_t (*FixMathVectorLength)(IPexIwFixMath* self, int32_t dx, int32_t dy);
    int32_t (*FixMathMulDiv)(IPexIwFixMath* self, int32_t a, int32_t b, int32_t c);
    int32_t (*FixMathRoundWhole)(IPexIwFixMath* self, int32_t a);
    int32_t (*FixMathSin)(IPexIwFixMath* self, int32_t degrees);
    int32_t (*FixMathSqrt)(IPexIwFixMath* self, int32_t a);
    int32_t (*FixMathVectorAngle)(IPexIwFixMath* self, int32_t dx, int32_t dy);
    void (*FixMathOffsetPoint)(IPexIwFixMath* self, const PexFixedPoint* direction, int32_t distance,
                               const PexFixedPoint* origin, PexFixedPoint* out);
} IPexIwFixMathVtbl;
struct IPexIwFixMath {
    const IPexIwFixMathVtbl* vtbl;
};

typedef struct IPexIwMtx IPexIwMtx;
typedef struct IPexIwMtxVtbl {
    PEX_UNKNOWN_SLOTS(IPexIwMtx);
    int32_t (*MtxSetValues)(IPexIwMtx* self, PexFixedMatrix* out, int32_t a, int32_t b, int32_t c, int32_t d,
                            int32_t tx, int32_t ty);
    PexFixedMatrix* (*MtxSetIdentity)(IPexIwMtx* self, PexFixedMatrix* matrix);
    void (*MtxRotate)(IPexIwMtx* self, PexFixedMatrix* matrix, int32_t degrees);
    int32_t (*MtxIsEqual)(IPexIwMtx* self, const PexFixedMatrix* a, const PexFixedMatrix* b);
    int32_t (*MtxIsIdentityFlag)(IPexIwMtx* self, const PexFixedMatrix* matrix);
    void (*MtxCombine)(IPexIwMtx* self, const PexFixedMatrix* a, const PexFixedMatrix* b, PexFixedMatrix* out);
    int32_t (*MtxGetValues)(IPexIwMtx* self, const PexFixedMatrix* matrix, int32_t* a, int32_t* b, int32_t* c,
                            int32_t* d, int32_t* tx, int32_t* ty);
    int32_t (*MtxInverse)(IPexIwMtx* self, const PexFixedMatrix* source, PexFixedMatrix* target);
    void (*MtxMapPoint)(IPexIwMtx* self, const PexFixedMatrix* matrix, const PexFixedPoint* point,
                        PexFixedPoint* out);
    void (*MtxMapDelta)(IPexIwMtx* self, const PexFixedMatrix* matrix, const PexFixedPoint* vector,
                        PexFixedPoint* out);
} IPexIwMtxVtbl;
struct IPexIwMtx {
    const IPexIwMtxVtbl* vtbl;
};

/* Movable memory: a handle is a cell holding the block's address. */
typedef void** PexHandle;
typedef struct IPexHandle IPexHandle;
typedef struct IPexHandleVtbl {
    PEX_UNKNOWN_SLOTS(IPexHandle);
    PexHandle (*PexHandleNew)(IPexHandle* self, int32_t size);
    PexHandle (*PexHandleNewClear)(IPexHandle* self, int32_t size);
    void (*PexHandleDispose)(IPexHandle* self, PexHandle handle);
    int32_t (*PexHandleGetSize)(IPexHandle* self, PexHandle handle);
    int32_t (*PexHandleSetSize)(IPexHandle* self, PexHandle handle, int32_t size);
    void* (*PexHandleLock)(IPexHandle* self, PexHandle handle);
    void (*PexHandleUnlock)(IPexHandle* self, PexHandle handle);
    int32_t (*PexHandleMaxFree)(IPexHandle* self);
} IPexHandleVtbl;
struct IPexHandle {
    const IPexHandleVtbl* vtbl;
};

typedef struct IPexStdPrefs IPexStdPrefs;
typedef struct IPexStdPrefsVtbl {
    PEX_UNKNOWN_SLOTS(IPexStdPrefs);
    int32_t (*StdPrefsGetString)(IPexStdPrefs* self, const char* key, char* buffer);
    void (*StdPrefsSetString)(IPexStdPrefs* self, const char* key, const char* text);
    void (*StdPrefsSetBool)(IPexStdPrefs* self, const char* key, int32_t value);
    int32_t (*StdPrefsGetBool)(IPexStdPrefs* self, const char* key);
    void (*StdPrefsSetFixed)(IPexStdPrefs* self, const char* key, int32_t value);
    int32_t (*StdPrefsGetFixed)(IPexStdPrefs* self, const char* key);
    void (*StdPrefsSetInt)(IPexStdPrefs* self, const char* key, int32_t value);
    int32_t (*StdPrefsGetInt)(IPexStdPrefs* self, const char* key);
    void (*StdPrefsSetRect)(IPexStdPrefs* self, const char* key, const PexRect32* rect);
    int32_t (*StdPrefsGetRect)(IPexStdPrefs* self, const char* key, PexRect32* rect);
} IPexStdPrefsVtbl;
struct IPexStdPrefs {
    const IPexStdPrefsVtbl* vtbl;
};

/* A class information record; an array of them ends with a record whose
 * class id is all zero. Offsets and widths are those of the stored form. */
typedef struct PexClassInfo {
    PexGuid classId;          /* 0 */
    int32_t classVersion;     /* 16; 0 takes no part in version selection */
    PexGuid iid;              /* 20; the class's own record: PexIID_ClassFactory */
    int32_t interfaceVersion; /* 36 */
} PexClassInfo;

/* The header of every instance made through a class form, followed by the
 * class's own data; the instance size a class form gives includes it. (The
 * 32-bit original is 24 bytes: six 4-byte words.) */
typedef struct PexInstanceHeader {
    const IPexUnknownVtbl* vtbl; /* query-interface, add-reference, release */
    PexLibrary* library;         /* referenced */
    IPexCallback* callback;
    IPexCalloc* allocator;
    const PexGuid* classId; /* inside the library's class record */
    int32_t refs;
} PexInstanceHeader;

typedef PexResult (*PexConstructor)(PexInstanceHeader* instance);
typedef void (*PexDestructor)(PexInstanceHeader* instance);

/* The five exports of a plug-in library, and the hook library's one. */
typedef PexResult (*PexDllGetClassObject)(const PexGuid* classId, const PexGuid* iid, void** out);
typedef PexResult (*PexDllGetInterface)(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid,
                                        void** out);
typedef PexResult (*PexDllGetClassForm)(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                        PexDestructor* destructor);
typedef PexResult (*PexDllCanUnloadNow)(void);
typedef PexResult (*PexDllGetClassInfo)(IPexCalloc* allocator, PexClassInfo** out);

typedef struct IPexLibraryHook IPexLibraryHook;
typedef PexResult (*PexRegistrationFn)(void* context, const PexGuid* classId);
typedef struct IPexLibraryHookVtbl {
    PEX_UNKNOWN_SLOTS(IPexLibraryHook);
    PexResult (*Load)(IPexLibraryHook* self);
    PexResult (*IsLoaded)(IPexLibraryHook* self);
    PexResult (*Unload)(IPexLibraryHook* self);
    PexResult (*CanUnloadNow)(IPexLibraryHook* self);
    PexResult (*GetClassForm)(IPexLibraryHook* self, const PexGuid* classId, uint32_t* instanceSize,
                              PexConstructor* constructor, PexDestructor* destructor);
    PexResult (*GetClassObject)(IPexLibraryHook* self, const PexGuid* classId, const PexGuid* iid, void** out);
    PexResult (*GetInterface)(IPexLibraryHook* self, PexInstanceHeader* instance, const PexGuid* classId,
                              const PexGuid* iid, void** out);
    PexResult (*GetClassInfo)(IPexLibraryHook* self, IPexDictionary* classDictionary, PexClassInfo** out);
    PexResult (*SaveClassInfo)(IPexLibraryHook* self, IPexDictionary* classDictionary);
    PexResult (*Lock)(IPexLibraryHook* self);
    PexResult (*Unlock)(IPexLibraryHook* self);
    PexResult (*ModuleInfo)(IPexLibraryHook* self, void** module, int32_t* a, int32_t* b);
    PexResult (*ReleaseModuleInfo)(IPexLibraryHook* self);
    PexResult (*SetLoadOptions)(IPexLibraryHook* self, uint32_t bits);
    void (*EndOfSession)(IPexLibraryHook* self);
    PexResult (*EnumerateRegistrations)(IPexLibraryHook* self, PexRegistrationFn fn, void* context);
} IPexLibraryHookVtbl;
struct IPexLibraryHook {
    const IPexLibraryHookVtbl* vtbl;
};

typedef struct IPexHook IPexHook;
typedef struct IPexHookVtbl {
    PEX_UNKNOWN_SLOTS(IPexHook);
    PexResult (*Attach)(IPexHook* self, PexSession* session, IPexCallback* callback);
    PexResult (*IsPlugInFile)(IPexHook* self, const char* path, int32_t osType, int32_t* libraryCount);
    PexResult (*CreateLibraryHook)(IPexHook* self, const char* path, int32_t osType, int32_t index,
                                   IPexLibraryHook** out);
    PexResult (*CreateInstance)(IPexHook* self, int32_t phase, const PexGuid* classId, const PexGuid* factoryIid,
                                IPexClassFactory** out);
    PexResult (*Reserved7)(IPexHook* self);
    PexResult (*Shutdown)(IPexHook* self);
    PexResult (*QueryCallbackInterface)(IPexHook* self, const PexGuid* iid, void** out);
} IPexHookVtbl;
struct IPexHook {
    const IPexHookVtbl* vtbl;
};

typedef PexResult (*PexDllGetJinkoHook)(IPexCalloc* allocator, int32_t* version, IPexHook** out);

#ifdef __cplusplus
}  // extern "C"

inline bool operator==(const PexGuid& a, const PexGuid& b) {
    return a.d1 == b.d1 && a.d2 == b.d2 && a.d3 == b.d3 && a.d4[0] == b.d4[0] && a.d4[1] == b.d4[1] &&
           a.d4[2] == b.d4[2] && a.d4[3] == b.d4[3] && a.d4[4] == b.d4[4] && a.d4[5] == b.d4[5] &&
           a.d4[6] == b.d4[6] && a.d4[7] == b.d4[7];
}
static_assert(sizeof(PexGuid) == 16);
static_assert(sizeof(PexClassInfo) == 40 && offsetof(PexClassInfo, classVersion) == 16 &&
              offsetof(PexClassInfo, iid) == 20 && offsetof(PexClassInfo, interfaceVersion) == 36);
static_assert(sizeof(void*) != 8 || sizeof(PexInstanceHeader) == 48);
static_assert(offsetof(IPexIwButtonItemVtbl, GetButtonIcon) == 4 * sizeof(void*));
static_assert(offsetof(IPexIwMonitorItemVtbl, KeyChanged) == 3 * sizeof(void*));
static_assert(sizeof(PexTrackRecord) == 40 && offsetof(PexTrackRecord, result) == 36);
static_assert(offsetof(IPexIwToolItemVtbl, GetIcon) == 9 * sizeof(void*));
static_assert(offsetof(IPexCacheVtbl, ApplyLoadControlOptions) == 20 * sizeof(void*));
static_assert(offsetof(IPexDictionaryVtbl, InternKey) == 11 * sizeof(void*));
static_assert(offsetof(IPexHookVtbl, QueryCallbackInterface) == 9 * sizeof(void*));
static_assert(offsetof(IPexLibraryHookVtbl, EnumerateRegistrations) == 18 * sizeof(void*));
static_assert(sizeof(IPexIwFixMathVtbl) == 13 * sizeof(void*) && sizeof(IPexIwMtxVtbl) == 13 * sizeof(void*));
static_assert(sizeof(IPexHandleVtbl) == 11 * sizeof(void*) && sizeof(IPexStdPrefsVtbl) == 13 * sizeof(void*));
static_assert(sizeof(IPexProgressBoxVtbl) == 9 * sizeof(void*));
static_assert(sizeof(PexFixedMatrix) == 28);
#endif

/* The callback interfaces: their tables are generated. */
#include "PexCallbacks.h"

#endif /* IW_PEX_SDK_H */
