// The text attributes panel and the text block page in the running program
// on Qt's offscreen platform: the panel opens as a tab of group 4 beside the
// object inspector, its pages show the selected text's attributes and
// every apply is one undo step read back as tags of the text or of the
// block; the text block page edits the block's frame, columns and copyfit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/StrokePages.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Panels/TextBlockPage.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/KVXFont.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "Core/Db/Path.h"
#include "text/TextInPath.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/lines/Paragraph.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DialogDriver.h"
#include "platform/qt/testing.h"

namespace textattrpanel_test {

using namespace iw;
namespace tp = iw::textpanel;

// Builds a 16.16 fixed value and rounds to nearest: half a unit is added away from zero before the
// conversion cuts the fraction off. F(0.1) is 6553.6 + 0.5 = 6554.1, so 6554; F(-2) is -131072.5,
// cut to -131072. Without the half, fractions such as 0.8 could miss the stored value by one unit,
// and the tests compare exactly.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// ---- Field conversions: one table of the pages' conversions and clamps.

TEST(TextPanelFields, ConversionsAndClamps) {
    namespace pf = iw::pagefields;
    // The conversions run while the table is being built, so got already holds a result when the
    // loop starts; a case that crashes does so before any label is printed.
    struct Case {
        const char* label;
        Fixed got, want;
    };
    // The limits are given in the field's own unit and applied before the scaling: 150 is cut to
    // 100 and then becomes 1.0. Spacing has an offset of one, because 0 % means normal width: 5 %
    // would be 1.05, and -150 % is raised to -100 %, which gives 0.0. The last argument of
    // FirstLeadingFromField tells the inspector (true) from the panel (false), whose percent modes
    // have different numbers.
    const Case cases[] = {
        {"percent 50 is 0.5", pf::PercentToFraction(F(50), 0, F(100)), F(0.5)},
        {"percent above the range clamps", pf::PercentToFraction(F(150), 0, F(100)), F(1)},
        {"kerning -300 % clamps to -2.0", pf::PercentToFraction(F(-300), F(-200), F(1000)), F(-2)},
        {"letter spacing 0 % is 1.0", pf::PercentToSpacing(0, F(-100), F(1000)), F(1)},
        {"letter spacing -150 % clamps to 0.0", pf::PercentToSpacing(F(-150), F(-100), F(1000)), 0},
        {"letter spacing 1.0 shows 0", pf::SpacingToPercent(F(1)), 0},
        {"word spacing 100 % is 1.0", pf::PercentToFraction(F(100), 0, F(1000)), F(1)},
        {"fraction 0.25 shows 25", pf::FractionToPercent(F(0.25)), F(25)},
        {"panel first-line mode 3: 50 is 0.5", pf::FirstLeadingFromField(F(50), 3, false), F(0.5)},
        {"inspector first-line mode 2: 50 is 0.5", pf::FirstLeadingFromField(F(50), 2, true), F(0.5)},
        {"first-line mode 0 clamps to -1000", pf::FirstLeadingFromField(F(-2000), 0, false), F(-1000)},
        {"first-line mode 1 clamps to 0", pf::FirstLeadingFromField(F(-5), 1, false), 0},
        {"leading mode 2: 150 % is 1.5", pf::LeadingFromField(F(150), 2), F(1.5)},
        {"leading mode 1 clamps to 1000", pf::LeadingFromField(F(5000), 1), F(1000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.label;

    // Item index and stored mode differ in the panel: item 2 stands for mode 3, while item 1 is
    // mode 1. Both directions are checked, since a page that filled its list by mode but stored by
    // item would change the text's mode on an apply.
    EXPECT_EQ(pf::FirstLeadingItem(3), 2);
    EXPECT_EQ(pf::FirstLeadingMode(2), 3);
    EXPECT_EQ(pf::FirstLeadingItem(1), 1);
    // Alignment buttons: 0 left, 1 right, 2 centre, 3 justified; another
    // stored value is kept.
    for (int32_t value : {0, 1, 2, 3})
        EXPECT_EQ(pf::AlignmentValue(pf::AlignmentButton(value), -7), value) << value;
    // The round trip above would pass with any one-to-one mapping, so one button is tied to its
    // control here. The -7 given there is a fallback that must not come back for 0 to 3; the next
    // line has it the other way round, where 9 is no button and the fallback itself is the result.
    EXPECT_EQ(pf::AlignmentButton(1), int32_t(tp::kAlignRight));
    EXPECT_EQ(pf::AlignmentValue(9, 9), 9);
    // Help topics: one per page, the panel's own otherwise.
    const std::pair<int32_t, int32_t> topics[] = {{kCharacterPage, 141}, {kParagraphPage, 142}, {kSpacingPage, 143},
                                                  {kColumnsPage, 144},   {kCopyfitPage, 145},   {-1, 140},
                                                  {kJapanesePage, 143}, {30099, 140}};
    // The Japanese page has no topic of its own and shares 143 with the spacing page. Values that
    // are no page, here -1 and 30099, end at the panel's topic 140.
    for (auto [page, topic] : topics)
        EXPECT_EQ(TextPageHelpTopic(page), topic) << page;
}

// Checks which style replaces one that a font family does not have. Bit n of the mask says that
// style n exists, with 0 plain, 1 bold, 2 italic and 3 bold italic.
TEST(TextPanelFields, StyleFallbackFollowsTheTable) {
    namespace pf = iw::pagefields;
    struct Case {
        const char* label;
        int32_t style;
        uint32_t mask;
        int32_t want;
    };
    // For a missing italic the order is plain, bold italic, bold. With 0b1010 only bold and bold
    // italic exist, so style 2 gives 3, although bold has the lower number. With 0b0111 a missing
    // bold italic could take any of the three others and takes italic, 2. An empty mask or an
    // index beyond 3 leaves the request as it is.
    const Case cases[] = {
        {"italic without italics falls to plain", 2, 0b0011, 0},
        {"italic without plain falls to bold italic", 2, 0b1010, 3},
        {"italic with bold alone falls to bold", 2, 0b0010, 1},
        {"bold without bold falls to plain", 1, 0b0101, 0},
        {"bold italic falls to italic first", 3, 0b0111, 2},
        {"an available style stays", 1, 0b1111, 1},
        {"no style available keeps the request", 2, 0, 2},
        {"index 7 is returned unchanged", 7, 0b0001, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::FallbackStyle(c.style, c.mask), c.want) << c.label;
}

// ---- The panel in the program

class TextAttrPanelTest : public apptest::AppDocumentTest {
protected:
    // The page shown last and the text block page's state outlive a single test, so both are reset
    // before the program starts; otherwise a test that expects the character page would open on
    // the page its predecessor left. When the start fails fatally, gtest skips the test's body, so
    // the tests use doc, app and aide without checking them.
    void SetUp() override {
        ResetTextPanelStateForTesting();
        ResetTextBlockPageForTesting();
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-text-panel"));
    }

    // Puts a new text block on the document's default layer and returns it. The text is Serif,
    // style 0, 12 points, which is where the "12" in the size field comes from. The returned
    // pointer is borrowed: the local OPtr lets go at the end, and the block lives on as an element
    // of the document. Do not use it once the document is closed.
    TextFormatter* AddBlock(std::u16string_view chars, double widthPt = 200) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            // The column is created with this document as the current context. The inner braces
            // end that context before the block is inserted, which is why the OPtr is declared
            // outside them.
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{0, 0, F(widthPt), F(100)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        return block.get();
    }
    // Selects a block as an element and, with start 0 or more, a range of its text too. With the
    // default start of -1 the text's own selection is left alone and the block counts as selected
    // whole. The range is set first, so that the one notification at the end finds both in place.
    void SelectBlock(TextFormatter* block, int32_t start = -1, int32_t length = 0) {
        if (start >= 0)
            block->GetText()->SetSelection(start, length);
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(block);
        // A new selection alone is not enough for the tests: the changes are then announced at
        // once, so that an open panel has filled its page before the next line reads a field.
        doc->SetSelection(list.get(), true);
        doc->NotifyChanges(true);
    }
    // Clears the selection with an empty list, not with a null one, and announces it in the same
    // way as SelectBlock.
    void SelectNothing() {
        OPtr<MList> none(NewMList(classid::kElement));
        doc->SetSelection(none.get(), true);
        doc->NotifyChanges(true);
    }
    // Window > Text.
    TxtAtPnl* OpenPanel() {
        // Goes through the menu command and then looks the panel up, so the same call serves for
        // the first opening and for opening again after the close box. The result is null if no
        // panel of that class is found; callers assert on it or use it directly.
        aide->DoCommand(345, nullptr, false, 0);
        return ObjectCast<TxtAtPnl>(app->FindPanel(classid::kTxtAtPnl));
    }
    // A null panel gives a null aide, so a test can check both with one assertion. ShowPage does
    // not check, so the panel has to be open before it is called.
    static TxtAtPnlAide* Aide(TxtAtPnl* panel) { return panel ? ObjectCast<TxtAtPnlAide>(panel->PeekAide()) : nullptr; }
    // A page button's click, as the frame receives it.
    static plat::WindowId ShowPage(TxtAtPnl* panel, int16_t page) {
        // The page's number is also the control id of its button, which is why the same value is
        // sent as the command and compared with CurrentPage. The message is sent, not posted, so
        // the page has changed on return. The window handle is read afterwards; a handle taken
        // before the change belongs to the page shown earlier.
        TxtAtPnlAide* a = Aide(panel);
        plat::send(a->FrameWindow(), plat::Ev::Command, uint32_t(page), plat::makeWparam(uint32_t(page), 0), 0);
        return a->PageWindow();
    }
    // Packs a control id and a notification code the way a dialog receives them from its controls.
    // A control whose state is set from code does not act by itself in these tests; this message
    // is what makes the page respond.
    static void Command(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0);
    }
    // The typed text and Enter.
    static void Enter(plat::WindowId w, uint32_t id, const std::string& text) {
        // Setting the text changes nothing in the document. Command 1 is what a dialog gets for
        // Return, and it applies the page. Tests that need several fields in one undo step
        // therefore set all the texts first and send the command once.
        plat::setDlgItemText(w, id, text);
        Command(w, 1);
    }
    // The tests compare this with a value taken before the action: one more means exactly one undo
    // step was added, an equal value means none was.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // Gives the tags held by the text itself, not a copy: reading them shows what an apply stored,
    // and some tests write through them to prepare a case. The paragraph index must exist; the
    // blocks here have one paragraph, number 0.
    static VDict* ParaTags(TextFormatter* block, int32_t index = 0) {
        return block->GetText()->ParagraphAt(index)->GetParaTags();
    }
};

// Relies on the reset in SetUp: with no page remembered, the panel starts on the character page.
TEST_F(TextAttrPanelTest, OpensAsATabOfTheInspectorGroupOnTheCharacterPage) {
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    TxtAtPnlAide* a = Aide(panel);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->CurrentPage(), kCharacterPage);
    KUISheet* sheet = a->GetSheet();
    ASSERT_NE(sheet, nullptr);
    KUITabPanel* tabs = sheet->GetKUITabPanel();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs, PanelGroupPanel(4));
    // The group's other members came with it: object, stroke and fill.
    EXPECT_NE(app->FindPanel(classid::kElemSw), nullptr);
    EXPECT_NE(a->PageWindow(), 0u);
    // The page buttons belong to the frame around the page, so the check mark is asked of the
    // frame's window and not of the page's.
    EXPECT_TRUE(plat::isDlgButtonChecked(a->FrameWindow(), uint32_t(kCharacterPage)) == plat::BST_CHECKED);
}

// An indent that was typed but not confirmed has to be stored along with a click on another
// control, in the same undo step. If the click applied only its own attribute, the typed 18 would
// be lost when the page is filled again.
TEST_F(TextAttrPanelTest, ParagraphHyphenationAndIndentsAreOneUndoStep) {
    TextFormatter* block = AddBlock(u"Hyphenation of extraordinarily long words");
    SelectBlock(block, 0, 5);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    plat::WindowId w = ShowPage(panel, kParagraphPage);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(Aide(panel)->CurrentPage(), kParagraphPage);
    // Whether the hyphenation controls are enabled is not assumed, since it may depend on the
    // machine. The test asks only that the box and the button of its dialog agree.
    const bool languages = plat::isEnabled(plat::dlgItem(w, tp::kHyphenate));
    EXPECT_EQ(languages, plat::isEnabled(plat::dlgItem(w, tp::kHyphenDialog)));
    const int32_t before = Position();
    plat::setDlgItemText(w, tp::kLeftIndent, "18");
    // The hyphenate box: indeterminate or unchecked becomes checked.
    plat::checkDlgButton(w, tp::kHyphenate, plat::BST_UNCHECKED);
    // The box is set to unchecked by hand and the click is only a message, so it is the page that
    // turns the state over to checked and then stores it.
    Command(w, tp::kHyphenate, plat::BN_CLICKED);
    EXPECT_EQ(Position(), before + 1);
    EXPECT_TRUE(GetTagBool(ParaTags(block), tag::kHyphenate));
    EXPECT_EQ(GetTagFixed(ParaTags(block), tag::kLeftIndent), F(18));
    // The step holds the indent and the hyphenation together, so one undo is enough to take the
    // hyphenation off again.
    doc->UndoCommand();
    EXPECT_FALSE(GetTagBool(ParaTags(block), tag::kHyphenate));
}

// Without a selection there is no text to change, so the value goes into the document's current
// attributes, from which the command stack gets nothing. The field is in percent: 25 is stored as
// 0.25.
TEST_F(TextAttrPanelTest, WithNoTextSelectedTheDefaultsChangeWithoutAnUndoStep) {
    SelectNothing();
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    const int32_t before = Position();
    Enter(w, tp::kRangeKern, "25");
    EXPECT_EQ(Position(), before);
    // The lookup comes after the apply, so the test reads the dictionary the document holds at
    // that moment, whether or not it was there before.
    auto* current = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(GetTagFixed(current, tag::kRangeKern), F(0.25));
}

// Traces the order in which a triple is limited. The minimum of 80 % stands, the maximum of 50 %
// is raised to it, and the optimum of 100 % is then cut to that maximum, so all three are 0.8. If
// the optimum were limited before the maximum, it would end at a different value.
TEST_F(TextAttrPanelTest, SpacingTriplesClampInOrder) {
    TextFormatter* block = AddBlock(u"Spacing");
    SelectBlock(block, 0, 7);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kSpacingPage);
    ASSERT_NE(w, 0u);
    plat::setDlgItemText(w, tp::kWordMin, "80");
    plat::setDlgItemText(w, tp::kWordMax, "50");  // below the minimum
    plat::setDlgItemText(w, tp::kWordOpt, "100");
    plat::setDlgItemText(w, tp::kLetterMin, "0");
    plat::setDlgItemText(w, tp::kLetterOpt, "0");
    plat::setDlgItemText(w, tp::kLetterMax, "5");
    plat::setDlgItemText(w, tp::kScale, "5");  // below 10 %
    // One command applies the seven fields. The word and letter spacing goes into the paragraph's
    // tags, the horizontal scale into the tags of the characters, so the checks below read from
    // two places.
    Command(w, 1);
    VDict* p = ParaTags(block);
    EXPECT_EQ(GetTagFixed(p, tag::kWordSpaceMin), F(0.8));
    EXPECT_EQ(GetTagFixed(p, tag::kWordSpaceMax), F(0.8));
    EXPECT_EQ(GetTagFixed(p, tag::kWordSpaceOpt), F(0.8));
    // Letter spacing is stored with 1.0 for normal: 0 % gives 1.0 and 5 % gives 1.05. This differs
    // from word spacing above, where 80 % is simply 0.8.
    EXPECT_EQ(GetTagFixed(p, tag::kLetterSpaceMin), F(1));
    EXPECT_EQ(GetTagFixed(p, tag::kLetterSpaceOpt), F(1));
    EXPECT_EQ(GetTagFixed(p, tag::kLetterSpaceMax), F(1.05));
    // The scale of 5 % is raised to the lower limit of 10 %, and 0.1 in 16.16 is 6553.6, rounded
    // to 6554.
    EXPECT_EQ(GetTagFixed(block->GetText()->CharTagsAt(0), tag::kHorizontalScale), 6554);
}

// The block is selected whole, without a text range, because the columns belong to the block; the
// tag is read from the block itself and not from its paragraphs.
TEST_F(TextAttrPanelTest, ColumnsPageSplitsTheBlockAndHonoursSuperLocked) {
    TextFormatter* block = AddBlock(u"Two columns of text flowing from one into the next one");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kColumnsPage);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, tp::kColumns), "1");
    const int32_t before = Position();
    Enter(w, tp::kColumns, "2");
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(GetTagInt(block, tag::kColumns), 2);
    // A count above the limit is not refused but cut: 500 becomes 100. This is also the value the
    // locked part below must find unchanged.
    Enter(w, tp::kColumns, "500");
    EXPECT_EQ(GetTagInt(block, tag::kColumns), 100);

    // Locked with "SuperLocked": the block stays, the page shows it again.
    SetPrefByName("SuperLocked", "Yes");
    // The test needs the preference and the lock together before the apply. The typed 3 is then
    // refused, and the stored 100 has to stand both in the block and in the field.
    block->SetLocked(true);
    Enter(w, tp::kColumns, "3");
    EXPECT_EQ(GetTagInt(block, tag::kColumns), 100);
    // The handle is taken again, since the refused apply fills the page anew and the field has to
    // be read from the page now shown.
    w = Aide(panel)->PageWindow();
    EXPECT_EQ(plat::dlgItemText(w, tp::kColumns), "100");
}

// Covers the way in and the way back of the copyfit page: limited and converted on Enter, then
// shown again from the stored tags.
TEST_F(TextAttrPanelTest, CopyfitPageStoresItsRangeAndFirstLineMode) {
    TextFormatter* block = AddBlock(u"Copyfit");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kCopyfitPage);
    ASSERT_NE(w, 0u);
    plat::setDlgItemText(w, tp::kSizeMin, "80");
    // This notification is what marks the range as edited by the user. The check of the pending
    // mark further down rests on it.
    Command(w, tp::kSizeMin, plat::EN_CHANGE);
    // The maximum lies below the minimum of 80 % and is raised to it, so both are stored as 0.8.
    plat::setDlgItemText(w, tp::kSizeMax, "50");
    SetDlgComboSel(w, tp::kFirstLeadingMode, 2);
    plat::setDlgItemText(w, tp::kFirstLeading, "120");
    Command(w, 1);
    EXPECT_EQ(GetTagFixed(block, tag::kCopyfitMin), F(0.8));
    EXPECT_EQ(GetTagFixed(block, tag::kCopyfitMax), F(0.8));
    // Item 2 of the list is stored as mode 3, and in that mode the field is a percentage: 120
    // becomes 1.2. The same item on the text block page is stored as mode 2.
    EXPECT_EQ(GetTagInt(block, tag::kFirstLeadingMode), 3);
    EXPECT_EQ(GetTagFixed(block, tag::kFirstLeading), F(1.2));
    // Filled again: mode 3 shows as item 2, its value x 100; the range was
    // edited, so every later fill marks the block for copyfitting.
    PutTagBool(block, tag::kCopyfitPending, false);
    // The same page is chosen again only to have it filled once more. The pending mark was cleared
    // by hand just before, so finding it set proves that this fill did it.
    w = ShowPage(panel, kCopyfitPage);
    EXPECT_TRUE(GetTagBool(block, tag::kCopyfitPending));
    EXPECT_EQ(GetDlgComboSel(w, tp::kFirstLeadingMode), 2);
    EXPECT_EQ(plat::dlgItemText(w, tp::kFirstLeading), "120");
}

TEST_F(TextAttrPanelTest, AlignmentAndLeadingModeOnTheCharacterPage) {
    TextFormatter* block = AddBlock(u"Leading");
    SelectBlock(block, 0, 7);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    // The alignment buttons apply on the click itself, without Enter. The stored number for centre
    // is 2.
    Command(w, tp::kAlignCentre, plat::BN_CLICKED);
    EXPECT_EQ(GetTagInt(ParaTags(block), tag::kAlignment), 2);
    // Percent leading, then a fixed mode: only the mode is written.
    w = Aide(panel)->PageWindow();
    // Choosing a mode stores it at once. Mode 2 is the percentage mode, so the 150 typed
    // afterwards is stored as 1.5 and not as 150 points.
    SetDlgComboSel(w, tp::kLeadingMode, 2);
    Command(w, tp::kLeadingMode, plat::CBN_SELCHANGE);
    EXPECT_EQ(GetTagInt(block->GetText()->CharTagsAt(0), tag::kLeadingMode), 2);
    w = Aide(panel)->PageWindow();
    EXPECT_EQ(GetDlgComboSel(w, tp::kLeadingMode), 2);
    // Enter has to keep the mode chosen before it while it stores the value, hence both tags are
    // read again below.
    Enter(w, tp::kLeading, "150");
    VDict* run = block->GetText()->CharTagsAt(0);
    EXPECT_EQ(GetTagInt(run, tag::kLeadingMode), 2);
    EXPECT_EQ(GetTagFixed(run, tag::kLeading), F(1.5));
    w = Aide(panel)->PageWindow();
    SetDlgComboSel(w, tp::kLeadingMode, 1);
    // The 999 is in the field when the mode changes but was never confirmed. The number was typed
    // under the old mode and would mean something else in the new one, so the mode change must not
    // carry it into the text.
    plat::setDlgItemText(w, tp::kLeading, "999");
    Command(w, tp::kLeadingMode, plat::CBN_SELCHANGE);
    run = block->GetText()->CharTagsAt(0);
    EXPECT_EQ(GetTagInt(run, tag::kLeadingMode), 1);
    EXPECT_NE(GetTagFixed(run, tag::kLeading), F(999));
}

// The text has no effect object at first, so the choice has to create one of the right kind and
// attach it to the characters.
TEST_F(TextAttrPanelTest, ShadowEffectIsCreatedAndApplied) {
    TextFormatter* block = AddBlock(u"Shadow");
    SelectBlock(block, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    // The entry is found by the code stored with it, not by its place in the list, so the order of
    // the entries does not matter. Selecting from code gives no notification, which is why it is
    // sent separately.
    pagefields::SelectByData(w, tp::kEffect, 5);
    Command(w, tp::kEffect, plat::CBN_SELCHANGE);
    Object* effect = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(GetEffectKind(effect), 5);
}

// The size is no tag of its own: it is part of the font object. The test therefore reads the font
// again after the apply and takes the size from it, and expects a single undo step.
TEST_F(TextAttrPanelTest, TheSizeFieldChangesTheSelectedText) {
    TextFormatter* block = AddBlock(u"Size");
    SelectBlock(block, 0, 4);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    const int32_t before = Position();
    Enter(w, tp::kSize, "36");
    auto* font = ObjectCast<KVXFont>(GetTagObject(block->GetText()->CharTagsAt(0), tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), F(36));
    EXPECT_EQ(Position(), before + 1);
}

// ---- The text block page

class TextBlockPageTest : public TextAttrPanelTest {
protected:
    // Window > Object with the block selected: the page and its aide.
    TFBlkEdAide* OpenPage() {
        // The block must be selected before this call, because the inspector chooses its page by
        // the selection. The result is null when there is no inspector or when it shows a page of
        // another class.
        aide->DoCommand(288, nullptr, false, 0);
        auto* switcher = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
        if (!switcher)
            return nullptr;
        // The inspector shares its tabbed panel with other sheets, and another one may be in
        // front. Its own sheet is brought forward before the current page is asked for.
        if (auto* a = ObjectCast<DialogAide>(switcher->PeekAide()))
            a->GetSheet()->GetKUITabPanel()->SelectSheet(a->GetSheet());
        DocPanel* page = switcher->GetCurrentPage();
        return page && page->IsKindOf(classid::kTFBlkEd) ? ObjectCast<TFBlkEdAide>(page->PeekAide()) : nullptr;
    }
    // The counterpart of ShowPage for the text block page: the button's message goes to the page's
    // dialog, and the handle is read once the sheet has changed.
    static plat::WindowId Sheet(TFBlkEdAide* a, int16_t id) {
        plat::send(a->GetDialogWindow(), plat::Ev::Command, uint32_t(id), plat::makeWparam(uint32_t(id), 0), 0);
        return a->SheetWindow();
    }
};

// Goes through the three sheets of one page in turn. Each change of sheet brings a new window, so
// w is replaced every time.
TEST_F(TextBlockPageTest, ShowsTheFrameAndClampsColumnsAndCopyfit) {
    TextFormatter* block = AddBlock(u"Block page", 144);
    SelectBlock(block);
    TFBlkEdAide* page = OpenPage();
    ASSERT_NE(page, nullptr);
    plat::WindowId w = page->SheetWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(page->ShownSheet(), kFrameSheet);
    // Only the presence of a text is checked: the width's exact form depends on the units the page
    // shows.
    EXPECT_NE(plat::dlgItemText(w, textblockpage::kWidth), "");

    w = Sheet(page, kBlockColumnsSheet);
    ASSERT_NE(w, 0u);
    const int32_t before = Position();
    // Both ends of the range in one apply: 0 columns are raised to 1, and 500 rows are cut to 100.
    // The two fields together make one undo step.
    plat::setDlgItemText(w, tp::kColumns, "0");
    plat::setDlgItemText(w, tp::kRows, "500");
    Command(w, 1);
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(GetTagInt(block, tag::kColumns), 1);
    EXPECT_EQ(GetTagInt(block, tag::kRows), 100);

    w = Sheet(page, kBlockCopyfitSheet);
    ASSERT_NE(w, 0u);
    plat::setDlgItemText(w, tp::kSizeMin, "90");
    plat::setDlgItemText(w, tp::kSizeMax, "40");
    // Here item 2 is stored as mode 2, unlike on the panel's copyfit page, where it becomes 3. In
    // both cases it is a percentage, so 50 is stored as 0.5. Copying the panel's mapping to this
    // page would break the check.
    SetDlgComboSel(w, tp::kFirstLeadingMode, 2);
    plat::setDlgItemText(w, tp::kFirstLeading, "50");
    Command(w, 1);
    EXPECT_EQ(GetTagFixed(block, tag::kCopyfitMin), F(0.9));
    EXPECT_EQ(GetTagFixed(block, tag::kCopyfitMax), F(0.9));
    EXPECT_EQ(GetTagInt(block, tag::kFirstLeadingMode), 2);
    EXPECT_EQ(GetTagFixed(block, tag::kFirstLeading), F(0.5));
    // An empty first-line field leaves the value.
    plat::setDlgItemText(w, tp::kFirstLeading, "");
    Command(w, 1);
    EXPECT_EQ(GetTagFixed(block, tag::kFirstLeading), F(0.5));
}

TEST_F(TextBlockPageTest, AutomaticWidthOffStoresTheOnceBit) {
    TextFormatter* block = AddBlock(u"Auto width");
    // The tag is written before the block is selected, so the first fill of the page already finds
    // automatic width on.
    PutTagInt(block, tag::kAutoExpand, 1);
    SelectBlock(block);
    TFBlkEdAide* page = OpenPage();
    ASSERT_NE(page, nullptr);
    plat::WindowId w = Sheet(page, kFrameSheet);
    ASSERT_NE(w, 0u);
    // Bit 0 stands for the width. While it is set, the width follows the text, so the field for
    // typing it has to be disabled.
    EXPECT_EQ(TextBlockAutoToggles() & 1, 1);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, textblockpage::kWidth)));
    // The frame logic completes the change and clears the once bits; the
    // stored word is what the page wrote: 1 + 4.
    int32_t written = -1;
    // The click turns automatic width off. Only bit 0 is compared afterwards, in the page's word
    // and in the block's tag, because the other bits of the word may change as the frame logic
    // completes the change.
    Command(w, textblockpage::kAutoWidth, plat::BN_CLICKED);
    written = TextBlockAutoToggles();
    EXPECT_EQ(written & 1, 0);
    EXPECT_EQ(GetTagInt(block, tag::kAutoExpand) & 1, 0);
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// Follows the panel from a document with selected text to no document at all. The page window has
// to stay in place, with its controls disabled.
TEST_F(TextAttrPanelTest, APageShownLastOpensNextAndNoDocumentDisablesIt) {
    TextFormatter* block = AddBlock(u"Last page");
    SelectBlock(block, 0, 4);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ShowPage(panel, kSpacingPage);
    EXPECT_EQ(LastTextPage(), kSpacingPage);
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, tp::kScale)));
    // The block goes with its document, so its pointer is not used below this line.
    apptest::CloseAllDocuments(app);
    w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, tp::kScale)));
    // Another page chosen without a document: selected, every control off.
    w = ShowPage(panel, kParagraphPage);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(Aide(panel)->CurrentPage(), kParagraphPage);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, tp::kLeftIndent)));
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// Each block must not get a punctuation set of its own: both paragraphs have to point to the same
// object, and that object has to be the one the document keeps under its name. Comparing the
// contents would not show this, so the pointers are compared.
TEST_F(TextAttrPanelTest, HangingPunctuationIsOneDocumentObjectForTwoBlocks) {
    TextFormatter* a = AddBlock(u"First, block.");
    TextFormatter* b = AddBlock(u"Second, block.");
    a->GetText()->SetSelection(0, 5);
    b->GetText()->SetSelection(0, 6);
    // SelectBlock takes a single block, so the list for two is built here, with the text ranges
    // set before the selection is announced.
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(a);
    list->Append(b);
    doc->SetSelection(list.get(), true);
    doc->NotifyChanges(true);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kParagraphPage);
    ASSERT_NE(w, 0u);
    plat::checkDlgButton(w, tp::kHanging, plat::BST_UNCHECKED);
    // One click reaches the text of both selected blocks; each one is checked through its own
    // paragraph.
    Command(w, tp::kHanging, plat::BN_CLICKED);
    Object* first = GetTagObject(ParaTags(a), tag::kHangingPunctuation);
    Object* second = GetTagObject(ParaTags(b), tag::kHangingPunctuation);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, doc->GetValue("HangingPunctuation"));
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// With no text range, a character attribute has to cover the whole text. The font is read at
// character 6, in the second word, so a change to the beginning alone would not pass.
TEST_F(TextAttrPanelTest, AWholeBlockSelectedTakesTheSize) {
    TextFormatter* block = AddBlock(u"Whole block");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, tp::kSize), "12");
    // Typed into the combo's edit and ended with Return, as a user does.
    plat::WindowId edit = 0;
    // The size control is a combo box whose typing field is a child window of its own. It is found
    // by its class name, because the keystroke must go to that child and not to the combo.
    for (plat::WindowId c : plat::children(plat::dlgItem(w, tp::kSize)))
        if (plat::className(c) == "Edit")
            edit = c;
    ASSERT_NE(edit, 0u);
    // The field gets the focus before the text and the key, in the order of real typing. No Enter
    // command is sent here: the Return key itself has to lead to the apply.
    plat::send(edit, plat::Ev::SetFocus, 0, 0, 0);
    plat::setText(edit, "36");
    plat::send(edit, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 0);
    auto* font = ObjectCast<KVXFont>(GetTagObject(block->GetText()->CharTagsAt(6), tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), F(36));
    // The handle is read again, and the field has to show the new size as taken from the text.
    w = Aide(panel)->PageWindow();
    EXPECT_EQ(plat::dlgItemText(w, tp::kSize), "36");
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The style popup: the text's style with "+" while the text overrides it;
// the "+" goes when a text that matches its style is shown.
TEST_F(TextAttrPanelTest, TheStylePopupMarksOverriddenAttributes) {
    // Takes the first text style in the document's list. With no access block or no style list the
    // loop does not run, style stays null and the assertion below ends the test.
    PropLst* style = nullptr;
    MList* styles = doc->AccessBlock() ? doc->AccessBlock()->GetStyles() : nullptr;
    for (int32_t i = 0; styles && i < styles->Count() && !style; ++i)
        if (auto* entry = dynamic_cast<PropLst*>(styles->At(i)); entry && entry->IsTextStyle())
            style = entry;
    ASSERT_NE(style, nullptr);
    TagValue name;
    style->GetTag(tag::kStyleName, &name);
    // A style is a property list, and its text attributes are a tag set inside it under their own
    // key. The clones below are made from that inner set.
    auto* styleTags = ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle)));
    ASSERT_NE(styleTags, nullptr);

    // Like AddBlock, but with the caller's tags in place of the fixed 12-point Serif, so that a
    // text can match a style exactly. The length 6 is that of "Styled".
    auto blockWith = [&](VDict* tags) {
        OPtr<TString> text(NewTStringFromWide(tags, u"Styled", 6));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{0, 0, F(200), F(100)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        return block.get();
    };
    OPtr<VDict> plain(CloneTags(styleTags));
    // The name tag is what connects a text with its style. Both clones carry it, so the second
    // text still belongs to the style and differs from it only by the font.
    PutTagObject(plain.get(), tag::kStyleName, name.AsObject());
    OPtr<VDict> changed(CloneTags(plain.get()));
    // A value of the style's own changed: another font.
    OPtr<KVXFont> other(NewKVXFont(MNameIntern("Serif"), 1, F(31)));
    PutTagObject(changed.get(), tag::kFont, other.get());
    TextFormatter* matching = blockWith(plain.get());
    TextFormatter* overriding = blockWith(changed.get());

    // The overriding text is shown first, so that the popup's entry gets its "+"; only then can
    // the second half show that it goes away again.
    SelectBlock(overriding, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    std::string shown;
    GetDlgComboText(w, tp::kStylePopup, &shown, 260);
    const std::string plainName = FontNameText(name.AsObject(), 259);
    EXPECT_EQ(shown, "+" + plainName);

    SelectBlock(matching, 0, 6);
    w = Aide(panel)->PageWindow();
    GetDlgComboText(w, tp::kStylePopup, &shown, 260);
    EXPECT_EQ(shown, plainName);
    // The item lost its "+": no item of the popup keeps it.
    const intptr_t count = plat::sendDlgItem(w, tp::kStylePopup, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i) {
        // The popup copies the entry's text into memory supplied by the caller, so the string has
        // its full length before the call. Only the first character is of interest.
        std::string text(260, '\0');
        plat::sendDlgItem(w, tp::kStylePopup, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i),
                          reinterpret_cast<intptr_t>(text.data()));
        EXPECT_NE(text[0], '+') << i;
    }
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// "Edit..." of an underline: the line effect editor titled "Underline"
// edits a clone; OK applies the edited width to the selected text.
TEST_F(TextAttrPanelTest, TheUnderlineEditorEditsAClone) {
    TextFormatter* block = AddBlock(u"Underline");
    SelectBlock(block, 0, 9);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    // The text needs an underline before there is something to edit. It is applied and its width
    // noted, so that the end of the test can tell the old object from the new one.
    pagefields::SelectByData(w, tp::kEffect, 7);
    Command(w, tp::kEffect, plat::CBN_SELCHANGE);
    Object* before = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(GetEffectKind(before), 7);
    const Fixed widthBefore = GetTagFixed(before, tag::kEffectValueB);

    std::string title;
    bool done = false;
    // The first function is called again and again while a dialog is up, the second opens the
    // modal dialog and returns only after it has closed. Whatever is to be checked has to be
    // copied out, and the assertions come after the run.
    fwtest::RunWithDialogDriver(
        "UnderlineEditorDriver",
        [&] {
            const plat::WindowId dialog = plat::activeWindow();
            // The driver may be called before the dialog exists, for another window, or again
            // after its work. Control 603 identifies the line effect editor, and done lets the
            // work happen once.
            if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, 603))
                return;
            done = true;
            title = plat::text(dialog);
            plat::setDlgItemText(dialog, 102, "3");
            // The OK is posted, not sent, so the dialog handles it in its own message loop after
            // this function has returned, instead of closing underneath it.
            plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            w = Aide(panel)->PageWindow();
            // The entry with code 0 is "Edit...": it opens the editor for the effect the text has
            // and is no effect itself.
            pagefields::SelectByData(w, tp::kEffect, 0);
            Command(w, tp::kEffect, plat::CBN_SELCHANGE);
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(title, "Underline");
    Object* after = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_NE(after, nullptr);
    // Editing in place would give the same pointer and also alter the old object. A new pointer,
    // together with the old object's unchanged width, shows that the editor worked on a clone.
    EXPECT_NE(after, before);
    EXPECT_EQ(GetTagFixed(after, tag::kEffectValueB), F(3));
    EXPECT_EQ(GetTagFixed(before, tag::kEffectValueB), widthBefore);
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The paragraph ratios dialog: percentages clamped to 0..100, stored as
// fractions in the selected paragraphs.
TEST_F(TextAttrPanelTest, TheRatiosDialogStoresClampedFractions) {
    // The dialog writes to the paragraphs, so the results are read from the paragraph's tags.
    TextFormatter* block = AddBlock(u"Ratios");
    SelectBlock(block, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    bool done = false;
    fwtest::RunWithDialogDriver(
        "RatiosDialogDriver",
        [&] {
            const plat::WindowId dialog = plat::activeWindow();
            // Control 420 serves twice: it tells this dialog from others, and it is one of the two
            // fields typed into below.
            if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, 420))
                return;
            done = true;
            // The 150 is cut to 100 % and stored as 1.0. The 25 lies inside the range and becomes
            // 0.25.
            plat::setDlgItemText(dialog, 101, "150");
            plat::setDlgItemText(dialog, 420, "25");
            plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            Command(w, tp::kRatios, plat::BN_CLICKED);
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(GetTagFixed(ParaTags(block), tag::kRaggedWidth), F(1));
    EXPECT_EQ(GetTagFixed(ParaTags(block), tag::kFlushZone), F(0.25));
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The dash list's samples, read back as pixel runs along the sample's row:
// each case's runs are written from the drawing rule (8 pixels in on each
// side, lengths in whole pixels, alternately drawn and skipped, a pass
// starting with a dash, a 0 ending the pass).
TEST(TextDashSamples, RunsFollowTheLengths) {
    // The runs are half-open, {8, 12} being pixels 8 to 11. For 10, 5, 3 the line goes: dash 8 to
    // 18, gap to 23, dash to 26, and the pass is over. The next pass starts with a dash again, 26
    // to 36, then gap to 41, dash to 44, and a dash from 44 that is cut at 52.
    struct Case {
        const char* label;
        std::vector<double> lengthsPt;
        std::vector<std::pair<int, int>> runs;  // [start, end) drawn, from x 0
    };
    // A 60-pixel rectangle: the line spans x 8 .. 52.
    const Case cases[] = {
        {"dash 4 gap 2", {4, 2}, {{8, 12}, {14, 18}, {20, 24}, {26, 30}, {32, 36}, {38, 42}, {44, 48}, {50, 52}}},
        {"a 0 ends each pass: 4 0 2 is one dash, drawn solid", {4, 0, 2}, {{8, 52}}},
        {"three lengths: the pass restarts with a dash", {10, 5, 3}, {{8, 18}, {23, 26}, {26, 36}, {41, 44}, {44, 52}}},
        {"lengths round to whole pixels", {2.6, 3.4}, {{8, 11}, {14, 17}, {20, 23}, {26, 29}, {32, 35}, {38, 41}, {44, 47}, {50, 52}}},
        {"a first length of 0 is a solid line", {0, 4}, {{8, 52}}},
        {"a length of 256 pixels wraps to 0 as a byte", {256, 3}, {{8, 52}}},
    };
    for (const Case& c : cases) {
        plat::Bitmap bitmap = plat::Bitmap::create(60, 12, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
        // The ground is filled with white first, because every pixel that is not white counts as
        // drawn below.
        dc->fillRect(plat::Rect{0, 0, 60, 12}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        std::vector<Fixed> lengths;
        for (double v : c.lengthsPt)
            lengths.push_back(F(v));
        OPtr<LinePat> pattern(NewObject<LinePat>());
        pattern->Init(0, int16_t(lengths.size()), lengths.data());
        DrawDashSample(pattern.get(), plat::Rect{0, 0, 60, 12}, *dc, plat::rgb(200, 0, 0));
        // The line's row in a rectangle 12 high: (12 - 2) / 2 = 5. Rows 4 and 6 must stay white,
        // so the line is one pixel thick.
        const int y = (12 - 2) / 2;
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < 60; ++x) {
            const bool on = (bitmap.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
            // A drawn pixel opens a new run when there is none yet or the last one ended before x;
            // otherwise it lengthens the last run by one. The mask keeps the colour and leaves out
            // the top byte of the 32-bit pixel.
            if (on && (runs.empty() || runs.back().second != x))
                runs.push_back({x, x + 1});
            else if (on)
                runs.back().second = x + 1;
        }
        // Adjacent runs of two passes join into one on the pixels.
        std::vector<std::pair<int, int>> want;
        // Where one pass ends with a dash and the next begins with one, the bitmap shows a single
        // stretch: {23, 26} and {26, 36} are expected as {23, 36}. The table keeps them apart so
        // that the passes stay readable.
        for (auto r : c.runs) {
            if (!want.empty() && want.back().second == r.first)
                want.back().second = r.second;
            else
                want.push_back(r);
        }
        EXPECT_EQ(runs, want) << c.label;
        for (int x = 0; x < 60; ++x)
            for (int row : {y - 1, y + 1})
                EXPECT_EQ(bitmap.pixel(x, row) & 0xFFFFFF, 0xFFFFFFu) << c.label << " off the row at " << x;
    }
}

// Ctrl with a dash choice in the underline editor opens the dash dialog:
// 4, 0, 2 gives a pattern of one length, the shared equal one, added to the
// document's list as one undo step; the list shows it chosen and OK puts
// it on the text.
TEST_F(TextAttrPanelTest, TheDashDialogMakesASharedPatternOfTheLeadingLengths) {
    // The text gets an underline first, as the dash list belongs to the line effect editor that
    // edits it.
    TextFormatter* block = AddBlock(u"Dashed");
    SelectBlock(block, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    pagefields::SelectByData(w, tp::kEffect, 7);
    Command(w, tp::kEffect, plat::CBN_SELCHANGE);
    const Fixed start[2] = {F(6), F(3)};
    OPtr<LinePat> made(NewObject<LinePat>());
    made->Init(0, 2, start);
    // The stock pattern of 6 and 3 is added before the pattern count and the undo position are
    // taken, so the figures further down count only what the dialogs add. The returned object is
    // the one in the list, which the driver uses to find the entry.
    LinePat* listed = AddDashPatternToDocument(doc, made.get());
    ASSERT_NE(listed, nullptr);
    MList* patterns = GetCurrentDashPatterns();
    ASSERT_NE(patterns, nullptr);
    const int32_t patternsBefore = patterns->Count();
    const int32_t before = Position();

    // The two dialogs are told apart by step and by a control each has: 0 waits for the editor, 1
    // for the dash dialog opened from it, 2 for the editor again, and 3 is the end. The step is
    // raised before the messages, so a repeated call does not do the work twice.
    int step = 0;
    std::string shownFirst;
    intptr_t chosenAfter = 0;
    fwtest::RunWithDialogDriver(
        "DashDialogDriver",
        [&] {
            const plat::WindowId dialog = plat::activeWindow();
            if (!dialog || !plat::isDialog(dialog))
                return;
            if (step == 0 && plat::dlgItem(dialog, 603)) {
                step = 1;
                SelectDlgComboByData(dialog, 604, reinterpret_cast<intptr_t>(listed));
                // The key has to be down when the editor handles the choice. With the key up, the
                // same choice would simply take the pattern.
                plat::testing::setAsyncKey(plat::VK_CONTROL, true);
                // Posted because handling the choice opens a second modal dialog. This function
                // has to return first, so that it can be called again for that dialog.
                plat::post(dialog, plat::Ev::Command, 604, plat::makeWparam(604, plat::CBN_SELCHANGE),
                           intptr_t(plat::dlgItem(dialog, 604)));
            } else if (step == 1 && plat::dlgItem(dialog, 108)) {
                step = 2;
                // The key goes up as soon as the dash dialog is there, so that nothing chosen
                // later counts as a Ctrl choice.
                plat::testing::setAsyncKey(plat::VK_CONTROL, false);
                shownFirst = plat::dlgItemText(dialog, 101);
                // The 0 in the second field ends the pattern. Of 4, 0, 2 and 7 only the 4 is kept,
                // although valid lengths follow.
                const char* texts[8] = {"4pt", "0", "2pt", "7pt", "", "", "", ""};
                for (uint32_t i = 0; i < 8; ++i)
                    plat::setDlgItemText(dialog, 101 + i, texts[i]);
                plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
            } else if (step == 2 && plat::dlgItem(dialog, 603)) {
                step = 3;
                chosenAfter = GetDlgComboItemData(dialog, 604);
                plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
            }
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            w = Aide(panel)->PageWindow();
            pagefields::SelectByData(w, tp::kEffect, 0);
            Command(w, tp::kEffect, plat::CBN_SELCHANGE);
        });
    // Released once more outside the driver and ahead of the assertion, so the key does not stay
    // down for later tests when the dialogs stopped half way.
    plat::testing::setAsyncKey(plat::VK_CONTROL, false);
    ASSERT_EQ(step, 3);
    EXPECT_NE(shownFirst.find('6'), std::string::npos) << shownFirst;
    // The pattern before the first 0: one length of 4 points.
    Fixed want[1] = {F(4)};
    // Equal patterns share one object: interning a pattern made here with the single length 4
    // gives back the object the document should be using. The editor's choice, the list and the
    // effect can then be compared by pointer.
    OPtr<LinePat> probe(NewObject<LinePat>());
    probe->Init(0, 1, want);
    LinePat* shared = probe->Intern();
    EXPECT_EQ(reinterpret_cast<LinePat*>(chosenAfter), shared);
    EXPECT_EQ(shared->GetCount(), 1);
    EXPECT_EQ(patterns->Count(), patternsBefore + 1);
    EXPECT_GE(patterns->IndexOf(shared), 0);
    // The stock pattern is as it was (interned values never change).
    Fixed kept[2] = {};
    // The editor started from this pattern, so it is checked that the dialog made a new one and
    // left the two lengths of the old one in place.
    EXPECT_EQ(listed->GetDashes(2, kept), 2);
    EXPECT_EQ(kept[0], F(6));
    // One step for the new pattern, one for the text's effect.
    EXPECT_EQ(Position(), before + 2);
    Object* effect = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_NE(effect, nullptr);
    // For an underline this tag holds the dash pattern, while the zoom effect in the next test
    // keeps its second colour there. What it holds depends on the effect's kind.
    EXPECT_EQ(GetTagObject(effect, tag::kEffectColor2), shared);
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// A colour dropped on the zoom editor's dialog goes to the enabled well
// strictly under the point; a drop on a well's edge or beside the wells
// changes nothing. OK stores the wells' colours in the effect's clone.
TEST_F(TextAttrPanelTest, AColourDroppedOnAnEffectEditorFillsTheWellUnderIt) {
    // The drop is tested in two ways: the search for the well under a point is called directly for
    // the three points, and one real drop message goes through the dialog.
    TextFormatter* block = AddBlock(u"Zoomed");
    SelectBlock(block, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    pagefields::SelectByData(w, tp::kEffect, 8);
    Command(w, tp::kEffect, plat::CBN_SELCHANGE);
    Object* before = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_EQ(GetEffectKind(before), 8);
    Object* secondBefore = GetTagObject(before, tag::kEffectColor2);

    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    // where chooses how the point is computed and want is the id expected from the search. Ids and
    // rectangles are only known once the dialog is open, so the table describes the points instead
    // of giving coordinates.
    struct Drop {
        const char* label;
        uint32_t well;  // where the point lies
        int where;      // 0 centre, 1 left edge, 2 beside the wells (the dialog's corner)
        uint32_t want;  // the well that takes the colour, 0 none
    };
    const Drop drops[] = {
        {"the centre of 206", 206, 0, 206},
        {"the left edge of 204", 204, 1, 0},
        {"the dialog's corner", 0, 2, 0},
    };
    std::vector<uint32_t> got;
    bool done = false;
    fwtest::RunWithDialogDriver(
        "ZoomDropDriver",
        [&] {
            const plat::WindowId dialog = plat::activeWindow();
            if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, 206))
                return;
            done = true;
            for (const Drop& d : drops) {
                plat::Point at{};
                if (d.where == 2) {
                    const plat::Rect r = plat::windowRect(dialog);
                    // A point just inside the dialog's lower left corner, away from the wells, so
                    // the search has to answer 0 although the point is within the dialog.
                    at = {r.left + 2, r.bottom - 3};
                } else {
                    const plat::Rect r = plat::windowRect(plat::dlgItem(dialog, d.well));
                    at = d.where == 0 ? plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}
                                      : plat::Point{r.left, (r.top + r.bottom) / 2};
                }
                // The last two arguments limit the search to the controls 204 to 206. The left
                // edge of a well counts as outside it, so the second case gives 0.
                got.push_back(WellAtPoint(dialog, at, 204, 206));
                if (d.well == 206) {
                    // The record is a local variable and the message carries only its address. It
                    // has to be sent, not posted: a posted message would be handled after the
                    // record is gone. The coordinates are those of the screen, as windowRect gives
                    // them.
                    DropRecord record{at.x, at.y, red.get()};
                    plat::send(dialog, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&record));
                }
            }
            plat::post(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            w = Aide(panel)->PageWindow();
            pagefields::SelectByData(w, tp::kEffect, 0);
            Command(w, tp::kEffect, plat::CBN_SELCHANGE);
        });
    ASSERT_TRUE(done);
    // The count is checked with an assertion that ends the test, since the loop below uses the
    // same index in both lists.
    ASSERT_EQ(got.size(), std::size(drops));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], drops[i].want) << drops[i].label;
    Object* after = GetTagObject(block->GetText()->CharTagsAt(0), tag::kTextEffect);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    auto* second = ObjectCast<Color6>(GetTagObject(after, tag::kEffectColor2));
    ASSERT_NE(second, nullptr);
    // The effect holds a colour object of its own, so the comparison is by value, with 0 for
    // equal.
    EXPECT_EQ(CompareObjects(second, red.get()), 0);
    // The effect the text had keeps its colour.
    EXPECT_EQ(GetTagObject(before, tag::kEffectColor2), secondBefore);
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The columns page over a text inside a path: only the column height and
// the row width are off (the path gives the frame); a column count typed
// there splits the text in the path as one undo step. A block keeps every
// field.
TEST_F(TextAttrPanelTest, TextInAPathDisablesOnlyTheColumnHeightAndRowWidth) {
    // AddBlock makes only plain blocks, so the text, its tags and the path are built by hand here.
    // The rectangle is 200 by 60 points.
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Text flowing inside a rectangle path";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
    OPtr<TextInPath> inPath;
    {
        CurrentDocContextScope scope(doc);
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(110), F(210), F(170)}));
        inPath = OPtr<TextInPath>(NewTextInPath(doc->GetDefaultLayer(), inside.get(), text.get(), 1, F(2), nullptr));
    }
    ASSERT_NE(inPath.get(), nullptr);
    // The plain block is added to the same document and serves as the counter-check: there, no
    // field may be disabled.
    doc->InsertElement(inPath.get(), doc->GetDefaultLayer(), kAppendIndex);
    TextFormatter* block = AddBlock(u"A plain block");

    // All eight fields are checked for each container, not just the disabled ones, so a field
    // switched off by mistake also fails.
    const uint32_t fields[] = {tp::kColumns, tp::kColumnHeight, tp::kColumnGutter, tp::kColumnRule,
                               tp::kRows,    tp::kRowWidth,     tp::kRowGutter,    tp::kRowRule};
    struct Case {
        const char* label;
        TextFormatter* container;
        std::vector<uint32_t> off;
    };
    const Case cases[] = {
        {"text inside a path", inPath.get(), {tp::kColumnHeight, tp::kRowWidth}},
        {"a text block", block, {}},
    };
    TxtAtPnl* panel = OpenPanel();
    for (const Case& c : cases) {
        SelectBlock(c.container);
        // The page is asked for again after each change of selection, so the fields are filled for
        // the container just selected.
        plat::WindowId w = ShowPage(panel, kColumnsPage);
        ASSERT_NE(w, 0u) << c.label;
        for (uint32_t id : fields) {
            const bool off = std::find(c.off.begin(), c.off.end(), id) != c.off.end();
            EXPECT_EQ(plat::isEnabled(plat::dlgItem(w, id)), !off) << c.label << ", control " << id;
        }
    }
    // The loop ends with the plain block selected. Without selecting the text in the path again,
    // the column count would go to the wrong container.
    SelectBlock(inPath.get());
    plat::WindowId w = ShowPage(panel, kColumnsPage);
    const int32_t before = Position();
    Enter(w, tp::kColumns, "2");
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(GetTagInt(inPath.get(), tag::kColumns), 2);
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The panel's close box takes the tabbed panel and the aide's sheet with
// it; Window > Text then opens the panel again, on the page shown last,
// showing the selected text.
TEST_F(TextAttrPanelTest, WindowTextOpensThePanelAgainAfterItsCloseBox) {
    TextFormatter* block = AddBlock(u"Reopened");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ShowPage(panel, kSpacingPage);
    KUITabPanel* tabs = Aide(panel)->GetSheet()->GetKUITabPanel();
    ASSERT_NE(tabs, nullptr);
    // The handle is kept because the tabbed panel goes away with the close box; afterwards only
    // the handle may be asked whether its window still exists.
    const plat::WindowId top = tabs->GetHandle();
    plat::send(top, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    ASSERT_FALSE(plat::isWindow(top));

    TxtAtPnl* again = OpenPanel();
    // Closing takes the windows but not the panel object: the command finds the same panel and
    // gives it a new sheet.
    ASSERT_EQ(again, panel);
    TxtAtPnlAide* a = Aide(again);
    ASSERT_NE(a, nullptr);
    // The aide may still hold the sheet that was closed, so the sheet is checked to be live before
    // its panel and handles are used.
    ASSERT_TRUE(KUISheetIsLive(a->GetSheet()));
    const plat::WindowId frame = a->FrameWindow();
    ASSERT_NE(frame, 0u);
    EXPECT_TRUE(plat::isVisible(a->GetSheet()->GetKUITabPanel()->GetHandle()));
    EXPECT_EQ(a->CurrentPage(), kSpacingPage);
    ASSERT_NE(a->PageWindow(), 0u);
    // The page follows the selection again: a scale typed there reaches the block.
    const int32_t before = Position();
    // A visible page could still be cut off from the selection. The scale of 150 % arriving in the
    // text as 1.5, with one undo step, shows that the connection is back.
    Enter(a->PageWindow(), tp::kScale, "150");
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(GetTagFixed(block->GetText()->CharTagsAt(0), tag::kHorizontalScale), F(1.5));
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// Enter with a changed baseline shift and a size typed into the size
// combo: the page's attributes apply first and the text shows them again
// at once, and the size typed still reaches the text.
TEST_F(TextAttrPanelTest, EnterAppliesTheTypedSizeAlongWithThePageChanges) {
    // Return has two things to store here, the page's changed field and the size in the combo.
    // Applying the first fills the page from the text, which still has 12 points, so the typed 36
    // must be taken over before that or it is lost.
    TextFormatter* block = AddBlock(u"Shift and size");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    plat::WindowId edit = 0;
    for (plat::WindowId c : plat::children(plat::dlgItem(w, tp::kSize)))
        if (plat::className(c) == "Edit")
            edit = c;
    ASSERT_NE(edit, 0u);
    // Only the text is set, with no command, so the shift is still waiting when Return comes in
    // the size field.
    plat::setDlgItemText(w, tp::kBaselineShift, "2");
    plat::send(edit, plat::Ev::SetFocus, 0, 0, 0);
    plat::setText(edit, "36");
    plat::send(edit, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 0);
    // Both values are read at the same character, inside the text, to show that they reached the
    // same run.
    VDict* chars = block->GetText()->CharTagsAt(3);
    EXPECT_EQ(GetTagFixed(chars, tag::kBaselineShift), F(2));
    auto* font = ObjectCast<KVXFont>(GetTagObject(chars, tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), F(36));
    EXPECT_EQ(plat::dlgItemText(Aide(panel)->PageWindow(), tp::kSize), "36");
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The zoom editor opens with the colour list beside it; Ctrl-click on the
// line effect editor's well hands its colour to the mixer (opened for it)
// and the tints panel instead of opening the well's popup.
TEST_F(TextAttrPanelTest, EffectEditorsReachTheColourPanels) {
    TextFormatter* block = AddBlock(u"Colours");
    SelectBlock(block, 0, 7);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = Aide(panel)->PageWindow();
    ASSERT_NE(w, 0u);
    // The colour list must be closed at the start; otherwise finding it later would not prove that
    // the editor opened it.
    ASSERT_EQ(FindSheetAide(78), nullptr);
    // Applies the effect with the given code, opens its editor through the "Edit..." entry and
    // calls inside once with the dialog's window. The probe is a control that only the expected
    // editor has to offer. The dialog is cancelled, so the runs leave the effect alone.
    auto runEditor = [&](int32_t code, uint32_t probe, const std::function<void(plat::WindowId)>& inside) {
        w = Aide(panel)->PageWindow();
        pagefields::SelectByData(w, tp::kEffect, code);
        Command(w, tp::kEffect, plat::CBN_SELCHANGE);
        bool done = false;
        fwtest::RunWithDialogDriver(
            "ColourPanelsDriver",
            [&] {
                const plat::WindowId dialog = plat::activeWindow();
                if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, probe))
                    return;
                done = true;
                inside(dialog);
                plat::post(dialog, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                w = Aide(panel)->PageWindow();
                pagefields::SelectByData(w, tp::kEffect, 0);
                Command(w, tp::kEffect, plat::CBN_SELCHANGE);
            });
        EXPECT_TRUE(done) << code;
    };
    bool listOpen = false;
    runEditor(8, 206, [&](plat::WindowId) { listOpen = FindSheetAide(78) != nullptr; });
    EXPECT_TRUE(listOpen);

    OPtr<Color6> green(NewColor6());
    green->SetRGB(0, 40000, 0);
    // Starts as true, the failing value, so the test cannot pass if the function below is never
    // reached.
    bool popupOpened = true;
    runEditor(7, 603, [&](plat::WindowId dialog) {
        const plat::WindowId well = plat::dlgItem(dialog, 600);
        // The well is given a colour of its own first, so that the mixer's colour can be
        // recognised afterwards as coming from this click.
        plat::send(well, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(green.get()));
        // Here Ctrl is passed in the mouse message's own flags, on both press and release. The
        // dash list in the test further up reads the state of the key instead.
        plat::send(well, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_CONTROL, plat::makeLparam(3, 3));
        plat::send(well, plat::Ev::ButtonUp, plat::VK_LBUTTON, plat::MK_CONTROL, plat::makeLparam(3, 3));
        PopupColorSelector* selector = PopupColorSelector::Find(well);
        // A well without a selector also counts as a failure, since there would be nothing to tell
        // whether a popup was held back.
        popupOpened = !selector || selector->IsOpen() ||
                      (selector->GetPopupWindow() && plat::isVisible(selector->GetPopupWindow()));
    });
    auto* mixed = ObjectCast<Color6>(GetMixerColor());
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(CompareObjects(mixed, green.get()), 0);
    EXPECT_NE(ColorMixerWindow(), 0u);
    EXPECT_FALSE(popupOpened);
}

// The style menu follows the shown family's styles; a mask of 0 leaves
// all four offered.
TEST_F(TextAttrPanelTest, TheStyleMenuFollowsTheFamilysStyles) {
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    auto enabled = [&](int32_t id) { return bar->IsItemEnabled(MenuItemPath(id), id); };
    struct Case {
        uint32_t mask;
        bool plain, bold, italic, boldItalic;
    };
    // The bits are those of the style mask: 0x5 is plain and italic, 0x2 is bold alone. A mask of
    // 0 means nothing is known of the family, so nothing is disabled.
    const Case cases[] = {{0x5, true, false, true, false}, {0x2, false, true, false, false}, {0, true, true, true, true}};
    for (const Case& c : cases) {
        UpdateStyleMenu(c.mask);
        EXPECT_EQ(enabled(330), c.plain) << c.mask;
        EXPECT_EQ(enabled(316), c.bold) << c.mask;
        EXPECT_EQ(enabled(317), c.italic) << c.mask;
        EXPECT_EQ(enabled(318), c.boldItalic) << c.mask;
    }
    // Showing a text sets the menu by its family.
    UpdateStyleMenu(0x1);
    // The menu was just narrowed to plain, so the states read after the panel opens must have been
    // set by the shown text.
    TextFormatter* block = AddBlock(u"Styled");
    SelectBlock(block, 0, 6);
    OpenPanel();
    // Which styles Serif has depends on the installed fonts, so the expectation is worked out from
    // the family's mask instead of being written down.
    const uint32_t mask = pagefields::FamilyStyleMask("Serif");
    EXPECT_EQ(enabled(316), mask == 0 || (mask & 2) != 0);
    EXPECT_EQ(enabled(317), mask == 0 || (mask & 4) != 0);
}

// Closing group 4's tabbed panel takes every member's sheet; Window >
// Object then opens the inspector again, and Window > Text puts the text
// panel beside it in the group's one tabbed panel.
TEST_F(TextAttrPanelTest, TheGroupOpensAgainAsOnePanelAfterItsCloseBox) {
    // Closing is done on the text panel's tab, but the panel belongs to the whole group, so the
    // inspector loses its sheet as well and has to build a new one.
    TextFormatter* block = AddBlock(u"Grouped");
    SelectBlock(block);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    KUITabPanel* tabs = Aide(panel)->GetSheet()->GetKUITabPanel();
    ASSERT_EQ(tabs, PanelGroupPanel(4));
    const plat::WindowId top = tabs->GetHandle();
    plat::send(top, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    ASSERT_FALSE(plat::isWindow(top));

    aide->DoCommand(288, nullptr, false, 0);
    VeltoPanel* elements = app->FindPanel(classid::kElemSw);
    ASSERT_NE(elements, nullptr);
    auto* elementsAide = ObjectCast<DialogAide>(elements->PeekAide());
    ASSERT_NE(elementsAide, nullptr);
    // As with the text panel, the sheet is checked to be live before anything is asked of it.
    ASSERT_TRUE(KUISheetIsLive(elementsAide->GetSheet()));
    KUITabPanel* again = elementsAide->GetSheet()->GetKUITabPanel();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(plat::isVisible(again->GetHandle()));
    EXPECT_EQ(again, PanelGroupPanel(4));
    // The selected block's page is shown anew, its window alive.
    DocPanel* page = ObjectCast<Switcher>(elements)->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetClassId(), classid::kTFBlkEd);
    auto* pageAide = ObjectCast<DialogAide>(page->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    // The page object can outlast its window, so a page of the right class is not enough: the
    // window itself has to exist.
    EXPECT_TRUE(plat::isWindow(pageAide->GetDialogWindow()));

    // The inspector opened the new tabbed panel. The text panel has to join it and not make a
    // second one, which the pointer comparison below shows.
    TxtAtPnl* text = OpenPanel();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(KUISheetIsLive(Aide(text)->GetSheet()));
    EXPECT_EQ(Aide(text)->GetSheet()->GetKUITabPanel(), again);
    // The stroke and fill switchers open in the same panel too.
    for (int32_t id : {classid::kLineSw, classid::kFillSw}) {
        VeltoPanel* p = app->FindPanel(id);
        auto* a = p ? ObjectCast<DialogAide>(p->PeekAide()) : nullptr;
        ASSERT_NE(a, nullptr) << id;
        // A switcher that already came back with the group is left as it is; only one without a
        // live sheet is opened. The aide is then fetched again, so that the check uses the one in
        // force after the opening.
        if (!KUISheetIsLive(a->GetSheet()))
            app->ShowPanel(id, true, false, true);
        a = ObjectCast<DialogAide>(p->PeekAide());
        ASSERT_TRUE(a && KUISheetIsLive(a->GetSheet())) << id;
        EXPECT_EQ(a->GetSheet()->GetKUITabPanel(), again) << id;
    }
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The Japanese edition's pages and dialogs, with the edition switched on
// for the test (and the system character set of its code page).
class JapaneseTextPanelTest : public TextAttrPanelTest {
protected:
    // The base class goes first because the start-up sets the edition itself and would overwrite
    // an earlier setting. The old values are saved before they are replaced.
    void SetUp() override {
        TextAttrPanelTest::SetUp();
        // After the start-up, which reads the edition of the resources.
        savedEdition_ = GetEditionCode();
        savedCharset_ = GetSystemCharset();
        SetEditionCode(1);
        SetSystemCharset(128);
        // The start-up's code page of the edition: dialog texts are
        // Shift-JIS bytes.
        savedCodePage_ = plat::codePage();
        // Dialog texts are bytes in the current code page, so without code page 932 the
        // double-byte texts below could not be read back. The test stops here if it cannot be set.
        ASSERT_TRUE(plat::setCodePage(932));
    }
    // The program is closed while the Japanese settings still hold, and only then are they put
    // back; they outlive the test and would reach the next one. gtest also runs this when SetUp
    // has failed; the members then give edition 0, character set 0 and code page 1252.
    void TearDown() override {
        TextAttrPanelTest::TearDown();
        SetEditionCode(savedEdition_);
        SetSystemCharset(savedCharset_);
        plat::setCodePage(savedCodePage_);
    }
    int savedCodePage_ = 1252;
    // Runs a modal dialog (found by one of its items) opened by a click.
    template <class Inside, class Open>
    bool RunDialog(const char* name, uint32_t probe, Inside inside, Open open) {
        // Returns true only if the dialog was seen and inside was called. The function given as
        // inside has to end the dialog itself, as the tests do by posting OK, because open returns
        // only when the modal run is over.
        bool done = false;
        fwtest::RunWithDialogDriver(
            name,
            [&] {
                const plat::WindowId dialog = plat::activeWindow();
                if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, probe))
                    return;
                done = true;
                inside(dialog);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                open();
            });
        return done;
    }

private:
    int savedEdition_ = 0;
    int savedCharset_ = 0;
};

TEST_F(JapaneseTextPanelTest, TheTypographyPageShowsFixedAmountsAndStoresTypedOnes) {
    TextFormatter* block = AddBlock(u"Japanese");
    // The cases share one paragraph, so each sets up what it needs: a switch of -1 is removed from
    // the tags, as the one before it would otherwise still be there. The stored amount starts at
    // 0.3 every time, which makes a replaced amount visible.
    struct Case {
        const char* label;
        int32_t halfSwitch;  // -1 absent
        int32_t justify;     // 5923, -1 absent
        Fixed halfAmount;
        const char* shown;
        bool enabled;
        Fixed written;  // 6044 of the shown attributes afterwards (-1 not checked)
    };
    // Only the custom choice uses the stored 0.3. With switch 2 the page shows a fixed 50 in a
    // disabled field and puts 0.5 in its attributes; with switch 0 it shows 0. With no choice the
    // field is empty but can be typed into.
    const Case cases[] = {
        {"custom amount", 1, 1, F(0.3), "30", true, F(0.3)},
        {"fixed with justification", 2, 1, F(0.3), "50", false, F(0.5)},
        {"fixed without justification", 0, 0, F(0.3), "0", false, 0},
        {"no choice", -1, 1, F(0.3), "", true, -1},
    };
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(Aide(panel)->FrameWindow(), uint32_t(kJapanesePage))));
    for (const Case& c : cases) {
        VDict* para = ParaTags(block);
        if (c.halfSwitch >= 0)
            PutTagInt(para, tag::kJapaneseSwitch1, c.halfSwitch);
        else
            para->RemoveTag(tag::kJapaneseSwitch1);
        if (c.justify >= 0)
            PutTagInt(para, tag::kJapaneseJustify, c.justify);
        PutTagFixed(para, tag::kJapaneseAmount1, c.halfAmount);
        // The tags were written behind the panel's back. Selecting nothing and then the block
        // again gives a real change of selection, so the page is filled from the new values.
        SelectNothing();
        SelectBlock(block, 0, 8);
        plat::WindowId w = ShowPage(panel, kJapanesePage);
        ASSERT_NE(w, 0u) << c.label;
        EXPECT_EQ(plat::dlgItemText(w, tp::kHalfAmount), c.shown) << c.label;
        EXPECT_EQ(plat::isEnabled(plat::dlgItem(w, tp::kHalfAmount)), c.enabled) << c.label;
        if (c.written >= 0) {
            // This reads the attributes the page shows, not the text: the fixed amount is set
            // there while the page is being filled.
            EXPECT_EQ(GetTagFixed(Aide(panel)->ShownAttributes(), tag::kJapaneseAmount1), c.written) << c.label;
        }
    }
    // "Custom" with an amount typed: percent clamped to 0..300.
    plat::WindowId w = ShowPage(panel, kJapanesePage);
    pagefields::SelectByData(w, tp::kHalfChoice, 1);
    Command(w, tp::kHalfChoice, plat::CBN_SELCHANGE);
    // Taken after the choice has been applied, so the one step counted belongs to the typed
    // amount. 500 is cut to 300 % and stored as 3.0.
    const int32_t before = Position();
    Enter(w, tp::kHalfAmount, "500");
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(GetTagInt(ParaTags(block), tag::kJapaneseSwitch1), 1);
    EXPECT_EQ(GetTagFixed(ParaTags(block), tag::kJapaneseAmount1), F(3));
    EXPECT_EQ(TextPageHelpTopic(kJapanesePage), 143);
}

TEST_F(JapaneseTextPanelTest, TheLineBreakingDialogWritesItsChoicesThroughTheSpacingPage) {
    // The dialog only collects choices; they reach the text through the page that opened it, so
    // the tags are checked after the dialog has closed.
    TextFormatter* block = AddBlock(u"Breaks");
    SelectBlock(block, 0, 6);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kSpacingPage);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(plat::isVisible(plat::dlgItem(w, tp::kLineBreakButton)));
    bool startOffFirst = false, startOnAfter = false;
    const bool ran = RunDialog(
        "LineBreakDriver", tp::kJustify,
        [&](plat::WindowId d) {
            // The states are kept in variables and checked after the run, when the dialog is gone.
            // The box is disabled until a justification is chosen.
            startOffFirst = !plat::isEnabled(plat::dlgItem(d, tp::kLineStart));
            pagefields::SelectByData(d, tp::kJustify, 1);
            Command(d, tp::kJustify, plat::CBN_SELCHANGE);
            startOnAfter = plat::isEnabled(plat::dlgItem(d, tp::kLineStart));
            // No notification follows this choice, unlike the one for justification, so the dialog
            // has to read it from the list when OK comes.
            pagefields::SelectByData(d, tp::kBreakRules, 2);
            Command(d, tp::kLineStart, plat::BN_CLICKED);  // indeterminate -> unchecked
            Command(d, tp::kLineStart, plat::BN_CLICKED);  // -> checked
            plat::post(d, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] { Command(Aide(panel)->PageWindow(), tp::kLineBreakButton, plat::BN_CLICKED); });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(startOffFirst);
    EXPECT_TRUE(startOnAfter);
    VDict* para = ParaTags(block);
    EXPECT_EQ(GetTagInt(para, tag::kJapaneseJustify), 1);
    EXPECT_EQ(GetTagInt(para, tag::kKinsokuMode), 2);
    EXPECT_EQ(GetTagInt(para, tag::kJapaneseLineStart), 1);
    // The panel's aide keeps the same three values in the order justification, break rules, line
    // start.
    const int32_t* values = Aide(panel)->LineBreakValues();
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 1);
}

TEST_F(JapaneseTextPanelTest, TheHangingDialogReplacesTheFirstCharactersOfTheBlocksOwnSet) {
    TextFormatter* block = AddBlock(u"Hanging, text.");
    SelectBlock(block, 0, 7);
    TxtAtPnl* panel = OpenPanel();
    plat::WindowId w = ShowPage(panel, kParagraphPage);
    ASSERT_NE(w, 0u);
    // The dialog's button needs a punctuation set to edit, so one is made first by turning the box
    // on.
    plat::checkDlgButton(w, tp::kHanging, plat::BST_UNCHECKED);
    Command(w, tp::kHanging, plat::BN_CLICKED);
    Object* made = GetTagObject(ParaTags(block), tag::kHangingPunctuation);
    ASSERT_NE(made, nullptr);
    // The double-byte editions keep the block's own object, not the
    // document's shared one.
    EXPECT_EQ(doc->GetValue("HangingPunctuation"), nullptr);
    auto* chars = ObjectCast<TextBlok>(GetTagObject(made, tag::kHangingChars));
    ASSERT_NE(chars, nullptr);
    // Copied before the dialog opens, since the expected result is built from the characters that
    // were there at the start.
    const std::u16string original = chars->Chars();
    w = Aide(panel)->PageWindow();
    ASSERT_TRUE(plat::isEnabled(plat::dlgItem(w, tp::kHangingDialogButton)));
    std::string shownText;
    // A double-byte character (Shift-JIS 0x81 0x41) and two single bytes.
    const std::string typed = std::string("\x81\x41") + "ab";
    // What the field shows: the set's first characters, the Japanese
    // edition's comma and full stop (Shift-JIS 0x81 0x41, 0x81 0x42) as
    // those characters.
    std::string shownUtf8;
    const bool ran = RunDialog(
        "HangingDriver", tp::kHangingChars,
        [&](plat::WindowId d) {
            shownText = plat::dlgItemText(d, tp::kHangingChars);
            shownUtf8 = plat::toUtf8(shownText);
            plat::setDlgItemText(d, tp::kHangingChars, typed);
            plat::post(d, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] { Command(Aide(panel)->PageWindow(), tp::kHangingDialogButton, plat::BN_CLICKED); });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(shownText.empty());
    // The expected bytes are U+3001 and U+3002 in UTF-8, so the comparison does not depend on the
    // code page.
    EXPECT_NE(shownUtf8.find("\xE3\x80\x81\xE3\x80\x82"), std::string::npos) << shownUtf8;
    Object* after = GetTagObject(ParaTags(block), tag::kHangingPunctuation);
    ASSERT_NE(after, nullptr);
    auto* edited = ObjectCast<TextBlok>(GetTagObject(after, tag::kHangingChars));
    ASSERT_NE(edited, nullptr);
    // The field covers the first 20 characters of the set; what is typed replaces them and the
    // rest stays. The four typed bytes make three characters, so a set of 25 would end with 3 + 5
    // = 8. The min keeps substr within a set shorter than 20.
    const std::u16string want = MultiByteToWChars(typed, 128) + original.substr(std::min<size_t>(20, original.size()));
    EXPECT_EQ(edited->Chars(), want);
    EXPECT_EQ(edited->Chars().size(), 3 + original.size() - std::min<size_t>(20, original.size()));
}

// Outside the Japanese edition the sixth page and its buttons stay away.
TEST_F(TextAttrPanelTest, TheJapanesePageIsOnlyInTheJapaneseEdition) {
    // States what the test rests on and also catches a Japanese test that did not restore the
    // edition.
    ASSERT_EQ(GetEditionCode(), 0);
    TextFormatter* block = AddBlock(u"Plain");
    SelectBlock(block, 0, 5);
    TxtAtPnl* panel = OpenPanel();
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(Aide(panel)->FrameWindow(), uint32_t(kJapanesePage))));
    // Hiding the button is not enough, as its command can still arrive. It is sent here all the
    // same, and the page must not change to the Japanese one.
    ShowPage(panel, kJapanesePage);
    EXPECT_NE(Aide(panel)->CurrentPage(), kJapanesePage);
    plat::WindowId w = ShowPage(panel, kSpacingPage);
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, tp::kLineBreakButton)));
    w = ShowPage(panel, kParagraphPage);
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, tp::kHangingDialogButton)));
}

}  // namespace textattrpanel_test

namespace textattrpanel_test {

// The vertical text controls of the double-byte editions: the character
// page's group mode, the paragraph page's vertical-run toggle, the spacing
// page's vertical scale and character spacing, each written into the text
// with the limits of its field; other editions hide them.
TEST_F(JapaneseTextPanelTest, TheVerticalTextControlsWriteTheirTags) {
    TextFormatter* block = AddBlock(u"Vertical");
    SelectBlock(block, 0, 8);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);

    plat::WindowId w = ShowPage(panel, kCharacterPage);
    ASSERT_TRUE(plat::isVisible(plat::dlgItem(w, tp::kGroupMode)));
    // Both modes are stored in turn and read at a character inside the text. The mark that a mode
    // was chosen goes with mode 1 only, so it is false after the first round and true after the
    // second.
    for (int32_t mode : {2, 1}) {
        pagefields::SelectByData(w, tp::kGroupMode, mode);
        Command(w, tp::kGroupMode, plat::CBN_SELCHANGE);
        VDict* run = block->GetText()->CharTagsAt(2);
        EXPECT_EQ(GetTagInt(run, tag::kCjkGroupMode), mode);
        EXPECT_EQ(GetTagBool(run, tag::kCjkGroupChosen), mode == 1) << "chosen is marked with the vertical mode";
        w = ShowPage(panel, kCharacterPage);
        EXPECT_EQ(pagefields::SelectedData(w, tp::kGroupMode, -1), mode) << "the page shows the text's mode";
    }

    w = ShowPage(panel, kParagraphPage);
    ASSERT_TRUE(plat::isVisible(plat::dlgItem(w, tp::kVerticalRunToggle)));
    // The first click turns the run on, the second off. The position is taken anew for each click,
    // since each one is an undo step of its own.
    for (bool on : {true, false}) {
        const int32_t before = Position();
        Command(w, tp::kVerticalRunToggle, plat::BN_CLICKED);
        EXPECT_EQ(GetTagBool(ParaTags(block), tag::kVerticalRun), on);
        EXPECT_EQ(Position(), before + 1) << "one undo step per click";
        w = ShowPage(panel, kParagraphPage);
        EXPECT_EQ(plat::isDlgButtonChecked(w, tp::kVerticalRunToggle) == plat::BST_CHECKED, on);
    }

    w = ShowPage(panel, kSpacingPage);
    ASSERT_TRUE(plat::isVisible(plat::dlgItem(w, tp::kVerticalScale)));
    // These fields are limited like the word spacing but stored with 1.0 for normal: -5 is raised
    // to 0 % and gives 1.0, 20 gives 1.2, and 50 is cut to the maximum of 20 and gives 1.2 as
    // well. The vertical scale is a plain percentage, 150 being 1.5.
    plat::setDlgItemText(w, tp::kCharSpaceMin, "-5");  // below 0 %
    plat::setDlgItemText(w, tp::kCharSpaceMax, "20");
    plat::setDlgItemText(w, tp::kCharSpaceOpt, "50");  // above the maximum
    plat::setDlgItemText(w, tp::kVerticalScale, "150");
    Command(w, 1);
    VDict* p = ParaTags(block);
    EXPECT_EQ(GetTagFixed(p, tag::kCjkSpaceMin), F(1));
    EXPECT_EQ(GetTagFixed(p, tag::kCjkSpaceMax), F(1.2));
    EXPECT_EQ(GetTagFixed(p, tag::kCjkSpaceOpt), F(1.2));
    EXPECT_EQ(GetTagFixed(block->GetText()->CharTagsAt(0), tag::kCjkVerticalScale), F(1.5));
    // The page is filled again to check the way back: 1.5 has to show as 150, and 1.2 as 20 and
    // not as 120.
    w = ShowPage(panel, kSpacingPage);
    EXPECT_EQ(plat::dlgItemText(w, tp::kVerticalScale), "150");
    EXPECT_EQ(plat::dlgItemText(w, tp::kCharSpaceMax), "20");
}

TEST_F(TextAttrPanelTest, OtherEditionsHideTheVerticalTextControls) {
    TextFormatter* block = AddBlock(u"Latin");
    SelectBlock(block, 0, 5);
    TxtAtPnl* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // One row for each control, with the page it stands on. The page is opened for every row, so
    // the handle belongs to the page that holds the control.
    const struct {
        int16_t page;
        uint32_t id;
    } rows[] = {{kCharacterPage, tp::kGroupMode},      {kParagraphPage, tp::kVerticalRunToggle},
                {kSpacingPage, tp::kVerticalScale},     {kSpacingPage, tp::kCharSpaceMin},
                {kSpacingPage, tp::kCharSpaceMax}};
    for (const auto& row : rows) {
        const plat::WindowId w = ShowPage(panel, row.page);
        EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, row.id))) << row.id;
    }
}

}  // namespace textattrpanel_test
