// The commands page of the Customize sheet, offscreen, driven from inside
// the sheet's modal loop: selecting a command of another category switches
// the panel and outlines its button; while the page shows the frame takes
// clicks and the customising flag is set, and leaving the page undoes it;
// a button dragged out of the panel onto a toolbar is cloned there and
// the tool buttons get their own styles
// back after the drag.
#include "tests/support/FrameworkSupport.h"


#include <functional>
#include <vector>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dnd.h"
#include "platform/menu.h"
#include "tools/CommandPalette.h"
#include "Win/Framework/CommandTree.h"

namespace cmdpalettetest {
namespace {

class CommandPaletteTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        plat::MenuId bar = plat::createMenu();
        plat::MenuId arrange = plat::createPopupMenu();
        plat::appendMenu(arrange, plat::MF_STRING, 455, "&Group");
        plat::appendMenu(arrange, plat::MF_STRING, 456, "&Ungroup");
        plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(arrange), "&Arrange");
        plat::MenuId type = plat::createPopupMenu();
        plat::appendMenu(type, plat::MF_STRING, 709, "&Bold");
        plat::appendMenu(type, plat::MF_STRING, 710, "&Italic");
        plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(type), "&Type");
        plat::setMenu(frame, bar);
        iw::SetCurrentAide(app);
        iw::InstallCommandPalette();
    }
    void TearDown() override {
        plat::testing::setDragDriver(nullptr);
        while (!iw::CToolBar::Registry().empty())
            delete iw::CToolBar::Registry().front();
        iw::SetToolbarPageProc(nullptr);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    // A toolbar under the frame with buttons of the ids (the first of them
    // disabled when asked).
    iw::CToolBar* MakeToolBar(std::vector<uint32_t> ids, bool firstDisabled) {
        size_t made = 0;
        plat::WindowId w = iw::CToolBar::CreateDynamicToolBar(
            frame, "T",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (made >= ids.size())
                    return 0;
                plat::CreateSpec spec;
                spec.cls = "Button";
                spec.style = plat::WS_CHILD | plat::WS_VISIBLE | (made == 0 && firstDisabled ? plat::WS_DISABLED : 0u);
                spec.parent = toolbar;
                spec.rect = {0, 0, iw::CToolBar::ToolbarWidth(), iw::CToolBar::ToolbarHeight()};
                spec.id = ids[made++];
                *control = plat::create(spec);
                return 1;
            },
            nullptr);
        return iw::CToolBar::GetObjectPtr(w);
    }
    static std::vector<uint16_t> Ids(iw::CToolBar* t) {
        std::vector<uint16_t> out;
        for (plat::WindowId c : t->Children())
            out.push_back(uint16_t(plat::windowLong(c, plat::GWL_ID)));
        return out;
    }
    // Runs the sheet on the commands page with the steps, one per turn of
    // its loop; the sheet is closed after the last.
    void RunSheet(std::vector<std::function<void()>> steps) {
        steps.insert(steps.begin(), [] {});
        size_t next = 0;
        plat::testing::ExpectModalRuns driven;
        plat::testing::repeatUntil([&]() {
            const iw::CommandPaletteView v = iw::CommandPaletteState();
            if (!v.page)
                return false;
            if (next < steps.size()) {
                steps[next++]();
                return false;
            }
            plat::send(plat::parent(v.page), plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
            return true;
        });
        EXPECT_EQ(iw::RunCustomizeSheet(554), 1) << "the commands page first";
        EXPECT_EQ(next, steps.size()) << "every step ran";
    }
};

TEST_F(CommandPaletteTest, SelectingACommandOfAnotherCategorySwitchesThePanelAndOutlinesIt) {
    struct Case {
        intptr_t select;
        int32_t category;
        uint32_t outlined;
    };
    const Case cases[] = {
        {456, 30851, 456},    // Arrange > Ungroup
        {710, 30852, 710},    // Type > Italic: the panel switches
        {30851, 30851, 0},    // a category outlines nothing
    };
    std::vector<iw::CommandPaletteView> seen;
    std::vector<bool> hasButton;
    std::vector<std::function<void()>> steps;
    for (const Case& c : cases)
        steps.push_back([&seen, &hasButton, c] {
            EXPECT_TRUE(iw::SelectPaletteItem(c.select));
            iw::CommandPaletteView v = iw::CommandPaletteState();
            seen.push_back(v);
            hasButton.push_back(v.panel && plat::dlgItem(v.panel, uint32_t(c.select)) != 0);
        });
    RunSheet(steps);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].category, cases[i].category) << i;
        EXPECT_EQ(seen[i].outlined, cases[i].outlined) << i;
        EXPECT_NE(seen[i].panel, 0u);
    }
    EXPECT_TRUE(hasButton[0]);
    EXPECT_TRUE(hasButton[1]);
    EXPECT_NE(seen[0].panel, seen[1].panel) << "a new panel for the other category";
    EXPECT_FALSE(plat::isWindow(seen[0].panel)) << "the old panel is destroyed";
}

TEST_F(CommandPaletteTest, WhileThePageShowsTheFrameTakesClicksAndLeavingItDisablesThatAgain) {
    bool enabledOn = false, flagOn = false, enabledOff = true, flagOff = true;
    RunSheet({[&] {
                  enabledOn = plat::isEnabled(frame);
                  flagOn = iw::IsToolbarCustomizing();
              },
              [&] {
                  // To the shortcuts page.
                  const plat::WindowId sheet = plat::parent(iw::CommandPaletteState().page);
                  plat::send(sheet, plat::Ev::Command, iw::kCustomizeTabFirst,
                             plat::makeWparam(iw::kCustomizeTabFirst, 0), 0);
                  enabledOff = plat::isEnabled(frame);
                  flagOff = iw::IsToolbarCustomizing();
              }});
    EXPECT_TRUE(enabledOn);
    EXPECT_TRUE(flagOn);
    EXPECT_FALSE(enabledOff);
    EXPECT_FALSE(flagOff);
    EXPECT_FALSE(iw::IsToolbarCustomizing());
}

TEST_F(CommandPaletteTest, AButtonDraggedOntoAToolBarIsClonedThereWhereverItsWindowLay) {
    iw::CToolBar* bar = MakeToolBar({621, 293}, true);
    ASSERT_NE(bar, nullptr);
    const plat::WindowId tool = bar->Children()[0];
    uint32_t taken = 0;
    bool toolEnabledDuring = false;
    RunSheet({[&] { EXPECT_TRUE(iw::SelectPaletteItem(710)); },
              [&] {
                  plat::enable(tool, false);
                  const plat::WindowId button = plat::dlgItem(iw::CommandPaletteState().panel, 710);
                  ASSERT_NE(button, 0u);
                  plat::testing::setDragDriver([&](const QMimeData* mime) {
                      toolEnabledDuring = !(plat::style(tool) & plat::WS_DISABLED);
                      const plat::Rect last = plat::windowRect(bar->Children().back());
                      const plat::Point at =
                          plat::fromScreen(bar->GetHandle(), {last.right + 2, (last.top + last.bottom) / 2});
                      taken = plat::testing::dropOnWindow(mime, bar->GetHandle(), at, false);
                  });
                  plat::send(button, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
                  plat::send(button, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(3, 3));
                  plat::testing::setDragDriver(nullptr);
                  EXPECT_TRUE(plat::style(tool) & plat::WS_DISABLED) << "its own style back";
                  EXPECT_NE(plat::dlgItem(iw::CommandPaletteState().panel, 710), 0u) << "the palette keeps it";
              }});
    EXPECT_EQ(taken, 2u);
    ASSERT_EQ(Ids(bar), (std::vector<uint16_t>{621, 293, 710}));
    EXPECT_TRUE(plat::style(bar->Children().back()) & plat::WS_VISIBLE) << "the copy shows in the toolbar";
    EXPECT_TRUE(toolEnabledDuring);
}

// The plug-in category: its panel's area 601 holds a button per registered
// plug-in command (the tree lists them by name), laid out in rows; with no
// plug-in registered the area is empty.
TEST_F(CommandPaletteTest, ThePluginAreaHoldsAButtonPerRegisteredPluginInRows) {
    struct Case {
        int operations, tools;
    };
    for (const Case c : {Case{0, 0}, Case{9, 4}}) {
        iw::CComponentRegistry& registry = iw::GetComponentRegistry();
        registry.Clear();
        std::vector<int32_t> ids;
        for (int i = 0; i < c.operations + c.tools; ++i) {
            iw::CComponent component;
            component.itemIid = i < c.operations ? iw::kIID_IPexIwButtonItem : iw::kIID_IPexIwToolItem;
            component.classId = iw::PexGuid{uint32_t(0x1000 + i), 0, 0, {}};
            // Named so that the name order is the reverse of the ids'.
            component.name = std::string("Plug ") + char('z' - i);
            ids.push_back(registry.Add(component)->commandId);
        }
        iw::CommandPaletteView shown;
        std::vector<plat::WindowId> buttons;
        std::vector<std::string> texts, tips;
        std::vector<uint32_t> order;
        std::vector<plat::Rect> at;
        plat::Rect area{};
        RunSheet({[&] {
            EXPECT_TRUE(iw::SelectPaletteItem(ids.empty() ? iw::kPluginCommandsGroup : ids.front()));
            shown = iw::CommandPaletteState();
            const plat::WindowId plugins = plat::dlgItem(shown.panel, iw::kPalettePlugins);
            ASSERT_NE(plugins, 0u) << "the area is there";
            area = plat::clientRect(plugins);
            const auto tip = plat::WindowId(plat::prop(shown.panel, "_X_TOOLTIPHANDLE_X_"));
            for (plat::WindowId b : plat::children(plugins)) {
                char text[64] = {};
                plat::ToolInfo tool;
                tool.window = shown.panel;
                tool.id = uintptr_t(b);
                tool.text = text;
                plat::send(tip, plat::Ev::Control, plat::TTM_GETTEXT, sizeof text, reinterpret_cast<intptr_t>(&tool));
                tips.push_back(text);
                buttons.push_back(b);
                texts.push_back(plat::text(b));
                order.push_back(uint32_t(plat::windowLong(b, plat::GWL_ID)));
                plat::Rect r = plat::windowRect(b);
                r = {plat::fromScreen(plugins, {r.left, r.top}).x, plat::fromScreen(plugins, {r.left, r.top}).y,
                     plat::fromScreen(plugins, {r.right, r.bottom}).x, plat::fromScreen(plugins, {r.right, r.bottom}).y};
                at.push_back(r);
            }
        }});
        EXPECT_EQ(shown.category, iw::kPluginCommandsGroup);
        ASSERT_EQ(buttons.size(), ids.size());
        if (ids.empty())
            continue;
        EXPECT_EQ(shown.outlined, uint32_t(ids.front()));
        // The tree's order: by name, so the last registered comes first.
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(order[i], uint32_t(ids[ids.size() - 1 - i])) << i;
            EXPECT_EQ(texts[i], std::string("Plug ") + char('z' - (ids.size() - 1 - i))) << i;
            EXPECT_EQ(tips[i], texts[i]) << "the tip names the component";
        }
        // Rows across the area less a scroll bar, 6 pixels apart.
        const int32_t width = area.width() - plat::sysMetric(plat::SM_CXVSCROLL);
        int32_t x = 0, y = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            if (x > 0 && x + at[i].width() > width) {
                x = 0;
                y += at[i - 1].height() + iw::kPalettePluginRowGap;
            }
            EXPECT_EQ(at[i].left, x) << i;
            EXPECT_EQ(at[i].top, y) << i;
            x += at[i].width();
        }
        EXPECT_GT(y, 0) << "more than one row";
        registry.Clear();
    }
}

}  // namespace
}  // namespace cmdpalettetest
