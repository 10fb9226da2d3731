// The program's controls (counted class registration, the object bound at
// NcCreate, ids, properties, notifications), the dialog aides and the
// window-tree functions, and the dialog utilities (item readers, the dial).
#include "tests/support/FrameworkSupport.h"

#include "Win/Panels/ColorPit.h"

#include <cmath>
#include <string>
#include <vector>

#include "Core/Object/UnitHandler.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"

namespace fwtest {
namespace {

using plat::Ev;

// A popup dialog over the frame with the given items (dialog units).
plat::WindowId MakeControlsDialog(plat::WindowId owner, const std::vector<plat::DlgItem>& items, plat::WndProc proc = {}) {
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
    t.dlu = {0, 0, 200, 120};
    t.title = "Test";
    t.items = items;
    // Without a procedure of its own the dialog answers 1 to InitDialog and 0 to the rest, which
    // leaves the other events to the default handling.
    if (!proc)
        proc = [](plat::Event& e) -> intptr_t { return e.kind == Ev::InitDialog ? 1 : 0; };
    // Returns at once with the window instead of running a loop, so each test drives the dialog by
    // sending events and has to see to its destruction.
    return plat::createDialog(t, owner, proc, 0);
}

plat::DlgItem ControlsItem(const char* cls, uint16_t id, plat::Rect dlu, const char* text = "") {
    plat::DlgItem i;
    i.cls = cls;
    i.id = id;
    // The four numbers are edges, not a size: {5, 25, 100, 37} reaches from 5 to 100 across and
    // from 25 to 37 down.
    i.dlu = dlu;
    i.text = text;
    i.style = plat::WS_VISIBLE | plat::WS_CHILD;
    return i;
}

// Brings the control classes to the state they have after the program's start, where COLORPIT is
// registered once. TearDown gives that registration back, so a test that unregisters a start-up
// class has to register it again before it ends.
class ControlsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        iw::InstallColorControls();  // as the program's start-up does
        iw::RegisterStartUpControlClasses();
    }
    void TearDown() override {
        // The classes go before the framework does, in the reverse order of SetUp.
        iw::UnregisterStartUpControlClasses();
        FrameworkTest::TearDown();
    }
};

// A well is built from other controls, and each one created raises the use count of its class. A
// class whose count falls to zero is taken off the platform's list.
TEST_F(ControlsTest, TwoColourWellsRaiseTheCountsAndClosingRestoresThem) {
    for (const char* name : {"COLORPIT", "COLORWEELL", "MenuButton", "FontCombo"}) {
        plat::WindowClass info;
        EXPECT_TRUE(plat::classInfo(name, info)) << name;
    }
    // The one use is the start-up registration. The list button has none, as its class is
    // registered only when a control needs it.
    EXPECT_EQ(iw::ControlClassUseCount(iw::kColorPitClass), 1);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kListButtonClass), 0);
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("COLORWEELL", 301, {5, 5, 100, 17}), ControlsItem("COLORWEELL", 302, {5, 25, 100, 37})});
    ASSERT_NE(dlg, 0u);
    // One from the start-up and one for the pit in each of the two wells.
    EXPECT_EQ(iw::ControlClassUseCount(iw::kColorPitClass), 3);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kListButtonClass), 2);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kPopupButtonClass), 2);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kPopupListClass), 2);
    // The well's children: the pit (156) and the list button (157).
    plat::WindowId well = plat::dlgItem(dlg, 301);
    // The ids of the two children are unique only within their well, so they are looked up from
    // the well and not from the dialog.
    plat::WindowId pit = plat::child(well, iw::kWellPitId), list = plat::child(well, iw::kWellListButtonId);
    ASSERT_NE(pit, 0u);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(plat::className(pit), "COLORPIT");
    EXPECT_EQ(plat::className(list), "ListButton");
    EXPECT_NE(plat::child(list, iw::kPopupButtonId), 0u);
    // A pit carries both properties; the base names its own.
    EXPECT_NE(plat::prop(pit, iw::kCustomControlProp), 0);
    // Both properties hold the same object, so it can be found either as a pit or as a plain
    // control.
    EXPECT_EQ(plat::prop(pit, iw::kColorPitProp), plat::prop(pit, iw::kCustomControlProp));
    EXPECT_STREQ(iw::CustomControl::FromWindow(pit)->GetPropName(), "CustomControlObject");
    // Destroying the dialog takes the wells and their children along. The pit's count falls from 3
    // to 1 and the list button's from 2 to 0.
    plat::destroy(dlg);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kColorPitClass), 1);
    EXPECT_EQ(iw::ControlClassUseCount(iw::kListButtonClass), 0);
    plat::WindowClass info;
    EXPECT_FALSE(plat::classInfo("ListButton", info)) << "the last list button took its class along";
    EXPECT_FALSE(plat::classInfo("PopupListWindow", info));
    // COLORPIT is still there because the start-up registration keeps its count at 1.
    EXPECT_TRUE(plat::classInfo("COLORPIT", info));
}

TEST_F(ControlsTest, GetIDReadsTheWindowsCurrentId) {
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("MenuButton", 40, {5, 5, 60, 17})});
    plat::WindowId button = plat::dlgItem(dlg, 40);
    iw::CustomControl* c = iw::CustomControl::FromWindow(button);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetID(), 40);
    // Changes the id on the window without telling the object. GetID asks the window and sees 41,
    // while GetStoredID keeps the 40 from creation.
    plat::setWindowLong(button, plat::GWL_ID, 41);
    EXPECT_EQ(c->GetID(), 41);
    EXPECT_EQ(c->GetStoredID(), 40);
    EXPECT_EQ(c->GetHWND(), button);
    // SetOwner returns the owner it replaces: none at first, then the frame set by this call.
    EXPECT_EQ(c->SetOwner(frame), 0u);
    EXPECT_EQ(c->SetOwner(0), frame);
    plat::destroy(dlg);
}

TEST_F(ControlsTest, PitsNotifyTheirOwnerAndWellsPassItOnWithTheirId) {
    // One Command as the dialog receives it: the sender's id and the code out of wparam, and the
    // colour's address in lparam.
    struct Note {
        uint32_t id, code;
        intptr_t lparam;
    };
    std::vector<Note> notes;
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("COLORWEELL", 301, {5, 5, 100, 17}), ControlsItem("COLORPIT", 302, {5, 25, 17, 37})},
                                    [&](plat::Event& e) -> intptr_t {
                                        // Each Command is recorded without a choice, so a
                                        // notification too many would upset the counts below.
                                        if (e.kind == Ev::Command)
                                            notes.push_back({plat::loWord(e.wparam), plat::hiWord(e.wparam), e.lparam});
                                        return e.kind == Ev::InitDialog ? 1 : 0;
                                    });
    // Holds one reference of its own, which is the 1 left when the dialog is gone.
    iw::OPtr<iw::Color6> red(iw::NewColor6());
    plat::WindowId pit = plat::dlgItem(dlg, 302);
    // Setting silently: no notification; anything but a colour is ignored.
    plat::send(pit, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(red.get()));
    // The answer is the address of the colour itself and not of a copy, so the pointers can be
    // compared.
    EXPECT_EQ(plat::send(pit, Ev::User, iw::kMsgGetColor, 0, 0), reinterpret_cast<intptr_t>(red.get()));
    // A plain object that is no Color6. The pit has to tell the two apart at run time, since the
    // message carries only an address, and it keeps the red it had.
    iw::Object notColour;
    plat::send(pit, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(&notColour));
    EXPECT_EQ(plat::send(pit, Ev::User, iw::kMsgGetColor, 0, 0), reinterpret_cast<intptr_t>(red.get()));
    EXPECT_TRUE(notes.empty());
    // Set and notify; a drop does the same, also with the same colour.
    plat::send(pit, Ev::User, iw::kMsgSetColor, 0, reinterpret_cast<intptr_t>(red.get()));
    // The record holds a place and the dropped object. It may lie on the stack because send
    // returns only after the pit has handled it.
    iw::DropRecord drop{10, 20, red.get()};
    plat::send(pit, Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    // One note from the set and one from the drop, although the pit held this same colour all
    // along: it does not compare before it notifies.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].id, 302u);
    EXPECT_EQ(notes[0].code, 0x801Bu);
    EXPECT_EQ(notes[0].lparam, reinterpret_cast<intptr_t>(red.get()));
    EXPECT_EQ(notes[1].code, 0x801Bu);
    // The well's pit reports through the well.
    notes.clear();
    // The pit inside the well has the well as its owner, so the dialog hears of the change from
    // the well, under id 301 and not the pit's own id.
    plat::WindowId wellPit = plat::child(plat::dlgItem(dlg, 301), iw::kWellPitId);
    plat::send(wellPit, Ev::User, iw::kMsgSetColor, 0, reinterpret_cast<intptr_t>(red.get()));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, 301u);
    EXPECT_EQ(notes[0].code, 0x801Bu);
    // The well answers for its pit, so a dialog need not know about the children.
    EXPECT_EQ(plat::send(plat::dlgItem(dlg, 301), Ev::User, iw::kMsgGetColor, 0, 0), reinterpret_cast<intptr_t>(red.get()));
    // One reference here, one in pit 302 and one in the well's pit. Pit 302 was given the colour
    // three times, so setting a colour it already holds must not add a reference.
    EXPECT_EQ(red->GetRefCount(), 3) << "each pit holds the colour once";
    plat::destroy(dlg);
    EXPECT_EQ(red->GetRefCount(), 1);
}

TEST_F(ControlsTest, AFailedPitRegistrationIsReportedAndLeavesTheCountAtZero) {
    // Takes back the start-up registration, the only one at this point, so the name becomes free
    // for the class below.
    iw::UnregisterColorPitClass();
    ASSERT_EQ(iw::ControlClassUseCount(iw::kColorPitClass), 0);
    // A foreign class under the same name, which makes the registration of the real one fail.
    plat::WindowClass squatter;
    squatter.name = "COLORPIT";
    squatter.proc = plat::defaultProc;
    ASSERT_TRUE(plat::registerClass(squatter));
    std::string text, caption;
    plat::testing::ExpectModalRuns endedByTheFilter;
    // The failure is reported in a message box that runs its own loop inside
    // RegisterColorPitClass. This filter reads it and closes it, or the call would not return.
    plat::HookId hook = plat::addMessageFilter([&](int, plat::Event& e) {
        plat::WindowId box = plat::isDialog(e.window) ? e.window : plat::parent(e.window);
        // Once the caption is filled the box has been dealt with, and further events pass through
        // untouched.
        if (!box || !plat::isDialog(box) || !caption.empty())
            return false;
        caption = plat::text(box);
        // Of the box's children the one with id 1 is the button and is left out. The text is taken
        // from what remains.
        for (plat::WindowId c : plat::children(box))
            if (plat::windowLong(c, plat::GWL_ID) != 1)
                text = plat::text(c);
        plat::endDialog(box, 1);
        return true;
    });
    EXPECT_FALSE(iw::RegisterColorPitClass());
    plat::removeHook(hook);
    EXPECT_EQ(caption, "REGISTER ERROR");
    EXPECT_EQ(text, "Erroring Color Pit Class");
    EXPECT_EQ(iw::ControlClassUseCount(iw::kColorPitClass), 0);
    // The name has to be free before the second try can succeed. That try also restores the
    // registration TearDown gives back.
    plat::unregisterClass("COLORPIT");
    EXPECT_TRUE(iw::RegisterColorPitClass()) << "a later call tries again";
}

// A target that counts its references.
class CountedTarget : public iw::Object {
public:
    int retains = 0, releases = 0;
    // Counts the call and then passes it on, so the object's real reference count stays right.
    int32_t Retain() override {
        ++retains;
        return Object::Retain();
    }
    int32_t Release() override {
        ++releases;
        return Object::Release();
    }
};

// Follows one aide from its ids and target to its deletion. The aide takes over the dialog window
// it is given, so the test deletes the aide and does not destroy the dialog itself.
TEST_F(ControlsTest, DialogAidesKeepIdsTargetsAndEnableTheirControls) {
    auto* aide = new iw::DialogAide();
    aide->InitAide(iw::DialogAide::kClassId);
    aide->SetDialogId(10);
    // The second id pushes the first into the place of the previous one.
    aide->SetDialogId(20);
    EXPECT_EQ(aide->GetDialogId(), 20);
    EXPECT_EQ(aide->GetPreviousDialogId(), 10);
    CountedTarget target;
    // The target is a local variable. This reference keeps its count above zero when the aide
    // releases its own, so the release cannot try to end an object on the stack.
    target.Retain();
    aide->SetTarget(&target);
    // Noted after the first SetTarget, so the comparison covers only the second call. Setting the
    // same target again must neither retain nor release it.
    int retains = target.retains, releases = target.releases;
    aide->SetTarget(&target);
    EXPECT_EQ(target.retains, retains);
    EXPECT_EQ(target.releases, releases);
    EXPECT_EQ(aide->GetTarget(), &target);
    // Enable(false): every control off, the dialog itself on.
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("BUTTON", 1, {5, 5, 50, 17}, "OK"), ControlsItem("EDIT", 2, {5, 25, 80, 37})});
    aide->SetDialogWindow(dlg);
    // Only the controls are switched off. The dialog window itself stays enabled, unlike with
    // EnableWindowTree, which includes the window it is given.
    aide->Enable(false);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 1)));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 2)));
    EXPECT_TRUE(plat::isEnabled(dlg));
    aide->Enable(true);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, 2)));
    // Becoming the active panel dialog while it is the active window.
    plat::activate(dlg);
    EXPECT_EQ(aide->BecomeActiveDialog(), dlg);
    EXPECT_EQ(iw::GetActiveModelessWindow(), dlg);
    // The aide's end destroys the dialog and forgets it, and releases the target.
    delete aide;
    EXPECT_FALSE(plat::isWindow(dlg));
    EXPECT_EQ(iw::GetActiveModelessWindow(), 0u);
    // One release since the numbers were noted, made by the aide's end. The test's own reference
    // is the one that remains.
    EXPECT_EQ(target.releases, releases + 1);
    EXPECT_EQ(target.GetRefCount(), 1);
}

TEST_F(ControlsTest, ShownAidesCheckTheirPanelsMenuItem) {
    // Pairs of an aide's class id and the string naming its menu item. The last pair, with 0, is a
    // class that has no such item.
    struct Case {
        int32_t classId, stringId;
    } cases[] = {{25, 269}, {371, 503}, {379, 323}, {454, 338}, {462, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(iw::ShownMenuPathString(c.classId), c.stringId) << c.classId;
}

TEST_F(ControlsTest, WindowTreesAndMissingTemplates) {
    // "MenuButton" children in any letter case are repainted as they change.
    iw::UnregisterMenuButtonClass();
    int paints = 0;
    plat::WindowClass upper;
    upper.name = "MENUBUTTON";
    // Counts the paint events and leaves the work to the default procedure, so the control is
    // still painted as usual.
    upper.proc = [&](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::Paint)
            ++paints;
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(upper));
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("MENUBUTTON", 5, {5, 5, 60, 17}), ControlsItem("EDIT", 6, {5, 25, 80, 37})});
    // Works off the first painting, which is still due after creation, so it is not counted with
    // the repaint below. The loop ends at the first paint or when nothing is left to update.
    while (plat::update(plat::dlgItem(dlg, 5)) && paints == 0) {
    }
    int before = paints;
    EXPECT_EQ(iw::EnableWindowTree(dlg, false), 1);
    // No events are fetched in between, so the one new paint must have happened inside
    // EnableWindowTree and not later from the queue.
    EXPECT_EQ(paints, before + 1);
    EXPECT_FALSE(plat::isEnabled(dlg));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 6)));
    iw::EnableWindowTree(dlg, true);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, 6)));
    // No window at all is accepted and answered with 0, where a real one gives 1.
    EXPECT_EQ(iw::EnableWindowTree(0, true), 0);
    iw::ShowWindowTree(dlg, false);
    EXPECT_FALSE(plat::isVisible(dlg));
    // The style bit is read because isVisible would also say no for a child whose parent is
    // hidden. The bit shows that the child was hidden itself.
    EXPECT_FALSE(plat::style(plat::dlgItem(dlg, 6)) & plat::WS_VISIBLE);
    plat::destroy(dlg);
    // The test's class has to leave before the program's MenuButton comes back, since the two
    // names differ only in letter case. TearDown then finds the class it expects.
    plat::unregisterClass("MENUBUTTON");
    iw::RegisterMenuButtonClass();
    // Without a language module (or template) nothing runs.
    auto proc = [](plat::Event&) -> intptr_t { return 0; };
    // (4240 is an id no template of the language module uses.)
    EXPECT_EQ(iw::RunResourceDialog(4240, frame, 0, proc), 0);
    // Both forms fail quietly: running gives the result 0, and creating gives no window.
    EXPECT_EQ(iw::CreateResourceDialog(4240, frame, 0, proc), 0u);
}

// Fixed numbers have 16 bits after the point, so 1 << 16 is 1.0 and 0x8000 is 0.5. A percentage is
// typed as 50 and returned as the fraction 0.5.
TEST_F(ControlsTest, ItemReadersClampAndScalePercentages) {
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("EDIT", 10, {5, 5, 80, 17}), ControlsItem("EDIT", 11, {5, 25, 80, 37})});
    struct Case {
        const char* label;
        const char* text;
        // Tells how the bounds are given. False means percent: 100 << 16 allows up to 1.0. True
        // means fractions: with an upper bound of 0x4000, or 0.25, a typed 50 is cut from 0.5 to
        // 0.25.
        bool fraction;
        // The expected value is always a fraction. For unreadable text it is the low bound: 10
        // percent is 0.1, and 0.1 * 65536 = 6553.6 is rounded to 6554.
        iw::Fixed low, high, expected;
    } cases[] = {
        {"50 in percent bounds", "50", false, 0, 100 << 16, 0x8000},
        {"50 in fraction bounds 0 .. 0.25", "50", true, 0, 0x4000, 0x4000},
        {"clamped to 100 percent first", "250", false, 0, 100 << 16, 0x10000},
        {"a sum", "20 + 5", false, 0, 100 << 16, 0x4000},
        {"not a number gives low", "abc", false, 10 << 16, 100 << 16, 6554},
        {"zero written as zero", "0", true, -0x10000, 0x10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        plat::setDlgItemText(dlg, 10, c.text);
        EXPECT_EQ(iw::ReadItemPercent(dlg, 10, c.low, c.high, c.fraction), c.expected);
    }
    plat::setDlgItemText(dlg, 11, "40000");
    // The bound given here is just under 32768, so the cut to a whole 32767 comes from the
    // reader's own limit and not from the bound.
    EXPECT_EQ(iw::ReadItemFixed(dlg, 11, 0, 0x7FFFFFFF), 32767 << 16) << "limited to 32767";
    // With the bounds the wrong way round, 40000 must end at 2: the upper bound has the last word.
    EXPECT_EQ(iw::ReadItemFixed(dlg, 11, 5 << 16, 2 << 16), 2 << 16) << "the upper bound wins";
    plat::setDlgItemText(dlg, 11, "-12");
    // Plain whole numbers here, not shifted by 16 bits as in the other readers.
    EXPECT_EQ(iw::ReadItemShort(dlg, 11, -100, 100), -12);
    plat::setDlgItemText(dlg, 11, "x");
    EXPECT_EQ(iw::ReadItemShort(dlg, 11, 3, 100), 3);
    plat::destroy(dlg);
}

TEST_F(ControlsTest, MeasuresAreReadInTheHandlersUnitAndClamped) {
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("EDIT", 10, {5, 5, 80, 17})});
    iw::OPtr<iw::UnitHandler> mm(iw::NewUnitHandler());
    mm->SetUnits(iw::kUnitMillimetres);
    // The origin is given in points: 100 across and 50 down. It matters for coordinates only, not
    // for lengths.
    mm->SetOrigin(100 << 16, 50 << 16);
    iw::OPtr<iw::UnitHandler> points(iw::NewUnitHandler());
    // Expected values from the unit's definition (72 points to 25.4 mm),
    // rounded to 0.0001 point as typed measures are.
    auto pt = [](double v) { return iw::DoubleToFixed(std::round(v * 10000.0) / 10000.0); };
    // 2000 points, wide enough that the cases using it are not clamped.
    const iw::Fixed big = 2000 << 16;
    struct Case {
        const char* label;
        const char* text;
        // May be null; the text is then worked out directly in points.
        const iw::UnitHandler* units;
        // 0 reads an x coordinate, 1 a y coordinate and 2 a length. A typed 0 therefore gives 100
        // points as x and 50 as y, while a length takes nothing from the origin.
        int32_t kind;
        iw::Fixed low, high, expected;
    } cases[] = {
        {"10 mm as a length", "10", mm.get(), 2, 0, big, pt(10 * 72 / 25.4)},
        {"a unit letter wins over the handler's unit", "1in", mm.get(), 2, 0, big, 72 << 16},
        {"an x coordinate adds the x origin", "0", mm.get(), 0, -big, big, 100 << 16},
        {"a y coordinate adds the y origin", "0", mm.get(), 1, -big, big, 50 << 16},
        {"clamped to high", "1000", points.get(), 2, 0, 864 << 16, 864 << 16},
        {"clamped to low", "-4", points.get(), 2, 0, 864 << 16, 0},
        {"unreadable text gives low", "abc", points.get(), 2, 3 << 16, 864 << 16, 3 << 16},
        {"empty text gives low", "", points.get(), 2, 3 << 16, 864 << 16, 3 << 16},
        {"too large for the handler gives high", "99999", points.get(), 2, 0, 864 << 16, 864 << 16},
        {"the upper bound wins", "5", points.get(), 2, 9 << 16, 2 << 16, 2 << 16},
        {"no handler: a sum in points", "20 + 5", nullptr, 2, 0, big, 25 << 16},
        {"no handler, no text: low", "", nullptr, 2, 7 << 16, big, 7 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        plat::setDlgItemText(dlg, 10, c.text);
        EXPECT_EQ(iw::ReadItemMeasure(dlg, 10, c.low, c.high, c.units, c.kind), c.expected);
    }
    // Only the first 259 characters are read: "1" and 258 spaces, then a
    // digit that would make it 12.
    plat::setDlgItemText(dlg, 10, "1" + std::string(258, ' ') + "2");
    // The 2 is character 260 and is cut off, so what remains is a 1 with spaces after it.
    EXPECT_EQ(iw::ReadItemMeasure(dlg, 10, 0, big, points.get(), 2), 1 << 16);
    EXPECT_EQ(iw::ReadItemMeasure(dlg, 99, 4 << 16, big, points.get(), 2), 4 << 16) << "no such item: low";
    plat::destroy(dlg);
}

TEST_F(ControlsTest, TheInPlaceEditEndsTheRowEditWhenItLosesTheFocus) {
    std::vector<uint32_t> commands;
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("EDIT", 2, {5, 60, 80, 72})}, [&](plat::Event& e) -> intptr_t {
        // Commands with a zero high word only. Notifications of the edit controls carry their code
        // there and would otherwise mix with the command being looked for.
        if (e.kind == Ev::Command && plat::hiWord(e.wparam) == 0)
            commands.push_back(e.code);
        return e.kind == Ev::InitDialog ? 1 : 0;
    });
    plat::activate(dlg);
    iw::Object owner;
    // The new field takes the focus at once, and its owner is kept outside the window until the
    // field is destroyed.
    plat::WindowId edit = iw::CreateInPlaceEdit(&owner, dlg, 10, 10, 120, 20, 5, "Layer 1");
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(plat::windowLong(edit, plat::GWL_ID), 7935);
    EXPECT_EQ(plat::text(edit), "Layer 1");
    EXPECT_EQ(plat::focus(), edit);
    EXPECT_EQ(iw::GetInPlaceEditOwner(), &owner);
    EXPECT_NE(plat::prop(edit, iw::kInPlaceEditProp), 0);
    // Giving the focus to the dialog's other field is what ends the row edit.
    plat::setFocus(plat::dlgItem(dlg, 2));
    plat::Event e;
    // Handles what the loss of focus has left in the queue, before the commands are compared. The
    // last argument takes each event out, so the loop comes to an end.
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true))
        plat::dispatch(e);
    // Command 1 arrives exactly once, so one loss of focus ends the edit one time.
    EXPECT_EQ(commands, (std::vector<uint32_t>{1}));
    // The edit goes first, so the check that its owner is forgotten depends on the field alone and
    // not on the dialog's end.
    plat::destroy(edit);
    EXPECT_EQ(iw::GetInPlaceEditOwner(), nullptr);
    plat::destroy(dlg);
}

// The angle runs anticlockwise from the right, and a positive dy points up: 0, 10 is 90 degrees.
// No direction at all, 0, 0, gives 0.
TEST(DialAngleTest, QuadrantsAndFortyFiveDegreeSnapping) {
    struct Case {
        int32_t dx, dy;
        bool snap;
        int32_t angle;
    } cases[] = {{10, 0, false, 0},    {-10, 0, false, 180}, {0, 10, false, 90},     {0, -10, false, 270},
                  {10, 10, false, 45}, {-10, 10, false, 135}, {-10, -10, false, 225}, {10, -10, false, 315},
                  {0, 0, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(iw::DialAngle(c.dx, c.dy, c.snap), c.angle) << c.dx << "," << c.dy;
    // Snapping: 50 degrees to 45, 70 to 90, 350 to 0.
    auto at = [](double deg, bool snap) {
        // Turns the angle into a whole-number direction of length 1000. The 0.2 in the calls keeps
        // it clear of a whole degree: 50.2 becomes 640, 768, about 50.19, and so 50 even after
        // rounding the parts.
        double t = deg * M_PI / 180.0;
        return iw::DialAngle(int32_t(std::lround(1000 * std::cos(t))), int32_t(std::lround(1000 * std::sin(t))), snap);
    };
    EXPECT_EQ(at(50.2, false), 50);
    EXPECT_EQ(at(50.2, true), 45);
    EXPECT_EQ(at(70.2, true), 90);
    // 350.2 is nearer to 360 than to 315, and the full turn is given as 0 and not as 360.
    EXPECT_EQ(at(350.2, true), 0);
}

TEST_F(ControlsTest, TheDialWritesTheAngleItsDragReaches) {
    std::vector<uint32_t> commands;
    // Item 2201 is the field the dial writes its angle to. The dial itself has id 2200.
    plat::WindowId dlg = MakeControlsDialog(frame, {ControlsItem("EDIT", 2201, {5, 5, 60, 17}, "0")}, [&](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::Command && e.code == iw::kDialChangedCommand)
            commands.push_back(e.code);
        return e.kind == Ev::InitDialog ? 1 : 0;
    });
    plat::WindowClass dialClass;
    dialClass.name = "TestDial";
    // The program's own dial procedure under a class made for this test, so no dialog template is
    // needed.
    dialClass.proc = iw::AngleDialProc;
    ASSERT_TRUE(plat::registerClass(dialClass));
    plat::CreateSpec spec;
    spec.cls = "TestDial";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dlg;
    // 60 by 60 pixels, which puts the centre at 30, 30 for the mouse positions below.
    spec.rect = {100, 10, 160, 70};
    spec.id = 2200;
    plat::WindowId dial = plat::create(spec);
    ASSERT_NE(dial, 0u);
    plat::update(dial);
    // Press at the top (90 degrees), drag to the left (180), release.
    plat::send(dial, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(30, 5));
    EXPECT_EQ(plat::dlgItemText(dlg, 2201), "90");
    // The press captures the mouse, so a drag that leaves the small dial still reaches it.
    EXPECT_EQ(plat::capture(), dial);
    // 28 to the left of the centre and level with it: 180. The field follows during the drag,
    // before the button is released.
    plat::send(dial, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(2, 30));
    EXPECT_EQ(plat::dlgItemText(dlg, 2201), "180");
    plat::send(dial, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(2, 30));
    EXPECT_EQ(plat::capture(), 0u);
    // One command for the whole drag, though the angle changed twice. The dialog is not told of
    // each step.
    EXPECT_EQ(commands, (std::vector<uint32_t>{2202}));
    plat::destroy(dlg);
}

}  // namespace
}  // namespace fwtest
