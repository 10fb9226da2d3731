// The component host over a real session: the application class's
// interface objects and their counts, the callback's shell slots, the
// progress, preference, handle and maths interfaces, the start and stop with
// the sample plug-in, items run and repeated, the enable list written at
// start, and the debug menu's commands.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/BusyIndicator.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/LegacyBridge.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/sdk/PexTranslate.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"

namespace iw::modlet_host_test {
namespace {

namespace fs = std::filesystem;

// A non-empty IW_TEST_PLUGINS decides the folder. Otherwise it lies beside the folder of the
// running binary: for /build/bin/tests the two parent_path() steps give /build, and the answer is
// /build/testplugins. fs::canonical resolves the /proc link and throws if it can't, so the
// function needs a mounted /proc when the variable is unset.
std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// A file that can't be opened reads as an empty text, the same as an empty file. A check that some
// text is absent therefore proves something only beside a check that other text is present.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The debug sink of the tests: every text it is given.
std::vector<std::string> gSink;
// The vtable pointer must stay the first member, because the tests hand this object to the host
// reinterpret_cast to IPexMutantDebugger, whose calls go through that pointer.
struct SinkObj {
    const IPexMutantDebuggerVtbl* vtbl;
};
// Refuses every id and clears the out pointer, so the sink can be used through its own interface
// only.
PexResult SinkQuery(::IPexMutantDebugger*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
// Fills both the AddRef and the Release slot. The sink is a static object that is never freed, so
// a constant count is enough and unbalanced calls do no harm.
uint32_t SinkRef(::IPexMutantDebugger*) {
    return 1;
}
// Copies the text into gSink during the call, so the caller may reuse its buffer afterwards. A
// null text is not allowed, since a std::string is built from it.
void SinkPrint(::IPexMutantDebugger*, const char* text) {
    gSink.emplace_back(text);
}
// The order is the interface's slot order: query, add reference, release, print. A swapped entry
// of another signature would not compile, but the two reference slots look alike.
const IPexMutantDebuggerVtbl kSinkVtbl = {SinkQuery, SinkRef, SinkRef, SinkPrint};
SinkObj gSinkObj{&kSinkVtbl};

// What the menus were asked to do.
struct MenuLog {
    std::vector<std::string> items;  // "category/name"
    std::vector<std::string> fixed;
    // Filled in step with items, so an index found in items is also the index of that item's
    // entry. The pointers are borrowed: no reference is taken here, so they are for use while the
    // host is still started.
    std::vector<::IPexDictionary*> entries;
    // Plain call counters. Tests compare them before and after a step to prove that a hook ran
    // exactly once or not at all.
    int resets = 0, sorts = 0, rebuilds = 0, beeps = 0;
};
// Global because the hooks capture nothing. SetUp replaces it with an empty log, so counts and
// items never carry over from the previous test.
MenuLog gMenus;
// What prepareMenus answers. The host keeps its registry cache under this path, which one test
// reads back after a stop.
std::string gCachePath;

// Builds a new set of hooks on each call, so a test can add one of its own, such as reportError,
// and install the result without touching the set other tests use.
ModletShellHooks TestHooks() {
    ModletShellHooks hooks;
    // Reads the global when the host asks and not when the hook is made, so it answers the path
    // that SetUp chose for the running test.
    hooks.prepareMenus = [] { return gCachePath; };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        // The name is logged just as the host passes it, with its mnemonic mark and dots, as in
        // "Sample Effects/&Alpha Blur...". Searches in the tests must spell it that way.
        gMenus.items.push_back(std::string(category) + "/" + name);
        gMenus.entries.push_back(entry);
        // Bounded by the record's own array: a longer path is cut and still terminated. Category
        // "Sample Effects" and name "Zeta Shade..." give \Xtras\Sample Effects\Zeta Shade...
        std::snprintf(out->path, sizeof out->path, "\\Xtras\\%s\\%s", category, name);
        // The item is already in the list here, so the first one gets 1001, the second 1002. That
        // keeps the ids distinct within a test.
        out->commandId = uint16_t(1000 + gMenus.items.size());
    };
    // Logs the name alone and leaves the record as it was handed in, so these items get neither a
    // path nor a command id from the hook.
    hooks.addFixedMenuItem = [](const char* name, ::IPexDictionary*, ModletItemRecord*) {
        gMenus.fixed.push_back(name);
    };
    hooks.resetMenus = [] { ++gMenus.resets; };
    hooks.sortMenus = [] { ++gMenus.sorts; };
    hooks.rebuildRepeatItem = [] { ++gMenus.rebuilds; };
    hooks.beep = [] { ++gMenus.beeps; };
    return hooks;
}

// Gives each test a private folder and a host put back to its initial state. The host, its hooks
// and its paths are process-wide, so what SetUp installs here has to be taken back in TearDown.
class ModletHostTest : public ::testing::Test {
protected:
    // Hooks, enable list path, plug-in folder and Shift state are all in place before a test body
    // can call StartModletHost. The host itself is not started here, since tests differ in the
    // mode they need and in the plug-ins they copy first.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps parallel runs apart and the test name keeps tests of one run apart,
        // for example iw_modlethost_4242_ShellSlots.
        root_ = fs::temp_directory_path() / ("iw_modlethost_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder under the same process id. Its enable list
        // or cache would change what the next start installs.
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        gCachePath = (root_ / "PexCacheWin32_32").native();
        gMenus = {};
        gSink.clear();
        SetModletShellHooks(TestHooks());
        SetEnableListPathForTesting((root_ / "enable").native());
        SetModletFolderForTesting((root_ / "plugins").native());
        // Pins Shift as not held, so the result can't depend on the keyboard. With 1, a first full
        // start skips the plug-ins.
        SetShiftHeldForTesting(0);
        // Some marks outlive StopModletHost, among them the one for skipped plug-ins and the one
        // set by an item that raised, which blocks later starts. Without this reset one test would
        // decide the outcome of the next.
        ResetModletHostForTesting();
        ::setenv("IW_SAMPLE_MARKER", (root_ / "marker").c_str(), 1);
    }
    // The host goes first, while its hooks, paths and plug-in folder still exist. The folder is
    // deleted last, after nothing points into it any more.
    void TearDown() override {
        ResetModletHostForTesting();
        SetModletShellHooks({});
        SetEnableListPathForTesting("");
        SetModletFolderForTesting("");
        SetShiftHeldForTesting(-1);
        ::unsetenv("IW_SAMPLE_MARKER");
        fs::remove_all(root_);
    }
    // Must run before StartModletHost, because the start is what walks the folder. It may be
    // repeated, as an existing copy is overwritten.
    void CopySample() {
        fs::copy_file(fs::path(PluginDir()) / "sample_xtra.m32", root_ / "plugins" / "sample_xtra.m32",
                      fs::copy_options::overwrite_existing);
    }
    // Holds the plugins folder, the enable list, the registry cache and the sample's marker file,
    // so removing this one tree removes what a test wrote.
    fs::path root_;
};

// The owner's count: the instance header behind an interface object.
int32_t OwnerRefs(void* object) {
    // The cast is unchecked: object must be an interface object made by the host. The count read
    // is that of the instance behind it, not the object's own reference count.
    return static_cast<HostInterfaceObject*>(object)->owner->refs;
}

// Follows two counts, the process-wide number of live interface objects and the references held on
// the owning instance. Both must return to their starting value once the objects made here are
// released.
TEST_F(ModletHostTest, InterfaceObjectsCountTheirOwnerAndTheLiveObjects) {
    StartModletHost(kModletStartBuiltIn);
    ASSERT_TRUE(ModletHostStarted());
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    // Measured after the callback object was fetched, since fetching it makes an object. The later
    // checks are relative to this value.
    const int32_t live = HostLiveObjectCount();
    const int32_t ownerRefs = OwnerRefs(cb);

    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexIwFixMath, &a), 0);
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexIwFixMath, &b), 0);
    EXPECT_NE(a, b) << "a second request makes an independent object";
    EXPECT_EQ(HostLiveObjectCount(), live + 2);
    auto* math = static_cast<::IPexIwFixMath*>(a);
    // Values are 16.16 fixed point: 0x40000 is 4.0 and its root 0x20000 is 2.0. The call shows
    // that the new object really works.
    EXPECT_EQ(math->vtbl->FixMathSqrt(math, 0x40000), 0x20000);
    // Each object starts with one reference of its own, so AddRef answers 2 and Release 1. The
    // object is still alive after this pair, which the refused unload on the next step relies on.
    EXPECT_EQ(math->vtbl->AddRef(math), 2u);
    EXPECT_EQ(math->vtbl->Release(math), 1u);
    EXPECT_EQ(HostCanUnloadNow(), PEX_E_CANNOTUNLOAD);
    // This drops the last reference of the first object, and the next line that of the second.
    // Neither may be used after that.
    math->vtbl->Release(math);
    static_cast<::IPexIwFixMath*>(b)->vtbl->Release(static_cast<::IPexIwFixMath*>(b));
    EXPECT_EQ(HostLiveObjectCount(), live);
    EXPECT_EQ(OwnerRefs(cb), ownerRefs) << "releasing every reference leaves the owner as it was";

    // An id the class does not list: refused, nothing made.
    const PexGuid unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Starts as a non-null pointer, so the later null check proves that a refusal clears it and
    // does not merely leave it alone.
    void* none = &a;
    EXPECT_EQ(cb->vtbl->QueryInterface(cb, &unknown, &none), PEX_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(HostLiveObjectCount(), live);

    // Every interface of the class is reachable from the callback.
    for (const HostInterfaceRecord& i : HostClassRecords()[0].interfaces) {
        // Each object is released at once. A missed release would leave the live count above 0
        // after the stop below.
        void* made = nullptr;
        ASSERT_EQ(cb->vtbl->QueryInterface(cb, i.iid, &made), 0) << i.name;
        static_cast<::IPexUnknown*>(made)->vtbl->Release(static_cast<::IPexUnknown*>(made));
    }
    // The stop also gives up the host's own callback object, so cb must not be used from here on.
    // With nothing alive the unload question is answered with 0.
    StopModletHost(false);
    EXPECT_EQ(HostLiveObjectCount(), 0);
    EXPECT_EQ(HostCanUnloadNow(), 0);
}

// An allocator that has nothing to give.
void* NoAlloc(::IPexCalloc*, size_t) {
    // Answers null for every size, so the first allocation the host tries already fails.
    return nullptr;
}
// Has nothing to do, because NoAlloc never hands out a block.
void NoFree(::IPexCalloc*, void*) {}
PexResult NoQuery(::IPexCalloc*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t NoRef(::IPexCalloc*) {
    return 1;
}

// The order inside HostGetInterface is what is tested: a failed allocation must leave the owner's
// count and the live count unchanged. Otherwise the owner could never reach zero and the host
// could never unload.
TEST_F(ModletHostTest, AllocationFailureTakesNothing) {
    const IPexCallocVtbl vtbl = {NoQuery, NoRef, NoRef, NoAlloc, NoFree};
    ::IPexCalloc failing{&vtbl};
    // Zeroed, so the owner starts with 0 references and any stray increment shows. The vtable,
    // allocator and owner all live on this stack frame, which outlasts the call.
    PexInstanceHeader owner{};
    owner.allocator = &failing;
    const int32_t live = HostLiveObjectCount();
    void* out = &owner;
    EXPECT_EQ(HostGetInterface(&owner, &PexCLSID_Application, &PexIID_IPexIwFixMath, &out), PEX_E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(owner.refs, 0);
    EXPECT_EQ(HostLiveObjectCount(), live);
}

// The list is flat: one record for the class itself, then one for each of its interfaces. A class
// with n interfaces at index i is therefore followed by the next class at i + 1 + n, as in 0 + 1 +
// 15 = 16 and 16 + 1 + 3 = 20. Adding an interface moves every later index in this test.
TEST_F(ModletHostTest, ClassInformationListsEveryInterfaceAndEnds) {
    ::IPexCalloc* host = CIWCallocCreate();
    PexClassInfo* info = nullptr;
    ASSERT_EQ(HostGetClassInfo(host, &info), 0);
    // The application class and its 15 interfaces, the debug menu and its
    // 3, the drawing port and its 2, the stream and its 1, the writer
    // feeder and its 1, the translation services and their 3, their sources
    // and the pixel receptor with 1 each.
    ASSERT_EQ(info[0].classId, PexCLSID_Application);
    EXPECT_EQ(info[0].iid, PexIID_ClassFactory);
    EXPECT_EQ(info[1].iid, PexIID_IPexIwCallback);
    EXPECT_EQ(info[16].classId, PexCLSID_DebugMenu);
    EXPECT_EQ(info[17].iid, PexIID_IPexRegister);
    EXPECT_EQ(info[20].classId, PexCLSID_CPGraf);
    EXPECT_EQ(info[21].iid, PexIID_IPexCPGraf);
    EXPECT_EQ(info[22].iid, PexIID_IPexCPRes);
    EXPECT_EQ(info[23].classId, PexCLSID_MStream);
    EXPECT_EQ(info[24].iid, PexIID_IPexStream);
    EXPECT_EQ(info[25].classId, PexCLSID_WriterFeeder);
    EXPECT_EQ(info[26].iid, PexIID_IPexReader);
    EXPECT_EQ(info[27].classId, PexCLSID_TranslationServices);
    EXPECT_EQ(info[28].iid, PexIID_IPexConvertUtils);
    EXPECT_EQ(info[29].iid, PexIID_IPexDictFactory);
    EXPECT_EQ(info[30].iid, PexIID_IPexConverterList);
    EXPECT_EQ(info[31].classId, PexCLSID_TransSource);
    EXPECT_EQ(info[33].classId, PexCLSID_HostReceptor);
    EXPECT_EQ(info[34].iid, PexFMT_Pixels);
    EXPECT_EQ(info[35].iid, PexIID_IPexReceptorDataObject);
    // The legacy bridge: its context (no interface of its own), register,
    // interrogator (3), item holder (8) and dialog procedure holder (1).
    EXPECT_EQ(info[36].classId, kCLSID_GolemContext);
    // The context has no interface records, so the next class follows directly: 36 + 1 = 37. The
    // holders after it run 39 + 1 + 3 = 43 and 43 + 1 + 8 = 52.
    EXPECT_EQ(info[37].classId, kCLSID_GolemRegister);
    EXPECT_EQ(info[38].iid, PexIID_IPexRegister);
    EXPECT_EQ(info[39].classId, kCLSID_GolemInterrogator);
    EXPECT_EQ(info[43].classId, kCLSID_GolemItemHolder);
    EXPECT_EQ(info[51].iid, PexIID_IPexMutantDebugger);
    EXPECT_EQ(info[52].classId, kCLSID_GolemUiHolder);
    EXPECT_EQ(info[53].iid, PexIID_IPexUiProc);
    // A record with an empty class id ends the list, so a caller can walk it without being told
    // its length.
    EXPECT_EQ(info[54].classId, PexGuid{});
    // The array was allocated through host, so it must go back to the same allocator, and before
    // that allocator is released.
    host->vtbl->Free(host, info);
    host->vtbl->Release(host);

    uint32_t size = 0;
    PexConstructor ctor = nullptr;
    PexDestructor dtor = nullptr;
    EXPECT_EQ(HostGetClassForm(&PexCLSID_DebugMenu, &size, &ctor, &dtor), 0);
    // The four bytes after the header hold the debug command's number, which SetDebugCommand
    // writes through owner + 1. Changing the instance's layout breaks both places.
    EXPECT_EQ(size, sizeof(PexInstanceHeader) + 4);
    // An interface id is not a class id, so the lookup fails although the id itself is known to
    // the host.
    EXPECT_EQ(HostGetClassForm(&PexIID_IPexIwMenuItem, &size, &ctor, &dtor), PEX_E_CLASSNOTREG);
    void* out = &size;
    // Even a class the host does list is refused here, and the out pointer is cleared. Instances
    // are made from the form that HostGetClassForm answers or through the session.
    EXPECT_EQ(HostGetClassObject(&PexCLSID_Application, &PexIID_ClassFactory, &out), PEX_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ModletHostTest, ShellSlots) {
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    char buffer[300];
    // Filled with a visible letter so that a slot which writes even one byte into the buffer is
    // caught.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(cb->vtbl->IWIGetStdCategory(cb, 10001, buffer), 0);
    EXPECT_EQ(buffer[0], 'x') << "the buffer is left alone";

    int32_t n = -1;
    const char* text = "  42 word";
    // The answer points just past the last digit: two blanks and "42" take indexes 0 to 3, so it
    // is text + 4, the blank before "word".
    EXPECT_EQ(cb->vtbl->IWIStrToNum(cb, text, &n), text + 4);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(cb->vtbl->IWIStrToNum(cb, "word", &n), std::string_view("word").end());
    EXPECT_EQ(n, 0);

    // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int
    // literal. Its text has a sign and ten digits, so the answer is buffer + 11, the place of the
    // terminator.
    char* end = cb->vtbl->IWINumToStr(cb, -2147483647 - 1, buffer);
    EXPECT_STREQ(buffer, "-2147483648");
    EXPECT_EQ(end, buffer + 11);

    // Trailing zeros are dropped, so 1.0 with two decimals is "1". A tie rounds to the even digit:
    // 0x18000 is 1.5 and gives "2", while 0x28000 is 2.5 and gives "2" as well. The largest value,
    // 2147483647 / 65536, shows nine decimals still exact.
    const struct {
        int32_t value, decimals;
        const char* text;
    } fixed[] = {{0x18000, 3, "1.5"}, {0x18000, 0, "2"}, {0x28000, 0, "2"}, {0x10000, 2, "1"},
                 {-0x8000, 4, "-0.5"}, {0x10000, 12, "1"}, {0x7FFFFFFF, 9, "32767.999984741"}};
    for (const auto& c : fixed) {
        cb->vtbl->IWIFixedToString(cb, c.value, c.decimals, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " " << c.decimals;
    }
    char parse[] = "2.25";
    // 2.25 x 65536 = 147456, which is 0x24000. A text with no number in it, as below, answers 0
    // and not an error.
    EXPECT_EQ(cb->vtbl->IWIStringToFixed(cb, parse), 0x24000);
    char empty[] = "none";
    EXPECT_EQ(cb->vtbl->IWIStringToFixed(cb, empty), 0);

    // The list of pending errors is shared, so it is emptied first and the two entries read below
    // are those of this test.
    ClearPendingErrors();
    cb->vtbl->IWISetStatusText(cb, "Plug-in says hello");
    cb->vtbl->IWISetStatusText(cb, nullptr);
    // A status text arrives as a pending error of code 53. A null text is accepted too and arrives
    // as code -1.
    ASSERT_EQ(PendingErrorCount(), 2);
    EXPECT_EQ(PendingErrorAt(0).code, 53);
    EXPECT_EQ(PendingErrorAt(1).code, -1);
    ClearPendingErrors();

    // Every slot of the main interface is built now (the slots still not
    // available, answering 0 with a line on the debug sink, are those of the
    // later interfaces: CallbackFrameTest walks them). The debug sink:
    SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
    cb->vtbl->IWIDebugPrintf(cb, "%s=%d", "value", 7);
    EXPECT_EQ(gSink.back(), "value=7");
    // Formatting is bounded by its 1024 bytes.
    const std::string longText(5000, 'a');
    // 5000 letters come out as 1023, because the last of the 1024 bytes is the terminator. The cut
    // text still reaches the sink.
    cb->vtbl->IWIDebugPrintf(cb, "%s", longText.c_str());
    EXPECT_EQ(gSink.back().size(), 1023u);
    SetModletDebugSinkForTesting(nullptr);
}

// Stands in for the drawing side. Strokes are counted by StrokePath, but fills by NewPath, which
// is the call the fill test relies on.
struct CountingEnv : TrackingEnv {
    int moves = 0, strokes = 0, fills = 0;
    void MoveTo(int32_t, int32_t) override { ++moves; }
    void LineTo(int32_t, int32_t) override {}
    void CurveTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void ClosePath() override {}
    void StrokePath() override { ++strokes; }
    void NewPath(void*) override { ++fills; }
};

// The feedback path carries a dirty state. Moving or adding a line sets it, and a stroke or fill
// draws only when it is set and then clears it.
TEST_F(ModletHostTest, TrackingFeedbackAndItsEnd) {
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
    CountingEnv env;
    // The environment is a local object and the host keeps its address, so TKEndTrack must run
    // before the test returns.
    SetTrackingEnv(&env);
    const PexFixedPoint p{0x10000, 0x20000};
    cb->vtbl->IWITrackMoveTo(cb, &p);
    cb->vtbl->IWITrackStroke(cb);
    cb->vtbl->IWITrackStroke(cb);
    EXPECT_EQ(env.strokes, 1) << "the second stroke finds nothing dirty";
    // Still clean after the first stroke, so this fill does nothing. The line added next makes the
    // path dirty again and the second fill goes through.
    cb->vtbl->IWITrackFill(cb, nullptr);
    EXPECT_EQ(env.fills, 0);
    cb->vtbl->IWITrackLineTo(cb, &p);
    cb->vtbl->IWITrackFill(cb, nullptr);
    EXPECT_EQ(env.fills, 1);

    gSink.clear();
    // The first call ends the track and detaches the environment silently. The second finds no
    // track open and reports it, so exactly one text is expected.
    TKEndTrack();
    TKEndTrack();
    EXPECT_EQ(GetTrackingEnv(), nullptr);
    ASSERT_EQ(gSink.size(), 1u);
    EXPECT_EQ(gSink[0], "TKEndTrack() expected after TKBeginTrack().");
    SetModletDebugSinkForTesting(nullptr);
}

TEST_F(ModletHostTest, TouchedSetOpensASecondChunkPast4000) {
    // One element more than the first chunk takes, so the last address is the one that forces a
    // second chunk.
    std::vector<int> elements(4002);
    // The comparison includes the limit: with a limit of 4000 the indexes 0 to 4000 are noted,
    // 4001 elements in all.
    for (size_t i = 0; i <= kTouchedChunkLimit; ++i)
        NoteTouchedElement(&elements[i]);
    EXPECT_EQ(TouchedChunkCount(), 1u) << "4001 elements still fit the first chunk";
    // An address already in the set is not added again, so the count stays at 4001 and no chunk is
    // opened.
    NoteTouchedElement(&elements[0]);
    EXPECT_EQ(TouchedElementCount(), 4001u);
    NoteTouchedElement(&elements[4001]);
    EXPECT_EQ(TouchedChunkCount(), 2u);
    EXPECT_TRUE(IsTouchedElement(&elements[4001]));
    // The set is process-wide and holds plain addresses. They must be dropped before the vector
    // they point into is destroyed.
    ReleaseTouchedSet();
    EXPECT_EQ(TouchedChunkCount(), 0u);
}

// What the busy hook answers when the progress interface asks whether the user cancelled. Tests
// switch it between calls to play the user.
bool gAbort = false;
int gStops = 0;

// Cancelling is sticky: once a poll answers true, the object remembers it and later ticks fail
// without regard to newer polls. Only the end of the display clears it.
TEST_F(ModletHostTest, ProgressKeepsACancelUntilTheDisplayEnds) {
    BusyIndicatorHooks busy;
    busy.pollShowBusy = [] { return gAbort; };
    busy.stop = [] { ++gStops; };
    SetBusyIndicatorHooks(busy);
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* made = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexProgressBox, &made), 0);
    auto* p = static_cast<::IPexProgressBox*>(made);
    // The same pointer seen as the host's own object, so that total, active and cancelled can be
    // read directly. This holds because the interface is the start of that object.
    auto* o = static_cast<HostInterfaceObject*>(made);

    gAbort = false;
    EXPECT_EQ(p->vtbl->Begin(p, 1), 0);
    EXPECT_EQ(o->total, 1);
    EXPECT_TRUE(o->active);
    EXPECT_EQ(p->vtbl->Tick(p, 3, 10), 0);
    gAbort = true;
    EXPECT_EQ(p->vtbl->Tick(p, 4, 10), PEX_E_CANCELLED);
    gAbort = false;
    EXPECT_EQ(p->vtbl->Tick(p, 5, 10), PEX_E_CANCELLED) << "a cancel stays until the display ends";
    EXPECT_EQ(p->vtbl->Cancelled(p), 1);
    const int stops = gStops;
    // A tick of -1, -1 is the end signal. It answers 0 even after a cancel, calls the stop hook
    // once and clears both flags.
    EXPECT_EQ(p->vtbl->Tick(p, -1, -1), 0);
    EXPECT_EQ(gStops, stops + 1);
    EXPECT_FALSE(o->active);
    EXPECT_FALSE(o->cancelled);
    EXPECT_EQ(p->vtbl->Cancelled(p), 0);
    // End does the same as -1, -1.
    gAbort = true;
    // Begin polls as well, so a cancel that is already pending marks the object before the first
    // tick.
    p->vtbl->Begin(p, 1);
    EXPECT_TRUE(o->cancelled);
    gAbort = false;
    EXPECT_EQ(p->vtbl->End(p), 0);
    EXPECT_FALSE(o->active);
    EXPECT_FALSE(o->cancelled);
    p->vtbl->Release(p);
    // The hooks are process-wide and are not part of the fixture, so the test removes its own.
    SetBusyIndicatorHooks({});
}

// Every kind of preference is stored as text and converted on the way in and out. A value written
// as one kind can therefore be read as a string, and an unknown key reads as 0 for each numeric
// kind tried here.
TEST_F(ModletHostTest, PreferencesReadAndWriteTheirTexts) {
    GetPrefsBoard();
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* made = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexStdPrefs, &made), 0);
    auto* s = static_cast<::IPexStdPrefs*>(made);
    // The first letter decides, in either case: "yellow" counts as yes and "nope" as no. An empty
    // text counts as no.
    const struct {
        const char* text;
        int32_t value;
    } bools[] = {{"Yes", 1}, {"yellow", 1}, {"Y", 1}, {"No", 0}, {"nope", 0}, {"", 0}};
    for (const auto& c : bools) {
        s->vtbl->StdPrefsSetString(s, "PexTestBool", c.text);
        EXPECT_EQ(s->vtbl->StdPrefsGetBool(s, "PexTestBool"), c.value) << c.text;
    }
    EXPECT_EQ(s->vtbl->StdPrefsGetBool(s, "PexTestMissing"), 0);
    s->vtbl->StdPrefsSetBool(s, "PexTestBool", 0x10000);  // low 16 bits zero
    EXPECT_EQ(s->vtbl->StdPrefsGetBool(s, "PexTestBool"), 0);

    char buffer[300] = {};
    s->vtbl->StdPrefsSetFixed(s, "PexTestFixed", 0x18000);
    ASSERT_EQ(s->vtbl->StdPrefsGetString(s, "PexTestFixed", buffer), 1);
    EXPECT_STREQ(buffer, "1.5");
    EXPECT_EQ(s->vtbl->StdPrefsGetFixed(s, "PexTestFixed"), 0x18000);
    s->vtbl->StdPrefsSetInt(s, "PexTestInt", -7);
    EXPECT_EQ(s->vtbl->StdPrefsGetInt(s, "PexTestInt"), -7);
    EXPECT_EQ(s->vtbl->StdPrefsGetInt(s, "PexTestMissing"), 0);
    // A key that is not there is answered with 0 before the buffer matters, and a null key is
    // refused in the same way.
    EXPECT_EQ(s->vtbl->StdPrefsGetString(s, "PexTestMissing", nullptr), 0);
    EXPECT_EQ(s->vtbl->StdPrefsGetString(s, nullptr, buffer), 0);

    // Stored as left, top, right, bottom with blanks between, exactly as given. The part left of
    // the screen, -20, is kept in the text.
    const PexRect32 rect{-20, 10, 380, 210};
    s->vtbl->StdPrefsSetRect(s, "PexTestRect", &rect);
    s->vtbl->StdPrefsGetString(s, "PexTestRect", buffer);
    EXPECT_STREQ(buffer, "-20 10 380 210");
    PexRect32 back{};
    EXPECT_EQ(s->vtbl->StdPrefsGetRect(s, "PexTestRect", &back), 1);
    EXPECT_EQ(s->vtbl->StdPrefsGetRect(s, "PexTestMissing", &back), 0);
    EXPECT_EQ(s->vtbl->StdPrefsGetRect(s, "PexTestRect", nullptr), 0);
    s->vtbl->Release(s);
}

// A rectangle over the left or top edge is first moved inward with its size kept: from left -20 to
// 0 turns right 380 into 400. If it then still passes the right or bottom edge, it is centred on
// both axes, even when one axis would have fitted.
TEST(FitRectToScreenTest, MovesThenCentres) {
    // Centring takes half the size from half the screen, each half cut to a whole number. For a
    // width of 101 on 800 that is 400 - 50 = 350, where (800 - 101) / 2 would give 349. The 1000
    // wide case gives 400 - 500 = -100, so a rectangle too large for the screen overhangs equally
    // on both sides. The first case ends exactly at 400 and 210 and counts as fitting.
    const struct {
        PexRect32 in;
        int32_t w, h;
        PexRect32 out;
    } cases[] = {
        {{-20, 10, 380, 210}, 400, 210, {0, 10, 400, 210}},
        {{-20, 10, 380, 210}, 1280, 900, {0, 10, 400, 210}},
        {{10, -30, 110, 70}, 800, 600, {10, 0, 110, 100}},
        {{500, 500, 900, 700}, 800, 600, {200, 200, 600, 400}},
        {{0, 0, 1000, 100}, 800, 600, {-100, 250, 900, 350}},
        {{750, 0, 851, 11}, 800, 600, {350, 295, 451, 306}},
    };
    for (const auto& c : cases) {
        const PexRect32 r = FitRectToScreen(c.in, c.w, c.h);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

TEST(FixMathSqrtTest, RootsOfTheMagnitude) {
    // 16.16 values: 0x640000 is 100.0 and 0xA0000 is 10.0. The sign is ignored, so -4.0 has the
    // root 2.0 and no error is raised.
    const struct {
        int32_t in, out;
    } cases[] = {{0x40000, 0x20000}, {0x10000, 0x10000}, {0, 0}, {-0x40000, 0x20000}, {0x640000, 0xA0000}};
    for (const auto& c : cases)
        EXPECT_EQ(FixMathSqrtValue(c.in), c.out) << std::hex << c.in;
    // Large values: within a few units of the real root (the shifts lose the
    // low bits).
    for (int32_t v : {0x3FFF0001, 0x7FFFFFFF, -0x7FFFFFFF}) {
        // The value is widened to double before its magnitude is taken, then scaled to 16.16 and
        // back. For 0x7FFFFFFF that is the root of nearly 32768, about 181.02. The tolerance of
        // 512 units is 1/128.
        const double root = std::sqrt(std::abs(double(v)) / 65536.0) * 65536.0;
        EXPECT_NEAR(double(FixMathSqrtValue(v)), root, 512.0) << v;
    }
}

// A handle stays the same while its block may be moved by a change of size. Pointers from
// PexHandleLock are therefore fetched again after each PexHandleSetSize.
TEST_F(ModletHostTest, HandlesKeepTheirContents) {
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* made = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexHandle, &made), 0);
    auto* h = static_cast<::IPexHandle*>(made);
    PexHandle handle = h->vtbl->PexHandleNew(h, 4);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(h->vtbl->PexHandleGetSize(h, handle), 4);
    std::memcpy(h->vtbl->PexHandleLock(h, handle), "abcd", 4);
    ASSERT_EQ(h->vtbl->PexHandleSetSize(h, handle, 10), 1);
    const auto* bytes = static_cast<const char*>(h->vtbl->PexHandleLock(h, handle));
    // Both strings are built with an explicit length of 10, because the bytes gained by growing
    // are zeros and would otherwise end the text at "abcd".
    EXPECT_EQ(std::string(bytes, 10), std::string("abcd\0\0\0\0\0\0", 10));
    ASSERT_EQ(h->vtbl->PexHandleSetSize(h, handle, 2), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(h->vtbl->PexHandleLock(h, handle)), 2), "ab");
    // A null handle and a negative size are refused with 0. Neither changes the existing block,
    // which still has the 2 bytes of the last successful call.
    EXPECT_EQ(h->vtbl->PexHandleSetSize(h, nullptr, 2), 0);
    EXPECT_EQ(h->vtbl->PexHandleSetSize(h, handle, -1), 0);
    EXPECT_EQ(h->vtbl->PexHandleGetSize(h, handle), 2) << "a refused size keeps the block";
    EXPECT_EQ(h->vtbl->PexHandleGetSize(h, nullptr), 0);
    EXPECT_EQ(h->vtbl->PexHandleMaxFree(h), -1);
    h->vtbl->PexHandleDispose(h, handle);
    // Disposing of null is accepted. The real handle was disposed of on the line before and must
    // not be used again.
    h->vtbl->PexHandleDispose(h, nullptr);
    h->vtbl->Release(h);
}

// The six values are the 2 x 2 part followed by the translation. Matrix a doubles both axes and
// moves x by 1.0. It still reports the scale kind, so a translation does not change the kind.
TEST_F(ModletHostTest, MatricesThroughTheMathsLibrary) {
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* made = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexIwMtx, &made), 0);
    auto* m = static_cast<::IPexIwMtx*>(made);
    PexFixedMatrix a{}, b{}, out{}, inv{};
    EXPECT_EQ(m->vtbl->MtxSetValues(m, &a, 0x20000, 0, 0, 0x20000, 0x10000, 0), kMtxKindScale);
    m->vtbl->MtxSetIdentity(m, &b);
    EXPECT_EQ(m->vtbl->MtxIsIdentityFlag(m, &b), 1);
    EXPECT_EQ(m->vtbl->MtxIsIdentityFlag(m, &a), 0);
    ASSERT_EQ(m->vtbl->MtxInverse(m, &a, &inv), 1);
    m->vtbl->MtxCombine(m, &a, &inv, &out);
    // An exact comparison works here because the inverse, a factor of 0.5 and a shift of -0.5, can
    // be written in 16.16 without rounding.
    EXPECT_EQ(m->vtbl->MtxIsEqual(m, &out, &b), 1) << "a followed by its inverse";
    const PexFixedPoint p{0x10000, 0x10000};
    PexFixedPoint q{};
    m->vtbl->MtxMapPoint(m, &a, &p, &q);
    // A point takes the translation, 1.0 x 2 + 1.0 = 3.0. A delta, mapped below, leaves it out and
    // gives 2.0.
    EXPECT_EQ(q.x, 0x30000);
    m->vtbl->MtxMapDelta(m, &a, &p, &q);
    EXPECT_EQ(q.x, 0x20000);
    PexFixedMatrix singular{};
    m->vtbl->MtxSetValues(m, &singular, 0, 0, 0, 0, 0, 0);
    // A matrix of zeros has no inverse and is answered with 0, so callers must look at the answer
    // before using the output.
    EXPECT_EQ(m->vtbl->MtxInverse(m, &singular, &inv), 0);
    int32_t values[6] = {};
    EXPECT_EQ(m->vtbl->MtxGetValues(m, &a, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]), 1);
    EXPECT_EQ(values[4], 0x10000);
    m->vtbl->Release(m);
}

// Runs one plug-in through its whole life: found in the folder, put in the menus and the enable
// list, run, repeated, and gone after the stop.
TEST_F(ModletHostTest, StartInstallsTheSampleItemsAndRunsThem) {
    CopySample();
    StartModletHost(kModletStartFull);
    ASSERT_TRUE(ModletHostStarted());
    EXPECT_EQ(gMenus.fixed, std::vector<std::string>{"Sample Host Item"});
    // The path operations register through the main program's library too.
    EXPECT_NE(std::find(gMenus.items.begin(), gMenus.items.end(), "Sample Effects/Zeta Shade..."), gMenus.items.end());
    // The menu gets the name with its mnemonic mark, while the enable list checked below holds it
    // without, as "Alpha Blur...". A lookup must use the form of the side it searches.
    EXPECT_NE(std::find(gMenus.items.begin(), gMenus.items.end(), "Sample Effects/&Alpha Blur..."),
              gMenus.items.end());
    EXPECT_EQ(gMenus.sorts, 1);
    // Every item and category met is in the enable list, switched on.
    const std::string list = ReadFile(root_ / "enable");
    EXPECT_NE(list.find("(ModletCategoryID) (Sample Effects) (y)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("(Sample Effects) (Alpha Blur...) (y)\n"), std::string::npos);
    EXPECT_EQ(list.find("(n)"), std::string::npos);

    // A null entry with the repeat flag means the last item that ran. Before any has run this is
    // refused, and the repeat item in the menu is left alone.
    EXPECT_EQ(RunModletItem(nullptr, true), PEX_E_WRONGSTATE) << "no last item to repeat";
    EXPECT_EQ(GetLastModletItem(), nullptr);
    EXPECT_EQ(gMenus.rebuilds, 0);

    // Items and entries are logged together, so the position of the name gives the entry to run.
    const size_t zeta = size_t(std::find(gMenus.items.begin(), gMenus.items.end(), "Sample Effects/Zeta Shade...") -
                               gMenus.items.begin());
    ::IPexDictionary* entry = gMenus.entries[zeta];
    EXPECT_EQ(RunModletItem(entry, false), 0);
    EXPECT_EQ(GetLastModletItem(), entry);
    EXPECT_EQ(gMenus.rebuilds, 1);
    // Repeating runs the remembered entry again and passes the repeat mark on to the plug-in,
    // which shows as repeat=1 in its marker file.
    EXPECT_EQ(RunModletItem(nullptr, true), 0);
    EXPECT_EQ(gMenus.rebuilds, 1) << "the same item again: nothing to rebuild";
    EXPECT_EQ(ReadFile(root_ / "marker"), "run 1 repeat=0 sqrt=0x20000\nrun 1 repeat=1 sqrt=0x20000\n");

    StopModletHost(false);
    EXPECT_FALSE(ModletHostStarted());
    EXPECT_EQ(gMenus.resets, 1);
    StopModletHost(false);
    EXPECT_EQ(gMenus.resets, 1) << "stopping twice does nothing the second time";
    EXPECT_EQ(HostLiveObjectCount(), 0);
}

// Being switched off affects the menus only. The item is still registered, listed and cached, so
// that it can be switched on again later.
TEST_F(ModletHostTest, ItemsSwitchedOffAreNotInstalledButStayRegistered) {
    CopySample();
    {
        // The stream is a temporary and is closed at the end of the statement, so the list is
        // complete on disk before the start reads it. It switches off the category and says
        // nothing of its items.
        std::ofstream(root_ / "enable") << "(3)\n(ModletCategoryID) (Sample Effects) (n)\n";
    }
    StartModletHost(kModletStartFull);
    for (const std::string& item : gMenus.items)
        EXPECT_EQ(item.find("Sample Effects"), std::string::npos) << item;
    EXPECT_EQ(gMenus.fixed.size(), 1u) << "a host-menu item is installed even when off";
    const std::string list = ReadFile(root_ / "enable");
    // The item's own flag is on although its category is off: the two are kept separately, and the
    // category alone keeps the item out of the menu.
    EXPECT_NE(list.find("(Sample Effects) (Zeta Shade...) (y)"), std::string::npos)
        << "the items are kept in the list";
    StopModletHost(false);
    // The registry cache still knows the items.
    const std::string cache = ReadFile(gCachePath);
    EXPECT_NE(cache.find("Zeta Shade..."), std::string::npos);
}

// The sample is copied so that there is something to skip. The start itself succeeds, and the host
// stays usable with its built-in classes.
TEST_F(ModletHostTest, ShiftAtTheFirstStartSkipsPlugins) {
    CopySample();
    SetShiftHeldForTesting(1);
    StartModletHost(kModletStartFull);
    EXPECT_TRUE(ModletHostStarted());
    EXPECT_TRUE(ModletPluginsSkipped());
    EXPECT_TRUE(gMenus.items.empty());
    EXPECT_TRUE(gMenus.fixed.empty());
    EXPECT_NE(GetHostIwCallbackObject(), nullptr) << "the built-in classes are still registered";
    StopModletHost(false);
    // Later starts in the process keep the mark, Shift or not.
    SetShiftHeldForTesting(0);
    StartModletHost(kModletStartFull);
    EXPECT_TRUE(ModletPluginsSkipped());
    EXPECT_TRUE(gMenus.items.empty());
    StopModletHost(false);
}

TEST_F(ModletHostTest, BuiltInModeInstallsOnlyTheDebugMenusItems) {
    CopySample();
    StartModletHost(kModletStartBuiltIn);
    EXPECT_TRUE(gMenus.items.empty()) << "without the debug mark the debug menu has no entries either";
    EXPECT_TRUE(gMenus.fixed.empty());
    EXPECT_FALSE(ModletDebugMenuMark());
    StopModletHost(false);
}

// Indexed by event number, 1 for the start and 2 for the stop. Index 0 is not looked at.
int gListenerCalls[3];
TEST_F(ModletHostTest, ListenersHearStartAndStop) {
    gListenerCalls[1] = gListenerCalls[2] = 0;
    AppEventListener listener;
    // Both handlers count under the event they were told, so a start reported with the stop's
    // number would show in the wrong place.
    listener.start = [](int32_t event, void*) { ++gListenerCalls[event]; };
    listener.stop = [](int32_t event, void*) { ++gListenerCalls[event]; };
    AddAppEventListener(listener);
    StartModletHost(kModletStartBuiltIn);
    StopModletHost(false);
    // Nothing is running any more, so this stop is not announced and the count below stays at 1.
    StopModletHost(false);
    EXPECT_EQ(gListenerCalls[1], 1);
    EXPECT_EQ(gListenerCalls[2], 1);
    RemoveAppEventListener(listener);
    StartModletHost(kModletStartBuiltIn);
    EXPECT_EQ(gListenerCalls[1], 1);
}

// The component registry follows the system: a button item becomes a
// component at the start, absent at the stop, and the same component (its
// command id kept) at the next start; the enable list switches it off.
TEST_F(ModletHostTest, TheRegistryReconcilesTheButtonsWithEveryStart) {
    // The registry is shared by the whole process, so the test empties it at both ends. Components
    // left by another test would disturb the counts.
    CComponentRegistry& registry = GetComponentRegistry();
    registry.Clear();
    PrepareModletHost();
    PrepareModletHost();  // one listener however often it runs
    fs::copy_file(fs::path(PluginDir()) / "plug_button.m32", root_ / "plugins" / "plug_button.m32");
    StartModletHost(kModletStartFull);
    // The path operations' buttons are components too.
    const size_t count = registry.Count();
    EXPECT_GT(count, 1u);
    // The pointer is kept across all the stops and starts below. That works because reconciling
    // updates the existing component in place and does not replace it.
    CComponent* c = registry.FindByName("plug_button");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->present);
    EXPECT_TRUE(c->isNew);
    EXPECT_TRUE(c->itemIid == kIID_IPexIwButtonItem);
    EXPECT_NE(c->entry, 0u);
    EXPECT_GE(c->commandId, kFirstPluginCommandId);
    const int32_t key = c->commandId;
    // The entry belongs to the session that ends here, so the component must forget it. The
    // component and its key stay for the next start.
    StopModletHost(false);
    EXPECT_FALSE(c->present);
    EXPECT_EQ(c->entry, 0u);
    StartModletHost(kModletStartFull);
    ASSERT_EQ(registry.Count(), count) << "found again, not made twice";
    EXPECT_TRUE(c->present);
    EXPECT_FALSE(c->isNew);
    EXPECT_EQ(c->commandId, key);
    StopModletHost(false);
    // Switched off in the enable list: registered, but absent.
    std::ifstream in(root_ / "enable");
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string list = text.str();
    const size_t at = list.find("(plug_button)");
    ASSERT_NE(at, std::string::npos) << list;
    // Searching from the name on finds the flag of that same line, since a line reads (category)
    // (name) (y). The replacement has the same three characters.
    const size_t flag = list.find("(y)", at);
    ASSERT_NE(flag, std::string::npos);
    list.replace(flag, 3, "(n)");
    // Written and closed within the statement, before the start reads the list again.
    std::ofstream(root_ / "enable") << list;
    StartModletHost(kModletStartFull);
    EXPECT_FALSE(c->present);
    StopModletHost(false);
    registry.Clear();
}

// Keys across restarts: the known button keeps its key, a new item takes
// the next key after every key given so far, two equal entries make one
// component; filters and the reconciliation callbacks.
TEST_F(ModletHostTest, RestartsKeepKeysAndNewItemsTakeTheNextOnes) {
    CComponentRegistry& registry = GetComponentRegistry();
    registry.Clear();
    std::vector<std::string> heard;
    registry.AddReconcileCallback([&] { heard.push_back("first"); });
    // A null callback is accepted and never called, and the order of the other two is not
    // disturbed.
    registry.AddReconcileCallback(nullptr);
    registry.AddReconcileCallback([&] { heard.push_back("second"); });
    PrepareModletHost();
    fs::copy_file(fs::path(PluginDir()) / "plug_button.m32", root_ / "plugins" / "plug_button.m32");
    StartModletHost(kModletStartFull);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    CComponent* button = registry.FindByName("plug_button");
    ASSERT_NE(button, nullptr);
    const int32_t buttonKey = button->commandId;
    // Every component made so far, each key once and in order.
    std::vector<int32_t> keys;
    // Three null filters match every component, so this walks the whole registry in key order.
    registry.BeginIteration(nullptr, nullptr, nullptr);
    while (CComponent* c = registry.Next())
        keys.push_back(c->commandId);
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Equal neighbours are enough to look for, because the line above proved the keys sorted.
    // Together the two checks mean strictly rising keys.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // Taken before the second plug-in is added, to predict the key that its component must get.
    const int32_t nextBefore = registry.NextKey();
    EXPECT_GT(nextBefore, keys.back());
    StopModletHost(false);

    fs::copy_file(fs::path(PluginDir()) / "plug_twin.m32", root_ / "plugins" / "plug_twin.m32");
    const size_t count = registry.Count();
    StartModletHost(kModletStartFull);
    // Two callbacks over two starts make four. The stop in between is not a reconciliation and
    // adds none.
    EXPECT_EQ(heard.size(), 4u) << "the callbacks after every reconciliation";
    EXPECT_EQ(registry.Count(), count + 1) << "two equal entries, one component";
    EXPECT_EQ(button->commandId, buttonKey);
    EXPECT_TRUE(button->present);
    EXPECT_FALSE(button->isNew);
    // Only the name filter: exactly the components of that name.
    registry.BeginIteration(nullptr, nullptr, "plug_twin");
    CComponent* twin = registry.Next();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(registry.Next(), nullptr);
    EXPECT_EQ(twin->commandId, nextBefore) << "after the highest key given";
    EXPECT_TRUE(twin->isNew);
    EXPECT_TRUE(twin->present);
    // Interface and class filters together.
    const PexGuid twinClass = twin->ClassId();
    // Filters are combined: a component must pass both. With the tool interface and the same
    // class, below, nothing is left.
    registry.BeginIteration(&kIID_IPexIwButtonItem, &twinClass, nullptr);
    EXPECT_EQ(registry.Next(), twin);
    EXPECT_EQ(registry.Next(), nullptr);
    registry.BeginIteration(&kIID_IPexIwToolItem, &twinClass, nullptr);
    EXPECT_EQ(registry.Next(), nullptr);
    registry.BeginIteration(nullptr, nullptr, "plug_twi");
    EXPECT_EQ(registry.Next(), nullptr) << "names compare whole";
    // The item object and its state while present; nothing while absent.
    void* item = twin->GetItemObject();
    ASSERT_NE(item, nullptr);
    // GetItemObject hands over a reference, so the caller must release it, here before the stop
    // ends the session it came from.
    static_cast<::IPexIwButtonItem*>(item)->vtbl->Release(static_cast<::IPexIwButtonItem*>(item));
    StopModletHost(false);
    EXPECT_EQ(twin->GetItemObject(), nullptr);
    EXPECT_EQ(twin->GetItemState(), 0u);

    // A third start: every key as it was, nothing new.
    StartModletHost(kModletStartFull);
    EXPECT_EQ(registry.Count(), count + 1);
    EXPECT_EQ(button->commandId, buttonKey);
    EXPECT_EQ(twin->commandId, nextBefore);
    EXPECT_FALSE(twin->isNew);
    // Just one key was used up since the value was noted, although there were two more starts and
    // two equal entries.
    EXPECT_EQ(registry.NextKey(), nextBefore + 1);
    StopModletHost(false);
    registry.Clear();
}

// Names as the menus and toolbars copy them.
TEST(ComponentName, CopiedWithOrWithoutMnemonicsInsideTheBuffer) {
    CComponent c;
    c.name = "&Box && Line";
    // The length counts the terminator, so 5 leaves room for four characters. Mode 0 copies the
    // name as it is. Mode 1 drops each mark, a doubled one included, so "&Box && Line" becomes
    // "Box  Line" with two blanks, 9 characters. An unknown mode or a length of 0 answers 0 and
    // writes nothing.
    const struct {
        int32_t length, mode;
        const char* expected;
        int32_t answer;
    } cases[] = {
        {64, 0, "&Box && Line", 12}, {64, 1, "Box  Line", 9}, {5, 0, "&Box", 4},
        {5, 1, "Box ", 4},           {1, 0, "", 0},          {64, 2, "untouched", 0},
        {0, 0, "untouched", 0},
    };
    for (const auto& k : cases) {
        // Filled again for each case, so that "untouched" proves the call wrote nothing and is not
        // left from an earlier case.
        char buffer[64] = "untouched";
        EXPECT_EQ(c.GetName(buffer, k.length, k.mode), k.answer) << k.length << " " << k.mode;
        EXPECT_STREQ(buffer, k.expected) << k.length << " " << k.mode;
    }
    // A registry of its own, apart from the shared one, so the keys start from what is added here.
    CComponentRegistry registry;
    // Keys count up from the first and are never given twice, and an
    // enumeration runs in key order whatever the order of adding.
    CComponent own;
    own.name = "own";
    own.commandId = 10600;
    EXPECT_EQ(registry.Add(own)->commandId, 10600);
    CComponent next;
    next.name = "next";
    // No key was set, so the registry gives the one after the highest, 10600 + 1. A component that
    // brings its own key keeps it.
    EXPECT_EQ(registry.Add(next)->commandId, 10601);
    CComponent early;
    early.name = "early";
    early.commandId = 10550;
    registry.Add(early);
    // Adding the lower key 10550 does not pull the next key back, which remains 10601 + 1.
    EXPECT_EQ(registry.NextKey(), 10602);
    std::vector<std::string> order;
    registry.BeginIteration(nullptr, nullptr, nullptr);
    while (CComponent* k = registry.Next())
        order.push_back(k->DisplayName());
    EXPECT_EQ(order, (std::vector<std::string>{"early", "own", "next"}));
}

// The debug menu's command number lives behind its instance's header.
void SetDebugCommand(::IPexIwMenuItem* item, int32_t command) {
    *reinterpret_cast<int32_t*>(static_cast<HostInterfaceObject*>(static_cast<void*>(item))->owner + 1) = command;
}
::IPexIwMenuItem* DebugItem(int32_t command) {
    void* made = nullptr;
    // Needs a started host, as the instance is made through its session. The caller owns the
    // reference and must release it.
    EXPECT_EQ(PexCreateInstance(GetModletSession(), &PexCLSID_DebugMenu, &PexIID_IPexIwMenuItem, &made), 0);
    auto* item = static_cast<::IPexIwMenuItem*>(made);
    // Set after creation, since a new instance made this way does not come from a menu entry that
    // would have given it its command.
    SetDebugCommand(item, command);
    return item;
}


// A host error inside any guarded slot: the slot answers its failure value
// and says why on the debug sink; nothing escapes to the plug-in.
TEST_F(ModletHostTest, NoSlotLetsAHostErrorOut) {
    GetPrefsBoard();
    StartModletHost(kModletStartBuiltIn);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* made = nullptr;
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexStdPrefs, &made), 0);
    auto* prefs = static_cast<::IPexStdPrefs*>(made);
    ASSERT_EQ(cb->vtbl->QueryInterface(cb, &PexIID_IPexProgressBox, &made), 0);
    auto* progress = static_cast<::IPexProgressBox*>(made);
    // Stored while the slots still work, so the failing reads below have a real value that they
    // could return, and the failed write has one to spoil.
    prefs->vtbl->StdPrefsSetString(prefs, "PexGuardKey", "Yes");
    SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
    // From here on each guarded slot raises inside the host. Even the releases at the end wait
    // until this is switched off again.
    SetHostSlotsThrowForTesting(true);
    char buffer[300] = "untouched";
    char fixedText[] = "1.5";
    const PexFixedPoint p{1, 1};
    PexRect32 rect{};
    // Each lambda brings a different signature to one number, and a slot without an answer counts
    // as 0. The name is the text expected on the sink, not always the member called:
    // IWISetLastModletItem is reached through IWIReservedSlot3.
    const struct {
        const char* name;
        std::function<intptr_t()> call;
    } slots[] = {
        {"IWIGetIndString", [&] { return intptr_t(cb->vtbl->IWIGetIndString(cb, nullptr, "StdCategories", 1, buffer)); }},
        {"IWIStrToNum", [&] { return intptr_t(cb->vtbl->IWIStrToNum(cb, "12 a", nullptr)); }},
        {"IWIStringToFixed", [&] { return intptr_t(cb->vtbl->IWIStringToFixed(cb, fixedText)); }},
        {"IWIFixedToString", [&] { cb->vtbl->IWIFixedToString(cb, 0x10000, 2, buffer); return intptr_t(0); }},
        {"IWITrackMoveTo", [&] { cb->vtbl->IWITrackMoveTo(cb, &p); return intptr_t(0); }},
        {"IWITrackStroke", [&] { cb->vtbl->IWITrackStroke(cb); return intptr_t(0); }},
        {"IWISetLastModletItem", [&] { cb->vtbl->IWIReservedSlot3(cb, nullptr); return intptr_t(0); }},
        {"StdPrefsGetString", [&] { return intptr_t(prefs->vtbl->StdPrefsGetString(prefs, "PexGuardKey", buffer)); }},
        {"StdPrefsGetBool", [&] { return intptr_t(prefs->vtbl->StdPrefsGetBool(prefs, "PexGuardKey")); }},
        {"StdPrefsGetRect", [&] { return intptr_t(prefs->vtbl->StdPrefsGetRect(prefs, "PexGuardKey", &rect)); }},
        {"StdPrefsSetInt", [&] { prefs->vtbl->StdPrefsSetInt(prefs, "PexGuardKey", 3); return intptr_t(0); }},
        {"ProgressBoxSetValue", [&] { return intptr_t(progress->vtbl->Tick(progress, 1, 2)); }},
        {"ProgressBoxUserCancelled", [&] { return intptr_t(progress->vtbl->Cancelled(progress)); }},
    };
    // The sink is emptied for each slot, so one failure must give exactly one line and that line
    // must carry this slot's name.
    for (const auto& slot : slots) {
        gSink.clear();
        EXPECT_EQ(slot.call(), 0) << slot.name;
        ASSERT_EQ(gSink.size(), 1u) << slot.name;
        EXPECT_EQ(gSink[0], std::string(slot.name) + ": Inkwright ExceptionRec");
    }
    // The slots that fill a buffer failed before writing to it.
    EXPECT_STREQ(buffer, "untouched");
    SetHostSlotsThrowForTesting(false);
    EXPECT_EQ(prefs->vtbl->StdPrefsGetBool(prefs, "PexGuardKey"), 1) << "the failed write changed nothing";
    SetModletDebugSinkForTesting(nullptr);
    prefs->vtbl->Release(prefs);
    progress->vtbl->Release(progress);
}


// A log that does not exist yet gives no lines, so counts on it are 0.
std::vector<std::string> LogLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
// Compares whole lines, so a name that merely begins with the wanted text is not counted.
size_t CountLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return size_t(std::count(lines.begin(), lines.end(), wanted));
}

// Each plug-in appends a line when one of its classes is constructed, so the counts add up over
// the whole test. Registration accounts for the first instance of each class, and a second shows
// that the host called on it for its purpose.
TEST_F(ModletHostTest, InterrogatorsStartupNotifiersAndTerminatorsAreCalled) {
    for (const char* name : {"plug_interrogator", "plug_startup", "plug_terminator"})
        fs::copy_file(fs::path(PluginDir()) / (std::string(name) + ".m32"), root_ / "plugins" / (std::string(name) + ".m32"));
    const fs::path log = root_ / "log";
    ::setenv("IW_PLUGIN_LOG", log.c_str(), 1);
    StartModletHost(kModletStartFull);
    // The registration made one instance of each class; the interrogator's
    // second is the start's.
    std::vector<std::string> lines = LogLines(log);
    EXPECT_EQ(CountLine(lines, "construct plug_interrogator"), 2u);
    EXPECT_EQ(CountLine(lines, "construct plug_startup"), 1u);
    EXPECT_EQ(CountLine(lines, "construct plug_terminator"), 1u);
    NotifyModletStartup();
    // The second call finds the notification already done and makes no further instance.
    NotifyModletStartup();
    lines = LogLines(log);
    EXPECT_EQ(CountLine(lines, "construct plug_startup"), 2u) << "once per process";
    StopModletHost(false);
    lines = LogLines(log);
    // The terminator's second instance is made by the stop itself, so the log is read again only
    // after it.
    EXPECT_EQ(CountLine(lines, "construct plug_terminator"), 2u);
    // Built-in mode asks no plug-in's interrogator.
    StartModletHost(kModletStartBuiltIn);
    EXPECT_EQ(CountLine(LogLines(log), "construct plug_interrogator"), 2u);
    StopModletHost(false);
    ::unsetenv("IW_PLUGIN_LOG");
}

int gReported = 0;
TEST_F(ModletHostTest, AnItemThatRaisesStopsFurtherStarts) {
    // Starts from the usual hooks and adds the error report, so the menus are still logged as in
    // the other tests.
    ModletShellHooks hooks = TestHooks();
    hooks.reportError = [](int32_t) { ++gReported; };
    SetModletShellHooks(hooks);
    gReported = 0;
    StartModletHost(kModletStartBuiltIn);
    // An entry with a menu procedure but no class to make its object from.
    PexAllocator* allocator = PexCallocCreate(0, 0, nullptr, 0);
    PexNameTable* names = PexNameTableCreate();
    ::IPexDictionary* entry = AsDictionary(PexDictCreate(allocator, names, 4));
    // With this value present the entry looks like a menu item. Nothing in it names a class, so
    // making the object fails when the item is run.
    const int32_t menuProc = 1;
    entry->vtbl->Put(entry, PEX_TYPE_INT32, &menuProc, 4, "_rt_MmhProc");
    EXPECT_EQ(RunModletItem(entry, false), PEX_E_MISSING);
    EXPECT_EQ(gReported, 1);
    // The mark outlives the stop and makes the next start return without starting.
    // ResetModletHostForTesting in the fixture clears it for other tests.
    EXPECT_TRUE(ModletItemFailed());
    StopModletHost(false);
    StartModletHost(kModletStartBuiltIn);
    EXPECT_FALSE(ModletHostStarted()) << "no further start in this process";
    // The entry goes first, as it was built on both the name table and the allocator. The
    // allocator goes last.
    entry->vtbl->Release(entry);
    PexNameTableDestroy(names);
    allocator->vtbl->Release(reinterpret_cast<::IPexCalloc*>(allocator));
}

// Runs the debug command as the menu does: the item is released before the
// restart it asks for.
void RunDebug(int32_t command) {
    ::IPexIwMenuItem* item = DebugItem(command);
    // Invoke leaves the restart pending. It is carried out by RunDeferredModletCommand, once this
    // item, an object of the session to be closed, has been released.
    item->vtbl->Invoke(item, 0);
    item->vtbl->Release(item);
    RunDeferredModletCommand();
}

// Command 0 unloads the plug-ins and command 1 loads them again. A command that asks for the state
// already reached only beeps, so the beeps go 1, 1, 2, 2 over the four steps.
TEST_F(ModletHostTest, DebugMenuUnloadsAndReloads) {
    StartModletHost(kModletStartFull);
    ASSERT_TRUE(ModletHostStartedOnce());
    RunDebug(1);
    EXPECT_EQ(gMenus.beeps, 1) << "reload right after start-up beeps";
    RunDebug(0);
    EXPECT_EQ(gMenus.beeps, 1);
    // Unloading leaves the host itself running. What changes is ModletHostStartedOnce, which is
    // false until the reload.
    EXPECT_TRUE(ModletHostStarted());
    EXPECT_FALSE(ModletHostStartedOnce());
    RunDebug(0);
    EXPECT_EQ(gMenus.beeps, 2) << "a second unload beeps";
    RunDebug(1);
    EXPECT_TRUE(ModletHostStartedOnce());
    EXPECT_EQ(gMenus.beeps, 2);
    // After the reload only the host's drawing port is live (the legacy
    // bridge's context asks for it at every registration); the callback
    // object is made on first use. Each side is its own step: a comparison's
    // two arguments are evaluated in the compiler's order, and taking the
    // callback object makes it.
    EXPECT_EQ(HostLiveObjectCount(), 1) << "the drawing port";
    // This call makes the object, which is why it stands between the two counts.
    ASSERT_NE(GetHostIwCallbackObject(), nullptr);
    EXPECT_EQ(HostLiveObjectCount(), 2) << "the drawing port and the callback object";
}

}  // namespace
}  // namespace iw::modlet_host_test
