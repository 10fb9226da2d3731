/*
 * Fills the output options dialog from the current document's header and writes the choices back
 * on OK. OutputOptions receives the events: initialisation goes to Open, OK goes to Commit, and
 * the rest, Cancel included, falls to the shared option-dialog code, so the header stays untouched
 * until OK. Open and Commit each look the header up themselves and keep nothing between them.
 * Three of the check boxes show the inverse of their bit, which both functions must treat the same
 * way.
 */
#include "Win/Panels/OutputOptionsDialog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace outputoptions_detail {

constexpr std::string_view kPosition = "OutputOptions";
constexpr TagId kSplitSetting = 15578;
constexpr int32_t kAsciiBit = 0x4000, kScreensBit = 0x80, kFillsBit = 0x100, kModeMask = 0x0E00;

IWDocHeader* CurrentHeader() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? doc->GetHeader() : nullptr;
}

// The limit typed in an editable combo box: the list's first item (any
// case) is 0, anything else its whole part within [low, high]; the fallback
// when it is no number.
int32_t ReadLimit(plat::WindowId dialog, uint32_t item, int32_t list, int32_t low, int32_t high, int32_t fallback) {
    std::string text = plat::dlgItemText(dialog, item);
    if (text.size() > 255)
        text.resize(255);
    // The first list item is tested before the number is parsed, because it stands for 0, which
    // lies below both lower limits and could not come out of the clamp.
    const std::string first = LoadListString(list, 1);
    if (!first.empty() && strcasecmp(text.c_str(), first.c_str()) == 0)
        return 0;
    int32_t value = 0;
    if (!GetDlgItemLong(dialog, item, &value))
        return fallback;
    // With the screen limits 8 and 600, a typed 700 becomes 600 and a typed 5 or 0 becomes 8.
    return std::clamp(value, low, high);
}

void Open(plat::WindowId dialog) {
    IWDocHeader* header = CurrentHeader();
    if (!header)
        return;
    const int32_t flags = GetTagInt(header, tag::kHeaderDocFlags);
    CheckDlgItem(dialog, kOutputAsciiItem, !(flags & kAsciiBit));
    CheckDlgItem(dialog, kOutputScreensItem, !(flags & kScreensBit));
    CheckDlgItem(dialog, kOutputFillsItem, !(flags & kFillsBit));
    CheckDlgItem(dialog, kOutputSplitItem, GetTagInt(header, tag::kHeaderOptionBits) & 1);
    FillComboFromStrings(dialog, kOutputModeItem, kOutputModeList, -1);
    // The mode bits are shifted down to 0 to 7 before the lookup: a flag word of 0x0600 gives 3
    // and selects item 3.
    SetDlgComboSel(dialog, kOutputModeItem, OutputModeItem((flags & kModeMask) >> 9));
    FillComboFromStrings(dialog, kOutputScreenItem, kScreenList, -1);
    FillComboFromStrings(dialog, kOutputFlatnessItem, kFlatnessList, -1);
    // A stored 0 means the default, so no number is written into the field; the same holds for the
    // flatness below.
    if (const int32_t screen = GetTagInt(header, tag::kHeaderOptionsA); screen != 0)
        SetDlgItemLong(dialog, kOutputScreenItem, screen);
    if (const int32_t flatness = GetTagInt(header, tag::kHeaderByteC); flatness != 0)
        SetDlgItemLong(dialog, kOutputFlatnessItem, flatness);
}

void Commit(plat::WindowId dialog) {
    IWDocHeader* header = CurrentHeader();
    if (!header)
        return;
    // The old values are read before anything is written: the two limits serve as fallbacks for
    // unreadable input, and all four decide at the end whether the document changed.
    const int32_t flagsBefore = GetTagInt(header, tag::kHeaderDocFlags);
    const int32_t bitsBefore = GetTagInt(header, tag::kHeaderOptionBits);
    const int32_t screenBefore = GetTagInt(header, tag::kHeaderOptionsA);
    const int32_t flatnessBefore = GetTagInt(header, tag::kHeaderByteC);
    const int32_t screen = ReadLimit(dialog, kOutputScreenItem, kScreenList, 8, 600, screenBefore);
    const int32_t flatness = ReadLimit(dialog, kOutputFlatnessItem, kFlatnessList, 1, 100, flatnessBefore);
    const bool split = IsDlgItemChecked(dialog, kOutputSplitItem);
    // Only the bits this dialog owns are cleared; the others in the low 16 pass through. With
    // ASCII and screens checked, fills unchecked and mode item 3, the owned bits become 0x0100 |
    // 0x0600 = 0x0700.
    int32_t flags = flagsBefore & ~(kAsciiBit | kScreensBit | kFillsBit | kModeMask) & 0xFFFF;
    if (!IsDlgItemChecked(dialog, kOutputAsciiItem))
        flags |= kAsciiBit;
    if (!IsDlgItemChecked(dialog, kOutputFillsItem))
        flags |= kFillsBit;
    if (!IsDlgItemChecked(dialog, kOutputScreensItem))
        flags |= kScreensBit;
    flags |= OutputModeBits(GetDlgComboSel(dialog, kOutputModeItem)) << 9;
    const int32_t bits = (bitsBefore & ~1) | (split ? 1 : 0);
    PutTagInt(header, tag::kHeaderOptionsA, screen);
    PutTagInt(header, tag::kHeaderByteC, flatness);
    // The split choice is stored twice, as a setting of its own and as bit 0 of the option bits;
    // Open reads only the bit.
    PutTagInt(header, kSplitSetting, split ? 1 : 0);
    PutTagInt(header, tag::kHeaderDocFlags, int16_t(flags));
    PutTagInt(header, tag::kHeaderOptionBits, bits);
    // The flag words are compared as 16-bit values, since a word with its top bit set may read
    // back negative while the new one was built as a positive number.
    if (screen != screenBefore || flatness != flatnessBefore || int16_t(flags) != int16_t(flagsBefore) ||
        bits != bitsBefore)
        if (DocMan* doc = GetCurrentDocMan())
            doc->SetModified(true);
}

intptr_t OutputOptions(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            Open(e.window);
            OpenOptionDialog(e.window, kPosition);
            return 1;
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // Commit reads straight from the dialog's controls, so it runs before the shared
                // closing step.
                Commit(e.window);
                CommitOptionDialog(e.window);
                return 1;
            }
            return OptionDialogRest(e, kPosition);
        default:
            return OptionDialogRest(e, kPosition);
    }
}

}  // namespace outputoptions_detail

// Mode bits 4 to 7 have no item of their own and show as item 2, so OK on such a document stores 2
// and counts as a change.
int32_t OutputModeItem(int32_t modeBits) {
    return modeBits == 0 || modeBits == 1 || modeBits == 3 ? modeBits : 2;
}

int32_t OutputModeBits(int32_t item) {
    return item == 0 || item == 1 || item == 3 ? item : 2;
}

intptr_t RunOutputOptions() {
    const plat::WindowId owner = OptionDialogOwner();
    if (!owner || !plat::isWindow(owner))
        return 0;
    return RunOptionDialog(kOutputOptionsDialog, 0, outputoptions_detail::OutputOptions);
}

}  // namespace iw
