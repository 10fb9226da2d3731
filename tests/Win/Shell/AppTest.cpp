// The framework application: module start-up, the frame and its client,
// command routing, the active window and panel, the frame procedure; the
// command line and the hand-over line.
#include "tests/support/FrameworkSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <chrono>
#include <cstdlib>

#include "Win/Shell/CommandLine.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "Core/Resources/LanguageStrings.h"

namespace fwtest {
namespace {

using plat::Ev;

// Registration is read back through classInfo, so the test sees what start-up really registered.
// The two classes differ on purpose: the frame has the arrow cursor and the workspace background,
// while the document class has its own device context, no cursor of its own and a white brush.
TEST_F(FrameworkTest, StartUpRegistersTheClassesAndTheFrameHasItsClient) {
    plat::WindowClass frameClass, docClass;
    ASSERT_TRUE(plat::classInfo(iw::kFrameWindowClass, frameClass));
    ASSERT_TRUE(plat::classInfo(iw::kDocumentWindowClass, docClass));
    EXPECT_EQ(frameClass.style, plat::CS_DBLCLKS);
    EXPECT_EQ(frameClass.cursor, plat::IDC_ARROW);
    // As in Win32, a system colour index is stored as a background plus one, so that index 0 can't
    // be mistaken for no background.
    EXPECT_EQ(frameClass.background, plat::COLOR_APPWORKSPACE + 1);
    EXPECT_EQ(docClass.style, plat::CS_OWNDC | plat::CS_DBLCLKS);
    EXPECT_EQ(docClass.cursor, 0u);
    EXPECT_EQ(docClass.backgroundBrush.color, plat::rgb(255, 255, 255));
    // No port frame may be left open once start-up is over; a depth above 0 would mean a push
    // without its pop.
    EXPECT_EQ(iw::PortFrameDepth(), 0);
    ASSERT_NE(iw::GetWindowList(), nullptr);
    EXPECT_EQ(iw::GetWindowList()->GetElemClass(), iw::classid::kMWindow);

    // The frame: hidden, at (0, 0), its client window a child with id 3244.
    EXPECT_FALSE(plat::isVisible(frame));
    EXPECT_EQ(plat::windowRect(frame).left, 0);
    EXPECT_EQ(plat::windowRect(frame).top, 0);
    EXPECT_EQ(plat::parent(client), frame);
    EXPECT_EQ(plat::child(frame, iw::kMDIClientId), client);
    EXPECT_TRUE(plat::mdi::isClient(client));
    EXPECT_EQ(iw::GetFrameAide(), app) << "the aide came with the frame's creation";
    EXPECT_EQ(plat::text(frame), "Corvane Inkwright 10");
}

// Start-up can fail at different points. The code tells the cause, -30200 for the taken class name
// and -108 for the missing resource, while the context 0xC80001 is the same for both because it
// names the start-up itself.
TEST(StartUpModulesTest, FailuresCarryTheirCodeAndTheStartUpContext) {
    ASSERT_TRUE(plat::init(0, nullptr));
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    // A class of that name exists already.
    plat::WindowClass taken;
    taken.name = iw::kFrameWindowClass;
    plat::registerClass(taken);
    // FAIL() sits behind the call, so a start-up that raises nothing fails the test there; an
    // exception jumps past it into the checks.
    try {
        iw::StartUpModules();
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -30200);
        EXPECT_EQ(e.context(), 0xC80001);
    }
    // The taken class name has to go before the second attempt, or start-up would stop at -30200
    // again and never come to the accelerator table.
    plat::testing::resetWindows();
    // A language library without "accel".
    iw::SetLanguageModule(std::make_unique<plat::Module>());
    try {
        iw::StartUpModules();
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
        EXPECT_EQ(e.context(), 0xC80001);
    }
    // The empty module is global state; it is taken out again so that a later start-up in this
    // process does not look for its resources there.
    iw::SetLanguageModule(nullptr);
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

// The libraries are loaded before StartUpModules because the icon is fixed when the classes are
// registered. The test then follows the icon handle from the class to its theme name and on to its
// pixels.
TEST(StartUpModulesTest, TheFrameAndDocumentClassesCarryTheProgramsIcons) {
    ASSERT_TRUE(plat::init(0, nullptr));
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    ASSERT_NO_THROW(iw::LoadLanguageLibraries());
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    plat::WindowClass frameClass, docClass;
    ASSERT_TRUE(plat::classInfo(iw::kFrameWindowClass, frameClass));
    ASSERT_TRUE(plat::classInfo(iw::kDocumentWindowClass, docClass));
    // The program's own icon (resources/icons/inkwright.svg) on both, 48
    // pixels: the sheet's white inside its dark frame, the blue curve,
    // transparent outside the rounded sheet.
    EXPECT_EQ(plat::themeIconName(frameClass.icon), "inkwright");
    EXPECT_EQ(docClass.icon, frameClass.icon);
    plat::Bitmap appIcon = plat::iconImage(frameClass.icon);
    ASSERT_EQ(appIcon.width(), 48);
    // Packs four bytes in memory order B, G, R, A into 0xAARRGGBB: FC FC FC FF becomes 0xFFFCFCFC.
    // Each byte is widened to uint32_t before its shift, since a byte of 0x80 or more shifted by
    // 24 as an int would run into the sign bit.
    auto argb = [](const plat::Bitmap& b, int x, int y) {
        const uint8_t* p = b.row(y) + x * 4;  // B, G, R, A
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(argb(appIcon, 24, 40), 0xFFFCFCFCu) << "the sheet";
    // The mask drops the alpha byte, so this check is about colour alone; the next one shifts the
    // colour away and looks at alpha alone.
    EXPECT_EQ(argb(appIcon, 24, 4) & 0xFFFFFFu, 0x232629u) << "the sheet's frame";
    EXPECT_EQ(argb(appIcon, 1, 1) >> 24, 0u) << "outside the sheet the icon is transparent";
    iw::FreeLanguageLibraries();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

// A command target that says yes to one item id and counts how often it is asked. The count is
// what lets a test tell "asked and refused" from "not asked". With the initial -1 it refuses
// ordinary ids until a test sets handles.
class Handler : public iw::MRespond {
public:
    int32_t handles = -1;
    int asked = 0;
    bool AcceptsTarget() override { return true; }
    bool ObeyCommand(int32_t itemId, iw::Object*, bool, int32_t) override {
        ++asked;
        return itemId == handles;
    }
};

// Counts the activation hooks of a window. Activate and Select still call MWindow, so the window
// really becomes active; the two deactivation hooks count and do nothing else.
class HookWindow : public iw::MWindow {
public:
    int activated = 0, deactivated = 0, selected = 0, panelOff = 0;
    void Activate() override {
        ++activated;
        MWindow::Activate();
    }
    void Select() override {
        ++selected;
        MWindow::Select();
    }
    void WindowDeactivated() override { ++deactivated; }
    void PanelDeactivated() override { ++panelOff; }
};

// A modal object that records its hooks and what the loop did meanwhile.
class ModalObject : public iw::MRespond {
public:
    std::vector<std::string> calls;
    plat::WindowId window = 0;
    // The event is posted, not sent: it waits in the queue until the modal loop fetches it. A sent
    // event would run the window procedure right here, and "loop" would be recorded before the run
    // had started.
    void BeginModalRun(iw::Word depth) override {
        calls.push_back("begin " + std::to_string(depth));
        // The window ends the run with a result once the loop reaches it.
        plat::post(window, Ev::User, 1, 0, 0);
    }
    bool EndModalRun() override {
        calls.push_back("end");
        return true;
    }
};

// RunModal is expected to call BeginModalRun, run the loop, then ask EndModalRun, and to return
// the value given to EndModal. The order is read from one list that the object and the window
// procedure both write to.
TEST_F(FrameworkTest, RunModalTellsTheObjectItsRunBeginsAndAsksForItsEnd) {
    auto* modal = new ModalObject();
    modal->Init(iw::MRespond::kClassId);
    plat::WindowClass cls;
    cls.name = "ModalRunTest";
    cls.proc = [&](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::User) {
            modal->calls.push_back("loop");
            // EndModal supplies the result 0x1234 that RunModal returns, and the posted quit stops
            // the loop that is fetching events.
            app->EndModal(0x1234);
            plat::postQuit(0);
        }
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(cls));
    plat::CreateSpec spec;
    spec.cls = "ModalRunTest";
    spec.style = plat::WS_POPUP;
    modal->window = plat::create(spec);
    ASSERT_NE(modal->window, 0u);
    EXPECT_EQ(app->RunModal(modal), 0x1234);
    EXPECT_EQ(modal->calls, (std::vector<std::string>{"begin 0", "loop", "end"}));
    // Any other object runs the loop without hooks.
    iw::Object plain;
    // A plain object has no BeginModalRun to post the ending event, so the test queues it before
    // the run; without it nothing here would end the loop.
    plat::post(modal->window, Ev::User, 1, 0, 0);
    EXPECT_EQ(app->RunModal(&plain), 0x1234);
    // Three entries from the first run plus one "loop" make 4. A hook called for the plain
    // object's run would show up as a fifth.
    EXPECT_EQ(modal->calls.size(), 4u) << "only the loop ran again";
    modal->Delete();
}

// The window is both the active window and the active panel, so a refused command could reach the
// same target twice. The counter in the handler shows that it does not: 700 is asked once and
// taken, 701 is asked once and refused.
TEST_F(FrameworkTest, CommandsGoToTheWindowThenThePanelOnceThenTheAide) {
    auto* w = new HookWindow();
    w->InitWindow(iw::MWindow::kClassId, nullptr);
    w->Show();
    ASSERT_EQ(iw::GetActiveWindowAide(), w);
    ASSERT_EQ(iw::GetActivePanelAide(), w);
    auto* h = new Handler();
    h->Init(iw::MRespond::kClassId);
    h->handles = 700;
    w->SetTarget(h);
    ASSERT_EQ(w->GetTarget(), h);
    h->SetNextResponder(w);  // then the window, then the aide

    EXPECT_FALSE(app->DispatchCommand(nullptr, 0, nullptr, 700, false)) << "command 0 is ignored";
    EXPECT_EQ(h->asked, 0);
    EXPECT_TRUE(app->DispatchCommand(nullptr, 5, nullptr, 700, false));
    EXPECT_EQ(h->asked, 1);
    EXPECT_FALSE(app->DispatchCommand(nullptr, 5, nullptr, 701, false));
    EXPECT_EQ(h->asked, 2) << "the panel is the same aide: asked once";

    // The same aide again calls no hooks.
    int activated = w->activated, selected = w->selected;
    // Setting the aide that is already active must change nothing; the counts taken just before
    // are compared instead of fixed numbers, because Show has already run these hooks.
    app->SetActiveWindowAide(w);
    app->SetActivePanelAide(w);
    EXPECT_EQ(w->activated, activated);
    EXPECT_EQ(w->selected, selected);
    // Going from the window to no window is a real change, so here the deactivation hook runs
    // exactly once.
    app->SetActiveWindowAide(nullptr);
    EXPECT_EQ(w->deactivated, 1);

    // An explicit target gets the command alone.
    auto* other = new Handler();
    other->Init(iw::MRespond::kClassId);
    other->handles = 9;
    // The explicit target is not linked to the handler or the window. That the handler's count
    // stays at 2 shows that the chain of the active window was left out.
    EXPECT_TRUE(app->DispatchCommand(other, 3, nullptr, 9, false));
    EXPECT_EQ(h->asked, 2);
    other->Delete();
    h->Delete();
}

TEST_F(FrameworkTest, TheBaseFrameHandlerLeavesAcceleratorCommandsAlone) {
    // Static, so that the lambda can reach it without a capture. It is set to 0 separately because
    // a static keeps its value when the test is run again in the same process.
    static int dispatched = 0;
    dispatched = 0;
    iw::SetMenuDispatchHookForTesting([](iw::Object*, uintptr_t) { ++dispatched; });
    // As in Win32, the high word of wparam tells an accelerator (1) from a menu choice (0). Both
    // calls return 0, so only the counter of the dispatch hook tells them apart.
    EXPECT_EQ(plat::send(frame, Ev::Command, 293, plat::makeWparam(293, 1), 0), 0);
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(plat::send(frame, Ev::Command, 293, plat::makeWparam(293, 0), 0), 0);
    EXPECT_EQ(dispatched, 1);
    iw::SetMenuDispatchHookForTesting(nullptr);
}

class ThrowingApp : public TestApp {
public:
    intptr_t FrameWindowProc(plat::Event& e) override {
        if (e.kind == plat::Ev::User && e.code == 33001)
            iw::Raise(-43);
        return TestApp::FrameWindowProc(e);
    }
};

// An exception thrown inside a window procedure must not travel through the platform's event
// delivery. The aide raises -43 for code 33001, and the sender simply gets the default answer 0.
TEST(FrameProcedureTest, AnErrorOfTheAideGetsTheDefaultFrameAnswer) {
    ASSERT_TRUE(plat::init(0, nullptr));
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    auto* a = new ThrowingApp();
    a->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
    EXPECT_EQ(plat::send(a->GetFrameWindow(), Ev::User, 33001, 0, 0), 0);
    // The window goes first, while the aide behind its procedure still exists to answer the events
    // of its destruction.
    plat::destroy(a->GetFrameWindow());
    a->Delete();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

// Gives every command line test a folder with one real file. The process id in the folder name
// keeps test processes that run at once apart, and the blank in the file name checks that words
// are not split again.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        iw::Runtime::Get().Reset();
        iw::InstallLanguageStrings();
        dir = std::filesystem::temp_directory_path() / ("iw-cmdline-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "a b.iw10").string();
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        iw::Runtime::Get().Reset();
    }
    std::filesystem::path dir;
    std::string file;
};

TEST_F(CommandLineTest, SwitchesAndPaths) {
    std::string missing = (dir / "none.iw10").string();
    struct Case {
        std::vector<std::string> words;
        bool hasPath;
        int32_t embedding, print;
        const char* label;
    };
    // Expected embedding is 0 without the word, 1 for the word alone and 2 when another word
    // follows it. The fifth case shows that 2 depends on that word being there and not on the
    // file: the path is missing, so no path comes back, but embedding is still 2.
    const Case cases[] = {
        {{"-p", file, "x"}, true, 0, 1, "print switch, path with a blank, later words ignored"},
        {{"-P", file}, true, 0, 0, "-P is no switch"},
        {{"-EmBeDdInG", file}, true, 2, 0, "embedding word in any case with a path"},
        {{"-embedding"}, false, 1, 0, "embedding word alone"},
        {{"-Embedding", missing}, false, 2, 0, "no file, embedding still 2"},
        {{missing}, false, 0, 0, "a path naming no file"},
        {{"/p", file}, false, 0, 0, "'/' starts a path, not a switch"},
        {{file, "-p"}, true, 0, 0, "a switch after the path is ignored"},
        {{}, false, 0, 0, "empty"},
        {{std::string(4096, 'a')}, false, 0, 0, "a path over 4,095 bytes"},
    };
    for (const Case& c : cases) {
        // Both start at -1, a value no case expects, so a parser that leaves an output unwritten
        // is noticed even where 0 is the right answer.
        int32_t embedding = -1, print = -1;
        std::optional<std::string> path = iw::ParseCommandLine(c.words, &embedding, &print);
        EXPECT_EQ(path.has_value(), c.hasPath) << c.label;
        if (path && c.hasPath) {
            // The comparison uses the canonical path because the temporary folder may itself be
            // reached through a link.
            EXPECT_EQ(*path, std::filesystem::canonical(file).string()) << c.label;
        }
        EXPECT_EQ(embedding, c.embedding) << c.label;
        EXPECT_EQ(print, c.print) << c.label;
    }
}

// The parser must follow the link: "link.iw10" comes back as the full path of "a b.iw10". Both
// output pointers may be null when the caller does not need the switches.
TEST_F(CommandLineTest, RelativeAndLinkedPathsResolveToTheStoredFile) {
    std::filesystem::path link = dir / "link.iw10";
    std::filesystem::create_symlink(file, link);
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::optional<std::string> path = iw::ParseCommandLine({"link.iw10"}, nullptr, nullptr);
    // The working folder belongs to the whole process, so it is put back before the first
    // assertion that could leave the test.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, std::filesystem::canonical(file).string());
}

// The sender turns relative paths into absolute ones, since the instance that reads the line may
// have another working folder. Words are separated by a NUL, so the blank in the name needs no
// quoting.
TEST_F(CommandLineTest, TheForwardedLineIsAbsoluteAndNeverCut) {
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::string line = iw::MakeForwardedLine({"-p", "a b.iw10"});
    std::filesystem::current_path(cwd);
    // The NUL is added as a single character; written inside the literal it would end the C string
    // and be lost.
    EXPECT_EQ(line, std::string("-p") + '\0' + (dir / "a b.iw10").string());
    EXPECT_EQ(iw::MakeForwardedLine({}), "");
    // The slash and 300 letters make 301 bytes, over the limit of 259. The result is an empty line
    // and not the first 259 bytes, which would name a different file.
    std::string longPath = "/" + std::string(300, 'x');
    EXPECT_EQ(iw::MakeForwardedLine({longPath}), "") << "a line beyond the reader's 259 bytes only raises";
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

// Leaves the frame without a client window, the one step of frame creation that this test needs to
// fail.
class NoClientApp : public TestApp {
public:
    void CreateClientWindow(plat::WindowId) override {}
};

TEST(FrameCreationTest, AFrameWithoutItsClientIsRemoved) {
    ASSERT_TRUE(plat::init(0, nullptr));
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    auto* a = new NoClientApp();
    try {
        a->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    // A failed creation must leave nothing behind: no top-level window, and no stale handle in the
    // object that the caller still owns and deletes.
    EXPECT_TRUE(plat::topLevels().empty());
    EXPECT_EQ(a->GetFrameWindow(), 0u);
    a->Delete();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

// At namespace scope so that the open-document hooks, lambdas without captures, can append to it.
std::vector<std::string> gOpened;

// A start ends only when a running instance took its command line; one
// that cannot hand over runs on its own instead of ending without a word.
TEST_F(CommandLineTest, AStartEndsOnlyWhenTheRunningInstanceTookItsLine) {
    // The value is copied into a string because the pointer from getenv may no longer hold once
    // setenv has changed the variable.
    std::string oldRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    std::filesystem::path runtime = dir / "run";
    std::filesystem::create_directories(runtime);
    // The folder must be open to its owner alone, or the instance would be refused as in the
    // second half of this test.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        // The block ends both instances before the folder's permissions change, so the second half
        // starts with no running instance.
        plat::SingleInstance first("IW_START_TEST");
        EXPECT_FALSE(iw::HandedOverToRunningInstance(first, {file})) << "nothing runs: this start is first";
        EXPECT_TRUE(first.isFirst());
        plat::SingleInstance later("IW_START_TEST");
        EXPECT_TRUE(iw::HandedOverToRunningInstance(later, {file}));
        EXPECT_FALSE(later.isFirst());
        EXPECT_EQ(first.receive(), std::vector<std::string>{iw::MakeForwardedLine({file})});
    }
    // A runtime folder others may read fails its checks: no instance can
    // be made or reached there, and the start runs.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    {
        plat::SingleInstance refused("IW_START_TEST");
        // False has two meanings here, and isFirst tells them apart: the first start above became
        // the running instance, while this one neither reached an instance nor became one. In both
        // cases the program goes on by itself.
        EXPECT_FALSE(iw::HandedOverToRunningInstance(refused, {file}));
        EXPECT_FALSE(refused.isFirst());
    }
    setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
}

// A running instance in a private runtime folder whose opened documents
// are recorded in gOpened.
class HandOverTest : public CommandLineTest {
protected:
    // The base SetUp comes first because it resets the runtime and creates the folder used here.
    // The runtime folder is in place before the instances of the tests are made, so they do not
    // meet a real running program.
    void SetUp() override {
        CommandLineTest::SetUp();
        ASSERT_TRUE(plat::init(0, nullptr));
        plat::testing::resetWindows();
        std::filesystem::path runtime = dir / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        oldRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        aide = iw::NewAppAide(plat::SW_HIDE);
        gOpened.clear();
        iw::SetOpenDocumentHookForTesting([](const std::string& path) { gOpened.push_back(path); });
    }
    // Undoes SetUp from the end: the hook first, so no late event records a document, then the
    // window before its aide, and the base last, since it deletes the folder and resets the
    // runtime.
    void TearDown() override {
        iw::SetOpenDocumentHookForTesting(nullptr);
        plat::destroy(aide->GetFrameWindow());
        aide->Delete();
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        plat::testing::resetWindows();
        CommandLineTest::TearDown();
    }
    std::string oldRuntime;
    iw::IwAppAide* aide = nullptr;
};

TEST_F(HandOverTest, TheFrameOpensTheLaterOfTwoHandOversAndNeverPrints) {
    {
        plat::SingleInstance first("IW_HANDOVER_TEST");
        // The order decides the roles: the first to acquire the name is the running instance and
        // serves hand-overs, and the second fails to acquire it and can forward.
        ASSERT_TRUE(first.acquire());
        ASSERT_TRUE(plat::serveHandOver(first, iw::kFrameWindowClass));
        plat::SingleInstance later("IW_HANDOVER_TEST");
        ASSERT_FALSE(later.acquire());
        std::string other = (dir / "other.iw10").string();
        std::ofstream(other) << "y";
        ASSERT_TRUE(iw::ForwardCommandLine(later, {"-p", other}));
        ASSERT_TRUE(iw::ForwardCommandLine(later, {"-p", file}));
        // The running instance's loop.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int handOvers = 0, prints = 0;
        plat::Event e;
        while (std::chrono::steady_clock::now() < until && handOvers < 2) {
            while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
                // Events are counted as they leave the queue and before they are dispatched, so
                // the count does not depend on what the frame does with them.
                if (e.kind == Ev::User && e.code == iw::kHandOverMessage)
                    ++handOvers;
                if (e.kind == Ev::Command && e.code == iw::kPrintCommand)
                    ++prints;
                plat::dispatch(e);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One message is enough: the test does not rely on one per forwarded line, but on the last
        // opened path being that of the later line. If fewer than two arrive, the loop runs its
        // full five seconds.
        EXPECT_GE(handOvers, 1);
        EXPECT_EQ(prints, 0);
        ASSERT_FALSE(gOpened.empty());
        EXPECT_EQ(gOpened.back(), std::filesystem::canonical(file).string());
        EXPECT_TRUE(plat::isVisible(aide->GetFrameWindow())) << "the hand-over raises the frame";
        // An empty line only raises.
        gOpened.clear();
        ASSERT_TRUE(iw::ForwardCommandLine(later, {}));
        // That nothing opens can't be waited for, so the loop runs for a fixed 300 ms and the list
        // is checked afterwards.
        until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true))
                plat::dispatch(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(gOpened.empty());
    }
}

// A later start hands its document over while a dialog runs: the document
// opens once the dialog is done, from the main loop, not inside the
// dialog's modal loop (where its window would come up under the dialog and
// its questions and alerts would run in that dialog's run).
TEST_F(HandOverTest, ADocumentHandedOverDuringADialogOpensOnceTheDialogIsDone) {
    const plat::WindowId frame = aide->GetFrameWindow();
    plat::show(frame, plat::SW_SHOW);
    plat::SingleInstance first("IW_HANDOVER_TEST");
    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(plat::serveHandOver(first, iw::kFrameWindowClass));
    plat::SingleInstance later("IW_HANDOVER_TEST");
    ASSERT_FALSE(later.acquire());
    static std::vector<bool> openedDuringDialog;
    openedDuringDialog.clear();
    iw::SetOpenDocumentHookForTesting([](const std::string& path) {
        gOpened.push_back(path);
        // A modal dialog disables its owner while it runs, so a disabled frame at this moment
        // means that the document opened inside the dialog's run.
        openedDuringDialog.push_back(!plat::isEnabled(iw::GetFrameAide()->GetFrameWindow()));
        plat::postQuit(0);  // ends the main loop below
    });
    plat::WindowId dialog = 0;
    bool forwarded = false;
    auto handedOverAt = std::chrono::steady_clock::now();
    // Inside the dialog's run: hand the document over, give the running
    // instance a while to take it, then end the dialog.
    plat::testing::repeatUntil([&] {
        if (!dialog)
            return false;
        if (!forwarded) {
            forwarded = iw::ForwardCommandLine(later, {file});
            handedOverAt = std::chrono::steady_clock::now();
            return !forwarded;
        }
        if (gOpened.empty() && std::chrono::steady_clock::now() - handedOverAt < std::chrono::milliseconds(400))
            return false;
        plat::endDialog(dialog, plat::IDOK);
        return true;
    });
    // From the main loop: a modal dialog over the frame.
    bool dialogRan = false;
    plat::testing::repeatUntil([&] {
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::DS_MODALFRAME;
        t.dlu = {0, 0, 100, 40};
        t.title = "Busy";
        // dialogBox returns only after endDialog. Its InitDialog event stores the window, which is
        // the sign the step above waits for.
        plat::dialogBox(t, frame, [&](plat::Event& e) -> intptr_t {
            if (e.kind == Ev::InitDialog)
                dialog = e.window;
            return e.kind == Ev::InitDialog ? 1 : 0;
        }, 0);
        dialogRan = true;
        // A dialog the program runs comes from a dispatched event, after
        // which the main loop has its idle pass; this one came from a timer,
        // so an event stands in for that.
        plat::post(frame, Ev::User, 0, 0, 0);
        return true;
    });
    // Should nothing open at all, the loop still ends.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    plat::testing::repeatUntil([&] {
        if (!gOpened.empty())
            return true;
        if (std::chrono::steady_clock::now() < giveUp)
            return false;
        plat::postQuit(0);
        return true;
    });
    // Runs until a quit is posted, either by the hook when the document opens or by the
    // five-second step above.
    aide->MainMessageLoop(false);
    EXPECT_TRUE(dialogRan);
    EXPECT_TRUE(forwarded);
    ASSERT_EQ(gOpened.size(), 1u);
    EXPECT_EQ(gOpened[0], std::filesystem::canonical(file).string());
    ASSERT_EQ(openedDuringDialog.size(), 1u);
    EXPECT_FALSE(openedDuringDialog[0]) << "opened inside the dialog's run";
}

}  // namespace
}  // namespace fwtest
