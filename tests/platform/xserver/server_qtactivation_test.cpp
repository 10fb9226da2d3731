// Activation on a real X server without a window manager: a window closed
// while Qt has not yet seen the activation asked for it (a dialog cancelled
// by an Escape typed as it opens) gives the keyboard back to its owner. The
// server may already have given the closing window the keyboard; when it
// goes, the keyboard falls back to the root, and Qt, still naming the owner
// active, would make the application inactive a moment later, leaving typed
// keys nowhere until a click.
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"
#include "platform/qt/testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QAbstractNativeEventFilter>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/ExternalTool.h"

namespace {

// Runs plat's queue and Qt's until the condition holds, for at most the time
// given.
bool RunUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
        QCoreApplication::processEvents();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The latest server time among the events Qt has handled (Qt stamps its own
// focus requests with it).
struct EventTimes : QAbstractNativeEventFilter {
    xcb_timestamp_t latest = 0;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_timestamp_t t = 0;
        switch (e->response_type & 0x7f) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
            case XCB_MOTION_NOTIFY:
                t = reinterpret_cast<const xcb_key_press_event_t*>(e)->time;
                break;
            case XCB_ENTER_NOTIFY:
            case XCB_LEAVE_NOTIFY:
                t = reinterpret_cast<const xcb_enter_notify_event_t*>(e)->time;
                break;
            case XCB_PROPERTY_NOTIFY:
                t = reinterpret_cast<const xcb_property_notify_event_t*>(e)->time;
                break;
            default:
                break;
        }
        if (t > latest)
            latest = t;
        return false;
    }
};
EventTimes gTimes;

// A connection of the test's own to the server, to read and set the
// keyboard's window.
class XConnection {
public:
    XConnection() : c_(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(c_); }
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_window_t focused() {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const xcb_window_t w = r ? r->focus : XCB_NONE;
        free(r);
        return w;
    }
    bool waitViewable(xcb_window_t w) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            xcb_get_window_attributes_reply_t* r =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
            free(r);
            if (viewable)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool focus(xcb_window_t w, xcb_timestamp_t time) {
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT, w, time));
        free(error);
        return !error;
    }

private:
    xcb_connection_t* c_;
};

TEST(ServerQtActivation, AWindowClosedBeforeQtSawItsActivationGivesTheKeyboardBack) {
    ASSERT_TRUE(plat::init(0, nullptr));
    if (!iw::test::ToolAvailable("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    static int keysToOwner = 0;
    static plat::WindowId owner = 0;
    QCoreApplication::instance()->installNativeEventFilter(&gTimes);
    plat::WindowClass cls;
    cls.name = "QtActivationTest";
    cls.proc = [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::KeyDown && e.window == owner)
            ++keysToOwner;
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(cls));
    auto make = [](const char* title, plat::WindowId ownerOf, plat::Rect rect) {
        plat::CreateSpec spec;
        spec.cls = "QtActivationTest";
        spec.text = title;
        spec.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_VISIBLE;
        spec.parent = ownerOf;
        spec.rect = rect;
        return plat::create(spec);
    };
    owner = make("ActivationOwner", 0, {0, 0, 240, 180});
    ASSERT_NE(owner, 0u);
    plat::activate(owner);
    plat::setFocus(owner);
    QWidget* ownerOuter = plat::testing::outerWidget(owner);
    ASSERT_NE(ownerOuter, nullptr);
    XConnection watcher;
    ASSERT_TRUE(watcher.ok());
    const xcb_window_t ownerId = xcb_window_t(ownerOuter->winId());
    ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == ownerOuter && watcher.focused() == ownerId; }))
        << "the owner never had the keyboard";

    // The dialog opens and asks for the keyboard; its requests reach the
    // server, but the program handles nothing of what the server answers.
    const plat::WindowId dialog = make("ActivationDialog", owner, {40, 40, 200, 120});
    ASSERT_NE(dialog, 0u);
    plat::activate(dialog);
    ASSERT_EQ(plat::activeWindow(), dialog);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_flush(x11->connection());
    // The server gives the dialog the keyboard, as it does once Qt's own
    // request for it arrives: with the last time Qt has seen.
    XConnection server;
    ASSERT_TRUE(server.ok());
    const xcb_window_t dialogId = xcb_window_t(plat::testing::outerWidget(dialog)->winId());
    ASSERT_TRUE(server.waitViewable(dialogId));
    ASSERT_TRUE(server.focus(dialogId, gTimes.latest));
    ASSERT_EQ(server.focused(), dialogId);
    ASSERT_EQ(QApplication::activeWindow(), ownerOuter) << "Qt has seen the dialog's activation already";

    // Escape, say: the dialog goes before Qt learns it was active.
    plat::destroy(dialog);
    EXPECT_EQ(plat::activeWindow(), owner);
    // Longer than Qt waits for the keyboard to come back before it makes
    // the application inactive.
    EXPECT_TRUE(RunUntil([&] {
        return server.focused() == ownerId && QGuiApplication::focusWindow() == ownerOuter->windowHandle();
    })) << "the keyboard stayed with " << server.focused();
    EXPECT_FALSE(RunUntil([] { return plat::activeWindow() != owner; }, std::chrono::milliseconds(800)))
        << "the program became inactive";
    EXPECT_EQ(plat::activeWindow(), owner);
    EXPECT_EQ(plat::focus(), owner);

    // A key typed now reaches the owner.
    keysToOwner = 0;
    ASSERT_TRUE(iw::test::RunTool("xdotool key a"));
    EXPECT_TRUE(RunUntil([] { return keysToOwner > 0; })) << "the key went nowhere";
    EXPECT_EQ(plat::activeWindow(), owner);
    plat::destroy(owner);
    owner = 0;
    QCoreApplication::instance()->removeNativeEventFilter(&gTimes);
}

}  // namespace
