// The menu bar of the English language module, its dynamic submenus, the
// menu manager's item states after scripted changes, the document view's
// command dispatch and view commands, the view dialogs' rules, and sending
// documents by mail through a stub xdg-email that records its arguments.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/VDict.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/DocContext.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "Win/Framework/Alerts.h"
#include "Core/Db/AppShell.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Props/BlackBoard.h"
#include "Win/View/ContextMenus.h"
#include "Core/Db/CustomViews.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawInfo.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/IwApp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Shell/MailDocuments.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Props/Prefs.h"
#include "tools/ToolInstances.h"
#include "Win/View/ViewCommands.h"
#include "Win/View/ViewDialogs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace menucmdtest {

// Scales points to a fixed-point value with 16 fractional bits and cuts off what is left over:
// F(2.5) is 163840 and F(5) is 327680. Distances, zoom factors and coordinates in these tests pass
// through here, so expected and actual values compare exactly as integers.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// The program's menu bar over the English module, made current.
class MenuCommands : public fwtest::FrameworkTest {
protected:
    // The order matters: the language module is cleared before the base set-up, and strings and
    // preferences are registered before the bar is built. The rebuild functions for the dynamic
    // submenus take no bar argument, yet the tests look for their changes in this one, so it is
    // made current before a test body runs.
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        bar = NewIWMenu();
        bar->MakeCurrent();
    }
    // Errors a test left pending are dropped first, so they do not reach the next test. The bar is
    // released before the base class takes down what SetUp built the bar on.
    void TearDown() override {
        ClearPendingErrors();
        bar.reset();
        FrameworkTest::TearDown();
    }
    bool Enabled(int32_t id) { return bar->IsItemEnabled(MenuItemPath(id), id); }
    // Returns the whole menu text, mnemonic mark and key part included, for example "&Undo
    // Duplicate" followed by a tab and "Ctrl+Z". Expected strings have to spell out both.
    std::string Text(int32_t id) { return bar->GetItemText(MenuItemPath(id), id); }
    // An item that cannot be found reads as unchecked, so a false result alone does not show that
    // the item exists. The position counts within hit.menu, the popup that holds the item, and not
    // within the bar, which is why the state is asked for by position.
    bool Checked(int32_t id) {
        MenuPathHit hit;
        if (!FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, hit) || hit.position < 0)
            return false;
        return (plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) & plat::MF_CHECKED) != 0;
    }
    // Passes 0 as the id because the popup itself is wanted, not an item in it. Callers compare
    // the result with 0 before they use it.
    plat::MenuId Submenu(int32_t pathId) { return FindSubMenuByPath(bar->GetHMENU(), MenuItemPath(pathId), 0); }

    OPtr<IWMenu> bar;
};

// --- The menu bar

TEST_F(MenuCommands, TheCommandTableIsRegisteredAndEveryIdHasAPath) {
    const std::span<const int32_t> ids = MenuCommandIds();
    // The count and the set comparison below work together. A set swallows repeated ids, so a
    // table with one id listed twice and another left out is caught by neither check alone in all
    // cases. The ranges written out here add up to 379 distinct ids.
    ASSERT_EQ(ids.size(), 379u);
    // The table as a list of ids and ranges, written out independently
    // (287 is Text > Detach From Path, 527 Edit > Find Graphics, 818 Modify >
    // Convert to Master Page).
    const std::vector<std::pair<int, int>> table = {
        {257, 261}, {263, 287}, {288, 306}, {309, 311}, {314, 330}, {333, 334}, {336, 340}, {342, 347},
        {388, 391}, {396, 402}, {404, 405}, {412, 417}, {419, 426}, {428, 429}, {432, 445}, {454, 465},
        {468, 470}, {479, 489}, {493, 493}, {495, 504}, {508, 510}, {518, 519}, {521, 522}, {527, 527},
        {532, 533}, {535, 535}, {537, 537}, {539, 546}, {548, 557}, {559, 564}, {567, 578}, {585, 587}, {589, 589},
        {595, 596}, {604, 609}, {621, 641}, {649, 650}, {658, 661}, {664, 666}, {668, 678}, {680, 683},
        {690, 691}, {693, 728}, {730, 739}, {746, 755}, {762, 775}, {782, 784}, {788, 792}, {794, 798},
        {800, 805}, {807, 818}, {820, 824}, {826, 826}, {828, 828}, {829, 830}};
    std::set<int32_t> expected;
    // Both ends of a pair belong to the range: {257, 261} adds five ids and {493, 493} adds one.
    // Neighbours such as {263, 287} and {288, 306} simply continue each other.
    for (auto [a, b] : table)
        for (int i = a; i <= b; ++i)
            expected.insert(i);
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), expected);
    // A command the bar shows has the path of its item; the commands kept
    // for shortcuts and toolbars have no item and no path, and are
    // accelerator-only records.
    int32_t shown = 0;
    for (int32_t id : ids) {
        MMItem* item = bar->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        // Commands of the fixed table have 1 here. Items added at run time for a custom view or a
        // perspective grid have kCustomViewItemCommand or kPerspectiveGridItemCommand instead,
        // which the submenu tests check.
        EXPECT_EQ(item->GetCommand(), 1) << id;
        // Records without an item leave the loop here, because the path lookup further down needs
        // an item in the bar to find. An empty path is the sign that separates the two kinds.
        if (item->GetKind() == kMenuItemAccelerator) {
            EXPECT_TRUE(MenuItemPath(id).empty()) << "a command not in the bar has no path: " << id;
            continue;
        }
        ++shown;
        EXPECT_EQ(item->GetKind(), kMenuItemCommand) << id;
        EXPECT_FALSE(MenuItemPath(id).empty()) << "every item of the bar has its item path: " << id;
        MenuPathHit hit;
        EXPECT_TRUE(FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, hit)) << MenuItemPath(id);
        EXPECT_EQ(hit.id, uint32_t(id)) << MenuItemPath(id);
    }
    // Without a lower bound the loop would also pass if nearly every record were accelerator-only,
    // since such records skip the path checks.
    EXPECT_GT(shown, 250);
    // Fixed samples from both kinds pin the split itself. The loop above accepts either kind for
    // an id as long as the path agrees with it.
    for (int32_t id : {257, 301, 311, 397, 493, 677})
        EXPECT_NE(bar->FindItem(id)->GetKind(), kMenuItemAccelerator) << "in the bar: " << id;
    for (int32_t id : {400, 401, 621, 730, 807, 821, 826, 828})
        EXPECT_EQ(bar->FindItem(id)->GetKind(), kMenuItemAccelerator) << "kept for shortcuts: " << id;
    EXPECT_EQ(bar->FindItem(590), nullptr) << "the CJK sizes only in the CJK editions";
    EXPECT_EQ(bar->GetClassId(), 131);
    EXPECT_TRUE(bar->IsCurrent());
}

// The mnemonic of a menu text: the character after a single "&" ("&&"
// shows an ampersand), folded to lower case; 0 when there is none.
char Mnemonic(const std::string& text) {
    // The bound i + 1 < size keeps a trailing "&" from being read as a mark. After "&&" the extra
    // step passes over the second ampersand, so "R&&&D" skips the pair, meets the third "&" and
    // returns 'd'. The cast to unsigned char is needed because tolower is undefined for negative
    // char values.
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&')
                return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
            ++i;
        }
    return 0;
}

// Every popup under a menu, the menu itself first, with the path that
// names it.
void CollectPopups(plat::MenuId menu, const std::string& path,
                   std::vector<std::pair<std::string, plat::MenuId>>& out) {
    // Walks depth first and records a menu before its submenus. Paths are joined from the raw item
    // texts with a backslash, so mnemonic marks stay in them: starting from "", the Font popup is
    // listed as "\&Text\&Font". The caller's vector is added to, not cleared, so several menus can
    // be gathered in one list.
    out.emplace_back(path, menu);
    for (int32_t pos = 0, n = plat::menuItemCount(menu); pos < n; ++pos)
        if (const plat::MenuId sub = plat::subMenu(menu, pos))
            CollectPopups(sub, path + "\\" + plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION), out);
}

// What is wrong with the mnemonics of one popup: a letter given to two
// items, or an item without one while a letter of its text is still free.
std::vector<std::string> MnemonicFaults(plat::MenuId menu) {
    // Works in two passes, because whether a letter is free depends on the whole popup, including
    // items that come after the one being judged. The first pass gathers the texts and the letters
    // in use, the second looks at the items without a mnemonic.
    std::vector<std::string> texts, faults;
    std::map<char, std::string> owner;
    for (int32_t pos = 0, n = plat::menuItemCount(menu); pos < n; ++pos) {
        // Submenus are sorted out before the separator bit is tested. In the Windows menu API,
        // whose names are used here, the state of an item that opens a submenu has the number of
        // its items in the high byte, and a count of 8 gives 0x800, the same bit as MF_SEPARATOR.
        if (!plat::subMenu(menu, pos) && (plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION) & plat::MF_SEPARATOR))
            continue;
        const std::string text = plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION);
        texts.push_back(text);
        if (const char m = Mnemonic(text)) {
            // emplace leaves an existing entry alone, so the first item keeps the letter and each
            // later one with the same letter adds a fault. Three items sharing a letter give two
            // faults.
            if (auto [it, fresh] = owner.emplace(m, text); !fresh)
                faults.push_back("'" + std::string(1, m) + "' of both \"" + it->second + "\" and \"" + text + "\"");
        }
    }
    for (const std::string& text : texts) {
        if (Mnemonic(text))
            continue;
        // Stops at the first free letter, so an item adds at most one fault: "Close" beside
        // "&Open" is reported for its 'C' and not again for l, s and e. Digits and signs are
        // passed over, which is why "6%" needs no mnemonic.
        for (char c : text)
            if (std::isalpha(static_cast<unsigned char>(c)) && !owner.count(char(std::tolower(static_cast<unsigned char>(c))))) {
                faults.push_back("\"" + text + "\" has none though '" + std::string(1, c) + "' is free");
                break;
            }
    }
    return faults;
}

// Tries the fault finder on small popups built by hand, since the test of the real menus passes on
// an empty result and would not notice a finder that finds nothing.
TEST(MenuMnemonics, TheRuleFindsRepeatedAndMissingLetters) {
    struct Case {
        std::vector<std::string> items;
        size_t faults;
    };
    const Case cases[] = {
        {{"&Grid", "Pa&ges"}, 1},              // g twice
        {{"&Layers", "Symbol &library"}, 1},   // case does not matter
        {{"&Open", "Close"}, 1},               // C, l, s, e are free
        {{"&Abc", "&Cab", "&Bca", "Cba"}, 0},  // no letter left for the last
        {{"&&Dog", "&Dig"}, 1},                // "&&" shows an ampersand: o and g are free
        {{"R&&&D", "&Dig"}, 1},                // d twice
        {{"&100%", "6%", "1&600%"}, 0},        // only letters are required
    };
    for (const Case& c : cases) {
        const plat::MenuId menu = plat::createPopupMenu();
        // Ids start at 100 to stay clear of the separator's 0. A separator follows the first item
        // in every popup, and the expected fault counts have to come out the same with it there.
        for (size_t i = 0; i < c.items.size(); ++i) {
            plat::appendMenu(menu, plat::MF_STRING, uintptr_t(100 + i), c.items[i]);
            if (i == 0)
                plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
        }
        // A non-fatal check, so destroyMenu below is reached for a failing case too and the
        // remaining cases still run.
        EXPECT_EQ(MnemonicFaults(menu).size(), c.faults) << c.items[0];
        plat::destroyMenu(menu);
    }
}

// Each popup of the English menu bar and context menus gives every item a
// letter of its own, so that a letter chooses its item at once.
TEST_F(MenuCommands, EveryPopupGivesEachItemALetterOfItsOwn) {
    // Gathers the popups of the bar and of five kinds of context menu in one list, then applies
    // the same rule to all of them. The context menus have to be loaded before they can be asked
    // for by kind, and are freed once the list has been used.
    std::vector<std::pair<std::string, plat::MenuId>> popups;
    CollectPopups(bar->GetHMENU(), "", popups);
    // If the walk did not go down into submenus, the list would hold the bar alone and the test
    // would check almost nothing. The lower bound rules that out.
    ASSERT_GT(popups.size(), 30u) << "the bar and its submenus";
    LoadContextMenus();
    for (int32_t kind : {kContextPaths, kContextText, kContextPlaced, kContextNothing, kContextMixed}) {
        const plat::MenuId menu = ContextMenuOfKind(kind);
        ASSERT_NE(menu, 0u) << kind;
        // The label stands in for the empty path the bar starts with, so that a failure message
        // tells which kind of context menu holds the item.
        CollectPopups(menu, "context " + std::to_string(kind), popups);
    }
    // The exemption compares the complete path, mnemonic marks included. It covers that one popup
    // and no submenu below it, and a changed text of either menu would bring the font names back
    // under the rule.
    for (const auto& [path, menu] : popups) {
        // The Font menu's items are family names, read back from the item
        // as the name to apply: they carry no mnemonic.
        if (path == "\\&Text\\&Font")
            continue;
        for (const std::string& fault : MnemonicFaults(menu))
            ADD_FAILURE() << (path.empty() ? "the menu bar" : path) << ": " << fault;
    }
    FreeContextMenus();
}

// The commands a key event sends through the accelerator translation to a
// window that holds the menu bar.
std::vector<uint32_t> gShortcutCommands;

// Every built-in shortcut of the English module, as the frame's main loop
// translates it: each key with each of the eight combinations of Ctrl,
// Shift and Alt sends the command of the one entry with exactly that key
// and those modifiers, or nothing; no two entries share a key and
// modifiers; and the menu item of a command shows its first entry's keys.
TEST_F(MenuCommands, EveryShortcutSendsItsCommandAndItsItemShowsItsKeys) {
    const std::vector<plat::Accel>* table = GetLanguageModule()->accelerators(plat::ResId(kAcceleratorTable));
    ASSERT_TRUE(table && table->size() >= 30u);
    // Strips flags such as FVIRTKEY from an entry, so that the map key consists of the key code
    // and the three modifiers. The flags built in the loop below contain nothing else, and the
    // lookup would miss otherwise.
    constexpr uint8_t kMods = plat::FCONTROL | plat::FSHIFT | plat::FALT;
    // Spells the keys in the order Ctrl, Shift, Alt, as the menu texts do, for example
    // "Ctrl+Shift+Z". Turning the key code into a character works because the codes of letters and
    // digits equal their ASCII values, and the loop below asserts that no other keys occur.
    auto keysText = [](uint8_t flags, uint16_t key) {
        std::string text;
        if (flags & plat::FCONTROL)
            text += "Ctrl+";
        if (flags & plat::FSHIFT)
            text += "Shift+";
        if (flags & plat::FALT)
            text += "Alt+";
        return text + char(key);
    };
    std::map<std::pair<uint16_t, uint8_t>, uint16_t> owner;
    std::map<uint16_t, std::string> firstKeys;
    for (const plat::Accel& a : *table) {
        ASSERT_TRUE(a.flags & plat::FVIRTKEY) << a.cmd;
        ASSERT_TRUE(std::isupper(a.key) || std::isdigit(a.key)) << "a letter or digit key: " << a.cmd;
        // The map from key and modifiers to command is also the expectation for the key events
        // further down. A second entry with the same combination does not replace the first, and
        // is reported with both commands.
        const auto [it, fresh] = owner.emplace(std::pair{a.key, uint8_t(a.flags & kMods)}, a.cmd);
        EXPECT_TRUE(fresh) << keysText(a.flags, a.key) << " runs both " << it->second << " and " << a.cmd;
        // A later entry for the same command is ignored here. A command with two shortcuts is
        // therefore expected to show the first one of the table in its menu item.
        firstKeys.emplace(a.cmd, keysText(a.flags, a.key));
    }

    plat::WindowClass cls;
    cls.name = "ShortcutReceiver";
    // Records the command and then hands the event on to the default procedure. The record goes
    // into a global vector, so the lambda has no need to capture the test's locals.
    cls.proc = [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Command)
            gShortcutCommands.push_back(e.code);
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(cls));
    plat::CreateSpec window;
    window.cls = "ShortcutReceiver";
    window.style = plat::WS_OVERLAPPEDWINDOW;
    window.rect = {0, 0, 300, 200};
    const plat::WindowId receiver = plat::create(window);
    ASSERT_NE(receiver, 0u);
    // The receiver gets the real bar, so the commands are translated for a window that has these
    // menu items, as in a frame window.
    plat::setMenu(receiver, bar->GetHMENU());
    for (const plat::Accel& a : *table) {
        // The three low bits of mods stand for Ctrl, Shift and Alt: 0 is the bare key, 3 is
        // Ctrl+Shift, 5 is Ctrl+Alt. Combinations absent from the table are tried as well, which
        // shows that an extra modifier does not trigger a neighbouring entry.
        for (uint8_t mods = 0; mods < 8; ++mods) {
            const uint8_t flags = uint8_t((mods & 1 ? plat::FCONTROL : 0) | (mods & 2 ? plat::FSHIFT : 0) |
                                          (mods & 4 ? plat::FALT : 0));
            // The event has no modifier fields set here, so the translation has to take them from
            // the key state. All three keys are written in every round, pressed or not, so nothing
            // remains from the round before.
            plat::testing::setAsyncKey(plat::VK_CONTROL, flags & plat::FCONTROL);
            plat::testing::setAsyncKey(plat::VK_SHIFT, flags & plat::FSHIFT);
            plat::testing::setAsyncKey(plat::VK_MENU, flags & plat::FALT);
            plat::Event e;
            e.window = receiver;
            e.kind = plat::Ev::KeyDown;
            e.wparam = a.key;
            e.code = a.key;
            e.lparam = 1;
            // Emptied before each event, so the comparison below sees what this one event sent.
            gShortcutCommands.clear();
            const bool taken = plat::translateAccelerator(receiver, *table, e);
            const auto match = owner.find({a.key, flags});
            // Comparing whole vectors covers three failures at once: no command, a wrong command
            // and a command sent twice. The return value is checked separately, because the main
            // loop relies on it to know whether the key was used up.
            const std::vector<uint32_t> expected =
                match == owner.end() ? std::vector<uint32_t>{} : std::vector<uint32_t>{match->second};
            EXPECT_EQ(taken, match != owner.end()) << keysText(flags, a.key);
            EXPECT_EQ(gShortcutCommands, expected) << keysText(flags, a.key);
        }
    }
    // The key state outlives the test, and the last round, mods 7, leaves all three keys pressed.
    // Without this release later tests would run with Ctrl, Shift and Alt held down.
    for (uint32_t vk : {plat::VK_CONTROL, plat::VK_SHIFT, plat::VK_MENU})
        plat::testing::setAsyncKey(vk, false);
    // On Windows a menu attached to a window is destroyed together with it. The bar is detached
    // first, because the checks that follow still read its items.
    plat::setMenu(receiver, 0);
    plat::destroy(receiver);

    // Has to run before the texts are read, as the part after the tab is what the loop compares
    // with the table.
    bar->ShowAccelerators();
    for (const auto& [id, keys] : firstKeys) {
        MenuPathHit hit;
        ASSERT_TRUE(FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, hit) && hit.position >= 0)
            << "a shortcut's command has a menu item: " << id;
        const std::string text = plat::menuString(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION);
        const size_t tab = text.find('\t');
        // A text without a tab counts as having no keys. The names in firstKeys are not empty, so
        // an item that shows nothing fails here with its text in the message.
        EXPECT_EQ(tab == std::string::npos ? std::string() : text.substr(tab + 1), keys) << text;
    }
}

TEST_F(MenuCommands, DispatchingAnIdWithoutAnItemDoesNothingAndMarksTheBar) {
    EXPECT_FALSE(bar->IsChanged());
    // 2999 lies far above the fixed table, whose highest id is 830, and no item has it. Dispatch
    // returns 0 and still sets the changed mark. The first flush clears the mark and is counted,
    // while a second one without a new mark leaves the count at 1.
    EXPECT_EQ(bar->DispatchCommand(2999), 0);
    EXPECT_TRUE(bar->IsChanged());
    bar->FlushChanges();
    EXPECT_FALSE(bar->IsChanged());
    EXPECT_EQ(bar->FlushCount(), 1);
    bar->FlushChanges();
    EXPECT_EQ(bar->FlushCount(), 1) << "nothing to flush without the mark";
}

TEST_F(MenuCommands, CustomViewsSubmenuKeepsItsFixedItemsAndGetsOneItemPerView) {
    const plat::MenuId sub = Submenu(kCustomViewsMenuPath);
    ASSERT_NE(sub, plat::MenuId(0));
    // The four are three items and a separator. The count then goes to 3 without views, to 6 with
    // two views (three items, the separator, two names), to 5 after one is removed and back to 3.
    ASSERT_EQ(plat::menuItemCount(sub), 4);
    RebuildCustomViewsMenu(nullptr);
    EXPECT_EQ(plat::menuItemCount(sub), 3) << "the trailing separator goes without views";
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), 0, 0, "Overview"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 0, F(4), 0, 0, "Detail"));
    RebuildCustomViewsMenu(doc.AccessBlock());
    ASSERT_EQ(plat::menuItemCount(sub), 6);
    EXPECT_TRUE(plat::menuState(sub, 3, plat::MF_BYPOSITION) & plat::MF_SEPARATOR);
    EXPECT_EQ(plat::menuString(sub, 4, plat::MF_BYPOSITION), "Overview");
    EXPECT_EQ(plat::menuString(sub, 5, plat::MF_BYPOSITION), "Detail");
    // Ids of view items are handed out at run time, so the test reads the id from the menu and
    // looks up the record with it instead of relying on a number.
    MMItem* item = bar->FindItem(int32_t(plat::menuItemId(sub, 5)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCommand(), kCustomViewItemCommand);
    // Taken while both views are listed. After the next rebuild the bar has to hold exactly one
    // record fewer, so records of replaced items that stayed behind would show up here.
    const int32_t records = bar->GetRecordCount();
    RemoveCustomView(&doc, "Detail");
    RebuildCustomViewsMenu(doc.AccessBlock());
    EXPECT_EQ(plat::menuItemCount(sub), 5);
    EXPECT_EQ(bar->GetRecordCount(), records - 1) << "removed items give back their records";
    RebuildCustomViewsMenu(nullptr);
    EXPECT_EQ(plat::menuItemCount(sub), 3);
}

TEST_F(MenuCommands, GridsSubmenuKeepsItsSevenFixedItemsFirst) {
    const plat::MenuId sub = Submenu(kPerspectiveGridMenuPath);
    ASSERT_NE(sub, plat::MenuId(0));
    EXPECT_EQ(plat::menuItemCount(sub), 7);
    DocMan doc;
    // Takes the document as well as its block, unlike the rebuild of the custom views. The fixed
    // items have to keep their places, which the ids 794, 795 and 796 at positions 0 to 2 show.
    RebuildPerspectiveGridMenu(&doc, doc.AccessBlock());
    const int32_t withGrids = plat::menuItemCount(sub);
    EXPECT_GE(withGrids, 7);
    for (int pos = 0; pos < 3; ++pos)
        EXPECT_EQ(plat::menuItemId(sub, pos), uint32_t(794 + pos));
    MList* grids = doc.AccessBlock()->GetPerspectiveGrids(&doc);
    ASSERT_TRUE(grids && grids->Count() > 0);
    // A grid's name is shown whole: an ampersand is no mnemonic mark, a
    // leading hyphen no separator.
    for (const char* name : {"R&D", "-Front", "-"}) {
        // Renames the same grid each time and rebuilds, so every name is tested at the first
        // position behind the fixed items. A name consisting of "-" alone is the hardest case,
        // being closest to a separator.
        static_cast<PerspectiveGrid*>(grids->At(0))->SetName(name);
        RebuildPerspectiveGridMenu(&doc, doc.AccessBlock());
        const uint32_t position = uint32_t(kPerspectiveGridFixedItems);
        EXPECT_FALSE(plat::menuState(sub, position, plat::MF_BYPOSITION) & plat::MF_SEPARATOR) << name;
        // The text is turned back into a name before the comparison, because ampersands may stand
        // doubled in a menu text.
        EXPECT_EQ(NameOfMenuText(plat::menuString(sub, position, plat::MF_BYPOSITION)), name);
        MMItem* item = bar->FindItem(int32_t(plat::menuItemId(sub, int32_t(position))));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->GetCommand(), kPerspectiveGridItemCommand) << name;
    }
    // Without a block the grid items go and the seven fixed ones remain.
    RebuildPerspectiveGridMenu(&doc, nullptr);
    EXPECT_EQ(plat::menuItemCount(sub), 7);
}

// --- The menu manager

class MenuManagerStates : public MenuCommands {
protected:
    // The aide comes after the bar, whose items it enables and renames. It starts with the
    // fixture's document; tests that use a document of their own hand that over themselves.
    void SetUp() override {
        MenuCommands::SetUp();
        aide = NewObject<MenuMgrAide>();
        aide->SetDocument(&doc);
    }
    void TearDown() override {
        // A page and its guide group hold each other: detach them.
        for (OPtr<VMpObj>& page : made)
            PageSetGuideGroup(page.get(), nullptr);
        // With the guide groups detached above, dropping these references can free the pages. The
        // aide goes next, before the base class releases the bar it works on.
        made.clear();
        aide.reset();
        MenuCommands::TearDown();
    }
    // A new 5-point square in `parent`, the next one along (x moves on).
    static Path* AddSquare(DocMan& document, Element* parent, int* x) {
        // The path is created while the given document is the current context, and the inner block
        // ends that before the insert. Squares are 5 points wide and start 10 apart, so they
        // neither touch nor overlap.
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(&document);
            p = NewRectPath(FixedRect{F(*x), 0, F(*x + 5), F(5)});
        }
        *x += 10;
        // Each new element has to land behind those already there: the tests compare GetElem(i) of
        // the layer with entry i of their list of kinds.
        document.InsertElement(p.get(), parent, 0x7FFF);
        // Returns a plain pointer although the local reference ends here. It stays usable because
        // the document holds the element, so callers must not use it after the document is gone.
        return p.get();
    }
    // A group of two squares on the document's layer.
    static void AddGroupOfTwoSquares(DocMan& document, int* x) {
        // The group enters the layer first and receives its squares afterwards. On the layer it
        // counts as one element, and x moves on by 20.
        OPtr<Group> group(NewGroup());
        document.InsertElement(group.get(), document.GetDefaultLayer(), 0x7FFF);
        AddSquare(document, group.get(), x);
        AddSquare(document, group.get(), x);
    }
    // The document's selection handed to its summary as the document's
    // board hands it, then the summary to the aide.
    void AnnounceSelection(DocMan& document) {
        // Two steps stand in for what happens when a selection changes: the summary is told of the
        // new selection, and then the aide reads the summary. In the opposite order the aide would
        // judge the previous selection. The assertion leaves this helper alone, and the calling
        // test goes on.
        SelectManager* summary = document.GetSelectManager();
        ASSERT_NE(summary, nullptr);
        summary->OnSelector8(MNameIntern("Selection"), document.GetSelection());
        aide->SelectionChanged(summary);
    }

    // Pages that a test has put into a document's list. Tests add them here so that TearDown can
    // undo the mutual references.
    std::vector<OPtr<VMpObj>> made;
    DocMan doc;
    OPtr<MenuMgrAide> aide;
};

TEST_F(MenuManagerStates, UndoAndRedoShowTheirPrefixAndTheCommandName) {
    // The texts expected below show that name 33 is "Duplicate". The Command object serves as the
    // bearer of that name and is not run.
    OPtr<Command> duplicate(CreateCommand<Command>(classid::kCommand, &doc, GetCommandName(33)));
    // UndoneCmdChanged drives item 342, Undo, and DoneCmdChanged drives item 304, Redo. A null
    // command greys the item and leaves the prefix with its trailing space in front of the key
    // part.
    aide->UndoneCmdChanged(duplicate.get());
    EXPECT_EQ(Text(342), "&Undo Duplicate\tCtrl+Z");
    EXPECT_TRUE(Enabled(342));
    aide->DoneCmdChanged(nullptr);
    EXPECT_EQ(Text(304), "&Redo \tCtrl+Shift+Z");
    EXPECT_FALSE(Enabled(304));
    aide->DoneCmdChanged(duplicate.get());
    EXPECT_EQ(Text(304), "&Redo Duplicate\tCtrl+Shift+Z");
    EXPECT_TRUE(Enabled(304));
    aide->UndoneCmdChanged(nullptr);
    EXPECT_FALSE(Enabled(342));
}

// The Undo item carries the command's name; once the path cache has been
// emptied (a custom-views or grid submenu rebuilt), the item is still found
// by its id under its path and keeps following the commands.
TEST_F(MenuManagerStates, UndoTextFollowsAfterThePathCacheIsEmptied) {
    OPtr<Command> duplicate(CreateCommand<Command>(classid::kCommand, &doc, GetCommandName(33)));
    OPtr<Command> group(CreateCommand<Command>(classid::kCommand, &doc, GetCommandName(34)));
    aide->UndoneCmdChanged(duplicate.get());
    EXPECT_EQ(Text(342), "&Undo Duplicate\tCtrl+Z");
    // The cache is emptied twice, once before another command's name is set and once before the
    // command is taken away, so that both ways through the update have to find the item anew.
    ClearMenuPathCache();
    aide->UndoneCmdChanged(group.get());
    EXPECT_EQ(Text(342), "&Undo Group\tCtrl+Z");
    ClearMenuPathCache();
    aide->UndoneCmdChanged(nullptr);
    EXPECT_EQ(Text(342), "&Undo \tCtrl+Z");
    EXPECT_FALSE(Enabled(342));
}

TEST_F(MenuManagerStates, TheManagerFollowsTheDocumentsBoardKeys) {
    // The keys a document declares.
    for (const char* key : {"UndoneCmd", "DoneCmd", "RemoveOriginalPaths"})
        doc.SetValue(key, nullptr);
    OPtr<MenuMgr> manager(NewMenuMgr());
    // From here on the test makes no direct call to an aide. Setting a value on the document has
    // to reach the menu items through the board the manager is attached to.
    manager->AttachDocument(doc.GetDocBoard());
    OPtr<Command> group(CreateCommand<Command>(classid::kCommand, &doc, GetCommandName(34)));
    doc.SetValue("UndoneCmd", group.get());
    EXPECT_EQ(Text(342), "&Undo Group\tCtrl+Z");
    EXPECT_TRUE(Enabled(342));
    doc.SetValue("UndoneCmd", nullptr);
    EXPECT_EQ(Text(342), "&Undo \tCtrl+Z");
    EXPECT_FALSE(Enabled(342));
    doc.SetValue("RemoveOriginalPaths", SharedYes());
    EXPECT_TRUE(Checked(424));
    doc.SetValue("RemoveOriginalPaths", SharedNo());
    EXPECT_FALSE(Checked(424));
    manager->Hide();
}

TEST_F(MenuManagerStates, PredicatesOverGeneratedSelections) {
    // The four objects are held here because MenuSelection receives plain pointers to them. The
    // assertion after them keeps the cases from running on null elements.
    OPtr<Object> blend(NewObjectByClassId(270));
    OPtr<Object> rect(NewObjectByClassId(351));
    OPtr<Object> envelope(NewObjectByClassId(495));
    OPtr<Object> pageElem(NewObjectByClassId(300));
    ASSERT_TRUE(blend && rect && envelope && pageElem);
    // The pair is accepted in either order, but not with an envelope in place of the rectangle,
    // not with flags 0x6 instead of 0x2, and not for a single element. PageSelected looks at the
    // first element: a page in second place does not count.
    struct Case {
        std::vector<Object*> elements;
        uint32_t flags;
        bool blendPair, pageSelected;
    } cases[] = {
        {{blend.get(), rect.get()}, 0x2, true, false},
        {{rect.get(), blend.get()}, 0x2, true, false},
        {{blend.get(), envelope.get()}, 0x2, false, false},
        {{blend.get(), rect.get()}, 0x6, false, false},
        {{blend.get()}, 0x2, false, false},
        {{pageElem.get(), rect.get()}, 0x2, false, true},
        {{rect.get(), pageElem.get()}, 0x2, false, false},
    };
    for (const Case& c : cases) {
        // The selection is filled in by hand, count and flags included, so the predicates are
        // tested without a document or a summary. count has to agree with the number of elements.
        MenuSelection s;
        s.elements = c.elements;
        s.count = int32_t(c.elements.size());
        s.flags = c.flags;
        EXPECT_EQ(BlendAndShapePair(s), c.blendPair) << c.elements.size() << " " << c.flags;
        EXPECT_EQ(PageSelected(s), c.pageSelected);
    }
}

TEST_F(MenuManagerStates, ASinglePageDocumentGreysThePageItems) {
    // Items 329 and 497 step through the pages, so they need a second page to go to. The others in
    // the test work with a single page and have to stay enabled.
    OPtr<MList> pages(NewMList(classid::kVMpObj));
    OPtr<VMpObj> one(NewPageRecord(2, 0, false, 0, 0));
    pages->Append(one.get());
    doc.SetValue("PageList", pages.get());
    aide->DocumentChanged(&doc);
    for (int32_t id : {329, 497})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int32_t id : {706, 708, 707, 794})
        EXPECT_TRUE(Enabled(id)) << id;
    OPtr<VMpObj> two(NewPageRecord(2, 0, false, 0, 0));
    pages->Append(two.get());
    // Hands both pages to TearDown, which detaches their guide groups. Appending to the list alone
    // does not enable the items; the aide has to be told through DocumentChanged.
    made = {one, two};
    aide->DocumentChanged(&doc);
    for (int32_t id : {329, 497})
        EXPECT_TRUE(Enabled(id)) << id;
    // Without a document, Undo and the magnification item 432 are grey as well.
    aide->DocumentChanged(nullptr);
    EXPECT_FALSE(Enabled(342));
    EXPECT_FALSE(Enabled(432));
    // Takes the list out of the document while the pages are still held by the fixture.
    doc.SetValue("PageList", nullptr);
}

// The document's kind decides the window, page, guide and master-page
// items: a master-page document keeps the master-page items, a symbol
// document greys them with its guides and arrangement items, whatever the
// main document would show.
TEST_F(MenuManagerStates, TheDocumentsKindDecidesItsPageAndGuideItems) {
    // Both special documents are created on top of the fixture's main document, so that document
    // has to outlive them.
    OPtr<MasterPageDocMan> master(MasterPageDocMan::Create(&doc, nullptr, nullptr));
    OPtr<VDict> symbol(NewVDict());
    OPtr<SymbolDocMan> symbolDoc(SymbolDocMan::Create(&doc, symbol.get()));
    const std::vector<int32_t> windowItems = {493, 389, 675, 300, 301, 706, 708, 707, 801};
    const std::vector<int32_t> symbolOnly = {640, 277, 289, 496, 536, 290, 343, 813};
    struct Case {
        const char* label;
        DocMan* document;
        bool windows, symbolItems, masterItems;
    } cases[] = {
        {"main document", &doc, true, true, true},
        {"master-page document", master.get(), false, true, true},
        {"symbol document", symbolDoc.get(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        aide->SetDocument(c.document);
        aide->DocumentChanged(c.document);
        // A grey state is demanded of the whole group for the special documents, while the main
        // document may have some of these items grey for other reasons. Items 706, 707 and 708 are
        // the ones compared in both directions.
        if (!c.windows) {
            for (int32_t id : windowItems)
                EXPECT_FALSE(Enabled(id)) << id;
        }
        for (int32_t id : {706, 708, 707})
            EXPECT_EQ(Enabled(id), c.windows) << id;
        // Checked for the symbol document alone, for the same reason: in the other two documents
        // the state of these items may depend on more than the document's kind.
        if (!c.symbolItems) {
            for (int32_t id : symbolOnly)
                EXPECT_FALSE(Enabled(id)) << id;
        }
        // 641 has no item in the bar; the perspective grid's Show stands for both.
        EXPECT_EQ(Enabled(794), c.masterItems);
    }
    // The aide goes back to the fixture's document before the two others are closed, so it does
    // not keep pointing to a closed one.
    aide->SetDocument(&doc);
    master->Close();
    symbolDoc->Close();
}

// Export With Options runs the Export command with its dialog: it is
// enabled exactly when Export is, greyed without a document and while a
// text dialog is open.
TEST_F(MenuManagerStates, ExportWithOptionsFollowsExport) {
    // A string object is enough here, since the calls distinguish an open dialog from a closed one
    // by whether the object is null.
    OPtr<MString> dialog(NewMString("dialog"));
    struct Case {
        const char* label;
        std::function<void()> step;
        bool enabled;
    };
    // The steps build on one another and must stay in this order: "the dialog closed" means
    // something because the entry before it opened one. The lambdas use the aide and the dialog by
    // reference and run later, in the loop.
    const Case cases[] = {
        {"no document", [&] { aide->DocumentChanged(nullptr); }, false},
        {"a document", [&] { aide->DocumentChanged(&doc); }, true},
        {"a text dialog open", [&] { aide->ModalTextDialogChanged(dialog.get(), &doc); }, false},
        {"the dialog closed", [&] { aide->ModalTextDialogChanged(nullptr, &doc); }, true},
        {"the dialog closed without a document", [&] { aide->ModalTextDialogChanged(nullptr, nullptr); }, false},
    };
    for (const Case& c : cases) {
        // Both items are compared with the same expected value, so a change that affects one and
        // not the other fails at the step where they part.
        c.step();
        EXPECT_EQ(Enabled(574), c.enabled) << c.label;
        EXPECT_EQ(Enabled(389), c.enabled) << c.label;
    }
}

// Join asks for two unlocked closed paths or two unlocked open ones (groups
// looked into); Split for selected points on a path.
TEST_F(MenuManagerStates, JoinFollowsThePathCountsAndSplitTheSelectedPoints) {
    // Each kind adds exactly one element to the layer, a group included. That is what lets the
    // loop further down find the kind of element i at index i.
    enum Kind { kClosed, kOpen, kLocked, kGroupOfTwo, kPointSelected };
    struct Case {
        std::vector<Kind> selected;
        bool join, split;
    } cases[] = {
        {{kClosed, kClosed}, true, false},
        {{kOpen, kOpen}, true, false},
        {{kClosed}, false, false},
        {{kOpen, kClosed}, false, false},
        {{kClosed, kLocked}, false, false},
        {{kGroupOfTwo}, true, false},
        {{kPointSelected}, false, true},
        {{kPointSelected, kClosed}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selected));
        // Hides the fixture's document of the same name and gives each case an empty layer. The
        // aide is pointed to it now and let go of it at the end of the case, before the local
        // document is destroyed.
        DocMan doc;
        aide->SetDocument(&doc);
        Layer* layer = doc.GetDefaultLayer();
        int x = 0;
        for (Kind kind : c.selected) {
            if (kind == kGroupOfTwo) {
                AddGroupOfTwoSquares(doc, &x);
                continue;
            }
            Path* p = AddSquare(doc, layer, &x);
            if (kind == kOpen)
                p->SetClosed(false, true);
            if (kind == kLocked)
                p->SetLocked(true);
        }
        // Whole elements are selected first, then a point on the paths that ask for one. The plain
        // cast in the loop is valid because kPointSelected stands for a square made by AddSquare.
        doc.SelectAllOrNone(true);
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (c.selected[size_t(i)] == kPointSelected)
                static_cast<Path*>(layer->GetElem(i))->SelectPoint(1, true);
        // For {kPointSelected, kClosed} the summary has two closed paths and a selected point, so
        // both items are enabled. For {kGroupOfTwo} it has one element, and Join is enabled
        // because the two squares inside are counted.
        AnnounceSelection(doc);
        EXPECT_EQ(Enabled(291), c.join);
        EXPECT_EQ(Enabled(327), c.split);
        // Taking the selection away has to grey both items again, whatever the case had enabled.
        aide->SelectionChanged(nullptr);
        EXPECT_FALSE(Enabled(291));
        EXPECT_FALSE(Enabled(327));
        aide->SetDocument(nullptr);
    }
}

// The Paths submenu and Combine follow what the selection gives them to
// work on: Open (Close) a closed (open) path, the point types and the
// handle items selected points, the point type every selected point has
// already staying grey; Combine counts the unlocked paths, closed ones for
// the items that need them. Nothing selected or no document: all grey.
TEST_F(MenuManagerStates, ThePathsAndCombineItemsFollowWhatTheSelectionGivesThemToDo) {
    enum Kind { kClosed, kOpen, kLockedClosed, kCornerPoints, kMixedPoints, kGroupOfTwo };
    // Set Corner, Set Curve, Set Connector repeat the point types;
    // Open Selected and Close Selected repeat Open and Close.
    const std::vector<int32_t> corner = {569, 724}, curve = {570, 725}, connector = {571, 726};
    const std::vector<int32_t> open = {572, 705}, close = {573, 704}, handles = {727, 728};
    // The lists are grouped by what an item needs: one unlocked closed path, one unlocked path of
    // either sort, or two unlocked closed paths. Item 658, the divide column, needs two unlocked
    // paths of either sort.
    const std::vector<int32_t> eachClosed = {415, 419, 421}, eachPath = {422, 414, 416};
    const std::vector<int32_t> twoClosed = {423, 557, 420, 412, 413};
    // Two cases show how the counts differ. {kClosed, kOpen} has two paths but one closed, so
    // divide is on and the twoClosed items are off. {kClosed, kLockedClosed} counts as one path,
    // so both are off although two squares are selected.
    struct Case {
        std::vector<Kind> selected;
        bool corner, curve, connector, open, close, handles;
        bool eachClosed, eachPath, twoClosed, divide;
    } cases[] = {
        {{}, false, false, false, false, false, false, false, false, false, false},
        {{kClosed}, false, false, false, true, false, false, true, true, false, false},
        {{kOpen}, false, false, false, false, true, false, false, true, false, false},
        {{kClosed, kOpen}, false, false, false, true, true, false, true, true, false, true},
        {{kClosed, kClosed}, false, false, false, true, false, false, true, true, true, true},
        {{kClosed, kLockedClosed}, false, false, false, true, false, false, true, true, false, false},
        {{kCornerPoints}, false, true, true, true, false, true, true, true, false, false},
        {{kMixedPoints}, true, true, true, true, false, true, true, true, false, false},
        // The first element no path: Open and Close stay grey.
        {{kGroupOfTwo, kOpen}, false, false, false, false, false, false, true, true, true, true},
    };
    MName* pointType = PropName(Prop::kPointType);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selected));
        DocMan doc;
        aide->SetDocument(&doc);
        Layer* layer = doc.GetDefaultLayer();
        int x = 0;
        for (Kind kind : c.selected) {
            if (kind == kGroupOfTwo) {
                AddGroupOfTwoSquares(doc, &x);
                continue;
            }
            Path* p = AddSquare(doc, layer, &x);
            // The corner cases rest on this: with type 0 at the points of a fresh square, a
            // kCornerPoints selection has one common type and the corner items stay grey.
            ASSERT_EQ(p->GetShortProp(pointType, 1), 0) << "a rectangle has corner points";
            if (kind == kOpen)
                p->SetClosed(false, true);
            if (kind == kLockedClosed)
                p->SetLocked(true);
            // Gives point 2 another type than point 1. With both points selected there is no
            // common type, so all three point types have something to change and are enabled.
            if (kind == kMixedPoints)
                p->SetShortProp(pointType, 2, 2);
        }
        doc.SelectAllOrNone(true);
        // A checked cast is needed here, because the element may be a group. Groups give null and
        // are passed over. Points 1 and 2 are selected for the two kinds that test points.
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (auto* p = ObjectCast<Path>(layer->GetElem(i)); p && (c.selected[size_t(i)] == kCornerPoints ||
                                                                     c.selected[size_t(i)] == kMixedPoints)) {
                p->SelectPoint(1, true);
                p->SelectPoint(2, true);
            }
        AnnounceSelection(doc);
        // Compares each id of a group with one expected state and names the id that differs.
        auto expect = [&](const std::vector<int32_t>& ids, bool on) {
            for (int32_t id : ids)
                EXPECT_EQ(Enabled(id), on) << id;
        };
        expect(corner, c.corner);
        expect(curve, c.curve);
        expect(connector, c.connector);
        expect(open, c.open);
        expect(close, c.close);
        expect(handles, c.handles);
        expect(eachClosed, c.eachClosed);
        expect(eachPath, c.eachPath);
        expect(twoClosed, c.twoClosed);
        expect({658}, c.divide);
        // The groups were partly enabled by the case, so this also shows that they go back to
        // grey. Item 658 is checked on its own, as it belongs to no list.
        aide->SelectionChanged(nullptr);
        for (const std::vector<int32_t>* ids :
             {&corner, &curve, &connector, &open, &close, &handles, &eachClosed, &eachPath, &twoClosed})
            expect(*ids, false);
        expect({658}, false);
        aide->SetDocument(nullptr);
    }
}

TEST_F(MenuManagerStates, WithoutMailTheMailItemsStayGreyAndNothingIsProbed) {
    // Copied into a string before PATH is changed, because the pointer from getenv may become
    // invalid with the next setenv. PATH stays altered for the one call that decides on the mail
    // items, and is put back before anything is checked.
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    aide->DocumentChanged(&doc);
    setenv("PATH", savedPath.c_str(), 1);
    for (int32_t id : {521, 522})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(MenuMgrAide::MailProbed());
}

TEST_F(MenuManagerStates, ModalTextDialogShowsBarePrefixesAndGreysEditing) {
    OPtr<MString> dialog(NewMString("dialog"));
    // With the dialog open, both texts end after the prefix and its space, without the tab and key
    // part they otherwise have. Item 264 goes grey while 260 stays enabled, so the dialog does not
    // switch off the whole bar.
    aide->ModalTextDialogChanged(dialog.get(), &doc);
    EXPECT_EQ(Text(342), "&Undo ");
    EXPECT_EQ(Text(304), "&Redo ");
    EXPECT_FALSE(Enabled(264));
    EXPECT_TRUE(Enabled(260));
    aide->ModalTextDialogChanged(nullptr, &doc);
    EXPECT_TRUE(Enabled(294));
    EXPECT_TRUE(Enabled(301));
}

// --- Dispatch and view commands

// A document view drawn into memory; the commands that would reach the
// trace tool are recorded.
class RecordingCommands : public ViewCommands {
public:
    using ViewCommands::ViewCommands;
    // Counts the calls that reach the override. The base class methods are not called from here,
    // so no trace feedback is touched and no units editor opens during a test.
    int traceEnds = 0;
    int unitEdits = 0;
    void EndTraceFeedback() override { ++traceEnds; }
    void EditUnits() override { ++unitEdits; }
};

class ViewCommandTest : public MenuCommands {
protected:
    // Built from the outside in: the bar, the tools, the application board, the document, the view
    // on it, and last the commands, which take a plain pointer to the view. TearDown goes the
    // opposite way.
    void SetUp() override {
        MenuCommands::SetUp();
        // The tool commands choose the tools' instances, as the program's
        // start-up installs them.
        InstallToolServices();
        // The application board the tool keys live on, and the view flags a
        // document window declares.
        appBoard = NewBlackBoard();
        // Made current before its keys are declared. The keys start out null, so a test that needs
        // a current tool or an active view has to set it.
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        // Fills in both the memory aide and the view. Together they take the place of a window,
        // and the tests read the zoom back from the aide.
        test::AttachMemoryView(doc.get(), link, view);
        commands = std::make_unique<RecordingCommands>(view.get(), nullptr);
    }
    void TearDown() override {
        // The commands hold a plain pointer to the view, so they go first.
        commands.reset();
        // The document's view list may keep the view past this point: it
        // lets go of the memory aide first.
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        // Empties the two page values while the document still exists, so that it no longer holds
        // pages a test gave it.
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(AppKey(key), nullptr);
        // The global setting is cleared before the board itself is released, so GetAppBoard does
        // not hand out a board that is gone.
        SetAppBoard(nullptr);
        appBoard.reset();
        MenuCommands::TearDown();
    }
    // Sends a command as a shortcut or toolbar would, without a menu item: the last two arguments
    // say so. Items made at run time are sent with true and their record's command instead. A
    // result of true means handled, false that the next responder is to be asked.
    bool Obey(int32_t id) { return commands->ObeyCommand(id, nullptr, false, 0); }

    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<RecordingCommands> commands;
};

TEST_F(ViewCommandTest, IdsOutsideTheTableGoToTheNextResponder) {
    // Some of these, such as 258 and 266, belong to the bar's command table but are not the
    // view's, so the view has to leave them alone.
    for (int32_t id : {262, 266, 806, 258, 100, 825, 900, 2400})
        EXPECT_FALSE(Obey(id)) << id;
    // For these two a false result does not mean that nothing happened: the view does its part and
    // still lets the command travel on.
    for (int32_t id : {503, 533})
        EXPECT_FALSE(Obey(id)) << "ends print-area editing and passes on: " << id;
    for (int32_t id : {259, 264, 311, 437, 824})
        EXPECT_TRUE(IsViewCommandId(id)) << id;
    EXPECT_TRUE(Obey(264));
}

TEST_F(ViewCommandTest, CustomUnitsRunsTheUnitsEditor) {
    // The override counts the call in place of opening an editor, so the check shows that the
    // command arrives there and is reported as handled.
    EXPECT_TRUE(Obey(683));
    EXPECT_EQ(commands->unitEdits, 1);
}

// The aide answers for its view through the responder protocol.
TEST_F(ViewCommandTest, TheAideObeysTheViewsCommands) {
    // A static variable can be used in the resolver without a capture, which a local pointer to
    // the view could not. It is set again on every run of the test.
    static GrafView* theView = nullptr;
    theView = view.get();
    SetAideViewResolver([](GrafViewAide*) { return theView; });
    GrafViewAide* aide = NewGrafViewAide();
    // Command 438 is a zoom of 2 on the magnification ladder, so the memory aide's zoom shows that
    // the command went through to the view.
    EXPECT_TRUE(aide->ObeyCommand(438, nullptr, false, 0));
    EXPECT_EQ(link->GetZoom(), F(2)) << "without a window the view's own link zooms";
    EXPECT_FALSE(aide->ObeyCommand(262, nullptr, false, 0));
    EXPECT_TRUE(aide->HandleCommand(437, nullptr, 437, false));
    aide->Delete();
    // The resolver is global and returns this test's view, so it is withdrawn before the view
    // goes.
    SetAideViewResolver(nullptr);
}

TEST_F(ViewCommandTest, TheTraceToolsFeedbackEndsBeforeEveryCommandButTheFits) {
    BlackBoard* app = GetAppBoard();
    ASSERT_NE(app, nullptr);
    // The tool belonging to command 637 is made current, and the view active, before any command
    // is sent. The counter then rises by one for each of the first two commands and stays at 2 for
    // 275 and 388.
    app->Set(AppKey("CurrentTool"), GetToolForCommand(637));
    app->Set(AppKey("ActiveView"), view.get());
    Obey(264);
    Obey(311);
    EXPECT_EQ(commands->traceEnds, 2);
    Obey(275);
    Obey(388);
    EXPECT_EQ(commands->traceEnds, 2) << "the fits leave the feedback running";
}

TEST_F(ViewCommandTest, CommandNamesKeepLettersAndSpacesBeforeTabAndFullStop) {
    // Letters and spaces are kept, other characters are dropped, and a tab or full stop ends the
    // name. "Union 2.0" loses the 2, stops at the full stop and keeps its space, giving "Union ".
    // "C&orrect-Direction!" loses its three signs and becomes one word.
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"&Punch", "Punch"}, {"Expand &Stroke...", "Expand Stroke"}, {"&Join\tCtrl+J", "Join"},
        {"Union 2.0", "Union "}, {"C&orrect-Direction!", "CorrectDirection"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandTextFromMenuText(c.text), c.name) << c.text;
    // Reads the name from the real item, whose mnemonic mark and trailing dots must not get into
    // it.
    EXPECT_EQ(std::string(CommandNameFromMenu(416)->GetText()), "Expand Stroke");
}

TEST_F(ViewCommandTest, TheMagnificationLadder) {
    EXPECT_EQ(MagnificationForCommand(432), 0);
    // The ladder doubles with each id: 433 is 1/16, 437 is 1, 438 is 2, 440 is 8 and 445 is 256.
    // The ids just outside, 432 and 446, give 0, meaning that they stand for no fixed
    // magnification.
    Fixed expected = kFixedOne / 16;
    for (int32_t id = 433; id <= 445; ++id, expected *= 2)
        EXPECT_EQ(MagnificationForCommand(id), expected) << id;
    EXPECT_EQ(MagnificationForCommand(445), F(256));
    EXPECT_EQ(MagnificationForCommand(446), 0);
    Obey(438);
    EXPECT_EQ(link->GetZoom(), F(2));
    Obey(440);
    EXPECT_EQ(link->GetZoom(), F(8));
}

TEST_F(ViewCommandTest, DisplayModeToggles) {
    // The keyline toggle swaps keyline and preview and leaves fast or full as it was; the fast
    // toggle does the reverse. Web mode has no partner: both toggles lead from it to full keyline.
    struct Case {
        int16_t from;
        int16_t keyline;
        int16_t fast;
    } cases[] = {
        {kDrawFastKeyline, kDrawFastPreview, kDrawKeyline},
        {kDrawFastPreview, kDrawFastKeyline, kDrawPreview},
        {kDrawKeyline, kDrawPreview, kDrawFastKeyline},
        {kDrawPreview, kDrawKeyline, kDrawFastPreview},
        {kDrawWeb, kDrawKeyline, kDrawKeyline},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeylineToggledMode(c.from), c.keyline) << c.from;
        EXPECT_EQ(FastToggledMode(c.from), c.fast) << c.from;
        // Toggling twice returns to the start except from web mode, which goes to keyline and then
        // to preview.
        EXPECT_EQ(KeylineToggledMode(KeylineToggledMode(c.from)), c.from == kDrawWeb ? kDrawPreview : c.from);
    }
    // Through the view: the mode, the document's view flags and the checks.
    view->SetDrawMode(kDrawFastKeyline, false);
    // Command 311 is the keyline toggle. Going from fast keyline to fast preview clears its check
    // and leaves that of 577, the fast display, in place.
    Obey(311);
    EXPECT_EQ(view->GetDrawFlags(), kDrawFastPreview);
    EXPECT_EQ(view->ComputeDrawMode(), kDrawFastPreview);
    EXPECT_FALSE(Checked(311));
    EXPECT_TRUE(Checked(577));
    Obey(311);
    EXPECT_EQ(view->GetDrawFlags(), kDrawFastKeyline);
    EXPECT_TRUE(Checked(311));
}

TEST_F(ViewCommandTest, WebDisplaySavesOneModeForTheProcess) {
    // The first view enters web mode by command, which stores fast keyline as the mode to return
    // to. The second view is put into web mode directly and stores nothing, so the mode it gets on
    // leaving can come only from the first.
    view->SetDrawMode(kDrawFastKeyline, false);
    Obey(702);
    EXPECT_EQ(view->GetDrawFlags(), kDrawWeb);
    EXPECT_TRUE(Checked(702));
    // A second view in web mode toggled off gets the first view's mode.
    MemoryViewAide otherLink(100, 100);
    OPtr<GrafView> other(NewObject<GrafView>());
    other->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
    other->SetAideLink(&otherLink);
    other->SetDrawMode(kDrawWeb, false);
    RecordingCommands second(other.get(), nullptr);
    second.ObeyCommand(702, nullptr, false, 0);
    EXPECT_EQ(other->GetDrawFlags(), kDrawFastKeyline);
}

TEST_F(ViewCommandTest, PagesWrapAround) {
    OPtr<MList> pages(NewMList(classid::kVMpObj));
    std::vector<OPtr<VMpObj>> made;
    for (int i = 0; i < 3; ++i) {
        made.emplace_back(NewPageRecord(2, 0, false, 0, 0));
        pages->Append(made.back().get());
    }
    // The walk starts on the last page: 329 wraps to the first, 497 wraps back to the last, and a
    // further 497 goes to the middle one.
    doc->SetValue("PageList", pages.get());
    doc->SetValue("CurrentPage", made[2].get());
    Obey(329);
    EXPECT_EQ(doc->GetValue("CurrentPage"), made[0].get());
    Obey(497);
    EXPECT_EQ(doc->GetValue("CurrentPage"), made[2].get());
    Obey(497);
    EXPECT_EQ(doc->GetValue("CurrentPage"), made[1].get());
    // A page that is current without being in the list has no neighbours, so stepping back has to
    // choose a page by rule.
    OPtr<VMpObj> stranger(NewPageRecord(2, 0, false, 0, 0));
    doc->SetValue("CurrentPage", stranger.get());
    Obey(497);
    EXPECT_EQ(doc->GetValue("CurrentPage"), made[2].get()) << "an unlisted page goes back to the last";
    // The unlisted page has a guide group too, so it joins the others for the detaching below.
    made.push_back(stranger);
    for (OPtr<VMpObj>& page : made)
        PageSetGuideGroup(page.get(), nullptr);
}

TEST_F(ViewCommandTest, ChoosingTheCurrentGridRedrawsNothing) {
    Block* block = doc->AccessBlock();
    MList* grids = block->GetPerspectiveGrids(doc.get());
    ASSERT_NE(grids, nullptr);
    RebuildPerspectiveGridMenu(doc.get(), block);
    const plat::MenuId sub = Submenu(kPerspectiveGridMenuPath);
    ASSERT_GT(plat::menuItemCount(sub), 7);
    const int32_t firstGridItem = int32_t(plat::menuItemId(sub, 7));
    // The count belongs to the class and not to this view, so the test compares it before and
    // after instead of expecting a certain number.
    const int32_t passes = GrafView::DrawingPassCount();
    Object* current = block->GetFirstPerspectiveGrid(doc.get());
    // Sent like a click on a grid item. The first grid in the menu is already the document's first
    // one, so neither the grid nor the number of drawing passes may change.
    commands->ObeyCommand(firstGridItem, nullptr, true, 799);
    EXPECT_EQ(block->GetFirstPerspectiveGrid(doc.get()), current);
    EXPECT_EQ(GrafView::DrawingPassCount(), passes);
}

TEST_F(ViewCommandTest, ThePrintAreaToolWithAnEmptyAreaKeepsTheSelection) {
    // Two squares, at x 0 and x 10, give the selection a known size of 2.
    for (int i = 0; i < 2; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(10 * i), 0, F(10 * i + 5), F(5)});
        }
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), 0x7FFF);
    }
    doc->SelectAllOrNone(true);
    const int32_t before = doc->GetSelection() ? doc->GetSelection()->Count() : 0;
    ASSERT_EQ(before, 2);
    // The document has no print area at this point. Choosing the tool must then leave the
    // selection as it is, although the tool does become the selected one.
    Obey(801);
    EXPECT_EQ(doc->GetSelection()->Count(), before);
    Object* tool = GetAppBoard()->Lookup(AppKey("SelectedTool"));
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->IsKindOf(classid::kPrintAreaTool));
    // Leaving the print-area tool empties the selection.
    Obey(621);
    EXPECT_EQ(GetAppBoard()->Lookup(AppKey("SelectedTool")), SharedPointerTool());
    // A null selection and an empty one both count as empty here.
    EXPECT_EQ(doc->GetSelection() ? doc->GetSelection()->Count() : 0, 0);
}

TEST_F(ViewCommandTest, NewCustomViewsAreNumberedAndApplied) {
    view->SetDrawMode(kDrawKeyline, false);
    // Makes the view, names it, puts it on the document's list and makes it the current one. The
    // test follows each of these traces in the document.
    Obey(664);
    MList* views = doc->AccessBlock()->GetCustomViews();
    ASSERT_EQ(views->Count(), 1);
    std::string name;
    GetCustomViewName(static_cast<MString*>(views->At(0)), &name);
    EXPECT_EQ(name, "View 1");
    EXPECT_EQ(doc->FindValue("CustomViewsChanged"), SharedYes());
    auto* current = ObjectCast<MString>(doc->GetValue("CurrentCustomView"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetText(), "View 1");
    Obey(664);
    // Two views exist after the second command, so the next free name is "View 3". The first view
    // has moved from current to previous.
    EXPECT_EQ(NewCustomViewName(doc.get()), "View 3");
    auto* previous = ObjectCast<MString>(doc->GetValue("PreviousCustomView"));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetText(), "View 1");
}

// A view's name is shown whole in the View menu (its ampersands doubled,
// not read as mnemonics; a leading hyphen not read as a separator), and
// choosing the item applies that view.
TEST_F(ViewCommandTest, CustomViewNamesWithAmpersandsShowWholeAndApply) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Ampersands in the text are doubled one by one, so "A && B" with two becomes "A &&&& B" with
    // four. Everything else stays as typed.
    const Case cases[] = {
        {"R&D", "R&&D"},   {"&Start", "&&Start"}, {"End&", "End&&"}, {"A && B", "A &&&& B"},
        {"Plain", "Plain"}, {"-Draft", "-Draft"},  {"-", "-"},        {"--&x", "--&&x"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(AddCustomView(doc.get(), -1, 0, F(2), 0, 0, c.name)) << c.name;
    RebuildCustomViewsMenu(doc->AccessBlock());
    const plat::MenuId sub = Submenu(kCustomViewsMenuPath);
    // The fixed count includes the separator, so the first view stands directly at that position.
    ASSERT_EQ(plat::menuItemCount(sub), kCustomViewsFixedItems + int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t position = uint32_t(kCustomViewsFixedItems) + uint32_t(i);
        EXPECT_FALSE(plat::menuState(sub, position, plat::MF_BYPOSITION) & plat::MF_SEPARATOR) << cases[i].name;
        EXPECT_EQ(plat::menuString(sub, position, plat::MF_BYPOSITION), cases[i].text) << cases[i].name;
        const int32_t itemId = int32_t(plat::menuItemId(sub, int32_t(position)));
        // Choosing goes by the item's id, and the view that becomes current must have the original
        // name, with single ampersands. Comparing the name after each click also shows that "R&D"
        // and "&Start" do not get mixed up with other entries.
        EXPECT_TRUE(commands->ObeyCommand(itemId, nullptr, true, kCustomViewItemCommand)) << cases[i].name;
        auto* current = ObjectCast<MString>(doc->GetValue("CurrentCustomView"));
        ASSERT_NE(current, nullptr) << cases[i].name;
        EXPECT_EQ(current->GetText(), cases[i].name) << "chosen";
    }
    // Removes the view items from the bar while the document they belong to still exists.
    RebuildCustomViewsMenu(nullptr);
}

TEST_F(ViewCommandTest, AHandlersErrorIsPostedOnceAndTheCommandIsHandled) {
    ClearPendingErrors();
    // The explicit return type is required because the body has no return statement: it leaves by
    // raising the error.
    DocMan::SetSaveHookForTesting([](DocMan*) -> bool { Raise(2025, 7); });
    // The error raised inside the save must not escape from the dispatch. The command counts as
    // handled, and the error waits in the queue under its code.
    EXPECT_TRUE(Obey(295));
    // The hook is global, so it is removed before the assertion that could end the test early.
    DocMan::SetSaveHookForTesting(nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 2025);
}

// --- Dialog rules

TEST_F(MenuCommands, CursorDistancesAreClampedToTheirRange) {
    OPtr<UnitHandler> points(NewUnitHandler());
    // Both distances are brought into a range of 0 to 864 points when they are stored: "1000"
    // becomes 864 and, in the second call, "-4" becomes 0. A value within the range, such as 2.5,
    // is kept with its fraction.
    StoreCursorDistanceTexts(points.get(), "1000", "abc");
    Fixed plain = 0, shifted = 0;
    ReadCursorDistances(&plain, &shifted);
    EXPECT_EQ(plain, F(864));
    EXPECT_EQ(shifted, 0) << "an unreadable distance is stored as 0";
    StoreCursorDistanceTexts(points.get(), "2.5", "-4");
    ReadCursorDistances(&plain, &shifted);
    EXPECT_EQ(plain, F(2.5));
    EXPECT_EQ(shifted, 0);
}

TEST_F(MenuCommands, RasterizeSettingsReadSumsAndRaiseAntiAliasingZeroToOne) {
    RasterizeDialogSettings s;
    // The field accepts a sum and returns its value, 150. The second check shows that the value
    // also went to the stored settings and not just to the local struct.
    EXPECT_EQ(StoreRasterizeResolutionText("100+50", &s), 150);
    EXPECT_EQ(ReadRasterizeSettings().resolution, 150);
    // The number at the start of the text is what counts. The setting itself may be 0, and the
    // raise to 1 happens when the record is made from it.
    EXPECT_EQ(StoreRasterizeAntiAliasText("0 None", &s), 0);
    const RasterizeRecord r = MakeRasterizeRecord(s);
    EXPECT_EQ(r.antiAlias, 1);
    EXPECT_EQ(r.resolution, 150);
    EXPECT_EQ(StoreRasterizeAntiAliasText("4 High", &s), 4);
    EXPECT_EQ(ReadRasterizeSettings().antiAlias, 4);
}

TEST_F(MenuCommands, TheViewsEditorRefusesBadNamesAndDuplicates) {
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), 0, 0, "One"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 0, F(2), F(5), F(6), "Two"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 8, F(4), 0, 0, "Three"));
    CustomViewsEditor editor(&doc);
    ASSERT_EQ(editor.Items().size(), 3u);
    // A leading hyphen, a backslash and an empty name are turned down at once, and so is a name of
    // 100 characters, while 99 are accepted. Taking back the name "One" works too.
    for (const char* bad : {"-dash", "back\\slash", ""})
        EXPECT_FALSE(editor.Rename(0, bad)) << bad;
    EXPECT_FALSE(editor.Rename(0, std::string(100, 'x')));
    EXPECT_TRUE(editor.Rename(0, std::string(99, 'x')));
    EXPECT_TRUE(editor.Rename(0, "One"));
    // Renaming "Three" to "Two" is refused at OK with alert 62 in context
    // 115: it gets its old name back.
    EXPECT_TRUE(editor.Rename(2, "Two"));
    std::string alertText;
    // Set up before Accept is called, because the alert opens inside that call and waits there for
    // an answer. The function returns false until the alert is up, then keeps its text and posts
    // OK, which lets Accept go on.
    plat::testing::repeatUntil([&] {
        const plat::WindowId alert = GetOpenAlert();
        if (!alert)
            return false;
        alertText = plat::text(plat::dlgItem(alert, kAlertTextItem));
        plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
        return true;
    });
    // A refused Accept restores the third view's name and leaves the editor usable, as the steps
    // after it show.
    EXPECT_FALSE(editor.Accept());
    EXPECT_EQ(alertText, ErrorAlertText(kErrDuplicateViewName, kDuplicateViewNameContext, nullptr));
    EXPECT_EQ(editor.Items()[1].text, "Two");
    EXPECT_EQ(editor.Items()[2].text, "Three");
    // A rename, a deletion, then OK: one command does both, undone at once.
    EXPECT_TRUE(editor.Rename(0, "First"));
    // Index 1 is "Two". The deletion stays in the editor until Accept succeeds and RunCommand
    // applies it to the document along with the rename.
    editor.Delete({1});
    ASSERT_TRUE(editor.Accept());
    editor.RunCommand(&doc);
    EXPECT_NE(FindCustomView(&doc, "First"), nullptr);
    EXPECT_EQ(FindCustomView(&doc, "Two"), nullptr);
    EXPECT_NE(FindCustomView(&doc, "Three"), nullptr);
}

TEST_F(MenuCommands, DeletingEveryViewRunsACommandOfDeletions) {
    DocMan doc;
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), 0, 0, "A"));
    ASSERT_TRUE(AddCustomView(&doc, -1, 2, F(1), 0, 0, "B"));
    CustomViewsEditor editor(&doc);
    // Takes the indexes as they are before the deletion, so 0 and 1 together name both views. With
    // no view left, the records consist of deletions.
    editor.Delete({0, 1});
    ASSERT_TRUE(editor.Accept());
    for (const CustomViewEdit& r : editor.Records())
        EXPECT_EQ(r.operation, kViewDeleted);
    editor.RunCommand(&doc);
    EXPECT_EQ(doc.AccessBlock()->GetCustomViews()->Count(), 0);
}

// --- Mail

class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id in the name keeps test processes that run side by side out of each
        // other's folders. Leftovers under the same name are removed before the folders are made.
        root = std::filesystem::temp_directory_path() / ("iw-mail-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_directories(root / "docs");
        log = root / "args.txt";
        // The stub records each argument, and whether each attachment exists
        // while the mail program has it.
        const std::filesystem::path stub = root / "bin" / "xdg-email";
        // The stream is a temporary and is closed at the end of the statement, so the script is
        // complete before it is made executable. For one attachment the log gets three lines: the
        // option, the path and "exists". IW_STUB_EXIT sets the exit code, 0 if it is unset.
        std::ofstream(stub) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "';\n"
                               "  if [ -f \"$a\" ]; then echo exists >> '" << log.string() << "'; fi; done\n"
                            << "exit ${IW_STUB_EXIT:-0}\n";
        ::chmod(stub.c_str(), 0755);
        // Sends the mail copies to a cache folder below the test's root, so the user's own cache
        // is not touched and the copies go when the root is removed.
        savedCache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        // The stub's folder comes first, so it is found ahead of an installed xdg-email. The rest
        // of PATH stays in place.
        setenv("PATH", ((root / "bin").string() + ":" + savedPath).c_str(), 1);
        DocMan::SetSaveHookForTesting(&MailTest::SaveInto);
    }
    void TearDown() override {
        DocMan::SetSaveHookForTesting(nullptr);
        setenv("PATH", savedPath.c_str(), 1);
        if (savedCache.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
        unsetenv("IW_STUB_EXIT");
        // Each document is reported closed while it still exists, matching the report made in
        // Open. The DocMan objects are destroyed afterwards.
        for (auto& d : docs)
            NoteDocumentClosed(d.get());
        docs.clear();
        Runtime::Get().Reset();
        std::filesystem::remove_all(root);
    }
    // Writes a document's name into its bound file.
    static bool SaveInto(DocMan* doc) {
        // Looks up the bound file at the moment of saving, so the text goes to whichever file the
        // document is bound to just then. A document without a file gives false, a failed save.
        auto* binding = ObjectCast<IWDoc>(doc->GetValue("Document"));
        auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
        if (!file)
            return false;
        std::string path;
        file->GetPath(path);
        std::ofstream(path) << "saved";
        return true;
    }
    // Makes a real file, binds the document to it and reports it as open. The order of the calls
    // sets the order in the list of open documents. The returned pointer stays valid until
    // TearDown, because docs owns the object through a pointer that can move without moving the
    // document.
    DocMan* Open(const std::string& name, bool modified) {
        const std::filesystem::path path = root / "docs" / name;
        std::ofstream(path) << "document";
        auto doc = std::make_unique<DocMan>();
        OPtr<MDirectory> dir(NewMDirectory(nullptr, (root / "docs").string()));
        OPtr<IWFile> file = NewIWFile(name, dir.get());
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), file.get()));
        doc->SetValue("Document", binding.get());
        doc->SetModified(modified);
        NoteDocumentOpened(doc.get());
        docs.push_back(std::move(doc));
        return docs.back().get();
    }
    // If the stub did not run, there is no log file; the stream then fails and the result is
    // empty, which is how a test sees that nothing was sent.
    std::vector<std::string> Args() {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The copies' folders in the mail folder, and copies left in the
    // shared temporary folder by the former way of keeping them.
    int CopiesLeft() const {
        int n = 0;
        std::error_code ec;
        // With the error code a missing mail folder gives an empty walk instead of an exception,
        // so it counts as 0 copies.
        for (auto& e : std::filesystem::directory_iterator(root / "cache" / "inkwright" / "mail", ec))
            n += e.is_directory() ? 1 : 0;
        // The shared temporary folder may hold entries of other programs, so the name has to begin
        // with the prefix. Tests that compare with a count taken beforehand are not disturbed by
        // what was there already.
        for (auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (e.path().filename().string().rfind("inkwright-mail-", 0) == 0)
                ++n;
        return n;
    }
    static unsigned ModeOf(const std::filesystem::path& path) {
        struct stat st {};
        // Looks at the entry itself and does not follow a link. A missing entry gives 0, which
        // cannot be mistaken for the expected 0700.
        return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    }

    std::filesystem::path root, log;
    std::string savedPath, savedCache;
    std::vector<std::unique_ptr<DocMan>> docs;
};

TEST_F(MailTest, ASavedDocumentIsAttachedUnderItsOwnPath) {
    DocMan* doc = Open("plain.iw10", false);
    SetCurrentDocMan(doc);
    const int before = CopiesLeft();
    // false mails the current document, true in a later test mails the open ones. An unmodified
    // document equals its file, so that file is attached and no copy is made.
    MailDocuments(false);
    const std::vector<std::string> args = Args();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--attach");
    EXPECT_EQ(args[1], (root / "docs" / "plain.iw10").string());
    EXPECT_EQ(args[2], "exists");
    EXPECT_EQ(CopiesLeft(), before);
}

// xdg-email returns once the mail program has started, which reads the
// attachment only when the message is sent: the copy outlives the call, in
// a private folder under the cache folder.
TEST_F(MailTest, AModifiedDocumentTravelsAsAPrivateCopyThatOutlivesTheMailCall) {
    DocMan* doc = Open("drawing", true);
    SetCurrentDocMan(doc);
    MailDocuments(false);
    const std::vector<std::string> args = Args();
    ASSERT_EQ(args.size(), 3u);
    const std::filesystem::path copy = args[1];
    EXPECT_EQ(copy.filename(), "drawing.iw10") << "a name without extension gets .iw10";
    EXPECT_EQ(args[2], "exists");
    const std::filesystem::path mail = root / "cache" / "inkwright" / "mail";
    // Two levels up from the copy lies the mail folder: each copy has a folder of its own in
    // between, so it can keep the document's name.
    EXPECT_EQ(copy.parent_path().parent_path(), mail);
    EXPECT_EQ(MailCopiesFolder(), mail);
    EXPECT_TRUE(std::filesystem::exists(copy)) << "removed before the mail program could read it";
    EXPECT_EQ(ModeOf(mail), 0700u);
    EXPECT_EQ(ModeOf(mail.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(copy.parent_path()), 0700u);
    EXPECT_EQ(CopiesLeft(), 1);
    // Writing the copy is not a save of the document. It is still modified and, as the last check
    // shows, still bound to its own file.
    EXPECT_TRUE(doc->IsModified());
    auto* binding = ObjectCast<IWDoc>(doc->GetValue("Document"));
    std::string path;
    ObjectCast<MFile>(binding->GetFile())->GetPath(path);
    EXPECT_EQ(path, (root / "docs" / "drawing").string()) << "the document keeps its own file";
}

// A mail folder that is not the user's private folder (a link planted in
// its place, a folder others may enter) is never written through.
TEST_F(MailTest, AMailFolderThatIsALinkIsRefusedAndAnOpenOneMadePrivate) {
    DocMan* doc = Open("z.iw10", true);
    SetCurrentDocMan(doc);
    const std::filesystem::path mail = root / "cache" / "inkwright" / "mail";
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(mail.parent_path());
    std::filesystem::create_directory_symlink(root / "elsewhere", mail);
    // A plain try block is used because the code of the exception is checked too. Reaching the
    // line after the call means that no error was raised.
    try {
        MailDocuments(false);
        ADD_FAILURE() << "the link was taken";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
    EXPECT_TRUE(Args().empty()) << "nothing was sent";

    // Removes the link and not the folder it points to. A real folder takes its place, opened to
    // everybody with chmod because the mode at creation is narrowed by the umask.
    std::filesystem::remove(mail);
    std::filesystem::create_directory(mail);
    ::chmod(mail.c_str(), 0777);
    // The same call that was refused now works, and the folder has been narrowed to the user
    // before the copy went in.
    MailDocuments(false);
    EXPECT_EQ(ModeOf(mail), 0700u);
    EXPECT_EQ(CopiesLeft(), 1);
}

TEST_F(MailTest, CopiesOlderThanADayGoAndEverythingElseStays) {
    namespace fs = std::filesystem;
    const fs::path mail = root / "cache" / "inkwright" / "mail";
    fs::create_directories(mail);
    // The ages lie on both sides of 24 hours, 23 and 25, so a wrong limit shows. The link and the
    // plain file are older than any copy here, and stay because of their kind.
    struct Case {
        const char* name;
        std::chrono::hours age;
        enum { kCopy, kLink, kFile } kind;
        bool removed;
    } const cases[] = {
        {"two days", std::chrono::hours(48), Case::kCopy, true},
        {"a day and an hour", std::chrono::hours(25), Case::kCopy, true},
        {"23 hours", std::chrono::hours(23), Case::kCopy, false},
        {"fresh", std::chrono::hours(0), Case::kCopy, false},
        {"an old link to a folder", std::chrono::hours(72), Case::kLink, false},
        {"an old plain file", std::chrono::hours(72), Case::kFile, false},
    };
    fs::create_directories(root / "target");
    std::ofstream(root / "target" / "keep") << "x";
    const auto now = fs::file_time_type::clock::now();
    for (const Case& c : cases) {
        const fs::path at = mail / c.name;
        if (c.kind == Case::kCopy) {
            fs::create_directory(at);
            std::ofstream(at / "doc.iw10") << "copy";
            // Set after the file has been written inside, because adding an entry gives the folder
            // a new modification time.
            fs::last_write_time(at, now - c.age);
        } else if (c.kind == Case::kLink) {
            // Ages the target, since last_write_time follows links. Judged through the link the
            // entry looks three days old, and it still has to stay.
            fs::last_write_time(root / "target", now - c.age);
            fs::create_directory_symlink(root / "target", at);
        } else {
            std::ofstream(at) << "file";
            fs::last_write_time(at, now - c.age);
        }
    }
    int expected = 0;
    for (const Case& c : cases)
        expected += c.removed ? 1 : 0;
    EXPECT_EQ(RemoveOldMailCopies(), expected);
    // Asks about the entry itself. A plain exists would follow the link and report on its target.
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(mail / c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(root / "target" / "keep")) << "a link's target is never entered";
    fs::remove_all(mail);
    EXPECT_EQ(RemoveOldMailCopies(), 0) << "no mail folder";
}

TEST_F(MailTest, ThreeDocumentsAttachInReverseListOrderAndSemicolonsStayInOnePath) {
    Open("a.iw10", false);
    Open("b;c.iw10", false);
    DocMan* last = Open("d.iw10", false);
    SetCurrentDocMan(last);
    MailDocuments(true);
    const std::vector<std::string> args = Args();
    // Three lines for each of three attachments. The paths are at 1, 4 and 7, and the last
    // document opened comes first.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(std::filesystem::path(args[1]).filename(), "d.iw10");
    EXPECT_EQ(std::filesystem::path(args[4]).filename(), "b;c.iw10");
    // The stub found a file under the complete name, so the semicolon did not cut the path into
    // two.
    EXPECT_EQ(args[5], "exists");
    EXPECT_EQ(std::filesystem::path(args[7]).filename(), "a.iw10");
}

TEST_F(MailTest, AFailedMailRemovesTheCopiesAndRaises) {
    DocMan* doc = Open("x.iw10", true);
    SetCurrentDocMan(doc);
    const int before = CopiesLeft();
    // Makes the stub fail after it has received its arguments. The copy was already made by then,
    // and no mail program will come to read it, so it has to go. TearDown unsets the variable.
    setenv("IW_STUB_EXIT", "3", 1);
    EXPECT_THROW(MailDocuments(false), ExceptionRec);
    EXPECT_EQ(CopiesLeft(), before);
}

TEST_F(MailTest, NoMailProgramSendsNothingAndReportsNothing) {
    DocMan* doc = Open("y.iw10", true);
    SetCurrentDocMan(doc);
    // SetUp has already saved the real PATH, which TearDown puts back. With no folder to search,
    // not even the stub is found.
    setenv("PATH", "/nonexistent", 1);
    const int before = CopiesLeft();
    // Unlike a mail program that fails, a missing one raises no error, and no copy of the modified
    // document is left behind.
    EXPECT_NO_THROW(MailDocuments(false));
    EXPECT_EQ(CopiesLeft(), before);
    EXPECT_FALSE(ProbeSimpleMapi());
}

}  // namespace menucmdtest
}  // namespace iw
