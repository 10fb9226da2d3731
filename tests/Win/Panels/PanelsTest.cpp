// Panel groups and their layout keys, the tabbed panels, colour naming and
// the RTF colour table, the menu button and the symbol list.
#include "tests/support/FrameworkSupport.h"

#include "Win/Panels/ColorPit.h"

#include <string>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ColorNaming.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Framework/MenuButton.h"
#include "Win/Panels/PanelGroupKeys.h"
#include "Win/Panels/PanelGroups.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/SymbolList.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/sys.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"

namespace fwtest {
namespace {

using plat::Ev;

std::string PrefText(const std::string& key) {
    const iw::MString* v = iw::GetPrefValue(key);
    return v ? std::string(v->GetText()) : std::string("<none>");
}

// Builds the key with the same function the first test below checks, so a wrong key format shows
// up there as well.
std::string GroupPref(int32_t group, int32_t suffix) { return PrefText(iw::PanelGroupKey(group, suffix)); }

// ---- keys and repair ----

class PanelGroupKeys : public FrameworkTest {};

TEST_F(PanelGroupKeys, KeysAndAideMapping) {
    // The group number goes in as plain decimal, without padding: 3 and 12 both stand as they are.
    EXPECT_EQ(iw::PanelGroupKey(0, iw::kGroupVis), "PCPanel_0_Vis");
    EXPECT_EQ(iw::PanelGroupKey(12, iw::kGroupDockLoc), "PCPanel_12_DockLoc");
    EXPECT_EQ(iw::PanelGroupKey(3, iw::kGroupTabList), "PCPanel_3_TabList");
    // The old text is there to show that the key replaces it and is not appended.
    std::string out = "unchanged";
    iw::MakePanelGroupKey(7, iw::kGroupDockZip, &out);
    EXPECT_EQ(out, "PCPanel_7_DockZip");
    iw::MakePanelGroupKey(7, iw::kGroupDockZip, nullptr);  // nothing happens
    struct Case {
        int32_t aide, manager;
    };
    // In the listed pairs the manager's class is one below the aide's, but that is no general
    // rule: 460 and 1 come back unchanged. So does 77, which is already the manager of aide 78, so
    // mapping a result again does no harm.
    for (Case c : {Case{25, 24}, {78, 77}, {97, 96}, {121, 120}, {148, 147}, {151, 150}, {177, 176}, {193, 192},
                   {203, 202}, {384, 383}, {424, 423}, {434, 433}, {454, 453}, {505, 504}, {460, 460}, {77, 77},
                   {1, 1}})
        EXPECT_EQ(iw::PanelClassOfAide(c.aide), c.manager) << c.aide;
}

TEST_F(PanelGroupKeys, ATrackedPanelListedTwiceResetsAllButGroupEleven) {
    // lists pairs a group number with the tab list written to it; reset is the expected answer of
    // RepairPanelGroupLayout().
    struct Case {
        const char* label;
        std::vector<std::pair<int32_t, std::string>> lists;
        bool reset;
    };
    const Case cases[] = {
        {"LayerMgr in groups 2 and 5", {{2, "ColorLP LayerMgr"}, {5, "LayerMgr"}}, true},
        {"LayerMgr twice in one group", {{2, "LayerMgr LayerMgr"}}, true},
        {"names that are no classes", {{2, "Nothing Here"}, {5, "Nothing"}}, false},
        {"untracked class twice", {{5, "AlignMgr"}, {6, "AlignMgr"}}, false},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that nothing of the case before is left over.
        iw::WriteFactoryPanelLayout();
        // "0" stands for a group without tabs. With all lists emptied, only the names the case
        // itself puts in can count as doubles.
        for (int32_t g = 0; g < iw::kPanelGroupCount; ++g)
            iw::SetPrefByName(iw::PanelGroupKey(g, iw::kGroupTabList), "0");
        // Group 11 gets values of its own that must come through in both outcomes; they are
        // checked after the branch.
        iw::SetPrefByName("PCPanel_11_TabList", "Kept");
        iw::SetPrefByName("PCPanel_11_Vis", "Yes");
        // A marker: it stays "5 6" when nothing is repaired and turns into "-1 -1" when the layout
        // is reset.
        iw::SetPrefByName("PCPanel_3_DockLoc", "5 6");
        for (const auto& [g, text] : c.lists)
            iw::SetPrefByName(iw::PanelGroupKey(g, iw::kGroupTabList), text);
        EXPECT_EQ(iw::RepairPanelGroupLayout(), c.reset) << c.label;
        if (c.reset) {
            EXPECT_EQ(GroupPref(0, iw::kGroupVis), "Yes") << c.label;
            EXPECT_EQ(GroupPref(0, iw::kGroupLoc), "17 314 193 527") << c.label;
            EXPECT_EQ(GroupPref(0, iw::kGroupTabList), "ColorMixerSwitcher TintMgr") << c.label;
            // LayerMgr is back in one place only. In the first case group 2 held this very text
            // before, so the other groups are what proves the reset.
            EXPECT_EQ(GroupPref(2, iw::kGroupTabList), "ColorLP LayerMgr") << c.label;
            EXPECT_EQ(GroupPref(4, iw::kGroupTabList), "ElemSw LineSw FillSw TxtAtPnl DocInfo") << c.label;
            EXPECT_EQ(GroupPref(12, iw::kGroupTabList), "SymbolLibraryPanel") << c.label;
            EXPECT_EQ(GroupPref(5, iw::kGroupDockList), "-1") << c.label;
            // Both docking-position names go back to "-1 -1".
            EXPECT_EQ(GroupPref(3, iw::kGroupDockLoc), "-1 -1") << c.label;
            EXPECT_EQ(PrefText("PCPanel_3_DockPos"), "-1 -1") << c.label;
        } else {
            EXPECT_EQ(GroupPref(3, iw::kGroupDockLoc), "5 6") << c.label;
        }
        EXPECT_EQ(PrefText("PCPanel_11_TabList"), "Kept") << c.label;
        EXPECT_EQ(PrefText("PCPanel_11_Vis"), "Yes") << c.label;
    }
}

// ---- panel groups ----

// Sheet aides of the colour list, the tints and the colour mixer, as the
// panels see them (their own classes come with the panels).
class ListAideForTest : public iw::DialogAide {
    // 78 is the aide's class, not the manager's. PanelClassOfAide() turns it into 77, and that is
    // how the sheet finds its group.
    IW_OBJECT_CLASS(ListAideForTest, 78)
};
class TintsAideForTest : public iw::DialogAide {
    IW_OBJECT_CLASS(TintsAideForTest, 424)
};
class MixerAideForTest : public iw::DialogAide {
    // Here the class id is the one the group's tab list names, so no mapping is needed.
    IW_OBJECT_CLASS(MixerAideForTest, iw::classid::kColorMixerSwitcher)
};

// Ids other than 78 and 424 give the mixer's aide. The caller owns the result; Aide() puts it into
// an OPtr.
iw::DialogAide* NewAideOf(int32_t classId) {
    iw::DialogAide* aide = nullptr;
    if (classId == 78)
        aide = new ListAideForTest();
    else if (classId == 424)
        aide = new TintsAideForTest();
    else
        aide = new MixerAideForTest();
    aide->InitAide(classId);
    return aide;
}

class PanelGroupsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        iw::WriteFactoryPanelLayout();
        // With "No" a rolled-up panel's moves are not remembered, which the test of the last
        // unrolled place relies on.
        iw::SetPrefByName("RememberZipPanelPos", "No");
    }
    void TearDown() override {
        // Saving comes first, while the panels still have their windows, and ends the load so that
        // the next test can load afresh. The aides go last, after the windows that show their
        // sheets.
        iw::SavePanelGroups();
        // Windows without an AWindow behind them are left alone.
        for (plat::WindowId w : plat::topLevels())
            if (iw::AWindow::FromWindow(w))
                plat::destroy(w);
        aides.clear();
        FrameworkTest::TearDown();
    }
    // The pointer stays good until TearDown(): when the vector grows it moves its OPtrs, not the
    // aides they hold.
    iw::DialogAide* Aide(int32_t classId) {
        aides.emplace_back(NewAideOf(classId));
        return aides.back().get();
    }
    std::vector<iw::OPtr<iw::DialogAide>> aides;
};

TEST_F(PanelGroupsTest, AStoredDockListIsUsedOnce) {
    // The -1 in the middle is skipped and does not end the list, and the blank at the end adds
    // nothing: groups 4 and 3 remain, in that order.
    iw::SetPrefByName("PCPanel_2_DockList", "4 -1 3 ");
    ASSERT_EQ(iw::LoadPanelGroups(), 1);
    EXPECT_EQ(iw::PanelGroupDocks(2), (std::vector<int32_t>{4, 3}));
    // Loading sets the stored list back to "-1", so a later load does not dock the same groups
    // again.
    EXPECT_EQ(GroupPref(2, iw::kGroupDockList), "-1");
    EXPECT_EQ(iw::PanelGroupTabs(2), (std::vector<int32_t>{iw::classid::kColorLP, iw::classid::kLayerMgr}));
    EXPECT_EQ(iw::PanelGroupTabs(0), (std::vector<int32_t>{iw::classid::kColorMixerSwitcher, iw::classid::kTintMgr}));
    EXPECT_TRUE(iw::PanelGroupTabs(5).empty());
}

TEST_F(PanelGroupsTest, ASheetGoesToItsGroupAndClosingWritesTheLayout) {
    // Left, top, right and bottom: a panel at 40, 50.
    iw::SetPrefByName("PCPanel_2_Loc", "40 50 240 250");
    iw::LoadPanelGroups();
    iw::DialogAide* list = Aide(78);  // the colour list's aide
    // The caller names no group. Class 78 belongs to manager 77, and that takes the sheet to group
    // 2.
    iw::KUITabPanel* panel = iw::LoadPanelSheet(0, list, nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, iw::PanelGroupPanel(2));
    // The panel is found by the aide's class and by the manager's alike.
    EXPECT_EQ(iw::FindSheetTabPanel(78), panel);
    EXPECT_EQ(iw::FindSheetTabPanel(77), panel);
    ASSERT_NE(list->GetSheet(), nullptr);
    EXPECT_EQ(iw::FindGroupSheet(panel, 78), list->GetSheet());
    EXPECT_TRUE(panel->IsVisible());
    plat::Rect r = plat::windowRect(panel->GetHandle());
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    // A null aide and an object that is no aide are both answered with null.
    EXPECT_EQ(iw::LoadPanelSheet(0, nullptr, nullptr, nullptr, true), nullptr);
    iw::OPtr<iw::MList> notAnAide(iw::NewMList());
    EXPECT_EQ(iw::LoadPanelSheet(0, notAnAide.get(), nullptr, nullptr, true), nullptr);

    // Closing the window is what writes the layout here, without a call to SavePanelGroups(). The
    // group then counts as hidden and without tabs, and panel must not be used any more.
    plat::destroy(panel->GetHandle());
    EXPECT_EQ(iw::PanelGroupPanel(2), nullptr);
    EXPECT_EQ(GroupPref(2, iw::kGroupVis), "No");
    EXPECT_EQ(GroupPref(2, iw::kGroupTabList), "0");
}

TEST_F(PanelGroupsTest, MovingAPanelsOnlySheetToANewGroupIsGreyed) {
    iw::LoadPanelGroups();
    // The group's mixer is not made with it here: the tints stay alone.
    iw::SetMixerOpener([] {});
    // The tints belong to group 0 by the factory layout, which lists them beside the mixer.
    iw::DialogAide* tints = Aide(424);
    iw::KUITabPanel* panel = iw::LoadPanelSheet(0, tints, nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, iw::PanelGroupPanel(0));
    // The menu caption is made from this text: "Move Tints to".
    tints->GetSheet()->SetTabText("Tints");
    // Builds the sheet's menu and returns the state of the last entry of its last submenu. The
    // positions count from zero, hence the count less one.
    auto newGroupState = [&](iw::KUISheet* sheet) {
        plat::MenuId menu = iw::BuildSheetGroupMenu(sheet, 0);
        plat::MenuId sub = plat::subMenu(menu, plat::menuItemCount(menu) - 1);
        EXPECT_EQ(plat::menuString(menu, uint32_t(plat::menuItemCount(menu) - 1), plat::MF_BYPOSITION), "Move Tints to");
        int32_t last = plat::menuItemCount(sub) - 1;
        EXPECT_EQ(plat::menuString(sub, uint32_t(last), plat::MF_BYPOSITION), "New Group");
        uint32_t state = plat::menuState(sub, uint32_t(last), plat::MF_BYPOSITION);
        // Destroying the menu takes its submenu along, so the state has to be read first.
        plat::destroyMenu(menu);
        return state;
    };
    EXPECT_NE(newGroupState(tints->GetSheet()) & plat::MF_GRAYED, 0u) << "the only sheet";
    // A second sheet in the same panel makes the move possible.
    iw::DialogAide* mixer = Aide(iw::classid::kColorMixerSwitcher);
    // The mixer's sheet joins the same panel because group 0 lists both classes.
    ASSERT_EQ(iw::LoadPanelSheet(0, mixer, nullptr, nullptr, true), panel);
    EXPECT_EQ(panel->GetPanelSheetCount(), 2);
    EXPECT_EQ(newGroupState(tints->GetSheet()) & plat::MF_GRAYED, 0u);
    // The opener is set for the whole program, not for this fixture, so it is taken out again for
    // the tests that follow.
    iw::SetMixerOpener(nullptr);
}

TEST_F(PanelGroupsTest, WithoutRememberARolledUpPanelOpensWhereItWasLastUnrolled) {
    iw::LoadPanelGroups();
    iw::DialogAide* list = Aide(78);
    iw::KUITabPanel* panel = iw::LoadPanelSheet(0, list, nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    // Only the size matters here: a move keeps width and height, and the expected right and bottom
    // edges are computed from them.
    plat::Rect r = plat::windowRect(panel->GetHandle());
    panel->Move(150, 120);
    EXPECT_EQ(GroupPref(2, iw::kGroupLoc),
              "150 120 " + std::to_string(150 + r.width()) + " " + std::to_string(120 + r.height()));
    // An unrolled move sets the rolled-up place too, so both start from 150, 120.
    EXPECT_EQ(GroupPref(2, iw::kGroupZipLoc), "150 120");
    EXPECT_EQ(GroupPref(2, iw::kGroupDockLoc), "-1 -1");
    // For these panels the minimize command means rolling up, as IsPanelMinimized() confirms.
    plat::send(panel->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_TRUE(panel->IsPanelMinimized());
    panel->Move(300, 310);
    EXPECT_EQ(GroupPref(2, iw::kGroupZipped), "Yes");
    EXPECT_EQ(GroupPref(2, iw::kGroupZipLoc), "150 120") << "a rolled-up move is not kept";
    // Closed and opened again: where it was last unrolled.
    plat::destroy(panel->GetHandle());
    // Closing left "0" as the tab list. ColorLP has to be written back, or the colour list would
    // no longer find group 2.
    iw::SetPrefByName("PCPanel_2_TabList", "ColorLP");
    // Ends the current load, so that LoadPanelGroups() starts again from the preferences.
    iw::SavePanelGroups();
    iw::LoadPanelGroups();
    iw::DialogAide* again = Aide(78);
    panel = iw::LoadPanelSheet(0, again, nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    r = plat::windowRect(panel->GetHandle());
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 120);
}

TEST_F(PanelGroupsTest, SavingWritesTabListsVisibilityAndRollUp) {
    iw::LoadPanelGroups();
    iw::KUITabPanel* panel = iw::LoadPanelSheet(0, Aide(78), nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    plat::send(panel->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    // Besides writing the preferences, this unloads the groups, as the next check shows.
    iw::SavePanelGroups();
    EXPECT_FALSE(iw::PanelGroupsLoaded());
    // LayerMgr stays in the list although no sheet of it was opened: a group keeps its tab classes
    // while its panel is open. A blank follows each name, the last one too.
    EXPECT_EQ(GroupPref(2, iw::kGroupTabList), "ColorLP LayerMgr ");
    EXPECT_EQ(GroupPref(2, iw::kGroupVis), "Yes");
    EXPECT_EQ(GroupPref(2, iw::kGroupZipped), "Yes");
    EXPECT_EQ(GroupPref(2, iw::kGroupDockList), "-1");
}

TEST_F(PanelGroupsTest, LockingTheColourPanelsSelectsTheirSheetsAndFreezesTheTabs) {
    iw::LoadPanelGroups();
    iw::KUITabPanel* list = iw::LoadPanelSheet(0, Aide(78), nullptr, nullptr, true);
    iw::KUITabPanel* mixer = iw::LoadPanelSheet(0, Aide(iw::classid::kColorMixerSwitcher), nullptr, nullptr, true);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(list, mixer);
    // The tints join the mixer's panel and become current there.
    ASSERT_EQ(iw::LoadPanelSheet(0, Aide(424), nullptr, nullptr, true), mixer);
    // Makes the tints current, so that locking has a sheet to change back.
    mixer->SelectSheet(mixer->GetSheet(1));
    // False locks: the mixer's own sheet is selected and then tabs can be neither chosen nor
    // dragged. True below lifts the lock.
    iw::LockColorPanels(false);
    EXPECT_EQ(mixer->GetCurrentSheet(), iw::FindGroupSheet(mixer, iw::classid::kColorMixerSwitcher));
    for (iw::KUITabPanel* p : {list, mixer}) {
        EXPECT_FALSE(p->GetTabSelectFlag());
        // The qualified call reads the answer of KUITabPanel itself, whatever a derived class
        // might say.
        EXPECT_FALSE(static_cast<iw::KUITabPanel*>(p)->KUITabPanel::GetTabDragFlag());
    }
    iw::LockColorPanels(true);
    EXPECT_TRUE(list->GetTabSelectFlag());
    // The result tells whether the panel is open, not whether it was enabled: true comes back for
    // switching off as well as on.
    EXPECT_TRUE(iw::EnableColorListPanel(false));
    EXPECT_FALSE(plat::isEnabled(list->GetHandle()));
    EXPECT_TRUE(iw::EnableColorListPanel(true));
    EXPECT_TRUE(iw::EnableTintsPanel(true));
    plat::destroy(list->GetHandle());
    EXPECT_FALSE(iw::EnableColorListPanel(true)) << "not open";
}

// ---- colour names and the RTF colour table ----

class ColorNamingTest : public FrameworkTest {};

// Returns the colour it was given, so a new colour can be named in the expression that makes it.
iw::Color6* Named(iw::Color6* c, const char* name) {
    iw::UString* u = iw::NewUString();
    u->SetCString(name);
    c->SetName(u);
    return c;
}

TEST_F(ColorNamingTest, AutomaticNames) {
    iw::OPtr<iw::MList> list(iw::NewMList());
    iw::OPtr<iw::Color6> rgb(iw::NewColor6());
    // Channels run to 65535 and are named on a scale to 255: 32768 x 255 / 65535 is 127.502, so
    // green reads 128.
    rgb->SetRGB(65535, 32768, 0);
    iw::OPtr<iw::UString> name(iw::MakeColorName(list.get(), rgb.get(), "", nullptr));
    EXPECT_EQ(name->GetString(), "R255 G128 B0");
    // The suffix is appended as it is; the blank in front of the x belongs to it.
    name = iw::MakeColorName(list.get(), rgb.get(), " x", nullptr);
    EXPECT_EQ(name->GetString(), "R255 G128 B0 x");

    iw::OPtr<iw::Color6> cmyk(iw::NewColor6());
    cmyk->SetCMYK(65535, 32768, 0, 6554);
    name = iw::MakeColorName(list.get(), cmyk.get(), "", nullptr);
    // Ink percentages round to the nearest percent: full ink reads 100.
    EXPECT_EQ(name->GetString(), "C100 M50 Y0 K10");
    // Pairs on both sides of the rounding steps: 327 is 0.499 percent and reads 0, 328 is 0.5005
    // and reads 1; 64880 is 99.0005 and reads 99, 65208 is 99.501 and reads 100.
    for (const auto& [ink, percent] : std::vector<std::pair<uint16_t, const char*>>{
             {0, "C0"}, {327, "C0"}, {328, "C1"}, {32767, "C50"}, {64880, "C99"}, {65208, "C100"}, {65535, "C100"}}) {
        cmyk->SetCMYK(ink, 0, 0, 0);
        name = iw::MakeColorName(list.get(), cmyk.get(), "", nullptr);
        EXPECT_EQ(name->GetString(), std::string(percent) + " M0 Y0 K0") << ink;
    }

    iw::OPtr<iw::Color6> blue(Named(iw::NewColor6(), "Blue"));
    blue->SetCMYK(65535, 65535, 0, 0);
    iw::OPtr<iw::TintColor6> tint(iw::NewTintColor6());
    // 32768 of 65535 is half strength, so the name is 50% and the name of the base colour, not its
    // inks.
    tint->Init(blue.get(), 32768);
    name = iw::MakeColorName(list.get(), tint.get(), "!", nullptr);
    EXPECT_EQ(name->GetString(), "50% Blue!");

    // A name in use is made unique, unless the colour that has it keeps it.
    iw::OPtr<iw::Color6> taken(Named(iw::NewColor6(), "R255 G128 B0"));
    list->Append(taken.get());
    name = iw::MakeColorName(list.get(), rgb.get(), "", nullptr);
    EXPECT_EQ(name->GetString(), "R255 G128 B0-1");
    name = iw::MakeColorName(list.get(), rgb.get(), "", taken.get());
    EXPECT_EQ(name->GetString(), "R255 G128 B0");
}

TEST_F(ColorNamingTest, UniqueNamesCountUpAndLookUpsByName) {
    iw::OPtr<iw::MList> list(iw::NewMList());
    list->Append(iw::OPtr<iw::Color6>(Named(iw::NewColor6(), "Red")).get());
    list->Append(iw::OPtr<iw::Color6>(Named(iw::NewColor6(), "Red-1")).get());
    // Red and Red-1 are both taken, so the count goes on to 2.
    iw::OPtr<iw::UString> name(iw::MakeUniqueColorName(list.get(), "Red"));
    EXPECT_EQ(name->GetString(), "Red-2");
    iw::OPtr<iw::UString> red(iw::NewUString());
    red->SetCString("Red-1");
    EXPECT_EQ(iw::FindColorByName(list.get(), red.get()), list->At(1));
    red->SetCString("Blue");
    EXPECT_EQ(iw::FindColorByName(list.get(), red.get()), nullptr);
    // Without a list there is nothing to find, and the answer is null.
    EXPECT_EQ(iw::FindColorByName(nullptr, red.get()), nullptr);
    // 65535 is 257 x 255, so the exact value is v / 257: 128 gives 0.498 and so 0, 32767 gives
    // 127.498 and so 127, 32768 gives 127.502 and so 128.
    for (int32_t v : {0, 1, 128, 32767, 32768, 65535}) {
        // Nearest integer of v x 255 / 65535, halves down.
        double exact = v * 255.0 / 65535.0;
        int32_t expected = int32_t(exact);
        if (exact - expected > 0.5)
            ++expected;
        EXPECT_EQ(iw::ColorByteOf(uint16_t(v)), expected) << v;
    }
}

TEST_F(ColorNamingTest, RtfColourTable) {
    iw::Handle table = iw::NewRtfColorTable();
    iw::AddRtfColor(table, 255, 128, 0);
    iw::AddRtfColor(table, 51, 51, 51);
    struct Case {
        int32_t index;
        uint16_t c, m, y, k;
    };
    // Each 8-bit step is 257 in 16 bits. 255, 128, 0 turns into magenta (255 - 128) x 257 = 32639
    // and full yellow. The grey 51, 51, 51 becomes black ink alone, 204 x 257 = 52428. An index
    // past the end or below zero reads as full black.
    for (Case e : {Case{0, 0, 32639, 65535, 0}, {1, 0, 0, 0, 52428}, {2, 0, 0, 0, 65535}, {-1, 0, 0, 0, 65535}}) {
        // Filled with ones, a value not among those expected, so that a channel left unwritten
        // shows.
        uint16_t out[4] = {1, 1, 1, 1};
        iw::GetRtfColorCMYK(table, e.index, out);
        EXPECT_EQ(out[0], e.c) << e.index;
        EXPECT_EQ(out[1], e.m) << e.index;
        EXPECT_EQ(out[2], e.y) << e.index;
        EXPECT_EQ(out[3], e.k) << e.index;
    }
    iw::FreeRtfColorTable(table);
    // Freeing a null table is allowed.
    iw::FreeRtfColorTable(nullptr);
}

// ---- the menu button ----

class MenuButtonTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The control classes have to be registered before the dialog is created, because its
        // template asks for "MenuButton" by name.
        iw::InstallColorControls();  // as the program's start-up does
        iw::RegisterStartUpControlClasses();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 100};
        plat::DlgItem item;
        item.cls = "MenuButton";
        item.id = 40;
        item.dlu = {5, 5, 80, 14};
        item.style = plat::WS_CHILD | plat::WS_VISIBLE;
        t.items = {item};
        // Collects each command the dialog gets as a pair of control id and notification code, for
        // the tests to count.
        dlg = plat::createDialog(t, frame, [this](plat::Event& e) -> intptr_t {
            if (e.kind == Ev::Command)
                notes.push_back({plat::loWord(e.wparam), plat::hiWord(e.wparam)});
            return e.kind == Ev::InitDialog ? 1 : 0;
        }, 0);
        button = plat::dlgItem(dlg, 40);
    }
    void TearDown() override {
        // The dialog goes before the classes are unregistered, so no window of a class is left
        // when the class goes.
        plat::destroy(dlg);
        iw::UnregisterStartUpControlClasses();
        FrameworkTest::TearDown();
    }
    // The control takes its own messages through one event kind, with the message code where an
    // ordinary command has its id.
    intptr_t Msg(uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return plat::send(button, Ev::User, code, wparam, lparam);
    }
    // The text travels as an address. That works because the message is sent: the call is over
    // before the text can go away.
    intptr_t Append(const char* text) { return Msg(iw::kMsgMenuAppendItem, 0, reinterpret_cast<intptr_t>(text)); }
    // The caption is not the control's own text but that of the button inside it.
    std::string Caption() { return plat::text(plat::child(button, iw::kPopupButtonId)); }
    // The cast holds because item 40 of the dialog was created with the class "MenuButton".
    plat::MenuId Menu() { return static_cast<iw::MenuButton*>(iw::CustomControl::FromWindow(button))->GetMenu(); }
    plat::WindowId dlg = 0, button = 0;
    std::vector<std::pair<uint32_t, uint32_t>> notes;
};

TEST_F(MenuButtonTest, AppendSelectAndReadBack) {
    EXPECT_EQ(Append("One"), 0);
    // An empty text answers -1 but still takes a place in the menu, so "Three" gets index 2 and
    // the count is 3.
    EXPECT_EQ(Append(""), -1);
    EXPECT_EQ(Append("Three"), 2);
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemCount), 3);
    // Item ids are the index plus one.
    EXPECT_EQ(plat::menuItemId(Menu(), 2), 3u);
    // Selecting answers with the selection before, and -1 means there was none.
    EXPECT_EQ(Msg(iw::kMsgMenuSelect, 2), -1);
    EXPECT_EQ(Caption(), "Three");
    EXPECT_NE(plat::menuState(Menu(), 2, plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
    EXPECT_EQ(Msg(iw::kMsgMenuGetSelection), 2);
    // Index -1 takes the selection away, with its caption and check mark. The inner cast widens
    // the sign before the value becomes unsigned.
    EXPECT_EQ(Msg(iw::kMsgMenuSelect, uintptr_t(intptr_t(-1))), 2);
    EXPECT_EQ(Caption(), "");
    EXPECT_EQ(plat::menuState(Menu(), 2, plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
    // Room for 120 characters and the closing zero, the longest text an item keeps.
    char buffer[121] = {};
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemText, 0, reinterpret_cast<intptr_t>(buffer)), 3);
    EXPECT_STREQ(buffer, "One");
    std::string longText(200, 'x');
    EXPECT_EQ(Msg(iw::kMsgMenuSetItemText, 0, reinterpret_cast<intptr_t>(longText.c_str())), 1);
    // The 200 characters set above were cut to 120.
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemTextLength, 0), 120);
    // The answer is the state before the call, not the new one.
    EXPECT_EQ(Msg(iw::kMsgMenuEnableItem, 2, 0), 1) << "was enabled";
    EXPECT_EQ(Msg(iw::kMsgMenuEnableItem, 2, 1), 0) << "was greyed";
    EXPECT_EQ(Msg(iw::kMsgMenuClear), 1);
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemCount), 0);
}

TEST_F(MenuButtonTest, SelectByTextPicksTheLaterOfEqualTexts) {
    Append("Alpha");
    Append("beta");
    Append("BETA");
    // Upper and lower case are not told apart, so "beta" at 1 and "BETA" at 2 both match and the
    // later one wins.
    EXPECT_EQ(Msg(iw::kMsgMenuSelectByText, 0, reinterpret_cast<intptr_t>("Beta")), 2);
    EXPECT_EQ(Caption(), "BETA");
    EXPECT_EQ(Msg(iw::kMsgMenuSelectByText, 0, reinterpret_cast<intptr_t>("Gamma")), -1);
    // A null text is answered like one that is not found.
    EXPECT_EQ(Msg(iw::kMsgMenuSelectByText, 0, 0), -1);
}

TEST_F(MenuButtonTest, AnAttachedMenuOnlyNotifiesClicks) {
    plat::MenuId own = plat::createPopupMenu();
    plat::appendMenu(own, plat::MF_STRING, 77, "Command");
    EXPECT_EQ(Msg(iw::kMsgMenuSetMenu, 1, intptr_t(own)), 1);
    // The 0 is the answer to an unhandled message, not index 0; the attached menu still has its
    // single item below.
    EXPECT_EQ(Append("Text"), 0) << "not handled while attached";
    EXPECT_EQ(plat::menuItemCount(own), 1);
    // Comes as the inner button would send it. The control passes it on under its own id, 40, with
    // code 0.
    plat::send(button, Ev::Command, iw::kPopupButtonId, plat::makeWparam(iw::kPopupButtonId, plat::BN_CLICKED),
               intptr_t(plat::child(button, iw::kPopupButtonId)));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, 40u);
    EXPECT_EQ(notes[0].second, 0u);
    // The dialog is destroyed early to see who owns the menu. It outlives the button, so the test
    // has to free it.
    plat::destroy(dlg);
    EXPECT_TRUE(plat::isMenu(own)) << "an attached menu is not the button's";
    plat::destroyMenu(own);
}

TEST_F(MenuButtonTest, FillingFromStringsOnlyFillsAnEmptyButton) {
    EXPECT_EQ(iw::FillMenuButtonFromStrings(dlg, 99, 25450), 0) << "no such item";
    // Three strings fill the empty button, and one of them becomes the selection and so the
    // caption. The answer is the selection before.
    EXPECT_EQ(iw::FillMenuButtonFromStrings(dlg, 40, 25450), -1) << "the previous selection";
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemCount), 3);
    EXPECT_EQ(Caption(), "and");
    // Other strings are asked for, but the button is no longer empty: its items stay and the
    // answer is their count.
    EXPECT_EQ(iw::FillMenuButtonFromStrings(dlg, 40, 27003), 3) << "filled: the count";
    EXPECT_EQ(Msg(iw::kMsgMenuGetItemCount), 3);
}

// ---- the symbol list ----

// A symbol as the list sees it: an object of the symbol class.
class SymbolForTest : public iw::Fileable {
    IW_OBJECT_CLASS(SymbolForTest, iw::classid::kSymbolClass)
};

class SymbolListTest : public FrameworkTest {
protected:
    // A fixed-height owner-drawn box; only the width varies, since the number of columns depends
    // on it.
    plat::WindowId MakeListBox(int32_t width) {
        plat::CreateSpec s;
        s.cls = "ListBox";
        s.style = plat::WS_POPUP | plat::LBS_OWNERDRAWFIXED | plat::LBS_NOINTEGRALHEIGHT;
        s.rect = {0, 0, width, 400};
        return plat::create(s);
    }
    // The library list goes away when this returns. keep holds a reference to each symbol, so the
    // objects outlive it and the tests can go on comparing their pointers.
    void AddSymbols(iw::CSymbolList& list, int32_t n) {
        iw::OPtr<iw::MList> library(iw::NewMList());
        for (int32_t i = 0; i < n; ++i) {
            iw::OPtr<iw::Object> s(new SymbolForTest());
            library->Append(s.get());
            keep.push_back(s);
        }
        list.AddSymbols(library.get());
    }
    std::vector<iw::OPtr<iw::Object>> keep;
};

TEST_F(SymbolListTest, RowsFollowTheColumns) {
    struct Case {
        int32_t width, symbols, columns, rows;
    };
    // Cells are 84 wide, and the columns are what fits, but at least one: 300 gives 3, 1700 gives
    // 20 and 50 still gives 1. The rows are rounded up, so 21 symbols in 3 columns need 7 rows and
    // 22 need 8.
    for (Case c : {Case{300, 7, 3, 3}, {300, 21, 3, 7}, {300, 22, 3, 8}, {1700, 21, 20, 2}, {50, 2, 1, 2}}) {
        plat::WindowId box = MakeListBox(c.width);
        auto list = std::make_unique<iw::CSymbolList>(box);
        AddSymbols(*list, c.symbols);
        list->Resize();
        EXPECT_EQ(list->GetColumns(), c.columns) << c.width << " " << c.symbols;
        EXPECT_EQ(list->GetRowCount(), c.rows) << c.width << " " << c.symbols;
        // The list object goes before the box it is attached to.
        list.reset();
        plat::destroy(box);
    }
    // Three to four columns with seven symbols drops a row.
    plat::WindowId box = MakeListBox(300);
    iw::CSymbolList list(box);
    AddSymbols(list, 7);
    EXPECT_EQ(list.GetRowCount(), 3);
    // No Resize() is called here: the list follows the window's own size change. 336 is exactly 4
    // x 84, and 7 symbols in 4 columns take 2 rows.
    plat::setPos(box, 0, {0, 0, 336, 400}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
    EXPECT_EQ(list.GetColumns(), 4);
    EXPECT_EQ(list.GetRowCount(), 2);
}

TEST_F(SymbolListTest, ShiftAndControlClicks) {
    plat::WindowId box = MakeListBox(300);
    iw::CSymbolList list(box);
    AddSymbols(list, 7);
    const auto& s = list.Symbols();
    // A point 10 inside the cell of an index, for cells of 84 by 66 in 3 columns: index 4 is
    // column 1, row 1, so (94, 76).
    auto at = [](int32_t index) { return plat::Point{(index % 3) * 84 + 10, (index / 3) * 66 + 10}; };
    list.Click(0, at(4));  // the fifth
    // The range runs from the symbol of the plain click to this one, and the selection keeps that
    // order, here backwards from 4 to 1.
    list.Click(plat::MK_SHIFT, at(1));  // back to the second
    EXPECT_EQ(list.Selected(), (std::vector<iw::Object*>{s[4], s[3], s[2], s[1]}));
    // Control on a selected symbol takes it out and leaves the order of the others.
    list.Click(plat::MK_CONTROL, at(3));
    EXPECT_EQ(list.Selected(), (std::vector<iw::Object*>{s[4], s[2], s[1]}));
    // Control on an unselected symbol adds it at the end.
    list.Click(plat::MK_CONTROL, at(6));
    EXPECT_EQ(list.Selected().back(), s[6]);
    // The caller gets a list of its own and has to release it, hence the OPtr.
    iw::OPtr<iw::MList> selection(list.GetSelection());
    EXPECT_EQ(selection->Count(), 4);
    // Beside the cells nothing is hit: a plain click there selects nothing,
    // a Control click changes nothing.
    EXPECT_EQ(list.HitTest(3 * 84 + 5, 10), -1);
    // Column 1 of row 2 would be index 7, while the seven symbols end at 6.
    EXPECT_EQ(list.HitTest(1 * 84 + 5, 2 * 66 + 10), -1) << "past the last symbol";
    list.Click(plat::MK_CONTROL, {3 * 84 + 5, 10});
    EXPECT_EQ(list.Selected().size(), 4u);
    list.Click(0, {3 * 84 + 5, 10});
    EXPECT_TRUE(list.Selected().empty());
}

}  // namespace
}  // namespace fwtest

// ---- saving the preferences at quit ----

namespace fwtest {
namespace {

// Quitting saves the panel groups before the preferences file: a group
// left rolled up is in the file as rolled up, with its tab list.
TEST_F(PanelGroupsTest, SavingThePreferencesAtQuitKeepsARolledUpGroup) {
    // Loaded for this test alone and freed at its end.
    ASSERT_NO_THROW(iw::LoadLanguageLibraries());
    iw::InstallLanguageStrings();
    iw::LoadPanelGroups();
    iw::KUITabPanel* panel = iw::LoadPanelSheet(0, Aide(78), nullptr, nullptr, true);
    ASSERT_NE(panel, nullptr);
    plat::send(panel->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_TRUE(panel->IsPanelMinimized());
    // One call does both: it saves and unloads the groups, then writes the file. The other way
    // round, the file would still have the group as it was before rolling up.
    ASSERT_TRUE(iw::SaveApplicationPreferences());
    EXPECT_FALSE(iw::PanelGroupsLoaded());
    // A file that cannot be read becomes an empty text, so the searches below fail instead of the
    // read.
    const std::string file = plat::readFile(iw::OpenPrefsFile()).value_or("");
    for (const auto& [suffix, value] : {std::pair{iw::kGroupZipped, std::string("Yes")},
                                        std::pair{iw::kGroupTabList, std::string("ColorLP LayerMgr ")}}) {
        // The file keeps key and value each in parentheses, as in (PCPanel_2_TabList) (ColorLP
        // LayerMgr ), with the blank after the last name.
        const std::string line = "(" + iw::PanelGroupKey(2, suffix) + ") (" + value + ")";
        // On failure the start of the file is printed along with the line that was looked for.
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file.substr(0, 400);
    }
    iw::FreeLanguageLibraries();
}

}  // namespace
}  // namespace fwtest
