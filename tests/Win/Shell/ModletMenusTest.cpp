// The plug-in menus in the started application: the category submenus of
// the Xtras menu and the items in them, their paths, the repeat entry that
// names the last item, the reset at shutdown, and the items a chosen entry
// runs through the menu layer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/ModletMenus.h"
#include "platform/app.h"
#include "platform/menu.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw::modlet_menus_test {
namespace {

// The table fixes the cleaning rules: a tab or a caret cuts the text there, trailing dots and
// blanks go, but a point inside stays, so "A.B" is unchanged. An ampersand is dropped wherever it
// stands; a doubled one is not read as an escaped "&", hence "R&&D" gives "RD".
TEST(CleanModletMenuTextTest, Cases) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"&Blur...", "Blur"},     {"Sharpen\tCtrl+S", "Sharpen"}, {"A.B", "A.B"},
                 {"Fade^1", "Fade"},      {"Trailing   ", "Trailing"},   {"R&&D", "RD"}};
    for (const auto& c : cases)
        EXPECT_EQ(CleanModletMenuText(c.in), c.out) << c.in;
}

// Gives every test a freshly started application, plus an allocator and a name table of the test's
// own from which it builds plug-in entries.
class ModletMenusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        // The scratch settings exist before the application starts and are removed after it
        // closes, so they cover its whole run.
        dir_ = apptest::MakeScratchSettings("iw-modletmenus");
        started_ = apptest::StartFreshApplication();
        allocator_ = PexCallocCreate(0, 0, nullptr, 0);
        names_ = PexNameTableCreate();
    }
    void TearDown() override {
        for (PexDict* d : dicts_)
            AsDictionary(d)->vtbl->Release(AsDictionary(d));
        apptest::CloseApplication(started_);
        // The name table and the allocator go after the dictionaries because those were created
        // from them; releasing either earlier would pull it from under a live entry.
        PexNameTableDestroy(names_);
        allocator_->vtbl->Release(reinterpret_cast<IPexCalloc*>(allocator_));
        apptest::RemoveScratchSettings(dir_);
    }
    ::IPexDictionary* Entry(const char* name) {
        // The entry carries a name and nothing else. Having no run procedure matters: the dispatch
        // check in the first test relies on the error this causes.
        PexDict* d = PexDictCreate(allocator_, names_, 4);
        // The fixture keeps the creation reference and gives it up in TearDown, so a test must not
        // release the entry it gets.
        dicts_.push_back(d);
        ::IPexDictionary* e = AsDictionary(d);
        e->vtbl->Put(e, PEX_TYPE_STRING, name, 0, "IPex_Item_Name");
        return e;
    }
    // Looked up by path on every call, never cached, so the answer stays right after a reset or a
    // host restart; 0 means there is no such menu.
    plat::MenuId PluginMenu() { return FindSubMenuByPath(GetCurrentMenuBar()->GetHMENU(), "\\Xtras", 0); }
    std::string RepeatText() {
        return plat::menuString(PluginMenu(), kRepeatModletCommand, plat::MF_BYCOMMAND);
    }

    std::filesystem::path dir_;
    apptest::StartedApp started_;
    PexAllocator* allocator_ = nullptr;
    PexNameTable* names_ = nullptr;
    std::vector<PexDict*> dicts_;
};

TEST_F(ModletMenusTest, ItemsShareTheirCategorysSubmenu) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(PluginMenu(), 0u);
    // The host started with the path operations' categories.
    const size_t before = ModletSubmenuCount();
    // Counted up front because the menu is already filled at the start; the checks below compare
    // against this number.
    const int32_t entries = plat::menuItemCount(PluginMenu());

    ModletItemRecord blur, sharpen;
    ::IPexDictionary* blurEntry = Entry("&Blur...");
    // The first item creates the "Effects" submenu and the second must find it again by its
    // category name. Each call fills the record with the item's path and command id.
    AddModletMenuItem("Effects", "&Blur...", blurEntry, true, &blur);
    AddModletMenuItem("Effects", "Sharpen", Entry("Sharpen"), true, &sharpen);
    // The path is built from the cleaned name: "&Blur..." becomes "Blur" as its last part.
    EXPECT_STREQ(blur.path, "\\Xtras\\Effects\\Blur");
    EXPECT_STREQ(sharpen.path, "\\Xtras\\Effects\\Sharpen");
    EXPECT_EQ(ModletSubmenuCount(), before + 1) << "one submenu for the category, remembered once";
    // Two items were added, yet the Xtras menu grows by one: the submenu is its only new entry,
    // and both items lie a level below.
    EXPECT_EQ(plat::menuItemCount(PluginMenu()), entries + 1);
    MMItem* record = bar->FindItem(blur.commandId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKind(), kMenuItemPlugInWindow);
    // The menu record holds the dictionary's address itself, which ties the command id to the
    // entry to run.
    EXPECT_EQ(record->GetData(), reinterpret_cast<intptr_t>(blurEntry));
    EXPECT_EQ(GetMenuItemIdByPath(bar->GetHMENU(), blur.path, 0), uint32_t(blur.commandId));

    // Choosing it runs the entry through the host: an entry without a run
    // procedure answers the missing-procedure result.
    EXPECT_EQ(int32_t(bar->Dispatch(blur.commandId)), PEX_E_WRONGSTATE);

    // The reset leaves the repeat entry, its separator and the manager.
    ResetModletMenus();
    EXPECT_EQ(plat::menuItemCount(PluginMenu()), 3);
    // Zero, not the earlier count: the reset also forgets the categories the host added at its
    // start.
    EXPECT_EQ(ModletSubmenuCount(), 0u);
    EXPECT_EQ(bar->FindItem(blur.commandId), nullptr) << "the item's record goes with it";
}

TEST_F(ModletMenusTest, TheRepeatEntryNamesTheLastItem) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    // A search with rfind from position 0 can match at the very start only, so this is a "begins
    // with" test.
    EXPECT_EQ(RepeatText().rfind("Repeat ", 0), 0u) << RepeatText();
    EXPECT_FALSE(bar->ItemHasHandler(kRepeatModletCommand)) << "nothing to repeat yet";
    ::IPexDictionary* entry = Entry("&Blur.More...");
    SetLastModletItem(entry);
    // "Repeat Blur" is 11 characters long; comparing that prefix leaves open what follows the
    // name. The ampersand is gone from it.
    EXPECT_EQ(RepeatText().substr(0, 11), "Repeat Blur") << RepeatText();
    // This is stricter than CleanModletMenuText, which keeps an inner point: "&Blur.More..." gives
    // "Blur" here.
    EXPECT_EQ(RepeatText().find("More"), std::string::npos) << "cut at the first point";
    EXPECT_TRUE(bar->ItemHasHandler(kRepeatModletCommand));
    EXPECT_TRUE(bar->ItemHasHandler(kModletManagerCommand));
    // A null entry clears the last item, and the command loses its handler again.
    SetLastModletItem(nullptr);
    EXPECT_FALSE(bar->ItemHasHandler(kRepeatModletCommand));
}

TEST_F(ModletMenusTest, TheHostRestartsWithItsMenus) {
    // Without a running host the restart would be a plain first start and prove nothing about old
    // menus being cleared.
    ASSERT_TRUE(ModletHostStarted());
    const int32_t entries = plat::menuItemCount(PluginMenu());
    RestartModletHost();
    EXPECT_TRUE(ModletHostStarted());
    EXPECT_EQ(plat::menuItemCount(PluginMenu()), entries) << "the same categories come back once";
}

// A floating window standing for a plug-in's panel.
plat::WindowId PanelWindow() {
    // Created without WS_VISIBLE, so a window seen later was shown by the menu code. The caller
    // destroys it.
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 40, 40};
    return plat::create(spec);
}

plat::MenuId WindowMenu() {
    return FindSubMenuByPath(GetCurrentMenuBar()->GetHMENU(), "\\Window", 0);
}
int32_t EntryPosition(plat::MenuId menu, uint32_t id) {
    // Position 0 is a valid find, so callers must compare with -1 or test for >= 0, not for
    // non-zero.
    for (int32_t pos = 0; pos < plat::menuItemCount(menu); ++pos)
        if (plat::menuItemId(menu, pos) == id)
            return pos;
    return -1;
}

TEST_F(ModletMenusTest, WindowEntriesTakeTheSpecialCommandsOnce) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(WindowMenu(), 0u);
    const plat::WindowId a = PanelWindow();
    const plat::WindowId b = PanelWindow();
    // The arguments are add, title, checked and window. The two titles differ in case alone, and
    // the special command goes to whichever window comes first.
    SetWindowMenuEntryByTitle(true, "xtra a", true, a);
    SetWindowMenuEntryByTitle(true, "Xtra A", false, b);
    const int32_t first = EntryPosition(WindowMenu(), kModletWindowCommandA);
    ASSERT_GE(first, 0) << "a window named like list item 5 gets 509";
    // The title keeps the caller's case and gains the dots and the shortcut text.
    EXPECT_EQ(plat::menuString(WindowMenu(), kModletWindowCommandA, plat::MF_BYCOMMAND), "xtra a...\tCtrl+Alt+1");
    EXPECT_TRUE(plat::isVisible(a)) << "a checked entry shows its window";
    const MMItem* record = bar->FindItem(kModletWindowCommandA);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKind(), kMenuItemPlugInWindow2);
    // For a window entry the record's data is the window handle, not a dictionary address as for a
    // menu item.
    EXPECT_EQ(record->GetData(), intptr_t(a));
    // The second window of that name: an entry of its own with a fresh id.
    uint32_t second = 0;
    // The second entry's id is not known beforehand, so it is found by its text, which has no
    // shortcut part.
    for (int32_t pos = 0; pos < plat::menuItemCount(WindowMenu()); ++pos)
        if (plat::menuString(WindowMenu(), uint32_t(pos), plat::MF_BYPOSITION) == "Xtra A...")
            second = plat::menuItemId(WindowMenu(), pos);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, uint32_t(kModletWindowCommandA));
    EXPECT_TRUE(plat::menuState(WindowMenu(), kModletWindowCommandA, plat::MF_BYCOMMAND) & plat::MF_CHECKED);
    // Adding it again only checks or unchecks it.
    const int32_t entries = plat::menuItemCount(WindowMenu());
    // The window already has an entry, so the count stays and the check mark alone changes; the
    // same-named entry of the other window is a separate one.
    SetWindowMenuEntryByTitle(true, "Xtra A", true, b);
    EXPECT_EQ(plat::menuItemCount(WindowMenu()), entries);
    EXPECT_TRUE(plat::menuState(WindowMenu(), second, plat::MF_BYCOMMAND) & plat::MF_CHECKED);
    SetWindowMenuEntryByTitle(true, "Xtra A", false, b);
    EXPECT_FALSE(plat::menuState(WindowMenu(), second, plat::MF_BYCOMMAND) & plat::MF_CHECKED);
    // Hidden explicitly, so the later visibility checks do not depend on what unchecking did to
    // the window.
    plat::show(b, plat::SW_HIDE);

    // Choosing the entry toggles the window.
    bar->Dispatch(kModletWindowCommandA);
    EXPECT_FALSE(plat::isVisible(a));
    bar->Dispatch(kModletWindowCommandA);
    EXPECT_TRUE(plat::isVisible(a));

    // Hiding all panels hides exactly the windows whose entries are checked,
    // and showing them brings those back.
    WindowMenuRequest other;
    // The menu is named here without the leading backslash that the next test uses; both forms
    // reach the Window menu.
    other.menuTitle = "Window";
    other.name = "Other Panel";
    SetWindowMenuEntry(true, false, b, other);
    // Now one window is shown with its entry checked and the other hidden with its entry
    // unchecked, which lets the next calls tell the two apart.
    plat::show(b, plat::SW_HIDE);
    HideShowModletWindows(false);
    EXPECT_FALSE(plat::isVisible(a));
    EXPECT_FALSE(plat::isVisible(b));
    HideShowModletWindows(true);
    EXPECT_TRUE(plat::isVisible(a));
    EXPECT_FALSE(plat::isVisible(b)) << "a window that was hidden stays hidden";

    // Removing entries.
    const int32_t count = plat::menuItemCount(WindowMenu());
    SetWindowMenuEntry(false, false, b, other);
    EXPECT_EQ(plat::menuItemCount(WindowMenu()), count - 1);
    SetWindowMenuEntry(false, false, b, other);
    EXPECT_EQ(plat::menuItemCount(WindowMenu()), count - 1) << "removing what is not there changes nothing";
    plat::destroy(a);
    plat::destroy(b);
}

TEST_F(ModletMenusTest, RemovingTheLastEntryOfASubmenuLeavesThePlaceholder) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar->AddSubmenu("\\Window", 0, "Plug-in Panels"), 0u);
    const plat::WindowId w = PanelWindow();
    WindowMenuRequest request;
    request.menuTitle = "\\Window";
    request.submenuTitle = "Plug-in Panels";
    request.name = "Grid...";
    SetWindowMenuEntry(true, false, w, request);
    const plat::MenuId sub = FindSubMenuByPath(bar->GetHMENU(), "\\Window\\Plug-in Panels", 0);
    ASSERT_NE(sub, 0u);
    // The new entry stands at position 0, with no placeholder line before it, and a name already
    // ending in dots gets no more.
    EXPECT_EQ(plat::menuString(sub, 0, plat::MF_BYPOSITION), "Grid...");
    SetWindowMenuEntry(false, false, w, request);
    // The submenu outlives its last entry: the same handle still answers, with one grayed line
    // that stands for "nothing here".
    ASSERT_EQ(plat::menuItemCount(sub), 1);
    EXPECT_EQ(plat::menuString(sub, 0, plat::MF_BYPOSITION), kMenuPlaceholderText);
    EXPECT_TRUE(plat::menuState(sub, 0, plat::MF_BYPOSITION) & plat::MF_GRAYED);
    plat::destroy(w);
}

}  // namespace
}  // namespace iw::modlet_menus_test
