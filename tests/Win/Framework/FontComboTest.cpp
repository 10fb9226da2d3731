// The font combo box: its list from the shared font-name list, the
// placeholder entries, the preview beside the dropped list and its sample,
// the notification of a choice and input handed to a customised toolbar.
#include "tests/support/FrameworkSupport.h"

#include "Win/Panels/ColorPit.h"

#include <memory>
#include <string>
#include <vector>

#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/FontCombo.h"
#include "Core/Db/FontNameList.h"
#include "Core/Props/Prefs.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"

namespace fwtest {
namespace {

using plat::Ev;

// Drives a font combo box inside a real dialog and checks its entries, the shared preview window
// beside it and the messages it passes to its parent. The fixture supplies font names and sample
// text through source functions, builds the shared name list, and then creates the combo and asks
// it to fill itself. Tests act by sending the outer control the messages its inner combo box would
// cause, and the dialog procedure records what comes out. The names here are out of order on
// purpose of the sorting check: sorted, they take indices 0 to 2 as Alpha Serif, Beta Sans, Gamma
// Mono.
std::vector<std::string> ComboTestFonts() { return {"Beta Sans", "Alpha Serif", "Gamma Mono"}; }

// One string shared by the sample source and the tests. The source returns a copy at each call, so
// a test changes the "selected text" by assigning here. It outlives a test, which is why SetUp
// clears it.
std::u16string& ComboSampleText() {
    static std::u16string text;
    return text;
}

class FontComboTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The sources must be set before the list is built from them, and the list must exist
        // before the combo is told to fill itself further down.
        iw::SetFontNameSources(ComboTestFonts, nullptr);
        iw::BuildFontNameList(nullptr);
        iw::SetFontSampleSource([] { return ComboSampleText(); });
        ComboSampleText().clear();
        iw::SetPrefByName("ShowFontPreview", "Yes");
        // The window classes have to be registered before plat::create asks for kFontComboClass.
        iw::InstallColorControls();  // as the program's start-up does
        iw::RegisterStartUpControlClasses();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 120};
        t.title = "Fonts";
        // The dialog is the combo's parent, so its procedure sees what the combo passes up. A
        // command carries the control id in the low word of wparam and the notification code in
        // the high word; both are kept for the tests to compare.
        dlg = plat::createDialog(
            t, frame,
            [this](plat::Event& e) -> intptr_t {
                if (e.kind == Ev::Command)
                    commands.push_back({plat::loWord(e.wparam), plat::hiWord(e.wparam), e.lparam});
                if (e.kind == Ev::KeyDown)
                    keys.push_back(uint32_t(e.wparam));
                return e.kind == Ev::InitDialog ? 1 : 0;
            },
            0);
        // A fixed place far from the right screen edge leaves room for the preview on the right;
        // the preview test later moves the dialog to take that room away.
        plat::setPos(dlg, 0, {100, 100, 500, 400}, plat::SWP_NOZORDER);
        plat::CreateSpec spec;
        spec.cls = iw::kFontComboClass;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = dlg;
        spec.rect = {10, 10, 160, 30};
        spec.id = 77;
        combo = plat::create(spec);
        plat::send(combo, Ev::User, iw::kMsgFillFontList, 0, 0);
    }
    // Destroying the dialog takes its child combos with it, so no combo is left when the control
    // classes are unregistered. The preview window is shared between combos and needs its own
    // call. The customising flag, the sources and the name list are global and would otherwise
    // reach the next test.
    void TearDown() override {
        iw::SetToolbarCustomizing(false);
        iw::SetFontSampleSource(nullptr);
        iw::SetFontNameSources(nullptr, nullptr);
        iw::ReleaseSharedFontNameList();
        plat::destroy(dlg);
        iw::DestroyFontPreviewWindow();
        iw::UnregisterStartUpControlClasses();
        FrameworkTest::TearDown();
    }
    // The cast is unchecked: it relies on the window having been created with the font combo
    // class.
    iw::CFontCombo* Combo() { return static_cast<iw::CFontCombo*>(iw::CustomControl::FromWindow(combo)); }
    // Imitates a notification from the inner combo box to the outer control: the inner id and the
    // code packed in wparam, the inner window in lparam.
    void ComboNote(uint16_t code) {
        plat::send(combo, Ev::Command, iw::kFontComboBoxId, plat::makeWparam(iw::kFontComboBoxId, code),
                   intptr_t(Combo()->GetComboBox()));
    }
    // CB_SETCURSEL changes the selection without a CBN_SELCHANGE of its own, so the notification
    // is sent by hand as if the user had chosen the entry.
    void Select(int32_t index) {
        plat::send(combo, Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        ComboNote(plat::CBN_SELCHANGE);
    }
    bool PreviewShown() { return iw::FontPreviewWindow() && plat::isVisible(iw::FontPreviewWindow()); }
    std::string PreviewText() { return plat::text(plat::dlgItem(iw::FontPreviewWindow(), iw::kFontPreviewText)); }

    struct Note {
        uint32_t id, code;
        intptr_t lparam;
    };
    plat::WindowId dlg = 0, combo = 0;
    std::vector<Note> commands;
    std::vector<uint32_t> keys;
};

TEST_F(FontComboTest, TheListHoldsTheFontNamesSortedAndPlaceholders) {
    ASSERT_NE(Combo(), nullptr);
    ASSERT_NE(iw::FontPreviewWindow(), 0u) << "made with the first combo";
    EXPECT_EQ(plat::send(combo, Ev::Control, plat::CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Combo()->GetItemText(0), "Alpha Serif");
    EXPECT_EQ(Combo()->GetItemText(-1), "(none)") << "nothing selected";
    EXPECT_EQ(Combo()->GetItemFlags(-1), iw::kFontEntryPlaceholder);
    // The result 0 is the index of the new entry. It goes in front of the sorted names, so Alpha
    // Serif moves from 0 to 1, and the flags below show the placeholder at 0 and an ordinary font
    // at 1.
    EXPECT_EQ(plat::send(combo, Ev::User, iw::kMsgInsertPlaceholder, 0, reinterpret_cast<intptr_t>("Other…")), 0);
    EXPECT_EQ(Combo()->GetItemFlags(0), iw::kFontEntryPlaceholder);
    EXPECT_EQ(Combo()->GetItemFlags(1), 0u);
    EXPECT_TRUE(plat::isEnabled(Combo()->GetComboBox()));
    // Code 0 means disable. The message goes to the outer control, which has to pass the state on
    // to its inner combo box.
    plat::send(combo, Ev::Enable, 0, 0, 0);
    EXPECT_FALSE(plat::isEnabled(Combo()->GetComboBox()));
}

// Two names instead of three, so that the entry count alone tells a refilled combo from a stale
// one.
std::vector<std::string> RefreshedTestFonts() { return {"Delta Script", "Alpha Serif"}; }

// The fonts panel's refresh after the font-name list was rebuilt (a new
// printer): every open font combo box shows the new list, and a combo
// destroyed before is no longer visited.
TEST_F(FontComboTest, TheFontsPanelRefreshRefillsEveryOpenFontList) {
    plat::CreateSpec spec;
    spec.cls = iw::kFontComboClass;
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dlg;
    spec.rect = {10, 40, 160, 60};
    spec.id = 78;
    plat::WindowId second = plat::create(spec);
    ASSERT_NE(second, 0u);
    plat::WindowId gone = plat::create(spec);
    plat::destroy(gone);
    auto* other = static_cast<iw::CFontCombo*>(iw::CustomControl::FromWindow(second));
    ASSERT_NE(other, nullptr);
    iw::SetFontNameSources(RefreshedTestFonts, nullptr);
    // The old shared list is released before building, so that the names come from the sources
    // just set.
    iw::ReleaseSharedFontNameList();
    iw::BuildFontNameList(nullptr);
    // Each combo holds its own copy of the entries: rebuilding the shared list leaves the old
    // three in place until the refresh.
    EXPECT_EQ(plat::send(combo, Ev::Control, plat::CB_GETCOUNT, 0, 0), 3) << "not refilled yet";
    iw::RefreshFontMgrLists();
    for (iw::CFontCombo* c : {Combo(), other}) {
        EXPECT_EQ(plat::send(c->GetHWND(), Ev::Control, plat::CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(c->GetItemText(0), "Alpha Serif");
        EXPECT_EQ(c->GetItemText(1), "Delta Script");
    }
    plat::destroy(second);
}

TEST_F(FontComboTest, ThePreviewOpensBesideTheListAndFollowsTheHighlight) {
    // Index 1 of the sorted list is Beta Sans, the name expected in the preview below.
    Select(1);
    ComboNote(plat::CBN_DROPDOWN);
    ASSERT_TRUE(PreviewShown());
    plat::Rect c = plat::windowRect(Combo()->GetComboBox()), p = plat::windowRect(iw::FontPreviewWindow());
    EXPECT_EQ(p.left, c.right);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(PreviewText(), "Beta Sans") << "no selected text: the font name";
    // A placeholder hides the preview when highlighted.
    plat::send(combo, Ev::User, iw::kMsgInsertPlaceholder, 0, reinterpret_cast<intptr_t>("Other…"));
    // The placeholder now holds index 0 and the fonts have moved up by one: Alpha Serif 1, Beta
    // Sans 2, Gamma Mono 3.
    Combo()->UpdateFontPreview();
    Select(0);
    EXPECT_FALSE(PreviewShown());
    // Highlighting a font while the list is open draws it selected, which
    // brings the preview back.
    plat::send(combo, Ev::Control, plat::CB_SETCURSEL, 3, 0);
    // The bitmap is declared before its device context, so it is destroyed after it and outlives
    // all drawing.
    plat::Bitmap target = plat::Bitmap::create(150, 16, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(target);
    plat::DrawItemStruct item;
    item.ctlType = plat::ODT_COMBOBOX;
    item.ctlId = iw::kFontComboBoxId;
    // Item 3 is Gamma Mono, counting the placeholder at 0. It matches the current selection set
    // above.
    item.itemId = 3;
    item.itemAction = plat::ODA_SELECT;
    item.itemState = plat::ODS_SELECTED;
    item.item = Combo()->GetComboBox();
    item.dc = dc.get();
    item.rect = {0, 0, 150, 16};
    // An owner-drawn combo box asks its parent to paint, so the request goes to the outer control;
    // 1 says that it was handled.
    EXPECT_EQ(plat::send(combo, Ev::DrawItem, iw::kFontComboBoxId, iw::kFontComboBoxId, reinterpret_cast<intptr_t>(&item)), 1);
    EXPECT_TRUE(PreviewShown());
    EXPECT_EQ(PreviewText(), "Gamma Mono");
    // The entry is drawn in the highlight colours, its text 16 pixels in.
    EXPECT_EQ(dc->getPixel({2, 8}), plat::sysColor(plat::COLOR_HIGHLIGHT));
    ComboNote(plat::CBN_CLOSEUP);
    EXPECT_FALSE(PreviewShown());
    // Near the right edge of the screen it opens on the left.
    int32_t screen = plat::screenSize().cx;
    // With only 200 pixels between the dialog's left edge and the screen's right edge, the preview
    // has no room right of the combo. Both rectangles are read again because the move changed
    // them.
    plat::setPos(dlg, 0, {screen - 200, 100, screen, 400}, plat::SWP_NOZORDER);
    ComboNote(plat::CBN_DROPDOWN);
    c = plat::windowRect(Combo()->GetComboBox());
    p = plat::windowRect(iw::FontPreviewWindow());
    EXPECT_EQ(p.right, c.left);
    // With "ShowFontPreview" off nothing shows.
    ComboNote(plat::CBN_CLOSEUP);
    iw::SetPrefByName("ShowFontPreview", "No");
    ComboNote(plat::CBN_DROPDOWN);
    EXPECT_FALSE(PreviewShown());
}

TEST_F(FontComboTest, TheSampleComesFromTheSelectedText) {
    struct Case {
        std::u16string chars;
        const char* sample;
    };
    // Blank text, or nothing before the first return, falls back to the font name; a return ends
    // the sample, so "one\rtwo" gives "one". A soft hyphen or 0x1F inside the text is dropped, but
    // at the end it stays as a visible hyphen: "x\x1Fy\x1F" becomes "xy-".
    const Case cases[] = {
        {u"\t", "Font"},       {u"  \r\n", "Font"},        {u"Ab\u00ADc", "Abc"},      {u"ab\u00AD", "ab\xAD"},
        {u"a\tb", "a b"},      {u"one\rtwo", "one"},        {u"\rx", "Font"},          {u"", "Font"},
        {u"x\x1Fy\x1F", "xy-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iw::FontPreviewSample(c.chars, "Font"), c.sample);
    // Through the combo: a single selected tab samples the font name;
    // longer selections give at most ten characters.
    Select(0);
    ComboNote(plat::CBN_DROPDOWN);
    ComboSampleText() = u"\t";
    // Changing the text alone does not touch the preview; the update fetches it again from the
    // sample source.
    Combo()->UpdateFontPreview();
    EXPECT_EQ(PreviewText(), "Alpha Serif");
    ComboSampleText() = u"Hamburgefonstiv";
    // The text has 15 characters; the first ten, up to the "o", remain.
    Combo()->UpdateFontPreview();
    EXPECT_EQ(PreviewText(), "Hamburgefo");
}

TEST_F(FontComboTest, AChoiceIsNotifiedAndACustomisedToolbarTakesTheKeys) {
    Select(1);
    // Drops whatever the selection itself sent, so that the count of one below belongs to
    // CBN_SELENDOK.
    commands.clear();
    ComboNote(plat::CBN_SELENDOK);
    ASSERT_EQ(commands.size(), 1u);
    // The parent sees the outer control's id, 77, and not the inner kFontComboBoxId, while lparam
    // still names the inner combo box.
    EXPECT_EQ(commands[0].id, 77u);
    EXPECT_EQ(commands[0].code, iw::kNotifyFontChosen);
    EXPECT_EQ(commands[0].lparam, intptr_t(Combo()->GetComboBox()));
    // A key in the combo goes to the combo unless the toolbar is customised.
    plat::WindowId inner = Combo()->GetComboBox();
    Deliver(inner, Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 1);
    EXPECT_TRUE(keys.empty());
    iw::SetToolbarCustomizing(true);
    // Read after the first key, which may itself have moved the selection; the second key must
    // leave it as it is now.
    int32_t before = int32_t(plat::send(combo, Ev::Control, plat::CB_GETCURSEL, 0, 0));
    Deliver(inner, Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 1);
    EXPECT_EQ(keys, (std::vector<uint32_t>{plat::VK_DOWN})) << "the key went to the combo's parent";
    EXPECT_EQ(plat::send(combo, Ev::Control, plat::CB_GETCURSEL, 0, 0), before);
}

}  // namespace
}  // namespace fwtest
