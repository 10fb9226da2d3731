// A modal dialog holds the main loop, and with it the idle step where the
// document views draw what changed. What a dialog's Apply changes must show
// in the document window while the dialog is still open: the modal loop
// runs the application's idle pass that the change asked for. Driven
// through the running application on the offscreen platform, for dialogs
// owned by the frame, by a floating window (as a floating panel owns the
// dialogs it opens) and by another dialog; the view's pixels are read back
// from the document window while the dialog is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "Core/Command/TransformBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/MName.h"
#include "Core/Object/UserAbort.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/WindowPixels.h"

namespace iw::modal_idle_test {
namespace {

constexpr uint16_t kApply = 1000;
constexpr uint16_t kOpenInner = 1001;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

plat::DlgTemplate ApplyBox(const std::string& title) {
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME;
    t.dlu = plat::Rect{0, 0, 140, 60};
    t.title = title;
    t.items.push_back(plat::DlgItem{plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 0,
                                    plat::Rect{10, 20, 60, 34}, kApply, "BUTTON", "Apply"});
    t.items.push_back(plat::DlgItem{plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON,
                                    0, plat::Rect{70, 20, 120, 34}, plat::IDOK, "BUTTON", "OK"});
    return t;
}

// A rectangle of window pixels, its edges included.
struct Box {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// What the dialogs do and what the driver saw.
struct ApplyRun {
    DocMan* doc = nullptr;
    plat::WindowId view = 0;       // the document window
    plat::WindowId applying = 0;   // the dialog whose Apply the driver presses
    fwtest::WindowPixels before;   // the view before Apply
    fwtest::WindowPixels expected; // the view after Apply, drawn afresh
    Box changes;                   // where the two differ
    bool changedWhileOpen = false;
    bool nested = false;
    bool abortAfterApply = false;  // Apply ends with an abort asked for
    int ticks = 0;
};

ApplyRun* gRun = nullptr;

// Where two pictures of the window differ.
Box Differences(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b) {
    Box box{a.width, a.height, -1, -1};
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box = Box{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    return box;
}

// Whether the window shows the picture within the box (read from the
// window's own pixels, without painting it; small, so that the driver's
// turns stay short).
bool ShowsWithin(plat::WindowId w, const fwtest::WindowPixels& picture, const Box& box) {
    auto dc = plat::DC::window(w);
    if (!dc)
        return false;
    const plat::Bitmap& bitmap = dc->bitmap();
    for (int32_t y = box.y0; y <= box.y1; ++y)
        for (int32_t x = box.x0; x <= box.x1; ++x)
            if (bitmap.pixel(x, y) != picture.pixel(x, y))
                return false;
    return true;
}

intptr_t ApplyDialogProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            gRun->applying = e.window;
            return 1;
        case plat::Ev::Command:
            if (e.code == kApply) {
                // Apply: the selection moves an inch to the right, one
                // undoable command, as a transform dialog's Apply does.
                NudgeSelection(MNameIntern("Move"), gRun->doc, F(72), 0);
                if (gRun->abortAfterApply)
                    LatchUserAbort();
                return 1;
            }
            if (e.code == kOpenInner) {
                plat::dialogBox(ApplyBox("Inner"), e.window, ApplyDialogProc, 0);
                return 1;
            }
            if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                plat::endDialog(e.window, e.code);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

class ModalDialogIdle : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        StartWithDocument("iw-modalidle");
        view = ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView")));
        ASSERT_NE(view, nullptr);
        MList* windows = doc->GetWindowList();
        ASSERT_TRUE(windows && windows->Count() == 1);
        auto* window = dynamic_cast<IWWindow*>(windows->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        plat::setPos(hwnd, 0, {0, 0, 600, 450}, plat::SWP_NOZORDER);
        // A rectangle in the middle of what the window shows, selected.
        FixedRect visible{};
        ASSERT_TRUE(view->GetVisibleDocRect(visible));
        const double x = FixedToDouble(visible.x0) + 100, y = FixedToDouble(visible.y0) + 100;
        Path* rect = apptest::AddRectPath(doc, x, y, 144, 72);
        apptest::SelectAndPublish(doc, {rect});
        Settle();
    }
    // The main loop's idle step and a full repaint: the window shows the
    // document as it is.
    fwtest::WindowPixels Settle() {
        for (int i = 0; i < 3; ++i)
            aide->OnIdle();
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
        return fwtest::SnapshotWindow(hwnd);
    }
    // Runs a dialog over `owner` whose Apply the driver presses; the driver
    // then reads the document window, without painting it, until it
    // changes, and closes the dialog.
    ApplyRun RunApply(plat::WindowId owner, bool nested, bool abortAfterApply = false) {
        ApplyRun run;
        run.abortAfterApply = abortAfterApply;
        run.doc = doc;
        run.view = hwnd;
        run.nested = nested;
        // What the window shows after Apply, repainted whole: the move
        // made and taken back first.
        run.before = Settle();
        NudgeSelection(MNameIntern("Move"), doc, F(72), 0);
        run.expected = Settle();
        doc->UndoCommand();
        EXPECT_TRUE(Settle() == run.before);
        run.changes = Differences(run.before, run.expected);
        EXPECT_GE(run.changes.x1, run.changes.x0) << "the move shows";
        gRun = &run;
        bool pressed = false, inner = false;
        plat::testing::repeatUntil([&run, &pressed, &inner, nested]() -> bool {
            if (!run.applying || !plat::isWindow(run.applying))
                return false;
            if (nested && !inner) {
                inner = true;
                const plat::WindowId outer = std::exchange(run.applying, 0);
                plat::post(outer, plat::Ev::Command, kOpenInner, kOpenInner, 0);
                return false;
            }
            if (!pressed) {
                pressed = true;
                // As a click on the button comes: through the queue.
                plat::post(run.applying, plat::Ev::Command, kApply, kApply,
                           intptr_t(plat::dlgItem(run.applying, kApply)));
                return false;
            }
            const bool changed = ShowsWithin(run.view, run.expected, run.changes);
            if (!changed && ++run.ticks < 400)
                return false;
            run.changedWhileOpen = changed;
            // Every dialog of the run closes with OK.
            plat::post(run.applying, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
            if (nested)
                plat::post(plat::owner(run.applying), plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
            return true;
        });
        plat::dialogBox(ApplyBox("Outer"), owner, ApplyDialogProc, 0);
        gRun = nullptr;
        return run;
    }

    GrafView* view = nullptr;
    plat::WindowId hwnd = 0;
};

TEST_F(ModalDialogIdle, ApplyShowsInTheDocumentWindowWhileTheDialogIsOpen) {
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.parent = started.frame;
    spec.rect = plat::Rect{620, 0, 820, 300};
    const plat::WindowId floating = plat::create(spec);
    ASSERT_NE(floating, 0u);
    struct Case {
        const char* label;
        plat::WindowId owner;
        bool nested;
    };
    const Case cases[] = {{"owned by the frame", started.frame, false},
                          {"owned by a floating window", floating, false},
                          {"owned by another dialog", started.frame, true}};
    for (const Case& c : cases) {
        const ApplyRun run = RunApply(c.owner, c.nested);
        // The window showed the moved rectangle, drawn as a repaint draws
        // it, while the dialog was open (the selection's highlight alone
        // goes as the command begins).
        EXPECT_TRUE(run.changedWhileOpen) << c.label << ": the view did not show the change before the dialog closed";
        EXPECT_TRUE(Settle() == run.expected) << c.label;
        EXPECT_TRUE(aide->NeedsIdle()) << c.label << ": the frame's idle updates stay on";
        EXPECT_FALSE(IdleUpdateRequested()) << c.label;
    }
    plat::destroy(floating);
}

// An abort asked for during the dialog's last message (Escape while its
// Apply ran long) belongs to that message: the idle pass after it draws
// the change whole, as the main loop's would.
TEST_F(ModalDialogIdle, AnAbortLeftByApplyDoesNotStopTheDrawingWhileTheDialogIsOpen) {
    const ApplyRun run = RunApply(started.frame, false, true);
    EXPECT_TRUE(run.changedWhileOpen);
    EXPECT_FALSE(UserAbortRequested());
    EXPECT_TRUE(Settle() == run.expected);
}

}  // namespace
}  // namespace iw::modal_idle_test
