/*
 * Carries the settings of text on a path between an element's tags and the controls of an
 * inspector page. SetElement reads the tags into a plain struct and hands it to the aide, which
 * turns stored codes into list entries and fills the controls. The way back starts with Enter or a
 * user's choice in the aide and ends in ApplyToCopy, which collects the controls through GetValues
 * and writes the tags. The flag showing_ keeps the page's own filling from being taken for a
 * user's choice.
 */
#include "Win/Panels/TextOnPathPage.h"

#include "Core/Db/Element.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PathTEd);
IW_REGISTER_CLASS(PathTEdAide);

namespace text_on_path_page_detail {

constexpr TagId kFirstAlignTag = 4843, kSecondAlignTag = 5155, kOrientationTag = 5003, kPathVisibleTag = 4866,
                kFirstOffsetTag = 4948, kFirstOffsetTwinTag = 4956, kSecondOffsetTag = 5036,
                kSecondOffsetTwinTag = 5044, kRecomposeTag = 4850, kRightToLeftTag = 5186;

}  // namespace text_on_path_page_detail

namespace topd = text_on_path_page_detail;

void PathTEd::SetElement(Element* element) {
    ElemEd::SetElement(element);
    auto* aide = ObjectCast<PathTEdAide>(GetAide());
    if (!element || !aide)
        return;
    TextOnPathValues v;
    // Read only in the right-to-left edition. Elsewhere the value stays false, and ApplyToCopy
    // leaves the tag alone, so a direction set in that edition isn't lost.
    v.rightToLeft = IsRightToLeftEdition() && GetTagBool(element, topd::kRightToLeftTag);
    v.secondOffset = GetTagFixed(element, topd::kSecondOffsetTag);
    v.firstOffset = GetTagFixed(element, topd::kFirstOffsetTag);
    v.secondAlign = GetTagInt(element, topd::kSecondAlignTag);
    v.pathVisible = GetTagBool(element, topd::kPathVisibleTag);
    v.orientation = GetTagInt(element, topd::kOrientationTag);
    v.firstAlign = GetTagInt(element, topd::kFirstAlignTag);
    aide->ShowValues(v);
}

void PathTEd::ApplyToCopy(Element* copy) {
    auto* aide = ObjectCast<PathTEdAide>(GetAide());
    TextOnPathValues v;
    // GetValues fails when the page has no window. The copy then keeps its tags, where the
    // defaults in v would reset alignments and offsets.
    if (!copy || !aide || !aide->GetValues(&v))
        return;
    PutTagInt(copy, topd::kFirstAlignTag, v.firstAlign);
    PutTagInt(copy, topd::kSecondAlignTag, v.secondAlign);
    PutTagInt(copy, topd::kOrientationTag, v.orientation);
    PutTagBool(copy, topd::kPathVisibleTag, v.pathVisible);
    // Each offset lives under two tags, which get the same value here so that they agree.
    // SetElement reads back only the first of each pair.
    PutTagFixed(copy, topd::kFirstOffsetTag, v.firstOffset);
    PutTagFixed(copy, topd::kFirstOffsetTwinTag, v.firstOffset);
    PutTagFixed(copy, topd::kSecondOffsetTag, v.secondOffset);
    PutTagFixed(copy, topd::kSecondOffsetTwinTag, v.secondOffset);
    PutTagBool(copy, topd::kRecomposeTag, true);
    if (IsRightToLeftEdition())
        PutTagBool(copy, topd::kRightToLeftTag, v.rightToLeft);
}

Object* PathTEd::CreateAide() { return MakePageAide<PathTEdAide>(this, classid::kPathTEdAide); }

VeltoAide* PathTEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

// The list's order differs from the stored codes, so a code can't serve as an index: 0 shows as
// entry 2. This must stay the inverse of AlignOfEntry.
int32_t PathTEdAide::AlignEntryOf(int32_t value) {
    switch (value) {
    case 1: return 1;
    case 0: return 2;
    case 2: return 3;
    default: return 0;
    }
}

int32_t PathTEdAide::AlignOfEntry(int32_t entry) {
    // Indexed by entry: entry 2 gives 0. A negative entry, as from a list without a choice, gives
    // -1.
    constexpr int32_t kValues[] = {-1, 1, 0, 2};
    return entry >= 0 && entry < 4 ? kValues[entry] : -1;
}

// An unknown value shares entry 0 with the value 0, so a stored 7 shows as entry 0 and is written
// back as 0 by the next apply.
int32_t PathTEdAide::OrientationEntryOf(int32_t value) {
    switch (value) {
    case 3: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

int32_t PathTEdAide::OrientationOfEntry(int32_t entry) {
    constexpr int32_t kValues[] = {0, 3, 1, 2};
    return entry >= 0 && entry < 4 ? kValues[entry] : 0;
}

bool PathTEdAide::GetValues(TextOnPathValues* v) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    v->firstAlign = AlignOfEntry(GetDlgComboSel(w, kFirstAlign));
    v->secondAlign = AlignOfEntry(GetDlgComboSel(w, kSecondAlign));
    v->orientation = OrientationOfEntry(GetDlgComboSel(w, kOrientation));
    v->pathVisible = IsDlgItemChecked(w, kPathVisible);
    // The units and the 2 match those in ShowValues. A number must be read in the units it was
    // shown in, or it would change its meaning.
    v->firstOffset = GetDlgItemMeasure(w, kFirstOffset, Units(), 2);
    v->secondOffset = GetDlgItemMeasure(w, kSecondOffset, Units(), 2);
    v->rightToLeft = IsRightToLeftEdition() && IsDlgItemChecked(w, kRightToLeft);
    return true;
}

void PathTEdAide::ShowValues(const TextOnPathValues& v) {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Raised before the first control is set, so that a notification sent during the filling finds
    // the flag up in OnSheetCommand and applies nothing.
    showing_ = true;
    // Lowers the flag at the end of the scope, also after an exception. A flag left up would make
    // OnSheetCommand ignore the user.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{showing_};
    SetDlgComboSel(w, kFirstAlign, AlignEntryOf(v.firstAlign));
    SetDlgComboSel(w, kSecondAlign, AlignEntryOf(v.secondAlign));
    SetDlgComboSel(w, kOrientation, OrientationEntryOf(v.orientation));
    CheckDlgItem(w, kPathVisible, v.pathVisible);
    SetDlgItemMeasure(w, kFirstOffset, v.firstOffset, Units(), 2);
    SetDlgItemMeasure(w, kSecondOffset, v.secondOffset, Units(), 2);
    if (IsRightToLeftEdition()) {
        CheckDlgItem(w, kRightToLeft, v.rightToLeft);
        CheckDlgItem(w, kLeftToRight, !v.rightToLeft);
    }
}

void PathTEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    showing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{showing_};
    FillComboFromStrings(w, kFirstAlign, kAlignList, -1);
    FillComboFromStrings(w, kSecondAlign, kAlignList, -1);
    FillComboFromStrings(w, kOrientation, kOrientationList, -1);
    // The direction radios belong to the right-to-left edition.
    for (uint32_t id : {kLeftToRight, kRightToLeft})
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, IsRightToLeftEdition() ? plat::SW_SHOW : plat::SW_HIDE);
}

intptr_t PathTEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    if (!w)
        return 0;
    if (id == plat::IDOK) {
        ApplyAndActivate();
        return 1;
    }
    // Typing in an offset field applies nothing by itself; the number is picked up with the next
    // Enter, click or list choice, when GetValues reads the whole page.
    if (note != plat::BN_CLICKED && note != plat::CBN_SELCHANGE)
        return 0;
    // Only what the user does applies, not the page's own showing. (The
    // keyboard focus cannot tell them apart here: a choice in a list's
    // drop-down arrives while the drop-down holds the focus.)
    const bool control = id == kFirstAlign || id == kSecondAlign || id == kOrientation || id == kPathVisible ||
                         id == kLeftToRight || id == kRightToLeft;
    if (!control || showing_)
        return 1;
    OPtr<DocPanel> page(GetPage());
    if (auto* editor = ObjectCast<ElemEd>(page.get()))
        editor->Apply();
    return 1;
}

intptr_t PathTEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    if (code == kPageHelpMessage)
        ShowHelpTopic(kHelpTopic);
    return 0;
}

}  // namespace iw
