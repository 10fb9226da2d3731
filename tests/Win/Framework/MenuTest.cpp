// Menu ids (MIDDict against a std::set model), menu texts and paths, the
// records of a loaded menu bar, adding and removing items with the "None"
// placeholder, command binding and dispatch, and the accelerator texts.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "platform/event.h"
#include "Win/Framework/MenuIds.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/menu.h"
#include "platform/resources.h"

namespace {

using namespace iw;

// The menu layer is driven through its public calls and compared with what the platform menus then
// hold. The id dictionary tests stand alone, while most others use a fixture that parses a small
// resource text, makes it the language module, starts the framework and only then loads menu bar
// 1, undoing this in reverse. The id dictionary, the path cache and the installed menu bar are
// reached through global functions, so tests clear or reset what they touch there. Menu records
// and platform items are checked side by side, since an operation must change both.
TEST(MenuIdDict, AllocatesFreesAndMarksWithinItsRange) {
    OPtr<MIDDict> ids = NewMIDDict(256, 2048);
    EXPECT_EQ(ids->Allocate(), 2304);
    EXPECT_EQ(ids->Allocate(), 2305);
    EXPECT_TRUE(ids->Free(2304));
    EXPECT_EQ(ids->Allocate(), 2304) << "a freed id comes back first";
    EXPECT_TRUE(ids->MarkUsed(300));
    EXPECT_FALSE(ids->MarkUsed(300)) << "already marked";
    EXPECT_TRUE(ids->IsUsed(300));
    EXPECT_FALSE(ids->MarkUsed(255)) << "below the base";
    EXPECT_FALSE(ids->Free(8448)) << "past the last id";
    EXPECT_FALSE(ids->IsUsed(8448));
    int32_t base = 0, reserved = 0;
    ids->GetRange(&base, &reserved);
    EXPECT_EQ(base, 256);
    EXPECT_EQ(reserved, 2048);
}

TEST(MenuIdDict, ExhaustionAnswersZeroAndChangesNothing) {
    OPtr<MIDDict> ids = NewMIDDict(256, 2048);
    int32_t handed = 0;
    // Zero ends the loop, which is why it can never be a valid id. The assertion inside also stops
    // a dictionary that would run past its last id.
    for (int32_t id; (id = ids->Allocate()) != 0; ++handed)
        ASSERT_LE(id, 8447);
    // Ids 2304 to 8447 inclusive: 8447 - 2304 + 1 = 6144.
    EXPECT_EQ(handed, 6144);
    EXPECT_EQ(ids->Allocate(), 0);
    EXPECT_FALSE(ids->IsUsed(2303)) << "the reserved range is never handed out";
    // With everything else taken, the single hole at 5000 is the only possible answer.
    EXPECT_TRUE(ids->Free(5000));
    EXPECT_EQ(ids->Allocate(), 5000);
}

// Random operations against a set of used ids.
TEST(MenuIdDict, FollowsASetModelUnderRandomCalls) {
    OPtr<MIDDict> ids = NewMIDDict(256, 2048);
    std::set<int32_t> used;
    // A fixed seed makes a failing step come up again on the next run.
    std::mt19937 rng(27);
    // The draw overshoots the valid ids at both ends, 200 to 255 below and 8448 to 8500 above, so
    // refusals are exercised as well.
    std::uniform_int_distribution<int32_t> anyId(200, 8500), op(0, 3);
    for (int step = 0; step < 20000; ++step) {
        const int32_t id = anyId(rng);
        const bool inRange = id >= 256 && id <= 8447;
        switch (op(rng)) {
            case 0: {
                int32_t expected = 0;
                // The model of Allocate: the lowest unused id from 2304 = 256 + 2048 upwards, or 0
                // if the scan finds none. Ids marked by case 2 inside this span are skipped too.
                for (int32_t c = 2304; c <= 8447; ++c)
                    if (!used.count(c)) {
                        expected = c;
                        break;
                    }
                ASSERT_EQ(ids->Allocate(), expected) << "step " << step;
                if (expected)
                    used.insert(expected);
                break;
            }
            case 1:
                // Free answers whether the id lies in the range, not whether it was in use:
                // freeing an unused 3000 is still true.
                ASSERT_EQ(ids->Free(id), inRange) << "step " << step;
                used.erase(id);
                break;
            case 2:
                // MarkUsed, unlike Free, also refuses an id that is already taken. The model's
                // insert is harmless then, as a set keeps one copy.
                ASSERT_EQ(ids->MarkUsed(id), inRange && !used.count(id)) << "step " << step;
                if (inRange)
                    used.insert(id);
                break;
            default:
                // Ids outside the range never enter the set, so this also expects false for them.
                ASSERT_EQ(ids->IsUsed(id), used.count(id) == 1) << "step " << step;
        }
    }
}

// The text is cut at a tab, a '^' or two dots in a row, every '&' is dropped and trailing spaces
// go. So "&Open...\tCtrl+O" ends at its first "..", leaving "Open", while the single dot in "Zoom
// 1.5x" stays. A doubled "&&" vanishes as well and does not become one literal '&'.
TEST(MenuText, NormalizesForPathComparison) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"&Open...\tCtrl+O", "Open"},
        {"Zoom 1.5x", "Zoom 1.5x"},
        {"Save &As..", "Save As"},
        {"Fit^Page", "Fit"},
        {"Trailing   ", "Trailing"},
        {"&&Both", "Both"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeMenuText(c.text), c.expected) << c.text;
}

// The counts and positions in the tests below rest on this text: File is submenu 0 with New, Open,
// a separator and Quit at positions 0 to 3, and Plug-ins is submenu 1 with a lone greyed item. The
// accelerator for 294 differs on purpose from the Ctrl+O written in the item's text.
constexpr char kMenuModule[] = R"(
menu 1
  popup "&File"
    item 293 "&New"
    item 294 "&Open...\tCtrl+O"
    separator
    item 303 "&Quit"
  end
  popup "&Plug-ins"
    item 900 "None" flags MF_GRAYED
  end
end
accelerators accel
  key "N" 293 VIRTKEY CONTROL
  key VK_PRIOR 294 VIRTKEY CONTROL
  key "Q" 303 VIRTKEY CONTROL SHIFT
end
stringlist 25050
  "+"
end
)";

// The dispatch as the application sees it.
class RecordingApp : public fwtest::TestApp {
public:
    struct Call {
        int32_t command;
        int32_t itemId;
        bool grouped;
    };
    std::vector<Call> calls;
    // Keeps the values Dispatch hands over and reports the command as handled, so no real command
    // runs.
    bool DispatchCommand(MRespond*, int32_t command, Object*, int32_t itemId, bool grouped) override {
        calls.push_back({command, itemId, grouped});
        return true;
    }
};

class MenuBarTest : public fwtest::FrameworkTest {
protected:
    // The order matters: the language module is in place before the framework starts, and the
    // strings are installed before the menu is built from that module.
    void SetUp() override {
        auto module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->parse(kMenuModule, "menu-test.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        menu = new MMenu();
        menu->Init(MMenu::kClassId, 1);
    }
    void TearDown() override {
        // The menu goes first, while the framework it was built under is still up; the module it
        // was loaded from is taken away last.
        menu.reset();
        FrameworkTest::TearDown();
        SetLanguageModule(nullptr);
    }
    // Answers -1 when the id has no record, so a test can check for absence without handling a
    // null item.
    int16_t KindOf(int32_t id) {
        const MMItem* item = menu->FindItem(id);
        return item ? item->GetKind() : -1;
    }
    plat::MenuId Sub(int pos) { return plat::subMenu(menu->GetHMENU(), pos); }

    OPtr<MMenu> menu;
};

// The item search compares each item as normalised: seeded texts of
// letters, spaces, '&', dots, tabs and '^' (trailing spaces, cuts at a tab,
// '^' or "..", doubled marks), each name asked for found at the first item
// whose normalised text it is, or nowhere.
TEST_F(MenuBarTest, NameSearchFindsTheFirstItemNormalisedToTheName) {
    std::mt19937 rng(0x3E7A);
    // Few letters and many special characters make different raw texts normalise alike, so the
    // choice of the first match is really tested.
    const std::string alphabet = "ab &.\t^";
    const auto text = [&] {
        std::string t;
        for (int n = static_cast<int>(rng() % 9); n > 0; --n)
            t += alphabet[rng() % alphabet.size()];
        return t;
    };
    for (int round = 0; round < 20; ++round) {
        const plat::MenuId popup = plat::createPopupMenu();
        std::vector<std::string> items;
        for (int k = 0; k < 30; ++k) {
            items.push_back(text());
            ASSERT_TRUE(plat::appendMenu(popup, 0, static_cast<uintptr_t>(100 + k), items.back()));
        }
        for (int q = 0; q < 40; ++q) {
            // Odd rounds ask for the normalised text of an existing item, which must be found;
            // even rounds ask for a raw random text, which may hold marks no normalised text
            // contains and so be found nowhere.
            const std::string name = q % 2 ? NormalizeMenuText(items[rng() % items.size()]) : text();
            int32_t expected = -1;
            // The loop ends at the first match, giving the item's position and not its id, which
            // is 100 more.
            for (size_t k = 0; k < items.size() && expected < 0; ++k)
                if (NormalizeMenuText(items[k]) == name)
                    expected = static_cast<int32_t>(k);
            EXPECT_EQ(FindMenuItemByName(popup, name), expected) << "'" << name << "'";
        }
        plat::destroyMenu(popup);
    }
}

TEST_F(MenuBarTest, LoadingMarksIdsAndBuildsOneRecordPerItem) {
    MIDDict* ids = GetMenuIdDict();
    ASSERT_NE(ids, nullptr);
    for (int32_t id : {293, 294, 303, 900})
        EXPECT_TRUE(ids->IsUsed(id)) << id;
    EXPECT_EQ(KindOf(293), kMenuItemPlain);
    EXPECT_EQ(KindOf(900), kMenuItemPlaceholder) << "the only item of its menu";
    EXPECT_EQ(menu->GetRecordCount(), 6) << "two submenus and four items";
    const MMItem* file = nullptr;
    // A submenu has no id in the resource text, so its record is found by the platform menu handle
    // it keeps as its command.
    for (const auto& [id, item] : menu->GetItemDict())
        if (item->GetKind() == kMenuItemSubmenu && plat::MenuId(item->GetCommand()) == Sub(0))
            file = item.get();
    ASSERT_NE(file, nullptr);
    // Parent 0 stands for the bar itself.
    EXPECT_EQ(file->GetParentId(), 0);
    EXPECT_GE(menu->FindItem(293)->GetParentId(), 2304) << "items hang under their submenu's own id";
}

TEST_F(MenuBarTest, AMissingMenuRaisesZero) {
    OPtr<MMenu> other = new MMenu();
    try {
        // Menu 77 is not in the module, so Init has to throw; FAIL leaves the test if it returns
        // normally.
        other->Init(MMenu::kClassId, 77);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0);
    }
}

TEST_F(MenuBarTest, PlaceholderLeavesWithTheFirstItemAndComesBackWithTheLast) {
    // Position 99 lies beyond the end, which places the item last. The count stays at 1 because
    // the placeholder leaves in the same call.
    const int32_t id = menu->AddItem("\\Plug-ins", 99, "Added", 0);
    ASSERT_NE(id, kMenuAddFailed);
    EXPECT_EQ(plat::menuItemCount(Sub(1)), 1);
    EXPECT_EQ(plat::menuString(Sub(1), 0, plat::MF_BYPOSITION), "Added");
    EXPECT_EQ(KindOf(900), -1) << "the placeholder's record went too";
    EXPECT_FALSE(GetMenuIdDict()->IsUsed(900));

    // Taking out the last item must bring the placeholder back, so the submenu never stays empty.
    menu->RemoveItem("\\Plug-ins\\Added", 0, 0);
    ASSERT_EQ(plat::menuItemCount(Sub(1)), 1);
    EXPECT_EQ(plat::menuString(Sub(1), 0, plat::MF_BYPOSITION), kMenuPlaceholderText);
    // The id is read from the menu because the new placeholder need not have its old id 900, which
    // was freed above.
    EXPECT_EQ(KindOf(int32_t(plat::menuItemId(Sub(1), 0))), kMenuItemPlaceholder);
    EXPECT_EQ(KindOf(id), -1);
    EXPECT_FALSE(GetMenuIdDict()->IsUsed(id));
}

TEST_F(MenuBarTest, RequestedIdsAreKeptOnlyWhenAlreadyMarked) {
    // 5000 is in range but not marked, so the request is passed over and an id from the allocated
    // part, 2304 or higher, is given.
    const int32_t fresh = menu->AddItem("\\File", 99, "Fresh", 5000);
    EXPECT_NE(fresh, 5000);
    EXPECT_GE(fresh, 2304);
    // Marking 600 first is what makes the next call keep it.
    ASSERT_TRUE(GetMenuIdDict()->MarkUsed(600));
    EXPECT_EQ(menu->AddCommandItem("\\File", 0, "Marked", 42, 600), 600);
    EXPECT_EQ(KindOf(600), kMenuItemCommand);
    EXPECT_EQ(plat::menuString(Sub(0), 0, plat::MF_BYPOSITION), "Marked") << "inserted at position 0";
    EXPECT_EQ(menu->AddItem("\\Nowhere", 0, "X", 0), kMenuAddFailed);
    EXPECT_EQ(menu->AddItem("\\File", 99, "-", 0) != kMenuAddFailed, true);
}

TEST_F(MenuBarTest, CommandsBindToIdsAndAcceleratorOnlyIdsOnce) {
    menu->SetCommand(293, 7);
    // The plain record from the resource turns into a command record when it is bound.
    EXPECT_EQ(KindOf(293), kMenuItemCommand);
    EXPECT_EQ(menu->FindItem(293)->GetCommand(), 7);
    // 701 is neither in the menu nor marked, so a record is made for it alone, with itself as
    // parent.
    menu->SetCommand(701, 1);
    EXPECT_EQ(KindOf(701), kMenuItemAccelerator);
    EXPECT_EQ(menu->FindItem(701)->GetParentId(), 701);
    menu->SetCommand(701, 2);
    EXPECT_EQ(KindOf(701), kMenuItemCommand) << "a record only rebinds";
    // A marked id without a record belongs to something else, so binding it raises -1 and makes no
    // record.
    ASSERT_TRUE(GetMenuIdDict()->MarkUsed(702));
    try {
        menu->SetCommand(702, 1);
        FAIL() << "no error for an id marked without a record";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

TEST(MenuDispatch, KindEightDeliversTheCommandNumber) {
    // Its own fixture: the application must be the recording one.
    auto module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(plat::init(0, nullptr));
    ASSERT_TRUE(module->parse(kMenuModule, "menu-test.iwr", {}, &error)) << error;
    Runtime::Get().Reset();
    SetLanguageModule(std::move(module));
    InstallLanguageStrings();
    plat::testing::resetWindows();
    InstallFrameworkStartUp();
    StartUpModules();
    auto* app = new RecordingApp();
    app->CreateFrameWindow(MApp::kClassId, plat::SW_HIDE);
    SetCurrentAide(app);
    {
        // The inner scope lets the menu go before the application and the runtime are taken down.
        OPtr<MMenu> menu = new MMenu();
        menu->Init(MMenu::kClassId, 1);
        const int32_t alias = menu->AddAliasItem("\\File", 99, "Alias", 555, 0);
        menu->SetCommand(294, 9);
        menu->Dispatch(alias);
        menu->Dispatch(294);
        menu->Dispatch(293);  // a plain item does nothing
        // Two calls for three dispatches, as the plain item adds none. The assertion also guards
        // the indexing below.
        ASSERT_EQ(app->calls.size(), 2u);
        EXPECT_EQ(app->calls[0].command, 555);
        EXPECT_EQ(app->calls[0].itemId, alias);
        // The alias arrives with grouped set and its own number 555, the bound command with
        // grouped clear and number 9; both carry the id of the item that was chosen.
        EXPECT_TRUE(app->calls[0].grouped);
        EXPECT_EQ(app->calls[1].command, 9);
        EXPECT_EQ(app->calls[1].itemId, 294);
        EXPECT_FALSE(app->calls[1].grouped);
    }
    // The window handle is fetched from the application, so this has to come before Delete.
    plat::destroy(app->GetFrameWindow());
    app->Delete();
    plat::testing::resetWindows();
    Runtime::Get().Reset();
    SetLanguageModule(nullptr);
}

TEST_F(MenuBarTest, PathLookupsAreCachedByKeyExceptTheNeverCachedKeys) {
    MenuPathHit hit;
    // The cache is global and may hold answers from an earlier menu, so it is emptied before its
    // count is checked.
    ClearMenuPathCache();
    ASSERT_TRUE(FindMenuItemByPath(menu->GetHMENU(), "\\File\\Open", 303, hit));
    EXPECT_EQ(hit.id, 294u);
    EXPECT_EQ(MenuPathCacheCount(), 0) << "key 303 is never cached";
    ASSERT_TRUE(FindMenuItemByPath(menu->GetHMENU(), "\\File\\New", 42, hit));
    EXPECT_EQ(MenuPathCacheCount(), 1);
    // The key alone decides: 42 was stored for New, so asking for Quit under it gives 293, not
    // 303. A caller must not share one key between paths.
    ASSERT_TRUE(FindMenuItemByPath(menu->GetHMENU(), "\\File\\Quit", 42, hit));
    EXPECT_EQ(hit.id, 293u) << "the cached answer of key 42";
    EXPECT_FALSE(FindMenuItemByPath(menu->GetHMENU(), "\\File\\Nothing", 43, hit));
    // New exists, but key 43 already holds the failure of the call before.
    EXPECT_FALSE(FindMenuItemByPath(menu->GetHMENU(), "\\File\\New", 43, hit)) << "failures are cached too";
    // The count is that of the menu the named item sits in: New, Open, the separator and Quit make
    // 4. Key 0 serves three different paths here with three different answers, so it is not cached
    // either.
    EXPECT_EQ(menu->GetItemCount("\\File\\Quit", 0), 4);
    EXPECT_EQ(menu->GetItemCount("", 0), 2) << "the bar itself";
    EXPECT_EQ(menu->GetItemCount("\\File\\Nothing", 0), -1);
}

// The path operations on the loaded bar: each resolves its path and acts
// by position, and answers its failure value for a path naming nothing.
TEST_F(MenuBarTest, PathOperationsActOnTheNamedItemAndAnswerTheirFailureValues) {
    ClearMenuPathCache();
    const plat::MenuId bar = menu->GetHMENU();
    std::string first;
    std::string_view rest;
    // A path must begin with a backslash. The first part runs to the next backslash, and the rest
    // keeps that backslash so it can be split again: "\File\Open" gives "File" and "\Open". A lone
    // backslash is accepted with an empty first part.
    const struct {
        const char* path;
        bool ok;
        const char* first;
        const char* rest;
    } splits[] = {{"\\File\\Open", true, "File", "\\Open"}, {"\\File", true, "File", ""},
                  {"\\", true, "", ""},                      {"File\\Open", false, "", ""},
                  {"", false, "", ""},                          {"\\A\\", true, "A", "\\"}};
    for (const auto& c : splits) {
        EXPECT_EQ(SplitFirstPathComponent(c.path, first, rest), c.ok) << c.path;
        EXPECT_EQ(first, c.first) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
    EXPECT_EQ(FindMenuItemByName(bar, "Plug-ins"), 1);
    EXPECT_EQ(FindMenuItemByName(plat::subMenu(bar, 0), "Open"), 1) << "compared after normalising";
    EXPECT_EQ(FindMenuItemByName(plat::subMenu(bar, 0), "open"), -1) << "exactly";

    EXPECT_EQ(GetMenuItemIdByPath(bar, "\\File\\Quit", 0), 303u);
    EXPECT_EQ(GetMenuItemTextByPath(bar, "\\File\\Open", 0), "&Open...\tCtrl+O");
    // The call disables the item but answers the state from before, so the grey flag shows only in
    // the query that follows.
    EXPECT_EQ(EnableMenuItemByPath(bar, "\\File\\Open", 0, false) & plat::MF_GRAYED, 0u) << "the state before";
    EXPECT_NE(GetMenuItemStateByPath(bar, "\\File\\Open", 0) & plat::MF_GRAYED, 0u);
    EXPECT_FALSE(menu->IsItemEnabled("\\File\\Open", 0));
    // From here on the item answers to "Open File", the normalised new text; the old path no
    // longer names it.
    EXPECT_TRUE(ModifyMenuItemByPath(bar, "\\File\\Open", 0, "&Open File..."));
    EXPECT_EQ(plat::menuItemId(plat::subMenu(bar, 0), 1), 294u) << "the id stays";
    EXPECT_NE(GetMenuItemStateByPath(bar, "\\File\\Open File", 0) & plat::MF_GRAYED, 0u) << "and its state";
    EXPECT_EQ(menu->GetItemText("\\File\\Open File", 0), "&Open File...");

    const char* nothing = "\\File\\Nothing";
    EXPECT_FALSE(ModifyMenuItemByPath(bar, nothing, 0, "x"));
    EXPECT_EQ(GetMenuItemIdByPath(bar, nothing, 0), 0u);
    // The failed state is all ones because 0 would read as an ordinary enabled item.
    EXPECT_EQ(GetMenuItemStateByPath(bar, nothing, 0), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMenuItemByPath(bar, nothing, 0, true), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemCountByPath(bar, nothing, 0), -1);
    EXPECT_EQ(GetMenuItemTextByPath(bar, nothing, 0), "");

    // The cache answers a cached key without the path, a failure included.
    bool found = true;
    // The lookup's return value says whether the key is stored, while found carries the stored
    // outcome. It starts as true so that the stored failure is seen to overwrite it.
    MenuPathHit hit;
    EXPECT_FALSE(LookupMenuPathCache(77, found, hit));
    AddMenuPathCache(77, false, MenuPathHit{});
    ASSERT_TRUE(LookupMenuPathCache(77, found, hit));
    EXPECT_FALSE(found);
    EXPECT_EQ(GetMenuItemIdByPath(bar, "\\File\\Quit", 77), 0u) << "the cached failure stands";
    AddMenuPathCache(491, true, MenuPathHit{});
    EXPECT_FALSE(LookupMenuPathCache(491, found, hit)) << "491 is never cached";
}

TEST_F(MenuBarTest, AcceleratorTextsFollowTheFrameTable) {
    // The key text follows a tab and comes from the accelerator table: New gains one, while Open's
    // old "Ctrl+O" is replaced by "Ctrl+Page Up". Quit is at position 3 because the separator
    // counts as an item.
    menu->ShowAccelerators();
    const plat::MenuId file = Sub(0);
    EXPECT_EQ(plat::menuString(file, 0, plat::MF_BYPOSITION), "&New\tCtrl+N");
    EXPECT_EQ(plat::menuString(file, 1, plat::MF_BYPOSITION), "&Open...\tCtrl+Page Up");
    EXPECT_EQ(plat::menuString(file, 3, plat::MF_BYPOSITION), "&Quit\tCtrl+Shift+Q");
    EXPECT_EQ(plat::menuItemId(file, 1), 294u) << "ids stay";
}

TEST_F(MenuBarTest, ChecksEnablesAndClearsSubmenus) {
    // Checking sets both the platform's mark and the record's data, which have to agree.
    menu->CheckItem("\\File\\New", 1, 0);
    EXPECT_TRUE(plat::menuState(Sub(0), 293, plat::MF_BYCOMMAND) & plat::MF_CHECKED);
    EXPECT_EQ(menu->FindItem(293)->GetData(), 1);
    menu->EnableItem("\\File\\Open", false, 0);
    EXPECT_FALSE(menu->IsItemEnabled("\\File\\Open", 0));
    menu->EnableItem("\\File\\Open", true, 0);
    EXPECT_TRUE(menu->IsItemEnabled("\\File\\Open", 0));
    EXPECT_EQ(menu->ClearSubmenu("\\File", 0), 0) << "its separator has no record";
    menu->AddItem("\\Plug-ins", 99, "A", 0);
    menu->AddItem("\\Plug-ins", 99, "B", 0);
    // The answer is the number of items removed, A and B; the placeholder that returns is not
    // counted.
    EXPECT_EQ(menu->ClearSubmenu("\\Plug-ins", 0), 2);
    ASSERT_EQ(plat::menuItemCount(Sub(1)), 1);
    EXPECT_EQ(plat::menuString(Sub(1), 0, plat::MF_BYPOSITION), kMenuPlaceholderText);
    EXPECT_EQ(KindOf(int32_t(plat::menuItemId(Sub(1), 0))), kMenuItemPlaceholder);
    // Two submenus, File's three items and the new placeholder make 6 again, so the earlier call
    // that answered 0 removed nothing from File.
    EXPECT_EQ(menu->GetRecordCount(), 6);
}

}  // namespace

#include "Win/Framework/PlatformChecks.h"

namespace {

TEST_F(MenuBarTest, SystemChecksAndModifierPrefixes) {
    EXPECT_EQ(iw::GetOSShellCode(), 4);
    EXPECT_EQ(iw::GetWindowsVersionCode(), 8);
    EXPECT_TRUE(iw::HasNewCommonControls());
    EXPECT_TRUE(iw::IsWindowsNT());
    EXPECT_FALSE(iw::IsWindows9x());
    // The names come out in the fixed order Ctrl, Alt, Shift, whatever the bit values, and each is
    // followed by a plus sign, ready for a key name.
    EXPECT_EQ(iw::ModifierKeyPrefixText(8 | 4 | 0x10), "Ctrl+Alt+Shift+");
    EXPECT_EQ(iw::ModifierKeyPrefixText(4), "Shift+");
    EXPECT_EQ(iw::ModifierKeyPrefixText(0), "");
}

}  // namespace

namespace {

TEST_F(MenuBarTest, SortingPutsTheLeadingItemAndTheWindowListFirstAndKeepsWholeTexts) {
    // 6 + 70 + 4 = 80 characters, well past 50.
    const std::string longText = "Zebra " + std::string(70, 'z') + " end";
    const plat::MenuId menu = plat::createPopupMenu();
    plat::appendMenu(menu, 0, 610, longText);
    plat::appendMenu(menu, 0, 611, "&beta");
    plat::appendMenu(menu, 0, 518, "Window List");
    plat::appendMenu(menu, 0, 612, "Alpha");
    plat::appendMenu(menu, 0, 613, "Plug-in Lead");
    SortMenu(menu, false, 613);
    // 613 leads because it is passed as the leading item, and 518 follows by its id. The rest sort
    // without regard to case or ampersands: Alpha, beta, Zebra. A plain byte comparison of the raw
    // texts would put "&beta" ahead of Alpha.
    const std::vector<uint32_t> ids = {613, 518, 612, 611, 610};
    ASSERT_EQ(plat::menuItemCount(menu), 5);
    for (int32_t pos = 0; pos < 5; ++pos)
        EXPECT_EQ(plat::menuItemId(menu, pos), ids[size_t(pos)]) << pos;
    EXPECT_EQ(plat::menuString(menu, 4, plat::MF_BYPOSITION), longText) << "more than 50 characters kept";
    EXPECT_EQ(plat::menuString(menu, 3, plat::MF_BYPOSITION), "beta") << "ampersands taken out";
    plat::destroyMenu(menu);
}

// The plug-in menu's separator stays a separator line through the sort (not
// an empty item that can be chosen), and a submenu of eight items, whose
// count fills the state's second byte, stays a submenu with its items.
TEST_F(MenuBarTest, SortingKeepsSeparatorsAndSubmenusAsTheyWere) {
    const plat::MenuId menu = plat::createPopupMenu();
    const plat::MenuId sub = plat::createPopupMenu();
    // The texts run from "Item 8" down to "Item 1", so the sort has to turn them round. Eight
    // items give 8 << 8 = 0x0800 in the state, which is the separator flag's value on Windows, so
    // the popup case has to be told apart before that flag is believed.
    for (uint32_t i = 0; i < 8; ++i)
        plat::appendMenu(sub, 0, 700 + i, "Item " + std::to_string(8 - i));
    plat::appendMenu(menu, 0, 613, "Repeat");
    plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
    plat::appendMenu(menu, 0, 518, "Manager...");
    plat::appendMenu(menu, plat::MF_POPUP, uintptr_t(sub), "Category");
    plat::appendMenu(menu, plat::MF_GRAYED, 614, "Another");
    SortMenu(menu, true, 613);
    ASSERT_EQ(plat::menuItemCount(menu), 5);
    EXPECT_EQ(plat::menuItemId(menu, 0), 613u);
    EXPECT_EQ(plat::menuItemId(menu, 1), 518u);
    // The separator moves from position 1 to 2: its empty text puts it ahead of the named items
    // but behind the two fixed ones.
    EXPECT_NE(plat::menuState(menu, 2, plat::MF_BYPOSITION) & plat::MF_SEPARATOR, 0u) << "the separator line";
    EXPECT_EQ(plat::menuString(menu, 2, plat::MF_BYPOSITION), "");
    EXPECT_EQ(plat::menuString(menu, 3, plat::MF_BYPOSITION), "Another");
    EXPECT_NE(plat::menuState(menu, 3, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0u);
    EXPECT_EQ(plat::menuState(menu, 3, plat::MF_BYPOSITION) & plat::MF_SEPARATOR, 0u);
    // The same handle is expected, so the submenu is moved and not rebuilt.
    EXPECT_EQ(plat::subMenu(menu, 4), sub);
    EXPECT_EQ(plat::menuItemCount(sub), 8);
    EXPECT_EQ(plat::menuString(sub, 0, plat::MF_BYPOSITION), "Item 1") << "sorted inside";
    plat::destroyMenu(menu);
}

}  // namespace

// Windows below the frame (document windows, the zoom combo of a scroll
// view) hand their menu commands to the menu bar's dispatch: the installed
// menu bar runs the item of the command's low word.
TEST_F(MenuBarTest, TheMenuBarDispatchRunsTheInstalledMenuBarsItem) {
    // Static because the callback is a lambda without captures and can reach only such a variable.
    // It is set to 0 again below for when the test runs more than once in a process.
    static intptr_t ran = 0;
    ran = 0;
    const int32_t id = menu->AddCallbackItem("\\Plug-ins", 99, "Run",
                                             [](intptr_t data, MMenu*) -> intptr_t { return ran += data; }, 5);
    ASSERT_NE(id, kMenuAddFailed);
    SetInstalledMenuBar(menu.get());
    // The id is packed into the low word with 0 above it; the plain id passed later has the same
    // low word, so each call adds 5.
    MenuBarDispatch(plat::makeWparam(uint16_t(id), 0));
    EXPECT_EQ(ran, 5);
    MenuBarDispatch(uintptr_t(id));
    EXPECT_EQ(ran, 10);
    // Taken out before the fixture releases the menu, since the installed pointer was a bare one
    // from menu.get().
    SetInstalledMenuBar(nullptr);
    MenuBarDispatch(uintptr_t(id));
    EXPECT_EQ(ran, 10) << "nothing without a menu bar";
}
