// Plug-in dialogs: item kinds, the translation of platform events into the
// layer's events, the control classes (icon button, scroll group, dial,
// command menu, radio group, divider, combo box), the modal run and what it
// disables, roll-up of modeless dialogs, scroll-bar items and the focus
// chain through nested groups. A recording event procedure stands in for
// the plug-in.
#include "tests/support/FrameworkSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexDialogs.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"

namespace iw {
namespace pexdialog_test {
namespace {

using plat::Ev;

// One call to the event procedure, stored as it came in. For events about an item, `first` is the
// item's window handle and `second` its id; for other codes the two slots mean whatever that code
// defines.
struct Seen {
    plat::WindowId window;
    int32_t code;
    intptr_t first;
    intptr_t second;
};

// A plug-in's event procedure that records what it is given.
struct RecordingProc {
    // Must stay the first member: Of() casts the interface pointer straight back to the whole
    // object, so any field placed before it would shift every access to `refs` and `seen`.
    IPexUiProc iface;
    // Starts at 1 for the fixture, which holds the object by value. Release only counts down and
    // frees nothing, so reaching zero has no effect.
    int refs = 1;
    std::vector<Seen> seen;

    static PexResult Query(IPexUiProc* self, const PexGuid* iid, void** out) {
        // Ids are compared byte for byte, and both accepted ids hand out the same pointer, so the
        // caller owes one Release for either of them.
        if (!std::memcmp(iid, &PexIID_IPexUiProc, sizeof(PexGuid)) ||
            !std::memcmp(iid, &PexIID_IPexUnknown, sizeof(PexGuid))) {
            *out = self;
            AddRef(self);
            return PEX_OK;
        }
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t AddRef(IPexUiProc* self) { return uint32_t(++Of(self)->refs); }
    static uint32_t Release(IPexUiProc* self) { return uint32_t(--Of(self)->refs); }
    static intptr_t Init(IPexUiProc*, void*) { return 1; }
    // Answers 0 to everything. For a question such as kEuiMayClose that counts as a refusal, so a
    // test that needs a yes has to put its own window procedure in front.
    static intptr_t Event(IPexUiProc* self, uint32_t w, int32_t code, intptr_t a, intptr_t b) {
        Of(self)->seen.push_back({w, code, a, b});
        return 0;
    }
    static RecordingProc* Of(IPexUiProc* p) { return reinterpret_cast<RecordingProc*>(p); }

    RecordingProc() {
        // The entries are positional and must follow the slot order of IPexUiProcVtbl. The table
        // is static, so it outlives each recorder that points to it.
        static const IPexUiProcVtbl vtbl = {Query, AddRef, Release, Init, Event};
        iface.vtbl = &vtbl;
    }
    IPexUnknown* unk() { return reinterpret_cast<IPexUnknown*>(&iface); }
    // Keeps arrival order and includes the platform messages passed through, so back() tells which
    // event came last for the window.
    std::vector<int32_t> Codes(plat::WindowId w) const {
        std::vector<int32_t> out;
        for (const Seen& s : seen)
            if (s.window == w)
                out.push_back(s.code);
        return out;
    }
    // The layer's own codes only (no pass-through platform messages, no paint).
    std::vector<Seen> Layer(plat::WindowId w, int32_t code) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.window == w && s.code == code)
                out.push_back(s);
        return out;
    }
};

// Gives each test a fresh layer and a modal-kind host dialog whose events go to `proc`. Items made
// with Item() become children of that host by default, so what they report can be read back from
// `proc.seen` under the host's handle.
class PexDialogTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The layer state is global. It is reset before EuiInitialize so that nothing left by an
        // earlier test reaches this one, and TearDown resets it again after EuiShutdown.
        EuiLayer() = EuiLayerState{};
        ASSERT_EQ(EuiInitialize(), 0);
        plat::WindowClass menuButton;
        // The platform is asked whether the class exists, because the layer's state was just
        // cleared and cannot tell. The pair of calls runs only when the class is missing.
        if (!plat::classInfo("MenuButton", menuButton)) {
            UnregisterMenuButtonClass();
            RegisterMenuButtonClass();
        }
        host = EuiCreateLayerItem(0, 0, kKindModalDialog, {100, 100, 500, 400}, "Host", "", 0);
        ASSERT_TRUE(host);
        BindItemProc(host, proc.unk());
    }
    void TearDown() override {
        // A failed ASSERT leaves a test body early, so dialogs it registered may still be listed
        // here; they are taken out before the layer shuts down.
        for (plat::WindowId w : ListedAppWindows())
            UnregisterAppDialog(w);
        // TearDown also runs after a failed SetUp, when `host` may still be 0. The window goes
        // before EuiShutdown, while the layer behind it is still running.
        if (plat::isWindow(host))
            plat::destroy(host);
        EuiShutdown();
        EuiLayer() = EuiLayerState{};
        // The hook may be a test's lambda that writes through a pointer to that test's local
        // vector, so it must not stay installed once the test is over.
        SetPexModalPanelsHook(nullptr);
        // Simulated key state is shared by the tests in the process; a test that stops early would
        // otherwise leave Shift or Control held for the next one.
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        FrameworkTest::TearDown();
    }
    plat::WindowId Item(int32_t kind, int32_t id, plat::Rect r, plat::WindowId parent = 0,
                        std::string_view title = "") {
        // A parent of 0 means the host. The rectangle is left, top, right, bottom, so {10, 10, 70,
        // 80} asks for an item 60 wide and 70 high.
        return EuiCreateLayerItem(parent ? parent : host, id, kind, r, title, "", 0);
    }
    // Goes to the platform directly and not through the layer, so the window has nothing but its
    // class and style for GetItemKind to judge by.
    plat::WindowId Plain(const char* cls, uint32_t style, plat::WindowId parent) {
        plat::CreateSpec s;
        s.cls = cls;
        s.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        s.parent = parent;
        s.rect = {0, 0, 60, 20};
        return plat::create(s);
    }
    static plat::Color Face() { return plat::sysColor(plat::COLOR_BTNFACE); }

    RecordingProc proc;
    plat::WindowId host = 0;
};

TEST_F(PexDialogTest, ItemKindsByClassAndStyle) {
    // Neither name is taken to exist as a window class, so both are registered with the default
    // procedure; without a class the create call in the loop below could not succeed.
    for (const char* extra : {"COMBOBOXSORT", "DIALX"}) {
        plat::WindowClass c;
        c.name = extra;
        c.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
        ASSERT_TRUE(plat::registerClass(c));
    }
    // The expected kinds are written as plain numbers so that a changed constant shows up. Group
    // boxes and three-state boxes share 4, and DIALX must give 0: the class name has to match as a
    // whole, not just begin with DIAL.
    struct Case {
        const char* label;
        const char* cls;
        uint32_t style;
        int32_t kind;
    } cases[] = {
        {"group box", "Button", plat::BS_GROUPBOX, 4},
        {"three-state box", "Button", plat::BS_3STATE, 4},
        {"auto radio button", "Button", plat::BS_AUTORADIOBUTTON, 3},
        {"check box", "Button", plat::BS_CHECKBOX, 1},
        {"auto check box", "Button", plat::BS_AUTOCHECKBOX, 1},
        {"push button", "Button", plat::BS_PUSHBUTTON, 2},
        {"sorted drop-down list", "PLIXCOMBOBOX", plat::CBS_DROPDOWNLIST | plat::CBS_SORT, 12},
        {"combo box sort class", "COMBOBOXSORT", 0, 26},
        {"multi-line edit", "Edit", plat::ES_MULTILINE, 29},
        {"edit", "Edit", 0, 13},
        {"vertical scroll bar", "ScrollBar", plat::SBS_VERT, 8},
        {"horizontal scroll bar", "ScrollBar", 0, 7},
        {"menu button", "MenuButton", 0, 22},
        {"dial", "DIAL", 0, 10},
        {"a longer name than DIAL", "DIALX", 0, 0},
        {"static", "Static", 0, 14},
    };
    for (const Case& c : cases) {
        const plat::WindowId w = Plain(c.cls, c.style, host);
        ASSERT_TRUE(w) << c.label;
        EXPECT_EQ(GetItemKind(w), c.kind) << c.label;
    }
    // A handle that is no window gives kind 0, the same answer as for an unknown class, so 0 alone
    // does not tell the two apart.
    EXPECT_EQ(GetItemKind(0xDEADBEEF), 0);
    EXPECT_EQ(GetItemKind(host), 17);
}

TEST_F(PexDialogTest, TranslationOfPlatformAndPrivateEvents) {
    const plat::WindowId a = Item(kKindSubGroup, 11, {10, 10, 100, 100});
    const plat::WindowId b = Item(kKindSubGroup, 12, {120, 10, 200, 100});
    BindItemProc(a, proc.unk());
    BindItemProc(b, proc.unk());
    // Searches backwards for the newest event of one window, since both groups write to the same
    // recorder. With no match it returns a zeroed Seen, whose code 0 fails the comparisons below.
    auto last = [&](plat::WindowId w) { return proc.seen.empty() ? Seen{} : [&] {
        for (auto it = proc.seen.rbegin(); it != proc.seen.rend(); ++it)
            if (it->window == w)
                return *it;
        return Seen{};
    }(); };

    // Private events: the plain send carries nothing, the layer's send its slots.
    plat::send(a, Ev::User, kEuiSetValue, 5, 6);
    EXPECT_EQ(last(a).code, kEuiSetValue);
    EXPECT_EQ(last(a).first, 0);
    EXPECT_EQ(last(a).second, 0);
    EUISendMessageImpl(a, kEuiSetValue, 7, 9);
    EXPECT_EQ(last(a).first, 7);
    EXPECT_EQ(last(a).second, 9);
    // The slots carry the two values only for the length of the send. Were they left filled, a
    // later plain send would deliver stale arguments.
    EXPECT_EQ(EuiLayer().sendSlot1, 0);
    EXPECT_EQ(EuiLayer().sendSlot2, 0);

    // The platform packs width 300 and height 200; the layer's event turns them round, with the
    // height in `first` and the width in `second`.
    Deliver(a, Ev::Size, 0, 0, plat::makeLparam(300, 200));
    EXPECT_EQ(last(a).code, kEuiSized);
    EXPECT_EQ(last(a).first, 200);
    EXPECT_EQ(last(a).second, 300);

    // The modifiers come from the asynchronous key state and not from the key event, so they are
    // set before the key is delivered. Shift and Control together make 6.
    plat::testing::setAsyncKey(plat::VK_SHIFT, true);
    plat::testing::setAsyncKey(plat::VK_CONTROL, true);
    Deliver(a, Ev::KeyDown, 'A', 'A', 1);
    EXPECT_EQ(last(a).code, kEuiKey);
    EXPECT_EQ(last(a).second, 6);
    plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    plat::testing::setAsyncKey(plat::VK_CONTROL, false);

    // Moves without a button: enter, leave, within; points vertical low.
    proc.seen.clear();
    Deliver(a, Ev::MouseMove, 0, 0, plat::makeLparam(10, 20));
    // Entering one window is what ends the stay in the other: this single move on `b` yields the
    // leave for `a` and the enter for `b`. The next move, still on `b`, is only a move within.
    Deliver(b, Ev::MouseMove, 0, 0, plat::makeLparam(10, 20));
    Deliver(b, Ev::MouseMove, 0, 0, plat::makeLparam(11, 20));
    EXPECT_EQ(proc.Layer(a, kEuiMouseEntered).size(), 1u);
    ASSERT_EQ(proc.Layer(a, kEuiMouseLeft).size(), 1u);
    EXPECT_EQ(proc.Layer(b, kEuiMouseEntered).size(), 1u);
    EXPECT_EQ(proc.Layer(b, kEuiMouseWithin).size(), 1u);
    ASSERT_FALSE(proc.Layer(a, kWmMouseMove).empty());
    // For the point (10, 20) the horizontal 10 is 0x000A in the high half and the vertical 20 is
    // 0x0014 in the low half, the reverse of the platform's packing.
    EXPECT_EQ(proc.Layer(a, kWmMouseMove)[0].first, 0x000A0014);

    // A drag across: both get -1 at the crossing, then ordinary drags.
    proc.seen.clear();
    // This first drag makes `a` the window being dragged in. Without it the move on `b` would not
    // be a crossing and no -1 would be sent.
    Deliver(a, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(b, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(6, 6));
    Deliver(b, Ev::MouseMove, 0, plat::MK_LBUTTON | plat::MK_SHIFT, plat::makeLparam(7, 6));
    const auto dragsA = proc.Layer(a, kEuiDrag), dragsB = proc.Layer(b, kEuiDrag);
    // At least two drags must be there before the next line indexes size() - 2. The last is the
    // ordinary one at (7, 6) with Shift, and the one before it is the crossing.
    ASSERT_GE(dragsB.size(), 2u);
    EXPECT_EQ(dragsB[dragsB.size() - 2].first, -1);
    EXPECT_EQ(dragsB.back().first, EuiPackPoint(7, 6));
    EXPECT_EQ(dragsB.back().second, kEuiShift);
    ASSERT_FALSE(dragsA.empty());
    EXPECT_EQ(dragsA.back().first, -1);

    // Command notifications become item events to the window itself.
    struct Note {
        // Travels in the high half of wparam, with the control's id in the low half. Codes 4 and
        // 512 produce a hit and then a focus event, 768 a change, and 1024 nothing of the layer's
        // own.
        uint16_t note;
        std::vector<int32_t> codes;
    } notes[] = {{0, {kEuiHit}}, {4, {kEuiHit, kEuiItemFocus}}, {512, {kEuiHit, kEuiItemFocus}},
                 {768, {kEuiChanging}}, {1024, {}}};
    const plat::WindowId ctl = Plain("Button", 0, a);
    for (const Note& n : notes) {
        proc.seen.clear();
        Deliver(a, Ev::Command, 5, plat::makeWparam(5, n.note), intptr_t(ctl));
        std::vector<int32_t> got;
        for (const Seen& s : proc.seen)
            if (s.window == a && s.code != kWmCommand) {
                got.push_back(s.code);
                EXPECT_EQ(s.first, intptr_t(ctl));
                EXPECT_EQ(s.second, 5);
            }
        EXPECT_EQ(got, n.codes) << "notification " << n.note;
        // The untranslated command is passed on as well and comes last, after the item events made
        // from it. That is why the loop above leaves it out of `got`.
        EXPECT_EQ(proc.Codes(a).back(), kWmCommand);
    }
}

TEST_F(PexDialogTest, CloseAskedFirstAndModelessLeavesTheCycleOnlyWhenAccepted) {
    const plat::WindowId d = EuiCreateLayerItem(frame, 1, kKindModelessDialog, {0, 0, 200, 100}, "M", "", 0);
    ASSERT_TRUE(d);
    BindItemProc(d, proc.unk());
    // A modeless dialog is listed from its creation on, with no separate call to register it.
    ASSERT_TRUE(IsAppDialog(d));
    Deliver(d, Ev::Close, 0, 0, 0);
    EXPECT_TRUE(plat::isWindow(d));
    EXPECT_TRUE(IsAppDialog(d));
    // The recorder answered 0, so the close stops at the question: the dialog stays listed and no
    // kEuiClosing follows.
    EXPECT_EQ(proc.Codes(d).back(), kEuiMayClose);

    plat::WndProc old;
    // `old` is captured by reference because it receives its value only when setProc returns. It
    // must therefore outlive the window's use of this lambda, which the destroy at the end of the
    // test ensures.
    old = plat::setProc(d, [&old](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::User && e.code == uint32_t(kEuiMayClose))
            return 1;
        return old(e);
    });
    Deliver(d, Ev::Close, 0, 0, 0);
    // With the answer 1 the dialog leaves the list and hears kEuiClosing. The question itself was
    // answered in the lambda and did not reach the recorder.
    EXPECT_FALSE(IsAppDialog(d));
    EXPECT_EQ(proc.Codes(d).back(), kEuiClosing);
    BindItemProc(d, nullptr);
    plat::destroy(d);
}

TEST_F(PexDialogTest, ClassCheckedAccessorsIgnoreOtherClasses) {
    const plat::WindowId button = Plain("Button", 0, host);
    // The distinct starting values show whether a refused getter writes to its output: after the
    // failed GetDialProps, `minimum` must still be 1.
    DialProps dial{1, 2, 3, 4};
    CmdMenuProps menu{1, 2, 3, 4, 5};
    ScrollGroupProps sg;
    EXPECT_FALSE(SetDialProps(button, dial));
    EXPECT_FALSE(SetCmdMenuProps(button, menu));
    EXPECT_FALSE(SetScrollGroupProps(button, sg));
    EXPECT_FALSE(GetDialProps(button, dial));
    // The properties are read directly because a setter could return false and still have stored
    // something. An absent property reads as 0.
    EXPECT_EQ(plat::prop(button, "NAME_DIALMINIMUM"), 0);
    EXPECT_EQ(plat::prop(button, "NAME_POPHMENU"), 0);
    EXPECT_EQ(plat::prop(button, "NAME_SGINCDELTA"), 0);
    EXPECT_EQ(dial.minimum, 1);
}

TEST_F(PexDialogTest, IconButtonLatchesUntilItsStateIsSet) {
    const plat::WindowId b = Item(kKindIconButton, 21, {10, 10, 42, 42});
    ASSERT_EQ(GetItemKind(b), 5);
    Deliver(b, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    // A second press with no state change in between. The button is already down, so it must not
    // report again and the host sees one hit, not two.
    Deliver(b, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    auto hits = proc.Layer(host, kEuiHit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].first, intptr_t(b));
    EXPECT_EQ(hits[0].second, 21);
    int32_t state = -1;
    EUISendMessageImpl(b, kEuiGetState, 0, intptr_t(&state));
    EXPECT_EQ(state, 1);
    // Both state messages take a pointer to the value, not the value itself. Writing 0 releases
    // the latch, and the third press then counts as the second hit.
    int32_t up = 0;
    EUISendMessageImpl(b, kEuiSetState, 0, intptr_t(&up));
    Deliver(b, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    EXPECT_EQ(proc.Layer(host, kEuiHit).size(), 2u);
}

TEST_F(PexDialogTest, ScrollGroupRangesStepsAndHiddenBars) {
    const plat::WindowId g = Item(kKindScrollGroup, 31, {10, 10, 130, 110});
    ASSERT_EQ(GetItemKind(g), 21);
    EuiSetItemValue(g, kSelHorzBar, 1);
    EuiSetItemValue(g, kSelVertBar, 1);
    // Bounds narrower than the client area: the horizontal range stays left..right.
    int32_t bounds[4] = {0, 0, 60, 400};
    EUISendMessageImpl(g, kEuiSetRect, kSelScrollBounds, intptr_t(bounds));
    plat::ScrollInfo h;
    h.mask = plat::SIF_RANGE;
    plat::scrollInfo(g, plat::SB_HORZ, h);
    EXPECT_EQ(h.min, 0);
    EXPECT_EQ(h.max, 60);
    plat::ScrollInfo v;
    v.mask = plat::SIF_RANGE;
    plat::scrollInfo(g, plat::SB_VERT, v);
    // The client area leaves out the horizontal bar, so its height is added back to get the full
    // extent. A client height of 83 with a bar of 17 would make 100 and a vertical maximum of 300.
    const int32_t hExtent = plat::clientRect(g).bottom + plat::sysMetric(plat::SM_CYHSCROLL);
    EXPECT_EQ(v.max, 400 - hExtent);

    auto pos = [&](int bar) {
        plat::ScrollInfo i;
        i.mask = plat::SIF_POS;
        plat::scrollInfo(g, bar, i);
        return i.pos;
    };
    ScrollGroupScroll(g, plat::SB_LINELEFT, plat::SB_HORZ);  // clamps at left
    EXPECT_EQ(pos(plat::SB_HORZ), 0);
    // The scroll steps from here on build on each other. A step of 0 borrows the other one: line
    // step 0 uses the page step, 0 + 5 = 5, and later page step 0 uses the line step, 5 + 3 = 8.
    EUISendMessageImpl(g, kEuiSetValue, kSelLineStep, 0);
    EUISendMessageImpl(g, kEuiSetValue, kSelPageStep, 5);
    ScrollGroupScroll(g, plat::SB_LINEDOWN, plat::SB_VERT);  // line step 0: page step
    EXPECT_EQ(pos(plat::SB_VERT), 5);
    EUISendMessageImpl(g, kEuiSetValue, kSelPageStep, 0);
    EUISendMessageImpl(g, kEuiSetValue, kSelLineStep, 3);
    ScrollGroupScroll(g, plat::SB_PAGEDOWN, plat::SB_VERT);  // page step 0: line step
    EXPECT_EQ(pos(plat::SB_VERT), 8);
    int32_t at[2] = {-1, -1};
    EUISendMessageImpl(g, kEuiGetPosition, kSelScrollPos, intptr_t(at));
    EXPECT_EQ(at[0], 8);  // vertical first
    EXPECT_EQ(at[1], 0);

    // Hiding the bar keeps its position. Of the pair {20, 4} the vertical 20 is then ignored and
    // stays 8, while the horizontal 4 is taken.
    EuiSetItemValue(g, kSelVertBar, 0);
    int32_t to[2] = {20, 4};
    EUISendMessageImpl(g, kEuiSetPosition, kSelScrollPos, intptr_t(to));
    EUISendMessageImpl(g, kEuiGetPosition, kSelScrollPos, intptr_t(at));
    EXPECT_EQ(at[0], 8);  // the hidden bar took nothing
    EXPECT_EQ(at[1], 4);
}

TEST_F(PexDialogTest, DialAnglesValuesAndKnob) {
    const plat::WindowId d = Item(kKindDial, 41, {10, 10, 70, 80});
    // The item is 60 by 70; the dial is drawn and measured in a square with the shorter side, so
    // both edges are 60 and the centre is (30, 30).
    const plat::Rect sq = DialSquare(d);
    EXPECT_EQ(sq.right, 60);
    EXPECT_EQ(sq.bottom, 60);
    // Angles wrap at a full turn: 370 - 360 leaves 10.
    EUISendMessageImpl(d, kEuiSetValue, kSelPlain, 370);
    DialProps p;
    ASSERT_TRUE(GetDialProps(d, p));
    EXPECT_EQ(p.angle, 10);
    // The knob from the formula: r = angle x factor, 30 + trunc(cos r x 20) - 2, 30 - trunc(sin r x 20).
    const double r = 10 * 0.017453216666666667;
    // At 10 degrees, cos x 20 is 19.7, cut to 19, so x = 30 + 19 - 2 = 47; sin x 20 is 3.5, cut to
    // 3, so y = 30 - 3 = 27. The cut comes before the centre is added, so rounding elsewhere would
    // move the knob by a pixel.
    const plat::Point k = DialKnobPoint(sq, 10);
    EXPECT_EQ(k.x, 30 + int(std::cos(r) * 20) - 2);
    EXPECT_EQ(k.y, 30 - int(std::sin(r) * 20));

    proc.seen.clear();
    // Angles run anticlockwise from the right while y grows downwards. Straight above the centre
    // is therefore 90, the left side 180 and straight below 270.
    Deliver(d, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(30, 4));
    GetDialProps(d, p);
    EXPECT_EQ(p.angle, 90);
    EXPECT_EQ(p.value, 90);
    Deliver(d, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(3, 30));
    GetDialProps(d, p);
    EXPECT_EQ(p.angle, 180);
    Deliver(d, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(30, 55));
    GetDialProps(d, p);
    EXPECT_EQ(p.angle, 270);
    Deliver(d, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(30, 55));
    // The press and the two moves report one change each. Only the release counts as a hit, and it
    // also gives up the mouse capture.
    EXPECT_EQ(proc.Layer(host, kEuiChanging).size(), 3u);
    EXPECT_EQ(proc.Layer(host, kEuiHit).size(), 1u);
    EXPECT_EQ(plat::capture(), 0u);

    EUISendMessageImpl(d, kEuiSetValue, kSelPlain, 45);
    int32_t fixed = 0;
    EUISendMessageImpl(d, kEuiGetFixed, kSelPlain, intptr_t(&fixed));
    // The fixed-point reading keeps the whole part in the upper 16 bits: 45 x 65536 = 2949120.
    EXPECT_EQ(fixed, 45 * 65536);

    // A range without width: angle 0, value the minimum (no division by zero).
    EXPECT_EQ(DialValueToAngle(DialProps{50, 50, 70, 0}), 0);
    // Equal ends would put a zero width under the division, so the minimum 50 comes back whatever
    // the angle. In the normal case on the next line, 180 of 360 degrees over 0 to 100 gives 50.
    EXPECT_EQ(DialAngleToValue(DialProps{50, 50, 0, 120}), 50);
    EXPECT_EQ(DialAngleToValue(DialProps{0, 100, 0, 180}), 50);
}

TEST_F(PexDialogTest, CommandMenuSelectionAndCount) {
    const plat::WindowId m = Item(kKindCommandMenu, 51, {10, 10, 90, 30}, 0, "Mode");
    plat::WindowClass info;
    ASSERT_TRUE(m) << EuiLayer().lastError << " " << plat::classInfo("MenuButton", info);
    EXPECT_EQ(plat::className(m), "MenuButton");
    EXPECT_TRUE(plat::style(m) & plat::WS_VISIBLE);
    // The rectangle asks for 90 - 10 = 80 pixels, yet the client area is 95 wide: the menu button
    // adds 15 to the width it is given.
    EXPECT_EQ(plat::clientRect(m).right, 95);
    ASSERT_EQ(GetItemKind(m), 22);
    for (const char* t : {"One", "Two", "Three"})
        CmdMenuAppend(m, t);
    // Stands for picking the third entry. Command numbers start at 1 and the selection at 0, so
    // command 3 reads back as selection 2.
    Deliver(m, Ev::Command, 3, plat::makeWparam(3, 0), 0);
    int32_t sel = -1, count = -1;
    EUISendMessageImpl(m, kEuiGetValue, kSelSelection, intptr_t(&sel));
    EUISendMessageImpl(m, kEuiGetValue, kSelCount, intptr_t(&count));
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(proc.Layer(host, kEuiHit).size(), 1u);
    // The host is told the menu's own id, 51, not the number of the entry; to learn which one was
    // picked it has to ask for the selection.
    EXPECT_EQ(proc.Layer(host, kEuiHit)[0].second, 51);
    EUISendMessageImpl(m, kEuiSetValue, kSelSelection, 0);
    // The plain selector reads the same value as kSelSelection.
    EUISendMessageImpl(m, kEuiGetValue, kSelPlain, intptr_t(&sel));
    EXPECT_EQ(sel, 0);
}

TEST_F(PexDialogTest, RadioGroupKeepsItsMemberOnAClickBetweenThem) {
    const plat::WindowId g = Item(kKindRadioGroup, 61, {10, 10, 210, 110});
    // This is the group's own list and not a copy. Creating a member does not enter it here, so
    // the loop adds each handle itself; otherwise the group would have nothing to check or
    // uncheck.
    std::vector<plat::WindowId>* list = EuiChildList(g);
    ASSERT_TRUE(list);
    for (int i = 0; i < 3; ++i)
        list->push_back(Item(kKindRadioButton, 62 + i, {5, 5 + 30 * i, 100, 25 + 30 * i}, g, "r"));
    // The value is an index from 0 into that list, so 1 selects the middle button.
    EUISendMessageImpl(g, kEuiSetValue, kSelPlain, 1);
    auto checked = [&] {
        std::vector<int> c;
        for (plat::WindowId m : *list)
            c.push_back(int(plat::send(m, Ev::Control, plat::BM_GETCHECK, 0, 0)));
        return c;
    };
    EXPECT_EQ(checked(), (std::vector<int>{0, 1, 0}));
    plat::show(host, plat::SW_SHOW);
    // Members end at x = 100, so (150, 50) lies in the group but beside the second button, whose
    // rows are 35 to 55. A click that hits no member must not clear the check.
    Deliver(g, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(150, 50));
    EXPECT_EQ(checked(), (std::vector<int>{0, 1, 0}));
    // A member's click (its command) moves the check.
    Deliver(g, Ev::Command, 64, plat::makeWparam(64, 0), intptr_t((*list)[2]));
    EXPECT_EQ(checked(), (std::vector<int>{0, 0, 1}));
    int32_t cur = -1;
    EUISendMessageImpl(g, kEuiGetValue, kSelPlain, intptr_t(&cur));
    EXPECT_EQ(cur, 2);
}

TEST_F(PexDialogTest, EmptyDividerDrawsOnlyItsEtchedLine) {
    const plat::WindowId d = Item(kKindDividerText, 71, {0, 0, 100, 20});
    plat::show(host, plat::SW_SHOW);
    plat::invalidate(d, static_cast<const plat::Rect*>(nullptr), true);
    // Painting is forced now, since the pixels are read straight afterwards and a pending paint
    // would leave old content in the window.
    plat::update(d);
    auto dc = plat::DC::window(d);
    ASSERT_TRUE(dc);
    const plat::Color face = Face();
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // For a height of 20 the line takes the two middle rows, 9 and 10, and keeps 4 pixels
            // free at each end, x 4 to 95. The loop skips this band; the two checks after it prove
            // that row 9 is drawn right up to both ends.
            const bool line = (y == 9 || y == 10) && x >= 4 && x < 96;
            if (!line) {
                EXPECT_EQ(dc->getPixel({x, y}), face) << x << "," << y;
            }
        }
    EXPECT_NE(dc->getPixel({4, 9}), face);
    EXPECT_NE(dc->getPixel({95, 9}), face);
}

TEST_F(PexDialogTest, ComboBoxListEvents) {
    const plat::WindowId c = Item(kKindComboBox, 81, {10, 10, 150, 120});
    ASSERT_EQ(GetItemKind(c), 12);
    EUISendMessageImpl(c, kEuiComboInsert, 0, intptr_t("alpha"));
    EUISendMessageImpl(c, kEuiComboInsert, 1, intptr_t("beta"));
    // A shorter string that begins "beta" sits after it, so the search and the read by position
    // are tried with entries that are easy to confuse.
    EUISendMessageImpl(c, kEuiComboInsert, 2, intptr_t("bet"));
    // Neither a valid index nor an error code, so the check on it proves that the search wrote the
    // position through the pointer.
    int32_t found = -5;
    EXPECT_EQ(EUISendMessageImpl(c, kEuiComboFind, intptr_t(&found), intptr_t("beta")), 1);
    EXPECT_EQ(found, 1);
    // No place for the index is given here; a miss shows in the return value alone.
    EXPECT_EQ(EUISendMessageImpl(c, kEuiComboFind, 0, intptr_t("gamma")), plat::CB_ERR);
    char buffer[32] = {};
    EUISendMessageImpl(c, kEuiComboRead, 2, intptr_t(buffer));
    EXPECT_STREQ(buffer, "bet");
    EUISendMessageImpl(c, kEuiListClear, 0, 0);
    EXPECT_EQ(plat::send(c, Ev::Control, plat::CB_GETCOUNT, 0, 0), 0);
}

// Posts run inside the modal loops: a driver window outside the frame's
// windows runs each step when its event arrives.
class ModalDriver {
public:
    ModalDriver() {
        plat::WindowClass c;
        c.name = "PexModalDriver";
        // The class procedure holds this object's address, so the driver must stay alive and in
        // place for as long as its window can receive events.
        c.proc = [this](plat::Event& e) -> intptr_t {
            // Codes from 40000 up are indexes into `steps`: 40001 runs the second one. The range
            // check comes first because steps are filled in after the window exists, and a number
            // without a step is simply passed on.
            if (e.kind == Ev::User && e.code >= 40000 && e.code - 40000 < steps.size())
                steps[e.code - 40000]();
            return plat::defWindowProc(e);
        };
        plat::registerClass(c);
        plat::CreateSpec s;
        s.cls = "PexModalDriver";
        s.style = plat::WS_POPUP;
        window = plat::create(s);
    }
    // Only queues the event. The step runs when some loop dispatches it, so it can be posted just
    // before a call that blocks in a modal run.
    void Post(size_t step) { plat::post(window, Ev::User, uint32_t(40000 + step), 0, 0); }
    std::vector<std::function<void()>> steps;
    plat::WindowId window = 0;
};

TEST_F(PexDialogTest, ModalRunEndsWithTheCommandAndNestedRunsDisableOnlyTheOuter) {
    std::vector<bool> hook;
    // The hook is a plain function pointer, so its lambda can capture nothing. A static pointer is
    // how it reaches this test's local vector.
    static std::vector<bool>* hookLog = nullptr;
    hookLog = &hook;
    SetPexModalPanelsHook([](bool running) { hookLog->push_back(running); });
    plat::CreateSpec ps;
    ps.cls = "PexModalDriver";
    // Must be constructed before the panels are created, because its constructor registers the
    // window class they use.
    ModalDriver driver;
    ps.style = plat::WS_POPUP;
    ps.parent = frame;  // owned by the frame
    const plat::WindowId enabledPanel = plat::create(ps);
    const plat::WindowId disabledPanel = plat::create(ps);
    // Already disabled before the run. It has to be disabled afterwards too, which shows that the
    // run re-enables just the windows it disabled itself.
    plat::enable(disabledPanel, false);

    const plat::WindowId outer = EuiCreateLayerItem(frame, 0, kKindModalDialog, {0, 0, 200, 120}, "Outer", "", 0);
    plat::WindowId inner = 0;
    int32_t innerResult = -1;
    driver.steps = {
        [&] {
            // Runs inside the outer dialog's loop. The frame and its panel are blocked, while the
            // dialog that is running stays usable although the frame owns it too.
            EXPECT_FALSE(plat::isEnabled(frame));
            EXPECT_FALSE(plat::isEnabled(enabledPanel));
            EXPECT_TRUE(plat::isEnabled(outer));
            inner = EuiCreateLayerItem(outer, 0, kKindModalDialog, {0, 0, 100, 60}, "Inner", "", 0);
            // Posted before the inner run because that call does not return until the second step
            // has ended it.
            driver.Post(1);
            innerResult = EuiRunModal(inner, nullptr);
            // Ending the inner run frees only what that run had disabled, the outer dialog. The
            // frame and the panel belong to the outer run and stay blocked.
            EXPECT_TRUE(plat::isEnabled(outer));
            EXPECT_FALSE(plat::isEnabled(frame));
            EXPECT_FALSE(plat::isEnabled(enabledPanel));
            plat::post(outer, Ev::Command, 1, plat::makeWparam(1, 0), 0);
        },
        [&] {
            EXPECT_FALSE(plat::isEnabled(outer));
            EXPECT_FALSE(plat::isEnabled(frame));
            // The hook reports the outermost run only: starting the nested run added no second
            // `true`.
            EXPECT_EQ(hook, (std::vector<bool>{true}));
            plat::post(inner, Ev::Command, 2, plat::makeWparam(2, 0), 0);
        },
    };
    driver.Post(0);
    // The id of the command that ended the dialog is the result, 1 for the outer and 2 for the
    // inner.
    EXPECT_EQ(EuiRunModal(outer, proc.unk()), 1);
    EXPECT_EQ(innerResult, 2);
    EXPECT_TRUE(plat::isEnabled(frame));
    EXPECT_TRUE(plat::isEnabled(enabledPanel));
    EXPECT_FALSE(plat::isEnabled(disabledPanel));
    EXPECT_EQ(hook, (std::vector<bool>{true, false}));
    const auto codes = proc.Codes(outer);
    EXPECT_NE(std::find(codes.begin(), codes.end(), kEuiModalBegins), codes.end());
    // An ordinary window is not a modal dialog, so the run is refused at once with 0 and the
    // reason is left in `lastError`.
    EXPECT_EQ(EuiRunModal(host == outer ? 0 : enabledPanel, nullptr), 0);
    EXPECT_EQ(EuiLayer().lastError, kEuiWrongKind);
    hookLog = nullptr;
}

TEST_F(PexDialogTest, ModelessRollUpAndDownWithItsSystemMenu) {
    SetPrefByName("RememberZipPanelPos", "No");
    const plat::WindowId d = EuiCreateLayerItem(frame, 0, kKindModelessDialog, {50, 60, 250, 210}, "Roll", "", 0);
    ASSERT_TRUE(d);
    // Gives the dialog its sizing border. Rolling up takes that border away and rolling down must
    // put it back, which the WS_THICKFRAME checks below rely on.
    EuiSetItemValue(d, kSelResizable, 1);
    plat::show(d, plat::SW_SHOW);
    // Passing false asks for the window's current menu without resetting it, so the layer's own
    // wording is still there to read.
    const plat::MenuId menu = plat::systemMenu(d, false);
    EXPECT_EQ(plat::menuString(menu, plat::SC_MINIMIZE, plat::MF_BYCOMMAND), "Roll &up");
    EXPECT_EQ(plat::menuString(menu, plat::SC_MAXIMIZE, plat::MF_BYCOMMAND), "Roll &down");
    EXPECT_EQ(plat::menuString(menu, plat::SC_NEXTWINDOW, plat::MF_BYCOMMAND), "Nex&t\tCtrl+Tab");

    const plat::Rect before = plat::windowRect(d);
    Deliver(d, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    EXPECT_TRUE(IsRolledUp(d));
    EXPECT_FALSE(plat::style(d) & plat::WS_THICKFRAME);
    EXPECT_FALSE(plat::style(d) & plat::WS_MINIMIZEBOX);
    // Nothing of the client area is left when rolled up; what remains is the frame with the
    // caption.
    EXPECT_LE(plat::clientRect(d).bottom, 0);
    const plat::Rect rolled = plat::windowRect(d);
    EXPECT_LT(rolled.bottom - rolled.top, before.bottom - before.top);
    EXPECT_GE(rolled.bottom - rolled.top, plat::sysMetric(plat::SM_CYCAPTION));

    // Moved while rolled up: rolling down keeps the new corner.
    plat::setPos(d, 0, {300, 200, 300 + rolled.right - rolled.left, 200 + rolled.bottom - rolled.top},
                 plat::SWP_NOZORDER);
    // Rolling down joins two sources: the corner from where the window is now, (300, 200), and the
    // width and height from before it was rolled up.
    Deliver(d, Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
    EXPECT_FALSE(IsRolledUp(d));
    EXPECT_TRUE(plat::style(d) & plat::WS_THICKFRAME);
    const plat::Rect after = plat::windowRect(d);
    EXPECT_EQ(after.left, 300);
    EXPECT_EQ(after.top, 200);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

    // A double click on the caption rolls a rolled-up dialog down and
    // leaves an unrolled one as it is.
    const plat::Point caption{after.left + 40, after.top + 8};
    const intptr_t at = plat::makeLparam(caption.x, caption.y);
    Deliver(d, Ev::NcButtonDblClk, plat::VK_LBUTTON, plat::HTCAPTION, at);
    EXPECT_FALSE(IsRolledUp(d));
    EXPECT_EQ(plat::windowRect(d), after) << "not rolled up: the double click changes nothing";
    Deliver(d, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_TRUE(IsRolledUp(d));
    Deliver(d, Ev::NcButtonDblClk, plat::VK_LBUTTON, plat::HTCAPTION, at);
    EXPECT_FALSE(IsRolledUp(d));
    EXPECT_EQ(plat::windowRect(d), after) << "rolled down to its full rectangle";
    plat::destroy(d);
}

TEST_F(PexDialogTest, ThumbDraggedScrollBarReportsEachMoveThenTheEnd) {
    const plat::WindowId bar = Item(kKindHorzScrollBar, 91, {10, 10, 200, 26});
    plat::send(bar, Ev::Control, plat::SBM_SETRANGE, 0, 20);
    proc.seen.clear();
    // The low half of wparam holds the scroll code and the high half the thumb position, as the
    // platform sends them. Each track event must give the host one change, 1046.
    for (int p : {3, 4, 5})
        Deliver(host, Ev::HScroll, plat::SB_THUMBTRACK, plat::makeWparam(plat::SB_THUMBTRACK, p), intptr_t(bar));
    // The release and the end of scrolling each give a hit, 1045, so the host hears two of them
    // after one drag.
    Deliver(host, Ev::HScroll, plat::SB_THUMBPOSITION, plat::makeWparam(plat::SB_THUMBPOSITION, 5), intptr_t(bar));
    Deliver(host, Ev::HScroll, plat::SB_ENDSCROLL, plat::makeWparam(plat::SB_ENDSCROLL, 0), intptr_t(bar));
    std::vector<int32_t> got;
    for (const Seen& s : proc.seen)
        if (s.window == host && (s.code == kEuiHit || s.code == kEuiChanging))
            got.push_back(s.code);
    EXPECT_EQ(got, (std::vector<int32_t>{1046, 1046, 1046, 1045, 1045}));
    // The bar does not move by these messages alone, which went to the host; the position 5 shows
    // that they were carried back to the control.
    EXPECT_EQ(plat::send(bar, Ev::Control, plat::SBM_GETPOS, 0, 0), 5);
}

TEST_F(PexDialogTest, TabLeavesANestedGroupForTheNeighbouringStops) {
    const plat::WindowId d = EuiCreateLayerItem(frame, 0, kKindModelessDialog, {50, 50, 350, 250}, "Tabs", "", 0);
    BindItemProc(d, proc.unk());
    // Creation order is the tab order: X, then the group with G1 and G2, then Y. The group thus
    // has a neighbour on either side to leave for.
    const plat::WindowId x = Item(kKindPushButton, 1, {10, 10, 80, 30}, d, "X");
    const plat::WindowId g = Item(kKindSubGroup, 2, {10, 40, 200, 120}, d);
    const plat::WindowId g1 = Item(kKindPushButton, 3, {5, 5, 80, 25}, g, "G1");
    const plat::WindowId g2 = Item(kKindPushButton, 4, {5, 35, 80, 55}, g, "G2");
    const plat::WindowId y = Item(kKindPushButton, 5, {10, 130, 80, 150}, d, "Y");
    plat::show(d, plat::SW_SHOW);
    plat::activate(d);

    plat::setFocus(g2);
    EXPECT_TRUE(HandleTabOut(g, 0));
    EXPECT_EQ(plat::focus(), y);
    plat::setFocus(g1);
    // False tells the caller that the key was not used up, so the ordinary tabbing within the
    // group still has to take place.
    EXPECT_FALSE(HandleTabOut(g, 0));  // not the last: tabbing stays inside
    proc.seen.clear();
    EXPECT_TRUE(HandleTabOut(g, kTabBackwards));
    EXPECT_EQ(plat::focus(), x);
    EXPECT_EQ(proc.Layer(d, kEuiFocusGroup).size(), 1u);  // X is no group: its dialog hears 1069
    // Sent to a group, the same event moves the focus to its first item and makes the group the
    // current dialog.
    EUISendMessageImpl(g, kEuiFocusGroup, 0, 0);
    EXPECT_EQ(plat::focus(), g1);
    EXPECT_EQ(EuiLayer().currentDialog, g);

    // The dialog keys of the running loop: Tab from the group's last item.
    plat::setFocus(g2);
    // Built by hand as a message loop would pass it on. This checks the whole path through
    // isDialogEvent, where the calls above went to HandleTabOut directly.
    plat::Event tab;
    tab.window = g2;
    tab.kind = Ev::KeyDown;
    tab.code = plat::VK_TAB;
    tab.wparam = plat::VK_TAB;
    // True means the key was consumed, so a loop must not dispatch it again.
    EXPECT_TRUE(plat::isDialogEvent(d, tab));
    EXPECT_EQ(plat::focus(), y) << x << " " << g << " " << g1 << " " << g2 << " " << plat::nextTabStop(d, g2, false)
                                << " " << plat::nextTabStop(d, x, false) << " " << plat::nextTabStop(d, g, false);
    plat::destroy(d);
}

TEST_F(PexDialogTest, MinTrackWidthAndDeadWindows) {
    plat::MinMaxInfo info;
    // For a handle that is no window the call only leaves its error in `lastError`; the width is
    // checked after the second call, with a live dialog.
    SetMinTrackWidth(0xDEADBEEF, &info);
    EXPECT_EQ(EuiLayer().lastError, kEuiNotWindow);
    SetMinTrackWidth(host, &info);
    EXPECT_EQ(info.minTrackSize.x, 2 + plat::sysMetric(plat::SM_CXSIZE));  // the system menu's button
    // SetUp has already run EuiInitialize, and in that state the call is refused.
    EXPECT_EQ(RegisterDialogClasses(), kEuiWrongState);
    // Room for three characters and the terminator. "Hostess" is cut to "Hos", while the return
    // value is 9 and so must not be taken for the number of characters copied.
    char buffer[4];
    SetItemText(host, "Hostess");
    EXPECT_EQ(GetItemText(host, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Hos");
}

}  // namespace
}  // namespace pexdialog_test
}  // namespace iw
