// Keyboard shortcut sets: the set file's bytes (checked against Python's
// struct), malformed files read as empty, refused set names, the start-up
// fall-back that writes the built-in table as the default set, the key
// capture rules of the shortcut field, and the command tree of a menu bar.
#include "tests/support/FrameworkSupport.h"

#include <filesystem>
#include <fstream>

#include "Core/Props/Prefs.h"
#include "Core/Object/MString.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CommandTree.h"
#include "Win/Framework/ShortcutSets.h"
#include "platform/menu.h"
#include "platform/sys.h"
#include "tests/support/ExternalTool.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Four entries that differ in modifiers and keys, with command 293 appearing twice because one
// command may hold several shortcuts. Command 0x1234 has two different bytes, so a swapped byte
// order would show up in the encoded file.
const std::vector<plat::Accel> kSampleSet = {
    {plat::FVIRTKEY | plat::FCONTROL, 'N', 293},
    {plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'K', 293},
    {plat::FVIRTKEY | plat::FALT, plat::VK_F5, 705},
    {plat::FVIRTKEY, plat::VK_F2, 0x1234},
};

// Compares the encoder with bytes written out by hand, then runs the decoder over them, and last
// lets Python read the same bytes, so an error shared by encoder and decoder cannot hide.
TEST(ShortcutSetFileTest, BytesFollowTheLayoutAndPythonReadsThemBack) {
    const std::string bytes = iw::EncodeShortcutSet(kSampleSet);
    ASSERT_EQ(bytes.size(), 4u + 5u * kSampleSet.size());
    // The layout is a 32-bit little-endian count, then per entry one byte of flags, two of key and
    // two of command. Command 293 is 0x0125 and is stored as 25 01; 705 is 0x02C1 and is stored as
    // c1 02. The length 24 must be given because the text holds zero bytes, the first of which
    // would otherwise end the string after one byte.
    const std::string expected("\x04\x00\x00\x00"
                               "\x09N\x00\x25\x01"
                               "\x0dK\x00\x25\x01"
                               "\x11\x74\x00\xc1\x02"
                               "\x01\x71\x00\x34\x12",
                               24);
    EXPECT_EQ(bytes, expected);
    // Starts as false so that the check below proves the decoder sets it on success.
    bool ok = false;
    EXPECT_EQ(iw::DecodeShortcutSet(bytes, &ok), kSampleSet);
    EXPECT_TRUE(ok);

    // The skip comes after the byte checks, so those still run on a machine without Python.
    if (!iw::test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    const fs::path file = fs::temp_directory_path() / ("iw-set-" + std::to_string(::getpid()) + ".iwk");
    ASSERT_TRUE(plat::writeFileAtomic(file, bytes));
    // The '<' in the format means little-endian without padding, so BHH takes exactly five bytes
    // and entry i begins at 4 + 5 * i; entry 2, for example, begins at byte 14.
    const std::optional<std::string> decoded = iw::test::RunTool(
        "python3 -c \"import struct,sys;b=open(sys.argv[1],'rb').read();n=struct.unpack_from('<i',b)[0];"
        "print(n,len(b));[print(*struct.unpack_from('<BHH',b,4+5*i)) for i in range(n)]\" " +
        file.string());
    // Removed before the assertion, which would leave the test and the file behind if Python
    // failed.
    fs::remove(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, "4 24\n9 78 293\n13 75 293\n17 116 705\n1 113 4660\n");
}

TEST(ShortcutSetFileTest, MalformedFilesReadAsEmptySets) {
    const std::string good = iw::EncodeShortcutSet(kSampleSet);
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Every case breaks the rule that the size equals 4 + 5 * count. The good file has 24 bytes
    // for four entries; a count of 5 would need 29 and a count of 3 only 19, and both are refused,
    // so surplus bytes count as damage too. The huge count, 0x40000000, times five does not fit in
    // 32 bits, so the size check must not overflow on it.
    const Case cases[] = {
        {"empty", ""},
        {"count cut short", good.substr(0, 3)},
        {"negative count", std::string("\xff\xff\xff\xff", 4) + good.substr(4)},
        {"count larger than the file", std::string("\x05\x00\x00\x00", 4) + good.substr(4)},
        {"count smaller than the file", std::string("\x03\x00\x00\x00", 4) + good.substr(4)},
        {"an entry cut short", good.substr(0, good.size() - 1)},
        {"huge count", std::string("\x00\x00\x00\x40", 4)},
    };
    for (const Case& c : cases) {
        // Starts as true, the opposite of the expected result, so the decoder has to clear it
        // itself.
        bool ok = true;
        EXPECT_TRUE(iw::DecodeShortcutSet(c.bytes, &ok).empty()) << c.label;
        EXPECT_FALSE(ok) << c.label;
    }
    // A count of zero in exactly four bytes satisfies the size rule. The result is an empty vector
    // just as for a malformed file, so only the flag tells the two apart.
    bool ok = false;
    EXPECT_TRUE(iw::DecodeShortcutSet(std::string(4, '\0'), &ok).empty());
    EXPECT_TRUE(ok) << "a set of no entries is a set";
}

// Gives each test an empty shortcut folder and the language strings. The folder is wiped both
// before and after, so a set left by an interrupted run or by another test cannot be taken for one
// the test wrote. The libraries are loaded before the base set-up and freed after the base
// tear-down.
class ShortcutSetsTest : public FrameworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        folder = iw::GetAppFolderPath(iw::kShortcutFolder);
        fs::remove_all(folder, ec);
    }
    void TearDown() override {
        fs::remove_all(folder, ec);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    // Reads a missing preference as empty text, so that a comparison fails instead of following a
    // null pointer.
    static std::string PrefText() {
        const iw::MString* v = iw::GetPrefValue(iw::kShortcutSetPref);
        return v ? v->GetString() : std::string();
    }
    fs::path folder;
    std::error_code ec;
};

TEST_F(ShortcutSetsTest, SetNamesThatLeaveTheFolderAreRefused) {
    // Path separators of either kind, a leading "..", a line break and the empty name are refused.
    // A single dot inside a name is fine, as "set.v2" shows, and so are spaces.
    const std::pair<const char*, bool> cases[] = {
        {"Inkwright Standard", true}, {"my set", true},  {"", false},      {"a/b", false},
        {"..", false},                {"..x", false},    {"x\\y", false},  {"line\nbreak", false},
        {"/etc/passwd", false},       {"set.v2", true},
    };
    for (auto [name, valid] : cases) {
        EXPECT_EQ(iw::IsValidShortcutSetName(name), valid) << name;
        // The path function must agree with the name check: a refused name yields an empty path,
        // and an accepted one a file directly in the folder.
        EXPECT_EQ(iw::ShortcutSetPath(name).empty(), !valid) << name;
        if (valid) {
            EXPECT_EQ(iw::ShortcutSetPath(name).parent_path(), folder) << name;
        }
    }
    std::string bad = "../escape";
    EXPECT_FALSE(iw::WriteShortcutSet(nullptr, &bad, kSampleSet));
    // Joined to the folder without a check, "../escape" would land one level up, so that is where
    // the test looks for a stray file.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.iwk"));
}

TEST_F(ShortcutSetsTest, ASavedSetReadsBackInOrderAndTheFirstStartWritesTheBuiltInTable) {
    const std::string mine = "Mine";
    ASSERT_TRUE(iw::WriteShortcutSet(nullptr, &mine, kSampleSet));
    // Four entries make 4 + 5 * 4 = 24 bytes.
    EXPECT_EQ(fs::file_size(iw::ShortcutSetPath(mine)), 24u);
    EXPECT_EQ(iw::ReadShortcutSet(mine), kSampleSet);
    EXPECT_EQ(iw::ListShortcutSets(), std::vector<std::string>{"Mine"});
    EXPECT_FALSE(iw::ReadShortcutSet("Nobody").has_value());

    // The first start: no set of the preference's name nor the default's.
    fs::remove_all(folder, ec);
    // This has to be a copy, because the loads below replace the frame's table and the last check
    // still compares against the built-in one.
    const std::vector<plat::Accel> builtIn = *iw::GetFrameAccelerators();
    ASSERT_FALSE(builtIn.empty());
    EXPECT_EQ(PrefText(), iw::kShortcutSetPrefDefault);
    iw::LoadShortcutSetAtStartup();
    // The default set's name comes from the language strings, so the test asks the same list
    // instead of spelling the name out.
    const std::string standard = iw::LoadListString(iw::kShortcutSetList, 4);
    EXPECT_EQ(PrefText(), standard);
    ASSERT_TRUE(fs::exists(iw::ShortcutSetPath(standard)));
    EXPECT_EQ(iw::ReadShortcutSet(standard), builtIn);
    EXPECT_EQ(fs::file_size(iw::ShortcutSetPath(standard)), 4u + 5u * builtIn.size());

    // The next start reads the preference's set into the frame's table.
    ASSERT_TRUE(iw::WriteShortcutSet(nullptr, &mine, kSampleSet));
    // The preference now names a set that exists, so this start must take its entries rather than
    // the default set written above.
    iw::SetPrefByName(iw::kShortcutSetPref, mine);
    iw::LoadShortcutSetAtStartup();
    EXPECT_EQ(*iw::GetFrameAccelerators(), kSampleSet);
    // The sample set has no entry for Ctrl+R, so no command is reported for it.
    EXPECT_EQ(iw::GetCtrlRCommand(), 0);
    // A malformed preference set falls back to the default set.
    { std::ofstream(iw::ShortcutSetPath(mine), std::ios::binary) << "\xff\xff\xff\xff"; }
    // The bytes ff ff ff ff read as a count of -1. The default set is still on disk from the
    // earlier start, so the load takes its entries and also changes the preference to its name.
    iw::LoadShortcutSetAtStartup();
    EXPECT_EQ(PrefText(), standard);
    EXPECT_EQ(*iw::GetFrameAccelerators(), builtIn);
}

// The modifier and lock states are passed as arguments, so each row of the table is a complete key
// press and no keyboard state has to be prepared.
TEST_F(ShortcutSetsTest, TheShortcutFieldAcceptsAndRefusesKeysByTheirModifiers) {
    struct Case {
        const char* label;
        uint32_t vk;
        bool ctrl, shift, alt, extended, numLock;
        iw::ShortcutCapture::Kind kind;
        const char* text;
    };
    using K = iw::ShortcutCapture;
    // Shift alone is not enough for a letter or an arrow key, and the field then keeps the bare
    // prefix "Shift+"; with F5 or Page Up it is enough. Delete without modifiers clears the field,
    // yet with Ctrl it is an ordinary key. The keypad rows have extended off and Num Lock off, and
    // must give the same names as the separate navigation keys.
    const Case cases[] = {
        {"Shift+A", 'A', false, true, false, false, true, K::Refused, "Shift+"},
        {"Shift+Left", plat::VK_LEFT, false, true, false, true, true, K::Refused, "Shift+"},
        {"Shift+F5", plat::VK_F5, false, true, false, false, true, K::Captured, "Shift+F5"},
        {"Shift+Page Up", plat::VK_PRIOR, false, true, false, true, true, K::Captured, "Shift+Page Up"},
        {"Ctrl+A", 'A', true, false, false, false, true, K::Captured, "Ctrl+A"},
        {"Ctrl+Shift+K", 'K', true, true, false, false, true, K::Captured, "Ctrl+Shift+K"},
        {"Ctrl+Alt+Delete", plat::VK_DELETE, true, false, true, true, true, K::Captured, "Ctrl+Alt+Delete"},
        {"F1 alone", plat::VK_F1, false, false, false, false, true, K::Ignored, ""},
        {"F2 alone", plat::VK_F2, false, false, false, false, true, K::Captured, "F2"},
        {"A alone", 'A', false, false, false, false, true, K::Ignored, ""},
        {"Backspace", plat::VK_BACK, false, false, false, false, true, K::Cleared, ""},
        {"Delete", plat::VK_DELETE, false, false, false, true, true, K::Cleared, ""},
        {"Ctrl alone", plat::VK_CONTROL, true, false, false, false, true, K::Refused, "Ctrl+"},
        {"Ctrl+Space", plat::VK_SPACE, true, false, false, false, true, K::Ignored, ""},
        {"Ctrl+keypad Page Up, Num Lock off", plat::VK_PRIOR, true, false, false, false, false, K::Captured,
         "Ctrl+Page Up"},
        {"Ctrl+keypad Insert, Num Lock off", plat::VK_INSERT, true, false, false, false, false, K::Captured,
         "Ctrl+Insert"},
        {"Ctrl+keypad Delete, Num Lock off", plat::VK_DELETE, true, false, false, false, false, K::Captured,
         "Ctrl+Delete"},
        {"Ctrl+Enter", plat::VK_RETURN, true, false, false, true, true, K::Captured, "Ctrl+Enter"},
    };
    for (const Case& c : cases) {
        const iw::ShortcutCapture got = iw::CaptureShortcutKey(c.vk, c.ctrl, c.shift, c.alt, c.extended, c.numLock);
        EXPECT_EQ(got.kind, c.kind) << c.label;
        EXPECT_EQ(got.text, c.text) << c.label;
        // Flags and key are checked only for a captured combination; the other outcomes are judged
        // by kind and text alone.
        if (c.kind == K::Captured) {
            // FVIRTKEY is part of every captured combination, and each modifier held adds its own
            // bit. Ctrl+Shift+K thus gives 0x01 | 0x08 | 0x04 = 0x0d, the flags byte seen in the
            // set file.
            const uint8_t flags = uint8_t(plat::FVIRTKEY | (c.ctrl ? plat::FCONTROL : 0) |
                                          (c.shift ? plat::FSHIFT : 0) | (c.alt ? plat::FALT : 0));
            EXPECT_EQ(got.flags, flags) << c.label;
            EXPECT_EQ(got.key, c.vk) << c.label;
            EXPECT_EQ(iw::ShortcutText(got.flags, got.key), c.text) << c.label << ": the list's text";
        }
    }
}

TEST_F(ShortcutSetsTest, TheTreeShowsTheMenuCommandsWithoutAmpersandsAndMovesPairs) {
    plat::MenuId bar = plat::createMenu();
    plat::MenuId file = plat::createPopupMenu();
    // Both the ampersand and everything from the tab on must be gone from the node's text, which
    // is expected to be just "New".
    plat::appendMenu(file, plat::MF_STRING, 293, "&New\tCtrl+N");
    plat::appendMenu(file, plat::MF_SEPARATOR, 0, "");
    plat::appendMenu(file, plat::MF_STRING, 256, "Below the range");
    plat::appendMenu(file, plat::MF_STRING, 350, "Between the ranges");
    plat::appendMenu(file, plat::MF_STRING, 829, "Above the range");
    plat::appendMenu(file, plat::MF_STRING, 342, "&Undo Move");
    plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(file), "&File");
    // Its single command, 900, is not one the tree shows, which leaves the group without children.
    plat::MenuId empty = plat::createPopupMenu();
    plat::appendMenu(empty, plat::MF_STRING, 900, "Plug-in");
    plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(empty), "&Empty");
    plat::MenuId edit = plat::createPopupMenu();
    plat::appendMenu(edit, plat::MF_STRING, 595, "Ke&yboard Shortcuts...");
    // A doubled ampersand stands for a literal one, so this text keeps one "&" while the mnemonic
    // mark is removed.
    plat::appendMenu(edit, plat::MF_STRING, 388, "Fi&rst && Last");
    plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(edit), "&Edit");
    // A submenu of eight items or more: its state's high byte holds the
    // count, which must not read as a separator.
    plat::MenuId big = plat::createPopupMenu();
    for (uint32_t id = 400; id < 412; ++id)
        plat::appendMenu(big, plat::MF_STRING, id, "Item " + std::to_string(id));
    plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(big), "&Big");
    const std::vector<plat::Accel> table = {
        {plat::FVIRTKEY | plat::FCONTROL, 'N', 293},
        {plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'N', 293},
        {plat::FVIRTKEY | plat::FCONTROL, 'K', 595},
    };
    // The nodes come out in menu order, parent before children: File 0, New 1, Undo 2, Edit 3 with
    // its commands at 4 and 5, Big 6 with its twelve items at 7 to 18, and the group of other
    // commands at 19. The fixed indexes below rest on this order.
    iw::CommandTree tree = iw::BuildCommandTree(bar, iw::kCommandTreeShortcuts, table);
    ASSERT_GE(tree.size(), 6u);
    EXPECT_EQ(tree[0].text, "File");
    EXPECT_EQ(tree[1].text, "New");
    EXPECT_EQ(tree[1].command, 293);
    EXPECT_EQ(tree[1].parent, 0);
    EXPECT_EQ(tree[1].pairs.size(), 2u) << "both entries, in table order";
    EXPECT_EQ(tree[2].text, "Undo") << "the list's own text for 342";
    EXPECT_EQ(tree[3].text, "Edit") << "the empty submenu is dropped";
    EXPECT_EQ(tree[4].text, "Keyboard Shortcuts...");
    EXPECT_EQ(tree[5].text, "First & Last");
    EXPECT_EQ(iw::CommandTreePath(tree, 4, " > "), "Edit > Keyboard Shortcuts...");
    for (const iw::CommandTreeNode& n : tree) {
        EXPECT_EQ(n.text.find('&') == std::string::npos || n.text == "First & Last", true) << n.text;
        if (n.command) {
            EXPECT_TRUE(iw::IsTreeCommand(n.command)) << n.command;
        }
    }
    ASSERT_GE(tree.size(), 20u);
    EXPECT_EQ(tree[6].text, "Big");
    EXPECT_EQ(tree[18].text, "Item 411");
    EXPECT_EQ(tree[19].text, iw::LoadListString(iw::kOtherCommandsList, 1));
    EXPECT_EQ(tree[19].parent, -1);
    // Moving Ctrl+K: the owner is found in tree order and loses the pair.
    const iw::ShortcutPair ctrlK{plat::FVIRTKEY | plat::FCONTROL, 'K'};
    EXPECT_EQ(iw::FindPairOwner(tree, ctrlK), 4);
    // The move is done by hand on the nodes: the old owner gives up the pair before the new one
    // takes it, so that no two commands hold Ctrl+K.
    tree[4].pairs.clear();
    tree[1].pairs.push_back(ctrlK);
    // Flattening walks the nodes in order and keeps each node's pair order, so Ctrl+K follows the
    // two older pairs of command 293.
    const std::vector<plat::Accel> entries = iw::CommandTreeEntries(tree);
    const std::vector<plat::Accel> expected = {table[0], table[1], {ctrlK.flags, ctrlK.key, 293}};
    EXPECT_EQ(entries, expected);
    // Handing out the original table gives Ctrl+K back to command 595, whose node was emptied
    // above.
    iw::DistributeEntries(tree, table);
    EXPECT_EQ(tree[4].pairs.size(), 1u);

    // Toolbar mode keeps the toolbar commands and numbers the top groups.
    const iw::CommandTree toolbars = iw::BuildCommandTree(bar, iw::kCommandTreeToolbars, table);
    // When nothing matches, the search yields the end and the index equals the size, which the
    // assertion below catches before the index is used.
    const int32_t toolRoot = int32_t(std::find_if(toolbars.begin(), toolbars.end(), [](const iw::CommandTreeNode& n) {
                                         return n.data == 30861;
                                     }) - toolbars.begin());
    ASSERT_LT(size_t(toolRoot), toolbars.size()) << "the tool commands' root";
    for (const iw::CommandTreeNode& n : toolbars)
        if (n.command && n.parent != toolRoot) {
            EXPECT_TRUE(iw::IsToolbarCommand(n.command)) << n.command;
            EXPECT_EQ(n.data, n.command);
        }
    // The tool commands end with a leaf; the plug-in commands' group (empty
    // with no plug-in registered) follows them at the top.
    ASSERT_GE(toolbars.size(), 2u);
    EXPECT_EQ(toolbars[toolbars.size() - 2].parent >= 0, true);
    EXPECT_EQ(toolbars.back().data, iw::kPluginCommandsGroup);
    EXPECT_EQ(toolbars.back().parent, -1);
    plat::destroyMenu(bar);
}

TEST(CommandTableTest, TheToolbarTableHoldsItsSixtyOneCommands) {
    // Counting over all ids below 1000 catches an extra or missing command that the samples below
    // do not name.
    int32_t count = 0;
    for (int32_t id = 0; id < 1000; ++id)
        count += iw::IsToolbarCommand(id) ? 1 : 0;
    EXPECT_EQ(count, 61);
    // The samples sit at the edges of runs: 318 belongs and 317 does not, 455 and 465 belong while
    // 454 and 466 do not, and 764 is a gap between 763 and 765.
    for (int32_t id : {318, 330, 455, 465, 703, 709, 728, 730, 739, 746, 755, 762, 763, 765, 767, 774, 775, 800})
        EXPECT_TRUE(iw::IsToolbarCommand(id)) << id;
    for (int32_t id : {317, 454, 466, 729, 740, 756, 764, 766, 801})
        EXPECT_FALSE(iw::IsToolbarCommand(id)) << id;
}

}  // namespace
}  // namespace fwtest
