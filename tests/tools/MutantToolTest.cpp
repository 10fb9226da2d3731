// The plug-in tool: the C test plug-in (sample_tool, built against the SDK
// headers alone) loaded by the component host and driven through the host's
// tool as the view drives tools; the tracking record, the feedback path in
// the view's environment, the item's flags, its cursor and the callback's
// tool slots.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/ModletTools.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MCursor.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/MutantTool.h"

namespace iw::tooltest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> gSink;
struct SinkObj {
    const IPexMutantDebuggerVtbl* vtbl;
};
PexResult SinkQuery(::IPexMutantDebugger*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t SinkRef(::IPexMutantDebugger*) {
    return 1;
}
void SinkPrint(::IPexMutantDebugger*, const char* text) {
    gSink.emplace_back(text);
}
const IPexMutantDebuggerVtbl kSinkVtbl = {SinkQuery, SinkRef, SinkRef, SinkPrint};
SinkObj gSinkObj{&kSinkVtbl};

bool Said(const std::string& text) {
    for (const std::string& s : gSink)
        if (s == text)
            return true;
    return false;
}

std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

// The feedback a tool draws, step by step, in whole points.
class RecordingEnv : public DrawEnvZero {
public:
    std::vector<std::string> log;
    void MoveTo(FixedPoint p) override { log.push_back(Step("M", p)); }
    void LineTo(FixedPoint p) override { log.push_back(Step("L", p)); }
    void StrokePath() override { log.push_back("stroke"); }

private:
    static std::string Step(const char* what, FixedPoint p) {
        return std::string(what) + " " + std::to_string(int(D(p.x))) + " " + std::to_string(int(D(p.y)));
    }
};

class MutantToolTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        board = NewBlackBoard();
        for (const char* key : {"ActiveTool", "SelectedTool"})
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(board.get());
        root = fs::temp_directory_path() / ("iw_mutanttool_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        fs::copy_file(fs::path(PluginDir()) / "sample_tool.m32", root / "plugins" / "sample_tool.m32");
        marker = root / "marker";
        ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
        ::unsetenv("IW_SAMPLE_TOOL_FLAGS");
        cachePath() = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return cachePath(); };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        PrepareModletHost();
        StartModletHost(kModletStartFull);
        gSink.clear();
        SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
        CComponent* c = GetComponentRegistry().FindByName("Sample Box Tool");
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->present);
        entry = reinterpret_cast<::IPexDictionary*>(c->entry);
        ASSERT_TRUE(IsModletToolEntry(entry));
    }
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        board->Set(MNameIntern("ActiveTool"), nullptr);
        board->Set(MNameIntern("SelectedTool"), nullptr);
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        ::unsetenv("IW_SAMPLE_MARKER");
        ::unsetenv("IW_SAMPLE_TOOL_FLAGS");
        SetAppBoard(nullptr);
        board.reset();
        ToolTest::TearDown();
        fs::remove_all(root);
    }
    static std::string& cachePath() {
        static std::string path;
        return path;
    }
    std::vector<std::string> Marker() const {
        std::vector<std::string> lines;
        std::ifstream in(marker);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearMarker() const { fs::remove(marker); }
    int32_t Elements() const { return doc->GetDefaultLayer()->GetCount(); }

    OPtr<BlackBoard> board;
    fs::path root, marker;
    ::IPexDictionary* entry = nullptr;
};

// A drag with the plug-in tool: the item sees every step in the record and
// its release inserts the box as one command, which one Undo takes away.
TEST_F(MutantToolTest, ADragReachesTheItemAndItsBoxIsOneUndoStep) {
    OPtr<MutantTool> tool(NewMutantTool(entry));
    const int32_t before = Elements();
    const int32_t commands = doc->GetCommandStack()->Count();
    Drag(tool.get(), {{F(100), F(100)}, {F(150), F(130)}, {F(200), F(160)}});
    EXPECT_EQ(Marker(), (std::vector<std::string>{"begin 100 100", "move 150 130", "move 200 160", "end 200 160 1"}));
    ASSERT_EQ(Elements(), before + 1);
    auto* box = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(before));
    ASSERT_NE(box, nullptr);
    FixedRect bounds{};
    box->GetBBox(0, &bounds);
    EXPECT_NEAR(D(bounds.x0), 100, 1.5);
    EXPECT_NEAR(D(bounds.y0), 100, 1.5);
    EXPECT_NEAR(D(bounds.x1), 200, 1.5);
    EXPECT_NEAR(D(bounds.y1), 160, 1.5);
    EXPECT_EQ(doc->GetCommandStack()->Count(), commands + 1);
    EXPECT_FALSE(tool->IsTracking());
    EXPECT_EQ(GetTrackingEnv(), nullptr);
    doc->UndoCommand();
    EXPECT_EQ(Elements(), before);
}

// The toolbar asks the item for its icon, which the plug-in loads through
// the host's drawing port.
TEST_F(MutantToolTest, TheToolsIconComesThroughTheHostsDrawingPort) {
    CComponent* c = GetComponentRegistry().FindByName("Sample Box Tool");
    ASSERT_NE(c, nullptr);
    const plat::Bitmap icon = FetchComponentIcon(*c);
    EXPECT_FALSE(icon.empty());
    EXPECT_EQ(Marker(), (std::vector<std::string>{"icon"}));
}

// The options reach the item through the entry's live tool only.
TEST_F(MutantToolTest, OptionsGoToTheItemOfTheLiveTool) {
    EXPECT_FALSE(ShowModletToolOptions(entry)) << "no tool yet";
    OPtr<MutantTool> tool(NewMutantTool(entry));
    EXPECT_TRUE(ShowModletToolOptions(entry));
    EXPECT_EQ(Marker(), (std::vector<std::string>{"options"}));
    int32_t madeUp[16] = {};
    EXPECT_FALSE(ShowModletToolOptions(reinterpret_cast<::IPexDictionary*>(madeUp)));
    tool.reset();
    EXPECT_FALSE(ShowModletToolOptions(entry)) << "the tool is gone";
}

// The same drag through the view's pointer dispatch, as the window sends
// it: the item sees the press, the motions and the release, and draws its
// feedback while the view shows the track.
TEST_F(MutantToolTest, TheViewDrivesThePluginTool) {
    OPtr<MutantTool> tool(NewMutantTool(entry));
    const int32_t before = Elements();
    ViewDrag(tool.get(), {{F(100), F(100)}, {F(140), F(120)}, {F(180), F(150)}});
    const std::vector<std::string> lines = Marker();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "begin 100 100");
    EXPECT_EQ(lines.back(), "end 180 150 1");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "move 140 120"), lines.end());
    EXPECT_EQ(Elements(), before + 1);
    EXPECT_EQ(GetTrackingEnv(), nullptr);
}

// The record's fields as the item receives them: the start, the current and
// the previous point, the modifier word, -1 as key and 0 as result.
TEST_F(MutantToolTest, TheRecordCarriesTheThreePointsAndTheModifiers) {
    OPtr<MutantTool> tool(NewMutantTool(entry));
    app->keyWord = 0;
    tool->TrackBegin(F(10), F(20), doc.get(), 1, view.get());
    tool->TrackMove(F(30), F(40), doc.get());
    tool->TrackMove(F(50), F(60), doc.get());
    const PexTrackRecord r = tool->MakeRecord();
    EXPECT_EQ((std::vector<int32_t>{r.startX, r.startY, r.currentX, r.currentY, r.previousX, r.previousY}),
              (std::vector<int32_t>{F(10), F(20), F(50), F(60), F(30), F(40)}));
    EXPECT_EQ(r.modifiers, tool->GetModifiers());
    EXPECT_EQ(r.key, -1);
    EXPECT_EQ(r.result, 0);
    tool->TrackMoveWithPressure(F(51), F(61), 700, doc.get());
    EXPECT_EQ(tool->MakeRecord().pressure, 700);
    tool->TrackEnd(doc.get(), view.get());
}

// The item's feedback lands in the view's environment, which is the
// tracking environment only while the item draws.
TEST_F(MutantToolTest, TheItemsFeedbackIsDrawnInTheViewsEnvironment) {
    OPtr<MutantTool> tool(NewMutantTool(entry));
    EXPECT_TRUE(tool->DrawsFeedback());
    tool->TrackBegin(F(100), F(100), doc.get(), 1, view.get());
    tool->TrackMove(F(200), F(160), doc.get());
    OPtr<RecordingEnv> env(new RecordingEnv());
    tool->DrawFeedback(view.get(), env.get());
    EXPECT_EQ(env->log, (std::vector<std::string>{"M 100 100", "L 200 100", "L 200 160", "L 100 160", "stroke"}));
    EXPECT_EQ(GetTrackingEnv(), nullptr);
    tool->TrackEnd(doc.get(), view.get());
    EXPECT_FALSE(Said("TKEndTrack() expected after TKBeginTrack()."));
}

// The flags the item answers decide keys, snapping, pressure and scrolling.
TEST_F(MutantToolTest, TheItemsFlagsDecideKeysSnappingPressureAndScrolling) {
    // A corner to snap to (the document's point snapping, within three
    // pixels of the view).
    OPtr<Path> rect(NewRectPath(FixedRect{F(100), F(100), F(160), F(140)}));
    doc->InsertElement(rect.get(), doc->GetDefaultLayer(), 0x7FFF);
    doc->SetCurrent("SnapToPoints", MStringFromBool(true));
    doc->SetValue("ActiveView", view.get());
    struct Case {
        const char* flags;
        bool keyTaken, keySeen, pressure;
        int16_t scroll;
        const char* begin;
    } cases[] = {
        {"11", true, true, false, kAutoScrollOutside, "begin 100 100"},
        {"0", false, false, false, kAutoScrollNone, "begin 101 101"},
        {"4", false, false, true, kAutoScrollNone, "begin 101 101"},
        {"10", true, true, false, kAutoScrollNone, "begin 100 100"},
    };
    for (const Case& c : cases) {
        ::setenv("IW_SAMPLE_TOOL_FLAGS", c.flags, 1);
        ClearMarker();
        OPtr<MutantTool> tool(NewMutantTool(entry));
        EXPECT_EQ(tool->WantsPressure(), c.pressure) << c.flags;
        EXPECT_EQ(tool->AutoScrollMode(), c.scroll) << c.flags;
        tool->TrackBegin(F(101.5), F(101.5), doc.get(), 1, view.get());
        EXPECT_EQ(tool->KeyHook('K', doc.get()), c.keyTaken) << c.flags;
        EXPECT_FALSE(tool->KeyHook('J', doc.get())) << "a key the item leaves";
        tool->TrackEnd(doc.get(), view.get());
        const std::vector<std::string> lines = Marker();
        ASSERT_FALSE(lines.empty()) << c.flags;
        EXPECT_EQ(lines.front(), c.begin) << c.flags;
        const bool seen = std::find(lines.begin(), lines.end(), "key 75") != lines.end();
        EXPECT_EQ(seen, c.keySeen) << c.flags;
    }
    doc->SetValue("ActiveView", nullptr);
}

// The cursor the plug-in sets goes to the live tool and stays in the entry
// for later tools; a tool gone leaves the entry without a live tool.
TEST_F(MutantToolTest, ThePluginsCursorStaysWithTheEntry) {
    OPtr<MutantTool> first(NewMutantTool(entry));
    OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
    ASSERT_NE(cross.get(), nullptr);
    EXPECT_EQ(first->GetDefaultCursor()->GetHandle(), cross->GetHandle()) << "the cross until the plug-in sets one";
    first->TrackBegin(F(1), F(1), doc.get(), 1, view.get());
    Object* pencil = LoadModletCursor(nullptr, "pencil");
    ASSERT_NE(pencil, nullptr);
    EXPECT_EQ(first->GetDefaultCursor(), pencil) << "the live tool takes the plug-in's cursor at once";
    first->TrackEnd(doc.get(), view.get());
    OPtr<MutantTool> second(NewMutantTool(entry));
    EXPECT_EQ(second->GetDefaultCursor(), pencil);
    // The newest tool is the entry's live one: a cursor set now reaches it
    // and not the first.
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    Object* hand = LoadModletCursor(nullptr, "hand");
    ASSERT_NE(hand, nullptr);
    cb->vtbl->IWIToolSetCursor(cb, entry, hand);
    EXPECT_EQ(second->GetDefaultCursor(), hand);
    EXPECT_EQ(first->GetDefaultCursor(), pencil);
    second.reset();
    cb->vtbl->IWIToolSetCursor(cb, entry, LoadModletCursor(nullptr, "arrow"));
    OPtr<MutantTool> third(NewMutantTool(entry));
    EXPECT_EQ(third->GetDefaultCursor(), LoadModletCursor(nullptr, "arrow"));
}

// A plug-in's own cursor comes from the resources beside its library, one
// object per library and name, and is taken as a cursor of the entry.
TEST_F(MutantToolTest, APluginsOwnCursorComesFromItsResources) {
    void* handle = ::dlopen((fs::path(PluginDir()) / "dialog_sample" / "dialog_sample.m32").c_str(),
                            RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    void* module = ::dlsym(handle, "DllGetClassObject");
    ASSERT_NE(module, nullptr);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* own = cb->vtbl->IWILoadCursor(cb, module, "SampleBox");
    auto* box = ObjectCast<MCursor>(static_cast<Object*>(own));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetHandle(), plat::CursorId(0));
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, module, "SAMPLEBOX"), own) << "one object per library and name";
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, nullptr, "samplebox"), nullptr) << "the program has no such cursor";
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, module, "pencil"), nullptr) << "the plug-in has no pencil of its own";
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, module, ""), nullptr);

    OPtr<MutantTool> tool(NewMutantTool(entry));
    cb->vtbl->IWIToolSetCursor(cb, entry, own);
    EXPECT_EQ(tool->GetDefaultCursor(), own) << "accepted as a cursor the host handed out";
    tool.reset();
    ::dlclose(handle);
}

// With a resources folder beside its library the sample tool draws with its
// own cursor and shows its own icon instead of the host's.
TEST_F(MutantToolTest, TheSampleToolTakesItsOwnCursorWhenItShipsOne) {
    fs::copy(fs::path(PluginDir()) / "dialog_sample" / "resources", root / "plugins" / "resources",
             fs::copy_options::recursive);
    void* handle = ::dlopen((root / "plugins" / "sample_tool.m32").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the running component system holds the library";
    void* module = ::dlsym(handle, "DllGetClassObject");
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    void* box = cb->vtbl->IWILoadCursor(cb, module, "SAMPLEBOX");
    ASSERT_NE(box, nullptr);
    OPtr<MutantTool> tool(NewMutantTool(entry));
    tool->TrackBegin(F(1), F(1), doc.get(), 1, view.get());
    EXPECT_EQ(tool->GetDefaultCursor(), box);
    EXPECT_NE(tool->GetDefaultCursor(), LoadModletCursor(nullptr, "pencil"));
    tool->TrackEnd(doc.get(), view.get());
    ::dlclose(handle);
}

// The tracking snap slot constrains a point to the anchor's horizontal or
// vertical as the host's tools do; missing points leave the answer alone.
TEST_F(MutantToolTest, TheTrackingSnapSlotConstrainsToTheAnchor) {
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    const PexFixedPoint anchor{F(100), F(100)};
    struct {
        PexFixedPoint in, out;
    } cases[] = {
        {{F(160), F(103)}, {F(160), F(100)}},
        {{F(97), F(40)}, {F(100), F(40)}},
        {{F(100), F(100)}, {F(100), F(100)}},
    };
    for (const auto& c : cases) {
        PexFixedPoint out{-1, -1};
        cb->vtbl->IWITrackDrawRect(cb, &anchor, &c.in, &out);
        EXPECT_EQ(out.x, c.out.x) << D(c.in.x) << "," << D(c.in.y);
        EXPECT_EQ(out.y, c.out.y) << D(c.in.x) << "," << D(c.in.y);
    }
    PexFixedPoint untouched{7, 7};
    cb->vtbl->IWITrackDrawRect(cb, nullptr, &anchor, &untouched);
    EXPECT_EQ(untouched.x, 7);
}

// The callback's tool slots take only what the host handed out, and a tool
// of a stopped component system does nothing.
TEST_F(MutantToolTest, TheCallbacksToolSlotsCheckWhatPluginsHandIn) {
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    int32_t madeUp[16] = {};
    cb->vtbl->IWISetActiveTool(cb, reinterpret_cast<::IPexDictionary*>(madeUp));
    EXPECT_EQ(board->Lookup(MNameIntern("SelectedTool")), nullptr);
    EXPECT_TRUE(Said("IWISetActiveTool: not a tool entry\n"));
    cb->vtbl->IWIToolSetCursor(cb, entry, madeUp);
    EXPECT_TRUE(Said("IWIToolSetCursor: not a cursor of IWILoadCursor\n"));
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, madeUp, "pencil"), nullptr);
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, nullptr, "no such cursor"), nullptr);
    EXPECT_EQ(cb->vtbl->IWILoadCursor(cb, nullptr, "pencil"), cb->vtbl->IWILoadCursor(cb, nullptr, "PENCIL"))
        << "one object per cursor";

    cb->vtbl->IWISetActiveTool(cb, entry);
    auto* selected = ObjectCast<MutantTool>(board->Lookup(MNameIntern("SelectedTool")));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetEntry(), entry);
    EXPECT_EQ(cb->vtbl->IWIGetActiveModletTool(cb), nullptr) << "selected is not yet active";
    board->Set(MNameIntern("ActiveTool"), selected);
    EXPECT_EQ(cb->vtbl->IWIGetActiveModletTool(cb), entry);
    EXPECT_EQ(IWIGetActiveModletTool(), reinterpret_cast<uintptr_t>(entry)) << "the toolbars see it too";

    // A stop takes the entry away: the tool's steps raise, its flags are 0.
    OPtr<MutantTool> left(selected);
    StopModletHost(false);
    EXPECT_EQ(left->ItemFlags(), 0u);
    EXPECT_THROW(left->TrackBegin(F(1), F(1), doc.get(), 1, view.get()), ExceptionRec);
    EXPECT_FALSE(left->IsTracking());
    EXPECT_EQ(cb ? IWIGetActiveModletTool() : 0u, 0u);
    StartModletHost(kModletStartFull);
}

}  // namespace
}  // namespace iw::tooltest
