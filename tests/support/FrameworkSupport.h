// Helpers of the window framework's tests: a framework application with its
// frame and client window on Qt's offscreen platform, a scripted modifier
// word, and events delivered straight to a window's procedure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace fwtest {

// The application with a modifier word the test sets.
class TestApp : public iw::MApp {
public:
    uint16_t keyWord = 0;
    uint16_t GetKeyState() override { return keyWord; }
};

// A view that tracks every press and records what the drag sends.
class TrackView : public iw::MView {
public:
    std::vector<std::string> log;
    std::vector<int16_t> counts;
    bool repeat = false;
    iw::MRespond* Click(const iw::ClickInfo& info) override {
        counts.push_back(info.count);
        return this;
    }
    void Track(int16_t, iw::Fixed, iw::Fixed) override {
        log.push_back("track");
        if (repeat)
            iw::SetTrackRepeatRequested(true);
    }
    void MouseUp(iw::Fixed, iw::Fixed) override { log.push_back("up"); }
    void ContextClick(iw::Fixed, iw::Fixed) override { log.push_back("context"); }
    bool AcceptsTarget() override { return true; }
};

class FrameworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        app = new TestApp();
        app->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
        frame = app->GetFrameWindow();
        client = app->GetMDIClient();
    }

    void TearDown() override {
        iw::MList* list = iw::GetWindowList();
        while (list && list->Count() > 0)
            static_cast<iw::MWindow*>(list->At(list->Count() - 1))->Delete();
        if (plat::isWindow(frame))
            plat::destroy(frame);
        app->Delete();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
    }

    // A shown document window with a tracking view over all of it.
    iw::MWindow* NewTrackedWindow(TrackView** view) {
        iw::MWindow* w = iw::NewMWindow();
        w->Show();
        auto* v = new TrackView();
        v->InitView(iw::MView::kClassId, nullptr);
        iw::FixedRect all;
        w->GetRootView()->GetInterior(&all);
        v->SetFrame(all);
        w->GetRootView()->AddSubview(v);
        *view = v;
        return w;
    }

    static intptr_t Deliver(plat::WindowId w, plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam,
                            uint32_t time = 0) {
        plat::Event e;
        e.window = w;
        e.kind = kind;
        e.code = code;
        e.wparam = wparam;
        e.lparam = lparam;
        e.time = time;
        return plat::dispatch(e);
    }

    TestApp* app = nullptr;
    plat::WindowId frame = 0;
    plat::WindowId client = 0;
};

// A visible child item of a dialog template, in dialog units.
inline plat::DlgItem DialogChild(const char* cls, uint16_t id, plat::Rect dlu, uint32_t style = 0,
                                 const char* text = "") {
    plat::DlgItem i;
    i.cls = cls;
    i.id = id;
    i.dlu = dlu;
    i.text = text;
    i.style = plat::WS_VISIBLE | plat::WS_CHILD | style;
    return i;
}

}  // namespace fwtest
