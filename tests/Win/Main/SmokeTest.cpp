// The real program as a user starts it: on an Xvfb of its own, found with
// xdotool, its window tree read with xwininfo, a second start handing over,
// and SIGTERM closing it with exit code 0 and no leak report. A document
// written by the program's own writer is opened, zoomed, edited, undone and
// scrolled through keys typed with xdotool, and checked on the window's
// pixels as the X server holds them.
#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "import/IPTCFormats.h"
#include "support/DocumentBuilders.h"
#include "support/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using iw::test::RunCapture;

class ProgramSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iw::test::StartXvfb("1024x768x24", server_)) << "Xvfb did not start";
        // A runtime folder of its own, so that no other instance is found.
        char tmpl[] = "/tmp/iw-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // Settings of its own: the first start chooses its language there.
        setenv("XDG_CONFIG_HOME", (runtime_ + "/config").c_str(), 1);
        // Recovery copies and mail copies of its own too.
        setenv("XDG_STATE_HOME", (runtime_ + "/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", (runtime_ + "/cache").c_str(), 1);
        program_ = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "inkwright";
        ASSERT_TRUE(std::filesystem::exists(program_)) << program_;
    }
    void TearDown() override {
        if (first_ > 0) {
            kill(first_, SIGKILL);
            waitpid(first_, nullptr, 0);
        }
        iw::test::StopXvfb(server_);
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    // Starts the program with its standard error in a file; its pid.
    pid_t Start(const std::vector<std::string>& args, const std::string& errFile) {
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            std::vector<char*> argv{const_cast<char*>(program_.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program_.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    static int WaitExit(pid_t pid, int seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    pid_t server_ = -1;
    pid_t first_ = -1;
    std::string runtime_;
    std::filesystem::path program_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ProgramSmoke, StartsHandsOverAndEndsOnSigterm) {
    std::string err1 = runtime_ + "/first.err", err2 = runtime_ + "/second.err";
    first_ = Start({}, err1);
    std::string found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << ReadAll(err1);
    std::string tree = RunCapture("xwininfo -root -tree");
    EXPECT_NE(tree.find("\"Corvane Inkwright 10\""), std::string::npos) << tree;

    // A second start hands its document over and ends at once.
    std::string doc = runtime_ + "/a b.iw10";
    std::ofstream(doc) << "x";
    pid_t second = Start({"-p", doc}, err2);
    EXPECT_EQ(WaitExit(second, 60), 0) << ReadAll(err2);
    EXPECT_EQ(WaitExit(first_, 1), -1) << "the first instance ended";

    ASSERT_EQ(kill(first_, SIGTERM), 0);
    int code = WaitExit(first_, 60);
    first_ = -1;
    std::string report = ReadAll(err1);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
}

// On first start under a window manager (openbox) the frame's title bar and
// borders lie inside the screen: the window's position less the margins
// the window manager reports (_NET_FRAME_EXTENTS) is never above or left
// of the screen, nor its far edges beyond it.
TEST_F(ProgramSmoke, TheFirstFrameLiesWhollyOnTheScreenUnderAWindowManager) {
    if (RunCapture("command -v openbox").empty())
        GTEST_SKIP() << "openbox is not installed";
    const pid_t wm = fork();
    if (wm == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    struct EndWm {
        pid_t pid;
        ~EndWm() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } endWm{wm};
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string err = runtime_ + "/wm.err";
    first_ = Start({}, err);
    std::string found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << ReadAll(err);
    const std::string window = found.substr(0, found.find('\n'));
    // The window manager reports its frame once it has framed the window.
    std::string extents;
    for (int i = 0; i < 100 && extents.find('=') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        extents = RunCapture("xprop -id " + window + " _NET_FRAME_EXTENTS");
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str() + extents.find('=') + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom), 4)
        << extents;
    EXPECT_GT(top, 0) << "openbox draws a title bar";
    ASSERT_TRUE(iw::test::WaitSplashEnded()) << "the splash stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string info = RunCapture("xwininfo -id " + window);
    auto field = [&](const std::string& name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + name.size());
    };
    const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    const int width = field("Width:"), height = field("Height:");
    EXPECT_GE(x - left, 0) << info;
    EXPECT_GE(y - top, 0) << "the title bar starts above the screen\n" << info;
    EXPECT_LE(x + width + right, 1024) << info;
    EXPECT_LE(y + height + bottom, 768) << info;
    EXPECT_GT(width, 300) << info;

    // Quit as the user does (the welcome screen closed first): the frame's
    // place is kept for the next start.
    ASSERT_TRUE(iw::test::CloseWelcomeScreen()) << "a start without documents shows the welcome screen";
    RunCapture("xdotool key --window " + window + " ctrl+q");
    RunCapture("xdotool windowactivate --sync " + window + " key ctrl+q");
    EXPECT_EQ(WaitExit(first_, 30), 0) << ReadAll(err);
    first_ = -1;

    // The next start puts the frame back where the last one left it, title
    // bar and all: not lower and smaller by the window manager's frame.
    first_ = Start({}, err);
    found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << ReadAll(err);
    const std::string again = found.substr(0, found.find('\n'));
    ASSERT_TRUE(iw::test::WaitSplashEnded()) << "the splash stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string infoAgain = RunCapture("xwininfo -id " + again);
    auto fieldAgain = [&](const std::string& name) {
        const size_t at = infoAgain.find(name);
        return at == std::string::npos ? -100000 : std::atoi(infoAgain.c_str() + at + name.size());
    };
    EXPECT_EQ(fieldAgain("Absolute upper-left X:"), x) << info << infoAgain;
    EXPECT_EQ(fieldAgain("Absolute upper-left Y:"), y) << info << infoAgain;
    EXPECT_EQ(fieldAgain("Width:"), width) << infoAgain;
    EXPECT_EQ(fieldAgain("Height:"), height) << infoAgain;
    ASSERT_EQ(kill(first_, SIGTERM), 0);
    EXPECT_EQ(WaitExit(first_, 10), 0) << ReadAll(err);
    first_ = -1;
}

// The window tree's lines that name the program's windows.
int CountProgramWindows(const std::string& tree) {
    int count = 0;
    for (size_t at = tree.find("(\"inkwright\" \"inkwright\")"); at != std::string::npos;
         at = tree.find("(\"inkwright\" \"inkwright\")", at + 1))
        ++count;
    return count;
}

TEST_F(ProgramSmoke, MenuBarOpensFileAndCtrlQQuits) {
    std::string err = runtime_ + "/menu.err";
    first_ = Start({}, err);
    std::string found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << ReadAll(err);
    const std::string window = found.substr(0, found.find('\n'));
    ASSERT_TRUE(iw::test::WaitSplashEnded()) << "the splash stayed";
    ASSERT_TRUE(iw::test::CloseWelcomeScreen()) << "a start without documents shows the welcome screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int before = CountProgramWindows(RunCapture("xwininfo -root -tree"));

    // "File" is the first title of the menu bar, at the client area's top left.
    RunCapture("xdotool mousemove --window " + window + " 18 8 click 1");
    std::string tree;
    for (int i = 0; i < 100; ++i) {
        tree = RunCapture("xwininfo -root -tree");
        if (CountProgramWindows(tree) > before)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(CountProgramWindows(tree), before) << "the File pop-up did not open\n" << tree;

    RunCapture("xdotool key Escape");
    for (int i = 0; i < 100; ++i) {
        tree = RunCapture("xwininfo -root -tree");
        if (CountProgramWindows(tree) == before)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(CountProgramWindows(tree), before) << "Escape left the pop-up open\n" << tree;

    RunCapture("xdotool mousemove --window " + window + " 300 300 key ctrl+q");
    int code = WaitExit(first_, 60);
    first_ = -1;
    std::string report = ReadAll(err);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
}

// --- The document test

// Two overlapping fills placed on the first page around its centre: a red
// square below a blue one, each 80 points wide, overlapping by 40.
struct TwoSquares {
    double redLeft, redTop, blueLeft, blueTop;  // page-relative, points from the page's top left
};

// Writes the document with the writer of the native type (the IPTC file
// holding a native container) as a save does: a temporary file renamed.
void WriteTwoSquares(const std::string& path) {
    using namespace iw;
    Runtime::Get().Reset();
    {
        testdoc::NativeDocument doc = testdoc::NewNativeDocument();
        IWDocHeader* header = doc.header;
        ASSERT_NE(header, nullptr);
        Block* block = doc.block;
        ASSERT_NE(block, nullptr);
        testdoc::ShowInPreview(header);
        MList* pages = header->GetPageList();
        ASSERT_TRUE(pages && pages->Count() > 0);
        const FixedRect page = PageGetRect(pages->At(0));
        const Fixed cx = page.x0 / 2 + page.x1 / 2;
        const Fixed cy = page.y0 / 2 + page.y1 / 2;
        auto pt = [](int v) { return static_cast<Fixed>(v * 65536); };
        OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
        OPtr<Color6> blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
        Layer* layer = block->GetDefaultLayer();
        ASSERT_NE(layer, nullptr);
        const FixedRect rects[2] = {{cx - pt(60), cy - pt(20), cx + pt(20), cy + pt(60)},
                                    {cx - pt(20), cy - pt(60), cx + pt(60), cy + pt(20)}};
        Color6* inks[2] = {red.get(), blue.get()};
        for (int i = 0; i < 2; ++i) {
            OPtr<Path> square(testdoc::FilledRect(rects[i], inks[i]));
            square->AddTo(layer, kAppendIndex);
        }
        OPtr<MFile> file(NewMFile(path, nullptr));
        OPtr<IPTCWriter> writer(NewIPTCWriter());
        WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), header);
    }
    Runtime::Get().Reset();
}

// The two inks as the screen shows them (the window frames' navy is not
// blue enough).
bool IsRed(const uint8_t* p) { return p[0] > 200 && p[1] < 50 && p[2] < 50; }
bool IsBlue(const uint8_t* p) { return p[2] > 200 && p[0] < 50 && p[1] < 50; }

// The smallest box holding every pixel the test accepts (right and bottom
// exclusive); empty (right <= left) when none does.
struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};
Box BoxOf(const iw::test::ScreenPixels& img, bool (*test)(const uint8_t*)) {
    Box box{img.width, img.height, 0, 0};
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (test(img.At(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}
std::string Describe(const Box& b) {
    return "[" + std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + "]";
}

// The frame's pixels with the toolbar rows along the top and the bottom
// blanked: the toolbars' Undo and Redo buttons follow the undo history, so
// a step undone draws the artwork as before but not the toolbars.
iw::test::ScreenPixels Inside(const iw::test::ScreenPixels& img) {
    constexpr int32_t kTopRows = 80, kBottomRows = 40;
    iw::test::ScreenPixels out = img;
    for (int32_t y = 0; y < out.height; ++y)
        if (y < kTopRows || y >= out.height - kBottomRows)
            std::fill_n(out.rgb.begin() + std::ptrdiff_t(size_t(y) * size_t(out.width) * 3), size_t(out.width) * 3,
                        uint8_t(0));
    return out;
}

class DocumentSmoke : public ProgramSmoke {
protected:
    iw::test::ScreenPixels Settled(const std::function<bool(const iw::test::ScreenPixels&)>& condition,
                                   int seconds = 30) {
        return iw::test::SettledPixels(window_, condition, seconds);
    }
    static void Keys(const std::string& keys) { iw::test::SendKeys(keys); }
    using TopWindow = iw::test::ProgramWindow;
    static std::vector<TopWindow> ProgramWindows() { return iw::test::ProgramWindows(); }
    static bool WaitWindows(size_t count, int seconds = 20) { return iw::test::WaitProgramWindows(count, seconds); }
    static void Keep(const iw::test::ScreenPixels& img, const std::string& name) { iw::test::KeepPixels(img, name); }

    std::string window_;
};

TEST_F(DocumentSmoke, OpensZoomsDuplicatesUndoesScrollsAndQuits) {
    const std::string doc = runtime_ + "/two squares.iw10";
    WriteTwoSquares(doc);
    ASSERT_TRUE(std::filesystem::exists(doc));
    if (const char* dir = std::getenv("IW_SMOKE_SHOTS")) {
        std::error_code ec;
        std::filesystem::copy_file(doc, std::string(dir) + "/two squares.iw10",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::string err = runtime_ + "/doc.err";
    first_ = Start({}, err);
    std::string found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << ReadAll(err);
    window_ = found.substr(0, found.find('\n'));
    ASSERT_TRUE(iw::test::WaitSplashEnded()) << "the splash stayed";
    ASSERT_TRUE(iw::test::CloseWelcomeScreen()) << "a start without documents shows the welcome screen";
    // Without a window manager the keys go to the window under the pointer.
    RunCapture("xdotool mousemove --window " + window_ + " 400 300");
    const size_t alone = ProgramWindows().size();

    // File > Open by its accelerator; the file name typed into the dialog.
    Keys("ctrl+o");
    ASSERT_TRUE(WaitWindows(alone + 1)) << "no Open dialog\n" << RunCapture("xwininfo -root -tree");
    TopWindow dialog = ProgramWindows().front();
    EXPECT_EQ(dialog.name, "Open");
    // The dialog is in the window tree before it is shown and laid out: the
    // field is found where the shown dialog has it.
    ASSERT_TRUE(iw::test::WaitWindowSettled(dialog)) << "the Open dialog was not shown";
    // The file name field lies above the file type, at the foot of the
    // 360-pixel chooser (the dialog's own panel lies below it). The name is
    // typed there and read back before Return: a busy machine may take the
    // first keys elsewhere.
    std::string typed;
    ASSERT_TRUE(iw::test::TypeIntoField(dialog.x + dialog.width / 2, dialog.y + 360 - 52, doc, &typed))
        << "the name field holds \"" << typed << "\"";
    Keep(iw::test::ReadWindowPixels(dialog.id), "0-open");
    Keys("Return");
    if (!WaitWindows(alone, 5))
        Keys("Return");  // the first Return only closed the name completer
    ASSERT_TRUE(WaitWindows(alone)) << "the Open dialog stayed\n" << ReadAll(err);
    RunCapture("xdotool mousemove --window " + window_ + " 400 300");

    auto both = [](const iw::test::ScreenPixels& img) {
        return !BoxOf(img, IsRed).Empty() && !BoxOf(img, IsBlue).Empty();
    };
    const iw::test::ScreenPixels opened = Settled(both);
    Keep(opened, "1-opened");
    const Box red0 = BoxOf(opened, IsRed), blue0 = BoxOf(opened, IsBlue);
    ASSERT_FALSE(red0.Empty()) << "the red square is not drawn" << ReadAll(err) << "\n"
                               << RunCapture("xwininfo -root -tree");
    ASSERT_FALSE(blue0.Empty()) << "the blue square is not drawn";
    // The blue square lies over the red one, 40 points right and down.
    EXPECT_GT(blue0.right, red0.right);
    EXPECT_GT(blue0.bottom, red0.bottom);
    EXPECT_NEAR(red0.Width(), blue0.Width(), 1);

    // View > Magnification > 200% through the menu mnemonics.
    Keys("alt+v m 2");
    const iw::test::ScreenPixels zoomed =
        Settled([&](const iw::test::ScreenPixels& img) { return BoxOf(img, IsRed).Width() > red0.Width() * 3 / 2; });
    Keep(zoomed, "2-zoomed");
    ASSERT_TRUE(WaitWindows(alone));
    const Box red1 = BoxOf(zoomed, IsRed), blue1 = BoxOf(zoomed, IsBlue);
    ASSERT_GT(red1.Width(), red0.Width() * 3 / 2) << Describe(red0) << " " << Describe(red1);
    EXPECT_GT(blue1.Width(), blue0.Width() * 3 / 2);
    // 80 points at 200 %: twice the screen's pixels per point.
    const double pixelsPerPoint = red1.Width() / 80.0;
    EXPECT_EQ(red1.Height(), red1.Width());

    // Edit > Select > All by the mnemonics: "s" opens the Select submenu,
    // "a" chooses All.
    Keys("alt+e");
    ASSERT_TRUE(WaitWindows(alone + 1)) << "the Edit menu did not open";
    Keys("s");
    ASSERT_TRUE(WaitWindows(alone + 2)) << "the Select submenu did not open";
    Keys("a");
    ASSERT_TRUE(WaitWindows(alone)) << "Select All left a menu open";
    RunCapture("xdotool mousemove --window " + window_ + " 400 300");
    const iw::test::ScreenPixels selected = Settled([](const iw::test::ScreenPixels&) { return true; });
    Keep(selected, "3-selected");

    // Edit > Duplicate: copies 10 points right and 10 points down, above
    // the originals.
    Keys("alt+e");
    ASSERT_TRUE(WaitWindows(alone + 1));
    Keys("d");
    ASSERT_TRUE(WaitWindows(alone)) << "Duplicate is not enabled after Select All";
    const int32_t step = static_cast<int32_t>(std::lround(10 * pixelsPerPoint));
    const iw::test::ScreenPixels duplicated = Settled([&](const iw::test::ScreenPixels& img) {
        return BoxOf(img, IsRed).right >= BoxOf(selected, IsRed).right + step - 2;
    });
    Keep(duplicated, "4-duplicated");
    {
        const Box r = BoxOf(selected, IsRed), b = BoxOf(selected, IsBlue);
        const Box r2 = BoxOf(duplicated, IsRed), b2 = BoxOf(duplicated, IsBlue);
        EXPECT_NEAR(r2.right - r.right, step, 1) << Describe(r) << " " << Describe(r2);
        EXPECT_NEAR(r2.bottom - r.bottom, step, 1) << Describe(r) << " " << Describe(r2);
        EXPECT_NEAR(b2.right - b.right, step, 1) << Describe(b) << " " << Describe(b2);
        EXPECT_NEAR(b2.bottom - b.bottom, step, 1) << Describe(b) << " " << Describe(b2);
        EXPECT_EQ(r2.left, r.left);
        EXPECT_EQ(r2.top, r.top);
        EXPECT_EQ(b2.left, b.left);
        EXPECT_EQ(b2.top, b.top);
    }

    // Edit > Undo gives the pixels of before back exactly; Edit > Redo
    // those of after.
    Keys("alt+e");
    ASSERT_TRUE(WaitWindows(alone + 1));
    // "&Undo" has its letter to itself: the letter runs it.
    Keys("u");
    ASSERT_TRUE(WaitWindows(alone)) << "Undo is not enabled after Duplicate";
    const iw::test::ScreenPixels undone = Settled([&](const iw::test::ScreenPixels& img) { return Inside(img) == Inside(selected); });
    Keep(undone, "5-undone");
    EXPECT_TRUE(Inside(undone) == Inside(selected)) << "undo did not restore the pixels";
    Keys("alt+e");
    ASSERT_TRUE(WaitWindows(alone + 1));
    Keys("r");
    ASSERT_TRUE(WaitWindows(alone)) << "Redo is not enabled after Undo";
    const iw::test::ScreenPixels redone = Settled([&](const iw::test::ScreenPixels& img) { return Inside(img) == Inside(duplicated); });
    Keep(redone, "6-redone");
    EXPECT_TRUE(Inside(redone) == Inside(duplicated)) << "redo did not repeat the duplicate";
    // The same by the keys: Ctrl+Z undoes, Ctrl+Shift+Z redoes.
    Keys("ctrl+z");
    const iw::test::ScreenPixels keyUndone =
        Settled([&](const iw::test::ScreenPixels& img) { return Inside(img) == Inside(selected); }, 10);
    EXPECT_TRUE(Inside(keyUndone) == Inside(selected)) << "Ctrl+Z did not undo the duplicate";
    Keys("ctrl+shift+z");
    const iw::test::ScreenPixels keyRedone =
        Settled([&](const iw::test::ScreenPixels& img) { return Inside(img) == Inside(duplicated); }, 10);
    EXPECT_TRUE(Inside(keyRedone) == Inside(duplicated)) << "Ctrl+Shift+Z did not redo the duplicate";

    // A page step of the vertical scroll bar: a click into its trough near
    // its top scrolls the drawing down by most of the window's height,
    // keeping it where it was across.
    const Box before = BoxOf(redone, IsBlue);
    RunCapture("xdotool mousemove --window " + window_ + " " + std::to_string(redone.width - 12) +
               " 80 sleep 0.2 click 1");
    const iw::test::ScreenPixels scrolled = Settled([&](const iw::test::ScreenPixels& img) {
        const Box now = BoxOf(img, IsBlue);
        return now.Empty() || now.top > before.top + 40;
    });
    Keep(scrolled, "7-scrolled");
    const Box after = BoxOf(scrolled, IsBlue);
    EXPECT_TRUE(after.Empty() || (after.top > before.top + 40 && after.left == before.left))
        << Describe(before) << " " << Describe(after);

    // Ctrl+Q asks whether to discard every change; No reviews the changed
    // document, whose own question No answers: the program ends with 0.
    RunCapture("xdotool mousemove --window " + window_ + " 400 300");
    Keys("ctrl+q");
    ASSERT_TRUE(WaitWindows(alone + 1)) << "Ctrl+Q did not ask about the changes\n" << ReadAll(err);
    const TopWindow question = ProgramWindows().front();
    RunCapture("xdotool mousemove " + std::to_string(question.x + question.width / 2) + " " +
               std::to_string(question.y + question.height / 2));
    Keep(iw::test::ReadWindowPixels(question.id), "9-question");
    Keys("n");
    bool reviewed = false;
    for (int i = 0; i < 200 && !reviewed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<TopWindow> now = ProgramWindows();
        reviewed = now.size() == alone + 1 && now.front().id != question.id;
    }
    ASSERT_TRUE(reviewed) << "No did not ask about the document\n" << ReadAll(err);
    Keep(iw::test::ReadWindowPixels(ProgramWindows().front().id), "9-review");
    Keys("n");
    const int code = WaitExit(first_, 60);
    first_ = -1;
    std::string report = ReadAll(err);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
}


// The number of elements on the default layer of the document in the file,
// read by the program's own reader; -1 when it cannot be read.
int32_t ElementsInDocument(const std::string& path) {
    using namespace iw;
    int32_t count = -1;
    Runtime::Get().Reset();
    try {
        OPtr<MFile> file(NewMFile(path, nullptr));
        OPtr<MStream> stream = NewFileStream(file.get());
        OPtr<IPTCReader> reader(NewIPTCReader());
        OPtr<Object> root = reader->ReadStream(MNameIntern("DataTypeIPTC"), stream.get());
        if (auto* header = ObjectCast<IWDocHeader>(root.get()))
            if (auto* block = ObjectCast<Block>(header->GetBlock()))
                if (Layer* layer = block->GetDefaultLayer())
                    count = layer->GetCount();
        // A document read holds rings (a page and its guides) that only
        // closing breaks.
        std::vector<OPtr<Object>> read;
        read.push_back(std::move(root));
        ReleaseUnheldRings(std::move(read), kNewestFilingVersion);
    } catch (const std::exception&) {
        count = -1;
    }
    Runtime::Get().Reset();
    return count;
}

// The end of the session (SIGTERM, SIGHUP) reaches the program in whatever
// loop it waits: a file chooser, an alert, its main loop. It asks nothing,
// writes the changed document as a recovery copy in the state folder, says
// where on standard error and ends at once with 0; the document's own file
// stays as it was.
TEST_F(DocumentSmoke, TheEndOfTheSessionWritesRecoveryCopiesFromAnyLoop) {
    struct Case {
        const char* label;
        const char* keys;  // what opens the loop the signal meets
        int signal;
    } const cases[] = {
        {"the Open dialog", "ctrl+o", SIGTERM},
        {"the quit question", "ctrl+q", SIGHUP},
        {"the main loop", "", SIGTERM},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++n;
        const std::string state = runtime_ + "/state" + std::to_string(n);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        const std::string doc = runtime_ + "/drawing " + std::to_string(n) + ".iw10";
        WriteTwoSquares(doc);
        const std::string original = ReadAll(doc);
        ASSERT_FALSE(original.empty());
        const std::string err = runtime_ + "/end" + std::to_string(n) + ".err";
        first_ = Start({doc}, err);
        std::string found = RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
        ASSERT_FALSE(found.empty()) << ReadAll(err);
        window_ = found.substr(0, found.find('\n'));
        ASSERT_TRUE(iw::test::WaitSplashEnded()) << "the splash stayed";
        RunCapture("xdotool mousemove --window " + window_ + " 400 300");
        const iw::test::ScreenPixels opened = Settled([](const iw::test::ScreenPixels& img) {
            return !BoxOf(img, IsRed).Empty() && !BoxOf(img, IsBlue).Empty();
        });
        ASSERT_FALSE(BoxOf(opened, IsRed).Empty()) << "the document did not open\n" << ReadAll(err);
        const size_t alone = ProgramWindows().size();

        // A change: Select All, then Duplicate, through the Edit menu.
        Keys("alt+e");
        ASSERT_TRUE(WaitWindows(alone + 1));
        Keys("s");
        ASSERT_TRUE(WaitWindows(alone + 2));
        Keys("a");
        ASSERT_TRUE(WaitWindows(alone));
        Keys("alt+e");
        ASSERT_TRUE(WaitWindows(alone + 1));
        Keys("d");
        ASSERT_TRUE(WaitWindows(alone));
        const Box red = BoxOf(opened, IsRed);
        Settled([&](const iw::test::ScreenPixels& img) { return BoxOf(img, IsRed).right > red.right; });
        RunCapture("xdotool mousemove --window " + window_ + " 400 300");
        if (*c.keys) {
            Keys(c.keys);
            ASSERT_TRUE(WaitWindows(alone + 1)) << "nothing opened\n" << ReadAll(err);
        }

        ASSERT_EQ(kill(first_, c.signal), 0);
        // The program's watchdog ends it 2 s after the signal at the latest
        // (then with 128 + the signal); 0 says it ended by its own path.
        const int code = WaitExit(first_, 10);
        first_ = -1;
        const std::string report = ReadAll(err);
        EXPECT_EQ(code, 0) << report;
        const std::string copy = state + "/inkwright/recovered/drawing " + std::to_string(n) + " (recovered).iw10";
        EXPECT_NE(report.find("-> " + copy), std::string::npos) << report;
        EXPECT_EQ(ElementsInDocument(copy), 4) << "the copy holds the two squares and their duplicates";
        EXPECT_EQ(ReadAll(doc), original) << "the document's own file was written";
        EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
    }
}

}  // namespace
