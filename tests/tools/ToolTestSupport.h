// A document with a view drawn into memory, the application aide whose
// modifier word the test sets, and drags fed to a tool the way the view
// feeds them (press, motions, release, clean-up), for the tests of the
// drawing and selection tools.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "support/DocumentBuilders.h"
#include "support/FrameworkSupport.h"
#include "support/MemoryDocView.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"

namespace iw::tooltest {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
inline double D(Fixed v) { return FixedToDouble(v); }

class ToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        StartUpModules();
        RegisterPrefs();
        PortInit();
        app = new fwtest::TestApp();
        appHold = app;
        SetCurrentAide(app);
        InstallToolServices();
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
        test::AttachMemoryView(doc.get(), link, view);
    }

    void TearDown() override {
        view.reset();
        link.reset();
        SetCurrentDocMan(nullptr);
        doc.reset();
        SetCurrentAide(nullptr);
        appHold.reset();
        PortShutdown();
        FreeLanguageLibraries();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
    }

    // A press at a, a motion to each point, the release at the last one,
    // with the modifier keys held throughout.
    Tool* Drag(Tool* tool, std::vector<FixedPoint> points, uint16_t keys = 0, int32_t clicks = 1) {
        app->keyWord = keys;
        const FixedPoint a = points.front();
        Tool* tracker = tool->TrackBegin(a.x, a.y, doc.get(), clicks, view.get());
        if (tracker) {
            OPtr<Tool> hold(tracker);
            for (size_t i = 1; i < points.size(); ++i)
                tracker->TrackMove(points[i].x, points[i].y, doc.get());
            tracker->TrackEnd(doc.get(), view.get());
            tracker->TrackCleanup();
        }
        app->keyWord = 0;
        return tracker;
    }
    // The same drag through the view's pointer dispatch, with the tool as
    // the view's tool.
    void ViewDrag(Tool* tool, std::vector<FixedPoint> points, uint16_t keys = 0, int32_t clicks = 1) {
        view->SetTool(tool, false, true);
        app->keyWord = keys;
        view->MouseDown(points.front().x, points.front().y, clicks, 0);
        for (size_t i = 1; i < points.size(); ++i)
            view->MouseMoved(points[i].x, points[i].y);
        view->MouseUp(points.back().x, points.back().y, true);
        app->keyWord = 0;
    }
    Tool* Click(Tool* tool, FixedPoint p, uint16_t keys = 0, int32_t clicks = 1) {
        return Drag(tool, {p}, keys, clicks);
    }

    // The elements of the default layer, bottom first.
    std::vector<Element*> LayerElements() const {
        std::vector<Element*> out;
        Layer* layer = doc->GetDefaultLayer();
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            out.push_back(layer->GetElem(i));
        return out;
    }
    std::vector<Element*> Selected() const {
        std::vector<Element*> out;
        List* selection = doc->GetSelection();
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            out.push_back(static_cast<Element*>(selection->At(i)));
        return out;
    }
    Element* Add(Element* e) {
        OPtr<Element> hold(e);
        doc->InsertElement(e, doc->GetDefaultLayer(), kAppendIndex);
        return e;
    }

    fwtest::TestApp* app = nullptr;
    OPtr<fwtest::TestApp> appHold;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
};

// A tool test whose shapes are filled with one process colour: paths,
// groups and clip groups on the default layer, and the selection set and
// read as a set.
class FilledShapesTest : public ToolTest {
protected:
    FilledShapesTest(uint16_t c, uint16_t m, uint16_t y, uint16_t k) : ink_{c, m, y, k} {}

    void SetUp() override {
        ToolTest::SetUp();
        OPtr<Color6> ink(testdoc::SharedCmyk(ink_[0], ink_[1], ink_[2], ink_[3]));
        fill = MakeBasicFill(ink.get());
    }
    void TearDown() override {
        fill.reset();
        ToolTest::TearDown();
    }
    // A filled rectangle path (not yet in the document).
    Path* NewFilledPath(double x0, double y0, double x1, double y1) {
        Path* p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
        p->SetAttr(PropKey(Key::kFill), fill.get());
        return p;
    }
    // A group (or clip group) of the elements on the default layer.
    Element* GroupOf(std::vector<Element*> members, bool clip) {
        OPtr<Element> group(clip ? static_cast<Element*>(NewClipGroup()) : static_cast<Element*>(NewGroup()));
        for (Element* m : members) {
            OPtr<Element> hold(m);
            group->InsertElem(m, kAppendIndex);
        }
        return Add(group.get());
    }
    void Select(std::vector<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), true);
    }
    std::set<Element*> SelectedSet() const {
        const std::vector<Element*> v = Selected();
        return {v.begin(), v.end()};
    }

    OPtr<BasicFill> fill;

private:
    uint16_t ink_[4];
};

}  // namespace iw::tooltest
