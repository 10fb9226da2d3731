// The font manager in the running program on Qt's offscreen platform: the
// Font menu's layout, the style and size items following the current text,
// the character page's controls read back into one font change, and the
// default text attributes leaving a family that is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/FontMgr.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/GrafView.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/CommandTestDocument.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {
namespace fontmgr_test {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";
constexpr const char* kMissingFamily = "Nowhere Grotesk";

Fixed Pt(double v) {
    return Fixed(v * 65536.0);
}

// ---- The manager's rules, without the program

TEST(FontMgrRules, StyleFallbackOrder) {
    // mask bits: 1 plain, 2 bold, 4 italic, 8 bold italic.
    const struct {
        int16_t style;
        uint32_t mask;
        int16_t expected;
        const char* label;
    } cases[] = {
        {1, 0b1111, 1, "bold present"},
        {1, 0b0001, 0, "bold missing, plain there"},
        {1, 0b1100, 3, "bold and plain missing: bold italic"},
        {1, 0b0100, 2, "only italic"},
        {2, 0b1011, 0, "italic missing: plain"},
        {2, 0b1010, 3, "italic and plain missing: bold italic"},
        {3, 0b0111, 2, "bold italic missing: italic first"},
        {3, 0b0011, 1, "then bold"},
        {0, 0b1100, 2, "plain missing: bold missing too, italic"},
        {0, 0b1010, 1, "plain missing: bold"},
        {1, 0, 1, "no faces known: as asked"},
        {-1, 0b0001, -1, "no style stays none"},
        {5, 0b0001, 5, "outside 0..3 unchanged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FallbackFontStyle(c.style, c.mask), c.expected) << c.label;
}

TEST(FontMgrRules, TypedSizes) {
    const struct {
        const char* text;
        bool number;
        double points;
        bool clamped;
    } cases[] = {
        {"10+2", true, 12, false}, {"-5", true, 0, true},       {"40000", true, 32000, true},
        {"12.5", true, 12.5, false}, {"32000", true, 32000, false}, {"big", false, 0, false},
        {"", false, 0, false},
    };
    for (const auto& c : cases) {
        Fixed size = -1;
        bool clamped = false;
        ASSERT_EQ(ParseTypeSize(c.text, &size, &clamped), c.number) << c.text;
        if (!c.number)
            continue;
        EXPECT_EQ(size, Pt(c.points)) << c.text;
        EXPECT_EQ(clamped, c.clamped) << c.text;
    }
}

// The menu's layout: used families first (grey when not installed), a
// separator, the installed ones not used, a separator and "Other...",
// never more families than the limit.
TEST(FontMgrRules, MenuLayoutPutsTheDocumentsFamiliesFirst) {
    Runtime::Get().Reset();
    test::LoadEnglishLists();
    const std::vector<std::string> installed = {"Alpha", "Beta", "Gamma"};
    const std::vector<FontMenuEntry> entries = LayoutFontMenu({"Missing", "Beta"}, installed, 30);
    std::vector<std::string> shown;
    for (const FontMenuEntry& e : entries)
        shown.push_back(e.separator ? "-" : (e.enabled ? "" : "(grey)") + e.text);
    const std::string other = LoadListString(kFontMenuStrings, kOtherFontsItem);
    EXPECT_EQ(shown, (std::vector<std::string>{"(grey)Missing", "Beta", "-", "Alpha", "Gamma", "-", other}));
    // Nothing used: no leading separator.
    const std::vector<FontMenuEntry> plain = LayoutFontMenu({}, installed, 30);
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[0].text, "Alpha");
    // 2,000 installed families on a 600-pixel screen: 30 families.
    std::vector<std::string> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back("Family " + std::to_string(10000 + i));
    for (const std::vector<std::string>& used : {std::vector<std::string>{}, std::vector<std::string>{"Missing"}}) {
        const std::vector<FontMenuEntry> limited = LayoutFontMenu(used, many, FontMenuLimit(600));
        EXPECT_EQ(std::count_if(limited.begin(), limited.end(),
                                [&](const FontMenuEntry& e) { return !e.separator && e.text != other; }),
                  30);
        EXPECT_EQ(limited.back().text, other);
    }
    // Used families beyond the limit: no installed ones follow.
    std::vector<std::string> usedMany(many.begin(), many.begin() + 45);
    const std::vector<FontMenuEntry> full = LayoutFontMenu(usedMany, many, 40);
    EXPECT_EQ(full.size(), 42u);
    EXPECT_TRUE(full[40].separator);
}

// ---- In the running program

class FontMgrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(plat::init(0, nullptr));
        AddFixedMetricFamily(kFixedFamily);
    }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-font-mgr");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        aide->ShowDeferredFrame();
        aide->ShowStartupPanels();
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        apptest::CloseAllDocuments(app);
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // A new document with "Hello world" in the family at 12 points, the
    // block selected whole.
    TString* NewDocumentWithText(const char* family) {
        aide->NewDocument();
        DocMan* doc = GetCurrentDocMan();
        if (!doc)
            return nullptr;
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, Pt(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        const std::u16string chars = u"Hello world";
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{0, 0, Pt(200), Pt(100)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(block.get());
        doc->SetSelection(list.get(), true);
        doc->NotifyChanges(true);
        return block->GetText();
    }
    // Window > Text with its character page shown: the panel's aide, null
    // when the panel or its aide is missing.
    TxtAtPnlAide* OpenCharacterPage() {
        aide->DoCommand(345, nullptr, false, 0);  // Window > Text
        auto* panel = ObjectCast<TxtAtPnl>(app->FindPanel(classid::kTxtAtPnl));
        auto* textAide = panel ? ObjectCast<TxtAtPnlAide>(panel->PeekAide()) : nullptr;
        if (textAide)
            plat::send(textAide->FrameWindow(), plat::Ev::Command, uint32_t(kCharacterPage),
                       plat::makeWparam(uint32_t(kCharacterPage), 0), 0);
        return textAide;
    }
    // The window holding a size combo box's text: its edit field when it
    // has one, else the box.
    static plat::WindowId SizeText(plat::WindowId sizeBox) {
        for (plat::WindowId c : plat::children(sizeBox))
            if (plat::className(c) == "Edit")
                return c;
        return sizeBox;
    }
    static plat::MenuId Submenu(const char* path) {
        IWMenu* bar = GetCurrentMenuBar();
        return bar ? FindSubMenuByPath(bar->GetHMENU(), path, 0) : 0;
    }
    struct Item {
        std::string text;
        bool grey = false, checked = false, separator = false;
        uint32_t id = 0;
    };
    static std::vector<Item> Items(plat::MenuId menu) {
        std::vector<Item> items;
        for (int32_t i = 0, n = plat::menuItemCount(menu); i < n; ++i) {
            const uint32_t state = plat::menuState(menu, uint32_t(i), plat::MF_BYPOSITION);
            Item item;
            item.id = plat::menuItemId(menu, i);
            item.separator = (state & plat::MF_SEPARATOR) != 0;
            item.grey = (state & (plat::MF_GRAYED | plat::MF_DISABLED)) != 0;
            item.checked = (state & plat::MF_CHECKED) != 0;
            item.text = NameOfMenuText(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION));
            items.push_back(item);
        }
        return items;
    }
    static bool ItemChecked(int32_t id) {
        IWMenu* bar = GetCurrentMenuBar();
        MenuPathHit hit;
        if (!bar || !FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, hit))
            return false;
        return (plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) & plat::MF_CHECKED) != 0;
    }
    static bool ItemGrey(int32_t id) {
        IWMenu* bar = GetCurrentMenuBar();
        MenuPathHit hit;
        if (!bar || !FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, hit))
            return true;
        return (plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) &
                (plat::MF_GRAYED | plat::MF_DISABLED)) != 0;
    }
    static std::string ToolbarShows(uint16_t id) {
        for (plat::WindowId c : CToolBar::CtrlsWithId(id)) {
            const intptr_t sel = plat::send(c, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
            if (sel < 0) {
                for (plat::WindowId e : plat::children(c))
                    if (plat::className(e) == "Edit")
                        return plat::text(e);
                return {};
            }
            std::string text(
                size_t(plat::send(c, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(sel), 0)) + 1, '\0');
            plat::send(c, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(sel), reinterpret_cast<intptr_t>(text.data()));
            text.resize(std::strlen(text.c_str()));
            return text;
        }
        return "(no control)";
    }
    static const KVXFont* FontAt(TString* text, int32_t at) {
        return ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(at), tag::kFont));
    }

    std::filesystem::path dir;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
};

TEST_F(FontMgrTest, TheProgramMakesTheManagerAndItsSingleAide) {
    ASSERT_NE(CurrentFontMgr(), nullptr);
    FontMgrAide* first = GetFontMgrAide();
    EXPECT_EQ(first, GetFontMgrAide());
    EXPECT_EQ(first->GetClassId(), kFontMgrAideClass);
    EXPECT_EQ(CurrentFontMgr()->GetClassId(), kFontMgrClass);
}

// A document whose text is in a family that is not installed lists it
// first, grey, then a separator, the installed families, a separator and
// "Other..."; the family of the selected text is the checked entry.
TEST_F(FontMgrTest, TheFontMenuListsTheDocumentsFamiliesFirstAndChecksTheShownOne) {
    ASSERT_NE(NewDocumentWithText(kMissingFamily), nullptr);
    const plat::MenuId menu = Submenu("\\Text\\Font");
    ASSERT_NE(menu, plat::MenuId(0));
    const std::vector<Item> items = Items(menu);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[0].text, kMissingFamily);
    EXPECT_TRUE(items[0].grey) << "not installed";
    EXPECT_TRUE(items[0].checked) << "the selected text's family";
    const auto used = std::find_if(items.begin(), items.end(), [](const Item& i) { return i.separator; });
    ASSERT_NE(used, items.end());
    // The installed families follow, each once, none checked, all enabled.
    const std::vector<std::string> installed = InstalledAndPrinterFamilies();
    std::vector<std::string> listed;
    for (auto it = used + 1; it != items.end() && !it->separator; ++it) {
        EXPECT_FALSE(it->grey) << it->text;
        EXPECT_FALSE(it->checked) << it->text;
        listed.push_back(it->text);
    }
    const int32_t limit = FontMenuLimit(plat::screenSize().cy);
    EXPECT_LE(int32_t(listed.size()), limit);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    }));
    EXPECT_EQ(items.back().text, LoadListString(kFontMenuStrings, kOtherFontsItem));
    EXPECT_TRUE(items[items.size() - 2].separator);
    // The toolbar lists installed families only: it shows nothing for it.
    EXPECT_EQ(ToolbarShows(kTextFontCombo), "");
}

// Choosing an entry of the Font menu applies its family to the selected
// text as one command; the menu, the toolbar and the style items follow.
TEST_F(FontMgrTest, AFamilyChosenFromTheMenuIsShownEverywhere) {
    TString* text = NewDocumentWithText(kFixedFamily);
    ASSERT_NE(text, nullptr);
    const std::vector<std::string> installed = InstalledAndPrinterFamilies();
    // A family with one face only: Text > Style allows Plain alone.
    std::string plainOnly;
    for (const std::string& family : installed)
        if (FontFamilyStyleMask(family) == 1u && family != kFixedFamily) {
            plainOnly = family;
            break;
        }
    if (plainOnly.empty())
        GTEST_SKIP() << "no installed family with one face";
    const std::vector<Item> items = Items(Submenu("\\Text\\Font"));
    const auto entry = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.text == plainOnly; });
    ASSERT_NE(entry, items.end()) << plainOnly << " within the menu's limit";
    GetCurrentMenuBar()->Dispatch(int32_t(entry->id));
    ASSERT_NE(FontAt(text, 0), nullptr);
    EXPECT_EQ(FontAt(text, 0)->GetFamilyText(), plainOnly);
    GetCurrentDocMan()->NotifyChanges(true);
    EXPECT_EQ(GetFontMgrAide()->GetShownFamilyName(), plainOnly);
    EXPECT_EQ(ToolbarShows(kTextFontCombo), plainOnly);
    const std::vector<Item> after = Items(Submenu("\\Text\\Font"));
    for (const Item& i : after)
        EXPECT_EQ(i.checked, i.text == plainOnly) << i.text;
    EXPECT_FALSE(ItemGrey(330));
    for (int32_t id : {316, 317, 318})
        EXPECT_TRUE(ItemGrey(id)) << id;
    EXPECT_TRUE(ItemChecked(330));
    // One undo gives the text its family back.
    GetCurrentDocMan()->UndoCommand();
    EXPECT_EQ(FontAt(text, 0)->GetFamilyText(), kFixedFamily);
}

// The Size menu's item of the shown size is checked, and only it; a size
// without an item checks none. The toolbar shows the size.
TEST_F(FontMgrTest, TheSizeMenuChecksTheShownSize) {
    TString* text = NewDocumentWithText(kFixedFamily);
    ASSERT_NE(text, nullptr);
    FontMgrAide* fonts = GetFontMgrAide();
    const struct {
        double points;
        int32_t item;  // 0: none
    } cases[] = {{12, 457}, {24, 460}, {13, 0}, {96, 465}};
    for (const auto& c : cases) {
        fonts->ShowFont(kFixedFamily, 0, Pt(c.points));
        for (int32_t id = kFirstSizeItem; id <= kLastSizeItem; ++id)
            EXPECT_EQ(ItemChecked(id), id == c.item) << c.points << " item " << id;
        EXPECT_EQ(ToolbarShows(kTextSizeCombo), FixedToText(Pt(c.points)));
    }
    // Size 24 from the menu reaches the text and the check follows.
    GetCurrentMenuBar()->Dispatch(460);
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(24));
    GetCurrentDocMan()->NotifyChanges(true);
    EXPECT_TRUE(ItemChecked(460));
    EXPECT_EQ(ToolbarShows(kTextSizeCombo), "24");
    EXPECT_EQ(fonts->GetShownSize(), Pt(24));
}

// The character page's combo boxes read back: the typed size is a sum,
// kept to 0..32000 points with the kept value written back; the style by
// its name, falling back as the family's faces allow.
TEST_F(FontMgrTest, TheCharacterPagesControlsApplyOneFontChange) {
    TString* text = NewDocumentWithText(kFixedFamily);
    ASSERT_NE(text, nullptr);
    TxtAtPnlAide* textAide = OpenCharacterPage();
    ASSERT_NE(textAide, nullptr);
    FontMgrAide* fonts = GetFontMgrAide();
    const plat::WindowId page = fonts->ControlsWindow();
    ASSERT_NE(page, 0u) << "the character page";
    ASSERT_EQ(page, textAide->PageWindow());
    const plat::WindowId sizeBox = plat::dlgItem(page, textpanel::kSize);
    const plat::WindowId sizeText = SizeText(sizeBox);
    auto type = [&](const std::string& typed) {
        plat::send(sizeBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)), 0);
        plat::setText(sizeText, typed);
    };
    const struct {
        const char* typed;
        double applied;
        const char* shown;  // null: the typed text stays
    } cases[] = {{"10+2", 12, nullptr}, {"-7", 0, "0"}, {"40000", 32000, "32000"}, {"18", 18, nullptr}};
    for (const auto& c : cases) {
        type(c.typed);
        fonts->ApplyFontControls();
        EXPECT_EQ(GetFontChange().size, Pt(c.applied)) << c.typed;
        if (c.shown) {
            EXPECT_EQ(plat::text(sizeText), c.shown) << c.typed;
        }
        if (c.applied > 0) {
            EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(c.applied)) << c.typed;
        }
        EXPECT_EQ(PendingErrorCount(), 0) << c.typed;
    }
    // The page itself applies through the manager: Enter (the page's
    // commit) on a typed 40000 applies 32000 and shows it; a size chosen
    // from the list applies at once.
    type("40000");
    ObjectCast<TxtAtPnl>(app->FindPanel(classid::kTxtAtPnl))->CommitPage();
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(32000));
    EXPECT_EQ(plat::text(sizeText), "32000") << "the kept size is written back";
    const intptr_t listed = plat::send(sizeBox, plat::Ev::Control, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                       reinterpret_cast<intptr_t>("24"));
    ASSERT_GE(listed, 0);
    plat::send(sizeBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(listed), 0);
    plat::send(page, plat::Ev::Command, textpanel::kSize, plat::makeWparam(textpanel::kSize, plat::CBN_SELCHANGE),
               intptr_t(sizeBox));
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(24));
    EXPECT_EQ(PendingErrorCount(), 0);
    // Bold by its name: the fixed family has every face, so bold it is.
    const plat::WindowId styleBox = plat::dlgItem(page, textpanel::kStyle);
    const std::string bold = LoadListString(kFontStyleNames, 2);
    const intptr_t at = plat::send(styleBox, plat::Ev::Control, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                   reinterpret_cast<intptr_t>(bold.c_str()));
    ASSERT_GE(at, 0);
    plat::send(styleBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(at), 0);
    type("18");
    fonts->ApplyFontControls();
    EXPECT_EQ(GetFontChange().style, 1);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 1);
    // Bold asked of a family with a plain face alone gives plain.
    std::string plainOnly;
    for (const std::string& family : InstalledAndPrinterFamilies())
        if (FontFamilyStyleMask(family) == 1u) {
            plainOnly = family;
            break;
        }
    if (plainOnly.empty())
        return;
    const plat::WindowId familyBox = plat::dlgItem(page, textpanel::kFamily);
    const intptr_t entry = plat::send(familyBox, plat::Ev::Control, plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)),
                                      reinterpret_cast<intptr_t>(plainOnly.c_str()));
    ASSERT_GE(entry, 0) << plainOnly;
    plat::send(familyBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(entry), 0);
    plat::send(styleBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(at), 0);
    type("18");
    fonts->ApplyFontControls();
    EXPECT_EQ(GetFontChange().style, 0);
    EXPECT_EQ(FontAt(text, 0)->GetFamilyText(), plainOnly);
    EXPECT_EQ(FontAt(text, 0)->GetStyle() & 3, 0);
}

// The double-byte editions' kyu: the Size menu's standard sizes take kyu
// labels with four more entries, the character page's size box converts
// its text and lists the kyu sizes, a typed kyu size applies in points;
// back in points everything returns.
TEST_F(FontMgrTest, TheKyuSizeUnitRelabelsTheSizeControls) {
    struct Edition {
        Edition() { SetEditionCode(1); }
        ~Edition() {
            SetSizeUnits(true);
            SetEditionCode(0);
        }
    } japanese;
    TString* text = NewDocumentWithText(kFixedFamily);
    ASSERT_NE(text, nullptr);
    TxtAtPnlAide* textAide = OpenCharacterPage();
    ASSERT_NE(textAide, nullptr);
    FontMgrAide* fonts = GetFontMgrAide();
    const plat::WindowId page = fonts->ControlsWindow();
    ASSERT_NE(page, 0u);
    const plat::WindowId sizeBox = plat::dlgItem(page, textpanel::kSize);
    const plat::WindowId sizeText = SizeText(sizeBox);
    const plat::MenuId sizes = Submenu("\\Text\\Size");
    ASSERT_NE(sizes, 0u);
    auto label = [&](uint32_t id) { return plat::menuString(sizes, id, plat::MF_BYCOMMAND); };
    const int32_t pointItems = plat::menuItemCount(sizes);
    EXPECT_EQ(plat::text(sizeText), "12");

    SetSizeUnits(false);
    ASSERT_EQ(FontSizeUnit(), kUnitKyu);
    EXPECT_EQ(plat::menuItemCount(sizes), pointItems + 4);
    const std::vector<std::pair<uint32_t, const char*>> kyuLabels = {
        {454, "10"}, {460, "20"}, {465, "44"}, {590, "50"}, {593, "100"}};
    for (const auto& [id, shown] : kyuLabels)
        EXPECT_EQ(label(id), shown) << id;
    EXPECT_EQ(plat::text(sizeText), FormatInUnits(Pt(12), kUnitKyu)) << "12 points in kyu";
    EXPECT_EQ(plat::send(sizeBox, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 18) << "the kyu list";
    // 20 kyu typed: 5 mm, 14.17 points applied, and the menu's 20 checked.
    plat::send(sizeBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)), 0);
    plat::setText(sizeText, "20");
    fonts->ApplyFontControls();
    EXPECT_NEAR(FixedToDouble(FontAt(text, 0)->GetSize()), 20 * 72.0 / 101.6, 0.01);
    GetCurrentDocMan()->NotifyChanges(true);
    EXPECT_TRUE(plat::menuState(sizes, 460, plat::MF_BYCOMMAND) & plat::MF_CHECKED);
    EXPECT_EQ(PendingErrorCount(), 0);

    SetSizeUnits(true);
    EXPECT_EQ(plat::menuItemCount(sizes), pointItems);
    EXPECT_EQ(label(454), "8");
    EXPECT_EQ(label(460), "24");
    EXPECT_EQ(plat::send(sizeBox, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 12) << "the point list";
    EXPECT_EQ(plat::text(sizeText), FixedToText(FontAt(text, 0)->GetSize()));
}

// A font change that fails is posted under the command's name, nothing is
// applied, and the controls show the text's own font again rather than what
// was typed.
TEST_F(FontMgrTest, AFailedFontChangeIsPostedAndTheControlsShowTheTextsFont) {
    TString* text = NewDocumentWithText(kFixedFamily);
    ASSERT_NE(text, nullptr);
    TxtAtPnlAide* textAide = OpenCharacterPage();
    ASSERT_NE(textAide, nullptr);
    FontMgrAide* fonts = GetFontMgrAide();
    const plat::WindowId page = fonts->ControlsWindow();
    ASSERT_NE(page, 0u);
    // The attribute builders hand the change to a modal text window whose
    // handling fails.
    ModalTextApply failing;
    failing.applyAttr = [](Object*, Object*, int32_t, TextTagCallback, MName*) { throw ExceptionRec(err::kBadData); };
    SetModalTextApply(failing);
    DocMan* doc = GetCurrentDocMan();
    OPtr<VDict> window(NewTagSet());
    doc->SetValue("ModalTextDialog", window.get());
    const plat::WindowId sizeBox = plat::dlgItem(page, textpanel::kSize);
    plat::send(sizeBox, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(intptr_t(-1)), 0);
    const plat::WindowId sizeText = SizeText(sizeBox);
    plat::setText(sizeText, "30");
    fonts->ApplyFontControls();
    doc->SetValue("ModalTextDialog", nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, err::kBadData);
    EXPECT_EQ(PendingErrorAt(0).context, GetCommandName(kFontChangeUndoItem));
    EXPECT_EQ(FontAt(text, 0)->GetSize(), Pt(12)) << "nothing applied";
    EXPECT_EQ(plat::text(sizeText), "12") << "the text's size shown again";
    EXPECT_EQ(ToolbarShows(kTextSizeCombo), "12");
    ClearPendingErrors();
}

// The text's family leaves the installed ones: the document's default text
// attributes take the default font.
TEST_F(FontMgrTest, AFamilyThatIsGoneGivesTheDefaultTextAttributesTheDefaultFont) {
    ASSERT_NE(NewDocumentWithText(kFixedFamily), nullptr);
    DocMan* doc = GetCurrentDocMan();
    OPtr<VDict> typing(NewTagSet());
    OPtr<KVXFont> gone(NewKVXFont(MNameIntern(kMissingFamily), 0, Pt(14)));
    PutTagObject(typing.get(), tag::kFont, gone.get());
    doc->SetValue("TextAttrsDflts", typing.get());
    doc->SetValue("TextAttrsCur", typing.get());
    const Fixed shownSize = GetFontMgrAide()->GetShownSize();
    GetFontMgrAide()->RefreshFontList(true);
    auto* now = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    auto* font = ObjectCast<KVXFont>(GetTagObject(now, tag::kFont));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(GetDefaultFontName(), nullptr);
    EXPECT_EQ(font->GetFamilyText(), std::string(GetDefaultFontName()->GetString()));
    EXPECT_EQ(font->GetSize(), shownSize) << "at the size shown";
    auto* defaults = ObjectCast<KVXFont>(GetTagObject(doc->GetValue("TextAttrsDflts"), tag::kFont));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetFamilyText(), font->GetFamilyText());
    EXPECT_EQ(PendingErrorCount(), 0);
    // The text itself keeps its family: only the defaults change.
    EXPECT_EQ(doc->GetSelection() ? doc->GetSelection()->Count() : 0, 0) << "the selection let go";
}

// The installed fonts change while the typing font's family is not among
// them: the frame's font-change message refreshes the lists, and the
// default text attributes take the default font.
TEST_F(FontMgrTest, AFontChangeRefreshesTheListsAndLeavesAFamilyThatIsGone) {
    ASSERT_NE(NewDocumentWithText(kFixedFamily), nullptr);
    DocMan* doc = GetCurrentDocMan();
    OPtr<VDict> typing(NewTagSet());
    OPtr<KVXFont> gone(NewKVXFont(MNameIntern(kMissingFamily), 0, Pt(14)));
    PutTagObject(typing.get(), tag::kFont, gone.get());
    doc->SetValue("TextAttrsDflts", typing.get());
    doc->SetValue("TextAttrsCur", typing.get());
    // Nothing installed changed: the lists are as they were, the text's
    // attributes too.
    plat::send(frame, plat::Ev::FontChange, 0, 0, 0);
    auto family = [&] {
        auto* font = ObjectCast<KVXFont>(GetTagObject(doc->GetValue("TextAttrsCur"), tag::kFont));
        return font ? font->GetFamilyText() : std::string();
    };
    EXPECT_EQ(family(), kMissingFamily);
    // A family is installed: the refresh finds the typing family gone.
    AddFixedMetricFamily("Inkwright Fixed Metric Two");
    plat::send(frame, plat::Ev::FontChange, 0, 0, 0);
    ASSERT_NE(GetDefaultFontName(), nullptr);
    EXPECT_EQ(family(), std::string(GetDefaultFontName()->GetString()));
    const std::vector<std::string> installed = InstalledAndPrinterFamilies();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "Inkwright Fixed Metric Two"), installed.end());
}

// Without a document (the last one closed) the Font menu holds only the
// grey "no fonts" entry.
TEST_F(FontMgrTest, WithoutADocumentTheFontMenuHoldsOnlyTheNoFontsEntry) {
    ASSERT_NE(NewDocumentWithText(kFixedFamily), nullptr);
    apptest::CloseAllDocuments(app);
    ASSERT_EQ(GetCurrentDocMan(), nullptr);
    const std::vector<Item> items = Items(Submenu("\\Text\\Font"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, LoadListString(kFontMenuStrings, kNoFontsItem));
    EXPECT_TRUE(items[0].grey);
    // A document again: the families are back.
    ASSERT_NE(NewDocumentWithText(kFixedFamily), nullptr);
    EXPECT_GT(Items(Submenu("\\Text\\Font")).size(), 3u);
}

}  // namespace fontmgr_test
}  // namespace iw
