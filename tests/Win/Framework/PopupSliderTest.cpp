// The popup slider over an editable combo box (binding, bounds and wrapping,
// the press-drag-release gesture, a click that leaves it open, Escape, typed
// numbers) and the popup list (a choice hides it before its owner hears of
// it; the last entry with an item data).
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Win/Framework/CustomControl.h"
#include "Win/Framework/ListButton.h"
#include "Win/Framework/PopupSlider.h"
#include "platform/controls.h"
#include "platform/dialog.h"

namespace fwtest {
namespace {

using plat::Ev;

constexpr uint32_t kSliderCombo = 501, kPlainEdit = 502, kListButtonItem = 503;

class PopupSliderTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 140};
        t.title = "Slider";
        t.items = {fwtest::DialogChild("COMBOBOX", kSliderCombo, {5, 5, 80, 60}, plat::CBS_DROPDOWN),
                   fwtest::DialogChild("EDIT", kPlainEdit, {90, 5, 150, 17}, 0)};
        dialog = plat::createDialog(
            t, frame,
            [this](plat::Event& e) -> intptr_t {
                if (e.kind == Ev::Command && plat::loWord(e.wparam) == kSliderCombo &&
                    plat::hiWord(e.wparam) == plat::CBN_KILLFOCUS)
                    ++killFocus;
                if (e.kind == Ev::Command && plat::loWord(e.wparam) == kListButtonItem &&
                    plat::hiWord(e.wparam) == iw::kNotifyListChosen) {
                    chosen.push_back(plat::isVisible(listPopup));
                }
                return e.kind == Ev::InitDialog;
            },
            0);
        ASSERT_NE(dialog, 0u);
        combo = plat::dlgItem(dialog, kSliderCombo);
    }
    void TearDown() override {
        slider.reset();
        if (plat::isWindow(dialog))
            plat::destroy(dialog);
        FrameworkTest::TearDown();
    }
    std::string Shown() { return plat::text(plat::children(combo).front()); }
    // A point of the arrow area, in the combo box's client coordinates.
    plat::Point ArrowPoint() {
        const plat::Rect a = slider->GetArrowArea();
        return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    }

    plat::WindowId dialog = 0, combo = 0, listPopup = 0;
    std::unique_ptr<iw::PopupSlider> slider = std::make_unique<iw::PopupSlider>();
    int killFocus = 0;
    std::vector<bool> chosen;
};

TEST_F(PopupSliderTest, OnlyAComboBoxIsTakenAndTheValueStartsInsideTheBounds) {
    EXPECT_FALSE(slider->Attach(plat::dlgItem(dialog, kPlainEdit), 0, 359, 0, -360, 360, true));
    EXPECT_FALSE(slider->Attach(0, 0, 359, 0, -360, 360, true));
    EXPECT_EQ(slider->GetCombo(), 0u);
    ASSERT_TRUE(slider->Attach(combo, 0, 359, 360, -360, 360, true));
    EXPECT_EQ(slider->RawValue(), -360) << "on the upper bound: the lower one";
    EXPECT_EQ(Shown(), "-360");
    EXPECT_NE(slider->GetEdit(), 0u);
    auto other = std::make_unique<iw::PopupSlider>();
    plat::WindowId combo2 = combo;
    slider.reset();
    ASSERT_TRUE(other->Attach(combo2, 1, 200, 100, 1, 1000, false));
    EXPECT_EQ(other->RawValue(), 100);
}

TEST_F(PopupSliderTest, TypedNumbersWrapOrClampIntoTheBounds) {
    struct Case {
        int32_t lower, upper;
        bool wrap;
        int32_t typed, got;
    };
    for (const Case& c : {Case{-360, 360, true, 725, 5}, Case{-360, 360, true, -400, -40}, Case{-1000, 1000, false, 1500, 1000},
                          Case{-1000, 1000, false, -1500, -1000}, Case{0, 360, true, -30, 0}, Case{-360, 0, true, 30, 0},
                          Case{1, 1000, false, 50, 50}}) {
        SCOPED_TRACE(std::to_string(c.typed));
        auto s = std::make_unique<iw::PopupSlider>();
        ASSERT_TRUE(s->Attach(combo, 0, 359, 0, c.lower, c.upper, c.wrap));
        plat::setText(s->GetEdit(), std::to_string(c.typed));
        EXPECT_EQ(s->RawValue(), c.typed) << "the edit's update reaches the slider";
        EXPECT_EQ(s->GetValue(), c.got);
        EXPECT_EQ(plat::text(s->GetEdit()), std::to_string(c.got));
    }
    ASSERT_TRUE(slider->Attach(combo, 0, 359, 10, -360, 360, true));
    for (const auto& [text, value] : std::vector<std::pair<std::string, int32_t>>{
             {"42abc", 42}, {"abc", 42}, {"  -7", -7}, {"99999999999", -7}, {"", -7}}) {
        plat::setText(slider->GetEdit(), text);
        EXPECT_EQ(slider->RawValue(), value) << "'" << text << "'";
    }
    int32_t n = 0;
    EXPECT_FALSE(iw::ReadLeadingInt("4294967296", &n));
    EXPECT_TRUE(iw::ReadLeadingInt("-2147483648", &n));
    EXPECT_EQ(n, INT32_MIN);
}

TEST_F(PopupSliderTest, PressOnTheArrowDragAndReleaseChangesTheNumberInOneGesture) {
    ASSERT_TRUE(slider->Attach(combo, 0, 359, 100, -360, 360, true));
    const plat::Point at = ArrowPoint();
    Deliver(combo, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(at.x, at.y));
    const plat::WindowId s = slider->GetSliderWindow();
    ASSERT_NE(s, 0u) << "the slider opened instead of the list";
    EXPECT_EQ(plat::capture(), s);
    // The thumb's centre lies under the click.
    const plat::Point centre = plat::toScreen(s, slider->ThumbCentre(100));
    EXPECT_EQ(centre.x, plat::toScreen(combo, at).x);
    EXPECT_EQ(centre.y, plat::toScreen(combo, at).y);
    // Up by 40 pixels while the button is held.
    const plat::Point c = slider->ThumbCentre(100);
    Deliver(s, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y - 1));
    EXPECT_FALSE(slider->IsDragging()) << "still in the dead zone";
    Deliver(s, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y - 40));
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(killFocus, 0) << "no notification while dragging";
    Deliver(s, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, c.y - 40));
    const int32_t expected = slider->ValueAtY(c.y - 40);
    EXPECT_GT(expected, 100);
    EXPECT_EQ(slider->RawValue(), expected);
    EXPECT_EQ(Shown(), std::to_string(expected));
    EXPECT_EQ(killFocus, 1);
    EXPECT_EQ(slider->GetSliderWindow(), 0u) << "closed";
    EXPECT_FALSE(plat::isWindow(s));
}

TEST_F(PopupSliderTest, AClickWithoutMovingLeavesItOpenAndEscapeKeepsTheNumber) {
    ASSERT_TRUE(slider->Attach(combo, 0, 359, 100, -360, 360, true));
    const plat::Point at = ArrowPoint();
    Deliver(combo, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(at.x, at.y));
    const plat::WindowId s = slider->GetSliderWindow();
    ASSERT_NE(s, 0u);
    const plat::Point c = slider->ThumbCentre(100);
    Deliver(s, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, c.y));
    EXPECT_EQ(slider->GetSliderWindow(), s) << "still open";
    EXPECT_EQ(slider->RawValue(), 100);
    // A click on the track away from the thumb jumps there; the release
    // closes the slider.
    const plat::Rect track = slider->TrackRect();
    Deliver(s, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(c.x, track.bottom - 2));
    const int32_t low = slider->RawValue();
    EXPECT_LT(low, 20);
    Deliver(s, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, track.bottom - 2));
    EXPECT_EQ(slider->GetSliderWindow(), 0u);
    // Open again, drag, then Escape: the number stays where it went.
    Deliver(combo, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(at.x, at.y));
    const plat::WindowId again = slider->GetSliderWindow();
    ASSERT_NE(again, 0u);
    const plat::Point c2 = slider->ThumbCentre(slider->RawValue());
    Deliver(again, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c2.x, c2.y - 30));
    const int32_t reached = slider->RawValue();
    Deliver(again, Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 0);
    EXPECT_EQ(slider->GetSliderWindow(), 0u);
    EXPECT_EQ(slider->RawValue(), reached);
    EXPECT_EQ(Shown(), std::to_string(reached));
    // A double click on the combo box does nothing; a click outside the
    // arrow area goes to the combo box itself.
    Deliver(combo, Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(at.x, at.y));
    EXPECT_EQ(slider->GetSliderWindow(), 0u);
}

TEST_F(PopupSliderTest, AChoiceHidesThePopupListBeforeItsOwnerHears) {
    ASSERT_TRUE(iw::RegisterListButtonClass());
    plat::CreateSpec spec;
    spec.cls = iw::kListButtonClass;
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dialog;
    spec.rect = {10, 80, 110, 100};
    spec.id = kListButtonItem;
    const plat::WindowId button = plat::create(spec);
    ASSERT_NE(button, 0u);
    iw::ListButton* lb = iw::ListButtonOf(button);
    ASSERT_NE(lb, nullptr);
    listPopup = lb->GetPopup();
    const plat::WindowId list = lb->GetListBox();
    ASSERT_NE(list, 0u);
    EXPECT_EQ(plat::windowLong(list, plat::GWL_ID), intptr_t(iw::kPopupListBoxId));
    for (intptr_t data : {7, 9, 7, 3}) {
        const intptr_t at = plat::send(listPopup, Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("x"));
        plat::send(listPopup, Ev::Control, plat::LB_SETITEMDATA, uintptr_t(at), data);
    }
    EXPECT_EQ(plat::send(list, Ev::Control, plat::LB_GETCOUNT, 0, 0), 4) << "the popup passes list messages on";
    EXPECT_EQ(plat::send(listPopup, Ev::User, iw::kMsgFindItemData, 0, 7), 2) << "the last one";
    EXPECT_EQ(plat::send(listPopup, Ev::User, iw::kMsgFindItemData, 0, 5), -1);
    EXPECT_EQ(plat::send(listPopup, Ev::User, iw::kMsgGetListBox, 0, 0), intptr_t(list));
    lb->ShowList(true);
    ASSERT_TRUE(plat::isVisible(listPopup));
    plat::send(list, Ev::Control, plat::LB_SETCURSEL, 1, 0);
    plat::send(listPopup, Ev::Command, iw::kPopupListBoxId, plat::makeWparam(iw::kPopupListBoxId, plat::LBN_SELCHANGE),
               intptr_t(list));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_FALSE(chosen[0]) << "hidden before the dialog heard of the choice";
    // Losing the activation hides it too.
    lb->ShowList(true);
    ASSERT_TRUE(plat::isVisible(listPopup));
    plat::send(listPopup, Ev::Activate, plat::WA_INACTIVE, plat::WA_INACTIVE, 0);
    EXPECT_FALSE(plat::isVisible(listPopup));
    plat::destroy(button);
    iw::UnregisterListButtonClass();
}

}  // namespace
}  // namespace fwtest
