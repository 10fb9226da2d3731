/*
 * Lets the user replace the missing fonts of a document, and shows plain lists of fonts.
 * ReportMissingFontsWithDialog, called through the link check's services, gathers the distinct
 * family names into an RFontDlg record and runs the missing fonts dialog on it. Its Replace button
 * opens a second dialog on a record of its own, and the choice made there is written into the
 * first record's font list. The procedures of these two dialogs reach their record through a
 * window property that is set at InitDialog and removed before the dialog ends. On OK the caller
 * gets a new list holding the edited fonts; any other answer raises a cancel.
 */
#include "Win/Shell/MissingFontsDialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "Core/Db/CallbackCommand.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/MApp.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/window.h"

namespace iw {

namespace missingfonts_detail {

constexpr const char* kFontDialogProp = "iw.RFontDlg";

// An empty list means that no test families are set, and InstalledFontFamilies then asks the
// platform.
std::vector<InstalledFontFamily>& TestFamilies() {
    static std::vector<InstalledFontFamily> families;
    return families;
}

bool SameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

RFontDlg* RecordOf(plat::WindowId dialog) {
    return reinterpret_cast<RFontDlg*>(plat::prop(dialog, kFontDialogProp));
}

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

intptr_t Send(plat::WindowId dialog, uint32_t id, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(dialog, id, plat::Ev::Control, code, wparam, lparam);
}

std::string ListText(plat::WindowId dialog, uint32_t id, int32_t index) {
    const intptr_t len = Send(dialog, id, plat::LB_GETTEXTLEN, uintptr_t(index), 0);
    // A negative length is the list box's error answer, as for an index out of range.
    if (len < 0)
        return {};
    // One byte more than the length, for the NUL the control writes; the resize below then cuts
    // the text at that NUL.
    std::string text(size_t(len) + 1, '\0');
    Send(dialog, id, plat::LB_GETTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

int32_t FamilyIndex(const std::vector<InstalledFontFamily>& families, const std::string& name) {
    for (size_t i = 0; i < families.size(); ++i)
        if (SameName(families[i].name, name))
            return int32_t(i);
    return -1;
}

std::string ComboText(plat::WindowId dialog, uint32_t id) {
    const intptr_t index = Send(dialog, id, plat::CB_GETCURSEL, 0, 0);
    // Nothing is selected. The empty text normally matches no family, so FamilyIndex answers -1
    // for it.
    if (index < 0)
        return {};
    const intptr_t len = Send(dialog, id, plat::CB_GETLBTEXTLEN, uintptr_t(index), 0);
    std::string text(size_t(std::max<intptr_t>(len, 0)) + 1, '\0');
    Send(dialog, id, plat::CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The position of a style code in the style list made for the record's
// style map: 0 for "keep", else the position of the style, -1 when the
// family lacks it.
int32_t PositionOfCode(const RFontDlg& r, int32_t code, int32_t count) {
    // A code is 0 for "keep" or a style plus 2, and position p of the list shows styleMap[p - 2].
    // With styleMap {0, 3, 0xFFFF, 0xFFFF} and count 4, code 5 (style 3) is found at position 3,
    // while code 3 (style 1) gives -1. The map has four entries, so count must not exceed 6.
    if (code < 2)
        return 0;
    for (int32_t position = 2; position < count; ++position)
        if (r.styleMap[position - 2] == code - 2)
            return position;
    return -1;
}

std::vector<int32_t> SelectedEntries(plat::WindowId dialog) {
    // The indexes come out in ascending order, which Replace relies on when it deletes entries
    // from the end.
    std::vector<int32_t> selected;
    const int32_t count = int32_t(Send(dialog, kMissingList, plat::LB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < count; ++i)
        if (Send(dialog, kMissingList, plat::LB_GETSEL, uintptr_t(i), 0) > 0)
            selected.push_back(i);
    return selected;
}

void Replace(plat::WindowId dialog, RFontDlg& r) {
    const std::vector<int32_t> selected = SelectedEntries(dialog);
    if (selected.empty())
        return;
    // The styles the fonts of the selected families use.
    RFontDlg choice;
    choice.families = r.families;
    for (int32_t entry : selected) {
        const std::string family = ListText(dialog, kMissingList, entry);
        // The search stops early at 0xF, when all four styles are known to be in use.
        for (int32_t i = 0; r.fonts && i < r.fonts->Count() && choice.usedStyles != 0xF; ++i)
            if (auto* font = ObjectCast<KVXFont>(r.fonts->At(i)); font && SameName(font->GetFamilyText(), family))
                choice.usedStyles |= uint8_t(1u << (font->GetStyle() & 3));
    }
    const uint8_t used = choice.usedStyles;
    // A number with a single bit set shares no bit with itself less one. For used 4, 4 & 3 is 0,
    // so singleIndex becomes 2 and the dialog starts with style code 4. For used 5, 5 & 4 is 4:
    // several styles are in use and the dialog starts with "keep" (0).
    const bool single = used && !(used & (used - 1));
    int32_t singleIndex = 0;
    while (single && !(used & (1u << singleIndex)))
        ++singleIndex;
    choice.styleCode = single ? singleIndex + 2 : 0;
    // The missing fonts dialog takes no input while the second one runs. It is enabled again
    // before the answer is looked at, so that a cancel does not leave it disabled.
    plat::enable(dialog, false);
    const intptr_t answer = RunResourceDialog(kReplaceFontDialog, Frame(), reinterpret_cast<intptr_t>(&choice),
                                              ReplaceFontDialogProc);
    plat::enable(dialog, true);
    plat::activate(dialog);
    // family is -1 when the combo's text matched no family; the range test protects the index
    // below.
    if (answer != plat::IDOK || choice.family < 0 || size_t(choice.family) >= choice.families.size())
        return;
    const std::string newFamily = choice.families[size_t(choice.family)].name;
    // Code 0 becomes -2, which lets every font keep its own style below; codes 2 to 5 become
    // styles 0 to 3.
    const int32_t style = choice.styleCode - 2;
    OPtr<MName> familyName(MNameIntern(newFamily));
    // Goes from the last entry to the first because a deletion moves the later entries up: with 1
    // and 3 selected, deleting 1 first would leave index 3 naming another family.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const std::string family = ListText(dialog, kMissingList, *it);
        for (int32_t i = 0; r.fonts && i < r.fonts->Count(); ++i) {
            auto* font = ObjectCast<KVXFont>(r.fonts->At(i));
            if (!font || !SameName(font->GetFamilyText(), family))
                continue;
            OPtr<KVXFont> replacement(
                NewKVXFont(familyName.get(), style == -2 ? font->GetStyle() : style, font->GetSize()));
            // Replaced in place, so each font keeps its index in the list and its size; only
            // family and style can change.
            r.fonts->SetAt(i, replacement.get());
        }
        Send(dialog, kMissingList, plat::LB_DELETESTRING, uintptr_t(*it), 0);
        // Keeps the record's names in step with the list box, which has just lost the same family.
        r.missing.erase(std::remove_if(r.missing.begin(), r.missing.end(),
                                       [&](const std::string& name) { return SameName(name, family); }),
                        r.missing.end());
    }
    const int32_t left = int32_t(Send(dialog, kMissingList, plat::LB_GETCOUNT, 0, 0));
    if (left > 0) {
        const plat::WindowId list = plat::dlgItem(dialog, kMissingList);
        plat::send(list, plat::Ev::SetRedraw, 0, 0, 0);
        // Selects the first entry, so that Replace has something to work on at once. Drawing is
        // off during the change and the list is repainted once afterwards.
        Send(dialog, kMissingList, plat::LB_SETSEL, 1, 0);
        plat::send(list, plat::Ev::SetRedraw, 1, 0, 0);
        plat::invalidate(list, static_cast<const plat::Rect*>(nullptr), true);
    } else {
        // With the list empty both buttons go off; the Replace button's state also blocks the
        // double click in MissingFontsDialogProc.
        plat::enable(plat::dlgItem(dialog, kReplaceButton), false);
        plat::enable(plat::dlgItem(dialog, kSelectAllButton), false);
    }
    r.remaining = left;
}

}  // namespace missingfonts_detail

using namespace missingfonts_detail;

std::vector<InstalledFontFamily> InstalledFontFamilies() {
    if (!TestFamilies().empty())
        return TestFamilies();
    std::vector<InstalledFontFamily> families;
    for (const plat::FontFamilyStyles& f : plat::fontFamilies())
        families.push_back({f.faceName, uint16_t(f.styleMask & 0xF)});
    return families;
}

void SetInstalledFontFamiliesForTest(std::vector<InstalledFontFamily> families) {
    TestFamilies() = std::move(families);
}

void FillStyleCombo(plat::WindowId dialog, uint8_t available[4], uint16_t styleMap[4], const std::string& family,
                    const std::vector<InstalledFontFamily>& families) {
    const int32_t index = FamilyIndex(families, family);
    // An unknown family has no style bits, so the combo ends up with just its first two entries.
    const uint16_t bits = index >= 0 ? families[size_t(index)].styleBits & 0xF : 0;
    Send(dialog, kStyleCombo, plat::CB_RESETCONTENT, 0, 0);
    // These two entries are added for every family, so the styles start at position 2;
    // PositionOfCode and the dialog procedure count on that.
    for (int32_t item = 1; item <= 2; ++item) {
        const std::string text = LoadLanguageListString(kFontStyleList, item);
        Send(dialog, kStyleCombo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    int32_t position = 0;
    for (int32_t style = 0; style < 4; ++style) {
        available[style] = (bits >> style) & 1;
        if (!available[style])
            continue;
        // The map closes the gaps left by missing styles. Style bits 9 (styles 0 and 3) give
        // available {1, 0, 0, 1} and styleMap {0, 3, 0xFFFF, 0xFFFF}, with the two styles at
        // positions 2 and 3.
        styleMap[position++] = uint16_t(style);
        const std::string text = LoadLanguageListString(kFontStyleList, 3 + style);
        Send(dialog, kStyleCombo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // 0xFFFF marks unused places: it equals no style and fails the "< 4" test made when a style is
    // picked.
    for (; position < 4; ++position)
        styleMap[position] = 0xFFFF;
}

intptr_t MissingFontsDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            CenterWindowOnFrame(e.window);
            // Later messages find the record only through this property. The dialog holds a bare
            // pointer, so the caller's record must outlive it.
            plat::setProp(e.window, kFontDialogProp, e.lparam);
            RFontDlg* r = reinterpret_cast<RFontDlg*>(e.lparam);
            for (const std::string& name : r->missing)
                Send(e.window, kMissingList, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            Send(e.window, kMissingList, plat::LB_SETSEL, 1, 0);
            r->remaining = int32_t(r->missing.size());
            ModalDisableWindows(e.window, true);
            return 1;
        }
        case plat::Ev::Command: {
            RFontDlg* r = RecordOf(e.window);
            const uint32_t code = plat::hiWord(e.wparam);
            // Handled before the record is tested, so the dialog can be closed even without one.
            if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                plat::removeProp(e.window, kFontDialogProp);
                EndModalDialog(e.window, e.code);
                return 1;
            }
            if (!r)
                return 0;
            if (e.code == kSelectAllButton) {
                // Index -1 addresses all entries of a multiple-selection list box at once.
                Send(e.window, kMissingList, plat::LB_SETSEL, 1, -1);
                return 1;
            }
            if (e.code == kReplaceButton || (e.code == kMissingList && code == plat::LBN_DBLCLK)) {
                // A double click on the list does not pass through the button, so the button's
                // state is checked here for both ways in.
                if (plat::isEnabled(plat::dlgItem(e.window, kReplaceButton)))
                    Replace(e.window, *r);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t ReplaceFontDialogProc(plat::Event& e) {
    try {
        // At InitDialog the property is not set yet, so the record comes from the event itself.
        RFontDlg* r = e.kind == plat::Ev::InitDialog ? reinterpret_cast<RFontDlg*>(e.lparam) : RecordOf(e.window);
        if (!r)
            return 0;
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            CenterWindowOnFrame(e.window);
            plat::setProp(e.window, kFontDialogProp, e.lparam);
            for (const InstalledFontFamily& f : r->families)
                Send(e.window, kFamilyCombo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(f.name.c_str()));
            MName* defaultName = DefaultFontName();
            const std::string wanted = defaultName ? std::string(defaultName->GetText()) : std::string();
            // Start index -1 searches the whole list. When the default font is not in it the
            // answer is negative, and the first family is selected instead.
            intptr_t at = Send(e.window, kFamilyCombo, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                               reinterpret_cast<intptr_t>(wanted.c_str()));
            Send(e.window, kFamilyCombo, plat::CB_SETCURSEL, uintptr_t(std::max<intptr_t>(at, 0)), 0);
            FillComboFromStrings(e.window, kStyleCombo, kFontStyleList, -1);
            r->family = FamilyIndex(r->families, ComboText(e.window, kFamilyCombo));
            std::fill(std::begin(r->available), std::end(r->available), uint8_t(1));
            // Position p stands for style p - 2 at first; a change of family rebuilds both arrays
            // through FillStyleCombo.
            for (uint16_t i = 0; i < 4; ++i)
                r->styleMap[i] = i;
            const int32_t count = int32_t(Send(e.window, kStyleCombo, plat::CB_GETCOUNT, 0, 0));
            Send(e.window, kStyleCombo, plat::CB_SETCURSEL,
                 uintptr_t(std::max(PositionOfCode(*r, r->styleCode, count), 0)), 0);
            ModalDisableWindows(e.window, true);
            return 1;
        }
        case plat::Ev::Command: {
            const uint32_t code = plat::hiWord(e.wparam);
            if (e.code == kFamilyCombo && (code == plat::CBN_SELENDOK || code == plat::CBN_SELCHANGE)) {
                const std::string family = ComboText(e.window, kFamilyCombo);
                r->family = FamilyIndex(r->families, family);
                FillStyleCombo(e.window, r->available, r->styleMap, family, r->families);
                const int32_t count = int32_t(Send(e.window, kStyleCombo, plat::CB_GETCOUNT, 0, 0));
                int32_t position = PositionOfCode(*r, r->styleCode, count);
                // The new family lacks the style chosen before, so its first style is taken, or
                // "keep" if it has none. With styleMap[0] equal to 1, the code becomes 3, shown at
                // position 2.
                if (position < 0) {
                    position = count > 2 ? 2 : 0;
                    r->styleCode = count > 2 ? r->styleMap[0] + 2 : 0;
                }
                Send(e.window, kStyleCombo, plat::CB_SETCURSEL, uintptr_t(position), 0);
                return 1;
            }
            if (e.code == kStyleCombo && (code == plat::CBN_SELENDOK || code == plat::CBN_SELCHANGE)) {
                int32_t position = int32_t(Send(e.window, kStyleCombo, plat::CB_GETCURSEL, 0, 0));
                const int32_t count = int32_t(Send(e.window, kStyleCombo, plat::CB_GETCOUNT, 0, 0));
                // Entry 1 cannot stay selected: the selection moves on to the first style or, when
                // the family has none, back to "keep".
                if (position == 1 && count > 2) {
                    position = 2;
                    Send(e.window, kStyleCombo, plat::CB_SETCURSEL, 2, 0);
                } else if (position == 1) {
                    position = 0;
                    Send(e.window, kStyleCombo, plat::CB_SETCURSEL, 0, 0);
                }
                // The inverse of PositionOfCode: with styleMap {0, 3, 0xFFFF, 0xFFFF}, position 3
                // gives code 5. Position 0, no selection or an unused place gives 0.
                r->styleCode = position >= 2 && r->styleMap[position - 2] < 4 ? r->styleMap[position - 2] + 2 : 0;
                return 1;
            }
            if (e.code == plat::IDOK) {
                bool lacking = false;
                // Looks for a style that is in use but not offered: usedStyles 5 (styles 0 and 2)
                // with available {1, 1, 0, 0} lacks style 2.
                for (int32_t style = 0; style < 4; ++style)
                    if ((r->usedStyles & (1u << style)) && !r->available[style])
                        lacking = true;
                // The question matters only for "keep", where each font takes its own style into
                // the new family. Answering no leaves the dialog open for another choice.
                if (r->styleCode == 0 && lacking && !AskYesNo(kStylesMissingQuestion, nullptr, false))
                    return 1;
                r->family = FamilyIndex(r->families, ComboText(e.window, kFamilyCombo));
                plat::removeProp(e.window, kFontDialogProp);
                EndModalDialog(e.window, plat::IDOK);
                return 1;
            }
            if (e.code == plat::IDCANCEL) {
                plat::removeProp(e.window, kFontDialogProp);
                EndModalDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t FontListDialogProc(plat::Event& e) {
    try {
        if (e.kind == plat::Ev::InitDialog) {
            CenterWindowOnFrame(e.window);
            auto* fonts = reinterpret_cast<MList*>(e.lparam);
            // The list may be null, and may mix fonts with plain strings; an element of another
            // kind leaves name empty and is not shown.
            for (int32_t i = 0; fonts && i < fonts->Count(); ++i) {
                Object* element = fonts->At(i);
                std::string name;
                if (auto* font = ObjectCast<KVXFont>(element))
                    name = font->GetFamilyText();
                else if (auto* text = ObjectCast<MString>(element))
                    name = text->GetString();
                if (!name.empty())
                    Send(e.window, kMissingList, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            }
            return 1;
        }
        if (e.kind == plat::Ev::Command && (e.code == plat::IDOK || e.code == plat::IDCANCEL)) {
            EndModalDialog(e.window, e.code);
            return 1;
        }
        return 0;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

intptr_t RunMissingFontsDialog(RFontDlg* record) {
    return RunResourceDialog(kMissingFontsDialog, Frame(), reinterpret_cast<intptr_t>(record), MissingFontsDialogProc);
}

void ShowFontListDialog(MList* fonts, bool variant) {
    const int32_t quiet = CbkGetCurrentIndex();
    // With a callback index of 1 or 2 the list is not shown at all.
    if (quiet == 1 || quiet == 2)
        return;
    RunResourceDialog(variant ? kFontListVariantDialog : kFontListDialog, Frame(), reinterpret_cast<intptr_t>(fonts),
                      FontListDialogProc);
}

MList* ReportMissingFontsWithDialog(MList* missing) {
    if (!missing || missing->Count() == 0)
        return nullptr;
    RFontDlg record;
    record.families = InstalledFontFamilies();
    record.fonts = NewMList();
    for (int32_t i = 0; i < missing->Count(); ++i) {
        Object* element = missing->At(i);
        // Every element goes into the record's own list, fonts or not, so order and count are kept
        // and Replace edits this list rather than the caller's. Only the names shown are reduced.
        record.fonts->Append(element);
        if (auto* font = ObjectCast<KVXFont>(element)) {
            const std::string family = font->GetFamilyText();
            // Names that differ only in case count as one: fonts of "Foo", "foo" and "Bar" give
            // two entries, "Foo" and "Bar".
            const bool listed = std::any_of(record.missing.begin(), record.missing.end(),
                                            [&](const std::string& name) { return SameName(name, family); });
            if (!family.empty() && !listed)
                record.missing.push_back(family);
        }
    }
    // A cancel also drops replacements already made, since they live only in the record's list.
    if (RunMissingFontsDialog(&record) != plat::IDOK)
        Raise(err::kCancel);
    // A new list (count 0) for the caller to hold.
    MList* out = NewMList();
    // Fonts the user did not replace are passed on unchanged, because OK is accepted with entries
    // still in the list.
    for (int32_t i = 0; i < record.fonts->Count(); ++i)
        out->Append(record.fonts->At(i));
    return out;
}

void InstallMissingFontsDialog() {
    GetLinkCheckServices().reportMissingFonts = &ReportMissingFontsWithDialog;
}

}  // namespace iw
