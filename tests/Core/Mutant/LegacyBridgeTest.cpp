// Legacy plug-ins and their host function table. The table: every one of
// its 437 entries against a recording fake of the eight host interfaces
// (the interface and slot each reaches, the arguments passed on in order,
// the answer widened by the slot's type), the header words, entries given
// back after a library overwrote them. The bridge over a real session with
// the sample ".iwx" libraries: which load, which are interrogated and
// terminated, the items one registers (texts, kinds, the menu command that
// runs), the button whose icon message answers 0, the kind stamped on every
// registry entry.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/LegacyBridge.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexLegacy.h"
#include "Core/Object/Runtime.h"

namespace iw::legacy_bridge_test {
namespace {

#include "Core/Mutant/LegacySlotKinds.inc"

namespace fs = std::filesystem;
using A = intptr_t;

// --- The recording fake: eight objects whose every slot notes its
// interface, slot and first three arguments and answers -(1000 x interface
// + slot), so that the widening of a 32-bit answer shows.

struct Call {
    int iface, slot;
    A a0, a1, a2, a9;
    void* self;
    A all[10];
};
std::vector<Call> gCalls;
A gAdapted[5];
A gSeen[4];
A F1(A x, A ref) { return gSeen[0] = x * 10 + ref; }
A F2(A x, A ref) { return gSeen[1] = x * 10 + ref; }
A F3(A p, A q, A r, A ref) { return gSeen[2] = p + q + r + ref; }
A F4(A ref) { return gSeen[3] = ref; }
A F5(A p, A q, A r, A t, A ref) { return p + q + r + t + ref; }

struct Fake {
    void* const* vtbl;
    int iface;
};

template <int I, int S>
A Record(void* self, A a0, A a1, A a2, A a3, A a4, A a5, A a6, A a7, A a8, A a9) {
    if (S >= 3)
        gCalls.push_back({I, S, a0, a1, a2, a9, self, {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9}});
    // The path walks and the image slot call back while they run, as the
    // host's do: the adapters with the record they were handed.
    if constexpr (I == 0 && (S == 81 || S == 117)) {
        gAdapted[0] = reinterpret_cast<A (*)(A, A)>(a3)(7, a2);
        gAdapted[1] = reinterpret_cast<A (*)(A, A)>(a4)(8, a2);
        gAdapted[2] = reinterpret_cast<A (*)(A, A, A, A)>(a5)(1, 2, 3, a2);
        gAdapted[3] = reinterpret_cast<A (*)(A)>(a6)(a2);
    }
    if constexpr (I == 0 && S == 242)
        gAdapted[4] = reinterpret_cast<A (*)(A, A, A, A, A)>(a1)(1, 2, 3, 4, a2);
    if (S == 1 || S == 2)
        return 1;
    return -A(1000 * I + S);
}

constexpr int kSlots = 300;
template <int I, size_t... S>
const void* const* MakeVtbl(std::index_sequence<S...>) {
    static void* const table[] = {reinterpret_cast<void*>(&Record<I, int(S)>)...};
    return table;
}
template <int I>
Fake MakeFake() {
    return Fake{const_cast<void* const*>(MakeVtbl<I>(std::make_index_sequence<kSlots>())), I};
}

// The entry map: entries first..last reach slots slot.. of the interface.
struct Range {
    int first, last, iface, slot;
};
const Range kMap[] = {
    {13, 13, 0, 6},    {15, 23, 0, 10},   {24, 33, 7, 3},    {34, 95, 0, 19},   {97, 131, 0, 82},
    {133, 186, 0, 118}, {187, 196, 1, 3}, {197, 199, 0, 172}, {200, 200, 6, 7}, {201, 201, 6, 6},
    {202, 202, 6, 5},  {203, 207, 0, 175}, {208, 217, 2, 3},  {218, 248, 0, 180}, {249, 250, 3, 3},
    {252, 272, 3, 6},  {275, 286, 3, 29}, {287, 294, 0, 211}, {295, 298, 4, 3},  {299, 333, 4, 9},
    {334, 357, 4, 45}, {358, 358, 5, 7},  {359, 360, 4, 7},   {361, 361, 3, 43}, {362, 384, 0, 219},
    {386, 412, 0, 243}, {413, 414, 3, 41}, {415, 417, 0, 270}, {418, 419, 0, 276}, {420, 420, 0, 279},
    {421, 421, 0, 278}, {422, 422, 0, 280}, {423, 424, 0, 273}, {425, 430, 0, 282}, {431, 434, 0, 290},
    {435, 436, 0, 288},
};

uint8_t KindOf(int iface, int slot) {
    const uint8_t* tables[] = {kLegacySlotKinds_IPexIwCallback, kLegacySlotKinds_IPexIwFixMath,
                               kLegacySlotKinds_IPexIwMtx,      kLegacySlotKinds_IPexEUI,
                               kLegacySlotKinds_IPexCPGraf,     kLegacySlotKinds_IPexCPRes,
                               kLegacySlotKinds_IPexProgressBox, kLegacySlotKinds_IPexStdPrefs};
    return tables[iface][slot];
}

using Entry10 = A (*)(A, A, A, A, A, A, A, A, A, A);

class LegacyTable : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        void* const objects[kGolemInterfaceCount] = {&fakes[0], &fakes[1], &fakes[2], &fakes[3],
                                                     &fakes[4], &fakes[5], &fakes[6], &fakes[7]};
        context = MakeGolemContextForTesting(objects);
    }
    void TearDown() override { DestroyGolemContextForTesting(context); }
    A CallEntry(int e, A base = 11) {
        auto f = reinterpret_cast<Entry10>(context->table.entry[e]);
        return f(base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8, base + 9);
    }

    Fake fakes[8] = {MakeFake<0>(), MakeFake<1>(), MakeFake<2>(), MakeFake<3>(),
                     MakeFake<4>(), MakeFake<5>(), MakeFake<6>(), MakeFake<7>()};
    GolemContext* context = nullptr;
};

TEST_F(LegacyTable, EveryForwardingEntryReachesItsSlotWithTheArgumentsInOrder) {
    EXPECT_EQ(context->table.version, 13);
    EXPECT_EQ(context->table.revision, 6);
    EXPECT_EQ(offsetof(IwxHostTable, entry), 8u) << "the two header words padded to 8 bytes";
    GolemContextScope scope(context);
    int forwarding = 0;
    for (const Range& r : kMap)
        for (int e = r.first; e <= r.last; ++e, ++forwarding) {
            const int slot = r.slot + (e - r.first);
            gCalls.clear();
            const A answer = CallEntry(e, 100 * e);
            ASSERT_EQ(gCalls.size(), 1u) << "entry " << e;
            const Call& c = gCalls[0];
            EXPECT_EQ(c.iface, r.iface) << "entry " << e;
            EXPECT_EQ(c.slot, slot) << "entry " << e;
            EXPECT_EQ(c.self, &fakes[r.iface]) << "entry " << e;
            EXPECT_EQ(c.a0, 100 * e) << "entry " << e;
            EXPECT_EQ(c.a1, 100 * e + 1) << "entry " << e;
            EXPECT_EQ(c.a2, 100 * e + 2) << "entry " << e;
            const uint8_t kind = KindOf(r.iface, slot) & 3;
            if ((KindOf(r.iface, slot) & 4) == 0) {
                EXPECT_EQ(c.a9, 100 * e + 9) << "entry " << e << ": ten arguments passed on";
            }
            const A raw = -A(1000 * r.iface + slot);
            const A expected = kind == 0 ? 0 : kind == 1 ? A(int32_t(raw)) : kind == 2 ? A(uint32_t(raw)) : raw;
            EXPECT_EQ(answer, expected) << "entry " << e << " of kind " << int(kind);
        }
    // With the bridge's own 17 entries and the 3 adapting ones, every entry.
    EXPECT_EQ(forwarding + 17 + 3, IWX_TABLE_ENTRIES);
}

// The progress entries run in reverse slot order (a spot check of the map
// above, named as users meet it).
TEST_F(LegacyTable, TheProgressEntriesRunInReverseSlotOrder) {
    GolemContextScope scope(context);
    for (auto [entry, slot] : {std::pair{200, 7}, {201, 6}, {202, 5}}) {
        gCalls.clear();
        CallEntry(entry);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].iface, kGolemProgress);
        EXPECT_EQ(gCalls[0].slot, slot) << "entry " << entry;
    }
}

// The adapting entries hand the slot a record and four (or one) adapters
// that call the library's functions with its reference value.
TEST_F(LegacyTable, CallbackEntriesAdaptTheLibrarysFunctions) {
    GolemContextScope scope(context);
    for (auto [entry, slot] : {std::pair{96, 81}, {132, 117}}) {
        gCalls.clear();
        std::memset(gSeen, 0, sizeof gSeen);
        using Entry7 = A (*)(A, A, A, A, A, A, A);
        reinterpret_cast<Entry7>(context->table.entry[entry])(1, 2, 5, reinterpret_cast<A>(&F1), reinterpret_cast<A>(&F2),
                                                              reinterpret_cast<A>(&F3), reinterpret_cast<A>(&F4));
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].slot, slot);
        EXPECT_EQ(gCalls[0].a0, 1);
        EXPECT_EQ(gCalls[0].a1, 2);
        // The slot called its four adapters with the record it was handed:
        // each reached the library's function with its reference value.
        EXPECT_EQ(gAdapted[0], 75);
        EXPECT_EQ(gAdapted[1], 85);
        EXPECT_EQ(gAdapted[2], 11);
        EXPECT_EQ(gAdapted[3], 5);
        EXPECT_EQ(gSeen[3], 5);
    }
    // Entry 385: one adapter after the first argument, then the record.
    gCalls.clear();
    using Entry3 = A (*)(A, A, A);
    reinterpret_cast<Entry3>(context->table.entry[385])(9, reinterpret_cast<A>(&F5), 6);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].slot, 242);
    EXPECT_EQ(gCalls[0].a0, 9);
    EXPECT_EQ(gAdapted[4], 1 + 2 + 3 + 4 + 6);
}

TEST_F(LegacyTable, EntriesALibraryOverwroteAreGivenBack) {
    const IwxEntry kept = context->table.entry[IWX_NO_OPERATION];
    context->table.entry[IWX_NO_OPERATION] = nullptr;
    context->table.entry[200] = nullptr;
    {
        GolemContextScope scope(context);
        EXPECT_EQ(context->table.entry[IWX_NO_OPERATION], kept);
        EXPECT_NE(context->table.entry[200], nullptr);
        EXPECT_EQ(CurrentGolemContext(), context);
    }
    EXPECT_EQ(CurrentGolemContext(), nullptr) << "the previous context comes back";
}

TEST_F(LegacyTable, ItemEntriesWithoutARegistryAnswerNothing) {
    GolemContextScope scope(context);
    // Kinds 36 (monitor and tool together) and kinds 0 register nothing.
    EXPECT_EQ(GolemRegisterItems(36, 1, 0), 0);
    EXPECT_EQ(GolemRegisterItems(0, 1, 0), 0);
    int32_t kinds = -1;
    EXPECT_EQ(GolemNthItem(0, reinterpret_cast<A>(&kinds)), 0);
    EXPECT_EQ(kinds, 0);
    EXPECT_EQ(GolemSendItemMessage(0, 4, 0), 0);
}

// --- The bridge over a real session

std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

std::string gCache;

class LegacyBridge : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        root = fs::temp_directory_path() / ("iw_legacy_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        gCache = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return gCache; };
        SetModletShellHooks(hooks);
        SetEnableListPathForTesting((root / "enable").native());
        SetModletFolderForTesting((root / "plugins").native());
        SetShiftHeldForTesting(0);
        ResetModletHostForTesting();
        ::setenv("IW_LEGACY_MARKER", (root / "marker").c_str(), 1);
        for (const char* name : {"legacy_items.iwx", "legacy_caps.IWX", "legacy_refuse.iwx", "legacy_debugger.iwx"})
            fs::copy_file(fs::path(PluginDir()) / name, root / "plugins" / name);
        // Not a library at all: skipped, the walk goes on.
        std::ofstream(root / "plugins" / "broken.iwx") << "not a shared object";
    }
    void TearDown() override {
        ResetModletHostForTesting();
        SetModletShellHooks({});
        SetEnableListPathForTesting("");
        SetModletFolderForTesting("");
        SetShiftHeldForTesting(-1);
        ::unsetenv("IW_LEGACY_MARKER");
        fs::remove_all(root);
    }
    std::vector<std::string> Marker() {
        std::ifstream in(root / "marker");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Has(const std::string& line) {
        const auto lines = Marker();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    fs::path root;
};

struct Found {
    IPexDictionary* entry = nullptr;
    std::vector<IPexDictionary*> all;
    int withoutKind = 0;
};
PexResult Look(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* user) {
    auto* f = static_cast<Found*>(user);
    f->all.push_back(entry);
    int32_t kind = -1;
    if (entry->vtbl->Get(entry, PEX_TYPE_INT32, &kind, sizeof kind, "_rt_GolemProcType") != 0)
        ++f->withoutKind;
    char name[260] = {};
    if (iid && *iid == PexIID_IPexIwMenuItem &&
        entry->vtbl->Get(entry, PEX_TYPE_STRING, name, sizeof name, "IPex_Item_Name") == 0 &&
        std::string(name) == "Legacy Command")
        f->entry = entry;
    return 0;
}
PexResult LookButton(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* user) {
    if (iid && *iid == PexIID_IPexIwButtonItem && GolemGetProcType(entry) == IWX_KIND_BUTTON)
        *static_cast<IPexDictionary**>(user) = entry;
    return 0;
}

TEST_F(LegacyBridge, LibrariesLoadRegisterItemsAndAreInterrogatedAndTerminated) {
    StartModletHost(kModletStartFull);
    ASSERT_NE(GetModletSession(), nullptr);
    // Every library that loads is initialised with the table's header words.
    for (const char* name : {"legacy_items", "legacy_caps", "legacy_refuse", "legacy_debugger"})
        EXPECT_TRUE(Has(std::string(name) + " init 1306")) << name;
    EXPECT_TRUE(Has("legacy_items kinds36 0")) << "monitor and tool together register nothing";
    EXPECT_TRUE(Has("legacy_items kinds3 1"));
    EXPECT_TRUE(Has("legacy_items kinds4 1"));
    // Interrogation: the items library, the one named in capitals; never the
    // one that refused nor the one with the debugging hook.
    EXPECT_TRUE(Has("legacy_items interrogate"));
    EXPECT_TRUE(Has("legacy_caps interrogate"));
    EXPECT_FALSE(Has("legacy_refuse interrogate"));
    EXPECT_FALSE(Has("legacy_debugger interrogate"));
    EXPECT_TRUE(Has("legacy_items restored 1")) << "the entry the library overwrote was given back";
    for (const char* own : {"entrypoint", "nth", "private", "module"})
        EXPECT_TRUE(Has(std::string("legacy_items ") + own + " 1")) << own;
    EXPECT_TRUE(Has("legacy_items send4 0")) << "a menu text asked of a tool";
    EXPECT_TRUE(Has("legacy_items untouched 1"));
    EXPECT_TRUE(Has("legacy_items send15 1"));
    EXPECT_TRUE(Has("legacy_items toolname 255")) << "a name without its terminator ends inside the buffer"
                                                  << ::testing::PrintToString(Marker());
    EXPECT_TRUE(Has("legacy_items zerokinds 0"));
    EXPECT_TRUE(Has("legacy_items tools 1"));

    // After interrogation every entry of the run carries its kind, those of
    // the built-in classes too.
    IPexCache* cache = PexGetCache(GetModletSession());
    ASSERT_NE(cache, nullptr);
    Found found;
    cache->vtbl->EnumerateRegistryEntries(cache, Look, &found);
    EXPECT_GT(found.all.size(), 5u);
    EXPECT_EQ(found.withoutKind, 0);
    ASSERT_NE(found.entry, nullptr) << "the menu command's entry, named by message 4";
    char category[260] = {};
    ASSERT_EQ(found.entry->vtbl->Get(found.entry, PEX_TYPE_STRING, category, sizeof category, "IPex_Item_Category"),
              0);
    EXPECT_STREQ(category, "Legacy Sample");

    // The menu command runs the library's procedure with its reference value.
    void* made = nullptr;
    ASSERT_EQ(cache->vtbl->CreateFromEntry(cache, found.entry, &PexIID_IPexIwMenuItem, &made), 0);
    auto* menu = static_cast<IPexIwMenuItem*>(made);
    EXPECT_EQ(menu->vtbl->Invoke(menu, 0), 0);
    menu->vtbl->Release(menu);
    EXPECT_TRUE(Has("legacy_items menu 77"));

    // A button whose icon message answers 0: the value cleared, 0x80040002.
    IPexDictionary* button = nullptr;
    cache->vtbl->EnumerateRegistryEntries(cache, LookButton, &button);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(cache->vtbl->CreateFromEntry(cache, button, &PexIID_IPexIwButtonItem, &made), 0);
    auto* item = static_cast<IPexIwButtonItem*>(made);
    uint32_t icon = 1234;
    EXPECT_EQ(item->vtbl->GetButtonIcon(item, &icon), PEX_E_OUTOFMEMORY);
    EXPECT_EQ(icon, 0u);
    item->vtbl->Release(item);
    cache->vtbl->Release(cache);

    // The stop terminates every library that loaded, the debugging one too.
    StopModletHost(true);
    EXPECT_TRUE(Has("legacy_items terminate"));
    EXPECT_TRUE(Has("legacy_caps terminate"));
    EXPECT_TRUE(Has("legacy_debugger terminate"));
    EXPECT_FALSE(Has("legacy_refuse terminate"));
}

}  // namespace
}  // namespace iw::legacy_bridge_test
