// Re-parenting on a real X server without a window manager: a top-level
// window moved under another window stops being one of the root's windows,
// and moved back to the screen it is one again, at the place its rectangle
// gives. The server's view is read with xwininfo.
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/ExternalTool.h"

namespace {

bool IsRootWindow(const std::string& title) {
    const std::optional<std::string> tree = iw::test::RunTool("xwininfo -root -children");
    return tree && tree->find("\"" + title + "\"") != std::string::npos;
}

// The window's upper-left corner on the screen as the server has it.
std::optional<std::pair<int, int>> ServerCorner(const std::string& title) {
    const std::optional<std::string> info = iw::test::RunTool("xwininfo -name " + title);
    if (!info)
        return std::nullopt;
    auto read = [&](const std::string& label) -> std::optional<int> {
        const size_t at = info->find(label);
        if (at == std::string::npos)
            return std::nullopt;
        return std::stoi(info->substr(at + label.size()));
    };
    const std::optional<int> x = read("Absolute upper-left X:"), y = read("Absolute upper-left Y:");
    if (!x || !y)
        return std::nullopt;
    return std::make_pair(*x, *y);
}

// Runs plat's queue until the condition holds, for at most two seconds.
bool Settles(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ServerReparent, ATopLevelWindowMovesUnderAParentAndBackToTheScreen) {
    ASSERT_TRUE(plat::init(0, nullptr));
    if (!iw::test::ToolAvailable("xwininfo"))
        GTEST_SKIP() << "xwininfo is not installed";
    plat::WindowClass cls;
    cls.name = "ReparentTest";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    auto make = [](const char* title, plat::Rect rect) {
        plat::CreateSpec spec;
        spec.cls = "ReparentTest";
        spec.text = title;
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = rect;
        return plat::create(spec);
    };
    const plat::WindowId host = make("ReparentHost", {100, 100, 400, 300});
    const plat::WindowId moved = make("ReparentMoved", {20, 30, 120, 90});
    ASSERT_TRUE(host && moved);
    ASSERT_TRUE(Settles([] { return IsRootWindow("ReparentMoved") && IsRootWindow("ReparentHost"); }));

    EXPECT_EQ(plat::setParent(moved, host), 0u);
    EXPECT_TRUE(Settles([] { return !IsRootWindow("ReparentMoved"); }))
        << "a child is no window of the root\n" << iw::test::RunTool("xwininfo -root -children").value_or("");
    EXPECT_EQ(plat::windowRect(moved), (plat::Rect{120, 130, 220, 190}));

    plat::setPos(moved, 0, {50, 60, 150, 120}, plat::SWP_NOZORDER);
    EXPECT_EQ(plat::setParent(moved, 0), host);
    EXPECT_TRUE(Settles([] { return IsRootWindow("ReparentMoved"); })) << "back on the screen";
    EXPECT_TRUE(Settles([] { return ServerCorner("ReparentMoved") == std::make_pair(50, 60); }))
        << "at the rectangle's numbers, now on the screen";
    plat::destroy(moved);
    plat::destroy(host);
}

}  // namespace
