// The real program as a user starts it: on an Xvfb of its own, found with
// xdotool, its window tree read with xwininfo, a second start handing over,
// and SIGTERM closing it with exit code 0 and no leak report.
#include <gtest/gtest.h>

#include "support/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string RunCapture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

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

}  // namespace
