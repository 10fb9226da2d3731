// The text style editor in the running application on Qt's offscreen
// platform: Edit Style... and Alt-click on a text style open it in the
// edit-style frame; its controls show and read back a text attribute set
// (fonts in parts, clamped percents, leading methods kept equal when the
// method changes, the "no indents and tabs" box); the ruler scrolls in
// 108-point steps up to 1512 points each way; OK commits one undo step.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Core/Command/TextEffects.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/TextAttrPanel.h"
#include "fonts/KVXFont.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/StyleDialogs.h"
#include "Win/Panels/StyleListPanel.h"
#include "Win/Panels/TextStyleEditor.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "text/content/TEffect.h"
#include "text/content/TabTable.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/WindowPixels.h"

namespace textstyleeditor_test {

using namespace iw;

// Each test opens the real editor through WithEditor and works on it from inside the dialog's own
// message loop. The usual round is to build an attribute set, show it with FillTextStyleControls,
// change controls the way a user would, and collect the outcome with ReadTextStyleControls. Those
// two calls work on the controls alone. The style in the document changes only when a body presses
// OK, since WithEditor otherwise cancels the dialog.
class TextStyleEditorTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        // A fatal assertion inside a helper only returns from that helper. The wrapper makes SetUp
        // stop too, so that the lines below do not use an application or document that failed to
        // start.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-textstyleeditor", false));
        ASSERT_TRUE(aide->DoCommand(322, nullptr, false, 0)) << "Window > Styles";
        lp = ObjectCast<StyleLP>(app->FindPanel(classid::kStyleLP));
        ASSERT_NE(lp, nullptr);
        sa = ObjectCast<StyleLPAide>(lp->PeekAide());
        ASSERT_NE(sa, nullptr);
        ClearPendingErrors();
    }
    void TearDown() override {
        // Repeating callbacks hold references to locals of a test, so they are stopped before the
        // base class takes the document and windows down.
        plat::testing::stopRepeats();
        ClearPendingErrors();
        AppDocumentTest::TearDown();
    }
    MList* Styles() { return doc->AccessBlock()->GetStyleList(); }
    StylePropLst* RootText() { return doc->AccessBlock()->NormalizeStyles(); }
    static VDict* TextSet(PropLst* style) { return ObjectCast<VDict>(style->Get(MNameIntern("TextStyle"))); }
    // Opens the editor on the row and runs `body` on it while it is shown.
    void WithEditor(int32_t row, bool altClick, const std::function<void(plat::WindowId)>& body) {
        // The edit command below is given no row, so the row has to be the current one before it
        // runs.
        sa->GetListView()->SetCurrentRow(row, false);
        bool ran = false;
        // The callback is registered before the editor is opened because the opening call does not
        // return while the dialog is up. The body therefore runs inside that call. Registered
        // afterwards, nothing would be there to work on the dialog or to close it.
        plat::testing::repeatUntil([&]() {
            const plat::WindowId editor = ShownTextStyleEditor();
            if (!editor || !plat::isVisible(editor))
                return false;
            // Set before the body runs. A failed ASSERT in the body returns from the body alone,
            // so the editor still counts as opened and the cancelling below still takes place.
            ran = true;
            body(editor);
            // A body that pressed OK has already closed the dialog, and its change must stand.
            // Otherwise the dialog is cancelled, which keeps the values tried in the controls out
            // of the style and lets the opening call return.
            if (ShownEditStyleDialog())
                plat::send(editor, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
            return true;
        });
        if (altClick) {
            plat::Rect r;
            ListView* view = sa->GetListView();
            view->GetRowRect(row, &r);
            // The mouse event has no field for Alt, so the key is set as pressed around both
            // halves of the click. It is released again afterwards, or later clicks would count as
            // Alt-clicks too.
            plat::testing::setAsyncKey(plat::VK_MENU, true);
            for (plat::Ev kind : {plat::Ev::ButtonDown, plat::Ev::ButtonUp}) {
                plat::Event e;
                e.window = view->GetWindow();
                e.kind = kind;
                e.code = plat::VK_LBUTTON;
                // The word lists the buttons held after the event, so the left button is in it for
                // the press and gone for the release.
                e.wparam = kind == plat::Ev::ButtonDown ? plat::MK_LBUTTON : 0;
                e.lparam = plat::makeLparam(60, (r.top + r.bottom) / 2);
                plat::dispatch(e);
            }
            plat::testing::setAsyncKey(plat::VK_MENU, false);
        } else {
            sa->RunCommand(kStyleEditCommand);
        }
        // If the editor never appeared, the callback is still registered and refers to `ran` and
        // `body`, which end with this call. It must not be able to run later.
        plat::testing::stopRepeats();
        // Has the document publish what an OK in the body changed, before the test looks at the
        // document again.
        doc->NotifyChanges(true);
        EXPECT_TRUE(ran) << "the text style editor opened";
        EXPECT_EQ(ShownEditStyleDialog(), 0u);
    }
    // Stores the 32-bit word as it is, so fixed-point numbers, plain integers and flag words all
    // go in this way. F(12) is stored as 786432 and a leading method of 1 as 1. The reader has to
    // pick GetTagFixed or GetTagInt to match.
    static void Put(VDict* set, TagId id, int32_t word) {
        const TagValue v = TagValue::Fixed(word);
        set->PutTag(id, &v);
    }
    // The object may be null. The tag is then present without an object, which the editor tells
    // apart from a tag that is missing: an effect of "None" against no effect setting, for
    // example.
    static void PutObj(VDict* set, TagId id, Object* o) {
        const TagValue v = TagValue::Obj(o);
        set->PutTag(id, &v);
    }
    // Setting a box or combo from code does not tell the dialog about it. Tests send this message
    // afterwards to run the handler a user's click or choice would run. The control id goes in
    // twice, as the event's code and packed with the notification into the first parameter.
    static void Command(plat::WindowId w, uint32_t id, uint16_t note = 0) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(uint16_t(id), note), 0);
    }
    // Both pointers are borrowed: the application's panel and its aide, looked up in SetUp.
    StyleLP* lp = nullptr;
    StyleLPAide* sa = nullptr;
};

// Converts to 16.16 fixed point, rounded to the nearest step. The cast cuts towards zero, so half
// a step is added away from zero first: 1.5 gives 98304, and 0.1 gives 6553.6 + 0.5, cut to 6554.
// Expected values are compared exactly, so the rounding matters.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Fields and what they store: each case fills the editor from a set,
// optionally types into fields, and checks the set read back.
TEST_F(TextStyleEditorTest, ControlsShowAndReadBackTheSet) {
    RootText();
    const int32_t row = Styles()->IndexOf(RootText());
    ASSERT_GE(row, 0);
    // This test opens the editor by Alt-click; the other tests go through the edit command.
    WithEditor(row, true, [&](plat::WindowId w) {
        // Family and style without a size: an empty size field, and the
        // parts stay separate tags.
        {
            OPtr<VDict> set(NewObject<VDict>());
            OPtr<UString> family(NewUString("DejaVu Sans"));
            PutObj(set.get(), 5945, family.get());
            Put(set.get(), 5955, 1);
            FillTextStyleControls(w, set.get());
            EXPECT_EQ(plat::dlgItemText(w, tse::kSize), "");
            // The popup's item number is not the stored style: a stored 1 is shown by item 3.
            EXPECT_EQ(GetDlgComboSel(w, tse::kStyle), 3);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            // Tag 5825 holds one whole font and is written only when family, style and size are
            // all known. With the size empty, neither the font nor a size of its own (5940) may
            // appear, and family and style come back as the two tags they were.
            EXPECT_FALSE(HasTag(out.get(), 5825));
            EXPECT_FALSE(HasTag(out.get(), 5940));
            EXPECT_EQ(GetTagInt(out.get(), 5955), 1);
            auto* name = ObjectCast<UString>(GetTagObject(out.get(), 5945));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetString(), "DejaVu Sans");
        }
        // Typed values: clamped to each field's range; empty fields drop
        // their tags; a size of 0 is no size.
        struct Case {
            uint32_t field;
            const char* typed;
            TagId tag;
            // When false, the tag must be missing after reading, and `stored` is not looked at.
            bool present;
            Fixed stored;
        };
        // Percent fields are stored as fractions: "80" becomes 0.8. Out-of-range entries are
        // pulled to the nearest limit, so a scale of "5" is taken as 10 % and stored as 0.1, while
        // "2000" is taken as 1000 % and stored as 10.0. The size is in points and is stored as
        // typed.
        const Case cases[] = {
            {tse::kScale, "5", 5844, true, F(0.1)},         {tse::kScale, "2000", 5844, true, F(10.0)},
            {tse::kScale, "", 5844, false, 0},              {tse::kSpaceBefore, "-500", 5868, true, F(-2.0)},
            {tse::kWordMin, "80", 5692, true, F(0.8)},      {tse::kWordMax, "2000", 5668, true, F(10.0)},
            {tse::kLetterMin, "-300", 5684, true, F(0.0)},  {tse::kSize, "0", 5940, false, 0},
            {tse::kSize, "12", 5940, true, F(12.0)},
        };
        for (const Case& c : cases) {
            // Filling from an empty set clears what the previous case typed, so the tag found
            // afterwards comes from this case's field alone.
            OPtr<VDict> empty(NewObject<VDict>());
            FillTextStyleControls(w, empty.get());
            plat::setDlgItemText(w, c.field, c.typed);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            const std::string label = std::to_string(c.field) + " <- \"" + c.typed + "\"";
            EXPECT_EQ(HasTag(out.get(), c.tag), c.present) << label;
            if (c.present) {
                EXPECT_EQ(GetTagFixed(out.get(), c.tag), c.stored) << label;
            }
        }
        // Text colour: a fill's colour and overprint come back; without a
        // fill the box is clear and checking it gives overprinting black.
        {
            OPtr<Color6> red(NewColor6());
            red->SetRGB(65535, 0, 0);
            OPtr<BasicFill> fill(MakeBasicFill(red.get(), false));
            OPtr<VDict> set(NewObject<VDict>());
            PutObj(set.get(), 5817, fill.get());
            FillTextStyleControls(w, set.get());
            EXPECT_EQ(plat::isDlgButtonChecked(w, tse::kTextColor), plat::BST_CHECKED);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            auto* back = ObjectCast<BasicFill>(GetTagObject(out.get(), 5817));
            ASSERT_NE(back, nullptr);
            // Compares by value, since the test asks for the same colour and not for the same
            // object.
            EXPECT_EQ(CompareObjects(back->GetColor(), red.get()), 0);
            EXPECT_FALSE(back->Overprints());
            OPtr<VDict> none(NewObject<VDict>());
            FillTextStyleControls(w, none.get());
            EXPECT_NE(plat::isDlgButtonChecked(w, tse::kTextColor), plat::BST_CHECKED);
            // `out` still holds the red fill from the read before. The check below therefore shows
            // that reading removes a tag whose control is clear, and does not merely leave it
            // unwritten.
            ReadTextStyleControls(w, out.get());
            EXPECT_FALSE(HasTag(out.get(), 5817));
            plat::checkDlgButton(w, tse::kTextColor, plat::BST_CHECKED);
            // Checking the box only changes its look. The click message makes the handler create
            // the black fill that the next read stores.
            Command(w, tse::kTextColor, plat::BN_CLICKED);
            ReadTextStyleControls(w, out.get());
            back = ObjectCast<BasicFill>(GetTagObject(out.get(), 5817));
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(back->Overprints());
            OPtr<Color6> black(NewColor6());
            black->SetCMYK(0, 0, 0, 65535);
            EXPECT_EQ(CompareObjects(back->GetColor(), black.get()), 0);
        }
        // The effect popup: no tag shows no item and leaves 5809 alone;
        // "None" stores an empty effect; a kind makes a new effect of it;
        // the separator keeps the kind; "(No change)" removes the tag again.
        {
            OPtr<VDict> set(NewObject<VDict>());
            FillTextStyleControls(w, set.get());
            EXPECT_EQ(GetDlgComboSel(w, tse::kEffect), -1);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            EXPECT_FALSE(HasTag(out.get(), 5809));
            auto choose = [&](int32_t item) {
                SetDlgComboSel(w, tse::kEffect, item);
                Command(w, tse::kEffect, plat::CBN_SELCHANGE);
            };
            choose(3);
            ReadTextStyleControls(w, out.get());
            // "None" is a setting of its own: the tag is present and its object is null. A missing
            // tag means that the style says nothing about the effect.
            EXPECT_TRUE(HasTag(out.get(), 5809));
            EXPECT_EQ(GetTagObject(out.get(), 5809), nullptr);
            choose(8);
            EXPECT_EQ(GetDlgComboSel(w, tse::kEffect), 8);
            ReadTextStyleControls(w, out.get());
            auto* underline = ObjectCast<TEffect>(GetTagObject(out.get(), 5809));
            ASSERT_NE(underline, nullptr);
            EXPECT_EQ(underline->GetKind(), MNameIntern("UnderlineEffect"));
            choose(10);
            EXPECT_EQ(GetDlgComboSel(w, tse::kEffect), 8) << "the last entry keeps the kind";
            // Goes the whole way round: the effect read from the popup is shown again and must
            // select the item it was made by.
            FillTextStyleControls(w, out.get());
            EXPECT_EQ(GetDlgComboSel(w, tse::kEffect), 8) << "an underline shows as item 8";
            // Item 0 does not stay selected. Choosing it brings the popup back to showing no item,
            // the same state as after filling from a set without the tag.
            choose(0);
            EXPECT_EQ(GetDlgComboSel(w, tse::kEffect), -1);
            ReadTextStyleControls(w, out.get());
            EXPECT_FALSE(HasTag(out.get(), 5809));
        }
        // The optimum word spacing is kept between the minimum and maximum.
        OPtr<VDict> empty(NewObject<VDict>());
        FillTextStyleControls(w, empty.get());
        plat::setDlgItemText(w, tse::kWordMin, "80");
        plat::setDlgItemText(w, tse::kWordOpt, "300");
        plat::setDlgItemText(w, tse::kWordMax, "150");
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        // The typed optimum of 300 % lies above the maximum of 150 %, so it is stored as the
        // maximum: 1.5, or 98304.
        EXPECT_EQ(GetTagFixed(out.get(), 5716), F(1.5));
    });
}

TEST_F(TextStyleEditorTest, LeadingMethodChangesKeepTheLeading) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        // Fixed 14 points at size 12, switched to percent: 116.67.
        OPtr<VDict> fixed(NewObject<VDict>());
        Put(fixed.get(), 5940, F(12));
        // Stored methods and popup items are numbered differently. The stored 1 here is a fixed
        // leading in points, and popup item 4, the percentage, is stored as 2, as the end of this
        // test shows.
        Put(fixed.get(), 5859, 1);
        Put(fixed.get(), 5852, F(14));
        FillTextStyleControls(w, fixed.get());
        EXPECT_EQ(plat::dlgItemText(w, tse::kLeadAmount), "14");
        SetDlgComboSel(w, tse::kLeadMethod, 4);
        Command(w, tse::kLeadMethod, plat::CBN_SELENDOK);
        // The leading itself stays at 14 points while its expression changes: 14 / 12 = 1.1667,
        // shown as 116.67 %.
        EXPECT_EQ(plat::dlgItemText(w, tse::kLeadAmount), "116.67");
        // Goes back to the fixed 14 once, before the loop and not in each round. The second round
        // thus starts from what the first one left. Item 2 shows the excess over the size, 14 - 12
        // = 2, and item 4 turns that back into (12 + 2) / 12 = 116.67 %. A conversion that lost
        // the leading on the way would show here.
        FillTextStyleControls(w, fixed.get());
        for (auto [method, shown] : {std::pair{2, "2"}, std::pair{4, "116.67"}}) {
            SetDlgComboSel(w, tse::kLeadMethod, method);
            Command(w, tse::kLeadMethod, plat::CBN_SELENDOK);
            EXPECT_EQ(plat::dlgItemText(w, tse::kLeadAmount), shown) << "fixed 14 by way of method " << method;
        }
        // Without a method: picking one leaves the amount empty; the empty
        // entry first and then a method fills its neutral value.
        OPtr<VDict> none(NewObject<VDict>());
        Put(none.get(), 5940, F(12));
        // A `first` of -1 means that no earlier choice is made. The neutral amounts all describe a
        // leading equal to the size of 12: 100 percent for item 4, 12 points for item 3 and 0
        // points of excess for item 2.
        for (auto [first, method, shown] : {std::tuple{-1, 4, ""}, std::tuple{0, 4, "100"}, std::tuple{0, 3, "12"},
                                            std::tuple{0, 2, "0"}}) {
            FillTextStyleControls(w, none.get());
            // With no method in the set there is no leading to carry over, and -1 stands for that.
            // Refilling in each round also forgets what the previous round chose.
            EXPECT_EQ(TextStyleRememberedLeading(), -1);
            if (first >= 0) {
                SetDlgComboSel(w, tse::kLeadMethod, first);
                Command(w, tse::kLeadMethod, plat::CBN_SELENDOK);
            }
            SetDlgComboSel(w, tse::kLeadMethod, method);
            Command(w, tse::kLeadMethod, plat::CBN_SELENDOK);
            EXPECT_EQ(plat::dlgItemText(w, tse::kLeadAmount), shown) << first << " then " << method;
        }
        // An empty amount with a method chosen leaves the style without a
        // method; 150 % stores method 2 and 1.5.
        FillTextStyleControls(w, fixed.get());
        plat::setDlgItemText(w, tse::kLeadAmount, "");
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        // A method without an amount is no leading, so both tags are left out although the popup
        // still shows a method.
        EXPECT_FALSE(HasTag(out.get(), 5859));
        EXPECT_FALSE(HasTag(out.get(), 5852));
        // No message follows, so no conversion runs. Reading takes the popup and the text as they
        // stand at that moment.
        SetDlgComboSel(w, tse::kLeadMethod, 4);
        plat::setDlgItemText(w, tse::kLeadAmount, "150");
        ReadTextStyleControls(w, out.get());
        EXPECT_EQ(GetTagInt(out.get(), 5859), 2);
        EXPECT_EQ(GetTagFixed(out.get(), 5852), F(1.5));
    });
}

TEST_F(TextStyleEditorTest, TheNoTabsBoxDropsIndentsAndTheRulerScrollsWithinItsStops) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        OPtr<VDict> set(NewObject<VDict>());
        Put(set.get(), 5652, F(18));
        Put(set.get(), 5636, F(9));
        Put(set.get(), 5732, F(4));
        // Each stop is an alignment and a position, here alignment 0 at 72 points and alignment 1,
        // a right tab, at 144.
        OPtr<TabTable> tabs(NewTabTable({{0, F(72)}, {1, F(144)}}));
        PutObj(set.get(), 5777, tabs.get());
        FillTextStyleControls(w, set.get());
        EXPECT_NE(plat::isDlgButtonChecked(w, tse::kNoTabs), plat::BST_CHECKED);
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        EXPECT_EQ(GetTagFixed(out.get(), 5652), F(18));
        auto* copied = ObjectCast<TabTable>(GetTagObject(out.get(), 5777));
        ASSERT_NE(copied, nullptr);
        // Dragging edits the table in place. Were it the style's own table, a drag would change
        // the style before OK and Cancel could not take it back.
        EXPECT_NE(copied, tabs.get()) << "the ruler edits a copy of the style's table";
        EXPECT_EQ(copied->ExplicitCount(), 2);
        // A tab dragged 30 points below the ruler goes; one dragged along
        // it moves; the style's own table is untouched.
        const plat::WindowId ruler = plat::dlgItem(w, tse::kRuler);
        ASSERT_NE(ruler, 0u);
        // Coordinates are relative to the ruler window. With the ruler unscrolled, x equals the
        // position in points, so pressing at 72 takes hold of the stop at 72 points.
        auto mouse = [&](plat::Ev kind, int32_t x, int32_t y) {
            plat::Event e;
            e.window = ruler;
            e.kind = kind;
            e.code = plat::VK_LBUTTON;
            e.wparam = kind == plat::Ev::ButtonUp ? 0 : plat::MK_LBUTTON;
            e.lparam = plat::makeLparam(x, y);
            plat::send(ruler, kind, plat::VK_LBUTTON, e.wparam, e.lparam);
        };
        // The height of 43 - 14 lies in the band where stops can be grabbed. The first gesture
        // leaves the band downwards and so removes its stop, while the second stays at the same
        // height and moves its stop from 144 to 120.
        mouse(plat::Ev::ButtonDown, 72, 43 - 14);
        mouse(plat::Ev::MouseMove, 72, 43 + 30);
        mouse(plat::Ev::ButtonUp, 72, 43 + 30);
        mouse(plat::Ev::ButtonDown, 144, 43 - 14);
        mouse(plat::Ev::MouseMove, 120, 43 - 14);
        mouse(plat::Ev::ButtonUp, 120, 43 - 14);
        ReadTextStyleControls(w, out.get());
        auto* dragged = ObjectCast<TabTable>(GetTagObject(out.get(), 5777));
        ASSERT_NE(dragged, nullptr);
        // Just the dragged right tab is left, so it is now at index 0. This has to be fatal
        // because the next lines read that stop.
        ASSERT_EQ(dragged->ExplicitCount(), 1);
        Fixed at = 0;
        EXPECT_EQ(dragged->GetTab(0, &at), 1) << "the right tab kept its alignment";
        EXPECT_EQ(at, F(120));
        // The set given to the editor still has both stops after one was removed and the other
        // moved in the copy.
        EXPECT_EQ(tabs->ExplicitCount(), 2);
        // Control-click opens the tab dialog: on a tab it edits the tab, on
        // the left indent the position it answers becomes the indent's, on
        // an empty spot of the band it adds a tab; Cancel changes nothing.
        std::vector<std::pair<int16_t, Fixed>> asked;
        bool answer = true;
        // Stands in for the tab dialog and notes what it is opened with. It writes alignment 2 and
        // position 200 even when it answers false, so the cancelled click proves that the ruler
        // looks at the answer before it takes the values. It refers to locals of this body and has
        // to be taken out again before they end.
        SetRulerTabDialogForTesting([&](int16_t* alignment, Fixed* position, uint16_t*) {
            asked.push_back({*alignment, *position});
            *alignment = 2;
            *position = F(200);
            return answer;
        });
        auto ctrlClick = [&](int32_t x) {
            plat::send(ruler, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON | plat::MK_CONTROL,
                       plat::makeLparam(x, 43 - 14));
            plat::send(ruler, plat::Ev::ButtonUp, plat::VK_LBUTTON, plat::MK_CONTROL, plat::makeLparam(x, 43 - 14));
        };
        ctrlClick(120);  // the right tab
        ctrlClick(300);  // nothing there: a new tab
        answer = false;
        ctrlClick(18);  // the left indent, cancelled
        answer = true;
        ctrlClick(18);  // the left indent
        SetRulerTabDialogForTesting(nullptr);
        // One entry for each of the four clicks, the cancelled one included.
        ASSERT_EQ(asked.size(), 4u);
        EXPECT_EQ(asked[0], (std::pair<int16_t, Fixed>{1, F(120)}));
        // A click on an empty spot opens the dialog without a position, not with the spot that was
        // clicked.
        EXPECT_EQ(asked[1], (std::pair<int16_t, Fixed>{0, TabTable::kNoPosition}));
        // The last click still finds the left indent at 18 points, so the cancelled dialog before
        // it had moved nothing.
        EXPECT_EQ(asked[3], (std::pair<int16_t, Fixed>{0, F(18)}));
        ReadTextStyleControls(w, out.get());
        auto* edited = ObjectCast<TabTable>(GetTagObject(out.get(), 5777));
        ASSERT_NE(edited, nullptr);
        // The stop at 120 was moved to 200 and the new one was put at 200 as well. A table holds
        // one stop for a position, so the two become one.
        EXPECT_EQ(edited->ExplicitCount(), 1) << "both dialogs answered the same stop";
        EXPECT_EQ(edited->GetTab(0, &at), 2);
        EXPECT_EQ(at, F(200));
        EXPECT_EQ(GetTagFixed(out.get(), 5652), F(200));
        plat::checkDlgButton(w, tse::kNoTabs, plat::BST_CHECKED);
        Command(w, tse::kNoTabs, plat::BN_CLICKED);
        // `out` carries the indent and the table from the read before, so these tags have to be
        // taken out of it and not just left unwritten.
        ReadTextStyleControls(w, out.get());
        for (TagId id : {5652, 5732, 5636, 5777, 5929})
            EXPECT_FALSE(HasTag(out.get(), id)) << id;
        // Unchecking a set without a table starts one with zero indents.
        OPtr<VDict> bare(NewObject<VDict>());
        FillTextStyleControls(w, bare.get());
        // A set without a tab table is what the checked box stands for, so filling from an empty
        // set checks it.
        EXPECT_EQ(plat::isDlgButtonChecked(w, tse::kNoTabs), plat::BST_CHECKED);
        plat::checkDlgButton(w, tse::kNoTabs, plat::BST_UNCHECKED);
        Command(w, tse::kNoTabs, plat::BN_CLICKED);
        ReadTextStyleControls(w, out.get());
        EXPECT_TRUE(HasTag(out.get(), 5777));
        EXPECT_EQ(GetTagFixed(out.get(), 5652), 0);
        // The ruler: a fresh load is at 0; 14 steps reach the stop, the
        // fifteenth changes nothing; the other way the same.
        plat::send(w, plat::Ev::User, kMsgLoadStyle, 0, 0);
        EXPECT_EQ(TextStyleRulerOffset(), 0);
        for (auto [button, stop] : {std::pair{tse::kRulerLeft, -1512}, std::pair{tse::kRulerRight, 1512}}) {
            // Loading the style again returns the ruler to 0. Without it the second direction
            // would start at the left stop of -1512, and 14 steps of 108 would only bring it back
            // to 0.
            plat::send(w, plat::Ev::User, kMsgLoadStyle, 0, 0);
            for (int i = 0; i < 14; ++i)
                Command(w, button);
            EXPECT_EQ(TextStyleRulerOffset(), stop);
            // One step more at the stop must leave the offset at 1512 points and not go on to
            // 1620.
            Command(w, button);
            EXPECT_EQ(TextStyleRulerOffset(), stop);
        }
    });
}

// OK writes the controls into the style as one undo step.
TEST_F(TextStyleEditorTest, OkCommitsTheLeadingAsOneStep) {
    StylePropLst* style = RootText();
    const int32_t row = Styles()->IndexOf(style);
    // The position is compared after OK. It must grow by exactly one, however many attributes the
    // editor wrote.
    const int32_t at = doc->GetCommandStack()->GetPosition();
    // Whether the style has a leading method to begin with is left open, so the state is noted
    // here and undo is measured against it.
    const bool hadMethod = HasTag(TextSet(style), 5859);
    WithEditor(row, false, [&](plat::WindowId w) {
        if (!plat::dlgItemText(w, tse::kSize).size())
            plat::setDlgItemText(w, tse::kSize, "12");
        SetDlgComboSel(w, tse::kLeadMethod, 4);
        plat::setDlgItemText(w, tse::kLeadAmount, "150");
        // Closes the editor with its changes, so WithEditor finds no dialog left to cancel.
        Command(w, plat::IDOK);
    });
    // Asked for anew, so that the checks read the style the document holds after the commit and
    // not a pointer taken before it.
    StylePropLst* now = RootText();
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), at + 1);
    TagValue ownName;
    now->GetTag(801, &ownName);
    // Compares the pointers: the text set has to refer to the very name object the style carries
    // under tag 801, not to an equal copy.
    EXPECT_EQ(GetTagObject(TextSet(now), 5961), ownName.AsObject()) << "the style's own name object";
    EXPECT_EQ(GetTagInt(TextSet(now), 5859), 2);
    EXPECT_EQ(GetTagFixed(TextSet(now), 5852), F(1.5));
    doc->UndoCommand();
    // Publishes the undone state before the style is read again.
    doc->NotifyChanges(true);
    EXPECT_EQ(HasTag(TextSet(RootText()), 5859), hadMethod);
}

// The paragraph rule popup: how flags 5739 show, what each item stores,
// and the sub-dialog's amount and choice (only in the two rule states).
TEST_F(TextStyleEditorTest, TheRulePopupShowsAndStoresTheParagraphFlags) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        int32_t asked = 0;
        // Answers with an amount of 0.5 and choice 1, and counts how often it is opened. The count
        // matters as much as the values, because several cases below must not open the sub-dialog
        // at all. It refers to a local of this body, hence the reset at the end.
        SetRuleDialogForTesting([&](Fixed* amount, int32_t* choice) {
            ++asked;
            *amount = F(0.5);
            *choice = 1;
            return true;
        });
        auto choose = [&](int32_t item) {
            SetDlgComboSel(w, tse::kRule, item);
            Command(w, tse::kRule, plat::CBN_SELCHANGE);
        };
        // Shown: flags (absent -1) -> popup item and sub-dialog values.
        const struct {
            int32_t flags;
            // A 0 leaves tag 5748 out of the set altogether; it does not store an amount of zero.
            Fixed amount;  // 0: no 5748
            int32_t item, choice;
            Fixed shownAmount;
        } shown[] = {
            {-1, 0, -1, -1, 0},         {0, 0, 3, 0, 0},           {1 | 4, 0, 4, 0, 0},
            {1, 0, 5, 0, 0},            {1 | 2 | 4, F(2.0), 4, 1, kFixedOne},
            {1, F(0.001), 5, 0, 655},
        };
        // The amounts show the range the sub-dialog works with. A stored 2.0 is shown as 1.0, and
        // 0.001 is raised to 655, which is 0.01 in fixed point. Bit 2 of the flags comes out as
        // choice 1.
        for (const auto& c : shown) {
            OPtr<VDict> set(NewObject<VDict>());
            if (c.flags >= 0)
                Put(set.get(), 5739, c.flags);
            if (c.amount)
                Put(set.get(), 5748, c.amount);
            FillTextStyleControls(w, set.get());
            EXPECT_EQ(GetDlgComboSel(w, tse::kRule), c.item) << "flags " << c.flags;
            EXPECT_EQ(TextStyleRuleChoice(), c.choice) << "flags " << c.flags;
            EXPECT_EQ(TextStyleRuleAmount(), c.shownAmount) << "flags " << c.flags;
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            EXPECT_EQ(HasTag(out.get(), 5739), c.flags >= 0) << "flags " << c.flags;
        }
        // Chosen items from a set without flags: what 5739 and 5748 hold.
        const struct {
            // Chosen one after the other in the same editor. Item 1 opens the sub-dialog for the
            // rule chosen just before it, so the order matters: {5, 1} ends with the sub-dialog's
            // values added to the flag of item 5, while {3, 1} has no rule to add them to.
            std::vector<int32_t> items;
            int32_t flags;  // -1: no 5739
            Fixed amount;   // 0: no 5748
            int32_t dialogs;
        } chosen[] = {
            {{4}, 1 | 4, 0, 0},
            {{5}, 1, 0, 0},
            {{4, 3}, 0, 0, 0},
            {{3, 1}, 0, 0, 0},                      // no options for "no rule"
            {{5, 1}, 1 | 2 | 8, F(0.5), 1},         // text width with the sub-dialog
            {{4, 1, 0}, -1, 0, 1},                  // "(No change)" drops the setting
        };
        for (const auto& c : chosen) {
            // The counter is shared by all cases and has to start at zero for each.
            asked = 0;
            OPtr<VDict> empty(NewObject<VDict>());
            FillTextStyleControls(w, empty.get());
            for (int32_t item : c.items)
                choose(item);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            const std::string label = "items ending " + std::to_string(c.items.back());
            EXPECT_EQ(asked, c.dialogs) << label;
            EXPECT_EQ(HasTag(out.get(), 5739), c.flags >= 0) << label;
            if (c.flags >= 0) {
                EXPECT_EQ(GetTagInt(out.get(), 5739), c.flags) << label;
            }
            EXPECT_EQ(HasTag(out.get(), 5748), c.amount != 0) << label;
            if (c.amount) {
                EXPECT_EQ(GetTagFixed(out.get(), 5748), c.amount) << label;
            }
        }
        // With the list open a choice waits for the list to close, so the
        // sub-dialog never opens under it.
        {
            OPtr<VDict> column(NewObject<VDict>());
            Put(column.get(), 5739, 1 | 4);
            FillTextStyleControls(w, column.get());
            asked = 0;
            // Opens the list for real, because the handler's behaviour depends on whether it is
            // down. Both the change and the selection message then arrive while it is open and
            // have to be held back until the closing message.
            plat::sendDlgItem(w, tse::kRule, plat::Ev::Control, plat::CB_SHOWDROPDOWN, 1, 0);
            SetDlgComboSel(w, tse::kRule, 1);
            Command(w, tse::kRule, plat::CBN_SELCHANGE);
            Command(w, tse::kRule, plat::CBN_SELENDOK);
            EXPECT_EQ(asked, 0) << "not while the list is open";
            plat::sendDlgItem(w, tse::kRule, plat::Ev::Control, plat::CB_SHOWDROPDOWN, 0, 0);
            Command(w, tse::kRule, plat::CBN_CLOSEUP);
            EXPECT_EQ(asked, 1) << "once, when it has closed";
            // Item 1 is an action and not a state. After the sub-dialog the popup shows the rule
            // again, which for flags 1 | 4 is item 4.
            EXPECT_EQ(GetDlgComboSel(w, tse::kRule), 4);
        }
        // Bits the popup does not own stay as the set had them.
        OPtr<VDict> other(NewObject<VDict>());
        Put(other.get(), 5739, 1 | 16);
        FillTextStyleControls(w, other.get());
        choose(4);
        // Reads into a clone of the set, so bit 16 is there to be kept. The set starts with 1 | 16
        // = 17, item 4 adds 4, and the result must be 21.
        OPtr<VDict> out(static_cast<VDict*>(other->Clone()));
        ReadTextStyleControls(w, out.get());
        EXPECT_EQ(GetTagInt(out.get(), 5739), 1 | 4 | 16);
        SetRuleDialogForTesting(nullptr);
    });
}

// Hanging punctuation: absent is indeterminate and stays absent, none
// stays none, checked stores the document's shared settings.
TEST_F(TextStyleEditorTest, HangingPunctuationHasThreeStates) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        OPtr<VDict> absent(NewObject<VDict>());
        OPtr<VDict> none(NewObject<VDict>());
        // Present with a null object: the style says there is no hanging punctuation, whereas the
        // set above says nothing about it.
        PutObj(none.get(), 5625, nullptr);
        OPtr<VDict> some(NewObject<VDict>());
        OPtr<VDict> settings(NewObject<VDict>());
        PutObj(some.get(), 5625, settings.get());
        const struct {
            // Borrowed: the sets are owned by the locals above, which outlive the loop.
            VDict* set;
            uint32_t shown;
            const char* label;
        } cases[] = {{absent.get(), plat::BST_INDETERMINATE, "absent"},
                     {none.get(), plat::BST_UNCHECKED, "none"},
                     {some.get(), plat::BST_CHECKED, "settings"}};
        for (const auto& c : cases) {
            FillTextStyleControls(w, c.set);
            EXPECT_EQ(plat::isDlgButtonChecked(w, tse::kHanging), c.shown) << c.label;
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            // The undecided state must not write the tag, or merely opening the editor and
            // pressing OK would settle something the style had left open.
            EXPECT_EQ(HasTag(out.get(), 5625), c.shown != plat::BST_INDETERMINATE) << c.label;
            if (c.shown == plat::BST_UNCHECKED) {
                EXPECT_EQ(GetTagObject(out.get(), 5625), nullptr) << c.label;
            }
            if (c.shown == plat::BST_CHECKED) {
                Object* stored = GetTagObject(out.get(), 5625);
                ASSERT_NE(stored, nullptr);
                // The settings object put into the set is not the one that comes back. A checked
                // box stores the object the document keeps, compared here by pointer.
                EXPECT_EQ(stored, doc->GetValue("HangingPunctuation")) << "the document's settings";
            }
        }
    });
}

// The colour well: it paints the text colour, takes a dropped colour
// (overprint cleared), ignores drops while the text colour box is clear,
// and a Control-press hands the colour to the mixer.
TEST_F(TextStyleEditorTest, TheColourWellShowsTakesAndHandsOnTheTextColour) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        OPtr<Color6> red(NewColor6());
        red->SetRGB(65535, 0, 0);
        // The fill overprints to begin with, so that the cleared flag after the drop can be seen
        // as a change.
        OPtr<BasicFill> fill(MakeBasicFill(red.get(), true));
        OPtr<VDict> set(NewObject<VDict>());
        PutObj(set.get(), 5817, fill.get());
        FillTextStyleControls(w, set.get());
        const plat::WindowId well = plat::dlgItem(w, tse::kColorWell);
        ASSERT_NE(well, 0u);
        EXPECT_TRUE(plat::isEnabled(well));
        // Marks the whole well for repainting and paints it at once, so the picture taken next
        // shows the colour just filled in.
        plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(well);
        const fwtest::WindowPixels pixels = fwtest::SnapshotWindow(well);
        ASSERT_GT(pixels.width, 4);
        EXPECT_EQ(pixels.pixel(pixels.width / 2, pixels.height / 2), plat::rgb(255, 0, 0)) << "the well shows red";
        OPtr<Color6> blue(NewColor6());
        blue->SetRGB(0, 0, 65535);
        const plat::Rect r = plat::windowRect(well);
        // The drop point is in screen coordinates, at the centre of the well. The record holds a
        // plain pointer to the colour, which is enough because the message is sent and handled
        // before the call returns.
        DropRecord drop{(r.left + r.right) / 2, (r.top + r.bottom) / 2, blue.get()};
        plat::send(well, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        auto* back = ObjectCast<BasicFill>(GetTagObject(out.get(), 5817));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(CompareObjects(back->GetColor(), blue.get()), 0);
        EXPECT_FALSE(back->Overprints()) << "a new colour starts without overprint";
        // A Control-press sends the colour to the mixer instead of dragging.
        plat::send(well, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON | plat::MK_CONTROL,
                   plat::makeLparam(3, 3));
        EXPECT_EQ(CompareObjects(GetMixerColor(), blue.get()), 0);
        // With the box clear the well is disabled and drops change nothing.
        plat::checkDlgButton(w, tse::kTextColor, plat::BST_UNCHECKED);
        Command(w, tse::kTextColor, plat::BN_CLICKED);
        EXPECT_FALSE(plat::isEnabled(well));
        // Offers red while the editor still has blue, so that a drop wrongly taken would show in
        // the comparison below.
        drop.object = red.get();
        // Goes to the dialog and not to the well, which is disabled at this point. The colour kept
        // by the editor stays blue although the box is clear.
        plat::send(w, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
        EXPECT_EQ(CompareObjects(TextStyleEditorColor(), blue.get()), 0);
    });
}

// Defaults (238, also in the options menu): the default font plain at 24
// points, the document's black, the default leading and an empty ruler.
TEST_F(TextStyleEditorTest, TheDefaultsButtonAndTheOptionsMenu) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        const plat::MenuId menu = TextStyleOptionsMenu();
        ASSERT_NE(menu, 0u);
        const plat::MenuId items = plat::subMenu(menu, 0);
        ASSERT_NE(items, 0u);
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < plat::menuItemCount(items); ++i)
            ids.push_back(plat::menuItemId(items, i));
        EXPECT_EQ(ids, (std::vector<uint32_t>{tse::kClear, tse::kRevert, tse::kDefaults}));
        for (uint32_t id : ids) {
            OPtr<VDict> styled(NewObject<VDict>());
            // A scale of 200 % marks the starting state. Each of the three commands has to replace
            // it, and what is found in its place tells them apart: nothing, the style's own value,
            // or the default of 1.0.
            Put(styled.get(), 5844, F(2.0));
            FillTextStyleControls(w, styled.get());
            Command(w, id);  // as the menu sends it
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            if (id == tse::kClear) {
                EXPECT_FALSE(HasTag(out.get(), 5844)) << "Clear empties the fields";
                continue;
            }
            if (id == tse::kRevert) {
                EXPECT_NE(GetTagFixed(out.get(), 5844), F(2.0)) << "Revert shows the style's own";
                continue;
            }
            auto* font = ObjectCast<KVXFont>(GetTagObject(out.get(), 5825));
            ASSERT_NE(font, nullptr) << "family, style and size make one font";
            EXPECT_EQ(font->GetFamilyText(), std::string(GetDefaultFont()->GetString()));
            // The two low bits of the style word are clear for the plain style.
            EXPECT_EQ(font->GetStyle() & 3, 0);
            EXPECT_EQ(font->GetSize(), F(24));
            EXPECT_EQ(plat::dlgItemText(w, tse::kSize), "24");
            EXPECT_EQ(GetTagFixed(out.get(), 5844), kFixedOne);
            EXPECT_EQ(GetTagInt(out.get(), 5859), 0);
            auto* fill = ObjectCast<BasicFill>(GetTagObject(out.get(), 5817));
            ASSERT_NE(fill, nullptr);
            // Compares pointers: the fill uses the document's own colour object and not a colour
            // that merely looks the same.
            EXPECT_EQ(fill->GetColor(), doc->AccessBlock()->FindColorOfKind(2)) << "the document's black";
            auto* tabs = ObjectCast<TabTable>(GetTagObject(out.get(), 5777));
            ASSERT_NE(tabs, nullptr);
            // The table is there but has no stops of its own. This differs from a set without a
            // table, which would show the "no indents and tabs" box as checked.
            EXPECT_EQ(tabs->ExplicitCount(), 0);
        }
    });
}

// The style combo draws the styles the chosen family lacks in grey.
TEST_F(TextStyleEditorTest, StylesTheFamilyLacksAreDrawnGrey) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        // A family with plain but without bold, and one with both.
        std::string lacking, full;
        const int32_t count = int32_t(plat::sendDlgItem(w, tse::kFamily, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0));
        // Stops as soon as one family of each sort is found. Selecting an item here only serves to
        // read its name.
        for (int32_t i = 0; i < count && (lacking.empty() || full.empty()); ++i) {
            SetDlgComboSel(w, tse::kFamily, i);
            std::string name;
            GetDlgComboText(w, tse::kFamily, &name, 260);
            const uint32_t mask = pagefields::FamilyStyleMask(name);
            // Bit 1 of the mask stands for the plain style and bit 2 for bold.
            if ((mask & 1) && !(mask & 2) && lacking.empty())
                lacking = name;
            if ((mask & 3) == 3 && full.empty())
                full = name;
        }
        // Depends on the fonts installed. The skip returns from this body alone, and WithEditor
        // then cancels the editor as usual.
        if (lacking.empty() || full.empty())
            GTEST_SKIP() << "no installed family without bold";
        // Shows the family in the editor, has the dialog draw one item of the style combo into a
        // bitmap of its own, and tells whether the system's grey text colour occurs in it. Drawing
        // off screen keeps the rest of the combo out of the result.
        auto draw = [&](const std::string& family, int32_t item) {
            OPtr<UString> name(NewUString(family.c_str()));
            OPtr<VDict> set(NewObject<VDict>());
            PutObj(set.get(), 5945, name.get());
            FillTextStyleControls(w, set.get());
            plat::Bitmap bitmap = plat::Bitmap::create(80, 16, 32);
            auto dc = plat::DC::onBitmap(bitmap);
            plat::DrawItemStruct drawn{};
            drawn.ctlType = plat::ODT_COMBOBOX;
            drawn.ctlId = tse::kStyle;
            drawn.itemId = item;
            drawn.item = plat::dlgItem(w, tse::kStyle);
            drawn.dc = dc.get();
            drawn.rect = {0, 0, 80, 16};
            plat::send(w, plat::Ev::DrawItem, tse::kStyle, 0, reinterpret_cast<intptr_t>(&drawn));
            std::set<plat::Color> seen;
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 80; ++x)
                    seen.insert(bitmap.pixel(x, y));
            // One pixel of exactly the grey is enough, so blended edges of the letters do not
            // matter.
            return seen.count(plat::sysColor(plat::COLOR_GRAYTEXT)) > 0;
        };
        EXPECT_TRUE(draw(lacking, 3)) << lacking << ": bold is grey";
        EXPECT_FALSE(draw(lacking, 2)) << lacking << ": plain is not";
        EXPECT_FALSE(draw(full, 3)) << full << ": bold is not";
    });
}

// The ruler's tab dialog opens with the tab's leader and stores the one
// answered; a drag keeps each stop's leader.
TEST_F(TextStyleEditorTest, TheRulerKeepsAndEditsTabLeaders) {
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        OPtr<VDict> set(NewObject<VDict>());
        OPtr<TabTable> tabs(NewTabTable({{0, F(72)}, {1, F(144)}}));
        PutObj(set.get(), 5777, tabs.get());
        OPtr<UString> leaders(NewUString());
        // One character for each stop, in the order of the stops. The first has a dot as its
        // leader; 0xFFFF marks the second as having none, and the dialog is given kNoLeader for
        // it.
        leaders->SetChars(u".\xFFFF");
        PutObj(set.get(), 5929, leaders.get());
        FillTextStyleControls(w, set.get());
        const plat::WindowId ruler = plat::dlgItem(w, tse::kRuler);
        std::vector<uint16_t> shown;
        SetRulerTabDialogForTesting([&](int16_t*, Fixed* position, uint16_t* leader) {
            shown.push_back(*leader);
            // Changes the second stop alone. The position is left as it was handed in, so
            // accepting the dialog does not move either stop.
            if (*position == F(144))
                *leader = u'*';
            return true;
        });
        for (int32_t x : {72, 144})
            plat::send(ruler, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON | plat::MK_CONTROL,
                       plat::makeLparam(x, 43 - 14));
        SetRulerTabDialogForTesting(nullptr);
        EXPECT_EQ(shown, (std::vector<uint16_t>{u'.', kNoLeader}));
        // The first stop dragged past the second takes its leader along.
        plat::send(ruler, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(72, 43 - 14));
        // Crosses the other stop at 144, so the stops change places in the table and the leaders
        // have to be reordered with them.
        plat::send(ruler, plat::Ev::MouseMove, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(200, 43 - 14));
        plat::send(ruler, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(200, 43 - 14));
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        auto* marks = ObjectCast<UString>(GetTagObject(out.get(), 5929));
        ASSERT_NE(marks, nullptr);
        // The stop at 144 now comes first with its asterisk, and the dragged one at 200 follows
        // with its dot. Leaders left in their old order would read ".*".
        EXPECT_EQ(std::u16string(marks->GetWText()), u"*.");
        EXPECT_EQ(std::u16string(leaders->GetWText()), u".\xFFFF") << "the style's own leaders are untouched";
    });
}

// The effect options (the editor's Options... for an underline) open
// centred over the program's frame, not at its top-left corner.
TEST_F(TextStyleEditorTest, TheEffectOptionsDialogOpensCentredOverTheFrame) {
    // Puts the frame at a known place away from the screen's corner, so that centring over the
    // frame cannot be mistaken for some other placement.
    plat::setPos(started.frame, plat::kZTop, {100, 80, 1100, 840}, plat::SWP_NOZORDER);
    OPtr<TEffect> underline(NewTextEffect(doc, MNameIntern("UnderlineEffect"), F(24)));
    ASSERT_TRUE(underline);
    plat::Rect seen{};
    plat::testing::repeatUntil([&]() {
        const plat::WindowId box = plat::activeWindow();
        // Waits until a dialog other than the frame is the active window, as the callback may run
        // before the options have opened.
        if (!box || box == started.frame || !plat::isDialog(box))
            return false;
        // Measured before the dialog is told to close, since its window no longer exists when the
        // checks run.
        seen = plat::windowRect(box);
        // Posted and not sent, so this callback returns first and the dialog handles the Cancel in
        // its own loop.
        plat::post(box, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, plat::BN_CLICKED), 0);
        return true;
    });
    OPtr<Object> edited;
    // Does not return until the Cancel posted from the callback has closed the dialog.
    EXPECT_EQ(EditTextEffect(7, underline.get(), nullptr, &edited), 2);
    plat::testing::stopRepeats();
    ASSERT_GT(seen.width(), 0) << "the dialog was shown";
    const plat::Rect frame = plat::windowRect(started.frame);
    // Halving whole pixels can shift either centre slightly, hence the tolerance of two.
    EXPECT_NEAR((seen.left + seen.right) / 2, (frame.left + frame.right) / 2, 2);
    EXPECT_NEAR((seen.top + seen.bottom) / 2, (frame.top + frame.bottom) / 2, 2);
}

// The double-byte editions: the vertical scale, character spacing and
// vertical run controls show and store their tags, the style combo takes
// the size field's item heights, and 1246 follows the hanging box.
TEST_F(TextStyleEditorTest, TheDoubleByteEditionsControls) {
    // Switches the edition for the length of this test. The destructor sets the code back to 0 on
    // every way out, the skip below and a failed assertion included, so that later tests do not
    // run in the double-byte mode. It has to be in place before the editor is opened and sets up
    // its controls.
    struct Edition {
        Edition() { SetEditionCode(2); }
        ~Edition() { SetEditionCode(0); }
    } chinese;
    if (!IsDoubleByteMode())
        GTEST_SKIP() << "edition codes do not switch the double-byte mode here";
    const int32_t row = Styles()->IndexOf(RootText());
    WithEditor(row, false, [&](plat::WindowId w) {
        for (uint32_t id : {tse::kVerticalScale, tse::kCharMin, tse::kCharOpt, tse::kCharMax, tse::kVerticalRun,
                            tse::kHangingButton})
            EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, id))) << id;
        // Index -1 asks a combo for the height of its closed field and 0 for that of an entry in
        // its list; both have to agree.
        for (intptr_t index : {intptr_t(-1), intptr_t(0)})
            EXPECT_EQ(plat::sendDlgItem(w, tse::kStyle, plat::Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(index), 0),
                      plat::sendDlgItem(w, tse::kSize, plat::Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(index), 0))
                << index;
        OPtr<VDict> empty(NewObject<VDict>());
        FillTextStyleControls(w, empty.get());
        const struct {
            uint32_t field;
            const char* typed;
            TagId tag;
            // Character spacing is stored as one plus the typed percentage: "20" gives 1.2. A
            // minimum of "-5" is held at 0 and so gives 1.0. The vertical scale is a plain
            // percentage with a lower limit of 10, which turns "5" into 0.1.
            Fixed stored;
        } cases[] = {{tse::kVerticalScale, "50", 6060, F(0.5)}, {tse::kVerticalScale, "5", 6060, F(0.1)},
                     {tse::kCharMin, "-5", 5892, F(1.0)},       {tse::kCharMax, "20", 5900, F(1.2)}};
        for (const auto& c : cases) {
            FillTextStyleControls(w, empty.get());
            plat::setDlgItemText(w, c.field, c.typed);
            OPtr<VDict> out(NewObject<VDict>());
            ReadTextStyleControls(w, out.get());
            EXPECT_EQ(GetTagFixed(out.get(), c.tag), c.stored) << c.field << " <- " << c.typed;
        }
        plat::checkDlgButton(w, tse::kVerticalRun, plat::BST_CHECKED);
        OPtr<VDict> out(NewObject<VDict>());
        ReadTextStyleControls(w, out.get());
        EXPECT_TRUE(GetTagBool(out.get(), 5978));
        // The last fill was from an empty set, so the hanging box is not checked and its button
        // has to be disabled.
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, tse::kHangingButton)));
        plat::checkDlgButton(w, tse::kHanging, plat::BST_CHECKED);
        // The button follows the handler of the box, so the click message is needed after the box
        // was set from code.
        Command(w, tse::kHanging, plat::BN_CLICKED);
        EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, tse::kHangingButton)));
    });
}

}  // namespace textstyleeditor_test
