// Helpers of the panel library's tests: the Qt application, a module of
// panel templates, panels at exact rectangles, and scripted drags through
// the queue.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace plat {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace plat

namespace kuitest {

// 100: a fixed panel; 101: a sizing panel.
inline constexpr char kTemplates[] =
    "dialog 100 \"Fixed\" rect 0 0 80 60 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class \"KUIPanel\"\n"
    "end\n"
    "dialog 101 \"Sizing\" rect 0 0 80 60 style "
    "WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX|WS_THICKFRAME class \"KUIPanel\"\n"
    "end\n";

inline const plat::Module& Templates() {
    static std::unique_ptr<plat::Module> module = [] {
        auto m = std::make_unique<plat::Module>();
        std::string error;
        EXPECT_TRUE(m->parse(kTemplates, "panels.iwr", {}, &error)) << error;
        return m;
    }();
    return *module;
}

// Counts its destructions.
class CountedPanel : public iw::KUIPanel {
public:
    explicit CountedPanel(int* deaths = nullptr) : deaths_(deaths) {}
    ~CountedPanel() override {
        if (deaths_)
            ++*deaths_;
    }

private:
    int* deaths_;
};

class PanelFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        iw::kui::Attach();
        plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
    }
    void TearDown() override {
        plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
        plat::testing::failDeferPosAt(0);
        // Panels first (their groups go with them), then anything left.
        while (iw::KUIPanel::m_PanelList.count() > 0)
            delete static_cast<iw::KUIPanel*>(iw::KUIPanel::m_PanelList.get(0));
        for (plat::WindowId w : plat::topLevels())
            plat::destroy(w);
        iw::kui::ResetState();
    }

    // The current-panel slot handed to KUIInitialize: it lives as long as
    // the panels.
    plat::WindowId slot_ = 0;

    // A shown panel of the template with its window rectangle at r.
    CountedPanel* Panel(const plat::Rect& r, uint32_t tmpl = 100, int* deaths = nullptr) {
        auto* p = new CountedPanel(deaths);
        EXPECT_EQ(p->Create(plat::ResId(tmpl), nullptr, 0, &Templates()), 1);
        p->SizeAndPosition(&r);
        p->Show(1);
        return p;
    }

    // Deletes the panels still alive (a docked one goes with its group).
    static void DeleteAll(std::initializer_list<iw::KUIPanel*> panels) {
        for (iw::KUIPanel* p : panels)
            if (iw::KUIPanel::m_PanelList.find(p) >= 0)
                delete p;
    }

    static plat::Rect RectOf(const iw::AWindow* w) { return plat::windowRect(w->GetHandle()); }

    // Drags the panel by its caption from the screen point `from` to `to`
    // with the MK_ keys, then lets go; answers the move loop's result.
    static iw::DRAGPANELRESULT Drag(iw::KUIPanel* p, plat::Point from, plat::Point to, uint32_t keys = 0) {
        plat::WindowId w = p->GetHandle();
        plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
        plat::Point c = plat::fromScreen(w, to);
        plat::post(w, plat::Ev::MouseMove, 0, plat::MK_LBUTTON | keys, plat::makeLparam(c.x, c.y));
        plat::post(w, plat::Ev::ButtonUp, plat::VK_LBUTTON, keys, plat::makeLparam(c.x, c.y));
        plat::send(w, plat::Ev::SysCommand, plat::SC_MOVE + plat::HTCAPTION, plat::SC_MOVE + plat::HTCAPTION,
                   plat::makeLparam(from.x, from.y));
        plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
        return p->LastDragResult();
    }

    // Drags the panel so that its window's top-left corner would land at
    // `at` without snapping.
    static iw::DRAGPANELRESULT DragTo(iw::KUIPanel* p, plat::Point at, uint32_t keys = 0) {
        plat::Rect r = RectOf(p);
        plat::Point grab{r.left + 20, r.top + 5};
        return Drag(p, grab, {at.x + 20, at.y + 5}, keys);
    }
};

}  // namespace kuitest
