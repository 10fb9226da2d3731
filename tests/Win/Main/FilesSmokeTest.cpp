// New and Open as a user meets them in the real program: on an Xvfb of its
// own, Ctrl+N shows an empty document window (a white client in the grey
// MDI area), Ctrl+O puts the Open dialog into the window tree, a native
// document's path is typed and Return opens it; Ctrl+Q ends the program
// with exit code 0 and no sanitizer report, and the preferences file it
// leaves names the opened document as the one recent document. A fourth-
// generation native file opens the same way and File > Close and
// File > Quit end the program.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "import/IPTCFormats.h"
#include "support/DocumentBuilders.h"
#include "support/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace filessmoke_test {

namespace fs = std::filesystem;
using iw::test::RunCapture;

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty native document written by the writer of its type, as a save
// writes it (a temporary file renamed).
void WriteEmptyDocument(const std::string& path, bool fourthGeneration) {
    using namespace iw;
    Runtime::Get().Reset();
    {
        testdoc::NativeDocument doc = testdoc::NewNativeDocument();
        OPtr<MFile> file(NewMFile(path, nullptr));
        if (fourthGeneration) {
            OPtr<KVX4Wrt> writer(NewKVX4Wrt());
            WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeKVX4"), doc.header);
        } else {
            OPtr<IPTCWriter> writer(NewIPTCWriter());
            WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), doc.header);
        }
    }
    Runtime::Get().Reset();
}

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
// The MDI area's grey: neutral, neither white nor dark.
bool IsGrey(const uint8_t* p) {
    return p[0] == p[1] && p[1] == p[2] && p[0] >= 96 && p[0] <= 224;
}

struct Area {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// The largest white rectangle grown from the frame's white pixel nearest
// to its centre: its row and column runs.
Area WhiteAreaNearCentre(const iw::test::ScreenPixels& img) {
    Area out;
    const int32_t cx = img.width / 2, cy = img.height / 2;
    int32_t x = -1, y = -1;
    for (int32_t r = 0; r < img.height / 2 && x < 0; r += 4)
        for (int32_t dx = -r; dx <= r && x < 0; dx += 4)
            for (int32_t dy : {-r, r})
                if (cx + dx >= 0 && cx + dx < img.width && cy + dy >= 0 && cy + dy < img.height &&
                    IsWhite(img.At(cx + dx, cy + dy))) {
                    x = cx + dx, y = cy + dy;
                    break;
                }
    if (x < 0)
        return out;
    out.left = out.right = x;
    out.top = out.bottom = y;
    while (out.left > 0 && IsWhite(img.At(out.left - 1, y)))
        --out.left;
    while (out.right < img.width && IsWhite(img.At(out.right, y)))
        ++out.right;
    while (out.top > 0 && IsWhite(img.At(x, out.top - 1)))
        --out.top;
    while (out.bottom < img.height && IsWhite(img.At(x, out.bottom)))
        ++out.bottom;
    return out;
}

int32_t CountGrey(const iw::test::ScreenPixels& img) {
    int32_t n = 0;
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            n += IsGrey(img.At(x, y)) ? 1 : 0;
    return n;
}

// The document area as it was: the inside of the MDI area's grey (pixels
// whose 3 x 3 block is all the commonest grey of the picture before) is the
// same in both pictures. The toolbars' status fields and a button under the
// pointer may change around it (their text's edges are no 3 x 3 blocks).
bool SameGreyArea(const iw::test::ScreenPixels& before, const iw::test::ScreenPixels& after) {
    if (before.width != after.width || before.height != after.height)
        return false;
    int32_t counts[256] = {};
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x)
            if (IsGrey(before.At(x, y)))
                ++counts[before.At(x, y)[0]];
    const auto grey = uint8_t(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
    auto inside = [grey](const iw::test::ScreenPixels& img, int32_t x, int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const uint8_t* p = img.At(x + dx, y + dy);
                if (p[0] != grey || p[1] != grey || p[2] != grey)
                    return false;
            }
        return true;
    };
    for (int32_t y = 1; y + 1 < before.height; ++y)
        for (int32_t x = 1; x + 1 < before.width; ++x)
            if (inside(before, x, y) != inside(after, x, y))
                return false;
    return true;
}

class FilesSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iw::test::StartXvfb("1024x768x24", server_)) << "Xvfb did not start";
        char tmpl[] = "/tmp/iw-files-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (runtime_ + "/config").c_str(), 1);
        program_ = fs::read_symlink("/proc/self/exe").parent_path() / "inkwright";
        ASSERT_TRUE(fs::exists(program_)) << program_;
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        iw::test::StopXvfb(server_);
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }

    // Starts the program (standard error into a file) and waits for its
    // frame; false when the frame does not appear.
    bool Launch() {
        err_ = runtime_ + "/program.err";
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            char* argv[] = {const_cast<char*>(program_.c_str()), nullptr};
            execv(program_.c_str(), argv);
            _exit(127);
        }
        const std::string found =
            RunCapture("timeout 60 xdotool search --sync --name 'Corvane Inkwright 10' 2>/dev/null");
        if (found.empty())
            return false;
        frame_ = found.substr(0, found.find('\n'));
        if (!iw::test::WaitSplashEnded() || !iw::test::CloseWelcomeScreen())
            return false;
        // Without a window manager keys go to the window under the pointer.
        RunCapture("xdotool mousemove --window " + frame_ + " 400 300");
        return true;
    }
    int WaitExit(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    static void Keys(const std::string& keys) { iw::test::SendKeys(keys); }
    using TopWindow = iw::test::ProgramWindow;
    static std::vector<TopWindow> TopWindows() { return iw::test::ProgramWindows(); }
    static bool WaitTopWindows(size_t count, int seconds = 20) { return iw::test::WaitProgramWindows(count, seconds); }
    // Waits until a top-level window of that name is in the tree (shown is
    // true) or none is. Other windows of the program do not count: on a
    // loaded machine an unnamed one of Qt's made the count of windows reach
    // its mark before the dialog was there.
    static bool WaitNamedWindow(const std::string& name, bool shown, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::vector<TopWindow> windows = TopWindows();
            const bool there = std::any_of(windows.begin(), windows.end(),
                                           [&](const TopWindow& w) { return w.name == name; });
            if (there == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static TopWindow NamedWindow(const std::string& name) {
        for (const TopWindow& w : TopWindows())
            if (w.name == name)
                return w;
        return {};
    }
    // The frame's pixels once the condition holds on two equal reads.
    iw::test::ScreenPixels Settled(const std::function<bool(const iw::test::ScreenPixels&)>& condition) {
        return iw::test::SettledPixels(frame_, condition);
    }
    static void Keep(const iw::test::ScreenPixels& img, const std::string& name) {
        iw::test::KeepPixels(img, "files-" + name);
    }

    // Ctrl+O, the path typed into the name field, Return; false when the
    // dialog did not open or did not close.
    bool OpenByDialog(const std::string& path) {
        Keys("ctrl+o");
        if (!WaitNamedWindow("Open", true)) {
            ADD_FAILURE() << "no Open dialog\n" << RunCapture("xwininfo -root -tree");
            return false;
        }
        TopWindow dialog = NamedWindow("Open");
        EXPECT_EQ(dialog.name, "Open");
        EXPECT_NE(RunCapture("xwininfo -root -tree").find("\"Open\""), std::string::npos);
        if (!iw::test::WaitWindowSettled(dialog)) {
            ADD_FAILURE() << "the Open dialog was not shown";
            return false;
        }
        // The name field (above the file type, at the foot of the 360-pixel
        // chooser, above the panel below it) gets the path, read back
        // before Return.
        std::string typed;
        if (!iw::test::TypeIntoField(dialog.x + dialog.width / 2, dialog.y + 360 - 52, path, &typed)) {
            ADD_FAILURE() << "the name field holds \"" << typed << "\"";
            return false;
        }
        Keys("Return");
        if (!WaitNamedWindow("Open", false, 5))
            Keys("Return");  // the first Return only closed the name completer
        if (!WaitNamedWindow("Open", false)) {
            ADD_FAILURE() << "the Open dialog stayed\n" << FileText(err_);
            return false;
        }
        RunCapture("xdotool mousemove --window " + frame_ + " 400 300");
        return true;
    }

    // The preferences file the program left in its user folder.
    fs::path PreferencesFile() const {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(runtime_ + "/config", ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "Inkwright Preferences")
                return it->path();
        return {};
    }

    void ExpectCleanEnd(int code) {
        const std::string report = FileText(err_);
        EXPECT_EQ(code, 0) << report;
        EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << report;
        EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
    }

    pid_t server_ = -1, pid_ = -1;
    std::string runtime_, err_, frame_;
    fs::path program_;
};

TEST_F(FilesSmoke, NewShowsAWhitePageOpenTakesATypedPathAndQuitRemembersIt) {
    const std::string doc = runtime_ + "/native drawing.iw10";
    WriteEmptyDocument(doc, false);
    ASSERT_TRUE(fs::exists(doc));
    ASSERT_TRUE(Launch()) << FileText(err_);
    const size_t alone = TopWindows().size();
    const iw::test::ScreenPixels empty = Settled([](const iw::test::ScreenPixels&) { return true; });
    Keep(empty, "0-started");
    ASSERT_FALSE(empty.Empty());
    const int32_t greyBefore = CountGrey(empty);
    EXPECT_GT(greyBefore, empty.width * empty.height / 3) << "the MDI area is grey";

    // Ctrl+N: a document window whose client is white, in the grey area.
    Keys("ctrl+n");
    const iw::test::ScreenPixels created = Settled([&](const iw::test::ScreenPixels& img) {
        const Area white = WhiteAreaNearCentre(img);
        return white.Width() > 200 && white.Height() > 150;
    });
    Keep(created, "1-new");
    const Area white = WhiteAreaNearCentre(created);
    EXPECT_GT(white.Width(), 200) << FileText(err_);
    EXPECT_GT(white.Height(), 150);
    EXPECT_LT(white.Width(), created.width) << "the document window lies inside the frame";
    const int32_t greyAfter = CountGrey(created);
    EXPECT_LT(greyAfter, greyBefore) << "the window covers part of the grey area";
    EXPECT_GT(greyAfter, 0) << "grey MDI area left around the window";
    EXPECT_EQ(TopWindows().size(), alone) << "the document window is a child of the frame";

    // Ctrl+O, the typed path, Return: the document opens.
    ASSERT_TRUE(OpenByDialog(doc));
    const iw::test::ScreenPixels opened =
        Settled([&](const iw::test::ScreenPixels& img) { return !(img == created); });
    Keep(opened, "2-opened");
    EXPECT_FALSE(opened == created) << "nothing changed after the Open dialog";
    EXPECT_EQ(FileText(err_).find("ERROR"), std::string::npos);

    // Ctrl+Q: no question (nothing changed), exit 0.
    Keys("ctrl+q");
    ExpectCleanEnd(WaitExit(60));
    const fs::path prefs = PreferencesFile();
    ASSERT_FALSE(prefs.empty()) << "no preferences file";
    const std::string text = FileText(prefs);
    EXPECT_NE(text.find("(RecentDocName0) (" + doc + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("(NumOfRecentDocuments) (1)"), std::string::npos) << text;
}

TEST_F(FilesSmoke, AFourthGenerationFileOpensAndFileMenuClosesAndQuits) {
    const std::string doc = runtime_ + "/older.kvx";
    WriteEmptyDocument(doc, true);
    ASSERT_TRUE(Launch()) << FileText(err_);
    const size_t alone = TopWindows().size();
    const iw::test::ScreenPixels empty = Settled([](const iw::test::ScreenPixels&) { return true; });
    ASSERT_TRUE(OpenByDialog(doc));
    const iw::test::ScreenPixels opened = Settled([&](const iw::test::ScreenPixels& img) {
        const Area white = WhiteAreaNearCentre(img);
        return white.Width() > 200 && white.Height() > 150;
    });
    Keep(opened, "3-kvx4");
    EXPECT_GT(WhiteAreaNearCentre(opened).Width(), 200) << FileText(err_);
    // The keyboard comes back to the frame after the Save As chooser:
    // Ctrl+O right after it is cancelled opens the Open dialog.
    Keys("ctrl+shift+s");
    ASSERT_TRUE(WaitNamedWindow("Save As", true)) << "no Save As dialog";
    Keys("Escape");
    ASSERT_TRUE(WaitNamedWindow("Save As", false));
    // As a user, press the next key once the frame shows again without the
    // dialog (on a loaded machine the window leaves the tree before the
    // program has finished closing it).
    Settled([](const iw::test::ScreenPixels&) { return true; });
    Keys("ctrl+o");
    ASSERT_TRUE(WaitNamedWindow("Open", true)) << "Ctrl+O after Save As opened nothing";
    Keys("Escape");
    ASSERT_TRUE(WaitNamedWindow("Open", false));
    // File > Close by its mnemonics: the grey area alone again.
    Keys("alt+f c");
    const iw::test::ScreenPixels closed =
        Settled([&](const iw::test::ScreenPixels& img) { return SameGreyArea(empty, img); });
    Keep(closed, "4-closed");
    EXPECT_TRUE(SameGreyArea(empty, closed)) << "the window did not close";
    ASSERT_TRUE(WaitTopWindows(alone));
    // File > Quit by its mnemonics.
    Keys("alt+f q");
    ExpectCleanEnd(WaitExit(60));
    const std::string text = FileText(PreferencesFile());
    EXPECT_NE(text.find("(RecentDocName0) (" + doc + ")"), std::string::npos) << text;
}

}  // namespace filessmoke_test
