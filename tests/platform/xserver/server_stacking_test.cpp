// The stacking of top-level windows on a real X server without a window
// manager: nothing but the program keeps an owned window (a modal dialog)
// above its owner (the frame), so raising the owner must raise what it owns
// after it. The order is read with xwininfo, which lists the root's children
// as the server stacks them, the top one first.
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "support/ExternalTool.h"

namespace {

// Positive when the window titled `upper` is stacked above the one titled
// `lower`, negative when below, 0 when either is missing.
int StackedAbove(const std::string& upper, const std::string& lower) {
    const std::optional<std::string> tree = iw::test::RunTool("xwininfo -root -children");
    if (!tree)
        return 0;
    const size_t up = tree->find("\"" + upper + "\"");
    const size_t low = tree->find("\"" + lower + "\"");
    if (up == std::string::npos || low == std::string::npos)
        return 0;
    return up < low ? 1 : -1;
}

// Runs plat's queue (and so Qt's requests to the server) until the owned
// window is stacked above its owner, for at most two seconds.
bool SettlesAbove(const std::string& upper, const std::string& lower) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
        if (StackedAbove(upper, lower) > 0)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(ServerStacking, RaisingTheOwnerKeepsItsDialogAbove) {
    ASSERT_TRUE(plat::init(0, nullptr));
    if (!iw::test::ToolAvailable("xwininfo"))
        GTEST_SKIP() << "xwininfo is not installed";
    plat::WindowClass cls;
    cls.name = "StackingTest";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    auto make = [](const char* title, plat::WindowId owner, plat::Rect rect) {
        plat::CreateSpec spec;
        spec.cls = "StackingTest";
        spec.text = title;
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.parent = owner;
        spec.rect = rect;
        return plat::create(spec);
    };
    const plat::WindowId frame = make("StackingFrame", 0, {0, 0, 200, 150});
    const plat::WindowId dialog = make("StackingDialog", frame, {40, 40, 120, 100});
    ASSERT_TRUE(frame && dialog);
    ASSERT_TRUE(SettlesAbove("StackingDialog", "StackingFrame"))
        << "a dialog shows above its owner\n" << iw::test::RunTool("xwininfo -root -children").value_or("");

    // A command line handed over raises the frame, as does its activation.
    plat::setPos(frame, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    EXPECT_TRUE(SettlesAbove("StackingDialog", "StackingFrame")) << "raising the frame";
    plat::activate(frame);
    EXPECT_TRUE(SettlesAbove("StackingDialog", "StackingFrame")) << "activating the frame";
    plat::destroy(dialog);
    plat::destroy(frame);
}

}  // namespace
