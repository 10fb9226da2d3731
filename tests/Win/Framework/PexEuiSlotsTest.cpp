// The dialog layer as plug-ins call it: the IPexEUI slots, through the very
// table the host hands out (filled by FillPexEuiSlots), with a recording
// event procedure standing in for the plug-in. Item kinds, values by
// selector, the last error of every call, gadget registration, the modal
// run and its end, and the host's default dialog events.
#include "tests/support/FrameworkSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexEuiSlots.h"
#include "Win/Framework/UIListResource.h"
#include "platform/resources.h"
#include "platform/controls.h"
#include "platform/dialog.h"

namespace iw {
namespace pexeuislots_test {
namespace {

namespace fs = std::filesystem;

// One delivered event as the procedure saw it. The second event argument is dropped, so checks can
// rest on the window, the code and the first argument.
struct Seen {
    plat::WindowId window;
    int32_t code;
    intptr_t first;
};

// A plug-in's event procedure: records every event; may act on one code.
struct Proc {
    // Has to stay the first member: Of() turns a pointer to it back into the Proc with a plain
    // cast, which works only while both share one address.
    IPexUiProc iface;
    // Starts at 1 for the test that owns the Proc on its stack. A count of 1 at the end of a test
    // means that the layer has released whatever references it took.
    int refs = 1;
    std::vector<Seen> seen;
    // Optional reaction to an event. It may call slots of the table, for example to end a modal
    // run from inside it.
    std::function<void(plat::WindowId, int32_t)> onEvent;
    // Follows the COM rules: a granted interface is returned with a reference added for the
    // caller, and a refused one leaves null in the result. Both accepted identifiers yield the
    // same pointer.
    static PexResult Query(IPexUiProc* self, const PexGuid* iid, void** out) {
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
    // Only counts and does not delete at zero, because the object lives on the test's stack.
    static uint32_t Release(IPexUiProc* self) { return uint32_t(--Of(self)->refs); }
    static intptr_t Init(IPexUiProc*, void*) { return 0; }
    // Records before it reacts. The reaction can call back into the layer and cause further
    // events, and with this order the list stays in order of arrival.
    static intptr_t Event(IPexUiProc* self, uint32_t w, int32_t code, intptr_t a, intptr_t) {
        Of(self)->seen.push_back({w, code, a});
        if (Of(self)->onEvent)
            Of(self)->onEvent(w, code);
        return 0;
    }
    // Valid only for pointers to the iface member of a Proc, since nothing checks what the pointer
    // leads to.
    static Proc* Of(IPexUiProc* p) { return reinterpret_cast<Proc*>(p); }
    Proc() {
        // One static table serves all instances. The functions are listed by position, so their
        // order has to match the fields of IPexUiProcVtbl.
        static const IPexUiProcVtbl vtbl = {Query, AddRef, Release, Init, Event};
        iface.vtbl = &vtbl;
    }
    // Hands out the pointer without adding a reference. Whoever keeps it has to add its own, and
    // the refs checks depend on that.
    IPexUnknown* unk() { return reinterpret_cast<IPexUnknown*>(&iface); }
    // Matches window and code together, because one procedure can receive events for more than one
    // window. Each match adds 1 through the bool, and no match gives 0.
    int Count(plat::WindowId w, int32_t code) const {
        int n = 0;
        for (const Seen& s : seen)
            n += s.window == w && s.code == code;
        return n;
    }
};

// Gives each test a fresh layer state and a filled slot table. Tests call through the table with
// &eui as the object, as a plug-in would.
class PexEuiSlotsTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The layer's state is shared by the whole process, so it is replaced before
        // initialisation. A last error or a current dialog left by another test would otherwise
        // show up here.
        EuiLayer() = EuiLayerState{};
        ASSERT_EQ(EuiInitialize(), 0);
        plat::WindowClass menuButton;
        // Registers the menu button's window class only when the platform does not know it.
        // Unregistering goes first, so that the registration does not build on an earlier one.
        if (!plat::classInfo("MenuButton", menuButton)) {
            UnregisterMenuButtonClass();
            RegisterMenuButtonClass();
        }
        // The table has to be filled before a test uses eui, which merely points to it. Both are
        // members, so the pointer stays valid for the whole test.
        FillPexEuiSlots(table);
        eui.vtbl = &table;
    }
    // Destroys the remaining plug-in dialogs while the layer is still up, then shuts the layer
    // down, clears its state and finally takes down the framework. This is the reverse of SetUp.
    void TearDown() override {
        for (plat::WindowId w : plat::topLevels())
            if (GetItemKind(w) == kKindModalDialog || GetItemKind(w) == kKindModelessDialog)
                plat::destroy(w);
        EuiShutdown();
        EuiLayer() = EuiLayerState{};
        FrameworkTest::TearDown();
    }
    int32_t Error() { return table.EUIGetLastError(&eui); }
    // Creates one item through the slot. Rectangles are written left, top, right, bottom, so the
    // default is 100 wide and 30 high. A size of 0 creates the item without user data.
    PexWindow Make(PexWindow parent, int32_t id, int32_t kind, PexRect32 r = {10, 10, 110, 40}, const char* text = "",
                   const char* gadget = "", int32_t size = 0) {
        return table.EUICreateItem(&eui, parent, id, kind, &r, text, gadget, size);
    }
    // Creates a dialog 300 wide and 200 high with parent 0 and id 0. The items of a test are then
    // made with the returned window as their parent.
    PexWindow Dialog(int32_t kind = kKindModalDialog) { return Make(0, 0, kind, {0, 0, 300, 200}, "Plug-in"); }

    IPexEUIVtbl table{};
    IPexEUI eui{};
};

// Creates an item of each accepted kind, reads kind, id and window back, and then checks the
// refused kinds and the special treatment of push and menu buttons.
TEST_F(PexEuiSlotsTest, ItemsOfEveryKindReadBackTheirKind) {
    const PexWindow d = Dialog();
    ASSERT_NE(d, 0u);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(GetItemKind(d), kKindModalDialog);
    EXPECT_EQ(table.EUIGetItemParent(&eui, d), frame) << "a dialog without parent belongs to the main window";
    // The kind asked for and the kind reported afterwards. They differ for three rows: 20 and 26
    // read back as 12, and 27 reads back as 4.
    struct Case {
        int32_t kind, readsBack;
    } const cases[] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {7, 7},   {8, 8},   {10, 10},
                       {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {19, 19}, {20, 12},
                       {21, 21}, {22, 22}, {23, 23}, {26, 12}, {27, 4},  {29, 29}};
    int32_t id = 100;
    for (const Case& c : cases) {
        // The id is raised first, so the 22 items get 101 to 122. With unique ids, looking one up
        // in the dialog can find just the item made in this round.
        const PexWindow w = Make(d, ++id, c.kind);
        ASSERT_NE(w, 0u) << c.kind;
        EXPECT_EQ(Error(), 0) << c.kind;
        EXPECT_EQ(GetItemKind(w), c.readsBack) << c.kind;
        EXPECT_EQ(table.EUIGetItemID(&eui, w), id);
        EXPECT_EQ(table.EUIGetItem(&eui, d, id), w);
    }
    // Refused kinds give no window and -9. The ids can repeat because none of these calls creates
    // an item.
    for (int32_t kind : {6, 24, 25, 28, 30, 0, -1}) {
        EXPECT_EQ(Make(d, 9, kind), 0u) << kind;
        EXPECT_EQ(Error(), -9) << kind;
    }
    // Push buttons: id 1 is the default one.
    const PexWindow ok = Make(d, 1, 2), other = Make(d, 2, 2);
    // The low four bits of a button's style hold its type, so the mask keeps other style flags out
    // of the comparison.
    EXPECT_EQ(plat::style(ok) & 0xFu, uint32_t(plat::BS_DEFPUSHBUTTON));
    EXPECT_EQ(plat::style(other) & 0xFu, uint32_t(plat::BS_PUSHBUTTON));
    // The menu button is 15 wider and 1 taller than asked.
    const PexWindow menu = Make(d, 3, 22, {10, 10, 110, 30});
    // Asked for 100 by 20, the button's client area comes out as 115 by 21.
    const plat::Rect mr = plat::clientRect(menu);
    EXPECT_EQ(mr.right - mr.left, 115);
    EXPECT_EQ(mr.bottom - mr.top, 21);
}

// Every slot given something that is not a window answers its failure value
// with -3 and touches nothing.
TEST_F(PexEuiSlotsTest, EverySlotRefusesADeadWindow) {
    const PexWindow dead = 0xDEAD;
    // Rectangle, point and text start out non-empty. The calls below that read them back return 0
    // only if the slot has cleared the fields they look at.
    PexRect32 r{1, 2, 3, 4};
    PexEuiPoint p{5, 6};
    char text[PEX_EUI_TEXT_MAX] = "untouched";
    // Each slot is wrapped to return an integer, so that one loop can compare them with 0.
    // EUIDestroyItem returns the error code itself; its entry therefore yields 0 exactly when the
    // answer is -3.
    const std::vector<std::pair<const char*, std::function<intptr_t()>>> calls = {
        {"SetItemParent", [&] { return intptr_t(table.EUISetItemParent(&eui, dead, frame, 1)); }},
        {"AllocItemData", [&] { return intptr_t(table.EUIAllocItemData(&eui, dead, 10)); }},
        {"GetItemValue", [&] { return intptr_t(table.EUIGetItemValue(&eui, dead, 0)); }},
        {"GetItem", [&] { return intptr_t(table.EUIGetItem(&eui, dead, 1)); }},
        {"GetItemFixed", [&] { return intptr_t(table.EUIGetItemFixed(&eui, dead, 0)); }},
        {"GetItemID", [&] { return intptr_t(table.EUIGetItemID(&eui, dead)); }},
        {"GetItemInt", [&] { return intptr_t(table.EUIGetItemInt(&eui, dead, 0)); }},
        {"GetItemParent", [&] { return intptr_t(table.EUIGetItemParent(&eui, dead)); }},
        {"GetItemPos", [&] { table.EUIGetItemPos(&eui, dead, 2, &p); return intptr_t(p.v | p.h); }},
        {"GetItemRect", [&] { table.EUIGetItemRect(&eui, dead, 2, &r); return intptr_t(r.left | r.right); }},
        {"GetItemText", [&] { table.EUIGetItemText(&eui, dead, 0, text); return intptr_t(text[0]); }},
        {"CreateDialog", [&] { return intptr_t(table.EUICreateDialog(&eui, dead, "X", nullptr)); }},
        {"GetItemData", [&] { return intptr_t(table.EUIGetItemData(&eui, dead)); }},
        {"RunModal", [&] { return intptr_t(table.EUIRunModal(&eui, dead, nullptr)); }},
        {"SendItemMessage", [&] { return table.EUISendItemMessage(&eui, dead, 1051, 0, 0); }},
        {"SetItemBool", [&] { return intptr_t(table.EUISetItemBool(&eui, dead, 0, 1)); }},
        {"SetItemInt", [&] { return intptr_t(table.EUISetItemInt(&eui, dead, 0, 1)); }},
        {"ShowItem", [&] { return intptr_t(table.EUIShowItem(&eui, dead, 1)); }},
        {"BeginItemDraw", [&] { return intptr_t(table.EUIBeginItemDraw(&eui, dead)); }},
        {"DestroyItem", [&] { return intptr_t(table.EUIDestroyItem(&eui, dead) != -3); }},
    };
    for (const auto& [name, call] : calls) {
        // A call on a live window puts the last error back to 0. The -3 read afterwards therefore
        // has to come from the slot under test and not from the round before.
        table.EUIGetItemID(&eui, frame);  // a success in between
        ASSERT_EQ(Error(), 0);
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(Error(), -3) << name;
    }
    // For these calls only the last error is checked. EUIRunDialog does return a value, but it is
    // dropped here.
    const std::vector<std::pair<const char*, std::function<void()>>> voids = {
        {"FreeItemData", [&] { table.EUIFreeItemData(&eui, dead); }},
        {"EndItemDraw", [&] { table.EUIEndItemDraw(&eui, dead); }},
        {"EnableItem", [&] { table.EUIEnableItem(&eui, dead, 1); }},
        {"OpenModeless", [&] { table.EUIOpenModeless(&eui, dead, nullptr); }},
        {"SetItemFixed", [&] { table.EUISetItemFixed(&eui, dead, 0, 1); }},
        {"SetItemPoint", [&] { table.EUISetItemPoint(&eui, dead, 2, &p); }},
        {"SetItemRect", [&] { table.EUISetItemRect(&eui, dead, 2, &r); }},
        {"SetItemString", [&] { table.EUISetItemString(&eui, dead, 0, "x"); }},
        {"EndModal", [&] { table.EUIEndModal(&eui, dead, 1); }},
        {"CloseModeless", [&] { table.EUICloseModeless(&eui, dead); }},
        {"UnlockItemData", [&] { table.EUIUnlockItemData(&eui, dead); }},
        {"RunDialog", [&] { table.EUIRunDialog(&eui, dead, 1030, 0, 0, "X"); }},
    };
    for (const auto& [name, call] : voids) {
        table.EUIGetItemID(&eui, frame);
        call();
        EXPECT_EQ(Error(), -3) << name;
    }
}

// Runs through the selectors kind by kind. The last error is read right after the call it belongs
// to, because the next slot call can replace it.
TEST_F(PexEuiSlotsTest, ValuesBySelectorAndTheirLastErrors) {
    const PexWindow d = Dialog();
    // A scroll bar's maximum not above its minimum is raised to minimum + 2.
    const PexWindow bar = Make(d, 10, 7);
    // Selector 5 is the minimum and 6 the maximum. With a minimum of 10, the asked maximum of 0 is
    // too low and becomes 10 + 2 = 12, and the setter still reports success.
    EXPECT_EQ(table.EUISetItemInt(&eui, bar, 5, 10), 1);
    EXPECT_EQ(table.EUISetItemInt(&eui, bar, 6, 0), 1);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(table.EUIGetItemInt(&eui, bar, 5), 10);
    EXPECT_EQ(table.EUIGetItemInt(&eui, bar, 6), 12);
    EXPECT_EQ(table.EUIGetItemInt(&eui, bar, 20), 1) << "the page step starts at 1";
    EXPECT_EQ(table.EUIGetItemInt(&eui, bar, 3), 0);
    EXPECT_EQ(Error(), -11) << "a selector scroll bars do not have";

    // A check box takes 1 through the integer setter, and says -9 all the same.
    const PexWindow box = Make(d, 11, 1);
    // The setter's result is not checked, as the call both applies the 1 and reports -9. The state
    // is confirmed through EUIGetItemValue, which succeeds and sets the error back to 0.
    table.EUISetItemInt(&eui, box, 0, 1);
    EXPECT_EQ(Error(), -9);
    EXPECT_EQ(table.EUIGetItemValue(&eui, box, 0), 1);
    EXPECT_EQ(Error(), 0);
    table.EUISetItemInt(&eui, box, 0, 5);
    EXPECT_EQ(Error(), -9);
    EXPECT_EQ(table.EUIGetItemValue(&eui, box, 0), 1) << "a value above 1 is not applied";
    // Indeterminate: 0 with -10.
    plat::send(box, plat::Ev::Control, plat::BM_SETCHECK, plat::BST_INDETERMINATE, 0);
    // A plain check box need not accept the indeterminate state. The expectations apply only if
    // the control really took it.
    if (plat::send(box, plat::Ev::Control, plat::BM_GETCHECK, 0, 0) == plat::BST_INDETERMINATE) {
        EXPECT_EQ(table.EUIGetItemValue(&eui, box, 0), 0);
        EXPECT_EQ(Error(), -10);
    }
    // A three-state box reads 0, 1 and 2 through the integer getter.
    const PexWindow three = Make(d, 12, 4);
    // Neighbouring states in this order differ, so a setter that did nothing could not pass by
    // finding the wanted state already there.
    for (int32_t state : {2, 0, 1}) {
        EXPECT_EQ(table.EUISetItemInt(&eui, three, 0, state), 1) << state;
        EXPECT_EQ(table.EUIGetItemInt(&eui, three, 0), state);
        EXPECT_EQ(Error(), 0);
    }
    EXPECT_EQ(table.EUIGetItemInt(&eui, three, 29), int32_t(three)) << "selector 29 is the window itself";

    // Edit fields: "%d", "%f", "%-10d" and "%-10.5f".
    const PexWindow edit = Make(d, 13, 13);
    // One text with its integer and its 16.16 fixed-point reading. For "1.5" the integer stops at
    // the point and gives 1, while the fixed value is 1.5 * 65536 = 0x18000. The negative row
    // multiplies instead of shifting a negative number.
    struct Text {
        const char* text;
        int32_t asInt;
        int32_t asFixed;
    } const texts[] = {{"42abc", 42, 42 << 16}, {"", 0, 0}, {"  -7", -7, -7 * 65536}, {"1.5", 1, 0x18000}};
    for (const Text& t : texts) {
        table.EUISetItemString(&eui, edit, 0, t.text);
        EXPECT_EQ(table.EUIGetItemInt(&eui, edit, 0), t.asInt) << t.text;
        EXPECT_EQ(table.EUIGetItemFixed(&eui, edit, 0), t.asFixed) << t.text;
        // The length counts characters as typed, leading blanks included: "  -7" gives 4.
        EXPECT_EQ(table.EUIGetItemInt(&eui, edit, 9), int32_t(std::strlen(t.text))) << "selector 9: the length";
    }
    // The format "%-10d" pads -25 with blanks to ten columns, but the field is expected to hold
    // just the three characters.
    table.EUISetItemInt(&eui, edit, 0, -25);
    EXPECT_EQ(plat::text(edit), "-25");
    // 0x18000 is 98304, and 98304 / 65536 = 1.5, shown with five decimals.
    table.EUISetItemFixed(&eui, edit, 0, 0x18000);
    EXPECT_EQ(plat::text(edit), "1.50000");

    // A drop-down list: entries appended, selected by index and by text.
    const PexWindow list = Make(d, 14, 20, {10, 10, 110, 140});
    // For lists, selector 8 appends an entry, 9 gives the number of entries and 7 is the
    // selection, counted from 0. Index 2 is therefore "Diagonal".
    for (const char* t : {"Right", "Down", "Diagonal"})
        table.EUISetItemString(&eui, list, 8, t);
    EXPECT_EQ(table.EUIGetItemInt(&eui, list, 9), 3);
    table.EUISetItemInt(&eui, list, 7, 2);
    EXPECT_EQ(table.EUIGetItemInt(&eui, list, 7), 2);
    // Eight bytes longer than the layer may fill, so that there is a byte behind the allowed size
    // in which an overrun would show.
    char text[PEX_EUI_TEXT_MAX + 8];
    std::memset(text, 'Z', sizeof text);
    table.EUIGetItemText(&eui, list, 7, text);
    EXPECT_STREQ(text, "Diagonal");
    // "Do" fits the beginning of "Down", entry 1, but not of "Diagonal". Selector 0 then reads the
    // same selection index as selector 7.
    table.EUISetItemString(&eui, list, 7, "Do");
    EXPECT_EQ(table.EUIGetItemInt(&eui, list, 0), 1) << "selected by the entry's beginning";
    EXPECT_EQ(table.EUIGetItemInt(&eui, list, 3), 0);
    EXPECT_EQ(Error(), -11);

    // A text read back is cut to the buffer's size with its terminator.
    const std::string longText(1000, 'a');
    const PexWindow label = Make(d, 15, 14);
    table.EUISetItemString(&eui, label, 0, longText.c_str());
    // Filled with 'Z' again, so that the check behind the limit looks at a known byte and not at
    // the result of the earlier read.
    std::memset(text, 'Z', sizeof text);
    table.EUIGetItemText(&eui, label, 0, text);
    // The cut shows only while the 1000 letters do not fit into PEX_EUI_TEXT_MAX. A larger limit
    // would need a longer text here.
    EXPECT_EQ(std::strlen(text), size_t(PEX_EUI_TEXT_MAX - 1));
    EXPECT_EQ(text[PEX_EUI_TEXT_MAX], 'Z') << "nothing written past the buffer";

    // A dial reads through its class; other kinds have no fixed value.
    const PexWindow dial = Make(d, 16, 10, {10, 10, 74, 74});
    // 90 << 16 is 90.0 in 16.16 fixed point, so the integer getter has to answer 90.
    table.EUISetItemFixed(&eui, dial, 0, 90 << 16);
    EXPECT_EQ(table.EUIGetItemInt(&eui, dial, 0), 90);
    EXPECT_EQ(table.EUIGetItemFixed(&eui, box, 0), 0);
    EXPECT_EQ(Error(), -9);
}

// Covers what the layer keeps for an item: its user data, its event procedure and its enabled
// state. The end checks initialisation by a plug-in when the host has already done it.
TEST_F(PexEuiSlotsTest, UserDataGadgetsAndInitialisation) {
    const PexWindow d = Dialog();
    // A successful allocation leaves the last error at 0; a resize keeps
    // the bytes and zero-fills the rest.
    const PexWindow item = Make(d, 10, 14, {10, 10, 50, 30}, "", "", 8);
    // The item was created with 8 bytes of user data, so a block exists without a separate
    // allocation.
    auto* data = static_cast<uint8_t*>(table.EUIGetItemData(&eui, item));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Error(), 0);
    std::memcpy(data, "abcdefgh", 8);
    EXPECT_EQ(table.EUIAllocItemData(&eui, item, 16), 1);
    EXPECT_EQ(Error(), 0);
    // The pointer is fetched again after the resize, since growing a block may move it and leave
    // the old pointer dangling.
    data = static_cast<uint8_t*>(table.EUIGetItemData(&eui, item));
    // Compares 16 bytes by length: the eight copied letters and eight zeros. A string comparison
    // would stop at the first zero and miss the rest.
    EXPECT_EQ(std::memcmp(data, "abcdefgh\0\0\0\0\0\0\0\0", 16), 0);
    // A negative size is refused with -8, the same code that asking for data gives once it has
    // been freed. The existing block is then released by the next call.
    EXPECT_EQ(table.EUIAllocItemData(&eui, item, -1), 0);
    EXPECT_EQ(Error(), -8);
    table.EUIFreeItemData(&eui, item);
    EXPECT_EQ(table.EUIGetItemData(&eui, item), nullptr);
    EXPECT_EQ(Error(), -8);

    // Registering a name again replaces the first procedure.
    Proc first, second;
    table.EUIRegisterGadget(&eui, "Sample", first.unk());
    EXPECT_EQ(Error(), 0);
    table.EUIRegisterGadget(&eui, "Sample", second.unk());
    EXPECT_EQ(Error(), 0);
    // Back at the test's own reference: replacing the entry released what the layer held on the
    // first procedure.
    EXPECT_EQ(first.refs, 1) << "the first registration let go";
    // The created event arrives while EUICreateItem is still running, before the test knows the
    // window. The recorded list makes it possible to look for it afterwards.
    const PexWindow gadget = Make(d, 11, 16, {10, 10, 50, 50}, "", "Sample");
    EXPECT_EQ(first.Count(gadget, kEuiCreated), 0);
    EXPECT_EQ(second.Count(gadget, kEuiCreated), 1) << "1026 to the registered procedure";
    // Removing the name affects the registry, not windows that already exist: the gadget keeps its
    // own reference. Removing it a second time finds no entry and gives -7.
    table.EUIUnregisterGadget(&eui, "Sample");
    EXPECT_EQ(Error(), 0);
    table.EUIUnregisterGadget(&eui, "Sample");
    EXPECT_EQ(Error(), -7);
    // Destroying the window drops the last reference beyond the test's own, which brings the count
    // back to 1.
    table.EUIDestroyItem(&eui, gadget);
    EXPECT_EQ(second.refs, 1) << "the window's reference went with it";

    // Enabling: an item of a dialog not shown yet is enabled at once; a
    // hidden item when it is shown again; hiding disables.
    const PexWindow button = Make(d, 12, 2);
    // Disabled first, so that the enabling that follows has something to change.
    table.EUIEnableItem(&eui, button, 0);
    EXPECT_FALSE(plat::isEnabled(button));
    table.EUIEnableItem(&eui, button, 1);
    EXPECT_TRUE(plat::isEnabled(button)) << "the dialog itself is hidden";
    table.EUIShowItem(&eui, button, 0);
    EXPECT_FALSE(plat::isEnabled(button));
    // Enabling a hidden item is remembered but not carried out yet. Showing it applies the wish,
    // so the two calls work only as a pair.
    table.EUIEnableItem(&eui, button, 1);
    EXPECT_FALSE(plat::isEnabled(button)) << "enabled when shown";
    table.EUIShowItem(&eui, button, 1);
    EXPECT_TRUE(plat::isEnabled(button));

    // The layer started with the program: a plug-in's initialisation says
    // -10 and registers nothing, its termination leaves the layer.
    EXPECT_EQ(table.EUIInitialize(&eui, nullptr), 0);
    EXPECT_EQ(Error(), -10);
    EXPECT_EQ(table.EUITerminate(&eui, nullptr), 0);
    EXPECT_EQ(Error(), -10);
    // Receives the class description. Only the success of the lookup matters here, after the
    // plug-in's terminate call.
    plat::WindowClass probe;
    EXPECT_TRUE(plat::classInfo("MODALDLG", probe)) << "the host's classes stay";
}

// Checks three cases: a run refused for a modeless dialog, a run ended by the plug-in's procedure
// with its own code, and a run ended by the dialog's OK button.
TEST_F(PexEuiSlotsTest, TheModalRunAndItsEnd) {
    // A modeless dialog does not run modally; nothing changes.
    const PexWindow modeless = Dialog(kKindModelessDialog);
    const PexWindow focusBefore = plat::focus();
    // An arbitrary marker. A refused run must leave the current dialog alone, so the 77 has to be
    // found unchanged; it is put back to 0 before the real runs.
    EuiLayer().currentDialog = 77;
    EXPECT_EQ(table.EUIRunModal(&eui, modeless, nullptr), 0);
    EXPECT_EQ(Error(), -9);
    EXPECT_EQ(plat::focus(), focusBefore);
    EXPECT_EQ(EuiLayer().currentDialog, 77u);
    EuiLayer().currentDialog = 0;
    // Ending a dialog that does not run is refused for other kinds and
    // ends no loop.
    table.EUIEndModal(&eui, modeless, 3);
    EXPECT_EQ(Error(), -9);

    // The plug-in ends the run from its procedure: 1030 comes twice and the
    // run answers the code.
    const PexWindow d = Dialog();
    const PexWindow edit = Make(d, 11, 13);
    Proc proc;
    PexWindow currentInside = 0;
    // Acts only on the begin event of the dialog itself. Other events reach the procedure too and
    // are just recorded.
    proc.onEvent = [&](plat::WindowId w, int32_t code) {
        if (w == d && code == kEuiModalBegins) {
            currentInside = EuiLayer().currentDialog;
            // Written inside the run and read after it, which shows that the items still exist
            // once the modal loop has ended.
            table.EUISetItemString(&eui, edit, 0, "12");
            // Ends the run from within its own begin event. EUIRunModal does not return before the
            // end, so a request lost at this early point would hang the test.
            table.EUIEndModal(&eui, d, 7);
        }
    };
    // Blocks until the run has ended, so the checks below see the state after it. The 7 is the
    // code passed to EUIEndModal.
    EXPECT_EQ(table.EUIRunModal(&eui, d, proc.unk()), 7);
    EXPECT_EQ(currentInside, d) << "the running dialog is the current one";
    EXPECT_EQ(EuiLayer().currentDialog, 0u) << "and the one before afterwards";
    EXPECT_EQ(proc.Count(d, kEuiModalEnded), 2);
    EXPECT_EQ(proc.Count(d, kEuiModalBegins), 1);
    EXPECT_EQ(table.EUIGetItemInt(&eui, edit, 0), 12) << "the items outlive the run";
    // Selector 25 tells whether the window is visible.
    EXPECT_EQ(table.EUIGetItemValue(&eui, d, 25), 0) << "hidden afterwards";
    EXPECT_EQ(proc.refs, 1) << "the procedure released";

    // The dialog's own OK ends the run with 1.
    Proc okProc;
    // Added after the first run, as ending a run hides the dialog but does not destroy it. The
    // same dialog can therefore be run once more.
    const PexWindow ok = Make(d, 1, 2, {10, 60, 80, 84}, "OK");
    // The command is posted, not sent, so that it waits in the queue and is handled by the modal
    // loop after the begin event has returned.
    okProc.onEvent = [&](plat::WindowId w, int32_t code) {
        if (w == d && code == kEuiModalBegins)
            plat::post(d, plat::Ev::Command, 1, plat::makeWparam(1, 0), intptr_t(ok));
    };
    EXPECT_EQ(table.EUIRunModal(&eui, d, okProc.unk()), 1);
}

// The prefix passed to EUIRunDialog forms the preference names: "Sample" gives "SampleWinPos" and
// "SampleZoom". Closing stores the place, and showing reads it back.
TEST_F(PexEuiSlotsTest, TheHostsDefaultEventsKeepThePlaceUnderThePrefix) {
    const PexWindow d = Dialog(kKindModelessDialog);
    PexRect32 placed{40, 50, 340, 250};
    table.EUISetItemRect(&eui, d, 2, &placed);
    // The place is read back instead of reusing the requested one, because the stored text has to
    // match what the layer reports for the window.
    PexRect32 before{};
    table.EUIGetItemRect(&eui, d, 2, &before);
    EXPECT_EQ(table.EUIRunDialog(&eui, d, kEuiClosing, 0, 0, "Sample"), 0);
    MString* stored = GetPrefValue("SampleWinPos");
    ASSERT_NE(stored, nullptr);
    // The format is left, top, right, bottom in decimal, separated by single blanks. A dialog that
    // reports exactly the requested place gives "40 50 340 250".
    EXPECT_EQ(stored->GetString(), std::to_string(before.left) + " " + std::to_string(before.top) + " " +
                                       std::to_string(before.right) + " " + std::to_string(before.bottom));
    ASSERT_NE(GetPrefValue("SampleZoom"), nullptr);
    EXPECT_FALSE(GetPrefBool("SampleZoom"));

    // A stored rectangle of no width moves the dialog and keeps its size.
    PexRect32 size{};
    // Selector 1 gives the size as a rectangle starting at 0, so right and bottom serve as width
    // and height below.
    table.EUIGetItemRect(&eui, d, 1, &size);
    // Left and right are both 120, a width of 0. Only the corner 120, 90 is used, and the height
    // of 300 - 90 = 210 is ignored along with the width.
    SetPrefByName("SampleWinPos", "120 90 120 300");
    table.EUIRunDialog(&eui, d, kEuiModelessShown, 0, 0, "Sample");
    PexRect32 now{};
    table.EUIGetItemRect(&eui, d, 2, &now);
    EXPECT_EQ(now.left, 120);
    EXPECT_EQ(now.top, 90);
    EXPECT_EQ(now.right - now.left, size.right) << "the size is kept";
    EXPECT_EQ(now.bottom - now.top, size.bottom);
    // A whole rectangle moves and sizes it.
    SetPrefByName("SampleWinPos", "60 70 260 220");
    // The stored corners give 260 - 60 = 200 for the width and 220 - 70 = 150 for the height.
    table.EUIRunDialog(&eui, d, kEuiModelessShown, 0, 0, "Sample");
    table.EUIGetItemRect(&eui, d, 2, &now);
    EXPECT_EQ(now.left, 60);
    EXPECT_EQ(now.right - now.left, 200);
    EXPECT_EQ(now.bottom - now.top, 150);
}


// A scroll group asked for a client rectangle (1060, selector 23) takes its
// size as client area, whatever frame and bars it shows; the drawing of an
// item opens the host's port on the item's window and gives back the port
// that was current before.
TEST_F(PexEuiSlotsTest, AScrollGroupsClientRectangleAndTheItemsDrawing) {
    const PexWindow d = Dialog();
    const PexWindow group = Make(d, 10, 21, {10, 10, 110, 90});
    // Run with selector 28 off and on. The client size has to come out the same in both rounds, so
    // the outer size must make up for whatever the bars take.
    for (int32_t bars : {0, 1}) {
        table.EUISetItemBool(&eui, group, 28, bars);
        // The size asked for is 140 by 70, different from the 100 by 80 the group was created
        // with, so an ignored message would be noticed.
        PexRect32 asked{0, 0, 140, 70};
        table.EUISendItemMessage(&eui, group, kEuiSetRect, 23, reinterpret_cast<intptr_t>(&asked));
        PexRect32 client{};
        table.EUIGetItemRect(&eui, group, 23, &client);
        EXPECT_EQ(client.right - client.left, 140) << bars;
        EXPECT_EQ(client.bottom - client.top, 70) << bars;
        EXPECT_EQ(Error(), 0);
    }

    // This item gets 4 bytes of user data and the next one none, which separates the two possible
    // results of EUIBeginItemDraw.
    const PexWindow gadget = Make(d, 11, 16, {10, 100, 60, 150}, "", "", 4);
    const PexWindow other = Make(d, 12, 16, {70, 100, 120, 150});
    void* data = table.EUIBeginItemDraw(&eui, gadget);
    EXPECT_EQ(data, table.EUIGetItemData(&eui, gadget)) << "the item's user data";
    // Null here does not mean failure. The last error of 0 is what tells an item without data from
    // a refused call.
    EXPECT_EQ(table.EUIBeginItemDraw(&eui, other), nullptr) << "an item without user data";
    EXPECT_EQ(Error(), 0);
    // Nested drawings are closed in reverse order of their opening, so each end gives back the
    // port that its own begin had replaced.
    table.EUIEndItemDraw(&eui, other);
    table.EUIEndItemDraw(&eui, gadget);
    EXPECT_EQ(Error(), 0);
    table.EUIEndItemDraw(&eui, gadget);  // once more: nothing to give back
    EXPECT_EQ(Error(), 0);
}

// Plug-in dialogs and the groups inside them paint the dialog face behind
// their items, as every dialog of the program does, not their classes'
// desktop colour.
TEST_F(PexEuiSlotsTest, PlugInDialogsAndTheirGroupsPaintTheDialogFace) {
    const plat::Color face = plat::sysColor(plat::COLOR_BTNFACE) & 0xFFFFFF;
    // If face and desktop had the same colour, the pixel checks could not tell a right background
    // from a wrong one.
    ASSERT_NE(face, plat::sysColor(plat::COLOR_DESKTOP) & 0xFFFFFF);
    for (const int32_t kind : {kKindModalDialog, kKindModelessDialog, kKindSubGroup}) {
        SCOPED_TRACE(kind);
        // A group cannot stand alone, so it gets a modal dialog around it. For the two dialog
        // kinds the window checked is the dialog itself.
        const PexWindow d = Dialog(kind == kKindSubGroup ? kKindModalDialog : kind);
        const PexWindow w = kind == kKindSubGroup ? Make(d, 10, kKindSubGroup, {20, 20, 120, 100}) : d;
        ASSERT_NE(w, 0u);
        plat::show(d, plat::SW_SHOWNA);
        plat::show(w, plat::SW_SHOWNA);
        // Marks the whole window for repainting with its background erased. The update that
        // follows paints it at once, so that the pixels read below are current.
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(w);
        auto dc = plat::DC::window(w);
        ASSERT_TRUE(dc);
        // The points lie inside the smallest window tested, the group of 100 by 80. That window
        // has no items that could cover them.
        for (const plat::Point at : {plat::Point{5, 5}, plat::Point{50, 40}, plat::Point{90, 70}})
            EXPECT_EQ(dc->getPixel(at) & 0xFFFFFF, face) << at.x << "," << at.y;
        plat::destroy(d);
    }
}

// Every slot made to fail inside answers its failure value with -10; none
// lets the error out to the plug-in.
TEST_F(PexEuiSlotsTest, NoSlotLetsAnErrorOut) {
    // Dialog and item are created while the slots still work. The text "12" and the 4 bytes of
    // user data are what the end of the test checks for changes.
    const PexWindow d = Dialog();
    const PexWindow edit = Make(d, 10, 13, {10, 10, 110, 30}, "12", "", 4);
    PexRect32 r{1, 2, 3, 4};
    PexEuiPoint p{5, 6};
    char text[PEX_EUI_TEXT_MAX] = "x";
    Proc proc;
    // From here until it is switched off, the slots called below fail inside. Their windows are
    // live, so a bad handle cannot be the cause of the failure.
    SetEuiSlotsFailForTesting(true);
    // EUIDestroyItem again returns its error code, so its entry compares with -10 to yield 0 like
    // the others.
    const std::vector<std::pair<const char*, std::function<intptr_t()>>> calls = {
        {"CreateItem", [&] { return intptr_t(Make(d, 11, 14)); }},
        {"SetItemParent", [&] { return intptr_t(table.EUISetItemParent(&eui, d, edit, 1)); }},
        {"AllocItemData", [&] { return intptr_t(table.EUIAllocItemData(&eui, edit, 10)); }},
        {"DestroyItem", [&] { return intptr_t(table.EUIDestroyItem(&eui, edit) != -10); }},
        {"GetItemValue", [&] { return intptr_t(table.EUIGetItemValue(&eui, edit, 26)); }},
        {"GetItem", [&] { return intptr_t(table.EUIGetItem(&eui, d, 10)); }},
        {"GetItemFixed", [&] { return intptr_t(table.EUIGetItemFixed(&eui, edit, 0)); }},
        {"GetItemID", [&] { return intptr_t(table.EUIGetItemID(&eui, edit)); }},
        {"GetItemInt", [&] { return intptr_t(table.EUIGetItemInt(&eui, edit, 0)); }},
        {"GetItemParent", [&] { return intptr_t(table.EUIGetItemParent(&eui, edit)); }},
        {"Initialize", [&] { return intptr_t(table.EUIInitialize(&eui, nullptr)); }},
        {"CreateDialog", [&] { return intptr_t(table.EUICreateDialog(&eui, d, "X", nullptr)); }},
        {"LoadDialogTemplate", [&] { return intptr_t(table.EUILoadDialogTemplate(&eui, "X", nullptr)); }},
        {"GetItemData", [&] { return intptr_t(table.EUIGetItemData(&eui, edit)); }},
        {"RunModal", [&] { return intptr_t(table.EUIRunModal(&eui, d, proc.unk())); }},
        {"SendItemMessage", [&] { return table.EUISendItemMessage(&eui, edit, 1051, 0, 0); }},
        {"SetItemBool", [&] { return intptr_t(table.EUISetItemBool(&eui, edit, 26, 0)); }},
        {"SetItemInt", [&] { return intptr_t(table.EUISetItemInt(&eui, edit, 0, 5)); }},
        {"ShowItem", [&] { return intptr_t(table.EUIShowItem(&eui, edit, 0)); }},
        {"Terminate", [&] { return intptr_t(table.EUITerminate(&eui, nullptr)); }},
        {"BeginItemDraw", [&] { return intptr_t(table.EUIBeginItemDraw(&eui, edit)); }},
        {"GetFocus", [&] { return intptr_t(table.EUIGetFocus(&eui)); }},
        {"RunDialog", [&] { return intptr_t(table.EUIRunDialog(&eui, d, 1030, 0, 0, "X")); }},
    };
    for (const auto& [name, call] : calls) {
        // Cleared directly in the layer's state. A successful slot call, as used for this in the
        // dead window test, is not available while the slots are made to fail.
        EuiLayer().lastError = 0;
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(Error(), -10) << name;
    }
    const std::vector<std::pair<const char*, std::function<void()>>> voids = {
        {"RegisterGadget", [&] { table.EUIRegisterGadget(&eui, "G", proc.unk()); }},
        {"UnregisterGadget", [&] { table.EUIUnregisterGadget(&eui, "G"); }},
        {"FreeItemData", [&] { table.EUIFreeItemData(&eui, edit); }},
        {"EndItemDraw", [&] { table.EUIEndItemDraw(&eui, edit); }},
        {"EnableItem", [&] { table.EUIEnableItem(&eui, edit, 0); }},
        {"GetItemPos", [&] { table.EUIGetItemPos(&eui, edit, 2, &p); }},
        {"GetItemRect", [&] { table.EUIGetItemRect(&eui, edit, 2, &r); }},
        {"GetItemText", [&] { table.EUIGetItemText(&eui, edit, 0, text); }},
        {"OpenModeless", [&] { table.EUIOpenModeless(&eui, d, proc.unk()); }},
        {"SetItemFixed", [&] { table.EUISetItemFixed(&eui, edit, 0, 1); }},
        {"SetItemPoint", [&] { table.EUISetItemPoint(&eui, edit, 2, &p); }},
        {"SetItemRect", [&] { table.EUISetItemRect(&eui, edit, 2, &r); }},
        {"SetItemString", [&] { table.EUISetItemString(&eui, edit, 0, "y"); }},
        {"EndModal", [&] { table.EUIEndModal(&eui, d, 1); }},
        {"CloseModeless", [&] { table.EUICloseModeless(&eui, d); }},
        {"UnlockItemData", [&] { table.EUIUnlockItemData(&eui, edit); }},
        {"SetFocus", [&] { table.EUISetFocus(&eui, edit, 1); }},
    };
    for (const auto& [name, call] : voids) {
        EuiLayer().lastError = 0;
        call();
        EXPECT_EQ(Error(), -10) << name;
    }
    // Switched off before the state is read, because the checks below use a slot themselves and
    // the other tests share the switch.
    SetEuiSlotsFailForTesting(false);
    EXPECT_EQ(plat::text(edit), "12") << "nothing was done";
    EXPECT_TRUE(plat::isWindow(edit));
    EXPECT_NE(table.EUIGetItemData(&eui, edit), nullptr);
    // Neither registering nor opening the dialog kept a reference to the procedure.
    EXPECT_EQ(proc.refs, 1);
}

// A description read through the layer's own setters: "true" checks, "yes"
// does not; a point attribute "( 10 , 20 )" moves its item to horizontal 10,
// vertical 20; a radio group holds its three buttons in order and the items
// after its end record go to the dialog; the data may end right after the
// final kind -3.
TEST_F(PexEuiSlotsTest, ADescriptionIsBuiltThroughTheLayersSetters) {
    // Writes a number as two bytes, low byte first, followed by a zero and a comma. 17 becomes 11
    // 00 00 2C and -2 becomes FE FF 00 2C, in hexadecimal.
    const auto i16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), '\0', ','}; };
    // Text with the same zero and comma behind it. The length 2 is needed because the literal
    // starts with a zero byte, at which a plain conversion would stop.
    const auto txt = [](const std::string& t) { return t + std::string("\0,", 2); };
    // The sides are written as decimal text in the order top, left, bottom, right, unlike the
    // rectangles passed to Make.
    const auto item = [&](int kind, int id, int top, int left, int bottom, int right) {
        return i16(kind) + i16(id) + txt("") + txt(std::to_string(top)) + txt(std::to_string(left)) +
               txt(std::to_string(bottom)) + txt(std::to_string(right));
    };
    // An attribute is a selector, a value type and the value as text. This description uses type 0
    // for "true" and "yes", 3 for a point and 5 for a string.
    const auto attr = [&](int selector, int type, const std::string& value) {
        return i16(selector) + i16(type) + txt(value);
    };
    // Closes the attributes of one item. An item without attributes still needs it.
    const std::string end = i16(-2);
    // Kind 17 opens the dialog, 300 wide and 200 high. Kind 15 opens the radio group, the three
    // items of kind 3 go into it, and the record of kind -1 closes it. The last two bytes are -3,
    // low byte first, with no zero and comma after them.
    const std::string bytes = item(17, 0, 0, 0, 200, 300) + attr(0, 5, "Described") + end +
                              item(1, 10, 10, 10, 30, 150) + attr(0, 0, "true") + attr(0, 5, "Yes box") + end +
                              item(1, 11, 40, 10, 60, 150) + attr(0, 0, "yes") + end +
                              item(14, 12, 70, 70, 90, 170) + attr(2, 3, "( 10 , 20 )") + end +
                              item(15, 13, 100, 10, 190, 150) + end +
                              item(3, 1, 0, 0, 20, 100) + end + item(3, 2, 25, 0, 45, 100) + end +
                              item(3, 3, 50, 0, 70, 100) + end + item(-1, 0, 0, 0, 0, 0) + end +
                              item(13, 14, 100, 160, 122, 290) + attr(0, 5, "42") + end + std::string("\xFD\xFF", 2);
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("iw-euidesc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the module loads it. Binary mode keeps the bytes as they are.
    std::ofstream(dir / "d.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "d.iwr") << "data UILIST Described file d.bin\n";
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.load(dir, &error)) << error;
    // Removed before the description is built, so the test relies on load() having read the data
    // into memory.
    fs::remove_all(dir);
    // The builder works through these services, here the slots' own setters. They are taken away
    // right after the build, so that they do not stay installed for other tests.
    SetEuiItemServices(PexEuiItemServices());
    const plat::WindowId d = LoadUIListResource(module, frame, "Described");
    SetEuiItemServices({});
    ASSERT_NE(d, 0u);
    EXPECT_EQ(GetItemKind(d), kKindModalDialog);
    EXPECT_EQ(plat::text(d), "Described");
    EXPECT_EQ(table.EUIGetItemValue(&eui, table.EUIGetItem(&eui, d, 10), 0), 1) << "\"true\"";
    EXPECT_EQ(plat::text(table.EUIGetItem(&eui, d, 10)), "Yes box");
    EXPECT_EQ(table.EUIGetItemValue(&eui, table.EUIGetItem(&eui, d, 11), 0), 0) << "\"yes\"";
    PexEuiPoint at{};
    // The record placed this item at top 70, left 70. The point attribute comes after it and wins,
    // and its first number is the horizontal one.
    table.EUIGetItemPos(&eui, table.EUIGetItem(&eui, d, 12), 2, &at);
    EXPECT_EQ(at.h, 10);
    EXPECT_EQ(at.v, 20);
    const PexWindow group = table.EUIGetItem(&eui, d, 13);
    // The window property holds a pointer to the group's list of buttons. The test only looks at
    // it and does not free it.
    auto* list = reinterpret_cast<std::vector<plat::WindowId>*>(plat::prop(group, kPropRadioList));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (std::vector<plat::WindowId>{plat::child(group, 1), plat::child(group, 2), plat::child(group, 3)}));
    EXPECT_EQ(table.EUIGetItemInt(&eui, table.EUIGetItem(&eui, d, 14), 0), 42) << "after the group, in the dialog";
}


// With the component host running, an item's drawing opens the host's port
// (the one plug-ins get from the callback) on the item's window: what the
// gadget draws lands in the window, nested drawings of the window share its
// port, and the end of the outermost gives back the port that was current.
class PexItemDrawTest : public PexEuiSlotsTest {
protected:
    // Hooks and plug-in folder are set before the host starts, so that it starts with the test's
    // empty folder and cache path. The port can be asked for only once the host runs.
    void SetUp() override {
        PexEuiSlotsTest::SetUp();
        root = std::filesystem::temp_directory_path() / ("iw_itemdraw_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "plugins");
        CachePath() = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return CachePath(); };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        ::IPexIwCallback* cb = GetHostIwCallbackObject();
        ASSERT_NE(cb, nullptr);
        // The interface comes with a reference that TearDown releases.
        port = static_cast<::IPexCPGraf*>(cb->vtbl->IWIGetCPGraf(cb));
        ASSERT_NE(port, nullptr);
    }
    // The plug-in's own context leaves the port table and the port is released while the host
    // still runs. Both can be null if SetUp or the test stopped early, hence the guards.
    void TearDown() override {
        if (memory)
            RemoveCPGrafDeviceContext(memory.get());
        if (port)
            port->vtbl->Release(port);
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        std::filesystem::remove_all(root);
        PexEuiSlotsTest::TearDown();
    }
    // A function-local static, so that the hook can return the path without capturing the fixture.
    static std::string& CachePath() {
        static std::string path;
        return path;
    }
    // Reads one pixel in window coordinates and drops the top byte, so that the result compares
    // directly with a plain colour value.
    static plat::Color At(PexWindow w, int32_t x, int32_t y) {
        return plat::DC::window(w)->getPixel(plat::Point{x, y}) & 0xFFFFFF;
    }
    std::filesystem::path root;
    ::IPexCPGraf* port = nullptr;
    // Held by the fixture and not by the test body, so that TearDown can still take it out of the
    // port table when an assertion ends the test early.
    std::unique_ptr<plat::DC> memory;
};

TEST_F(PexItemDrawTest, AGadgetDrawsThroughTheHostsPortOnItsWindow) {
    // Colours keep red in the low byte and blue in the high one.
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
    const PexWindow d = Dialog();
    const PexWindow gadget = Make(d, 11, 16, {10, 100, 60, 150}, "", "", 4);
    const PexWindow other = Make(d, 12, 16, {70, 100, 120, 150});
    plat::show(d, plat::SW_SHOWNA);

    // A port of the plug-in's own is current before the drawing.
    plat::Bitmap bitmap = plat::Bitmap::create(8, 8, 32);
    // The context has to be added before CPInitPort. One that is not in the table cannot become
    // the port, as the check with the given-back context below shows.
    memory = plat::DC::onBitmap(bitmap);
    AddCPGrafDeviceContext(memory.get());
    port->vtbl->CPInitPort(port, memory.get());
    ASSERT_EQ(port->vtbl->CPGetNativePort(port), memory.get());

    // Not null because the gadget was made with 4 bytes of user data.
    ASSERT_NE(table.EUIBeginItemDraw(&eui, gadget), nullptr);
    void* const onGadget = port->vtbl->CPGetNativePort(port);
    ASSERT_NE(onGadget, nullptr);
    EXPECT_NE(onGadget, memory.get()) << "the port is on the item's window";
    PexRect32 box{};
    port->vtbl->CPGetPortRect(port, &box);
    // The port covers the gadget's own area: 60 - 10 wide and 150 - 100 high.
    EXPECT_EQ(box.right - box.left, 50);
    EXPECT_EQ(box.bottom - box.top, 50);
    port->vtbl->CPSetForeColor(port, 1, kRed);
    // Covers 5 to 20 in both directions. The pixel at 10, 10 read later is inside it, while 25, 25
    // and 40, 40 are outside.
    const PexRect32 fill{5, 5, 20, 20};
    port->vtbl->CPFillRect(port, &fill);

    // A nested drawing of the same window, then one of another item.
    table.EUIBeginItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), onGadget) << "one port per window";
    // Three drawings are now open: the gadget twice and this item on top. The ends below undo them
    // from the innermost outwards.
    table.EUIBeginItemDraw(&eui, other);
    void* const onOther = port->vtbl->CPGetNativePort(port);
    EXPECT_NE(onOther, onGadget);
    port->vtbl->CPSetForeColor(port, 1, kBlue);
    port->vtbl->CPFillRect(port, &fill);
    table.EUIEndItemDraw(&eui, other);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), onGadget);
    table.EUIEndItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), onGadget) << "the outer drawing still holds the port";
    // The refused call changes nothing and returns the port that stays current.
    EXPECT_EQ(port->vtbl->CPInitPort(port, onOther), onGadget) << "a given-back context is no longer a port";
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), onGadget);
    table.EUIEndItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), memory.get()) << "the port current before";
    EXPECT_EQ(Error(), 0);

    EXPECT_EQ(At(gadget, 10, 10), kRed);
    // The two pixels are compared with each other, because the background colour of a gadget is
    // not fixed by this test.
    EXPECT_EQ(At(gadget, 25, 25), At(gadget, 40, 40)) << "outside the filled rectangle";
    EXPECT_EQ(At(other, 10, 10), kBlue);

    // With every port in use the item is drawn without one: nothing changes.
    std::vector<std::unique_ptr<plat::DC>> more;
    // One less than the table holds, since the context in memory already takes a place. After the
    // loop no place is left for an item's window.
    for (int i = 0; i < kCPGrafPortCount - 1; ++i) {
        more.push_back(plat::DC::onBitmap(plat::Bitmap::create(4, 4, 32)));
        AddCPGrafDeviceContext(more.back().get());
        port->vtbl->CPInitPort(port, more.back().get());
    }
    void* const full = port->vtbl->CPGetNativePort(port);
    // Without a free place the begin leaves the current port alone, and its end must then not give
    // back a port it never took.
    table.EUIBeginItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), full);
    table.EUIEndItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), full);
    EXPECT_EQ(Error(), 0);
    // Taken out of the table before the vector destroys the contexts, which also frees their
    // places for the drawings below.
    for (auto& dc : more)
        RemoveCPGrafDeviceContext(dc.get());

    // A drawing left open on an item that is then destroyed gives its port
    // back at the next drawing.
    port->vtbl->CPInitPort(port, memory.get());
    table.EUIBeginItemDraw(&eui, other);
    ASSERT_NE(port->vtbl->CPGetNativePort(port), memory.get());
    // The item goes away with its drawing still open, so no matching end will follow for it.
    table.EUIDestroyItem(&eui, other);
    // This begin first clears up after the destroyed window, which makes the port in memory
    // current again. The gadget's own end can then return to that one and not to a port on a dead
    // window.
    table.EUIBeginItemDraw(&eui, gadget);
    table.EUIEndItemDraw(&eui, gadget);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), memory.get()) << "both drawings gave their ports back";
}

}  // namespace
}  // namespace pexeuislots_test
}  // namespace iw
