// The freeform tool's options dialog (template 20269, position
// "FreeformDlg"): push/pull or smudge, each mode showing only its own
// controls; the numbers are whole-number pairs kept within their ranges as
// they are typed; OK writes both modes' "FreeTool..." preferences.
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/FreeTool.h"

namespace iw {

namespace freeformoptions_detail {

// Opening the dialog and passing on the events this procedure doesn't handle use this same key, so
// both calls must keep naming it identically.
constexpr std::string_view kPosition = "FreeformDlg";
constexpr int32_t kBendList = 30205;

// A number field (its bar at item + 1), its key, default and range.
struct Number {
    uint32_t item;
    const char* key;
    int16_t fallback, low, high;
    // Indexes gRewriting, so it must stay within 0 to 2. The length and both sizes share flag 0,
    // the two precisions flag 1, and the strength has flag 2 to itself.
    int group;  // the re-entrancy flag of its range
};
// Every item that Commit lists needs a row here, because Commit dereferences the result of
// NumberOf without testing it for null.
constexpr Number kNumbers[] = {
    {kFreeLengthItem, "FreeToolLength", 100, 1, 1000, 0},  {kFreeSizePItem, "FreeToolSizeP", 50, 1, 1000, 0},
    {kFreePrecPItem, "FreeToolPrecP", 5, 1, 10, 1},        {kFreeSizeGItem, "FreeToolSizeG", 50, 1, 1000, 0},
    {kFreePrecGItem, "FreeToolPrecG", 5, 1, 10, 1},        {kFreeStrengthItem, "FreeToolStrength", 50, 1, 100, 2},
};
struct Box {
    uint32_t item;
    const char* key;
    bool fallback;
};
// In the order OK writes them.
constexpr Box kBoxes[] = {{kFreeSizePresPItem, "FreeToolSizePresP", true},
                          {kFreeSizePresGItem, "FreeToolSizePresG", true},
                          {kFreeStrengthPresItem, "FreeToolStrengthPres", false},
                          {kFreeLengthPresItem, "FreeToolLengthPres", true}};

// Held while code sets a field's text, so that the command this text change raises doesn't start a
// second clamp of the same group.
bool gRewriting[3] = {};

const Number* NumberOf(uint32_t item) {
    for (const Number& n : kNumbers)
        if (n.item == item)
            return &n;
    return nullptr;
}

bool InRange(uint32_t id, uint32_t first, uint32_t last) {
    return id >= first && id <= last;
}

// The controls of the checked mode shown, the others hidden; the length
// only for the first bend item.
void ShowMode(plat::WindowId dialog) {
    // The five id ranges below cover 103 to 131 without gaps or overlaps. With smudge checked,
    // pushPull is false: item 112 has mine false, which matches, and is shown; item 105 has mine
    // true, which differs, and is hidden.
    const bool pushPull = IsDlgItemChecked(dialog, kFreePushPullItem);
    for (uint32_t id = 103; id <= 131; ++id) {
        const bool mine = InRange(id, 103, 109) || InRange(id, 120, 125) || InRange(id, 129, 131);
        const bool theirs = InRange(id, 110, 119) || InRange(id, 126, 128);
        if (mine || theirs)
            plat::show(plat::dlgItem(dialog, id), (mine == pushPull) ? plat::SW_SHOW : plat::SW_HIDE);
    }
    // Items 123 to 125 lie in the push/pull block, so this enabling has a visible effect only in
    // that mode. A list with no selection disables them too.
    const bool length = GetDlgComboSel(dialog, kFreeBendItem) == 0;
    for (uint32_t id = 123; id <= 125; ++id)
        plat::enable(plat::dlgItem(dialog, id), length);
}

// The bend list is filled before its selection is set, and ShowMode comes last because it reads
// the radio button and the list back from the controls.
void Open(plat::WindowId dialog) {
    FillComboWithIds(dialog, kFreeBendItem, kBendList, true);
    SetDlgComboSel(dialog, kFreeBendItem, ReadPrefShort("FreeToolBend", 0));
    for (const Number& n : kNumbers) {
        const int16_t value = ReadPrefShort(n.key, n.fallback);
        SetScrollBar(dialog, n.item + 1, n.low, n.high, value);
        // The guard lives for one pass of the loop, so the flag is free again before the next
        // number, which may belong to the same group.
        ReentryGuard guard(gRewriting[n.group]);
        SetDlgItemLong(dialog, n.item, value);
    }
    plat::checkRadioButton(dialog, kFreePushPullItem, kFreeSmudgeItem,
                           ReadPrefYes("FreeToolPushPull", true) ? kFreePushPullItem : kFreeSmudgeItem);
    for (const Box& b : kBoxes)
        CheckDlgItem(dialog, b.item, ReadPrefYes(b.key, b.fallback));
    ShowMode(dialog);
}

void Commit(plat::WindowId dialog) {
    const int32_t bend = GetDlgComboSel(dialog, kFreeBendItem);
    // A negative index means nothing is selected and is stored as 0, the first bend item.
    WritePrefShort("FreeToolBend", int16_t(bend < 0 ? 0 : bend));
    // The order the keys are written in: length, both sizes, both
    // precisions, strength.
    for (uint32_t item : {kFreeLengthItem, kFreeSizePItem, kFreeSizeGItem, kFreePrecPItem, kFreePrecGItem,
                          kFreeStrengthItem}) {
        const Number& n = *NumberOf(item);
        // The last argument is the stored preference, whereas typing passes the table's default.
        // The narrowing is harmless for values within the ranges, whose highest limit is 1000.
        WritePrefShort(n.key, int16_t(ClampWholeField(dialog, n.item, n.low, n.high, ReadPrefShort(n.key, n.fallback))));
    }
    WritePrefYes("FreeToolPushPull", IsDlgItemChecked(dialog, kFreePushPullItem));
    for (const Box& b : kBoxes)
        WritePrefYes(b.key, IsDlgItemChecked(dialog, b.item));
}

intptr_t FreeformDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kPosition);
            Open(e.window);
            return 1;
        case plat::Ev::Command: {
            if (e.code == plat::IDOK) {
                Commit(e.window);
                CommitOptionDialog(e.window);
                return 1;
            }
            if (e.code == kFreePushPullItem || e.code == kFreeSmudgeItem) {
                ShowMode(e.window);
                return 1;
            }
            if (e.code == kFreeBendItem) {
                // The high word carries the list's notification code. Its other notifications are
                // consumed without refreshing the controls.
                if (plat::hiWord(e.wparam) == plat::CBN_SELCHANGE)
                    ShowMode(e.window);
                return 1;
            }
            // No notification code is tested here, so any command from a number field reaches the
            // clamp unless its group's flag is already held.
            if (const Number* n = NumberOf(e.code)) {
                ReentryGuard guard(gRewriting[n->group]);
                if (guard.Entered())
                    ClampWholeField(e.window, n->item, n->low, n->high, n->fallback);
                return 1;
            }
            return OptionDialogRest(e, kPosition);
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            for (const Number& n : kNumbers)
                if (IsScrollOf(e, n.item + 1)) {
                    // Scrolling rewrites the paired field, so the group's flag is held during the
                    // call and the field's own command skips its clamp.
                    ReentryGuard guard(gRewriting[n.group]);
                    ScrollWholePair(e.window, n.item + 1, e.code, int16_t(plat::hiWord(e.wparam)), 1, 2);
                    return 1;
                }
            return 0;
        default:
            return OptionDialogRest(e, kPosition);
    }
}

}  // namespace freeformoptions_detail

intptr_t RunFreeformOptions() {
    return RunOptionDialog(kFreeformOptionsDialog, 0, freeformoptions_detail::FreeformDlg);
}

}  // namespace iw
