// The window combo box: its entries from the application's document
// windows (names, the modified mark, SWF previews), the empty and disabled
// state, a choice that shows the window only while it is listed, Alt+click
// going to the outer window, and the tooltip text.
#include "tests/support/DialogDriver.h"

#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowCombo.h"
#include "platform/controls.h"

namespace fwtest {
namespace {

using plat::Ev;

// A listed window with a title of its own, counting how often it is shown.
class ListedWindow : public iw::MWindow {
public:
    // InitWindow is not called on these objects in this document, so they serve only as list
    // entries with a title and a class. A classId of 0 means the class id of the base is reported.
    explicit ListedWindow(std::string title, int32_t classId = 0) : title_(std::move(title)), classId_(classId) {}
    std::string GetTitle() override { return title_; }
    // Replaces the real Show, so a choice in the combo box can be counted without a native window.
    void Show() override { ++shows; }
    int32_t GetClassId() const override { return classId_ ? classId_ : iw::MWindow::GetClassId(); }
    int shows = 0;

private:
    std::string title_;
    int32_t classId_;
};

class WindowComboTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        board = iw::NewBlackBoard();
        // The board is handed over as a plain pointer while the fixture keeps the owning one, so
        // TearDown takes it away from the application before it resets board.
        iw::SetAppBoard(board.get());
        windows = iw::NewMList();
        // The combo box finds its entries through this name on the board, so the list has to be
        // declared before a combo box is created.
        board->Declare(iw::MNameIntern("DocumentWindowList"), windows.get());
        ASSERT_TRUE(iw::RegisterWindowComboClass());
    }
    void TearDown() override {
        // outer is 0 when a test failed before creating the combo box, hence the check. The window
        // goes first, since its class is unregistered right after.
        if (plat::isWindow(outer))
            plat::destroy(outer);
        iw::UnregisterWindowComboClass();
        windows->RemoveAll();
        iw::SetAppBoard(nullptr);
        board.reset();
        LanguageFrameworkTest::TearDown();
    }
    // Fills its entries from the windows listed at this moment. Windows added or removed later
    // show up only after kMsgRefresh is sent to outer.
    void MakeCombo() {
        plat::CreateSpec spec;
        spec.cls = iw::kWindowComboClass;
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {100, 100, 300, 122};
        spec.parent = frame;
        outer = plat::create(spec);
        ASSERT_NE(outer, 0u);
        // Two windows are in play: outer is the control itself, and list is the combo box inside
        // it that holds the entries.
        combo = static_cast<iw::CWindowCombo*>(iw::CustomControl::FromWindow(outer));
        ASSERT_NE(combo, nullptr);
        list = combo->GetComboBox();
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        const intptr_t n = plat::send(list, Ev::Control, plat::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < n; ++i) {
            // CB_GETLBTEXT carries no buffer size, so entry texts have to stay below 128
            // characters with their terminator.
            char text[128] = {};
            plat::send(list, Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            out.emplace_back(text);
        }
        return out;
    }

    iw::OPtr<iw::BlackBoard> board;
    iw::OPtr<iw::MList> windows;
    plat::WindowId outer = 0, list = 0;
    iw::CWindowCombo* combo = nullptr;
};

TEST_F(WindowComboTest, WithoutADocumentTheListIsEmptyAndDisabled) {
    MakeCombo();
    EXPECT_EQ(plat::windowLong(list, plat::GWL_ID), intptr_t(iw::kWindowComboBoxId));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(plat::isEnabled(list));
    iw::OPtr<ListedWindow> one = new ListedWindow("One");
    windows->Append(one.get());
    // The combo box was created while the list was empty, so the new window needs this message to
    // appear. The refresh also switches the enabled state, in both directions.
    plat::send(outer, Ev::User, iw::kMsgRefresh, 0, 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"One"});
    EXPECT_TRUE(plat::isEnabled(list));
    windows->RemoveAll();
    plat::send(outer, Ev::User, iw::kMsgRefresh, 0, 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(plat::isEnabled(list));
}

// A document loses its trailing mark, so "Plan.iw10*" becomes "Plan.iw10". An SWF preview is cut
// at its last colon and gets "(SWF)": "Plan:2" gives "Plan(SWF)" and "a:b:c*" gives "a:b(SWF)",
// the mark going with the part cut off.
TEST_F(WindowComboTest, EntriesShowTheNamesWithoutTheMarkAndSwfPreviewsAsSuch) {
    iw::OPtr<ListedWindow> plan = new ListedWindow("Plan.iw10*");
    iw::OPtr<ListedWindow> swf = new ListedWindow("Plan:2", iw::kSwfViewerAideClass);
    iw::OPtr<ListedWindow> symbol = new ListedWindow("Star", iw::kSymbolWindowAideClass);
    iw::OPtr<ListedWindow> odd = new ListedWindow("a:b:c*", iw::kSwfViewerAideClass);
    for (ListedWindow* w : {plan.get(), swf.get(), symbol.get(), odd.get()})
        windows->Append(w);
    MakeCombo();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Plan.iw10", "Plan(SWF)", "Star", "a:b(SWF)"}));
    EXPECT_EQ(iw::WindowKindOf(plan.get()), iw::kWindowKindDocument);
    EXPECT_EQ(iw::WindowKindOf(swf.get()), iw::kWindowKindSwf);
    EXPECT_EQ(iw::WindowKindOf(symbol.get()), iw::kWindowKindSymbol);
    // An object that is no window, here the list itself, is answered with kWindowKindNone just
    // like null.
    EXPECT_EQ(iw::WindowKindOf(windows.get()), iw::kWindowKindNone);
    EXPECT_EQ(iw::WindowKindOf(nullptr), iw::kWindowKindNone);
    EXPECT_EQ(plat::send(list, Ev::Control, plat::CB_GETCURSEL, 0, 0), -1) << "no active window";
    // Combo-box messages sent to the control reach its list.
    EXPECT_EQ(plat::send(outer, Ev::Control, plat::CB_GETCOUNT, 0, 0), 4);
}

TEST_F(WindowComboTest, AChoiceShowsItsWindowOnlyWhileItIsListed) {
    iw::OPtr<ListedWindow> a = new ListedWindow("A"), b = new ListedWindow("B");
    windows->Append(a.get());
    windows->Append(b.get());
    MakeCombo();
    // CB_SETCURSEL moves the selection without notifying the parent, so the CBN_SELENDOK command a
    // user's choice would cause is sent by hand.
    auto choose = [&](int32_t index) {
        plat::send(list, Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        plat::send(outer, Ev::Command, iw::kWindowComboBoxId,
                   plat::makeWparam(iw::kWindowComboBoxId, plat::CBN_SELENDOK), intptr_t(list));
    };
    choose(1);
    EXPECT_EQ(b->shows, 1);
    EXPECT_EQ(a->shows, 0);
    // B's window closed, the list not rebuilt yet: the stale entry shows
    // nothing.
    windows->Remove(b.get());
    // Index 1 still exists in the combo box, but the window behind it is looked up in the current
    // document list, so b->shows stays at 1. The test's own pointer keeps b alive to be read.
    choose(1);
    EXPECT_EQ(b->shows, 1);
    EXPECT_EQ(combo->WindowAt(1), nullptr);
    EXPECT_EQ(combo->WindowAt(0), a.get());
}

TEST_F(WindowComboTest, AltClickGoesToTheOuterWindow) {
    // One listed window keeps the combo box enabled, as it is disabled when empty.
    iw::OPtr<ListedWindow> a = new ListedWindow("A");
    windows->Append(a.get());
    MakeCombo();
    std::vector<plat::Ev> outerHeard;
    // Notes presses and keys that arrive at the outer window and then passes each event on, so the
    // control works as before.
    plat::WndProc previous = plat::setProc(outer, [&](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::ButtonDown || e.kind == Ev::KeyDown)
            outerHeard.push_back(e.kind);
        return previous(e);
    });
    // The Alt key is read from the asynchronous key state and not from the message, so it is set
    // around the press and cleared at once, before the key events below.
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    Deliver(list, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    EXPECT_EQ(outerHeard.size(), 1u);
    // Keys go to the list unless the toolbars are being customised.
    Deliver(list, Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 0);
    EXPECT_EQ(outerHeard.size(), 1u);
    // This setting is global to the application, so it is switched off again right after the one
    // key that needs it.
    iw::SetToolbarCustomizing(true);
    Deliver(list, Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 0);
    iw::SetToolbarCustomizing(false);
    EXPECT_EQ(outerHeard.size(), 2u);
    // The procedure refers to outerHeard and previous, which are gone when the test body ends,
    // while TearDown still destroys outer. Putting the old procedure back first keeps those late
    // events away from dead locals.
    plat::setProc(outer, previous);
}

TEST(WindowComboTooltip, ThePartAfterTheLastBackslashOrTheWholeText) {
    EXPECT_EQ(iw::WindowComboTooltip("\\Window\\Document Windows"), "Document Windows");
    EXPECT_EQ(iw::WindowComboTooltip("Document Windows"), "Document Windows");
    // Nothing follows the last backslash, so the result is empty; the whole text is used only when
    // there is no backslash.
    EXPECT_EQ(iw::WindowComboTooltip("ends\\"), "");
    EXPECT_EQ(iw::WindowComboTooltip(""), "");
}

}  // namespace
}  // namespace fwtest
