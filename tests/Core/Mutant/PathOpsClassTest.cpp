// The path operations as a class of the main program's library in a
// component session: the registry entries its registration writes, the
// item instances and their interface objects, and invoking an item with
// and without a document.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/PathOpsClass.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"

namespace iw::pathops_class_test {
namespace {

// The application's class of the test session: an instance that answers
// IPexHandle, which a registration pass asks for.
const PexGuid kAppClass{0xA9900001, 0x7E57, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
// An interface object of the test application. The table pointer comes first, so a pointer to it
// can be used as a plain interface pointer. It has its own count in refs and holds one reference
// on the instance in owner.
struct AppObj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
};
// Passes the question on to the instance, so every interface object of one instance gives the same
// answers, as the COM-style identity rule wants.
PexResult AppQuery(AppObj* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(self->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t AppAddRef(AppObj* self) {
    return static_cast<uint32_t>(++self->refs);
}
// Counts down and, at zero, frees the object and then gives back the reference on the instance
// which AppGetInterface took.
uint32_t AppRelease(AppObj* self) {
    if (--self->refs > 0)
        return static_cast<uint32_t>(self->refs);
    // The owner is copied out because self is gone after Free. Its reference goes last, since the
    // allocator is reached through it and the instance may end with that release.
    PexInstanceHeader* owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    reinterpret_cast<IPexUnknown*>(owner)->vtbl->Release(reinterpret_cast<IPexUnknown*>(owner));
    return 0;
}
struct HandleVtbl {
    PEX_UNKNOWN_SLOTS(AppObj);
};
const HandleVtbl kHandleVtbl = {AppQuery, AppAddRef, AppRelease};
// Clears the result and refuses every class, so a caller never reads a stale pointer after the
// error.
PexResult AppGetClassObject(const PexGuid*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_CLASSNOTREG;
}
// Makes a new AppObj for IPexHandle and refuses other ids, with the result cleared before the
// first check.
PexResult AppGetInterface(PexInstanceHeader* instance, const PexGuid*, const PexGuid* iid, void** out) {
    *out = nullptr;
    if (!(*iid == PexIID_IPexHandle))
        return PEX_E_NOINTERFACE;
    // The memory comes from the instance's own allocator, which is the one AppRelease frees it
    // with.
    auto* o = static_cast<AppObj*>(instance->allocator->vtbl->Alloc(instance->allocator, sizeof(AppObj)));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    *o = AppObj{&kHandleVtbl, instance, 1};
    // The object starts with a count of 1, which belongs to the caller. This is its matching hold
    // on the instance, given back when that count reaches zero.
    reinterpret_cast<IPexUnknown*>(instance)->vtbl->AddRef(reinterpret_cast<IPexUnknown*>(instance));
    *out = o;
    return 0;
}
// An instance of the application's class is the header alone, with no data after it, so there is
// nothing to construct or destroy and both functions are null.
PexResult AppGetClassForm(const PexGuid* cls, uint32_t* size, PexConstructor* ctor, PexDestructor* dtor) {
    if (!(*cls == kAppClass))
        return PEX_E_CLASSNOTREG;
    *size = sizeof(PexInstanceHeader);
    *ctor = nullptr;
    *dtor = nullptr;
    return 0;
}
PexResult AppCanUnloadNow() {
    return PEX_E_CANNOTUNLOAD;
}
// Hands out a copy of the class records in memory from the caller's allocator. The list has no
// count; a zeroed third record marks its end and is included in sizeof records.
PexResult AppGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {
        {kAppClass, 1, PexIID_ClassFactory, 1}, {kAppClass, 1, PexIID_IPexHandle, 1}, {}};
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, sizeof records));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    std::memcpy(static_cast<void*>(info), records, sizeof records);
    *out = info;
    return 0;
}

// Works for any interface type whose table has a Release, and returns its answer, which the tests
// compare as the count left on that object.
template <class T>
uint32_t Release(T* object) {
    return object->vtbl->Release(object);
}

class PathOpsClassTest : public ::testing::Test {
protected:
    // Gives a test a reset runtime, no language module and a session without a cache file. A test
    // that wants a cache file destroys this session first and calls Start again with a path.
    void SetUp() override {
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
        RegisterPrefs();
        Start(nullptr);
    }
    // A session with the application's class and the path operations,
    // registered; cachePath null: no cache file.
    void Start(const char* cachePath) {
        // The reference from creation is dropped as soon as the session exists; from there on the
        // session's own hold has to keep the host allocator alive.
        IPexCalloc* host = CIWCallocCreate();
        ASSERT_EQ(PexCreateSession(host, cachePath, &kAppClass, &session_), 0);
        host->vtbl->Release(host);
        ASSERT_EQ(PexSessionOpen(session_), 0);
        ASSERT_EQ(PexSetAppClassCallbacks(session_, AppGetClassObject, AppGetInterface, AppGetClassForm,
                                          AppCanUnloadNow, AppGetClassInfo),
                  0);
        // The path operations come in through the main program's library,
        // the way any plug-in library's classes do.
        ASSERT_EQ(RegisterPathOpsClass(session_), 0);
        // The pass comes last: it asks the application's class for IPexHandle, so the callbacks
        // must be set, and the path operations must already be in the session to have their
        // entries written.
        ASSERT_EQ(PexRegisterModlets(session_, nullptr, nullptr), 0);
    }
    // The session goes first, while the runtime it was made under is still in place. After the
    // cache file test this call meets a session that is already destroyed.
    void TearDown() override {
        PexDestroySession(&session_);
        SetCurrentDocMan(nullptr);
        ClearPendingErrors();
        Runtime::Get().Reset();
    }

    // An interface of a new item instance, initialised from a registry-like
    // entry holding the code.
    template <class T>
    T* Item(int32_t code, const PexGuid& iid) {
        // Creates the instance through IPexInitFromDict, gives it its code, then trades that
        // interface for the wanted one. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value; callers test the result for null.
        void* out = nullptr;
        EXPECT_EQ(PexCreateInstance(session_, &kCLSID_PathOpsClass, &kIID_IPexInitFromDict, &out), 0);
        auto* init = static_cast<IPexInitFromDict*>(out);
        // The entry gets a pool and a name table of its own, so building it leaves the session's
        // registry alone.
        PexAllocator* pool = PexCallocCreate(0, 0, nullptr, 0);
        PexNameTable* names = PexNameTableCreate();
        PexDict* entry = PexDictCreate(pool, names, 6);
        IPexDictionary* e = AsDictionary(entry);
        // The code must go under the same key that the registration writes into the registry
        // entries, which Collect reads back.
        EXPECT_EQ(e->vtbl->Put(e, kPexTypeInt32, &code, 4, "IwItemRefCon"), 0);
        EXPECT_EQ(init->vtbl->InitFromDict(init, e), 0);
        // The dictionary is released before the name table and the pool, because its keys are in
        // the one and its memory is in the other.
        Release(e);
        PexNameTableDestroy(names);
        reinterpret_cast<IPexCalloc*>(pool)->vtbl->Release(reinterpret_cast<IPexCalloc*>(pool));
        void* made = nullptr;
        // Asks for the wanted interface before init is released; the other way round the instance
        // would lose its last hold and end here.
        EXPECT_EQ(init->vtbl->QueryInterface(init, &iid, &made), 0);
        Release(init);
        // The cast from void is unchecked, so T has to be the interface that iid names.
        return static_cast<T*>(made);
    }
    // The instance behind one of its interface objects (the base id answers
    // the instance itself), without a reference.
    template <class T>
    static PexInstanceHeader* InstanceOf(T* object) {
        // The reference is given back at once, so the returned pointer is good just as long as the
        // caller keeps the object it passed in.
        void* out = nullptr;
        EXPECT_EQ(object->vtbl->QueryInterface(object, &kIID_IPexUnknown, &out), 0);
        auto* unknown = static_cast<IPexUnknown*>(out);
        Release(unknown);
        return reinterpret_cast<PexInstanceHeader*>(unknown);
    }

    PexSession* session_ = nullptr;
};

// What Collect copies from one registry entry. The default refCon of -1 is no item's code, whereas
// 0 would be taken for Blend.
struct Seen {
    std::string iid, name, help, category;
    bool hasCategory = false;
    int32_t refCon = -1;
};

// Enumeration callback that adds the entries of the path operations to the vector behind user.
// Entries of other classes are passed over with 0, which lets the walk go on.
PexResult Collect(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user) {
    if (!(*classId == kCLSID_PathOpsClass))
        return 0;
    auto* seen = static_cast<std::vector<Seen>*>(user);
    Seen s;
    s.iid = *iid == kIID_IPexIwMenuItem ? "menu" : *iid == kIID_IPexIwButtonItem ? "button" : "other";
    char text[260] = {};
    auto* d = entry;
    EXPECT_EQ(d->vtbl->Get(d, kPexTypeString, text, sizeof text, "IPex_Item_Name"), 0);
    s.name = text;
    EXPECT_EQ(d->vtbl->Get(d, kPexTypeString, text, sizeof text, "IPex_Item_Help"), 0);
    s.help = text;
    // A missing category is a valid outcome here, as button entries have none. The text is copied
    // just on success, since otherwise the buffer would still hold the help string read before it.
    s.hasCategory = d->vtbl->Get(d, kPexTypeString, text, sizeof text, "IPex_Item_Category") == 0;
    if (s.hasCategory)
        s.category = text;
    EXPECT_EQ(d->vtbl->Get(d, kPexTypeInt32, &s.refCon, 4, "IwItemRefCon"), 0);
    seen->push_back(s);
    return 0;
}

TEST_F(PathOpsClassTest, RegisteringWritesThirteenMenuAndThirteenButtonEntries) {
    IPexCache* cache = PexGetCache(session_);
    ASSERT_NE(cache, nullptr);
    std::vector<Seen> seen;
    cache->vtbl->EnumerateRegistryEntries(cache, Collect, &seen);
    ASSERT_EQ(seen.size(), 26u);
    // Each item's menu entry, then its button entry, in the table's order,
    // whichever end of the class's entries the registry puts them.
    if (seen.front().refCon != 1)
        std::reverse(seen.begin(), seen.end());
    struct Expected {
        const char* name;
        int32_t code;
        const char* category;
    };
    // The table's order is not the order of the codes: Blend has code 0 but stands fifth. The
    // codes run from 0 to 13 without 6, which makes thirteen.
    const Expected order[13] = {
        {"Correct Direction", 1, "Path"}, {"Reverse Direction", 3, "Path"}, {"Remove Overlap", 4, "Path"},
        {"Simplify", 5, "Path"},          {"Blend", 0, "Create"},           {"Intersect", 2, "Combine"},
        {"Punch", 7, "Combine"},          {"Divide", 13, "Combine"},        {"Union", 8, "Combine"},
        {"Expand Stroke", 11, "Combine"}, {"Inset Path", 10, "Combine"},    {"Transparency", 9, "Combine"},
        {"Clip", 12, "Combine"},
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(order[i].name);
        // Item i owns the entries 2i and 2i + 1, so Blend, i = 4, has 8 and 9. Which of the two is
        // the menu entry is read from the data, so either order within a pair is accepted.
        const bool menuFirst = seen[size_t(2 * i)].iid == "menu";
        const Seen& menu = seen[size_t(2 * i + (menuFirst ? 0 : 1))];
        const Seen& button = seen[size_t(2 * i + (menuFirst ? 1 : 0))];
        EXPECT_EQ(button.iid, "button");
        EXPECT_FALSE(button.hasCategory);
        EXPECT_EQ(menu.iid, "menu");
        EXPECT_TRUE(menu.hasCategory);
        EXPECT_EQ(menu.category, order[i].category);
        for (const Seen* s : {&menu, &button}) {
            EXPECT_EQ(s->name, order[i].name);
            EXPECT_EQ(s->help, order[i].name);
            EXPECT_EQ(s->refCon, order[i].code);
        }
    }
}

// Three sessions in a row use one cache file. If registering added to the entries read from the
// file, the second round would count 52 instead of 26.
TEST_F(PathOpsClassTest, ASecondSessionOverTheCacheFileHasTheEntriesOnce) {
    // The process id in the folder name keeps test runs at the same time from sharing a cache
    // file.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("pathops_cache_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cache = (dir / "PexCacheWin32_32").native();
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        // In the first round this ends the session from SetUp, in later rounds the one of the
        // round before, so two sessions never have the file at once.
        PexDestroySession(&session_);
        Start(cache.c_str());
        std::vector<Seen> seen;
        IPexCache* registry = PexGetCache(session_);
        registry->vtbl->EnumerateRegistryEntries(registry, Collect, &seen);
        EXPECT_EQ(seen.size(), 26u);
        // Its items are made through the class table in every session.
        auto* menu = Item<IPexIwMenuItem>(8, kIID_IPexIwMenuItem);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(PathOpsClass::GetCode(InstanceOf(menu)), 8);
        Release(menu);
    }
    PexDestroySession(&session_);
    EXPECT_TRUE(std::filesystem::exists(cache)) << "the sessions wrote their cache file";
    std::filesystem::remove_all(dir);
}

// Code 6 is the gap among the codes, 14 the first one past the end and 99 far beyond it. Code 0 is
// checked too, because zero is a real code with a category of its own.
TEST_F(PathOpsClassTest, CodesWithoutAKeyFallInCategorySeven) {
    EXPECT_EQ(PathOpsKeyForCode(6), nullptr);
    EXPECT_EQ(PathOpsKeyForCode(14), nullptr);
    EXPECT_EQ(PathOpsCategoryForCode(6), 7);
    EXPECT_EQ(PathOpsCategoryForCode(99), 7);
    EXPECT_STREQ(PathOpsKeyForCode(13), "QuorlDivide");
    EXPECT_EQ(PathOpsCategoryForCode(0), 2);
}

TEST_F(PathOpsClassTest, InterfaceObjectsHoldTheirInstanceAndCountAsLive) {
    // The counts below are absolute, so the test has to begin with no live object.
    EXPECT_EQ(HostLiveObjectCount(), 0);
    auto* button = Item<IPexIwButtonItem>(8, kIID_IPexIwButtonItem);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(HostLiveObjectCount(), 1);
    PexInstanceHeader* instance = InstanceOf(button);
    EXPECT_EQ(PathOpsClass::GetCode(instance), 8);
    // The code sits in the last four bytes of the 32 bytes of instance data
    // after the header.
    const auto* data = reinterpret_cast<const uint8_t*>(instance + 1);
    // Byte 28 is the first of the four bytes 28 to 31 and holds the low part of the number on a
    // little-endian machine.
    EXPECT_EQ(data[28], 8);
    EXPECT_TRUE(*instance->classId == kCLSID_PathOpsClass);
    // QueryInterface of an interface object is the instance's.
    void* menuOut = nullptr;
    ASSERT_EQ(button->vtbl->QueryInterface(button, &kIID_IPexIwMenuItem, &menuOut), 0);
    EXPECT_EQ(HostLiveObjectCount(), 2);
    void* none = nullptr;
    const PexGuid other{1, 2, 3, {}};
    EXPECT_EQ(button->vtbl->QueryInterface(button, &other, &none), kPexNoInterface);
    // Two holds per interface object, one more per reference to it.
    const int32_t held = instance->refs;
    button->vtbl->AddRef(button);
    EXPECT_EQ(instance->refs, held + 1);
    EXPECT_EQ(Release(button), 1u);
    EXPECT_EQ(instance->refs, held);
    // The menu object's last release gives up both its holds at once, so the instance drops from
    // held to held - 2 while the button keeps it alive.
    EXPECT_EQ(Release(static_cast<IPexIwMenuItem*>(menuOut)), 0u);
    EXPECT_EQ(instance->refs, held - 2);
    EXPECT_EQ(HostLiveObjectCount(), 1);
    EXPECT_EQ(Release(button), 0u);
    EXPECT_EQ(HostLiveObjectCount(), 0);
}

TEST_F(PathOpsClassTest, TheClassTableOffersTheFourInterfacesOnly) {
    for (const PexGuid* iid : {&kIID_IPexRegister, &kIID_IPexIwMenuItem, &kIID_IPexIwButtonItem,
                               &kIID_IPexInitFromDict}) {
        void* out = nullptr;
        ASSERT_EQ(PexCreateInstance(session_, &kCLSID_PathOpsClass, iid, &out), 0);
        Release(static_cast<IPexUnknown*>(out));
    }
    void* out = nullptr;
    // A refused interface must leave the result null and no half-made object behind, which the
    // live count below confirms.
    EXPECT_NE(PexCreateInstance(session_, &kCLSID_PathOpsClass, &kIID_IPexIwMonitorItem, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(HostLiveObjectCount(), 0);
}

// Without a current document both kinds of item refuse by their result alone; no error is queued
// for the user to see.
TEST_F(PathOpsClassTest, WithoutADocumentAnInvokeAnswersNotAvailable) {
    auto* menu = Item<IPexIwMenuItem>(8, kIID_IPexIwMenuItem);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->vtbl->Invoke(menu, 0), kPexNotAvailable);
    Release(menu);
    auto* button = Item<IPexIwButtonItem>(8, kIID_IPexIwButtonItem);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->vtbl->Invoke(button, 1), kPexNotAvailable);
    Release(button);
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(PathOpsClassTest, AButtonWithoutKeyOrIconHasNoIcon) {
    for (int32_t code : {6, 8}) {
        auto* button = Item<IPexIwButtonItem>(code, kIID_IPexIwButtonItem);
        ASSERT_NE(button, nullptr);
        // A value other than 0 is put in beforehand, so the check for 0 proves that the method
        // writes its result even when it refuses.
        uint32_t icon = 77;
        // Code 6 has no key; no script resources are loaded here for 8.
        EXPECT_EQ(button->vtbl->GetButtonIcon(button, &icon), kPexNotAvailable) << code;
        EXPECT_EQ(icon, 0u);
        Release(button);
    }
}

TEST_F(PathOpsClassTest, BlendFromTheMenuItemBlendsTheTwoSelectedPaths) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> selection(NewList());
    for (int i = 0; i < 2; ++i) {
        // A Fixed has 16 fraction bits, so 65536 is one unit. The squares span 0 to 40 and 100 to
        // 140 and do not touch.
        const Fixed x = i * 100 * 65536;
        OPtr<Path> path(NewRectPath(FixedRect{x, 0, x + 40 * 65536, 40 * 65536}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
        selection->Append(path.get());
    }
    doc->SetSelection(selection.get(), true);
    // The item is given no document, so Invoke can find this one just through the current
    // document.
    SetCurrentDocMan(doc.get());
    auto* button = Item<IPexIwButtonItem>(0, kIID_IPexIwButtonItem);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->vtbl->Invoke(button, 0), 0);
    Release(button);
    EXPECT_EQ(PendingErrorCount(), 0);
    // Both paths must be gone from the layer, with the one blend in their place.
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0)->GetClassId(), classid::kNewBlend);
    // The document ends with this function, before TearDown runs, so the current pointer is
    // cleared while it is still valid.
    SetCurrentDocMan(nullptr);
}

TEST_F(PathOpsClassTest, UnionFromTheMenuItemJoinsTheSelectedPaths) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> selection(NewList());
    for (int i = 0; i < 2; ++i) {
        // Steps of 20 units with squares 40 wide give 0 to 40 and 20 to 60, so the two overlap by
        // 20 and can join into one outline.
        const Fixed x = i * 20 * 65536;
        OPtr<Path> path(NewRectPath(FixedRect{x, 0, x + 40 * 65536, 40 * 65536}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
        selection->Append(path.get());
    }
    doc->SetSelection(selection.get(), true);
    SetCurrentDocMan(doc.get());
    auto* menu = Item<IPexIwMenuItem>(8, kIID_IPexIwMenuItem);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->vtbl->Invoke(menu, 0), 0);
    Release(menu);
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_EQ(layer->GetCount(), 1);
    FixedRect box;
    layer->GetElem(0)->GetBBox(0, &box);
    EXPECT_EQ(box.x0, 0);
    // The union runs from the first square's left edge at 0 to the second one's right edge, 20 +
    // 40 = 60 units.
    EXPECT_EQ(box.x1, 60 * 65536);
    SetCurrentDocMan(nullptr);
}

}  // namespace
}  // namespace iw::pathops_class_test
