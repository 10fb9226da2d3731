/*
 * Offers a fixed table of path operations to the component host as one class with register, menu,
 * button and initialise interfaces. Registration writes the table's codes into registry entries;
 * InitFromDict later copies an entry's code into an instance, and the menu, button and icon calls
 * read it back from there, so the code must be set before an item is used. Interface objects are
 * small separate allocations that pass their calls, with the owning instance, to the static
 * methods, and they keep that instance alive through counted references.
 */
#include "Core/Mutant/PathOpsClass.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/PathOps.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/BlendBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace pathopsclass_detail {

// Each row is key, operation code, category. The codes are distinct, which the lookups by code
// rely on because they stop at the first match. They are not in numeric order and 6 is absent, so
// a code must not be used as an index into this table.
constexpr PathOpsItem kPathOpsItems[kPathOpsItemCount] = {
    {"QuorlCorrectDirection", 1, 0}, {"QuorlReverseDirection", 3, 0}, {"QuorlRemoveOverlap", 4, 0},
    {"QuorlSimplify", 5, 0},         {"QuorlBlend", 0, 2},            {"QuorlIntersect", 2, 8},
    {"QuorlPunch", 7, 8},            {"QuorlDivide", 13, 8},          {"QuorlUnion", 8, 8},
    {"QuorlExpandStroke", 11, 8},    {"QuorlInsetPath", 10, 8},       {"QuorlTransparency", 9, 8},
    {"QuorlClip", 12, 8},
};
constexpr int32_t kNoKeyCategory = 7;
constexpr int32_t kBlendCode = 0;
constexpr int kIconPixels = 16;

// The instance's own data, after its header.
uint8_t* InstanceData(PexInstanceHeader* instance) {
    // Adding 1 to the typed pointer steps over one whole header, not one byte.
    return reinterpret_cast<uint8_t*>(instance + 1);
}
IPexUnknown* AsUnknown(PexInstanceHeader* instance) {
    return reinterpret_cast<IPexUnknown*>(instance);
}

// One interface object: its interface table, the instance that owns it and
// its own count. Every reference to it also holds the owner, and the object
// itself holds it once more until it goes.
struct PathOpsInterface {
    // Must stay the first member: callers hold a pointer to this object as an interface pointer
    // and find the method table at its start.
    const void* vtbl;
    PexInstanceHeader* owner;
    std::atomic<uint32_t> refs;
};

PathOpsInterface* Self(void* self) {
    return static_cast<PathOpsInterface*>(self);
}

// Allocates from the owner's allocator with a count of 1, adds two
// references to the owner and counts one more live object.
PexResult MakeInterface(PexInstanceHeader* owner, const void* vtbl, void** out) {
    *out = nullptr;
    void* block = HostCallocAllocRetry(sizeof(PathOpsInterface), owner->allocator);
    if (!block)
        return kPexOutOfMemory;
    // The block is raw memory from the owner's allocator, so the object is constructed in place
    // and Release must run the destructor itself before freeing it.
    auto* made = new (block) PathOpsInterface{vtbl, owner, {1}};
    IPexUnknown* unknown = AsUnknown(owner);
    // One reference is for the caller's pointer, the other for the object itself. Release gives
    // both back when the last reference goes.
    unknown->vtbl->AddRef(unknown);
    unknown->vtbl->AddRef(unknown);
    HostLiveObjectAdded();
    *out = made;
    return 0;
}

template <class T>
PexResult Query(T* self, const PexGuid* iid, void** out) {
    // Queries go to the owning instance, so one interface object needs no knowledge of the others.
    IPexUnknown* owner = AsUnknown(Self(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
template <class T>
uint32_t AddRef(T* self) {
    IPexUnknown* owner = AsUnknown(Self(self)->owner);
    // The owner's count moves with the object's own. From creation the owner is held twice; a
    // second reference makes that three holds and refs 2, and releasing it returns to two holds
    // and refs 1.
    owner->vtbl->AddRef(owner);
    return Self(self)->refs.fetch_add(1) + 1;
}
template <class T>
uint32_t Release(T* self) {
    PathOpsInterface* object = Self(self);
    // Read before the object can be freed, since the allocator and the owner are still needed
    // after its memory is gone.
    PexInstanceHeader* header = object->owner;
    IPexUnknown* owner = AsUnknown(header);
    const uint32_t left = object->refs.fetch_sub(1) - 1;
    if (left == 0) {
        object->~PathOpsInterface();
        // The block goes back to the allocator MakeInterface took it from. This has to come before
        // the owner's releases, because the allocator is reached through the owner's header, which
        // may not outlive them.
        HostCallocFree(object, header->allocator);
        HostLiveObjectRemoved();
        // The object's own hold on the owner.
        owner->vtbl->Release(owner);
    }
    // The hold of this reference.
    owner->vtbl->Release(owner);
    return left;
}

PexResult DoRegister(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    (void)self;
    return PathOpsClass::Register(cache, classDictionary);
}
PexResult DoMenuInvoke(IPexIwMenuItem* self, int32_t repeat) {
    return PathOpsClass::DoMenuItem(Self(self)->owner, repeat);
}
PexResult DoButtonInvoke(IPexIwButtonItem* self, int32_t repeat) {
    return PathOpsClass::DoMenuItem(Self(self)->owner, repeat);
}
PexResult DoButtonIcon(IPexIwButtonItem* self, uint32_t* iconOut) {
    return PathOpsClass::GetButtonIcon(Self(self)->owner, iconOut);
}
PexResult DoInitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    return PathOpsClass::InitFromDict(Self(self)->owner, entry);
}

const IPexRegisterVtbl kRegisterVtbl = {Query<IPexRegister>, AddRef<IPexRegister>, Release<IPexRegister>,
                                        DoRegister};
const IPexIwMenuItemVtbl kMenuItemVtbl = {Query<IPexIwMenuItem>, AddRef<IPexIwMenuItem>,
                                          Release<IPexIwMenuItem>, DoMenuInvoke};
const IPexIwButtonItemVtbl kButtonItemVtbl = {Query<IPexIwButtonItem>, AddRef<IPexIwButtonItem>,
                                              Release<IPexIwButtonItem>, DoButtonInvoke, DoButtonIcon};
const IPexInitFromDictVtbl kInitFromDictVtbl = {Query<IPexInitFromDict>, AddRef<IPexInitFromDict>,
                                                Release<IPexInitFromDict>, DoInitFromDict};

// Nothing to prepare here: the operation code arrives later through InitFromDict.
PexResult InitialiseInstance(PexInstanceHeader*) {
    return 0;
}
void TerminateInstance(PexInstanceHeader*) {}

// Item text n of the key's list; empty when missing.
std::string ItemText(const char* key, int32_t n) {
    std::string text;
    // A null key, as PathOpsKeyForCode gives for an unknown code, skips the lookup and yields
    // empty text.
    if (key)
        IWIGetIndString(key, n, &text);
    return text;
}

}  // namespace pathopsclass_detail

const PathOpsItem* PathOpsItems() {
    return pathopsclass_detail::kPathOpsItems;
}

const char* PathOpsKeyForCode(int32_t code) {
    // For example, 13 gives "QuorlDivide", while 6 matches no row and gives null.
    for (const PathOpsItem& item : pathopsclass_detail::kPathOpsItems)
        if (item.code == code)
            return item.key;
    return nullptr;
}

int32_t PathOpsCategoryForCode(int32_t code) {
    // For example, code 0 gives category 2 and code 8 gives category 8, while 6 falls through to
    // 7.
    for (const PathOpsItem& item : pathopsclass_detail::kPathOpsItems)
        if (item.code == code)
            return item.category;
    return pathopsclass_detail::kNoKeyCategory;
}

PexResult PathOpsGetClassObject(const PexGuid*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_CLASSNOTREG;
}

PexResult PathOpsGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    using namespace pathopsclass_detail;
    *out = nullptr;
    // The instance is needed because each interface object made below stores it as its owner.
    if (!instance || !(*classId == kCLSID_PathOpsClass))
        return PEX_E_CLASSNOTREG;
    // Each successful request allocates a new object with a count of 1, so asking twice for the
    // same interface gives two different pointers, each to be released separately.
    if (*iid == kIID_IPexRegister)
        return MakeInterface(instance, &kRegisterVtbl, out);
    if (*iid == kIID_IPexIwMenuItem)
        return MakeInterface(instance, &kMenuItemVtbl, out);
    if (*iid == kIID_IPexIwButtonItem)
        return MakeInterface(instance, &kButtonItemVtbl, out);
    if (*iid == kIID_IPexInitFromDict)
        return MakeInterface(instance, &kInitFromDictVtbl, out);
    return PEX_E_NOINTERFACE;
}

PexResult PathOpsGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                              PexDestructor* destructor) {
    if (!(*classId == kCLSID_PathOpsClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader) + kPathOpsInstanceSize;
    *constructor = pathopsclass_detail::InitialiseInstance;
    *destructor = pathopsclass_detail::TerminateInstance;
    return 0;
}

PexResult PathOpsCanUnloadNow() {
    // Part of the program: never unloaded.
    return PEX_E_CANNOTUNLOAD;
}

PexResult PathOpsGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    *out = nullptr;
    // The empty record at the end is part of the array, so sizeof counts it and the copy below
    // carries it along as the end of the list.
    const PexClassInfo records[] = {{kCLSID_PathOpsClass, kPathOpsClassVersion, PexIID_ClassFactory, 1},
                                    {kCLSID_PathOpsClass, kPathOpsClassVersion, kIID_IPexRegister, 1},
                                    {kCLSID_PathOpsClass, kPathOpsClassVersion, kIID_IPexIwMenuItem, 1},
                                    {kCLSID_PathOpsClass, kPathOpsClassVersion, kIID_IPexIwButtonItem, 1},
                                    {kCLSID_PathOpsClass, kPathOpsClassVersion, kIID_IPexInitFromDict, 1},
                                    {}};
    if (!allocator)
        return PEX_E_OUTOFMEMORY;
    // The records are a local array, so the caller gets a copy from its own allocator that
    // outlasts this call.
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, sizeof records));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    std::memcpy(static_cast<void*>(info), records, sizeof records);
    *out = info;
    return 0;
}

PexResult RegisterPathOpsClass(PexSession* session) {
    return PexSetAppClassCallbacks(session, PathOpsGetClassObject, PathOpsGetInterface, PathOpsGetClassForm,
                                   PathOpsCanUnloadNow, PathOpsGetClassInfo);
}

int32_t PathOpsClass::GetCode(PexInstanceHeader* instance) {
    int32_t code = 0;
    // The code sits at offset 32 - 4 = 28 of the instance data. Copying bytes makes no demand on
    // the alignment of that address. SetCode uses the same offset, and the two must stay in step.
    std::memcpy(&code, pathopsclass_detail::InstanceData(instance) + kPathOpsInstanceSize - sizeof code, sizeof code);
    return code;
}

void PathOpsClass::SetCode(PexInstanceHeader* instance, int32_t code) {
    std::memcpy(pathopsclass_detail::InstanceData(instance) + kPathOpsInstanceSize - sizeof code, &code, sizeof code);
}

int32_t PathOpsClass::Register(IPexCache* registry, IPexDictionary* classContext) {
    using namespace pathopsclass_detail;
    for (const PathOpsItem& item : kPathOpsItems) {
        std::string category;
        IWIGetStdCategory(item.category, &category);
        // The texts are read once and serve both entries, so an operation's menu item and button
        // carry the same name and help.
        const std::string name = ItemText(item.key, 0);
        const std::string help = ItemText(item.key, 1);
        // Errors of the entry calls are not reported.
        AddMenuItemEntry(registry, classContext, kCLSID_PathOpsClass, category.c_str(), name.c_str(), help.c_str(),
                         item.code);
        // Unlike the menu entry, the button entry takes no category. Both carry the same code, so
        // either one leads to the same operation.
        AddButtonItemEntry(registry, classContext, kCLSID_PathOpsClass, name.c_str(), help.c_str(), item.code);
    }
    return 0;
}

int32_t PathOpsClass::InitFromDict(PexInstanceHeader* instance, IPexDictionary* dictionary) {
    int32_t code = 0;
    // When the value can't be read, the instance keeps the code it had and the caller gets the
    // dictionary's error.
    const int32_t result = dictionary->vtbl->Get(dictionary, kPexTypeInt32, &code, sizeof code, "IwItemRefCon");
    if (result == 0)
        SetCode(instance, code);
    return result;
}

int32_t PathOpsClass::DoMenuItem(PexInstanceHeader* instance, int32_t repeat) {
    using namespace pathopsclass_detail;
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return kPexNotAvailable;
    const int32_t code = GetCode(instance);
    // Declared outside the try block so that the handler can pass it to PostError. It is still
    // null if the exception came while the name was being fetched.
    MName* name = nullptr;
    try {
        // Blend is run through its own command and ignores repeat; the other codes go to
        // RunPathOperation.
        if (code == kBlendCode) {
            name = GetCommandName(kBlendCommandItem);
            NewBlendCmd(document, name);
        } else {
            // The help text, string 1, names the operation, not the item name in string 0.
            name = MNameIntern(ItemText(PathOpsKeyForCode(code), 1));
            RunPathOperation(PathOpContextFor(document, name), static_cast<int16_t>(code), repeat != 0);
        }
    } catch (const ExceptionRec& e) {
        // The exception stops here and does not pass through the interface call into the component
        // host.
        PostError(e.code(), 0, name);
    }
    return 0;
}

int32_t PathOpsClass::GetButtonIcon(PexInstanceHeader* instance, uint32_t* iconOut) {
    *iconOut = 0;
    // The key does double duty: it names the icon resource as well as the string list.
    const char* key = PathOpsKeyForCode(GetCode(instance));
    const plat::Module* module = GetScriptModule();
    if (!key || !module)
        return kPexNotAvailable;
    plat::ResId id;
    id.name = key;
    const plat::Bitmap image = module->icon(id, pathopsclass_detail::kIconPixels);
    if (image.empty())
        return kPexNotAvailable;
    *iconOut = plat::createIcon(image);
    // An icon handle of 0 means creation failed, so it is turned into the same answer as a missing
    // image.
    return *iconOut ? 0 : kPexNotAvailable;
}

}  // namespace iw
