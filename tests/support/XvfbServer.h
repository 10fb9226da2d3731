#pragma once
// Starts an Xvfb of the test's own on a free display (-displayfd), so that
// tests running in parallel never share a screen or a keyboard. The server
// gets SIGTERM when the test program ends, should the test not stop it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iw::test {

// Starts Xvfb with one screen of the given geometry ("1024x768x24"), waits
// up to 20 seconds for it to accept clients and points DISPLAY at it, with
// QT_QPA_PLATFORM set to xcb. pid is the server's process (-1 when it could
// not be forked); false when the server did not report its display.
bool StartXvfb(const char* screen, pid_t& pid);

// Ends a server StartXvfb started and waits for it; pid becomes -1.
void StopXvfb(pid_t& pid);

// A window's pixels as the X server holds them, read with xwd and turned
// into a PPM by ImageMagick's convert (independent tools): empty when the
// window cannot be read.
struct ScreenPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, rows top down
    bool Empty() const { return width <= 0 || height <= 0; }
    const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    bool operator==(const ScreenPixels& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};
ScreenPixels ReadWindowPixels(const std::string& window);
// Writes the pixels as a PPM file (for looking at a failure).
void SavePixels(const ScreenPixels& pixels, const std::string& path);
// Saves the pixels as name.ppm in the folder IW_SMOKE_SHOTS names, if any.
void KeepPixels(const ScreenPixels& pixels, const std::string& name);
// Reads the window's pixels until the condition holds on two reads in a row
// that are equal (the drawing has settled); the last read otherwise.
ScreenPixels SettledPixels(const std::string& window, const std::function<bool(const ScreenPixels&)>& condition,
                           int seconds = 30);

// The standard output of a shell command line the test composes itself.
std::string RunCapture(const std::string& command);
// Types keys into the focused window with xdotool ("ctrl+o Return").
void SendKeys(const std::string& keys);

// The program's top-level windows (pop-up menus and dialogs among them) from
// the window tree, newest first as xwininfo lists them.
struct ProgramWindow {
    std::string id, name;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<ProgramWindow> ProgramWindows();
// Waits until the program shows count top-level windows.
bool WaitProgramWindows(size_t count, int seconds = 20);
// Waits until the window is mapped and its place and size read the same
// twice in a row 150 ms apart (a dialog listed in the window tree may not
// be shown or laid out yet); the settled geometry goes into window. False
// when it does not settle within the time.
bool WaitWindowSettled(ProgramWindow& window, int seconds = 20);
// Types the text into the edit field at (x, y) on the screen as a user who
// checks what they typed: a click into the field, its old text selected and
// typed over, then the field's whole text copied (Ctrl+A, Ctrl+C) and read
// back from the clipboard with xclip. Tries again (click, select, type)
// while the text read back differs, up to attempts times; false when it
// never matched, with the last text read in *readBack.
bool TypeIntoField(int x, int y, const std::string& text, std::string* readBack = nullptr, int attempts = 5);
// Waits until the program's start-up splash (the window named "Inkwright")
// has ended, so that counting and clicking windows is not thrown off by it.
bool WaitSplashEnded(int seconds = 30);
// A start without documents greets the user with the welcome screen (the
// window named "Welcome"): waits for it and closes it with Escape, as a user
// who wants the empty program does; false when it does not appear or stays.
bool CloseWelcomeScreen(int seconds = 30);

}  // namespace iw::test
