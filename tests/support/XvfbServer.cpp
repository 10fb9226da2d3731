/*
 * Runs an X server of the test's own and works the program on it from outside, through
 * command-line tools whose output is parsed. StartXvfb has to come first: it puts the server's
 * display into the environment, which the tools started later inherit. Window lists, geometry and
 * clipboard text come back as text through RunCapture, pixels as a PPM through a pipe of their
 * own. The waiting functions share one pattern: a steady_clock deadline, a fresh reading each
 * round and a short sleep between rounds.
 */
#include "support/XvfbServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace iw::test {

// The child inherits the pipe's write end and gets its number as the argument of -displayfd; the
// parent reads the display number from the other end.
bool StartXvfb(const char* screen, pid_t& pid) {
    pid = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The setting outlives the exec, so it is Xvfb that gets the signal when its parent dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", screen,
               static_cast<char*>(nullptr));
        // Reached only when the exec failed. _exit leaves out the exit handlers and stream buffers
        // copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    // With the parent's copy closed, the read below sees the end of the pipe as soon as the child
    // is gone, instead of waiting out the 20 seconds.
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        // The short timeout brings the loop back to its deadline check; an interrupted poll simply
        // goes round again.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        // The number may arrive in pieces, so it is complete only once the newline is there.
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // pid keeps the child's number on this path, so StopXvfb can still end and reap it.
    if (number.find('\n') == std::string::npos)
        return false;
    // "7\n" becomes ":7".
    std::string display(1, ':');
    display.append(number, 0, number.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

void StopXvfb(pid_t& pid) {
    // The check matters: kill with -1 would signal every process the user may signal, and with 0
    // the test's own process group.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

namespace xvfb_server_detail {

// The next whitespace-separated number of a PPM header; -1 when none.
int32_t HeaderNumber(const std::string& data, size_t& at) {
    // A '#' skips to the end of its line; the newline itself is skipped by the next round.
    while (at < data.size() && (data[at] == ' ' || data[at] == '\n' || data[at] == '\r' || data[at] == '\t' ||
                                data[at] == '#')) {
        if (data[at] == '#')
            while (at < data.size() && data[at] != '\n')
                ++at;
        else
            ++at;
    }
    // -1 stands for no digit seen yet, which keeps a missing number apart from a 0. "42" goes from
    // -1 to 4 to 42.
    int32_t value = -1;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
        value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
        ++at;
        // Stopping here keeps the multiplication far inside int32_t: the largest value reached is
        // 1000009.
        if (value > 100000)
            return -1;
    }
    return value;
}

}  // namespace xvfb_server_detail

ScreenPixels ReadWindowPixels(const std::string& window) {
    using namespace xvfb_server_detail;
    ScreenPixels out;
    // The id becomes part of a shell command line, so only decimal digits pass; an id in the 0x
    // form gives the empty result.
    for (char c : window)
        if (!(c >= '0' && c <= '9'))
            return out;
    const std::string command = "xwd -silent -id " + window + " 2>/dev/null | convert xwd:- -depth 8 ppm:- 2>/dev/null";
    std::string data;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            data.append(buf, n);
        pclose(p);
    }
    // The exit status of the pipeline is not looked at; a failed tool shows as output that does
    // not start with P6.
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6')
        return out;
    size_t at = 2;
    const int32_t width = HeaderNumber(data, at);
    const int32_t height = HeaderNumber(data, at);
    const int32_t maximum = HeaderNumber(data, at);
    // A maximum of 255 means one byte a sample, which is the layout rgb has.
    if (width <= 0 || height <= 0 || maximum != 255 || at >= data.size())
        return out;
    ++at;  // the single whitespace after the maximum
    const size_t bytes = size_t(width) * size_t(height) * 3;
    // out is filled only after this last check, so the result is either complete or empty.
    if (data.size() - at < bytes)
        return out;
    out.width = width;
    out.height = height;
    out.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return out;
}

void SavePixels(const ScreenPixels& pixels, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << pixels.width << " " << pixels.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.rgb.data()), static_cast<std::streamsize>(pixels.rgb.size()));
}

void KeepPixels(const ScreenPixels& pixels, const std::string& name) {
    if (const char* dir = std::getenv("IW_SMOKE_SHOTS"))
        SavePixels(pixels, std::string(dir) + "/" + name + ".ppm");
}

ScreenPixels SettledPixels(const std::string& window, const std::function<bool(const ScreenPixels&)>& condition,
                           int seconds) {
    ScreenPixels last;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        ScreenPixels now = ReadWindowPixels(window);
        // last starts empty and now is not, so the first reading can never be returned; it takes
        // at least two, 150 ms apart.
        if (!now.Empty() && condition(now) && now == last)
            return now;
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // This reading may not meet the condition, so the caller has to check it again.
    return last;
}

// The exit status is dropped, and a command that prints nothing looks the same as one that could
// not be started. A trailing newline is kept.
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

void SendKeys(const std::string& keys) { RunCapture("xdotool key --delay 80 " + keys); }

std::vector<ProgramWindow> ProgramWindows() {
    std::vector<ProgramWindow> out;
    std::istringstream tree(RunCapture("xwininfo -root -children"));
    std::string line;
    while (std::getline(tree, line)) {
        // The quoted pair is the window's class as xwininfo prints it; lines of other programs and
        // the heading lines are passed over.
        if (line.find("(\"inkwright\" \"inkwright\")") == std::string::npos)
            continue;
        ProgramWindow w;
        std::istringstream in(line);
        in >> w.id;
        const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
        w.name = line.substr(q1 + 1, q2 - q1 - 1);
        // For a line such as 0x1a00007 "Welcome": ("inkwright" "inkwright") 640x480+10+20 +10+20
        // the scan starts after the closing bracket and takes 640, 480, 10 and 20. A negative
        // place, printed as +-5, is read as -5.
        const size_t geometry = line.find(')', q2) + 1;
        std::sscanf(line.c_str() + geometry, " %dx%d+%d+%d", &w.width, &w.height, &w.x, &w.y);
        out.push_back(w);
    }
    return out;
}

bool WaitProgramWindows(size_t count, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        // The count must match exactly; more windows than asked for keep it waiting too.
        if (ProgramWindows().size() == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitWindowSettled(ProgramWindow& window, int seconds) {
    // Hexadecimal digits and the x of 0x are all that may enter the command line; window stays as
    // it was whenever the result is false.
    for (char c : window.id)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != 'x')
            return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
        const std::string info = RunCapture("xwininfo -id " + window.id + " 2>/dev/null");
        // The number after a label, or -1 when the label is missing.
        auto field = [&](const std::string& name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
        };
        const bool viewable = info.find("Map State: IsViewable") != std::string::npos;
        const std::string geometry = std::to_string(field("Absolute upper-left X:")) + "," +
                                     std::to_string(field("Absolute upper-left Y:")) + "," +
                                     std::to_string(field("Width:")) + "," + std::to_string(field("Height:"));
        if (viewable && geometry == last) {
            window.x = field("Absolute upper-left X:");
            window.y = field("Absolute upper-left Y:");
            window.width = field("Width:");
            window.height = field("Height:");
            return true;
        }
        // A window that is not viewable clears the memory, so the two equal readings must both be
        // of a mapped window.
        last = viewable ? geometry : std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
}

bool TypeIntoField(int x, int y, const std::string& text, std::string* readBack, int attempts) {
    // The text goes inside single quotes of a shell command line.
    if (text.find('\'') != std::string::npos)
        return false;
    std::string read;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        RunCapture("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1 sleep 0.2");
        // Selecting everything first makes the typing replace what an earlier attempt left in the
        // field.
        RunCapture("xdotool key --delay 80 ctrl+a");
        RunCapture("xdotool type --delay 20 '" + text + "'");
        RunCapture("xdotool key --delay 80 ctrl+a ctrl+c sleep 0.3");
        // The timeout keeps a clipboard owner that does not answer from blocking the test.
        read = RunCapture("timeout 5 xclip -o -selection clipboard 2>/dev/null");
        if (read == text)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (readBack)
        *readBack = read;
    return read == text;
}

bool WaitSplashEnded(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        bool splash = false;
        for (const ProgramWindow& w : ProgramWindows())
            splash = splash || w.name == "Inkwright";
        // True as soon as no such window is listed, also when none was listed in any round.
        if (!splash)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool CloseWelcomeScreen(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool pressed = false;
    while (std::chrono::steady_clock::now() < until) {
        // Found by name whether a window manager framed it or not.
        const std::string found = RunCapture("xdotool search --onlyvisible --name '^Welcome$' 2>/dev/null");
        // The search prints one id a line; the first is taken, and no output gives an empty id.
        const std::string welcome = found.substr(0, found.find('\n'));
        // An empty result before the key was sent means the screen has not come up yet; after it,
        // that the screen is closed. Escape is sent only once.
        if (welcome.empty() && pressed)
            return true;
        if (!welcome.empty() && !pressed) {
            // Without a window manager keys go to the window under the
            // pointer: the pointer goes over the screen's foot first.
            RunCapture("xdotool mousemove --window " + welcome + " 40 200 sleep 0.2 key Escape");
            pressed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace iw::test
