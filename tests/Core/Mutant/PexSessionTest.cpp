// The component runtime's session driven end to end through the real
// loader: the test plug-ins of plugins/ are copied into fresh folders,
// registered, cached, loaded on demand and created; what each plug-in did
// (load, register, construct, destruct) is read from the log file they
// write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Mutant/PexRuntime.h"
#include "plugins/TestPlugin.h"
#include "support/ExternalTool.h"

namespace {

namespace fs = std::filesystem;

// The class id that every successfully created session in these tests names as its application
// class. AppGetClassForm accepts no other id, and AppGetClassInfo lists its records under it, so
// the three must change together.
const PexGuid kAppClass{0xA9900001, 0x7E57, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// Finds the built test plug-ins. IW_TEST_PLUGINS wins when it is set and not empty; otherwise the
// folder is taken relative to the running binary, two parents up: /b/tests/run gives
// /b/testplugins.
std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// --- The application's own class: a base instance, its IPexHandle and a
// progress box that records what it is told.

struct Progress {
    // Counts of PBegin and PEnd calls; a registration that shows progress is expected to leave
    // both at 1.
    int begins = 0, ends = 0;
    // One (done, total) pair for each PTick call, in call order, so back() is the last state
    // reported.
    std::vector<std::pair<int32_t, int32_t>> ticks;
};
Progress gProgress;
// Gates the progress box in AppGetInterface. It is a global because the callbacks are plain
// functions with no user pointer, and SetUp puts it back to false for the next test.
bool gOfferProgress = false;

// One interface object of the application instance, used for both the handle and the progress box;
// only the table differs. vtbl has to stay the first member, because callers treat the pointer as
// an interface and read the table from its start. Each object holds one reference on owner, taken
// in AppMake and given back in AppObjRelease.
struct AppObj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
};
// Forwards the query to the owning instance instead of answering itself, so each interface object
// of one instance gives the same answers, including the same base object.
PexResult AppObjQuery(AppObj* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(self->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t AppObjAddRef(AppObj* self) {
    return static_cast<uint32_t>(++self->refs);
}
// Returns the remaining count, so going from 2 to 1 answers 1 and the last release answers 0. On
// the last one the order matters: owner is read before the object is freed, the memory goes back
// through the owner's allocator, and the owner is released last because that release may end the
// instance whose allocator was just used.
uint32_t AppObjRelease(AppObj* self) {
    if (--self->refs > 0)
        return static_cast<uint32_t>(self->refs);
    PexInstanceHeader* owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    reinterpret_cast<IPexUnknown*>(owner)->vtbl->Release(reinterpret_cast<IPexUnknown*>(owner));
    return 0;
}
// The handle has no methods beyond the three base slots, so its table is just those.
struct HandleVtbl {
    PEX_UNKNOWN_SLOTS(AppObj);
};
const HandleVtbl kHandleVtbl = {AppObjQuery, AppObjAddRef, AppObjRelease};
// The progress functions ignore their interface pointer and write to gProgress, so the record
// outlives the box and can be checked after the runtime has released it.
PexResult PBegin(IPexProgressBox*, int32_t) {
    ++gProgress.begins;
    return 0;
}
PexResult PText(IPexProgressBox*, const char*) {
    return 0;
}
PexResult PTick(IPexProgressBox*, int32_t done, int32_t total) {
    gProgress.ticks.emplace_back(done, total);
    return 0;
}
// Answers 0 like the other slots; with that answer the registration runs through to its last
// record, as the tick checks show.
PexResult PCancelled(IPexProgressBox*) {
    return 0;
}
PexResult PEnd(IPexProgressBox*) {
    ++gProgress.ends;
    return 0;
}
// The first three slots reuse the AppObj functions. The casts only change the declared pointer
// type: the objects given this table come from AppMake and are AppObj in memory. PText fills two
// neighbouring slots because neither text is checked.
const IPexProgressBoxVtbl kProgressVtbl = {
    reinterpret_cast<PexResult (*)(IPexProgressBox*, const PexGuid*, void**)>(AppObjQuery),
    reinterpret_cast<uint32_t (*)(IPexProgressBox*)>(AppObjAddRef),
    reinterpret_cast<uint32_t (*)(IPexProgressBox*)>(AppObjRelease),
    PBegin, PText, PText, PTick, PCancelled, PEnd};

// Makes an interface object with one reference, which belongs to the caller, and adds a reference
// to the instance so that it outlives the object. When the allocation fails, neither the owner's
// count nor *out has been touched.
PexResult AppMake(PexInstanceHeader* owner, const void* vtbl, void** out) {
    auto* o = static_cast<AppObj*>(owner->allocator->vtbl->Alloc(owner->allocator, sizeof(AppObj)));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    o->vtbl = vtbl;
    o->owner = owner;
    o->refs = 1;
    reinterpret_cast<IPexUnknown*>(owner)->vtbl->AddRef(reinterpret_cast<IPexUnknown*>(owner));
    *out = o;
    return 0;
}
// The application offers no class object, so each request is refused with the output cleared.
PexResult AppGetClassObject(const PexGuid*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_CLASSNOTREG;
}
// Makes a new object per request, so two queries for the handle give two pointers with separate
// counts. While gOfferProgress is false, a request for the progress box falls through to the
// refusal, although AppGetClassInfo still lists that interface.
PexResult AppGetInterface(PexInstanceHeader* instance, const PexGuid*, const PexGuid* iid, void** out) {
    if (*iid == PexIID_IPexHandle)
        return AppMake(instance, &kHandleVtbl, out);
    if (*iid == PexIID_IPexProgressBox && gOfferProgress)
        return AppMake(instance, &kProgressVtbl, out);
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
// Describes an instance that is nothing but the header: no extra room, no constructor, no
// destructor. The header is the smallest size the runtime takes; the plug_tiny case shows a
// smaller one answering PEX_E_SIZE. For another class the outputs are left as they were.
PexResult AppGetClassForm(const PexGuid* cls, uint32_t* size, PexConstructor* ctor, PexDestructor* dtor) {
    if (!(*cls == kAppClass))
        return PEX_E_CLASSNOTREG;
    *size = sizeof(PexInstanceHeader);
    *ctor = nullptr;
    *dtor = nullptr;
    return 0;
}
// The built-in classes live in the test binary itself, so there is nothing to unload and the
// answer is a refusal.
PexResult AppCanUnloadNow() {
    return PEX_E_CANNOTUNLOAD;
}
// Hands out a copy of the class records made with the given allocator, since the local array ends
// with the call. The last, empty record marks the end of the list and is part of sizeof records,
// so it is copied too; a list without it counts as no class information, as plug_noterm shows.
PexResult AppGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {{kAppClass, 1, PexIID_ClassFactory, 1},
                                    {kAppClass, 1, PexIID_IPexHandle, 1},
                                    {kAppClass, 1, PexIID_IPexProgressBox, 1},
                                    {}};
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, sizeof records));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    std::memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}

// --- Fixture

class PexSessionTest : public ::testing::Test {
protected:
    // Gives each test its own folder. Process id and test name together keep test processes that
    // run side by side apart, and remove_all clears what an earlier process with the same id may
    // have left.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("iw_pexsession_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        // The log path is passed through the environment, which the plug-ins share with this
        // process, so it has to be set before a session loads one.
        log_ = (root_ / "log").native();
        ::setenv("IW_PLUGIN_LOG", log_.c_str(), 1);
        // Only the path is chosen here. No cache file exists until a session is destroyed, so the
        // first Start of a test begins without one.
        cache_ = (root_ / "PexCacheWin32_32").native();
        // Both globals outlive the fixture object, so what an earlier test recorded or switched on
        // must be cleared here.
        gProgress = {};
        gOfferProgress = false;
    }
    // The session goes first, while the log path and the folder still exist: destroying it writes
    // the cache file and may make plug-ins log. After Stop the pointer is null and this step is
    // skipped.
    void TearDown() override {
        if (session_)
            PexDestroySession(&session_);
        ::unsetenv("IW_PLUGIN_LOG");
        fs::remove_all(root_);
    }
    // Copies a built plug-in into the plug-in folder under a name.
    void Copy(const std::string& plugin, const std::string& as) {
        // The target name may hold a subfolder, as in "sub/two.m32", and a test may have removed
        // the whole plug-in folder between rounds, so the parent is created each time.
        const fs::path to = root_ / "plugins" / as;
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(PluginDir()) / plugin, to, fs::copy_options::overwrite_existing);
    }
    // The default ends in a separator on purpose. The walk counts depth differently without it:
    // the same number then reaches one level less. A non-empty folder_ replaces the default.
    std::string Folder() const { return folder_.empty() ? (root_ / "plugins").native() + "/" : folder_; }
    // A session opened with the application's classes and the plug-in
    // folder (depth 3), registered.
    PexResult Start(IPexCalloc* host = nullptr, bool useHost = true) {
        // made remembers an allocator created here, so only that one is released below; an
        // allocator passed in stays the caller's. With useHost false and no host, null is passed
        // on and the runtime falls back to its own pool.
        IPexCalloc* made = nullptr;
        if (useHost && !host)
            host = made = CIWCallocCreate();
        // The cache path stays the same within a test, so a second Start reads what the previous
        // Stop wrote. Several tests depend on this pair of calls.
        PexResult r = PexCreateSession(host, cache_.c_str(), &kAppClass, &session_);
        if (made)
            made->vtbl->Release(made);
        // The steps form a chain: the first failure skips the rest and is returned. The order is
        // the one the runtime demands, since adding a folder or registering before the open
        // answers PEX_E_WRONGSTATE and registering without the callbacks answers PEX_E_NOHANDLE. A
        // session that failed halfway stays in session_ for TearDown.
        if (r == 0)
            r = PexSessionOpen(session_);
        if (r == 0)
            r = PexSetAppClassCallbacks(session_, AppGetClassObject, AppGetInterface, AppGetClassForm,
                                        AppCanUnloadNow, AppGetClassInfo);
        if (r == 0)
            r = PexAddSearchFolder(session_, Folder().c_str(), 3);
        if (r == 0)
            r = PexRegisterModlets(session_, nullptr, nullptr);
        return r;
    }
    // Destroying the session writes the cache file and sets session_ to null, so a test that wants
    // to read the cache or start again must call this first.
    void Stop() { PexDestroySession(&session_); }
    // Lines of the plug-ins' log, then the log emptied.
    std::vector<std::string> TakeLog() {
        // Emptying the log makes the next call return only what happened in between. A log that
        // was never written reads as no lines, and removing a file that does not exist is no error
        // here.
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        fs::remove(log_);
        return lines;
    }
    // The plug-in files of the folder that the process has mapped, from the
    // kernel's own list.
    std::set<std::string> Mapped() const {
        // A set, because the kernel lists one line per mapped segment and a library has several;
        // they collapse into one name.
        std::set<std::string> files;
        std::ifstream maps("/proc/self/maps");
        // The kernel lists resolved paths, so the folder has to be resolved too, or a temporary
        // folder reached through a link would match nothing.
        const std::string folder = fs::canonical(root_ / "plugins").native() + "/";
        for (std::string line; std::getline(maps, line);)
            if (const size_t at = line.find(folder); at != std::string::npos)
                files.insert(line.substr(at + folder.size()));
        return files;
    }
    // Counts lines that begin with the prefix. "load many_" therefore counts all ten numbered
    // plug-ins and "load many_5" just one, which holds as long as the numbers have a single digit.
    static int CountOf(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : lines)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // The item value of an instance of the class, or the creation's error.
    int32_t ValueOf(uint32_t classD1, const PexGuid& iid = TestIID_Item) {
        // Creates an instance, reads its value and releases it again, so a call also loads the
        // library if needed and leaves a construct and a destruct line in the log. Value and error
        // share the return type; the tests tell them apart by the exact number they expect.
        const PexGuid cls = TEST_CLASS_GUID(classD1);
        void* out = nullptr;
        const PexResult r = PexCreateInstance(session_, &cls, &iid, &out);
        if (r != 0)
            return r;
        auto* item = static_cast<ITestItem*>(out);
        const int32_t v = item->vtbl->Value(item);
        item->vtbl->Release(item);
        return v;
    }
    PexLibrary* LibraryOf(const std::string& fileName) {
        // Compares the file name alone, with its case, so the folder does not matter. Libraries
        // without a file, such as the built-in one and those a hook serves, are passed over; null
        // means no match.
        for (PexLibrary* l = session_->libraries; l; l = l->next)
            if (l->file && fs::path(l->file->path).filename() == fileName)
                return l;
        return nullptr;
    }
    std::vector<std::string> Files() {
        // Names of the files in the session's cache object, sorted so that tests need not know the
        // order of the enumeration. The callback has no captures, so the vector travels through
        // the user pointer. PexGetCache hands out a reference, which is released at the end.
        std::vector<std::string> out;
        IPexCache* cache = PexGetCache(session_);
        cache->vtbl->EnumerateFiles(
            cache,
            [](IPexDictionary*, const char* path, uint32_t, uint32_t, int32_t, void* u) -> PexResult {
                if (path)
                    static_cast<std::vector<std::string>*>(u)->push_back(fs::path(path).filename().native());
                return 0;
            },
            &out);
        cache->vtbl->Release(cache);
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
    // folder_ is empty unless a test wants Start to search somewhere other than the plug-in
    // folder; see Folder.
    std::string log_, cache_, folder_;
    // Null whenever no session is open; Stop and TearDown rely on it.
    PexSession* session_ = nullptr;
};

// Walks a session through its states: created, opened, registered. It uses its own pointer instead
// of the fixture's, so it destroys the session itself.
TEST_F(PexSessionTest, CallsOutOfOrderAreRefused) {
    PexSession* s = nullptr;
    EXPECT_EQ(PexCreateSession(nullptr, nullptr, &PexCLSID_Wildcard, &s), PEX_E_CLASSNOTREG);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(PexCreateSession(nullptr, nullptr, &kAppClass, &s), 0);
    // Before the open, registering, adding a folder and creating an instance are each refused, and
    // the refusals leave the session usable, since the open below still succeeds.
    EXPECT_EQ(PexRegisterModlets(s, nullptr, nullptr), PEX_E_WRONGSTATE);
    EXPECT_EQ(PexAddSearchFolder(s, Folder().c_str(), 1), PEX_E_WRONGSTATE);
    void* out = nullptr;
    EXPECT_EQ(PexCreateInstance(s, &kAppClass, &PexIID_IPexUnknown, &out), PEX_E_WRONGSTATE);
    ASSERT_EQ(PexSessionOpen(s), 0);
    EXPECT_EQ(PexSessionOpen(s), PEX_E_WRONGSTATE);
    // Without the application's classes there is no IPexHandle.
    EXPECT_EQ(PexRegisterModlets(s, nullptr, nullptr), PEX_E_NOHANDLE);
    // The failed registration above already used up the one attempt: the second call complains
    // about the state, no longer about the handle.
    EXPECT_EQ(PexRegisterModlets(s, nullptr, nullptr), PEX_E_WRONGSTATE);
    PexDestroySession(&s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(PexSessionTest, LibrariesAreBoundThroughTheRealLoader) {
    Copy("plug_a.m32", "a.m32");
    Copy("plug_missing.m32", "missing.m32");
    Copy("plug_failctor.m32", "failctor.m32");
    Copy("plug_noterm.m32", "noterm.m32");
    Copy("plug_tiny.m32", "tiny.m32");
    // The upper-case extension is deliberate: the file is still taken for a library, as the lookup
    // further down shows, while readme.txt is not.
    std::ofstream(root_ / "plugins" / "broken.M32") << "not a library";
    std::ofstream(root_ / "plugins" / "readme.txt") << "text";
    ASSERT_EQ(Start(), 0);
    // A library is bound only when it is needed; its item answers its value.
    EXPECT_EQ(ValueOf(0x7E5700A0), 100);
    const PexGuid a = TEST_CLASS_GUID(0x7E5700A0);
    void* out = nullptr;
    ASSERT_EQ(PexCreateInstance(session_, &a, &TestIID_Item, &out), 0);
    auto* item = static_cast<ITestItem*>(out);
    // 42 is the word of an instance created directly. One created through a registry entry answers
    // 101 instead, as a later test checks.
    EXPECT_EQ(item->vtbl->Word(item), 42);
    // The base id answers the instance itself, every time.
    void* base1 = nullptr;
    void* base2 = nullptr;
    ASSERT_EQ(item->vtbl->QueryInterface(item, &PexIID_IPexUnknown, &base1), 0);
    ASSERT_EQ(static_cast<IPexUnknown*>(base1)->vtbl->QueryInterface(static_cast<IPexUnknown*>(base1),
                                                                     &PexIID_IPexUnknown, &base2),
              0);
    EXPECT_EQ(base1, base2);
    // The interface object and the instance are two separate blocks, so their addresses differ
    // even though they belong together.
    EXPECT_NE(base1, out);
    // The base pointer is the instance header itself, which names the library that made it.
    EXPECT_EQ(static_cast<PexInstanceHeader*>(base1)->library, LibraryOf("a.m32"));
    // Starts as a non-null value, so the null check below proves that the failed query cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(item->vtbl->QueryInterface(item, &TestIID_Hooked, &none), PEX_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Three references were handed out, two to the base and one to the item, and each is given
    // back through the pointer it came with.
    static_cast<IPexUnknown*>(base1)->vtbl->Release(static_cast<IPexUnknown*>(base1));
    static_cast<IPexUnknown*>(base2)->vtbl->Release(static_cast<IPexUnknown*>(base2));
    item->vtbl->Release(item);

    // The first missing export fails the load; later the module counts as
    // loaded and the missing entry answers 0x8004000A.
    EXPECT_EQ(ValueOf(0x7E5700B0), PEX_E_CLASSNOTREG);
    PexLibrary* missing = LibraryOf("missing.m32");
    ASSERT_NE(missing, nullptr);
    // The loaded check answers 0 for yes, like a result code, and not a truth value.
    EXPECT_EQ(PexLibraryIsLoaded(missing), 0);
    EXPECT_EQ(PexLibraryLoad(missing), 0);
    const PexClassInfo* info = nullptr;
    size_t count = 0;
    EXPECT_EQ(PexLibraryGetClassInfo(missing, nullptr, &info, &count), PEX_E_NOTLOADED);
    // Unloading sets the module back to its first state, so the next load looks for the exports
    // afresh and fails with PEX_E_NOEXPORT as a first load does.
    PexLibraryUnload(missing);
    EXPECT_EQ(PexLibraryIsLoaded(missing), PEX_E_NOTLOADED);
    EXPECT_EQ(PexLibraryLoad(missing), PEX_E_NOEXPORT);
    // A file that is no library cannot be loaded.
    PexLibrary* broken = LibraryOf("broken.M32");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(PexLibraryLoad(broken), PEX_E_LOADFAILED);
    EXPECT_EQ(LibraryOf("readme.txt"), nullptr);
    // A failing constructor: destroyed, its result answered.
    TakeLog();
    // The log was emptied just before, because registration has already loaded the plug-ins. What
    // is left afterwards is this one creation: a construct line and a destruct line, although no
    // instance was handed out.
    EXPECT_EQ(ValueOf(0x7E5700C0), PEX_E_MISSING);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(CountOf(log, "construct plug_failctor"), 1);
    EXPECT_EQ(CountOf(log, "destruct plug_failctor"), 1);
    // Class information without its zero record counts as none.
    EXPECT_EQ(ValueOf(0x7E570110), PEX_E_CLASSNOTREG);
    EXPECT_EQ(LibraryOf("noterm.m32")->info, nullptr);
    // A class form with no room for the instance header makes nothing.
    EXPECT_EQ(ValueOf(0x7E570140), PEX_E_SIZE);
    // Libraries without class information are written without
    // "ModletClassInfo", so that the next session asks them again.
    Stop();
    // The cache is read back by a separate script, so a mistake shared by the runtime's writer and
    // reader would still show. It works only after Stop, which writes the file.
    const std::string tree = iw::test::ToolOutput(std::string("python3 ") + IW_SOURCE_DIR +
                                                  "/tests/Core/Mutant/cache_oracle.py read " + cache_);
    size_t infos = 0;
    // Counts the key's occurrences in the script's output; the step of at + 1 keeps the search
    // from finding the same one again.
    for (size_t at = tree.find("\"key\": \"ModletClassInfo\""); at != std::string::npos;
         at = tree.find("\"key\": \"ModletClassInfo\"", at + 1))
        ++infos;
    EXPECT_EQ(infos, 3u);  // a.m32, failctor.m32 and tiny.m32
}

TEST_F(PexSessionTest, ASessionWithoutFoldersWritesNoFolders) {
    PexSession* s = nullptr;
    ASSERT_EQ(PexCreateSession(nullptr, cache_.c_str(), &kAppClass, &s), 0);
    ASSERT_EQ(PexSessionOpen(s), 0);
    ASSERT_EQ(PexSetAppClassCallbacks(s, AppGetClassObject, AppGetInterface, AppGetClassForm, AppCanUnloadNow,
                                      AppGetClassInfo),
              0);
    ASSERT_EQ(PexRegisterModlets(s, nullptr, nullptr), 0);
    PexDestroySession(&s);
    const std::string tree = iw::test::ToolOutput(std::string("python3 ") + IW_SOURCE_DIR +
                                                  "/tests/Core/Mutant/cache_oracle.py read " + cache_);
    EXPECT_NE(tree.find("\"folders\": []"), std::string::npos) << tree;
    std::ifstream in(cache_, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Stops the test on a short file, because the next line reads the last four bytes and needs
    // them to exist.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), std::string(4, '\xFF'));
}

TEST_F(PexSessionTest, EntriesCreateTheirObjectsOnceAndInitialiseThem) {
    Copy("plug_a.m32", "a.m32");
    ASSERT_EQ(Start(), 0);
    IPexCache* cache = PexGetCache(session_);
    IPexDictionary* entry = nullptr;
    // The entry pointer is kept after the enumeration without a reference of its own, so it is
    // used only while the session is open. If several entries matched, the last would be kept;
    // here a single plug-in is registered.
    cache->vtbl->EnumerateRegistryEntries(
        cache,
        [](IPexDictionary* e, const PexGuid*, const PexGuid* iid, void* u) -> PexResult {
            if (*iid == TestIID_Item)
                *static_cast<IPexDictionary**>(u) = e;
            return 0;
        },
        &entry);
    ASSERT_NE(entry, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    void* loose = nullptr;
    ASSERT_EQ(cache->vtbl->CreateFromEntry(cache, entry, nullptr, &first), 0);
    ASSERT_EQ(cache->vtbl->CreateFromEntry(cache, entry, nullptr, &second), 0);
    // Unlike the two calls above, this one neither returns nor stores the entry's remembered
    // object, so its base differs from theirs while first and second share one.
    ASSERT_EQ(cache->vtbl->CreateFromEntryNotRemembered(cache, entry, &TestIID_Item, &loose), 0);
    auto word = [](void* p) { return static_cast<ITestItem*>(p)->vtbl->Word(static_cast<ITestItem*>(p)); };
    // The base reference is released before the address is returned. The address is only compared,
    // and it stays meaningful because the caller still holds the item.
    auto base = [](void* p) {
        void* b = nullptr;
        static_cast<ITestItem*>(p)->vtbl->QueryInterface(static_cast<ITestItem*>(p), &PexIID_IPexUnknown, &b);
        static_cast<IPexUnknown*>(b)->vtbl->Release(static_cast<IPexUnknown*>(b));
        return b;
    };
    // Both ways of creating apply the entry's initial values, which turns the word from 42 into
    // 101.
    EXPECT_EQ(word(first), 101);
    EXPECT_EQ(word(loose), 101);
    EXPECT_EQ(base(first), base(second));
    EXPECT_NE(base(first), base(loose));
    for (void* p : {first, second, loose})
        static_cast<ITestItem*>(p)->vtbl->Release(static_cast<ITestItem*>(p));
    cache->vtbl->Release(cache);
}

TEST_F(PexSessionTest, ALoadControlEntryLoadsItsLibraryAtOnce) {
    Copy("plug_loadnow.m32", "loadnow.m32");
    Copy("plug_a.m32", "a.m32");
    ASSERT_EQ(Start(), 0);
    // The first session registers both plug-ins, so both were loaded and logged. Writing the cache
    // and emptying the log leaves a second session in which neither file has changed.
    Stop();
    TakeLog();
    ASSERT_EQ(Start(), 0);
    // The whole log is compared: one load line, no register line and nothing from plug_a, so the
    // load comes from the control entry and not from a new registration.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"load plug_loadnow"});
    EXPECT_EQ(Mapped(), std::set<std::string>{"loadnow.m32"});
}

TEST_F(PexSessionTest, DestroyedObjectsAnswerTheirFate) {
    Copy("plug_a.m32", "a.m32");
    // Without a host allocator the runtime's pool keeps released memory
    // mapped, so a call through a stale pointer reaches the table that
    // replaced the object's own.
    ASSERT_EQ(Start(nullptr, false), 0);
    const PexGuid a = TEST_CLASS_GUID(0x7E5700A0);
    void* out = nullptr;
    ASSERT_EQ(PexCreateInstance(session_, &a, &PexIID_IPexUnknown, &out), 0);
    auto* instance = static_cast<IPexUnknown*>(out);
    // The only reference, so the count reaches 0 and the instance is destroyed; the calls below go
    // through the stale pointer on purpose.
    EXPECT_EQ(instance->vtbl->Release(instance), 0u);
    void* again = nullptr;
    EXPECT_EQ(instance->vtbl->QueryInterface(instance, &PexIID_IPexUnknown, &again), PEX_E_DESTROYED);
    // AddRef returns an unsigned count, but here the same 32 bits carry an error code, so they are
    // cast back to a result before comparing.
    EXPECT_EQ(static_cast<PexResult>(instance->vtbl->AddRef(instance)), PEX_E_DESTROYED);
}

TEST_F(PexSessionTest, TheHigherClassVersionWinsWhicheverCameFirst) {
    // The file names are swapped between the rounds: first v1 is 1.m32 and v2 is 2.m32, then the
    // other way round. An outcome that hung on the name or the order would differ.
    for (const char* first : {"v1", "v2"}) {
        const bool v1First = std::string(first) == "v1";
        Copy("plug_v1.m32", v1First ? "1.m32" : "2.m32");
        Copy("plug_v2.m32", v1First ? "2.m32" : "1.m32");
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(ValueOf(0x7E5700D0), 2002) << first;
        // Only version 2's records are left.
        int records = 0;
        // Looks past the selected instance into the class table. The assertion inside the callback
        // is the non-fatal kind, because a fatal one needs a function that returns void.
        PexClassTableEnumerate(
            session_,
            [](const PexClassInfo* r, const PexGuid*, PexLibrary*, void* u) -> PexResult {
                if (r->classId.d1 == 0x7E5700D0) {
                    ++*static_cast<int*>(u);
                    EXPECT_EQ(r->classVersion, 2);
                }
                return 0;
            },
            &records);
        EXPECT_EQ(records, 4);
        Stop();
        // The folder is cleared after Stop, when the libraries are no longer in use, and the cache
        // goes as well, so the second round registers from nothing.
        fs::remove_all(root_ / "plugins");
        fs::remove(cache_);
    }
}

TEST_F(PexSessionTest, AmongEqualVersionsTheLaterLibraryWins) {
    for (int order = 0; order < 2; ++order) {
        Copy("plug_eq_x.m32", order ? "2.m32" : "1.m32");
        Copy("plug_eq_y.m32", order ? "1.m32" : "2.m32");
        ASSERT_EQ(Start(), 0);
        // Libraries are inserted in the order of the session's list.
        PexLibrary* later = nullptr;
        // Takes the last library with a file, so the built-in one cannot be picked. The test reads
        // the order from the list instead of assuming that files are walked by name.
        for (PexLibrary* l = session_->libraries; l; l = l->next)
            if (l->file)
                later = l;
        // In round 0 plug_eq_y is 2.m32, in round 1 it is 1.m32. If 2.m32 comes last, round 0
        // compares true with true and gives Y, while round 1 compares true with false and gives X.
        const bool laterIsY = (fs::path(later->file->path).filename() == "2.m32") == (order == 0);
        EXPECT_EQ(ValueOf(0x7E5700E0), laterIsY ? 2 : 1) << order;
        Stop();
        fs::remove_all(root_ / "plugins");
        fs::remove(cache_);
    }
}

TEST_F(PexSessionTest, VersionZeroTakesNoPartAndOtherLibrariesExtendAClass) {
    Copy("plug_z0.m32", "z0.m32");
    Copy("plug_z3.m32", "z3.m32");
    ASSERT_EQ(Start(), 0);
    const PexGuid z = TEST_CLASS_GUID(0x7E5700F0);
    void* out = nullptr;
    // Created through the interface of the version-3 library, so that library makes the instance
    // and the value is its 13.
    ASSERT_EQ(PexCreateInstance(session_, &z, &TestIID_Other, &out), 0);
    auto* other = static_cast<ITestItem*>(out);
    EXPECT_EQ(other->vtbl->Value(other), 13);
    // The version-0 library's interface stays, and serves an instance the
    // version-3 library made.
    void* item = nullptr;
    ASSERT_EQ(other->vtbl->QueryInterface(other, &TestIID_Item, &item), 0);
    EXPECT_EQ(static_cast<ITestItem*>(item)->vtbl->Value(static_cast<ITestItem*>(item)), 10);
    static_cast<ITestItem*>(item)->vtbl->Release(static_cast<ITestItem*>(item));
    other->vtbl->Release(other);
}

TEST_F(PexSessionTest, AWildcardInterfaceServesEveryClass) {
    Copy("plug_a.m32", "a.m32");
    Copy("plug_wild.m32", "wild.m32");
    ASSERT_EQ(Start(), 0);
    // plug_a does not offer this interface itself; the answer 777 comes from the wildcard plug-in,
    // working on an instance of plug_a's class. The next check shows that the class's own
    // interface is not displaced.
    EXPECT_EQ(ValueOf(0x7E5700A0, TestIID_Wild), 777);
    EXPECT_EQ(ValueOf(0x7E5700A0), 100);
    // A class nobody registered is found through the wildcard record, and
    // creating through it is refused; so is the wildcard id itself.
    EXPECT_EQ(ValueOf(0x12345678), PEX_E_CLASSNOTREG);
    void* out = nullptr;
    EXPECT_EQ(PexCreateInstance(session_, &PexCLSID_Wildcard, &TestIID_Wild, &out), PEX_E_CLASSNOTREG);
}

TEST_F(PexSessionTest, TheCallbackObjectAnswersTheHostsIds) {
    ASSERT_EQ(Start(), 0);
    IPexCallback* cb = PexGetCallback(session_);
    void* out = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexCallback, &out), 0);
    // The same object is answered with one more reference, which the next line gives back; cb
    // itself stays held until the end.
    EXPECT_EQ(out, cb);
    cb->vtbl->Release(cb);
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexCalloc, &out), 0);
    auto* allocator = static_cast<IPexCalloc*>(out);
    void* block = allocator->vtbl->Alloc(allocator, 8);
    EXPECT_NE(block, nullptr);
    allocator->vtbl->Free(allocator, block);
    allocator->vtbl->Release(allocator);
    // The bound application instance answers its own interfaces.
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexHandle, &out), 0);
    static_cast<IPexUnknown*>(out)->vtbl->Release(static_cast<IPexUnknown*>(out));
    out = reinterpret_cast<void*>(1);
    // Passes the result through unchanged and, for a failure, clears the pointer. The non-null
    // start value makes the clearing visible.
    EXPECT_EQ(cb->vtbl->ClearOnFailure(cb, PEX_E_MISSING, &out), PEX_E_MISSING);
    EXPECT_EQ(out, nullptr);
    IPexCache* cache = cb->vtbl->GetCache(cb);
    // The interface pointer and the session's cache object are the same address, so no second
    // cache object is made.
    EXPECT_EQ(reinterpret_cast<PexCacheObj*>(cache), session_->cache);
    cache->vtbl->Release(cache);
    cb->vtbl->Release(cb);
}

TEST_F(PexSessionTest, TheHighestHookVersionIsSelectedAndVersionZeroNever) {
    Copy("hook_v0.jnk", "h0.jnk");
    ASSERT_EQ(Start(), 0);
    IPexCallback* cb = PexGetCallback(session_);
    void* out = nullptr;
    // The only hook present has version 0, so nobody answers the interface. The log check after
    // Stop shows that it was not even attached.
    EXPECT_EQ(cb->vtbl->QueryInterface(cb, &TestIID_Hooked, &out), PEX_E_NOINTERFACE);
    cb->vtbl->Release(cb);
    Stop();
    EXPECT_EQ(CountOf(TakeLog(), "attach hook0"), 0);
    Copy("hook_v2.jnk", "h2.JNK");
    Copy("hook_v3.jnk", "h3.jnk");
    ASSERT_EQ(Start(), 0);
    cb = PexGetCallback(session_);
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &TestIID_Hooked, &out), 0);
    // 3 is the value of hook_v3, chosen over versions 0 and 2, which lie in the same folder.
    EXPECT_EQ(static_cast<ITestItem*>(out)->vtbl->Value(static_cast<ITestItem*>(out)), 3);
    cb->vtbl->Release(cb);
    Stop();
    const std::vector<std::string> log = TakeLog();
    // The selected hook goes through its life once: attach, detach, shutdown. A hook that was not
    // selected gets no shutdown call.
    EXPECT_EQ(CountOf(log, "attach hook3"), 1);
    EXPECT_EQ(CountOf(log, "detach hook3"), 1);
    EXPECT_EQ(CountOf(log, "shutdown hook3"), 1);
    EXPECT_EQ(CountOf(log, "shutdown hook2"), 0);
}

TEST_F(PexSessionTest, UnchangedLibrariesAreNeitherLoadedNorRegisteredAgain) {
    for (int i = 0; i < 10; ++i)
        Copy("many_" + std::to_string(i) + ".m32", "many_" + std::to_string(i) + ".m32");
    Copy("plug_always.m32", "always.m32");
    // Must be set before Start, because the progress box is asked for during registration.
    gOfferProgress = true;
    ASSERT_EQ(Start(), 0);
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(CountOf(log, "load many_"), 10);
    EXPECT_EQ(CountOf(log, "register many_"), 10);
    EXPECT_EQ(CountOf(log, "register plug_always"), 1);
    // The progress total counts every IPexRegister record.
    ASSERT_FALSE(gProgress.ticks.empty());
    // Eleven records, ten of many_ and one of plug_always. The done number counts from zero, so
    // the last record reports 10 of 11.
    EXPECT_EQ(gProgress.ticks.back(), std::make_pair(10, 11));
    EXPECT_EQ(gProgress.begins, 1);
    EXPECT_EQ(gProgress.ends, 1);
    Stop();
    // The written classes carry their class information: four records and
    // the zero record.
    const std::string tree = iw::test::ToolOutput(std::string("python3 ") + IW_SOURCE_DIR +
                                                  "/tests/Core/Mutant/cache_oracle.py read " + cache_);
    EXPECT_EQ(tree.find("error"), std::string::npos) << tree;
    size_t infos = 0;
    for (size_t at = tree.find("\"key\": \"ModletClassInfo\""); at != std::string::npos;
         at = tree.find("\"key\": \"ModletClassInfo\"", at + 1), ++infos) {
        // Takes the first size after the key; the searched text is 8 characters long, so the
        // digits start at size + 8. The five records come to 200 bytes, 40 each: two 16-byte ids
        // and two 4-byte numbers.
        const size_t size = tree.find("\"size\": ", at);
        EXPECT_EQ(tree.substr(size + 8, 3), "200");
    }
    EXPECT_EQ(infos, 11u);

    // Forgets the first session's ticks, so the checks below cannot pass on old ones.
    gProgress = {};
    // After the first session ended no plug-in is mapped any more, so what Mapped shows later was
    // loaded by the second session.
    EXPECT_TRUE(Mapped().empty());
    ASSERT_EQ(Start(), 0);
    log = TakeLog();
    EXPECT_EQ(CountOf(log, "load many_"), 0);
    EXPECT_EQ(Mapped(), std::set<std::string>{"always.m32"});
    EXPECT_EQ(CountOf(log, "register many_"), 0);
    // A class that asks to be registered always is, every session.
    EXPECT_EQ(CountOf(log, "register plug_always"), 1);
    // The ticks still run to 10 of 11 although only one class was registered: records that are
    // skipped count as progress too.
    EXPECT_EQ(gProgress.ticks.back(), std::make_pair(10, 11));
    // The registry entries came from the cache.
    int entries = 0;
    IPexCache* cache = PexGetCache(session_);
    cache->vtbl->EnumerateRegistryEntries(
        cache,
        [](IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* u) -> PexResult {
            char name[32] = {};
            // The entry counts only if its name value can be read as well, so this checks the
            // contents brought back from the cache and not just the ids.
            if (*iid == TestIID_Item && entry->vtbl->Get(entry, PEX_TYPE_STRING, name, sizeof name, "IPex_Item_Name") == 0)
                ++*static_cast<int*>(u);
            return 0;
        },
        &entries);
    cache->vtbl->Release(cache);
    EXPECT_EQ(entries, 11);
    // A library is loaded when an instance of its class is first made.
    EXPECT_EQ(ValueOf(0x7E570203), 3);
    log = TakeLog();
    EXPECT_EQ(log, std::vector<std::string>({"load many_3", "construct many_3", "destruct many_3"}));
    EXPECT_EQ(Mapped(), (std::set<std::string>{"always.m32", "many_3.m32"}));
    Stop();

    // A file whose time changed is registered again, alone; a file that
    // vanished leaves the registry and the written cache.
    const fs::path touched = root_ / "plugins" / "many_5.m32";
    // Five seconds forward changes the recorded time while the contents stay the same.
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    fs::remove(root_ / "plugins" / "many_7.m32");
    TakeLog();
    ASSERT_EQ(Start(), 0);
    log = TakeLog();
    // The two counts work together: one load line over all many_ plug-ins and one for many_5 mean
    // that no other was loaded.
    EXPECT_EQ(CountOf(log, "load many_"), 1);
    EXPECT_EQ(CountOf(log, "load many_5"), 1);
    EXPECT_EQ(CountOf(log, "register many_5"), 1);
    EXPECT_EQ(CountOf(log, "register many_"), 1);
    EXPECT_EQ(ValueOf(0x7E570207), PEX_E_CLASSNOTREG);
    const std::vector<std::string> files = Files();
    EXPECT_EQ(std::count(files.begin(), files.end(), "many_7.m32"), 0);
    // Ten many_ files less the removed one, plus always.m32.
    EXPECT_EQ(files.size(), 10u);
    Stop();
    const std::string written = iw::test::ToolOutput(std::string("python3 ") + IW_SOURCE_DIR +
                                                     "/tests/Core/Mutant/cache_oracle.py read " + cache_);
    // The script prints stored names as hexadecimal bytes. The second search is the control: it
    // shows that a name still present is found in this form, so the miss for many_7 means
    // something.
    EXPECT_EQ(written.find("6d616e795f372e6d3332"), std::string::npos);  // "many_7.m32"
    EXPECT_NE(written.find("6d616e795f352e6d3332"), std::string::npos);  // "many_5.m32"
}

TEST_F(PexSessionTest, AFileOfAnotherSizeCountsAsChanged) {
    Copy("many_1.m32", "one.m32");
    ASSERT_EQ(Start(), 0);
    Stop();
    TakeLog();
    const fs::path file = root_ / "plugins" / "one.m32";
    // The time is saved before the append and put back after it, so the size is the only
    // difference left to notice. The plug-in still loads, since bytes after the end of an ELF
    // file's own parts do not disturb the loader.
    const auto time = fs::last_write_time(file);
    std::ofstream(file, std::ios::app) << "padding";
    fs::last_write_time(file, time);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(CountOf(TakeLog(), "register many_1"), 1);
}

TEST_F(PexSessionTest, TheWalkFollowsLinksAndCountsDepth) {
    const fs::path p = root_ / "plugins";
    // Each level holds one file named after its depth, so the list of names tells directly how
    // deep a walk went.
    fs::create_directories(p / "l1" / "l2" / "l3");
    for (const char* f : {"f0", "l1/f1", "l1/l2/f2", "l1/l2/l3/f3"})
        std::ofstream(p / f) << f;
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "target.m32") << "x";
    fs::create_symlink(root_ / "outside" / "target.m32", p / "link.m32");
    // A second way into l1. The files below it are still expected once each, so a folder reached
    // twice must not enter them twice.
    fs::create_symlink(p / "l1", p / "again");
    fs::create_symlink(root_ / "nowhere", p / "dangling");
    // The link was made just now, so a target 50 hours old lets the time check below tell which of
    // the two times was stored.
    fs::last_write_time(root_ / "outside" / "target.m32", fs::file_time_type::clock::now() - std::chrono::hours(50));

    auto walk = [&](const std::string& folder, int depth) {
        PexSession* s = nullptr;
        EXPECT_EQ(PexCreateSession(nullptr, nullptr, &kAppClass, &s), 0);
        EXPECT_EQ(PexSessionOpen(s), 0);
        EXPECT_EQ(PexAddSearchFolder(s, folder.c_str(), depth), 0);
        // Files reads session_, so the local session is put there for the call and taken out
        // again. session_ is null before and after, which leaves TearDown nothing to destroy.
        std::swap(s, session_);
        std::vector<std::string> files = Files();
        std::swap(s, session_);
        PexDestroySession(&s);
        return files;
    };
    const std::string withSep = p.native() + "/", without = p.native();
    // With the separator, depth 3 reaches f3. Without it the folder itself uses up one level and
    // the walk ends at f2. Depth 0 with the separator gives the folder's own files only. The
    // dangling link is listed under its own name, the good one under its target's.
    EXPECT_EQ(walk(withSep, 3), (std::vector<std::string>{"dangling", "f0", "f1", "f2", "f3", "target.m32"}));
    EXPECT_EQ(walk(without, 3), (std::vector<std::string>{"dangling", "f0", "f1", "f2", "target.m32"}));
    EXPECT_EQ(walk(withSep, 0), (std::vector<std::string>{"dangling", "f0", "target.m32"}));
    // The linked library is entered under its target, with the target's time.
    PexSession* s = nullptr;
    ASSERT_EQ(PexCreateSession(nullptr, nullptr, &kAppClass, &s), 0);
    ASSERT_EQ(PexSessionOpen(s), 0);
    ASSERT_EQ(PexAddSearchFolder(s, withSep.c_str(), 1), 0);
    struct Seen {
        std::string path;
        uint64_t time = 0;
        int count = 0;
    } seen;
    IPexCache* cache = PexGetCache(s);
    cache->vtbl->EnumerateFiles(
        cache,
        [](IPexDictionary*, const char* path, uint32_t lo, uint32_t hi, int32_t, void* u) -> PexResult {
            auto* x = static_cast<Seen*>(u);
            if (path && fs::path(path).filename() == "target.m32") {
                x->path = path;
                // The time arrives as two 32-bit halves. The high half is widened before the
                // shift, as shifting a 32-bit value by 32 is undefined.
                x->time = uint64_t(hi) << 32 | lo;
                ++x->count;
            }
            return 0;
        },
        &seen);
    cache->vtbl->Release(cache);
    PexDestroySession(&s);
    // One entry only: the link and its target do not make two.
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(fs::path(seen.path), fs::canonical(root_ / "outside" / "target.m32"));
    // 100-ns units since 1601: the target's time, not the link's.
    const auto since = fs::last_write_time(root_ / "outside" / "target.m32").time_since_epoch();
    const int64_t unixSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(
                                                             fs::last_write_time(root_ / "outside" / "target.m32"))
                                                             .time_since_epoch())
            .count();
    (void)since;
    // Dividing by 10,000,000 turns 100-ns units into seconds, and 11,644,473,600 seconds lie
    // between the start of 1601 and that of 1970. A stored 116444736000000000 would thus give Unix
    // time 0. Comparing whole seconds drops the fractions, which the two clocks may round
    // differently.
    EXPECT_EQ(static_cast<int64_t>(seen.time / 10000000) - 11644473600LL, unixSeconds);
}

}  // namespace

namespace {

TEST_F(PexSessionTest, FolderEntriesAndLibrariesAreWalkedAfterRegistration) {
    Copy("plug_a.m32", "a.m32");
    Copy("many_2.m32", "sub/two.m32");
    ASSERT_EQ(Start(), 0);
    IPexCache* cache = PexGetCache(session_);
    struct Seen {
        std::vector<std::string> files;
    } seen;
    // Keeps only the item interface, so a plug-in that registers several interfaces contributes
    // one name.
    auto fn = [](IPexDictionary*, const char* path, uint32_t, uint32_t, int32_t, IPexDictionary*, IPexDictionary*,
                 const PexGuid*, const PexGuid* iid, void* u) -> PexResult {
        if (*iid == TestIID_Item)
            static_cast<Seen*>(u)->files.push_back(fs::path(path).filename().native());
        return 0;
    };
    // Depth 2 takes in the subfolder, so two.m32 is expected beside a.m32.
    ASSERT_EQ(cache->vtbl->EnumerateFolderEntries(cache, Folder().c_str(), 2, fn, &seen), 0);
    std::sort(seen.files.begin(), seen.files.end());
    EXPECT_EQ(seen.files, (std::vector<std::string>{"a.m32", "two.m32"}));
    // A file the registry has not met ends the walk.
    std::ofstream(root_ / "plugins" / "new.txt") << "x";
    EXPECT_EQ(cache->vtbl->EnumerateFolderEntries(cache, Folder().c_str(), 2, fn, &seen), PEX_E_NOFILE);
    cache->vtbl->Release(cache);
    // Module information loads the module alone; the built-in library has no file.
    PexLibrary* a = LibraryOf("a.m32");
    void* module = nullptr;
    int32_t x = 0, y = 0;
    EXPECT_EQ(PexLibraryModuleInfo(a, &module, &x, &y), 0);
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(PexLibraryReleaseModuleInfo(a), 0);
    PexLibrary* builtIn = nullptr;
    // The built-in library, made from the application's callbacks, is recognised by having no
    // file. No hook is present here, so no other library lacks one.
    for (PexLibrary* l = session_->libraries; l; l = l->next)
        if (!l->file)
            builtIn = l;
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(PexLibraryReleaseModuleInfo(builtIn), PEX_E_NOFILE);
    // A locked library cannot be unloaded; an unlocked loaded one asks its
    // own DllCanUnloadNow.
    PexLibraryLock(a);
    EXPECT_EQ(PexLibraryCanUnloadNow(a), PEX_E_CANNOTUNLOAD);
    PexLibraryUnlock(a);
    EXPECT_EQ(PexLibraryLoad(a), 0);
    EXPECT_EQ(PexLibraryCanUnloadNow(a), 0);
    Stop();
    // The per-library callback sees every library's class dictionary.
    int calls = 0;
    // Start passes no callback to PexRegisterModlets, so its steps are written out here in the
    // same order. The cache path is reused, which means the callback also has to see libraries
    // that have not changed.
    IPexCalloc* host = CIWCallocCreate();
    ASSERT_EQ(PexCreateSession(host, cache_.c_str(), &kAppClass, &session_), 0);
    host->vtbl->Release(host);
    ASSERT_EQ(PexSessionOpen(session_), 0);
    ASSERT_EQ(PexSetAppClassCallbacks(session_, AppGetClassObject, AppGetInterface, AppGetClassForm,
                                      AppCanUnloadNow, AppGetClassInfo),
              0);
    ASSERT_EQ(PexAddSearchFolder(session_, Folder().c_str(), 2), 0);
    ASSERT_EQ(PexRegisterModlets(
                  session_,
                  [](IPexDictionary* classDict, void* u) -> PexResult {
                      EXPECT_NE(classDict, nullptr);
                      ++*static_cast<int*>(u);
                      return 0;
                  },
                  &calls),
              0);
    EXPECT_EQ(calls, 3);  // the built-in library, a.m32 and two.m32
}

}  // namespace

namespace {

TEST_F(PexSessionTest, TheCacheFileNeverNamesALibraryToLoad) {
    Copy("hook_v3.jnk", "h3.jnk");
    Copy("plug_a.m32", "a.m32");
    ASSERT_EQ(Start(), 0);
    Stop();
    EXPECT_EQ(CountOf(TakeLog(), "attach hook3"), 1);
    // The next session walks another folder: what the cache names from the
    // first stays unloaded and leaves the registry.
    fs::create_directories(root_ / "other");
    // Only the search folder changes; the cache path stays the same, so this session reads a file
    // that names plug-ins outside its folder. They still exist on disk, so their absence below is
    // not a matter of deleted files.
    folder_ = (root_ / "other").native() + "/";
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(ValueOf(0x7E5700A0), PEX_E_CLASSNOTREG);
    // An empty log covers the hook as well as the plug-in: no attach, no load, no registration.
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(Mapped().empty());
    EXPECT_TRUE(Files().empty());
}

}  // namespace

namespace {

// The test plug-ins export what the loader looks for, as the object file
// tools read them.
TEST(PexTestPlugins, ExportTheFiveEntryPointsOrTheHook) {
    if (!iw::test::ToolAvailable("nm"))
        GTEST_SKIP() << "nm is not installed";
    auto exports = [](const std::string& file) {
        // Undefined symbols have no address in nm's output and would shift the three fields read
        // below; --defined-only leaves them out.
        std::istringstream in(iw::test::ToolOutput("nm -D --defined-only " + PluginDir() + "/" + file));
        std::set<std::string> names;
        for (std::string address, kind, name; in >> address >> kind >> name;)
            if (kind == "T" && name.rfind("Dll", 0) == 0)
                names.insert(name);
        return names;
    };
    const std::set<std::string> five{"DllCanUnloadNow", "DllGetClassForm", "DllGetClassInfo", "DllGetClassObject",
                                     "DllGetInterface"};
    for (const char* file : {"plug_a.m32", "plug_v2.m32", "plug_wild.m32", "plug_failctor.m32", "many_9.m32"})
        EXPECT_EQ(exports(file), five) << file;
    // plug_missing lacks exactly DllGetClassForm, which is what makes its load fail with
    // PEX_E_NOEXPORT in the loader test.
    std::set<std::string> four = five;
    four.erase("DllGetClassForm");
    EXPECT_EQ(exports("plug_missing.m32"), four);
    EXPECT_EQ(exports("hook_v2.jnk"), std::set<std::string>{"DllGetJinkoHook"});
}

}  // namespace

namespace {

TEST_F(PexSessionTest, AHookServesLibrariesOfItsOwn) {
    Copy("hook_serve.jnk", "serve.jnk");
    // Plain text, no library: the value 55 below can only come from the hook, not from loading
    // this file.
    std::ofstream(root_ / "plugins" / "served.hkl") << "served by the hook";
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(ValueOf(0x7E570300), 55);
    PexLibrary* served = nullptr;
    // LibraryOf cannot find this library because it has no file, so it is looked up by its hook
    // pointer.
    for (PexLibrary* l = session_->libraries; l; l = l->next)
        if (l->hook)
            served = l;
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->file, nullptr);
    EXPECT_EQ(PexLibraryIsLoaded(served), 0);
    Stop();
    const std::vector<std::string> log = TakeLog();
    // One session gives one attach, one pass of enumerate and end, and one shutdown. The log is
    // read after Stop, because the shutdown belongs to the session's end.
    EXPECT_EQ(CountOf(log, "attach hook5"), 1);
    EXPECT_EQ(CountOf(log, "enumerate hook5"), 1);
    EXPECT_EQ(CountOf(log, "end hook5"), 1);
    EXPECT_EQ(CountOf(log, "shutdown hook5"), 1);
}

}  // namespace
